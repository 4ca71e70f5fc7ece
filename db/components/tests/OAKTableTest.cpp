// The table component over tables of the in-memory database, through the session and database components, the
// local session and the local cursor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "db/components/OAKBLOBStream.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKLexer.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"

namespace {

// Size matters for the string columns, for example 60 for Activity; the other types in these tests
// pass 0.
struct TColumnSpec {
    const char* Name;
    uint8_t Type;
    int32_t Size;
};

// Turns the short column and index lists into full definitions and has a local cursor create the
// table. The session passed in decides which database receives it, and each index covers a single
// column.
void CreateMemoryTable(TOAKLocalSession& session, const AnsiString& name, const std::vector<TColumnSpec>& columns,
                       const std::vector<std::pair<const char*, const char*>>& indexes) {
    TOAKFieldDefs fields;
    for (const TColumnSpec& column : columns) {
        TOAKFieldDef* field = fields.Add();
        field->SetName(column.Name);
        field->SetFieldType(column.Type, column.Size);
    }
    TOAKIndexDefs indexDefs;
    for (const auto& [indexName, column] : indexes) {
        TOAKIndexDef* index = indexDefs.Add();
        index->SetName(indexName);
        // The two further lists run parallel to the column names, so each needs one entry for the
        // one column.
        TStringList names, empty;
        names.Add(column);
        empty.Add("");
        index->SetColumns(names, empty, empty);
    }
    TOAKConstraintDefs constraints;
    // The cursor is needed only for the creation. The table stays in the database after the cursor
    // is gone, until TearDown deletes it.
    TOAKLocalCursor cursor;
    cursor.SetSession(&session);
    cursor.SetTableName(name);
    cursor.CreateTable(&fields, &indexDefs, &constraints);
}

// Tables are made and dropped through FSession with local cursors, while Topic opens them through
// the components under the database name MEMORY. Both routes reach the same in-memory data, so a
// table made here is visible to Topic without any further link between the two.
class OAKTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        OAKMainInitialization();
        FSession = NewSession("MEMORY");
        FSession->SetConnected(true);
        // One index is literally named IndexName and covers Area; ByActivity covers Activity. ID
        // has no index, which the temporary index test depends on.
        CreateMemoryTable(*FSession, "Topic",
                          {{"ID", aftAutoInc, 0},
                           {"Activity", aftString, 60},
                           {"Area", aftString, 10},
                           {"Planned", aftDate, 0},
                           {"Notes", aftMemo, 0},
                           {"Picture", aftBlob, 0}},
                          {{"IndexName", "Area"}, {"ByActivity", "Activity"}});
        CreateMemoryTable(*FSession, "Resources", {{"Area", aftString, 10}, {"Item", aftString, 40}},
                          {{"ByArea", "Area"}});
        Topic.SetDatabaseName("MEMORY");
        Topic.SetTableName("Topic");
    }
    void TearDown() override {
        // Topic is a member and outlives this method, so it is closed by hand before its table is
        // deleted and the session disconnected.
        Topic.Close();
        for (const char* name : {"Topic", "Resources"}) {
            TOAKLocalCursor cursor;
            cursor.SetSession(FSession.get());
            cursor.SetTableName(name);
            cursor.DeleteTable();
        }
        FSession->SetConnected(false);
        FSession.reset();
        OAKMainFinalization();
    }

    // Opens Topic, adds five rows and returns to the first. The empty Variant leaves ID to the
    // autoincrement, which gives 1 to 5 in the order of the rows. First follows the index in
    // force: Sand play without one, Leaf prints (CD) if IndexName was chosen beforehand.
    void Fill() {
        Topic.Open();
        const char* rows[][2] = {{"Sand play", "PD"},
                                 {"Story time", "CL"},
                                 {"Leaf prints", "CD"},
                                 {"Counting stones", "MD"},
                                 {"Puppet show", "CL"}};
        for (const auto& row : rows) Topic.AppendRecord({Variant(), Variant(row[0]), Variant(row[1])});
        Topic.First();
    }
    // Joins one column's values with commas in the current order, under the current filter or
    // range; no rows give an empty string. The walk moves the data set and leaves it at the end,
    // so a test that needs a certain row must position again afterwards.
    std::string Column(TDataSet& data, const char* name) {
        std::string s;
        data.First();
        while (!data.GetEof()) {
            s += (s.empty() ? "" : ",") + data.FieldByName(name)->GetAsString();
            data.Next();
        }
        return s;
    }
    // Returns 0 when the action throws nothing, so a comparison with an error number also fails if
    // the call unexpectedly succeeds. Exceptions of other types pass through to the test.
    int32_t NativeErrorOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const EOAKException& e) {
            return e.GetNativeError();
        }
        return 0;
    }

    // Held by pointer so that its life fits between OAKMainInitialization and OAKMainFinalization,
    // which run after the fixture is constructed and before it is destroyed.
    std::unique_ptr<TOAKLocalSession> FSession;
    TOAKTable Topic{nullptr};
};

}  // namespace

