// The dataset component over a vector cursor: buffers, bookmarks, navigation, editing and result codes, field
// conversions, calculated fields, the record filter handler and data link notifications.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/components/OAKEngineError.h"
#include "db/components/tests/OAKVectorCursor.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Writes down every notification as a short word in the order it arrives, so a test can compare a
// whole sequence, for example "check,scrolled 1".
class TLogLink : public TDataLink {
public:
    std::vector<std::string> Log;
    // Joins the entries with commas and empties the log, so each call answers only what happened
    // since the one before.
    std::string Take() {
        std::string s;
        for (const std::string& e : Log) s += (s.empty() ? "" : ",") + e;
        Log.clear();
        return s;
    }

protected:
    void ActiveChanged() override { Log.push_back(GetActive() ? "active" : "inactive"); }
    void DataSetChanged() override { Log.push_back("changed"); }
    void DataSetScrolled(int distance) override { Log.push_back("scrolled " + std::to_string(distance)); }
    void EditingChanged() override { Log.push_back(GetEditing() ? "editing" : "not editing"); }
    // A null field means the record as a whole, logged as "record"; a change of one field is
    // logged with its name, as in "record Activity".
    void RecordChanged(TField* field) override { Log.push_back(field ? "record " + field->GetFieldName() : "record"); }
    void UpdateData() override { Log.push_back("update"); }
    void CheckBrowseMode() override { Log.push_back("check"); }
};

// Binding is declared before Data, so it exists when the dataset is built and outlives it. The
// seven columns cover the narrow, wide, date and time types; tests that use column numbers count
// from 0, which makes Day column 2.
class OAKDataSetTest : public ::testing::Test {
protected:
    TOAKFakeBinding Binding;
    TOAKVectorDataSet Data{{{"Activity", aftString, 40},
                            {"Area", aftString, 2},
                            {"Day", aftDate, 0},
                            {"Start", aftTime, 0},
                            {"Stamp", aftDateTime, 0},
                            {"Level", aftByte, 0},
                            {"Title", aftWideString, 5}}};

    // Leaves the columns it is not given untouched, and the dataset in browse state after the
    // post.
    void AddRow(const std::string& activity, const std::string& area) {
        Data.Append();
        Data.FieldByName("Activity")->SetAsString(activity);
        Data.FieldByName("Area")->SetAsString(area);
        Data.Post();
    }
    // Walks the dataset from first to last, so it lists what a user would see, with an active
    // filter applied. It moves the current record to the end; a test that depends on a position
    // must navigate again afterwards.
    std::string Activities() {
        std::string s;
        Data.First();
        while (!Data.GetEof()) {
            s += (s.empty() ? "" : ",") + Data.FieldByName("Activity")->GetAsString();
            Data.Next();
        }
        return s;
    }
    // Answers 0 when nothing is raised. Exceptions other than the engine's error are let through
    // and fail the test.
    int32_t EngineCodeOf(const std::function<void()>& action) {
        try {
            action();
        } catch (const EOAKEngineError& e) {
            return e.GetErrorCode();
        }
        return 0;
    }
};

}  // namespace

TEST_F(OAKDataSetTest, PropertiesAndOpeningRules) {
    EXPECT_EQ(Data.GetCurrentVersion(), "5.02 ");
    Data.SetDatabaseName("memory");
    // The database name "memory" alone switches the property on. Switching it off again leaves the
    // name as it was, which is why the test blanks the name itself.
    EXPECT_TRUE(Data.GetInMemory());
    Data.SetInMemory(false);
    EXPECT_EQ(Data.GetDatabaseName(), "memory");
    Data.SetDatabaseName("");
    try {
        Data.Open();
        FAIL() << "opened without a database name";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("DatabaseName property is blank"), std::string::npos);
    }
    // The failed open must leave the dataset closed, so that it can be opened as soon as a name is
    // set.
    EXPECT_FALSE(Data.GetActive());
    Data.SetDatabaseName("Vector");
    Data.Open();
    // The database counts the datasets that hold it: one while this dataset is open, none after
    // the close.
    EXPECT_EQ(Binding.Database.DataSets, 1);
    EXPECT_TRUE(Data.IsEmpty());
    Data.Close();
    EXPECT_EQ(Binding.Database.DataSets, 0);
}

