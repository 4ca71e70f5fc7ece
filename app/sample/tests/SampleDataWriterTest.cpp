// The sample data folder built from the project's own sources and read back through the table component, and
// the refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <set>
#include <unistd.h>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"
#include "app/sample/SampleDataWriter.h"
#include "app/sample/SampleSources.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own scratch folder, a running table engine and a Form that owns the
// components opened on the written files. Target is the path handed to the writer, and whatever
// else appears beside it counts as a leftover.
class SampleDataWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        OAKMainInitialization();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Folder = ::testing::TempDir() + "kelbor_sampledata_" + std::to_string(getpid()) + "_" + info->name();
        // The process id and test name keep parallel runs apart; clearing the folder first removes
        // what an interrupted run with the same name may have left.
        fs::remove_all(Folder);
        fs::create_directories(Folder);
        // Target is named but not created, because the writer refuses a folder that already
        // exists.
        Target = Folder + "/Data";
    }
    // The order matters: the Form frees its tables and databases while the engine still runs, and
    // the files are deleted only after nothing holds them open.
    void TearDown() override {
        Form.reset();
        OAKMainFinalization();
        fs::remove_all(Folder);
    }

    static const TSampleLibrary& Library() {
        // The sources are parsed once per process and shared as const, so a test that needs a
        // damaged library has to change a copy.
        static const TSampleLibrary library = ReadSampleSources(KELBOR_SOURCE_DIR "/data");
        return library;
    }
    // Opens the file through a new database component on every call, named "check1", "check2" and
    // so on from the start of each test. The Form owns both components, so callers must not delete
    // the returned table. Filtering is switched on here so that a later SetFilter is enough to
    // narrow the records.
    TOAKTable* Open(const std::string& file, const AnsiString& tableName, const AnsiString& password = "") {
        auto* database = new TOAKDatabase(Form.get());
        database->SetDatabaseName("check" + std::to_string(++Databases));
        database->SetDatabaseFileName(file);
        database->SetPassword(password);
        database->SetSilentMode(true);
        database->Open();
        auto* table = new TOAKTable(Form.get());
        table->SetDatabaseName(database->GetDatabaseName());
        table->SetTableName(tableName);
        table->SetIndexName("IndexName");
        table->SetFiltered(true);
        table->Open();
        return table;
    }
    // The folder's entries besides the data folder itself: a failed build leaves none.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder))
            if (entry.path().filename() != "Data") names.push_back(entry.path().filename().string());
        return names;
    }

    std::string Folder, Target;
    std::unique_ptr<TComponent> Form = std::make_unique<TComponent>(nullptr);
    int Databases = 0;
};

// Every record of the table in index order compared field by field with the source's activities.
void ExpectTopic(TOAKTable& table, const TSampleTopic& topic) {
    // Each matched activity is removed from this list, so a record that appears twice fails the
    // second lookup even when the counts agree.
    std::vector<const TSampleActivity*> expected;
    for (const TSampleActivity& activity : topic.Activities) expected.push_back(&activity);
    ASSERT_EQ(table.GetRecordCount(), static_cast<int>(expected.size())) << topic.Name;
    for (table.First(); !table.GetEof(); table.Next()) {
        const AnsiString name = table.FieldByName("Activity")->GetAsString();
        auto found = std::find_if(expected.begin(), expected.end(),
                                  [&](const TSampleActivity* a) { return a->Fields[tcActivity] == name; });
        // A fatal assertion here ends only this helper; the calling test carries on with its next
        // topic.
        ASSERT_NE(found, expected.end()) << topic.Name << ": " << name;
        for (int column = 0; column < tcColumnCount; ++column) {
            TField* field = table.FieldByName(TopicColumn(column).Name);
            // A text left empty in the source must be stored as null. The text comparison alone
            // would not show this, since a null field is also expected to read back as an empty
            // string.
            EXPECT_EQ(field->GetIsNull(), (*found)->Fields[column].empty()) << name << " " << TopicColumn(column).Name;
            EXPECT_EQ(field->GetAsString(), (*found)->Fields[column]) << name << " " << TopicColumn(column).Name;
        }
        expected.erase(found);
    }
    EXPECT_TRUE(expected.empty());
}

}  // namespace

