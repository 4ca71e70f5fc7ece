// Iterate bands, data bands and data cycles: the body of bands printed around each row, keep-together
// trials, row limits, columns inside the band and the page repeated per row.
#include <algorithm>

#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrData.h"
#include "report/model/VrPage.h"
#include "report/model/VrReport.h"

namespace {
// Slack in comparing cursor positions, so that rounding in the arithmetic does not pass for
// printed output below a strip.
constexpr double kFitTolerance = 0.0001;
const char* const kCalcNewData = "CalcNewData";

bool IsCalcNewData(const AnsiString& name) { return SameText(name, kCalcNewData); }
}  // namespace

// ---- iterate band ----

TVeroIterateBand::TVeroIterateBand(TComponent* AOwner) : TVeroBand(AOwner) {}

TVeroIterateBand::~TVeroIterateBand() = default;

void TVeroIterateBand::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroIterateBand> d(table);
    d.Integer("Columns", &TVeroIterateBand::GetColumns, &TVeroIterateBand::SetColumns).Default(1);
    d.Float("ColumnSpacing", &TVeroIterateBand::GetColumnSpacing, &TVeroIterateBand::SetColumnSpacing);
    d.Bool("KeepBodyTogether", &TVeroIterateBand::GetKeepBodyTogether, &TVeroIterateBand::SetKeepBodyTogether)
        .Default(false);
    d.Bool("KeepRowTogether", &TVeroIterateBand::GetKeepRowTogether, &TVeroIterateBand::SetKeepRowTogether)
        .Default(false);
    d.Integer("MaxRows", &TVeroIterateBand::GetMaxRows, &TVeroIterateBand::SetMaxRows).Default(0);
    d.Bool("InitToFirst", &TVeroIterateBand::GetInitToFirst, &TVeroIterateBand::SetInitToFirst).Default(true);
    d.Integer("OrphanRows", &TVeroIterateBand::GetOrphanRows, &TVeroIterateBand::SetOrphanRows).Default(0);
    d.Integer("WidowRows", &TVeroIterateBand::GetWidowRows, &TVeroIterateBand::SetWidowRows).Default(0);
}

// Returns the number of listeners after the call, or 0 for an event this band does not have. A
// listener that is a component is asked for a free notification, so that Notification can drop its
// entries when it is destroyed and no dead pointer is called.
int TVeroIterateBand::AddListener(const AnsiString& name, const TVeroMethod& method) {
    if (!IsCalcNewData(name)) return 0;
    if (!FCalcNewData) FCalcNewData = std::make_unique<TVeroMethodList>();
    FCalcNewData->Add(method);
    if (auto* component = dynamic_cast<TComponent*>(method.Data)) component->FreeNotification(this);
    return FCalcNewData->GetCount();
}

int TVeroIterateBand::RemoveListener(const AnsiString& name, const TVeroMethod& method) {
    if (!IsCalcNewData(name) || !FCalcNewData) return 0;
    FCalcNewData->Remove(method);
    return FCalcNewData->GetCount();
}

bool TVeroIterateBand::Listening(const AnsiString& name) const { return IsCalcNewData(name); }

void TVeroIterateBand::Notification(TComponent* component, TOperation operation) {
    TVeroBand::Notification(component, operation);
    if (operation == opRemove && FCalcNewData) FCalcNewData->RemoveObject(component);
}

void TVeroIterateBand::BeforeReport() {
    FNewData = false;
    FInProgress = false;
    ClearColumns();
    TVeroBand::BeforeReport();
}

// Announces a new row once. PrintBody raises the flag when it reaches a row, and the listeners are
// called only when output is about to start. The flag is lowered before the call, so a nested
// BeforeOutput does not announce the same row again.
void TVeroIterateBand::BeforeOutput() {
    if (!FNewData) return;
    FNewData = false;
    NotifyListeners(FCalcNewData.get(), this, nullptr);
}

