// The storage engine against SQLite on the planner's topic table: bulk insert of 100,000 rows in one transaction,
// point lookups through the index on "Activity", a scan filtered on "Area", a full scan, updates, deletes, small
// transactions of one update each (seconds per commit: the cost of making each commit whole on the disk) and the
// size of the file. Prints one line per operation: op=<name> engine=<seconds or bytes> sqlite=<seconds or bytes>
// ratio=<engine/sqlite>.
//
// The engine side works through a disk table (TOAKDiskTableData) of a database file with the tests' table cursor
// (testing/db), the layer the local cursor drives; every commit of either side flushes the file.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKDiskTableData.h"
#include "platform/rtl/Strings.h"
#include "testing/db/OAKStubs.h"
#include "testing/db/OAKTableFixture.h"

namespace {

constexpr int32_t kRows = 100000;
constexpr int32_t kLookups = 10000;
constexpr int32_t kUpdates = 10000;
constexpr int32_t kDeletes = 10000;
constexpr int32_t kSmallCommits = 300;

// Text columns and their widths (characters).
struct TColumn {
    const char* Name;
    int32_t Width;
};
constexpr TColumn kColumns[] = {{"Activity", 63}, {"Area", 31}, {"Area of Provision", 47}, {"Aspect", 47},
                                {"EL1", 31},      {"EL2", 31},  {"EL3", 31},               {"EL4", 31},
                                {"EL5", 31}};
constexpr int32_t kColumnCount = 9;
const char* const kFilteredArea = "Literacy";

std::string Value(int32_t row, int32_t column)
{
    static const char* areas[] = {"Communication and Language", "Physical Development", "Literacy", "Mathematics",
                                  "Understanding the World"};
    char text[64];
    switch (column) {
    case 0:
        std::snprintf(text, sizeof text, "Activity %07d", (row * 7919) % kRows);
        break;
    case 1:
    case 2:
        std::snprintf(text, sizeof text, "%s", areas[row % 5]);
        break;
    case 3:
        std::snprintf(text, sizeof text, "Aspect %d", row % 17);
        break;
    default:
        std::snprintf(text, sizeof text, "Early learning %d.%d", column - 3, row % 11);
        break;
    }
    return text;
}

double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* op, double engine, double sqlite)
{
    std::printf("op=%s engine=%.6g sqlite=%.6g ratio=%.3f\n", op, engine, sqlite, sqlite > 0 ? engine / sqlite : 0.0);
}

struct TResults {
    double Insert = 0, Lookup = 0, Filtered = 0, Scan = 0, Update = 0, Delete = 0, SmallCommit = 0, Size = 0;
};

// ---- engine ----

// Writes row's values into a record buffer.
void FillRecord(const TOAKFieldDefs& defs, uint8_t* buffer, int32_t row)
{
    std::memset(buffer, 0, static_cast<size_t>(defs.GetRecordBufferSize()));
    for (int32_t c = 0; c < kColumnCount; ++c)
        SetFieldData(c, defs, Value(row, c).c_str(), buffer);
}

