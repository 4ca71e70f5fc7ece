// Caption panels: the bar on each side, caption buttons, collapse and expand, and the stored
// collapsed-away size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMCaptionPanel.h"
#include "ui/foundation/ELMBevel.h"

namespace {

// Each test starts from a shown form with one 200 by 150 panel at (100, 80). The form is owned by
// Application and the panels by the form, so the fixture deletes neither.
class ELMCaptionPanelTest : public ELMTest {
protected:
    ELMCaptionPanelTest() {
        Form = new TForm(Application);
        Form->SetBounds(50, 50, 500, 400);
        Form->Show();
        Panel = New();
    }
    // Gives a further panel the same owner, parent and bounds as the first; the storing test loads
    // into such a twin.
    TELMCaptionPanel* New() {
        auto* p = new TELMCaptionPanel(Form);
        p->SetParent(Form);
        p->SetBounds(100, 80, 200, 150);
        return p;
    }
    // Asked anew on each call, so the expected rectangles follow the bevel's real extent instead
    // of a fixed number.
    int32_t B() const { return Panel->GetBevel()->GetBevelExtent(); }
    // Pending painting is done before the capture, otherwise the image could show the state before
    // the last change. Callers subtract the form's Left and Top from screen positions to find a
    // pixel in it.
    std::unique_ptr<TBitmap> Shot() {
        UpdateAllWindows();
        auto image = std::make_unique<TBitmap>();
        EXPECT_TRUE(CaptureWindowImage(Form->GetHandle(), *image));
        return image;
    }

