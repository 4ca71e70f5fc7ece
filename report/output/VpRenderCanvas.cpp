/*
 * Draws the replayed commands of a report page on the canvas that GetCanvas supplies. Inch
 * coordinates pass through XI2D and YI2D, while rectangles and point lists arrive in device pixels
 * and go straight on. Pen and brush are written to the canvas when they are set; the font is kept
 * in FFontHandle and selected only around a measuring or text call, so SetFont has to run before
 * PrintLeft and its siblings show anything. Ellipses and rectangles take their box from the pen
 * then on the canvas, so SetPen has to come before them.
 */
#include "report/output/VpRenderCanvas.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gfx/Gdi.h"

TVrRenderCanvas::TVrRenderCanvas(TComponent* AOwner) : TVPRender(AOwner) {}

TVrRenderCanvas::~TVrRenderCanvas() = default;

// Zero or negative values fall back to 96, so TextWidth never divides by zero through this
// setting.
void TVrRenderCanvas::SetResolution(int32_t xdpi, int32_t ydpi) {
    FXDPI = xdpi > 0 ? xdpi : 96;
    FYDPI = ydpi > 0 ? ydpi : 96;
}

// Raises an error instead of returning null, so callers use the result unchecked.
TCanvas* TVrRenderCanvas::Canvas() {
    TCanvas* canvas = GetCanvas();
    if (!canvas) RaiseReportError(MessageText("Error!  Canvas not yet active."));
    return canvas;
}

// Gives the width in inches as the device font draws it, or 0 without a font; that early return
// comes before the canvas is needed. The canvas font is copied first and put back after measuring.
double TVrRenderCanvas::TextWidth(const AnsiString& text) {
    if (text.empty() || !FFontHandle) return 0;
    TCanvas* canvas = Canvas();
    TFont saved;
    saved.Assign(*canvas->GetFont());
    canvas->SetFont(*FFontHandle);
    TSize size;
    GetTextExtentPoint32(canvas, text, size);
    canvas->SetFont(saved);
    return double(size.cx) / XDPI();
}

void TVrRenderCanvas::SetBKColor(TColor color) { Canvas()->SetBkColor(ColorToRGB(color)); }

void TVrRenderCanvas::SetBrush(TBrush& brush) { Canvas()->GetBrush()->Assign(brush); }

// The argument is ignored: the font is built from the converter's font record, whose height is in
// inches. Without a converter the previous font stays in force.
void TVrRenderCanvas::SetFont(TFont&) {
    if (!Converter()) return;
    const TSaveFont& rec = Converter()->FontRecord();
    auto font = std::make_unique<TFont>();
    // At the canvas font's own resolution, so that selecting it keeps the height in pixels.
    font->SetPixelsPerInch(Canvas()->GetFont()->GetPixelsPerInch());
    double height = std::clamp(rec.Height, 0.0, 10.0);
    // Raised and lowered text is drawn at about 60 percent size: a height of 0.2 inch at 600 dpi
    // gives 72 pixels instead of 120.
    if (rec.Subscript || rec.Superscript) height /= 1.667;
    const int32_t px = YI2D(height) - YI2D(0);
    // A negative height asks for the character height without internal leading. The lower limit of
    // 1 keeps tiny text from reaching 0, which would select a default size.
    font->SetHeight(-std::max(1, std::min(px, 20000)));
    font->SetName(rec.Name);
    font->SetColor(rec.Color);
    // The record holds whole degrees, the font wants tenths: 90 becomes 900.
    font->SetOrientation(rec.Rotation * 10);
    font->SetCharset(LocaleCharset(rec.Charset));
    font->SetPitch(rec.Pitch == fpVariable ? fpVariable : rec.Pitch == fpFixed ? fpFixed : fpDefault);
    TFontStyles style;
    if (rec.Bold) style.Include(fsBold);
    if (rec.Italic) style.Include(fsItalic);
    if (rec.Underline) style.Include(fsUnderline);
    if (rec.Strikeout) style.Include(fsStrikeOut);
    font->SetStyle(style);
    FFontHandle = std::move(font);
}