TEST_F(OAKTableTest, OpensInTheOrderOfTheChosenIndex) {
    Fill();
    EXPECT_EQ(Column(Topic, "Activity"), "Sand play,Story time,Leaf prints,Counting stones,Puppet show");
    EXPECT_EQ(Topic.GetRecordCount(), 5);
    EXPECT_EQ(Column(Topic, "ID"), "1,2,3,4,5");

    // The open table changes order at once, without being closed.
    Topic.SetIndexName("IndexName");
    EXPECT_EQ(Column(Topic, "Area"), "CD,CL,CL,MD,PD");
    // IndexName and IndexFieldNames are two ways to choose one index, so setting either clears the
    // other. The checks below follow this in both directions.
    Topic.SetIndexFieldNames("Activity");
    EXPECT_EQ(Topic.GetIndexName(), "");
    EXPECT_EQ(Topic.GetIndexFieldNames(), "Activity");
    EXPECT_EQ(Column(Topic, "Activity"), "Counting stones,Leaf prints,Puppet show,Sand play,Story time");
    Topic.SetIndexName("IndexName");
    EXPECT_EQ(Topic.GetIndexFieldNames(), "");

    // Opening with the index already chosen.
    Topic.Close();
    Topic.SetIndexFieldNames("Area");
    Topic.Open();
    EXPECT_EQ(Column(Topic, "Area"), "CD,CL,CL,MD,PD");
    // The last row by Area is Sand play (PD), whose ID is 1. RecNo 5 is thus a position in the
    // index order and has nothing to do with the order of entry.
    Topic.Last();
    EXPECT_EQ(Topic.GetRecNo(), 5);
}

TEST_F(OAKTableTest, EditsReachTheTableAndSurviveReopening) {
    Fill();
    Topic.Locate("Activity", Variant("Story time"), TLocateOptions());
    Topic.Edit();
    Topic.FieldByName("Activity")->SetAsString("Story sack");
    Topic.FieldByName("Planned")->SetAsDateTime(EncodeDate(2026, 9, 7));
    Topic.Post();
    // This second edit is dropped by Cancel, so the record must keep Story sack from the Post
    // before it.
    Topic.Edit();
    Topic.FieldByName("Activity")->SetAsString("Never kept");
    Topic.Cancel();
    // Taken on Story sack. The Delete below removes another row, Puppet show, so the bookmark
    // should outlast both that and the reopening.
    TBookmark bookmark = Topic.GetBookmark();
    Topic.Last();
    Topic.Delete();
    Topic.Close();

    Topic.Open();
    EXPECT_EQ(Column(Topic, "Activity"), "Sand play,Story sack,Leaf prints,Counting stones");
    EXPECT_TRUE(Topic.BookmarkValid(bookmark));
    Topic.GotoBookmark(bookmark);
    EXPECT_EQ(Topic.FieldByName("Planned")->GetAsDateTime(), EncodeDate(2026, 9, 7));
    // With its own record gone the bookmark turns invalid. Of the five rows Puppet show and Story
    // sack are now deleted, which leaves 3.
    Topic.Delete();
    EXPECT_FALSE(Topic.BookmarkValid(bookmark));
    Topic.FreeBookmark(bookmark);
    EXPECT_EQ(Topic.GetRecordCount(), 3);
}

