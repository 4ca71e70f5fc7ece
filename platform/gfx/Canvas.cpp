/*
 * Draws GDI-style shapes, lines, fills and paths on a cairo surface. Callers set pen, brush and
 * font objects, and SyncState copies changes in them into the selected colours and background mode
 * before drawing reads those. Filled and stroked shapes take a fresh context from Begin and give
 * it back to End, while PaintSpans, focus frames and single pixels write straight into image
 * memory between Flush and MarkDirty. Callers pass logical coordinates; adding FOrigin gives
 * device coordinates, in which the clip is kept. While a path is open, several line and shape
 * methods record closures that StrokePath or FillPath replay later.
 */
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/PixelOps.h"

// Records the starting brush and font colour as already selected, so the first SyncState sees no
// change in them and leaves the background colour and mode as they are.
TCanvas::TCanvas() {
    FSelectedBrush = TBrushState{FBrush.GetColor(), FBrush.GetStyle(), FBrush.GetBitmap()};
    FSelectedFontColor = FFont.GetColor();
    FTextColor = ColorToRGB(FFont.GetColor());
    FBkColor = ColorToRGB(FBrush.GetColor());
}

TCanvas::~TCanvas() {
    if (FSurface) cairo_surface_destroy(FSurface);
}

// The canvas holds its own reference to the surface, so the caller may drop its reference
// afterwards. Only an image surface sets FRaster, which permits direct pixel access; for other
// surface types the size comes from FCaps, so SetDeviceCaps has to supply it. A scale of zero or
// less becomes 1. The clip is not reset here.
void TCanvas::SetSurface(cairo_surface_t* surface, double pixelScale, int32_t offsetX, int32_t offsetY) {
    // The new surface is referenced before the old one is released; passing the current surface
    // again could otherwise free it in between.
    if (surface) cairo_surface_reference(surface);
    if (FSurface) cairo_surface_destroy(FSurface);
    FSurface = surface;
    FPixelScale = pixelScale > 0 ? pixelScale : 1.0;
    FSurfaceOffset = TPoint{offsetX, offsetY};
    FRaster = surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE;
    if (FRaster) {
        FCaps.HorzRes = FCaps.PhysicalWidth = cairo_image_surface_get_width(surface);
        FCaps.VertRes = FCaps.PhysicalHeight = cairo_image_surface_get_height(surface);
    }
}

void TCanvas::SetDeviceCaps(const TDeviceCaps& caps) {
    FCaps = caps;
    FFont.SetPixelsPerInch(caps.LogPixelsY);
}

// Compares the live font and brush with the last selected copies and reacts only to differences.
// This lets a colour set through SetTextColor or SetBkColor last until the font or brush itself
// changes. It is const because getters call it too, so the fields it updates act as a cache.
void TCanvas::SyncState() const {
    const TFontState font{FFont.GetName(),        FFont.GetHeight(),  FFont.GetStyle().ToBits(), FFont.GetPitch(),
                          FFont.GetOrientation(), FFont.GetQuality(), FFont.GetWidth()};
    if (!(font == FSelectedFont)) {
        FSelectedFont = font;
        // The realised font no longer matches the settings, so it is dropped here.
        FFontInstance.reset();
    }
    if (FFont.GetColor() != FSelectedFontColor) {
        FSelectedFontColor = FFont.GetColor();
        FTextColor = ColorToRGB(FSelectedFontColor);
    }
    const TBrushState brush{FBrush.GetColor(), FBrush.GetStyle(), FBrush.GetBitmap()};
    if (!(brush == FSelectedBrush)) {
        FSelectedBrush = brush;
        // Selecting a plain solid brush makes its colour the background and turns the mode opaque.
        // Any other brush turns the mode transparent but keeps the previous FBkColor, which
        // hatches use for their gaps if the caller then sets OPAQUE.
        if (brush.Style == bsSolid && !brush.Bitmap) {
            FBkColor = ColorToRGB(brush.Color);
            FBkMode = OPAQUE;
        } else {
            FBkMode = TRANSPARENT;
        }
    }
}

TColorRef TCanvas::GetTextColor() const {
    SyncState();
    return FTextColor;
}

TColorRef TCanvas::GetBkColor() const {
    SyncState();
    return FBkColor;
}

int TCanvas::GetBkMode() const {
    SyncState();
    return FBkMode;
}

TColorRef TCanvas::SetTextColor(TColorRef value) {
    // Pending font changes are taken in first. Without this, a font colour changed earlier would
    // be noticed by a later sync and overwrite the value set here.
    SyncState();
    TColorRef old = FTextColor;
    FTextColor = ColorToRGB(TColor(value));
    return old;
}

TColorRef TCanvas::SetBkColor(TColorRef value) {
    SyncState();
    TColorRef old = FBkColor;
    FBkColor = ColorToRGB(TColor(value));
    return old;
}

int TCanvas::SetBkMode(int value) {
    SyncState();
    int old = FBkMode;
    // Other values are ignored, but the caller still gets the current mode back.
    if (value == TRANSPARENT || value == OPAQUE) FBkMode = value;
    return old;
}

uint32_t TCanvas::SetTextAlign(uint32_t value) {
    uint32_t old = FTextAlign;
    FTextAlign = value;
    return old;
}

