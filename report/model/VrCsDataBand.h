// Regions and bands: a region stacks bands top to bottom in one or more columns, splits a band
// that does not fit and decides where a new column or page begins and which bands repeat there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "report/model/VrClass.h"
#include "report/model/VrEvent.h"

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
    // Finished unless a band asked for a new page: the page then prints again.
    bool IsFinished() const override;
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
    TVeroUnits GetColumnSpacing() const { return FColumnSpacing; }
    void SetColumnSpacing(TVeroUnits value) { FColumnSpacing = value; }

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
    friend class TVeroIterateBand;
    void RequestNewPage(TVeroBand* band);
    void FinishPage();

    int FColumns = 1;
    TVeroUnits FColumnSpacing = 0;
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

    // A run starts without group values and splits.
    void BeforeReport() override;
    void PrintAll(TBaseReport* engine) override;
    // The band's print step brackets the drawing of its content; the content does not repeat them.
    void BeforePrint() override;
    void AfterPrint() override;
    void SetLeft(TVeroUnits value) override;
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
    TVeroUnits GetPositionValue() const { return FPositionValue; }
    void SetPositionValue(TVeroUnits value) { FPositionValue = value; }
    TBandPrintLocSet GetReprintLocs() const { return FReprintLocs; }
    void SetReprintLocs(TBandPrintLocSet value) { FReprintLocs = value; }
    bool GetStartNewPage() const { return FStartNewPage; }
    void SetStartNewPage(bool value) { FStartNewPage = value; }
    bool GetFinishNewPage() const { return FFinishNewPage; }
    void SetFinishNewPage(bool value) { FFinishNewPage = value; }
    bool GetAllowSplit() const { return FAllowSplit; }
    void SetAllowSplit(bool value) { FAllowSplit = value; }
    TVeroUnits GetMinHeightLeft() const { return FMinHeightLeft; }
    void SetMinHeightLeft(TVeroUnits value) { FMinHeightLeft = value; }
    AnsiString GetGroupKey() const { return FGroupKey; }
    void SetGroupKey(const AnsiString& value) { FGroupKey = value; }
    TVeroBaseDataView* GetGroupDataView() const { return FGroupDataView; }
    void SetGroupDataView(TVeroBaseDataView* value);
    void Notification(TComponent* component, TOperation operation) override;
    bool GetDesignerHide() const { return FDesignerHide; }
    void SetDesignerHide(bool value) { FDesignerHide = value; }
    TVeroStringEvent* GetOnGetGroup() const { return FOnGetGroup.get(); }
    void SetOnGetGroup(TVeroStringEvent* value) { FOnGetGroup.reset(value); }

    bool GetPrintedInColumn() const { return FPrinted; }
    void ClearPrinted() { FPrinted = false; }
    // The controller location at which this band last asked for a break (iterate bands).
    TBandPrintLoc GetBreakLoc() const { return FBreakLoc; }

    // The group key's field values of the current row as "|v1|v2|" ("|" alone without a key); a
    // view at its end gives its end-of-data marker.
    virtual AnsiString GroupValue();
    // The same for the row after the current one.
    virtual AnsiString NextGroupValue();

    // Trial runs keep what they change in the band's group and column bookkeeping.
    struct TTrialState {
        bool Printed;
        AnsiString LastGroupValue;
    };
    TTrialState GetTrialState() const { return {FPrinted, FLastGroupValue}; }
    void SetTrialState(const TTrialState& state) {
        FPrinted = state.Printed;
        FLastGroupValue = state.LastGroupValue;
    }

protected:
    // Iterate bands print bands of their own and may be repeated after a break at top level.
    virtual bool IsIterate() const { return false; }
    // The width the band prints with.
    virtual double PrintWidth() const;
    void SetBreakLoc(TBandPrintLoc value) { FBreakLoc = value; }

