// A stress of one multi-user file: four processes (this test executable run again) each make a run of mixed
// inserts, updates and deletes of their own rows of a table with a primary key, two text indexes (one over a text
// that every change gives a new value), a memo and a BLOB of up to 64 KiB. The table keeps growing, so that inserts
// keep adding record pages. A change is a commit of its own, or one of a transaction of a few that is committed
// or, now and then, rolled back: the pages a rolled-back transaction added come back to the next changes.
// Afterwards every process has finished and the file holds each row as its process left it, with the index equal
// to the rows.
//
// MULTIUSER_STRESS_OPERATIONS sets the changes per process (default 150; `make fuzz` runs 10,000) and
// MULTIUSER_STRESS_SEED the seed of their choices (default fixed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/components/tests/OAKCommitWorkload.h"
#include "db/storage/OAKException.h"
#include "testing/ChildProcess.h"
#include "testing/TempFolder.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"

namespace {

uint64_t StressSetting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

// One stressing process: its session and cursor on the file, and the thread that makes its changes.
struct TStressProcess {
    TMillisecondWaitClock Clock;
    std::unique_ptr<TClockGuard> ClockGuard;
    std::unique_ptr<TOAKLocalSession> Session;
    std::unique_ptr<TTopicCursor> Topics;
    std::thread Worker;
    std::string Result;
};

TStressProcess& StressProcess() {
    static TStressProcess process;
    return process;
}

// The topic table with its memo and BLOB, a primary key on "Activity" and the index on "Area".
void CreateStressTable(TOAKLocalSession& session) {
    TOAKFieldDefs fields;
    AddTopicFields(fields, true);
    TOAKIndexDefs indexes;
    TStringList empty;
    empty.Add("");
    const auto index = [&](const char* name, const char* column, bool unique) {
        TOAKIndexDef* def = indexes.Add();
        def->SetName(name);
        TStringList columns;
        columns.Add(column);
        def->SetColumns(columns, empty, empty);
        def->SetUnique(unique);
    };
    index("ByActivity", "Activity", true);
    index("ByArea", "Area", false);
    index("ByAspect", "Aspect", false);
    TOAKConstraintDefs constraints;
    TOAKConstraintDefPrimary* key = constraints.AddPrimaryKey();
    key->SetName("PK");
    key->SetIndexName("ByActivity");
    key->GetColumns().push_back({"Activity", 0});
    TOAKLocalCursor cursor;
    cursor.SetSession(&session);
    cursor.SetTableName("Topic");
    cursor.CreateTable(&fields, &indexes, &constraints);
}

// Rows of one process at most: enough for the table to keep growing, so that inserts keep adding record pages.
constexpr size_t kStressRows = 500;

// Makes count changes of this process's own rows and writes the rows it left into rowsName, one
// "name area version" line each; answers "done <changes refused>".
std::string StressWork(int32_t process, int32_t count, uint64_t seed, const std::string& rowsName) {
    TOAKLocalSession& session = *StressProcess().Session;
    TTopicCursor& topics = *StressProcess().Topics;
    std::mt19937 random(static_cast<uint32_t>(seed * 7919u) + static_cast<uint32_t>(process));
    // rows as changed so far; committed as the last commit left them.
    TWorkloadRows rows, committed;
    int32_t refused = 0;
    // Changes left to the running transaction; 0 outside one.
    int32_t left = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (left == 0 && random() % 3 == 0) {
            session.StartTransaction();
            left = 1 + static_cast<int32_t>(random() % 20);
        }
        std::string intent;
        const bool changed = ChangeOneRow(topics, rows, random, std::to_string(process) + "." + std::to_string(i),
                                          kStressRows, intent, kPicturesUpTo64K);
        if (!changed) {
            // A lock another process holds refused the change; the row stays as it was.
            ++refused;
            topics.Cancel();
        }
        if (left == 0) {
            if (changed) committed = rows;
            continue;
        }
        if (changed && --left > 0 && i + 1 < count) continue;
        // The transaction ends: rolled back after a refused change and half of the times otherwise.
        left = 0;
        bool kept = changed && random() % 2 != 0;
        if (kept) {
            try {
                session.Commit(true);
            } catch (const EOAKException&) {
                ++refused;
                kept = false;
            }
        }
        if (kept) {
            committed = rows;
        } else {
            session.Rollback();
            rows = committed;
        }
    }
    std::ofstream out(rowsName);
    for (const auto& [name, row] : rows) out << name << ' ' << row.Area << ' ' << row.Version << '\n';
    return "done " + std::to_string(refused);
}

