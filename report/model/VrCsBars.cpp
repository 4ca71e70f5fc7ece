/*
 * Places bar codes in a report by pairing each control with a drawer object that measures and
 * draws the bars. Property setters write to the drawer and then call Invalidate, which fits the
 * drawer into the control's box and, when auto-sized, gives the control the drawer's width. Print
 * loads the field's value into the drawer, moves it to page coordinates, prints, and puts its
 * position back. The concrete classes choose the drawer, the starting size and a few extra
 * properties.
 */
#include "report/model/VrCsBars.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/PropInfo.h"
#include "report/model/VrData.h"
#include "report/model/VrDataExpr.h"
#include "report/model/VrUtils.h"
#include "report/output/VpBase.h"

namespace {
const std::initializer_list<const char*> kJustifyNames = {"pjCenter", "pjLeft", "pjRight", "pjBlock"};

// Puts the drawer's anchor and top back when printing is over, also after an error.
struct TBarsPlacement {
    TVPBarsBase& Bars;
    double Left, Top;
    TPrintJustify Justify;
    explicit TBarsPlacement(TVPBarsBase& bars)
        : Bars(bars), Left(bars.GetLeft()), Top(bars.GetTop()), Justify(bars.GetBarCodeJustify()) {}
    // Runs on each way out of Print, so the drawer does not keep the engine's pointer or the page
    // coordinates used for printing. The text is not covered; AfterReport puts that back.
    ~TBarsPlacement() {
        Bars.SetBaseReport(nullptr);
        Bars.SetBarCodeJustify(Justify);
        Bars.SetLeft(Left);
        Bars.SetTop(Top);
    }
};
}  // namespace

// ---- TVeroBaseBarCode ----

TVeroBaseBarCode::TVeroBaseBarCode(TComponent* AOwner, std::unique_ptr<TVPBarsBase> bars)
    : TVeroControl(AOwner), FBars(std::move(bars)), FFont(std::make_unique<TVeroFont>()) {
    FFont->SetName("Arial");
    // The drawer starts out left-justified and unrotated, so its Left and the control's Left mean
    // the same edge.
    FBars->SetBarCodeJustify(pjLeft);
    FBars->SetTextJustify(pjLeft);
    FBars->SetBarCodeRotation(Rot0);
}

TVeroBaseBarCode::~TVeroBaseBarCode() = default;

void TVeroBaseBarCode::StartSize(double height, double width) {
    // Auto-size goes on first, so the width passed below is not kept: SetWidth then takes the
    // drawer's own width.
    SetAutoSize(true);
    SetHeight(height);
    SetWidth(width);
}

void TVeroBaseBarCode::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroBaseBarCode> d(table);
    using B = TVeroBaseBarCode;
    d.String("DataField", &B::GetDataField, &B::SetDataField);
    d.Object("DataView", &B::GetDataView, &B::SetDataView);
    d.Bool("AutoSize", &B::GetAutoSize, &B::SetAutoSize).Default(true);
    d.Enum("BarCodeJustify", &B::GetBarCodeJustify, &B::SetBarCodeJustify, kJustifyNames).NoDefault();
    d.Object("Font", &B::GetFontObject, &B::SetFontObject);
    d.Float("BarWidth", &B::GetBarWidth, &B::SetBarWidth);
    d.Float("BarHeight", &B::GetBarHeight, &B::SetBarHeight);
    d.Float("BarTop", &B::GetBarTop, &B::SetBarTop);
    d.Enum("TextJustify", &B::GetTextJustify, &B::SetTextJustify, kJustifyNames).Default(pjLeft);
    d.Bool("UseChecksum", &B::GetUseChecksum, &B::SetUseChecksum).Default(false);
    d.Float("WideFactor", &B::GetWideFactor, &B::SetWideFactor);
    d.Bool("PrintReadable", &B::GetPrintReadable, &B::SetPrintReadable).Default(true);
    d.Bool("PrintChecksum", &B::GetPrintChecksum, &B::SetPrintChecksum).Default(false);
    d.Bool("PrintTop", &B::GetPrintTop, &B::SetPrintTop).Default(false);
    d.Enum("BarCodeRotation", &B::GetBarCodeRotation, &B::SetBarCodeRotation, {"Rot0", "Rot90", "Rot180", "Rot270"})
        .Default(Rot0);
    d.String("Text", &B::GetText, &B::SetText);
    // One position per justification, so that loading places the bar code by its anchor.
    auto justified = [](bool (*test)(TPrintJustify)) {
        return [test](const TObject* o) { return test(static_cast<const B*>(o)->GetBarCodeJustify()); };
    };
    // The three tests exclude each other, so one of Left, Center and Right is written. Block
    // counts as left here, as it does in the switches that place the drawer.
    d.Float("Left", &B::GetLeft, &B::SetLeft).Stored(justified([](TPrintJustify j) {
        return j == pjLeft || j == pjBlock;
    }));
    d.Float("Center", &B::GetCenter, &B::SetCenter).Stored(justified([](TPrintJustify j) { return j == pjCenter; }));
    d.Float("Right", &B::GetRightEdge, &B::SetRightEdge).Stored(justified([](TPrintJustify j) {
        return j == pjRight;
    }));
}

