// TVrRenderCanvas: replays recorded pages onto a canvas. Every command the reader dispatches
// becomes one canvas call in device pixels (inches * XDPI/YDPI). The canvas and the resolution
// are given by the owner (SetCanvas, SetResolution) or by a descendant overriding GetCanvas, XDPI
// and YDPI; the renderer never owns the canvas.
#pragma once

#include <memory>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/GraphicsObjects.h"
#include "report/output/VpRender.h"

class TVrRenderCanvas : public TVPRender {
    KELBOR_CLASS(TVrRenderCanvas, TVPRender)
public:
    explicit TVrRenderCanvas(TComponent* AOwner);
    ~TVrRenderCanvas() override;

    void SetCanvas(TCanvas* canvas) { FCanvas = canvas; }
    void SetResolution(int32_t xdpi, int32_t ydpi);
    virtual TCanvas* GetCanvas() { return FCanvas; }
    // Width of a text in inches with the current font.
    virtual double TextWidth(const AnsiString& text);
    int32_t XDPI() override { return FXDPI; }
    int32_t YDPI() override { return FYDPI; }

    void SetBKColor(TColor color) override;
    void SetBrush(TBrush& brush) override;
    void SetFont(TFont& font) override;
    void SetPen(TPen& pen) override;
    void PrintCenter(const AnsiString& text, double x, double y) override;
    void PrintLeft(const AnsiString& text, double x, double y) override;
    void PrintRight(const AnsiString& text, double x, double y) override;
    void PrintBlock(const AnsiString& text, double x, double y, double width) override;
    void TextRect(const TRect& r, double x, double y, const AnsiString& text) override;
    void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
    void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
    void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) override;
    void Ellipse(double x1, double y1, double x2, double y2) override;
    void Rectangle(double x1, double y1, double x2, double y2) override;
    void RoundRect(double x1, double y1, double x2, double y2, double width, double height) override;
    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void Polygon(const std::vector<TPoint>& points) override;
    void Polyline(const std::vector<TPoint>& points) override;
    void FillRect(const TRect& r) override;
    void FrameRect(const TRect& r) override;
    void DrawFocusRect(const TRect& r) override;
    void FloodFill(int32_t x, int32_t y, TColor color, TFillStyle style) override;
    void BrushCopy(const TRect& dest, TBitmap& bitmap, const TRect& source, TColor color) override;
    void CopyRect(const TRect& dest, const TRect& source) override;
    void Draw(double x, double y, TGraphic& graphic) override;
    void StretchDraw(const TRect& r, TGraphic& graphic) override;
    void PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap& bitmap) override;
    void PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) override;
    void DocEnd() override;

protected:
    // Draws one text with its left, centre or right end at (x, y) on the baseline.
    void TextOutput(const AnsiString& text, uint32_t align, double x, double y);
    // The box of an outlined shape in pixels, adjusted for the pen as the outline mode asks.
    TRect OutlineBox(double x1, double y1, double x2, double y2);
    TCanvas* Canvas();

    TCanvas* FCanvas = nullptr;
    int32_t FXDPI = 96;
    int32_t FYDPI = 96;
    std::unique_ptr<TFont> FFontHandle;
};