// A delete leaves the table on the record after the deleted one in the table's order, or on the one before it when
// it was the last; never back on the first record.
TEST_F(OAKTableTest, ADeleteMovesToTheNextRecordInTheTablesOrder) {
    Fill();
    // The cases build on each other, as each deletes a row for good. Without Leaf prints the order
    // by Activity is Counting stones, Puppet show, Sand play, Story time, so deleting Puppet show
    // lands on Sand play. Story time is then the last row, and its deletion falls back to Sand
    // play.
    struct Case {
        const char* index;
        const char* deleted;
        const char* shown;
    } cases[] = {{"", "Leaf prints", "Counting stones"},
                 {"ByActivity", "Puppet show", "Sand play"},
                 {"ByActivity", "Story time", "Sand play"}};
    for (const Case& c : cases) {
        Topic.SetIndexName(c.index);
        ASSERT_TRUE(Topic.Locate("Activity", Variant(c.deleted), TLocateOptions())) << c.deleted;
        Topic.Delete();
        EXPECT_EQ(Topic.FieldByName("Activity")->GetAsString(), c.shown) << c.deleted;
        // Next has to leave the row shown after the deletion, or report the end when there is none
        // after it, as in the third case.
        Topic.Next();
        if (!Topic.GetEof()) {
            EXPECT_NE(Topic.FieldByName("Activity")->GetAsString(), c.shown) << c.deleted;
        }
    }
    EXPECT_EQ(Topic.GetRecordCount(), 2);
}

TEST_F(OAKTableTest, FilterTextAndTheFindOperations) {
    Fill();
    // The text alone hides nothing: all five rows still appear until Filtered is set.
    Topic.SetFilter("Area = 'CL'");
    EXPECT_EQ(Column(Topic, "Activity"), "Sand play,Story time,Leaf prints,Counting stones,Puppet show");
    // The find operations apply the filter text without Filtered and leave the table unfiltered.
    EXPECT_TRUE(Topic.FindFirst());
    EXPECT_EQ(Topic.FieldByName("Activity")->GetAsString(), "Story time");
    EXPECT_TRUE(Topic.FindNext());
    EXPECT_EQ(Topic.FieldByName("Activity")->GetAsString(), "Puppet show");
    // Only Story time and Puppet show have Area CL, so a third match does not exist.
    EXPECT_FALSE(Topic.FindNext());
    EXPECT_TRUE(Topic.FindLast());
    EXPECT_EQ(Topic.FieldByName("Activity")->GetAsString(), "Puppet show");
    EXPECT_EQ(Topic.GetRecordCount(), 5);

    Topic.SetFiltered(true);
    EXPECT_EQ(Column(Topic, "Activity"), "Story time,Puppet show");
    // With Filtered on, a new text takes effect at once; the table is neither closed nor switched
    // off and on again.
    Topic.SetFilter("Area = 'PD'");
    EXPECT_EQ(Column(Topic, "Activity"), "Sand play");
    Topic.SetFiltered(false);
    EXPECT_EQ(Topic.GetRecordCount(), 5);
}

TEST_F(OAKTableTest, LocateAndLookup) {
    Fill();
    TLocateOptions options;
    options.Include(loCaseInsensitive);
    EXPECT_TRUE(Topic.Locate("Activity", Variant("LEAF PRINTS"), options));
    EXPECT_EQ(Topic.FieldByName("Area")->GetAsString(), "CD");
    // The option is added to the one already set, so "count" finds Counting stones by its
    // beginning and regardless of case.
    options.Include(loPartialKey);
    EXPECT_TRUE(Topic.Locate("Activity", Variant("count"), options));
    EXPECT_EQ(Topic.FieldByName("Area")->GetAsString(), "MD");
    EXPECT_FALSE(Topic.Locate("Activity", Variant("Painting"), TLocateOptions()));

    // Lookup reads from another row without moving there. The table is put on Sand play first and
    // must still be on it after one lookup that succeeds and one that finds nothing and returns
    // null.
    Topic.First();
    EXPECT_EQ(VarToStr(Topic.Lookup("Activity", Variant("Puppet show"), "Area")), "CL");
    EXPECT_TRUE(VarIsNull(Topic.Lookup("Activity", Variant("Painting"), "Area")));
    EXPECT_EQ(Topic.FieldByName("Activity")->GetAsString(), "Sand play");
}

