/*
 * Keeps the report component tree together and passes lifecycle calls through it. A component
 * finds its project and report along the owner chain, while SetParent links it into a separate
 * layout tree. Report, print, restart and save calls descend that tree through the virtual
 * ChildCount and Child, which are empty in the base class and backed by a TVeroChildList in the
 * two containers. Start-up code queues the class registration, and AbortReport ends a running
 * report.
 */
#include "report/model/VrClass.h"

#include <algorithm>
#include <cstring>

#include "platform/os/Collation.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"

namespace {
// Whether the class is, or descends from, a class of that name (for classes of later units).
bool ClassIs(TClass cls, const char* name) {
    for (; cls != nullptr; cls = cls->ClassParent()) {
        if (std::strcmp(cls->ClassName(), name) == 0) return true;
    }
    return false;
}

TVeroProjectManager* AsProject(TComponent* c) {
    return c != nullptr && c->InheritsFrom(TVeroProjectManager::StaticClass()) ? static_cast<TVeroProjectManager*>(c)
                                                                               : nullptr;
}

// Reserved words of the script language, each after a grave accent, one more accent at the end.
constexpr const char* kReservedNames = "`IMPORT`CONST`TYPE`VAR`FUNCTION`IMPLEMENTATION`END`CREATION`DESTRUCTION`";
}  // namespace

// ---- TVeroComponent ----

TVeroComponent::TVeroComponent(TComponent* AOwner) : TComponent(AOwner) {
    // A project manager, report or page names itself from its own constructor: here the object
    // is not yet of its final class.
    if (AOwner != nullptr && AOwner->InheritsFrom(TVeroPage::StaticClass())) FPage = static_cast<TVeroPage*>(AOwner);
    // The nearest match wins, because each field is set only while null. The walk goes on to the
    // top, since report and project sit at different levels: for an owner chain of page, report,
    // project it takes the report on the second step and the project on the third. The page comes
    // from the direct owner alone.
    for (TComponent* o = AOwner; o != nullptr; o = o->GetOwner()) {
        if (FProject == nullptr) FProject = AsProject(o);
        if (FReport == nullptr && ClassIs(o->ClassType(), "TVeroReport")) FReport = static_cast<TVeroComponent*>(o);
    }
    FVisible = true;
}

TVeroComponent::~TVeroComponent() {
    FOnBeforeReport.reset();
    FOnAfterReport.reset();
    FOnBeforePrint.reset();
    FOnAfterPrint.reset();
    // Inside this destructor virtual calls stop at the base class, so ChildCount gives 0 here.
    // Containers therefore have to free their children in their own destructors.
    DestroyChildren();
    // Takes the component off its parent's list, which would otherwise keep a dangling pointer.
    SetParent(nullptr);
}

void TVeroComponent::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroComponent> d(table);
    d.Bool("Locked", &TVeroComponent::GetLocked, &TVeroComponent::SetLocked).Default(false);
    d.Bool("DevLocked", &TVeroComponent::GetDevLocked, &TVeroComponent::SetDevLocked).Default(false);
    d.Bool("Visible", &TVeroComponent::GetVisible, &TVeroComponent::SetVisible).Default(true);
    d.Object("OnBeforeReport", &TVeroComponent::GetOnBeforeReport, &TVeroComponent::SetOnBeforeReport);
    d.Object("OnAfterReport", &TVeroComponent::GetOnAfterReport, &TVeroComponent::SetOnAfterReport);
    d.Object("OnBeforePrint", &TVeroComponent::GetOnBeforePrint, &TVeroComponent::SetOnBeforePrint);
    d.Object("OnAfterPrint", &TVeroComponent::GetOnAfterPrint, &TVeroComponent::SetOnAfterPrint);
}

void TVeroComponent::SetName(const AnsiString& value) {
    // The accents on both sides make this a whole-word test that ignores case: "end" is looked up
    // as "`END`" and refused, while "Ender" gives "`ENDER`" and passes.
    if (!value.empty() && AnsiString(kReservedNames).find('`' + AnsiUpperCase(value) + '`') != AnsiString::npos) return;
    TComponent::SetName(value);
}

