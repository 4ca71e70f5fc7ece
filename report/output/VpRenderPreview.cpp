/*
 * Shows recorded pages on screen by replaying one at a time into the bitmap of an image inside a
 * scroll box. Render takes the input and reads its header, then PrintPage keeps the page number in
 * range and runs the base class replay. That replay reaches PageBegin, which sizes the bitmap,
 * paints background, grid and rulers and places the image; the page's own commands then draw over
 * it through GetCanvas. XI2D and YI2D carry the zoom and the ruler offset, so PageBegin has to set
 * the origin before it draws with them.
 */
#include "report/output/VpRenderPreview.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpPreviewBox.h"

namespace {
// Thickness of a ruler strip in pixels, the same at every zoom, which is why the fit calculations
// subtract it before dividing.
constexpr int32_t kRulerSize = 20;

// Nearest integer, halves to the even neighbour.
int32_t RoundEven(double v) { return int32_t(std::nearbyint(std::clamp(v, -1e9, 1e9))); }
}  // namespace

TVrRenderPreview::TVrRenderPreview(TComponent* AOwner)
    : TVrRenderCanvas(AOwner), FGridPen(std::make_unique<TPen>()), FPixelsPerInch(ScreenPixelsPerInch()) {
    FActive = false;
}

TVrRenderPreview::~TVrRenderPreview() {
    // With the box already gone, Notification has cleared the image too and nothing is left to
    // free. The field is cleared before the image is freed, so a removal notice sent meanwhile
    // finds no match.
    if (FImage && FScrollBox) {
        TImage* image = FImage;
        FImage = nullptr;
        FreePreviewImage(image);
    }
}

// The defaults stated here equal the initial field values (10 for ZoomInc, 1 for PageInc), so the
// two have to change together.
void TVrRenderPreview::DeclareProperties(TPropTableBuilder& table) {
    using R = TVrRenderPreview;
    TPropDeclarer<R> d(table);
    d.Bool("Active", &R::GetActive, &R::SetActive).Default(false);
    d.Integer("ZoomInc", &R::GetZoomInc, &R::SetZoomInc).Default(10);
    d.Float("ZoomFactor", &R::GetZoomFactor, &R::SetZoomFactor);
    d.Bool("Monochrome", &R::GetMonochrome, &R::SetMonochrome).Default(false);
    d.Enum("MarginMethod", &R::GetMarginMethod, &R::SetMarginMethod, {"mmScaled", "mmFixed"}).Default(mmFixed);
    d.Float("MarginPercent", &R::GetMarginPercent, &R::SetMarginPercent);
    d.Enum("RulerType", &R::GetRulerType, &R::SetRulerType,
           {"rtNone", "rtHorizCm", "rtVertCm", "rtBothCm", "rtHorizIn", "rtVertIn", "rtBothIn"})
        .Default(rtNone);
    d.Object("GridPen", &R::GetGridPen, &R::SetGridPen);
    d.Float("GridHoriz", &R::GetGridHoriz, &R::SetGridHoriz);
    d.Float("GridVert", &R::GetGridVert, &R::SetGridVert);
    d.Integer("ShadowDepth", &R::GetShadowDepth, &R::SetShadowDepth).Default(0);
    d.Integer("PageInc", &R::GetPageInc, &R::SetPageInc).Default(1);
}

// The image belongs to the old box, so it is freed here and the next PageBegin creates one in the
// new box. Setting the same box again keeps the page shown; null just detaches.
void TVrRenderPreview::SetScrollBox(TScrollBox* value) {
    if (value == FScrollBox) return;
    if (FScrollBox) {
        if (FImage) {
            TImage* image = FImage;
            FImage = nullptr;
            FPicture = nullptr;
            FreePreviewImage(image);
        }
        RemoveFreeNotification(PreviewBoxComponent(FScrollBox));
    }
    FScrollBox = value;
    if (FScrollBox) FreeNotification(PreviewBoxComponent(FScrollBox));
}

