// Regions and bands: the region's column and cursor model, the band search and the band print step.
#include "report/model/VrCsDataBand.h"

#include "platform/rtl/PropInfo.h"
#include "report/model/VrData.h"
#include "report/model/VrDefine.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/model/VrUtils.h"
#include "report/output/VpBase.h"

namespace {
// Differences below this are taken as equal when fitting bands.
constexpr double kFitTolerance = 0.0001;
// The names follow the order of TBandPrintLoc, since bit n of a location set stands for name n;
// both published location sets share the list.
#define kLocNames                                                                                               \
    {                                                                                                           \
        "plBodyHeader", "plGroupHeader", "plRowHeader", "plMaster", "plDetail", "plRowFooter", "plGroupFooter", \
            "plBodyFooter"                                                                                      \
    }
}  // namespace

// Copies the two sets into another band style, which is how SetBandStyle takes over values without
// taking the object. Any other destination, null included, goes to the inherited method.
void TVeroBandStyle::AssignTo(TPersistent* dest) {
    if (dest != nullptr && dest->InheritsFrom(TVeroBandStyle::StaticClass())) {
        auto* style = static_cast<TVeroBandStyle*>(dest);
        style->FPrintLoc = FPrintLoc;
        style->FPrintOcc = FPrintOcc;
        return;
    }
    TPersistent::AssignTo(dest);
}

void TVeroBandStyle::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroBandStyle> d(table);
    d.Set("PrintLoc", &TVeroBandStyle::GetPrintLoc, &TVeroBandStyle::SetPrintLoc, kLocNames).Default(0);
    // The default equals the field's initial value, bit 0 (poFirst). A band with this default is
    // left out while the region is in a poNewPage or poNewColumn pass.
    d.Set("PrintOcc", &TVeroBandStyle::GetPrintOcc, &TVeroBandStyle::SetPrintOcc,
          {"poFirst", "poNewPage", "poNewColumn"})
        .Default(BandSetBit(poFirst));
}

// ---- region ----

void TVeroRegion::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroRegion> d(table);
    d.Integer("Columns", &TVeroRegion::GetColumns, &TVeroRegion::SetColumns).Default(1);
    d.Float("ColumnSpacing", &TVeroRegion::GetColumnSpacing, &TVeroRegion::SetColumnSpacing);
}

bool TVeroRegion::AcceptsChild(TClass cls) const {
    return cls != nullptr && cls->InheritsFrom(TVeroBand::StaticClass());
}

TVeroRegion::TVeroRegion(TComponent* AOwner) : TVeroContainerControl(AOwner) { SetFlag(vcfAcceptsChildren, true); }

// The spacing lies only between columns. Width 8 with 3 columns and spacing 0.25 gives (8 - 0.5) /
// 3 = 2.5. SetColumns refuses values below 1, so the divisor is at least 1.
double TVeroRegion::ColumnWidth() const { return (GetWidth() - (FColumns - 1) * FColumnSpacing) / FColumns; }

// Columns count from 1, so the first has offset 0. With column width 2.5 and spacing 0.25, column
// 3 starts at 2 * 2.75 = 5.5.
double TVeroRegion::ColumnOffset() const { return (ColumnWidth() + FColumnSpacing) * (FCurrentColumn - 1); }

// Drops the break state an earlier run may have left; a leftover FBreakBand would make the first
// page treat its bands as repeats after a break.
void TVeroRegion::BeforeReport() {
    FOccurrence = poFirst;
    FBreakBand = nullptr;
    FNewPageRequested = false;
    FPageFinished = false;
    TVeroContainerControl::BeforeReport();
}

TVeroBand* TVeroRegion::FindFirstBand(TVeroBand* controller, TBandPrintLoc location) {
    FSearch = TBandSearchRec{-1, controller, location};
    return FindNextBand();
}

// Continues after FSearch.Index, so a nested search has to put FSearch back before the outer one
// goes on. Top-level bands match whatever their PrintLoc is; controlled bands need the location's
// bit.
TVeroBand* TVeroRegion::FindNextBand() {
    const int count = ChildCount();
    for (int i = FSearch.Index + 1; i < count; ++i) {
        TVeroComponent* child = Child(i);
        if (!child->InheritsFrom(TVeroBand::StaticClass())) continue;
        auto* band = static_cast<TVeroBand*>(child);
        if (band->GetControllerBand() != FSearch.Controller) continue;
        if (FSearch.Controller == nullptr || InBandSet(band->GetBandStyle()->GetPrintLoc(), FSearch.Location)) {
            FSearch.Index = i;
            return band;
        }
    }
    // Parks the search at the end, so a further call finds nothing more.
    FSearch.Index = count;
    return nullptr;
}