double TVeroComponent::UnitsFactor() const { return FProject != nullptr ? FProject->GetUnitsFactor() : 1.0; }

void TVeroComponent::SetVisible(bool value) {
    if (value == FVisible) return;
    // Goes through the virtual Show and Hide, so a class that overrides them also reacts to the
    // property.
    if (value) {
        Show();
    } else {
        Hide();
    }
}

void TVeroComponent::DestroyChildren() {
    while (ChildCount() >= 1) {
        // Takes the last child, so that no others shift, and reads the count anew each round,
        // because deleting one child may take others off the list.
        TVeroComponent* child = Child(ChildCount() - 1);
        // A child that does not leave the list on its own would loop forever.
        RemoveChild(child);
        delete child;
    }
}

void TVeroComponent::AfterLoad() {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->AfterLoad();
}

void TVeroComponent::SetParent(TVeroComponent* parent) {
    // The old link is dropped completely before the new one is made. If AddChild raises, as it
    // does for a class without children, the component is left without a parent. Setting the same
    // container parent again moves the component to the end of its list.
    if (FParent != nullptr) FParent->RemoveChild(this);
    FParent = nullptr;
    if (parent != nullptr) {
        parent->AddChild(this);
        FParent = parent;
    }
}

void TVeroComponent::AddChild(TVeroComponent*) {
    throw EVeroClass(VrMessageText(Format("Class cannot accept children classes: \"%s\"", {ClassName()})));
}

int TVeroComponent::IndexInParent() const {
    // Zero also stands for having no parent or not being found, so it does not prove that this is
    // the first child.
    if (FParent == nullptr) return 0;
    for (int i = 0; i < FParent->ChildCount(); ++i) {
        if (FParent->Child(i) == this) return i;
    }
    return 0;
}

bool TVeroComponent::IsFinished() const {
    // A component without children counts as finished.
    for (int i = 0; i < ChildCount(); ++i) {
        if (!Child(i)->IsFinished()) return false;
    }
    return true;
}

void TVeroComponent::BeforeReport() {
    // The component's own event comes before its children's here and after them in AfterReport, so
    // the parent's two scripts enclose those of the whole subtree.
    RunEvent(FOnBeforeReport.get());
    for (int i = 0; i < ChildCount(); ++i) Child(i)->BeforeReport();
}

void TVeroComponent::AfterReport() {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->AfterReport();
    RunEvent(FOnAfterReport.get());
}

void TVeroComponent::BeforePrint() {
    // Only the outermost pair runs the events: with two nested calls the depth goes 1, 2, 1, 0,
    // and the scripts run at the first 1 and at the final 0.
    if (++FPrintDepth == 1) RunEvent(FOnBeforePrint.get());
}

void TVeroComponent::AfterPrint() {
    // Ignores a call without a matching BeforePrint; the unsigned 8-bit depth would otherwise wrap
    // from 0 to 255.
    if (FPrintDepth == 0) return;
    if (--FPrintDepth == 0) RunEvent(FOnAfterPrint.get());
}

void TVeroComponent::PrintAll(TBaseReport* engine) {
    // Comes before the visibility test, so the script can still show or hide the component for
    // this pass. Both events also run for a hidden component, whose children are skipped.
    BeforePrint();
    if (IsVisible()) {
        Print(engine);
        for (int i = 0; i < ChildCount(); ++i) Child(i)->PrintAll(engine);
    }
    AfterPrint();
}

void TVeroComponent::Restart() {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->Restart();
}

void TVeroComponent::RestartDone() {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->RestartDone();
}

void TVeroComponent::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->Changing(oldComponent, newComponent);
}

void TVeroComponent::SaveDesigned() {
    // The base has no bounds of its own to save, so this and the three methods after it only pass
    // the call down the tree.
    for (int i = 0; i < ChildCount(); ++i) Child(i)->SaveDesigned();
}

void TVeroComponent::RestoreDesigned() {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->RestoreDesigned();
}

void TVeroComponent::SaveAdjusted() {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->SaveAdjusted();
}

void TVeroComponent::RestoreAdjusted() {
    for (int i = 0; i < ChildCount(); ++i) Child(i)->RestoreAdjusted();
}

