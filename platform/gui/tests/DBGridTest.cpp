// The data-aware grid over an in-memory dataset: rows and columns, following the dataset,
// keyboard, read-only grids, fetching only what is in view, and a screenshot; the editing cases shared with
// the database's table come from testing/gui/GridEditingCases.h.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>

#include "platform/gui/DBGrids.h"
#include "platform/gui/ScrollBars.h"
#include "testing/data/MemDataSet.h"
#include "testing/gui/GridEditingCases.h"
#include "testing/gui/GuiFixture.h"

namespace {

// Counts the records the grid makes the dataset read from its source.
class TCountingDataSet : public TMemDataSet {
public:
    using TMemDataSet::TMemDataSet;
    // A running total; tests set it to 0 right before the step they measure.
    int Fetches = 0;

protected:
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override {
        // Counted before the call, so a read that finds no record is included.
        ++Fetches;
        return TMemDataSet::GetRecord(buffer, getMode, doCheck);
    }
};

// ID i, Name "Row i", Area "A" for odd ids and "B" for even ones.
void FillRows(TMemDataSet& table, int rows) {
    table.DefineField("ID", ftInteger);
    table.DefineField("Name", ftString, 20);
    table.DefineField("Area", ftString, 5);
    table.Open();
    // With controls disabled, an attached grid does not follow each single append.
    table.DisableControls();
    for (int i = 1; i <= rows; ++i)
        table.AppendRecord({Variant(i), Variant("Row " + std::to_string(i)), Variant(i % 2 ? "A" : "B")});
    table.EnableControls();
    // Appending leaves the last record current, and the tests expect to start on ID 1.
    table.First();
}

class DBGridTest : public GuiTest {
protected:
    DBGridTest() {
        Form = new TForm(Application);
        Form->SetBounds(40, 40, 420, 260);
        Form->GetFont()->SetName("Tahoma");
        // A negative height asks for characters 11 pixels high, not for a line cell of that
        // height.
        Form->GetFont()->SetHeight(-11);
        Table = new TCountingDataSet(Form);
        Table->SetName("Table");
        Source = new TDataSource(Form);
        Source->SetDataSet(Table);
        Grid = new TDBGrid(Form);
        Grid->SetName("Grid");
        Grid->SetParent(Form);
        Grid->SetBounds(8, 8, 400, 200);
    }
    void Attach(int rows) {
        // The rows go in before the grid is connected, so it starts on a filled dataset that
        // stands on its first record.
        FillRows(*Table, rows);
        Grid->SetDataSource(Source);
    }
    void ShowForm() {
        // The form has to be visible before the grid can take the focus, and injected keys go to
        // the focused control. Tests that only read cells and columns do without this.
        Form->Show();
        Grid->SetFocus();
        Pump();
    }
    int CurrentId() const { return Table->FieldByName("ID")->GetAsInteger(); }
    // Grid rows count from the top of the view and not of the table, so the current record's text
    // is found through the current row.
    AnsiString CurrentText(int column) const { return Grid->CellText(column, Grid->GetCurrentRow()); }
    TPoint CellPoint(int column, int row) const {
        return Grid->ClientToScreen(TPoint{Grid->CellRect(column, row).Left + 4, Grid->CellRect(column, row).Top + 4});
    }
    void Type(const char* text) {
        // A letter's virtual key is its upper-case code, so "x" is sent as key 88 with the
        // character 'x'. This pairing also holds for digits and the space, but not for
        // punctuation.
        for (const char* p = text; *p; ++p)
            InjectKeyPress(static_cast<uint16_t>(std::toupper(*p)), static_cast<uint8_t>(*p));
        Pump();
    }
    void Key(uint16_t vk) {
        InjectKeyPress(vk);
        Pump();
    }