void TVeroRegion::PrintBands(TBaseReport* engine, TVeroBand* controller, TBandPrintLoc location) {
    FCurrentLoc = location;
    for (TVeroBand* band = FindFirstBand(controller, location); band != nullptr; band = FindNextBand()) {
        // A band may print further bands (an iterate band its own), so the search is kept aside.
        FSearchStack.push_back(FSearch);
        if (controller == nullptr) FCurrentLoc = plDetail;
        band->PrintAll(engine);
        // The location is put back along with the search, because bands printed in between may
        // have changed both. This comes before the break test, so leaving the loop early keeps the
        // stack balanced.
        FSearch = FSearchStack.back();
        FSearchStack.pop_back();
        FCurrentLoc = location;
        FFirstBandOnPage = false;
        if (FNewPageRequested) break;
    }
}

// Fills the columns from left to right and moves on only when a band asks for a break. FOccurrence
// and FBreakBand outlive the call: the next page reads them to tell repeated bands from the one
// that resumes.
void TVeroRegion::PrintAll(TBaseReport* engine) {
    BeforePrint();
    if (IsVisible()) {
        FFirstBandOnPage = true;
        for (int i = 0; i < ChildCount(); ++i) {
            TVeroComponent* child = Child(i);
            if (child->InheritsFrom(TVeroBand::StaticClass())) static_cast<TVeroBand*>(child)->ClearPrinted();
            if (child->InheritsFrom(TVeroIterateBand::StaticClass()))
                static_cast<TVeroIterateBand*>(child)->ClearColumns();
        }
        for (int column = 1; column <= FColumns; ++column) {
            FCurrentColumn = column;
            // Only the request is cleared for the new column. FBreakBand stays set, so bands ahead
            // of it are held to the reprint rules until it gets its turn.
            FNewPageRequested = false;
            FCursor = 0;
            PrintBands(engine, nullptr, plDetail);
            // Without a request all bands have had their turn, and the remaining columns stay
            // unused.
            if (!FNewPageRequested) break;
            if (column == FColumns) {
                // No column is left, so the break becomes a page break. FBreakBand is still set,
                // which makes IsFinished() false and brings the page round again.
                FOccurrence = poNewPage;
                break;
            }
            FOccurrence = poNewColumn;
            // The next column starts empty: every band may print there again.
            for (int i = 0; i < ChildCount(); ++i) {
                TVeroComponent* child = Child(i);
                if (child->InheritsFrom(TVeroBand::StaticClass())) static_cast<TVeroBand*>(child)->ClearPrinted();
            }
        }
    }
    FCurrentColumn = 1;
    AfterPrint();
}

bool TVeroRegion::IsFinished() const { return FBreakBand == nullptr; }

// Also ends a pending FinishPage, since the request now carries out that break.
void TVeroRegion::RequestNewPage(TVeroBand* band) {
    FBreakBand = band;
    FNewPageRequested = true;
    FPageFinished = false;
}

// Ends the page without naming a break band. The next band that passes its group and occurrence
// tests turns this into a real request; if none follows, IsFinished() stays true and no further
// page is asked for.
void TVeroRegion::FinishPage() {
    FBreakBand = nullptr;
    FNewPageRequested = false;
    FPageFinished = true;
}

// ---- band ----

TVeroBand::TVeroBand(TComponent* AOwner) : TVeroContainerControl(AOwner), FBandStyle(new TVeroBandStyle) {
    SetFlag(vcfAcceptsChildren, true);
    SetHeight(0.2);
}

TVeroBand::~TVeroBand() = default;

