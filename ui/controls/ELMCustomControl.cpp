/*
 * Gives a windowed control its background, appearance and mouse handling. Messages enter through
 * WndProc, which sends hit tests to HitTest, hover changes to DoMouseEnter and DoMouseExit, and
 * background changes to BackUpdate. The GetFace getters ask the face controller first, so painting
 * follows whatever face is current for the focus and hover flags kept here. A transparent control
 * copies its background from a provider's bitmap, so moving, resizing or a change behind it must
 * go through BackUpdate, which drops the effect's buffer before repainting.
 */
#include "ui/controls/ELMCustomControl.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Windows.h"
#include "ui/foundation/ELMBitmapEffect.h"

TELMCustomControl::TELMCustomControl(TComponent* AOwner)
    : TCustomControl(AOwner),
      FImageRef(this, [this](TObject* Sender) { DoChange(Sender); }),
      FBackFX(std::make_unique<TELMBitmapEffectObject>()) {
    FBackFX->SetOnChange([this](TObject*) { InvalidateControl(); });
    SetBounds(FLeft, FTop, 100, 40);
    SetTabStop(false);
}

// The controller and the effect both hold a way back to this control, so both links are cut before
// the members are destroyed. The effect's callback captures this.
TELMCustomControl::~TELMCustomControl() {
    if (FFaceController) FFaceController->UnregisterControl(this);
    FBackFX->SetOnChange(nullptr);
}

// With a count of 2, the first call leaves 1 and paints nothing; the second reaches 0 and
// repaints. A call without a matching BeginUpdate leaves the count at 0 but still repaints.
void TELMCustomControl::EndUpdate(bool Repaint) {
    if (FUpdateCount > 0) --FUpdateCount;
    if (FUpdateCount == 0 && Repaint) InvalidateControl();
}

void TELMCustomControl::SetTransparent(bool Value) {
    FTransparent = Value;
    if (Value)
        FControlStyle.Exclude(csOpaque);
    else
        FControlStyle.Include(csOpaque);
    // WndProc answers this by recreating the window, but only if the control is visible and
    // already has a handle.
    Perform(ELM_TRANSPARENTCHANGED);
}

// The old controller is left before the pointer is overwritten, otherwise it would keep this
// control registered. Passing null just detaches. The free notification lets Notification clear
// the pointer if the controller dies first.
void TELMCustomControl::SetFaceController(TELMFaceController* Value) {
    if (FFaceController) {
        FFaceController->UnregisterControl(this);
        FFaceController->RemoveFreeNotification(this);
    }
    FFaceController = Value;
    if (FFaceController) {
        FFaceController->FreeNotification(this);
        FFaceController->RegisterControl(this);
    }
    if (!IsLoading() && !IsReading() && !IsDestroying()) Invalidate();
}

void TELMCustomControl::SetSizeGrip(bool Value) {
    FSizeGrip = Value;
    if (!IsLoading()) Invalidate();
}

void TELMCustomControl::DoMove() {
    if (FOnMove) FOnMove(this);
}

// A controller may return no font for the current state, in which case the control's own font is
// used. GetFaceFont3D has no such fallback, so its callers must accept null.
TFont* TELMCustomControl::GetFaceFont() {
    TFont* f = FFaceController ? FFaceController->GetFont(this) : nullptr;
    return f ? f : GetFont();
}
TELM3DCaption* TELMCustomControl::GetFaceFont3D() {
    return FFaceController ? FFaceController->GetFont3D(this) : nullptr;
}
bool TELMCustomControl::GetFaceTransparent() {
    return FFaceController ? FFaceController->GetTransparent(this) : FTransparent;
}
bool TELMCustomControl::GetFaceCtlXP() { return FFaceController ? FFaceController->GetCtlXP(this) : FCtlXP; }
bool TELMCustomControl::GetFaceCtl3D() { return FFaceController ? FFaceController->GetCtl3D(this) : GetCtl3D(); }
TColor TELMCustomControl::GetFaceColor() { return FFaceController ? FFaceController->GetColor(this) : GetColor(); }
TELMFillObject* TELMCustomControl::GetFaceFillObject() {
    return FFaceController ? FFaceController->GetFillObject(this) : nullptr;
}
TELMBitmapEffectObject* TELMCustomControl::GetFaceBackFX() {
    TELMBitmapEffectObject* fx = FFaceController ? FFaceController->GetBackFX(this) : nullptr;
    return fx ? fx : FBackFX.get();
}
TELMBevel* TELMCustomControl::GetFaceBevel() { return FFaceController ? FFaceController->GetBevel(this) : nullptr; }