void TVrRenderPreview::Notification(TComponent* component, TOperation operation) {
    TVrRenderCanvas::Notification(component, operation);
    if (operation != opRemove) return;
    // The bitmap belongs to the image, so both pointers are dropped together. Nothing is freed
    // here, because the component is already on its way out.
    if (FImage && component == PreviewImageComponent(FImage)) {
        FImage = nullptr;
        FPicture = nullptr;
    }
    if (FScrollBox && component == PreviewBoxComponent(FScrollBox)) {
        FScrollBox = nullptr;
        FImage = nullptr;
        FPicture = nullptr;
    }
}

// Copies the settings, so the caller keeps its pen; null is ignored.
void TVrRenderPreview::SetGridPen(TPen* value) {
    if (value) FGridPen->Assign(*value);
}

// Monochrome and a shadow exclude each other, and the one set last wins. A depth of 0 leaves
// Monochrome as it is.
void TVrRenderPreview::SetMonochrome(bool value) {
    FMonochrome = value;
    if (value) FShadowDepth = 0;
}

void TVrRenderPreview::SetShadowDepth(int32_t value) {
    FShadowDepth = value;
    if (value > 0) FMonochrome = false;
}

// ---- zoom ----

void TVrRenderPreview::SetZoomFactor(double value) {
    // For example, -2 fits the page width, -1 fits the whole page, 5 becomes 10 and 250 becomes
    // 200.
    if (value <= -1.9)
        value = ZoomPageWidthFactor();
    else if (value < 0)
        value = ZoomPageFactor();
    else if (value < 10)
        value = 10;
    else if (value > 200)
        value = 200;
    FZoomFactor = value;
    // A handler takes the place of the redraw, so it has to show the page again itself.
    if (FOnZoomChange)
        FOnZoomChange(this);
    else
        Redraw();
}

void TVrRenderPreview::ZoomIn() { SetZoomFactor(FZoomFactor + FZoomInc); }

void TVrRenderPreview::ZoomOut() {
    // A difference below zero would be read as a request to fit the page, so the step is skipped
    // unless the result stays positive.
    if (FZoomFactor > FZoomInc) SetZoomFactor(FZoomFactor - FZoomInc);
}

// Finds the percentage at which page, margins, rulers and shadow fit both ways. A letter page at
// 96 pixels per inch is 816 by 1056; in a box of 820 by 532 without extras the ratios are 1 and
// 0.5, giving 50. Without a box the current zoom is returned.
double TVrRenderPreview::ZoomPageFactor() {
    if (!FScrollBox) return FZoomFactor;
    const TPreviewBoxMetrics box = MeasurePreviewBox(FScrollBox, FImage);
    const bool vertRuler =
        FRulerType == rtVertCm || FRulerType == rtBothCm || FRulerType == rtVertIn || FRulerType == rtBothIn;
    const bool horzRuler =
        FRulerType == rtHorizCm || FRulerType == rtBothCm || FRulerType == rtHorizIn || FRulerType == rtBothIn;
    const double pw = FPageWidth * ScreenPixelsPerInch(), ph = FPageHeight * ScreenPixelsPerInch();
    const double m = FMarginPercent;
    const double aw = box.Width - FShadowDepth - (vertRuler ? kRulerSize : 0) - 4;
    const double ah = box.Height - FShadowDepth - (horzRuler ? kRulerSize : 0) - 4;
    double zx, zy;
    if (FMarginMethod == mmFixed) {
        // A fixed margin does not grow with the zoom, so it comes off the space first: 5 percent
        // of 816 rounds to 41, which takes 82 pixels each way.
        const int32_t margin = RoundEven(pw * m / 100);
        zx = (aw - 2 * margin) / pw;
        zy = (ah - 2 * margin) / ph;
    } else {
        // A scaled margin grows with the page, so it joins the divisor: at 5 percent, 816 becomes
        // 897.6. The vertical margin is also a share of the page width.
        zx = aw / (pw * (m / 50 + 1));
        zy = ah / (pw * m / 50 + ph);
    }
    return 100 * std::min(zx, zy);
}

