// TCanvas: GDI-style drawing over a cairo surface. A canvas draws on a 32-bit image surface
// (bitmaps, windows; every pixel rule below holds exactly) or on a vector surface (printing; the
// same geometry, raster operations approximated by blend operators).
//
// Rules kept from GDI: right and bottom edges are exclusive; a one-pixel line leaves out its last
// point; Rectangle/Ellipse cover [Left, Right) x [Top, Bottom) with a pen, one pixel less on the
// right and bottom without one; an inside-frame pen stays within the box; text is placed by the
// text alignment flags (TA_TOP/TA_BASELINE/TA_BOTTOM with TA_LEFT/TA_CENTER/TA_RIGHT) and paints
// its cell in the background colour when the background mode is OPAQUE; a monochrome source is
// drawn black -> text colour, white -> background colour; a colour source copied to a monochrome
// target gives white where it equals the source's background colour.
//
// Ownership: the canvas owns its pen, brush and font and holds a reference on its surface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/GraphicsObjects.h"
#include "platform/gfx/Regions.h"
#include "platform/os/SysTypes.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

class TBitmap;
class TGraphic;
class TFontInstance;

// What GetDeviceCaps reports for a canvas.
struct TDeviceCaps {
    int32_t LogPixelsX = 96;
    int32_t LogPixelsY = 96;
    int32_t HorzRes = 0;  // printable width in pixels
    int32_t VertRes = 0;  // printable height in pixels
    int32_t PhysicalWidth = 0;
    int32_t PhysicalHeight = 0;
    int32_t PhysicalOffsetX = 0;
    int32_t PhysicalOffsetY = 0;
    int32_t BitsPixel = 32;
    bool Printer = false;
};

enum TFillStyle { fsSurface, fsBorder };

class TCanvas {
public:
    TCanvas();
    virtual ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The surface drawn on (a new reference is taken; nullptr detaches). pixelScale maps device
    // pixels to surface units (72 / dpi on a PDF surface, 1 on an image surface); device pixel
    // (0, 0) lies at (offsetX, offsetY) device pixels from the surface's corner (a printer's
    // unprintable margin).
    void SetSurface(cairo_surface_t* surface, double pixelScale = 1.0, int32_t offsetX = 0, int32_t offsetY = 0);
    cairo_surface_t* GetSurface() const { return FSurface; }
    bool HandleAllocated() const { return FSurface != nullptr; }
    // True on an image surface: pixels can be read and combined.
    bool IsRaster() const { return FRaster; }
    // The device context; taking it brings the context in line with the pen, brush and font.
    TCanvas* Handle() {
        SyncState();
        return this;
    }
    const TDeviceCaps& GetDeviceCaps() const { return FCaps; }
    void SetDeviceCaps(const TDeviceCaps& caps);
    // Set by a monochrome bitmap on its canvas: the colour rules of blits depend on it.
    bool GetMonochrome() const { return FMonochrome; }
    void SetMonochrome(bool value) { FMonochrome = value; }

    TPen* GetPen() { return &FPen; }
    TBrush* GetBrush() { return &FBrush; }
    TFont* GetFont() { return &FFont; }
    void SetPen(const TPen& value) { FPen.Assign(value); }
    void SetBrush(const TBrush& value) { FBrush.Assign(value); }
    void SetFont(const TFont& value) { FFont.Assign(value); }
    TPoint GetPenPos() const { return FPenPos; }
    void SetPenPos(TPoint value) { FPenPos = value; }
    uint32_t GetCopyMode() const { return FCopyMode; }
    void SetCopyMode(uint32_t value) { FCopyMode = value; }

