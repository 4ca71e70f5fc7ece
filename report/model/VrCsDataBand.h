// Regions and bands: a region stacks bands top to bottom in one or more columns, splits a band
// that does not fit and decides where a new column or page begins and which bands repeat there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "report/model/VrClass.h"

class TBaseReport;
class TPropTableBuilder;
class TVeroBaseDataView;
class TVeroRegion;

enum TBandPrintLoc : uint8_t {
    plBodyHeader,
    plGroupHeader,
    plRowHeader,
    plMaster,
    plDetail,
    plRowFooter,
    plGroupFooter,
    plBodyFooter
};
// Bit n stands for location n.
using TBandPrintLocSet = uint8_t;
enum TBandPrintOcc : uint8_t { poFirst, poNewPage, poNewColumn };
// Bit n stands for occurrence n.
using TBandPrintOccSet = uint8_t;
enum TBandPositionMode : uint8_t { pmOffset, pmOverlay, pmAbsolute };

constexpr uint8_t BandSetBit(int value) { return value >= 0 && value < 8 ? uint8_t(1u << value) : uint8_t(0); }
constexpr bool InBandSet(uint8_t set, int value) { return (set & BandSetBit(value)) != 0; }

class TVeroBandStyle : public TPersistent {
    KELBOR_CLASS(TVeroBandStyle, TPersistent)
public:
    // Published: PrintLoc, PrintOcc.
    static void DeclareProperties(TPropTableBuilder& table);
    TBandPrintLocSet GetPrintLoc() const { return FPrintLoc; }
    void SetPrintLoc(TBandPrintLocSet value) { FPrintLoc = value; }
    TBandPrintOccSet GetPrintOcc() const { return FPrintOcc; }
    void SetPrintOcc(TBandPrintOccSet value) { FPrintOcc = value; }

protected:
    void AssignTo(TPersistent* dest) override;

private:
    TBandPrintLocSet FPrintLoc = 0;
    TBandPrintOccSet FPrintOcc = BandSetBit(poFirst);
};

class TVeroBand;

class TVeroRegion : public TVeroContainerControl {
    KELBOR_CLASS(TVeroRegion, TVeroContainerControl)
public:
    explicit TVeroRegion(TComponent* AOwner);
    // Published: Columns, ColumnSpacing.
    static void DeclareProperties(TPropTableBuilder& table);
    // Only bands may be placed in a region.
    bool AcceptsChild(TClass cls) const override;

    void BeforeReport() override;
    // Prints the region's bands for one page, column by column.
    void PrintAll(TBaseReport* engine) override;

    // Finds the bands printed by `controller` (none: the top-level bands) at `location`, in child
    // order; null when there is no further one.
    TVeroBand* FindFirstBand(TVeroBand* controller, TBandPrintLoc location);
    TVeroBand* FindNextBand();
    // Prints every band matching `controller` and `location` until a new page is requested.
    void PrintBands(TBaseReport* engine, TVeroBand* controller, TBandPrintLoc location);

    int GetColumns() const { return FColumns; }
    void SetColumns(int value) {
        if (value >= 1) FColumns = value;
    }
    double GetColumnSpacing() const { return FColumnSpacing; }
    void SetColumnSpacing(double value) { FColumnSpacing = value; }

    double ColumnWidth() const;
    double ColumnOffset() const;
    double HeightLeft() const { return GetHeight() - FCursor; }
    double GetCursor() const { return FCursor; }
    void SetCursor(double value) { FCursor = value; }
    void SaveCursor() { FSavedCursor = FCursor; }
    void RestoreCursor() { FCursor = FSavedCursor; }
    int GetCurrentColumn() const { return FCurrentColumn; }
    TBandPrintLoc GetCurrentLoc() const { return FCurrentLoc; }
    int GetOccurrence() const { return FOccurrence; }
    TVeroBand* GetBreakBand() const { return FBreakBand; }
    bool GetNewPageRequested() const { return FNewPageRequested; }
    bool GetPageFinished() const { return FPageFinished; }
    bool GetFirstBandOnPage() const { return FFirstBandOnPage; }
    // True while a break is pending: a band asked for a new page or column.
    bool BreakPending() const { return FBreakBand != nullptr; }

private:
    friend class TVeroBand;
    struct TBandSearchRec {
        int Index = -1;
        TVeroBand* Controller = nullptr;
        TBandPrintLoc Location = plDetail;
    };
    void RequestNewPage(TVeroBand* band);
    void FinishPage();

    int FColumns = 1;
    double FColumnSpacing = 0;
    double FCursor = 0, FSavedCursor = 0;
    int FCurrentColumn = 1;
    TBandPrintLoc FCurrentLoc = plDetail;
    int FOccurrence = poFirst;
    TVeroBand* FBreakBand = nullptr;
    TBandPrintLoc FBreakLoc = plDetail;
    bool FNewPageRequested = false;
    bool FPageFinished = false;
    bool FFirstBandOnPage = false;
    TBandSearchRec FSearch;
    std::vector<TBandSearchRec> FSearchStack;
};