bool TELMCustomControl::HasTransparentBackground() { return GetFaceTransparent() && BackBitmapCheck(); }

void TELMCustomControl::DrawBackground() {
    TCanvas* canvas = GetCanvas();
    if (HasTransparentBackground()) {
        // Copies the provider's bitmap behind the client area.
        if (TBitmap* bitmap = GetBackBitmap()) {
            // q is the client origin in the provider's bitmap. If it maps to (30, 20) and the
            // client area is 100 by 40, the block from (30, 20) to (130, 60) is copied.
            TPoint q;
            ELMBackMapPoint(this, TPoint{0, 0}, q);
            const TRect r = GetClientRect();
            canvas->CopyRect(r, bitmap->GetCanvas(), Bounds(q.X, q.Y, r.Width(), r.Height()));
            return;
        }
    }
    canvas->FillSolid(GetClientRect(), GetFaceColor());
}

void TELMCustomControl::InvalidateControl() {
    if (FRepaintEnabled) Invalidate();
}

void TELMCustomControl::DoChange(TObject*) { InvalidateControl(); }

// FHotFace makes the change of face happen once per visit. Without a controller the look does not
// depend on hovering here, so only the flag changes and nothing is repainted. The event handler
// runs before FMouseAbove is set.
void TELMCustomControl::DoMouseEnter() {
    if (FOnELMMouseEnter) FOnELMMouseEnter(this);
    if (FFaceController && !FHotFace) {
        FHotFace = true;
        FMouseAbove = true;  // the hot face is chosen from this flag
        InvalidateControl();
        BackUpdate();
    }
    FMouseAbove = true;
}

void TELMCustomControl::DoMouseExit() {
    FMouseAbove = false;
    if (FFaceController && FHotFace) {
        TPoint p;
        GetCursorPos(p);
        // A leave message can arrive while the cursor is still inside the client area, for example
        // over a child window. The hot face is then kept, which avoids flicker.
        if (!PtInRect(GetClientRect(), ScreenToClient(p))) {
            FHotFace = false;
            InvalidateControl();
            BackUpdate();
        }
    }
    if (FOnELMMouseExit) FOnELMMouseExit(this);
}

TBitmap* TELMCustomControl::GetBackBitmap() { return BackBitmapCheck() ? ELMGetParentBackBitmap(this) : nullptr; }

// Calls Invalidate directly, so this repaints even when FRepaintEnabled is off. The effect's
// buffer goes first because it may have been built from the old background.
void TELMCustomControl::BackUpdate() {
    if (IsLoading() || IsDestroying()) return;
    GetFaceBackFX()->ResetBuffer();
    Invalidate();
    ELMBackUpdate(this);
}

void TELMCustomControl::Paint() {
    if (IsLoading()) return;
    DrawBackground();
    if (IsDesigning() && ShowDesignFrame()) DrawDesignFrame();
}

void TELMCustomControl::DrawDesignFrame() {
    TCanvas* canvas = GetCanvas();
    canvas->GetPen()->SetColor(clBlack);
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(psDash);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->Rectangle(0, 0, FWidth, FHeight);
}

void TELMCustomControl::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.Style |= WS_CLIPCHILDREN;
    // Without these class styles Windows does not invalidate the whole window on a resize; the
    // WM_SIZE case in WndProc does it instead.
    Params.WindowClassStyle &= ~(CS_HREDRAW | CS_VREDRAW);
}

void TELMCustomControl::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    FImageRef.Notification(AComponent, Operation);
    // Keeps the destructor and the GetFace getters from calling a freed controller.
    if (AComponent == FFaceController) FFaceController = nullptr;
}