TEST_F(OAKDataSetTest, NavigatesEditsAndCountsRecords) {
    Data.Open();
    for (const char* name : {"Sand play", "Story time", "Leaf prints"}) AddRow(name, "CD");
    EXPECT_EQ(Activities(), "Sand play,Story time,Leaf prints");
    EXPECT_EQ(Data.GetRecordCount(), 3);

    Data.First();
    Data.Next();
    // Record numbers start at 1, so one step from the first record gives 2.
    EXPECT_EQ(Data.GetRecNo(), 2);
    Data.Edit();
    Data.FieldByName("Activity")->SetAsString("Story sack");
    Data.Post();
    EXPECT_EQ(Data.FieldByName("Activity")->GetAsString(), "Story sack");
    Data.Edit();
    Data.FieldByName("Activity")->SetAsString("Lost");
    Data.Cancel();
    EXPECT_EQ(Data.FieldByName("Activity")->GetAsString(), "Story sack");

    Data.Insert();
    // A record being inserted has no number yet. The cancel that follows returns to "Story sack",
    // the record the delete then removes.
    EXPECT_EQ(Data.GetRecNo(), -1);
    Data.Cancel();

    Data.Delete();
    EXPECT_EQ(Activities(), "Sand play,Leaf prints");
    // Numbers follow the current order, not the order of insertion: "Leaf prints" was number 3 and
    // has moved up to 2 after the delete.
    Data.SetRecNo(2);
    EXPECT_EQ(Data.FieldByName("Activity")->GetAsString(), "Leaf prints");

    // Closing in the middle of an edit cancels it in the cursor first.
    Data.Edit();
    Data.Close();
    Data.Open();
    EXPECT_EQ(Activities(), "Sand play,Leaf prints");
}

// Four rounds over three rows. "Sand play" is posted, "Story time" cancelled, "Leaf prints"
// posted; then the walk wraps round and "Sand play" is posted a second time, which is why it ends
// with "(changed)" twice.
TEST_F(OAKDataSetTest, OldValuesAreTheEditedRecordsOwnAndEndWithTheEdit) {
    Data.Open();
    for (const char* name : {"Sand play", "Story time", "Leaf prints"}) AddRow(name, "CD");
    TField* activity = Data.FieldByName("Activity");
    Data.First();
    // Each edit ends by a post or a cancel, and the next one is of another record.
    const bool posts[] = {true, false, true, true};
    for (const bool post : posts) {
        const std::string before = activity->GetAsString();
        // Outside an edit there is no old value, whether no edit has taken place yet or one of
        // another record has just ended.
        EXPECT_TRUE(activity->GetOldValue().IsNull()) << before;
        Data.Edit();
        activity->SetAsString(before + " (changed)");
        // The old value is that of this record at the start of this edit. In the last round it
        // already contains the first "(changed)".
        EXPECT_EQ(activity->GetOldValue().AsString(), before);
        if (post)
            Data.Post();
        else
            Data.Cancel();
        EXPECT_TRUE(activity->GetOldValue().IsNull()) << before;
        Data.Next();
        // Stepping past the last row only sets the end flag, so the next round has to start from
        // the first row explicitly.
        if (Data.GetEof()) Data.First();
    }
    EXPECT_EQ(Activities(), "Sand play (changed) (changed),Story time,Leaf prints (changed)");
    // Closing while editing ends the old values with the edit.
    Data.Edit();
    Data.Close();
    Data.Open();
    EXPECT_TRUE(Data.FieldByName("Activity")->GetOldValue().IsNull());
}