double TVrRenderPreview::ZoomPageWidthFactor() {
    if (!FScrollBox) return FZoomFactor;
    const TPreviewBoxMetrics box = MeasurePreviewBox(FScrollBox, FImage);
    const bool vertRuler =
        FRulerType == rtVertCm || FRulerType == rtBothCm || FRulerType == rtVertIn || FRulerType == rtBothIn;
    const bool horzRuler =
        FRulerType == rtHorizCm || FRulerType == rtBothCm || FRulerType == rtHorizIn || FRulerType == rtBothIn;
    const double pw = FPageWidth * ScreenPixelsPerInch(), ph = FPageHeight * ScreenPixelsPerInch();
    const double m = FMarginPercent;
    const double aw = box.Width - FShadowDepth - (vertRuler ? kRulerSize : 0) - box.FrameX;
    const double ah = box.Height - FShadowDepth - (horzRuler ? kRulerSize : 0) - box.FrameY;
    // Returns the zoom as a ratio and hands back the margin in pixels, which the height test below
    // needs.
    auto factor = [&](double width, int32_t& margin) {
        if (FMarginMethod == mmFixed) {
            margin = RoundEven(pw * m / 100);
            return (width - 2 * margin) / pw;
        }
        const double z = width / (pw * (m / 50 + 1));
        margin = RoundEven(pw * m / 100 * z);
        return z;
    };
    int32_t margin = 0;
    double z = factor(aw, margin);
    // A page taller than the box will need the vertical scroll bar beside it.
    if (ph * z + 2 * margin > ah) z = factor(aw - box.VertBarWidth, margin);
    return 100 * z;
}

// ---- pages ----

void TVrRenderPreview::RequireScrollBox() {
    if (!FScrollBox) RaiseReportError(MessageText("ScrollBox must be assigned for RenderPreview component"));
}

// Reads just the header, so that a fit zoom can be worked out before a page is drawn. A size
// outside 0 to 1000 inches is ignored and the previous one stays; PageBegin later sets the size of
// the actual page.
void TVrRenderPreview::ReadPages() {
    TVPConverter reader(*FInput, *this);
    VpReadReportFile([&] { reader.ReadHeader(); });
    FPageCount = std::max(1, reader.GetPageCount());
    if (reader.GetPageWidth() > 0 && reader.GetPageWidth() < 1000 && reader.GetPageHeight() > 0 &&
        reader.GetPageHeight() < 1000) {
        FPageWidth = reader.GetPageWidth();
        FPageHeight = reader.GetPageHeight();
    }
}

void TVrRenderPreview::Render(TStream* stream) {
    RequireScrollBox();
    // Leaving here keeps the input from being exchanged under a running replay.
    if (GetRendering()) return;
    if (stream)
        SetInputStream(stream, false);
    else if (!FInput)
        SetInputStream(new TFileStream(FInputFileName, fmOpenRead | fmShareDenyWrite), true);
    ReadPages();
    // The current page survives a change of input; PrintPage cuts it to the new count, so page 7
    // becomes 3 in a report of three pages.
    PrintPage(FCurrentPage);
}

void TVrRenderPreview::PrintPage(int32_t n) {
    RequireScrollBox();
    if (n < 1) n = 1;
    if (FPageCount > 0 && n > FPageCount) n = FPageCount;
    // Stored even when nothing can be drawn yet, so a later Redraw shows the requested page.
    FCurrentPage = n;
    if (!FInput || GetRendering()) return;
    const int saved = BeginPreviewBusy();
    try {
        // The base must be named: this class's ReplayPage calls PrintPage and would recurse.
        TVrRenderCanvas::ReplayPage(n);
    } catch (...) {
        EndPreviewBusy(saved);
        throw;
    }
    EndPreviewBusy(saved);
    if (FOnPageChange) FOnPageChange(this);
}

// Wraps to the first page when the step would pass the end: with PageInc 2, page 4 of 5 leads to
// page 1. PrevPage wraps to the last page in the same way.
void TVrRenderPreview::NextPage() {
    if (FCurrentPage + FPageInc <= FPageCount)
        PrintPage(FCurrentPage + FPageInc);
    else if (FCurrentPage > 1)
        PrintPage(1);
}

void TVrRenderPreview::PrevPage() {
    if (FCurrentPage - FPageInc >= 1)
        PrintPage(FCurrentPage - FPageInc);
    else if (FCurrentPage != FPageCount)
        PrintPage(FPageCount);
}

void TVrRenderPreview::Redraw() {
    // Setters may run before a box or input exists, and PrintPage raises an error without a box.
    if (FScrollBox && FInput && !GetRendering()) PrintPage(FCurrentPage);
}

