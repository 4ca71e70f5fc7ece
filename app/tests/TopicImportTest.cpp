// Import of the "Loaded" topic files into a fresh sample data folder, on the components the form gives it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/TopicImport.h"
#include "app/tests/SampleDataFixture.h"
#include "db/components/OAKDlgWait.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/gui/Backend.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"
#include "testing/gui/ModalDriver.h"

namespace fs = std::filesystem;

namespace {

const char* const kShippedTopic = "Under the Sea";

class TopicImportTest : public SampleDataTest {
protected:
    void SetUp() override {
        SampleDataTest::SetUp();
        SetBackend(CreateHeadlessBackend());
        InitApplication();
        OAKMainInitialization();
        Loaded = DataFolder + "/Loaded";
        MainFile = DataFolder + "/data.OAK";
        ShippedFile = Loaded + "/" + kShippedTopic + ".OAK";
    }
    void TearDown() override {
        Table.reset();
        Database.reset();
        OAKMainFinalization();
        DoneApplication();
        ResetWindowSystem();
        SampleDataTest::TearDown();
    }

    // The main database and the topic table as the form stores them, and the topic list it fills.
    void OpenAsTheForm() {
        Database = std::make_unique<TOAKDatabase>(nullptr);
        Database->SetDatabaseFileName(MainFile);
        Database->SetDatabaseName("data.oak");
        Database->SetPassword("plumtreebox");
        Database->SetSessionName("Default");
        Database->Open();
        Table = std::make_unique<TOAKTable>(nullptr);
        Table->SetDatabaseName("Data.oak");
        Table->SetTableName("test");
        Table->SetIndexName("IndexName");
        Table->SetFiltered(true);
        Database->GetTableNames(Topics);
        StoredTopics = Names(Topics);
    }
    void Import() {
        TTopicImport(*Database, *Table, Topics, Loaded, MainFile, [this](const AnsiString& message) {
            Reports.push_back(message);
        }).ImportLoadedTopics();
    }

    static std::vector<std::string> Names(const TStrings& list) {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.Get(i));
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> With(const std::string& topic) const {
        std::vector<std::string> names = StoredTopics;
        names.push_back(topic);
        std::sort(names.begin(), names.end());
        return names;
    }
    // The table names of a database file, read through a component of its own.
    static std::vector<std::string> TablesOf(const std::string& file) {
        TOAKDatabase database(nullptr);
        database.SetDatabaseName("inspected");
        database.SetDatabaseFileName(file);
        TStringList names;
        database.GetTableNames(names);
        return Names(names);
    }
    static int RowsOf(const std::string& file, const std::string& table) {
        TOAKDatabase database(nullptr);
        database.SetDatabaseName("inspected");
        database.SetDatabaseFileName(file);
        database.Open();
        TOAKTable reader(nullptr);
        reader.SetDatabaseName("inspected");
        reader.SetTableName(table);
        reader.Open();
        return reader.GetRecordCount();
    }
    // Both components are back on the main database as the form stores them, the table closed.
    void ExpectBackOnTheMainDatabase() {
        EXPECT_TRUE(Database->GetConnected());
        EXPECT_EQ(Database->GetDatabaseFileName(), MainFile);
        EXPECT_EQ(Database->GetDatabaseName(), "data.oak");
        EXPECT_EQ(Table->GetDatabaseName(), "data.oak");
        EXPECT_EQ(Table->GetTableName(), "test");
        EXPECT_FALSE(Table->GetActive());
    }
    static bool Names(const std::string& message, const std::string& fileName) {
        return message.find("\"" + fileName + "\"") != std::string::npos;
    }

    TFakeClock Clock;
    TClockGuard ClockGuard{Clock};
    std::string Loaded, MainFile, ShippedFile;
    std::unique_ptr<TOAKDatabase> Database;
    std::unique_ptr<TOAKTable> Table;
    TStringList Topics;
    std::vector<std::string> StoredTopics;
    std::vector<std::string> Reports;
};

}  // namespace

TEST_F(TopicImportTest, CopiesANewTopicOnceAndListsIt) {
    const int shippedRows = RowsOf(ShippedFile, kShippedTopic);
    ASSERT_GT(shippedRows, 0);
    OpenAsTheForm();
    ASSERT_EQ(std::count(StoredTopics.begin(), StoredTopics.end(), kShippedTopic), 0);

    Import();
    EXPECT_EQ(Reports, std::vector<std::string>{});
    EXPECT_EQ(Names(Topics), With(kShippedTopic));
    ExpectBackOnTheMainDatabase();
    EXPECT_TRUE(fs::exists(ShippedFile)) << "the topic file stays";

    // The next start finds the topic present and leaves the main database as it is.
    TOAKBaseSession* connection = Database->GetHandle();
    Import();
    EXPECT_EQ(Reports, std::vector<std::string>{});
    EXPECT_EQ(Database->GetHandle(), connection);
    Database->Close();
    EXPECT_EQ(TablesOf(MainFile), With(kShippedTopic));
    EXPECT_EQ(RowsOf(MainFile, kShippedTopic), shippedRows);
}

TEST_F(TopicImportTest, EmptyFolderLeavesTheDatabaseAsStored) {
    fs::remove(ShippedFile);
    OpenAsTheForm();
    TOAKBaseSession* connection = Database->GetHandle();
    Import();
    EXPECT_EQ(Reports, std::vector<std::string>{});
    EXPECT_EQ(Database->GetHandle(), connection) << "not reconnected";
    EXPECT_EQ(Database->GetDatabaseFileName(), MainFile);
    EXPECT_EQ(Table->GetDatabaseName(), "Data.oak");
    EXPECT_EQ(Names(Topics), StoredTopics);
}
