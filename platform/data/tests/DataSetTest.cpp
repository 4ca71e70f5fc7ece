/*
 * Takes an in-memory dataset through opening, moving, editing, posting, cancelling and deleting,
 * and through its errors and its calculated and lookup fields. Tests judge the outcome by the ID
 * of the current record, the dataset's state and the order in which event handlers ran. The
 * fixture does no more than name the table "People", a name that returns as the prefix of expected
 * error texts. Fields are defined before the table is opened, and FillRows does both when a test
 * wants ready rows.
 */
#include <gtest/gtest.h>

#include "platform/data/tests/DataFixture.h"

namespace {

class DataSetTest : public ::testing::Test {
protected:
    TMemDataSet Table{nullptr};
    void SetUp() override { Table.SetName("People"); }
    // Reads whichever record the dataset presents at the moment. While a link walks its window,
    // that is the row it has made active, not necessarily the current record.
    int Id() { return Table.FieldByName("ID")->GetAsInteger(); }
};

TEST_F(DataSetTest, OpenAndCloseRunEventsAndCreateDefaultFields) {
    std::vector<std::string> log;
    Table.SetBeforeOpen([&](TDataSet*) { log.push_back("BeforeOpen"); });
    Table.SetAfterOpen([&](TDataSet*) { log.push_back("AfterOpen"); });
    Table.SetBeforeClose([&](TDataSet*) { log.push_back("BeforeClose"); });
    Table.SetAfterClose([&](TDataSet*) { log.push_back("AfterClose"); });
    Table.DefineField("ID", ftInteger);
    Table.DefineField("Name", ftString, 10);
    Table.Open();
    EXPECT_TRUE(Table.GetActive());
    EXPECT_EQ(Table.GetFieldCount(), 2);
    // Being at both ends at once is how an empty dataset looks, so loops that run until Eof or Bof
    // do nothing on it.
    EXPECT_TRUE(Table.GetBof() && Table.GetEof() && Table.IsEmpty());
    EXPECT_EQ(Table.GetRecordCount(), 0);
    // Field names are matched without regard to case, and with no record to read from the value is
    // null.
    EXPECT_TRUE(Table.FieldByName("name")->GetIsNull());
    EXPECT_THROW(Table.CheckInactive(), EDatabaseError);
    Table.Close();
    // The fields were made by Open from the definitions, and Close removes them again.
    EXPECT_EQ(Table.GetFieldCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
    try {
        Table.FieldByName("Missing");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "People: Field 'Missing' not found");
    }
}

TEST_F(DataSetTest, NavigatesForwardBackwardAndByDistance) {
    FillRows(Table, 10);
    EXPECT_EQ(Table.GetRecordCount(), 10);
    EXPECT_TRUE(Table.GetBof());
    // Eof does not turn true on reaching row 10 but on the Next that finds nothing after it. That
    // is why the loop still collects 10 and leaves it current.
    EXPECT_EQ(IdsForward(Table), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(Table.GetEof());
    EXPECT_EQ(Id(), 10);
    Table.Next();
    EXPECT_EQ(Id(), 10);

    std::vector<int> back;
    Table.Last();
    EXPECT_TRUE(Table.GetEof());
    // Last sets Eof at once, whereas Bof waits for a Prior that fails on row 1, so the backward
    // loop collects 1 as well.
    while (!Table.GetBof()) {
        back.push_back(Id());
        Table.Prior();
    }
    EXPECT_EQ(back, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));

    Table.First();
    EXPECT_EQ(Table.MoveBy(3), 3);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(Table.GetRecNo(), 4);
    // MoveBy answers the distance really covered. From row 4 of 10 only 6 rows remain, so asking
    // for 100 gives 6, and asking for -100 from row 10 gives -9.
    EXPECT_EQ(Table.MoveBy(100), 6);
    EXPECT_TRUE(Table.GetEof());
    EXPECT_EQ(Table.MoveBy(-100), -9);
    EXPECT_TRUE(Table.GetBof());
    EXPECT_EQ(Id(), 1);
    Table.SetRecNo(7);
    EXPECT_EQ(Id(), 7);
}

TEST_F(DataSetTest, BufferRingShowsTheRightRowsWhenRowsOutnumberBuffers) {
    TDataSource source(nullptr);
    source.SetDataSet(&Table);
    TRecordingLink link;
    link.SetBufferCount(3);
    link.SetDataSource(&source);
    FillRows(Table, 12);

    // A grid reads each row of its window by making it active in turn.
    auto window = [&] {
        std::vector<int> ids;
        // Reading a row means making it active, so the previous active row is saved and put back
        // at the end. Without that, later calls of Id() would read the wrong record.
        const int active = link.GetActiveRecord();
        for (int row = 0; row < link.GetRecordCount(); ++row) {
            link.SetActiveRecord(row);
            ids.push_back(Id());
        }
        link.SetActiveRecord(active);
        return ids;
    };
    EXPECT_EQ(window(), (std::vector<int>{1, 2, 3}));
    // Three rules must hold at every step through the twelve rows: the active row lies within the
    // three buffers, the buffer at that row holds the current record, and the buffers hold
    // consecutive IDs. A window that slid without moving its active row correctly would break the
    // second.
    for (int expected = 1; expected <= 12; ++expected) {
        ASSERT_EQ(Id(), expected);
        const int row = link.GetActiveRecord();
        ASSERT_GE(row, 0);
        ASSERT_LT(row, 3);
        const std::vector<int> ids = window();
        ASSERT_EQ(ids[static_cast<size_t>(row)], expected);
        for (size_t k = 1; k < ids.size(); ++k) ASSERT_EQ(ids[k], ids[k - 1] + 1);
        Table.Next();
    }
    EXPECT_EQ(window(), (std::vector<int>{10, 11, 12}));
    // The Next after row 12 found nothing, so the current record is still 12 and five back is 7,
    // which lies outside the window of 10 to 12.
    Table.MoveBy(-5);
    EXPECT_EQ(Id(), 7);
    const std::vector<int> ids = window();
    EXPECT_EQ(ids[static_cast<size_t>(link.GetActiveRecord())], 7);

    // A grid that grows keeps its active record and fills the new rows.
    link.SetBufferCount(5);
    EXPECT_EQ(Id(), 7);
    EXPECT_EQ(window().size(), 5u);
    Table.Last();
    EXPECT_EQ(window(), (std::vector<int>{8, 9, 10, 11, 12}));
    // Shrinking must not lose the current record: with 12 active in the last of five rows, the
    // window keeps its lower end and becomes 11 and 12.
    link.SetBufferCount(2);
    EXPECT_EQ(Id(), 12);
    EXPECT_EQ(window(), (std::vector<int>{11, 12}));

    // Inserting shows the new row at the active place; posting keeps it there.
    link.SetBufferCount(3);
    Table.SetRecNo(6);
    const std::vector<int> before = window();
    const int row = link.GetActiveRecord();
    Table.Insert();
    Table.FieldByName("ID")->SetAsInteger(60);
    // The new record takes the active row and the window is rearranged around it. Cancelling must
    // bring back exactly the IDs seen before, which is why they were saved.
    EXPECT_EQ(link.GetActiveRecord(), row);
    EXPECT_EQ(window()[static_cast<size_t>(row)], 60);
    Table.Cancel();
    EXPECT_EQ(window(), before);
    Table.Insert();
    Table.FieldByName("ID")->SetAsInteger(60);
    Table.Post();
    EXPECT_EQ(Id(), 60);
    // Insert places the new record before the one that was current, so record 6 directly follows
    // 60.
    Table.Next();
    EXPECT_EQ(Id(), 6);
    Table.Append();
    Table.FieldByName("ID")->SetAsInteger(13);
    // The appended record already fills the last buffer before it is posted, and posting changes
    // nothing in the window.
    EXPECT_EQ(window(), (std::vector<int>{11, 12, 13}));
    Table.Post();
    EXPECT_EQ(window(), (std::vector<int>{11, 12, 13}));
    // Standing on the last record after a post is not yet Eof; it takes one more Next that finds
    // nothing.
    EXPECT_TRUE(Table.GetEof() == false);
    Table.Next();
    EXPECT_TRUE(Table.GetEof());
    link.SetDataSource(nullptr);
}

TEST_F(DataSetTest, InsertAppendEditPostCancelDeleteWithEvents) {
    FillRows(Table, 3);
    std::vector<std::string> log;
    // Builds a handler that logs a given event name. `name` is captured by value because the
    // parameter is gone by the time the handler runs, while `log` is shared by reference.
    auto record = [&](const char* name) { return [&log, name](TDataSet*) { log.push_back(name); }; };
    Table.SetBeforeInsert(record("BeforeInsert"));
    Table.SetAfterInsert(record("AfterInsert"));
    Table.SetBeforeEdit(record("BeforeEdit"));
    Table.SetAfterEdit(record("AfterEdit"));
    Table.SetBeforePost(record("BeforePost"));
    Table.SetAfterPost(record("AfterPost"));
    Table.SetBeforeCancel(record("BeforeCancel"));
    Table.SetAfterCancel(record("AfterCancel"));
    Table.SetBeforeDelete(record("BeforeDelete"));
    Table.SetAfterDelete(record("AfterDelete"));
    // Runs between BeforeInsert and AfterInsert, when fields can already be written. Defaults set
    // here do not mark the record as modified, as the check after Insert shows.
    Table.SetOnNewRecord([&](TDataSet* ds) {
        log.push_back("OnNewRecord");
        ds->FieldByName("Area")->SetAsString("N");
    });

    Table.Next();  // on 2
    Table.Insert();
    EXPECT_EQ(Table.GetState(), dsInsert);
    // A record that is not yet posted has no place in the table and reports -1.
    EXPECT_EQ(Table.GetRecNo(), -1);
    EXPECT_EQ(Table.FieldByName("Area")->GetAsString(), "N");
    EXPECT_FALSE(Table.GetModified());
    Table.FieldByName("ID")->SetAsInteger(99);
    EXPECT_TRUE(Table.GetModified());
    Table.Post();
    EXPECT_EQ(Id(), 99);
    Table.First();
    EXPECT_EQ(IdsForward(Table), (std::vector<int>{1, 99, 2, 3}));
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeInsert", "OnNewRecord", "AfterInsert", "BeforePost", "AfterPost"}));

    log.clear();
    // Append ignores the current position: 100 lands at the end, although the cursor stood on the
    // first record.
    Table.Append();
    Table.FieldByName("ID")->SetAsInteger(100);
    Table.Post();
    Table.First();
    EXPECT_EQ(IdsForward(Table), (std::vector<int>{1, 99, 2, 3, 100}));

    log.clear();
    Table.First();
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("Changed");
    // Empties the whole record, the ID included, and not just the field changed above. Cancel then
    // restores the stored values.
    Table.ClearFields();
    EXPECT_TRUE(Table.FieldByName("Name")->GetIsNull());
    EXPECT_TRUE(Table.FieldByName("ID")->GetIsNull());
    Table.Cancel();
    EXPECT_EQ(Table.FieldByName("Name")->GetAsString(), "Row 1");
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("Changed");
    // During an edit the old value is the one still stored, "Row 1". Once the record is posted
    // there is no edit to compare with, and it reads as null.
    EXPECT_EQ(VarToStr(Table.FieldByName("Name")->GetOldValue()), "Row 1");
    Table.Post();
    EXPECT_TRUE(VarIsNull(Table.FieldByName("Name")->GetOldValue()));
    // Reopening proves that the change reached the table's storage and was not merely left in a
    // record buffer.
    Table.Close();
    Table.Open();
    EXPECT_EQ(Table.FieldByName("Name")->GetAsString(), "Changed");
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel", "BeforeEdit",
                                             "AfterEdit", "BeforePost", "AfterPost"}));

    log.clear();
    Table.Next();  // on 99
    // The record after the deleted one moves into its place, so deleting 99 leaves 2 current. For
    // the last record there is none after it, and the one before, 3, becomes current without Eof
    // being set.
    Table.Delete();
    EXPECT_EQ(Id(), 2);
    Table.Last();
    Table.Delete();
    EXPECT_EQ(Id(), 3);
    EXPECT_TRUE(Table.GetEof() == false);
    EXPECT_EQ(Table.GetRecordCount(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeDelete", "AfterDelete", "BeforeDelete", "AfterDelete"}));

    // Inserting into an empty table, and cancelling an insert, leave the table consistent.
    while (!Table.IsEmpty()) Table.Delete();
    EXPECT_TRUE(Table.GetBof() && Table.GetEof());
    Table.Insert();
    Table.Cancel();
    EXPECT_TRUE(Table.IsEmpty());
    Table.Insert();
    Table.FieldByName("ID")->SetAsInteger(5);
    Table.Post();
    EXPECT_EQ(Table.GetRecordCount(), 1);
    EXPECT_EQ(Id(), 5);
}

TEST_F(DataSetTest, CheckBrowseModePostsModifiedRecordsAndCancelsUntouchedOnes) {
    FillRows(Table, 2);
    Table.Edit();
    Table.FieldByName("Name")->SetAsString("Moved");
    // Leaving a changed record posts it without an explicit Post.
    Table.Next();  // posts on the way
    Table.First();
    EXPECT_EQ(Table.FieldByName("Name")->GetAsString(), "Moved");
    Table.Insert();
    Table.Next();  // nothing typed: the new record is dropped
    EXPECT_EQ(Table.GetRecordCount(), 2);
    // The table's record of its internal calls ends with a cancel, so the blank record was dropped
    // and never posted.
    EXPECT_EQ(Table.Calls.back(), "InternalCancel");
}

TEST_F(DataSetTest, RefusalsRaiseTheFrameworkErrors) {
    struct Case {
        const char* name;
        std::function<void(TMemDataSet&)> action;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"write in browse", [](TMemDataSet& t) { t.FieldByName("ID")->SetAsInteger(1); },
         "People: Dataset not in edit or insert mode"},
        {"delete empty", [](TMemDataSet& t) { t.Delete(); },
         "People: Cannot perform this operation on an empty dataset"},
        {"required",
         [](TMemDataSet& t) {
             // Insert alone succeeds; the missing value is noticed by Post. ID is empty too, but
             // only Name was defined as required, so the message names it.
             t.Insert();
             t.Post();
         },
         "People: Field 'Name' must have a value"},
        {"read-only field",
         [](TMemDataSet& t) {
             t.FieldByName("ID")->SetReadOnly(true);
             // A read-only field does not stop the insert. The write to the field is what raises.
             t.Insert();
             t.FieldByName("ID")->SetAsInteger(3);
         },
         "People: Field 'ID' cannot be modified"},
        {"closed",
         [](TMemDataSet& t) {
             t.Close();
             t.First();
         },
         "People: Cannot perform this operation on a closed dataset"},
        {"read-only dataset",
         [](TMemDataSet& t) {
             t.SetReadOnly(true);
             t.Append();
         },
         "People: Cannot modify a read-only dataset"},
        {"clear fields in browse", [](TMemDataSet& t) { t.ClearFields(); },
         "People: Dataset not in edit or insert mode"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh, empty table for each case keeps one that closes the table or makes it read-only
        // from affecting the next. "delete empty" also relies on there being no rows.
        TMemDataSet table(nullptr);
        table.SetName("People");
        table.DefineField("ID", ftInteger);
        table.DefineField("Name", ftString, 10, true);
        table.Open();
        try {
            c.action(table);
            // Reached when the action did not raise. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(DataSetTest, PostErrorHandlerChoosesFailAbortOrRetry) {
    Table.DefineField("ID", ftInteger);
    Table.DefineField("Name", ftString, 10, true);
    Table.Open();
    Table.Insert();
    int calls = 0;
    // The handler answers through `action`. Its first call aborts, so Post raises EAbort and the
    // record stays in insert state with its data. Its second call supplies the missing Name and
    // asks for a retry, which succeeds without a third call.
    Table.SetOnPostError([&](TDataSet* ds, EDatabaseError&, TDataAction& action) {
        ++calls;
        if (calls == 1) {
            action = daAbort;
        } else {
            ds->FieldByName("Name")->SetAsString("mended");
            action = daRetry;
        }
    });
    EXPECT_THROW(Table.Post(), EAbort);
    EXPECT_EQ(Table.GetState(), dsInsert);
    Table.Post();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Table.FieldByName("Name")->GetAsString(), "mended");
}

TEST_F(DataSetTest, CalculatedFieldsFollowTheRecordAndItsEdits) {
    Table.DefineField("ID", ftInteger);
    Table.DefineField("Name", ftString, 20);
    // Fields are created by hand before Open so that calculated ones can stand beside those read
    // from the table. They are owned by the table, so the test does not delete them.
    auto* id = new TIntegerField(&Table);
    id->SetFieldName("ID");
    id->SetDataSet(&Table);
    auto* name = new TStringField(&Table);
    name->SetFieldName("Name");
    name->SetDataSet(&Table);
    auto* twice = new TIntegerField(&Table);
    twice->SetFieldName("Twice");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(&Table);
    auto* label = new TStringField(&Table);
    label->SetFieldName("Label");
    label->SetSize(30);
    label->SetCalculated(true);
    label->SetDataSet(&Table);
    int runs = 0;
    Table.SetOnCalcFields([&](TDataSet* ds) {
        ++runs;
        EXPECT_EQ(ds->GetState(), dsCalcFields);
        // Calculated fields can be written here because the dataset is in dsCalcFields state; the
        // same write while browsing raises, as checked below. With a null ID, "Twice" is left
        // without a value.
        if (!ds->FieldByName("ID")->GetIsNull()) twice->SetAsInteger(ds->FieldByName("ID")->GetAsInteger() * 2);
        label->SetAsString("#" + ds->FieldByName("ID")->GetAsString() + " " + ds->FieldByName("Name")->GetAsString());
    });
    Table.Open();
    // The sum is 37: 4 for the integer, 31 for the string of size 30, and one more for each of the
    // two. ID and Name are stored fields and add nothing.
    EXPECT_EQ(Table.GetCalcFieldsSize(), 4 + 1 + 31 + 1);
    Table.AppendRecord({Variant(3), Variant("three")});
    Table.AppendRecord({Variant(4), Variant("four")});
    Table.First();
    EXPECT_EQ(twice->GetAsInteger(), 6);
    EXPECT_EQ(label->GetAsString(), "#3 three");
    Table.Next();
    EXPECT_EQ(label->GetAsString(), "#4 four");
    EXPECT_THROW(twice->SetAsInteger(1), EDatabaseError);  // not while browsing
    Table.Edit();
    // Counting starts again so that the effect of a single field write can be measured: one write,
    // one recalculation, giving 10 * 2 = 20.
    runs = 0;
    id->SetAsInteger(10);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(twice->GetAsInteger(), 20);
    // With automatic calculation off, writing Name leaves the label at "#10 four". Post brings it
    // up to date.
    Table.SetAutoCalcFields(false);
    name->SetAsString("ten");
    EXPECT_EQ(label->GetAsString(), "#10 four");
    Table.Post();
    EXPECT_EQ(label->GetAsString(), "#10 ten");
    // The handler captures locals by reference, and the fixture's table outlives them, so it is
    // closed while they still exist.
    Table.Close();
}

TEST_F(DataSetTest, LookupFieldReadsAnotherDataSet) {
    TMemDataSet areas(nullptr);
    areas.DefineField("Code", ftString, 5);
    areas.DefineField("Title", ftString, 30);
    areas.Open();
    areas.AppendRecord({Variant("A"), Variant("Outdoors")});
    areas.AppendRecord({Variant("B"), Variant("Making")});

    const int areasRecNo = areas.GetRecNo();
    Table.DefineField("ID", ftInteger);
    Table.DefineField("Area", ftString, 5);
    // Persistent fields made from the definitions read while closed, then a lookup field.
    Table.GetFieldDefs()->Update();
    // Must hold before going on, because the loop below takes items 0 and 1.
    ASSERT_EQ(Table.GetFieldDefs()->GetCount(), 2);
    for (int i = 0; i < 2; ++i) Table.GetFieldDefs()->GetItem(i)->CreateField(&Table, &Table);
    auto* title = new TStringField(&Table);
    title->SetFieldName("AreaTitle");
    title->SetSize(30);
    title->SetFieldKind(fkLookup);
    title->SetDataSet(&Table);
    // The refused Open leaves the table closed, so the settings can be completed and Open called
    // again.
    EXPECT_THROW(Table.Open(), EDatabaseError);  // lookup settings incomplete
    EXPECT_FALSE(Table.GetActive());
    title->SetLookupDataSet(&areas);
    // The value of Area in this table is searched for in Code of `areas`, and the Title found
    // there becomes the field's value: "B" gives "Making". "Z" has no match and gives null.
    title->SetKeyFields("Area");
    title->SetLookupKeyFields("Code");
    title->SetLookupResultField("Title");
    Table.Open();
    Table.AppendRecord({Variant(1), Variant("B")});
    Table.AppendRecord({Variant(2), Variant("Z")});
    Table.First();
    EXPECT_EQ(title->GetAsString(), "Making");
    Table.Next();
    EXPECT_TRUE(title->GetIsNull());
    Table.Edit();
    // The lookup follows the edited key at once, before the record is posted.
    Table.FieldByName("Area")->SetAsString("A");
    EXPECT_EQ(title->GetAsString(), "Outdoors");
    Table.Post();
    EXPECT_EQ(areas.GetRecNo(), areasRecNo);  // the lookup table did not move
    // `areas` is destroyed before the fixture's table, whose lookup field reads from it, so the
    // table is closed first.
    Table.Close();
}

}  // namespace