void TVeroBaseBarCode::SetText(const AnsiString& value) {
    // The drawer gets the text first, as its width can depend on it; Invalidate then carries a new
    // width to the control.
    FBars->SetText(value);
    TVeroControl::SetText(value);
    Invalidate();
}

void TVeroBaseBarCode::Invalidate() {
    // Stops a call that comes back while the drawer is being moved, when its measures are only
    // half updated.
    if (FInvalidating) return;
    FInvalidating = true;
    const double left = TVeroControl::GetLeft(), right = left + GetWidth();
    switch (FBars->GetBarCodeJustify()) {
        case pjCenter: FBars->SetCenter((left + right) / 2); break;
        case pjRight: FBars->SetRight(right); break;
        default: FBars->SetLeft(left);
    }
    // The bar code ends at the control's bottom, its bars never reaching above the control's top.
    const double room = std::max(0.0, GetHeight() - FBars->GetReadableHeight());
    FBars->SetBarHeight(std::clamp(FBars->GetBarHeight(), 0.0, room));
    // Comes after the bar height, since where the drawer's top falls for a given bottom depends on
    // its height.
    FBars->SetBottom(GetBottom());
    const double width = FBars->GetWidth();
    // Cleared before the width is taken, because a real change of width comes back here through
    // Changed. That second pass moves a centred or right-justified drawer to the new edges and
    // ends once the widths agree.
    FInvalidating = false;
    // Auto-sized, the control takes the drawer's width exactly (a change within the tolerance quietly), so that the
    // width read back is the drawer's whatever width was stored. A width that is no number is left alone: it would
    // never compare equal, and every change invalidates again.
    if (FAutoSize && width != GetWidth() && std::isfinite(width)) TVeroControl::SetWidth(width);
}

void TVeroBaseBarCode::SetLeft(TVeroUnits value) {
    const TPrintJustify justify = FBars->GetBarCodeJustify();
    // The justification is left for the moment, so the value is taken as the left edge. Changed
    // may invalidate in that state, which is why Invalidate runs again once the real justification
    // is back.
    FBars->SetBarCodeJustify(pjLeft);
    FBars->SetLeft(value);
    TVeroControl::SetLeft(value);
    FBars->SetBarCodeJustify(justify);
    Invalidate();
}

void TVeroBaseBarCode::SetRightEdge(double value) {
    // While loading, the width may not be final, so the edge is kept for AfterLoad to apply again.
    if (IsStreamLoading()) FLoadedRight = value;
    FBars->SetRight(value);
    // Calls the base setter, since this class's SetLeft would place the drawer by its left edge.
    // An edge of 5 with width 2 gives Left 3.
    TVeroControl::SetLeft(value - GetWidth());
    Invalidate();
}

void TVeroBaseBarCode::SetCenter(TVeroUnits value) {
    if (IsStreamLoading()) FLoadedCenter = value;
    FBars->SetCenter(value);
    // Half the control's width is taken off the drawer's centre: centre 4 and width 3 give Left
    // 2.5.
    TVeroControl::SetLeft(FBars->GetCenter() - GetWidth() / 2);
    Invalidate();
}

void TVeroBaseBarCode::AfterLoad() {
    TVeroControl::AfterLoad();
    // Settles the final width before the stored anchor is applied. A Right of 5 read at width 0.5
    // had put Left at 4.5; with a final width of 2 it becomes 3.
    Invalidate();
    if (FLoadedCenter) SetCenter(*FLoadedCenter);
    if (FLoadedRight) SetRightEdge(*FLoadedRight);
    // Emptied so that a later call does not move the control back to the loaded position.
    FLoadedCenter.reset();
    FLoadedRight.reset();
}

