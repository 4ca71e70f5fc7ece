// The data folder made whole from the program's own copy: an empty folder laid out once, a report project that
// cannot be read kept aside and made anew, and a part that cannot be made told without anything moved. The
// report classes are not registered beforehand: the layout registers what its projects need.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/sample/DataFolderLayout.h"
#include "app/sample/ReportProjects.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/rtl/Strings.h"
#include "testing/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string LayoutBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> StepNames(const std::vector<TLayoutStep>& steps, TLayoutAction action) {
    std::vector<std::string> names;
    for (const TLayoutStep& step : steps)
        if (step.Action == action) names.push_back(step.Name);
    return names;
}

class DataFolderLayoutTest : public ::testing::Test {
protected:
    void SetUp() override { OAKMainInitialization(); }
    void TearDown() override { OAKMainFinalization(); }

    // The tables of a data file and the records of each, as counts.
    std::vector<std::pair<std::string, int>> Tables(const std::string& name) {
        TOAKDatabase database(nullptr);
        database.SetDatabaseName("layout");
        database.SetDatabaseFileName(Folder.File(name));
        database.SetPassword("plumtreebox");
        database.Open();
        TStringList names;
        database.GetTableNames(names);
        std::vector<std::pair<std::string, int>> tables;
        for (int i = 0; i < names.GetCount(); ++i) {
            TOAKTable table(nullptr);
            table.SetDatabaseName("layout");
            table.SetTableName(names.Get(i));
            table.Open();
            tables.emplace_back(names.Get(i), table.GetRecordCount());
        }
        return tables;
    }

    TTempFolder Folder;
};

TEST_F(DataFolderLayoutTest, AnEmptyFolderIsLaidOutWholeAndOnlyOnce) {
    const std::vector<TLayoutStep> steps = CompleteDataFolder(Folder.Path());
    EXPECT_EQ(StepNames(steps, TLayoutAction::Made), (std::vector<std::string>{"data.OAK", "data2.OAK", "Loaded",
                                                                           "Project1.vro", "Project2.vro",
                                                                           "Kelbo.vro"}));
    ASSERT_EQ(steps.size(), 6u);
    EXPECT_TRUE(fs::is_directory(Folder.File("Loaded")));
    const auto topics = Tables("data.OAK");
    EXPECT_GE(topics.size(), 3u);
    for (const auto& [topic, activities] : topics) EXPECT_GT(activities, 0) << topic;
    EXPECT_EQ(Tables("data2.OAK"), (std::vector<std::pair<std::string, int>>{{"temp", 0}}));
    for (const TReportProjectFile& project : kReportProjects) {
        AnsiString cause;
        EXPECT_TRUE(ReportProjectReads(Folder.File(project.Name), cause)) << project.Name << ": " << cause;
    }
    // Nothing is left beside the parts, and a folder in order is not touched again.
    for (const auto& entry : fs::directory_iterator(Folder.Path()))
        EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();
    const std::string topicsBytes = LayoutBytes(Folder.File("data.OAK"));
    EXPECT_TRUE(CompleteDataFolder(Folder.Path()).empty());
    EXPECT_EQ(LayoutBytes(Folder.File("data.OAK")), topicsBytes);
}

// Each project cut or spoilt as a file is: kept aside as it was, under the next free plain name, and made anew.
TEST_F(DataFolderLayoutTest, AProjectThatCannotBeReadIsKeptAsideAndMadeAnew) {
    ASSERT_EQ(CompleteDataFolder(Folder.Path()).size(), 6u);
    const struct {
        const char* Project;
        long Size;  // cut to this length; -1 overwrites the middle instead
        const char* Aside;
    } cases[] = {
        {"Project1.vro", 100, "Project1 (damaged).vro"},
        {"Project1.vro", 0, "Project1 (damaged 2).vro"},
        {"Project2.vro", -1, "Project2 (damaged).vro"},
        {"Kelbo.vro", 40, "Kelbo (damaged).vro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Project);
        const std::string file = Folder.File(c.Project);
        const std::string whole = LayoutBytes(file);
        if (c.Size >= 0) {
            fs::resize_file(file, uintmax_t(c.Size));
        } else {
            std::fstream spoil(file, std::ios::in | std::ios::out | std::ios::binary);
            spoil.seekp(std::streamoff(whole.size() / 3));
            const std::string noise(whole.size() / 3, '\xFF');
            spoil.write(noise.data(), std::streamsize(noise.size()));
        }
        const std::string damaged = LayoutBytes(file);
        const std::vector<TLayoutStep> steps = CompleteDataFolder(Folder.Path());
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0].Name, c.Project);
        EXPECT_EQ(steps[0].Action, TLayoutAction::Replaced);
        EXPECT_EQ(steps[0].Aside, c.Aside);
        EXPECT_FALSE(steps[0].Cause.empty());
        EXPECT_EQ(LayoutBytes(Folder.File(c.Aside)), damaged);
        EXPECT_EQ(LayoutBytes(file), whole);
        EXPECT_TRUE(CompleteDataFolder(Folder.Path()).empty());
    }
}

// What is there but of another kind is left for the start to meet; a project that cannot be made is told.
TEST_F(DataFolderLayoutTest, APartOfAnotherKindIsLeftAsItIs) {
    ASSERT_EQ(CompleteDataFolder(Folder.Path()).size(), 6u);
    fs::remove(Folder.File("Project2.vro"));
    fs::create_directory(Folder.File("Project2.vro"));
    fs::remove(Folder.File("Loaded"));
    std::ofstream(Folder.File("Loaded")) << "not a folder";
    fs::remove(Folder.File("data2.OAK"));
    fs::create_directory(Folder.File("data2.OAK"));
    std::ofstream(Folder.File("data.OAK"), std::ios::trunc) << "not a database";

    const std::vector<TLayoutStep> steps = CompleteDataFolder(Folder.Path());
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].Name, "Project2.vro");
    EXPECT_EQ(steps[0].Action, TLayoutAction::Failed);
    EXPECT_TRUE(fs::is_directory(Folder.File("Project2.vro")));
    EXPECT_TRUE(fs::is_directory(Folder.File("data2.OAK")));
    EXPECT_EQ(LayoutBytes(Folder.File("Loaded")), "not a folder");
    EXPECT_EQ(LayoutBytes(Folder.File("data.OAK")), "not a database");
}

}  // namespace
