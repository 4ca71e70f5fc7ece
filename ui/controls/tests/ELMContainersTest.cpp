// The scroll box (frame by bevel mode, repaint after scrolling) and the form display (showing,
// replacing and freeing a form by name).
#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMBackPanel.h"
#include "ui/controls/ELMFormDisplay.h"
#include "ui/controls/ELMScrollBox.h"
#include "ui/foundation/ELMImageList.h"

namespace {

class TBackProbe : public TCustomControl {
public:
    using TCustomControl::TCustomControl;
    int BackChanged = 0;
    void WndProc(TMessage& Message) override {
        if (Message.Msg == ELM_BACKCHANGED) ++BackChanged;
        TCustomControl::WndProc(Message);
    }
};

std::unique_ptr<TELMImageList> OneImage() {
    auto list = std::make_unique<TELMImageList>(nullptr);
    TBitmap image;
    image.SetSize(4, 4);
    image.GetCanvas()->FillSolid(TRect{0, 0, 4, 4}, clRed);
    list->AddList(4, 4, false)->Add(&image);
    return list;
}

}  // namespace

class ELMContainers : public ELMTest {
protected:
    ELMContainers() {
        Form = new TForm(Application);
        Form->SetName("MainForm");
        Form->SetBounds(50, 50, 500, 400);
        Form->Show();
        Application->ProcessMessages();
    }
    TForm* Form;
};

TEST_F(ELMContainers, ScrollBoxFrameByBevelMode) {
    auto* box = new TELMScrollBox(Form);
    box->SetParent(Form);
    box->SetBounds(10, 10, 200, 100);
    // The Windows mode is the window's client edge; the bevel adds nothing inside it.
    EXPECT_EQ(box->GetBevel()->GetMode(), bmWindows);
    EXPECT_EQ(box->GetClientRect(), (TRect{0, 0, 196, 96}));
    box->SetCtl3D(false);
    EXPECT_EQ(box->GetClientRect(), (TRect{0, 0, 198, 98}));

    // A custom bevel is painted in the non-client area, around the client area.
    box->GetBevel()->SetMode(bmCustom);
    box->GetBevel()->SetStyleOuter(bvRaised);
    box->GetBevel()->SetWidthOuter(3);
    box->GetBevel()->SetLightColor(clYellow);
    EXPECT_EQ(box->GetClientRect(), (TRect{0, 0, 194, 94}));
    box->Repaint();
    Application->ProcessMessages();
    TBitmap shot;
    ASSERT_TRUE(CaptureWindowImage(box->GetHandle(), shot));
    EXPECT_EQ(shot.GetCanvas()->GetPixel(0, 50), clYellow);
}

