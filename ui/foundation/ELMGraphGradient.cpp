// The colour ramp and the gradient painter: bands of solid colour, never pixel by pixel.
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMGraphInternal.h"

// Builds colour lists by linear interpolation and paints them as gradients, one solid shape per
// colour. ELMDrawTwoColorGradient runs the whole path: it makes the ramp, optionally a palette,
// calls ELMDrawGradient and deletes the palette. ELMDrawGradient paints either into a temporary
// bitmap that is then copied, or straight onto the canvas with its pen and brush guarded. Both
// ways end in DrawBands, which works from an origin and a size and leaves the pen and brush it
// used changed.
void ELMColorRamp(TELMColorList* List, TColor A, TColor B, int32_t Count, bool Clear) {
    if (!List || Count <= 0) return;
    if (Clear) List->clear();
    const TColorRef a = ColorToRGB(A), b = ColorToRGB(B);
    const int32_t from[3] = {GetRValue(a), GetGValue(a), GetBValue(a)};
    const int32_t delta[3] = {GetRValue(b) - from[0], GetGValue(b) - from[1], GetBValue(b) - from[2]};
    // When appending, the first colour is left out because the list is expected to end with A
    // already; chained ramps then share that colour instead of doubling it. A count of 3 thus
    // appends two colours.
    for (int32_t i = Clear ? 0 : 1; i < Count; ++i) {
        uint8_t channel[3];
        for (int c = 0; c < 3; ++c) {
            // A ramp of one colour has no steps to divide into: it is A.
            const int32_t step = Count > 1 ? MulDiv(delta[c], i, Count - 1) : 0;
            // From 0 to 255 in three colours a channel takes 0, 128 and 255: MulDiv rounds 127.5
            // up, and the last index lands exactly on B.
            channel[c] = uint8_t((from[c] + step) & 0xFF);
        }
        List->push_back(TColor(RGB(channel[0], channel[1], channel[2])));
    }
}

// The caller owns the palette and must release it with DeletePalette, as ELMDrawTwoColorGradient
// does.
HPALETTE ELMCreateRampPalette(const TELMColorList& Colors) {
    std::vector<TPaletteEntry> entries;
    entries.reserve(Colors.size());
    for (TColor c : Colors) {
        const TColorRef rgb = ColorToRGB(c);
        entries.push_back(TPaletteEntry{GetRValue(rgb), GetGValue(rgb), GetBValue(rgb), PC_NOCOLLAPSE});
    }
    return CreatePalette(entries);
}