void TVeroBand::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroBand> d(table);
    d.Object("ControllerBand", &TVeroBand::GetControllerBand, &TVeroBand::SetControllerBand);
    d.Object("BandStyle", &TVeroBand::GetBandStyle, &TVeroBand::SetBandStyle);
    d.Enum("PositionMode", &TVeroBand::GetPositionMode, &TVeroBand::SetPositionMode,
           {"pmOffset", "pmOverlay", "pmAbsolute"})
        .Default(pmOffset);
    d.Float("PositionValue", &TVeroBand::GetPositionValue, &TVeroBand::SetPositionValue);
    d.Object("GroupDataView", &TVeroBand::GetGroupDataView, &TVeroBand::SetGroupDataView);
    d.String("GroupKey", &TVeroBand::GetGroupKey, &TVeroBand::SetGroupKey);
    d.Set("ReprintLocs", &TVeroBand::GetReprintLocs, &TVeroBand::SetReprintLocs, kLocNames).Default(0xFF);
    d.Bool("StartNewPage", &TVeroBand::GetStartNewPage, &TVeroBand::SetStartNewPage).Default(false);
    d.Bool("FinishNewPage", &TVeroBand::GetFinishNewPage, &TVeroBand::SetFinishNewPage).Default(false);
    d.Bool("AllowSplit", &TVeroBand::GetAllowSplit, &TVeroBand::SetAllowSplit).Default(false);
    d.Float("MinHeightLeft", &TVeroBand::GetMinHeightLeft, &TVeroBand::SetMinHeightLeft);
    d.Bool("DesignerHide", &TVeroBand::GetDesignerHide, &TVeroBand::SetDesignerHide).Default(false);
    d.Object("OnGetGroup", &TVeroBand::GetOnGetGroup, &TVeroBand::SetOnGetGroup);
}

// Registers for the view's removal, so that Notification can clear the pointer before it dangles.
// The old view is released first.
void TVeroBand::SetGroupDataView(TVeroBaseDataView* value) {
    if (value == FGroupDataView) return;
    if (FGroupDataView != nullptr) FGroupDataView->RemoveFreeNotification(this);
    FGroupDataView = value;
    if (FGroupDataView != nullptr) FGroupDataView->FreeNotification(this);
}

void TVeroBand::Notification(TComponent* component, TOperation operation) {
    TVeroContainerControl::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FGroupDataView) FGroupDataView = nullptr;
    if (component == FControllerBand) FControllerBand = nullptr;
}

// Splits the key at '+' and appends '|' and a value for each piece. "A+V.B" reads A from
// GroupDataView and B from the project's view V; values 1 and x give "|1|x|". A piece without a
// view adds nothing.
AnsiString TVeroBand::GroupValue() {
    AnsiString result;
    size_t start = 0;
    while (start <= FGroupKey.size() && !FGroupKey.empty()) {
        size_t end = FGroupKey.find('+', start);
        if (end == AnsiString::npos) end = FGroupKey.size();
        const AnsiString piece = FGroupKey.substr(start, end - start);
        start = end + 1;
        TVeroBaseDataView* view = FGroupDataView;
        AnsiString field = piece;
        const size_t dot = piece.find('.');
        if (dot != AnsiString::npos) {
            TVeroComponent* named =
                GetProject() != nullptr ? GetProject()->FindVeroComponent(piece.substr(0, dot)) : nullptr;
            view = named != nullptr && named->InheritsFrom(TVeroBaseDataView::StaticClass())
                       ? static_cast<TVeroBaseDataView*>(named)
                       : nullptr;
            field = piece.substr(dot + 1);
        }
        if (view == nullptr) continue;
        if (view->Eof()) {
            // The literal is split because a hex escape takes in all hex digits that follow: in
            // one piece, the E of EOF would become part of the escape.
            result +=
                "|\x1a"
                "EOF\x1a";
        } else {
            TVeroDataField* f = view->FieldByName(field);
            result += f != nullptr ? '|' + f->AsString() : AnsiString("|(invalid)");
        }
        if (end == FGroupKey.size()) break;
    }
    result += "|";
    if (TVeroStringEvent* event = FOnGetGroup.get()) {
        // The event sees the value without its outer bars: "|1|x|" becomes "1|x". For "|" alone
        // the count wraps round to the largest size_t, and substr at the end of the string gives
        // an empty value.
        event->Value = result.substr(1, result.size() - 2);
        event->Execute();
        // The event answers "\xff" to give no group value. The empty result differs from a group
        // whose value is empty, which comes back as "||".
        if (event->Value == "\xff") return AnsiString();
        return "|" + event->Value + "|";
    }
    return result;
}

// Only GroupDataView is moved ahead, and it is put back even when reading throws, so the caller
// stays on its row. Without that view the result is the current value.
AnsiString TVeroBand::NextGroupValue() {
    if (FGroupDataView == nullptr) return GroupValue();
    FGroupDataView->Peek(1);
    AnsiString value;
    try {
        value = GroupValue();
    } catch (...) {
        FGroupDataView->Unpeek();
        throw;
    }
    FGroupDataView->Unpeek();
    return value;
}

