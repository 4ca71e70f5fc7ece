// Text of the drawing unit: alignment, measuring captions with their effects, and drawing them
// with 3D copies, rotation, tracing and outlines.
#include <cmath>
#include <memory>

#include "platform/gfx/Fonts.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMGraphInternal.h"
#include "ui/foundation/ELMProcs.h"

// Places, measures and draws captions whose effects make them larger or turn them. Measuring and
// drawing belong together: ELMMeasureFxText adds the room the effect copies need and, for a
// rotated caption, stores the text origin in the caption object, where ELMDrawTextFx reads it. A
// rotated caption must therefore be measured before it is drawn, and again when its text, font or
// angle changes. ELMAlignRect then places a measured size inside a rectangle. The measuring
// functions borrow a canvas under a FontGuard, while ELMDrawTextFx puts back the canvas state it
// changes at its end.
TRect ELMAlignRect(TSize Size, const TRect& R, TELMAlignment Alignment) {
    // The nine alignments count row by row, so 5 is column 2, row 1: right edge, vertically
    // centred.
    const int32_t column = Alignment % 3, row = Alignment / 3;
    // Negative when the size exceeds R; a centred block then overhangs both sides, and a
    // right-aligned one overhangs the left.
    const int32_t freeX = R.Width() - Size.cx, freeY = R.Height() - Size.cy;
    const int32_t x = R.Left + (column == 0 ? 0 : column == 1 ? freeX / 2 : freeX);
    const int32_t y = R.Top + (row == 0 ? 0 : row == 1 ? freeY / 2 : freeY);
    return Bounds(x, y, Size.cx, Size.cy);
}

namespace {

// The canvas's font replaced by Font (when given) for the life of the guard.
class FontGuard {
public:
    FontGuard(TCanvas* Canvas, TFont* Font) : FCanvas(Canvas) {
        // Saved by value, since callers may change the canvas's font object itself. The copy is
        // put back even when no Font was given.
        FSaved.Assign(*Canvas->GetFont());
        if (Font) Canvas->SetFont(*Font);
    }
    ~FontGuard() { FCanvas->SetFont(FSaved); }
    FontGuard(const FontGuard&) = delete;
    FontGuard& operator=(const FontGuard&) = delete;

private:
    TCanvas* FCanvas;
    TFont FSaved;
};

// The extra width and height the 3D copies of a style take.
int32_t StyleDepth(TELMThreeDStyle Style, int32_t L, int32_t S) {
    // L is the light depth and S the shadow depth. Styles with both a light and a shadow copy need
    // the sum: L = 1 and S = 2 take 3 extra pixels.
    switch (Style) {
        case tdSunken:
        case tdRaised: return L;
        case tdSunkenShadow:
        case tdRaisedShadow:
        case tdPColorSunken:
        case tdPColorRaised: return L + S;
        case tdShadow:
        case tdOutline:
        case tdExtrude:
        case tdExtrudeEnh: return S;
        default: return 0;
    }
}

// How far the text origin of a rotated caption sits inside its bounds.
int32_t RotatedInset(TELMThreeDStyle Style, int32_t L, int32_t S) {
    // Half the depth less one, never below zero: L = 4 and S = 4 give 3 for the styles with both
    // copies, while L = 1 alone would give -1 and becomes 0.
    int32_t m = 0;
    switch (Style) {
        case tdSunken:
        case tdRaised: m = L / 2 - 1; break;
        case tdSunkenShadow:
        case tdRaisedShadow:
        case tdPColorSunken:
        case tdPColorRaised: m = (L + S) / 2 - 1; break;
        case tdShadow:
        case tdExtrude:
        case tdExtrudeEnh: m = S / 2 - 1; break;
        default: break;
    }
    return m < 0 ? 0 : m;
}

}  // namespace