TEST_F(OAKTableTest, KeySearchAndRanges) {
    // Chosen before Fill so that the key searches below work on Area.
    Topic.SetIndexName("IndexName");
    Fill();
    EXPECT_TRUE(Topic.FindKey({Variant("MD")}));
    EXPECT_EQ(Topic.FieldByName("Activity")->GetAsString(), "Counting stones");
    // A failed search leaves the row alone but keeps its value in the key buffer, which is why
    // EditKey further down shows XX.
    EXPECT_FALSE(Topic.FindKey({Variant("XX")}));
    EXPECT_EQ(Topic.FieldByName("Activity")->GetAsString(), "Counting stones");

    // Only index fields may be set in a key; Cancel restores the key as it was.
    Topic.SetKey();
    EXPECT_EQ(NativeErrorOf([&] { Topic.FieldByName("Activity")->SetAsString("x"); }), 20019);
    Topic.FieldByName("Area")->SetAsString("CD");
    // Drops the CD just entered, returns the table to browsing and puts XX back in the key.
    Topic.Cancel();
    EXPECT_EQ(Topic.GetState(), dsBrowse);
    Topic.EditKey();
    EXPECT_EQ(Topic.FieldByName("Area")->GetAsString(), "XX");
    Topic.Cancel();

    // Both ends belong to the range: CD to CL takes in one CD and two CL rows.
    Topic.SetRange({Variant("CD")}, {Variant("CL")});
    EXPECT_EQ(Column(Topic, "Area"), "CD,CL,CL");
    EXPECT_EQ(Topic.GetRecordCount(), 3);
    Topic.Next();
    // Setting the range already in force must not move the table. Column left it on the last CL,
    // and a jump to the start of the range would show CD.
    Topic.SetRange({Variant("CD")}, {Variant("CL")});
    EXPECT_EQ(Topic.FieldByName("Area")->GetAsString(), "CL");
    Topic.CancelRange();
    EXPECT_EQ(Column(Topic, "Area"), "CD,CL,CL,MD,PD");

    // The first row above a value, in index order; none above the last value leaves the row as it was.
    for (const auto& [value, area, recNo] : std::vector<std::tuple<const char*, const char*, int>>{
             {"A", "CD", 1}, {"CD", "CL", 2}, {"CE", "CL", 2}, {"CL", "MD", 4}, {"MD", "PD", 5}}) {
        // The index order is CD, CL, CL, MD, PD at positions 1 to 5. CE is not in the table but
        // sorts between CD and CL, so it gives position 2 just as CD does; CL has to step over
        // both of its rows to reach MD at 4.
        EXPECT_TRUE(Topic.FindFirstAbove(Variant(value))) << value;
        EXPECT_EQ(Topic.FieldByName("Area")->GetAsString(), area) << value;
        EXPECT_EQ(Topic.GetRecNo(), recNo) << value;
    }
    // The loop ended on PD, the last row. The failed searches for PD and ZZ must both leave the
    // table there.
    EXPECT_FALSE(Topic.FindFirstAbove(Variant("PD")));
    EXPECT_EQ(Topic.FieldByName("Area")->GetAsString(), "PD");
    EXPECT_FALSE(Topic.FindFirstAbove(Variant("ZZ")));
    EXPECT_EQ(Topic.FieldByName("Area")->GetAsString(), "PD");
}