// Width of one column once the gaps between columns are taken out. A band 8 wide with 3 columns
// and a spacing of 0.25 gives (8 - 0.5) / 3 = 2.5. FColumns is the divisor, so it must be at least
// 1.
double TVeroIterateBand::InnerColumnWidth() const {
    return (TVeroBand::PrintWidth() - (FColumns - 1) * FColumnSpacing) / FColumns;
}

double TVeroIterateBand::PrintWidth() const { return InnerColumnWidth(); }

double TVeroIterateBand::PageLeft() const {
    double left = TVeroBand::PageLeft();
    // Columns count from 1, and 0 means that no column has been started, which leaves the band at
    // its own left edge. With columns 2.5 wide and 0.25 apart, column 3 is shifted by 2.75 * 2 =
    // 5.5.
    if (FColumns >= 2 && FColumn >= 1) left += (InnerColumnWidth() + FColumnSpacing) * (FColumn - 1);
    return left;
}

void TVeroIterateBand::Position() {
    TVeroBand::Position();
    if (FColumns < 2) return;
    TVeroRegion* region = Region();
    if (region == nullptr) return;
    // Steps 1, 2, 3, 1 and so on for three columns; a start from 0 gives column 1.
    FColumn = FColumn % FColumns + 1;
    const double cursor = region->GetCursor();
    // A further column of the same row goes back up beside the first, unless something printed under
    // the previous strip.
    if (FColumn > 1 && region->GetCurrentColumn() == FStartRegionColumn && !(cursor - FRowEnd >= kFitTolerance)) {
        // The cursor now stands at the bottom of the strip so far. It is kept before going back
        // up, so that a short last column does not let the next band print over a taller one. If
        // the first column runs from 2 to 3 and the second ends at 2.5, PrintLocation moves the
        // cursor back to 3.
        FLowest = std::max(FLowest, cursor);
        region->SetCursor(FStartCursor);
        // The first call positioned the band at the old cursor, so it has to be repeated after the
        // move.
        TVeroBand::Position();
        return;
    }
    // A new strip starts at the present cursor, whatever column was due. This is also the way out
    // when a detail band or a change of region column has ended the previous strip early.
    FColumn = 1;
    FStartCursor = cursor;
    FStartRegionColumn = region->GetCurrentColumn();
    FLowest = 0;
}

// Prints one stage of the body and returns false once a new page has been requested, after noting
// the stage at which it broke. Callers must then return at once without moving the data, so that
// the row is still current when printing resumes.
bool TVeroIterateBand::PrintLocation(TBaseReport* engine, TBandPrintLoc location) {
    TVeroRegion* region = Region();
    if (location != plMaster) {
        region->PrintBands(engine, this, location);
    } else {
        region->FCurrentLoc = plMaster;
        // The qualified call prints this band's own contents; the override would start the whole
        // body again.
        TVeroBand::PrintAll(engine);
        if (FLowest > region->GetCursor()) region->SetCursor(FLowest);
        // Position compares the next cursor with this value to see whether anything printed under
        // the strip, so it is taken after the drop to the lowest column.
        FRowEnd = region->GetCursor();
        region->FFirstBandOnPage = false;
    }
    if (!region->FNewPageRequested) return true;
    SetBreakLoc(location);
    return false;
}

bool TVeroIterateBand::PrintRow(TBaseReport* engine) {
    for (TBandPrintLoc location : {plRowHeader, plMaster, plDetail, plRowFooter})
        if (!PrintLocation(engine, location)) return false;
    return true;
}

