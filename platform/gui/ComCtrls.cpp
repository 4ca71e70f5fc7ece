/*
 * Keeps a position inside a range and paints the share of the range it covers. Changing either
 * limit pushes the other along if they would cross, then sends the position through SetPosition
 * again, so Paint can count on FMin <= FPosition <= FMax.
 */
#include "platform/gui/ComCtrls.h"

#include <algorithm>

#include "platform/rtl/PropInfo.h"

TProgressBar::TProgressBar(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 150;
    FHeight = 16;
    FColor = clBtnFace;
    FParentColor = false;
    FControlStyle.Include(csOpaque);
}

void TProgressBar::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TProgressBar> d(table);
    d.Integer("Min", &TProgressBar::GetMin, &TProgressBar::SetMin).Default(0);
    d.Integer("Max", &TProgressBar::GetMax, &TProgressBar::SetMax).Default(100);
    d.Integer("Position", &TProgressBar::GetPosition, &TProgressBar::SetPosition).Default(0);
    d.Bool("Smooth", &TProgressBar::GetSmooth, &TProgressBar::SetSmooth).Default(false);
    d.Integer("Step", &TProgressBar::GetStep, &TProgressBar::SetStep).Default(10);
}

void TProgressBar::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.ExStyle |= WS_EX_STATICEDGE;
}

void TProgressBar::SetMin(int32_t value) {
    FMin = value;
    // Must come before SetPosition, because std::clamp needs its lower bound no greater than its
    // upper one. SetMin(120) on 0..100 gives 120..120 and position 120.
    if (FMax < FMin) FMax = FMin;
    SetPosition(FPosition);
    Invalidate();
}

void TProgressBar::SetMax(int32_t value) {
    FMax = value;
    if (FMin > FMax) FMin = FMax;
    SetPosition(FPosition);
    Invalidate();
}

void TProgressBar::SetPosition(int32_t value) {
    value = std::clamp(value, FMin, FMax);
    if (value == FPosition) return;
    FPosition = value;
    Invalidate();
}

void TProgressBar::SetSmooth(bool value) {
    FSmooth = value;
    Invalidate();
}

void TProgressBar::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    // An empty range would divide by zero below, so only the background shows.
    if (FMax <= FMin) return;
    InflateRect(r, -1, -1);
    // Widened to 64 bits so the product cannot overflow. A width of 146 at position 50 of 0..100
    // gives 73.
    int32_t filled = static_cast<int32_t>(static_cast<int64_t>(r.Width()) * (FPosition - FMin) / (FMax - FMin));
    if (FSmooth) {
        c->FillSolid(TRect{r.Left, r.Top, r.Left + filled, r.Bottom}, clHighlight);
        return;
    }
    int32_t block = std::max(2, r.Height() * 2 / 3);
    // The last block is cut only at the bar's right edge, not at `filled`. With height 14 a block
    // is 9 wide, so 73 filled pixels give seven blocks, the last covering 66 to 75.
    for (int32_t x = r.Left; x < r.Left + filled; x += block + 2)
        c->FillSolid(TRect{x, r.Top, std::min(x + block, r.Right), r.Bottom}, clHighlight);
}