TEST_F(OAKTableTest, DetailFollowsItsMaster) {
    TOAKTable resources(nullptr);
    resources.SetDatabaseName("MEMORY");
    resources.SetTableName("Resources");
    resources.Open();
    for (const char* row : {"CL|Puppets", "PD|Sand tray", "CL|Story sack", "MD|Stones"}) {
        // The first two characters are the area and the item starts after the bar: "CL|Puppets"
        // gives CL and Puppets.
        const std::string text(row);
        resources.AppendRecord({Variant(text.substr(0, 2)), Variant(text.substr(3))});
    }
    resources.Close();

    Topic.SetIndexName("IndexName");
    Fill();
    // Declared after resources and so destroyed before it, which is why the detail is unlinked at
    // the end of the test while this source still exists.
    TDataSource master(nullptr);
    master.SetDataSet(&Topic);
    resources.SetIndexFieldNames("Area");
    resources.SetMasterSource(&master);
    // Without master fields the detail shows every record.
    resources.Open();
    EXPECT_EQ(resources.GetRecordCount(), 4);
    resources.SetMasterFields("Area");
    // Topic stands on Leaf prints, first in the order of Area. Its key CD has no resources, so the
    // detail that showed four records a moment ago is now empty.
    EXPECT_EQ(Column(resources, "Item"), "");
    Topic.FindKey({Variant("CL")});
    EXPECT_EQ(Column(resources, "Item"), "Puppets,Story sack");
    Topic.Last();
    EXPECT_EQ(Column(resources, "Item"), "Sand tray");
    // A new detail record takes the master's key.
    resources.Append();
    resources.FieldByName("Item")->SetAsString("Buckets");
    resources.Post();
    EXPECT_EQ(resources.FieldByName("Area")->GetAsString(), "PD");
    EXPECT_EQ(Column(resources, "Item"), "Sand tray,Buckets");

    try {
        // Topic is the master of resources already. Making resources the master of Topic would
        // close the loop, and the setter must throw.
        Topic.SetMasterSource(nullptr);
        TDataSource detail(nullptr);
        detail.SetDataSet(&resources);
        Topic.SetMasterSource(&detail);
        FAIL() << "a circular link was accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Circular datalinks are not allowed"), std::string::npos);
    }
    resources.Close();
    resources.SetMasterSource(nullptr);
}

TEST_F(OAKTableTest, MemoAndBlobFieldsThroughTheBlobStream) {
    Fill();
    Topic.Edit();
    Topic.FieldByName("Notes")->SetAsString("Collect leaves on the walk.");
    TMemoryStream picture;
    const char bytes[] = "\x89PNG\r\n\x1a\n\x00\x01\x02";
    // The length is given as sizeof because the data has a zero byte in its middle. It counts the
    // terminating zero too, 12 bytes in all, and the comparison after reopening uses the same
    // length.
    picture.WriteBuffer(bytes, sizeof bytes);
    // Writing left the stream's position at its end. The size check after reopening therefore also
    // shows that the load takes the whole stream, not just what follows the position.
    static_cast<TBlobField*>(Topic.FieldByName("Picture"))->LoadFromStream(picture);
    Topic.Post();
    Topic.Close();
    Topic.Open();
    EXPECT_EQ(Topic.FieldByName("Notes")->GetAsString(), "Collect leaves on the walk.");
    auto* blob = static_cast<TBlobField*>(Topic.FieldByName("Picture"));
    EXPECT_EQ(blob->GetBlobSize(), static_cast<int64_t>(sizeof bytes));
    EXPECT_EQ(blob->GetAsString(), std::string(bytes, sizeof bytes));
    EXPECT_TRUE(Topic.FieldByName("Notes")->GetAsString().size() > 0);
    // This row was never given a memo; a null field and an empty text are both accepted.
    Topic.Next();
    EXPECT_TRUE(Topic.FieldByName("Notes")->GetIsNull() || Topic.FieldByName("Notes")->GetAsString().empty());

    // Reading leaves the field's modified state alone; writing is refused on a read-only table.
    Topic.First();
    // Cleared first, so that only the read stream below could set it. That stream has a block of
    // its own and is destroyed before the check.
    blob->SetModified(false);
    { auto stream = Topic.CreateBlobStream(blob, bmRead); }
    EXPECT_FALSE(blob->GetModified());
    Topic.Close();
    // Set while the table is closed, so that the next Open takes it up. Both ways of writing, the
    // blob stream and Edit, must then be refused.
    Topic.SetReadOnly(true);
    Topic.Open();
    EXPECT_EQ(NativeErrorOf([&] { Topic.CreateBlobStream(blob, bmWrite); }), 10107);
    EXPECT_THROW(Topic.Edit(), EDatabaseError);
}