TEST_F(ELMContainers, TransparentScrollBoxRepaintsAfterScrolling) {
    auto list = OneImage();
    auto* back = new TELMBackPanel(Form);
    back->SetParent(Form);
    back->SetBounds(0, 0, 400, 300);
    back->SetImageList(list.get());
    auto* box = new TELMScrollBox(Form);
    box->SetParent(back);
    box->SetBounds(10, 10, 200, 100);
    auto* child = new TBackProbe(Form);
    child->SetParent(box);
    child->SetBounds(0, 0, 600, 400);  // wider and taller than the box: both bars scroll
    int scrolls = 0;
    box->SetOnScroll([&](TObject*) { ++scrolls; });

    box->Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(child->BackChanged, 0);  // opaque: nothing to pass on
    box->SetTransparent(true);
    box->Perform(WM_VSCROLL, SB_LINEDOWN);
    box->Perform(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(child->BackChanged, 2);  // InstantUpdate: after every scroll message
    EXPECT_EQ(scrolls, 0);             // only the horizontal position counts

    box->SetInstantUpdate(false);
    box->Perform(WM_HSCROLL, SB_LINERIGHT);
    EXPECT_EQ(child->BackChanged, 2);
    EXPECT_EQ(scrolls, 1);
    box->Perform(WM_HSCROLL, SB_ENDSCROLL);
    EXPECT_EQ(child->BackChanged, 3);
    EXPECT_EQ(scrolls, 1);
}

TEST_F(ELMContainers, SaveResourcesKeepsWindowsOnlyForChildrenInView) {
    auto* box = new TELMScrollBox(Form);
    box->SetParent(Form);
    box->SetBounds(10, 10, 200, 100);
    auto* top = new TBackProbe(Form);
    top->SetParent(box);
    top->SetBounds(0, 0, 50, 50);
    auto* below = new TBackProbe(Form);
    below->SetParent(box);
    below->SetBounds(0, 300, 50, 50);
    ASSERT_TRUE(box->HandleAllocated());
    ASSERT_TRUE(below->HandleAllocated());

    box->SetSaveResources(true);
    EXPECT_TRUE(top->HandleAllocated());
    EXPECT_FALSE(below->HandleAllocated());

    // Scrolled so far that the lower child is in view and the upper one is not.
    box->Perform(WM_VSCROLL, WPARAM(MAKELPARAM(SB_THUMBPOSITION, 250)));
    ASSERT_EQ(box->GetVertScrollBar()->GetPosition(), 250);
    EXPECT_FALSE(top->HandleAllocated());
    EXPECT_TRUE(below->HandleAllocated());
    EXPECT_EQ(below->GetTop(), 50);

    box->SetSaveResources(false);
    box->Perform(WM_VSCROLL, WPARAM(MAKELPARAM(SB_THUMBPOSITION, 0)));
    EXPECT_FALSE(top->HandleAllocated());
}

TEST_F(ELMContainers, FormDisplayShowsReplacesAndFreesForms) {
    auto* display = new TELMFormDisplay(Form);
    display->SetParent(Form);
    display->SetBounds(10, 10, 300, 200);
    auto* first = new TForm(Application);
    first->SetName("FirstForm");
    bool firstFreed = false;
    first->SetOnDestroy([&](TObject*) { firstFreed = true; });
    auto* second = new TForm(Application);
    second->SetName("SecondForm");

    display->SetFormName("NoSuchForm");
    EXPECT_EQ(display->GetForm(), nullptr);
    EXPECT_EQ(display->GetFormName(), "");

    display->SetFormName("firstform");
    ASSERT_EQ(display->GetForm(), first);
    EXPECT_EQ(display->GetFormName(), "FirstForm");
    EXPECT_EQ(GetParent(first->GetHandle()), display->GetHandle());
    EXPECT_EQ(first->GetBoundsRect(), display->GetInnerRect());
    EXPECT_TRUE(first->GetVisible());

    display->SetFormName("NoSuchForm");  // an unknown name changes nothing
    EXPECT_EQ(display->GetForm(), first);

    try {
        display->ShowForm(nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.GetMessage(), "TELMFormDisplay: Form not instanced!");
    }
    EXPECT_EQ(display->GetForm(), first);

    // Another form replaces the shown one, which is freed.
    EXPECT_TRUE(display->ShowForm(second));
    EXPECT_TRUE(firstFreed);
    EXPECT_EQ(display->GetFormName(), "SecondForm");
    display->SetBounds(10, 10, 320, 240);
    EXPECT_EQ(second->GetBoundsRect(), display->GetInnerRect());
    // Other positions keep the form's size and place it in the inner area.
    display->SetPosition(fdpBottomRight);
    second->SetBounds(0, 0, 100, 50);
    display->SetBounds(10, 10, 300, 200);
    const TRect inner = display->GetInnerRect();
    EXPECT_EQ(second->GetBoundsRect(), (TRect{inner.Right - 100, inner.Bottom - 50, inner.Right, inner.Bottom}));

    display->SetFormName("");
    EXPECT_EQ(display->GetForm(), nullptr);
    EXPECT_EQ(Screen->GetFormCount(), 1);
}

TEST_F(ELMContainers, FreeingTheDisplayLeavesTheShownFormAlive) {
    auto* display = new TELMFormDisplay(Form);
    display->SetParent(Form);
    display->SetBounds(10, 10, 300, 200);
    auto* shown = new TForm(Application);
    shown->SetName("Shown");
    display->ShowForm(shown);
    delete display;
    ASSERT_EQ(Screen->GetFormCount(), 2);
    EXPECT_FALSE(shown->GetVisible());
    EXPECT_EQ(GetParent(shown->GetHandle()), HWND(0));
    // Freed with the display's owner form too, the shown form goes first or last without harm.
    auto* again = new TELMFormDisplay(Form);
    again->SetParent(Form);
    again->ShowForm(shown);
    delete Form;
    Application->ProcessMessages();
}
