// Block transfers of TCanvas: every ternary raster operation on image surfaces, with the GDI
// colour rules between monochrome and colour canvases; on vector surfaces the operations the
// drawing code uses are mapped to blend operators.
#include <algorithm>

#include <cairo.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/PixelOps.h"

namespace {

// Images handed to a vector surface hold at most this many pixels; larger sources are sampled more coarsely.
constexpr int64_t kMaxVectorImagePixels = int64_t(4096) * 4096;

// Halves the image size until it fits the vector image limit.
void FitVectorImage(int32_t& pw, int32_t& ph) {
    // The product is taken in 64 bits, so large sizes do not overflow. A 10000 x 5000 source
    // (50,000,000 pixels) becomes 5000 x 2500 (12,500,000) after one pass. Neither side drops
    // below 1, so a one-pixel-high strip goes on shrinking in width only.
    while (int64_t(pw) * ph > kMaxVectorImagePixels) {
        pw = std::max(1, pw / 2);
        ph = std::max(1, ph / 2);
    }
}

// [lo, hi) of 0 .. count whose positions start + i fall into 0 .. limit.
void VisibleSpan(int64_t start, int32_t count, int32_t limit, int32_t& lo, int32_t& hi) {
    // With start -3, count 10 and limit 5 this gives lo = 3 and hi = 8, the five positions 0 to 4.
    // Using lo as the lower bound for hi makes a span wholly outside come out empty, never
    // negative. The count must not be negative.
    lo = int32_t(std::clamp<int64_t>(-start, 0, count));
    hi = int32_t(std::clamp<int64_t>(int64_t(limit) - start, lo, count));
}

}  // namespace

// The window is relative to the destination rectangle, not to the surface, so callers add it to x
// and y again. The origin is added in 64 bits because coordinates near the int32 limits would
// overflow. Callers turn negative sizes positive first.
TCanvas::TBlitWindow TCanvas::VisibleWindow(int32_t x, int32_t y, int32_t w, int32_t h) const {
    int32_t x0, x1, y0, y1;
    VisibleSpan(int64_t(x) + FOrigin.X, w, SurfaceWidth(), x0, x1);
    VisibleSpan(int64_t(y) + FOrigin.Y, h, SurfaceHeight(), y0, y1);
    return TBlitWindow{x0, y0, x1 - x0, y1 - y0};
}

