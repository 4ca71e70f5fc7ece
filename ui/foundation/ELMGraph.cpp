// Frames, bevels, arrows, the focus painter and the string wrappers of the drawing unit.
#include "ui/foundation/ELMGraph.h"

#include "platform/gfx/Gdi.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMGraphInternal.h"

// The results equal ELMGTFocusText, ELMGTFocusGlyph and ELMGTFocusBoth, so they can be combined
// into the DrawFlags of ELMDrawGlyphAndText. fcControl and fcNone give 0.
uint16_t ELMFocusStyleFlags(int32_t Value) {
    switch (Value) {
        case 1: return 64;
        case 2: return 128;
        case 3: return 256;
        default: return 0;
    }
}

namespace elmgraph {

// Right and Bottom are exclusive: for (0, 0, 10, 5) the bottom strip is row 4 and the right strip
// column 9. The strips overlap at the corners, which does no harm in a single colour.
void FrameSolid(TCanvas* Canvas, const TRect& R, TColor Color) {
    if (IsRectEmpty(R)) return;
    Canvas->FillSolid(TRect{R.Left, R.Top, R.Right, R.Top + 1}, Color);
    Canvas->FillSolid(TRect{R.Left, R.Bottom - 1, R.Right, R.Bottom}, Color);
    Canvas->FillSolid(TRect{R.Left, R.Top, R.Left + 1, R.Bottom}, Color);
    Canvas->FillSolid(TRect{R.Right - 1, R.Top, R.Right, R.Bottom}, Color);
}

}  // namespace elmgraph

using elmgraph::FrameSolid;

