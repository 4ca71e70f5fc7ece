/*
 * Drives edits, a label, a progress bar and the form itself with simulated input and checks the
 * state that results. The fixture shows a form with two edits, the first of which holds the focus
 * when a test begins. Keys and clicks are injected first and then pumped, so text, selection and
 * focus are read after Pump. The cursor and activation checks read their result straight after the
 * call.
 */
#include "platform/gui/Clipboard.h"
#include "platform/gui/ComCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "testing/gui/GuiFixture.h"

namespace {

class StdCtrlsTest : public GuiTest {
protected:
    StdCtrlsTest() {
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 300, 200);
        Edit = new TEdit(Form);
        Edit->SetParent(Form);
        Edit->SetBounds(10, 40, 150, 21);
        Other = new TEdit(Form);
        Other->SetParent(Form);
        Other->SetBounds(10, 80, 150, 21);
        Form->Show();
        Pump();
    }
    void Type(const std::string& text) {
        // The key code is the upper-case form and the character goes along unchanged: 'p' is sent
        // as key 'P' with character 'p'. The cast to unsigned char keeps toupper defined for
        // characters above 127.
        for (char c : text)
            InjectKeyPress(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(c))), static_cast<uint8_t>(c));
        Pump();
    }
    void Key(uint16_t vk, bool shift = false, bool ctrl = false) {
        // Modifiers go down before the key and come up after it in reverse order, so they are held
        // during the press and do not leak into the next call.
        if (shift) InjectKey(VK_SHIFT, true);
        if (ctrl) InjectKey(VK_CONTROL, true);
        InjectKeyPress(vk);
        if (ctrl) InjectKey(VK_CONTROL, false);
        if (shift) InjectKey(VK_SHIFT, false);
        Pump();
    }
    TForm* Form;
    TEdit* Edit;
    TEdit* Other;
};

TEST_F(StdCtrlsTest, EditTakesTypingAndEditingKeys) {
    ASSERT_TRUE(Edit->Focused());  // the first tab stop of the shown form
    int changes = 0;
    Edit->SetOnChange([&](TObject*) { ++changes; });
    Type("plum tree");
    EXPECT_EQ(Edit->GetText(), "plum tree");
    EXPECT_EQ(changes, 9);
    Key(VK_HOME);
    Key(VK_RIGHT, true);
    Key(VK_RIGHT, true);
    Key(VK_RIGHT, true);
    Key(VK_RIGHT, true);
    EXPECT_EQ(Edit->GetSelText(), "plum");
    Type("apple");
    EXPECT_EQ(Edit->GetText(), "apple tree");
    // The caret stands after "apple", so Backspace takes the "e" and Delete the space: "appl
    // tree", then "appltree".
    InjectKeyPress(VK_BACK, '\b');
    Key(VK_DELETE);
    Pump();
    EXPECT_EQ(Edit->GetText(), "appltree");
    EXPECT_TRUE(Edit->GetModified());
    TPoint caret;
    ASSERT_TRUE(GetCaretPos(caret));
    EXPECT_GT(caret.X, 2);
}

TEST_F(StdCtrlsTest, EditClipboardLimitsAndPasswords) {
    Edit->SetText("box");
    Edit->SelectAll();
    InjectKeyPress('C', 3);  // Ctrl+C
    Pump();
    EXPECT_EQ(Clipboard()->GetAsText(), "box");
    // End drops the selection; with "box" still selected, the paste would replace it instead of
    // making "boxbox".
    Key(VK_END);
    InjectKeyPress('V', 22);  // Ctrl+V
    Pump();
    EXPECT_EQ(Edit->GetText(), "boxbox");

    // Six of the eight characters are used, so the paste is cut to the two that fit, "12".
    Edit->SetMaxLength(8);
    Clipboard()->SetAsText("12345\r\nsecond line");
    InjectKeyPress('V', 22);
    Pump();
    EXPECT_EQ(Edit->GetText(), "boxbox12");

    Edit->SetPasswordChar('*');
    // With text selected, an unchanged clipboard shows that the copy was refused rather than that
    // there was nothing to copy.
    Edit->SelectAll();
    InjectKeyPress('C', 3);
    Pump();
    EXPECT_EQ(Clipboard()->GetAsText(), "12345\r\nsecond line");  // a password is never copied

    Edit->SetReadOnly(true);
    Type("x");
    EXPECT_EQ(Edit->GetText(), "boxbox12");
}

