/*
 * Gives report controls their content from data views: a text with an optional lookup, a memo, and
 * a section that picks another section to mirror by comparing a value with a list. The controls
 * evaluate their field expressions through VeroEvaluateExpression; text and memo show a design
 * caption while the project isn't printing. For the mirror section, Restart keeps the current
 * mirror and settings, resolves the choice, and follows it along a chain of mirror sections;
 * RestartDone undoes that. Several flags on the section stop repeated calls and sections that
 * refer to each other in a circle.
 */
#include "report/model/VrCsData.h"

#include "platform/os/Collation.h"
#include "platform/rtl/PropInfo.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrData.h"
#include "report/model/VrDataExpr.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"

namespace {
// A component without a project counts as not printing, so GetText then takes its design caption.
bool Printing(const TVeroComponent* component) {
    const TVeroProjectManager* project = component->GetProject();
    return project != nullptr && project->GetPrinting();
}

// Null and components of another class both give null, so callers can hand over whatever replaced
// a view and end up with an unset slot.
TVeroBaseDataView* AsView(TVeroComponent* component) {
    return component != nullptr && component->InheritsFrom(TVeroBaseDataView::StaticClass())
               ? static_cast<TVeroBaseDataView*>(component)
               : nullptr;
}

TVeroSection* AsSection(TVeroComponent* component) {
    return component != nullptr && component->InheritsFrom(TVeroSection::StaticClass())
               ? static_cast<TVeroSection*>(component)
               : nullptr;
}

// Points `slot` at `value`, moving the free notification of `owner` along.
void Link(TComponent* owner, TVeroBaseDataView*& slot, TVeroBaseDataView* value) {
    // Either side may be null: a null slot has no notification to remove, and a null value just
    // leaves the slot empty.
    if (value == slot) return;
    if (slot != nullptr) slot->RemoveFreeNotification(owner);
    slot = value;
    if (slot != nullptr) slot->FreeNotification(owner);
}
}  // namespace

// ---- TVeroDataText ----

TVeroDataText::TVeroDataText(TComponent* AOwner) : TVeroText(AOwner) { SetTruncate(true); }

void TVeroDataText::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataText> d(table);
    d.String("Text", &TVeroDataText::GetText, &TVeroDataText::SetText).Stored(false);
    // The declared default has to agree with SetTruncate(true) in the constructor.
    d.Bool("Truncate", &TVeroDataText::GetTruncate, &TVeroDataText::SetTruncate).Default(true);
    d.Object("DataView", &TVeroDataText::GetDataView, &TVeroDataText::SetDataView);
    d.String("DataField", &TVeroDataText::GetDataField, &TVeroDataText::SetDataField);
    d.Object("LookupDataView", &TVeroDataText::GetLookupDataView, &TVeroDataText::SetLookupDataView);
    d.String("LookupField", &TVeroDataText::GetLookupField, &TVeroDataText::SetLookupField);
    d.String("LookupDisplay", &TVeroDataText::GetLookupDisplay, &TVeroDataText::SetLookupDisplay);
    d.String("LookupInvalid", &TVeroDataText::GetLookupInvalid, &TVeroDataText::SetLookupInvalid);
}

void TVeroDataText::SetDataView(TVeroBaseDataView* value) { Link(this, FDataView, value); }

void TVeroDataText::SetLookupDataView(TVeroBaseDataView* value) { Link(this, FLookupDataView, value); }