void ELMDrawStdFrame(TCanvas* Canvas, TRect& R, TELMBorderStyle Style, uint32_t Flags) {
    HDC dc = Canvas->Handle();
    // With BF_ADJUST the edge painter shrinks R by the sides it drew, so a following call paints
    // just inside the previous one.
    auto edge = [&](uint32_t kind, uint32_t flags) { DrawEdge(dc, R, kind, flags); };
    switch (Style) {
        case lsNone: break;
        case lsSingle:
            edge(BDR_SUNKENOUTER, Flags | BF_SOFT | BF_ADJUST | BF_TOPLEFT);
            edge(BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
            break;
        case lsLowered: edge(EDGE_SUNKEN, Flags | BF_SOFT | BF_ADJUST | BF_RECT); break;
        case lsRaised: edge(EDGE_RAISED, Flags | BF_SOFT | BF_ADJUST | BF_RECT); break;
        case lsRaisedspb:
        case lsRaisedExt:
            edge(BDR_RAISEDOUTER, Flags | BF_SOFT | BF_ADJUST | BF_RECT);
            edge(BDR_RAISEDINNER, BF_ADJUST | BF_BOTTOMRIGHT);
            // The inner edge moved only the right and bottom sides, so this style moves the other
            // two by hand. From (0, 0, 20, 20) lsRaisedspb leaves (1, 1, 18, 18) and lsRaisedExt
            // (2, 2, 18, 18).
            if (Style == lsRaisedExt) {
                ++R.Left;
                ++R.Top;
            }
            break;
        case lsLoweredspb:
            edge(BDR_SUNKENOUTER, Flags | BF_ADJUST | BF_RECT);
            edge(BDR_SUNKENINNER, Flags | BF_ADJUST | BF_TOPLEFT);
            break;
        case lsLoweredExt:
            edge(BDR_SUNKENOUTER, Flags | BF_ADJUST | BF_RECT);
            edge(BDR_SUNKENINNER, BF_ADJUST | BF_TOPLEFT);
            // The mirror case: the inner edge took left and top, and these steps even out the
            // right and bottom.
            --R.Right;
            --R.Bottom;
            break;
        case lsFrameInset: edge(EDGE_ETCHED, Flags | BF_ADJUST | BF_RECT); break;
        case lsFrameOffset:
            edge(BDR_RAISEDINNER, Flags | BF_ADJUST | BF_RECT);
            edge(BDR_SUNKENOUTER, Flags | BF_ADJUST | BF_RECT);
            break;
        case lsWindowBorder:
            edge(BDR_RAISEDOUTER, Flags | BF_ADJUST | BF_BOTTOMRIGHT);
            // The outer edge covers only right and bottom. Stepping over the unpainted left column
            // and top row lets the inner ring sit evenly: (0, 0, 20, 20) becomes (0, 0, 19, 19),
            // then (1, 1, 19, 19), and ends as (2, 2, 18, 18).
            ++R.Left;
            ++R.Top;
            edge(BDR_RAISEDINNER, Flags | BF_ADJUST | BF_RECT);
            break;
        case lsSingleRaised: edge(BDR_RAISEDINNER, Flags | BF_ADJUST | BF_RECT); break;
        case lsSingleLowered: edge(BDR_SUNKENOUTER, Flags | BF_ADJUST | BF_RECT); break;
        case lsDoubleRaised:
            edge(BDR_RAISEDINNER, Flags | BF_ADJUST | BF_RECT);
            edge(BDR_RAISEDINNER, Flags | BF_ADJUST | BF_RECT);
            break;
        case lsDoubleLowered:
            edge(BDR_SUNKENOUTER, Flags | BF_ADJUST | BF_RECT);
            edge(BDR_SUNKENOUTER, Flags | BF_ADJUST | BF_RECT);
            break;
        default: break;
    }
}

int32_t ELMFrameSidesCount(TELMBorderStyle Style) {
    switch (Style) {
        case lsNone: return 0;
        case lsSingle:
        case lsSingleRaised:
        case lsSingleLowered: return 1;
        // This is the widest side, not each side: lsRaisedspb takes one pixel at left and top but
        // two at right and bottom, and counts as 2.
        default: return 2;
    }
}

bool ELMDrawBevelFrame(TCanvas* Canvas, TRect& R, TELMBevelStyle Style, int32_t Width, TColor LightColor,
                       TColor ShadowColor) {
    TColor topLeft, bottomRight;
    switch (Style) {
        case bvRaised:
        case bvFrameRaised:
            topLeft = LightColor;
            bottomRight = ShadowColor;
            break;
        case bvLowered:
        case bvFrameLowered:
            topLeft = ShadowColor;
            bottomRight = LightColor;
            break;
        case bvNormal: topLeft = bottomRight = clBlack; break;
        // Returns before R is touched, so the caller's rectangle is unchanged.
        default: return false;
    }
    // A negative width counts as 0, with which the frame styles still move R in by one pixel.
    if (Width < 0) Width = 0;
    if (Style == bvFrameLowered || Style == bvFrameRaised) {
        // Nested etched pairs: the bottom-right frame first, the top-left one over it.
        for (int32_t i = 0; i < Width; ++i) {
            // Each pass partly covers the one before. For (0, 0, 10, 10) and Width 2, columns 0
            // and 1 end in the top-left colour and column 2 in the other; at the right, column 7
            // has the top-left colour and 8 and 9 the other. That makes three pixels a side, hence
            // the inset of Width + 1.
            FrameSolid(Canvas, TRect{R.Left + i + 1, R.Top + i + 1, R.Right - i, R.Bottom - i}, bottomRight);
            FrameSolid(Canvas, TRect{R.Left + i, R.Top + i, R.Right - i - 1, R.Bottom - i - 1}, topLeft);
        }
        InflateRect(R, -(Width + 1), -(Width + 1));
        return true;
    }
    // Rings of mitred sides: the diagonal of the top-right and bottom-left corners belongs to the
    // bottom-right colour.
    for (int32_t k = 0; k < Width; ++k) {
        const TRect b{R.Left + k, R.Top + k, R.Right - k, R.Bottom - k};
        // Stops when the rings have used up the rectangle: at 6 pixels wide, k = 3 leaves nothing.
        // R is still inset by the full Width afterwards, so it can come out empty.
        if (IsRectEmpty(b)) break;
        Canvas->FillSolid(TRect{b.Left, b.Top, b.Right - 1, b.Top + 1}, topLeft);
        Canvas->FillSolid(TRect{b.Left, b.Top, b.Left + 1, b.Bottom - 1}, topLeft);
        Canvas->FillSolid(TRect{b.Right - 1, b.Top, b.Right, b.Bottom}, bottomRight);
        Canvas->FillSolid(TRect{b.Left, b.Bottom - 1, b.Right, b.Bottom}, bottomRight);
    }
    InflateRect(R, -Width, -Width);
    return true;
}

void ELMDrawShadowFrame(TCanvas* Canvas, TRect& R, int32_t ShadowWidth, int32_t FrameCount, TColor ShadowColor,
                        TColor FrameColor, TColor BackColor, bool Transparent) {
    const int32_t w = ShadowWidth > 0 ? ShadowWidth : 0;
    if (w > 0) {
        // For (0, 0, 20, 20) and a shadow of 3, the strips cover columns 17 to 19 from row 3 down
        // and rows 17 to 19 from column 3 on. The top-right and bottom-left squares of 3 x 3 stay
        // free, and R becomes (0, 0, 17, 17) for the frames.
        Canvas->FillSolid(TRect{R.Right - w, R.Top + w, R.Right, R.Bottom}, ShadowColor);
        Canvas->FillSolid(TRect{R.Left + w, R.Bottom - w, R.Right, R.Bottom}, ShadowColor);
        if (!Transparent) {
            Canvas->FillSolid(TRect{R.Right - w, R.Top, R.Right, R.Top + w}, BackColor);
            Canvas->FillSolid(TRect{R.Left, R.Bottom - w, R.Left + w, R.Bottom}, BackColor);
        }
        R.Right -= w;
        R.Bottom -= w;
    }
    for (int32_t i = 0; i < FrameCount; ++i) {
        FrameSolid(Canvas, R, FrameColor);
        InflateRect(R, -1, -1);
    }
    Canvas->GetPen()->SetWidth(1);
}

void ELMDrawArrow(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Size, TColor Color, bool Down, bool Enabled) {
    // Tested before the disabled case, so a bad size draws no part of the embossed arrow either.
    if (Size < 2 || Size > 15) return;
    if (!Enabled) {
        // The highlight goes first so that the grey arrow lies over it. Both calls pass Enabled as
        // true, so the recursion is one level deep.
        ELMDrawArrow(Canvas, X + 1, Y + 1, Size, clHighlightText, Down, true);
        ELMDrawArrow(Canvas, X, Y, Size, clGrayText, Down, true);
        return;
    }
    // The rows are painted with FillSolid; these pen settings stay on the canvas after the call.
    Canvas->GetPen()->SetStyle(psSolid);
    Canvas->GetPen()->SetWidth(1);
    Canvas->GetPen()->SetColor(Color);
    if (Down) {
        // Size 4 gives rows 7, 5 and 3 pixels wide starting at X, X + 1 and X + 2; the single
        // pixel of the tip follows at X + 3.
        for (int32_t i = 0; i < Size - 1; ++i)
            Canvas->FillSolid(TRect{X + i, Y + i, X + 2 * Size - i - 1, Y + i + 1}, Color);
        Canvas->FillSolid(TRect{X + Size - 1, Y + Size - 1, X + Size, Y + Size}, Color);
    } else {
        // The upward arrow is centred on X + Size / 2. For Size 4 that is X + 2, with rows of 1,
        // 3, 5 and 7 pixels, so its last row starts at X - 1.
        const int32_t apex = X + Size / 2;
        for (int32_t i = 0; i < Size; ++i) Canvas->FillSolid(TRect{apex - i, Y + i, apex + i + 1, Y + i + 1}, Color);
    }
}

void ELMDrawFocusRectangle(TCanvas* Canvas, TRect R, int32_t Inset, TColor TextColor) {
    // R is a copy, so the caller's rectangle keeps its size.
    InflateRect(R, -Inset, -Inset);
    // ColorToRGB turns system colours such as clGrayText into the plain RGB a device context
    // takes. The old text colour is restored below so that later text on this canvas is not
    // affected.
    const TColorRef old = Canvas->Handle()->SetTextColor(ColorToRGB(TextColor));
    Canvas->DrawFocusRect(R);
    Canvas->SetTextColor(old);
}

// The pointer refers to S's own buffer, so it is good only while S exists and is not changed.
const char* ELMStrToPChar(const AnsiString& S) { return S.c_str(); }

AnsiString ELMCopy(const AnsiString& S, int32_t Index, int32_t Count) { return Copy(S, Index, Count); }

// Changes S in place, whereas ELMCopy leaves its argument alone and answers a new string.
void ELMInsert(const AnsiString& Source, AnsiString& S, int32_t Index) { Insert(Source, S, Index); }
