// A form laid out like the planner's main window frame: a page control filling the form with
// the tabs "Topic Planner", "Topic List" and "About"; on the first tab a top panel of bevel
// panels with labels and the scroll box below it. Drawn headless and saved as PNG (set
// KELBOR_KEEP_PNG to a folder to keep a copy for looking at).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMScrollBox.h"
#include "ui/controls/ELMSimpleLabel.h"
#include "ui/controls/ELMSimplePanel.h"
#include "ui/foundation/ELMBevel.h"

// Builds a three-tab form with aligned panels, then checks its geometry, its drawn pixels and the
// way its page handlers run. The constructor shows the form and handles its pending messages, so
// each case starts on the first tab. The stored labels feed the check for drawn captions, and the
// two page handlers write to one log, whose order shows the path taken between tabs.
class ELMMainFrame : public ELMTest {
protected:
    ELMMainFrame() {
        Form = new TForm(Application);
        Form->SetName("Form1");
        Form->SetCaption("Kelbor 2");
        Form->GetFont()->SetName("Tahoma");
        Form->SetClientWidth(801);
        Form->SetClientHeight(566);

        Pages = new TELMPageControl(Form);
        Pages->SetName("ELMPageControl1");
        Pages->SetParent(Form);
        Pages->SetAlign(alClient);
        Pages->SetTabWidth(200);
        Pages->SetHotTrack(true);
        const char* captions[] = {"Topic Planner", "Topic List", "About"};
        for (int i = 0; i < 3; ++i) {
            auto* sheet = new TELMTabSheet(Form);
            sheet->SetName(("ELMTabSheet" + std::to_string(i + 1)).c_str());
            sheet->SetCaption(captions[i]);
            sheet->SetPageControl(Pages);
            Sheets.push_back(sheet);
        }
        // Relies on the loop above having filled the sheets. The first sheet gets no such handler,
        // so arriving there leaves no log entry.
        Sheets[1]->SetOnShow([this](TObject*) { Log.push_back("Topic List shown"); });
        // Choosing "About" steps back twice, through "Topic List" to "Topic Planner".
        Pages->SetOnChange([this](TObject*) {
            // The two steps below change the active page themselves, from index 2 to 1 to 0.
            // Should that call this handler again, the guard returns at once, so "About" is logged
            // once and the stepping does not nest.
            if (Pages->GetActivePage() != Sheets[2]) return;
            Log.push_back("About");
            Pages->SelectNextPage(false, true);
            Pages->SelectNextPage(false, true);
        });

        auto* top = new TELMSimplePanel(Form);
        top->SetParent(Sheets[0]);
        top->SetAlign(alTop);
        top->SetHeight(177);
        const char* groups[] = {"Topics", "Resources", "Areas", "Activity"};
        const int widths[] = {200, 150, 330, 0};
        // The step adds the current width before moving i on, so the left edges run 0, 200, 350,
        // 680. The last width is 0 because alClient gives that group the room that remains.
        for (int i = 0, left = 0; i < 4; left += widths[i++]) {
            auto* group = new TELMSimplePanel(Form);
            group->SetParent(top);
            group->SetBounds(left, 0, widths[i], 177);
            group->SetAlign(i == 3 ? alClient : alLeft);
            group->GetBevel()->SetStyleOuter(bvRaised);
            group->GetBevel()->SetStyleInner(bvLowered);
            group->GetBevel()->SetBorderWidth(2);
            auto* title = new TELMSimpleLabel(Form);
            title->SetParent(group);
            title->SetLeft(8);
            title->SetTop(6);
            title->GetFont()->SetStyle(TFontStyles{fsBold});
            title->SetCaption(groups[i]);
            Labels.push_back(title);
        }
        Preview = new TELMScrollBox(Form);
        Preview->SetName("ELMScrollBox1");
        Preview->SetParent(Sheets[0]);
        Preview->SetAlign(alClient);
        Preview->SetColor(clWhite);

        Form->Show();
        Application->ProcessMessages();
    }

    TForm* Form;
    TELMPageControl* Pages;
    std::vector<TTabSheet*> Sheets;
    std::vector<TELMSimpleLabel*> Labels;
    TELMScrollBox* Preview;
    std::vector<std::string> Log;
};

TEST_F(ELMMainFrame, LaidOutAndDrawnHeadless) {
    EXPECT_EQ(Pages->GetBoundsRect(), (TRect{0, 0, 801, 566}));
    EXPECT_EQ(Pages->GetActivePage(), Sheets[0]);
    const TRect sheet = Sheets[0]->GetClientRect();
    // The top panel keeps 177 pixels of the sheet, so the scroll box starts there and gets the
    // height left over.
    EXPECT_EQ(Preview->GetTop(), 177);
    EXPECT_EQ(Preview->GetHeight(), sheet.Height() - 177);
    EXPECT_EQ(Preview->GetWidth(), sheet.Width());

    Form->Repaint();
    Application->ProcessMessages();
    TBitmap shot;
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
    const std::string png = FDir.File("main-frame.png");
    shot.SaveToPNGFile(png.c_str());
    if (const char* keep = std::getenv("KELBOR_KEEP_PNG"))
        shot.SaveToPNGFile((std::string(keep) + "/main-frame.png").c_str());
    // Loading the saved file shows that it decodes; only the width is compared, not the pixels.
    TBitmap back;
    back.LoadFromFile(png.c_str());
    EXPECT_EQ(back.GetWidth(), shot.GetWidth());

    // The preview area is white inside its sunken edge; each group caption left some ink.
    const TRect window = Form->GetBoundsRect();
    // Twenty pixels in from the corner is clear of the edge. Taking off the window's corner below
    // turns screen coordinates into capture coordinates.
    const TPoint p = Preview->ClientToScreen(TPoint{20, 20});
    EXPECT_EQ(shot.GetCanvas()->GetPixel(p.X - window.Left, p.Y - window.Top), clWhite);
    for (TELMSimpleLabel* l : Labels) {
        const TPoint at = l->ClientToScreen(TPoint{0, 0});
        int ink = 0;
        // Each pixel that is exactly black adds 1, as the comparison yields true or false; blended
        // glyph edges do not count.
        for (int y = 0; y < l->GetHeight(); ++y)
            for (int x = 0; x < l->GetWidth(); ++x)
                ink += shot.GetCanvas()->GetPixel(at.X - window.Left + x, at.Y - window.Top + y) == clBlack;
        EXPECT_GT(ink, 10) << l->GetCaption();
    }
}

TEST_F(ELMMainFrame, AboutStepsBackThroughTopicList) {
    const TRect tab = Pages->TabRect(Sheets[2]);
    // The tab rectangle is relative to the page control, so its middle is converted to the screen
    // coordinates used for injected input.
    const TPoint p = Pages->ClientToScreen(TPoint{(tab.Left + tab.Right) / 2, (tab.Top + tab.Bottom) / 2});
    InjectMouseButton(p, ibLeft, true);
    InjectMouseButton(p, ibLeft, false);
    Application->ProcessMessages();
    EXPECT_EQ(Pages->GetActivePage(), Sheets[0]);
    // The whole log is compared, so a missing or repeated entry fails. "About" is written before
    // the stepping starts, the second entry by the sheet passed on the way back.
    EXPECT_EQ(Log, (std::vector<std::string>{"About", "Topic List shown"}));
}