bool TVeroComponent::ShowsChild(const TVeroComponent*) const {
    // Each level asks its parent about itself, not about the child it was given, so the answer
    // comes from the nearest ancestor that overrides this, or is true at the root.
    return FParent == nullptr ? true : FParent->ShowsChild(this);
}

// ---- containers ----

void TVeroChildList::Remove(TVeroComponent* child) {
    auto it = std::find(FItems.begin(), FItems.end(), child);
    // An absent child is no error: DestroyChildren removes a child first, and the child's
    // destructor then asks for its removal again through SetParent.
    if (it != FItems.end()) FItems.erase(it);
}

TVeroComponent* TVeroChildList::Get(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return FItems[static_cast<size_t>(index)];
}

int TVeroChildList::IndexOf(const TVeroComponent* child) const {
    auto it = std::find(FItems.begin(), FItems.end(), child);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

bool TVeroChildList::Reorder(TVeroComponent* child, int mode) {
    const int index = IndexOf(child);
    if (index < 0) return false;
    int target;
    switch (mode) {
        case 1: target = 0; break;
        case 2: target = index - 1; break;
        case 3: target = index + 1; break;
        default: target = Count() - 1; break;
    }
    // Refuses moves past either end and moves to the same place: going back from index 0 gives -1,
    // going forward from the last gives Count().
    if (target < 0 || target >= Count() || target == index) return false;
    FItems.erase(FItems.begin() + index);
    // The target is the final index, counted after the erase. Moving B forward in A B C D erases
    // index 1, leaving A C D, and inserts at 2, giving A C B D.
    FItems.insert(FItems.begin() + target, child);
    return true;
}

TVeroContainerControl::TVeroContainerControl(TComponent* AOwner) : TVeroControl(AOwner) {
    // Clears every flag the base constructors may have set, so a new container starts with the
    // child flag alone.
    SetFlag(0xFF, false);
    SetFlag(vcfAcceptsChildren, true);
}

// Needed here because FChildren and the overrides that use it are gone by the time the base
// destructor runs.
TVeroContainerControl::~TVeroContainerControl() { DestroyChildren(); }

void TVeroContainerControl::DestroyChildren() {
    TVeroComponent::DestroyChildren();
    FChildren.Clear();
}

TVeroContainerComponent::TVeroContainerComponent(TComponent* AOwner) : TVeroComponent(AOwner) {
    SetFlag(0xFF, false);
    SetFlag(vcfAcceptsChildren, true);
}

// Frees the children while this class's list still exists, as in TVeroContainerControl.
TVeroContainerComponent::~TVeroContainerComponent() { DestroyChildren(); }

void TVeroContainerComponent::DestroyChildren() {
    TVeroComponent::DestroyChildren();
    FChildren.Clear();
}

// ---- start-up ----

void RegisterVeroModelClasses() {
    static const bool done = [] {
        RegisterVeroClasses("VrClass", {TVeroComponent::StaticClass(), TVeroControl::StaticClass(),
                                        TVeroContainerControl::StaticClass(), TVeroContainerComponent::StaticClass(),
                                        TVeroProjectItem::StaticClass(), TVeroPage::StaticClass(),
                                        TVeroDataObject::StaticClass(), TVeroSimpleEvent::StaticClass(),
                                        TVeroStringEvent::StaticClass(), TVeroFloatEvent::StaticClass()});
        return true;
    }();
    (void)done;
}

void InitVeroModel() {
    static const bool done = [] {
        // Only queues the procedure; the classes are registered when the unit procedures are run,
        // as the TVrProject constructor does.
        RegisterUnitProc("VRCL", &RegisterVeroModelClasses);
        return true;
    }();
    (void)done;
}

void AbortReport(TVeroComponent* component) {
    TVeroProjectManager* project = component != nullptr ? component->GetProject() : nullptr;
    if (project == nullptr || !project->GetPrinting() || project->GetCurrentBaseReport() == nullptr) return;
    // The engine has to be told first, because Abort raises and nothing after it is reached.
    VrEngineAbort(project->GetCurrentBaseReport());
    Abort();
}
