// A rollback journal belongs to the one state of the one file it was made from. A file is copied and each copy
// takes a commit of its own, so that both have the same identity and the same commit counter; then a commit of the
// first is cut short at every moment its journal is valid, and the copy is put in the first one's place beside
// that journal. The copy must open as it was, its rows whole, and the journal be left as it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/components/tests/OAKCommitWorkload.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKRollbackJournal.h"
#include "platform/os/FileFaults.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/ByteOrder.h"
#include "testing/TempFolder.h"
#include "testing/db/OAKTestUtil.h"

namespace {

class JournalOfACopy : public ::testing::TestWithParam<TWorkloadMode> {
protected:
    std::unique_ptr<TOAKLocalSession> Open(const std::string& fileName) {
        return OpenWorkloadSession(fileName, GetParam(), "copies");
    }

    // Commits changes to the rows of the file in one transaction.
    void Commit(const std::string& fileName, TWorkloadRows& rows, int32_t changes, const std::string& tag) {
        auto session = Open(fileName);
        TTopicCursor topics(*session, "Topic");
        topics.Open();
        session->StartTransaction();
        std::string intent;
        for (int32_t c = 0; c < changes; ++c)
            ASSERT_TRUE(ChangeOneRow(topics, rows, random, tag + std::to_string(c), 40, intent));
        session->Commit(true);
    }

    std::mt19937 random{20261214};
    TTempFolder folder;
};

TEST_P(JournalOfACopy, IsNeverWrittenBackOverACopyThatTookCommitsOfItsOwn) {
    const std::string work = folder.File("work"), copies = folder.File("copies");
    ASSERT_TRUE(ForceDirectories(work) && ForceDirectories(copies));
    const std::string original = work + "/cut.oak", copy = copies + "/cut.oak";
    {
        auto creator = NewSession("Topics", original);
        if (GetParam() == kEncrypted) *creator->GetPassword() = {"copies", 3};
        creator->CreateDatabase();
        auto session = Open(original);
        CreateTopicTable(*session, "Topic", true);
    }
    TWorkloadRows rows;
    Commit(original, rows, 30, "first.");
    std::filesystem::copy_file(original, copy);
    TWorkloadRows copyRows = rows;
    Commit(original, rows, 8, "original.");
    Commit(copy, copyRows, 8, "copy.");
    const std::vector<uint8_t> copyBytes = ReadAll(copy);
    const std::vector<uint8_t> originalBytes = ReadAll(original);
    ASSERT_EQ(LoadLE<uint64_t>(copyBytes.data() + 45), LoadLE<uint64_t>(originalBytes.data() + 45));
    ASSERT_EQ(LoadLE<uint32_t>(copyBytes.data() + 38), LoadLE<uint32_t>(originalBytes.data() + 38));

    TPowerLossRecorder recorder(work);
    Commit(original, rows, 12, "cut.");
    recorder.Stop();
    int32_t cuts = 0;
    std::vector<uint8_t> lastJournal;
    for (int64_t moment = 0; moment <= recorder.Moments(); ++moment) {
        TPowerLossRecorder::TFiles files = recorder.StateAt(moment, TPowerCut::All, 0);
        const auto journal = files.find("cut.oak.journal");
        TOAKJournal decoded;
        if (journal == files.end() || journal->second == lastJournal ||
            !DecodeJournal(journal->second.data(), journal->second.size(), decoded))
            continue;
        lastJournal = journal->second;
        ++cuts;
        const std::string what = std::string(WorkloadModeName(GetParam())) + " cut at " + std::to_string(moment);
        const std::string target = folder.File("state" + std::to_string(moment));
        files["cut.oak"] = copyBytes;
        TPowerLossRecorder::WriteState(files, target);
        try {
            auto session = Open(target + "/cut.oak");
            auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
            EXPECT_TRUE(data != nullptr && !data->GetNeedsRepair()) << what;
            EXPECT_EQ(CheckWorkloadRows(*session, what), copyRows) << what;
        } catch (const std::exception& e) {
            ADD_FAILURE() << what << ": " << e.what();
        }
        EXPECT_EQ(ReadAll(target + "/cut.oak.journal"), lastJournal) << what << ": the journal was not left alone";
        std::filesystem::remove_all(target);
    }
    EXPECT_GT(cuts, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, JournalOfACopy, ::testing::Values(kSingleUser, kMultiUser, kEncrypted),
                         [](const ::testing::TestParamInfo<TWorkloadMode>& info) {
                             return WorkloadModeName(info.param);
                         });

}  // namespace