int32_t TCanvas::SetTextCharacterExtra(int32_t value) {
    int32_t old = FCharExtra;
    FCharExtra = value;
    return old;
}

int TCanvas::SetStretchBltMode(int value) {
    int old = FStretchMode;
    if (value >= BLACKONWHITE && value <= HALFTONE) FStretchMode = value;
    return old;
}

// ---- clipping ----

int32_t TCanvas::SurfaceWidth() const {
    if (!FSurface) return 0;
    if (FRaster) return cairo_image_surface_get_width(FSurface);
    return FCaps.HorzRes;
}

int32_t TCanvas::SurfaceHeight() const {
    if (!FSurface) return 0;
    if (FRaster) return cairo_image_surface_get_height(FSurface);
    return FCaps.VertRes;
}

// A null region removes the clip, whereas an empty region is a clip that hides everything. The
// region is copied and shifted by the origin in force now, so moving the origin later does not
// move the clip.
int TCanvas::SelectClipRgn(const TRegion* region) {
    if (!region) {
        FHasClip = false;
        FClip = TRegion();
        return SIMPLEREGION;
    }
    FClip = *region;
    FClip.Offset(FOrigin.X, FOrigin.Y);
    FHasClip = true;
    return FClip.IsEmpty() ? NULLREGION : (FClip.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

int TCanvas::IntersectClipRect(const TRect& r) {
    TRect d = r;
    OffsetRect(d, FOrigin.X, FOrigin.Y);
    // With no clip set, the rectangle itself becomes the clip, since there is nothing to intersect
    // it with.
    FClip = FHasClip ? FClip.Intersected(TRegion(d)) : TRegion(d);
    FHasClip = true;
    return FClip.IsEmpty() ? NULLREGION : (FClip.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

int TCanvas::ExcludeClipRect(const TRect& r) {
    TRect d = r;
    OffsetRect(d, FOrigin.X, FOrigin.Y);
    // Subtraction needs something to subtract from, so an unclipped canvas starts with a rectangle
    // at least 1048576 units on each side, or the surface size if that is larger.
    if (!FHasClip) FClip = TRegion(TRect{0, 0, std::max(SurfaceWidth(), 1 << 20), std::max(SurfaceHeight(), 1 << 20)});
    FClip = FClip.Subtracted(TRegion(d));
    FHasClip = true;
    return FClip.IsEmpty() ? NULLREGION : COMPLEXREGION;
}

// Gives the bounding box of the clip cut to the surface, in logical coordinates. For a clip of
// several rectangles the box may also cover points that are hidden.
TRect TCanvas::GetClipRect() const {
    TRect box = FHasClip ? FClip.Box() : TRect{0, 0, SurfaceWidth(), SurfaceHeight()};
    if (FHasClip) IntersectRect(box, box, TRect{0, 0, SurfaceWidth(), SurfaceHeight()});
    OffsetRect(box, -FOrigin.X, -FOrigin.Y);
    return box;
}

// Returns false and leaves the argument untouched when no clip is set. Unlike GetClipRect, the
// result is not cut to the surface.
bool TCanvas::GetClipRegion(TRegion& region) const {
    if (!FHasClip) return false;
    region = FClip;
    region.Offset(-FOrigin.X, -FOrigin.Y);
    return true;
}

// Takes device coordinates, with the origin already added. Code that writes pixels directly must
// ask this for each pixel, because cairo's clip does not apply there; a true result also means the
// column and row lie inside the surface.
bool TCanvas::DeviceVisible(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= SurfaceWidth() || y >= SurfaceHeight()) return false;
    return !FHasClip || FClip.Contains(TPoint{x, y});
}

// ---- cairo plumbing ----

cairo_t* TCanvas::Begin() {
    SyncState();
    if (!FSurface) return nullptr;
    cairo_t* cr = cairo_create(FSurface);
    cairo_scale(cr, FPixelScale, FPixelScale);
    cairo_translate(cr, FSurfaceOffset.X, FSurfaceOffset.Y);
    // The clip is laid down before the origin is added because FClip already contains the origin;
    // doing it afterwards would shift it twice. The zero-sized rectangle keeps an empty clip
    // hiding everything. cairo_clip also clears the path, so the caller starts with none.
    if (FHasClip) {
        cairo_new_path(cr);
        for (const auto& r : FClip.Rects()) cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
        if (FClip.IsEmpty()) cairo_rectangle(cr, 0, 0, 0, 0);
        cairo_clip(cr);
    }
    cairo_translate(cr, FOrigin.X, FOrigin.Y);
    // On images, edges are not blended, so a pixel is either painted or left alone.
    if (FRaster) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    return cr;
}

void TCanvas::End(cairo_t* cr) {
    if (cr) cairo_destroy(cr);
}

void TCanvas::PaintCairo(const std::function<void(cairo_t*)>& paint) {
    cairo_t* cr = Begin();
    if (!cr) return;
    paint(cr);
    End(cr);
}

void TCanvas::Flush() {
    if (FSurface) cairo_surface_flush(FSurface);
}

void TCanvas::MarkDirty() {
    if (FSurface) cairo_surface_mark_dirty(FSurface);
}

void TCanvas::SetSource(cairo_t* cr, TColorRef color) {
    cairo_set_source_rgb(cr, GetRValue(color) / 255.0, GetGValue(color) / 255.0, GetBValue(color) / 255.0);
}

// Gives the brush colour at a device position, repeating a bitmap in both directions. A monochrome
// bitmap only selects between two colours: zero pixels take the text colour, others the background
// colour.
uint32_t TCanvas::PatternPixel(int32_t x, int32_t y) const {
    SyncState();
    if (TBitmap* bitmap = FBrush.GetBitmap(); bitmap && !bitmap->Empty()) {
        int32_t bw = bitmap->GetWidth(), bh = bitmap->GetHeight();
        // The remainder is corrected so that negative positions repeat too: for x = -3 and a width
        // of 8, -3 % 8 is -3, adding 8 gives 5, and the last remainder leaves 5.
        uint32_t p = bitmap->PixelAt(((x % bw) + bw) % bw, ((y % bh) + bh) % bh);
        if (bitmap->GetMonochrome()) return (p & 0xFFFFFF) ? ColorRefToPixel(FBkColor) : ColorRefToPixel(FTextColor);
        return p & 0xFFFFFF;
    }
    const uint32_t fore = ColorRefToPixel(ColorToRGB(FBrush.GetColor()));
    if (FBrush.GetStyle() == bsSolid || FBrush.GetStyle() == bsClear) return fore;
    return HatchBit(FBrush.GetStyle(), x, y) ? fore : ColorRefToPixel(FBkColor);
}

// Sets the brush as source; false when the brush paints nothing.
bool TCanvas::SetBrushSource(cairo_t* cr) {
    TBitmap* bitmap = FBrush.GetBitmap();
    if (!bitmap && FBrush.GetStyle() == bsClear) return false;
    if (!bitmap && FBrush.GetStyle() == bsSolid) {
        SetSource(cr, ColorToRGB(FBrush.GetColor()));
        return true;
    }
    int32_t pw = 8, ph = 8;
    if (bitmap && !bitmap->Empty()) {
        pw = bitmap->GetWidth();
        ph = bitmap->GetHeight();
    }
    cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_surface_flush(tile);
    uint8_t* data = cairo_image_surface_get_data(tile);
    const int stride = cairo_image_surface_get_stride(tile);
    const bool hatchTransparent = !bitmap && FBkMode == TRANSPARENT;
    for (int32_t y = 0; y < ph; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int32_t x = 0; x < pw; ++x) {
            if (hatchTransparent && !HatchBit(FBrush.GetStyle(), x, y)) {
                // Zero means fully transparent, so what lies behind shows through the gaps of the
                // hatch. In opaque mode PatternPixel puts the background colour there instead.
                row[x] = 0;
            } else {
                row[x] = 0xFF000000u | PatternPixel(x, y);
            }
        }
    }
    cairo_surface_mark_dirty(tile);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, FOrigin.X, FOrigin.Y);
    // The matrix leads from logical to tile coordinates, and adding the origin there ties the tile
    // to the device. Neighbouring fills made under different origins therefore join without a step
    // in the pattern.
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    // The context keeps the pattern and the pattern keeps the tile, so both local references can
    // go.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(tile);
    return true;
}

// Rectangles (logical) painted with one colour through a pen mix mode.
void TCanvas::PaintSpans(const std::vector<TRect>& rects, TColorRef color, TPenMode mode) {
    if (rects.empty() || !FSurface) return;
    if (mode == pmNop) return;
    // Plain copying does not depend on what is already there and can go through cairo. The other
    // modes combine with existing pixels, which only an image lets us read; elsewhere black, white
    // and inverted copy are worked out beforehand and the rest fall back to the plain colour. For
    // example, pmNotCopy turns 0x0000FF into 0xFFFF00.
    if (!FRaster || mode == pmCopy) {
        TColorRef c = mode == pmBlack ? 0 : mode == pmWhite ? 0xFFFFFF : color;
        if (mode == pmNotCopy) c = ~color & 0xFFFFFF;
        cairo_t* cr = Begin();
        for (const auto& r : rects) cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
        SetSource(cr, c);
        cairo_fill(cr);
        End(cr);
        return;
    }
    SyncState();
    // Outstanding cairo drawing has to reach memory before pixels are read or changed, and
    // MarkDirty afterwards tells cairo that they changed.
    Flush();
    const uint32_t p = ColorRefToPixel(color);
    for (const auto& r : rects) {
        for (int32_t y = r.Top; y < r.Bottom; ++y) {
            const int32_t dy = y + FOrigin.Y;
            uint32_t* row = PixelRow(dy);
            if (!row) continue;
            for (int32_t x = r.Left; x < r.Right; ++x) {
                const int32_t dx = x + FOrigin.X;
                if (!DeviceVisible(dx, dy)) continue;
                // A pixel covered by two rectangles is mixed twice, which shows in modes that
                // depend on the destination, so callers have to mind overlaps.
                row[dx] = (MixPen(mode, p, row[dx]) & 0xFFFFFF) | 0xFF000000u;
            }
        }
    }
    MarkDirty();
}

// Takes a device row and returns null for a non-image surface or a row outside it. Columns are not
// checked; that is up to the caller. The offset is computed in size_t so that a large image does
// not overflow 32 bits.
uint32_t* TCanvas::PixelRow(int32_t y) const {
    if (!FRaster || y < 0 || y >= cairo_image_surface_get_height(FSurface)) return nullptr;
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(FSurface) +
                                       size_t(y) * cairo_image_surface_get_stride(FSurface));
}

