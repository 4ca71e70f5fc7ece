// The check box: state changes by click, Space and accelerator, read-only boxes, the built glyph
// strip, the strip image shown in each state, dropped presses and the focus look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/ActnList.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMCheckBox.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// Box is the control under test, with S as its accelerator. Other gives the focus a place to rest,
// since several looks and keys depend on whether Box has it.
class ELMCheckBoxTest : public ELMTest {
protected:
    ELMCheckBoxTest() {
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 400, 300);
        Other = new TELMCheckBox(Form);
        Other->SetParent(Form);
        Other->SetBounds(20, 80, 120, 17);
        Other->SetCaption("Other");
        Box = new TELMCheckBox(Form);
        Box->SetParent(Form);
        Box->SetBounds(20, 30, 120, 17);
        Box->SetCaption("&Save");
        Box->SetOnClick([this](TObject*) { ++Clicks; });
        Form->Show();
        Application->ProcessMessages();
    }
    // (6, 8) lies inside the 120 by 17 box. The messages are processed at once, so callers can
    // check the result on the next line.
    void Click() {
        InjectClick(Box->ClientToScreen(TPoint{6, 8}));
        Application->ProcessMessages();
    }
    // The key goes to whichever control has the focus, so Box must have it already, for example
    // from an earlier Click.
    void Space() {
        InjectKeyPress(VK_SPACE, ' ');
        Application->ProcessMessages();
    }
    // Alt+S, the caption's accelerator, typed while another control has the focus.
    void Accelerator() {
        // Taking the focus away first means that the key has to reach Box through its caption, and
        // that a focused Box afterwards is the accelerator's doing.
        Other->SetFocus();
        InjectKey(VK_MENU, true);
        InjectKeyPress('S', 's');
        InjectKey(VK_MENU, false);
        Application->ProcessMessages();
    }

    TForm* Form;
    TELMCheckBox* Box;
    TELMCheckBox* Other;
    // Runs through the whole test without a reset, so expected values are totals.
    int Clicks = 0;
};

TEST_F(ELMCheckBoxTest, ClicksCycleThroughTheStates) {
    struct Case {
        bool AllowGrayed;
        // The states expected after each of three clicks from unchecked. With grayed allowed, the
        // cycle passes through it before checked; without it, the box just alternates.
        std::vector<TCheckBoxState> After;
    } cases[] = {{true, {cbGrayed, cbChecked, cbUnchecked}}, {false, {cbChecked, cbUnchecked, cbChecked}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.AllowGrayed);
        Box->SetState(cbUnchecked);
        Box->SetAllowGrayed(c.AllowGrayed);
        for (TCheckBoxState expected : c.After) {
            Click();
            EXPECT_EQ(Box->GetState(), expected);
        }
    }
    // Three clicks in each of the two cases.
    EXPECT_EQ(Clicks, 6);
    // Space toggles the focused box; OnChange reports each change.
    int changes = 0;
    Box->SetOnChange([&](TObject*) { ++changes; });
    Box->SetAllowGrayed(false);
    Space();
    // The second case left the box checked, so one toggle unchecks it.
    EXPECT_EQ(Box->GetState(), cbUnchecked);
    EXPECT_EQ(changes, 1);
}

TEST_F(ELMCheckBoxTest, ReadOnlyIgnoresClickSpaceAndAccelerator) {
    Accelerator();
    EXPECT_TRUE(Box->Focused());
    EXPECT_EQ(Box->GetState(), cbChecked) << "a writable box toggles by its accelerator";

    Box->SetReadOnly(true);
    Click();
    // The total includes the accelerator's toggle at the start. As this click accounts for the 1,
    // toggling by accelerator raised no OnClick.
    EXPECT_EQ(Clicks, 1) << "OnClick still fires";
    Space();
    Accelerator();
    EXPECT_TRUE(Box->Focused()) << "the accelerator still focuses a read-only box";
    EXPECT_EQ(Box->GetState(), cbChecked);
}