// Maps each target pixel back to a block of source pixels, converts these between monochrome and
// colour, then reduces the block to one value. The result has window.W pixels per row and starts
// at the window's corner. Both w and h must be positive, as they are divisors here.
std::vector<uint32_t> TCanvas::ReadSource(TCanvas* source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t w,
                                          int32_t h, const TBlitWindow& window) const {
    // The text and background colours read below are brought up to date lazily, so both canvases
    // are synchronised before their values are taken.
    SyncState();
    source->SyncState();
    std::vector<uint32_t> out(size_t(window.W) * window.H, 0xFFFFFF);
    source->Flush();
    const int32_t srcW = source->SurfaceWidth(), srcH = source->SurfaceHeight();
    const bool monoToColour = source->FMonochrome && !FMonochrome;
    const bool colourToMono = FMonochrome && !source->FMonochrome;
    const uint32_t text = ColorRefToPixel(FTextColor), back = ColorRefToPixel(FBkColor);
    const uint32_t sourceBack = ColorRefToPixel(source->FBkColor);
    // With two monochrome or two colour canvases the pixel passes through unchanged. Conversion
    // happens before any averaging, so HALFTONE blends the text and background colours themselves.
    auto convert = [&](uint32_t p) -> uint32_t {
        if (monoToColour)
            p = p ? back : text;
        else if (colourToMono)
            p = p == sourceBack ? 0xFFFFFF : 0;
        return p;
    };
    // Takes logical source coordinates and adds the source's origin. A position off the surface
    // counts as white and is still converted, so from a monochrome source it yields this canvas's
    // background colour.
    auto read = [&](int32_t px, int32_t py) -> uint32_t {
        const int64_t dx = int64_t(px) + source->FOrigin.X, dy = int64_t(py) + source->FOrigin.Y;
        const uint32_t* row = dy >= 0 && dy < srcH ? source->PixelRow(int32_t(dy)) : nullptr;
        return convert((row && dx >= 0 && dx < srcW) ? row[dx] & 0xFFFFFF : 0xFFFFFF);
    };
    // Source pixels beyond the source surface read as white; only those on it are visited.
    const uint32_t outside = convert(0xFFFFFF);
    // The surface's left and top edges in the source's logical coordinates; adding srcW and srcH
    // gives the exclusive right and bottom edges.
    const int64_t firstX = -int64_t(source->FOrigin.X), firstY = -int64_t(source->FOrigin.Y);
    // Shrinking combines the source pixels that fall on one target pixel by the stretch mode;
    // COLORONCOLOR (and any enlargement) takes one of them.
    const bool shrinking = FStretchMode != COLORONCOLOR && (sw > w || sh > h);
    for (int32_t y = window.Y; y < window.Y + window.H; ++y) {
        // Positions are scaled from the full w x h, not from the window, so a cropped transfer
        // picks the same source pixels as a whole one. With sh = 10 and h = 4, target row 1 covers
        // source rows 2 to 4.
        const int64_t y0 = sy + (int64_t(y) * sh) / h;
        // At least one row is taken even when enlarging: with sh = 2 and h = 4, row 1 would
        // otherwise cover 0 rows at some positions.
        const int64_t y1 = std::max(y0 + 1, sy + (int64_t(y + 1) * sh) / h);
        uint32_t* target = out.data() + size_t(y - window.Y) * window.W;
        for (int32_t x = window.X; x < window.X + window.W; ++x) {
            const int64_t x0 = sx + (int64_t(x) * sw) / w;
            if (!shrinking) {
                target[x - window.X] = read(int32_t(x0), int32_t(y0));
                continue;
            }
            const int64_t x1 = std::max(x0 + 1, sx + (int64_t(x + 1) * sw) / w);
            // Cutting the block to the source surface bounds the loops below by the surface size,
            // however large the requested source rectangle is.
            const int64_t vx0 = std::max(x0, firstX), vx1 = std::min(x1, firstX + srcW);
            const int64_t vy0 = std::max(y0, firstY), vy1 = std::min(y1, firstY + srcH);
            // The start value is neutral for the operation: white for AND, black for OR.
            uint32_t combined = FStretchMode == BLACKONWHITE ? 0xFFFFFF : 0;
            uint64_t r = 0, g = 0, b = 0;
            const uint64_t n = uint64_t(x1 - x0) * uint64_t(y1 - y0);
            uint64_t inside = 0;
            // The count weights the sums only; AND and OR give the same result however often one
            // pixel is repeated.
            auto add = [&](uint32_t p, uint64_t count) {
                if (FStretchMode == BLACKONWHITE)
                    combined &= p;
                else if (FStretchMode == WHITEONBLACK)
                    combined |= p;
                r += uint64_t(p >> 16) * count;
                g += uint64_t((p >> 8) & 0xFF) * count;
                b += uint64_t(p & 0xFF) * count;
            };
            for (int64_t py = vy0; py < vy1; ++py)
                for (int64_t px = vx0; px < vx1; ++px) {
                    add(read(int32_t(px), int32_t(py)), 1);
                    ++inside;
                }
            // The part of the block off the surface is one uniform colour, so it is added in a
            // single step with its pixel count as weight.
            if (inside < n) add(outside, n - inside);
            // Adding n / 2 rounds to the nearest value: a sum of 10 over 4 pixels gives (10 + 2) /
            // 4 = 3.
            if (FStretchMode == HALFTONE)
                combined = uint32_t((r + n / 2) / n) << 16 | uint32_t((g + n / 2) / n) << 8 | uint32_t((b + n / 2) / n);
            target[x - window.X] = combined;
        }
    }
    return out;
}

// Combines a w x h block with the surface, pixel by pixel. The position is logical and gets the
// origin added here; src must hold w * h pixels, row after row, when haveSource is set.
bool TCanvas::CombinePixels(int32_t x, int32_t y, int32_t w, int32_t h, const std::vector<uint32_t>& src, uint32_t rop,
                            bool haveSource) {
    // Cairo requires a flush before its image data is touched directly and a dirty mark
    // afterwards, hence the matching MarkDirty at the end.
    Flush();
    const bool usesPattern = RopUsesPattern(rop);
    for (int32_t j = 0; j < h; ++j) {
        const int32_t dy = y + j + FOrigin.Y;
        uint32_t* row = PixelRow(dy);
        if (!row) continue;
        for (int32_t i = 0; i < w; ++i) {
            const int32_t dx = x + i + FOrigin.X;
            if (!DeviceVisible(dx, dy)) continue;
            // PatBlt passes an empty vector, so src may be indexed only when there is a source.
            const uint32_t s = haveSource ? src[size_t(j) * w + i] : 0;
            const uint32_t d = row[dx] & 0xFFFFFF;
            uint32_t result;
            // The four common codes are computed inline; the rest go through Rop3, and the pattern
            // is looked up only when the code depends on it.
            switch (rop) {
                case SRCCOPY: result = s; break;
                case SRCAND: result = s & d; break;
                case SRCPAINT: result = s | d; break;
                case SRCINVERT: result = s ^ d; break;
                default: result = Rop3(rop, usesPattern ? PatternPixel(dx, dy) : 0, s, d); break;
            }
            // A monochrome surface keeps only black and white, so any non-zero result becomes
            // white.
            if (FMonochrome) result = result ? 0xFFFFFF : 0;
            row[dx] = 0xFF000000u | result;
        }
    }
    MarkDirty();
    return true;
}

