/*
 * Drives combo boxes through the messages a user's choice or key would cause, then checks the
 * list, text, focus and painted result. The printer tests work on the shared Printer() object, so
 * the fixture unhides the printers and refreshes the list before and after each test. Choices go
 * through one helper that selects an item and then sends the change notification. Type-ahead is
 * checked by letting time run in steps around its delay, and the last test looks at captured
 * pixels.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Windows.h"
#include "platform/print/Printers.h"
#include "platform/rtl/Strings.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMCustomComboBox.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMSpeedButton.h"

namespace {

class ELMComboBoxTest : public ELMTest {
protected:
    // CUPS_SERVER is set in the initialiser list, so it is already in place when the body
    // refreshes the printers. It points to a socket path in the test's own directory, which keeps
    // the machine's print server out of the list.
    ELMComboBoxTest() : FServer("CUPS_SERVER", FDir.Path() + "/no-server.sock") {
        SetPrintersHidden(false);
        // The hidden flag takes part in building the list, so a refresh follows each change of it.
        Printer()->Refresh();
        Form = new TForm(Application);
        Form->SetBounds(0, 0, 300, 200);
    }
    ~ELMComboBoxTest() override {
        // The controls go before the printer list is rebuilt, so no combo is left to see the
        // change.
        delete Form;
        SetPrintersHidden(false);
        Printer()->Refresh();
    }
    // A choice from the list as the user makes it.
    static void Choose(TCustomComboBox* combo, int32_t index) {
        // Setting the index from code sends no notification, so the selection change is delivered
        // by hand afterwards.
        combo->SetItemIndex(index);
        combo->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
    }
    TELMPrinterComboBox* MakePrinterCombo(TELMPrinterCBOptions options) {
        auto* combo = new TELMPrinterComboBox(Form);
        combo->SetParent(Form);
        combo->SetOptions(options);
        // Called by hand because the combo is not read from a form. The options are set first, so
        // that they are known when loading ends.
        combo->Loaded();
        return combo;
    }

    TEnvGuard FServer;
    TForm* Form;
};

TEST_F(ELMComboBoxTest, ThePrinterComboListsAndActivatesPrinters) {
    SetPrintersHidden(true);
    Printer()->Refresh();
    auto* none = MakePrinterCombo({poStartWithActive});
    EXPECT_EQ(none->GetItems()->GetCount(), 0);
    // Starting with the active printer must cope with there being none: the list stays empty and
    // nothing is selected.
    EXPECT_EQ(none->GetItemIndex(), -1);

    SetPrintersHidden(false);
    Printer()->Refresh();
    auto* combo = MakePrinterCombo({poDisplaySymbol, poActivatePrinter, poStartWithActive});
    ASSERT_GT(combo->GetItems()->GetCount(), 0);
    EXPECT_EQ(combo->GetText(), Printer()->GetPrinterName());
    const int32_t pdf = combo->GetItems()->IndexOf("PDF");
    ASSERT_GE(pdf, 0);

    // A name no longer listed is refused and the active printer kept.
    const int32_t active = Printer()->GetPrinterIndex();
    // Added to the combo's list but not to the printer's, as if the printer had vanished after the
    // list was filled.
    combo->GetItems()->Add("Gone");
    EXPECT_THROW(Choose(combo, combo->GetItems()->IndexOf("Gone")), EPrinter);
    EXPECT_EQ(Printer()->GetPrinterIndex(), active);

    Choose(combo, combo->GetItems()->IndexOf("PDF"));
    const auto& names = Printer()->GetPrinters();
    // The expected index is looked up in the printer's own list, because the combo's list now
    // holds an extra name.
    EXPECT_EQ(Printer()->GetPrinterIndex(), std::find(names.begin(), names.end(), "PDF") - names.begin());

    // A new window keeps the choice by name and reports it.
    int changes = 0;
    // Set after the choice, so the count covers just what recreating the window reports.
    combo->SetOnChange([&](TObject*) { ++changes; });
    combo->HandleNeeded();
    combo->RecreateWnd();
    combo->HandleNeeded();
    EXPECT_EQ(combo->GetText(), "PDF");
    EXPECT_GE(changes, 1);

    // The item height follows the font, at least 10.
    combo->GetFont()->SetSize(20);
    TBitmap probe;
    probe.GetCanvas()->SetFont(*combo->GetFont());
    // Measured with the same font on a separate bitmap, plus one pixel.
    EXPECT_EQ(combo->GetItemHeight(), probe.GetCanvas()->TextHeight("Ag") + 1);
    // A font this small would give less than the minimum, so the 10 applies.
    combo->GetFont()->SetHeight(2);
    EXPECT_EQ(combo->GetItemHeight(), 10);
}

TEST_F(ELMComboBoxTest, TypeAheadCompletesFromTheFirstMatchingItem) {
    auto* combo = new TELMCustomComboBox(Form);
    combo->SetParent(Form);
    combo->GetItems()->Add("Alpha");
    combo->GetItems()->Add("Beta");
    combo->GetItems()->Add("Betamax");
    combo->SetTypeAhead(true);
    combo->HandleNeeded();
    TEdit* edit = combo->GetEdit();
    ASSERT_NE(edit, nullptr);
    edit->SetText("Be");
    edit->SetSelStart(2);
    edit->Perform(WM_KEYDOWN, 'E', 0);
    // The wait ends between 1400 and 1600: the text is still untouched after the first run and
    // completed after the second.
    Run(1400);
    EXPECT_EQ(edit->GetText(), "Be");
    Run(200);
    // "Beta" and "Betamax" both match, and the one listed first wins.
    EXPECT_EQ(edit->GetText(), "Beta");
    EXPECT_EQ(edit->GetSelStart(), 2);
    // The added "ta" is selected, from position 2 for 2 characters, so typing on replaces it.
    EXPECT_EQ(edit->GetSelLength(), 2);

    // After Backspace the wait is a second longer; a prefix of nothing waits in vain.
    edit->SetText("Alp");
    edit->SetSelStart(3);
    edit->Perform(WM_KEYDOWN, VK_BACK, 0);
    // Still waiting at 2000, where a normal key would have completed long ago; done by 2600.
    Run(2000);
    EXPECT_EQ(edit->GetText(), "Alp");
    Run(600);
    EXPECT_EQ(edit->GetText(), "Alpha");
    edit->SetText("Zed");
    edit->Perform(WM_KEYDOWN, 'D', 0);
    Run(1600);
    EXPECT_EQ(edit->GetText(), "Zed");
}

TEST_F(ELMComboBoxTest, RecentChoicesGatherAtTheTop) {
    auto* combo = new TELMCustomComboBox(Form);
    combo->SetParent(Form);
    for (const char* s : {"a", "b", "c"}) combo->GetItems()->Add(s);
    combo->SetRecentItems(true);
    EXPECT_EQ(combo->GetStyle(), csOwnerDrawFixed);
    combo->SetMaxRecentItems(2);
    // Joins the items into one string, so a single comparison covers their order and number.
    auto items = [&] {
        AnsiString all;
        for (int i = 0; i < combo->GetItems()->GetCount(); ++i) all += combo->GetItems()->Get(i);
        return all;
    };
    Choose(combo, 2);  // c
    // The choice is copied to the top and stays in its old place too; the selection moves to the
    // copy.
    EXPECT_EQ(items(), "cabc");
    EXPECT_EQ(combo->GetItemIndex(), 0);
    Choose(combo, 0);  // c again: already first
    EXPECT_EQ(items(), "cabc");
    Choose(combo, 2);  // b
    EXPECT_EQ(items(), "bcabc");
    // In "bcabc" index 2 is a. It goes in front of b, and c drops out because two recent entries
    // are allowed: "ab" before "abc".
    Choose(combo, 2);  // a: the oldest recent entry goes
    EXPECT_EQ(items(), "ababc");
    EXPECT_EQ(combo->GetRecentCount(), 2);
    combo->SetMaxRecentItems(1);
    // Lowering the limit trims the older entry b at once.
    EXPECT_EQ(items(), "aabc");
    combo->SetRecentItems(false);
    EXPECT_EQ(items(), "abc");
}

TEST_F(ELMComboBoxTest, AChoiceHandsTheFocusOnAndTheFrameLooksFlatOnlyAtRest) {
    auto* combo = new TELMCustomComboBox(Form);
    combo->SetParent(Form);
    combo->SetStyle(csDropDownList);
    combo->GetItems()->Add("one");
    auto* next = new TEdit(Form);
    next->SetParent(Form);
    next->SetTop(50);
    combo->SetFocusControl(next);
    Form->Show();
    combo->SetFocus();
    Choose(combo, 0);
    EXPECT_TRUE(next->Focused());
    delete next;
    // The combo must forget a deleted control, or the next choice would hand the focus to freed
    // memory.
    EXPECT_EQ(combo->GetFocusControl(), nullptr);

    EXPECT_FALSE(combo->ShowsFlatLook());
    combo->SetFlat(true);
    Form->SetFocus();
    // The message is sent directly, so the combo learns of the lost focus whatever the window
    // system delivers.
    combo->Perform(WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(combo->ShowsFlatLook());
    combo->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_FALSE(combo->ShowsFlatLook());
    combo->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(combo->ShowsFlatLook());
}

// The topic list's own controls as the main form sets them up: a delete-only navigator with a
// custom button, and the printer chooser starting on the active printer.
TEST_F(ELMComboBoxTest, TheTopicListControlsPaint) {
    Form->SetBounds(0, 0, 360, 140);
    auto* chooser = MakePrinterCombo({poDisplaySymbol, poActivatePrinter, poStartWithActive});
    chooser->SetBounds(8, 8, 160, 22);
    auto* nav = new TELMDBNavigator(Form);
    nav->SetParent(Form);
    nav->SetButtons(TELMNavButtons{nbDelete});
    nav->GetButtonCaptions()->Add("Delete");
    nav->GetButtonCaptions()->Add("Clear");
    nav->SetGlyphSet(ngColored);
    nav->GetCustomButtons()->Add()->SetCaption("Clear Data");
    nav->SetMinBtnWidth(150);
    nav->SetMinBtnHeight(50);
    // Room for two buttons of the minimum width 150 and height 50, plus 2 pixels on each side.
    nav->SetBounds(8, 40, 300 + 2 * 2, 54);
    Form->Show();
    UpdateAllWindows();
    EXPECT_EQ(nav->GetKindButton(nbDelete)->GetCaption(), "Delete");

    TBitmap image;
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), image));
    // Something other than the button face is drawn on each button: glyph and caption.
    auto inked = [&](TControl* c) {
        int count = 0;
        for (int32_t y = 4; y < c->GetHeight() - 4; ++y)
            for (int32_t x = 4; x < c->GetWidth() - 4; ++x) {
                const TPoint p = c->ClientToScreen(TPoint{x, y});
                count += static_cast<TColorRef>(image.GetCanvas()->GetPixel(
                             p.X - Form->GetLeft(), p.Y - Form->GetTop())) != ColorToRGB(clBtnFace);
            }
        return count;
    };
    EXPECT_GT(inked(nav->GetKindButton(nbDelete)), 20);
    EXPECT_GT(inked(nav->GetCustomButtons()->GetItem(0)->GetButton()), 20);
    EXPECT_EQ(chooser->GetText(), "PDF");
    // Saves the picture for viewing when the variable names a directory; the checks do not depend
    // on it.
    if (const char* dir = std::getenv("KELBOR_SHOT_DIR")) image.SaveToPNGFile(AnsiString(dir) + "/topic-list.png");
}

}  // namespace