void TELMCustomControl::RaiseWindow() {
    if (FAutoBringToFront && HandleAllocated())
        SetWindowPos(GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The base answers first, and only its HTCLIENT result is replaced. Sizing is tried before moving,
// and a sizing hit changes Result, so the move test below is then skipped. When the control is
// locked or being designed, the base's answer stands.
void TELMCustomControl::HitTest(TMessage& Message) {
    TCustomControl::WndProc(Message);
    if (FControlLocked || IsDesigning()) return;
    const TPoint p = ScreenToClient(PointFromLParam(Message.LParam));
    if (FAllowSizing && Message.Result == HTCLIENT) {
        LRESULT hit = 0;
        if (!FSizeGrip) {
            hit = ELMSizingHitTest(p, GetClientRect(), FSizingBorder);
        } else {
            const TRect g = GetSizeGripRect();
            if (p.X >= g.Left && p.Y >= g.Top) hit = HTBOTTOMRIGHT;
        }
        if (hit != 0) {
            RaiseWindow();
            Message.Result = hit;
        }
    }
    if (GetAlign() == alNone && FAllowMoving && Message.Result == HTCLIENT && PtInRect(GetDragRect(), p)) {
        if (FChildHitCheck && ControlAtPos(p, true, true)) return;
        FMoving = true;
        // Over a caption area Windows sends non-client mouse messages, so the client MouseMove is
        // called by hand.
        MouseMove(TShiftState{}, p.X, p.Y);
        // Windows itself drags a window whose hit test says HTCAPTION. FMoving tells the WM_MOVE
        // case to call DoMove.
        Message.Result = HTCAPTION;
        RaiseWindow();
    }
}

void TELMCustomControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_NCHITTEST: HitTest(Message); return;
        case WM_ERASEBKGND:
            if (FTransparent || HasTransparentBackground()) {
                // A nonzero result tells Windows the background needs no erasing, so no solid
                // colour flashes before DrawBackground runs.
                Message.Result = 1;
                return;
            }
            break;
        case WM_SIZE:
            TCustomControl::WndProc(Message);
            GetFaceBackFX()->ResetBuffer();
            if (HasTransparentBackground())
                BackUpdate();
            else
                Invalidate();
            return;
        case WM_MOVE:
            TCustomControl::WndProc(Message);
            // The control now covers another part of the provider's bitmap, so the old picture no
            // longer fits.
            if (HasTransparentBackground()) BackUpdate();
            if (FMoving) {
                FMoving = false;
                DoMove();
            }
            return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            const bool enter = Message.Msg == WM_SETFOCUS;
            TCustomControl::WndProc(Message);
            // Posted rather than sent, so the after-enter and after-exit handlers run once the
            // focus change has finished. FHasFocus is already up to date by then.
            if (HandleAllocated()) PostMessage(GetHandle(), enter ? ELM_AFTERENTER : ELM_AFTEREXIT);
            FHasFocus = enter;
            if (FFaceController) InvalidateControl();
            return;
        }
        case ELM_AFTERENTER:
            if (FOnAfterEnter) FOnAfterEnter(this);
            return;
        case ELM_AFTEREXIT:
            if (FOnAfterExit) FOnAfterExit(this);
            return;
        case CM_MOUSEENTER:
            TCustomControl::WndProc(Message);
            DoMouseEnter();
            return;
        case CM_MOUSELEAVE:
            TCustomControl::WndProc(Message);
            DoMouseExit();
            return;
        case ELM_TRANSPARENTCHANGED:
            if (GetVisible() && HandleAllocated()) RecreateWnd();
            return;
        case ELM_BACKCHANGED:
            if (HasTransparentBackground()) {
                // Each direct child answers with its own BackUpdate if it handles the message as
                // this class does.
                for (int i = 0; i < GetControlCount(); ++i) GetControl(i)->Perform(ELM_PARENTBACKCHANGED);
            }
            return;
        case ELM_PARENTBACKCHANGED: BackUpdate(); return;
        case CM_SYSCOLORCHANGE:
            if (!FTransparent) Invalidate();
            return;
        default: break;
    }
    TCustomControl::WndProc(Message);
}