TEST_F(OAKDataSetTest, BookmarksAreCheckedByRereadingAndOrderedByRecordNumber) {
    Data.Open();
    for (const char* name : {"A", "B", "C"}) AddRow(name, "PD");
    Data.First();
    TBookmark first = Data.GetBookmark();
    Data.Last();
    TBookmark last = Data.GetBookmark();
    EXPECT_EQ(Data.GetBookmarkSize(), 7);
    EXPECT_EQ(Data.CompareBookmarks(first, last), -1);
    EXPECT_EQ(Data.CompareBookmarks(last, first), 1);
    EXPECT_EQ(Data.CompareBookmarks(first, first), 0);
    // Two null bookmarks are equal, and a null one sorts after a real one, so the result is -1
    // with null on the right and 1 with null on the left.
    EXPECT_EQ(Data.CompareBookmarks(nullptr, nullptr), 0);
    EXPECT_EQ(Data.CompareBookmarks(first, nullptr), -1);
    EXPECT_EQ(Data.CompareBookmarks(nullptr, first), 1);

    Data.GotoBookmark(first);
    EXPECT_EQ(Data.FieldByName("Activity")->GetAsString(), "A");
    EXPECT_TRUE(Data.BookmarkValid(first));
    Data.Delete();
    // Only the deleted record's bookmark becomes invalid. The one for "C" stays valid although its
    // record has moved up from third to second place.
    EXPECT_FALSE(Data.BookmarkValid(first));
    EXPECT_TRUE(Data.BookmarkValid(last));
    // A bookmark belongs to the caller and has to be freed even when its record no longer exists.
    Data.FreeBookmark(first);
    Data.FreeBookmark(last);
}

TEST_F(OAKDataSetTest, DatesTimesAndNarrowTypesConvertBothWays) {
    Data.Open();
    Data.Append();
    const TDateTime day = EncodeDate(2026, 12, 12);
    // The last millisecond of a day: 23 * 3600000 + 59 * 60000 + 59 * 1000 + 999 = 86399999, the
    // largest time of day in milliseconds.
    const TDateTime start = EncodeTime(23, 59, 59, 999);
    const TDateTime stamp = EncodeDateTime(2024, 2, 29, 8, 30, 15, 250);
    Data.FieldByName("Day")->SetAsDateTime(day);
    Data.FieldByName("Start")->SetAsDateTime(start);
    Data.FieldByName("Stamp")->SetAsDateTime(stamp);
    // Lies above 127, so a byte treated as signed on the way would read back as -56.
    Data.FieldByName("Level")->SetAsInteger(200);
    Data.FieldByName("Title")->SetAsString("Autumn walk");
    Data.Post();
    // Closing and reopening makes the checks below read from the stored record, not from the
    // buffer that was edited.
    Data.Close();
    Data.Open();

    EXPECT_EQ(Data.FieldByName("Day")->GetAsDateTime(), day);
    int32_t milliseconds = 0;
    // GetData answers the native form of a time field, a 32-bit count of milliseconds, which is
    // compared exactly without passing through a floating-point date.
    ASSERT_TRUE(Data.FieldByName("Start")->GetData(&milliseconds));
    EXPECT_EQ(milliseconds, 86399999);
    // A date-time counts in days, so 1e-8 is 0.864 milliseconds: rounding is allowed, but the loss
    // of a whole millisecond is not.
    EXPECT_NEAR(Data.FieldByName("Stamp")->GetAsDateTime(), stamp, 1e-8);
    EXPECT_EQ(Data.FieldByName("Level")->GetAsInteger(), 200);
    // A wide text longer than the field is cut to the field's size.
    EXPECT_EQ(Data.FieldByName("Title")->GetAsString(), "Autum");
    // The engine holds the date as its own day number.
    TOAKVariant engineDay;
    Data.GetFieldValue(2, engineDay, false);
    EXPECT_EQ(engineDay.GetAsEngineDate(), DateTimeToEngineDate(day));
}

