// Import of the "Loaded" topic files into a fresh sample data folder, on the components the form gives it.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/TopicImport.h"
#include "app/tests/SampleDataFixture.h"
#include "db/components/OAKDlgWait.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/gui/Backend.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/os/FileFaults.h"
#include "platform/os/OSError.h"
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
    static std::string BytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool Mentions(const std::string& message, const std::string& fileName) {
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

// Each file that cannot be imported is told in the planner's words: which file, what is wrong with it and what the
// user can do; the engine's text may follow as a detail. A failure does not stop the files that follow it.
TEST_F(TopicImportTest, ReportsEachFileThatFailsInThePlannersWordsAndGoesOnWithTheOthers) {
    const std::string damaged = "was not imported: it is damaged, or it is not a Kelbor topic file.";
    // Sorted before and after the good file, so a failure must not stop the files that follow it.
    struct TBadFile {
        const char* Name;
        const char* What;
        std::string Says;
    };
    const TBadFile badFiles[] = {
        {"Autumn.OAK", "twelve bytes of text", damaged},
        {"Broken.OAK", "a topic file cut short", damaged},
        {"Empty.OAK", "an empty file", damaged},
        {"Noise.OAK", "random bytes", damaged},
        {"Winter.OAK", "a renamed topic file", "was not imported: it holds no topic named \"Winter\"."},
    };
    std::ofstream(Loaded + "/Autumn.OAK") << "Conker hunt\n";
    fs::copy_file(ShippedFile, Loaded + "/Broken.OAK");
    fs::resize_file(Loaded + "/Broken.OAK", fs::file_size(ShippedFile) / 2);
    fs::copy_file(ShippedFile, Loaded + "/Winter.OAK");
    std::ofstream(Loaded + "/Empty.OAK");
    {
        std::ofstream noise(Loaded + "/Noise.OAK", std::ios::binary);
        for (int i = 0; i < 5000; ++i) noise.put(char((i * 7919 + 13) % 251));
    }
    OpenAsTheForm();

    Import();
    ASSERT_EQ(Reports.size(), std::size(badFiles));
    for (size_t i = 0; i < std::size(badFiles); ++i) {
        SCOPED_TRACE(badFiles[i].What);
        const std::string& told = Reports[i];
        EXPECT_EQ(told.find("The topic file \"" + std::string(badFiles[i].Name) + "\" in the \"Loaded\" folder " +
                            badFiles[i].Says),
                  0u)
            << told;
        EXPECT_NE(told.find("take it out of the folder"), std::string::npos) << told;
        // The engine's words come, if at all, as a detail after the planner's.
        const size_t detail = told.find("\n\n(");
        EXPECT_EQ(told.substr(0, detail).find("Native error"), std::string::npos) << told;
        // Plain text a practitioner can read: no stray bytes.
        EXPECT_TRUE(std::all_of(told.begin(), told.end(), [](char c) { return c == '\n' || (c >= 0x20 && c < 0x7F); }))
            << told;
    }
    EXPECT_NE(Reports[2].find("the file is empty"), std::string::npos) << Reports[2];
    EXPECT_EQ(Names(Topics), With(kShippedTopic));
    ExpectBackOnTheMainDatabase();
    Database->Close();
    EXPECT_EQ(TablesOf(MainFile), With(kShippedTopic));
}

TEST_F(TopicImportTest, TakesTopicFilesInAnyLetterCaseAndKnowsTopicsWhateverTheirCase) {
    // A stray file of another kind is told of as no topic file and a hidden one is passed over; the main database's
    // own file under Loaded, spelt in capitals, names a topic that is already there; the shipped file with a small
    // extension is still a topic file.
    std::ofstream(Loaded + "/read me.txt") << "Topics go here\n";
    std::ofstream(Loaded + "/.folder-settings") << "view=list\n";
    OpenAsTheForm();
    ASSERT_FALSE(StoredTopics.empty());
    const std::string present = StoredTopics.back();
    std::string upper = present;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    fs::copy_file(MainFile, Loaded + "/" + upper + ".oak");
    fs::rename(ShippedFile, Loaded + "/" + kShippedTopic + ".oak");

    Import();
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_TRUE(Mentions(Reports[0], "read me.txt")) << Reports[0];
    EXPECT_EQ(Names(Topics), With(kShippedTopic));
}

TEST_F(TopicImportTest, AFileNamingAPresentTopicLeavesThatTopicAlone) {
    OpenAsTheForm();
    const std::string present = StoredTopics.front();
    const int rows = RowsOf(MainFile, present);
    fs::copy_file(MainFile, Loaded + "/" + present + ".OAK");

    TTopicImport(*Database, *Table, Topics, Loaded, MainFile, [this](const AnsiString& message) {
        Reports.push_back(message);
    }).ImportTopicFile(present + ".OAK");
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_TRUE(Mentions(Reports[0], present + ".OAK")) << Reports[0];
    EXPECT_NE(Reports[0].find("already exists"), std::string::npos) << Reports[0];
    EXPECT_EQ(Names(Topics), StoredTopics);
    Database->Close();
    EXPECT_EQ(RowsOf(MainFile, present), rows);
}

// A damaged topic file is told in plain words and left byte for byte as it was, with no file of the import's
// beside it: no rebuilt copy, no journal.
TEST_F(TopicImportTest, ADamagedTopicFileIsToldAndLeftByteForByte) {
    fs::resize_file(ShippedFile, fs::file_size(ShippedFile) / 2);
    const std::string bytes = BytesOf(ShippedFile);
    OpenAsTheForm();

    Import();
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].find("The topic file \"Under the Sea.OAK\" in the \"Loaded\" folder was not imported: it is "
                              "damaged"),
              0u)
        << Reports[0];
    EXPECT_EQ(BytesOf(ShippedFile), bytes);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(Loaded)) files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{"Under the Sea.OAK"});
    EXPECT_EQ(Names(Topics), StoredTopics);
    ExpectBackOnTheMainDatabase();
}