namespace {

// Pen and brush of a canvas kept for the life of the guard.
class ToolGuard {
public:
    // Copies of the tools are kept rather than pointers, because DrawBands alters the canvas's own
    // pen and brush in place.
    explicit ToolGuard(TCanvas* Canvas) : FCanvas(Canvas) {
        FPen.Assign(*Canvas->GetPen());
        FBrush.Assign(*Canvas->GetBrush());
    }
    ~ToolGuard() {
        FCanvas->SetPen(FPen);
        FCanvas->SetBrush(FBrush);
    }
    // A copied guard would restore the tools a second time, at the wrong moment.
    ToolGuard(const ToolGuard&) = delete;
    ToolGuard& operator=(const ToolGuard&) = delete;

private:
    TCanvas* FCanvas;
    TPen FPen;
    TBrush FBrush;
};

void DrawBands(TCanvas* dc, int32_t ox, int32_t oy, int32_t W, int32_t H, TELMGradientStyle Style,
               const TELMColorList& Colors, bool paletteColours) {
    // Must not be zero, since it divides the bands and n - 1 indexes the list; ELMDrawGradient
    // turns empty lists away first.
    const int32_t n = int32_t(Colors.size());
    dc->GetBrush()->SetStyle(bsSolid);
    // Without an outline the shapes are pure fill, but GDI then leaves out the last column and row
    // of a rectangle. The extra pixels in the calls below make up for that.
    dc->GetPen()->SetStyle(psClear);
    auto setColour = [&](int32_t i) {
        const TColorRef rgb = ColorToRGB(Colors[size_t(i)]);
        dc->GetBrush()->SetColor(
            TColor(paletteColours ? PaletteRGB(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)) : rgb));
    };
    auto rect = [&](int32_t l, int32_t t, int32_t r, int32_t b) { dc->Rectangle(ox + l, oy + t, ox + r, oy + b); };
    if (Style == gstHorizontal) {
        for (int32_t i = 0; i < n; ++i) {
            setColour(i);
            // Neighbouring bands compute their common edge with the same expression, so rounding
            // leaves no gap or overlap: a width of 10 in three bands has edges at 0, 3, 7 and 10.
            dc->FillRect(TRect{ox + MulDiv(i, W, n), oy, ox + MulDiv(i + 1, W, n), oy + H});
        }
        return;
    }
    if (Style == gstElliptic) {
        // The outermost ellipse only just reaches the corners: they take the last colour.
        setColour(n - 1);
        dc->FillRect(TRect{ox, oy, ox + W, oy + H});
    }
    // Runs from the largest shape down to the smallest, because later shapes cover earlier ones.
    // In ascending order the last colour would hide the others.
    for (int32_t i = n - 1; i >= 0; --i) {
        setColour(i);
        const int32_t dx = MulDiv(i + 1, W, n), dy = MulDiv(i + 1, H, n);
        switch (Style) {
            case gstVertical: dc->FillRect(TRect{ox, oy + MulDiv(i, H, n), ox + W, oy + MulDiv(i + 1, H, n)}); break;
            // The extra 2 covers the pixel lost by halving an odd size and the one lost to the
            // clear pen. With W and dx at 101 the call spans 0 to 102 and fills 0 to 100.
            case gstSquare: rect(W / 2 - dx / 2, H / 2 - dy / 2, W / 2 + dx / 2 + 2, H / 2 + dy / 2 + 2); break;
            case gstElliptic: {
                // Half axes of the size divided by the square root of 2 would pass exactly through
                // the corners; 1.4 is slightly less, so the ellipse reaches just past them. A
                // width of 140 gives a half axis of 100.
                const int32_t ex = elmgraph::Round(dx / 1.4), ey = elmgraph::Round(dy / 1.4);
                dc->Ellipse(ox + W / 2 - ex, oy + H / 2 - ey, ox + W / 2 + ex, oy + H / 2 + ey);
                break;
            }
            case gstTopLeft: rect(0, 0, 1 + dx, 1 + dy); break;
            case gstTopRight: rect(W - dx, 0, W + 1, 1 + dy); break;
            case gstBottomLeft: rect(0, H - dy, 1 + dx, H + 1); break;
            case gstBottomRight: rect(W - dx, H - dy, W + 1, H + 1); break;
            case gstTopLeftDiagonal:
                // The legs are twice the band's extent, so the slanted edge of the outermost
                // triangle reaches the opposite corner.
                dc->Polygon({Point(ox, oy), Point(ox + 2 * dx, oy), Point(ox, oy + 1 + 2 * dy)});
                break;
            case gstTopRightDiagonal:
                dc->Polygon({Point(ox + W + 1, oy), Point(ox + W + 1 - 2 * dx, oy), Point(ox + W + 1, oy + 2 * dy)});
                break;
            default: break;
        }
    }
}

}  // namespace

void ELMDrawGradient(TCanvas* Canvas, const TRect& R, TELMGradientStyle Style, const TELMColorList* Colors,
                     HPALETTE Palette, uint32_t Flags, uint32_t ClipOffset) {
    if (!Canvas || !Colors || Colors->empty() || IsRectEmpty(R)) return;
    const int32_t w = R.Width(), h = R.Height();
    const bool palette = Palette && elmgraph::UsePalette(Flags);
    if (palette) RealizePalette();
    if (Flags & ELMGradientBitmap) {
        // The bitmap's bounds cut off shapes that reach past the rectangle, and its tools vanish
        // with it, so neither guard is needed here.
        TBitmap surface(w, h);
        DrawBands(surface.GetCanvas(), 0, 0, w, h, Style, *Colors, palette);
        Canvas->BitBlt(R.Left, R.Top, w, h, surface.GetCanvas(), 0, 0, SRCCOPY);
    } else {
        ToolGuard tools(Canvas);
        std::unique_ptr<elmgraph::ClipGuard> clip;
        // Without this flag, ellipses and diagonal bands can paint outside R. The guard is
        // declared after the tools and so ends before them.
        if (Flags & ELMGradientClip) clip = std::make_unique<elmgraph::ClipGuard>(Canvas, R, ClipOffset);
        DrawBands(Canvas, R.Left, R.Top, w, h, Style, *Colors, palette);
    }
    if (palette) RealizePalette();
}

// A Count of 0 gives an empty ramp, for which ELMDrawGradient paints nothing.
void ELMDrawTwoColorGradient(TCanvas* Canvas, const TRect& R, TColor Color1, TColor Color2, uint8_t Count,
                             TELMGradientStyle Style, uint32_t Flags, uint32_t ClipOffset) {
    TELMColorList colors;
    ELMColorRamp(&colors, Color1, Color2, Count, true);
    HPALETTE palette = (Flags & ELMDrawPalette) ? ELMCreateRampPalette(colors) : nullptr;
    ELMDrawGradient(Canvas, R, Style, &colors, palette, Flags, ClipOffset);
    if (palette) DeletePalette(palette);
}
