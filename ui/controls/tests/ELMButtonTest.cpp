// Owner-drawn push buttons: drop-down menu, double click, repeated click, the font rule for
// rotated captions, and the faces of every button style.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMButton.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// Saves a picture into the folder named by KELBOR_SHOT_DIR (nothing without it).
void SaveShot(const TBitmap& image, const char* name) {
    const char* dir = std::getenv("KELBOR_SHOT_DIR");
    if (!dir) return;
    const std::vector<uint8_t> png = image.SaveToPNGBytes();
    // Binary mode keeps newline translation from altering the PNG bytes.
    std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Shows a form with one push button and logs its events by name, so tests can check the order as
// well as the number of calls.
class ELMButtonTest : public ELMTest {
protected:
    ELMButtonTest() {
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 400, 300);
        Button = new TELMButton(Form);
        Button->SetParent(Form);
        Button->SetBounds(20, 30, 75, 25);
        Button->SetCaption("&Go");
        Button->SetOnClick([this](TObject*) { Events.push_back("click"); });
        Form->Show();
        Application->ProcessMessages();
    }
    // A point well inside the 75 x 25 face, in screen coordinates as the injected mouse needs
    // them.
    TPoint Center() { return Button->ClientToScreen(TPoint{30, 12}); }

    TForm* Form;
    TELMButton* Button;
    std::vector<std::string> Events;
};