void TVrRenderCanvas::SetPen(TPen& pen) {
    TPen* target = Canvas()->GetPen();
    target->Assign(pen);
    // The width comes from PenWidthInch, so it has to follow Assign, which brings the pen's own
    // width along. Subtracting XI2D(0) leaves a pure length even if an override of XI2D adds an
    // origin. At 300 dpi, 0.01 inch gives 3 pixels.
    target->SetWidth(std::min(XI2D(PenWidthInch) - XI2D(0), 10000));
}

// Common path of the three aligned print methods; y is the baseline. Without text, font or
// converter nothing is drawn.
void TVrRenderCanvas::TextOutput(const AnsiString& text, uint32_t align, double x, double y) {
    TCanvas* canvas = Canvas();
    const int oldMode = canvas->SetBkMode(TextBKMode == bkOpaque ? OPAQUE : TRANSPARENT);
    if (!text.empty() && FFontHandle && Converter()) {
        const TSaveFont& rec = Converter()->FontRecord();
        // Y grows downwards, so superscript subtracts. The shift is half the full recorded height,
        // not the reduced one: 0.1 inch for a height of 0.2.
        if (rec.Superscript) y -= rec.Height / 2;
        if (rec.Subscript) y += rec.Height / 2;
        TFont saved;
        saved.Assign(*canvas->GetFont());
        canvas->SetFont(*FFontHandle);
        canvas->SetTextColor(ColorToRGB(rec.Color));
        canvas->SetTextAlign(align | TA_BASELINE);
        canvas->SetBkMode(TRANSPARENT);
        canvas->ExtTextOut(XI2D(x), YI2D(y), 0, nullptr, text);
        canvas->SetFont(saved);
    }
    canvas->SetBkMode(oldMode);
}

void TVrRenderCanvas::PrintCenter(const AnsiString& text, double x, double y) { TextOutput(text, TA_CENTER, x, y); }
void TVrRenderCanvas::PrintLeft(const AnsiString& text, double x, double y) { TextOutput(text, TA_LEFT, x, y); }
void TVrRenderCanvas::PrintRight(const AnsiString& text, double x, double y) { TextOutput(text, TA_RIGHT, x, y); }

void TVrRenderCanvas::PrintBlock(const AnsiString& text, double x, double y, double width) {
    // Each word starts where the converter's fine measure, the same at every resolution, puts it, so that a screen
    // font rounded to whole pixels does not pour its difference into the gaps. A word is drawn in one piece with the
    // device font's own advances (letters moved one by one to whole pixels open gaps inside words at small sizes),
    // and only one the device draws wider than the measure pushes the next one on, so that words never run together.
    TVPConverter* converter = Converter();
    auto placed = [&](const AnsiString& s) { return converter ? converter->MeasureInch(s) : TextWidth(s); };
    // Worked example: words measuring 0.5 each and a space of 0.1 make 1.1, so a width of 2 leaves
    // 0.9 for the one gap. The second word starts at 0.5 + 0.1 + 0.9 = 1.5 and ends at 2. If the
    // device draws the first word 1.6 wide, the second starts at 1.6 + 0.1 = 1.7 instead.
    const double extra = SpaceExtra(width, placed(text), CountGaps(text));
    const int rotation = converter ? converter->FontRecord().Rotation : 0;
    double along = 0;     // where the next word belongs, inches along the baseline from the start
    double earliest = 0;  // where it may start: past the last word as drawn and the spaces after it
    AnsiString rest = text;
    while (!rest.empty()) {
        // Finds spaces only on the first pass, since later ones are taken after each word. This
        // indent keeps its plain width and gets no share of the extra.
        const AnsiString lead = TakeLeadingSpaces(rest);
        along += placed(lead);
        earliest += TextWidth(lead);
        if (rest.empty()) break;
        const AnsiString word = NextWord(rest);
        along = std::max(along, earliest);
        double wx = x, wy = y;
        AdvanceBy(wx, wy, along, rotation);
        PrintLeft(word, wx, wy);
        earliest = along + TextWidth(word);
        along += placed(word);
        const AnsiString spaces = TakeLeadingSpaces(rest);
        if (spaces.empty()) continue;
        // Spaces at the end of the text gain nothing, as no word follows them.
        along += placed(spaces) + (rest.empty() ? 0 : extra * double(spaces.size()));
        earliest += TextWidth(spaces);
    }
}

