// Bookmarks, Locate and Lookup, filters and master/detail.
#include <gtest/gtest.h>

#include "platform/data/tests/DataFixture.h"

namespace {

class SearchTest : public ::testing::Test {
protected:
    TMemDataSet Table{nullptr};
    // The tests rely on what this fill gives: IDs 1 to 8 in order, names "Row 1" to "Row 8", area
    // A for odd IDs and B for even ones, with the first record current.
    void SetUp() override {
        Table.SetName("People");
        FillRows(Table, 8);
    }
    int Id() { return Table.FieldByName("ID")->GetAsInteger(); }
};

TEST_F(SearchTest, BookmarksGoBackCompareAndGoStale) {
    // From record 1, a move by 2 reaches 3, and the move by 3 below reaches 6.
    Table.MoveBy(2);
    TBookmark third = Table.GetBookmark();
    Table.MoveBy(3);
    TBookmark sixth = Table.GetBookmark();
    Table.First();
    Table.GotoBookmark(third);
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(Table.CompareBookmarks(third, sixth), -1);
    EXPECT_EQ(Table.CompareBookmarks(sixth, third), 1);
    EXPECT_EQ(Table.CompareBookmarks(third, third), 0);
    EXPECT_EQ(Table.CompareBookmarks(nullptr, nullptr), 0);
    // A null bookmark sorts after a real one, and two nulls are equal.
    EXPECT_EQ(Table.CompareBookmarks(third, nullptr), -1);
    EXPECT_EQ(Table.CompareBookmarks(nullptr, third), 1);
    EXPECT_TRUE(Table.BookmarkValid(third));
    EXPECT_FALSE(Table.BookmarkValid(nullptr));

    // The string form carries the bookmark as a value; only the two pointer bookmarks are handed
    // to FreeBookmark.
    const TBookmarkStr mark = Table.GetBookmarkStr();
    Table.Last();
    Table.SetBookmarkStr(mark);
    EXPECT_EQ(Id(), 3);
    EXPECT_THROW(Table.SetBookmarkStr("x"), EDatabaseError);  // not a bookmark of this dataset

    // Record 3 is current, so this deletes the one that the third bookmark points at.
    Table.Delete();
    EXPECT_FALSE(Table.BookmarkValid(third));
    EXPECT_THROW(Table.GotoBookmark(third), EDatabaseError);
    Table.First();
    EXPECT_EQ(Id(), 1);
    // A bookmark still has to be freed after its record is gone.
    Table.FreeBookmark(third);
    Table.FreeBookmark(sixth);

    // No bookmark while inserting or on an empty table.
    Table.Insert();
    EXPECT_EQ(Table.GetBookmark(), nullptr);
    Table.Cancel();
}

TEST_F(SearchTest, LocateOptions) {
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int expectedId;  // 0: not found
    };
    // Without the partial key option the whole text must match, so "Row" finds nothing; with it
    // the first record in order wins. Values are converted to the field's type, so "6" finds ID 6.
    // With several fields every one must match: area A with ID 4 fails because record 4 is in area
    // B.
    const std::vector<Case> cases = {
        {"Name", Variant("Row 5"), {}, 5},
        {"Name", Variant("row 5"), {}, 0},
        {"Name", Variant("row 5"), {loCaseInsensitive}, 5},
        {"Name", Variant("Row"), {}, 0},
        {"Name", Variant("Row"), {loPartialKey}, 1},
        {"Name", Variant("ROW 7"), {loPartialKey, loCaseInsensitive}, 7},
        {"ID", Variant(6), {}, 6},
        {"ID", Variant("6"), {}, 6},
        {"Amount", Variant(4.5), {}, 3},
        {"Area;ID", Variant::ArrayOf({Variant("B"), Variant(4)}), {}, 4},
        {"Area;ID", Variant::ArrayOf({Variant("A"), Variant(4)}), {}, 0},
        {"ID", Null(), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields + std::string(" ") + (c.values.IsArray() ? "[...]" : VarToStr(c.values)));
        // Each case starts on record 2, so a miss can be told from a move. The partial "Row" still
        // finds record 1, which shows that the search does not start at the current record.
        Table.SetRecNo(2);
        const bool found = Table.Locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expectedId != 0);
        EXPECT_EQ(Id(), found ? c.expectedId : 2);  // a miss does not move
    }
    EXPECT_THROW(Table.Locate("Nope", Variant(1), {}), EDatabaseError);
}

TEST_F(SearchTest, LookupAnswersValuesWithoutMoving) {
    Table.SetRecNo(4);
    EXPECT_EQ(VarToStr(Table.Lookup("ID", Variant(7), "Name")), "Row 7");
    // Several result fields come back as an array in the order asked for, a single one as a plain
    // value.
    const Variant both = Table.Lookup("Name", Variant("Row 2"), "ID;Area");
    ASSERT_TRUE(both.IsArray());
    EXPECT_EQ(both[0].AsInteger(), 2);
    EXPECT_EQ(both[1].AsString(), "B");
    EXPECT_TRUE(VarIsNull(Table.Lookup("ID", Variant(99), "Name")));
    EXPECT_EQ(Id(), 4);
    // A step onward reaches 5, so the lookup did not disturb the reading position behind the
    // current record either.
    Table.Next();
    EXPECT_EQ(Id(), 5);
}

