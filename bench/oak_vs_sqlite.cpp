// The storage engine against SQLite on the planner's topic table: bulk insert of 100,000 rows in one transaction,
// point lookups through the index on "Activity", a full scan, updates, deletes and the size of the file.
// Prints one line per operation: op=<name> engine=<seconds or bytes> sqlite=<seconds or bytes> ratio=<engine/sqlite>.
//
// The engine side works on the storage layer directly (record manager over record pages, B-tree index on
// "Activity", one disk page manager), since that is the work a table does beneath its cursor.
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

#include "db/storage/OAKBTree.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKDiskRecordManager.h"

namespace {

constexpr int32_t kRows = 100000;
constexpr int32_t kLookups = 10000;
constexpr int32_t kUpdates = 10000;
constexpr int32_t kDeletes = 10000;
constexpr uint32_t kSession = 0;

// Column widths of the stored record: a two-byte null map, then the text columns.
struct TColumn {
    const char* Name;
    int32_t Width;
};
constexpr TColumn kColumns[] = {{"Activity", 64}, {"Area", 32}, {"Area of Provision", 48}, {"Aspect", 48},
                                {"EL1", 32},      {"EL2", 32},  {"EL3", 32},               {"EL4", 32},
                                {"EL5", 32}};
constexpr int32_t kColumnCount = 9;

int32_t ColumnOffset(int32_t c)
{
    int32_t offset = 2;
    for (int32_t i = 0; i < c; ++i)
        offset += kColumns[i].Width;
    return offset;
}

int32_t RecordSize()
{
    return ColumnOffset(kColumnCount);
}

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

std::vector<uint8_t> Record(int32_t row)
{
    std::vector<uint8_t> r(static_cast<size_t>(RecordSize()), 0);
    for (int32_t c = 0; c < kColumnCount; ++c) {
        const std::string v = Value(row, c);
        std::memcpy(r.data() + ColumnOffset(c), v.data(), std::min<size_t>(v.size(), size_t(kColumns[c].Width - 1)));
    }
    return r;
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

// ---- engine ----

class TRecordSource : public TOAKIndexRecordSource {
public:
    explicit TRecordSource(TOAKDiskRecordManager& records) : FRecords(records) {}
    int32_t GetRecordBufferSize() const override { return RecordSize(); }
    bool ReadRecordForIndex(uint32_t session, const TOAKRecordID& id, uint8_t* buffer) override
    {
        TOAKNavigationRequest request;
        request.RecordID = id;
        request.RecordBuffer = buffer;
        FRecords.GetRecord(session, request);
        return request.Result == grOK;
    }

private:
    TOAKDiskRecordManager& FRecords;
};

struct TEngineResults {
    double Insert = 0, Lookup = 0, Scan = 0, Update = 0, Delete = 0, Size = 0;
};

TEngineResults RunEngine(const std::string& fileName)
{
    TEngineResults results;
    TOAKDiskPageManager pm;
    pm.CreateDatabase(fileName, {}, 8, 4096);
    TOAKDiskRecordManager records(&pm, 1);
    records.SetRecordSize(RecordSize());
    records.CreateRecordPageIndex();
    TRecordSource source(records);
    TOAKBTreeRecordIndex index(&pm, &source);
    index.GetKeyRef().AddColumn({ColumnOffset(0), 0, bftString, kColumns[0].Width, 0, false, false});
    index.CreateIndex(OAKSystemSession);
    pm.ApplyChanges(OAKSystemSession);

    std::vector<TOAKRecordID> ids(kRows);
    results.Insert = Seconds([&] {
        for (int32_t row = 0; row < kRows; ++row) {
            const std::vector<uint8_t> r = Record(row);
            records.InsertRecord(kSession, r.data(), ids[size_t(row)]);
            index.InsertKey(kSession, r.data(), ids[size_t(row)]);
        }
        pm.ApplyChanges(kSession);
    });

    int64_t found = 0;
    results.Lookup = Seconds([&] {
        for (int32_t i = 0; i < kLookups; ++i) {
            const std::vector<uint8_t> key = Record((i * 37) % kRows);
            const TOAKIndexCondition equal{1, key.data(), 1, false};
            auto state = index.CreateSearchState();
            TOAKRecordID id;
            std::vector<uint8_t> buffer(static_cast<size_t>(RecordSize()));
            if (index.SearchNext(kSession, state.get(), id, nullptr, true, nullptr, &equal, true)) {
                source.ReadRecordForIndex(kSession, id, buffer.data());
                ++found;
            }
        }
    });
    if (found != kLookups)
        std::fprintf(stderr, "engine: %lld of %d lookups found\n", static_cast<long long>(found), kLookups);

    int64_t scanned = 0;
    results.Scan = Seconds([&] {
        std::vector<uint8_t> buffer(static_cast<size_t>(RecordSize()));
        TOAKNavigationRequest request;
        request.RecordBuffer = buffer.data();
        request.AtBOF = 1;
        request.Direction = grmNext;
        for (records.GetRecord(kSession, request); request.Result == grOK; records.GetRecord(kSession, request))
            ++scanned;
    });

    results.Update = Seconds([&] {
        for (int32_t i = 0; i < kUpdates; ++i) {
            const int32_t row = (i * 13) % kRows;
            std::vector<uint8_t> r = Record(row);
            std::memcpy(r.data() + ColumnOffset(4), "Changed", 7);
            records.UpdateRecord(kSession, r.data(), ids[size_t(row)]);
        }
        pm.ApplyChanges(kSession);
    });

    results.Delete = Seconds([&] {
        for (int32_t i = 0; i < kDeletes; ++i) {
            const int32_t row = i * (kRows / kDeletes);
            std::vector<uint8_t> r(static_cast<size_t>(RecordSize()));
            source.ReadRecordForIndex(kSession, ids[size_t(row)], r.data());
            index.DeleteKey(kSession, r.data(), ids[size_t(row)]);
            records.DeleteRecord(kSession, ids[size_t(row)]);
        }
        pm.ApplyChanges(kSession);
    });
    pm.CloseDatabaseFile();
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

TEngineResults RunSqlite(const std::string& fileName)
{
    TEngineResults results;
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
    const TEngineResults engine = RunEngine((folder / "topics.okd").string());
    const TEngineResults sqlite = RunSqlite((folder / "topics.sqlite").string());
    Report("bulk_insert", engine.Insert, sqlite.Insert);
    Report("point_lookup", engine.Lookup, sqlite.Lookup);
    Report("full_scan", engine.Scan, sqlite.Scan);
    Report("update", engine.Update, sqlite.Update);
    Report("delete", engine.Delete, sqlite.Delete);
    Report("file_size", engine.Size, sqlite.Size);
    std::filesystem::remove_all(folder);
    return 0;
}
