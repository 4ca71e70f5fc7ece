/*
 * Holds the geometry, anchoring, mirroring and print order of visual report controls. A changed
 * position or size ends in Changed, which invalidates the control and its child controls and then
 * copies its properties onto the controls that mirror it. A size change first goes through
 * Resized, so that children follow by their anchors. A mirror link has two ends, FMirror in the
 * copying control and FMirrorClients in its source, and both must be kept in step. Printing draws
 * the control, then its source's children shifted to this place, then its own children.
 */
#include "report/model/VrClass.h"

#include <algorithm>

#include "platform/rtl/PropInfo.h"
#include "report/model/VrOutputLink.h"
#include "report/model/VrPage.h"

namespace {
// One pointer for the whole process, null until set and not owned. It is returned by reference so
// that the setter can assign through it; IsVisible reads it.
const TVeroComponent*& SpecialBand() {
    static const TVeroComponent* band = nullptr;
    return band;
}
}  // namespace

void SetVeroSpecialBand(const TVeroComponent* band) { SpecialBand() = band; }

const TVeroComponent* GetVeroSpecialBand() { return SpecialBand(); }

TVeroControl::TVeroControl(TComponent* AOwner) : TVeroComponent(AOwner) {}

// Cuts both ends of the mirror links, or a source or client would keep a pointer to a dead
// control. The clients' FMirror is cleared directly because SetMirror would erase from the list
// this loop is walking.
TVeroControl::~TVeroControl() {
    if (FMirror != nullptr) FMirror->RemoveMirrorClient(this);
    for (TVeroControl* client : FMirrorClients) client->FMirror = nullptr;
    FMirrorClients.clear();
}

void TVeroControl::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroControl> d(table);
    d.Integer("Anchor", &TVeroControl::GetAnchor, &TVeroControl::SetAnchor).Default(0);
    d.Enum("DisplayOn", &TVeroControl::GetDisplayOn, &TVeroControl::SetDisplayOn,
           {"doParent", "doAll", "doPreviewOnly", "doPrinterOnly"})
        .Default(doParent);
    d.Float("Height", &TVeroControl::GetHeight, &TVeroControl::SetHeight);
    d.Float("Left", &TVeroControl::GetLeft, &TVeroControl::SetLeft);
    d.Object("Mirror", &TVeroControl::GetMirror, &TVeroControl::SetMirror);
    d.Float("Top", &TVeroControl::GetTop, &TVeroControl::SetTop);
    d.Float("Width", &TVeroControl::GetWidth, &TVeroControl::SetWidth);
}

// ---- geometry ----

namespace {

// A change within the tolerance is kept without telling anyone, so that a stored measure reads back exactly as it was
// written; answers whether the change was that small.
bool KeepSmallChange(double& field, double value) {
    if (!FloatEqual(value, field)) return false;
    field = value;
    return true;
}

}  // namespace

// Needs no Resized call: children store positions relative to their parent, so they move along and
// only have to be redrawn.
void TVeroControl::SetLeft(TVeroUnits value) {
    if (KeepSmallChange(FLeft, value)) return;
    FLeft = value;
    Changed();
}

void TVeroControl::SetTop(TVeroUnits value) {
    if (KeepSmallChange(FTop, value)) return;
    FTop = value;
    Changed();
}

void TVeroControl::SetWidth(TVeroUnits value) {
    if (KeepSmallChange(FWidth, value)) return;
    const double old = FWidth;
    // Runs while FWidth still holds the old value, so children get both widths as arguments and
    // must not read the new one from the parent.
    Resized(true, false, FHeight, FHeight, value, old);
    // Horizontal anchor 1 holds the right edge: Left 2 and Width 3 widened to 5 gives Left 0, and
    // the edge stays at 5. A loading control keeps the Left it has read. The field is written
    // directly, so the single Changed below covers both values.
    if (HAnchor() == 1 && !IsStreamLoading()) FLeft = FLeft + (old - value);
    FWidth = value;
    Changed();
}