void TVeroBaseBarCode::SetTop(TVeroUnits value) {
    FBars->SetTop(value);
    TVeroControl::SetTop(value);
    Invalidate();
}

void TVeroBaseBarCode::SetBarTop(TVeroUnits value) {
    FBars->SetBarTop(value);
    // The drawer works out its own top from that of the bars, and the control then follows the
    // drawer.
    SetTop(FBars->GetTop());
}

void TVeroBaseBarCode::SetBarCodeJustify(TPrintJustify value) {
    // The control's box stays put and only the drawer's anchor changes: Left 1 and width 2 give a
    // centre of 2 or a right edge of 3.
    const double x = GetLeft();
    FBars->SetBarCodeJustify(value);
    switch (value) {
        case pjCenter: FBars->SetCenter(x + GetWidth() / 2); break;
        case pjRight: FBars->SetRight(x + GetWidth()); break;
        default: FBars->SetLeft(x);
    }
    Invalidate();
}

// An auto-sized control ignores the value asked for, because its width belongs to the drawer.
void TVeroBaseBarCode::SetWidth(TVeroUnits value) { TVeroControl::SetWidth(FAutoSize ? FBars->GetWidth() : value); }

void TVeroBaseBarCode::SetHeight(TVeroUnits value) {
    // The height covers bars and readable text: 0.5 with text of 0.15 leaves bars of 0.35. Less
    // than the text needs gives bars of zero, and the control then takes the height the drawer
    // reports, not the one asked for.
    FBars->SetBarHeight(std::max(0.0, value - FBars->GetReadableHeight()));
    TVeroControl::SetHeight(FBars->GetHeight());
}

void TVeroBaseBarCode::SetAutoSize(bool value) {
    FAutoSize = value;
    // The drawer's size is taken when auto-size is switched off as well; from then on SetWidth
    // accepts other widths.
    TVeroControl::SetHeight(FBars->GetHeight());
    TVeroControl::SetWidth(FBars->GetWidth());
    Invalidate();
}

void TVeroBaseBarCode::SetBarWidth(TVeroUnits value) {
    FBars->SetBarWidth(value);
    Invalidate();
}

void TVeroBaseBarCode::SetBarHeight(TVeroUnits value) {
    // The control grows or shrinks with its bars, as when its height is set.
    SetHeight(value + FBars->GetReadableHeight());
    Invalidate();
}

void TVeroBaseBarCode::SetWideFactor(double value) {
    FBars->SetWideFactor(value);
    Invalidate();
}

void TVeroBaseBarCode::SetUseChecksum(bool value) {
    FBars->SetUseChecksum(value);
    Invalidate();
}

void TVeroBaseBarCode::SetFontObject(TVeroFont* value) {
    // Copies into the font this control owns, so pointers handed out earlier stay valid. Null and
    // the font itself are ignored.
    if (value != nullptr && value != FFont.get()) FFont->Assign(*value);
}

void TVeroBaseBarCode::SetDataView(TVeroBaseDataView* value) {
    if (value == FDataView) return;
    // The view is not owned. Notice of its end is asked for so that Notification can clear the
    // pointer, and the old view is released before the new one is taken.
    if (FDataView != nullptr) FDataView->RemoveFreeNotification(this);
    FDataView = value;
    if (FDataView != nullptr) FDataView->FreeNotification(this);
}

void TVeroBaseBarCode::Notification(TComponent* component, TOperation operation) {
    TVeroControl::Notification(component, operation);
    // The view is already going away, so the pointer is just cleared, without the release that
    // SetDataView would do.
    if (operation == opRemove && component == FDataView) FDataView = nullptr;
}

void TVeroBaseBarCode::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroControl::Changing(oldComponent, newComponent);
    if (oldComponent == nullptr || oldComponent != FDataView) return;
    // A replacement that is no data view leaves the bar code without one.
    SetDataView(newComponent != nullptr && newComponent->InheritsFrom(TVeroBaseDataView::StaticClass())
                    ? static_cast<TVeroBaseDataView*>(newComponent)
                    : nullptr);
}

void TVeroBaseBarCode::BeforeReport() {
    // Print puts field values into the drawer during the run; the text saved here goes back
    // through SetText in AfterReport, to both control and drawer.
    FSavedText = GetText();
    TVeroControl::BeforeReport();
}

