// A statement whose commit the device refuses, and whose writing back of the journal the device refuses too, leaves
// the file to its journal: the database in this process refuses every later read and write with one error until it
// is closed and opened again, and that opening finds the table as before the failed statement. Writes to the
// database's folder are refused from the kth of the statement on until it returns (and, in a second plan, let
// through again for a few writes of the writing back in between), then accepted; the same session then inserts five
// rows. On a single-user, a multi-user and an encrypted file; outside and inside a transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKRollbackJournal.h"
#include "platform/data/Fields.h"
#include "platform/os/Files.h"
#include "platform/os/OSError.h"
#include "testing/db/OAKSQLFixture.h"

namespace {

constexpr int32_t kRows = 300;
constexpr int32_t kUnusable = 30717;

enum TKind { kSingleUser, kMultiUser, kEncrypted };

struct TRow {
    int32_t A = 0;
    std::string B;
};
using TRows = std::map<int32_t, TRow>;

std::string Padded(int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%07d", n);
    return text;
}

// The statements, each with what it makes of the rows when it is done.
struct TStatement {
    const char* Name;
    const char* SQL;  // nullptr: the table component empties the table
    void (*Apply)(TRows& rows);
};

const TStatement kStatements[] = {
    {"DeleteAll", "DELETE FROM t", [](TRows& rows) { rows.clear(); }},
    {"Empty", nullptr, [](TRows& rows) { rows.clear(); }},
    {"DeleteWhere", "DELETE FROM t WHERE id > 100",
     [](TRows& rows) { rows.erase(rows.upper_bound(100), rows.end()); }},
    {"KeyedUpdate", "UPDATE t SET a = a + 100000, b = 'u' || b WHERE id > 100",
     [](TRows& rows) {
         for (auto& [id, row] : rows)
             if (id > 100) row = {row.A + 100000, "u" + row.B};
     }},
    {"InsertSelect", "INSERT INTO t SELECT id + 10000, a + 10000, 'n' || b FROM src",
     [](TRows& rows) {
         TRows added;
         for (const auto& [id, row] : rows) added[id + 10000] = {row.A + 10000, "n" + row.B};
         rows.insert(added.begin(), added.end());
     }},
    {"DeleteOne", "DELETE FROM t WHERE id = 7", [](TRows& rows) { rows.erase(7); }},
};

// Counts the writes to the files of one folder and refuses those of a plan: the kth and every one from the
// (k + 1 + through)th on, while armed. Notes which writes were of the database file's header.
class TDeviceFaults {
public:
    explicit TDeviceFaults(const AnsiString& folder) : FState(std::make_shared<TState>()) {
        SetFileFaultHook([state = FState, folder](TFileOperation operation, const AnsiString& path, int64_t position,
                                                  uint64_t count, const void*, uint32_t& error) -> uint64_t {
            if (operation != TFileOperation::Write || path.compare(0, folder.size(), folder) != 0) return count;
            std::lock_guard guard(state->Lock);
            const int64_t n = ++state->Writes;
            if (position == 0 && count == 76 && path.size() > 4 && path.compare(path.size() - 4, 4, ".OAK") == 0)
                state->HeaderWrites.push_back(n);
            if (state->From == 0 || n < state->From || (n > state->From && n <= state->From + state->Through))
                return count;
            error = state->Error;
            return 0;
        });
    }
    ~TDeviceFaults() { SetFileFaultHook({}); }