// A lookup counts only when its view, key field and display field are all set; with one missing,
// the plain field value is used.
AnsiString TVeroDataText::GetText() const {
    const bool lookup = FLookupDataView != nullptr && !FLookupField.empty() && !FLookupDisplay.empty();
    if (!Printing(this)) {
        if (FDataField.empty()) return GetName();
        if (!lookup) return FDataField;
        // Field CustNo with lookup view Cust and display Name gives CustNo, the byte 0xBB, then
        // Cust.Name.
        return FDataField + '\xBB' + FLookupDataView->GetName() + "." + FLookupDisplay;
    }
    AnsiString text = VeroEvaluateExpression(FDataField, FDataView, this);
    if (!lookup) return text;
    // With one view serving both purposes, the display expression is evaluated on that view
    // directly; no key is searched for, and LookupInvalid plays no part.
    if (FLookupDataView == FDataView) return VeroEvaluateExpression(FLookupDisplay, FDataView, this);
    // The key field is an extra beside the evaluated text. It is null when there is no data view,
    // so VeroLookup then has just the text to go by.
    TVeroDataField* keyField = FDataView != nullptr ? FDataView->FieldByName(FDataField) : nullptr;
    return VeroLookup(FLookupDataView, text, keyField, FLookupDisplay, FLookupField, FLookupInvalid, this);
}

void TVeroDataText::Notification(TComponent* component, TOperation operation) {
    TVeroText::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FDataView) FDataView = nullptr;
    if (component == FLookupDataView) FLookupDataView = nullptr;
}

void TVeroDataText::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroText::Changing(oldComponent, newComponent);
    // A null old component would equal an unset slot, and the new component would then be linked
    // into a view property nobody had filled.
    if (oldComponent == nullptr) return;
    // Going through the setter moves the free notification to the new view; a replacement that
    // isn't a view clears the property.
    if (oldComponent == FDataView) SetDataView(AsView(newComponent));
    if (oldComponent == FLookupDataView) SetLookupDataView(AsView(newComponent));
}

// ---- TVeroDataMemo ----

TVeroDataMemo::TVeroDataMemo(TComponent* AOwner) : TVeroMemo(AOwner) {}

void TVeroDataMemo::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataMemo> d(table);
    d.Object("DataView", &TVeroDataMemo::GetDataView, &TVeroDataMemo::SetDataView);
    d.String("DataField", &TVeroDataMemo::GetDataField, &TVeroDataMemo::SetDataField);
    d.Bool("ContainsRTF", &TVeroDataMemo::GetContainsRTF, &TVeroDataMemo::SetContainsRTF).Default(false);
}

void TVeroDataMemo::SetDataView(TVeroBaseDataView* value) { Link(this, FDataView, value); }

// Outside printing the caption is built from the field name, so a changed name calls for a
// repaint; setting the same name again does nothing.
void TVeroDataMemo::SetDataField(const AnsiString& value) {
    if (value == FDataField) return;
    FDataField = value;
    Invalidate();
}

AnsiString TVeroDataMemo::GetText() const {
    if (Printing(this)) return VeroEvaluateExpression(FDataField, FDataView, this);
    // Field Notes shows as [Notes]; with no field set, the component's own name stands between the
    // brackets.
    return "[" + (FDataField.empty() ? GetName() : FDataField) + "]";
}

// Once the memo is finished it reports itself invisible, whatever the inherited visibility says.
bool TVeroDataMemo::IsVisible() const { return !IsFinished() && TVeroMemo::IsVisible(); }

void TVeroDataMemo::Notification(TComponent* component, TOperation operation) {
    TVeroMemo::Notification(component, operation);
    if (operation == opRemove && component == FDataView) FDataView = nullptr;
}

void TVeroDataMemo::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroMemo::Changing(oldComponent, newComponent);
    if (oldComponent != nullptr && oldComponent == FDataView) SetDataView(AsView(newComponent));
}

// ---- mirror items ----

void TVeroDataMirror::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataMirror> d(table);
    d.String("DataValue", &TVeroDataMirror::GetDataValue, &TVeroDataMirror::SetDataValue);
    d.Object("SectionMirror", &TVeroDataMirror::GetSectionMirror, &TVeroDataMirror::SetSectionMirror);
    d.Bool("IsDefault", &TVeroDataMirror::GetIsDefault, &TVeroDataMirror::SetIsDefault).Default(false);
}

// The list owns its items and deletes them here, but the sections they point at belong elsewhere.
TVeroDataMirrorList::~TVeroDataMirrorList() { FreeListObjects(*this); }

void TVeroDataMirrorList::ClearItems() { FreeListObjects(*this); }

