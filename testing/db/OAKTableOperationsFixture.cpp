/*
 * Runs table operations against a real engine: SetUp starts it and makes a fresh folder,
 * DiskDatabase puts connected database files there, and the table helpers reach them by database
 * name. Form owns the databases, while each table belongs to the caller's unique_ptr. Tables held
 * in a test's local variables therefore go first, before TearDown frees Form and stops the engine.
 */
#include "testing/db/OAKTableOperationsFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

#include "db/components/OAKSession.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/os/Files.h"

void TableOperationsTest::SetUp() {
    OAKMainInitialization();
    InstallDatabaseRebuilder();
    Form = std::make_unique<TComponent>(nullptr);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder level: parameterised tests have slashes in their names.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '\\' || c == '/') c = '_';
    // The process id keeps parallel runs apart; the removal below clears what an earlier run with
    // the same id may have left.
    FFolder = ::testing::TempDir() + "kelbor_tableops_" + std::to_string(getpid()) + "_" + name + "/";
    std::filesystem::remove_all(FFolder.c_str());
    std::filesystem::create_directories(FFolder.c_str());
}

void TableOperationsTest::TearDown() {
    // The fault hook goes first so that closing the databases can still write, and the files are
    // deleted only after their owner and the engine are gone.
    SetWriteFaultHook({});
    Form.reset();
    OAKMainFinalization();
    std::filesystem::remove_all(FFolder.c_str());
}

TOAKDatabase* TableOperationsTest::DiskDatabase(const AnsiString& databaseName, const AnsiString& password) {
    auto* database = new TOAKDatabase(Form.get());
    database->SetDatabaseName(databaseName);
    database->SetDatabaseFileName(FileOf(databaseName + ".OAK"));
    database->SetPassword(password);
    database->SetSilentMode(true);
    database->CreateDatabase();
    database->Open();
    return database;
}

std::unique_ptr<TOAKTable> TableOperationsTest::Table(const AnsiString& databaseName, const AnsiString& tableName,
                                                      bool temporary) {
    auto table = std::make_unique<TOAKTable>(nullptr);
    if (temporary)
        table->SetTemporary(true);
    else
        table->SetDatabaseName(databaseName);
    table->SetTableName(tableName);
    return table;
}

std::unique_ptr<TOAKTable> TableOperationsTest::TopicTable(const AnsiString& databaseName, const AnsiString& tableName,
                                                           bool temporary) {
    std::unique_ptr<TOAKTable> table = Table(databaseName, tableName, temporary);
    table->GetFieldDefs()->Add("Activity", ftString, 60, false);
    table->GetFieldDefs()->Add("Area", ftString, 10, false);
    table->GetIndexDefs()->Add("IndexName", "Activity", TIndexOptions());
    table->CreateTable();
    return table;
}

void TableOperationsTest::AddRows(TOAKTable& table, const std::vector<std::string>& rows) {
    table.Open();
    for (const std::string& row : rows) {
        // Only the first colon splits, so "a:b:c" gives "a" and "b:c". Without a colon, npos + 1
        // wraps to 0 and both fields get the whole row.
        const size_t colon = row.find(':');
        table.Append();
        table.FieldByName("Activity")->SetAsString(row.substr(0, colon));
        table.FieldByName("Area")->SetAsString(row.substr(colon + 1));
        table.Post();
    }
}

std::string TableOperationsTest::Rows(TDataSet& table) {
    // A table that was already open stays open, but its cursor is left at the end.
    const bool wasActive = table.GetActive();
    table.Open();
    std::string s;
    table.First();
    while (!table.GetEof()) {
        if (!s.empty()) s += ',';
        s += table.FieldByName("Activity")->GetAsString() + ":" + table.FieldByName("Area")->GetAsString();
        table.Next();
    }
    if (!wasActive) table.Close();
    return s;
}

int32_t TableOperationsTest::NativeErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOAKException& e) {
        return e.GetNativeError();
    }
    return 0;
}

void TableOperationsTest::FailWritesAfter(const AnsiString& suffix, int okWrites) {
    // The counter is shared because the hook outlives this call and may be copied. With okWrites
    // 2, two matching writes return their full count and the third returns 0.
    auto left = std::make_shared<int>(okWrites);
    SetWriteFaultHook([suffix, left](const AnsiString& path, int64_t, uint32_t count, uint32_t&) -> uint32_t {
        if (path.size() < suffix.size() || path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
            return count;
        return (*left)-- > 0 ? count : 0;
    });
}

AnsiString TableOperationsTest::FileBytes(const AnsiString& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return AnsiString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
