// TVrRenderPreview: shows one recorded page at a time inside a scroll box, at a zoom, with an
// optional drop shadow, grid, rulers and a margin around the page. The page is replayed into the
// picture of an image control that the renderer places in the box; the box is not owned (its
// destruction clears the link, and the image goes with it).
#pragma once

#include <functional>
#include <memory>

#include "report/output/VpRenderCanvas.h"

class TScrollBox;
class TImage;

class TVrRenderPreview : public TVrRenderCanvas {
    KELBOR_CLASS(TVrRenderPreview, TVrRenderCanvas)
public:
    explicit TVrRenderPreview(TComponent* AOwner);
    ~TVrRenderPreview() override;
    // Published: Active (false), ZoomInc, ZoomFactor, Monochrome, MarginMethod, MarginPercent,
    // RulerType, GridPen, GridHoriz, GridVert, ShadowDepth, PageInc.
    static void DeclareProperties(TPropTableBuilder& table);

    TScrollBox* GetScrollBox() const { return FScrollBox; }
    void SetScrollBox(TScrollBox* value);
    int32_t GetZoomInc() const { return FZoomInc; }
    void SetZoomInc(int32_t value) { FZoomInc = value; }
    double GetZoomFactor() const { return FZoomFactor; }
    // -1.9 or less fits the page width, below 0 the whole page; then kept within 10..200.
    void SetZoomFactor(double value);
    bool GetMonochrome() const { return FMonochrome; }
    void SetMonochrome(bool value);
    TMarginMethod GetMarginMethod() const { return FMarginMethod; }
    void SetMarginMethod(TMarginMethod value) { FMarginMethod = value; }
    double GetMarginPercent() const { return FMarginPercent; }
    void SetMarginPercent(double value) { FMarginPercent = value; }
    TRulerType GetRulerType() const { return FRulerType; }
    void SetRulerType(TRulerType value) { FRulerType = value; }
    TPen* GetGridPen() const { return FGridPen.get(); }
    void SetGridPen(TPen* value);
    double GetGridHoriz() const { return FGridHoriz; }
    void SetGridHoriz(double value) { FGridHoriz = value; }
    double GetGridVert() const { return FGridVert; }
    void SetGridVert(double value) { FGridVert = value; }
    int32_t GetShadowDepth() const { return FShadowDepth; }
    void SetShadowDepth(int32_t value);
    int32_t GetPageInc() const { return FPageInc; }
    void SetPageInc(int32_t value) { FPageInc = value; }
    void SetOnZoomChange(TNotifyEvent value) { FOnZoomChange = std::move(value); }
    void SetOnPageChange(TNotifyEvent value) { FOnPageChange = std::move(value); }

    int32_t GetCurrentPage() const { return FCurrentPage; }
    int32_t GetPageCount() const { return FPageCount; }
    // The page's picture as last drawn (owned by the image control; null before the first page).
    TBitmap* GetPagePicture() const { return FPicture; }
    // The factors that fit the whole page and the page width into the box.
    double ZoomPageFactor();
    double ZoomPageWidthFactor();

    void ZoomIn();
    void ZoomOut();
    // Shows page n, kept within 1 and the page count.
    void PrintPage(int32_t n);
    void NextPage();
    void PrevPage();

    // Takes the stream as the pages to show and shows the current page.
    void Render(TStream* stream) override;
    void ReplayPage(int32_t pageNumber) override { PrintPage(pageNumber); }

    uint8_t GetDestination() override { return 1; }
    int32_t XDPI() override { return FPixelsPerInch; }
    int32_t YDPI() override { return FPixelsPerInch; }
    int32_t XI2D(double x) override { return ToDevice(FZoomFactor * FPixelsPerInch * x / 100) + FOriginX; }
    int32_t YI2D(double y) override { return ToDevice(FZoomFactor * FPixelsPerInch * y / 100) + FOriginY; }
    double TextWidth(const AnsiString& text) override;
    TCanvas* GetCanvas() override;
    void PageBegin() override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void RequireScrollBox();
    void ReadPages();
    void Redraw();
    // The margin around the page in pixels at the current zoom.
    int32_t MarginPixels(double zoom) const;
    void DrawRulers(TCanvas& canvas, int32_t pageWidth, int32_t pageHeight);
    void DrawGrid(TCanvas& canvas, int32_t pageWidth, int32_t pageHeight);

    TScrollBox* FScrollBox = nullptr;
    TImage* FImage = nullptr;
    TBitmap* FPicture = nullptr;
    int32_t FZoomInc = 10;
    double FZoomFactor = 100.0;
    bool FMonochrome = false;
    TMarginMethod FMarginMethod = mmFixed;
    double FMarginPercent = 0;
    TRulerType FRulerType = rtNone;
    std::unique_ptr<TPen> FGridPen;
    double FGridHoriz = 0;
    double FGridVert = 0;
    int32_t FShadowDepth = 0;
    int32_t FPageInc = 1;
    TNotifyEvent FOnZoomChange;
    TNotifyEvent FOnPageChange;

    int32_t FCurrentPage = 1;
    int32_t FPageCount = 1;
    double FPageWidth = 8.5;  // inches, of the page shown last (or the stream's first)
    double FPageHeight = 11.0;
    int32_t FPixelsPerInch = 96;
    int32_t FOriginX = 0;
    int32_t FOriginY = 0;
};
