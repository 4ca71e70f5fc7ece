// Window-less control bases and the background provider routines.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMBaseGraphicControl.h"
#include "ui/foundation/ELMBitmapEffect.h"

namespace {

// Counts direct paints and invalidations.
class TProbe : public TELMBaseGraphicControl {
public:
    using TELMBaseGraphicControl::TELMBaseGraphicControl;
    int Paints = 0, Invalidates = 0;
    // Counts the call and then forwards it, so the control's own invalidation still runs and a
    // test sees real behaviour along with the tally.
    void Invalidate() override {
        ++Invalidates;
        TELMBaseGraphicControl::Invalidate();
    }

protected:
    // Replaces the drawing entirely: the probe puts no pixels of its own on a canvas, so any
    // colour found in a test bitmap came from the background routines.
    void Paint() override { ++Paints; }
};

// A windowed parent with a background bitmap whose pixel (x, y) is RGB(x, y, 0); it lies at
// (Shift, Shift) in the bitmap of its own provider, or at its position on a form.
class TBackPanel : public TCustomControl, public IELMBackground {
public:
    // Each pixel's colour names its own coordinates, so a colour read back from a drawn copy tells
    // which source point it came from. Coordinates stay within 0 to 63, well inside a colour
    // channel.
    explicit TBackPanel(TComponent* AOwner) : TCustomControl(AOwner), FBitmap(64, 64) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) FBitmap.GetCanvas()->SetPixel(x, y, RGB(x, y, 0));
    }
    TBitmap* GetBackBitmap() override { return &FBitmap; }
    bool BackBitmapCheck() override { return true; }
    // Draws nothing and answers false, so pixels that reach a child must be copied from the bitmap
    // returned by GetBackBitmap.
    bool BackDrawArea(TCanvas*, const TRect&, TPoint, uint32_t) override { return false; }
    bool IsBackTransparent() override { return false; }
    void BackMapPoint(TPoint P, TPoint& Q) override { Q = TPoint{P.X + Shift, P.Y + Shift}; }
    int32_t BackBitmapFlag() override { return 1; }
    void BackUpdate() override {}
    TControl* GetBackChild(int Index) override { return GetControl(Index); }
    int GetBackChildCount() override { return GetControlCount(); }
    // Added to both coordinates by BackMapPoint. A nonzero value lets a test tell the panel's own
    // mapping apart from the plain sum of control positions.
    int Shift = 0;

private:
    TBitmap FBitmap;
};

// A form's non-visual background provider.
class TFormBack : public TComponent, public IELMBackground {
public:
    using TComponent::TComponent;
    TBitmap* GetBackBitmap() override { return &Bitmap; }
    bool BackBitmapCheck() override { return true; }
    bool BackDrawArea(TCanvas*, const TRect&, TPoint, uint32_t) override { return false; }
    bool IsBackTransparent() override { return false; }
    void BackMapPoint(TPoint P, TPoint& Q) override { Q = P; }
    int32_t BackBitmapFlag() override { return 1; }
    void BackUpdate() override {}
    TControl* GetBackChild(int) override { return nullptr; }
    int GetBackChildCount() override { return 0; }
    TBitmap Bitmap{80, 80};
};

}  // namespace

using ELMControl = ELMTest;

// The change event reports what differs from the previous bounds as a set of flags, and fires once
// even when both position and size change.
TEST_F(ELMControl, BoundsChangesNamePositionAndSize) {
    auto* form = new TForm(Application);
    auto* c = new TProbe(form);
    c->SetParent(form);
    c->SetBounds(10, 10, 30, 30);
    std::vector<int> seen;
    // Attached after the first SetBounds, so the setup itself leaves nothing in the list.
    c->SetOnBoundsChange([&](TObject* Sender, TELMBoundsChanges changes) {
        EXPECT_EQ(Sender, c);
        seen.push_back(changes);
    });
    struct Case {
        TRect to;
        std::vector<int> expected;
    } cases[] = {
        {Bounds(15, 10, 30, 30), {bcPosition}},
        {Bounds(15, 10, 40, 30), {bcSize}},
        {Bounds(0, 3, 5, 6), {bcSize | bcPosition}},
        {Bounds(0, 3, 5, 6), {}},
    };
    // The cases depend on their order, because each starts from the bounds the one before left.
    // The second changes only the width, from 30 to 40, and the last repeats the third and so
    // expects no event.
    for (const Case& k : cases) {
        seen.clear();
        c->SetBoundsRect(k.to);
        EXPECT_EQ(seen, k.expected) << k.to.Left << "," << k.to.Width();
    }
    // Loading changes nothing visible to the event.
    seen.clear();
    // The new bounds differ from (0, 3, 5, 6) in both position and size, and yet no event comes,
    // neither during loading nor when it ends.
    c->SetLoading(true);
    c->SetBounds(1, 1, 2, 2);
    c->SetLoading(false);
    EXPECT_TRUE(seen.empty());
}

