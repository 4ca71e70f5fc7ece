/*
 * Drives a data grid with injected keys and clicks and checks what reaches the dataset. Every case
 * first calls Attach, which builds form, dataset, source and grid, then acts through Key, Type and
 * Click, which handle the resulting messages before they return. Results are read at three levels
 * that can differ during an edit: the grid's cell or editor text, the dataset's current record,
 * and StoredName, which asks the maker for the record as kept. The table at the end pairs the
 * cases with their names for the parameterised fixture.
 */
#include "testing/gui/GridEditingCases.h"

#include <cctype>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"

// Maker must be set before this call. The form owns the source and the grid and is handed to Maker
// as the dataset's owner. The grid takes the focus after Show, so that injected keys reach it.
void GridEditingTest::Attach(int rows) {
    Form = new TForm(Application);
    Form->SetBounds(40, 40, 420, 260);
    Form->GetFont()->SetName("Tahoma");
    Form->GetFont()->SetHeight(-11);
    Table = Maker->Make(Form, rows);
    Source = new TDataSource(Form);
    Source->SetDataSet(Table);
    Grid = new TDBGrid(Form);
    Grid->SetParent(Form);
    Grid->SetBounds(8, 8, 400, 200);
    Grid->SetDataSource(Source);
    Form->Show();
    Grid->SetFocus();
    Application->ProcessMessages();
}

void GridEditingTest::Key(uint16_t vk) {
    InjectKeyPress(vk);
    Pump();
}

// Letters and digits have their upper-case ASCII code as virtual key: 'p' is sent as key 0x50 with
// character 'p'. The messages are handled once, after the last character.
void GridEditingTest::Type(const char* text) {
    for (const char* p = text; *p; ++p)
        InjectKeyPress(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(*p))), static_cast<uint8_t>(*p));
    Pump();
}

void GridEditingTest::Click(int column, int row) {
    const TRect cell = Grid->CellRect(column, row);
    InjectClick(Grid->ClientToScreen(TPoint{cell.Left + 4, cell.Top + 4}));
    Pump();
}

int GridEditingTest::CurrentId() const { return Table->FieldByName("ID")->GetAsInteger(); }

AnsiString GridEditingTest::CurrentText(int column) const { return Grid->CellText(column, Grid->GetCurrentRow()); }

namespace {

// Rows count from 0 and ids from 1, so row 3 is ID 4 and row 1 is ID 2. The handler reads
// CurrentId itself, which checks that the record has moved before the event fires.
void CellClickReportsTheColumnWithTheClickedRecordCurrent(GridEditingTest& t) {
    t.Attach(10);
    std::vector<std::pair<AnsiString, int>> clicks;
    t.Grid->SetOnCellClick([&](TColumn* column) { clicks.emplace_back(column->GetFieldName(), t.CurrentId()); });
    t.Click(1, 3);
    t.Click(0, 1);
    // The title row is no cell.
    const TRect title = t.Grid->CellRect(0, 0);
    InjectClick(t.Grid->ClientToScreen(TPoint{title.Left + 4, title.Top - 4}));
    Application->ProcessMessages();
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], std::make_pair(AnsiString("Name"), 4));
    EXPECT_EQ(clicks[1], std::make_pair(AnsiString("ID"), 2));
    EXPECT_EQ(t.Grid->GetSelectedIndex(), 0);
    EXPECT_FALSE(t.Grid->GetEditorMode());
    EXPECT_EQ(t.Table->GetState(), dsBrowse);
}

void TypingEditsTheCellAndEnterPostsIt(GridEditingTest& t) {
    t.Attach(5);
    t.Key(VK_DOWN);
    t.Key(VK_RIGHT);
    t.Type("Paint");
    ASSERT_TRUE(t.Grid->GetEditorMode());
    EXPECT_EQ(t.Table->GetState(), dsEdit);
    EXPECT_EQ(t.Grid->GetInplaceEditor()->GetText(), "Paint");
    t.Key(VK_RETURN);
    EXPECT_EQ(t.Table->GetState(), dsBrowse);
    EXPECT_FALSE(t.Grid->GetEditorMode());
    EXPECT_EQ(t.Table->FieldByName("Name")->GetAsString(), "Paint");
    EXPECT_EQ(t.CurrentText(1), "Paint");
    EXPECT_EQ(t.Table->GetRecordCount(), 5);

    // F2 opens the editor on the field's text; moving to another record posts the change.
    t.Key(VK_F2);
    ASSERT_TRUE(t.Grid->GetEditorMode());
    EXPECT_EQ(t.Grid->GetInplaceEditor()->GetText(), "Paint");
    // End puts the caret behind the text, so the s is appended.
    t.Key(VK_END);
    t.Type("s");
    t.Key(VK_DOWN);
    EXPECT_EQ(t.Table->GetState(), dsBrowse);
    EXPECT_EQ(t.CurrentId(), 3);
    EXPECT_EQ(t.StoredName(2), "Paints");
    EXPECT_EQ(t.StoredName(3), "Row 3");
}

// The first column is the integer ID, so posting "12x" fails with one exception and the edit stays
// open. Backspace leaves "12", which posts and turns ID 1 into 12: the name Row 1 is then stored
// under 12, and no record 1 is left.
void TextTheFieldRefusesStaysForTheUserToMend(GridEditingTest& t) {
    t.Attach(5);
    t.Type("12x");
    t.Key(VK_RETURN);
    ASSERT_EQ(t.ExceptionCount(), 1u);
    EXPECT_EQ(t.Table->GetState(), dsEdit);
    ASSERT_TRUE(t.Grid->GetEditorMode());
    EXPECT_EQ(t.Grid->GetInplaceEditor()->GetText(), "12x");
    // Sent directly because Key passes no character, and here backspace needs its character 8.
    InjectKeyPress(VK_BACK, 8);
    t.Key(VK_RETURN);
    EXPECT_EQ(t.Table->GetState(), dsBrowse);
    EXPECT_EQ(t.CurrentId(), 12);
    EXPECT_EQ(t.StoredName(12), "Row 1");
    EXPECT_EQ(t.StoredName(1), "-");
}

