// Button faces: the frame and face of the fourteen button styles in every state.
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMGraphInternal.h"

namespace {

constexpr TColor kGray = TColor(RGB(128, 128, 128));

// Down states suppress the default frame and shift the content by one pixel. State 3 is also
// singled out below for the checked face.
bool IsDown(uint8_t State) { return State == 3 || State == 4 || State == 6 || State == 7; }

// These styles share one frame branch, where an edge appears only when the button is down or hot.
bool IsFlatFamily(TELMUserButtonStyle Style) {
    switch (Style) {
        case ubsDelphiFlat:
        case ubsFlat:
        case ubsFlatUnColored:
        case ubsNavigator:
        case ubsExplorer:
        case ubsExplorerColored: return true;
        default: return false;
    }
}

// A pen line from (x1, y1) through (x2, y2) to (x3, y3), leaving out the last point.
void Lines(TCanvas* Canvas, TColor Color, std::vector<TPoint> points) {
    Canvas->GetPen()->SetStyle(psSolid);
    Canvas->GetPen()->SetWidth(1);
    Canvas->GetPen()->SetColor(Color);
    Canvas->Polyline(points);
}

// R is taken by reference because BF_ADJUST shrinks it to the inside of the edge, so consecutive
// calls nest. Callers that need the old rectangle pass a copy.
void Edge(TCanvas* Canvas, TRect& R, uint32_t Kind, uint32_t Flags) { DrawEdge(Canvas->Handle(), R, Kind, Flags); }

void Corners(TCanvas* Canvas, const TRect& R, TColor Color) {
    Canvas->SetPixel(R.Left, R.Top, Color);
    // Right and Bottom lie just outside the rectangle, hence the -1: for 0, 0, 10, 10 the last
    // corner is 9, 9.
    Canvas->SetPixel(R.Right - 1, R.Top, Color);
    Canvas->SetPixel(R.Left, R.Bottom - 1, Color);
    Canvas->SetPixel(R.Right - 1, R.Bottom - 1, Color);
}

// The checked face: an 8 x 8 checkerboard of the face colour and white.
void FillChecked(TCanvas* Canvas, const TRect& R, TColor FaceColor) {
    // Declared outside the fallback block so that the pattern lives until the fill is done. A
    // pattern from ELMApplication is not owned here.
    std::unique_ptr<TBitmap> own;
    TBitmap* pattern = ELMApplication ? ELMApplication->GetPatternBitmap(FaceColor) : nullptr;
    if (!pattern) {
        own = std::make_unique<TBitmap>(8, 8);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) own->GetCanvas()->SetPixel(x, y, (x + y) % 2 ? FaceColor : clWhite);
        pattern = own.get();
    }
    Canvas->GetBrush()->SetBitmap(pattern);
    Canvas->FillRect(R);
    // The brush must let go of the pattern before a locally made one is destroyed at the end of
    // the function.
    Canvas->GetBrush()->SetBitmap(nullptr);
}

}  // namespace