// The rectangle is in pixels but x and y are in inches. Text is clipped to the rectangle, whose
// background is filled too unless the brush is clear. Without a font from SetFont the canvas font
// is used.
void TVrRenderCanvas::TextRect(const TRect& r, double x, double y, const AnsiString& text) {
    TCanvas* canvas = Canvas();
    TFont saved;
    saved.Assign(*canvas->GetFont());
    if (FFontHandle) canvas->SetFont(*FFontHandle);
    canvas->SetTextAlign(TA_BASELINE);
    const uint32_t options = canvas->GetBrush()->GetStyle() == bsClear ? ETO_CLIPPED : ETO_CLIPPED | ETO_OPAQUE;
    canvas->ExtTextOut(XI2D(x), YI2D(y), options, &r, text);
    canvas->SetFont(saved);
}

void TVrRenderCanvas::Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    Canvas()->Arc(XI2D(x1), YI2D(y1), XI2D(x2), YI2D(y2), XI2D(x3), YI2D(y3), XI2D(x4), YI2D(y4));
}

void TVrRenderCanvas::Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    Canvas()->Chord(XI2D(x1), YI2D(y1), XI2D(x2), YI2D(y2), XI2D(x3), YI2D(y3), XI2D(x4), YI2D(y4));
}

void TVrRenderCanvas::Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    Canvas()->Pie(XI2D(x1), YI2D(y1), XI2D(x2), YI2D(y2), XI2D(x3), YI2D(y3), XI2D(x4), YI2D(y4));
}

// Turns inch corners, given in any order, into a pixel box adjusted for the outline. In mode 0 a 5
// pixel pen gives a = 2 and b = 3, so edges at 100 and 200 become 102 and 199. A clear pen or an
// inside frame ignores the pen width.
TRect TVrRenderCanvas::OutlineBox(double x1, double y1, double x2, double y2) {
    TPen* pen = Canvas()->GetPen();
    const int32_t w = pen->GetWidth();
    int32_t a, b;
    if (pen->GetStyle() == psClear) {
        a = 0;
        b = 0;
    } else if (pen->GetStyle() == psInsideFrame || OutlineMode == 1) {
        a = 0;
        b = 1;
    } else if (OutlineMode == 0) {
        a = w / 2;
        b = w - a;
    } else {
        a = -w / 2;
        b = a - w;
    }
    const int32_t left = XI2D(std::min(x1, x2)), right = XI2D(std::max(x1, x2));
    const int32_t top = YI2D(std::min(y1, y2)), bottom = YI2D(std::max(y1, y2));
    return TRect{left + a, top + a, right - b + 2, bottom - b + 2};
}

void TVrRenderCanvas::Ellipse(double x1, double y1, double x2, double y2) {
    Canvas()->Ellipse(OutlineBox(x1, y1, x2, y2));
}

void TVrRenderCanvas::Rectangle(double x1, double y1, double x2, double y2) {
    Canvas()->Rectangle(OutlineBox(x1, y1, x2, y2));
}

void TVrRenderCanvas::RoundRect(double x1, double y1, double x2, double y2, double width, double height) {
    // The corner sizes are lengths, so the position of zero is subtracted from them.
    Canvas()->RoundRect(XI2D(x1), YI2D(y1), XI2D(x2), YI2D(y2), XI2D(width) - XI2D(0), YI2D(height) - YI2D(0));
}

