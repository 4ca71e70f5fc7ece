// Fixture of the SQL command tests: the table operation fixture's databases, and queries that run scripts on them.
#pragma once

#include <memory>
#include <string>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKQuery.h"
#include "testing/db/OAKTableOperationsFixture.h"

// A multi-user database named "Shared" on the file, owned by owner, not yet open: the database of the tests whose
// other process works on the same file.
TOAKDatabase* SharedDatabase(TComponent* owner, const AnsiString& fileName);

class SQLTest : public TableOperationsTest {
protected:
    // A query on the database whose SQL text is `sql`.
    std::unique_ptr<TOAKQuery> Query(const AnsiString& databaseName, const AnsiString& sql);
    // Runs the script with ExecSQL; answers the query's RowsAffected.
    int32_t Run(const AnsiString& databaseName, const AnsiString& sql);
    // The rows the query opens: fields joined with "|", NULL as "-", rows joined with ",".
    std::string Rows(const AnsiString& databaseName, const AnsiString& sql);
    // The native error code the script raises, 0 when it runs.
    int32_t CodeOf(const AnsiString& databaseName, const AnsiString& sql);
    // The columns of the table as "name:advanced type:size" joined with ",".
    std::string Columns(const AnsiString& databaseName, const AnsiString& tableName);
    // The indexes of the table as "name(fields/descending fields/case-insensitive fields/options)" joined with ",".
    std::string Indexes(const AnsiString& databaseName, const AnsiString& tableName);
    // The values of the table's first column as text (NULL for null), in the table's order.
    std::string Values(const AnsiString& databaseName, const AnsiString& tableName, const char* column = nullptr);
    bool Exists(const AnsiString& databaseName, const AnsiString& tableName);
    // Appends a row setting the named columns (name=value; "NULL" leaves it unset).
    void Append(const AnsiString& databaseName, const AnsiString& tableName,
                std::initializer_list<std::pair<const char*, const char*>> values);
};

// The SQL fixture on a disk database "Db", single-user or multi-user as the test's parameter says (true: multi-user).
class SingleAndMultiUserSQLTest : public SQLTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        Database = DiskDatabase("Db");
        if (GetParam()) {
            Database->Close();
            Database->SetMultiUser(true);
            Database->Open();
        }
    }

    TOAKDatabase* Database = nullptr;
};