// A brush that paints nothing skips the fill, but the context is still released. With evenOdd,
// areas a crossing outline encloses twice stay unfilled.
void TCanvas::FillShape(const std::function<void(cairo_t*)>& path, bool evenOdd) {
    cairo_t* cr = Begin();
    if (!cr) return;
    if (SetBrushSource(cr)) {
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        path(cr);
        cairo_fill(cr);
    }
    End(cr);
}

// Strokes through cairo with round caps and joins. Dashes apply only up to width 1, so wider pens
// come out solid. Of the mix modes, pmNop draws nothing, pmBlack and pmWhite replace the colour,
// and others use the pen colour as it is.
void TCanvas::StrokeShape(const std::function<void(cairo_t*)>& path) {
    if (FPen.GetStyle() == psClear || FPen.GetMode() == pmNop) return;
    cairo_t* cr = Begin();
    if (!cr) return;
    cairo_set_line_width(cr, FPen.GetWidth());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    if (FPen.GetWidth() <= 1 && FPen.GetStyle() != psSolid && FPen.GetStyle() != psInsideFrame) {
        auto dashes = PenDashes(FPen.GetStyle());
        std::vector<double> d(dashes.begin(), dashes.end());
        cairo_set_dash(cr, d.data(), int(d.size()), 0);
    }
    TColorRef color = ColorToRGB(FPen.GetColor());
    if (FPen.GetMode() == pmBlack) color = 0;
    if (FPen.GetMode() == pmWhite) color = 0xFFFFFF;
    SetSource(cr, color);
    path(cr);
    cairo_stroke(cr);
    End(cr);
}