private:
    TVeroBand* FControllerBand = nullptr;
    std::unique_ptr<TVeroBandStyle> FBandStyle;
    TBandPositionMode FPositionMode = pmOffset;
    TVeroUnits FPositionValue = 0;
    TBandPrintLocSet FReprintLocs = 0xFF;
    bool FStartNewPage = false;
    bool FFinishNewPage = false;
    bool FAllowSplit = false;
    TVeroUnits FMinHeightLeft = 0;
    bool FDesignerHide = false;
    AnsiString FGroupKey;
    TVeroBaseDataView* FGroupDataView = nullptr;
    std::unique_ptr<TVeroStringEvent> FOnGetGroup;
    bool FPrinted = false;
    bool FSplitting = false;
    bool FSaving = false;
    bool FDrawing = false;
    TBandPrintLoc FBreakLoc = plDetail;
    AnsiString FLastGroupValue;
};

// A band that repeats its body once per row of a source: the bands it controls print at the body,
// group, row and detail locations around each row, the band itself is the row strip. After a page
// break the body resumes at the row that did not fit.
class TVeroIterateBand : public TVeroBand {
    KELBOR_CLASS(TVeroIterateBand, TVeroBand)
public:
    explicit TVeroIterateBand(TComponent* AOwner);
    ~TVeroIterateBand() override;
    // Published: Columns, ColumnSpacing, KeepBodyTogether, KeepRowTogether, MaxRows, InitToFirst,
    // OrphanRows, WidowRows.
    static void DeclareProperties(TPropTableBuilder& table);

    // Row operations of the source.
    virtual void FirstRow() = 0;
    virtual void NextRow() = 0;
    virtual void CurrentRow() = 0;
    virtual bool EndOfData() = 0;
    virtual bool RowsLeft(int count) = 0;

    // Components register for "CalcNewData" (any case); they are called before each row is drawn.
    int AddListener(const AnsiString& name, const TVeroMethod& method) override;
    int RemoveListener(const AnsiString& name, const TVeroMethod& method) override;
    bool Listening(const AnsiString& name) const override;
    void Notification(TComponent* component, TOperation operation) override;

    void BeforeReport() override;
    void PrintAll(TBaseReport* engine) override;
    void BeforeOutput() override;
    void Position() override;
    double PageLeft() const override;

    int GetColumns() const { return FColumns; }
    void SetColumns(int value) {
        if (value >= 1) FColumns = value;
    }
    TVeroUnits GetColumnSpacing() const { return FColumnSpacing; }
    void SetColumnSpacing(TVeroUnits value) { FColumnSpacing = value; }
    bool GetKeepBodyTogether() const { return FKeepBodyTogether; }
    void SetKeepBodyTogether(bool value) { FKeepBodyTogether = value; }
    bool GetKeepRowTogether() const { return FKeepRowTogether; }
    void SetKeepRowTogether(bool value) { FKeepRowTogether = value; }
    int GetMaxRows() const { return FMaxRows; }
    void SetMaxRows(int value) { FMaxRows = value; }
    bool GetInitToFirst() const { return FInitToFirst; }
    void SetInitToFirst(bool value) { FInitToFirst = value; }
    int GetOrphanRows() const { return FOrphanRows; }
    void SetOrphanRows(int value) { FOrphanRows = value; }
    int GetWidowRows() const { return FWidowRows; }
    void SetWidowRows(int value) { FWidowRows = value; }
    bool GetInProgress() const { return FInProgress; }
    // Clears the column bookkeeping (each region print).
    void ClearColumns() {
        FColumn = 0;
        FLowest = 0;
    }

protected:
    bool IsIterate() const override { return true; }
    double PrintWidth() const override;

private:
    double InnerColumnWidth() const;
    // Prints the controlled bands at `location` (the band itself at plMaster); false when that asked
    // for a new page.
    bool PrintLocation(TBaseReport* engine, TBandPrintLoc location);
    bool PrintRow(TBaseReport* engine);
    bool PrintRowKept(TBaseReport* engine);
    // Prints the body; `count` > 0 stops after that many rows. A trial draws nothing and leaves the
    // source, the cursor and the bands as they were.
    bool PrintBody(TBaseReport* engine, int count, bool trial);
    void PrintBodyKept(TBaseReport* engine);
    template <class F>
    bool Trial(F&& run);