void TVeroControl::SetHeight(TVeroUnits value) {
    if (KeepSmallChange(FHeight, value)) return;
    const double old = FHeight;
    Resized(false, true, value, old, FWidth, FWidth);
    // Vertical anchor 1 holds the bottom edge: Top 1 and Height 2 grown to 3 gives Top 0, with the
    // bottom still at 3.
    if (VAnchor() == 1) FTop = FTop + (old - value);
    FHeight = value;
    Changed();
}

// Moves the control without resizing it: an edge of 7 with Width 2 gives Left 5.
void TVeroControl::SetRight(TVeroUnits value) { SetLeft(value - FWidth); }

void TVeroControl::SetBottom(TVeroUnits value) { SetTop(value - FHeight); }

void TVeroControl::SetBoundsRect(const TVeroRect& rect) {
    const double oldWidth = FWidth, oldHeight = FHeight;
    // Silences Changed and Resized inside the four setters, so children get one resize covering
    // both axes and there is one redraw.
    FUpdating = true;
    SetLeft(rect.Left);
    SetTop(rect.Top);
    SetWidth(rect.Right - rect.Left);
    SetHeight(rect.Bottom - rect.Top);
    FUpdating = false;
    // The fields already hold the new size here, so the old one comes from the copies taken at the
    // start.
    Resized(FloatNotEqual(FWidth, oldWidth), FloatNotEqual(FHeight, oldHeight), FHeight, oldHeight, FWidth, oldWidth);
    Changed();
}

// Takes any two opposite corners in either order: (5,1) and (2,4) give left 2, top 1, right 5,
// bottom 4, so the size cannot come out negative.
void TVeroControl::SetBoundsFromPoints(const TVeroPoint& p1, const TVeroPoint& p2) {
    SetBoundsRect(MakeRect(std::min(p1.X, p2.X), std::min(p1.Y, p2.Y), std::max(p1.X, p2.X), std::max(p1.Y, p2.Y)));
}

// Adds up the positions to the outermost parent: Left 1 in a parent at 2 is 3 on the page. The
// mirror offset is set while PrintMirrorChildren prints this control's children at another
// control's place.
double TVeroControl::PageLeft() const {
    return FLeft + FMirrorOffsetX + (GetParent() != nullptr ? GetParent()->PageLeft() : 0.0);
}

double TVeroControl::PageTop() const {
    return FTop + FMirrorOffsetY + (GetParent() != nullptr ? GetParent()->PageTop() : 0.0);
}

void TVeroControl::Changed() {
    if (FUpdating) return;
    Invalidate();
    // Child controls are invalidated too, as their page position depends on this one. Each passes
    // through its own Changed and so also updates its own mirror clients.
    for (int i = 0; i < ChildCount(); ++i) {
        TVeroComponent* c = Child(i);
        if (c->InheritsFrom(TVeroControl::StaticClass())) static_cast<TVeroControl*>(c)->Changed();
    }
    Reflect();
}

void TVeroControl::Resized(bool widthChanged, bool heightChanged, double newHeight, double oldHeight, double newWidth,
                           double oldWidth) {
    if (FUpdating) return;
    for (int i = 0; i < ChildCount(); ++i) {
        TVeroComponent* c = Child(i);
        if (c->InheritsFrom(TVeroControl::StaticClass()))
            static_cast<TVeroControl*>(c)->ParentResized(widthChanged, heightChanged, newHeight, oldHeight, newWidth,
                                                         oldWidth);
    }
}