TEST_F(TopicImportTest, ACopyStoppedPartWayLeavesNoTopicAndIsOfferedAgain) {
    const int shippedRows = RowsOf(ShippedFile, kShippedTopic);
    ASSERT_GT(shippedRows, 2);
    enum class TStop { AbortInTheWaitWindow, FailureAfterARecord };
    for (TStop stop : {TStop::AbortInTheWaitWindow, TStop::FailureAfterARecord}) {
        SCOPED_TRACE(stop == TStop::AbortInTheWaitWindow ? "Abort" : "failure");
        OpenAsTheForm();
        Reports.clear();
        int scrolls = 0;
        bool aborted = false;
        if (stop == TStop::AbortInTheWaitWindow) {
            // The source's scrolls move the clock past the window's delay, then press Abort once it shows.
            Table->SetAfterScroll([&](TDataSet*) {
                ++scrolls;
                if (aborted) return;
                for (int i = 0; i < Application->GetComponentCount(); ++i)
                    if (auto* wait = dynamic_cast<TfrmWait*>(Application->GetComponent(i)); wait && wait->GetShown()) {
                        EXPECT_EQ(wait->lMessage->GetCaption(), "Copy Table...");
                        aborted = true;
                        InjectClick(wait->btnCancel->ClientToScreen(
                            TPoint{wait->btnCancel->GetWidth() / 2, wait->btnCancel->GetHeight() / 2}));
                        return;
                    }
                Clock.Advance(600);
                Application->ProcessMessages();
            });
        } else {
            Table->GetEvents().Copy.OnProgress = [&](TObject*, int32_t, bool&) {
                if (++scrolls == 2) throw Exception("The disk is full");
            };
        }

        Import();
        EXPECT_TRUE(stop != TStop::AbortInTheWaitWindow || aborted) << scrolls << " scrolls";
        ASSERT_EQ(Reports.size(), 1u);
        EXPECT_TRUE(Mentions(Reports[0], std::string(kShippedTopic) + ".OAK")) << Reports[0];
        if (stop == TStop::FailureAfterARecord)
            EXPECT_NE(Reports[0].find("The disk is full"), std::string::npos) << Reports[0];
        else
            EXPECT_NE(Reports[0].find("stopped"), std::string::npos) << Reports[0];
        EXPECT_EQ(Names(Topics), StoredTopics);
        ExpectBackOnTheMainDatabase();
        Table.reset();
        Database.reset();
        EXPECT_EQ(TablesOf(MainFile), StoredTopics);
    }

    // The next start imports the topic whole.
    OpenAsTheForm();
    Reports.clear();
    Import();
    EXPECT_EQ(Reports, std::vector<std::string>{});
    Database->Close();
    EXPECT_EQ(RowsOf(MainFile, kShippedTopic), shippedRows);
}