// Copies into the band's own style, so the caller keeps its object; null changes nothing.
void TVeroBand::SetBandStyle(TVeroBandStyle* value) {
    if (value != nullptr) FBandStyle->Assign(value);
}

TVeroRegion* TVeroBand::Region() const {
    TVeroComponent* parent = GetParent();
    if (parent != nullptr && parent->InheritsFrom(TVeroRegion::StaticClass())) return static_cast<TVeroRegion*>(parent);
    return nullptr;
}

// A band sits at the left edge of its column, so the requested value is dropped; PageLeft adds the
// column's offset.
void TVeroBand::SetLeft(TVeroUnits value) {
    (void)value;
    TVeroContainerControl::SetLeft(0.0);
}

double TVeroBand::PageLeft() const {
    TVeroRegion* region = Region();
    return TVeroContainerControl::PageLeft() + (region != nullptr ? region->ColumnOffset() : 0.0);
}

// Refuses the band itself and bands of another parent by keeping the old controller. The parent
// therefore has to be set before the controller.
void TVeroBand::SetControllerBand(TVeroBand* value) {
    if (value != nullptr && (value == this || value->GetParent() != GetParent())) return;
    FControllerBand = value;
}

// Calls do not nest: a second SaveState before RestoreState raises an error.
void TVeroBand::SaveState() {
    if (FSaving) RaiseVeroError("SaveState called while already saving.");
    FSaving = true;
}

void TVeroBand::RestoreState() {
    if (!FSaving) RaiseVeroError("RestoreState called while not saving.");
    FSaving = false;
}

// Follows the controller chain upwards, so a trial run of an iterate band also keeps the bands it
// controls from drawing.
bool TVeroBand::IsSaving() const { return FSaving || (FControllerBand != nullptr && FControllerBand->IsSaving()); }

void TVeroBand::BeforeReport() {
    FLastGroupValue.clear();
    FPrinted = false;
    FSplitting = false;
    TVeroContainerControl::BeforeReport();
}

// FDrawing is set only while PrintAll draws the content. PrintAll's own calls come outside that
// span and pass through.
void TVeroBand::BeforePrint() {
    if (!FDrawing) TVeroContainerControl::BeforePrint();
}

void TVeroBand::AfterPrint() {
    if (!FDrawing) TVeroContainerControl::AfterPrint();
}

double TVeroBand::PrintWidth() const {
    TVeroRegion* region = Region();
    return region != nullptr ? region->ColumnWidth() : GetWidth();
}

// pmOffset and pmOverlay both start at the cursor plus the position value; they differ in
// PrintAll, where only pmOffset moves the cursor on.
void TVeroBand::Position() {
    TVeroRegion* region = Region();
    const double cursor = region != nullptr ? region->GetCursor() : 0.0;
    SetTop(FPositionMode == pmAbsolute ? FPositionValue : cursor + FPositionValue);
}

