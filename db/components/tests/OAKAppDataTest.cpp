// The planner's own round over database files: "data.OAK" with two topic tables and "data2.OAK" with the Topic
// List "temp"; the header record is appended at close and found last, read and deleted at the next start.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKDataTypes.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"
#include "testing/TempFolder.h"

namespace {

// The topic layout with its index "IndexName" on the given column.
void CreateTopicLayout(TOAKDatabase& database, const AnsiString& tableName, const char* indexColumn) {
    // The position of a field matters: AppendRecord fills fields from the first on, so its two
    // values land in Activity and Area.
    TOAKFieldDefs fields;
    for (const char* name : {"Activity", "Area", "Area of Provision", "Aspect", "EL1", "EL2", "EL3", "EL4", "EL5"}) {
        TOAKFieldDef* field = fields.Add();
        field->SetName(name);
        field->SetFieldType(aftString, 60);
    }
    TOAKIndexDefs indexes;
    TOAKIndexDef* index = indexes.Add();
    index->SetName("IndexName");
    TStringList names, empty;
    names.Add(indexColumn);
    // One single-entry list serves as both remaining arguments, keeping them as long as the list
    // of column names.
    empty.Add("");
    index->SetColumns(names, empty, empty);
    TOAKConstraintDefs constraints;
    TOAKLocalCursor cursor;
    cursor.SetSession(database.GetHandle());
    cursor.SetTableName(tableName);
    cursor.CreateTable(&fields, &indexes, &constraints);
}

// Starts the engine before each test and shuts it down after it. A test that restarts the engine
// itself must call finalization and initialization as a pair, so that TearDown still finds it
// running.
class OAKAppDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        OAKMainInitialization();
        DataFile = Folder.File("data.OAK");
        ListFile = Folder.File("data2.OAK");
    }
    void TearDown() override { OAKMainFinalization(); }
    // The two database components as the main form holds them.
    void Connect(TComponent& form) {
        // The form owns the components made here and deletes them when it goes out of scope, so
        // nothing is freed by hand. Tables refer to a database by the name set here, "data.oak",
        // which differs from that of the file, "data.OAK".
        auto* data = new TOAKDatabase(&form);
        data->SetDatabaseName("data.oak");
        data->SetDatabaseFileName(DataFile);
        auto* list = new TOAKDatabase(&form);
        list->SetDatabaseName("data2.oak");
        list->SetDatabaseFileName(ListFile);
        data->Open();
        list->Open();
    }
    TOAKTable* TopicList(TComponent& form) {
        auto* table = new TOAKTable(&form);
        table->SetDatabaseName("data2.oak");
        table->SetTableName("temp");
        // The index is on Activity in this table, which gives the rows their alphabetical order
        // and decides which one FindLast reaches.
        table->SetIndexName("IndexName");
        table->SetFiltered(true);
        table->Open();
        return table;
    }
    // Joins the activities with commas in the order of the table's current index. It moves the
    // table's cursor to the end, so a caller that needs its position must read the record first.
    std::string Activities(TDataSet& table) {
        std::string s;
        table.First();
        while (!table.GetEof()) {
            s += (s.empty() ? "" : ",") + table.FieldByName("Activity")->GetAsString();
            table.Next();
        }
        return s;
    }

    TTempFolder Folder;
    AnsiString DataFile, ListFile;
};

}  // namespace

TEST_F(OAKAppDataTest, HeaderRecordSurvivesARestartAndIsTakenAway) {
    {
        TComponent form(nullptr);
        for (const AnsiString& file : {DataFile, ListFile}) {
            // A passing component without an owner creates each file and its tables. It is closed
            // before Connect opens the same files under their real names.
            TOAKDatabase maker(nullptr);
            maker.SetDatabaseName("maker");
            maker.SetDatabaseFileName(file);
            maker.CreateDatabase();
            maker.Open();
            if (file == DataFile) {
                CreateTopicLayout(maker, "Autumn", "Area");
                CreateTopicLayout(maker, "Space", "Area");
            } else {
                // The list is indexed by Activity and the topics by Area. The header record
                // depends on this, as its place at the end comes from sorting by Activity.
                CreateTopicLayout(maker, "temp", "Activity");
            }
            maker.Close();
        }
        Connect(form);
        auto* topic = new TOAKTable(&form);
        topic->SetDatabaseName("data.oak");
        topic->SetTableName("Autumn");
        topic->SetIndexName("IndexName");
        topic->Open();
        topic->AppendRecord({Variant("Leaf prints"), Variant("CD")});
        topic->AppendRecord({Variant("Conker counting"), Variant("MD")});

        TOAKTable* list = TopicList(form);
        list->AppendRecord({Variant("Leaf prints"), Variant("CD")});
        list->AppendRecord({Variant("Harvest song"), Variant("CLL")});
        // Closing the main form writes the header record.
        list->Insert();
        // "ZZZ" sorts after the other activities, so the record is last by index order, not
        // because it was added last.
        list->FieldByName("Activity")->SetAsString("ZZZ");
        list->FieldByName("Area of Provision")->SetAsString("Autumn");
        // The dates are kept as plain text in string fields, so they must come back character for
        // character.
        list->FieldByName("Area")->SetAsString("01/09/2026");
        list->FieldByName("Aspect")->SetAsString("31/10/2026");
        list->Post();
    }
    // The form's scope has ended, so its databases and tables are gone before the engine stops.
    // Restarting it makes the next block work from what the files hold.
    OAKMainFinalization();
    OAKMainInitialization();
    {
        // The next start: the topic names, then the header record read last and deleted.
        TComponent form(nullptr);
        Connect(form);
        TStringList names;
        Sessions().GetDefaultSession()->FindDatabase("data.oak", nullptr)->GetTableNames(names);
        // Sorted so that the checks don't depend on the order in which the names are listed.
        names.Sort();
        ASSERT_EQ(names.GetCount(), 2);
        EXPECT_EQ(names.Get(0), "Autumn");
        EXPECT_EQ(names.Get(1), "Space");

        TOAKTable* list = TopicList(form);
        ASSERT_TRUE(list->FindLast());
        EXPECT_EQ(list->FieldByName("Activity")->GetAsString(), "ZZZ");
        EXPECT_EQ(list->FieldByName("Area of Provision")->GetAsString(), "Autumn");
        EXPECT_EQ(list->FieldByName("Area")->GetAsString(), "01/09/2026");
        EXPECT_EQ(list->FieldByName("Aspect")->GetAsString(), "31/10/2026");
        // Acts on the record FindLast stopped at; reading its fields has not moved the cursor.
        list->Delete();
        EXPECT_EQ(Activities(*list), "Harvest song,Leaf prints");
    }
    // Another restart, to see that the deletion reached the file and not just the open table.
    OAKMainFinalization();
    OAKMainInitialization();
    {
        TComponent form(nullptr);
        Connect(form);
        TOAKTable* list = TopicList(form);
        EXPECT_EQ(Activities(*list), "Harvest song,Leaf prints");
        auto* topic = new TOAKTable(&form);
        topic->SetDatabaseName("data.oak");
        topic->SetTableName("Autumn");
        topic->SetIndexName("IndexName");
        topic->Open();
        // Area order: "CD" comes before "MD". By activity, "Conker counting" would come first, so
        // this also shows that the index is in use.
        EXPECT_EQ(Activities(*topic), "Leaf prints,Conker counting");
    }
}
