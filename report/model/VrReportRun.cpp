// The report run: the private copy, the engine binding and the page flow.
#include <map>
#include <set>

#include "platform/os/FileUtils.h"
#include "platform/print/Printers.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrDataSystem.h"
#include "report/model/VrModules.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/model/VrStream.h"
#include "report/output/VpBase.h"
#include "report/output/VpSystem.h"

namespace {
// State shared by the whole process, not by one report. Run and ExecuteOnCopy set the flags
// through TFlagScope, VeroNoteProgress fills Progress and Advanced, and PrintPages empties
// Advanced before each page while Progress only counts up.
struct TRunState {
    bool PrivateCopy = false;
    bool Running = false;
    bool Printing = false;
    uint64_t Progress = 0;
    // The components that consumed something during the page being printed.
    std::set<const TVeroComponent*> Advanced;
};

TRunState& RunState() {
    static TRunState state;
    return state;
}

// Sets a process-wide flag for one scope.
class TFlagScope {
public:
    // The flag is held by reference and cleared by the destructor, so it is reset when the scope
    // ends by an exception too.
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// The top-level item of the project that holds `component` (itself when it is one).
TVeroProjectItem* TopItem(TComponent* component, TVeroProjectManager* project) {
    // Climbs the owners until the next one is the project: a component on a page of "Report1"
    // leads to "Report1", while one on a global page leads to that page. Null comes back when the
    // chain never meets the project, or when the item found below it is not a project item.
    for (TComponent* c = component; c != nullptr; c = c->GetOwner()) {
        if (c->GetOwner() == project) {
            return c->InheritsFrom(TVeroProjectItem::StaticClass()) ? static_cast<TVeroProjectItem*>(c) : nullptr;
        }
    }
    return nullptr;
}

// Walks the references of components and the objects they hold, collecting the project items
// they lead to.
class TReach {
public:
    // The whole walk happens in the constructor, as a work list and not as recursion from item to
    // item. FItems admits an item to the queue once only, so items that refer to each other do not
    // keep the loop going.
    TReach(TVeroProjectManager* project, TVeroReport* report) : FProject(project) {
        FItems.insert(report);
        FQueue.push_back(report);
        while (!FQueue.empty()) {
            TComponent* item = FQueue.back();
            FQueue.pop_back();
            VisitComponent(item);
        }
    }
    const std::set<TVeroProjectItem*>& Items() const { return FItems; }

private:
    void VisitComponent(TComponent* component) {
        // An item is searched with all the components it owns, at any depth, even if only one of
        // them was referenced. A link to one field of a data object therefore also brings in
        // whatever that object's other parts refer to.
        VisitObject(component);
        for (int i = 0; i < component->GetComponentCount(); ++i) VisitComponent(component->GetComponent(i));
    }

    void VisitObject(TObject* object) {
        // FSeen stops objects that refer back to each other from recursing for ever.
        if (object == nullptr || !FSeen.insert(object).second) return;
        for (const TPropInfo* prop : object->ClassType()->Properties()) {
            if (prop->GetKind() != tkClass || !prop->IsReadable()) continue;
            TObject* value = prop->GetObject(object);
            if (value == nullptr) continue;
            // A referenced component is not searched on the spot. Its top-level item is queued,
            // and the component is visited together with the rest of that item.
            if (value->InheritsFrom(TComponent::StaticClass())) {
                Reach(static_cast<TComponent*>(value));
            } else if (value->InheritsFrom(TVeroComponentList::StaticClass())) {
                auto* list = static_cast<TVeroComponentList*>(value);
                for (int i = 0; i < list->GetCount(); ++i) Reach(list->GetComponent(i));
            } else if (value->InheritsFrom(TVeroPersistentList::StaticClass())) {
                auto* list = static_cast<TVeroPersistentList*>(value);
                // Items of a persistent list are searched in place, as are other plain objects,
                // because they belong to no queued item of their own.
                for (int i = 0; i < list->GetCount(); ++i) VisitObject(list->GetItem(i));
            } else {
                VisitObject(value);
            }
        }
    }