// A disk too full to take the topic is told as a full disk, naming the topic file; the data file stays as it was.
TEST_F(TopicImportTest, AFullDiskIsToldAsSuchAndLeavesTheDataFileAsItWas) {
    OpenAsTheForm();
    const std::string bytes = BytesOf(MainFile);
    {
        TFileFaultPlan full("/data.OAK");
        full.FailAt(TFileOperation::Write, 1, 1000000, ERROR_DISK_FULL);
        full.FailAt(TFileOperation::Resize, 1, 1000000, ERROR_DISK_FULL);
        Import();
        EXPECT_GT(full.Failed(TFileOperation::Write) + full.Failed(TFileOperation::Resize), 0);
    }
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0].find("The disk that holds the data folder \"" + DataFolder + "\" is full. The topic file "
                              "\"Under the Sea.OAK\" in the \"Loaded\" folder was not imported."),
              0u)
        << Reports[0];
    EXPECT_EQ(Reports[0].find("Native error"), std::string::npos) << Reports[0];
    EXPECT_EQ(Names(Topics), StoredTopics);
    ExpectBackOnTheMainDatabase();
    EXPECT_EQ(BytesOf(MainFile), bytes);
    Table.reset();
    Database.reset();
    EXPECT_EQ(TablesOf(MainFile), StoredTopics);
}

TEST_F(TopicImportTest, PasswordsOfTheMainDatabaseAndOfATopicFileEachOpenTheirOwnFile) {
    fs::remove(MainFile);
    for (const auto& [file, password] : {std::pair{MainFile, "plumtreebox"}, {Loaded + "/Seaside.OAK", "seashell"}}) {
        TOAKDatabase encrypted(nullptr);
        encrypted.SetDatabaseName("encrypted");
        encrypted.SetDatabaseFileName(file);
        encrypted.SetPassword(password);
        encrypted.CreateDatabase();
    }
    {
        TOAKDatabase shipped(nullptr);
        shipped.SetDatabaseName("shipped");
        shipped.SetDatabaseFileName(ShippedFile);
        TOAKTable topic(nullptr);
        topic.SetDatabaseName("shipped");
        topic.SetTableName(kShippedTopic);
        ASSERT_TRUE(topic.CopyTableToFile("Seaside", Loaded + "/Seaside.OAK", "seashell"));
    }
    OpenAsTheForm();
    // The user answers the topic file's password question once; any other question is given up.
    int questions = 0;
    Database->SetOnPassword([&](TObject*, bool& goOn) {
        goOn = ++questions == 1 && Database->GetDatabaseFileName() == Loaded + "/Seaside.OAK";
        if (goOn) Database->SetPassword("seashell");
    });
    ClickThroughModal({});
    Import();
    Application->SetOnIdle(nullptr);
    EXPECT_EQ(Reports, std::vector<std::string>{});
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Names(Topics), (std::vector<std::string>{"Seaside", kShippedTopic}));
    EXPECT_EQ(Database->GetPassword(), "plumtreebox");
}