TEST_F(StdCtrlsTest, ClickPlacesTheCaretAndTabSelectsTheNextEdit) {
    Edit->SetText("abcdef");
    Other->SetText("second");
    Key(VK_TAB);
    EXPECT_TRUE(Other->Focused());
    EXPECT_EQ(Other->GetSelText(), "second");  // auto-select on entry
    InjectClick(Edit->ClientToScreen(TPoint{1, 10}));
    Pump();
    EXPECT_TRUE(Edit->Focused());
    EXPECT_EQ(Edit->GetSelStart(), 0);
    EXPECT_EQ(Edit->GetSelLength(), 0);
    // The six letters end well before x = 140, so the caret goes behind the last one, at 6.
    InjectClick(Edit->ClientToScreen(TPoint{140, 10}));
    Pump();
    EXPECT_EQ(Edit->GetSelStart(), 6);
}

TEST_F(StdCtrlsTest, LabelAcceleratorFocusesItsControl) {
    auto* label = new TLabel(Form);
    label->SetParent(Form);
    label->SetCaption("&Second:");
    label->SetFocusControl(Other);
    InjectKey(VK_MENU, true);
    InjectKeyPress('S', 's');
    InjectKey(VK_MENU, false);
    Pump();
    EXPECT_TRUE(Other->Focused());
    EXPECT_TRUE(IsAccel('s', "&Second"));
    // A doubled ampersand stands for a plain "&" in the caption and marks no accelerator.
    EXPECT_FALSE(IsAccel('s', "&&Second"));
    EXPECT_EQ(StripHotkey("Fit to Page &Width"), "Fit to Page Width");
}

TEST_F(StdCtrlsTest, ProgressBarKeepsItsPositionInRange) {
    auto* bar = new TProgressBar(Form);
    bar->SetParent(Form);
    bar->SetBounds(10, 120, 200, 16);
    bar->SetPosition(150);
    EXPECT_EQ(bar->GetPosition(), 100);
    bar->SetPosition(-5);
    EXPECT_EQ(bar->GetPosition(), 0);
    // Two steps go from 0 to 40 to 80. The third would reach 120, past the end, and starts again
    // at 0 instead of stopping at 100.
    bar->SetStep(40);
    bar->StepIt();
    bar->StepIt();
    EXPECT_EQ(bar->GetPosition(), 80);
    bar->StepIt();
    EXPECT_EQ(bar->GetPosition(), 0);
    bar->SetSmooth(true);
    bar->SetPosition(50);
    Pump();
    const TBitmap* image = GetWindowImage(Form->GetHandle());
    // The bar spans x 10 to 210, so at position 50 the fill ends near 110. The samples at 30 and
    // 190 lie on either side of it, halfway down the bar.
    uint32_t left = image->PixelAt(10 + 20, 128), right = image->PixelAt(10 + 180, 128);
    EXPECT_NE(left, right);
}

TEST_F(StdCtrlsTest, WheelGoesToTheFocusedControlThenItsParents) {
    std::vector<std::string> seen;
    // The edit takes upward turns and declines downward ones, so just the second turn travels on
    // to the form. The pointer is over the other edit throughout, which shows that focus decides
    // who is asked first.
    Edit->SetOnMouseWheel([&](TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
        seen.push_back("edit:" + std::to_string(delta));
        handled = delta > 0;
    });
    Form->SetOnMouseWheel([&](TObject*, TShiftState, int32_t delta, TPoint, bool& handled) {
        seen.push_back("form:" + std::to_string(delta));
        handled = true;
    });
    InjectMouseWheel(Center(Other), WHEEL_DELTA);
    InjectMouseWheel(Center(Other), -WHEEL_DELTA);
    Pump();
    EXPECT_EQ(seen, (std::vector<std::string>{"edit:120", "edit:-120", "form:-120"}));
}

TEST_F(StdCtrlsTest, CursorsFollowTheControlAndTheScreenOverride) {
    InjectMouseMove(Center(Edit));
    EXPECT_EQ(GetCursor(), IDC_IBEAM);
    InjectMouseMove(Form->ClientToScreen(TPoint{250, 150}));
    EXPECT_EQ(GetCursor(), IDC_ARROW);
    Screen->SetCursor(crHourGlass);
    InjectMouseMove(Center(Edit));
    EXPECT_EQ(GetCursor(), IDC_WAIT);
    Screen->SetCursor(crDefault);
    InjectMouseMove(Center(Edit));
    EXPECT_EQ(GetCursor(), IDC_IBEAM);
}

TEST_F(StdCtrlsTest, ApplicationActiveStateFollowsItsWindows) {
    bool deactivated = false;
    Application->SetMainForm(Form);
    Application->SetOnDeactivate([&](TObject*) { deactivated = true; });
    EXPECT_TRUE(Application->GetActive());
    NativeActivated(Form->GetHandle(), false);
    EXPECT_FALSE(Application->GetActive());
    EXPECT_TRUE(deactivated);
    NativeActivated(Form->GetHandle(), true);
    EXPECT_TRUE(Application->GetActive());
}

}  // namespace