TEST_F(OAKDataSetTest, CursorResultCodesBecomeEngineErrors) {
    Data.Open();
    AddRow("Kept", "CL");

    // NextResult makes one cursor operation fail with the given code and is then used up, so every
    // refusal in these tests is set just before the call that should meet it.
    Data.Vector()->NextResult = crRecordLocked;
    EXPECT_EQ(EngineCodeOf([&] { Data.Edit(); }), crRecordLocked);
    EXPECT_EQ(Data.GetState(), dsBrowse);

    Data.Append();
    Data.FieldByName("Activity")->SetAsString("Refused");
    Data.Vector()->NextResult = crTableLocked;
    try {
        Data.Post();
        FAIL() << "a refused insert was reported as posted";
    } catch (const EOAKEngineError& e) {
        EXPECT_EQ(std::string(e.GetMessage()), "Oak Engine Error # -13 Table is locked");
    }
    // The refused post keeps the dataset in insert state with the record pending, so a user could
    // try again. Here it is cancelled, and "Refused" never reaches the table.
    EXPECT_EQ(Data.GetState(), dsInsert);
    Data.Cancel();

    Data.Vector()->NextResult = crDeleteModified;
    // A refused delete leaves the row in place, which the listing after it confirms.
    EXPECT_EQ(EngineCodeOf([&] { Data.Delete(); }), crDeleteModified);
    EXPECT_EQ(Activities(), "Kept");
}

// AddRecordBuffer is called three times in one insert: refused by a lock, failed in the add
// itself, then successful. The two failures differ in type: the lock gives the engine's error with
// its code, the failed add a plain database error.
TEST_F(OAKDataSetTest, AddingARecordReportsEveryRefusal) {
    Data.Open();
    Data.Append();
    Data.FieldByName("Activity")->SetAsString("Added");
    Data.Vector()->NextResult = crTableLocked;
    EXPECT_EQ(EngineCodeOf([&] { Data.AddRecordBuffer(true); }), crTableLocked);
    Data.Vector()->NextResult = crAddFailed;
    try {
        Data.AddRecordBuffer(true);
        // The engine's error is caught first, so it cannot slip through as the database error that
        // the second handler expects.
        FAIL() << "a failed add was reported as added";
    } catch (const EOAKEngineError&) {
        FAIL() << "a failed add is the framework's database error";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(std::string(e.GetMessage()).find("Error adding record"), std::string::npos);
    }
    Data.AddRecordBuffer(true);
    // The add has stored the record while the insert was still open. The cancel drops only the
    // pending insert, so exactly one "Added" remains.
    Data.Cancel();
    EXPECT_EQ(Activities(), "Added");
}

TEST_F(OAKDataSetTest, CalculatedFieldsAndTheRecordFilterHandler) {
    // The fields are created by hand before Open because the calculated one has no column in the
    // cursor to be built from. Each belongs to the dataset, which frees it.
    auto* activity = new TStringField(&Data);
    activity->SetFieldName("Activity");
    activity->SetSize(40);
    activity->SetDataSet(&Data);
    auto* area = new TStringField(&Data);
    area->SetFieldName("Area");
    area->SetSize(2);
    area->SetDataSet(&Data);
    auto* label = new TStringField(&Data);
    label->SetFieldName("Label");
    label->SetSize(50);
    label->SetFieldKind(fkCalculated);
    label->SetDataSet(&Data);
    // Runs for the record being read, so the area and activity seen by the handler are those of
    // that record and not of the one last shown.
    Data.SetOnCalcFields([&](TDataSet*) { label->SetAsString(area->GetAsString() + ": " + activity->GetAsString()); });
    Data.Open();
    AddRow("Sand play", "PD");
    AddRow("Story time", "CL");
    AddRow("Leaf prints", "PD");
    Data.First();
    EXPECT_EQ(label->GetAsString(), "PD: Sand play");

    // The handler rejects "Story time", the only row whose area is not "PD". Setting it has no
    // visible effect until Filtered is switched on.
    Data.SetOnFilterRecord([&](TDataSet*, bool& accept) { accept = area->GetAsString() == "PD"; });
    Data.SetFiltered(true);
    EXPECT_EQ(Activities(), "Sand play,Leaf prints");
    Data.Last();
    EXPECT_EQ(label->GetAsString(), "PD: Leaf prints");
    // A new handler on the open dataset takes effect at once.
    Data.SetOnFilterRecord([&](TDataSet*, bool& accept) { accept = area->GetAsString() == "CL"; });
    EXPECT_EQ(activity->GetAsString(), "Story time") << "the refilter runs with the new handler";
    EXPECT_EQ(Activities(), "Story time");
    // Switching the filter off brings back all rows while the handler stays assigned.
    Data.SetFiltered(false);
    EXPECT_EQ(Activities(), "Sand play,Story time,Leaf prints");
}

