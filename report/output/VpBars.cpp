/*
 * Lays a linear bar code out along a reading axis and draws its bars and readable line on a
 * report, or hands the bars to a handler. A descendant's Print calls BeginDraw, then DrawPattern
 * for its groups of elements, then EndDraw. The order matters: BeginDraw saves pen and brush and
 * sets FCurrX and FCurrBarTop, DrawPattern moves FCurrX along, and EndDraw restores what was
 * saved. Only an anchor and a top are stored; the edges are worked out on request from the virtual
 * GetWidth and the signs of the rotation.
 */
#include "report/output/VpBars.h"

#include <algorithm>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/GraphicsObjects.h"
#include "report/output/VpBase.h"

TVPBarsBase::TVPBarsBase(TBaseReport* report) : FBaseReport(report) {
    if (report) {
        FAnchor = report->GetXPos();
        FTop = report->GetYPos();
    }
}

TVPBarsBase::~TVPBarsBase() = default;

void TVPBarsBase::SetText(const AnsiString& value) {
    FText.clear();
    for (char c : value)
        if (IsValidChar(static_cast<unsigned char>(c))) FText += c;
}

void TVPBarsBase::SetOnDrawBar(TDrawBarEvent e) {
    FOnDrawBar = std::move(e);
    FCustom = FOnDrawBar || FOnDrawText;
}

void TVPBarsBase::SetOnDrawText(TDrawTextEvent e) {
    FOnDrawText = std::move(e);
    FCustom = FOnDrawBar || FOnDrawText;
}

// Measures the font that is selected at the time of the call, so the result changes with the font
// size. It also resets the report's line height.
double TVPBarsBase::GetReadableHeight() const {
    if (!FPrintReadable || !FBaseReport) return 0;
    FBaseReport->SelectFont();
    FBaseReport->ResetLineHeight();
    return FBaseReport->GetLineHeight();
}

double TVPBarsBase::GetLeft() const {
    const double w = GetWidth();
    // The anchor is the far edge for pjRight and the middle for pjCenter. With an anchor of 5 and
    // a width of 2, the starting edge is at 3 or 4 in Rot0, but at 7 or 6 where Sign() is -1.
    switch (FBarCodeJustify) {
        case pjRight: return FAnchor - Sign() * w;
        case pjCenter: return FAnchor - Sign() * w / 2;
        default: return FAnchor;
    }
}

double TVPBarsBase::GetCenter() const { return GetLeft() + Sign() * GetWidth() / 2; }
double TVPBarsBase::GetRight() const { return GetLeft() + Sign() * GetWidth(); }

void TVPBarsBase::SetLeft(double v) {
    const double w = GetWidth();
    switch (FBarCodeJustify) {
        case pjRight: FAnchor = v + Sign() * w; break;
        case pjCenter: FAnchor = v + Sign() * w / 2; break;
        default: FAnchor = v;
    }
}

void TVPBarsBase::SetCenter(double v) { SetLeft(v - Sign() * GetWidth() / 2); }
void TVPBarsBase::SetRight(double v) { SetLeft(v - Sign() * GetWidth()); }

void TVPBarsBase::SetBarCodeJustify(TPrintJustify v) {
    const double left = GetLeft();
    FBarCodeJustify = v;
    SetLeft(left);
}

double TVPBarsBase::GetBarTop() const {
    if (!FPrintTop) return FTop;
    return FTop + HeightSign() * GetReadableHeight();
}

void TVPBarsBase::SetBarTop(double v) { FTop = FPrintTop ? v - GetReadableHeight() : v; }

double TVPBarsBase::GetBarBottom() const { return GetBarTop() + HeightSign() * FBarHeight; }

double TVPBarsBase::GetBottom() const { return FTop + HeightSign() * GetHeight(); }

void TVPBarsBase::SetBottom(double v) { FTop = v - FBarHeight - GetReadableHeight(); }

double TVPBarsBase::ElementWidth(char digit) const {
    // In this base version "2" means a wide element, not two modules: with a bar width of 0.01 and
    // a factor of 3 it gives 0.03. Symbologies that count modules override it.
    return digit == '2' ? FBarWidth * FWideFactor : FBarWidth * (digit - '0');
}

void TVPBarsBase::BarExtent(char digit, double& top, double& height) const {
    (void)digit;
    top = FCurrBarTop;
    height = FBarHeight;
}

double TVPBarsBase::DevicePixel() const {
    if (!FBaseReport || FBaseReport->GetXDPI() <= 0) return 0;
    return FBaseReport->XI2U(1.0 / FBaseReport->GetXDPI());
}