// Changing the column puts the typed text into the field it was typed for, so Name becomes Sand
// and ID stays 1. Storage is checked only after Down has left the record.
void AnEditStaysWithTheCellItWasTypedIn(GridEditingTest& t) {
    t.Attach(5);
    t.Key(VK_RIGHT);
    t.Type("Sand");
    t.Click(0, 0);  // the other column of the same record
    EXPECT_EQ(t.Grid->GetSelectedIndex(), 0);
    EXPECT_EQ(t.Table->FieldByName("Name")->GetAsString(), "Sand");
    EXPECT_EQ(t.CurrentId(), 1);
    t.Key(VK_DOWN);
    EXPECT_EQ(t.Table->GetState(), dsBrowse);
    EXPECT_EQ(t.StoredName(1), "Sand");
}

void EscapeCancelsTheEdit(GridEditingTest& t) {
    t.Attach(5);
    t.Key(VK_RIGHT);
    t.Type("Gone");
    ASSERT_EQ(t.Table->GetState(), dsEdit);
    t.Key(VK_ESCAPE);
    EXPECT_EQ(t.Table->GetState(), dsBrowse);
    EXPECT_FALSE(t.Grid->GetEditorMode());
    EXPECT_EQ(t.Table->FieldByName("Name")->GetAsString(), "Row 1");
    EXPECT_EQ(t.CurrentText(1), "Row 1");
    // A second Esc with nothing to cancel changes nothing.
    t.Key(VK_ESCAPE);
    EXPECT_EQ(t.CurrentId(), 1);
    EXPECT_EQ(t.StoredName(1), "Row 1");
}

// The cell stops taking characters at the text field's size, so what the user sees typed is what is kept; a
// field of another kind has no such limit in the editor.
void ACellTakesNoMoreCharactersThanItsFieldHolds(GridEditingTest& t) {
    // The text has 27 characters and Name holds 20, so the editor stops after the space that
    // follows "play".
    t.Attach(5);
    t.Key(VK_RIGHT);
    t.Type("Sand and water play outside");
    ASSERT_TRUE(t.Grid->GetEditorMode());
    EXPECT_EQ(t.Grid->GetInplaceEditor()->GetText(), "Sand and water play ");
    t.Key(VK_RETURN);
    EXPECT_EQ(t.StoredName(1), "Sand and water play ");
    t.Key(VK_LEFT);
    t.Type("1234567");
    EXPECT_EQ(t.Grid->GetInplaceEditor()->GetText(), "1234567");
    t.Key(VK_ESCAPE);
}

void FollowsAFilterChangeOfTheDataset(GridEditingTest& t) {
    t.Attach(10);
    // Makes ID 2 current, which the filter then hides. The test does not fix which record follows,
    // only that grid and dataset agree on it.
    t.Table->Next();
    t.Table->SetFilter("Area='A'");
    t.Table->SetFiltered(true);
    for (int row = 0; row < 5; ++row) EXPECT_EQ(t.Grid->CellText(0, row), std::to_string(2 * row + 1));
    EXPECT_EQ(t.Grid->CellText(0, 5), "");
    EXPECT_EQ(t.CurrentText(0), std::to_string(t.CurrentId()));

    // An edit under the filter posts to the record shown.
    t.Click(1, 2);
    // The filter leaves the odd ids, so row 2 is ID 5.
    t.Type("Kept");
    t.Key(VK_RETURN);
    EXPECT_EQ(t.Table->GetState(), dsBrowse);

    t.Table->SetFilter("Area='none'");
    EXPECT_EQ(t.Grid->CellText(0, 0), "");
    EXPECT_EQ(t.Grid->GetFields(0)->GetIsNull(), true);

    // With all ten records back, ID 5 moves from row 2 to row 4.
    t.Table->SetFiltered(false);
    EXPECT_EQ(t.Grid->CellText(0, 9), "10");
    EXPECT_EQ(t.Grid->CellText(1, 4), "Kept");
    EXPECT_EQ(t.StoredName(5), "Kept");
}

}  // namespace

// The list is built at the first call, so a test in another source file can use it during its own
// static initialisation.
const std::vector<TGridCase>& GridEditingCases() {
    static const std::vector<TGridCase> cases = {
        {"CellClickReportsTheColumnWithTheClickedRecordCurrent", CellClickReportsTheColumnWithTheClickedRecordCurrent},
        {"TypingEditsTheCellAndEnterPostsIt", TypingEditsTheCellAndEnterPostsIt},
        {"TextTheFieldRefusesStaysForTheUserToMend", TextTheFieldRefusesStaysForTheUserToMend},
        {"AnEditStaysWithTheCellItWasTypedIn", AnEditStaysWithTheCellItWasTypedIn},
        {"EscapeCancelsTheEdit", EscapeCancelsTheEdit},
        {"ACellTakesNoMoreCharactersThanItsFieldHolds", ACellTakesNoMoreCharactersThanItsFieldHolds},
        {"FollowsAFilterChangeOfTheDataset", FollowsAFilterChangeOfTheDataset},
    };
    return cases;
}