TResults RunEngine(const std::string& fileName)
{
    TResults results;
    TOAKStubSession session;
    auto database = std::make_unique<TOAKDiskDatabaseData>(fileName);
    database->CreateDatabase();
    database->ConnectSession(&session);
    {
        TOAKFieldDefs fields;
        for (const TColumn& column : kColumns) {
            TOAKFieldDef* field = fields.Add();
            field->SetName(column.Name);
            field->SetFieldType(aftString, column.Width);
        }
        TOAKIndexDefs indexes;
        TOAKIndexDef* index = indexes.Add();
        index->SetName("ByActivity");
        TStringList names, empty;
        names.Add("Activity");
        empty.Add("");
        index->SetColumns(names, empty, empty);
        TOAKConstraintDefs constraints;
        TTableTestCursor creator(&session, "Topic");
        database->GetTableData(&creator)->CreateTable(&creator, fields, constraints, indexes);
    }
    TTableTestCursor cursor(&session, "Topic");
    auto* table = static_cast<TOAKDiskTableData*>(database->GetTableData(&cursor));
    cursor.Open(table);
    const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
    const int32_t sessionID = session.GetSessionID();

    std::vector<TOAKRecordID> ids(kRows);
    results.Insert = Seconds([&] {
        session.SetInTransaction(true);
        for (int32_t row = 0; row < kRows; ++row) {
            FillRecord(defs, cursor.GetCurrentRecord(), row);
            table->InsertRecord(&cursor);
            ids[static_cast<size_t>(row)] = cursor.GetPosition();
        }
        database->Commit(sessionID, true);
        session.SetInTransaction(false);
    });

    int64_t found = 0;
    cursor.UseIndex("ByActivity", 1);
    results.Lookup = Seconds([&] {
        for (int32_t i = 0; i < kLookups; ++i) {
            SetFieldData(0, defs, Value((i * 37) % kRows, 0).c_str(), cursor.GetKeyBuffer());
            if (table->FindKey(&cursor, scEqual) && table->GetRecord(&cursor, grmCurrent) == nrFound)
                ++found;
        }
    });
    if (found != kLookups)
        std::fprintf(stderr, "engine: %lld of %d lookups found\n", static_cast<long long>(found), kLookups);
    cursor.UseIndex("", 0);

    int64_t filtered = 0;
    results.Filtered = Seconds([&] {
        TOAKExpression filter;
        filter.ParseFilter(&cursor, AnsiString("Area = '") + kFilteredArea + "'", false, false);
        cursor.SetFilterExpression(&filter, false, false);
        cursor.First();
        while (table->GetRecord(&cursor, grmNext) == nrFound)
            ++filtered;
        cursor.SetFilterExpression(nullptr, false, false);
    });
    if (filtered != kRows / 5)
        std::fprintf(stderr, "engine: filtered scan found %lld\n", static_cast<long long>(filtered));

    int64_t scanned = 0;
    results.Scan = Seconds([&] {
        cursor.First();
        while (table->GetRecord(&cursor, grmNext) == nrFound)
            ++scanned;
    });
    if (scanned != kRows)
        std::fprintf(stderr, "engine: full scan found %lld\n", static_cast<long long>(scanned));

    results.Update = Seconds([&] {
        session.SetInTransaction(true);
        for (int32_t i = 0; i < kUpdates; ++i) {
            cursor.SetPosition(ids[static_cast<size_t>((i * 13) % kRows)]);
            cursor.SetBOF(false);
            cursor.SetEOF(false);
            if (table->GetRecord(&cursor, grmCurrent) != nrFound)
                continue;
            SetFieldData(4, defs, "Changed", cursor.GetCurrentRecord());
            table->UpdateRecord(&cursor);
        }
        database->Commit(sessionID, true);
        session.SetInTransaction(false);
    });

    results.Delete = Seconds([&] {
        session.SetInTransaction(true);
        for (int32_t i = 0; i < kDeletes; ++i) {
            cursor.SetPosition(ids[static_cast<size_t>(i * (kRows / kDeletes))]);
            cursor.SetBOF(false);
            cursor.SetEOF(false);
            table->DeleteRecord(&cursor);
        }
        database->Commit(sessionID, true);
        session.SetInTransaction(false);
    });

    results.SmallCommit = Seconds([&] {
        for (int32_t i = 0; i < kSmallCommits; ++i) {
            session.SetInTransaction(true);
            cursor.SetPosition(ids[static_cast<size_t>((i * 10 + 5) % kRows)]);
            cursor.SetBOF(false);
            cursor.SetEOF(false);
            if (table->GetRecord(&cursor, grmCurrent) == nrFound) {
                SetFieldData(5, defs, "Committed", cursor.GetCurrentRecord());
                table->UpdateRecord(&cursor);
            }
            database->Commit(sessionID, true);
            session.SetInTransaction(false);
        }
    }) / kSmallCommits;
    cursor.Close();
    database->DisconnectSession(&session);
    database.reset();
    results.Size = double(std::filesystem::file_size(fileName));
    return results;
}

// ---- SQLite ----

void Exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
}

