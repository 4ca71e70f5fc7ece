// The planner tests' data folder: where the planner looks, and fresh for every test.
#include <filesystem>
#include <fstream>

#include "app/tests/SampleDataFixture.h"
#include "platform/os/FileUtils.h"

namespace fs = std::filesystem;

namespace {

// Two tests of this suite change the folder; whichever runs second must not see the other's change.
class SampleDataFixtureTest : public SampleDataTest {
protected:
    void ExpectUntouchedThenSpoil() {
        EXPECT_EQ(GetDataFolder(), DataFolder);
        EXPECT_TRUE(fs::is_regular_file(DataFolder + "/data.OAK"));
        EXPECT_TRUE(fs::is_regular_file(DataFolder + "/data2.OAK"));
        EXPECT_TRUE(fs::is_directory(DataFolder + "/Loaded"));
        for (const char* project : {"Project1.vro", "Project2.vro", "Kelbo.vro"})
            EXPECT_TRUE(fs::is_regular_file(DataFolder + "/" + project)) << project;
        EXPECT_FALSE(fs::exists(DataFolder + "/spoilt"));
        std::ofstream(DataFolder + "/spoilt") << "x";
        fs::remove(DataFolder + "/data2.OAK");
    }
};

}  // namespace

TEST_F(SampleDataFixtureTest, GivesAFreshFolderNamedByTheDataVariable) { ExpectUntouchedThenSpoil(); }
TEST_F(SampleDataFixtureTest, GivesTheNextTestItsOwnFreshFolder) { ExpectUntouchedThenSpoil(); }
