/*
 * Runs SQL or opens a table by database name and boils the result down to a string, number or flag
 * that a test can compare with a literal. Query prepares a component, which Run executes and Rows
 * opens; CodeOf wraps Run to obtain an error code. The schema, value and append helpers go through
 * Table instead, so they look at a table without using a SELECT.
 */
#include "testing/db/OAKSQLFixture.h"

#include "db/components/OAKAdvancedDefs.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"

// The database is configured but not opened here. Its name is "Shared" whatever the file, so two
// made by this function differ only in owner and file name.
TOAKDatabase* SharedDatabase(TComponent* owner, const AnsiString& fileName) {
    auto* database = new TOAKDatabase(owner);
    database->SetDatabaseName("Shared");
    database->SetDatabaseFileName(fileName);
    database->SetMultiUser(true);
    database->SetSilentMode(true);
    return database;
}

// Created without an owner, so the returned pointer alone controls its lifetime. The caller
// chooses between ExecSQL and Open.
std::unique_ptr<TOAKQuery> SQLTest::Query(const AnsiString& databaseName, const AnsiString& sql) {
    auto query = std::make_unique<TOAKQuery>(nullptr);
    query->SetDatabaseName(databaseName);
    query->GetSQL()->SetText(sql);
    return query;
}

int32_t SQLTest::Run(const AnsiString& databaseName, const AnsiString& sql) {
    auto query = Query(databaseName, sql);
    query->ExecSQL();
    return query->GetRowsAffected();
}

// Fields are joined by "|" and rows by ",", with "-" for NULL: the rows (1, NULL) and (2, x) give
// "1|-,2|x". No rows give the empty string.
std::string SQLTest::Rows(const AnsiString& databaseName, const AnsiString& sql) {
    auto query = Query(databaseName, sql);
    query->Open();
    std::string s;
    for (query->First(); !query->GetEof(); query->Next()) {
        std::string row;
        for (int i = 0; i < query->GetFieldCount(); ++i) {
            TField* field = query->GetFields().GetField(i);
            row += (i ? "|" : "") + (field->GetIsNull() ? std::string("-") : std::string(field->GetAsString()));
        }
        s += (s.empty() ? "" : ",") + row;
    }
    return s;
}

int32_t SQLTest::CodeOf(const AnsiString& databaseName, const AnsiString& sql) {
    return NativeErrorOf([&] { Run(databaseName, sql); });
}

std::string SQLTest::Columns(const AnsiString& databaseName, const AnsiString& tableName) {
    auto table = Table(databaseName, tableName);
    table->Open();
    std::string s;
    const TOAKAdvFieldDefs& defs = table->GetAdvFieldDefs();
    for (int32_t i = 0; i < defs.Count(); ++i)
        s += (s.empty() ? "" : ",") + defs.GetItem(i)->Name + ":" + std::to_string(defs.GetItem(i)->AdvancedType) +
             ":" + std::to_string(defs.GetItem(i)->Size);
    return s;
}

std::string SQLTest::Indexes(const AnsiString& databaseName, const AnsiString& tableName) {
    auto table = Table(databaseName, tableName);
    table->Open();
    std::string s;
    const TOAKAdvIndexDefs& defs = table->GetAdvIndexDefs();
    for (int32_t i = 0; i < defs.Count(); ++i) {
        const TOAKAdvIndexDef& def = *defs.GetItem(i);
        // The mask drops every option but primary and unique. A plain ascending index IX on A
        // reads "IX(A///0)", the empty parts being its descending and case-insensitive fields.
        s += (s.empty() ? "" : ",") + def.Name + "(" + def.Fields + "/" + def.DescFields + "/" + def.CaseInsFields +
             "/" + std::to_string(def.Options & (aioPrimary | aioUnique)) + ")";
    }
    return s;
}

std::string SQLTest::Values(const AnsiString& databaseName, const AnsiString& tableName, const char* column) {
    auto table = Table(databaseName, tableName);
    table->Open();
    std::string s;
    for (table->First(); !table->GetEof(); table->Next()) {
        // A null column name selects the table's first field.
        TField* field = column != nullptr ? table->FieldByName(column) : table->GetFields().GetField(0);
        s += (s.empty() ? "" : ",") + (field->GetIsNull() ? AnsiString("NULL") : field->GetAsString());
    }
    return s;
}

bool SQLTest::Exists(const AnsiString& databaseName, const AnsiString& tableName) {
    return Table(databaseName, tableName)->GetExists();
}

void SQLTest::Append(const AnsiString& databaseName, const AnsiString& tableName,
                     std::initializer_list<std::pair<const char*, const char*>> values) {
    auto table = Table(databaseName, tableName);
    table->Open();
    table->Append();
    try {
        // The text "NULL" leaves the field unassigned; converting to AnsiString makes this a
        // comparison of contents, not pointers.
        for (const auto& [name, value] : values)
            if (AnsiString(value) != "NULL") table->FieldByName(name)->SetAsString(value);
        table->Post();
    } catch (...) {
        // Abandons the unposted row before the error leaves, and the bare throw passes on the
        // original exception.
        table->Cancel();
        throw;
    }
}