    TForm* Form = nullptr;
    TCountingDataSet* Table = nullptr;
    TDataSource* Source = nullptr;
    TDBGrid* Grid = nullptr;
};

TEST_F(DBGridTest, ShowsEveryFieldAsAColumnWithRowsOfRecords) {
    Attach(5);
    ASSERT_EQ(Grid->GetColumns()->GetCount(), 3);
    EXPECT_EQ(Grid->GetColumns()->GetState(), TDBGridColumnsState::csDefault);
    EXPECT_EQ(Grid->GetColumns()->GetItem(1)->GetTitle()->GetCaption(), "Name");
    EXPECT_EQ(Grid->GetFields(1), Table->FieldByName("Name"));
    // An index just past the three columns gives null, and a row past the five records gives empty
    // text further down; neither is an error.
    EXPECT_EQ(Grid->GetFields(3), nullptr);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(Grid->CellText(0, row), std::to_string(row + 1));
        EXPECT_EQ(Grid->CellText(1, row), "Row " + std::to_string(row + 1));
    }
    EXPECT_EQ(Grid->CellText(0, 5), "");
    EXPECT_EQ(Grid->GetCurrentRow(), 0);

    // Widths come from the fields' display widths, and follow them.
    TColumn* id = Grid->GetColumns()->GetItem(0);
    TColumn* name = Grid->GetColumns()->GetItem(1);
    EXPECT_GT(name->GetWidth(), id->GetWidth());
    const int32_t before = name->GetWidth();
    Table->FieldByName("Name")->SetDisplayWidth(40);
    // The column is fetched anew and not read through the name variable, so this holds even if the
    // grid rebuilt its columns.
    EXPECT_GT(Grid->GetColumns()->GetItem(1)->GetWidth(), before);

    // Closing drops the default columns; reopening builds them again.
    Table->Close();
    // The list is now empty, so the id and name pointers must not be used from here on.
    EXPECT_EQ(Grid->GetColumns()->GetCount(), 0);
    EXPECT_EQ(Grid->GetFields(0), nullptr);
    Table->Open();
    EXPECT_EQ(Grid->GetColumns()->GetCount(), 3);
}

TEST_F(DBGridTest, ColumnsGivenByTheCallerStayWithTheirTitles) {
    Attach(5);
    // The first column added by hand replaces the three default ones and does not become a fourth,
    // which is why the count below is 1.
    TColumn* column = Grid->GetColumns()->Add();
    column->SetFieldName("Name");
    EXPECT_EQ(Grid->GetColumns()->GetState(), TDBGridColumnsState::csCustomized);
    ASSERT_EQ(Grid->GetColumns()->GetCount(), 1);
    EXPECT_EQ(column->GetTitle()->GetCaption(), "Name");
    column->GetTitle()->SetCaption("All Areas");
    EXPECT_EQ(Grid->GetColumns()->GetItem(0)->GetTitle()->GetCaption(), "All Areas");
    EXPECT_EQ(Grid->GetFields(0), Table->FieldByName("Name"));
    EXPECT_EQ(Grid->CellText(0, 2), "Row 3");

    Table->Close();
    Table->Open();
    // Unlike default columns, a customized one survives closing, and it finds its field again
    // after reopening.
    EXPECT_EQ(Grid->GetColumns()->GetCount(), 1);
    EXPECT_EQ(Grid->GetFields(0), Table->FieldByName("Name"));

    Grid->GetColumns()->RestoreDefaults();
    EXPECT_EQ(Grid->GetColumns()->GetCount(), 3);
}

TEST_F(DBGridTest, CurrentRowFollowsTheDatasetAndScrollsWithIt) {
    Attach(40);
    const int rows = Grid->GetVisibleRowCount();
    // The view must be bigger than the first few steps and smaller than the table, or the
    // scrolling checks below would prove nothing.
    ASSERT_GT(rows, 3);
    ASSERT_LT(rows, 40);
    Table->Next();
    Table->Next();
    EXPECT_EQ(Grid->GetCurrentRow(), 2);
    EXPECT_EQ(CurrentText(0), "3");
    Table->Prior();
    EXPECT_EQ(Grid->GetCurrentRow(), 1);
    EXPECT_EQ(CurrentText(0), "2");

    // Past the last row in view the rows scroll; the current record stays shown.
    Table->MoveBy(rows + 5);
    // From record 2, a move by rows + 5 lands on rows + 7; with 10 rows in view that is record 17.
    // Only the record is fixed here, not the row it is shown on.
    EXPECT_EQ(CurrentId(), rows + 7);
    EXPECT_EQ(CurrentText(0), std::to_string(rows + 7));
    EXPECT_NE(Grid->CellText(0, 0), "1");
    Table->Last();
    // At the end the view is filled with the last records, so the current one is on the bottom
    // row.
    EXPECT_EQ(Grid->GetCurrentRow(), rows - 1);
    EXPECT_EQ(CurrentText(1), "Row 40");
    Table->First();
    EXPECT_EQ(Grid->GetCurrentRow(), 0);
    EXPECT_EQ(Grid->CellText(0, 0), "1");
}