// With 816 pixels and 5 percent, a fixed margin is 41 at any zoom, while a scaled one is 20 at 50
// percent.
int32_t TVrRenderPreview::MarginPixels(double zoom) const {
    const double pw = FPageWidth * FPixelsPerInch;
    if (FMarginMethod == mmFixed) return RoundEven(pw * FMarginPercent / 100);
    return RoundEven(pw * zoom / 100 * FMarginPercent / 100);
}

TCanvas* TVrRenderPreview::GetCanvas() { return FPicture ? FPicture->GetCanvas() : nullptr; }

double TVrRenderPreview::TextWidth(const AnsiString& text) {
    // Takes the zoom out of the base result: 3 inches measured at 150 percent return as 2.
    return TVrRenderCanvas::TextWidth(text) * 100 / FZoomFactor;
}

void TVrRenderPreview::PageBegin() {
    RequireScrollBox();
    FPageWidth = Converter()->GetPageWidth();
    FPageHeight = Converter()->GetPageHeight();
    FPixelsPerInch = ScreenPixelsPerInch();
    const TPreviewBoxMetrics box = MeasurePreviewBox(FScrollBox, FImage);
    if (!FImage) {
        FImage = CreatePreviewImage(FScrollBox);
        // Lets Notification clear the pointers if the image is destroyed from outside.
        FreeNotification(PreviewImageComponent(FImage));
    }
    if (FMonochrome) FShadowDepth = 0;
    const bool vertRuler =
        FRulerType == rtVertCm || FRulerType == rtBothCm || FRulerType == rtVertIn || FRulerType == rtBothIn;
    const bool horzRuler =
        FRulerType == rtHorizCm || FRulerType == rtBothCm || FRulerType == rtHorizIn || FRulerType == rtBothIn;
    // Set before the grid and rulers, whose coordinates go through XI2D and YI2D.
    FOriginX = vertRuler ? kRulerSize : 0;
    FOriginY = horzRuler ? kRulerSize : 0;
    const int32_t pageWidth = std::clamp(RoundEven(FPageWidth * FPixelsPerInch * FZoomFactor / 100), 1, 20000);
    const int32_t pageHeight = std::clamp(RoundEven(FPageHeight * FPixelsPerInch * FZoomFactor / 100), 1, 20000);
    const int32_t shadow = std::clamp(FShadowDepth, 0, 200);
    FPicture = NewPreviewPicture(FImage);
    FPicture->SetSize(pageWidth + shadow + FOriginX, pageHeight + shadow + FOriginY);
    if (FMonochrome) FPicture->SetMonochrome(true);

    TCanvas& canvas = *FPicture->GetCanvas();
    canvas.GetPen()->SetWidth(1);
    canvas.GetPen()->SetMode(pmCopy);
    canvas.GetPen()->SetStyle(psSolid);
    canvas.GetPen()->SetColor(clBlack);
    canvas.GetBrush()->SetStyle(bsSolid);
    canvas.FillSolid(TRect{0, 0, FPicture->GetWidth(), FPicture->GetHeight()}, box.Color);
    const TRect page{FOriginX, FOriginY, FOriginX + pageWidth, FOriginY + pageHeight};
    // The shadow is the page rectangle shifted right and down. The page is painted over it,
    // leaving a strip at two edges.
    if (shadow > 0) {
        canvas.FillSolid(TRect{page.Left + shadow, page.Top + shadow, page.Right + shadow, page.Bottom + shadow},
                         clBlack);
    }
    canvas.GetBrush()->SetColor(clWhite);
    canvas.Rectangle(page);
    DrawGrid(canvas, pageWidth, pageHeight);
    DrawRulers(canvas, pageWidth, pageHeight);

    const int32_t margin = MarginPixels(FZoomFactor);
    PlacePreviewImage(FScrollBox, FImage, margin, margin, FPicture->GetWidth() + 2 * margin,
                      FPicture->GetHeight() + 2 * margin);
}

