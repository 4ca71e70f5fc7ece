// A read of the database that the system refuses once (a network share's or a device's passing error) goes unseen:
// the nth read fails, for every n over an opening and a read of every table in record order and by every index,
// and each time the file opens and reads as it stands. A read refused for good is reported as a read failure of the
// file with the system's reason, never as damaged data; so is an opening the system refuses for want of a right.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "db/components/OAKDatabase.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKException.h"
#include "platform/os/FileFaults.h"
#include "platform/os/OSError.h"
#include "platform/rtl/Clock.h"
#include "testing/TempFolder.h"

namespace {

std::string FileContents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ReadFault : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        fileName = folder.File("reads.oak");
        auto creator = NewSession("Topics", fileName);
        creator->CreateDatabase();
        auto session = Open();
        CreateTopicTable(*session, "Topic");
        CreateCodeTable(*session, "Codes", true);
        TTopicCursor topics(*session, "Topic");
        topics.Open();
        TTopicCursor codes(*session, "Codes");
        codes.Open();
        for (int32_t i = 0; i < 300; ++i) {
            ASSERT_EQ(topics.Insert("Activity " + std::to_string(i), i % 3 ? "CD" : "PSED"), crOK);
            codes->InitRecord(codes->GetCurrentRecord(), true);
            codes.SetText(0, "C" + std::to_string(i * 7919 % 1000));
            codes.SetText(1, i % 2 ? "MD" : "KUW");
            codes->PostRecord(true);
            ASSERT_EQ(codes->GetLastResult(), crOK);
        }
    }

    std::unique_ptr<TOAKLocalSession> Open() {
        auto session = NewSession("Topics", fileName);
        session->SetMultiUser(GetParam());
        session->SetConnected(true);
        return session;
    }

    // Opens the file and reads every table in record order and by each of its indexes.
    std::string ReadEverything() {
        auto session = Open();
        std::string text;
        const auto read = [&](const char* table, std::initializer_list<const char*> indexes) {
            TTopicCursor cursor(*session, table);
            cursor.Open();
            for (const char* index : indexes) {
                if (*index != '\0') cursor.UseIndex(index);
                text += std::string(table) + "/" + index + ":";
                for (bool more = cursor.First(); more; more = cursor.Next())
                    text += cursor.Text(0) + "=" + cursor.Text(1) + ",";
            }
        };
        read("Topic", {"", "Area"});
        read("Codes", {"", "Code"});
        return text;
    }

    TFakeClock clock;
    TClockGuard clockGuard{clock};
    TTempFolder folder;
    std::string fileName;
};

TEST_P(ReadFault, AReadRefusedOnceGoesUnseen) {
    const std::string expected = ReadEverything();
    int64_t reads = 0;
    {
        TFileFaultPlan plan;
        EXPECT_EQ(ReadEverything(), expected);
        reads = plan.Count(TFileOperation::Read);
    }
    ASSERT_GT(reads, 10);
    for (int64_t n = 1; n <= reads; ++n) {
        TFileFaultPlan plan;
        plan.FailAt(TFileOperation::Read, n);
        try {
            EXPECT_EQ(ReadEverything(), expected) << "read " << n << " refused";
        } catch (const EOAKException& e) {
            ADD_FAILURE() << "read " << n << " refused: " << e.GetMessage();
        }
        EXPECT_EQ(plan.Failed(TFileOperation::Read), 1) << n;
    }
}

TEST_P(ReadFault, AReadRefusedForGoodIsAReadFailureOfTheFile) {
    const std::string expected = ReadEverything();
    int64_t reads = 0;
    {
        TFileFaultPlan plan(".oak");
        ReadEverything();
        reads = plan.Count(TFileOperation::Read);
    }
    for (int64_t n = 1; n <= reads; n += 1 + reads / 40) {
        TFileFaultPlan plan(".oak");
        plan.FailAt(TFileOperation::Read, n, 1000000);
        try {
            ReadEverything();
            ADD_FAILURE() << "reads refused from read " << n << " on went unseen";
        } catch (const EOAKException& e) {
            const std::string message = e.GetMessage();
            EXPECT_NE(message.find("Cannot Read from file"), std::string::npos) << n << ": " << message;
            EXPECT_NE(message.find(OSErrorMessage(ERROR_IO_DEVICE)), std::string::npos) << n << ": " << message;
        }
    }
    EXPECT_EQ(ReadEverything(), expected);
}

// A file the user may not open: the database says access is denied, for reading when it could not even be read
// (it tries reading alone once writing is refused), and the file is left as it was.
TEST(OpenRefused, IsAccessDeniedNeverDamage) {
    TTempFolder folder;
    const AnsiString file = folder.File("refused.oak");
    NewSession("Topics", file)->CreateDatabase();
    const std::string before = FileContents(file);
    for (const bool readable : {false, true}) {
        SCOPED_TRACE(readable ? "only reading allowed" : "nothing allowed");
        TOAKDatabase database(nullptr);
        database.SetDatabaseName("refused");
        database.SetDatabaseFileName(file);
        bool asked = false;
        database.SetOnNeedRepair([&](TObject*, bool& repair) { asked = repair = true; });
        TFileFaultPlan plan("refused.oak");
        plan.FailAt(TFileOperation::Open, 1, readable ? 1 : 1000);
        try {
            database.Open();
            EXPECT_TRUE(readable) << "opened a file it may not read";
            EXPECT_TRUE(database.GetReadOnly());
            database.Close();
        } catch (const EOAKAccessDenied& e) {
            EXPECT_FALSE(readable) << e.GetMessage();
            EXPECT_TRUE(e.ReadRefused());
            EXPECT_NE(e.GetMessage().find(OSErrorMessage(ERROR_ACCESS_DENIED)), AnsiString::npos) << e.GetMessage();
        }
        EXPECT_FALSE(asked);
    }
    EXPECT_EQ(FileContents(file), before);
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFault, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MultiUser" : "SingleUser";
                         });

}  // namespace
