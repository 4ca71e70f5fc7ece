// Windowed control base: update count, run-time moving and sizing, focus follow-ups and the
// transparent background over a provider.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Windows.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMCustomControl.h"

namespace {

// Tallies invalidations and passes them on to the base, so the window still repaints as usual.
class TCustomProbe : public TELMCustomControl {
public:
    using TELMCustomControl::TELMCustomControl;
    int Invalidates = 0;
    void Invalidate() override {
        ++Invalidates;
        TELMCustomControl::Invalidate();
    }
};

// A windowed parent whose background bitmap is a 2 x 2 tile of red and blue repeated.
class TCustomBackPanel : public TCustomControl, public IELMBackground {
public:
    explicit TCustomBackPanel(TComponent* AOwner) : TCustomControl(AOwner), FBitmap(200, 200) {
        // Integer division groups pixels in pairs, and the parity of the sum picks the colour: (0,
        // 0) gives 0, red; (2, 0) gives 1, blue; (2, 2) gives 2, red again.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) FBitmap.GetCanvas()->SetPixel(x, y, (x / 2 + y / 2) % 2 ? clBlue : clRed);
    }
    TBitmap* GetBackBitmap() override { return &FBitmap; }
    bool BackBitmapCheck() override { return true; }
    bool BackDrawArea(TCanvas*, const TRect&, TPoint, uint32_t) override { return false; }
    bool IsBackTransparent() override { return false; }
    void BackMapPoint(TPoint P, TPoint& Q) override { Q = P; }
    int32_t BackBitmapFlag() override { return 1; }
    void BackUpdate() override {}
    TControl* GetBackChild(int Index) override { return GetControl(Index); }
    int GetBackChildCount() override { return GetControlCount(); }

private:
    TBitmap FBitmap;
};

}  // namespace

class ELMCustomControl : public ELMTest {
protected:
    // The form is shown and pending messages are handled before the test body runs, so hit tests,
    // injected input and focus changes act on a window that is already on screen.
    ELMCustomControl() {
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 400, 300);
        C = new TCustomProbe(Form);
        C->SetParent(Form);
        C->SetBounds(20, 30, 100, 50);
        Form->Show();
        Application->ProcessMessages();
    }
    // WM_NCHITTEST at a client point of the control.
    LRESULT Hit(TPoint p) { return C->Perform(WM_NCHITTEST, 0, PointToLParam(C->ClientToScreen(p))); }

    // Owned by Application, and the probe in turn by this form, so the fixture does not free
    // either of them itself.
    TForm* Form;
    TCustomProbe* C;
};

TEST_F(ELMCustomControl, DefaultsAndNestedUpdates) {
    // Built without owner or parent to read the defaults, since the fixture's control has already
    // been given other bounds.
    TCustomProbe fresh(nullptr);
    EXPECT_EQ(fresh.GetWidth(), 100);
    EXPECT_EQ(fresh.GetHeight(), 40);
    EXPECT_FALSE(fresh.GetTabStop());

    C->Invalidates = 0;
    C->BeginUpdate();
    C->BeginUpdate();
    C->EndUpdate(true);
    EXPECT_EQ(C->Invalidates, 0);
    C->EndUpdate(true);
    EXPECT_EQ(C->Invalidates, 1);
    // The count is already 0 and stays there, but the requested repaint still happens, which
    // brings the total to 2.
    C->EndUpdate(true);
    EXPECT_EQ(C->GetUpdateCount(), 0);
    EXPECT_EQ(C->Invalidates, 2);
    // Repainting switched off silences InvalidateControl.
    C->SetRepaintEnabled(false);
    C->InvalidateControl();
    EXPECT_EQ(C->Invalidates, 2);

    C->SetImageIndex(5);
    C->SetImageIndex(-1);
    EXPECT_EQ(C->GetImageIndex(), 5);
}

// The control steers dragging through its answer to WM_NCHITTEST: a border code makes the system
// size it, and HTCAPTION makes the system move it as if held by a title bar.
TEST_F(ELMCustomControl, SizingAndMovingHitTests) {
    EXPECT_EQ(Hit({97, 25}), HTCLIENT);
    C->SetAllowSizing(true);
    EXPECT_EQ(Hit({97, 25}), HTRIGHT);  // 3 px inside the right edge
    EXPECT_EQ(Hit({50, 25}), HTCLIENT);
    EXPECT_EQ(Hit({1, 1}), HTTOPLEFT);
    C->SetAllowMoving(true);
    EXPECT_EQ(Hit({50, 25}), HTCAPTION);
    // Near an edge sizing wins over moving, otherwise a movable control could not be sized.
    EXPECT_EQ(Hit({97, 25}), HTRIGHT);

    // With a grip, only the grip rectangle (here the whole client area) sizes.
    C->SetSizeGrip(true);
    EXPECT_EQ(Hit({50, 25}), HTBOTTOMRIGHT);
    C->SetSizeGrip(false);

    // The lock overrides both permissions without clearing them; after unlocking, the edge hit at
    // the end sizes again.
    C->SetControlLocked(true);
    EXPECT_EQ(Hit({97, 25}), HTCLIENT);
    EXPECT_EQ(Hit({50, 25}), HTCLIENT);
    C->SetControlLocked(false);

    // An aligned control sizes but does not move.
    C->SetAlign(alTop);
    EXPECT_EQ(Hit({50, 25}), HTCLIENT);
    // The height is still 50, so y = 48 is 2 px from the bottom edge and counts as the sizing
    // border.
    EXPECT_EQ(Hit({50, 48}), HTBOTTOM);
}

