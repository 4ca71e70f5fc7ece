// Power cuts: a session commits transactions of inserts, updates and deletes with BLOB values while the power-loss
// recorder of the file layer keeps every write, size change and sync. Each simulated cut turns the record into the
// files a power cut at some moment could leave (platform/os/FileFaults.h), and a fresh open of them must succeed
// without a repair, hold exactly the commits acknowledged before the cut plus at most the one under way, whole,
// with the index agreeing with the rows, and take a further commit.
//
// POWERLOSS_STATES sets the states per file kind (default 150), POWERLOSS_SEED the run's seed (default fixed);
// a failing state is named with the seed and number that make it again, and POWERLOSS_STATE=<number> checks that
// state alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKTableData.h"
#include "platform/os/FileFaults.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/ByteOrder.h"
#include "testing/TempFolder.h"

namespace {

const char* const kAreas[] = {"CD", "CLL", "MD", "PSED", "PD", "KUW"};

uint64_t Setting(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

struct TRow {
    std::string Area;
    std::string Version;
    bool operator==(const TRow& other) const { return Area == other.Area && Version == other.Version; }
};
using TRows = std::map<std::string, TRow>;

// A row's picture follows from its name and version, so a torn or stale value shows; sizes up to 7 KB make the
// file grow every few commits.
std::vector<uint8_t> PictureOf(const std::string& name, const std::string& version) {
    const uint32_t seed = static_cast<uint32_t>(std::hash<std::string>()(name + "/" + version));
    std::vector<uint8_t> bytes(seed % 7000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed >> (i % 24) ^ i);
    return bytes;
}

std::vector<uint8_t> GetPicture(TTopicCursor& cursor) {
    TOAKBlobDescriptor descriptor;
    std::vector<uint8_t> data;
    cursor->GetTableData()->GetBlobData(&*cursor, cursor->GetCurrentRecord(), tcPicture, data, descriptor);
    return data;
}

void SetRow(TTopicCursor& cursor, const std::string& name, const TRow& row) {
    cursor.SetText(tcArea, row.Area);
    cursor.SetText(tcAspect, row.Version);
    const std::vector<uint8_t> picture = PictureOf(name, row.Version);
    TOAKBlobDescriptor descriptor;
    descriptor.Length = static_cast<int64_t>(picture.size());
    cursor->GetTableData()->SetBlobData(&*cursor, cursor->GetCurrentRecord(), tcPicture, picture.data(), descriptor);
}

enum TMode { kSingleUser, kMultiUser, kEncrypted };
const char* const kModeNames[] = {"SingleUser", "MultiUser", "Encrypted"};
const char* const kCutNames[] = {"none", "all", "subset", "torn prefix", "sectors"};

std::unique_ptr<TOAKLocalSession> OpenSession(const std::string& fileName, TMode mode) {
    auto session = NewSession("Topics", fileName);
    if (mode == kEncrypted) *session->GetPassword() = {"power-cut", 3};
    session->SetMultiUser(mode != kSingleUser);
    session->SetConnected(true);
    return session;
}

// Inserts a row, or changes or deletes one of those there; the rows follow.
void ChangeOne(TTopicCursor& topics, TRows& rows, std::mt19937& random, const std::string& version) {
    const uint32_t choice = random() % 10;
    const TRow row{kAreas[random() % 6], version};
    if (rows.size() < 3 || (choice < 5 && rows.size() < 80)) {
        const std::string name = "r" + version;
        topics->InitRecord(topics->GetCurrentRecord(), true);
        topics.SetText(tcActivity, name);
        SetRow(topics, name, row);
        topics->PostRecord(true);
        ASSERT_EQ(topics->GetLastResult(), crOK);
        rows[name] = row;
        return;
    }
    auto it = rows.begin();
    std::advance(it, random() % rows.size());
    const std::string name = it->first;
    ASSERT_TRUE(topics.Find(name));
    if (choice < 8) {
        ASSERT_EQ(topics.Edit(), crOK);
        SetRow(topics, name, row);
        ASSERT_EQ(topics.Post(), crOK);
        rows[name] = row;
    } else {
        ASSERT_EQ(topics.Delete(), crOK);
        rows.erase(name);
    }
}

// What the file kind's run recorded: the rows after each commit and the moment its commit returned.
struct TRun {
    std::vector<TRows> Rows{TRows()};
    std::vector<int64_t> Acknowledged{0};
};

class PowerLoss : public ::testing::TestWithParam<TMode> {
protected:
    // Opens the files of a state, checks them and answers the rows; a failure is reported with what.
    TRows Verify(const std::string& fileName, const std::string& what) {
        TRows rows;
        auto session = OpenSession(fileName, GetParam());
        auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
        EXPECT_TRUE(data != nullptr && !data->GetNeedsRepair()) << what;
        TTopicCursor topics(*session, "Topic");
        topics.Open();
        for (bool more = topics.First(); more; more = topics.Next()) {
            const std::string name = topics.Text(tcActivity);
            const TRow row{topics.Text(tcArea), topics.Text(tcAspect)};
            EXPECT_TRUE(rows.emplace(name, row).second) << what << ": twice " << name;
            EXPECT_EQ(GetPicture(topics), PictureOf(name, row.Version)) << what << ": picture of " << name;
        }
        EXPECT_EQ(topics->GetRecordCount(), static_cast<int64_t>(rows.size())) << what;
        topics.UseIndex("Area");
        TRows indexed;
        std::string lastArea;
        for (bool more = topics.First(); more; more = topics.Next()) {
            EXPECT_LE(lastArea, topics.Text(tcArea)) << what;
            lastArea = topics.Text(tcArea);
            indexed[topics.Text(tcActivity)] = {topics.Text(tcArea), topics.Text(tcAspect)};
        }
        EXPECT_EQ(indexed, rows) << what << ": the index disagrees with the rows";
        // The file takes a further commit, which needs its free-space map and header sound.
        session->StartTransaction();
        EXPECT_EQ(topics.Insert("after the cut", "CD"), crOK) << what;
        session->Commit(true);
        return rows;
    }

    TTempFolder folder;
};

TEST_P(PowerLoss, EveryStateACutCanLeaveOpensWithTheAcknowledgedCommitsWhole) {
    const TMode mode = GetParam();
    const uint64_t runSeed = Setting("POWERLOSS_SEED", 20261213);
    constexpr uint64_t kEveryState = ~uint64_t{0};
    const uint64_t only = Setting("POWERLOSS_STATE", kEveryState);
    const uint64_t states = only == kEveryState ? Setting("POWERLOSS_STATES", 150) : only + 1;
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
        auto session = OpenSession(fileName, mode);
        TTopicCursor topics(*session, "Topic");
        topics.Open();
        TRows rows;
        for (int32_t tx = 0; tx < 30; ++tx) {
            session->StartTransaction();
            const int32_t changes = 1 + static_cast<int32_t>(random() % 4);
            for (int32_t c = 0; c < changes; ++c)
                ChangeOne(topics, rows, random, std::to_string(tx) + "." + std::to_string(c));
            ASSERT_FALSE(HasFatalFailure());
            session->Commit(true);
            run.Rows.push_back(rows);
            run.Acknowledged.push_back(recorder.Moments());
        }
    }
    recorder.Stop();
    const int64_t moments = recorder.Moments();
    std::mt19937_64 pick(runSeed * 1000003u + static_cast<uint64_t>(mode));
    int32_t failures = 0;
    for (uint64_t state = 0; state < states && failures < 10; ++state) {
        const int64_t moment = static_cast<int64_t>(pick() % static_cast<uint64_t>(moments + 1));
        const auto cut = static_cast<TPowerCut>(state % kPowerCutKinds);
        const uint64_t seed = pick();
        if (only != kEveryState && state != only) continue;
        const std::string what = std::string(kModeNames[mode]) + " POWERLOSS_SEED=" + std::to_string(runSeed) +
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

INSTANTIATE_TEST_SUITE_P(Files, PowerLoss, ::testing::Values(kSingleUser, kMultiUser, kEncrypted),
                         [](const ::testing::TestParamInfo<TMode>& info) { return kModeNames[info.param]; });

}  // namespace