void TVrRenderPreview::DrawGrid(TCanvas& canvas, int32_t pageWidth, int32_t pageHeight) {
    if (FGridHoriz <= 0 && FGridVert <= 0) return;
    canvas.GetPen()->Assign(*FGridPen);
    const int32_t right = FOriginX + pageWidth, bottom = FOriginY + pageHeight;
    // At most one line per pixel, however fine the grid.
    const double inchPixels = FPixelsPerInch * FZoomFactor / 100;
    // A spacing under one pixel draws no lines at all: 0.01 inch at 96 pixels per inch and 100
    // percent is 0.96.
    if (FGridHoriz > 0 && FGridHoriz * inchPixels >= 1) {
        for (double y = FGridHoriz; YI2D(y) < bottom; y += FGridHoriz) {
            canvas.MoveTo(FOriginX, YI2D(y));
            canvas.LineTo(right, YI2D(y));
        }
    }
    if (FGridVert > 0 && FGridVert * inchPixels >= 1) {
        for (double x = FGridVert; XI2D(x) < right; x += FGridVert) {
            canvas.MoveTo(XI2D(x), FOriginY);
            canvas.LineTo(XI2D(x), bottom);
        }
    }
    canvas.GetPen()->SetStyle(psSolid);
    canvas.GetPen()->SetColor(clBlack);
    canvas.GetPen()->SetWidth(1);
}

void TVrRenderPreview::DrawRulers(TCanvas& canvas, int32_t pageWidth, int32_t pageHeight) {
    if (FOriginX == 0 && FOriginY == 0) return;
    const bool inches = FRulerType == rtHorizIn || FRulerType == rtVertIn || FRulerType == rtBothIn;
    // Ticks every quarter inch or half centimetre; whole units are numbered.
    const double unit = inches ? 1.0 : 1 / 2.54;
    const int parts = inches ? 4 : 2;
    const double step = unit / parts;
    TFont labelFont;
    labelFont.SetName("Arial");
    labelFont.SetPixelsPerInch(FPixelsPerInch);
    labelFont.SetSize(7);
    TFont saved;
    saved.Assign(*canvas.GetFont());
    canvas.SetFont(labelFont);
    canvas.SetBkMode(TRANSPARENT);
    // Below three pixels per tick just the whole units are drawn. Quarter inches at 96 pixels per
    // inch are 2.4 pixels apart at 10 percent zoom.
    const bool dense = step * FPixelsPerInch * FZoomFactor / 100 < 3;
    // Whole units get 10 pixels, half inches 7, and quarter inches and half centimetres 4.
    auto tickLength = [&](int i) { return i % parts == 0 ? 10 : (parts == 4 && i % 2 == 0) ? 7 : 4; };
    if (FOriginY > 0) {
        const int32_t right = FOriginX + pageWidth;
        canvas.FillSolid(TRect{FOriginX, 0, right, kRulerSize}, clBtnFace);
        canvas.MoveTo(FOriginX, kRulerSize - 1);
        canvas.LineTo(right, kRulerSize - 1);
        // Multiplying the index avoids adding up rounding errors, and XI2D keeps the ticks aligned
        // with the page content.
        for (int i = 1; XI2D(i * step) < right; ++i) {
            if (dense && i % parts != 0) continue;
            const int32_t x = XI2D(i * step);
            canvas.MoveTo(x, kRulerSize - 1);
            canvas.LineTo(x, kRulerSize - 1 - tickLength(i));
            if (i % parts == 0) {
                canvas.SetTextAlign(TA_LEFT | TA_TOP);
                canvas.TextOut(x + 2, 1, IntToStr(i / parts));
            }
        }
    }
    if (FOriginX > 0) {
        const int32_t bottom = FOriginY + pageHeight;
        canvas.FillSolid(TRect{0, FOriginY, kRulerSize, bottom}, clBtnFace);
        canvas.MoveTo(kRulerSize - 1, FOriginY);
        canvas.LineTo(kRulerSize - 1, bottom);
        for (int i = 1; YI2D(i * step) < bottom; ++i) {
            if (dense && i % parts != 0) continue;
            const int32_t y = YI2D(i * step);
            canvas.MoveTo(kRulerSize - 1, y);
            canvas.LineTo(kRulerSize - 1 - tickLength(i), y);
            if (i % parts == 0) {
                canvas.SetTextAlign(TA_LEFT | TA_TOP);
                canvas.TextOut(1, y + 1, IntToStr(i / parts));
            }
        }
    }
    // Puts back the font the canvas had before the labels, so they do not affect the page's text.
    canvas.SetFont(saved);
}
