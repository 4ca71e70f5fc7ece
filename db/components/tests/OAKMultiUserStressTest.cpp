// A stress of one multi-user file: four processes (this test executable run again) each make a run of mixed
// inserts, updates and deletes of their own rows of a table with a primary key, a text index, a memo and a BLOB,
// every change a commit of its own. Afterwards every process has finished and the file holds each row as its
// process left it, with the index equal to the rows.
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

// Makes count changes of this process's own rows and writes the rows it left into rowsName, one
// "name area version" line each; answers "done <changes refused>".
std::string StressWork(int32_t process, int32_t count, uint64_t seed, const std::string& rowsName) {
    TTopicCursor& topics = *StressProcess().Topics;
    std::mt19937 random(static_cast<uint32_t>(seed * 7919u) + static_cast<uint32_t>(process));
    TWorkloadRows rows;
    int32_t refused = 0;
    for (int32_t i = 0; i < count; ++i) {
        std::string intent;
        if (ChangeOneRow(topics, rows, random, std::to_string(process) + "." + std::to_string(i), 40, intent)) continue;
        // A lock another process holds refused the change; the row stays as it was.
        ++refused;
        topics.Cancel();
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
    // A process that stops on a failed check of the engine answers nothing more.
    const int waitMs = TChildProcess::kAnswerWaitMs + operations * 100;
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
    EXPECT_EQ(CheckWorkloadRows(*session, "after the stress"), expected);
}

}  // namespace
