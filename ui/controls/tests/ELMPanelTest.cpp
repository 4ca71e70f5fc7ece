// The panel family: window borders by bevel mode, alignment inside the bevel, the size grip, the
// back buffer of image and fill panels and what it gives transparent children, and the
// notifications of a bevel change.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMBack.h"
#include "ui/controls/ELMBackPanel.h"
#include "ui/controls/ELMCustomPanelFill.h"
#include "ui/controls/ELMSimplePanel.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/ELMBitmapEffect.h"
#include "ui/foundation/ELMFill.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// A windowed child that counts the background messages it gets.
class TChildProbe : public TELMCustomControl {
public:
    using TELMCustomControl::TELMCustomControl;
    int PanelBackChanged = 0;
    void WndProc(TMessage& Message) override {
        if (Message.Msg == ELM_PANELBACKCHANGED) ++PanelBackChanged;
        TELMCustomControl::WndProc(Message);
    }
};

class TFillProbe : public TELMCustomPanelFill {
public:
    using TELMCustomPanelFill::TELMCustomPanelFill;
    int BevelChanged = 0;
    void WndProc(TMessage& Message) override {
        if (Message.Msg == ELM_BEVELCHANGED) ++BevelChanged;
        TELMCustomPanelFill::WndProc(Message);
    }
};

// A 4 x 4 image of 2 x 2 red and blue squares, so a tiled background alternates every 2 pixels.
std::unique_ptr<TELMImageList> Checkers() {
    auto list = std::make_unique<TELMImageList>(nullptr);
    TELMImageListItem* item = list->AddList(4, 4, false);
    TBitmap image;
    image.SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) image.GetCanvas()->SetPixel(x, y, (x / 2 + y / 2) % 2 ? clBlue : clRed);
    item->Add(&image);
    return list;
}

}  // namespace

class ELMPanel : public ELMTest {
protected:
    ELMPanel() {
        Form = new TForm(Application);
        Form->SetBounds(50, 50, 500, 400);
        Form->Show();
        Application->ProcessMessages();
    }
    template <class T>
    T* Make(TWinControl* parent, TRect bounds) {
        auto* c = new T(Form);
        c->SetParent(parent);
        c->SetBoundsRect(bounds);
        return c;
    }
    std::unique_ptr<TBitmap> Shot(TWinControl* c) {
        c->Repaint();
        Application->ProcessMessages();
        auto shot = std::make_unique<TBitmap>();
        EXPECT_TRUE(CaptureWindowImage(c->GetHandle(), *shot));
        return shot;
    }

    TForm* Form;
};

TEST_F(ELMPanel, WindowsModeBorderFollowsCtl3D) {
    auto* p = Make<TELMSimplePanel>(Form, Bounds(10, 10, 100, 60));
    EXPECT_EQ(p->GetClientRect(), (TRect{0, 0, 100, 60}));  // custom bevel without width: no border
    EXPECT_EQ(p->GetColor(), clBtnFace);

    p->GetBevel()->SetMode(bmWindows);
    EXPECT_EQ(p->GetClientRect(), (TRect{0, 0, 96, 56}));  // client edge
    auto sunken = Shot(p);
    EXPECT_EQ(sunken->GetCanvas()->GetPixel(0, 30), ColorToRGB(clBtnShadow));

    p->SetCtl3D(false);
    EXPECT_EQ(p->GetClientRect(), (TRect{0, 0, 98, 58}));  // one-pixel border
    p->SetCtl3D(true);
    EXPECT_EQ(p->GetClientRect(), (TRect{0, 0, 96, 56}));
    // The window's border is the frame: the bevel adds nothing inside it.
    auto* child = Make<TChildProbe>(p, Bounds(0, 0, 10, 10));
    child->SetAlign(alClient);
    EXPECT_EQ(child->GetBoundsRect(), (TRect{0, 0, 96, 56}));
}