TEST_F(SampleDataWriterTest, EveryRecordReadsBackAsItsSourceSaysAndTheHeaderIsLast) {
    const TSampleLibrary& library = Library();
    WriteSampleDataFolder(library, Target);
    EXPECT_TRUE(Leftovers().empty());

    const std::string data = Target + "/data.OAK";
    for (const TSampleTopic& topic : library.Topics) ExpectTopic(*Open(data, topic.Name), topic);
    TStringList names;
    // "check1" is the database opened for the first topic in the loop above, on "data.OAK".
    // Comparing the table count with the topic count shows that the file holds no extra tables.
    Sessions().GetDefaultSession()->FindDatabase("check1", nullptr)->GetTableNames(names);
    EXPECT_EQ(names.GetCount(), static_cast<int>(library.Topics.size()));

    std::vector<std::string> loadedFiles;
    for (const auto& entry : fs::directory_iterator(Target + "/Loaded"))
        loadedFiles.push_back(entry.path().filename().string());
    ASSERT_EQ(loadedFiles.size(), library.Loaded.size());
    for (const TSampleTopic& topic : library.Loaded)
        ExpectTopic(*Open(Target + "/Loaded/" + topic.Name + ".OAK", topic.Name), topic);

    // The list file starts with a single header record that borrows activity columns: the topic
    // name sits in "Area of Provision", the start date in "Area" and the end date in "Aspect". Its
    // name "ZZZ" sorts last in the index, which is how FindLast reaches it.
    TOAKTable* list = Open(Target + "/data2.OAK", "temp");
    EXPECT_EQ(list->GetRecordCount(), 1);
    ASSERT_TRUE(list->FindLast());
    EXPECT_EQ(list->FieldByName("Activity")->GetAsString(), "ZZZ");
    EXPECT_EQ(list->FieldByName("Area of Provision")->GetAsString(), library.Header.Topic);
    EXPECT_EQ(list->FieldByName("Area")->GetAsString(), library.Header.StartDate);
    EXPECT_EQ(list->FieldByName("Aspect")->GetAsString(), library.Header.EndDate);
    // A full date such as 01/09/2026 takes ten characters, far more than an area code like "PSED",
    // so the column has to be wide enough for both uses.
    EXPECT_EQ(list->FieldByName("Area")->GetAsString().size(), 10u);
}

TEST_F(SampleDataWriterTest, AnAreaFilterGivesExactlyThatAreasActivities) {
    const TSampleLibrary& library = Library();
    WriteSampleDataFolder(library, Target);
    for (const TSampleTopic& topic : library.Topics) {
        TOAKTable* table = Open(Target + "/data.OAK", topic.Name);
        for (const char* area : AreaCodes) {
            // The code is quoted as a text value, giving for example Area = 'CD'. Each pass
            // replaces the previous filter on the same open table.
            table->SetFilter(AnsiString("Area = '") + area + "'");
            // Multisets ignore record order but still count repeats, so a record delivered twice
            // would show as a difference.
            std::multiset<AnsiString> expected, found;
            for (const TSampleActivity& activity : topic.Activities)
                if (activity.Fields[tcArea] == area) expected.insert(activity.Fields[tcActivity]);
            for (table->First(); !table->GetEof(); table->Next())
                found.insert(table->FieldByName("Activity")->GetAsString());
            EXPECT_EQ(found, expected) << topic.Name << " " << area;
            // Two activities per area is also the minimum the source parser demands; checking it
            // here keeps two empty sets from passing as equal.
            EXPECT_GE(found.size(), 2u);
        }
    }
}