// R comes in as the outer rectangle and goes out as the content rectangle. The steps paint over
// each other, so their order matters: face, default frame, style frame, focus.
bool ELMDrawClassicButtonFace(TCanvas* Canvas, bool Hot, TRect& R, TELMUserButtonStyle Style, uint8_t State,
                              uint32_t Flags, TColor FaceColor) {
    const bool down = IsDown(State);
    const bool flat = IsFlatFamily(Style);
    const bool explorer = Style == ubsExplorer || Style == ubsExplorerColored;
    // R is captured by reference, so each call fills the rectangle as it stands at that moment,
    // not as it was passed in.
    auto solid = [&] {
        Canvas->GetBrush()->SetStyle(bsSolid);
        Canvas->GetBrush()->SetColor(FaceColor);
        Canvas->FillRect(R);
    };

    // 1. The face.
    if (!explorer) {
        if (State == 3 && !(flat && Hot))
            FillChecked(Canvas, R, FaceColor);
        else
            solid();
    }

    // 2. The default frame.
    if (!down && (Flags & (ELMBFFocused | ELMBFDefault))) {
        elmgraph::FrameSolid(Canvas, R, clWindowFrame);
        if (Style == ubsWin31 && (Flags & ELMBFRounded)) {
            Corners(Canvas, R, clBtnFace);
            // The corners are already rounded on the default frame; clearing the flag keeps the
            // style frame inside it from being rounded again.
            Flags &= ~ELMBFRounded;
        }
        InflateRect(R, -1, -1);
    }
    // The style frames shrink R by differing amounts. This copy, taken inside the default frame,
    // gives the focus and content rectangles a steady base.
    TRect c = R;

    // 3. The frame by style.
    if ((Style == ubsDelphiFlat || Style == ubsNavigator) && (State == 3 || State == 6) && (down || Hot)) {
        Canvas->Rectangle(R);
        InflateRect(R, -1, -1);
    }
    switch (Style) {
        case ubsWin31: {
            TRect outer = R;
            Edge(Canvas, outer, BDR_SUNKENOUTER, BF_TOPLEFT | BF_SOFT);
            outer = R;
            Edge(Canvas, outer, BDR_RAISEDOUTER, BF_BOTTOMRIGHT);
            if (Flags & ELMBFRounded) Corners(Canvas, R, clBtnFace);
            InflateRect(R, -1, -1);
            // This style's outer ring takes one pixel more, so the content base moves in with it.
            InflateRect(c, -1, -1);
            if (!down) {
                // Each pass shrinks R by one pixel, so the same edge drawn twice makes a bevel two
                // pixels thick.
                Edge(Canvas, R, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
                Edge(Canvas, R, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
            } else {
                TRect inner = R;
                Edge(Canvas, inner, BDR_SUNKENINNER, BF_TOPLEFT);
            }
            break;
        }
        case ubsWin40:
            if (Flags & ELMBFVariant4) {
                if (!down)
                    ELMDrawStdFrame(Canvas, R, lsRaisedspb, BF_RECT);
                else if (Flags & ELMBFVariant8)
                    Edge(Canvas, R, EDGE_SUNKEN, BF_RECT);
                else
                    ELMDrawStdFrame(Canvas, R, lsLowered, BF_RECT);
            } else if (!down) {
                if (Flags & ELMBFFocused) {
                    // The adjusted first edge moves R inwards, which puts the second one a pixel
                    // further in, on the bottom and right sides only.
                    Edge(Canvas, R, BDR_RAISEDOUTER, BF_RECT | BF_SOFT | BF_ADJUST);
                    Edge(Canvas, R, BDR_RAISEDINNER, BF_BOTTOMRIGHT | BF_ADJUST);
                } else {
                    ELMDrawStdFrame(Canvas, R, lsRaisedspb, BF_RECT);
                }
            } else {
                elmgraph::FrameSolid(Canvas, R, clBlack);
                elmgraph::FrameSolid(Canvas, TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}, kGray);
            }
            break;
        case ubsDelphi:
            elmgraph::FrameSolid(Canvas, R, clBlack);
            if (!down) {
                TRect inner{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
                Edge(Canvas, inner, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
            } else {
                // The end point is not drawn, so each line stops just short of the black frame:
                // with R 75 wide it covers x 1 to 73, and the frame is at 74.
                Lines(Canvas, kGray, {Point(R.Left + 1, R.Top + 1), Point(R.Right - 1, R.Top + 1)});
                Lines(Canvas, kGray, {Point(R.Left + 1, R.Top + 1), Point(R.Left + 1, R.Bottom - 1)});
            }
            break;
        case ubsDelphiFlat:
        case ubsFlat:
        case ubsFlatUnColored:
        case ubsNavigator:
        case ubsExplorer:
        case ubsExplorerColored:
            if (down) {
                Edge(Canvas, R, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            } else if (Hot) {
                Edge(Canvas, R, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
            } else if (!explorer) {
                // Fills R after it was reduced for the default frame, so that frame survives the
                // repaint.
                solid();
            }
            break;
        case ubsIntegrated:
        case ubsCombo:
            if (!down) {
                elmgraph::FrameSolid(Canvas, R, clBlack);
                // Overpaints the top and left of the black frame, leaving black on the right and
                // bottom. The white frame and the grey lines then repeat this one pixel further
                // in, which makes the face look raised.
                Lines(Canvas, clBtnFace,
                      {Point(R.Right - 2, R.Top), Point(R.Left, R.Top), Point(R.Left, R.Bottom - 1)});
                elmgraph::FrameSolid(Canvas, TRect{R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1}, clWhite);
                Lines(Canvas, kGray,
                      {Point(R.Right - 2, R.Top + 1), Point(R.Right - 2, R.Bottom - 2), Point(R.Left, R.Bottom - 2)});
            } else {
                elmgraph::FrameSolid(Canvas, R, kGray);
            }
            break;
        case ubsWin40Ext:
            if (down) {
                TRect edge = R;
                Edge(Canvas, edge, EDGE_SUNKEN, BF_RECT);
            } else if (Hot) {
                ELMDrawStdFrame(Canvas, R, lsRaisedspb, BF_RECT);
            } else {
                Edge(Canvas, R, BDR_RAISEDINNER, BF_RECT | BF_ADJUST);
            }
            break;
        default: break;
    }

    // 4. The focus rectangle.
    if (Flags & ELMBFFocused) {
        // Drops the shrinking done by the style frames. The deeper inset when down adds the one
        // pixel by which the content moves.
        R = c;
        InflateRect(R, down ? -4 : -3, down ? -4 : -3);
        Canvas->GetBrush()->SetStyle(bsSolid);
        ELMDrawFocusRectangle(Canvas, R, 0, clBlack);
    }

    // 5. The content rectangle.
    InflateRect(c, -3, -3);
    // For 0, 0, 75, 25 without a default frame the content is 3, 3, 72, 22, and 4, 4, 73, 23 when
    // down; in the ubsWin31 style it is one pixel smaller on each side.
    if (down) OffsetRect(c, 1, 1);
    R = c;
    return true;
}

// Sends every style but the two office ones to ELMDrawClassicButtonFace. In both paths R is
// replaced by the content rectangle; a null canvas leaves it unchanged.
void ELMDrawButtonFace(TCanvas* Canvas, TRect& R, TELMUserButtonStyle Style, uint8_t State, uint32_t Flags, bool Hot,
                       void* /*ThemeHandle*/, TColor FaceColor) {
    if (!Canvas) return;
    const bool hot = Hot || (Flags & ELMBFHot);
    if (Style != ubsOffice && Style != ubsOfficeTransp) {
        ELMDrawClassicButtonFace(Canvas, hot, R, Style, State, Flags, FaceColor);
        return;
    }
    const bool pressed = IsDown(State);
    TColor fill = FaceColor;
    if (pressed) fill = TColor(RGB(214, 223, 247));
    // Hot is tested last and overrides the pressed colour, so a hot button in state 4 gets the
    // same fill as a hot one that is up.
    if (hot) fill = State == 3 ? TColor(RGB(141, 168, 224)) : TColor(RGB(198, 211, 239));
    Canvas->GetPen()->SetStyle(psSolid);
    Canvas->GetPen()->SetWidth(1);
    Canvas->GetBrush()->SetStyle(bsSolid);
    // A fill that differs from FaceColor stands for hot or pressed and brings the blue outline.
    // Otherwise ubsOffice paints a borderless face, and ubsOfficeTransp paints nothing, so the
    // background shows.
    if (fill != FaceColor) {
        Canvas->GetPen()->SetColor(TColor(RGB(49, 105, 198)));
        Canvas->GetBrush()->SetColor(fill);
        Canvas->Rectangle(R);
    } else if (Style == ubsOffice) {
        Canvas->GetPen()->SetColor(FaceColor);
        Canvas->GetBrush()->SetColor(FaceColor);
        Canvas->Rectangle(R);
    }
    TRect content = R;
    InflateRect(content, -3, -3);
    // Drawn before the shift, so the focus rectangle stays in place while the content moves by one
    // pixel.
    if (Flags & ELMBFFocused) ELMDrawFocusRectangle(Canvas, content, 0, clBlack);
    if (pressed) OffsetRect(content, 1, 1);
    R = content;
}