// Runs a piece of printing only to learn whether it finishes without a page break, then puts back
// the data position, cursor, column state, child bands and page flags. FFirstBandOnPage is not
// among them, because both callers start a trial only when it is already false.
template <class F>
bool TVeroIterateBand::Trial(F&& run) {
    TVeroRegion* region = Region();
    const double cursor = region->GetCursor();
    const int rowsLeft = FRowsLeft;
    const bool newData = FNewData;
    const int column = FColumn;
    const double startCursor = FStartCursor, rowEnd = FRowEnd, lowest = FLowest;
    const int startRegionColumn = FStartRegionColumn;
    // The trial prints other bands of the region too, so the state of each child band is taken,
    // not just of those this band controls.
    std::vector<std::pair<TVeroBand*, TTrialState>> bands;
    for (int i = 0; i < region->ChildCount(); ++i) {
        TVeroComponent* child = region->Child(i);
        if (child->InheritsFrom(TVeroBand::StaticClass())) {
            auto* band = static_cast<TVeroBand*>(child);
            bands.emplace_back(band, band->GetTrialState());
        }
    }
    const int occurrence = region->FOccurrence;
    TVeroBand* breakBand = region->FBreakBand;
    const TBandPrintLoc breakLoc = region->FBreakLoc;
    const bool newPage = region->FNewPageRequested, finished = region->FPageFinished;
    SaveState();
    bool ok = false;
    try {
        ok = run();
    } catch (...) {
        // RestoreState must match SaveState even on an exception, or the data view would stay in
        // its saving state.
        RestoreState();
        throw;
    }
    RestoreState();
    region->SetCursor(cursor);
    FRowsLeft = rowsLeft;
    FNewData = newData;
    FColumn = column;
    FStartCursor = startCursor;
    FRowEnd = rowEnd;
    FLowest = lowest;
    FStartRegionColumn = startRegionColumn;
    for (auto& [band, state] : bands) band->SetTrialState(state);
    region->FOccurrence = occurrence;
    region->FBreakBand = breakBand;
    region->FBreakLoc = breakLoc;
    // A failed trial has requested a new page. That request is withdrawn here, and the caller
    // decides whether to finish the page.
    region->FNewPageRequested = newPage;
    region->FPageFinished = finished;
    return ok;
}

// Only a row or body starting afresh is tried: one resumed after a break would, on a failed trial,
// finish a page that the waiting bands never break, or be pushed on page after page.
bool TVeroIterateBand::PrintRowKept(TBaseReport* engine) {
    TVeroRegion* region = Region();
    // While a trial is running, IsSaving is true and rows are printed plainly, so trials do not
    // nest. A row that already opens the page is not tried either, since moving it on would give
    // it no more room.
    if (FKeepRowTogether && !IsSaving() && !region->FFirstBandOnPage && region->FOccurrence == poFirst) {
        if (!Trial([&] { return PrintRow(engine); })) region->FinishPage();
    }
    return PrintRow(engine);
}

// Prints the body from the current occurrence and returns false if a page break interrupts it. A
// count above 0 stops after that many rows, and 0 means the whole body. The set-up comes before
// Trial takes its snapshot, so a trial is followed by a real pass that sets up the rows again.
bool TVeroIterateBand::PrintBody(TBaseReport* engine, int count, bool trial) {
    TVeroRegion* region = Region();
    if (region->FOccurrence == poFirst) {
        FColumn = 0;
        for (int i = 0; i < region->ChildCount(); ++i) {
            TVeroComponent* child = region->Child(i);
            if (child->InheritsFrom(TVeroBand::StaticClass()) &&
                static_cast<TVeroBand*>(child)->GetControllerBand() == this)
                static_cast<TVeroBand*>(child)->ResetBand();
        }
        if (FInitToFirst) {
            FirstRow();
        } else {
            CurrentRow();
        }
        // Zero stands for no limit, as the loop counts down only from a positive value.
        FRowsLeft = FMaxRows;
        if (!EndOfData()) FNewData = true;
    } else if (region->FOccurrence == poNewPage) {
        // The saved strip start belongs to the page just left, so the next row must begin in
        // column 1.
        FColumn = 0;
    }
    const auto body = [&]() -> bool {
        // Without rows, not even the header and footer are printed. A pending break is the
        // exception: the body may have broken in its footer after the last row, and that footer
        // still has to come out.
        if (EndOfData() && !region->BreakPending()) return true;
        if (!PrintLocation(engine, plBodyHeader)) return false;
        while (!EndOfData()) {
            if (!PrintLocation(engine, plGroupHeader)) return false;
            if (!PrintRowKept(engine)) return false;
            // Enough rows have fitted, so the trial ends before any group footer or further row
            // can make it fail.
            if (count > 0 && --count == 0) return true;
            if (!PrintLocation(engine, plGroupFooter)) return false;
            // With a limit of 3 the counter goes 3, 2, 1, 0 and the loop ends after the third row.
            // Leaving before NextRow keeps that row current while the body footer prints.
            if (FRowsLeft > 0 && --FRowsLeft == 0) break;
            NextRow();
            if (!EndOfData()) FNewData = true;
        }
        return PrintLocation(engine, plBodyFooter);
    };
    if (!trial) return body();
    return Trial(body);
}