TEST_F(ELMPanel, ChildrenAlignInsideTheBevelAndTheGripSitsInItsCorner) {
    auto* p = Make<TELMSimplePanel>(Form, Bounds(10, 10, 200, 100));
    auto* child = Make<TChildProbe>(p, Bounds(0, 0, 10, 10));
    child->SetAlign(alClient);
    p->GetBevel()->SetStyleOuter(bvRaised);
    p->GetBevel()->SetWidthOuter(3);
    EXPECT_EQ(child->GetBoundsRect(), (TRect{3, 3, 197, 97}));

    // The grip keeps the bottom 16 pixels of the simple panel free and lies inside the bevel.
    p->SetSizeGrip(true);
    p->Realign();
    EXPECT_EQ(child->GetBoundsRect(), (TRect{3, 3, 197, 81}));
    const int gw = GetSystemMetrics(SM_CXHSCROLL), gh = GetSystemMetrics(SM_CYVSCROLL);
    EXPECT_EQ(p->GetSizeGripRect(), (TRect{197 - gw, 97 - gh, 197, 97}));
    child->SetVisible(false);
    auto shot = Shot(p);
    bool gripInk = false;
    for (int x = 197 - gw; x < 197; ++x)
        for (int y = 97 - gh; y < 97; ++y)
            gripInk |= shot->GetCanvas()->GetPixel(x, y) != TColor(ColorToRGB(clBtnFace));
    EXPECT_TRUE(gripInk);
    EXPECT_EQ(shot->GetCanvas()->GetPixel(198, 50), ColorToRGB(clBtnShadow));  // the bevel, outside the grip
}

TEST_F(ELMPanel, BackPanelTilesItsImageBehindTransparentChildren) {
    auto list = Checkers();
    auto* p = Make<TELMBackPanel>(Form, Bounds(0, 0, 200, 120));
    EXPECT_EQ(p->GetBackBuffer(), nullptr);
    p->SetImageList(list.get());
    ASSERT_NE(p->GetBackBuffer(), nullptr);
    EXPECT_TRUE(p->HasTransparentBackground());

    auto* t = Make<TChildProbe>(p, Bounds(10, 12, 40, 20));
    t->SetColor(clLime);
    t->SetTransparent(true);
    auto shot = Shot(t);
    // Child (0,0) is panel (10,12): (5 + 6) odd, blue; the squares alternate every 2 pixels.
    EXPECT_EQ(shot->GetCanvas()->GetPixel(0, 0), clBlue);
    EXPECT_EQ(shot->GetCanvas()->GetPixel(2, 0), clRed);
    EXPECT_EQ(shot->GetCanvas()->GetPixel(2, 2), clBlue);

    // The buffer follows the panel's size.
    p->SetBounds(0, 0, 300, 150);
    EXPECT_EQ(p->GetBackBuffer()->GetWidth(), 300);
    EXPECT_EQ(p->GetBackBuffer()->GetHeight(), 150);

    // A transparent panel keeps no buffer; nor does one whose image list is gone.
    p->SetTransparent(true);
    p->UpdateBackBuffer(true);
    EXPECT_EQ(p->GetBackBuffer(), nullptr);
    p->SetTransparent(false);
    p->UpdateBackBuffer(true);
    ASSERT_NE(p->GetBackBuffer(), nullptr);
    list.reset();
    EXPECT_EQ(p->GetImageList(), nullptr);
    EXPECT_EQ(p->GetBackBuffer(), nullptr);
    EXPECT_EQ(Shot(t)->GetCanvas()->GetPixel(0, 0), clLime);  // no provider: its own colour
}

TEST_F(ELMPanel, PanelFillPaintsItsFillAndCaption) {
    auto* p = Make<TFillProbe>(Form, Bounds(0, 0, 200, 60));
    p->GetFont()->SetColor(clBlack);
    p->GetFont()->SetSize(14);
    p->GetFillObject()->SetStyle(sfBrush);
    p->GetFillObject()->GetBrush()->SetColor(clYellow);
    ASSERT_NE(p->GetBackBuffer(), nullptr);
    EXPECT_EQ(p->GetBackBuffer()->GetPixelFormat(), pf24bit);

    // Ink of the caption per third of the panel, for each alignment.
    auto inkThirds = [&](TELMAlignment a) {
        p->SetAlignment(a);
        auto shot = Shot(p);
        std::string where;
        for (int third = 0; third < 3; ++third) {
            bool ink = false;
            for (int x = third * 66; x < third * 66 + 66; ++x)
                for (int y = 0; y < 60; ++y) ink |= shot->GetCanvas()->GetPixel(x, y) == clBlack;
            where += ink ? "X" : ".";
        }
        EXPECT_EQ(shot->GetCanvas()->GetPixel(1, 1), clYellow);
        return where;
    };
    p->SetCaption("Tab");
    EXPECT_EQ(inkThirds(agCenterLeft), "X..");
    EXPECT_EQ(inkThirds(agCenter), ".X.");
    EXPECT_EQ(inkThirds(agBottomRight), "..X");
    p->SetCaption("");
    EXPECT_EQ(inkThirds(agCenter), "...");

    // The bitmap effects apply to the rendered fill.
    p->GetBackFX()->SetInvert(true);
    EXPECT_EQ(p->GetBackBuffer()->GetCanvas()->GetPixel(1, 1), clBlue);
    EXPECT_EQ(Shot(p)->GetCanvas()->GetPixel(1, 1), clBlue);
}