TEST_F(DBGridTest, KeyboardMovesBetweenRecordsAndColumns) {
    Attach(40);
    ShowForm();
    const int rows = Grid->GetVisibleRowCount();
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(CurrentId(), 3);
    Key(VK_UP);
    EXPECT_EQ(CurrentId(), 2);
    Key(VK_NEXT);
    // A page is as many records as there are rows in view: with 10 rows, Page Down goes from 2 to
    // 12 and Page Up back to 2.
    EXPECT_EQ(CurrentId(), 2 + rows);
    Key(VK_PRIOR);
    EXPECT_EQ(CurrentId(), 2);
    // While Control is held, Home and End move between records; without it they move between
    // columns. It must be released before the column keys below.
    InjectKey(VK_CONTROL, true);
    Key(VK_END);
    EXPECT_EQ(CurrentId(), 40);
    Key(VK_HOME);
    EXPECT_EQ(CurrentId(), 1);
    InjectKey(VK_CONTROL, false);
    Key(VK_RIGHT);
    EXPECT_EQ(Grid->GetSelectedIndex(), 1);
    Key(VK_TAB);
    EXPECT_EQ(Grid->GetSelectedIndex(), 2);
    Key(VK_RIGHT);  // no column beyond the last
    EXPECT_EQ(Grid->GetSelectedIndex(), 2);
    Key(VK_HOME);
    EXPECT_EQ(Grid->GetSelectedIndex(), 0);
    Key(VK_END);
    EXPECT_EQ(Grid->GetSelectedIndex(), 2);
    // None of the keys above may have started an edit or an append.
    EXPECT_EQ(Table->GetState(), dsBrowse);

    // The wheel moves one record a notch.
    InjectMouseWheel(Center(Grid), -2 * WHEEL_DELTA);
    Pump();
    EXPECT_EQ(CurrentId(), 3);
}

TEST_F(DBGridTest, ColumnsBeyondTheWidthScrollIntoView) {
    Attach(5);
    Grid->SetWidth(120);
    ShowForm();
    // CellRect gives an empty rectangle for a cell out of view, and the checks below use that to
    // tell what has scrolled.
    ASSERT_FALSE(IsRectEmpty(Grid->CellRect(0, 0)));
    Key(VK_END);
    EXPECT_EQ(Grid->GetSelectedIndex(), 2);
    const TRect last = Grid->CellRect(2, 0);
    ASSERT_FALSE(IsRectEmpty(last));
    // The column must end to the left of the vertical scroll bar, which takes its width out of the
    // client area.
    EXPECT_LE(last.Right, Grid->GetClientWidth() - kScrollBarSize);
    EXPECT_TRUE(IsRectEmpty(Grid->CellRect(0, 0)));
    EXPECT_EQ(CurrentText(2), "A");
    Key(VK_HOME);
    EXPECT_FALSE(IsRectEmpty(Grid->CellRect(0, 0)));
}

// Rows count only what fits above the horizontal bar: whether the columns leave room for the bar can change
// when the grid's edge takes its share of the client area (once its window exists) or when a column widens.
struct TBarCase {
    const char* name;
    // True widens the column once the form is shown; false starts with a width that stops fitting
    // when the edge appears.
    bool widenAfterShowing;
};

