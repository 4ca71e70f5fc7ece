/*
 * Turns bounds changes and mouse and theme messages of a window-less control into virtual Do...
 * calls, which raise the events or repaint. InvalidateControl holds back repaints while
 * BeginUpdate and EndUpdate keep the update count above 0. The Back... methods hand out the
 * parent's background bitmap and map points into it.
 */
#include "ui/controls/ELMControl.h"

#include "platform/gfx/Bitmap.h"
#include "ui/foundation/ELMClass.h"

TELMControl::TELMControl(TComponent* AOwner) : TGraphicControl(AOwner) {}

void TELMControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    const TRect old = GetBoundsRect();
    TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    TELMBoundsChanges changes = 0;
    if (old.Left != FLeft || old.Top != FTop) changes |= bcPosition;
    // The old bounds are compared with the fields after the inherited call, not with the
    // arguments, so what counts is what took effect. Moving from top 10 to 12 at the same size
    // reports bcPosition alone.
    if (old.Width() != FWidth || old.Height() != FHeight) changes |= bcSize;
    if (changes && !IsLoading()) DoBoundsChanged(changes);
}

void TELMControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case CM_MOUSEENTER:
            // The inherited handling runs first, so the event sees its results. At design time no
            // event is raised.
            TGraphicControl::WndProc(Message);
            if (!IsDesigning()) DoMouseEnter();
            return;
        case CM_MOUSELEAVE:
            TGraphicControl::WndProc(Message);
            if (!IsDesigning()) DoMouseExit();
            return;
        case WM_THEMECHANGED:
        case ELM_THEMECHANGED: DoThemeChanged(); return;
        default: TGraphicControl::WndProc(Message);
    }
}

void TELMControl::EndUpdate(bool Repaint) {
    if (FUpdateCount > 0) --FUpdateCount;
    // Only the outermost EndUpdate repaints: after two BeginUpdate calls the first one leaves the
    // count at 1.
    if (FUpdateCount == 0 && Repaint) InvalidateControl();
}

// HasThemeSupport is false at this level, so a descendant must override it before CtlXP has an
// effect.
bool TELMControl::UsesThemes() { return HasThemeSupport() && ELMApplication && ELMApplication->UsesThemes() && FCtlXP; }

void TELMControl::SetCtlXP(bool Value) {
    FCtlXP = Value;
    DoThemeChanged();
}

void TELMControl::DoThemeChanged() {
    // Calls Invalidate directly, so a theme change is not held back by the update count.
    if (HasThemeSupport()) Invalidate();
}

void TELMControl::DoBoundsChanged(TELMBoundsChanges Changes) {
    if (FOnBoundsChange) FOnBoundsChange(this, Changes);
}

void TELMControl::DoMouseEnter() {
    if (GetEnabled() && FOnELMMouseEnter) FOnELMMouseEnter(this);
}

void TELMControl::DoMouseExit() {
    if (GetEnabled() && FOnELMMouseExit) FOnELMMouseExit(this);
}

void TELMControl::InvalidateControl() {
    // A dropped request is not remembered; the repaint after an update comes from EndUpdate.
    if (FUpdateCount > 0 || IsLoading() || IsReading() || IsDestroying()) return;
    Invalidate();
}

TBitmap* TELMControl::GetBackBitmap() { return ELMGetParentBackBitmap(this); }

bool TELMControl::BackBitmapCheck() { return ELMBackBitmapCheck(this); }

bool TELMControl::BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t) {
    if (TBitmap* bitmap = GetBackBitmap()) {
        TPoint q;
        BackMapPoint(Offset, q);
        // Source and destination have the same size, so the background is copied without scaling.
        Canvas->CopyRect(DestRect, bitmap->GetCanvas(), Bounds(q.X, q.Y, DestRect.Width(), DestRect.Height()));
    }
    return true;
}

void TELMControl::BackMapPoint(TPoint P, TPoint& Q) {
    if (BackBitmapCheck())
        ELMBackMapPoint(this, P, Q);
    else
        Q = P;
}

void TELMControl::DrawDesignFrame() {
    TCanvas* canvas = GetCanvas();
    canvas->GetPen()->SetColor(clBlack);
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetStyle(psDash);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->Rectangle(0, 0, FWidth, FHeight);
}

void TELMControl::FillBackground() {
    TCanvas* canvas = GetCanvas();
    canvas->GetBrush()->SetStyle(bsSolid);
    canvas->GetBrush()->SetColor(FColor);
    canvas->GetPen()->SetStyle(psClear);
    canvas->FillRect(GetClientRect());
}