// Accepts mirror items alone: an object of another class is deleted at once and null returned,
// which keeps the static casts to TVeroDataMirror on list items valid.
TPersistent* TVeroDataMirrorList::CreateItem(const AnsiString& className, TComponent* owner) {
    TPersistent* item = TVeroPersistentList::CreateItem(className, owner);
    if (item != nullptr && !item->InheritsFrom(TVeroDataMirror::StaticClass())) {
        delete item;
        return nullptr;
    }
    return item;
}

// The list takes ownership of the new item; the returned pointer stays usable until the items are
// cleared or reassigned.
TVeroDataMirror* TVeroDataMirrorList::AddItem(const AnsiString& value, TVeroSection* section, bool isDefault) {
    auto* item = new TVeroDataMirror();
    item->SetDataValue(value);
    item->SetSectionMirror(section);
    item->SetIsDefault(isDefault);
    Add(item);
    return item;
}

void TVeroDataMirrorList::AssignItems(const TVeroDataMirrorList& source) {
    // Assigning a list to itself would free the very items about to be copied.
    if (&source == this) return;
    FreeListObjects(*this);
    for (int i = 0; i < source.GetCount(); ++i) {
        const TVeroDataMirror* item = source.Item(i);
        // Items are copied, while the section pointers inside them are shared with the source.
        AddItem(item->GetDataValue(), item->GetSectionMirror(), item->GetIsDefault());
    }
}

// ---- TVeroDataMirrorSection ----

TVeroDataMirrorSection::TVeroDataMirrorSection(TComponent* AOwner)
    : TVeroSection(AOwner), FDataMirrors(std::make_unique<TVeroDataMirrorList>()) {}

TVeroDataMirrorSection::~TVeroDataMirrorSection() = default;

void TVeroDataMirrorSection::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroDataMirrorSection> d(table);
    d.Object("DataView", &TVeroDataMirrorSection::GetDataView, &TVeroDataMirrorSection::SetDataView);
    d.String("DataField", &TVeroDataMirrorSection::GetDataField, &TVeroDataMirrorSection::SetDataField);
    d.Object("DataMirrors", &TVeroDataMirrorSection::GetDataMirrors, &TVeroDataMirrorSection::SetDataMirrors);
    d.Bool("CompareCase", &TVeroDataMirrorSection::GetCompareCase, &TVeroDataMirrorSection::SetCompareCase)
        .Default(false);
    d.Object("OnMirrorValue", &TVeroDataMirrorSection::GetOnMirrorValue, &TVeroDataMirrorSection::SetOnMirrorValue);
}

void TVeroDataMirrorSection::SetDataView(TVeroBaseDataView* value) { Link(this, FDataView, value); }

// Copies the contents into the section's own list, so the caller keeps ownership of the list
// passed in. Null empties the list rather than removing it, which is why other methods use
// FDataMirrors without a null test.
void TVeroDataMirrorSection::SetDataMirrors(TVeroDataMirrorList* value) {
    if (value == FDataMirrors.get()) return;
    if (value == nullptr) {
        FDataMirrors->ClearItems();
        return;
    }
    FDataMirrors->AssignItems(*value);
}

// The first matching item wins, and the first default item serves when none matches. With A to S1,
// X (default) to S2 and a to S3, the value "a" gives S1 when case is ignored and S3 when it is
// compared, while "Z" gives S2. A match whose section is null returns null, not the default.
TVeroSection* TVeroDataMirrorSection::ChooseSection(const AnsiString& value) const {
    TVeroSection* fallback = nullptr;
    // Kept apart from the fallback pointer because the first default item may have a null section
    // and must still shut out later defaults.
    bool haveDefault = false;
    for (int i = 0; i < FDataMirrors->GetCount(); ++i) {
        const TVeroDataMirror* item = FDataMirrors->Item(i);
        if (item->GetIsDefault() && !haveDefault) {
            fallback = item->GetSectionMirror();
            haveDefault = true;
        }
        const bool same = FCompareCase ? item->GetDataValue() == value : AnsiSameText(item->GetDataValue(), value);
        if (same) return item->GetSectionMirror();
    }
    return fallback;
}