    void Refuse(int64_t from, int64_t through, uint32_t error) {
        std::lock_guard guard(FState->Lock);
        FState->From = from;
        FState->Through = through;
        FState->Error = error;
    }
    void Accept() { Refuse(0, 0, 0); }
    int64_t Writes() const {
        std::lock_guard guard(FState->Lock);
        return FState->Writes;
    }
    std::vector<int64_t> HeaderWrites() const {
        std::lock_guard guard(FState->Lock);
        return FState->HeaderWrites;
    }

private:
    struct TState {
        std::mutex Lock;
        int64_t Writes = 0;
        int64_t From = 0;
        int64_t Through = 0;
        uint32_t Error = 0;
        std::vector<int64_t> HeaderWrites;
    };
    std::shared_ptr<TState> FState;
};

class RefusedRollbackTest : public SQLTest, public ::testing::WithParamInterface<TKind> {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        Database = DiskDatabase("Db", GetParam() == kEncrypted ? "secret" : "");
        if (GetParam() == kMultiUser) {
            Database->Close();
            Database->SetMultiUser(true);
            Database->Open();
        }
        Run("Db",
            "CREATE TABLE t (id INTEGER, a INTEGER, b VARCHAR(20));"
            "CREATE TABLE src (id INTEGER, a INTEGER, b VARCHAR(20));"
            "CREATE UNIQUE INDEX tid ON t (id); CREATE INDEX ta ON t (a); CREATE INDEX tb ON t (b)");
        std::string values;
        for (int32_t id = 1; id <= kRows; ++id) {
            const TRow row{id * 37 % 1009, "b" + Padded(id * 53 % 997)};
            Before[id] = row;
            values += (id > 1 ? ", (" : "(") + std::to_string(id) + ", " + std::to_string(row.A) + ", '" + row.B + "')";
        }
        Run("Db", "INSERT INTO t VALUES " + values + "; INSERT INTO src SELECT * FROM t");
        Database->Close();
        Stored = FileBytes(FileName());
    }

    AnsiString FileName() const { return FileOf("Db.OAK"); }

    // The file as SetUp left it, and the database open on it.
    void Restore() {
        Database->Close();
        std::ofstream(FileName().c_str(), std::ios::binary | std::ios::trunc) << Stored;
        std::remove(OAKJournalFileName(FileName()).c_str());
        Database->Open();
    }

    // Runs the statement, in a transaction when asked; the native error code, 0 when it is done.
    int32_t RunStatement(const TStatement& statement, bool inTransaction) {
        if (inTransaction) Database->StartTransaction();
        const int32_t code = NativeErrorOf([&] {
            if (statement.SQL != nullptr) {
                Run("Db", statement.SQL);
            } else {
                auto table = Table("Db", "t");
                table->EmptyTable();
            }
            if (inTransaction) Database->Commit();
        });
        if (code != 0 && Database->GetInTransaction()) NativeErrorOf([&] { Database->Rollback(); });
        return code;
    }

    // The rows as a scan of the file finds them, with the record count; and the ids in the order of each index,
    // which must be that of the rows' keys.
    void ExpectTable(const TRows& rows, const std::string& what) {
        std::string expected;
        for (const auto& [id, row] : rows)
            expected += (expected.empty() ? "" : ",") + std::to_string(id) + "|" + std::to_string(row.A) + "|" + row.B;
        EXPECT_EQ(SQLTest::Rows("Db", "SELECT id, a, b FROM t ORDER BY id"), expected) << what;
        EXPECT_EQ(SQLTest::Rows("Db", "SELECT COUNT(*) FROM t"), std::to_string(rows.size())) << what;
        using TKey = std::pair<std::string, int32_t>;
        const std::map<std::string, std::function<std::string(int32_t, const TRow&)>> keys = {
            {"tid", [](int32_t id, const TRow&) { return Padded(id + 1000000); }},
            {"ta", [](int32_t, const TRow& row) { return Padded(row.A + 1000000); }},
            {"tb", [](int32_t, const TRow& row) { return row.B; }},
        };
        for (const auto& [index, key] : keys) {
            std::vector<TKey> order;
            for (const auto& [id, row] : rows) order.push_back({key(id, row), id});
            std::sort(order.begin(), order.end());
            std::vector<int32_t> want, got;
            for (const TKey& entry : order) want.push_back(entry.second);
            auto table = Table("Db", "t");
            table->SetIndexName(index);
            table->Open();
            EXPECT_EQ(table->GetRecordCount(), static_cast<int32_t>(rows.size())) << what << " by " << index;
            for (table->First(); !table->GetEof(); table->Next()) got.push_back(table->FieldByName("id")->GetAsInteger());
            EXPECT_EQ(got, want) << what << " by " << index;
        }
    }