TEST_F(OAKDataSetTest, LocateMovesAndLookupDoesNot) {
    Data.Open();
    AddRow("Sand play", "PD");
    AddRow("Story time", "CL");
    Data.First();
    EXPECT_TRUE(Data.Locate("Activity", Variant("Story time"), TLocateOptions()));
    EXPECT_EQ(Data.FieldByName("Area")->GetAsString(), "CL");
    Data.First();
    // The value comes from "Story time" while the dataset stays on "Sand play". The Next below
    // shows that the position in the cursor is unmoved too: it steps to "Story time" and not past
    // the end.
    EXPECT_EQ(VarToStr(Data.Lookup("Activity", Variant("Story time"), "Area")), "CL");
    // A key that is not found answers Null and raises nothing.
    EXPECT_TRUE(VarIsNull(Data.Lookup("Activity", Variant("Painting"), "Area")));
    EXPECT_EQ(Data.FieldByName("Activity")->GetAsString(), "Sand play");
    Data.Next();
    EXPECT_EQ(Data.FieldByName("Activity")->GetAsString(), "Story time");
    EXPECT_FALSE(Data.Locate("Activity", Variant("Painting"), TLocateOptions()));
}

TEST_F(OAKDataSetTest, DataLinkHearsOpenScrollEditPostCancelAndClose) {
    TDataSource source(nullptr);
    TLogLink link;
    source.SetDataSet(&Data);
    link.SetDataSource(&source);
    Data.Open();
    AddRow("One", "PD");
    AddRow("Two", "PD");
    Data.First();
    // Throws away what opening, filling and moving to the first row have logged, so the sequences
    // below start from an empty log.
    link.Take();

    Data.Close();
    EXPECT_EQ(link.Take(), "inactive");
    Data.Open();
    EXPECT_EQ(link.Take(), "active");
    Data.Next();
    // "check" comes before the move, which gives the link the chance to settle a pending edit
    // while the old record is still current.
    EXPECT_EQ(link.Take(), "check,scrolled 1");
    Data.Edit();
    EXPECT_EQ(link.Take(), "check,editing,record");
    Data.FieldByName("Activity")->SetAsString("Deux");
    EXPECT_EQ(link.Take(), "record Activity");
    Data.Post();
    // "update" comes first, so an attached control can still write its value into the record
    // before it is posted. The cancel further down has no "update", as those values are to be
    // dropped.
    EXPECT_EQ(link.Take(), "update,check,not editing,changed");
    Data.Edit();
    Data.FieldByName("Activity")->SetAsString("Zwei");
    // Discards the entries of the edit and the field change, whose order has been checked above.
    link.Take();
    Data.Cancel();
    EXPECT_EQ(link.Take(), "check,not editing,changed");
    EXPECT_EQ(Data.FieldByName("Activity")->GetAsString(), "Deux");
    Data.Close();
    EXPECT_EQ(link.Take(), "inactive");
    link.SetDataSource(nullptr);
}

