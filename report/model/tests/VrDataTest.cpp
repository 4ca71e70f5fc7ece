/*
 * Drives data views and their fields over in-memory tables looked up by name. The fixture
 * registers the test view class, empties the table store and builds "View1" on table "T". A test
 * then gives the table columns and rows, lets the view create fields from the columns, moves
 * through the rows and reads the current one through the fields. The store lies outside the
 * fixture and the helpers append to it, so it must be emptied between uses. The later tests cover
 * look-ahead, saving and replaying rows, master-detail set-up and malformed row bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrData.h"
#include "report/model/VrProj.h"
#include "testing/report/VrTestDataView.h"

namespace {
struct DataViews : ::testing::Test {
    TVeroProjectManager project{nullptr};
    TVrTestDataView* view = nullptr;

    void SetUp() override {
        RegisterVrTestDataView();
        VrClearTestTables();
        view = MakeView("View1", "T");
    }
    // The project is both owner and parent, so tests do not delete the view. The name matters too:
    // it prefixes the names of created fields and qualifies look-ups such as "View1.Topic".
    TVrTestDataView* MakeView(const char* name, const char* source) {
        auto* v = new TVrTestDataView(&project);
        v->SetName(name);
        v->SetParent(&project);
        v->SetSource(source);
        return v;
    }
    // A table of one column "Value" holding `rows`, with its field.
    TVeroDataField* OneColumn(TVPDataType type, std::vector<TVrTestCell> rows) {
        TVrTestTable& table = VrTestTable("T");
        table.Columns = VrTestColumns({{"Value", type}});
        for (TVrTestCell& cell : rows) table.Rows.push_back({cell});
        // The columns must be in place first, because the fields are made from them. First then
        // loads a row for the readers; with no rows it leaves the view at its end.
        view->CreateFields();
        view->First();
        return view->FieldByName("Value");
    }
    // A table of one integer column "N" with rows 1..count.
    void Numbers(int count) {
        // Unlike OneColumn this does not call First, so a test can act before the first row is
        // read. A count of 0 gives a table with a column and no rows.
        TVrTestTable& table = VrTestTable("T");
        table.Columns = VrTestColumns({{"N", dtInteger}});
        for (int i = 1; i <= count; ++i) table.Rows.push_back({TVrTestCell(IntToStr(i))});
        view->CreateFields();
    }
    int32_t N() { return view->FieldByName("N")->AsInteger(); }
};

// One row of the reader table. The field is loaded from cell, setup adjusts it, AsString must then
// equal text, and check tries the other readers.
struct ReaderCase {
    TVPDataType type;
    TVrTestCell cell;
    std::function<void(TVeroDataField*)> setup;
    const char* text;
    std::function<void(TVeroDataField*)> check;
};

// An unchecked cast: the case's data type must produce a field of class T, as dtBoolean does for
// TVeroBooleanField.
template <class T>
T* As(TVeroDataField* f) {
    return static_cast<T*>(f);
}

TEST_F(DataViews, FieldReadersDecodeEveryTypeAsTextAndNumbers) {
    const auto none = [](TVeroDataField*) {};
    const std::optional<AnsiString> null;
    const ReaderCase cases[] = {
        // Integers: NullText is shown and parsed; DisplayFormat; the row's text; plain decimal.
        {dtInteger,
         {null},
         [](TVeroDataField* f) { f->SetNullText("12"); },
         "12",
         [](TVeroDataField* f) {
             // NullText feeds the number readers as well as the text, yet the field still counts
             // as null and has no data to point at.
             EXPECT_EQ(f->AsInteger(), 12);
             EXPECT_TRUE(f->IsNull());
             EXPECT_EQ(f->AsBlob(), nullptr);
         }},
        {dtInteger,
         {"1234"},
         [](TVeroDataField* f) { As<TVeroFormattedField>(f)->SetDisplayFormat("#,##0"); },
         "1,234",
         [](TVeroDataField* f) { EXPECT_EQ(f->AsCurrency().Scaled(), 12340000); }},
        {dtInteger,
         {"7", "seven"},
         none,
         "seven",
         [](TVeroDataField* f) {
             // The second string of a cell is display text. It replaces what AsString shows, but
             // the number and the size still come from the stored value: 4 bytes, not the 5
             // letters of "seven".
             EXPECT_EQ(f->AsInteger(), 7);
             EXPECT_EQ(f->DataSize(), 4);
         }},
        {dtInteger, {"-5"}, none, "-5", [](TVeroDataField* f) { EXPECT_EQ(f->AsFloat(), -5); }},
        {dtInt64,
         {"5000000000"},
         none,
         "5000000000",
         [](TVeroDataField* f) {
             // 5000000000 - 4294967296 = 705032704. An Int64 wraps here, whereas the float cases
             // below are clamped.
             EXPECT_EQ(f->AsInteger(), 705032704);  // the low 32 bits
             // Currency is held in ten-thousandths, so 5000000000 becomes 5000000000 * 10000.
             EXPECT_EQ(f->AsCurrency().Scaled(), 50000000000000);
         }},
        // Booleans: own texts first, then the row's, then True/False; a null compares NullText.
        {dtBoolean, {"1"}, none, "True", [](TVeroDataField* f) { EXPECT_TRUE(f->AsBoolean()); }},
        {dtBoolean, {"1", "Yes"}, none, "Yes", none},
        {dtBoolean, {"1", "Yes"}, [](TVeroDataField* f) { As<TVeroBooleanField>(f)->SetTextTrue("Ja"); }, "Ja", none},
        {dtBoolean, {"0"}, none, "False", [](TVeroDataField* f) { EXPECT_FALSE(f->AsBoolean()); }},
        {dtBoolean,
         {null},
         [](TVeroDataField* f) {
             // A null boolean has no stored value, so it reads true when NullText equals the true
             // text. Both are set to "Ja" here to make them match.
             As<TVeroBooleanField>(f)->SetTextTrue("Ja");
             f->SetNullText("Ja");
         },
         "Ja",
         [](TVeroDataField* f) { EXPECT_TRUE(f->AsBoolean()); }},
        // Floats: general text or DisplayFormat; integer readers saturate instead of overflowing.
        {dtFloat,
         {"2.5"},
         none,
         "2.5",
         [](TVeroDataField* f) {
             EXPECT_EQ(f->AsInteger(), 2);
             EXPECT_EQ(f->AsCurrency().Scaled(), 25000);
             // A float takes ten bytes in the row, wider than an eight-byte double.
             EXPECT_EQ(f->DataSize(), 10);
         }},
        {dtFloat,
         {"2.5"},
         [](TVeroDataField* f) { As<TVeroFormattedField>(f)->SetDisplayFormat("0.00"); },
         "2.50",
         none},
        {dtFloat,
         {"1e300"},
         none,
         "1E300",
         [](TVeroDataField* f) {
             // 1e300 exceeds the range of all three targets. Converting such a double straight to
             // an integer is undefined in C++, so the readers must clamp to the limit instead.
             EXPECT_EQ(f->AsInteger(), std::numeric_limits<int32_t>::max());
             EXPECT_EQ(f->AsInt64(), std::numeric_limits<int64_t>::max());
             EXPECT_EQ(f->AsCurrency().Scaled(), std::numeric_limits<int64_t>::max());
         }},
        {dtFloat,
         {"-1e300"},
         none,
         "-1E300",
         [](TVeroDataField* f) { EXPECT_EQ(f->AsInteger(), std::numeric_limits<int32_t>::min()); }},
        {dtFloat,
         {null},
         [](TVeroDataField* f) { f->SetNullText("0.5"); },
         "0.5",
         [](TVeroDataField* f) { EXPECT_EQ(f->AsFloat(), 0.5); }},
        // Currencies.
        {dtCurrency,
         {"12.5"},
         none,
         "12.5",
         [](TVeroDataField* f) {
             // 12.5 alone cannot tell dropping the fraction from rounding half to even. The BCD
             // case below can: -3.75 gives -3, where rounding would give -4.
             EXPECT_EQ(f->AsInteger(), 12);
             EXPECT_EQ(f->AsFloat(), 12.5);
         }},
        {dtCurrency,
         {"12.5"},
         [](TVeroDataField* f) { As<TVeroFormattedField>(f)->SetDisplayFormat("0.00"); },
         "12.50",
         none},
        {dtBCD, {"-3.75"}, none, "-3.75", [](TVeroDataField* f) { EXPECT_EQ(f->AsInt64(), -3); }},
        // Dates and times: the "c", "ddddd" and "t" pictures; whole and fractional parts.
        {dtDateTime,
         {"45000.5"},
         none,
         "15/03/2023 12:00:00",
         [](TVeroDataField* f) {
             // A date-time is a count of days with the time as the fraction: 45000 is 15 March
             // 2023 and 0.5 is noon. In the null case below, "01/02/2020" must parse day first,
             // since 43862 is 1 February.
             EXPECT_EQ(f->AsDate(), 45000);
             EXPECT_EQ(f->AsTime(), 0.5);
         }},
        {dtDateTime,
         {"45000.5"},
         [](TVeroDataField* f) { As<TVeroFormattedField>(f)->SetDisplayFormat("yyyy-mm-dd"); },
         "2023-03-15",
         none},
        {dtDateTime,
         {null},
         [](TVeroDataField* f) { f->SetNullText("01/02/2020"); },
         "01/02/2020",
         [](TVeroDataField* f) { EXPECT_EQ(f->AsDateTime(), 43862); }},
        {dtDate,
         {"45000.75"},
         none,
         "15/03/2023",
         [](TVeroDataField* f) {
             // A date field hands back its value unsplit, fraction included, and reports no time.
             // The date-time field above splits the same kind of number.
             EXPECT_EQ(f->AsDate(), 45000.75);
             EXPECT_EQ(f->AsTime(), 0);
         }},
        {dtTime,
         {"0.75"},
         none,
         "18:00",
         [](TVeroDataField* f) {
             // The mirror of the date field: 0.75 of a day is 18:00, and the date part is zero.
             EXPECT_EQ(f->AsTime(), 0.75);
             EXPECT_EQ(f->AsDate(), 0);
         }},
        // Strings: the row's text first, else the value; base readers convert the text.
        {dtString,
         {"12"},
         none,
         "12",
         [](TVeroDataField* f) {
             EXPECT_EQ(f->AsInteger(), 12);
             EXPECT_EQ(f->AsFloat(), 12);
             // The data of a string begins with a four-byte little-endian number, here 2, the
             // length of "12". The explicit count of 4 keeps the zero bytes, which would otherwise
             // end the literal.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->AsBlob()), 4), std::string("\x02\0\0\0", 4));
         }},
        {dtString, {"abc", "ABC"}, none, "ABC", none},
        // Blobs.
        {dtBlob,
         {"xyz"},
         none,
         "xyz",
         [](TVeroDataField* f) {
             EXPECT_EQ(f->DataSize(), 3);
             // For a blob the pointer leads straight to the content, with the length given by
             // DataSize. The bytes carry no terminator to rely on, hence the count.
             EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->AsBlob()), 3), "xyz");
         }},
        {dtGraphic, {""}, none, "(Graphic)", none},
        {dtMemo,
         {null},
         [](TVeroDataField* f) { f->SetNullText("-"); },
         "-",
         [](TVeroDataField* f) { EXPECT_EQ(f->DataSize(), 0); }},
    };
    int n = 0;
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE("case " + std::to_string(n++) + " " + VeroDataTypeName(c.type));
        // OneColumn appends rows, and a "Value" field left from the previous case would have the
        // wrong type for the new column. So the table is emptied, the view closed and its fields
        // destroyed before the next case is built.
        VrClearTestTables();
        view->Deactivate();
        view->DestroyChildren();
        TVeroDataField* field = OneColumn(c.type, {c.cell});
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->DataType(), c.type);
        // The row is already loaded at this point, so the cases also show that formats and null
        // texts take effect when a field is read.
        c.setup(field);
        EXPECT_EQ(field->AsString(), c.text);
        c.check(field);
    }
}

TEST_F(DataViews, AnEmptyViewReadsEveryFieldAsNull) {
    // First on a table without rows sets Empty and Eof together, and a field then reads as null
    // although no row exists.
    TVeroDataField* field = OneColumn(dtInteger, {});
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(view->Empty());
    EXPECT_TRUE(view->Eof());
    EXPECT_TRUE(field->IsNull());
    field->SetNullText("none");
    EXPECT_EQ(field->AsString(), "none");
}

TEST_F(DataViews, FieldNamesAreBracketedAndFindableThroughTheView) {
    TVeroStringField field(nullptr);
    field.SetFullName("Order_No");
    // The full name now equals the field name, which is the condition for it to follow the next
    // rename.
    field.SetFieldName("Order_No");
    EXPECT_EQ(field.GetFieldName(), "Order_No");
    EXPECT_EQ(field.GetFullName(), "Order_No");
    // A name with a space is returned in angle brackets; the full name that follows it is not
    // bracketed.
    field.SetFieldName("Order No");
    EXPECT_EQ(field.GetFieldName(), "<Order No>");
    EXPECT_EQ(field.GetFullName(), "Order No");  // it followed the name
    field.SetFullName("Order number");
    field.SetFieldName("Ref");
    EXPECT_EQ(field.GetFullName(), "Order number");  // a caption of its own stays

    VrTestTable("T").Columns = VrTestColumns({{"Order No", dtInteger}, {"Name", dtString}});
    VrTestTable("T").Rows = {{"42", "Ann"}};
    view->CreateFields();
    // A look-up may carry the view's name, in any case, and may bracket the field or not. The
    // component name joins the view name and the field name, with the space turned into an
    // underscore.
    TVeroDataField* order = view->FieldByName("view1.<Order No>");
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->GetName(), "View1Order_No");
    EXPECT_EQ(order->AsInteger(), 42);  // the first look-up opened the view and read the row
    EXPECT_EQ(view->FieldByName("VIEW1.Order No"), order);
    // "Name" exists, but the qualifier names another view, so the result is null and not an error.
    EXPECT_EQ(view->FieldByName("Other.Name"), nullptr);
    EXPECT_EQ(view->FieldByName("Missing"), nullptr);

    // This field's name does not start with the view's name, so renaming the view must leave it
    // alone. The created fields swap their prefix: "View1Order_No" becomes "OrdersOrder_No".
    auto* own = new TVeroStringField(view);
    own->SetName("Special");
    own->SetParent(view);
    view->SetName("Orders");
    EXPECT_EQ(order->GetName(), "OrdersOrder_No");
    EXPECT_EQ(view->FieldByName("Name")->GetName(), "OrdersName");
    EXPECT_EQ(own->GetName(), "Special");
    EXPECT_EQ(view->FieldByName("Orders.Name")->AsString(), "Ann");
}

TEST_F(DataViews, AColumnOfAnotherTypeThanItsFieldIsRefused) {
    VrTestTable("T").Columns = VrTestColumns({{"Name", dtInteger}});
    // The field is made by hand because CreateFields would take its type from the column and could
    // not disagree. The clash is reported when First opens the view.
    auto* field = new TVeroStringField(view);
    field->SetFieldName("Name");
    field->SetParent(view);
    try {
        view->First();
        FAIL() << "no error";
    } catch (const EVeroException& e) {
        EXPECT_EQ(e.GetMessage(), "Field View1:Name.  Datatype expected: dtString  Datatype found: dtInteger");
    }
}

TEST_F(DataViews, PeekLooksAheadAndReturnsToTheSameRow) {
    Numbers(3);
    view->First();
    EXPECT_EQ(N(), 1);
    // Three steps on from row 1 of 3 goes past row 3, so the view shows its end until Unpeek.
    view->Peek(3);
    EXPECT_TRUE(view->Eof());
    view->Unpeek();
    EXPECT_FALSE(view->Eof());
    EXPECT_EQ(N(), 1);
    // The count excludes the current row: from row 1 just two rows are left, so 3 fails and 2
    // passes.
    EXPECT_FALSE(view->CheckRowsLeft(3));
    EXPECT_TRUE(view->CheckRowsLeft(2));
    EXPECT_EQ(N(), 1);
    // The rows peeked are replayed before the source is asked again.
    const int fetches = VrTestTable("T").Fetches;
    view->Next();
    EXPECT_EQ(N(), 2);
    view->Next();
    EXPECT_EQ(N(), 3);
    EXPECT_EQ(VrTestTable("T").Fetches, fetches);
    EXPECT_FALSE(view->Eof());
    // The check finds no row after 3, yet row 3 must stay current and Eof must stay false until
    // Next is called.
    EXPECT_FALSE(view->HasNextRow());
    EXPECT_EQ(N(), 3);
    view->Next();
    EXPECT_TRUE(view->Eof());
    EXPECT_EQ(view->QueuedRows(), 0);
}

TEST_F(DataViews, HasNextRowKeepsTheCurrentRow) {
    Numbers(2);
    view->First();
    // Looking ahead has to read row 2 from the source. It is kept for the following Next,
    // otherwise that call would skip it.
    EXPECT_TRUE(view->HasNextRow());
    EXPECT_EQ(N(), 1);
    view->Next();
    EXPECT_EQ(N(), 2);
    EXPECT_FALSE(view->HasNextRow());
    EXPECT_EQ(N(), 2);
    EXPECT_FALSE(view->Eof());
}

TEST_F(DataViews, SavedRowsReplayAfterRestore) {
    Numbers(4);
    view->First();
    view->Next();
    // The saved stretch starts with the current row, so the replay after RestoreState begins at 2
    // and not at 3.
    view->SaveState();
    EXPECT_TRUE(view->Saving());
    EXPECT_EQ(N(), 2);
    view->Next();
    view->Next();
    EXPECT_EQ(N(), 4);
    view->RestoreState();
    EXPECT_EQ(N(), 2);
    std::string seen;
    for (; !view->Eof(); view->Next()) seen += IntToStr(N()) + " ";
    EXPECT_EQ(seen, "2 3 4 ");
}

TEST_F(DataViews, PeekingWhileSavingKeepsTheCurrentRow) {
    Numbers(4);
    view->First();
    view->SaveState();
    view->Next();
    EXPECT_EQ(N(), 2);
    // From row 2 this reads rows 3 and 4 ahead. They must still be delivered by Next, and also
    // stay queued for the replay from row 1.
    EXPECT_TRUE(view->CheckRowsLeft(2));
    EXPECT_EQ(N(), 2);
    view->Next();
    EXPECT_EQ(N(), 3);
    view->Next();
    EXPECT_EQ(N(), 4);
    view->Next();
    EXPECT_TRUE(view->Eof());
    // Restoring works from the end too: the view leaves Eof and returns to row 1, where the save
    // was made.
    view->RestoreState();
    EXPECT_EQ(N(), 1);
}

TEST_F(DataViews, SaveStateAtTheEndQueuesAnEndRow) {
    Numbers(1);
    view->First();
    view->Next();
    ASSERT_TRUE(view->Eof());
    view->SaveState();
    view->RestoreState();
    // First starts from the saved position, not from the table's first row. Nothing followed that
    // position, so the view counts as empty although the table holds one row.
    view->First();
    EXPECT_TRUE(view->Eof());
    EXPECT_TRUE(view->Empty());
    EXPECT_TRUE(view->FieldByName("N")->IsNull());
}

TEST_F(DataViews, WrongNestingOfSaveAndRestoreIsAnError) {
    Numbers(2);
    view->First();
    EXPECT_THROW(view->RestoreState(), EVeroException);
    view->SaveState();
    try {
        // Saving has a single level. The refused second call leaves the first one in force, as the
        // RestoreState after it succeeds.
        view->SaveState();
        FAIL();
    } catch (const EVeroException& e) {
        EXPECT_EQ(e.GetMessage(), "DataView.SaveState called while Saving.");
    }
    view->RestoreState();
    try {
        view->RestoreState();
        FAIL();
    } catch (const EVeroException& e) {
        EXPECT_EQ(e.GetMessage(), "DataView.RestoreState called when not saving.");
    }
}

TEST_F(DataViews, AnEmptySourceWhileSavingQueuesAnEmptyEndRow) {
    Numbers(0);
    // The save comes before the view has read anything, so the end itself is what gets queued and
    // replayed.
    view->SaveState();
    view->First();
    EXPECT_TRUE(view->Empty());
    EXPECT_TRUE(view->Eof());
    view->RestoreState();
    view->First();
    EXPECT_TRUE(view->Empty());
    EXPECT_TRUE(view->Eof());
}

TEST_F(DataViews, MasterDetailAndSortSetUpBuildTheSourceLists) {
    TVrTestTable& master = VrTestTable("M");
    master.Columns = VrTestColumns({{"Id", dtInteger}, {"Area", dtString}});
    master.Rows = {{"7", "PSE"}};
    auto* masterView = MakeView("Master", "M");
    masterView->CreateFields();
    // The master must stand on a row before the set-up, because the filter takes the current value
    // of Id, 7.
    masterView->First();
    TVrTestTable& detail = VrTestTable("T");
    detail.Columns = VrTestColumns({{"Topic", dtInteger}, {"Area", dtString}, {"Title", dtString}});
    detail.Rows = {{"7", "PSE", "Sharing"}, {"8", "PSE", "Other"}, {"7", "CLL", "Rhymes"}};
    view->CreateFields();
    // The lists split at "+": the trailing one adds no sort field, and brackets and the view
    // qualifier are stripped. Master and detail entries pair by position, Topic with Id and Area
    // with the literal 'PSE'; the third master entry has no partner and is dropped. Of the three
    // rows, 8/PSE and 7/CLL fail, leaving "Sharing".
    VeroSetupDataView(view, "<Title>+Area+", masterView, "Id+'PSE'+Id", "View1.Topic+<Area>");
    ASSERT_EQ(detail.Log.size(), 2u);
    EXPECT_EQ(detail.Log[0], "sort Title Area");
    EXPECT_EQ(detail.Log[1], "filter Topic = 7 (TVeroIntegerField) Area = PSE");
    EXPECT_EQ(view->FieldByName("Title")->AsString(), "Sharing");
    view->Next();
    EXPECT_TRUE(view->Eof());
}

// Rows that lie about their own sizes: each is refused with an error, never read outside itself.
TEST_F(DataViews, DamagedRowsAreRefused) {
    // Packs 32-bit words into row bytes in the machine's own byte order, so a case can state
    // offsets and lengths as numbers.
    auto le = [](std::initializer_list<int32_t> words) {
        std::vector<uint8_t> bytes;
        for (int32_t w : words) {
            uint8_t b[4];
            std::memcpy(b, &w, 4);
            bytes.insert(bytes.end(), b, b + 4);
        }
        return bytes;
    };
    struct Case {
        const char* what;
        TVPDataType type;
        std::vector<uint8_t> row;
    };
    // A one-column row starts with two words, the offset of the value and that of its display
    // text, where 0 means no text. So {8, 0} is an 8-byte row whose value would begin at its end,
    // and {6, 0} puts a 4-byte integer at bytes 6 to 9 of 8.
    const Case cases[] = {
        {"directory cut short", dtInteger, {1, 0, 0}},
        {"value offset past the end", dtInteger, le({8, 0})},
        {"value overlapping the end", dtInteger, le({6, 0})},
        {"text offset past the end", dtInteger, le({8, 400, 5})},
        {"negative text offset", dtInteger, le({8, -8, 5})},
        {"chunk longer than the row", dtString, le({8, 0, 1, 1000, 0})},
        {"negative chunk length", dtString, le({8, 0, 1, -20, 0})},
        {"chunks without an end", dtString, le({8, 0, 1, 0})},
        {"blob longer than the row", dtBlob, le({8, 0, 99, 0})},
        {"float cut short", dtFloat, le({8, 0, 0})},
        {"huge value offset", dtInteger, le({0x7FFFFFFF, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VrClearTestTables();
        view->Deactivate();
        view->DestroyChildren();
        TVrTestTable& table = VrTestTable("T");
        table.Columns = VrTestColumns({{"V", c.type}});
        // RawRows takes the bytes as they are, without building them from cells, which is how
        // inconsistent offsets reach the field.
        table.RawRows = {c.row};
        view->CreateFields();
        view->First();
        TVeroDataField* field = view->FieldByName("V");
        // First, outside this check, must accept the row; the damage has to surface on reading.
        // Which of the four readers throws depends on the case, so one error from the group is
        // enough.
        EXPECT_THROW(
            {
                (void)field->IsNull();
                (void)field->AsString();
                (void)field->AsBlob();
                (void)field->DataSize();
            },
            EVeroException);
    }
}
}  // namespace
