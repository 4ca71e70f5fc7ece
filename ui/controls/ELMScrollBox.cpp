/*
 * Gives a scroll box a bevel frame, an optional transparent background and a way to free the
 * windows of children out of view. Frame settings act when the window is created and its client
 * area worked out, so changes to them end in RecreateWnd. WndProc sends both scroll messages to
 * Scrolled, which scrolls first, then refreshes a transparent background and runs
 * SaveResourcesPass if it is switched on.
 */
#include "ui/controls/ELMScrollBox.h"

#include "platform/gfx/Canvas.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/PropInfo.h"
#include "ui/controls/ELMControl.h"
#include "ui/controls/ELMCustomPanel.h"

TELMScrollBoxBevel::TELMScrollBoxBevel() {
    BeginUpdate();
    SetMode(bmWindows);
    SetWindowsBorderByOwner(true);
    EndUpdate(false);
}

TELMCustomScrollBox::TELMCustomScrollBox(TComponent* AOwner)
    : TScrollBox(AOwner), FBevel(std::make_unique<TELMScrollBoxBevel>()) {
    // The frame comes from the bevel, not from the standard border style.
    SetBorderStyle(bsNone);
    SetCtl3D(true);
    FBevel->SetOnChange([this](TObject*) { BevelChanged(); });
}

// No bevel change may call back into a box being destroyed.
TELMCustomScrollBox::~TELMCustomScrollBox() { FBevel->SetOnChange(nullptr); }

void TELMCustomScrollBox::SetBevel(TELMBevel* Value) {
    if (!Value) return;
    FBevel->Assign(Value);
    Perform(ELM_BEVELCHANGED);
}

void TELMCustomScrollBox::BevelChanged() {
    FBevel->SetWindowsBorderByOwner(true);
    // CreateParams reads the bevel mode only when a window is made, so an existing window has to
    // be made again. Without a handle nothing is needed, since the first creation reads the
    // current settings.
    if (HandleAllocated() && !IsLoading() && !IsDestroying()) RecreateWnd();
}

void TELMCustomScrollBox::SetTransparent(bool Value) {
    if (FTransparent == Value) return;
    FTransparent = Value;
    // csOpaque states that the control fills its whole area, which does not hold when the
    // background shows through.
    if (Value)
        FControlStyle.Exclude(csOpaque);
    else
        FControlStyle.Include(csOpaque);
    if (HandleAllocated()) RecreateWnd();
    Perform(ELM_TRANSPARENTCHANGED);
}

void TELMCustomScrollBox::CreateParams(TCreateParams& Params) {
    TScrollBox::CreateParams(Params);
    if (FBevel->GetMode() != bmWindows) return;
    if (GetCtl3D())
        Params.ExStyle |= WS_EX_CLIENTEDGE;
    else
        Params.Style |= WS_BORDER;
}

void TELMCustomScrollBox::SetSaveResources(bool Value) {
    FSaveResources = Value;
    if (Value) SaveResourcesPass();
}

// Makes the windows of children in view first, then destroys those out of view, and puts the
// scroll positions back. Children that are not window controls are skipped.
void TELMCustomScrollBox::SaveResourcesPass() {
    if (!HandleAllocated() || FInSaveResources || IsLoading() || IsDestroying()) return;
    FInSaveResources = true;
    // Clears the flag on every way out, an exception included; while set, it stops a pass started
    // from within this one.
    struct TPassScope {
        bool& Flag;
        ~TPassScope() { Flag = false; }
    } scope{FInSaveResources};
    const int32_t horz = GetHorzScrollBar()->GetPosition(), vert = GetVertScrollBar()->GetPosition();
    const TRect client = GetClientRect();
    // Rectangles that only touch have no common area: with a client area 100 high, a child at 90
    // to 120 is in view, one at 100 to 120 is not.
    auto inView = [&client](TWinControl* w) {
        TRect common;
        return IntersectRect(common, client, w->GetBoundsRect());
    };
    bool made = false;
    for (int i = 0; i < GetControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(GetControl(i));
        if (w == nullptr || w->HandleAllocated() || !inView(w)) continue;
        w->HandleNeeded();
        made = true;
    }
    if (made) RecreateWnd();
    // After the re-creation, which makes every child's window anew.
    for (int i = 0; i < GetControlCount(); ++i) {
        auto* w = dynamic_cast<TWinControl*>(GetControl(i));
        if (w != nullptr && w->HandleAllocated() && !inView(w)) w->DestroyHandle();
    }
    // Re-creating the window can disturb the scroll positions, so the ones read at the start are
    // set again.
    GetHorzScrollBar()->SetPosition(horz);
    GetVertScrollBar()->SetPosition(vert);
}