void TVeroControl::ParentResized(bool widthChanged, bool heightChanged, double newHeight, double oldHeight,
                                 double newWidth, double oldWidth) {
    // The source takes the resize in place of its copy. A new size comes back through the source's
    // Reflect; Left and Top do not, as AssignTo skips them.
    if (FMirror != nullptr) {
        FMirror->ParentResized(widthChanged, heightChanged, newHeight, oldHeight, newWidth, oldWidth);
        return;
    }
    // One axis: the anchor's rule applied through the setters of position and size.
    auto apply = [](int anchor, double newSize, double oldSize, double pos, double size, auto setPos, auto setSize) {
        // Position and size arrive by value, so the rules that set both still work from the old
        // numbers. For a parent going from 10 to 14, rule 1 moves the control by 4, rule 2 moves
        // it by 2 and rule 3 makes it 4 larger.
        const double delta = newSize - oldSize;
        switch (anchor) {
            case 1: setPos(pos + delta); break;
            case 2: setPos(pos + delta / 2); break;
            case 3: setSize(size + delta); break;
            case 4:
                // Scales position and size with the parent: from 10 to 14, position 2 becomes 2.8
                // and size 5 becomes 7. A parent of size zero has no ratio, so nothing changes.
                if (oldSize != 0.0) {
                    setPos(pos * newSize / oldSize);
                    setSize(size * newSize / oldSize);
                }
                break;
            case 5:
                // Keeps the share of free space before the control: size 4 at position 3 in a
                // parent of 10 has 3 of 6 free, so in a parent of 14 it goes to 5 of 10. With no
                // free space before, the division would be by zero.
                if (size != oldSize) setPos((newSize - size) * pos / (oldSize - size));
                break;
            default: break;
        }
    };
    if (widthChanged)
        apply(
            HAnchor(), newWidth, oldWidth, FLeft, FWidth, [this](double v) { SetLeft(v); },
            [this](double v) { SetWidth(v); });
    if (heightChanged)
        apply(
            VAnchor(), newHeight, oldHeight, FTop, FHeight, [this](double v) { SetTop(v); },
            [this](double v) { SetHeight(v); });
}

double TVeroControl::HeightNeeded() const {
    if (FMirror != nullptr) return FMirror->HeightNeeded();
    double needed = FHeight;
    for (int i = 0; i < ChildCount(); ++i) {
        TVeroComponent* c = Child(i);
        if (!c->InheritsFrom(TVeroControl::StaticClass())) continue;
        auto* control = static_cast<TVeroControl*>(c);
        // Adds to the child's need the room the parent had around it in adjusted heights: parent 5
        // and child 2 leave 3, so a child now needing 4 asks for 7. Starting from FHeight, the
        // answer is not below the present height.
        needed = std::max(needed, control->HeightNeeded() + (AdjHeight() - control->AdjHeight()));
    }
    return needed;
}

// ---- mirrors ----

void TVeroControl::AddMirrorClient(TVeroControl* control) {
    FMirrorClients.push_back(control);
    // The flag marks the client for as long as its properties are being written by a mirror copy
    // rather than set on their own.
    control->SetFlag(vcfMirrorUpdate, true);
    AssignTo(control);
    control->SetFlag(vcfMirrorUpdate, false);
}

// A control that is not in the list is ignored, so a repeated removal does no harm.
void TVeroControl::RemoveMirrorClient(TVeroControl* control) {
    auto it = std::find(FMirrorClients.begin(), FMirrorClients.end(), control);
    if (it != FMirrorClients.end()) FMirrorClients.erase(it);
}

void TVeroControl::SetMirror(TVeroControl* value) {
    if (value == FMirror) return;
    if (value != nullptr) {
        // One class must descend from the other, in either direction, since AssignTo copies the
        // properties both have. An unrelated source is ignored and the present link stays.
        if (!value->InheritsFrom(ClassType()) && !InheritsFrom(value->ClassType())) return;
        // A chain that comes back here would make printing and copying recurse without end.
        for (const TVeroControl* m = value; m != nullptr; m = m->FMirror) {
            if (m == this) return;
        }
    }
    if (FMirror != nullptr) FMirror->RemoveMirrorClient(this);
    FMirror = value;
    // Registering copies the source's properties at once. Setting null only cuts the link, and the
    // values copied earlier remain.
    if (FMirror != nullptr) FMirror->AddMirrorClient(this);
}

// The client's setters may run its own Changed and so carry a change along a chain from A to B to
// C. That ends because SetMirror refuses loops.
void TVeroControl::Reflect() {
    // A client may copy onto its own clients in turn; copy the list in case one changes it.
    const std::vector<TVeroControl*> clients = FMirrorClients;
    for (TVeroControl* client : clients) {
        client->SetFlag(vcfMirrorUpdate, true);
        AssignTo(client);
        client->SetFlag(vcfMirrorUpdate, false);
    }
}

