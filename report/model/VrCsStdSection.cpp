// TVeroSection and its print event.
#include "platform/rtl/PropInfo.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/output/VpBase.h"

void TVeroPrintEvent::PushArguments() { PushArgument(TVeroArgKind::Object, static_cast<TObject*>(FReport)); }

void TVeroPrintEvent::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroPrintEvent> d(table);
    d.Object("Report", &TVeroPrintEvent::GetReport, &TVeroPrintEvent::SetReport).Stored(false);
}

TVeroSection::TVeroSection(TComponent* AOwner) : TVeroContainerControl(AOwner) {
    SetFlag(vcfAcceptsChildren, true);
    SetHeight(3.0);
    SetWidth(3.0);
}

TVeroSection::~TVeroSection() = default;

void TVeroSection::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroSection> d(table);
    d.Bool("WasteFit", &TVeroSection::GetWasteFit, &TVeroSection::SetWasteFit).Default(false);
    d.Object("OnPrint", &TVeroSection::GetOnPrint, &TVeroSection::SetOnPrint);
}

bool TVeroSection::IsFinished() const {
    if (FOnPrint && FOnPrint->GetSuspended()) return false;
    // The children, and those of a mirrored section that print here.
    return TVeroContainerControl::IsFinished();
}

void TVeroSection::FitInside(double left, double top, double right, double bottom) {
    // The limits belong to the page, so they are compared with where the section lies on the page
    // (its parent may be a band or another section), and the section moves by the overlap.
    const double pageLeft = PageLeft(), pageTop = PageTop();
    const double pageRight = pageLeft + GetWidth(), pageBottom = pageTop + GetHeight();
    if (!FloatLess(pageLeft, left) && !FloatLess(pageTop, top) && !FloatGreater(pageRight, right) &&
        !FloatGreater(pageBottom, bottom))
        return;
    const double newLeft = FloatMax(pageLeft, left), newTop = FloatMax(pageTop, top);
    const double newRight = FloatMin(pageRight, right), newBottom = FloatMin(pageBottom, bottom);
    const double dx = GetLeft() - pageLeft, dy = GetTop() - pageTop;
    SetBoundsRect(MakeRect(newLeft + dx, newTop + dy, newRight + dx, newBottom + dy));
}

void TVeroSection::BeforePrint() {
    TVeroProjectManager* project = GetProject();
    TBaseReport* engine = project != nullptr ? project->GetCurrentBaseReport() : nullptr;
    if (FWasteFit && engine != nullptr) {
        double lw = 0, tw = 0, rw = 0, bw = 0;
        VrEngineWaste(engine, lw, tw, rw, bw);
        // The engine speaks its own units; the section speaks the project's.
        const double width = XI2U(engine->XU2I(engine->GetPageWidth()));
        const double height = YI2U(engine->YU2I(engine->GetPageHeight()));
        const auto toUnits = [&](double v) { return XI2U(engine->XU2I(v)); };
        FitInside(toUnits(lw) + 0.01, toUnits(tw) + 0.01, width - (toUnits(rw) + 0.01), height - (toUnits(bw) + 0.01));
    }
    TVeroContainerControl::BeforePrint();
}

void TVeroSection::Print(TBaseReport* engine) {
    if (!FOnPrint || engine == nullptr) return;
    engine->SetOriginX(XU2I(PageLeft()));
    engine->SetOriginY(YU2I(PageTop()));
    struct TOriginBack {
        TBaseReport* Engine;
        ~TOriginBack() {
            Engine->SetOriginX(0);
            Engine->SetOriginY(0);
        }
    } back{engine};
    engine->SetSectionLeft(0);
    engine->SetSectionRight(XU2I(GetWidth()));
    engine->SetSectionTop(0);
    engine->SetSectionBottom(YU2I(GetHeight()));
    engine->Home();
    FOnPrint->SetReport(engine);
    FOnPrint->Execute();
    // A handler that suspended printed its part of this page and goes on on the next one, so the
    // page printing again is progress, not a section that takes nothing.
    if (FOnPrint->GetSuspended()) VeroNoteProgress(this);
}