TEST_F(SearchTest, OnFilterRecordHidesRecordsWhileFiltered) {
    // While the handler runs, the dataset is in its filter state and its fields answer for the
    // record being judged, not for the current one.
    Table.SetOnFilterRecord([](TDataSet* ds, bool& accept) {
        EXPECT_EQ(ds->GetState(), dsFilter);
        accept = ds->FieldByName("Area")->GetAsString() == "A";
    });
    EXPECT_EQ(Table.GetRecordCount(), 8);  // not yet filtered
    Table.SetFiltered(true);
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(IdsForward(Table), (std::vector<int>{1, 3, 5, 7}));
    EXPECT_EQ(Table.GetRecordCount(), 4);
    Table.Last();
    // Record numbers count only visible records: ID 7 is the fourth of 1, 3, 5 and 7.
    EXPECT_EQ(Table.GetRecNo(), 4);
    Table.Prior();
    EXPECT_EQ(Id(), 5);
    // An edit that takes the record out of the filter moves the dataset on.
    Table.Edit();
    Table.FieldByName("Area")->SetAsString("B");
    Table.Post();
    EXPECT_EQ(Table.GetRecordCount(), 3);
    EXPECT_NE(Id(), 5);
    // A new handler takes effect at once, with no need to switch filtering off and on.
    Table.SetOnFilterRecord([](TDataSet* ds, bool& accept) { accept = ds->FieldByName("ID")->GetAsInteger() > 6; });
    EXPECT_EQ(IdsForward(Table), (std::vector<int>{7, 8}));
    Table.SetFiltered(false);
    EXPECT_EQ(Table.GetRecordCount(), 8);
}

TEST_F(SearchTest, FindUsesTheFilterTextWithoutFilteringTheDataSet) {
    // Setting the text alone hides nothing; the find methods below use it to step between matching
    // records.
    Table.SetFilter("Area='B'");
    EXPECT_TRUE(Table.FindFirst());
    EXPECT_EQ(Id(), 2);
    EXPECT_TRUE(Table.FindNext());
    EXPECT_EQ(Id(), 4);
    EXPECT_TRUE(Table.FindLast());
    EXPECT_EQ(Id(), 8);
    // Record 8 is the last match, so the search fails, clears the found flag and leaves the
    // dataset where it was.
    EXPECT_FALSE(Table.FindNext());
    EXPECT_FALSE(Table.GetFound());
    EXPECT_EQ(Id(), 8);
    EXPECT_TRUE(Table.FindPrior());
    EXPECT_EQ(Id(), 6);
    EXPECT_FALSE(Table.GetFiltered());
    Table.First();
    EXPECT_EQ(Table.GetRecordCount(), 8);
    // The star matches any ending and case is ignored by the option set next. Only "Row 1" fits,
    // as the names stop at "Row 8".
    Table.SetFilter("Name='row 1*'");
    Table.SetFilterOptions({foCaseInsensitive});
    Table.SetFiltered(true);
    EXPECT_EQ(IdsForward(Table), (std::vector<int>{1}));
}

TEST_F(SearchTest, DetailFollowsItsMaster) {
    TMemDataSet detail(nullptr);
    detail.SetName("Detail");
    detail.DefineField("Area", ftString, 5);
    detail.DefineField("Activity", ftString, 30);
    detail.Open();
    for (const char* row : {"A:run", "B:paint", "A:jump", "C:sing", "B:glue"}) {
        // The letter before the colon is the area; the activity starts at position 2.
        const std::string text(row);
        detail.AppendRecord({Variant(text.substr(0, 1)), Variant(text.substr(2))});
    }
    // Walks the detail from its first record, so each call moves it to its end.
    auto activities = [&] {
        std::vector<std::string> names;
        for (detail.First(); !detail.GetEof(); detail.Next())
            names.push_back(detail.FieldByName("Activity")->GetAsString());
        return names;
    };
    TDataSource masterSource(nullptr);
    masterSource.SetDataSet(&Table);
    detail.SetDetailFields("Area");
    detail.SetMasterSource(&masterSource);
    EXPECT_EQ(activities().size(), 5u);  // no master fields: every record
    detail.SetMasterFields("Area");
    EXPECT_EQ(activities(), (std::vector<std::string>{"run", "jump"}));
    // The master goes from area A to area B. The field is read before the next walk, to show that
    // the detail already stands on its first matching record.
    Table.Next();
    EXPECT_EQ(detail.FieldByName("Activity")->GetAsString(), "paint");
    EXPECT_EQ(activities(), (std::vector<std::string>{"paint", "glue"}));
    // Changing the linked field of the master moves the detail at once.
    Table.Edit();
    // No post is needed: the detail follows the value in the edit buffer, and Cancel brings area B
    // back.
    Table.FieldByName("Area")->SetAsString("C");
    EXPECT_EQ(activities(), (std::vector<std::string>{"sing"}));
    Table.Cancel();
    EXPECT_EQ(activities(), (std::vector<std::string>{"paint", "glue"}));
    // Closing the master shows the detail unranged again.
    Table.Close();
    EXPECT_EQ(activities().size(), 5u);
    // A master/detail loop is refused.
    TDataSource detailSource(nullptr);
    detailSource.SetDataSet(&detail);
    TMemDataSet third(nullptr);
    // Builds a chain in which third follows detail and detail follows Table. Linking Table to
    // third would close the ring.
    third.SetMasterSource(&detailSource);
    TDataSource thirdSource(nullptr);
    thirdSource.SetDataSet(&third);
    // The name appears at the start of the expected message, so it has to be set first.
    Table.SetName("Master");
    try {
        Table.SetMasterSource(&thirdSource);
        ADD_FAILURE() << "circular link accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Master: Circular datalinks are not allowed");
    }
    // This source is the detail's own master source, so the assignment would make the detail its
    // own master.
    EXPECT_THROW(masterSource.SetDataSet(&detail), EDatabaseError);
    detail.Close();
}

}  // namespace