void TVeroControl::AssignTo(TPersistent* dest) {
    if (dest == nullptr || !dest->InheritsFrom(TVeroControl::StaticClass())) {
        TVeroComponent::AssignTo(dest);
        return;
    }
    // The properties both have: those of the less derived of the two classes.
    TClass cls;
    if (dest->InheritsFrom(ClassType())) {
        cls = ClassType();
    } else if (InheritsFrom(dest->ClassType())) {
        cls = dest->ClassType();
    } else {
        TVeroComponent::AssignTo(dest);
        return;
    }
    // Left and Top stay out so that a copy keeps its own place, and Mirror because copying it
    // would relink the client to the source's own source.
    static const char* const kSkipped[] = {"Name", "DevLocked", "Locked", "Mirror", "Top", "Left"};
    for (const TPropInfo* p : GetPropList(cls)) {
        if (!p->IsWritable() || !p->IsReadable()) continue;
        bool skip = false;
        for (const char* name : kSkipped) skip = skip || p->GetName() == name;
        if (skip) continue;
        switch (p->GetKind()) {
            case tkInteger:
            case tkChar:
            case tkWChar:
            case tkEnumeration:
            case tkSet:
            case tkInt64: p->SetOrd(dest, p->GetOrd(this)); break;
            case tkFloat: p->SetFloat(dest, p->GetFloat(this)); break;
            case tkString:
            case tkLString: p->SetStr(dest, p->GetStr(this)); break;
            case tkWString: p->SetWStr(dest, p->GetWStr(this)); break;
            case tkClass: {
                TObject* value = p->GetObject(this);
                // Event objects are not copied. The declared class is tested here and the actual
                // value below, since a property of a wider class may hold an event.
                if (p->GetPropClass() != nullptr && p->GetPropClass()->InheritsFrom(TVeroEvent::StaticClass())) break;
                if (value != nullptr && value->InheritsFrom(TVeroEvent::StaticClass())) break;
                // The setter decides: a reference takes the link, an owned settings object copies.
                p->SetObject(dest, value);
                break;
            }
            default: break;
        }
    }
}

// ---- lifecycle ----

void TVeroControl::AfterLoad() {
    TVeroComponent::AfterLoad();
    if (FMirror == nullptr) return;
    // Copies again after loading, because the copy made when the link was set may have run before
    // the source had read all its properties.
    SetFlag(vcfMirrorUpdate, true);
    FMirror->AssignTo(this);
    SetFlag(vcfMirrorUpdate, false);
}

// The source's children print as part of this control, so it is not finished until the source is.
bool TVeroControl::IsFinished() const {
    return TVeroComponent::IsFinished() && (FMirror == nullptr || FMirror->IsFinished());
}

void TVeroControl::Restart() {
    TVeroComponent::Restart();
    // Restarts the source's children but not the source itself, as only the children are printed
    // in this control's place.
    if (FMirror != nullptr)
        for (int i = 0; i < FMirror->ChildCount(); ++i) FMirror->Child(i)->Restart();
}

void TVeroControl::RestartDone() {
    TVeroComponent::RestartDone();
    if (FMirror != nullptr)
        for (int i = 0; i < FMirror->ChildCount(); ++i) FMirror->Child(i)->RestartDone();
}

// Keeps links right when a component is replaced or goes away (null). If it is this control's
// source, the link passes to the replacement, or is cut when that is no control; if it is a client
// that goes, it leaves the list.
void TVeroControl::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroComponent::Changing(oldComponent, newComponent);
    if (oldComponent != nullptr && oldComponent == FMirror) {
        TVeroControl* replacement = newComponent != nullptr && newComponent->InheritsFrom(TVeroControl::StaticClass())
                                        ? static_cast<TVeroControl*>(newComponent)
                                        : nullptr;
        SetMirror(replacement);
    } else if (newComponent == nullptr && oldComponent != nullptr &&
               oldComponent->InheritsFrom(TVeroControl::StaticClass()) &&
               static_cast<TVeroControl*>(oldComponent)->FMirror == this) {
        RemoveMirrorClient(static_cast<TVeroControl*>(oldComponent));
    }
}