// ---- lines ----

void TCanvas::MoveTo(int32_t x, int32_t y) {
    FPenPos = TPoint{x, y};
    // The half unit aims at the pixel centre, so a line one unit wide covers one row of pixels
    // instead of straddling two. Coordinates are captured by value because the closure runs after
    // this call has returned.
    if (FPathOpen) FPath.push_back([x, y](cairo_t* cr) { cairo_move_to(cr, x + 0.5, y + 0.5); });
}

// Draws a thin line pixel by pixel without its last point, so a following line can start there
// without painting the joint twice. A line whose ends coincide draws nothing. The dash pattern
// starts afresh on each call.
void TCanvas::PixelLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (FPen.GetStyle() == psClear) return;
    SyncState();
    // Bresenham, leaving out the last point; runs of one row become one rectangle.
    std::vector<TRect> on, off;
    const auto dashes = PenDashes(FPen.GetStyle());
    size_t dashIndex = 0;
    int32_t dashLeft = dashes.empty() ? 0 : dashes[0];
    auto plot = [&](int32_t x, int32_t y) {
        bool drawn = true;
        if (!dashes.empty()) {
            // Even entries are drawn and odd ones are gaps. With dashes of 3 and 1, three pixels
            // go to the drawn list, the fourth to the gaps, then the cycle restarts.
            drawn = dashIndex % 2 == 0;
            if (--dashLeft == 0) {
                dashIndex = (dashIndex + 1) % dashes.size();
                dashLeft = dashes[dashIndex];
            }
        }
        auto& list = drawn ? on : off;
        if (!list.empty() && list.back().Top == y && list.back().Right == x) {
            // Extends the last run to the right; the next branch does the same to the left for
            // lines running that way.
            ++list.back().Right;
        } else if (!list.empty() && list.back().Top == y && list.back().Left == x + 1) {
            --list.back().Left;
        } else {
            list.push_back(TRect{x, y, x + 1, y + 1});
        }
    };
    // A line reaching far beyond the surface is first cut to the surface (with a margin), so a
    // stray coordinate can neither overflow the arithmetic nor walk millions of invisible pixels.
    // Lines that stay near the surface keep their exact pixels and dash phase.
    const int64_t margin = 64;
    const double left = -double(FOrigin.X) - margin, top = -double(FOrigin.Y) - margin;
    const double right = double(SurfaceWidth()) - FOrigin.X + margin;
    const double bottom = double(SurfaceHeight()) - FOrigin.Y + margin;
    auto inside = [&](int32_t px, int32_t py) { return px >= left && px <= right && py >= top && py <= bottom; };
    if (!inside(x0, y0) || !inside(x1, y1)) {
        // Liang-Barsky clip of the segment to the box.
        double t0 = 0.0, t1 = 1.0;
        const double ddx = double(x1) - x0, ddy = double(y1) - y0;
        const double p[4] = {-ddx, ddx, -ddy, ddy};
        const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0.0) {
                if (q[i] < 0.0) return;
                continue;
            }
            // A negative p means the line enters the box across that side and raises t0; a
            // positive p means it leaves and lowers t1. For a line from (-1000, 10) to (1000, 10)
            // on a 200 by 100 surface with origin 0, the box spans x from -64 to 264, t0 becomes
            // 0.468 and t1 0.632, so the ends move to x = -64 and 264.
            const double t = q[i] / p[i];
            if (p[i] < 0.0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
        }
        if (t0 > t1) return;
        const int32_t nx0 = int32_t(std::lround(x0 + t0 * ddx)), ny0 = int32_t(std::lround(y0 + t0 * ddy));
        const int32_t nx1 = int32_t(std::lround(x0 + t1 * ddx)), ny1 = int32_t(std::lround(y0 + t1 * ddy));
        x0 = nx0, y0 = ny0, x1 = nx1, y1 = ny1;
    }
    int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    // The error term decides whether to step in x, y or both. From (0, 0) to (4, 2) it starts at 4
    // - 2 = 2 and visits (0, 0), (1, 1), (2, 1) and (3, 2), which plot gathers into three
    // rectangles.
    int32_t err = dx + dy;
    int32_t x = x0, y = y0;
    while (!(x == x1 && y == y1)) {
        plot(x, y);
        int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    PaintSpans(on, ColorToRGB(FPen.GetColor()), FPen.GetMode());
    // Gaps are painted only in opaque mode, and always as a plain copy, whatever the pen mode is.
    if (FBkMode == OPAQUE && !off.empty()) PaintSpans(off, FBkColor, pmCopy);
}