TEST_F(ELMPanel, BevelChangeNotifiesThePanelAndItsChildren) {
    auto* p = Make<TFillProbe>(Form, Bounds(0, 0, 200, 60));
    auto* child = Make<TChildProbe>(p, Bounds(5, 5, 20, 20));
    auto* grandChild = Make<TChildProbe>(child, Bounds(1, 1, 5, 5));
    p->GetBevel()->SetStyleInner(bvLowered);
    EXPECT_EQ(p->BevelChanged, 1);
    EXPECT_EQ(child->PanelBackChanged, 1);
    EXPECT_EQ(grandChild->PanelBackChanged, 0);
    // Other settings repaint without the bevel messages; none while the panel is updating.
    p->GetFillObject()->SetStyle(sfBrush);
    EXPECT_EQ(p->BevelChanged, 1);
    EXPECT_NE(p->GetBackBuffer(), nullptr);
    p->BeginUpdate();
    p->GetBevel()->SetStyleInner(bvRaised);
    EXPECT_EQ(p->BevelChanged, 1);
    p->EndUpdate();
}

TEST_F(ELMPanel, DesignFrameOnlyAtDesignTimeForAnEmptyBevel) {
    auto* p = Make<TELMSimplePanel>(Form, Bounds(0, 0, 100, 50));
    p->SetColor(clWhite);
    EXPECT_EQ(Shot(p)->GetCanvas()->GetPixel(0, 10), clWhite);
    p->SetDesigning(true);
    EXPECT_TRUE(p->ShowDesignFrame());
    auto shot = Shot(p);
    int black = 0;
    for (int y = 0; y < 50; ++y) black += shot->GetCanvas()->GetPixel(0, y) == clBlack;
    EXPECT_GT(black, 10);
    p->GetBevel()->SetMode(bmWindows);
    EXPECT_FALSE(p->ShowDesignFrame());
}

TEST_F(ELMPanel, FormFillTilesTheFormAndRepaintsOnSize) {
    auto list = Checkers();
    auto* back = new TELMBack(Form);
    back->SetImageList(list.get());
    back->Loaded();
    ASSERT_TRUE(back->IsHooked());
    Form->Repaint();
    Application->ProcessMessages();
    TBitmap shot;
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
    const TPoint origin = Form->ClientToScreen(TPoint{0, 0});
    const TRect window = Form->GetBoundsRect();
    auto at = [&](int x, int y) {
        return shot.GetCanvas()->GetPixel(origin.X - window.Left + x, origin.Y - window.Top + y);
    };
    EXPECT_EQ(at(0, 0), clRed);
    EXPECT_EQ(at(2, 0), clBlue);
    EXPECT_EQ(at(102, 102), clRed);

    // The form fill gives no background to children: no operation makes one.
    EXPECT_FALSE(back->BackBitmapCheck());
    Form->SetBounds(50, 50, 420, 300);
    EXPECT_TRUE(back->GetSizeChanged());

    // Owner drawing: OnPaint over the form's colour, with the client rectangle.
    TRect painted;
    back->SetOnPaint([&](TObject* Sender, TCanvas* Canvas, const TRect& R) {
        EXPECT_EQ(Sender, back);
        painted = R;
        Canvas->FillSolid(TRect{0, 0, 5, 5}, clLime);
    });
    back->SetPaintMode(pcOwnerDraw);
    Form->SetColor(clWhite);
    Form->Repaint();
    Application->ProcessMessages();
    ASSERT_TRUE(CaptureWindowImage(Form->GetHandle(), shot));
    EXPECT_EQ(painted, (TRect{0, 0, Form->GetClientWidth(), Form->GetClientHeight()}));
    EXPECT_EQ(at(1, 1), clLime);
    EXPECT_EQ(at(10, 10), clWhite);
}
