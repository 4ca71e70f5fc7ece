// Commits cut short: a forked process commits transactions of inserts, updates and deletes with BLOB values and
// logs each one the engine acknowledged; it is stopped part-way through a write (a crash point of the file fault
// layer) or killed outright, again and again. Every open afterwards must succeed without asking for a repair and
// find exactly the acknowledged commits, plus at most the one that was being committed, whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "db/components/tests/OAKCommitWorkload.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKTableData.h"
#include "testing/TempFolder.h"
#include "platform/os/FileFaults.h"

namespace {

using TRow = TWorkloadRow;
using TRows = TWorkloadRows;
using TMode = TWorkloadMode;

std::unique_ptr<TOAKLocalSession> OpenSession(const std::string& fileName, TMode mode) {
    return OpenWorkloadSession(fileName, mode, "kill-loop");
}

// Appends a line to the log at once, outside the engine's file layer, so no crash point falls on it.
void Log(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
}

// The child: transactions of one to three changes until it is stopped; "B n change..." before each commit,
// "C n" once the commit returned.
[[noreturn]] void CommitForever(const std::string& fileName, TMode mode, const std::string& logName, uint32_t seed,
                                int64_t crashAt, uint32_t torn, int readyFd) {
    const int log = open(logName.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    std::mt19937 random(seed);
    std::unique_ptr<TFileFaultPlan> plan;
    try {
        auto session = OpenSession(fileName, mode);
        TTopicCursor topics(*session, "Topic");
        topics.Open();
        TRows rows;
        for (bool more = topics.First(); more; more = topics.Next())
            rows[topics.Text(tcActivity)] = {topics.Text(tcArea), topics.Text(tcAspect)};
        if (crashAt > 0) {
            plan = std::make_unique<TFileFaultPlan>();
            plan->CrashAtWrite(crashAt, torn);
        }
        for (int32_t tx = 0; tx < 40; ++tx) {
            session->StartTransaction();
            std::ostringstream intent;
            intent << "B " << tx;
            const int32_t changes = 1 + static_cast<int32_t>(random() % 3);
            std::string changed;
            for (int32_t c = 0; c < changes; ++c) {
                const std::string version = std::to_string(seed) + "." + std::to_string(tx) + "." + std::to_string(c);
                if (!ChangeOneRow(topics, rows, random, version, 60, changed)) _exit(4);
            }
            intent << changed;
            Log(log, intent.str());
            session->Commit(true);
            Log(log, "C " + std::to_string(tx));
            if (readyFd >= 0 && write(readyFd, "c", 1) != 1) _exit(9);
        }
    } catch (...) {
        _exit(2);
    }
    _exit(0);
}

// Replays the log: the rows after the acknowledged commits, and after the one begun but not acknowledged.
void Replay(const std::string& logName, TRows& acknowledged, TRows& withPending) {
    std::ifstream in(logName);
    std::string line;
    TRows pending;
    bool open = false;
    withPending = acknowledged;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "B") {
            int tx;
            words >> tx;
            pending = acknowledged;
            std::string op, name, area, version;
            while (words >> op >> name) {
                if (op == "D") {
                    pending.erase(name);
                } else {
                    words >> area >> version;
                    pending[name] = {area, version};
                }
            }
            open = true;
        } else if (kind == "C") {
            acknowledged = pending;
            open = false;
        }
    }
    withPending = open ? pending : acknowledged;
}

class CommitKill : public ::testing::TestWithParam<TMode> {
protected:
    // Opens the file as a user would, checks it and answers what it holds.
    TRows Verify() {
        auto session = OpenSession(fileName, GetParam());
        auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
        EXPECT_TRUE(data != nullptr && !data->GetNeedsRepair());
        return CheckWorkloadRows(*session, "reopened");
    }

    TTempFolder folder;
    std::string fileName;
};

TEST_P(CommitKill, EveryOpenAfterAStopFindsTheAcknowledgedCommitsWhole) {
    fileName = folder.File("kill.oak");
    {
        auto creator = NewSession("Topics", fileName);
        if (GetParam() == kEncrypted) *creator->GetPassword() = {"kill-loop", 3};
        creator->CreateDatabase();
        auto session = OpenSession(fileName, GetParam());
        CreateTopicTable(*session, "Topic", true);
    }
    const std::string logName = folder.File("commits.log");
    TRows acknowledged;
    std::mt19937 random(static_cast<uint32_t>(GetParam()) + 11u);
    constexpr int32_t kRounds = 40;
    int32_t crashed = 0, killed = 0;
    for (int32_t round = 0; round < kRounds; ++round) {
        std::remove(logName.c_str());
        const bool byKill = round % 4 == 3;
        const int64_t crashAt = byKill ? 0 : 1 + static_cast<int64_t>(random() % 150);
        const uint32_t torn = static_cast<uint32_t>(random() % 6000);
        int ready[2] = {-1, -1};
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            CommitForever(fileName, GetParam(), logName, static_cast<uint32_t>(round) * 7919u + 1u, crashAt, torn,
                          ready[1]);
        }
        close(ready[1]);
        if (byKill) {
            // Killed once it has acknowledged a few commits, wherever it then is.
            const int32_t commits = 1 + static_cast<int32_t>(random() % 4);
            char byte;
            for (int32_t i = 0; i < commits && read(ready[0], &byte, 1) == 1; ++i) {
            }
            kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(ready[0]);
        if (WIFSIGNALED(status)) {
            ++killed;
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kFileFaultCrashExitCode)
                << "round " << round << " exit " << WEXITSTATUS(status);
            crashed += WEXITSTATUS(status) == kFileFaultCrashExitCode ? 1 : 0;
        }
        TRows withPending;
        Replay(logName, acknowledged, withPending);
        const TRows stored = Verify();
        ASSERT_TRUE(stored == acknowledged || stored == withPending)
            << "round " << round << ": " << stored.size() << " rows, " << acknowledged.size() << " acknowledged";
        acknowledged = stored;
    }
    EXPECT_GT(crashed, kRounds / 4);
    EXPECT_GT(killed, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, CommitKill, ::testing::Values(kSingleUser, kMultiUser, kEncrypted),
                         [](const ::testing::TestParamInfo<TMode>& info) { return WorkloadModeName(info.param); });

}  // namespace
