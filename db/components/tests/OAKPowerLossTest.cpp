// Power cuts: a session (two taking turns on a multi-user file) commits transactions of inserts, updates and
// deletes with BLOB values, every tenth deleting every row so that the commit frees the file's last pages and cuts
// them off, and every third instead a statement's batch outside a transaction (the changes of one SQL statement,
// committed together with the table state the batch kept back), while the power-loss recorder of the file layer
// keeps every write, size change and sync.
// Each simulated cut turns the record into the files a power cut at some moment could leave
// (platform/os/FileFaults.h), and a fresh open of them must succeed without a repair, hold exactly the commits
// acknowledged before the cut plus at most the one under way, whole, with the index agreeing with the rows, and take
// a further commit.
//
// A second scene cuts a file short, refuses its repair and records its first write after that (a new table's rows,
// which grow the file past the pages it lacks): every state a power cut can leave of it must still count the
// missing pages at its next open.
//
// POWERLOSS_STATES sets the random states per file kind and scene (default 150), POWERLOSS_SEED the run's seed (default
// fixed); the states right after each cut of a file's tail follow them;
// a failing state is named with the seed and number that make it again, and POWERLOSS_STATE=<number> checks that
// state alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/components/tests/OAKCommitWorkload.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKTableData.h"
#include "platform/os/FileFaults.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/ByteOrder.h"
#include "testing/TempFolder.h"

namespace {

using TRows = TWorkloadRows;

uint64_t Setting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

const char* const kCutNames[] = {"none", "all", "subset", "torn prefix", "sectors"};

// Deletes every row in the writer's transaction.
bool DeleteEveryRow(TTopicCursor& topics, TRows& rows) {
    for (auto it = rows.begin(); it != rows.end(); it = rows.erase(it))
        if (!topics.Find(it->first) || topics.Delete() != crOK) return false;
    return true;
}

std::unique_ptr<TOAKLocalSession> OpenSession(const std::string& fileName, TWorkloadMode mode) {
    return OpenWorkloadSession(fileName, mode, "power-cut");
}

// What the file kind's run recorded: the rows after each commit and the moment its commit returned.
struct TRun {
    std::vector<TRows> Rows{TRows()};
    std::vector<int64_t> Acknowledged{0};
};

class PowerLoss : public ::testing::TestWithParam<TWorkloadMode> {
protected:
    // Opens the files of a state, checks them and answers the rows; a failure is reported with what.
    TRows Verify(const std::string& fileName, const std::string& what) {
        auto session = OpenSession(fileName, GetParam());
        auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
        EXPECT_TRUE(data != nullptr && !data->GetNeedsRepair()) << what;
        const TRows rows = CheckWorkloadRows(*session, what);
        // The file takes a further commit, which needs its free-space map and header sound.
        TTopicCursor topics(*session, "Topic");
        topics.Open();
        session->StartTransaction();
        EXPECT_EQ(topics.Insert("after the cut", "CD"), crOK) << what;
        session->Commit(true);
        return rows;
    }