void TCanvas::LineTo(int32_t x, int32_t y) {
    const TPoint from = FPenPos;
    FPenPos = TPoint{x, y};
    if (FPathOpen) {
        FPath.push_back([x, y](cairo_t* cr) { cairo_line_to(cr, x + 0.5, y + 0.5); });
        return;
    }
    if (FPen.GetWidth() <= 1) {
        PixelLine(from.X, from.Y, x, y);
        return;
    }
    StrokeShape([&](cairo_t* cr) {
        cairo_move_to(cr, from.X + 0.5, from.Y + 0.5);
        cairo_line_to(cr, x + 0.5, y + 0.5);
    });
}

void TCanvas::Polyline(const std::vector<TPoint>& points) {
    if (points.empty()) return;
    if (FPathOpen) {
        // The closure needs its own copy of the points, since the caller's vector may be gone when
        // the path is replayed.
        auto pts = points;
        FPath.push_back([pts](cairo_t* cr) {
            cairo_move_to(cr, pts[0].X + 0.5, pts[0].Y + 0.5);
            for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].X + 0.5, pts[i].Y + 0.5);
        });
        return;
    }
    if (FPen.GetWidth() <= 1) {
        // Each segment leaves out its end, which the next one paints as its start, so joints are
        // drawn once and the final point stays unpainted.
        for (size_t i = 1; i < points.size(); ++i)
            PixelLine(points[i - 1].X, points[i - 1].Y, points[i].X, points[i].Y);
        return;
    }
    StrokeShape([&](cairo_t* cr) {
        cairo_move_to(cr, points[0].X + 0.5, points[0].Y + 0.5);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].X + 0.5, points[i].Y + 0.5);
    });
}

void TCanvas::Polygon(const std::vector<TPoint>& points) {
    if (points.size() < 2) return;
    if (FPathOpen) {
        auto pts = points;
        FPath.push_back([pts](cairo_t* cr) {
            cairo_move_to(cr, pts[0].X + 0.5, pts[0].Y + 0.5);
            for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].X + 0.5, pts[i].Y + 0.5);
            cairo_close_path(cr);
        });
        return;
    }
    auto path = [&](cairo_t* cr) {
        cairo_move_to(cr, points[0].X + 0.5, points[0].Y + 0.5);
        for (size_t i = 1; i < points.size(); ++i) cairo_line_to(cr, points[i].X + 0.5, points[i].Y + 0.5);
        cairo_close_path(cr);
    };
    FillShape(path, true);
    if (FPen.GetWidth() <= 1) {
        for (size_t i = 0; i < points.size(); ++i) {
            const TPoint& a = points[i];
            // The index wraps to the first point to close the outline. Since each edge omits its
            // end, each corner is painted by just one of its two edges.
            const TPoint& b = points[(i + 1) % points.size()];
            PixelLine(a.X, a.Y, b.X, b.Y);
        }
    } else {
        StrokeShape(path);
    }
}

// ---- boxes ----

void TCanvas::FillRect(const TRect& r) {
    if (IsRectEmpty(r)) return;
    // A plain solid brush goes straight to spans; bitmaps, hatches and clear brushes need
    // FillShape. The pen plays no part here.
    if (FBrush.GetStyle() == bsSolid && !FBrush.GetBitmap()) {
        PaintSpans({r}, ColorToRGB(FBrush.GetColor()), pmCopy);
        return;
    }
    FillShape([&](cairo_t* cr) { cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height()); });
}

void TCanvas::FillSolid(const TRect& r, TColor color) {
    if (!IsRectEmpty(r)) PaintSpans({r}, ColorToRGB(color), pmCopy);
}