    // Device-context state. The brush and font are selected into the context before any use of
    // it after they changed: a changed brush sets the background colour and mode (solid brush:
    // its colour, OPAQUE; otherwise TRANSPARENT), a changed font colour sets the text colour.
    // Values set here hold until the brush or font changes again.
    TColorRef GetTextColor() const;
    TColorRef SetTextColor(TColorRef value);
    TColorRef GetBkColor() const;
    TColorRef SetBkColor(TColorRef value);
    int GetBkMode() const;
    int SetBkMode(int value);
    uint32_t GetTextAlign() const { return FTextAlign; }
    uint32_t SetTextAlign(uint32_t value);
    int32_t GetTextCharacterExtra() const { return FCharExtra; }
    int32_t SetTextCharacterExtra(int32_t value);
    int GetStretchBltMode() const { return FStretchMode; }
    int SetStretchBltMode(int value);
    // Logical (0, 0) lands on device point Origin.
    TPoint GetOrigin() const { return FOrigin; }
    void SetOrigin(TPoint value) { FOrigin = value; }
    void MoveOrigin(int32_t dx, int32_t dy) {
        FOrigin.X += dx;
        FOrigin.Y += dy;
    }

    // Clipping (logical coordinates in, kept in device coordinates). nullptr removes the region.
    int SelectClipRgn(const TRegion* region);
    int IntersectClipRect(const TRect& r);
    int ExcludeClipRect(const TRect& r);
    bool HasClipRegion() const { return FHasClip; }
    // The clip box in logical coordinates (the whole surface without a region).
    TRect GetClipRect() const;
    // A copy of the clip region in logical coordinates; false (region untouched) without one.
    bool GetClipRegion(TRegion& region) const;

    // Shapes.
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
    void RoundRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
    void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
    void Arc(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    void Chord(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    void Pie(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4, int32_t y4);
    void Polygon(const std::vector<TPoint>& points);
    void Polyline(const std::vector<TPoint>& points);
    void FillRect(const TRect& r);
    // Fills with one colour, leaving the brush and the background state alone.
    void FillSolid(const TRect& r, TColor color);
    // A one-pixel frame in the brush.
    void FrameRect(const TRect& r);
    // The dotted focus frame, drawn by inverting, so a second call removes it.
    void DrawFocusRect(const TRect& r);
    void FloodFill(int32_t x, int32_t y, TColor color, TFillStyle style);
    // -1 outside the surface or on a vector surface.
    TColor GetPixel(int32_t x, int32_t y) const;
    void SetPixel(int32_t x, int32_t y, TColor color);

    // Text (Windows-1252 bytes).
    void TextOut(int32_t x, int32_t y, const AnsiString& text);
    void TextRect(const TRect& r, int32_t x, int32_t y, const AnsiString& text);
    // dx: optional advance per character (the GDI lpDx array).
    bool ExtTextOut(int32_t x, int32_t y, uint32_t options, const TRect* r, const AnsiString& text,
                    const int32_t* dx = nullptr);
    TSize TextExtent(const AnsiString& text);
    int32_t TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
    int32_t TextHeight(const AnsiString& text) { return TextExtent(text).cy; }
    void GetTextMetrics(TTextMetric& metric);
    std::shared_ptr<const TFontInstance> FontInstance();

    // Paths: text and lines drawn between BeginPath and EndPath are collected, not painted.
    void BeginPath();
    void EndPath();
    void AbortPath();
    void StrokePath();
    void FillPath();
    void StrokeAndFillPath();

    // Images.
    void Draw(int32_t x, int32_t y, TGraphic* graphic);
    void StretchDraw(const TRect& r, TGraphic* graphic);
    // Copies with the canvas's copy mode.
    void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);
    // Copies a bitmap with its pixels of colour `color` replaced by the brush.
    void BrushCopy(const TRect& dest, TBitmap* bitmap, const TRect& sourceRect, TColor color);
    bool BitBlt(int32_t x, int32_t y, int32_t w, int32_t h, TCanvas* source, int32_t sx, int32_t sy, uint32_t rop);
    bool StretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, TCanvas* source, int32_t sx, int32_t sy, int32_t sw,
                    int32_t sh, uint32_t rop);
    bool PatBlt(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop);
    // Pixels given as 32-bit 0x00RRGGBB rows (top-down, width * 4 bytes each) scaled into a rectangle.
    bool StretchPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint32_t* pixels, int32_t pw, int32_t ph,
                       int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t rop);

    // Paints with cairo directly, for pictures other libraries draw: `paint` gets a context with the
    // canvas's clip, origin and scale applied, in logical pixels. Nothing is called without a surface.
    void PaintCairo(const std::function<void(cairo_t*)>& paint);

    // Makes sure image data is current before direct pixel access and marks it changed after.
    void Flush();
    void MarkDirty();