TEST_F(ELMButtonTest, DropDownMenuFollowsTheClickBelowTheButtonWithoutModalResult) {
    auto* menu = new TPopupMenu(Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption("One");
    menu->GetItems()->Add(item);
    Button->SetDropDownMenu(menu);
    Button->SetDropDownIndent(4);
    Button->SetModalResult(mrOk);
    Button->SetOnDropDown([this](TObject*) { Events.push_back("dropdown"); });
    TRect menuRect;
    bool pushedWhileOpen = false;
    // The menu is already closed when the checks after ProcessMessages run. The idle handler
    // therefore records its place and the button's pushed state while it is open, then closes it.
    Application->SetOnIdle([&](TObject*, bool&) {
        std::vector<TCustomControl*> open = OpenMenuWindows();
        // Idle also occurs when no menu is open, and then there is nothing to record.
        if (open.empty()) return;
        menuRect = open.front()->GetBoundsRect();
        pushedWhileOpen = (Button->Perform(BM_GETSTATE) & BST_PUSHED) != 0;
        CloseMenus();
    });
    InjectClick(Center());
    Application->ProcessMessages();
    // The handler refers to local variables, so it is removed once the menu has been seen.
    Application->SetOnIdle(nullptr);

    EXPECT_EQ(Events, (std::vector<std::string>{"click", "dropdown"}));
    // Below the button the indent moves the menu to the right: 4 pixels in from the left edge, at
    // the button's bottom.
    const TPoint corner = Button->ClientToScreen(TPoint{4, Button->GetHeight()});
    EXPECT_EQ(menuRect.Left, corner.X);
    EXPECT_EQ(menuRect.Top, corner.Y);
    EXPECT_TRUE(pushedWhileOpen);
    // A click that opens a menu does not pass mrOk to the form, which would end a modal dialog.
    EXPECT_EQ(Form->GetModalResult(), mrNone);
    EXPECT_FALSE(Button->IsMenuShowing());
    EXPECT_EQ(Button->Perform(BM_GETSTATE) & BST_PUSHED, 0);

    // To the right: the top-right corner moved down by the indent.
    Button->SetDropDownRight(true);
    Application->SetOnIdle([&](TObject*, bool&) {
        std::vector<TCustomControl*> open = OpenMenuWindows();
        if (open.empty()) return;
        // If no menu opened this time, the old rectangle would remain and fail the checks, since
        // the two places differ in both coordinates.
        menuRect = open.front()->GetBoundsRect();
        CloseMenus();
    });
    InjectClick(Center());
    Application->ProcessMessages();
    Application->SetOnIdle(nullptr);
    const TPoint right = Button->ClientToScreen(TPoint{Button->GetWidth(), 4});
    EXPECT_EQ(menuRect.Left, right.X);
    EXPECT_EQ(menuRect.Top, right.Y);

    // Freeing the menu clears the reference; a click is an ordinary click again.
    delete menu;
    EXPECT_EQ(Button->GetDropDownMenu(), nullptr);
    Events.clear();
    InjectClick(Center());
    Application->ProcessMessages();
    EXPECT_EQ(Events, (std::vector<std::string>{"click"}));
    // With the menu gone the click hands over the modal result again.
    EXPECT_EQ(Form->GetModalResult(), mrOk);
}

TEST_F(ELMButtonTest, DoubleClickIsASecondPress) {
    int doubleClicks = 0;
    Button->SetOnDblClick([&](TObject*) { ++doubleClicks; });
    InjectClick(Center());
    // Follows without any pause, so it counts as a double click. The button treats it as another
    // press: two click events and no OnDblClick.
    InjectClick(Center());
    Application->ProcessMessages();
    EXPECT_EQ(Events.size(), 2u);
    EXPECT_EQ(doubleClicks, 0);
}

TEST_F(ELMButtonTest, RepeatedClickWhileHeldOnEitherTimer) {
    // Both timers must give the same timing, so the same steps run once for each.
    for (bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pool timer" : "own timer");
        // The log outlives a pass, so the counts start from zero again.
        Events.clear();
        Button->SetRepeatedClick(true);
        Button->SetUseGlobalTimer(pooled);
        // The press by itself fires nothing; the first click comes after the 500 ms delay, then
        // one every 100 ms.
        InjectMouseButton(Center(), ibLeft, true);
        Run(450);
        EXPECT_EQ(Events.size(), 0u) << "nothing before the delay";
        EXPECT_TRUE(Button->IsRepeating());
        Run(300);  // ticks at 500, 600 and 700 ms
        EXPECT_EQ(Events.size(), 3u);
        InjectMouseButton(Center(), ibLeft, false);
        Application->ProcessMessages();
        EXPECT_EQ(Events.size(), 4u) << "the release is the last click";
        EXPECT_FALSE(Button->IsRepeating());
        // Five more intervals without a click show that the release stopped the timer.
        Run(500);
        EXPECT_EQ(Events.size(), 4u);
    }
}

TEST_F(ELMButtonTest, RotatedCaptionKeepsItsOutlineFont) {
    // Every face here is an outline font, so an angle stays and the font is not replaced.
    Button->GetFont()->SetName("Tahoma");
    Button->GetFontFX()->SetAngle(90);
    EXPECT_EQ(Button->GetFont()->GetName(), "Tahoma");
    EXPECT_EQ(Button->GetFontFX()->GetAngle(), 90);
    Button->GetFont()->SetName("Times New Roman");
    EXPECT_EQ(Button->GetFontFX()->GetAngle(), 90);
    // Naming a font detaches the button from its parent's font.
    EXPECT_FALSE(Button->GetParentFont());
}

TEST_F(ELMButtonTest, GlyphFollowsTheImageList) {
    // Created without an owner, so the test has to free it itself.
    auto* list = new TELMImageList(nullptr);
    TELMImageListItem* item = list->AddList(16, 16, false);
    TBitmap red(16, 16), blue(16, 16);
    red.GetCanvas()->FillSolid(TRect{0, 0, 16, 16}, clRed);
    blue.GetCanvas()->FillSolid(TRect{0, 0, 16, 16}, clBlue);
    item->Add(&red);
    Button->SetImageList(list);
    ASSERT_NE(Button->GetGlyph(), nullptr);
    // The index was not set yet, so the button shows image 0. PixelAt gives red in the high byte
    // and blue in the low one.
    EXPECT_EQ(Button->GetGlyph()->PixelAt(3, 3), 0xFF0000u);
    Button->SetImageIndex(1);
    // An index past the last image gives an empty glyph, not a null pointer.
    EXPECT_TRUE(Button->GetGlyph()->Empty()) << "no image there";
    Button->SetImageIndex(-1);
    EXPECT_EQ(Button->GetImageIndex(), 1) << "negative indexes are ignored";
    item->Add(&blue);
    // Index 1 was kept while no image existed there, so after this notice the button finds the
    // blue one.
    list->Change();
    EXPECT_EQ(Button->GetGlyph()->PixelAt(3, 3), 0x0000FFu) << "a changed list is fetched again";
    // Freeing the list clears the button's reference, so no dangling pointer remains.
    delete list;
    EXPECT_EQ(Button->GetImageList(), nullptr);
    // A glyph of its own detaches no list now and is kept.
    Button->SetGlyph(&red);
    EXPECT_EQ(Button->GetGlyph()->PixelAt(3, 3), 0xFF0000u);
}

TEST_F(ELMButtonTest, FacesOfEveryStyle) {
    // One row per style: normal, pushed, hot, disabled and the focused default button.
    Form->SetBounds(0, 0, 5 * 85 + 10, 14 * 31 + 10);
    // The fixture's own button would otherwise cover part of the sheet.
    Button->SetVisible(false);
    std::vector<TELMButton*> buttons;
    for (int s = 0; s <= ubsWin40Ext; ++s)
        for (int k = 0; k < 5; ++k) {
            auto* b = new TELMButton(Form);
            b->SetParent(Form);
            b->SetBounds(5 + k * 85, 5 + s * 31, 80, 27);
            b->SetCaption("Ok");
            b->SetButtonStyle(TELMUserButtonStyle(s));
            if (k == 3) b->SetEnabled(false);
            // Row s and column k end up at index s * 5 + k, which the lookups below rely on.
            buttons.push_back(b);
        }
    Application->ProcessMessages();
    for (int s = 0; s <= ubsWin40Ext; ++s) {
        // Pushed and hot states are set by message, so many buttons can show them at once without
        // a real mouse.
        buttons[size_t(s * 5 + 1)]->Perform(BM_SETSTATE, 1);
        buttons[size_t(s * 5 + 2)]->Perform(CM_MOUSEENTER);
    }
    // One window at a time can have the focus, so this face is shown for the first style; the last
    // column of the other rows stays normal.
    buttons[4]->SetDefault(true);
    buttons[4]->SetFocus();
    Application->ProcessMessages();
    TBitmap sheet;
    // The pixel checks below read this picture, so the test stops if the capture fails.
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), sheet));
    SaveShot(sheet, "elm-button-faces.png");

    // The hot button drew its hot state; a disabled caption is grey, an enabled one dark.
    EXPECT_EQ(buttons[2]->GetDrawState(), 2);
    EXPECT_EQ(buttons[3]->GetDrawState(), 1);
    // Counts dark pixels in a 30 x 14 area around the caption. The button's place in the sheet is
    // its screen origin minus that of the form.
    auto darkIn = [&](TELMButton* b) {
        int dark = 0;
        const TPoint o = b->ClientToScreen(TPoint{0, 0});
        const TPoint f = Form->ClientToScreen(TPoint{0, 0});
        for (int y = 6; y < 20; ++y)
            for (int x = 25; x < 55; ++x) {
                const uint32_t p = sheet.PixelAt(o.X - f.X + x, o.Y - f.Y + y);
                // Dark means that red, green and blue add up to less than 150 of 765. A middle
                // grey of 128 adds up to 384 and is not counted.
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 150) ++dark;
            }
        return dark;
    };
    // Index 5 is the normal button of style 1 and index 8 the disabled one in the same row, so the
    // two differ in their enabled state and not in style.
    EXPECT_GT(darkIn(buttons[5]), 10);
    EXPECT_EQ(darkIn(buttons[8]), 0);
}

}  // namespace