void TCanvas::FrameRect(const TRect& r) {
    if (IsRectEmpty(r)) return;
    std::vector<TRect> bands = {
        TRect{r.Left, r.Top, r.Right, r.Top + 1}, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom},
        TRect{r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, TRect{r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}};
    if (FBrush.GetStyle() == bsSolid && !FBrush.GetBitmap()) {
        PaintSpans(bands, ColorToRGB(FBrush.GetColor()), pmCopy);
        return;
    }
    FillShape([&](cairo_t* cr) {
        for (const auto& b : bands)
            if (!IsRectEmpty(b)) cairo_rectangle(cr, b.Left, b.Top, b.Width(), b.Height());
    });
}

void TCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    TRect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    if (FPathOpen) {
        FPath.push_back([r](cairo_t* cr) { cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height()); });
        return;
    }
    if (FPen.GetStyle() == psClear) {
        // Without a border the right and bottom edges are given up, so a box from 0 to 10 fills
        // only 0 to 9 in each direction.
        FillRect(TRect{r.Left, r.Top, r.Right - 1, r.Bottom - 1});
        return;
    }
    const int32_t w = FPen.GetWidth();
    TRect outer = r;
    // Widens the box so that the border is centred on the edge pixels; an inside frame stays
    // within the given box. With a width of 4 and edges at 10 and 50, the outer edges become 9 and
    // 52, and the fill runs from 13 to 48.
    if (FPen.GetStyle() != psInsideFrame) {
        outer.Left -= (w - 1) / 2;
        outer.Top -= (w - 1) / 2;
        outer.Right += w / 2;
        outer.Bottom += w / 2;
        if (w == 1) outer = r;
    }
    TRect inner = outer;
    InflateRect(inner, -w, -w);
    // Only the part inside the border is filled, so a mixing pen combines with the earlier picture
    // and not with the fresh fill.
    if (!IsRectEmpty(inner)) FillRect(inner);
    if (w == 1 && FPen.GetStyle() != psSolid && FPen.GetStyle() != psInsideFrame) {
        // The four edges run round the box in one direction, each leaving its last corner to the
        // next edge.
        PixelLine(r.Left, r.Top, r.Right - 1, r.Top);
        PixelLine(r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1);
        PixelLine(r.Right - 1, r.Bottom - 1, r.Left, r.Bottom - 1);
        PixelLine(r.Left, r.Bottom - 1, r.Left, r.Top);
        return;
    }
    // A pen thicker than half the box is limited so that no band reaches past the opposite side:
    // at height 5 and width 10 the bands are 3 high, covering 0 to 3 and 2 to 5.
    const int32_t bw = std::min(w, (outer.Height() + 1) / 2), bh = std::min(w, (outer.Width() + 1) / 2);
    std::vector<TRect> bands = {TRect{outer.Left, outer.Top, outer.Right, outer.Top + bw},
                                TRect{outer.Left, outer.Bottom - bw, outer.Right, outer.Bottom},
                                TRect{outer.Left, outer.Top + bw, outer.Left + bh, outer.Bottom - bw},
                                TRect{outer.Right - bh, outer.Top + bw, outer.Right, outer.Bottom - bw}};
    std::vector<TRect> nonEmpty;
    // When the top and bottom bands meet, the side bands have no height or a negative one, so they
    // are dropped here.
    for (const auto& b : bands)
        if (!IsRectEmpty(b)) nonEmpty.push_back(b);
    PaintSpans(nonEmpty, ColorToRGB(FPen.GetColor()), FPen.GetMode());
}

namespace {

// Scales a unit circle into the box, then restores the transform before the caller strokes; a pen
// used under the scaled transform would be thicker in one direction than in the other.
void EllipsePath(cairo_t* cr, double l, double t, double r, double b) {
    const double rx = (r - l) / 2, ry = (b - t) / 2;
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, l + rx, t + ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double ew, double eh) {
    // ew and eh are full corner diameters, so they are halved, then limited to half the box so
    // opposite corners cannot overlap. A zero radius gives a plain rectangle.
    double rx = std::min(ew / 2, (r - l) / 2), ry = std::min(eh / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    // Starts a separate figure, so no line is drawn from an earlier point to the first corner. The
    // arcs then go round from the top right, and cairo joins them with the straight sides.
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr);
}

}  // namespace

void TCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    const double l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2), b = std::max(y1, y2);
    if (FPathOpen) {
        FPath.push_back([=](cairo_t* cr) { EllipsePath(cr, l, t, r, b); });
        return;
    }
    const bool pen = FPen.GetStyle() != psClear;
    const double w = pen ? FPen.GetWidth() : 0;
    // Insets the outline so the stroke fits the box. An inside frame of width 4 in a box from 0 to
    // 20 runs its centre line from 2 to 18, and its outer edge just touches the box; other pens
    // run along the centres of the edge pixels.
    const double in = FPen.GetStyle() == psInsideFrame ? w / 2 : 0.5;
    if (!pen) {
        FillShape([&](cairo_t* cr) { EllipsePath(cr, l, t, r - 1, b - 1); });
        return;
    }
    FillShape([&](cairo_t* cr) { EllipsePath(cr, l + in, t + in, r - in, b - in); });
    StrokeShape([&](cairo_t* cr) { EllipsePath(cr, l + in, t + in, r - in, b - in); });
}