void TVPBarsBase::BeginDraw() {
    if (!FCustom) {
        if (!FBaseReport) RaiseReportError(MessageText("TBaseReport object not defined.  Printing Aborted."));
        TCanvas* canvas = FBaseReport->GetCanvas();
        FSaveBrush = std::make_unique<TBrush>();
        FSaveBrush->Assign(*canvas->GetBrush());
        FSavePen = std::make_unique<TPen>();
        FSavePen->Assign(*canvas->GetPen());
        FBaseReport->SetBrush(clBlack, bsSolid, nullptr);
        FBaseReport->SetPen(clBlack, psSolid, 1, pmCopy);
    }
    FCurrX = GetLeft();
    FCurrBarTop = GetBarTop();
}

void TVPBarsBase::EndDraw() {
    PrintReadableText();
    if (FSaveBrush && FBaseReport) {
        TCanvas* canvas = FBaseReport->GetCanvas();
        canvas->GetPen()->Assign(*FSavePen);
        canvas->GetBrush()->Assign(*FSaveBrush);
    }
    FSaveBrush.reset();
    FSavePen.reset();
}

void TVPBarsBase::DrawBar(double along, double across, double length, double height) {
    const double s = Sign(), hs = HeightSign();
    // The bar is drawn one device pixel short, while DrawPattern still advances by the full width,
    // so the following elements keep their places.
    const double a1 = along, a2 = along + s * (length - DevicePixel());
    const double b1 = across, b2 = across + hs * height;
    double x1, y1, x2, y2;
    if (FBarCodeRotation == Rot90 || FBarCodeRotation == Rot270) {
        // In Rot90 and Rot270 the bar axis runs along y, so the two pairs change places. Sorting
        // them keeps x1 < x2 and y1 < y2 even where a sign is -1.
        x1 = std::min(b1, b2), x2 = std::max(b1, b2), y1 = std::min(a1, a2), y2 = std::max(a1, a2);
    } else {
        x1 = std::min(a1, a2), x2 = std::max(a1, a2), y1 = std::min(b1, b2), y2 = std::max(b1, b2);
    }
    if (FOnDrawBar)
        FOnDrawBar(x1, y1, x2, y2);
    else if (!FCustom)
        FBaseReport->Rectangle(x1, y1, x2, y2);
}

void TVPBarsBase::DrawPattern(const AnsiString& pattern, bool startsWithBar, bool gapAfter) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        const double w = ElementWidth(pattern[i]);
        // Bars and spaces alternate by position, so a zero-width element still counts and keeps
        // the order intact.
        const bool bar = (i % 2 == 0) == startsWithBar;
        if (bar && w > 0) {
            double top, height;
            BarExtent(pattern[i], top, height);
            DrawBar(FCurrX, top, w, height);
        }
        FCurrX += Sign() * w;
    }
    if (gapAfter) FCurrX += Sign() * FBarWidth;
}

void TVPBarsBase::PrintAlong(const AnsiString& text, double along, TPrintJustify justify, double across) {
    TBaseReport& r = *FBaseReport;
    const double w = r.TextWidth(text);
    double start = along;  // where the reading direction begins
    if (justify == pjCenter)
        start = along - Sign() * w / 2;
    else if (justify == pjRight)
        start = along - Sign() * w;
    // Indexed by TBarCodeRotation, so the order must match that enum.
    static const int kAngle[] = {0, 90, 180, 270};
    const int saved = r.GetFontRotation();
    r.SetFontRotation(kAngle[FBarCodeRotation]);
    if (FBarCodeRotation == Rot90 || FBarCodeRotation == Rot270)
        r.PrintXY(across, start, text);
    else
        r.PrintXY(start, across, text);
    r.SetFontRotation(saved);
}

void TVPBarsBase::PrintReadableText() {
    if (FCustom || !FPrintReadable || !FBaseReport) return;
    AnsiString text = FText;
    if (FPrintChecksum) text += GetChecksum();
    // Bytes above 200 include the Code 128 function bytes 241 to 248, which have no readable form.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 200; }),
               text.end());
    if (text.empty()) return;
    FBaseReport->SelectFont();
    const double ascent = FBaseReport->GetAscentHeight(), descent = FBaseReport->GetDescentHeight();
    const double hs = HeightSign();
    // Baseline: the line's top at the bars' bottom, or its bottom at the bar top.
    const double baseline = FPrintTop ? GetBarTop() - hs * descent : GetBarBottom() + hs * ascent;
    double along = GetLeft();
    if (FTextJustify == pjCenter)
        along = GetCenter();
    else if (FTextJustify == pjRight)
        along = GetRight();
    PrintAlong(text, along, FTextJustify == pjBlock ? pjLeft : FTextJustify, baseline);
}