// Copies the pixels into a temporary image and lets cairo scale it into the rectangle. It needs pw
// * ph pixels, positive sizes and an attached surface, which the callers check.
void TCanvas::VectorImage(int32_t x, int32_t y, int32_t w, int32_t h, const std::vector<uint32_t>& pixels, int32_t pw,
                          int32_t ph, uint32_t rop) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, pw, ph);
    cairo_surface_flush(image);
    uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    const bool invert = rop == NOTSRCCOPY;
    for (int32_t j = 0; j < ph; ++j) {
        // Rows are located by cairo's stride in bytes, which can be larger than pw * 4.
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(j) * stride);
        for (int32_t i = 0; i < pw; ++i) {
            uint32_t p = pixels[size_t(j) * pw + i];
            // The mask applies after the inversion: 0xFF0000 becomes 0x00FFFF, and the top byte is
            // then set separately.
            row[i] = 0xFF000000u | (invert ? ~p & 0xFFFFFF : p);
        }
    }
    cairo_surface_mark_dirty(image);
    cairo_t* cr = Begin();
    // The clip is set before the scaling, so it is in logical pixels and keeps filtered edges
    // inside the destination.
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // Translating before scaling puts the image's corner at (x, y); a 100-pixel image drawn 200
    // wide is then scaled by 2.
    cairo_translate(cr, x, y);
    cairo_scale(cr, double(w) / pw, double(h) / ph);
    cairo_set_source_surface(cr, image, 0, 0);
    // The filter belongs to the source pattern, so it can be set only once the image has become
    // the source.
    cairo_pattern_set_filter(cairo_get_source(cr), FStretchMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
    // MULTIPLY leaves the page unchanged under white and LIGHTEN leaves it unchanged under black,
    // as SRCAND and SRCPAINT do, so mask-and-image drawing carries over.
    if (rop == SRCAND)
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
    else if (rop == SRCPAINT)
        cairo_set_operator(cr, CAIRO_OPERATOR_LIGHTEN);
    cairo_paint(cr);
    End(cr);
    cairo_surface_destroy(image);
}

bool TCanvas::PatBlt(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
    if (!FSurface) return false;
    // A negative width extends to the left: x = 10 with w = -4 becomes x = 6 with w = 4.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    if (w == 0 || h == 0) return true;
    if (FRaster) {
        const TBlitWindow window = VisibleWindow(x, y, w, h);
        if (window.W == 0 || window.H == 0) return true;
        return CombinePixels(x + window.X, y + window.Y, window.W, window.H, {}, rop, false);
    }
    const TRect r{x, y, x + w, y + h};
    // These two have fixed colours and do not depend on the brush, while PATCOPY takes the brush
    // through FillShape.
    if (rop == BLACKNESS || rop == WHITENESS) {
        PaintSpans({r}, rop == BLACKNESS ? 0 : 0xFFFFFF, pmCopy);
    } else if (rop == PATCOPY) {
        FillShape([&](cairo_t* cr) { cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height()); });
    }
    return true;
}

bool TCanvas::StretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, TCanvas* source, int32_t sx, int32_t sy,
                         int32_t sw, int32_t sh, uint32_t rop) {
    if (!FSurface) return false;
    // This comes before the source check, so codes that ignore the source work with a null one.
    if (!RopUsesSource(rop)) return PatBlt(x, y, w, h, rop);
    if (!source || !source->FRaster) return false;
    // Zero sizes count as success and must leave here, since ReadSource divides by the destination
    // size.
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    if (sw < 0) {
        sx += sw;
        sw = -sw;
    }
    if (sh < 0) {
        sy += sh;
        sh = -sh;
    }
    if (!FRaster) {
        // The image is sampled at source resolution, reduced only if it exceeds the limit, and
        // cairo does the scaling to w x h.
        int32_t pw = sw, ph = sh;
        FitVectorImage(pw, ph);
        VectorImage(x, y, w, h, ReadSource(source, sx, sy, sw, sh, pw, ph, TBlitWindow{0, 0, pw, ph}), pw, ph, rop);
        return true;
    }
    // Only the part of the destination on this canvas is read and combined.
    const TBlitWindow window = VisibleWindow(x, y, w, h);
    // The same window offsets both the reading and the writing. With x = -5, w = 20 and a zero
    // origin, columns 5 to 19 are read and written from logical 0.
    if (window.W == 0 || window.H == 0) return true;
    return CombinePixels(x + window.X, y + window.Y, window.W, window.H,
                         ReadSource(source, sx, sy, sw, sh, w, h, window), rop, true);
}