void TVeroControl::SaveDesigned() {
    TVeroComponent::SaveDesigned();
    FDesigned = TBounds{FLeft, FTop, FWidth, FHeight};
}

void TVeroControl::RestoreDesigned() {
    // A mirroring control puts back its own place and has the source restore itself. Fields are
    // written directly, because the setters would move anchored children and copy onto mirror
    // clients.
    if (FMirror != nullptr) {
        FLeft = FDesigned.Left;
        FTop = FDesigned.Top;
        FMirror->RestoreDesigned();
    } else {
        FLeft = FDesigned.Left;
        FTop = FDesigned.Top;
        FWidth = FDesigned.Width;
        FHeight = FDesigned.Height;
    }
    TVeroComponent::RestoreDesigned();
}

// Holds one set of bounds: a second save overwrites the first, and RestoreAdjusted goes back to
// the latest.
void TVeroControl::SaveAdjusted() {
    TVeroComponent::SaveAdjusted();
    if (FMirror != nullptr) FMirror->SaveAdjusted();
    FAdjusted = TBounds{FLeft, FTop, FWidth, FHeight};
}

void TVeroControl::RestoreAdjusted() {
    if (FMirror != nullptr) {
        FLeft = FAdjusted.Left;
        FTop = FAdjusted.Top;
        FMirror->RestoreAdjusted();
    } else {
        FLeft = FAdjusted.Left;
        FTop = FAdjusted.Top;
        FWidth = FAdjusted.Width;
        FHeight = FAdjusted.Height;
    }
    TVeroComponent::RestoreAdjusted();
}

bool TVeroControl::IsVisible() const {
    if (!GetVisible()) return false;
    const TVeroComponent* band = GetVeroSpecialBand();
    // While a special band is set, its direct children show only with vertical anchor 3, the one
    // that stretches with the parent's height. Controls in other parents are unaffected.
    if (band != nullptr && band == GetParent()) return VAnchor() == 3;
    return true;
}

void TVeroControl::PrintAll(TBaseReport* engine) {
    // This call and AfterPrint run for hidden controls too, so handlers can rely on the pair.
    BeforePrint();
    Restart();
    if (IsVisible()) {
        // Settles doParent from the parent and stores the result, so children printed below find a
        // definite value in this control. Under a page, a parent that is no control, or a parent
        // still at doParent, it becomes doAll.
        if (FDisplayOn == doParent) {
            TVeroComponent* parent = GetParent();
            if (parent == nullptr || parent->InheritsFrom(TVeroPage::StaticClass()) ||
                !parent->InheritsFrom(TVeroControl::StaticClass())) {
                FDisplayOn = doAll;
            } else {
                FDisplayOn = static_cast<TVeroControl*>(parent)->GetDisplayOn();
                if (FDisplayOn == doParent) FDisplayOn = doAll;
            }
        }
        if (FDisplayOn != doParent) VrEngineAllow(engine, FDisplayOn);
        Print(engine);
        PrintMirrorChildren(engine);
        for (int i = 0; i < ChildCount(); ++i) Child(i)->PrintAll(engine);
    }
    AfterPrint();
}

void TVeroControl::PrintMirrorChildren(TBaseReport* engine) {
    if (FMirror == nullptr) return;
    // Goes down the chain first, so the children of the furthest source are printed before those
    // of nearer ones.
    FMirror->PrintMirrorChildren(engine);
    if (FMirror->ChildCount() == 0) return;
    // Shifts the source for the time of the loop, so its children land here: source at 1 and this
    // control at 4 give offset 3, and a child at 0.5 prints at 4.5.
    FMirror->FMirrorOffsetX = PageLeft() - FMirror->PageLeft();
    FMirror->FMirrorOffsetY = PageTop() - FMirror->PageTop();
    for (int i = 0; i < FMirror->ChildCount(); ++i) FMirror->Child(i)->PrintAll(engine);
    // PageLeft and PageTop include these offsets, so leaving them set would shift the source's own
    // printing and the next difference taken here.
    FMirror->FMirrorOffsetX = 0;
    FMirror->FMirrorOffsetY = 0;
}