void TCanvas::RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    const double l = std::min(x1, x2), t = std::min(y1, y2), r = std::max(x1, x2), b = std::max(y1, y2);
    if (FPen.GetStyle() == psClear) {
        FillShape([&](cairo_t* cr) { RoundRectPath(cr, l, t, r - 1, b - 1, x3, y3); });
        return;
    }
    const double in = FPen.GetStyle() == psInsideFrame ? FPen.GetWidth() / 2.0 : 0.5;
    FillShape([&](cairo_t* cr) { RoundRectPath(cr, l + in, t + in, r - in, b - in, x3, y3); });
    StrokeShape([&](cairo_t* cr) { RoundRectPath(cr, l + in, t + in, r - in, b - in, x3, y3); });
}

// kind 0 arc, 1 chord, 2 pie; counter-clockwise from the (x3, y3) radial to the (x4, y4) radial.
void TCanvas::ArcShape(int kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                       int32_t y4) {
    const double l = std::min(x1, x2) + 0.5, t = std::min(y1, y2) + 0.5;
    const double r = std::max(x1, x2) - 0.5, b = std::max(y1, y2) - 0.5;
    const double rx = (r - l) / 2, ry = (b - t) / 2;
    if (rx <= 0 || ry <= 0) return;
    const double cx = l + rx, cy = t + ry;
    // Dividing by the radii turns the ellipse into a unit circle, so the angles match the scaled
    // arc drawn below. The given points need only show a direction; they need not lie on the
    // ellipse.
    const double a0 = std::atan2((y3 - cy) / ry, (x3 - cx) / rx);
    double a1 = std::atan2((y4 - cy) / ry, (x4 - cx) / rx);
    // The end angle must lie below the start, because with y pointing down a falling angle runs
    // counter-clockwise on screen. Starting at the right (0), an end at the top (-π/2) gives a
    // quarter turn, while one at the bottom (π/2) becomes -3π/2, three quarters. Equal angles give
    // the whole ellipse.
    if (a1 >= a0) a1 -= 2 * M_PI;
    auto path = [=](cairo_t* cr) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_new_sub_path(cr);
        // A pie starts at the centre, so the arc adds one radial and closing the figure adds the
        // other; a chord is closed straight from end to end.
        if (kind == 2) cairo_move_to(cr, 0, 0);
        cairo_arc_negative(cr, 0, 0, 1, a0, a1);
        if (kind != 0) cairo_close_path(cr);
        cairo_restore(cr);
    };
    if (kind != 0) FillShape(path);
    StrokeShape(path);
}