    TForm* Form;
    TELMCaptionPanel* Panel;
};

TEST_F(ELMCaptionPanelTest, MainFormSettingsPutTheBarOnTheLeftWithARisingCaption) {
    TELMPanelCaptionObject* cs = Panel->GetCaptionSettings();
    cs->SetButtons(TELMPanelCaptionButtons{});
    cs->SetPosition(fsLeft);
    Panel->SetCaption("Topics");
    EXPECT_EQ(Panel->GetCaptionButtonCount(), 0);
    const int32_t b = B();
    EXPECT_GT(b, 0);
    // With b = 2 the client starts at x = 19 while the bar ends at x = 20, so the two share one
    // pixel column. The other three edges keep 2 pixels away from the bevel.
    EXPECT_EQ(Panel->GetClient()->GetBoundsRect(),
              (TRect{b + 17, b + 2, Panel->GetClientWidth() - b - 2, Panel->GetClientHeight() - b - 2}));
    EXPECT_EQ(Panel->GetBarRect(), (TRect{b, b, b + 18, Panel->GetClientHeight() - b}));

    // The caption's pixels stand in a column much taller than wide inside the bar.
    auto image = Shot();
    const TPoint origin = Panel->ClientToScreen(TPoint{0, 0});
    // ColorToRGB resolves the system colour to the plain RGB value that a captured pixel can
    // equal.
    const TColor text = TColor(ColorToRGB(clCaptionText));
    // The limits start inside out, so the first matching pixel sets all four. Without a match,
    // right stays at -1.
    int32_t left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    const TRect bar = Panel->GetBarRect();
    for (int32_t y = bar.Top; y < bar.Bottom; ++y)
        for (int32_t x = bar.Left; x < bar.Right; ++x)
            if (image->GetCanvas()->GetPixel(origin.X - Form->GetLeft() + x, origin.Y - Form->GetTop() + y) == text) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // Has to stop the test when no caption pixel was found: the untouched start values would
    // overflow the multiplication in the next check.
    ASSERT_GE(right, 0);
    EXPECT_GT(bottom - top, 3 * (right - left));
    EXPECT_LT(top, bar.Top + 20);  // at the top end of the bar
}

TEST_F(ELMCaptionPanelTest, CaptionButtonsOnEachSide) {
    TELMPanelCaptionObject* cs = Panel->GetCaptionSettings();
    cs->SetButtons(TELMPanelCaptionButtons{pcsClose, pcsMinMax, pcsHelp});
    ASSERT_EQ(Panel->GetCaptionButtonCount(), 3);
    // The kinds count down from the close button. The clicks further on show what each index does:
    // 0 closes, 1 minimises and restores, 2 asks for help.
    EXPECT_EQ(Panel->GetCaptionButton(0)->GetKind(), 2);
    EXPECT_EQ(Panel->GetCaptionButton(1)->GetKind(), 1);
    EXPECT_EQ(Panel->GetCaptionButton(2)->GetKind(), 0);
    const int32_t b = B(), W = Panel->GetClientWidth(), Hc = Panel->GetClientHeight();
    // s = 18 - 4 - 3 = 11, a = b + 2, gap 1.
    struct Case {
        TELMFrameSide side;
        // Top left corners of buttons 0 and 1. With b = 2 and W = 200 the top bar gives x = 200 -
        // 4 - 11 - 1 = 184, then 172: a step of 12 for one button and its gap. From button 0 the
        // row runs leftwards on the top and bottom bars, downwards on the left one and upwards on
        // the right one.
        TPoint first, second;
    } cases[] = {
        {fsTop, {W - (b + 2) - 11 - 1, b + 4}, {W - (b + 2) - 22 - 1 - 1, b + 4}},
        {fsBottom, {W - (b + 2) - 11 - 1, Hc - (13 + b + 2)}, {W - (b + 2) - 22 - 1 - 1, Hc - (13 + b + 2)}},
        {fsLeft, {b + 4, b + 4}, {b + 4, b + 4 + 12}},
        {fsRight, {W - (b + 15) + 1, Hc - (b + 2) - 11 - 2}, {W - (b + 15) + 1, Hc - (b + 2) - 22 - 1 - 2}},
    };
    for (const Case& c : cases) {
        cs->SetPosition(c.side);
        EXPECT_EQ(Panel->GetCaptionButton(0)->GetBoundsRect(), Bounds(c.first.X, c.first.Y, 11, 11)) << c.side;
        EXPECT_EQ(Panel->GetCaptionButton(1)->GetBoundsRect(), Bounds(c.second.X, c.second.Y, 11, 11)) << c.side;
    }
    // Back on top, collapsing changes the height, which is what the check after the restore looks
    // at.
    cs->SetPosition(fsTop);

    // The button's screen position is taken at the moment of the click, so a layout changed by an
    // earlier click does no harm. (5, 5) lies inside the 11 by 11 button.
    auto click = [&](int i) {
        TControl* button = Panel->GetCaptionButton(i);
        InjectClick(button->ClientToScreen(TPoint{5, 5}));
        Application->ProcessMessages();
    };
    int helps = 0;
    Panel->SetOnHelpBtnClick([&](TObject* Sender) {
        // Help names the panel as sender, whereas the close handler below gets the button itself.
        EXPECT_EQ(Sender, Panel);
        ++helps;
    });
    click(2);
    EXPECT_EQ(helps, 1);
    click(1);  // minimise
    EXPECT_FALSE(Panel->GetExpanded());
    // The button keeps its index but changes from kind 1 to kind 3 while collapsed, so clicking
    // index 1 again restores.
    EXPECT_EQ(Panel->GetCaptionButton(1)->GetKind(), 3);
    click(1);  // restore
    EXPECT_TRUE(Panel->GetExpanded());
    EXPECT_EQ(Panel->GetHeight(), 150);
    // Captured by reference, so one handler gives both answers: true keeps the panel visible,
    // false lets the next click hide it.
    bool cancel = true;
    Panel->SetOnCloseBtnClick([&](TObject* Sender, bool& Cancel) {
        EXPECT_EQ(Sender, Panel->GetCaptionButton(0));
        Cancel = cancel;
    });
    click(0);
    EXPECT_TRUE(Panel->GetVisible());
    cancel = false;
    click(0);
    EXPECT_FALSE(Panel->GetVisible());
}

TEST_F(ELMCaptionPanelTest, WithoutABarTheClientFillsThePanelAndCollapsingHides) {
    Panel->GetCaptionSettings()->SetVisible(false);
    EXPECT_EQ(Panel->GetClient()->GetBoundsRect(), Panel->GetClientRect());
    EXPECT_FALSE(Panel->GetCaptionButton(0)->GetVisible());
    // With no bar to shrink to, collapsing hides the whole panel and leaves its height at 150.
    Panel->SetExpanded(false);
    EXPECT_FALSE(Panel->GetVisible());
    EXPECT_EQ(Panel->GetHeight(), 150);
    Panel->SetExpanded(true);
    EXPECT_TRUE(Panel->GetVisible());
}

TEST_F(ELMCaptionPanelTest, CancelledCollapseChangesNothing) {
    int collapsed = 0;
    Panel->SetOnCollapsed([&](TObject*) { ++collapsed; });
    Panel->SetOnCollapsing([](TObject*, bool& Cancel) { Cancel = true; });
    Panel->SetExpanded(false);
    EXPECT_TRUE(Panel->GetExpanded());
    EXPECT_EQ(Panel->GetBoundsRect(), Bounds(100, 80, 200, 150));
    EXPECT_TRUE(Panel->GetClient()->GetVisible());
    EXPECT_EQ(collapsed, 0);
}

TEST_F(ELMCaptionPanelTest, CollapseAndExpandOnEverySide) {
    // With e = 2 the bar is 18 + 4 + 2 = 24. The bottom panel then collapses to a top of 80 + 150
    // - 24 = 206, and the right one, a pixel narrower at 23, to a left of 300 - 23 = 277.
    const int32_t e = B(), bar = 18 + 2 * e + 2;
    struct Case {
        TELMFrameSide side;
        TRect collapsed;
    } cases[] = {
        {fsTop, Bounds(100, 80, 200, bar)},
        {fsBottom, Bounds(100, 80 + 150 - bar, 200, bar)},  // the bottom edge stays
        {fsLeft, Bounds(100, 80, bar, 150)},
        {fsRight, Bounds(100 + 200 - (bar - 1), 80, bar - 1, 150)},  // the right edge stays
    };
    for (const Case& c : cases) {
        // Each pass ends expanded at the original bounds, so the next side starts from the same
        // rectangle.
        Panel->GetCaptionSettings()->SetPosition(c.side);
        // A new list for each pass. The handlers hold it by reference, so they are set again
        // before the panel is toggled.
        std::vector<std::string> events;
        Panel->SetOnCollapsed([&](TObject*) { events.push_back("collapsed"); });
        Panel->SetOnExpanded([&](TObject*) { events.push_back("expanded"); });
        Panel->SetExpanded(false);
        EXPECT_EQ(Panel->GetBoundsRect(), c.collapsed) << c.side;
        EXPECT_FALSE(Panel->GetClient()->GetVisible());
        Panel->SetExpanded(true);
        EXPECT_EQ(Panel->GetBoundsRect(), Bounds(100, 80, 200, 150)) << c.side;
        EXPECT_TRUE(Panel->GetClient()->GetVisible());
        EXPECT_EQ(events, (std::vector<std::string>{"collapsed", "expanded"}));
    }
}

TEST_F(ELMCaptionPanelTest, CollapsedPanelStoresItsExpandedSize) {
    Panel->SetExpanded(false);
    TMemoryStream stream;
    {
        TWriter writer(stream);
        writer.WriteProperties(Panel);
    }
    stream.SetPosition(0);
    TELMCaptionPanel* loaded = New();
    loaded->SetLoading(true);
    // The twin gets the collapsed height, so the 150 expected after expanding cannot come from its
    // current bounds but has to come from the stored value.
    loaded->SetBounds(100, 80, 200, Panel->GetHeight());
    {
        TReader reader(stream);
        reader.ReadProperties(loaded);
    }
    loaded->Loaded();
    EXPECT_FALSE(loaded->GetExpanded());
    EXPECT_EQ(loaded->GetExpandedValue(), 150);
    loaded->SetExpanded(true);
    EXPECT_EQ(loaded->GetHeight(), 150);

    // An expanded panel does not store the value.
    TMemoryStream plain;
    {
        TWriter writer(plain);
        writer.WriteProperties(loaded);
    }
    // The stream is binary and may hold zero bytes, so the string is built with an explicit size.
    const std::string bytes(static_cast<const char*>(plain.GetMemory()), size_t(plain.GetSize()));
    EXPECT_EQ(bytes.find("ExpandedValue"), std::string::npos);
    // The counter-check: the name can be found in the collapsed panel's bytes, so its absence
    // above means something.
    const std::string collapsed(static_cast<const char*>(stream.GetMemory()), size_t(stream.GetSize()));
    EXPECT_NE(collapsed.find("ExpandedValue"), std::string::npos);
}

}  // namespace