TEST_F(OAKTableTest, LastAutoincValueOfTheSession) {
    Fill();
    // The five rows of Fill used 1 to 5, so the row appended next gets 6.
    EXPECT_EQ(Topic.GetLastAutoincValue("ID"), 5);
    Topic.AppendRecord({Variant(), Variant("Water play"), Variant("PD")});
    EXPECT_EQ(Topic.GetLastAutoincValue("ID"), 6);

    // The SQL function answers the same through a table component of its own.
    auto evaluate = [](const AnsiString& text) {
        TOAKLexer lexer(text, nullptr);
        lexer.NextCommand();
        TOAKExpression expression;
        expression.ParseValueExpression(&lexer);
        return expression.GetValue(false)->GetAsInt64();
    };
    EXPECT_EQ(evaluate("LASTAUTOINC(Topic MEMORY, ID)"), 6);
    // An unknown column must raise an error of its own; an answer of 0 could be taken for a real
    // value.
    EXPECT_EQ(NativeErrorOf([&] { evaluate("LASTAUTOINC(Topic MEMORY, Nothing)"); }), 30337);
}

TEST_F(OAKTableTest, OpeningRefusesABlankTableNameAndAMissingTable) {
    // A name made only of spaces counts as missing, the same as none.
    Topic.SetTableName("   ");
    try {
        Topic.Open();
        FAIL() << "opened without a table name";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Missing TableName property"), std::string::npos);
    }
    Topic.SetTableName("Nothing");
    // A failed opening must leave the table inactive, and Exists must answer false without
    // throwing.
    EXPECT_EQ(NativeErrorOf([&] { Topic.Open(); }), 10028);
    EXPECT_FALSE(Topic.GetActive());
    EXPECT_FALSE(Topic.GetExists());
    Topic.SetTableName("Topic");
    EXPECT_TRUE(Topic.GetExists());
    // The table does not keep a database after this call, unlike after an ordinary Open.
    Topic.OpenForConversion();
    EXPECT_EQ(Topic.GetDatabase(), nullptr);
    TOAKTable unnamed(nullptr);
    EXPECT_FALSE(unnamed.GetExists());
}

TEST_F(OAKTableTest, CalculatedFieldsFollowEachRecord) {
    // Fields created before opening replace the automatic ones, so the table shows these three
    // instead of its six columns. Topic owns them. AppendRecord fills by field position, which is
    // why the rows below start with Activity and carry no ID.
    auto* activity = new TStringField(&Topic);
    activity->SetFieldName("Activity");
    activity->SetSize(60);
    activity->SetDataSet(&Topic);
    auto* area = new TStringField(&Topic);
    area->SetFieldName("Area");
    area->SetSize(10);
    area->SetDataSet(&Topic);
    auto* label = new TStringField(&Topic);
    label->SetFieldName("Label");
    label->SetSize(80);
    // A calculated field has no column in the table; its value comes from the handler below.
    label->SetFieldKind(fkCalculated);
    label->SetDataSet(&Topic);
    Topic.SetOnCalcFields(
        [&](TDataSet*) { label->SetAsString(area->GetAsString() + " - " + activity->GetAsString()); });
    Topic.SetIndexName("IndexName");
    Topic.Open();
    const char* rows[][2] = {{"Sand play", "PD"},
                             {"Story time", "CL"},
                             {"Leaf prints", "CD"},
                             {"Counting stones", "MD"},
                             {"Puppet show", "CL"}};
    for (const auto& row : rows) Topic.AppendRecord({Variant(row[0]), Variant(row[1])});
    EXPECT_EQ(Topic.GetFieldCount(), 3);
    // The labels follow the index on Area. The two CL rows share a key and stay in the order they
    // were added, Story time before Puppet show.
    EXPECT_EQ(Column(Topic, "Label"),
              "CD - Leaf prints,CL - Story time,CL - Puppet show,MD - Counting stones,PD - Sand play");
    // An edit recalculates at once.
    Topic.First();
    Topic.Edit();
    activity->SetAsString("Leaf rubbing");
    EXPECT_EQ(label->GetAsString(), "CD - Leaf rubbing");
    // Cancel must bring back the calculated text along with the stored one, although the handler's
    // result was never posted.
    Topic.Cancel();
    EXPECT_EQ(label->GetAsString(), "CD - Leaf prints");
}