// GoogleTest finds this function through the type's namespace and prints the case name in its
// messages instead of raw bytes.
void PrintTo(const TBarCase& c, std::ostream* os) { *os << c.name; }

class DBGridBarTest : public DBGridTest, public ::testing::WithParamInterface<TBarCase> {};

TEST_P(DBGridBarTest, EveryRowScrollsFullyIntoViewAboveTheHorizontalBar) {
    Attach(30);
    TColumn* name = Grid->GetColumns()->Add();
    name->SetFieldName("Name");
    // Before the window exists the client area is the whole 400 pixels and this column fits; inside the edge
    // it does not.
    const int32_t fitsOnlyWithoutEdge = 400 - kScrollBarSize - 11 - 1 - 2;
    name->SetWidth(GetParam().widenAfterShowing ? 100 : fitsOnlyWithoutEdge);
    ShowForm();
    // At 600 pixels the column is wider than the whole grid, so the horizontal bar has to appear
    // on a grid that is already laid out.
    if (GetParam().widenAfterShowing) name->SetWidth(600);
    Pump();
    // A client area narrower than 400 proves that the edge has taken its share, which the other
    // case depends on.
    ASSERT_LT(Grid->GetClientWidth(), 400);

    // Step by step down the vertical bar's lower arrow, just above the horizontal bar.
    const TPoint arrow = Grid->ClientToScreen(
        TPoint{Grid->GetClientWidth() - kScrollBarSize / 2, Grid->GetClientHeight() - kScrollBarSize * 3 / 2});
    // The arrow point lies half a bar size from the right and one and a half from the bottom; with
    // a size of 16 that is 8 and 24 pixels, clear of the horizontal bar. Each pass checks record
    // id and then clicks to reach the next. The last click is made on record 30, which must stay
    // current.
    for (int id = 1; id <= 30; ++id) {
        ASSERT_EQ(CurrentId(), id);
        const TRect cell = Grid->CellRect(0, Grid->GetCurrentRow());
        ASSERT_FALSE(IsRectEmpty(cell)) << "record " << id << " out of view";
        // A row partly hidden by the horizontal bar is a failure, even though its rectangle is not
        // empty.
        EXPECT_LE(cell.Bottom, Grid->GetClientHeight() - kScrollBarSize) << "record " << id;
        EXPECT_EQ(CurrentText(0), "Row " + std::to_string(id));
        InjectClick(arrow);
        Pump();
    }
    EXPECT_EQ(CurrentId(), 30);
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, DBGridBarTest,
                         ::testing::Values(TBarCase{"EdgeAppears", false}, TBarCase{"ColumnWidens", true}),
                         [](const ::testing::TestParamInfo<TBarCase>& info) { return info.param.name; });

TEST_F(DBGridTest, ReadOnlyGridsAndColumnsNeverEdit) {
    Attach(5);
    ShowForm();
    // Each case has just one thing that forbids editing: the grid, the column, the missing
    // dgEditing option or the dataset. A failing check thus cannot hide behind another one.
    struct Case {
        bool gridReadOnly, columnReadOnly, editing, datasetReadOnly;
    };
    for (const Case& c : {Case{true, false, true, false}, Case{false, true, true, false},
                          Case{false, false, false, false}, Case{false, false, true, true}}) {
        Grid->SetReadOnly(c.gridReadOnly);
        // Going back to the default columns makes item 1 the Name column in each pass; the
        // read-only flag has to be set after this, on the new column.
        Grid->GetColumns()->RestoreDefaults();
        Grid->GetColumns()->GetItem(1)->SetReadOnly(c.columnReadOnly);
        TDBGridOptions options = Grid->GetOptions();
        if (c.editing)
            options.Include(dgEditing);
        else
            options.Exclude(dgEditing);
        Grid->SetOptions(options);
        Table->SetReadOnly(c.datasetReadOnly);
        Grid->SetSelectedIndex(1);
        // A typed character and F2 are two separate ways into the editor, and both must leave the
        // text and the browse state as they were.
        Type("x");
        Key(VK_F2);
        EXPECT_FALSE(Grid->GetEditorMode());
        EXPECT_EQ(Table->GetState(), dsBrowse);
        EXPECT_EQ(Table->FieldByName("Name")->GetAsString(), "Row 1");
    }
}