void TCanvas::Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
    ArcShape(0, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TCanvas::Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
    ArcShape(1, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TCanvas::Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4) {
    ArcShape(2, x1, y1, x2, y2, x3, y3, x4, y4);
}

void TCanvas::DrawFocusRect(const TRect& r) {
    if (IsRectEmpty(r) || !FSurface) return;
    // Pixels of a non-image surface cannot be read back for inverting, so grey dots are drawn
    // instead, and a second call does not erase them.
    if (!FRaster) {
        TColorRef gray = RGB(128, 128, 128);
        std::vector<TRect> dots;
        for (int32_t x = r.Left; x < r.Right; x += 2) {
            dots.push_back(TRect{x, r.Top, x + 1, r.Top + 1});
            dots.push_back(TRect{x, r.Bottom - 1, x + 1, r.Bottom});
        }
        for (int32_t y = r.Top; y < r.Bottom; y += 2) {
            dots.push_back(TRect{r.Left, y, r.Left + 1, y + 1});
            dots.push_back(TRect{r.Right - 1, y, r.Right, y + 1});
        }
        PaintSpans(dots, gray, pmCopy);
        return;
    }
    Flush();
    auto invert = [&](int32_t x, int32_t y) {
        const int32_t dx = x + FOrigin.X, dy = y + FOrigin.Y;
        if (!DeviceVisible(dx, dy)) return;
        uint32_t* row = PixelRow(dy);
        // Inverting twice restores the colour, so drawing the same frame again removes it.
        row[dx] = (row[dx] ^ 0xFFFFFF) | 0xFF000000u;
    };
    // Every other pixel along the frame, each pixel visited once.
    for (int32_t x = r.Left; x < r.Right; ++x) {
        if ((x - r.Left) % 2 == 0) invert(x, r.Top);
        // Counting from the top left corner keeps the dots alternating round the corners: in a box
        // 5 wide and 4 high, the top row takes columns 0, 2 and 4 and the bottom row 1 and 3. The
        // first test stops a box one pixel high from inverting its row twice.
        if (r.Bottom - 1 > r.Top && (x - r.Left + r.Bottom - 1 - r.Top) % 2 == 0) invert(x, r.Bottom - 1);
    }
    for (int32_t y = r.Top + 1; y < r.Bottom - 1; ++y) {
        if ((y - r.Top) % 2 == 0) invert(r.Left, y);
        if (r.Right - 1 > r.Left && (y - r.Top + r.Right - 1 - r.Left) % 2 == 0) invert(r.Right - 1, y);
    }
    MarkDirty();
}

TColor TCanvas::GetPixel(int32_t x, int32_t y) const {
    const int32_t dx = x + FOrigin.X, dy = y + FOrigin.Y;
    // Returns -1 outside the surface or where pixels cannot be read. The clip is not consulted, so
    // hidden pixels can still be read.
    if (!FRaster || dx < 0 || dy < 0 || dx >= SurfaceWidth() || dy >= SurfaceHeight()) return -1;
    cairo_surface_flush(FSurface);
    return TColor(PixelToColorRef(PixelRow(dy)[dx]));
}

void TCanvas::SetPixel(int32_t x, int32_t y, TColor color) {
    const int32_t dx = x + FOrigin.X, dy = y + FOrigin.Y;
    if (!FRaster) {
        PaintSpans({TRect{x, y, x + 1, y + 1}}, ColorToRGB(color), pmCopy);
        return;
    }
    if (!DeviceVisible(dx, dy)) return;
    Flush();
    PixelRow(dy)[dx] = ColorRefToPixel(ColorToRGB(color)) | 0xFF000000u;
    MarkDirty();
}

// Searches the connected area in device coordinates and fills it with the brush; color only steers
// the search. With fsSurface the area consists of pixels of that colour, otherwise it extends
// until that colour is met.
void TCanvas::FloodFill(int32_t x, int32_t y, TColor color, TFillStyle style) {
    const int32_t w = SurfaceWidth(), h = SurfaceHeight();
    int32_t sx = x + FOrigin.X, sy = y + FOrigin.Y;
    if (!FRaster || !DeviceVisible(sx, sy)) return;
    Flush();
    const uint32_t target = ColorRefToPixel(ColorToRGB(color));
    auto inside = [&](int32_t px, int32_t py) {
        uint32_t p = PixelRow(py)[px] & 0xFFFFFF;
        return style == fsSurface ? p == target : p != target;
    };
    if (!inside(sx, sy)) return;
    // Nothing is painted during the search, so pixel colours alone cannot show what was already
    // visited; this map does, and it keeps the loop finite.
    std::vector<uint8_t> seen(size_t(w) * h, 0);
    std::vector<TPoint> stack = {TPoint{sx, sy}};
    std::vector<TRect> spans;
    while (!stack.empty()) {
        TPoint p = stack.back();
        stack.pop_back();
        // The same pixel may have been pushed from several spans, so it is tested again when taken
        // off the stack.
        if (seen[size_t(p.Y) * w + p.X] || !inside(p.X, p.Y)) continue;
        int32_t l = p.X, r = p.X;
        while (l > 0 && !seen[size_t(p.Y) * w + l - 1] && inside(l - 1, p.Y) && DeviceVisible(l - 1, p.Y)) --l;
        while (r + 1 < w && !seen[size_t(p.Y) * w + r + 1] && inside(r + 1, p.Y) && DeviceVisible(r + 1, p.Y)) ++r;
        for (int32_t i = l; i <= r; ++i) seen[size_t(p.Y) * w + i] = 1;
        spans.push_back(TRect{l - FOrigin.X, p.Y - FOrigin.Y, r + 1 - FOrigin.X, p.Y + 1 - FOrigin.Y});
        for (int32_t ny : {p.Y - 1, p.Y + 1}) {
            if (ny < 0 || ny >= h) continue;
            for (int32_t i = l; i <= r; ++i)
                if (!seen[size_t(ny) * w + i] && DeviceVisible(i, ny) && inside(i, ny)) stack.push_back(TPoint{i, ny});
        }
    }
    // Painting waits until the search is over; otherwise the new colours would alter what inside
    // reads.
    for (const auto& s : spans) FillRect(s);
}

// ---- paths ----

void TCanvas::BeginPath() {
    FPath.clear();
    FPathOpen = true;
}

// Only stops the recording; the recorded steps stay until they are stroked, filled or discarded.
void TCanvas::EndPath() { FPathOpen = false; }

void TCanvas::AbortPath() {
    FPathOpen = false;
    FPath.clear();
}

// Uses up the recorded path. The explicit clear is needed because a moved-from vector is not
// guaranteed to be empty.
void TCanvas::StrokePath() {
    auto ops = std::move(FPath);
    FPath.clear();
    StrokeShape([&](cairo_t* cr) {
        for (auto& op : ops) op(cr);
    });
}

void TCanvas::FillPath() {
    auto ops = std::move(FPath);
    FPath.clear();
    FillShape([&](cairo_t* cr) {
        for (auto& op : ops) op(cr);
    });
}

void TCanvas::StrokeAndFillPath() {
    // FillPath uses up the path, so a copy is kept for the stroke. Filling goes first so that the
    // outline lies on top.
    auto ops = FPath;
    FillPath();
    FPath = std::move(ops);
    StrokePath();
}

// Creates one shared canvas on first use, backed by a 1 by 1 image so that it has a valid surface.
// It is never deleted, and callers must not delete it.
TCanvas* ScreenCanvas() {
    static TCanvas* canvas = [] {
        auto* c = new TCanvas();
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        c->SetSurface(s);
        // SetSurface took its own reference, so the one from creation is released here.
        cairo_surface_destroy(s);
        return c;
    }();
    return canvas;
}