// The files are not encrypted, so the planner's two passwords both open them: "plumtreebox" to read the topics and
// "mossgate" to import a topic file into "data.OAK".
TEST_F(SampleDataWriterTest, ThePlannersPasswordsOpenAndImportIntoTheFiles) {
    const TSampleLibrary& library = Library();
    WriteSampleDataFolder(library, Target);
    // A loaded topic must be new to "data.OAK", so the import below cannot meet a table of the
    // same name.
    const TSampleTopic& loaded = library.Loaded.at(0);
    TOAKTable* topic = Open(Target + "/Loaded/" + loaded.Name + ".OAK", loaded.Name, "plumtreebox");
    topic->Close();
    EXPECT_TRUE(topic->CopyTableToFile(loaded.Name, Target + "/data.OAK", "mossgate"));
    // Reading back through a second database component checks what reached the file, not the state
    // of the component that made the copy.
    TOAKTable* imported = Open(Target + "/data.OAK", loaded.Name, "plumtreebox");
    ExpectTopic(*imported, loaded);
}

TEST_F(SampleDataWriterTest, AnExistingFolderIsNeverTouched) {
    fs::create_directories(Target);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // writer looks at the folder.
    std::ofstream(Target + "/mine.txt") << "keep";
    EXPECT_THROW(WriteSampleDataFolder(Library(), Target), std::runtime_error);
    // One entry means the writer added nothing beside the file that was already there.
    EXPECT_EQ(std::distance(fs::directory_iterator(Target), fs::directory_iterator()), 1);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(SampleDataWriterTest, AFailureOnTheWayLeavesNothing) {
    // The writer calls this hook with its staging folder once "data.OAK" is written there.
    // Throwing from it therefore tests the clean-up of a build that is well under way, not one
    // refused at the start.
    const auto fail = [](const std::string& staging) {
        EXPECT_TRUE(fs::exists(staging + "/data.OAK"));
        throw std::runtime_error("no room");
    };
    EXPECT_THROW(WriteSampleDataFolder(Library(), Target, fail), std::runtime_error);
    // Checked separately because Leftovers skips the data folder itself.
    EXPECT_FALSE(fs::exists(Target));
    EXPECT_TRUE(Leftovers().empty());

    // A topic file the engine cannot create, after "data.OAK" is written, fails the same way.
    TSampleLibrary broken = Library();
    // The change is made to a copy, leaving the shared library intact for other tests. The slash
    // turns the topic's file name into a path through a folder "No".
    broken.Loaded.at(0).Name = "No/Such";
    EXPECT_ANY_THROW(WriteSampleDataFolder(broken, Target));
    EXPECT_FALSE(fs::exists(Target));
    EXPECT_TRUE(Leftovers().empty());
}

// Rules between the sources: read from a folder so each refusal names the file it comes from.
TEST_F(SampleDataWriterTest, SourcesThatDisagreeAreRefusedWithFileAndLine) {
    const std::string sources = Folder + "/src";
    // Creates parent folders as needed and replaces the whole file, which lets a case overwrite a
    // source and later put it back.
    const auto write = [&](const std::string& path, const std::string& text) {
        fs::create_directories(fs::path(sources + "/" + path).parent_path());
        std::ofstream(sources + "/" + path) << text;
    };
    const auto topic = [](const std::string& name) {
        std::string text = "Topic: " + name + "\n";
        for (const char* area : AreaCodes)
            for (const char* n : {" one", " two"})
                text += std::string("Activity: ") + area + n + "\nArea: " + area +
                        "\nArea of Provision: Garden\nAspect: Exploring\nLearning Intention: To look.\n"
                        "Resources: Pots\nWhat To Do: Look.\n";
        return text;
    };
    // Returns the first reported error, or a blank one when reading succeeds; a blank error then
    // fails the case's file check.
    const auto firstError = [&]() -> TSourceError {
        try {
            ReadSampleSources(sources);
        } catch (const ESampleSources& e) {
            return e.Errors().at(0);
        }
        return {};
    };
    write("topics/weather.txt", topic("Weather"));
    write("loaded/space.txt", topic("Space"));
    write("topic-list.txt", "Topic: Weather\nStart: 01/09/2026\nEnd: 30/09/2026\n");
    // Proves the three starting sources are valid together, so an error in a case below comes from
    // that case's change.
    EXPECT_EQ(ReadSampleSources(sources).Header.StartDate, "01/09/2026");

    struct TCase {
        const char* Path;
        std::string Text;
        std::string File;
        int Line;
        const char* Reason;
    };
    const TCase cases[] = {
        {"loaded/space.txt", "\n" + topic("WEATHER"), "loaded/space.txt", 2, "must be new to \"data.OAK\""},
        {"topics/more.txt", topic("weather"), "topics/weather.txt", 1, "is already given in"},
        {"topic-list.txt", "Topic: Space\nStart: 01/09/2026\nEnd: 30/09/2026\n", "topic-list.txt", 1,
         "the header topic \"Space\" is not a topic of \"data.OAK\""},
        {"topic-list.txt", "Topic: Weather\nStart: 31/02/2026\nEnd: 30/09/2026\n", "topic-list.txt", 2,
         "\"Start\" is not a date"},
        {"topic-list.txt", "Topic: Weather\nStart: 01/10/2026\nEnd: 30/09/2026\n", "topic-list.txt", 3,
         "is before the start date"},
        {"topic-list.txt", "Topic: Weather\nStart: 01/09/2026\n", "topic-list.txt", 1, "has no \"End\""},
    };
    for (const TCase& c : cases) {
        // Keeps the old content so the file can be restored; it stays empty when the case adds a
        // new file, which is then removed instead.
        std::string before;
        if (fs::exists(sources + "/" + c.Path))
            before = std::string(
                std::istreambuf_iterator<char>(*std::make_unique<std::ifstream>(sources + "/" + c.Path)), {});
        write(c.Path, c.Text);
        const TSourceError error = firstError();
        // Only the end of the path is compared, because the reported name may begin with the
        // scratch folder.
        EXPECT_TRUE(error.Place.File.ends_with(c.File)) << c.Reason << ": " << error.Text();
        EXPECT_EQ(error.Place.Line, c.Line) << error.Text();
        EXPECT_NE(error.Reason.find(c.Reason), std::string::npos) << error.Text();
        if (before.empty())
            fs::remove(sources + "/" + c.Path);
        else
            write(c.Path, before);
    }
    // Reading cleanly again confirms that every case was undone and none leaned on an earlier one.
    EXPECT_NO_THROW(ReadSampleSources(sources));
}

// The project's own library: enough topics, a topic to import, names that exercise the code page, and activities
// of every length from one page to six.
TEST_F(SampleDataWriterTest, TheSampleLibraryMeetsTheContentRules) {
    const TSampleLibrary& library = Library();
    EXPECT_GE(library.Topics.size(), 6u);
    EXPECT_GE(library.Loaded.size(), 1u);
    bool apostrophe = false, accent = false;
    std::set<int> pageCounts;
    for (const auto* topics : {&library.Topics, &library.Loaded})
        for (const TSampleTopic& topic : *topics)
            for (const TSampleActivity& activity : topic.Activities) {
                const AnsiString& name = activity.Fields[tcActivity];
                apostrophe |= name.find('\'') != AnsiString::npos;
                // In Windows-1252 the accented letters start at 0xC0, so é (0xE9) counts while a
                // curly quote (0x91) does not. The cast is needed because char may be signed,
                // which would make these bytes negative.
                accent |= std::any_of(name.begin(), name.end(), [](char c) { return static_cast<uint8_t>(c) >= 0xC0; });
                // The first page is always there and each filled extra text adds one, stopping at
                // the first empty one: EL1 and EL2 filled gives 3, all five filled gives 6.
                int pages = 1;
                while (pages <= 5 && !activity.Fields[tcEL1 + pages - 1].empty()) ++pages;
                pageCounts.insert(pages);
            }
    EXPECT_TRUE(apostrophe);
    EXPECT_TRUE(accent);
    // Lengths of 1, 2, 3 and 6 pages must each occur; 4 and 5 are collected but not required.
    EXPECT_TRUE(pageCounts.count(1) && pageCounts.count(2) && pageCounts.count(3) && pageCounts.count(6));
}