bool TCanvas::BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, TCanvas* source, int32_t sx, int32_t sy,
                     uint32_t rop) {
    // Equal source and destination sizes mean no shrinking, so each pixel maps to exactly one
    // source pixel.
    return StretchBlt(x, y, w, h, source, sx, sy, w, h, rop);
}

bool TCanvas::StretchPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* pixels, int32_t pw, int32_t ph,
                            int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop) {
    // Only the destination is normalised below; a negative source size is kept and reads
    // backwards. With sx = 3, sw = -4 and four target columns, columns 3, 2, 1, 0 are read.
    if (!FSurface || !pixels || pw <= 0 || ph <= 0) return false;
    if (w == 0 || h == 0 || sw == 0 || sh == 0) return true;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    // The window of an ow x oh sampling of the source rectangle.
    auto sample = [&](int32_t ow, int32_t oh, const TBlitWindow& window) {
        std::vector<uint32_t> out(size_t(window.W) * window.H, 0xFFFFFF);
        for (int32_t j = 0; j < window.H; ++j) {
            const int64_t py = sy + (int64_t(window.Y + j) * sh) / oh;
            for (int32_t i = 0; i < window.W; ++i) {
                const int64_t px = sx + (int64_t(window.X + i) * sw) / ow;
                // Source positions outside the given pixels keep the white the buffer was filled
                // with.
                if (px >= 0 && py >= 0 && px < pw && py < ph)
                    out[size_t(j) * window.W + i] = pixels[size_t(py) * pw + size_t(px)] & 0xFFFFFF;
            }
        }
        return out;
    };
    if (!FRaster) {
        // The absolute value is taken in 64 bits because the smallest int32 has no positive
        // counterpart. The signed sw and sh still steer the sampling, so mirroring is kept.
        int32_t iw = int32_t(std::min<int64_t>(std::abs(int64_t(sw)), INT32_MAX));
        int32_t ih = int32_t(std::min<int64_t>(std::abs(int64_t(sh)), INT32_MAX));
        FitVectorImage(iw, ih);
        VectorImage(x, y, w, h, sample(iw, ih, TBlitWindow{0, 0, iw, ih}), iw, ih, rop);
        return true;
    }
    const TBlitWindow window = VisibleWindow(x, y, w, h);
    if (window.W == 0 || window.H == 0) return true;
    // The pixels arrive as plain colours, so the text and background colours take no part here,
    // unlike in StretchBlt.
    return CombinePixels(x + window.X, y + window.Y, window.W, window.H, sample(w, h, window), rop, true);
}

void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
    StretchBlt(dest.Left, dest.Top, dest.Width(), dest.Height(), source, sourceRect.Left, sourceRect.Top,
               sourceRect.Width(), sourceRect.Height(), FCopyMode);
}

// Works on a copy, so the caller's bitmap stays as it was. The colour is replaced before
// stretching, so a HALFTONE reduction blends the brush colour into the edges instead of the key
// colour.
void TCanvas::BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& sourceRect, TColor color) {
    if (!bitmap || bitmap->Empty()) return;
    TBitmap copy;
    copy.Assign(*bitmap);
    // System colours are resolved first, so a key given as one matches the actual pixels.
    const uint32_t key = ColorRefToPixel(ColorToRGB(color));
    const uint32_t fill = ColorRefToPixel(ColorToRGB(FBrush.GetColor()));
    for (int32_t y = 0; y < copy.GetHeight(); ++y) {
        uint32_t* row = copy.ScanLine(y);
        for (int32_t x = 0; x < copy.GetWidth(); ++x)
            if ((row[x] & 0xFFFFFF) == key) row[x] = 0xFF000000u | fill;
    }
    copy.Modified();
    StretchBlt(dest.Left, dest.Top, dest.Width(), dest.Height(), copy.GetCanvas(), sourceRect.Left, sourceRect.Top,
               sourceRect.Width(), sourceRect.Height(), SRCCOPY);
}

void TCanvas::Draw(int32_t x, int32_t y, TGraphic* graphic) {
    if (graphic && !graphic->Empty())
        graphic->Draw(this, TRect{x, y, x + graphic->GetWidth(), y + graphic->GetHeight()});
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
    if (graphic && !graphic->Empty()) graphic->Draw(this, r);
}