void TVrRenderCanvas::MoveTo(double x, double y) { Canvas()->MoveTo(XI2D(x), YI2D(y)); }
void TVrRenderCanvas::LineTo(double x, double y) { Canvas()->LineTo(XI2D(x), YI2D(y)); }
void TVrRenderCanvas::Polygon(const std::vector<TPoint>& points) { Canvas()->Polygon(points); }
void TVrRenderCanvas::Polyline(const std::vector<TPoint>& points) { Canvas()->Polyline(points); }
void TVrRenderCanvas::FillRect(const TRect& r) { Canvas()->FillRect(r); }
void TVrRenderCanvas::FrameRect(const TRect& r) { Canvas()->FrameRect(r); }
void TVrRenderCanvas::DrawFocusRect(const TRect& r) { Canvas()->DrawFocusRect(r); }

void TVrRenderCanvas::FloodFill(int32_t x, int32_t y, TColor color, TFillStyle style) {
    Canvas()->FloodFill(x, y, color, style);
}

void TVrRenderCanvas::BrushCopy(const TRect& dest, TBitmap& bitmap, const TRect& source, TColor color) {
    Canvas()->BrushCopy(dest, &bitmap, source, color);
}

void TVrRenderCanvas::CopyRect(const TRect& dest, const TRect& source) {
    TCanvas* canvas = Canvas();
    // Source and destination are both on this canvas.
    canvas->CopyRect(dest, canvas, source);
}

void TVrRenderCanvas::Draw(double x, double y, TGraphic& graphic) { Canvas()->Draw(XI2D(x), YI2D(y), &graphic); }

void TVrRenderCanvas::StretchDraw(const TRect& r, TGraphic& graphic) { Canvas()->StretchDraw(r, &graphic); }

namespace {
void TransferBitmap(TCanvas* canvas, int32_t x, int32_t y, int32_t w, int32_t h, TBitmap& bitmap, bool transparent) {
    // Only zero sizes are dropped; negative ones are passed on.
    if (bitmap.Empty() || w == 0 || h == 0) return;
    TBitmapInfo info;
    std::vector<uint8_t> bits;
    GetDIB(bitmap, info, bits);
    // SRCAND combines each source pixel with what is already there: white leaves the page
    // unchanged and black stays black.
    StretchDIBits(canvas, x, y, w, h, 0, 0, bitmap.GetWidth(), bitmap.GetHeight(), bits.data(), bits.size(), info,
                  DIB_RGB_COLORS, transparent ? SRCAND : SRCCOPY);
}
}  // namespace

void TVrRenderCanvas::PrintBitmap(double x, double y, double scaleX, double scaleY, TBitmap& bitmap) {
    // The scale is device pixels per bitmap pixel, independent of the resolution. Clamping first
    // keeps the conversion to int32_t in range. Halves round away from zero here, unlike in XI2D:
    // 101 pixels at 0.5 give 51.
    const int32_t w = int32_t(std::lround(std::clamp(bitmap.GetWidth() * scaleX, -32767.0, 32767.0)));
    const int32_t h = int32_t(std::lround(std::clamp(bitmap.GetHeight() * scaleY, -32767.0, 32767.0)));
    TransferBitmap(Canvas(), XI2D(x), YI2D(y), w, h, bitmap, TransparentBitmaps);
}

void TVrRenderCanvas::PrintBitmapRect(double x1, double y1, double x2, double y2, TBitmap& bitmap) {
    const int32_t left = XI2D(x1), top = YI2D(y1);
    // The size is the difference of the rounded edges, so that bitmaps sharing an edge meet
    // without a gap: at 100 dpi, 0.104 to 0.208 runs from 10 to 21, 11 pixels wide.
    TransferBitmap(Canvas(), left, top, XI2D(x2) - left, YI2D(y2) - top, bitmap, TransparentBitmaps);
}

void TVrRenderCanvas::DocEnd() {
    TVPRender::DocEnd();
    // From here on TextWidth gives 0 and the aligned print methods draw nothing until SetFont
    // builds a new font.
    FFontHandle.reset();
}