    int FColumns = 1;
    TVeroUnits FColumnSpacing = 0;
    bool FKeepBodyTogether = false;
    bool FKeepRowTogether = false;
    int FMaxRows = 0;
    bool FInitToFirst = true;
    int FOrphanRows = 0;
    int FWidowRows = 0;
    std::unique_ptr<TVeroMethodList> FCalcNewData;
    bool FNewData = false;
    bool FInProgress = false;
    int FRowsLeft = 0;
    int FColumn = 0;
    double FStartCursor = 0, FRowEnd = 0, FLowest = 0;
    int FStartRegionColumn = 0;
};

// An iterate band over the rows of a data view, with master-detail keys and a sort key.
class TVeroDataBand : public TVeroIterateBand {
    KELBOR_CLASS(TVeroDataBand, TVeroIterateBand)
public:
    using TVeroIterateBand::TVeroIterateBand;
    // Published: DataView, MasterDataView, MasterKey, DetailKey, SortKey.
    static void DeclareProperties(TPropTableBuilder& table);

    void FirstRow() override;
    void NextRow() override;
    void CurrentRow() override;
    bool EndOfData() override;
    bool RowsLeft(int count) override;
    void SaveState() override;
    void RestoreState() override;
    bool IsSaving() const override;
    void Notification(TComponent* component, TOperation operation) override;

    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    TVeroBaseDataView* GetMasterDataView() const { return FMasterDataView; }
    void SetMasterDataView(TVeroBaseDataView* value);
    const AnsiString& GetMasterKey() const { return FMasterKey; }
    void SetMasterKey(const AnsiString& value) { FMasterKey = value; }
    const AnsiString& GetDetailKey() const { return FDetailKey; }
    void SetDetailKey(const AnsiString& value) { FDetailKey = value; }
    const AnsiString& GetSortKey() const { return FSortKey; }
    void SetSortKey(const AnsiString& value) { FSortKey = value; }

private:
    TVeroBaseDataView* FDataView = nullptr;
    TVeroBaseDataView* FMasterDataView = nullptr;
    AnsiString FMasterKey, FDetailKey, FSortKey;
};

// Prints its page once per row of a data view: the page prints again while rows are left.
class TVeroDataCycle : public TVeroComponent {
    KELBOR_CLASS(TVeroDataCycle, TVeroComponent)
public:
    using TVeroComponent::TVeroComponent;
    // Published: DataView, MasterDataView, MasterKey, DetailKey, SortKey, InitToFirst, MaxRows.
    static void DeclareProperties(TPropTableBuilder& table);

    void BeforeReport() override;
    bool IsFinished() const override;
    // Moves to the next row (the first on the first print) and restarts the page for it.
    void Print(TBaseReport* engine) override;
    void Notification(TComponent* component, TOperation operation) override;

    TVeroBaseDataView* GetDataView() const { return FDataView; }
    void SetDataView(TVeroBaseDataView* value);
    TVeroBaseDataView* GetMasterDataView() const { return FMasterDataView; }
    void SetMasterDataView(TVeroBaseDataView* value);
    const AnsiString& GetMasterKey() const { return FMasterKey; }
    void SetMasterKey(const AnsiString& value) { FMasterKey = value; }
    const AnsiString& GetDetailKey() const { return FDetailKey; }
    void SetDetailKey(const AnsiString& value) { FDetailKey = value; }
    const AnsiString& GetSortKey() const { return FSortKey; }
    void SetSortKey(const AnsiString& value) { FSortKey = value; }
    bool GetInitToFirst() const { return FInitToFirst; }
    void SetInitToFirst(bool value) { FInitToFirst = value; }
    int GetMaxRows() const { return FMaxRows; }
    void SetMaxRows(int value) { FMaxRows = value; }
    int GetRowCount() const { return FCount; }
    bool GetActive() const { return FActive; }

private:
    TVeroBaseDataView* FDataView = nullptr;
    TVeroBaseDataView* FMasterDataView = nullptr;
    AnsiString FMasterKey, FDetailKey, FSortKey;
    bool FInitToFirst = true;
    int FMaxRows = 0;
    int FCount = 0;
    bool FActive = false;
};