TEST_F(ELMCustomControl, DraggedWithTheMouseMovesSizesAndFiresOnMove) {
    C->SetAllowMoving(true);
    C->SetAllowSizing(true);
    int moves = 0;
    C->SetOnMove([&](TObject* Sender) {
        EXPECT_EQ(Sender, C);
        ++moves;
    });
    TPoint from = C->ClientToScreen({50, 25});
    // The press, the move and the release are injected first and handled together by
    // ProcessMessages. The offset (30, 10) takes the control from (20, 30) to (50, 40) and leaves
    // its size alone.
    InjectMouseButton(from, ibLeft, true);
    InjectMouseMove({from.X + 30, from.Y + 10});
    InjectMouseButton({from.X + 30, from.Y + 10}, ibLeft, false);
    Application->ProcessMessages();
    EXPECT_EQ(C->GetBoundsRect(), Bounds(50, 40, 100, 50));
    EXPECT_EQ(moves, 1);

    // Computed afresh because the control has moved. The point is 2 px from the right edge, so
    // only the width follows the mouse: 100 + 20 = 120, while the 7 px downwards have no effect.
    from = C->ClientToScreen({98, 25});
    InjectMouseButton(from, ibLeft, true);
    InjectMouseMove({from.X + 20, from.Y + 7});
    InjectMouseButton({from.X + 20, from.Y + 7}, ibLeft, false);
    Application->ProcessMessages();
    EXPECT_EQ(C->GetBoundsRect(), Bounds(50, 40, 120, 50));
    EXPECT_EQ(moves, 1);  // sizing alone is no move
}

// The follow-up events run after the focus change is complete, so a handler can already ask who
// holds the focus. The log texts record that answer at the time of the call.
TEST_F(ELMCustomControl, AfterEnterAndExitFollowFocus) {
    auto* other = new TCustomProbe(Form);
    other->SetParent(Form);
    other->SetBounds(200, 30, 50, 50);
    std::vector<std::string> log;
    C->SetOnAfterEnter([&](TObject*) { log.push_back(C->Focused() ? "enter focused" : "enter"); });
    C->SetOnAfterExit([&](TObject*) { log.push_back(other->Focused() ? "exit moved" : "exit"); });
    C->SetFocus();
    EXPECT_TRUE(log.empty());  // posted, not sent
    Application->ProcessMessages();
    // This control has no handlers, so its own enter event leaves no entry in the log.
    other->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"enter focused", "exit moved"}));
}

TEST_F(ELMCustomControl, TransparentOverProviderShowsItsImage) {
    auto* panel = new TCustomBackPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(0, 0, 300, 200);
    auto* t = new TCustomProbe(Form);
    t->SetParent(panel);
    t->SetBounds(10, 10, 40, 20);
    // Lime does not occur in the panel's tile, so it would show at once if the control filled
    // itself instead of taking the background.
    t->SetColor(clLime);
    t->SetTransparent(true);
    // Outside a provider the same control fills with its colour.
    auto* plain = new TCustomProbe(Form);
    plain->SetParent(Form);
    // Starts at x = 310, right of the 300 px wide panel, and its parent is the form, which has no
    // provider.
    plain->SetBounds(310, 10, 40, 20);
    plain->SetColor(clLime);
    plain->SetTransparent(true);
    // Both windows must have painted before their images are captured.
    Form->Repaint();
    Application->ProcessMessages();

    TBitmap shot;
    ASSERT_TRUE(CaptureWindowImage(t->GetHandle(), shot));
    // Control (0,0) is panel (10,10): red when (x/2 + y/2) is even.
    EXPECT_EQ(shot.GetCanvas()->GetPixel(0, 0), clRed);
    EXPECT_EQ(shot.GetCanvas()->GetPixel(2, 0), clBlue);
    EXPECT_EQ(shot.GetCanvas()->GetPixel(2, 2), clRed);
    // Control (1, 3) is panel (11, 13): 11/2 + 13/2 = 5 + 6 = 11, which is odd and therefore blue.
    EXPECT_EQ(shot.GetCanvas()->GetPixel(1, 3), clBlue);
    TBitmap plainShot;
    ASSERT_TRUE(CaptureWindowImage(plain->GetHandle(), plainShot));
    EXPECT_EQ(plainShot.GetCanvas()->GetPixel(5, 5), clLime);
}