    TTempFolder folder;
};

TEST_P(PowerLoss, EveryStateACutCanLeaveOpensWithTheAcknowledgedCommitsWhole) {
    const TWorkloadMode mode = GetParam();
    const uint64_t runSeed = Setting("POWERLOSS_SEED", 20261213);
    constexpr uint64_t kEveryState = ~uint64_t{0};
    const uint64_t only = Setting("POWERLOSS_STATE", kEveryState);
    const uint64_t states = Setting("POWERLOSS_STATES", 150);
    const std::string work = folder.File("work");
    ASSERT_TRUE(ForceDirectories(work));
    const std::string fileName = work + "/cut.oak";
    {
        auto creator = NewSession("Topics", fileName);
        if (mode == kEncrypted) *creator->GetPassword() = {"power-cut", 3};
        creator->CreateDatabase();
        auto session = OpenSession(fileName, mode);
        CreateTopicTable(*session, "Topic", true);
    }
    // The first commit recorded creates the journal file anew.
    ASSERT_TRUE(DeleteFile(fileName + ".journal"));
    TRun run;
    TPowerLossRecorder recorder(work);
    {
        std::mt19937 random(static_cast<uint32_t>(runSeed) + static_cast<uint32_t>(mode));
        // Multi-user files are written by two sessions taking turns, each allocating pages between the other's
        // commits.
        struct TWriter {
            std::unique_ptr<TOAKLocalSession> Session;
            std::unique_ptr<TTopicCursor> Topics;
        };
        std::vector<TWriter> writers(mode == kMultiUser ? 2 : 1);
        for (TWriter& writer : writers) {
            writer.Session = OpenSession(fileName, mode);
            writer.Topics = std::make_unique<TTopicCursor>(*writer.Session, "Topic");
            writer.Topics->Open();
        }
        TRows rows;
        for (int32_t tx = 0; tx < 30; ++tx) {
            TWriter& writer = writers[static_cast<size_t>(tx) % writers.size()];
            const bool statement = tx % 3 == 1 && tx % 10 != 9;
            if (statement)
                (*writer.Topics)->BeginBatchUpdate();
            else
                writer.Session->StartTransaction();
            const int32_t changes =
                statement ? 6 + static_cast<int32_t>(random() % 10) : 1 + static_cast<int32_t>(random() % 4);
            std::string changed;
            if (tx % 10 == 9) {
                ASSERT_TRUE(DeleteEveryRow(*writer.Topics, rows));
            } else {
                for (int32_t c = 0; c < changes; ++c)
                    ASSERT_TRUE(ChangeOneRow(*writer.Topics, rows, random, std::to_string(tx) + "." + std::to_string(c),
                                             80, changed));
            }
            if (statement)
                (*writer.Topics)->ApplyBatchUpdate();
            else
                writer.Session->Commit(true);
            run.Rows.push_back(rows);
            run.Acknowledged.push_back(recorder.Moments());
        }
    }
    recorder.Stop();
    const int64_t moments = recorder.Moments();
    // A cut right after the file lost its tail finds whatever of the commit's last writes had not reached the disk
    // by then; each such moment is tried with the cuts that keep a random part of those writes.
    const std::vector<int64_t> shrinks = recorder.ShrinkMoments();
    ASSERT_FALSE(shrinks.empty()) << "no commit cut the file's tail";
    constexpr uint64_t kSeedsPerShrink = 4;
    const TPowerCut shrinkCuts[] = {TPowerCut::Subset, TPowerCut::Sectors};
    const uint64_t planned = states + shrinks.size() * std::size(shrinkCuts) * kSeedsPerShrink;
    std::mt19937_64 pick(runSeed * 1000003u + static_cast<uint64_t>(mode));
    int32_t failures = 0;
    for (uint64_t state = 0; state < planned && failures < 10; ++state) {
        int64_t moment = 0;
        TPowerCut cut = TPowerCut::None;
        uint64_t seed = 0;
        if (state < states) {
            moment = static_cast<int64_t>(pick() % static_cast<uint64_t>(moments + 1));
            cut = static_cast<TPowerCut>(state % kPowerCutKinds);
            seed = pick();
        } else {
            const uint64_t at = state - states;
            moment = shrinks[at / (std::size(shrinkCuts) * kSeedsPerShrink)];
            cut = shrinkCuts[at / kSeedsPerShrink % std::size(shrinkCuts)];
            seed = runSeed + at;
        }
        if (only != kEveryState && state != only) continue;
        const std::string what = std::string(WorkloadModeName(mode)) + " POWERLOSS_SEED=" + std::to_string(runSeed) +
                                 " state " + std::to_string(state) + " (moment " + std::to_string(moment) + " of " +
                                 std::to_string(moments) + ", cut " + kCutNames[static_cast<int>(cut)] + ")";
        const std::string target = folder.File("state" + std::to_string(state));
        const int parts = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        const TPowerLossRecorder::TFiles files = recorder.StateAt(moment, cut, seed);
        // The stored header counts no page the file lacks (file header and page layout in OAKDiskPageManager.h).
        const std::vector<uint8_t>& database = files.at("cut.oak");
        ASSERT_GE(database.size(), 380u) << what;
        const int64_t counted =
            380 + int64_t{LoadLE<int32_t>(database.data() + 30)} * LoadLE<uint16_t>(database.data() + 26);
        EXPECT_LE(counted, static_cast<int64_t>(database.size())) << what << ": the header counts missing pages";
        TPowerLossRecorder::WriteState(files, target);
        // The commits acknowledged before the cut are there; the one under way is whole or absent.
        size_t done = 0;
        while (done + 1 < run.Acknowledged.size() && run.Acknowledged[done + 1] <= moment) ++done;
        TRows stored;
        try {
            stored = Verify(target + "/cut.oak", what);
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
            ++failures;
            continue;
        }
        const bool whole = stored == run.Rows[done] || (done + 1 < run.Rows.size() && stored == run.Rows[done + 1]);
        EXPECT_TRUE(whole) << what << ": " << stored.size() << " rows, " << run.Rows[done].size() << " acknowledged";
        const bool failed =
            !whole || ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != parts;
        failures += failed ? 1 : 0;
        std::filesystem::remove_all(target);
    }
}

// A file cut short (its tail lost with the pages its table uses there) whose repair was refused, then a power cut in
// its first write after that: a new table's rows committed, which grows the file past the pages it lacks. Every
// state the cut can leave still counts those pages, so that its next opening asks for the repair again.
TEST_P(PowerLoss, AFileCutShortThenCutInItsFirstWriteStillCountsWhatItLacks) {
    const TWorkloadMode mode = GetParam();
    const uint64_t runSeed = Setting("POWERLOSS_SEED", 20261213);
    const uint64_t states = Setting("POWERLOSS_STATES", 150);
    const std::string work = folder.File("work");
    ASSERT_TRUE(ForceDirectories(work));
    const std::string fileName = work + "/cut.oak";
    std::mt19937 random(static_cast<uint32_t>(runSeed) + 7u * static_cast<uint32_t>(mode));
    {
        auto creator = NewSession("Topics", fileName);
        if (mode == kEncrypted) *creator->GetPassword() = {"power-cut", 3};
        creator->CreateDatabase();
        auto session = OpenSession(fileName, mode);
        CreateTopicTable(*session, "Topic", true);
        TTopicCursor topics(*session, "Topic");
        topics.Open();
        TRows rows;
        std::string changed;
        for (int32_t tx = 0; tx < 6; ++tx) {
            session->StartTransaction();
            for (int32_t c = 0; c < 10; ++c)
                ASSERT_TRUE(
                    ChangeOneRow(topics, rows, random, std::to_string(tx) + "." + std::to_string(c), 1000, changed));
            session->Commit(true);
        }
    }
    std::filesystem::resize_file(fileName, std::filesystem::file_size(fileName) / 2);
    int32_t missing = 0;
    {
        auto session = OpenSession(fileName, mode);
        auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
        ASSERT_TRUE(data != nullptr && data->GetNeedsRepair());
        missing = data->GetDiskPageManager()->GetMissingPages();
        ASSERT_GT(missing, 0);
    }
    DeleteFile(fileName + ".journal");
    TPowerLossRecorder recorder(work);
    {
        auto session = OpenSession(fileName, mode);
        CreateTopicTable(*session, "Fresh", true);
        TTopicCursor fresh(*session, "Fresh");
        fresh.Open();
        TRows rows;
        std::string changed;
        session->StartTransaction();
        for (int32_t c = 0; c < 20; ++c)
            ASSERT_TRUE(ChangeOneRow(fresh, rows, random, "f" + std::to_string(c), 1000, changed));
        session->Commit(true);
    }
    recorder.Stop();
    const int64_t moments = recorder.Moments();
    std::mt19937_64 pick(runSeed * 1000003u + 17u + static_cast<uint64_t>(mode));
    int32_t failures = 0;
    for (uint64_t state = 0; state < states && failures < 10; ++state) {
        const int64_t moment = static_cast<int64_t>(pick() % static_cast<uint64_t>(moments + 1));
        const TPowerCut cut = static_cast<TPowerCut>(state % kPowerCutKinds);
        const uint64_t seed = pick();
        const std::string what = std::string(WorkloadModeName(mode)) + " POWERLOSS_SEED=" + std::to_string(runSeed) +
                                 " cut-short state " + std::to_string(state) + " (moment " + std::to_string(moment) +
                                 " of " + std::to_string(moments) + ", cut " + kCutNames[static_cast<int>(cut)] + ")";
        const std::string target = folder.File("short" + std::to_string(state));
        TPowerLossRecorder::WriteState(recorder.StateAt(moment, cut, seed), target);
        try {
            auto session = OpenSession(target + "/cut.oak", mode);
            auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
            const bool told =
                data != nullptr && data->GetNeedsRepair() && data->GetDiskPageManager()->GetMissingPages() == missing;
            EXPECT_TRUE(told) << what << ": " << (data ? data->GetDiskPageManager()->GetMissingPages() : -1)
                              << " pages missing, " << missing << " before";
            failures += told ? 0 : 1;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
            ++failures;
        }
        std::filesystem::remove_all(target);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PowerLoss, ::testing::Values(kSingleUser, kMultiUser, kEncrypted),
                         [](const ::testing::TestParamInfo<TWorkloadMode>& info) {
                             return WorkloadModeName(info.param);
                         });

}  // namespace
