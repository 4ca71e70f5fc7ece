// The planner's start on a data folder that lacks parts: report projects cut or missing, an empty folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/tests/PlannerFixture.h"
#include "report/model/VpVero.h"
#include "ui/controls/ELMListComboBox.h"

namespace fs = std::filesystem;

namespace {

std::string ContentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataFolderStartTest : public PlannerTest {
protected:
    // Starts the planner answering each message box with OK; its texts go into Questions.
    void Start() {
        Questions.clear();
        Exceptions.clear();
        WithSteps([&] { StartForm(); }, {Answer(mrOk), Answer(mrOk)});
    }
    // Starts the planner, which must tell one message: answers its text.
    std::string StartToldOnce() {
        Start();
        EXPECT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
        EXPECT_EQ(Questions.size(), 1u) << testing::PrintToString(Questions);
        return Questions.empty() ? std::string() : Questions[0];
    }
    // Closes the planner; the next start opens it without a word.
    void ExpectNextStartSaysNothing() {
        CloseForm();
        Start();
        ASSERT_NE(Form, nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        EXPECT_TRUE(Questions.empty()) << testing::PrintToString(Questions);
    }
    // Each report project opens as printing opens it.
    void ExpectProjectsOpen() {
        for (TVrProject* project : {Form->VrProject1, Form->VrProject2, Form->VrProject3}) {
            EXPECT_NO_THROW(project->Open()) << project->GetProjectFile();
            project->Close();
        }
    }
};

// Cut, emptied or removed, each report project is made anew at start (a damaged one kept aside as it was) and
// told in one message naming it; the next start says nothing.
TEST_F(DataFolderStartTest, ReportProjectsCutOrMissingAreMadeAnewAndToldOnce) {
    fs::resize_file(DataFile("Project1.vro"), 100);
    fs::resize_file(DataFile("Kelbo.vro"), 0);
    fs::remove(DataFile("Project2.vro"));
    const std::string cut = ContentOf(DataFile("Project1.vro"));

    const std::string told = StartToldOnce();
    ASSERT_NE(Form, nullptr);
    for (const char* named : {"\"Project1.vro\"", "\"Project1 (damaged).vro\"", "\"Kelbo.vro\"",
                              "\"Kelbo (damaged).vro\"", "\"Project2.vro\""})
        EXPECT_NE(told.find(named), std::string::npos) << named << " in " << told;
    EXPECT_EQ(told.find("data.OAK"), std::string::npos) << told;
    EXPECT_EQ(ContentOf(DataFile("Project1 (damaged).vro")), cut);
    EXPECT_EQ(fs::file_size(DataFile("Kelbo (damaged).vro")), 0u);
    EXPECT_FALSE(PreviewPages().empty());
    ExpectProjectsOpen();
    ExpectNextStartSaysNothing();
}

// An existing, empty data folder starts as a laid-out one, says once what it made and opens on the sample topics.
TEST_F(DataFolderStartTest, AnEmptyDataFolderStartsLaidOutAndSaysOnceWhatItMade) {
    for (const auto& entry : fs::directory_iterator(DataFolder)) fs::remove_all(entry.path());

    const std::string told = StartToldOnce();
    ASSERT_NE(Form, nullptr);
    for (const char* named :
         {"\"data.OAK\"", "\"data2.OAK\"", "\"Loaded\"", "\"Project1.vro\"", "\"Project2.vro\"", "\"Kelbo.vro\""})
        EXPECT_NE(told.find(named), std::string::npos) << named << " in " << told;
    EXPECT_GE(Form->ELMLabeledListComboBox1->GetItems()->IndexOf("All About Me"), 0);
    EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 0);
    EXPECT_FALSE(PreviewPages().empty());
    ExpectProjectsOpen();
    ExpectNextStartSaysNothing();
}

}  // namespace