void TVeroBaseBarCode::AfterReport() {
    SetText(FSavedText);
    TVeroControl::AfterReport();
}

void TVeroBaseBarCode::PlaceForPrint() {
    TVPBarsBase& bars = *FBars;
    const double pageLeft = PageLeft(), pageTop = PageTop(), width = GetWidth(), height = GetHeight();
    // The sign of the font size is dropped, so size 12 or -12 gives 0.2 before conversion.
    // Half-turn and 270-degree placing add this to the drawer's top.
    const double line = XI2U(std::fabs(double(FFont->GetSize())) / 60.0);
    // Read before the switch starts moving the drawer, since the difference between these two tops
    // is its offset inside the control.
    const double top = bars.GetTop(), controlTop = TVeroControl::GetTop();
    const TPrintJustify justify = bars.GetBarCodeJustify();
    // Sets the one of three positions that fits the justification; each rotation passes them
    // measured along its own reading direction.
    auto anchor = [&](double centre, double left, double right) {
        switch (justify) {
            case pjCenter: bars.SetCenter(centre); break;
            case pjRight: bars.SetRight(right); break;
            default: bars.SetLeft(left);
        }
    };
    switch (bars.GetBarCodeRotation()) {
        case Rot0:
            // The drawer keeps its offset from the control's left edge: control at 1, drawer at
            // 1.1 and page left 3 give 3.1. Other justifications in a fixed width are placed
            // afresh within the box.
            if (FAutoSize || justify == pjLeft || justify == pjBlock)
                bars.SetLeft(pageLeft + (bars.GetLeft() - TVeroControl::GetLeft()));
            else
                anchor(pageLeft + width / 2, pageLeft, pageLeft + width);
            bars.SetTop(top - controlTop + pageTop);
            break;
        case Rot90:
            // The code reads upwards, so positions start at the bottom edge and fall: page top 2,
            // height 3 and width 1 give left 5, centre 4.5, right 4. The axes are swapped, so the
            // drawer's top takes the horizontal position.
            anchor(height + pageTop - width / 2, height + pageTop, height + pageTop - width);
            bars.SetTop(top - controlTop + pageLeft);
            break;
        case Rot180:
            // Upside down, left and right change places: page left 1 and width 2 put the left
            // anchor at 3 and the right one at 1.
            anchor(pageLeft + width / 2, pageLeft + width, pageLeft);
            bars.SetTop(PageBottom() + line);
            break;
        case Rot270:
            // The code reads downwards from the page top: 2 with width 1 gives left 2, centre 2.5,
            // right 3.
            anchor(pageTop + width / 2, pageTop, pageTop + width);
            bars.SetTop(pageLeft + bars.GetBarHeight() + line);
            break;
    }
}

void TVeroBaseBarCode::Print(TBaseReport* engine) {
    if (!IsVisible() || engine == nullptr) return;
    // The value goes to the drawer alone, so the control's Text is unchanged. It comes before the
    // placement is recorded, so the position saved is the one that goes with this text.
    if (!FDataField.empty()) FBars->SetText(VeroEvaluateExpression(FDataField, FDataView, this));
    // Must be declared before the engine is attached, so that an exception from any later step
    // still detaches it.
    TBarsPlacement placement(*FBars);
    FBars->SetBaseReport(engine);
    engine->AssignFont(*FFont);
    FBars->SetOnDrawBar(nullptr);
    // The drawer speaks the control's units; a run's engine speaks inches.
    const double factor = engine->GetUnitsFactor();
    engine->SetUnitsFactor(UnitsFactor());
    try {
        PlaceForPrint();
        FBars->Print();
    } catch (...) {
        // The engine goes on to print other controls, so its own factor must be back before the
        // error travels on.
        engine->SetUnitsFactor(factor);
        throw;
    }
    engine->SetUnitsFactor(factor);
}

// ---- the concrete classes ----

TVeroPostNetBarCode::TVeroPostNetBarCode(TComponent* AOwner)
    : TVeroBaseBarCode(AOwner, std::make_unique<TVPBarsPostNet>(nullptr)) {
    // Comes before StartSize, because SetHeight takes the readable text's height off the bars.
    SetPrintReadable(false);
    StartSize(0.125, 0.5);
}