    TOAKDatabase* Database = nullptr;
    TRows Before;
    AnsiString Stored;
};

// Five rows the session inserts after the failure.
const char* const kNextInsert = "INSERT INTO t VALUES (-1, -1, 'x1'), (-2, -2, 'x2'), (-3, -3, 'x3'), (-4, -4, 'x4'), "
                                "(-5, -5, 'x5')";

void AddNextRows(TRows& rows) {
    for (int32_t i = 1; i <= 5; ++i) rows[-i] = {-i, "x" + std::to_string(i)};
}

TEST_P(RefusedRollbackTest, AFailedWritingBackStopsTheSessionAndTheNextOpeningRollsBack) {
    int32_t refused = 0, rolledBack = 0, done = 0, points = 0, wrongPoints = 0;
    int failedParts = 0;
    for (const TStatement& statement : kStatements)
        for (bool inTransaction : {false, true}) {
            const std::string name = std::string(statement.Name) + (inTransaction ? " in a transaction" : "");
            TRows after = Before;
            statement.Apply(after);
            // The writes of the statement that goes through, and which of them wrote the file's header.
            Restore();
            int64_t writes = 0, lastHeader = 0;
            {
                TDeviceFaults device(FFolder);
                ASSERT_EQ(RunStatement(statement, inTransaction), 0) << name;
                writes = device.Writes();
                const std::vector<int64_t> headers = device.HeaderWrites();
                ASSERT_FALSE(headers.empty()) << name;
                lastHeader = headers.back();
            }
            // Every point from a little before the commit's last header write on; before it, a sample.
            std::vector<int64_t> ks;
            const int64_t window = std::max<int64_t>(1, lastHeader - 6);
            for (int64_t k = 1; k < window; k += std::max<int64_t>(1, window / 3)) ks.push_back(k);
            for (int64_t k = window; k <= writes; ++k) ks.push_back(k);
            for (int64_t k : ks)
                for (int64_t through : {0, 1}) {
                    if (through > 0 && k < window) continue;
                    const std::string what = name + " refused from write " + std::to_string(k) + " with " +
                                             std::to_string(through) + " let through";
                    Restore();
                    TDeviceFaults device(FFolder);
                    device.Refuse(k, through, k % 2 ? ERROR_IO_DEVICE : ERROR_DISK_FULL);
                    const int32_t code = RunStatement(statement, inTransaction);
                    device.Accept();
                    TRows expected = code == 0 ? after : Before;
                    const int32_t next = CodeOf("Db", kNextInsert);
                    if (next == 0) {
                        AddNextRows(expected);
                    } else {
                        // The session cannot go on: every statement meets the same error.
                        EXPECT_EQ(next, kUnusable) << what;
                        EXPECT_EQ(CodeOf("Db", "SELECT COUNT(*) FROM t"), kUnusable) << what;
                        EXPECT_NE(code, 0) << what;
                        ++refused;
                    }
                    code == 0 ? ++done : ++rolledBack;
                    // What the file holds, as a fresh opening finds it.
                    Database->Close();
                    Database->Open();
                    ExpectTable(expected, what);
                    ++points;
                    const int parts = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
                    if (parts > failedParts) ++wrongPoints;
                    failedParts = parts;
                }
        }
    EXPECT_EQ(wrongPoints, 0) << "of " << points << " points";
    EXPECT_GT(refused, 0);
    EXPECT_GT(rolledBack, refused);
    EXPECT_GT(done, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RefusedRollbackTest, ::testing::Values(kSingleUser, kMultiUser, kEncrypted),
                         [](const ::testing::TestParamInfo<TKind>& info) {
                             return std::string(info.param == kSingleUser  ? "SingleUser"
                                                : info.param == kMultiUser ? "MultiUser"
                                                                           : "Encrypted");
                         });

}  // namespace