TEST_F(DBGridTest, ScrollingTenThousandRecordsReadsOnlyTheRowsInView) {
    FillRows(*Table, 10000);
    Form->Show();
    // Reset after filling and before attaching, so only the reads for the grid's first view are
    // counted. Attach would do both steps at once and leave no place for this.
    Table->Fetches = 0;
    Grid->SetDataSource(Source);
    Pump();
    const int rows = Grid->GetVisibleRowCount();
    // Each step may read the rows in view once more, and a few records to find its place.
    const int bound = rows + 3;
    EXPECT_LE(Table->Fetches, bound);

    Grid->SetFocus();
    for (int step = 0; step < 50; ++step) {
        Table->Fetches = 0;
        Key(VK_NEXT);
        EXPECT_LE(Table->Fetches, bound) << "page " << step;
    }
    // This shows that the pages were really turned: with 10 rows in view, 50 pages lead from
    // record 1 to 501.
    EXPECT_EQ(CurrentId(), 1 + 50 * rows);

    // Dragging the thumb to the middle of the bar jumps there through record numbers.
    Table->Fetches = 0;
    const TRect client = Grid->GetClientRect();
    const int32_t barX = client.Right - 8;
    int32_t thumbY = client.Top + kScrollBarSize + 2;
    // Searches downwards from just below the top arrow until the hit test reports the thumb.
    // Positions count from 0, so record 1 is position 0 and the last is 9999.
    for (; thumbY < client.Bottom; ++thumbY) {
        if (HitScrollBar(TRect{client.Right - kScrollBarSize, client.Top, client.Right, client.Bottom}, true,
                         TPoint{barX, thumbY}, CurrentId() - 1, rows, 9999) == SB_THUMBTRACK)
            break;
    }
    InjectMouseMove(Grid->ClientToScreen(TPoint{barX, thumbY}));
    InjectMouseButton(Grid->ClientToScreen(TPoint{barX, thumbY}), ibLeft, true);
    InjectMouseMove(Grid->ClientToScreen(TPoint{barX, client.Height() / 2}));
    InjectMouseButton(Grid->ClientToScreen(TPoint{barX, client.Height() / 2}), ibLeft, false);
    Pump();
    // Half-way down means somewhere near record 5000; the wide limits leave room for the thumb's
    // size and for the point where it was grabbed.
    EXPECT_GT(CurrentId(), 2000);
    EXPECT_LT(CurrentId(), 8000);
    // The whole drag may cost four steps' worth of reads, still far fewer than the records it
    // jumps over.
    EXPECT_LE(Table->Fetches, 4 * bound);

    Table->Fetches = 0;
    InjectKey(VK_CONTROL, true);
    Key(VK_END);
    InjectKey(VK_CONTROL, false);
    Pump();
    EXPECT_EQ(CurrentId(), 10000);
    EXPECT_LE(Table->Fetches, bound);
}