TEST_F(ELMCheckBoxTest, BuiltStripHoldsSixImagesTwelveWhenFlat) {
    Box->RebuildGlyph();
    ASSERT_NE(Box->GetGlyphBitmap(), nullptr);
    // Six images of 13 pixels side by side; image i starts at x = 13 * i.
    EXPECT_EQ(Box->GetGlyphBitmap()->GetWidth(), 78);
    EXPECT_EQ(Box->GetGlyphBitmap()->GetHeight(), 13);
    EXPECT_EQ(Box->GetGlyphWidth(), 13);
    TBitmap plain;
    // A copy, because the flat rebuild below replaces the strip this one is compared with.
    plain.Assign(*Box->GetGlyphBitmap());
    // The six images differ from their neighbours (checked, disabled, grayed).
    for (int i = 0; i < 5; ++i) {
        // One differing pixel is enough and ends both loops. Five passes cover the five
        // neighbouring pairs, such as x = 0 to 12 against x = 13 to 25.
        bool differs = false;
        for (int y = 0; y < 13 && !differs; ++y)
            for (int x = 0; x < 13 && !differs; ++x)
                differs = plain.PixelAt(i * 13 + x, y) != plain.PixelAt((i + 1) * 13 + x, y);
        EXPECT_TRUE(differs) << i;
    }

    Box->SetFlat(true);
    Box->RebuildGlyph();
    const TBitmap* flat = Box->GetGlyphBitmap();
    // Twelve images of 13 pixels. The size must hold before the loops below, which read up to x =
    // 155.
    ASSERT_EQ(flat->GetWidth(), 156);
    ASSERT_EQ(flat->GetHeight(), 13);
    EXPECT_EQ(Box->GetGlyphWidth(), 13);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 78; ++x) {
            // The second six images repeat the first six, 78 pixels further on, and the first six
            // equal the strip that is not flat.
            ASSERT_EQ(flat->PixelAt(x, y), flat->PixelAt(x + 78, y)) << x << "," << y;
            ASSERT_EQ(flat->PixelAt(x, y), plain.PixelAt(x, y)) << x << "," << y;
        }
}

TEST_F(ELMCheckBoxTest, StripImageByStateEnablingPressAndFlatLook) {
    // Box must not have the focus here, or the flat check below would see the focused look.
    Other->SetFocus();
    Application->ProcessMessages();
    Box->RebuildGlyph();
    struct Case {
        TCheckBoxState State;
        bool Enabled;
        // Each state owns a pair of images, enabled first and disabled next. A disabled grayed box
        // takes the last pair's second image, 5.
        int Index;
    } cases[] = {{cbUnchecked, true, 0}, {cbUnchecked, false, 1}, {cbChecked, true, 2},
                 {cbChecked, false, 3},  {cbGrayed, true, 4},     {cbGrayed, false, 5}};
    for (const Case& c : cases) {
        Box->SetState(c.State);
        Box->SetEnabled(c.Enabled);
        EXPECT_EQ(Box->GlyphImageIndex(), c.Index) << c.State << c.Enabled;
    }
    Box->SetEnabled(true);
    Box->SetState(cbChecked);

    // Flat: 6 further along while neither focused nor under the mouse.
    Box->SetFlat(true);
    // The checked image 2 plus 6.
    EXPECT_EQ(Box->GlyphImageIndex(), 8);
    InjectMouseMove(Box->ClientToScreen(TPoint{5, 5}));
    Application->ProcessMessages();
    EXPECT_EQ(Box->GlyphImageIndex(), 2);
    // This point is on the form but outside both boxes, so the index 2 checked next is due to the
    // focus and not to the mouse.
    InjectMouseMove(Form->ClientToScreen(TPoint{300, 250}));
    Application->ProcessMessages();
    Box->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(Box->GlyphImageIndex(), 2);
    // With the flat look off, the shift by 6 seen below can come from the press alone.
    Box->SetFlat(false);

    // An image-list strip with pressed images: held down shows the pressed block.
    TELMImageList list(nullptr);
    TBitmap strip(12 * 13, 13);
    strip.GetCanvas()->FillSolid(TRect{0, 0, 12 * 13, 13}, clRed);
    // The whole 156 by 13 strip goes in as a single image, in place of twelve separate ones.
    list.AddList(12 * 13, 13, false)->Add(&strip);
    Box->SetImageList(&list);
    Box->SetDownGlyph(true);
    ASSERT_TRUE(Box->HasListGlyph());
    InjectMouseButton(Box->ClientToScreen(TPoint{5, 5}), ibLeft, true);
    Application->ProcessMessages();
    // Again 2 + 6, this time for the held button.
    EXPECT_EQ(Box->GlyphImageIndex(), 8);
    InjectMouseButton(Box->ClientToScreen(TPoint{5, 5}), ibLeft, false);
    Application->ProcessMessages();
    EXPECT_EQ(Box->GlyphImageIndex(), 0) << "the release toggled the box to unchecked";
    // The list is a local variable and Box outlives it, so it is detached before the list is
    // destroyed.
    Box->SetImageList(nullptr);
}

TEST_F(ELMCheckBoxTest, PressOnABoxThatCannotTakeTheFocusIsDropped) {
    // The box hands the focus straight on when it gets it.
    Box->SetOnEnter([this](TObject*) { Other->SetFocus(); });
    Other->SetFocus();
    Click();
    EXPECT_EQ(Clicks, 0);
    EXPECT_EQ(Box->GetState(), cbUnchecked);
}