// Takes a snapshot that PutSettings can write back. The mirror list is copied item by item, since
// a later AssignItems on the live list frees its items.
void TVeroDataMirrorSection::KeepSettings(TSettings& settings) const {
    settings.Anchor = GetAnchor();
    settings.CompareCase = FCompareCase;
    settings.DataField = FDataField;
    settings.DataMirrors = std::make_unique<TVeroDataMirrorList>();
    settings.DataMirrors->AssignItems(*FDataMirrors);
    settings.DataView = FDataView;
    settings.DisplayOn = GetDisplayOn();
    settings.Tag = GetTag();
}

void TVeroDataMirrorSection::PutSettings(const TSettings& settings) {
    SetAnchor(settings.Anchor);
    FCompareCase = settings.CompareCase;
    FDataField = settings.DataField;
    // Settings that were never filled carry no list; the live one is then left as it is.
    if (settings.DataMirrors) FDataMirrors->AssignItems(*settings.DataMirrors);
    // The setter is used rather than a plain assignment so that the free notification follows the
    // view.
    SetDataView(settings.DataView);
    SetDisplayOn(settings.DisplayOn);
    SetTag(settings.Tag);
}

// Expects FPriorMirror and FBeforeMirror to be filled already, by Restart for the first section
// and by the preceding section's Resolve for those further along the chain.
void TVeroDataMirrorSection::Resolve() {
    AnsiString value = VeroEvaluateExpression(FDataField, FDataView, this);
    if (FOnMirrorValue) {
        // The handler sees the evaluated value and may replace it; what it leaves in Value decides
        // the choice.
        FOnMirrorValue->Value = value;
        FOnMirrorValue->Execute();
        value = FOnMirrorValue->Value;
    }
    TVeroSection* chosen = ChooseSection(value);
    // Set before the chain is followed, so a circle ends: if A chooses B and B chooses A, B finds
    // A resolved and stops.
    FResolved = true;
    SetMirror(chosen);
    if (chosen == nullptr || chosen == this || !chosen->InheritsFrom(TVeroDataMirrorSection::StaticClass())) return;
    auto* next = static_cast<TVeroDataMirrorSection*>(chosen);
    if (next->FResolved) return;
    // The chosen section's mirror and settings are kept before its own Resolve, which overwrites
    // them; Unresolve needs both to put it back.
    next->FPriorMirror = next->GetMirror();
    next->KeepSettings(next->FBeforeMirror);
    next->Resolve();
}

void TVeroDataMirrorSection::Unresolve() {
    if (!FResolved) return;
    // Cleared before the recursion, so that a circle of sections ends when it gets back to one
    // already undone.
    FResolved = false;
    TVeroControl* chosen = GetMirror();
    if (chosen == FPriorMirror) return;
    if (chosen != nullptr) {
        chosen->RestoreDesigned();
        if (chosen->InheritsFrom(TVeroDataMirrorSection::StaticClass()))
            static_cast<TVeroDataMirrorSection*>(chosen)->Unresolve();
    }
    // The mirror goes back before the settings, so the kept settings have the last word.
    SetMirror(FPriorMirror);
    // Mirroring copied the chosen section's settings onto this one; they go back with the mirror.
    PutSettings(FBeforeMirror);
}

// Repeated calls do nothing until RestartDone. The state is kept before Resolve changes it, and
// the inherited restart comes afterwards so that it runs with the chosen mirror in place.
void TVeroDataMirrorSection::Restart() {
    if (FMirrored) return;
    FPriorMirror = GetMirror();
    KeepSettings(FBeforeMirror);
    Resolve();
    TVeroSection::Restart();
    // Needed just for a section lying directly on a page; SaveAdjusted then passes the call on to
    // the listed sections as well.
    if (GetParent() != nullptr && GetParent()->InheritsFrom(TVeroPage::StaticClass())) SaveAdjusted();
    FMirrored = true;
}