TBitmap* TELMCustomScrollBox::GetBackBitmap() { return BackBitmapCheck() ? ELMGetParentBackBitmap(this) : nullptr; }

void TELMCustomScrollBox::BackUpdate() {
    if (IsLoading() || IsDestroying()) return;
    Invalidate();
    ELMBackUpdate(this);
}

void TELMCustomScrollBox::Scrolled(TMessage& Message) {
    const int32_t before = GetHorzScrollBar()->GetPosition();
    TScrollBox::WndProc(Message);
    if (FTransparent && BackBitmapCheck()) {
        bool repaint = false;
        if (FInstantUpdate) {
            // With an interval of 3, two messages are only counted; the third repaints and the
            // count returns to 0.
            if (++FScrollCount >= FScrollInterval) {
                FScrollCount = 0;
                repaint = true;
            }
        } else {
            repaint = LOWORD(Message.WParam) == SB_ENDSCROLL;
        }
        if (repaint && HandleAllocated()) {
            InvalidateRect(GetHandle(), nullptr, false);
            for (int i = 0; i < GetControlCount(); ++i) GetControl(i)->Perform(ELM_BACKCHANGED);
        }
    }
    if (FSaveResources) SaveResourcesPass();
    if (FOnScroll && GetHorzScrollBar()->GetPosition() != before) FOnScroll(this);
}

void TELMCustomScrollBox::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_HSCROLL:
        case WM_VSCROLL: Scrolled(Message); return;
        case WM_NCCALCSIZE: {
            TScrollBox::WndProc(Message);
            if (Message.LParam != 0) {
                auto* r = reinterpret_cast<TRect*>(Message.LParam);
                // With extents of 2 and 3, an area of 100 by 50 at 0, 0 becomes 2, 2, 97, 47.
                r->Left += FBevel->GetBevelExtent();
                r->Top += FBevel->GetBevelExtent();
                r->Right -= FBevel->GetBevelMaxExtent();
                r->Bottom -= FBevel->GetBevelMaxExtent();
                // An area 4 wide would get left 2 and right 1, so right is raised to 2 and the
                // width is 0, not negative.
                if (r->Right < r->Left) r->Right = r->Left;
                if (r->Bottom < r->Top) r->Bottom = r->Top;
            }
            return;
        }
        case WM_NCPAINT: {
            TScrollBox::WndProc(Message);
            auto* canvas = reinterpret_cast<TCanvas*>(Message.WParam);
            // WParam is used as a canvas here; without one, or while a hidden box is loading, no
            // frame is drawn.
            if (canvas && !(IsLoading() && !GetVisible())) {
                TRect inner;
                FBevel->DrawBevel(canvas, TRect{0, 0, GetWidth(), GetHeight()}, inner, false);
            }
            return;
        }
        case ELM_BEVELCHANGED: BevelChanged(); return;
        case CM_COLORCHANGED:
        case CM_PARENTCOLORCHANGED:
            TScrollBox::WndProc(Message);
            for (int i = 0; i < GetControlCount(); ++i) GetControl(i)->Perform(CM_PARENTCOLORCHANGED);
            return;
        case CM_CTL3DCHANGED:
            TScrollBox::WndProc(Message);
            // Ctl3D chooses between the two borders in CreateParams, which runs only at creation.
            if (HandleAllocated()) RecreateWnd();
            for (int i = 0; i < GetControlCount(); ++i) GetControl(i)->Perform(ELM_THEMECHANGED);
            return;
        default: break;
    }
    TScrollBox::WndProc(Message);
}

void TELMScrollBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMScrollBox> d(table);
    d.Object("Bevel", &TELMScrollBox::GetBevel, &TELMScrollBox::SetBevel);
    d.Bool("CtlXP", &TELMScrollBox::GetCtlXP, &TELMScrollBox::SetCtlXP).Default(true);
    d.Bool("InstantUpdate", &TELMScrollBox::GetInstantUpdate, &TELMScrollBox::SetInstantUpdate).Default(true);
    d.Bool("Transparent", &TELMScrollBox::GetTransparent, &TELMScrollBox::SetTransparent).Default(false);
    // Reading this property from a form only stores the flag, because the pass returns while
    // loading.
    d.Bool("SaveResources", &TELMScrollBox::GetSaveResources, &TELMScrollBox::SetSaveResources).Default(false);
    d.Method("OnScroll");
}
