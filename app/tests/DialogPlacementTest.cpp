// Where the planner's dialogs open: each message box, the About box, the Report Preview and its Output Options open
// centred on the planner's window or on the screen (the planner's window is centred on the desktop, so the two
// differ by little), and never in the screen's corner.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/PlannerFixture.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/DateUtils.h"
#include "platform/gui/ListBox.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMSpeedButton.h"

namespace {

class DialogPlacement : public PlannerTest {
protected:
    // Notes where the active modal window is and closes it with `result`; Ctrl+P first when `print` is set, to
    // open the preview's Output Options.
    std::function<void()> Note(TModalResult result, bool print = false) {
        return [this, result, print] {
            TCustomForm* box = Screen->GetActiveForm();
            if (!box || box == Form || !box->GetFormState().Contains(fsModal)) return;
            TRect r;
            GetWindowRect(box->GetHandle(), r);
            Placed.push_back({box->GetCaption(), r});
            if (print) {
                InjectKey(VK_CONTROL, true);
                InjectKeyPress('P', 'P' - 'A' + 1);
                InjectKey(VK_CONTROL, false);
            } else {
                box->SetModalResult(result);
            }
        };
    }
    void ClickTab(TTabSheet* sheet) {
        const TRect tab = Form->ELMPageControl1->TabRect(sheet);
        InjectClick(
            Form->ELMPageControl1->ClientToScreen(TPoint{(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2}));
        Pump();
    }

    struct TPlaced {
        std::string Caption;
        TRect Bounds;
    };
    std::vector<TPlaced> Placed;
};

// Whether `r` is centred on `around` to within a pixel.
bool CentredOn(const TRect& r, const TRect& around) {
    return std::abs((r.Left + r.Right) - (around.Left + around.Right)) <= 2 &&
           std::abs((r.Top + r.Bottom) - (around.Top + around.Bottom)) <= 2;
}

}  // namespace

TEST_F(DialogPlacement, EveryDialogOpensCentredOnThePlannerOrTheScreen) {
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    // The planner's window away from the screen's centre, so that centred on it and on the screen differ.
    Form->SetBounds(20, 30, Form->GetWidth(), Form->GetHeight());
    Pump();
    const TRect planner = Form->GetBoundsRect();
    const TRect screen = GetScreenRect(), work = GetWorkArea();

    // The question of a topic change, the About box, the topic plan's preview and its Output Options.
    TELMLabeledListComboBox* combo = Form->ELMLabeledListComboBox1;
    combo->SetFocus();
    combo->DropDown();
    combo->GetListBox()->SetItemIndex(combo->GetItems()->IndexOf("Minibeasts"));
    WithSteps(
        [&] {
            InjectKeyPress(VK_RETURN, '\r');
            Pump();
        },
        {Note(mrOk)});
    WithSteps([&] { ClickTab(Form->ELMTabSheet3); }, {Note(mrOk)});
    // The topic plan needs a plan in the Topic List: the grid's first activity is sent.
    for (int i = 0; i < Form->ELMButtonPanel1->GetButtons()->GetCount(); ++i) {
        TELMSpeedButton* b = Form->ELMButtonPanel1->GetButtons()->GetItem(i)->GetButton();
        if (b->GetCaption() == "Send to Short term Plans") {
            InjectClick(b->ClientToScreen(TPoint{b->GetWidth() / 2, b->GetHeight() / 2}));
            Pump();
        }
    }
    ClickTab(Form->ELMTabSheet2);
    Form->DateTimePicker1->SetDateTime(EncodeDate(2026, 3, 2));
    Form->DateTimePicker2->SetDateTime(EncodeDate(2026, 3, 27));
    ASSERT_TRUE(Form->ELMSpeedButton1->GetEnabled());
    WithSteps(
        [&] {
            InjectClick(Form->ELMSpeedButton1->ClientToScreen(
                TPoint{Form->ELMSpeedButton1->GetWidth() / 2, Form->ELMSpeedButton1->GetHeight() / 2}));
            Pump();
        },
        {Note(mrNone, true), Note(mrCancel), Note(mrOk)});
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];

    std::string captions;
    for (const TPlaced& p : Placed) captions += "<" + p.Caption + ">";
    ASSERT_EQ(Placed.size(), 5u) << captions;
    EXPECT_EQ(Placed[2].Caption, "Report Preview");
    EXPECT_EQ(Placed[3].Caption, "Output Options");
    for (const TPlaced& p : Placed) {
        SCOPED_TRACE(p.Caption);
        EXPECT_TRUE(CentredOn(p.Bounds, planner) || CentredOn(p.Bounds, screen) || CentredOn(p.Bounds, work))
            << p.Bounds.Left << "," << p.Bounds.Top << " " << p.Bounds.Width() << "x" << p.Bounds.Height();
    }
}