// R is input and output. For level text its width limits the wrapping and its corner is kept; for
// rotated text its old content is discarded and the text is measured as it stands, without
// wrapping. A null Canvas measures on the screen.
void ELMMeasureFxText(TCanvas* Canvas, const AnsiString& Text, TELM3DCaption* Caption3D, TRect& R, TFont* Font,
                      bool WordWrap, bool ShowAccelChar, int32_t Margin, uint32_t Flags) {
    TCanvas* canvas = Canvas ? Canvas : ScreenCanvas();
    FontGuard font(canvas, Font);
    // Only a TELMFxCaption has an angle. For other captions, or none, the cast gives null and the
    // text is treated as level.
    auto* fx = dynamic_cast<TELMFxCaption*>(Caption3D);
    const bool rotated = fx && fx->GetAngle() != 0;
    const int32_t oldExtra = canvas->GetTextCharacterExtra();
    // Character spacing changes the width, so it is set before measuring, just as ELMDrawTextFx
    // sets it before drawing.
    if (Caption3D && Caption3D->GetTracing() != 0) canvas->SetTextCharacterExtra(Caption3D->GetTracing());
    // Text that shows nothing, including a lone accelerator mark, is measured by DrawText as a
    // space, so that it still gets the height of a line.
    const AnsiString text = (Text.empty() || (ShowAccelChar && Text == "&")) ? AnsiString(" ") : Text;
    int32_t tw = 0, th = 0;
    if (rotated) {
        tw = canvas->TextWidth(Text);
        th = canvas->TextHeight(Text);
        R = TRect{0, 0, tw, th};
    } else {
        // Clears the origin left by an earlier rotated measurement, which ELMDrawTextFx would
        // otherwise add to level text.
        if (fx) fx->SetPos(0, 0);
        uint32_t format = Flags | DT_CALCRECT | DT_EXPANDTABS;
        if (WordWrap) format |= DT_WORDBREAK;
        if (!ShowAccelChar) format |= DT_NOPREFIX;
        DrawTextEx(canvas->Handle(), text, R, format, nullptr);
    }
    canvas->SetTextCharacterExtra(oldExtra);
    if (Caption3D) {
        const int32_t depth =
            StyleDepth(Caption3D->GetStyle(), Caption3D->GetLightDepth(), Caption3D->GetShadowDepth());
        // Added before the rotation, so that the turned bounds also enclose the effect copies.
        R.Right += depth;
        R.Bottom += depth;
    }
    if (rotated) {
        R = ELMRotatedRectBounds(R, fx->GetAngle());
        const double a = fx->GetAngle() * M_PI / 180.0;
        const int32_t cx = (R.Left + R.Right) / 2, cy = (R.Top + R.Bottom) / 2;
        const int32_t m = RotatedInset(fx->GetStyle(), fx->GetLightDepth(), fx->GetShadowDepth());
        // The text's centre stays at the centre of the turned bounds, and its top-left corner is
        // found by rotating the half size about it, with y growing downwards. At 90 degrees, text
        // 40 wide and 10 high starts at (cx - 5, cy + 20) before the inset and runs upwards.
        const int32_t posX = elmgraph::Round(cx - (tw / 2) * std::cos(a) - (th / 2) * std::sin(a)) - m;
        const int32_t posY = elmgraph::Round(cy + (tw / 2) * std::sin(a) - (th / 2) * std::cos(a)) - m;
        // The origin is kept in 16 bits. A negative one survives because ELMDrawTextFx reads it
        // back through int16_t: -3 is stored as 65533 and becomes -3 again.
        fx->SetPosXY(0, uint16_t(posX));
        fx->SetPosXY(1, uint16_t(posY));
    }
    // Even a margin of 0 leaves one pixel on either side; a margin of 3 adds 8. Only the size
    // grows, so callers shift the text themselves.
    R.Right += 2 * (Margin + 1);
    R.Bottom += 2 * (Margin + 1);
}

void ELMMeasureText(const AnsiString& Text, TELM3DCaption* Caption3D, TRect& R, TFont* Font, bool WordWrap,
                    bool ShowAccelChar, int32_t Margin, uint32_t Flags) {
    ELMMeasureFxText(ScreenCanvas(), Text, Caption3D, R, Font, WordWrap, ShowAccelChar, Margin, Flags);
}

void ELMAlignTextRect(TELMAlignment Alignment, const AnsiString& Text, TELM3DCaption* Caption3D, const TRect& R,
                      TFont* Font, bool WordWrap, bool ShowAccelChar, uint32_t Flags, TRect& Result) {
    // Measured in a copy one pixel narrower than R, so wrapped lines break slightly before its
    // edge; the alignment then uses the full R.
    TRect measured = R;
    --measured.Right;
    ELMMeasureText(Text, Caption3D, measured, Font, WordWrap, ShowAccelChar, 0, Flags);
    Result = ELMAlignRect(TSize{measured.Width(), measured.Height()}, R, Alignment);
}