// The runner is shared by the whole process, so the one found here is kept and put back at the
// end. With no runner installed the statement raises a database error and the database is not
// held.
TEST_F(OAKDataSetTest, StatementsRunThroughTheInstalledRunnerWithTheDatabaseHeld) {
    // An earlier test of this process may have started the session unit, which installs the query's runner.
    TOAKStatementRunner installed = SetOAKStatementRunner(nullptr);
    EXPECT_THROW(Data.PSExecuteStatement("DELETE FROM Topic", nullptr), EDatabaseError);
    EXPECT_EQ(Binding.Database.DataSets, 0);
    // Starts at -1, a count that cannot occur, so a runner that was never called is told apart
    // from one that ran without the database being held.
    int held = -1;
    SetOAKStatementRunner([&](TOAKDataSet& dataSet, const AnsiString& sql, TParams*) {
        // Read inside the runner, since the count is back at 0 by the time the caller can look.
        held = Binding.Database.DataSets;
        EXPECT_EQ(&dataSet, &Data);
        EXPECT_EQ(sql, "DELETE FROM Topic");
        return 3;
    });
    // The runner's return value is passed on unchanged as the result of the statement.
    EXPECT_EQ(Data.PSExecuteStatement("DELETE FROM Topic", nullptr), 3);
    EXPECT_EQ(held, 1);
    // The database is given back after the statement.
    EXPECT_EQ(Binding.Database.DataSets, 0);
    EXPECT_FALSE(Data.GetDBFlag(dbfProvider));
    SetOAKStatementRunner(std::move(installed));
}

TEST(OAKDataSetWidthTest, TextsOfEveryWidthReadBackWhole) {
    // Widths about the point where a value is read through the heap rather than the stack.
    const int32_t widths[] = {1, 255, 256, 257, 1000};
    TOAKFakeBinding binding;
    TOAKVectorDataSet data{{{"S1", aftString, widths[0]},
                            {"S255", aftString, widths[1]},
                            {"S256", aftString, widths[2]},
                            {"S257", aftString, widths[3]},
                            {"S1000", aftString, widths[4]},
                            {"W300", aftWideString, 300}}};
    data.Open();
    data.Append();
    // The letters run through the alphabet again and again, so a text of 28 ends in "zab". A lost,
    // shifted or repeated stretch therefore shows up, which a text of one repeated letter would
    // hide.
    auto text = [](int32_t width) {
        std::string s;
        for (int32_t i = 0; i < width; ++i) s += static_cast<char>('a' + i % 26);
        return s;
    };
    // Field i has the width widths[i], so the first five columns must stay in the order of that
    // array. W300 comes after them and is handled by name.
    for (int32_t i = 0; i < 5; ++i) data.GetFields().GetField(i)->SetAsString(text(widths[i]));
    data.FieldByName("W300")->SetAsString(text(300));
    data.Post();
    data.Close();
    data.Open();
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(data.GetFields().GetField(i)->GetAsString(), text(widths[i])) << i;
    EXPECT_EQ(data.FieldByName("W300")->GetAsString(), text(300));
}