// Tries the body before printing it for real. Keeping the whole body together takes precedence;
// otherwise OrphanRows of 2 asks that the header and the first two rows fit. If the trial fails,
// the page is finished first, and the real pass follows in both cases.
void TVeroIterateBand::PrintBodyKept(TBaseReport* engine) {
    TVeroRegion* region = Region();
    const bool mayTry = !IsSaving() && !region->FFirstBandOnPage && region->FOccurrence == poFirst;
    bool fits = true;
    if (FKeepBodyTogether && mayTry) {
        fits = PrintBody(engine, 0, true);
    } else if (FOrphanRows > 0 && mayTry) {
        fits = PrintBody(engine, FOrphanRows, true);
    }
    if (!fits) region->FinishPage();
    PrintBody(engine, 0, false);
}

void TVeroIterateBand::PrintAll(TBaseReport* engine) {
    TVeroRegion* region = Region();
    BeforePrint();
    try {
        // When a break is pending, only a band whose own body was interrupted may continue.
        // FInProgress therefore stays set while a new page is requested and is cleared once the
        // body is complete.
        if (region != nullptr && IsVisible() && (!region->BreakPending() || FInProgress)) {
            FInProgress = true;
            PrintBodyKept(engine);
            if (!region->FNewPageRequested) FInProgress = false;
        }
    } catch (...) {
        AfterPrint();
        throw;
    }
    AfterPrint();
}

// ---- data band ----

void TVeroDataBand::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataBand> d(table);
    d.Object("DataView", &TVeroDataBand::GetDataView, &TVeroDataBand::SetDataView);
    d.Object("MasterDataView", &TVeroDataBand::GetMasterDataView, &TVeroDataBand::SetMasterDataView);
    d.String("MasterKey", &TVeroDataBand::GetMasterKey, &TVeroDataBand::SetMasterKey);
    d.String("DetailKey", &TVeroDataBand::GetDetailKey, &TVeroDataBand::SetDetailKey);
    d.String("SortKey", &TVeroDataBand::GetSortKey, &TVeroDataBand::SetSortKey);
}

// The view is referenced, not owned. The free notification moves along with the reference, so that
// Notification can clear it if the view is destroyed first.
void TVeroDataBand::SetDataView(TVeroBaseDataView* value) {
    if (value == FDataView) return;
    if (FDataView != nullptr) FDataView->RemoveFreeNotification(this);
    FDataView = value;
    if (FDataView != nullptr) FDataView->FreeNotification(this);
}

void TVeroDataBand::SetMasterDataView(TVeroBaseDataView* value) {
    if (value == FMasterDataView) return;
    if (FMasterDataView != nullptr) FMasterDataView->RemoveFreeNotification(this);
    FMasterDataView = value;
    if (FMasterDataView != nullptr) FMasterDataView->FreeNotification(this);
}

void TVeroDataBand::Notification(TComponent* component, TOperation operation) {
    TVeroIterateBand::Notification(component, operation);
    if (operation != opRemove) return;
    // Two separate tests, because one view may serve as both data and master view.
    if (component == FDataView) FDataView = nullptr;
    if (component == FMasterDataView) FMasterDataView = nullptr;
}

void TVeroDataBand::FirstRow() { VeroSetupDataView(FDataView, FSortKey, FMasterDataView, FMasterKey, FDetailKey); }

void TVeroDataBand::NextRow() {
    if (FDataView != nullptr) FDataView->Next();
}

void TVeroDataBand::CurrentRow() {
    if (FDataView != nullptr) FDataView->GetCurrentRow();
}