TEST_F(ELMCheckBoxTest, FocusStylesDrawInTheFocusColour) {
    Box->SetUseFocusColor(true);
    Box->SetFocusColor(clRed);
    Box->SetFocus();
    Application->ProcessMessages();
    // Takes a rectangle in Box's client coordinates. The difference between the two client origins
    // moves it into the form's image, where pure red reads as 0xFF0000.
    auto redPixels = [&](TRect r) {
        TBitmap shot;
        EXPECT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
        const TPoint o = Box->ClientToScreen(TPoint{0, 0}), f = Form->ClientToScreen(TPoint{0, 0});
        int red = 0;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x)
                if (shot.PixelAt(o.X - f.X + x, o.Y - f.Y + y) == 0xFF0000) ++red;
        return red;
    };
    const TRect all = Box->GetClientRect();
    struct Case {
        TELMGlyphTextFocusStyle Style;
        bool Red;
    } cases[] = {{fcText, true}, {fcControl, true}, {fcGlyph, true}, {fcGlyphText, true}, {fcNone, false}};
    for (const Case& c : cases) {
        Box->SetFocusStyle(c.Style);
        Application->ProcessMessages();
        EXPECT_EQ(redPixels(all) > 0, c.Red) << int(c.Style);
    }
    // fcText frames the text: the frame lies round the text rectangle, not the glyph.
    Box->SetFocusStyle(fcText);
    Application->ProcessMessages();
    EXPECT_EQ(redPixels(Box->GetGlyphRect()), 0);
    EXPECT_GT(redPixels(Box->GetFocusRect()), 0);
    // Without the focus nothing is framed.
    Other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(redPixels(all), 0);
}

// The painting half compares the box's pixels row by row before and after switching to a bitmap;
// the state and the focus stay the same in between, so the pixels must be equal.
TEST_F(ELMCheckBoxTest, OffScreenPaintingLooksTheSameAndAutoSizeFitsTheCaption) {
    Box->SetState(cbChecked);
    Application->ProcessMessages();
    auto shot = [&] {
        TBitmap image;
        EXPECT_TRUE(CaptureWindowImage(Form->GetHandle(), image));
        std::vector<uint32_t> pixels;
        const TPoint o = Box->ClientToScreen(TPoint{0, 0}), f = Form->ClientToScreen(TPoint{0, 0});
        for (int32_t y = 0; y < Box->GetHeight(); ++y)
            for (int32_t x = 0; x < Box->GetWidth(); ++x) pixels.push_back(image.PixelAt(o.X - f.X + x, o.Y - f.Y + y));
        return pixels;
    };
    const std::vector<uint32_t> direct = shot();
    Box->SetUseBitmap(true);
    Application->ProcessMessages();
    EXPECT_EQ(shot(), direct);

    Box->SetAutoSize(true);
    EXPECT_LT(Box->GetWidth(), 120);
    // Shrinking below the old width of 120 must not cut off the text, and the height must still
    // hold the 13 pixel glyph.
    EXPECT_GE(Box->GetWidth(), Box->GetTextRect().Right);
    EXPECT_GE(Box->GetHeight(), 13);
    const int32_t width = Box->GetWidth();
    Box->SetCaption("&Save all the changes");
    EXPECT_GT(Box->GetWidth(), width) << "a longer caption widens the box";
}

TEST_F(ELMCheckBoxTest, ActionDrivesCheckedWithoutAClick) {
    TAction action(Form);
    action.SetCaption("&Keep");
    Box->SetAction(&action);
    EXPECT_EQ(Box->GetCaption(), "&Keep");
    int changes = 0;
    Box->SetOnChange([&](TObject*) { ++changes; });
    // The change travels from the action to the box and is reported by OnChange alone.
    action.SetChecked(true);
    EXPECT_TRUE(Box->GetChecked());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Clicks, 0);
    action.SetEnabled(false);
    EXPECT_FALSE(Box->GetEnabled());
    // The action is local, so the box lets go of it before it is destroyed.
    Box->SetAction(nullptr);
}

// Needs no form, as the function maps a plain number. The valid indexes are 0 to 17; both
// neighbours of that range give -1.
TEST(ELMCheckBoxThemeStates, IndexesOutsideTheTableDrawNothing) {
    EXPECT_EQ(ELMCheckBoxThemeState(0), 2);
    EXPECT_EQ(ELMCheckBoxThemeState(8), 5);
    EXPECT_EQ(ELMCheckBoxThemeState(17), 12);
    EXPECT_EQ(ELMCheckBoxThemeState(18), -1);
    EXPECT_EQ(ELMCheckBoxThemeState(-1), -1);
}

}  // namespace