void TVeroDataMirrorSection::RestartDone() {
    if (!FMirrored) return;
    // The inherited step runs while the mirror is still set; Unresolve takes it away afterwards.
    TVeroSection::RestartDone();
    Unresolve();
    FMirrored = false;
}

template <class F>
void TVeroDataMirrorSection::ForEachListed(F step) {
    // Listed sections may list this one in turn; the flag turns such a nested pass into a no-op
    // instead of endless recursion.
    if (FPassing) return;
    FPassing = true;
    // The destructor clears the flag on every way out, an exception from a step included;
    // otherwise later passes would be skipped.
    struct TPassEnd {
        bool& Flag;
        ~TPassEnd() { Flag = false; }
    } passEnd{FPassing};
    // Count and item are read afresh each round, because a step can lead back to RestoreAdjusted
    // on this section, which rebuilds the list before the nested pass is turned away.
    for (int i = 0; i < FDataMirrors->GetCount(); ++i) {
        TVeroSection* section = FDataMirrors->Item(i)->GetSectionMirror();
        if (section != nullptr && section != this) step(section);
    }
}

void TVeroDataMirrorSection::SaveDesigned() {
    TVeroSection::SaveDesigned();
    KeepSettings(FDesigned);
    FHasDesigned = true;
}

void TVeroDataMirrorSection::RestoreDesigned() {
    TVeroSection::RestoreDesigned();
    // Until SaveDesigned has run there is nothing kept, and the current settings stay.
    if (FHasDesigned) PutSettings(FDesigned);
}

void TVeroDataMirrorSection::SaveAdjusted() {
    TVeroSection::SaveAdjusted();
    ForEachListed([](TVeroSection* section) { section->SaveAdjusted(); });
}

void TVeroDataMirrorSection::RestoreAdjusted() {
    TVeroSection::RestoreAdjusted();
    // The designed settings return here too, since SaveAdjusted keeps no separate set of them.
    // This precedes the pass, which therefore walks the designed mirror list.
    if (FHasDesigned) PutSettings(FDesigned);
    ForEachListed([](TVeroSection* section) { section->RestoreAdjusted(); });
}

void TVeroDataMirrorSection::Notification(TComponent* component, TOperation operation) {
    TVeroSection::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FDataView) FDataView = nullptr;
    for (int i = 0; i < FDataMirrors->GetCount(); ++i) {
        // The item stays listed with a null section, so its value still matches and then yields no
        // mirror instead of the default.
        if (FDataMirrors->Item(i)->GetSectionMirror() == component) FDataMirrors->Item(i)->SetSectionMirror(nullptr);
    }
}

void TVeroDataMirrorSection::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroSection::Changing(oldComponent, newComponent);
    if (oldComponent == nullptr) return;
    if (oldComponent == FDataView) SetDataView(AsView(newComponent));
    for (int i = 0; i < FDataMirrors->GetCount(); ++i) {
        TVeroDataMirror* item = FDataMirrors->Item(i);
        // Each item pointing at the old section is redirected; a replacement that isn't a section
        // leaves null.
        if (item->GetSectionMirror() == oldComponent) item->SetSectionMirror(AsSection(newComponent));
    }
}

// ---- registration ----

void RegisterVeroCsDataClasses() {
    // A function-local static is initialised once, even with concurrent first calls, so repeated
    // calls register nothing more.
    static const bool done = [] {
        RegisterVeroClasses("VrCsData", {TVeroDataText::StaticClass(), TVeroDataMemo::StaticClass(),
                                         TVeroDataMirrorSection::StaticClass(), TVeroDataMirror::StaticClass(),
                                         TVeroRegion::StaticClass(), TVeroBand::StaticClass(),
                                         TVeroDataBand::StaticClass(), TVeroDataCycle::StaticClass()});
        return true;
    }();
    (void)done;
}

// Hands over the registration procedure without calling it; the classes are registered when that
// procedure is run.
void InitVeroCsData() {
    static const bool done = [] {
        RegisterUnitProc("VRCL", &RegisterVeroCsDataClasses);
        return true;
    }();
    (void)done;
}