void ELMDrawTextFx(TCanvas* Canvas, const AnsiString& Text, TELM3DCaption* Caption3D, const TRect& R, uint32_t Flags,
                   uint32_t Options, const TRect* ClipRect) {
    if (!Canvas || Text.empty() || IsRectEmpty(R)) return;
    std::unique_ptr<elmgraph::ClipGuard> clip;
    // Held in the function's scope so that the clip covers both the plain path and the effects
    // path, and is lifted on either return.
    if (Options & ELMTextClip) clip = std::make_unique<elmgraph::ClipGuard>(Canvas, ClipRect ? *ClipRect : R, 0);
    if (!Caption3D) {
        TRect r = R;
        DrawTextEx(Canvas->Handle(), Text, r, Flags, nullptr);
        return;
    }
    auto* fx = dynamic_cast<TELMFxCaption*>(Caption3D);
    const bool rotated = fx && fx->GetAngle() != 0;
    TELMThreeDStyle style = Caption3D->GetStyle();
    TFont* font = Canvas->GetFont();
    const TColor fontColour = font->GetColor();
    // The tdPColor styles take the face colour from the brush. It is read here, before the brush
    // is switched to clear.
    TColor f = (style == tdPColorSunken || style == tdPColorRaised) ? Canvas->GetBrush()->GetColor() : fontColour;
    // A disabled caption gets a grey face unless its disabled style is dsNone. ds3d also forces
    // the sunken look, and dsAuto does so only when the caller passes ELMTextDisabledSunken. The
    // replaced style then governs the depth and the copies below.
    if (!(Options & ELMTextEnabled) && Caption3D->GetDisabledStyle() != dsNone) {
        f = clGrayText;
        if (Caption3D->GetDisabledStyle() == ds3d ||
            (Caption3D->GetDisabledStyle() == dsAuto && (Options & ELMTextDisabledSunken)))
            style = tdSunken;
    }
    const int32_t L = Caption3D->GetLightDepth(), S = Caption3D->GetShadowDepth();
    const TColor light = Caption3D->GetLightColor(), shadow = Caption3D->GetShadowColor();

    TRect rect = R;
    if (fx) {
        rect.Left += int16_t(fx->GetPosX());
        rect.Top += int16_t(fx->GetPosY());
    }
    // Keeps room for copies shifted to the right, so that wrapping and right alignment use the
    // width left for a single copy.
    rect.Right -= StyleDepth(style, L, S);

    const int32_t oldOrientation = font->GetOrientation();
    // Font orientation is in tenths of a degree: 45 degrees become 450.
    if (rotated) font->SetOrientation(int32_t(fx->GetAngle()) * 10);
    const int32_t oldExtra = Canvas->GetTextCharacterExtra();
    if (Caption3D->GetTracing() != 0) Canvas->SetTextCharacterExtra(Caption3D->GetTracing());
    TBrush savedBrush;
    savedBrush.Assign(*Canvas->GetBrush());
    // With a filled background each copy would wipe out parts of the copies beneath it.
    Canvas->GetBrush()->SetStyle(bsClear);

    // Each copy moves the text by (dx, dy) from the previous one.
    int32_t x = 0, y = 0;
    // Moves are relative and add up in x and y, which suits the extrusion loop.
    auto copy = [&](int32_t dx, int32_t dy, TColor colour) {
        x += dx;
        y += dy;
        font->SetColor(colour);
        TRect r = rect;
        OffsetRect(r, x, y);
        // Rotated text goes straight to the origin found while measuring; the DrawText flags for
        // wrapping and alignment do not apply to it.
        if (rotated)
            Canvas->Handle()->ExtTextOut(r.Left, r.Top, 0, nullptr, Text);
        else
            DrawTextEx(Canvas->Handle(), Text, r, Flags, nullptr);
    };
    // Turns an absolute offset into a relative move. Both helpers share x and y, so they can be
    // mixed freely.
    auto at = [&](int32_t px, int32_t py, TColor colour) { copy(px - x, py - y, colour); };
    // The face is drawn last in the layered styles, on top of its light and shadow copies. Sunken
    // with L = 1 puts light at (1, 1) and the face at (0, 0); raised swaps the two positions.
    switch (style) {
        case tdSunken:
            at(L, L, light);
            at(0, 0, f);
            break;
        case tdRaised:
            at(0, 0, light);
            at(L, L, f);
            break;
        case tdSunkenShadow:
        case tdPColorSunken:
            at(0, 0, shadow);
            // With L = 1 and S = 2 the shadow lies at 0, the light at 3 and the face between them
            // at 2, both across and down.
            at(L + S, L + S, light);
            at(S, S, f);
            break;
        case tdRaisedShadow:
        case tdPColorRaised:
            at(L + S, L + S, shadow);
            at(0, 0, light);
            at(L, L, f);
            break;
        case tdShadow:
            at(S, S, shadow);
            at(0, 0, f);
            break;
        case tdOutline: {
            TPen savedPen;
            savedPen.Assign(*Canvas->GetPen());
            // Between BeginPath and EndPath the text is recorded rather than painted; StrokePath
            // then draws its contour. The offset of S / 2 makes room for the half of the stroke
            // that falls outside the letters.
            Canvas->BeginPath();
            at(S / 2, S / 2, f);
            Canvas->EndPath();
            Canvas->GetPen()->SetStyle(psSolid);
            Canvas->GetPen()->SetWidth(S);
            Canvas->GetPen()->SetColor(f);
            Canvas->StrokePath();
            Canvas->SetPen(savedPen);
            break;
        }
        case tdExtrude:
        case tdExtrudeEnh: {
            // The first copy lies farthest from the face, and the steps walk towards it. With S =
            // 3 the default direction draws copies at 0, 1 and 2 and the face at 3; toBottomRight
            // draws them at 4, 3 and 2 and the face at 1.
            int32_t startX = 0, startY = 0, stepX = 1, stepY = 1;
            switch (Caption3D->GetOrientation()) {
                case toBottomLeft: startY = S + 1, stepY = -1; break;
                case toBottomRight: startX = startY = S + 1, stepX = stepY = -1; break;
                case toTopRight: startX = S + 1, stepX = -1; break;
                default: break;
            }
            const TColorRef s = ColorToRGB(shadow), l = ColorToRGB(light);
            auto blend = [&](int32_t k) {
                auto channel = [&](int32_t a, int32_t b) {
                    // The copy next to the face (k = 1) has the pure shadow colour, and the colour
                    // moves towards light with distance. With S = 4, shadow 0 and light 200, k = 4
                    // gives 150.
                    return uint8_t(std::trunc(a + double(b - a) * (k - 1) / S));
                };
                return TColor(RGB(channel(GetRValue(s), GetRValue(l)), channel(GetGValue(s), GetGValue(l)),
                                  channel(GetBValue(s), GetBValue(l))));
            };
            // Without depth there are no copies to draw, and blend would divide by zero.
            if (S <= 0) {
                at(0, 0, f);
                break;
            }
            // The copy with k steps left, k = S .. 1, then the text one step further.
            at(startX, startY, style == tdExtrudeEnh ? blend(S) : shadow);
            for (int32_t k = S - 1; k >= 1; --k) copy(stepX, stepY, style == tdExtrudeEnh ? blend(k) : shadow);
            copy(stepX, stepY, f);
            break;
        }
        default: at(0, 0, f); break;
    }

    // Every change above was made on the canvas's own font, brush and spacing, so an early return
    // added between them and this point would leave them altered.
    font->SetColor(fontColour);
    if (rotated) font->SetOrientation(oldOrientation);
    Canvas->SetTextCharacterExtra(oldExtra);
    Canvas->SetBrush(savedBrush);
}

// A null Font gives the metrics of the font the screen canvas currently has.
bool ELMFontTextMetrics(TFont* Font, TTextMetric& Metric) {
    TCanvas* canvas = ScreenCanvas();
    FontGuard font(canvas, Font);
    canvas->GetTextMetrics(Metric);
    return true;
}

bool ELMCanvasTextMetrics(TCanvas* Canvas, TTextMetric& Metric) {
    if (!Canvas) return false;
    Canvas->GetTextMetrics(Metric);
    return true;
}

// The plain extent of the text: no wrapping, no 3D depth and no margin, unlike ELMMeasureText.
TSize ELMTextExtent(const AnsiString& Text, TFont* Font) {
    TCanvas* canvas = ScreenCanvas();
    FontGuard font(canvas, Font);
    return canvas->TextExtent(Text);
}