TEST(OAKDataSetWidthTest, TextsAreCutToTheFieldAndStoredAlikeWhateverWasThere) {
    // Fields as wide as their columns, about the stack/heap point, and one narrower than its column.
    struct TTextField {
        const char* Name;
        int32_t Size;
    };
    const TTextField textFields[] = {{"S1", 1}, {"S40", 40}, {"S300", 300}, {"Narrow", 5}};
    TOAKFakeBinding binding;
    TOAKVectorDataSet data{
        {{"S1", aftString, 1}, {"S40", aftString, 40}, {"S300", aftString, 300}, {"Narrow", aftString, 40}}};
    // Fields created before Open keep the size given here, which is how "Narrow" can hold 5
    // characters over a column of 40. Fields made by the dataset would take the column's width.
    for (const TTextField& f : textFields) {
        auto* field = new TStringField(&data);
        field->SetFieldName(f.Name);
        field->SetSize(f.Size);
        field->SetDataSet(&data);
    }
    // Runs through 26 consecutive characters from the given first one. Starting at 'b' or 'c' it
    // goes a little beyond 'z', to '{' or '|', which are still single bytes.
    auto text = [](int32_t length, char first) {
        std::string s;
        for (int32_t i = 0; i < length; ++i) s += static_cast<char>(first + i % 26);
        return s;
    };
    // Per row: what each field is given in turn, and what it reads back.
    struct TRow {
        std::function<std::vector<std::string>(int32_t size)> Written;
        std::function<std::string(int32_t size)> Read;
    };
    // In order: a text three characters too long, one that fits exactly, a text then emptied, a
    // long text overwritten by "c", and "c" alone. For S1 the first row writes "abcd" and reads
    // "a"; for Narrow it writes "abcdefgh" and reads "abcde". The last two rows must stay next to
    // each other, as their stored bytes are compared.
    const TRow rows[] = {
        {[&](int32_t size) { return std::vector<std::string>{text(size + 3, 'a')}; },
         [&](int32_t size) { return text(size, 'a'); }},
        {[&](int32_t size) { return std::vector<std::string>{text(size, 'b')}; },
         [&](int32_t size) { return text(size, 'b'); }},
        {[&](int32_t) {
             return std::vector<std::string>{"x", ""};
         },
         [&](int32_t) { return std::string(); }},
        {[&](int32_t size) {
             return std::vector<std::string>{text(size, 'c'), "c"};
         },
         [&](int32_t) { return std::string("c"); }},
        {[&](int32_t) { return std::vector<std::string>{"c"}; }, [&](int32_t) { return std::string("c"); }},
    };
    data.Open();
    // Records are appended in the order of the rows, so the reading loop below can step through
    // both side by side.
    for (const TRow& row : rows) {
        data.Append();
        for (const TTextField& f : textFields)
            for (const std::string& value : row.Written(f.Size)) data.FieldByName(f.Name)->SetAsString(value);
        data.Post();
    }
    data.Close();
    data.Open();
    // Limits the comparison to the column data; whatever the record buffer holds beyond it may
    // differ between records.
    const size_t columnBytes = static_cast<size_t>(data.GetCursor()->GetColumnDataEnd());
    std::vector<uint8_t> previous;
    for (const TRow& row : rows) {
        for (const TTextField& f : textFields) {
            TField* field = data.FieldByName(f.Name);
            const std::string wanted = row.Read(f.Size);
            EXPECT_EQ(field->GetAsString(), wanted) << f.Name;
            // An emptied text counts as null, so the third row is null in every field and the
            // others in none.
            EXPECT_EQ(field->GetIsNull(), wanted.empty()) << f.Name;
            // The native form ends with its terminator whatever the buffer held.
            std::vector<char> native(static_cast<size_t>(field->GetDataSize()), '?');
            if (field->GetData(native.data())) {
                EXPECT_EQ(std::string(native.data()), wanted) << f.Name;
            }
        }
        // A short text written over a long one is stored as the same bytes as the short text alone.
        std::vector<uint8_t> bytes(data.GetActiveRecord(), data.GetActiveRecord() + columnBytes);
        // The address picks out the fifth row, "c" alone; previous then holds the fourth, where
        // "c" replaced a long text. Leftover characters behind the terminator would make the two
        // differ.
        if (&row == &rows[4]) {
            EXPECT_EQ(bytes, previous);
        }
        // Done at the end of the round, after the comparison has used the bytes of the record
        // before.
        previous = std::move(bytes);
        data.Next();
    }
    // Native bytes without a terminator are taken no further than the field's own size.
    data.First();
    data.Edit();
    TField* narrow = data.FieldByName("Narrow");
    // Every byte is 'q', the terminator's place included, so only the field's size of 5 can end
    // the text.
    std::vector<char> unterminated(static_cast<size_t>(narrow->GetDataSize()), 'q');
    narrow->SetData(unterminated.data());
    EXPECT_EQ(narrow->GetAsString(), "qqqqq");
    // Drops the edit, so the raw bytes are never posted.
    data.Cancel();
}