const bool kStressSteps = [] {
    RegisterOAKChildStep("stress-open", [](const std::vector<std::string>& args) {
        TStressProcess& process = StressProcess();
        process.ClockGuard = std::make_unique<TClockGuard>(process.Clock);
        process.Session = OpenWorkloadSession(args.at(0), kMultiUser, "");
        process.Topics = std::make_unique<TTopicCursor>(*process.Session, "Topic");
        process.Topics->Open();
        return std::string("ok");
    });
    RegisterOAKChildStep("stress-run", [](const std::vector<std::string>& args) {
        const int32_t process = std::stoi(args.at(0)), count = std::stoi(args.at(1));
        const uint64_t seed = std::stoull(args.at(2));
        const std::string rowsName = args.at(3);
        StressProcess().Worker = std::thread([=] {
            try {
                StressProcess().Result = StressWork(process, count, seed, rowsName);
            } catch (const std::exception& e) {
                StressProcess().Result = std::string("failed ") + e.what();
            }
        });
        return std::string("started");
    });
    RegisterOAKChildStep("stress-join", [](const std::vector<std::string>&) {
        StressProcess().Worker.join();
        StressProcess().Topics.reset();
        StressProcess().Session.reset();
        return StressProcess().Result;
    });
    return true;
}();

TEST(MultiUserStress, FourProcessesOfMixedChangesWithBLOBsKeepEveryRowAndTheIndex) {
    constexpr int32_t kProcesses = 4;
    const auto operations = static_cast<int32_t>(StressSetting("MULTIUSER_STRESS_OPERATIONS", 150));
    const uint64_t seed = StressSetting("MULTIUSER_STRESS_SEED", 20261214);
    TTempFolder folder;
    const std::string fileName = folder.File("stress.oak");
    {
        auto creator = NewSession("Topics", fileName);
        creator->CreateDatabase();
        auto session = OpenWorkloadSession(fileName, kMultiUser, "");
        CreateStressTable(*session);
    }
    std::vector<std::unique_ptr<TChildProcess>> children;
    for (int32_t p = 0; p < kProcesses; ++p) {
        children.push_back(std::make_unique<TChildProcess>());
        ASSERT_EQ(children.back()->Run("stress-open " + fileName), "ok");
    }
    for (int32_t p = 0; p < kProcesses; ++p)
        ASSERT_EQ(children[static_cast<size_t>(p)]->Run("stress-run " + std::to_string(p) + " " +
                                                        std::to_string(operations) + " " + std::to_string(seed) + " " +
                                                        folder.File("rows" + std::to_string(p))),
                  "started");
    // A process that stops on a failed check of the engine answers nothing more; the wait is only for one that hangs,
    // and allows a second a change, for four processes sharing one core over a table of growing BLOBs.
    const int waitMs = TChildProcess::kAnswerWaitMs + operations * 1000;
    TWorkloadRows expected;
    for (int32_t p = 0; p < kProcesses; ++p) {
        const std::string answer = children[static_cast<size_t>(p)]->Run("stress-join", waitMs);
        ASSERT_EQ(answer.rfind("done ", 0), 0u) << "process " << p << ": " << answer;
        // Lock waits refuse a change now and then; most of the work must still be done for the check to mean much.
        EXPECT_LE(std::stoi(answer.substr(5)), operations / 4) << answer;
        EXPECT_EQ(children[static_cast<size_t>(p)]->Finish(), 0);
        std::ifstream rows(folder.File("rows" + std::to_string(p)));
        for (std::string line; std::getline(rows, line);) {
            std::istringstream words(line);
            std::string name;
            TWorkloadRow row;
            words >> name >> row.Area >> row.Version;
            expected[name] = row;
        }
    }
    auto session = OpenWorkloadSession(fileName, kMultiUser, "");
    EXPECT_EQ(CheckWorkloadRows(*session, "after the stress", kPicturesUpTo64K), expected);
}

}  // namespace
