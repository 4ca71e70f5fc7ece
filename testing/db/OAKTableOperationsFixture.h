// Fixture of the table operation tests: the engine started, database components for files in a temporary
// folder, topic tables made through the table component, and readers of their rows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"

class TableOperationsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new database file (with its component, named databaseName, connected) in the test's folder.
    TOAKDatabase* DiskDatabase(const AnsiString& databaseName, const AnsiString& password = AnsiString());
    AnsiString FileOf(const AnsiString& name) const { return FFolder + name; }

    // A table component on the database; temporary tables live in "TEMP".
    std::unique_ptr<TOAKTable> Table(const AnsiString& databaseName, const AnsiString& tableName,
                                     bool temporary = false);
    // Creates the topic layout ("Activity" string 60, "Area" string 10, index "IndexName" on "Activity").
    std::unique_ptr<TOAKTable> TopicTable(const AnsiString& databaseName, const AnsiString& tableName,
                                          bool temporary = false);
    // Appends rows given as "activity:area" and leaves the table open.
    void AddRows(TOAKTable& table, const std::vector<std::string>& rows);
    // The rows as "activity:area" joined with ",", in the table's current order (opened for the call when closed).
    std::string Rows(TDataSet& table);

    // Lets `okWrites` writes to files whose path ends with `suffix` through, then fails every further one as a
    // full disk would. Writes to other files pass.
    void FailWritesAfter(const AnsiString& suffix, int okWrites);
    static AnsiString FileBytes(const AnsiString& fileName);

    // The native error code of the EOAKException the action raises, 0 when none.
    static int32_t NativeErrorOf(const std::function<void()>& action);

    std::unique_ptr<TComponent> Form;
    AnsiString FFolder;
};
