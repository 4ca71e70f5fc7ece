// The planner's top row as users see it: four caption panels with their bars on the left, the
// resource buttons and the area buttons in their panels, drawn headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMCaptionPanel.h"
#include "ui/controls/ELMSimplePanel.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELMBevel.h"

namespace {

using ELMTopRow = ELMTest;

// Adds a caption panel without caption buttons and with its bar on the left. The new panel takes
// the parent's owner, so it is freed with that owner and not by the caller.
TELMCaptionPanel* Captioned(TWinControl* parent, const char* caption, int32_t width, TAlign align) {
    auto* p = new TELMCaptionPanel(parent->GetOwner());
    p->SetParent(parent);
    p->SetCaption(caption);
    p->GetCaptionSettings()->SetButtons(TELMPanelCaptionButtons{});
    p->GetCaptionSettings()->SetPosition(fsLeft);
    // Placed after the panels already there, so the row keeps the order of creation.
    p->SetBounds(2000, 0, width, p->GetHeight());
    p->SetAlign(align);
    return p;
}

// Builds a button panel without bevels. The captions, button size and bounds are set inside one
// update bracket, so they are applied together. The width decides the number of columns: 90 with
// buttons of 90 gives one, 315 with buttons of 155 gives two.
TELMButtonPanel* Buttons(TWinControl* parent, int32_t width, int32_t bw, int32_t bh,
                         std::initializer_list<const char*> captions) {
    auto* panel = new TELMButtonPanel(parent->GetOwner());
    panel->SetParent(parent);
    panel->OwnBevel()->SetStyleOuter(bvNone);
    panel->OwnBevel()->SetStyleInner(bvNone);
    panel->GetButtons()->BeginUpdate();
    panel->SetButtonWidth(bw);
    panel->SetButtonHeight(bh);
    for (const char* c : captions) panel->GetButtons()->Add()->SetCaption(c);
    panel->SetBounds(0, 0, width, 170);
    panel->GetButtons()->EndUpdate();
    return panel;
}

TEST_F(ELMTopRow, TopicPlannerTopRowAsAPicture) {
    auto* form = new TForm(Application);
    form->SetBounds(20, 20, 801, 200);
    form->GetFont()->SetName("Tahoma");
    auto* top = new TELMSimplePanel(form);
    top->SetParent(form);
    top->SetHeight(177);
    top->SetAlign(alTop);

    // The first three panels take 150 + 120 + 345 = 615 pixels from the left, and the last one
    // fills what remains.
    TELMCaptionPanel* topics = Captioned(top, "Topics", 150, alLeft);
    TELMCaptionPanel* resources = Captioned(top, "Resources", 120, alLeft);
    TELMCaptionPanel* areas = Captioned(top, "Areas", 345, alLeft);
    TELMCaptionPanel* activity = Captioned(top, "Activity", 100, alClient);

    TELMButtonPanel* back = Buttons(resources->GetClient(), 90, 90, 35, {"Back", "Home", "Next"});
    TELMButtonPanel* area =
        Buttons(areas->GetClient(), 315, 155, 35,
                {"Communication", "Creative Development", "Mathematical Development", "Personal, Social and Emotional",
                 "Physical Development", "Knowledge and Understanding", "Show All", "Send to Short term Plans"});
    // The seven area buttons share a group, so one of them at most is pressed. The eighth stays
    // ungrouped and works as a plain push button.
    for (int i = 0; i < 7; ++i) area->GetButtons()->GetItem(i)->SetGroupIndex(1);
    ELMSBtn::TELMSpecialButton* send = area->GetButtons()->GetItem(7);
    send->GetButton()->SetColor(clLime);
    area->GetButtons()->GetItem(6)->SetPressed(true);
    form->Show();
    UpdateAllWindows();

    EXPECT_EQ(top->GetHeight(), 177);
    EXPECT_LT(topics->GetLeft(), resources->GetLeft());
    EXPECT_LT(resources->GetLeft(), areas->GetLeft());
    EXPECT_LT(areas->GetLeft(), activity->GetLeft());
    // The panels shrink from the given height of 170 to their rows plus one pixel: 3 * 35 + 1 =
    // 106 for one column of three, and 4 * 35 + 1 = 141 for eight buttons in two columns, which
    // are 2 * 155 = 310 wide.
    EXPECT_EQ(back->GetBoundsRect(), Bounds(0, 0, 90, 106));
    EXPECT_EQ(area->GetBoundsRect(), Bounds(0, 0, 310, 141));
    // Item 7 is in the second column of the fourth row, so it starts at x = 155 and y = 3 * 35 =
    // 105.
    EXPECT_EQ(send->GetButton()->GetBoundsRect(), Bounds(155, 105, 155, 35));

    TBitmap image;
    ASSERT_TRUE(CaptureWindowImage(form->GetHandle(), image));
    // Reads a pixel by client coordinates of a control; the captured image starts at the form's
    // outer corner, so the form's position is taken off.
    auto px = [&](TControl* c, int32_t x, int32_t y) {
        const TPoint p = c->ClientToScreen(TPoint{x, y});
        return image.GetCanvas()->GetPixel(p.X - form->GetLeft(), p.Y - form->GetTop());
    };
    // The green send button, the checked face of the pressed "Show All", the caption bars.
    EXPECT_EQ(px(send->GetButton(), 6, 6), clLime);
    TELMSpeedButton* all = area->GetButtons()->GetItem(6)->GetButton();
    // Two neighbouring pixels differ only if the face is patterned; a plain face would give the
    // same colour twice.
    EXPECT_NE(px(all, 6, 6), px(all, 7, 6));
    const TRect bar = areas->GetBarRect();
    EXPECT_NE(px(areas, bar.Left + 4, bar.Bottom - 4), ColorToRGB(clBtnFace));
    // Writes the picture only when the environment variable is set, for looking at the result by
    // eye.
    if (const char* dir = std::getenv("KELBOR_SHOT_DIR")) image.SaveToPNGFile(AnsiString(dir) + "/top-row.png");
}

}  // namespace