// With no provider on the form, the mapping hands the point back unchanged: (3, 4) stays (3, 4)
// and the control's position (7, 9) is not added.
TEST_F(ELMControl, FormWithoutBackgroundComponent) {
    auto* form = new TForm(Application);
    auto* c = new TProbe(form);
    c->SetParent(form);
    c->SetBounds(7, 9, 30, 30);
    EXPECT_FALSE(ELMBackBitmapCheck(c));
    EXPECT_FALSE(c->HasTransparentBackground());
    EXPECT_EQ(ELMGetParentBackBitmap(c), nullptr);
    EXPECT_EQ(ELMBackBitmapFlag(c), 0);
    TPoint q;
    ELMBackMapPoint(c, TPoint{3, 4}, q);
    EXPECT_EQ(q, (TPoint{3, 4}));
    c->BackMapPoint(TPoint{3, 4}, q);
    EXPECT_EQ(q, (TPoint{3, 4}));
    // Drawing without a bitmap draws nothing but still answers true.
    TBitmap target(30, 30);
    // The red pixel is a marker: if the draw call touched the target, the colour read afterwards
    // would differ.
    target.GetCanvas()->SetPixel(0, 0, clRed);
    EXPECT_TRUE(c->BackDrawArea(target.GetCanvas(), Bounds(0, 0, 30, 30), TPoint{0, 0}, 0));
    EXPECT_EQ(target.GetCanvas()->GetPixel(0, 0), clRed);
}

// A provider that is a component of the form is found through the form, and a control's point is
// mapped by adding the control's position.
TEST_F(ELMControl, FormBackgroundComponentMapsByPosition) {
    auto* form = new TForm(Application);
    auto* back = new TFormBack(form);
    back->Bitmap.GetCanvas()->SetPixel(12, 14, clLime);
    auto* c = new TProbe(form);
    c->SetParent(form);
    c->SetBounds(10, 11, 30, 30);
    IELMBackground* found = nullptr;
    ASSERT_TRUE(ELMFindFormBackground(form, found));
    // The cast selects the interface part of the object. TFormBack has two bases, so that address
    // can differ from the component's own.
    EXPECT_EQ(found, static_cast<IELMBackground*>(back));
    EXPECT_TRUE(c->HasTransparentBackground());
    TPoint q;
    c->BackMapPoint(TPoint{2, 3}, q);
    // Position (10, 11) plus point (2, 3) gives (12, 14), the pixel painted lime above. The same
    // sum explains the lime pixel at (2, 3) of the target below.
    EXPECT_EQ(q, (TPoint{12, 14}));
    TBitmap target(30, 30);
    c->BackDrawArea(target.GetCanvas(), Bounds(0, 0, 30, 30), TPoint{0, 0}, 0);
    EXPECT_EQ(target.GetCanvas()->GetPixel(2, 3), clLime);
    // An opaque control does not take the background.
    c->SetTransparent(false);
    EXPECT_FALSE(c->HasTransparentBackground());
}

// The provider here is the windowed parent, so the drawn source point is the control's position
// run through the panel's BackMapPoint.
TEST_F(ELMControl, ProviderChainAddsEachPosition) {
    auto* form = new TForm(Application);
    auto* panel = new TBackPanel(form);
    panel->SetParent(form);
    panel->SetBounds(0, 0, 64, 64);
    panel->Shift = 5;
    auto* c = new TProbe(form);
    c->SetParent(panel);
    c->SetBounds(10, 20, 8, 8);
    // Asserted rather than expected, since the pixel checks below mean nothing if no provider is
    // found.
    ASSERT_TRUE(ELMBackBitmapCheck(c));
    EXPECT_NE(ELMBackBitmapFlag(c), 0);
    TBitmap target(8, 8);
    c->BackDrawArea(target.GetCanvas(), Bounds(0, 0, 8, 8), TPoint{0, 0}, 0);
    // Control (10,20) mapped by the panel (+5) gives bitmap point (15,25).
    EXPECT_EQ(target.GetCanvas()->GetPixel(0, 0), RGB(15, 25, 0));
    // Target pixel (7, 3) lies at (17, 23) in the panel, and the shift of 5 makes it (22, 28).
    EXPECT_EQ(target.GetCanvas()->GetPixel(7, 3), RGB(22, 28, 0));
    // A non-transparent child has no background check through a control parent.
    c->SetTransparent(false);
    EXPECT_FALSE(ELMBackBitmapCheck(c));
}