class TVeroBand : public TVeroContainerControl {
    KELBOR_CLASS(TVeroBand, TVeroContainerControl)
public:
    explicit TVeroBand(TComponent* AOwner);
    ~TVeroBand() override;
    // Published: ControllerBand, BandStyle, PositionMode, PositionValue, GroupDataView, GroupKey,
    // ReprintLocs, StartNewPage, FinishNewPage, AllowSplit, MinHeightLeft, DesignerHide.
    static void DeclareProperties(TPropTableBuilder& table);

    // Trial runs (keep-together tests) go through every step but draw nothing.
    virtual void SaveState();
    virtual void RestoreState();
    virtual bool IsSaving() const;
    // Runs just before the band's content is drawn.
    virtual void BeforeOutput() {}
    virtual void ResetBand() {}
    // Places the band at the region's cursor (or at its position value when absolute).
    virtual void Position();

    void PrintAll(TBaseReport* engine) override;
    // The band's print step brackets the drawing of its content; the content does not repeat them.
    void BeforePrint() override;
    void AfterPrint() override;
    void SetLeft(double value) override;
    // The band lies in the region's current column.
    double PageLeft() const override;

    TVeroRegion* Region() const;
    // The iterate band printing this band; only a band of the same region is taken.
    TVeroBand* GetControllerBand() const { return FControllerBand; }
    void SetControllerBand(TVeroBand* value);
    TVeroBandStyle* GetBandStyle() const { return FBandStyle.get(); }
    // Copies the style's sets.
    void SetBandStyle(TVeroBandStyle* value);
    TBandPositionMode GetPositionMode() const { return FPositionMode; }
    void SetPositionMode(TBandPositionMode value) { FPositionMode = value; }
    double GetPositionValue() const { return FPositionValue; }
    void SetPositionValue(double value) { FPositionValue = value; }
    TBandPrintLocSet GetReprintLocs() const { return FReprintLocs; }
    void SetReprintLocs(TBandPrintLocSet value) { FReprintLocs = value; }
    bool GetStartNewPage() const { return FStartNewPage; }
    void SetStartNewPage(bool value) { FStartNewPage = value; }
    bool GetFinishNewPage() const { return FFinishNewPage; }
    void SetFinishNewPage(bool value) { FFinishNewPage = value; }
    bool GetAllowSplit() const { return FAllowSplit; }
    void SetAllowSplit(bool value) { FAllowSplit = value; }
    double GetMinHeightLeft() const { return FMinHeightLeft; }
    void SetMinHeightLeft(double value) { FMinHeightLeft = value; }
    AnsiString GetGroupKey() const { return FGroupKey; }
    void SetGroupKey(const AnsiString& value) { FGroupKey = value; }
    TVeroBaseDataView* GetGroupDataView() const { return FGroupDataView; }
    void SetGroupDataView(TVeroBaseDataView* value);
    void Notification(TComponent* component, TOperation operation) override;
    bool GetDesignerHide() const { return FDesignerHide; }
    void SetDesignerHide(bool value) { FDesignerHide = value; }

    bool GetPrintedInColumn() const { return FPrinted; }
    void ClearPrinted() { FPrinted = false; }
    // The controller location at which this band last asked for a break (iterate bands).
    TBandPrintLoc GetBreakLoc() const { return FBreakLoc; }

    // The group key's field values of the current row as "|v1|v2|" ("|" alone without a key); a
    // view at its end gives its end-of-data marker.
    virtual AnsiString GroupValue();
    // The same for the row after the current one.
    virtual AnsiString NextGroupValue();

protected:
    // Iterate bands print bands of their own and may be repeated after a break at top level.
    virtual bool IsIterate() const { return false; }
    void SetBreakLoc(TBandPrintLoc value) { FBreakLoc = value; }

private:
    TVeroBand* FControllerBand = nullptr;
    std::unique_ptr<TVeroBandStyle> FBandStyle;
    TBandPositionMode FPositionMode = pmOffset;
    double FPositionValue = 0;
    TBandPrintLocSet FReprintLocs = 0xFF;
    bool FStartNewPage = false;
    bool FFinishNewPage = false;
    bool FAllowSplit = false;
    double FMinHeightLeft = 0;
    bool FDesignerHide = false;
    AnsiString FGroupKey;
    TVeroBaseDataView* FGroupDataView = nullptr;
    bool FPrinted = false;
    bool FSplitting = false;
    bool FSaving = false;
    bool FDrawing = false;
    TBandPrintLoc FBreakLoc = plDetail;
    AnsiString FLastGroupValue;
};