TEST_F(OAKTableTest, ProjectionReopensOnTheSameCursorWithTheChosenFields) {
    Fill();
    // Kept for comparison: the projection has to reopen the table on this cursor and not make
    // another.
    TOAKCursor* cursor = Topic.GetCursor();
    TStringList names, newNames;
    names.Add("Area");
    names.Add("Activity");
    newNames.Add("");
    newNames.Add("Name");
    // The lists are read in pairs: Area keeps its name and Activity becomes Name. The fields
    // follow the order of the list, so Area comes first although it lies behind Activity in the
    // table.
    Topic.ApplyProjection(names, newNames);
    EXPECT_EQ(Topic.GetCursor(), cursor);
    ASSERT_EQ(Topic.GetFieldCount(), 2);
    EXPECT_EQ(Topic.GetFields().GetField(0)->GetFieldName(), "Area");
    EXPECT_EQ(Topic.GetFields().GetField(1)->GetFieldName(), "Name");
    EXPECT_EQ(Column(Topic, "Name"), "Sand play,Story time,Leaf prints,Counting stones,Puppet show");
}

TEST_F(OAKTableTest, APreparedCursorShowsTheColumnsAndOpensOnceWithTheProjection) {
    Fill();
    Topic.Close();
    // The columns can be examined at this point although the table is not active, so a caller can
    // choose its projection before anything is opened.
    Topic.PrepareCursor();
    EXPECT_FALSE(Topic.GetActive());
    ASSERT_EQ(Topic.GetAdvFieldDefs().Count(), 6);
    EXPECT_EQ(Topic.GetAdvFieldDefs().GetItem(1)->Name, "Activity");
    TStringList names, newNames;
    names.Add("Activity");
    newNames.Add("Name");
    // On a closed table the projection is only noted, where an open one reopens at once. The table
    // stays inactive, and Open then shows the single column Name.
    Topic.ApplyProjection(names, newNames);
    EXPECT_FALSE(Topic.GetActive());
    Topic.Open();
    ASSERT_EQ(Topic.GetFieldCount(), 1);
    EXPECT_EQ(Column(Topic, "Name"), "Sand play,Story time,Leaf prints,Counting stones,Puppet show");

    // A table prepared and never opened gives its cursor and database back when it goes.
    auto unopened = std::make_unique<TOAKTable>(nullptr);
    unopened->SetDatabaseName("MEMORY");
    unopened->SetTableName("Resources");
    unopened->PrepareCursor();
    unopened.reset();
    // A missing table fails to prepare and holds nothing.
    TOAKTable missing(nullptr);
    missing.SetDatabaseName("MEMORY");
    missing.SetTableName("NoSuchTable");
    // The failure comes from PrepareCursor itself and is not put off until a later Open.
    EXPECT_THROW(missing.PrepareCursor(), std::exception);
    EXPECT_FALSE(missing.GetActive());
}

TEST_F(OAKTableTest, IndexHelpersOfTheSqlEngine) {
    Fill();
    TStringList area, activity, none;
    area.Add("Area");
    activity.Add("Activity");
    none.Add("");
    EXPECT_TRUE(Topic.FindIndexForFields(area, none, none));
    // An index that already covers the column is chosen by its name, ByActivity, so no new one is
    // needed for this order.
    Topic.SortByFields(activity, none, none);
    EXPECT_EQ(Topic.GetIndexName(), "ByActivity");
    EXPECT_EQ(Column(Topic, "Activity"), "Counting stones,Leaf prints,Puppet show,Sand play,Story time");

    // A temporary index serves a column no index covers.
    TStringList id, descending;
    id.Add("ID");
    descending.Add("DESC");
    // The returned name is made up by the table and then works like that of any other index. ID
    // descending turns 1 to 5 into 5 to 1.
    const AnsiString made = Topic.CreateTemporaryIndex(id, descending, none);
    EXPECT_FALSE(made.empty());
    Topic.SetIndexName(made);
    EXPECT_EQ(Column(Topic, "ID"), "5,4,3,2,1");

    // A second component on the same table starts in its own default order. After the copy it
    // reports the temporary index under the same name and reads the rows in the same descending
    // order.
    TOAKTable other(nullptr);
    other.SetDatabaseName("MEMORY");
    other.SetTableName("Topic");
    other.Open();
    other.CopyIndexFrom(Topic);
    EXPECT_EQ(other.GetIndexName(), made);
    EXPECT_EQ(Column(other, "ID"), "5,4,3,2,1");
}