// Decides whether the band has its turn, fits it into the column, draws it and moves the cursor.
// IsVisible is asked after BeforePrint, so a change made there counts.
void TVeroBand::PrintAll(TBaseReport* engine) {
    TVeroRegion* region = Region();
    BeforePrint();
    if (region == nullptr || !IsVisible()) {
        AfterPrint();
        return;
    }
    // The steps are a lambda so that each early return still reaches the AfterPrint below.
    const auto body = [&] {
        // Break bookkeeping: the band that asked for the break ends it when it comes round again.
        if (region->FBreakBand == nullptr) {
            // Follows the location while no break is pending and then stands still, which lets the
            // break band be recognised at the same location later.
            region->FBreakLoc = region->FCurrentLoc;
        } else if (region->FBreakBand == this && region->FCurrentLoc == region->FBreakLoc) {
            // From here on the run is normal again, and the bands that follow print as first
            // occurrences.
            region->FOccurrence = poFirst;
            region->FBreakBand = nullptr;
            region->FNewPageRequested = false;
        }

        const TBandPrintLoc loc = region->FCurrentLoc;
        const bool groupLoc = loc == plGroupHeader || loc == plGroupFooter;
        AnsiString value;
        // Group changes count only in normal running; a repeat after a break leaves `value` empty.
        // A header compares the current row with the last group, a footer the next row. For rows
        // A, A, B the footer stays out after the first row and prints after the second, when "|B|"
        // meets "|A|".
        if (groupLoc && region->FOccurrence == poFirst) {
            bool footerStart = false;
            if (loc == plGroupHeader) {
                value = GroupValue();
            } else {
                if (FLastGroupValue.empty()) {
                    FLastGroupValue = GroupValue();
                    footerStart = true;
                }
                value = NextGroupValue();
            }
            if (value == FLastGroupValue) return;
            if (footerStart && FLastGroupValue.empty()) {
                FLastGroupValue = value;
                return;
            }
        }

        if (!InBandSet(FBandStyle->GetPrintOcc(), region->FOccurrence)) return;

        // Repeats depend on where the iterate band broke. For a break at plDetail (bit 4, 0x10), a
        // controlled band with ReprintLocs 0x0F is skipped and one with 0xFF may print. Plain
        // top-level bands are not repeated.
        if (region->BreakPending()) {
            if (FControllerBand == nullptr) {
                if (!IsIterate() || !InBandSet(FReprintLocs, FBreakLoc)) return;
            } else if (!InBandSet(FReprintLocs, FControllerBand->GetBreakLoc())) {
                return;
            }
        }

        // FPrinted is cleared for each column, so StartNewPage does not act on the band's first
        // print there; otherwise the band would ask for a break again after every break.
        if (region->FPageFinished || (FStartNewPage && FPrinted)) {
            region->RequestNewPage(this);
            return;
        }

        // An empty column can never offer more room, so a band that does not fit there prints what
        // fits instead of asking for one new page after another.
        const bool columnEmpty = region->GetCursor() < kFitTolerance;
        RestoreAdjusted();
        // A band resuming after a split keeps its place in the content; restarting would print the
        // first part again.
        if (!FSplitting) Restart();
        double height = HeightNeeded();
        SetWidth(PrintWidth());
        Position();
        const double left = region->HeightLeft();
        // With 1.0 left, height 0.95 and position value 0.1 overrun by 0.05, so the band does not
        // fit; an overrun below kFitTolerance is let through.
        const bool fits = FPositionMode == pmAbsolute || !(height + FPositionValue - left >= kFitTolerance);
        if (FMinHeightLeft - left >= kFitTolerance && !columnEmpty) {
            region->RequestNewPage(this);
            return;
        }
        // Cleared only after the MinHeightLeft test, so a band sent on by that test still resumes
        // its split in the next column.
        FSplitting = false;
        if (!fits) {
            const bool roomForDesign = !(AdjHeight() - left >= kFitTolerance);
            // A split needs room for AdjHeight(), plus either AllowSplit or a first print in this
            // column. An empty column overrides both conditions.
            if (((FAllowSplit || !FPrinted) && roomForDesign) || columnEmpty) {
                FSplitting = true;
                // The part takes what remains below the offset: 3 left with position value 0.5
                // gives 2.5.
                height = left - (FPositionMode == pmAbsolute ? 0.0 : FPositionValue);
                if (height < 0) height = 0;
            } else {
                region->RequestNewPage(this);
                return;
            }
        }

        SetHeight(height);
        FPrinted = true;
        // A trial run skips the drawing but still changes FPrinted, the cursor and the last group
        // value; GetTrialState and SetTrialState exist to keep the band's share of these.
        if (!IsSaving()) {
            BeforeOutput();
            FDrawing = true;
            TVeroContainerControl::PrintAll(engine);
            FDrawing = false;
            if (height >= kFitTolerance) engine->NewLine();
            VeroNoteProgress(region);
        }
        // With the cursor at 2, position value 0.25 and height 1, the top is 2.25 and the cursor
        // moves to 3.25.
        if (FPositionMode == pmOffset) region->SetCursor(GetTop() + height);
        if (groupLoc && !value.empty()) FLastGroupValue = value;
        // FSplitting stays true across the break, and RestartDone waits until the last part has
        // printed.
        if (FSplitting && !IsFinished()) {
            region->RequestNewPage(this);
            return;
        }
        FSplitting = false;
        RestartDone();
        if (FFinishNewPage) region->FinishPage();
    };
    // A throw while drawing the content must not leave the band drawing: its next print would skip
    // its own BeforePrint and AfterPrint.
    try {
        body();
    } catch (...) {
        // Must come before AfterPrint, which does nothing while FDrawing is set.
        FDrawing = false;
        AfterPrint();
        throw;
    }
    AfterPrint();
}