TEST_F(DBGridTest, ScreenshotShowsTitlesIndicatorRowsAndSelection) {
    Attach(12);
    // Adding columns drops the default ones, so ID becomes column 0, Name column 1, and Area is
    // not shown.
    Grid->GetColumns()->Add()->SetFieldName("ID");
    TColumn* name = Grid->GetColumns()->Add();
    name->SetFieldName("Name");
    name->GetTitle()->SetCaption("All Areas");
    ShowForm();
    // Record 3 on row 2 becomes current, and the Right key then selects column 1, so the
    // highlighted cell below is (1, 2).
    Table->MoveBy(2);
    Key(VK_RIGHT);
    Pump();

    TBitmap shot;
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
    const AnsiString file = ::testing::TempDir() + "kelbor_gui_dbgrid.png";
    // The picture of the form is only saved for viewing; the checks below read a separate image of
    // the grid.
    shot.SaveToPNGFile(file);
    std::printf("grid screenshot: %s\n", file.c_str());

    TBitmap image;
    ASSERT_TRUE(CaptureWindowImage(Grid->GetHandle(), image));
    auto pixel = [&](int32_t x, int32_t y) { return image.GetCanvas()->GetPixel(x, y); };
    auto darkIn = [&](const TRect& r) {
        int dark = 0;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x) {
                const TColorRef c = ColorToRGB(pixel(x, y));
                // A pixel is dark when its three channels add up to less than 200 of at most 765.
                // Black text gives 0 and white gives 765, so light backgrounds do not count.
                if ((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF) < 200) ++dark;
            }
        return dark;
    };
    // The client area starts inside the grid's edge.
    TPoint origin = Grid->ClientToScreen(TPoint{0, 0});
    // The image covers the whole grid window, edge included, while CellRect uses client
    // coordinates. The offset between them is the client origin less the window's corner, both
    // taken in screen coordinates.
    TRect window;
    GetWindowRect(Grid->GetHandle(), window);
    origin.X -= window.Left;
    origin.Y -= window.Top;
    auto at = [&](TRect r) {
        return TRect{r.Left + origin.X, r.Top + origin.Y, r.Right + origin.X, r.Bottom + origin.Y};
    };

    const TRect selected = at(Grid->CellRect(1, 2));
    const TRect plain = at(Grid->CellRect(1, 4));
    // The background is read near the cell's top right corner, away from the short text.
    EXPECT_EQ(ColorToRGB(pixel(selected.Right - 2, selected.Top + 2)), ColorToRGB(clHighlight));
    EXPECT_EQ(ColorToRGB(pixel(plain.Right - 2, plain.Top + 2)), ColorToRGB(clWindow));
    EXPECT_GT(darkIn(plain), 10);  // "Row 5"
    // The title has the same left and right as the cells of its column, but lies in the first row
    // height of the client area.
    TRect title = plain;
    title.Top = origin.Y;
    title.Bottom = origin.Y + Grid->GetRowHeight() - 1;
    EXPECT_EQ(ColorToRGB(pixel(title.Right - 3, title.Top + 3)), ColorToRGB(clBtnFace));
    EXPECT_GT(darkIn(title), 10);  // "All Areas"
    // The indicator marks the current row only.
    EXPECT_GT(darkIn(TRect{origin.X + 1, selected.Top, origin.X + 10, selected.Bottom}), 3);
    EXPECT_EQ(darkIn(TRect{origin.X + 1, plain.Top, origin.X + 10, plain.Bottom}), 0);
}

// The shared editing cases over the in-memory dataset; it keeps its records across closing, so reopening it
// reads back what was posted.
class TMemGridMaker : public TGridDataSetMaker {
public:
    TDataSet* Make(TComponent* owner, int rows) override {
        // The table is owned by the component passed in, which frees it, so callers must not
        // delete it as well.
        auto* table = new TMemDataSet(owner);
        FillRows(*table, rows);
        return table;
    }
    AnsiString StoredName(TDataSet& dataset, int id) override {
        dataset.Close();
        dataset.Open();
        // Locate also moves the dataset, which is left on the record found. An unknown id gives
        // "-", so it cannot be taken for a record whose name is empty.
        return dataset.Locate("ID", Variant(id), TLocateOptions{}) ? dataset.FieldByName("Name")->GetAsString()
                                                                   : AnsiString("-");
    }
};

class MemGridEditingTest : public GridEditingTest {
protected:
    // The base class gets a pointer to a member of this same object, so it stays valid for the
    // whole test and must not be deleted.
    MemGridEditingTest() { Maker = &FMaker; }
    TMemGridMaker FMaker;
};

// One body serves all the shared cases; the list and the names of the cases both come from the
// shared header.
TEST_P(MemGridEditingTest, Case) { RunCase(); }
INSTANTIATE_TEST_SUITE_P(MemDataSet, MemGridEditingTest, ::testing::ValuesIn(GridEditingCases()), GridCaseName);

}  // namespace