    void Reach(TComponent* target) {
        TVeroProjectItem* item = TopItem(target, FProject);
        // A target outside the project has no top item and is ignored.
        if (item != nullptr && FItems.insert(item).second) FQueue.push_back(item);
    }

    TVeroProjectManager* FProject;
    std::set<TVeroProjectItem*> FItems;
    std::set<TObject*> FSeen;
    std::vector<TComponent*> FQueue;
};

// Whether an unfinished component at or below `component` consumed something; `stuck` receives the
// deepest unfinished component found first.
bool UnfinishedAdvanced(TVeroComponent* component, TVeroComponent*& stuck) {
    // What a finished part consumed does not count: it owes nothing more and cannot be the reason
    // for printing the page again.
    if (component->IsFinished()) return false;
    if (RunState().Advanced.count(component) != 0) return true;
    bool below = false;
    for (int i = 0; i < component->ChildCount(); ++i) {
        TVeroComponent* child = component->Child(i);
        if (child->IsFinished()) continue;
        // The name moves down one level at a time: from the page to its first unfinished band,
        // then to the first unfinished memo in that band. Later siblings find it already set and
        // leave it alone.
        if (stuck == nullptr || stuck == component) stuck = child;
        if (UnfinishedAdvanced(child, stuck)) below = true;
    }
    if (stuck == nullptr) stuck = component;
    return below;
}

int16_t PrintQuality(TVeroPrinterResolution resolution) {
    switch (resolution) {
        // BeforePrint stores these values in the printer settings. High quality takes the default
        // branch; prDefault would as well, but BeforePrint does not call this for it.
        case prDraft: return -1;
        case prLow: return -2;
        case prMedium: return -3;
        default: return -4;
    }
}
}  // namespace

bool VeroPrivateCopyRunning() { return RunState().PrivateCopy; }

bool VeroReportRunning() { return RunState().Running; }

void VeroNoteProgress(const TVeroComponent* component) {
    ++RunState().Progress;
    // The set is only searched for pointers and never follows them. A component that reports twice
    // during one page is held once, though Progress rises both times.
    RunState().Advanced.insert(component);
}

uint64_t VeroProgress() { return RunState().Progress; }

std::vector<TVeroProjectItem*> TVeroReport::ReachableItems() {
    TVeroProjectManager* project = GetProject();
    std::vector<TVeroProjectItem*> result;
    if (project == nullptr) return result;
    // The set inside TReach is ordered by address, so its items are picked out by walking the
    // project's own lists. The report itself is not added here; ExecuteOnCopy puts it in front.
    const TReach reach(project, this);
    // Project order, so the copy lists its items as the project does.
    for (TVeroPage* page : project->GetGlobalPages()) {
        if (reach.Items().count(page) != 0) result.push_back(page);
    }
    for (TVeroProjectItem* item : project->GetDataObjectList()) {
        if (reach.Items().count(item) != 0) result.push_back(item);
    }
    return result;
}

void TVeroReport::ExecuteOnCopy(TVpComponent* engine) {
    TVeroProjectManager* project = GetProject();
    if (project == nullptr) return;
    // Compiling comes before the save, so that the copy is made from compiled modules. If it
    // fails, no copy is made and nothing is printed.
    if (project->GetCompileNeeded()) {
        TVeroCompileStatus status;
        if (!project->GetModuleManager().Compile(status)) return;
    }
    TFlagScope privateCopy(RunState().PrivateCopy);

    TMemoryStream data;
    {
        std::vector<TVeroProjectItem*> subset = ReachableItems();
        subset.insert(subset.begin(), this);
        // The subset limits what the project writes. Both ways out of the save clear it again,
        // otherwise the next ordinary save would write only these items.
        project->SetSaveSubset(std::move(subset));
        try {
            TStreamHelper stream(data);
            stream.SetCompressionMethod(0);
            project->SaveToStream(stream);
        } catch (...) {
            project->SetSaveSubset({});
            throw;
        }
        project->SetSaveSubset({});
    }

    // The holder owns the copy and destroys it at the end of this method, also after an exception.
    // The scope object declared next is destroyed earlier, so FPrivateProject is null before the
    // copy goes.
    auto holder = std::make_unique<TVeroContainerComponent>(nullptr);
    auto* copy = new TVeroProjectManager(holder.get());
    struct TCopyScope {
        TVeroProjectManager*& Slot;
        ~TCopyScope() { Slot = nullptr; }
    } copyScope{FPrivateProject};
    FPrivateProject = copy;
    // Set for the time of loading only: the report's LoadFromStream passes the master project on
    // to the property reader. It is taken away again before the run.
    copy->SetMasterProject(project);
    // Saving left the position at the end of the data.
    data.SetPosition(0);
    copy->SetIsPrivateCopy(true);
    {
        TStreamHelper stream(data);
        copy->LoadFromStream(stream);
    }
    // The parameters are taken from the live project after loading, so its current values are the
    // ones the run sees.
    copy->GetParams()->Assign(project->GetParams());
    copy->SetMasterProject(nullptr);
    // The copy holds its own report object, and that one is run, not this. It is found by full
    // name; without a match nothing is printed.
    if (TVeroProjectItem* found = copy->FindReport(GetFullName(), true);
        found != nullptr && found->InheritsFrom(TVeroReport::StaticClass()))
        static_cast<TVeroReport*>(found)->Run(engine);
}

// Prepares the project, takes control of the data system and prints on the given engine, or on a
// system of its own when engine is null. AfterReport follows once BeforeReport has returned,
// whether the run succeeds, fails or is refused control of the data. The flags and the project's
// printing state are reset by scope objects.
void TVeroReport::Run(TVpComponent* engine) {
    TVeroProjectManager* project = GetProject();
    if (project == nullptr) return;
    TFlagScope running(RunState().Running);
    TFlagScope printing(RunState().Printing);
    project->InitModule();
    // Script code compares object references with nil, which must read as no object.
    if (TVeroModule* sysfunc = project->GetModuleManager().FindModuleObject("SYSFUNC"))
        sysfunc->SetIdentValue("nil", 0);
    SaveDesigned();
    // Global pages belong to the project and not to this report, so they get their own call.
    for (TVeroPage* page : project->GetGlobalPages()) page->SaveDesigned();
    TVeroDataSystem* client = VeroDataSystem();
    if (client != nullptr) client->SetListStale(true);
    project->BeforeReport();
    project->SetPrinting(true);
    struct TPrintingScope {
        TVeroProjectManager* Project;
        ~TPrintingScope() { Project->SetPrinting(false); }
    } printingScope{project};

    // The report holds the data-connection system for its whole run. Refused it (the user cancelled the wait),
    // the run ends with the silent abort: there is no output, and a caller that goes on to print or show what the
    // run wrote must not take the missing pages for a damaged report.
    if (client != nullptr && !client->GainControl()) {
        // This stands outside the try block below, so the exception thrown by Abort does not lead
        // to a second AfterReport.
        project->AfterReport();
        Abort();
    }
    // Whatever ends the run, the data views give their datasets back (the user's row, filter and controls); the
    // run's own error is the one told when that fails too.
    try {
        // Control is released when the try block is left, which is before AfterReport runs on
        // either path. The count is tested first, in case control has already been given back.
        struct TControlScope {
            TVeroDataSystem* Client;
            ~TControlScope() {
                if (Client != nullptr && Client->GetControlCount() > 0) Client->ReleaseControl();
            }
        } controlScope{client};
        if (engine != nullptr && engine->InheritsFrom(TBaseReport::StaticClass())) {
            RunOnEngine(static_cast<TBaseReport*>(engine));
        } else if (engine != nullptr && engine->InheritsFrom(TVrSystem::StaticClass())) {
            RunOnSystem(static_cast<TVrSystem*>(engine));
        } else if (engine == nullptr) {
            // The file scope below is declared after the system and so ends before it, while the
            // filer can still be asked for its mode and file name.
            TVrSystem system(nullptr);
            SetFromOutputDefaults(system);
            // The system goes with this run, so nothing can read its temporary page file afterwards.
            struct TTempFileScope {
                TSystemFiler& Filer;
                ~TTempFileScope() {
                    if (Filer.GetStreamMode() == smTempFile && !Filer.GetFileName().empty())
                        DeleteFile(Filer.GetFileName());
                }
            } tempFileScope{*system.GetSystemFiler()};
            RunOnSystem(&system);
        }
    } catch (...) {
        try {
            project->AfterReport();
        } catch (...) {
        }
        throw;
    }
    project->AfterReport();
}

// Prints on an engine supplied by the caller. Its units factor is 1 during the run and goes back
// to the caller's value however the run ends.
void TVeroReport::RunOnEngine(TBaseReport* base) {
    TVeroProjectManager* project = GetProject();
    struct TEngineScope {
        TBaseReport* Base;
        double Factor;
        ~TEngineScope() { Base->SetUnitsFactor(Factor); }
    } engineScope{base, base->GetUnitsFactor()};
    base->SetUnitsFactor(1.0);
    // A job already under way gets the pages added to it. Execute and the handlers are left out,
    // so the report's printer settings are not applied, and the current engine has to be set here
    // because BeforePrint does not run.
    if (base->GetPrinting()) {
        project->SetCurrentBaseReport(base);
        PrintPages(base);
        return;
    }
    // The caller's handlers are kept in members because BeforePrint and AfterPrint call them from
    // within their own. The saved print handler is only put back, never called: PrintPages takes
    // its place.
    FSavedPrint = base->GetOnPrint();
    FSavedBeforePrint = base->GetOnBeforePrint();
    FSavedAfterPrint = base->GetOnAfterPrint();
    struct THandlerScope {
        TVeroReport* Report;
        TBaseReport* Base;
        ~THandlerScope() {
            Base->SetOnPrint(Report->FSavedPrint);
            Base->SetOnBeforePrint(Report->FSavedBeforePrint);
            Base->SetOnAfterPrint(Report->FSavedAfterPrint);
            Report->FSavedPrint = nullptr;
            Report->FSavedBeforePrint = nullptr;
            Report->FSavedAfterPrint = nullptr;
        }
    } handlerScope{this, base};
    base->SetOnPrint([this, base](TObject*) { PrintPages(base); });
    base->SetOnBeforePrint([this, base](TObject*) { BeforePrint(base); });
    base->SetOnAfterPrint([this, base](TObject*) { AfterPrint(base); });
    base->Execute();
}

void TVeroReport::SetFromOutputDefaults(TVrSystem& system) const {
    const TVrOutputDefaults& d = VrOutputDefaults();
    system.SetDefaultDest(d.DefaultDest);
    // The set is read, changed in one element and written back, so the other setup choices stay as
    // they were.
    TSystemSetups setups = system.GetSystemSetups();
    if (d.AllowSetup) {
        setups.Include(ssAllowSetup);
    } else {
        setups.Exclude(ssAllowSetup);
    }
    system.SetSystemSetups(setups);
    system.SetTitleSetup(VrMessageText("Output Options"));
    system.SetTitleStatus(VrMessageText("Report Status"));
    system.SetTitlePreview(VrMessageText("Report Preview"));
    TSystemPreview& preview = *system.GetSystemPreview();
    preview.SetGridHoriz(d.GridHoriz);
    preview.SetGridVert(d.GridVert);
    preview.GetGridPen()->SetColor(d.GridPenColor);
    preview.GetGridPen()->SetStyle(d.GridPenStyle);
    preview.SetRulerType(d.RulerType);
    preview.SetMarginPercent(2.5);
    preview.SetShadowDepth(d.ShadowDepth);
    preview.SetZoomInc(d.ZoomInc);
    preview.SetZoomFactor(d.ZoomFactor);
    preview.SetFormState(d.FormState);
    preview.SetMonochrome(d.Monochrome);
    system.GetSystemPrinter()->SetOrientation(poDefault);
    system.GetSystemFiler()->SetAccuracyMethod(amAppearance);
    // This mode is what makes Run delete the temporary file when the system is done.
    system.GetSystemFiler()->SetStreamMode(smTempFile);
}

void TVeroReport::RunOnSystem(TVrSystem* system) {
    TVeroProjectManager* project = GetProject();
    // As in RunOnEngine, a job already under way just receives the pages.
    if (TBaseReport* running = system->GetBaseReport(); running != nullptr && running->GetPrinting()) {
        project->SetCurrentBaseReport(running);
        PrintPages(running);
        return;
    }
    // The report draws in inches: the system's recorder gets factor 1 for the run.
    TSystemPrinter& printer = *system->GetSystemPrinter();
    // The old units and factor are captured before SetUnits changes them. The factor is put back
    // last because setting the units also sets the factor.
    struct TUnitsScope {
        TSystemPrinter& Printer;
        TPrintUnits Units;
        double Factor;
        ~TUnitsScope() {
            Printer.SetUnits(Units);
            Printer.SetUnitsFactor(Factor);
        }
    } unitsScope{printer, printer.GetUnits(), printer.GetUnitsFactor()};
    printer.SetUnits(unInch);
    FSavedPrint = system->GetOnPrint();
    FSavedBeforePrint = system->GetOnBeforePrint();
    FSavedAfterPrint = system->GetOnAfterPrint();
    struct THandlerScope {
        TVeroReport* Report;
        TVrSystem* System;
        ~THandlerScope() {
            System->SetOnPrint(Report->FSavedPrint);
            System->SetOnBeforePrint(Report->FSavedBeforePrint);
            System->SetOnAfterPrint(Report->FSavedAfterPrint);
            Report->FSavedPrint = nullptr;
            Report->FSavedBeforePrint = nullptr;
            Report->FSavedAfterPrint = nullptr;
        }
    } handlerScope{this, system};
    // The system decides which engine does the printing, so each handler takes it from the sender
    // and cannot capture it beforehand.
    system->SetOnPrint([this](TObject* sender) { PrintPages(static_cast<TBaseReport*>(sender)); });
    system->SetOnBeforePrint([this](TObject* sender) { BeforePrint(static_cast<TBaseReport*>(sender)); });
    system->SetOnAfterPrint([this](TObject* sender) { AfterPrint(static_cast<TBaseReport*>(sender)); });
    if (FAlwaysGenerate) {
        // soUseFiler is added to the options the system already has, and the others are kept.
        TSystemOptions options = system->GetSystemOptions();
        options.Include(soUseFiler);
        system->SetSystemOptions(options);
    }
    system->Execute();
}

TVeroPage* TVeroReport::StartPage() const {
    // A page list that is not empty takes precedence over FirstPage, the same choice PrintPages
    // makes for its first page.
    if (FPageList && FPageList->GetCount() > 0) return PageListEntry(0);
    return FFirstPage;
}

void TVeroReport::BeforePrint(TBaseReport* base) {
    TVeroProjectManager* project = GetProject();
    // Kept for AfterPrint, which puts this engine back as the current one.
    FInitialBaseReport = project->GetCurrentBaseReport();
    project->SetCurrentBaseReport(base);
    // Settings left at their default value, an empty printer name or 0 copies, do not touch the
    // engine.
    if (!FPrinter.empty()) base->SelectPrinter(FPrinter);
    if (FCollate != pcDefault) base->SetCollate(FCollate == pcTrue);
    if (FDuplex != pdDefault) base->SetDuplex(static_cast<int>(FDuplex));
    if (FResolution != prDefault) {
        // An engine may have no device settings, and then the resolution is skipped.
        if (TPrintSettings* dm = base->GetDevMode()) dm->PrintQuality = PrintQuality(FResolution);
    }
    if (FCopies > 0) base->SetCopies(FCopies);
    if (TVeroPage* page = StartPage()) {
        const TVeroPaperSize paper = page->GetPaperSize();
        // Paper comes from the start page only and holds for the whole run; PrintPages changes
        // just orientation and bin for later pages. A custom size is converted from the page's
        // units to inches.
        if (paper == kPaperCustom) {
            base->SetPaperSize(kPaperCustom, page->XU2I(page->GetPageWidth()), page->YU2I(page->GetPageHeight()));
        } else if (paper != kPaperDefault) {
            base->SetPaperSize(paper, 0, 0);
        }
        if (page->GetOrientation() != poDefault) base->SetOrientation(page->GetOrientation());
        VrEngineSelectBin(base, page->GetBinCustom(), page->GetBin());
    }
    // The caller's handler runs last, so it sees the report's settings and can still change them.
    if (FSavedBeforePrint) FSavedBeforePrint(base);
}

void TVeroReport::AfterPrint(TBaseReport* base) {
    GetProject()->SetCurrentBaseReport(FInitialBaseReport);
    if (FSavedAfterPrint) FSavedAfterPrint(base);
}

void TVeroReport::CheckProgress(TVeroPage* page) const {
    // PrintPages calls this only for a page about to print again. One unfinished part that
    // consumed something is enough to let it go on; otherwise the error names the part found
    // stuck.
    TVeroComponent* stuck = nullptr;
    if (UnfinishedAdvanced(page, stuck)) return;
    RaiseVeroError(Format("Page \"%s\" of report \"%s\" would print again without end: \"%s\" takes nothing more.",
                          {page->GetName(), GetName(), stuck != nullptr ? stuck->GetName() : page->GetName()}));
}

void TVeroReport::PrintPages(TBaseReport* base) {
    base->SetReportRun(true);
    // MaxPages 0 sets no limit. With 3, the budget falls to 2, 1 and 0, and the loop ends after
    // the third page.
    int32_t budget = FMaxPages;
    // With a page list the walk starts at null, so the loop fetches entry 0 itself and FirstPage
    // is not used.
    TVeroPage* current = (FPageList && FPageList->GetCount() > 0) ? nullptr : FFirstPage;
    TVeroStackList stack;
    int index = 0;
    bool first = true;
    for (;;) {
        if (current == nullptr) {
            // Without a next page, an unfinished page waiting on the stack comes first, then the
            // next entry of the page list. When both give nothing, the run is over.
            current = static_cast<TVeroPage*>(stack.Pop());
            if (current == nullptr) {
                ++index;
                current = PageListEntry(index - 1);
                if (current == nullptr) break;
            }
        }
        // The first page is already open and was set up by BeforePrint. For later ones,
        // orientation and bin must be chosen before NewPage so that they apply to the sheet it
        // opens.
        if (!first) {
            if (current->GetOrientation() != poDefault) base->SetOrientation(current->GetOrientation());
            VrEngineSelectBin(base, current->GetBinCustom(), current->GetBin());
            base->NewPage();
        }
        first = false;
        // Progress is judged for each print of a page, so notes from the previous one must not
        // count.
        RunState().Advanced.clear();
        // The size is read after NewPage, since a new orientation can change it, and converted
        // from inches to the page's units.
        current->SetPageSize(current->YI2U(base->GetPageHeight()), current->XI2U(base->GetPageWidth()));
        current->PrintAll(base);
        const bool done = current->IsFinished();
        TVeroPage* next = nullptr;
        switch (current->GetGotoMode()) {
            // The page repeats until it is done and only then moves on to its goto page. Without
            // one, the stack or the page list decides.
            case gmGotoDone: next = done ? current->GetGotoPage() : current; break;
            // Here the goto page carries on while this page is unfinished, and a finished page
            // ends the chain.
            case gmGotoNotDone: next = done ? nullptr : current->GetGotoPage(); break;
            case gmCallEach:
                if (current->GetGotoPage() != nullptr) {
                    // The called page prints after each print of this one, and the unfinished page
                    // waits on the stack meanwhile. If A needs two prints and calls B, which
                    // finishes at once and leads nowhere, the order is A, B, A, B.
                    if (!done) stack.Push(current);
                    next = current->GetGotoPage();
                } else {
                    next = done ? nullptr : current;
                }
                break;
        }
        // A page not done that will print again (at once or from the stack).
        const bool again = !done && (next == current || (!stack.IsEmpty() && stack.Peek() == current));
        // The limit is tested before the progress check, so a run that has reached MaxPages ends
        // normally even if its last page was stuck.
        if (budget > 0 && --budget == 0) break;
        if (again) CheckProgress(current);
        current = next;
    }
    // The set must not keep pointers to components that may be destroyed along with a private
    // copy.
    RunState().Advanced.clear();
}
