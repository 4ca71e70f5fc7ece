// Button panels: the grid of special buttons, the panel's size, and the panel-wide click.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/Forms.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELMBevel.h"

namespace {

// Checks how a panel arranges its special buttons in a grid and fits its own size to that grid.
// Fill adds the items and sets the requested area within one update, and the tests then compare
// the resulting bounds of panel and buttons. As many whole columns as fit are used, and the rows
// follow from the item count. The bevel must be set before Fill, which adds its extent on both
// sides.
class ELMButtonPanelTest : public ELMTest {
protected:
    ELMButtonPanelTest() {
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 600, 400);
        Form->Show();
        Panel = new TELMButtonPanel(Form);
        Panel->SetParent(Form);
    }
    // Adds Count items in one update to a panel whose area inside the bevel is W x H.
    void Fill(int Count, int32_t W, int32_t H) {
        const int32_t b = Panel->GetBevel()->GetBevelExtent();
        Panel->GetButtons()->BeginUpdate();
        for (int i = 0; i < Count; ++i) Panel->GetButtons()->Add()->SetCaption("B" + std::to_string(i));
        // Set before EndUpdate, so the layout sees the full item count together with the requested
        // area. The panel then shrinks to its grid, so its final size usually differs from W x H.
        Panel->SetBounds(10, 10, W + 2 * b, H + 2 * b);
        Panel->GetButtons()->EndUpdate();
    }
    TRect ButtonRect(int i) const { return Panel->GetButtons()->GetItem(i)->GetButton()->GetBoundsRect(); }

    TForm* Form;
    TELMButtonPanel* Panel;
};

TEST_F(ELMButtonPanelTest, GridFollowsTheInnerAreaAndTheCount) {
    Panel->GetBevel()->SetStyleOuter(bvRaised);
    Panel->GetBevel()->SetWidthOuter(2);
    const int32_t b = Panel->GetBevel()->GetBevelExtent();
    // Without a bevel extent the offsets below would prove nothing.
    ASSERT_GT(b, 0);
    Fill(5, 50, 100);
    // Two columns, three rows; the fifth button in row 2, column 0.
    EXPECT_EQ(Panel->GetBoundsRect(), Bounds(10, 10, 40 + 2 * b, 60 + 2 * b + 1));
    EXPECT_EQ(ButtonRect(1), Bounds(b + 20, b, 20, 20));
    EXPECT_EQ(ButtonRect(4), Bounds(b, b + 40, 20, 20));
}

TEST_F(ELMButtonPanelTest, OneColumnAndNoItems) {
    // A width of 15 holds no whole 20-pixel button, yet one column remains. Three rows give 60,
    // plus the one extra pixel in the height.
    Fill(3, 15, 200);
    EXPECT_EQ(ButtonRect(2), Bounds(0, 40, 20, 20));
    EXPECT_EQ(Panel->GetHeight(), 61);
    // An empty panel keeps room for one button, 20 by 20 plus the extra pixel.
    Panel->GetButtons()->Clear();
    EXPECT_EQ(Panel->GetBoundsRect(), Bounds(10, 10, 20, 21));
}

TEST_F(ELMButtonPanelTest, AreaButtonsOfTheMainForm) {
    Panel->SetButtonWidth(155);
    Panel->SetButtonHeight(35);
    // 315 / 155 gives two columns, so eight buttons need four rows: 310 wide and 4 * 35 + 1 = 141
    // high. Button 7 sits in row 3, column 1.
    Fill(8, 315, 300);
    EXPECT_EQ(Panel->GetBoundsRect(), Bounds(10, 10, 310, 141));
    EXPECT_EQ(ButtonRect(7), Bounds(155, 105, 155, 35));
    Panel->SetButtonStyle(ubsOffice);
    EXPECT_EQ(Panel->GetButtons()->GetItem(3)->GetButton()->GetButtonStyle(), ubsOffice);
    // The style applies to buttons added later too.
    EXPECT_EQ(Panel->GetButtons()->Add()->GetButton()->GetButtonStyle(), ubsOffice);
}

TEST_F(ELMButtonPanelTest, PanelClickReplacesTheItemClicks) {
    Fill(3, 60, 20);
    std::vector<int> itemClicks;
    for (int i = 0; i < 3; ++i)
        Panel->GetButtons()->GetItem(i)->SetOnClick([&](TObject*, int32_t index) { itemClicks.push_back(index); });
    Panel->GetButtons()->GetItem(1)->GetButton()->Click();
    EXPECT_EQ(itemClicks, std::vector<int>{1});

    std::vector<std::pair<TObject*, int>> panelClicks;
    // Once this handler is set it gets the click instead of the item's own handler, with the
    // button and its index.
    Panel->SetOnButtonClick([&](TObject* Sender, TObject* SendBtn, int32_t Btn) {
        EXPECT_EQ(Sender, Panel);
        panelClicks.push_back({SendBtn, Btn});
    });
    TELMSpeedButton* third = Panel->GetButtons()->GetItem(2)->GetButton();
    InjectClick(third->ClientToScreen(TPoint{5, 5}));
    Application->ProcessMessages();
    ASSERT_EQ(panelClicks.size(), 1u);
    EXPECT_EQ(panelClicks[0].first, third);
    EXPECT_EQ(panelClicks[0].second, 2);
    EXPECT_EQ(itemClicks, std::vector<int>{1});
}

}  // namespace