TResults RunSqlite(const std::string& fileName)
{
    TResults results;
    sqlite3* db = nullptr;
    sqlite3_open(fileName.c_str(), &db);
    Exec(db, "CREATE TABLE topic (\"Activity\" TEXT, \"Area\" TEXT, \"Area of Provision\" TEXT, \"Aspect\" TEXT, "
             "\"EL1\" TEXT, \"EL2\" TEXT, \"EL3\" TEXT, \"EL4\" TEXT, \"EL5\" TEXT)");
    Exec(db, "CREATE INDEX topic_activity ON topic (\"Activity\")");

    results.Insert = Seconds([&] {
        Exec(db, "BEGIN");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO topic VALUES (?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t c = 0; c < kColumnCount; ++c) {
                const std::string v = Value(row, c);
                sqlite3_bind_text(insert, c + 1, v.c_str(), int(v.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec(db, "COMMIT");
    });

    int64_t found = 0;
    results.Lookup = Seconds([&] {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM topic WHERE \"Activity\" = ? LIMIT 1", -1, &select, nullptr);
        for (int32_t i = 0; i < kLookups; ++i) {
            const std::string key = Value((i * 37) % kRows, 0);
            sqlite3_bind_text(select, 1, key.c_str(), int(key.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(select) == SQLITE_ROW)
                ++found;
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
    });

    int64_t filtered = 0;
    results.Filtered = Seconds([&] {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM topic WHERE \"Area\" = ?", -1, &select, nullptr);
        sqlite3_bind_text(select, 1, kFilteredArea, -1, SQLITE_STATIC);
        while (sqlite3_step(select) == SQLITE_ROW)
            ++filtered;
        sqlite3_finalize(select);
    });

    int64_t scanned = 0;
    results.Scan = Seconds([&] {
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, "SELECT * FROM topic", -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW)
            ++scanned;
        sqlite3_finalize(select);
    });

    results.Update = Seconds([&] {
        Exec(db, "BEGIN");
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE topic SET \"EL1\" = 'Changed' WHERE rowid = ?", -1, &update, nullptr);
        for (int32_t i = 0; i < kUpdates; ++i) {
            sqlite3_bind_int(update, 1, (i * 13) % kRows + 1);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        Exec(db, "COMMIT");
    });

    results.Delete = Seconds([&] {
        Exec(db, "BEGIN");
        sqlite3_stmt* remove = nullptr;
        sqlite3_prepare_v2(db, "DELETE FROM topic WHERE rowid = ?", -1, &remove, nullptr);
        for (int32_t i = 0; i < kDeletes; ++i) {
            sqlite3_bind_int(remove, 1, i * (kRows / kDeletes) + 1);
            sqlite3_step(remove);
            sqlite3_reset(remove);
        }
        sqlite3_finalize(remove);
        Exec(db, "COMMIT");
    });

    results.SmallCommit = Seconds([&] {
        sqlite3_stmt* update = nullptr;
        sqlite3_prepare_v2(db, "UPDATE topic SET \"EL2\" = 'Committed' WHERE rowid = ?", -1, &update, nullptr);
        for (int32_t i = 0; i < kSmallCommits; ++i) {
            sqlite3_bind_int(update, 1, (i * 10 + 5) % kRows + 1);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
    }) / kSmallCommits;
    sqlite3_close(db);
    results.Size = double(std::filesystem::file_size(fileName));
    return results;
}

}  // namespace

int main()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "oak_vs_sqlite";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const TResults engine = RunEngine((folder / "topics.okd").string());
    const TResults sqlite = RunSqlite((folder / "topics.sqlite").string());
    Report("bulk_insert", engine.Insert, sqlite.Insert);
    Report("point_lookup", engine.Lookup, sqlite.Lookup);
    Report("filtered_scan", engine.Filtered, sqlite.Filtered);
    Report("full_scan", engine.Scan, sqlite.Scan);
    Report("update", engine.Update, sqlite.Update);
    Report("delete", engine.Delete, sqlite.Delete);
    Report("commit_of_one_update", engine.SmallCommit, sqlite.SmallCommit);
    Report("file_size", engine.Size, sqlite.Size);
    std::filesystem::remove_all(folder);
    return 0;
}