private:
    // Selects a changed brush or font into the context (see GetTextColor).
    void SyncState() const;
    cairo_t* Begin();  // a context with clip, origin and scale applied; nullptr without a surface
    void End(cairo_t* cr);
    void SetSource(cairo_t* cr, TColorRef color);
    bool SetBrushSource(cairo_t* cr);
    void FillShape(const std::function<void(cairo_t*)>& path, bool evenOdd = false);
    void StrokeShape(const std::function<void(cairo_t*)>& path);
    void PixelLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void PaintSpans(const std::vector<TRect>& rects, TColorRef color, TPenMode mode);
    void ArcShape(int kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                  int32_t y4);
    uint32_t* PixelRow(int32_t y) const;
    int32_t SurfaceWidth() const;
    int32_t SurfaceHeight() const;
    bool DeviceVisible(int32_t x, int32_t y) const;
    uint32_t PatternPixel(int32_t x, int32_t y) const;
    bool CombinePixels(int32_t x, int32_t y, int32_t w, int32_t h, const std::vector<uint32_t>& src, uint32_t rop,
                       bool haveSource);
    // The part [X, X+W) x [Y, Y+H) of a w x h result that a transfer actually produces.
    struct TBlitWindow {
        int32_t X = 0, Y = 0, W = 0, H = 0;
    };
    // The window of a w x h destination at (x, y) that falls on this canvas's surface (empty when none does).
    TBlitWindow VisibleWindow(int32_t x, int32_t y, int32_t w, int32_t h) const;
    // The pixels of the window of the source rectangle stretched to w x h.
    std::vector<uint32_t> ReadSource(TCanvas* source, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t w,
                                     int32_t h, const TBlitWindow& window) const;
    void VectorImage(int32_t x, int32_t y, int32_t w, int32_t h, const std::vector<uint32_t>& pixels, int32_t pw,
                     int32_t ph, uint32_t rop);

    cairo_surface_t* FSurface = nullptr;
    double FPixelScale = 1.0;
    TPoint FSurfaceOffset;
    bool FRaster = false;
    bool FMonochrome = false;
    TDeviceCaps FCaps;
    TPen FPen;
    TBrush FBrush;
    TFont FFont;
    TPoint FPenPos;
    uint32_t FCopyMode = SRCCOPY;
    // The context state, brought up to date lazily from the brush and font.
    mutable TColorRef FTextColor = 0;
    mutable TColorRef FBkColor = 0xFFFFFF;
    mutable int FBkMode = OPAQUE;
    struct TBrushState {
        TColor Color;
        TBrushStyle Style;
        const TBitmap* Bitmap;
        bool operator==(const TBrushState&) const = default;
    };
    struct TFontState {
        AnsiString Name;
        int32_t Height;
        unsigned long long Style;
        TFontPitch Pitch;
        int32_t Orientation;
        TFontQuality Quality;
        int32_t Width;
        bool operator==(const TFontState&) const = default;
    };
    mutable TBrushState FSelectedBrush;
    mutable TFontState FSelectedFont;
    mutable TColor FSelectedFontColor;
    uint32_t FTextAlign = TA_TOP | TA_LEFT;
    int32_t FCharExtra = 0;
    int FStretchMode = BLACKONWHITE;
    TPoint FOrigin;
    bool FHasClip = false;
    TRegion FClip;  // device coordinates
    bool FPathOpen = false;
    std::vector<std::function<void(cairo_t*)>> FPath;
    mutable std::shared_ptr<const TFontInstance> FFontInstance;
};

// A canvas on a small screen-resolution surface for measuring text (GetDC of no window).
TCanvas* ScreenCanvas();