void TVeroPostNetBarCode::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroPostNetBarCode> d(table);
    // Declared again because the default differs: the base class says true, while this constructor
    // switches the text off.
    d.Bool("PrintReadable", &TVeroPostNetBarCode::GetPrintReadable, &TVeroPostNetBarCode::SetPrintReadable)
        .Default(false);
}

// The height is fixed whatever is asked for. The constructor passes the same 0.125, so change the
// two together.
void TVeroPostNetBarCode::SetHeight(TVeroUnits) { TVeroBaseBarCode::SetHeight(0.125); }

TVeroI2of5BarCode::TVeroI2of5BarCode(TComponent* AOwner)
    : TVeroBaseBarCode(AOwner, std::make_unique<TVPBars2of5>(nullptr)) {
    StartSize(0.25, 0.5);
}

TVeroCode39BarCode::TVeroCode39BarCode(TComponent* AOwner)
    : TVeroBaseBarCode(AOwner, std::make_unique<TVPBarsCode39>(nullptr)) {
    StartSize(0.25, 0.5);
}

void TVeroCode39BarCode::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroCode39BarCode> d(table);
    d.Bool("Extended", &TVeroCode39BarCode::GetExtended, &TVeroCode39BarCode::SetExtended).Default(false);
}

// The cast holds because this class's constructor is what creates the drawer, as a TVPBarsCode39.
// The accessors of TVeroCode128BarCode rest on the same rule.
bool TVeroCode39BarCode::GetExtended() const { return static_cast<TVPBarsCode39*>(GetBars())->GetExtended(); }
void TVeroCode39BarCode::SetExtended(bool value) { static_cast<TVPBarsCode39*>(GetBars())->SetExtended(value); }

TVeroCode128BarCode::TVeroCode128BarCode(TComponent* AOwner)
    : TVeroBaseBarCode(AOwner, std::make_unique<TVPBarsCode128>(nullptr)) {
    StartSize(0.25, 0.5);
}

void TVeroCode128BarCode::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroCode128BarCode> d(table);
    d.Enum("CodePage", &TVeroCode128BarCode::GetCodePage, &TVeroCode128BarCode::SetCodePage,
           {"cpCodeA", "cpCodeB", "cpCodeC"})
        .NoDefault();
    d.Bool("Optimize", &TVeroCode128BarCode::GetOptimize, &TVeroCode128BarCode::SetOptimize).NoDefault();
}

TCodePage128 TVeroCode128BarCode::GetCodePage() const { return static_cast<TVPBarsCode128*>(GetBars())->GetCodePage(); }
void TVeroCode128BarCode::SetCodePage(TCodePage128 value) {
    static_cast<TVPBarsCode128*>(GetBars())->SetCodePage(value);
}
bool TVeroCode128BarCode::GetOptimize() const { return static_cast<TVPBarsCode128*>(GetBars())->GetOptimize(); }
void TVeroCode128BarCode::SetOptimize(bool value) { static_cast<TVPBarsCode128*>(GetBars())->SetOptimize(value); }

TVeroUPCBarCode::TVeroUPCBarCode(TComponent* AOwner) : TVeroBaseBarCode(AOwner, std::make_unique<TVPBarsUPC>(nullptr)) {
    StartSize(0.5, 0.5);
    // Changes the control's own font, which Print hands to the engine before drawing.
    GetFontObject()->SetSize(11);
}

TVeroEANBarCode::TVeroEANBarCode(TComponent* AOwner) : TVeroBaseBarCode(AOwner, std::make_unique<TVPBarsEAN>(nullptr)) {
    StartSize(0.5, 0.5);
    GetFontObject()->SetSize(11);
}

// ---- registration ----

void RegisterVeroCsBarsClasses() {
    // A local static is initialized once, even with several threads, so repeated calls register
    // the classes a single time.
    static const bool done = [] {
        RegisterVeroClasses("VRCsBars", {TVeroPostNetBarCode::StaticClass(), TVeroI2of5BarCode::StaticClass(),
                                         TVeroCode39BarCode::StaticClass(), TVeroCode128BarCode::StaticClass(),
                                         TVeroUPCBarCode::StaticClass(), TVeroEANBarCode::StaticClass()});
        return true;
    }();
    (void)done;
}

void InitVeroCsBars() {
    static const bool done = [] {
        // Only files the procedure under its unit name; the classes themselves are registered when
        // that procedure is called.
        RegisterUnitProc("VRCL", &RegisterVeroCsBarsClasses);
        return true;
    }();
    (void)done;
}