// The last argument is the border width. With 4 on a 100 by 50 rectangle, x above 96 is the right
// border and y above 46 the bottom one. A point in two borders at once is a corner, and 0 means no
// border was hit.
TEST_F(ELMControl, SizingHitTestBorders) {
    const TRect r{0, 0, 100, 50};
    struct Case {
        TPoint p;
        int32_t hit;
    } cases[] = {
        {{98, 25}, HTRIGHT},
        {{2, 2}, HTTOPLEFT},
        {{50, 48}, HTBOTTOM},
        {{50, 25}, 0},
        {{2, 48}, HTBOTTOMLEFT},
        {{98, 48}, HTBOTTOMRIGHT},
        {{98, 2}, HTTOPRIGHT},
        {{50, 2}, HTTOP},
        {{2, 25}, HTLEFT},
        // The inner rectangle (4,4)-(96,46) counts as inside up to and including its edges.
        {{4, 4}, 0},
        {{96, 46}, 0},
        {{97, 25}, HTRIGHT},
        {{3, 25}, HTLEFT},
        {{50, 47}, HTBOTTOM},
        {{50, 3}, HTTOP},
    };
    for (const Case& c : cases) EXPECT_EQ(ELMSizingHitTest(c.p, r, 4), c.hit) << c.p.X << "," << c.p.Y;
}

// A transparent control must let what lies behind it be drawn first, so it asks for a repaint,
// while an opaque one covers its whole area and can paint directly.
TEST_F(ELMControl, OpaquePaintsAtOnceTransparentInvalidates) {
    auto* form = new TForm(Application);
    form->SetBounds(0, 0, 200, 100);
    auto* c = new TProbe(form);
    c->SetParent(form);
    EXPECT_EQ(c->GetWidth(), 30);
    EXPECT_FALSE(c->GetControlStyle().Contains(csOpaque));
    EXPECT_TRUE(c->GetControlStyle().Contains(csReplicatable));

    // Setup may already have raised the counters, so they are cleared just before the call under
    // test.
    c->Paints = c->Invalidates = 0;
    c->InvalidateControl();
    EXPECT_EQ(c->Paints, 0);
    EXPECT_EQ(c->Invalidates, 1);

    c->SetTransparent(false);
    EXPECT_TRUE(c->GetControlStyle().Contains(csOpaque));
    // Cleared again, because switching transparency can itself cause a repaint that must not be
    // counted.
    c->Paints = c->Invalidates = 0;
    // Changing a property of the effect object reaches the control that holds it, which then
    // paints at once because it is opaque.
    c->GetBackFX()->SetInvert(true);
    EXPECT_EQ(c->Paints, 1);
    EXPECT_EQ(c->Invalidates, 0);
}

// BeginUpdate and EndUpdate count levels, and a repaint request is honoured only when the count is
// back at 0.
TEST_F(ELMControl, NestedUpdatesRepaintOnceAtTheEnd) {
    auto* form = new TForm(Application);
    auto* c = new TProbe(form);
    c->SetParent(form);
    c->Invalidates = 0;
    c->BeginUpdate();
    c->BeginUpdate();
    // A property change inside the block causes no invalidation of its own; the counter stays 0
    // until the outer EndUpdate.
    c->SetImageIndex(3);
    c->EndUpdate(true);
    EXPECT_EQ(c->Invalidates, 0);
    EXPECT_TRUE(c->IsUpdating());
    c->EndUpdate(true);
    EXPECT_EQ(c->Invalidates, 1);
    EXPECT_FALSE(c->IsUpdating());
    // An extra EndUpdate keeps the count at 0 and still repaints when asked.
    c->EndUpdate(true);
    EXPECT_EQ(c->GetUpdateCount(), 0);
    EXPECT_EQ(c->Invalidates, 2);
    c->EndUpdate(false);
    EXPECT_EQ(c->Invalidates, 2);
}

TEST_F(ELMControl, ImageIndexIgnoresNegativeValues) {
    // Lives on the stack without owner or parent, which is enough for properties that need no
    // window.
    TProbe c(nullptr);
    c.SetImageIndex(4);
    c.SetImageIndex(-1);
    EXPECT_EQ(c.GetImageIndex(), 4);
    c.SetListIndex(2);
    c.SetListIndex(-5);
    EXPECT_EQ(c.GetListIndex(), 2);
}

// The three phases are enabled, disabled, and enabled in design mode. Only the first may reach the
// handlers, so one enter and one exit are expected in total.
TEST_F(ELMControl, MouseEventsOnlyWhenEnabled) {
    auto* form = new TForm(Application);
    auto* c = new TProbe(form);
    c->SetParent(form);
    int enters = 0, exits = 0;
    c->SetOnMouseEnter([&](TObject*) { ++enters; });
    c->SetOnMouseExit([&](TObject*) { ++exits; });
    c->Perform(CM_MOUSEENTER);
    c->Perform(CM_MOUSELEAVE);
    c->SetEnabled(false);
    c->Perform(CM_MOUSEENTER);
    c->Perform(CM_MOUSELEAVE);
    // Enabled again first, so that design mode alone accounts for the silence that follows.
    c->SetEnabled(true);
    c->SetDesigning(true);
    c->Perform(CM_MOUSEENTER);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(exits, 1);
}