// A band without a view counts as having no rows, so its body stays empty.
bool TVeroDataBand::EndOfData() { return FDataView == nullptr || FDataView->Eof(); }

bool TVeroDataBand::RowsLeft(int count) { return FDataView == nullptr || FDataView->CheckRowsLeft(count); }

// Saves the view's position along with the band's state, which lets a trial call NextRow freely.
void TVeroDataBand::SaveState() {
    TVeroIterateBand::SaveState();
    if (FDataView != nullptr) FDataView->SaveState();
}

void TVeroDataBand::RestoreState() {
    TVeroIterateBand::RestoreState();
    if (FDataView != nullptr) FDataView->RestoreState();
}

// A view already saving for another band counts as well, so bands sharing it do not start a trial
// inside a trial.
bool TVeroDataBand::IsSaving() const {
    return TVeroIterateBand::IsSaving() || (FDataView != nullptr && FDataView->Saving());
}

// ---- data cycle ----

void TVeroDataCycle::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataCycle> d(table);
    d.Object("DataView", &TVeroDataCycle::GetDataView, &TVeroDataCycle::SetDataView);
    d.Object("MasterDataView", &TVeroDataCycle::GetMasterDataView, &TVeroDataCycle::SetMasterDataView);
    d.String("MasterKey", &TVeroDataCycle::GetMasterKey, &TVeroDataCycle::SetMasterKey);
    d.String("DetailKey", &TVeroDataCycle::GetDetailKey, &TVeroDataCycle::SetDetailKey);
    d.String("SortKey", &TVeroDataCycle::GetSortKey, &TVeroDataCycle::SetSortKey);
    d.Bool("InitToFirst", &TVeroDataCycle::GetInitToFirst, &TVeroDataCycle::SetInitToFirst).Default(true);
    d.Integer("MaxRows", &TVeroDataCycle::GetMaxRows, &TVeroDataCycle::SetMaxRows).Default(0);
}

void TVeroDataCycle::SetDataView(TVeroBaseDataView* value) {
    if (value == FDataView) return;
    if (FDataView != nullptr) FDataView->RemoveFreeNotification(this);
    FDataView = value;
    if (FDataView != nullptr) FDataView->FreeNotification(this);
}

void TVeroDataCycle::SetMasterDataView(TVeroBaseDataView* value) {
    if (value == FMasterDataView) return;
    if (FMasterDataView != nullptr) FMasterDataView->RemoveFreeNotification(this);
    FMasterDataView = value;
    if (FMasterDataView != nullptr) FMasterDataView->FreeNotification(this);
}

void TVeroDataCycle::Notification(TComponent* component, TOperation operation) {
    TVeroComponent::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FDataView) FDataView = nullptr;
    if (component == FMasterDataView) FMasterDataView = nullptr;
}

// Without a data view the cycle starts inactive, and IsFinished is true from the outset.
void TVeroDataCycle::BeforeReport() {
    FCount = 0;
    FActive = FDataView != nullptr;
    TVeroComponent::BeforeReport();
}

bool TVeroDataCycle::IsFinished() const {
    if (!FActive) return true;
    if (FDataView == nullptr) return false;
    return FDataView->Eof();
}

// Moves to the next row and restarts the page for it. The first call sets up the view or takes its
// current row; only later calls advance, so the first row is not skipped.
void TVeroDataCycle::Print(TBaseReport*) {
    if (!IsVisible() || !FActive || FDataView == nullptr) return;
    if (FCount > 0) {
        FDataView->Next();
    } else if (FInitToFirst) {
        VeroSetupDataView(FDataView, FSortKey, FMasterDataView, FMasterKey, FDetailKey);
    } else {
        FDataView->GetCurrentRow();
    }
    if (GetPage() != nullptr) GetPage()->Restart();
    ++FCount;
    // Decides in advance whether another round follows, while the page for the present row is
    // still to be printed. FCount already includes this row: with MaxRows of 3, the third call
    // compares 3 > 3 and ends the cycle. Zero means no limit.
    FActive = FDataView->HasNextRow() && (FMaxRows == 0 || FMaxRows > FCount);
    VeroNoteProgress(this);
}
