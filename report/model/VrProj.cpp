/*
 * Builds, loads and saves a report project, and ties together the items in it. A load checks the
 * header, reads modules and project properties, then creates each item through the class registry
 * and lets it read its own record. References whose targets are not there yet wait in
 * FForwardRefs; RegisterComponentAs settles them as targets turn up, and ResolveForwardRefs
 * searches for the rest once the items exist. Both maps hold plain pointers, so entries for a
 * component must go before it is deleted. Saving writes the same layout in the same order, so the
 * two sides have to change together.
 */
#include "report/model/VrProj.h"

#include <algorithm>

#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/StoredBytes.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrFiler.h"
#include "report/model/VrModules.h"
#include "report/model/VrPage.h"
#include "report/model/VrReport.h"
#include "report/model/VrStream.h"

namespace {
constexpr uint8_t kSignature[4] = {0x56, 0x52, 0x4F, 0x1A};
// These values are stored in project streams, so changing one breaks existing files. Kind 2 is
// accepted on load but not written by SaveToStream. Kind 4 has no case of its own in CreateItem:
// it falls into the default branch, as unknown kinds do.
constexpr uint8_t kKindDataView = 2;
constexpr uint8_t kKindPage = 3;
constexpr uint8_t kKindReport = 4;
constexpr uint8_t kKindDataObject = 6;

// Whether `instance` is `component`, is owned by it (at any depth), or is an event of such a one.
bool BelongsTo(const TObject* instance, const TComponent* component) {
    // An event is not looked up by its own owner but through its sender, so a reference held by an
    // event counts as part of the component that the event serves.
    if (instance != nullptr && instance->InheritsFrom(TVeroEvent::StaticClass()))
        instance = static_cast<const TVeroEvent*>(instance)->GetSender();
    if (instance == nullptr || !instance->InheritsFrom(TComponent::StaticClass())) return false;
    for (const TComponent* c = static_cast<const TComponent*>(instance); c != nullptr; c = c->GetOwner()) {
        if (c == component) return true;
    }
    return false;
}
}  // namespace

// A component without an owner, or with an unnamed one, gets a leading dot, such as ".Page1".
// AddForwardRef builds its keys the same way, so the two must stay in step or references will not
// match.
AnsiString VeroFullName(const TComponent* component) {
    const TComponent* owner = component->GetOwner();
    return (owner != nullptr ? owner->GetName() : AnsiString()) + "." + component->GetName();
}

// Does nothing when the reference does not fit, so one bad reference does not stop a load. With an
// index, the property must hold a TList and the slot must already exist; the target's class is
// compared only for a plain property.
void AssignVeroReference(TPersistent* instance, const TPropInfo* prop, int index, TComponent* target) {
    if (instance == nullptr || prop == nullptr || target == nullptr) return;
    if (index >= 0) {
        TObject* obj = prop->GetObject(instance);
        if (obj == nullptr || !obj->InheritsFrom(TList::StaticClass())) return;
        auto* list = static_cast<TList*>(obj);
        // The list is not grown here: with three slots, index 2 is filled and index 3 is ignored.
        if (index < list->GetCount()) list->Put(index, target);
        return;
    }
    TClass cls = prop->GetPropClass();
    if (cls == nullptr || !target->InheritsFrom(cls) || !prop->IsWritable()) return;
    prop->SetObject(instance, target);
}

TVeroProjectManager::TVeroProjectManager(TComponent* AOwner)
    : TVeroProjectItem(AOwner),
      FCategories(std::make_unique<TStringList>()),
      FParams(std::make_unique<TStringList>()),
      FModuleManager(std::make_unique<TVeroModuleManager>(this)) {
    SetOwnProject(this);
    RegisterVeroModelClasses();
    RegisterVeroReportClasses();
}

TVeroProjectManager::~TVeroProjectManager() {
    // The pending maps point into components that the next two calls destroy, so they are emptied
    // first. Children and components go here, not in the base destructor, because Notification
    // still needs this class's lists while items are removed.
    ClearPending();
    DestroyChildren();
    DestroyComponents();
    // The project's own module releases itself through the module manager, so it goes first.
    SetModule(nullptr);
    FModuleManager.reset();
}

void TVeroProjectManager::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroProjectManager> d(table);
    d.String("AdminPassword", &TVeroProjectManager::GetAdminPassword, &TVeroProjectManager::SetAdminPassword);
    d.Object("Categories", &TVeroProjectManager::GetCategories, &TVeroProjectManager::SetCategories);
    d.Object("Parameters", &TVeroProjectManager::GetParameters, &TVeroProjectManager::SetParameters);
    d.Object("PIVars", &TVeroProjectManager::GetPIVars, &TVeroProjectManager::SetPIVars);
    d.Object("SecurityControl", &TVeroProjectManager::GetSecurityControl, &TVeroProjectManager::SetSecurityControl);
    // Units needs no storing because SetUnitsFactor works it out from the stored factor: reading
    // 2.54 sets unCM.
    d.Enum("Units", &TVeroProjectManager::GetUnits, &TVeroProjectManager::SetUnits,
           {"unInch", "unMM", "unCM", "unPoint", "unUser"})
        .Stored(false);
    d.Float("UnitsFactor", &TVeroProjectManager::GetUnitsFactor, &TVeroProjectManager::SetUnitsFactor);
}

// ---- settings ----

void TVeroProjectManager::SetCategories(TStringList* value) {
    if (value == nullptr) {
        FCategories->Clear();
    } else if (value != FCategories.get()) {
        // The contents are copied into the manager's own list, so the caller keeps its list.
        // Passing the manager's own list changes nothing.
        FCategories->Assign(value);
    }
}

// The free notification moves along with the reference. It is what lets Notification clear
// FSecurityControl when a control owned elsewhere is destroyed.
void TVeroProjectManager::SetSecurityControl(TVeroComponent* value) {
    if (value == FSecurityControl) return;
    if (FSecurityControl != nullptr) FSecurityControl->RemoveFreeNotification(this);
    FSecurityControl = value;
    if (FSecurityControl != nullptr) FSecurityControl->FreeNotification(this);
}

void TVeroProjectManager::SetUnits(TPrintUnits value) {
    FUnits = value;
    switch (value) {
        case unInch: FUnitsFactor = 1.0; break;
        case unMM: FUnitsFactor = 25.4; break;
        case unCM: FUnitsFactor = 2.54; break;
        case unPoint: FUnitsFactor = 72.0; break;
        // unUser has no factor of its own, so the current one stays until SetUnitsFactor is
        // called.
        default: break;
    }
}

void TVeroProjectManager::SetUnitsFactor(double value) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the old factor then stays.
    if (!(value > 0)) return;
    FUnitsFactor = value;
    // The factor is kept exactly as given; only the unit name is matched against the known
    // factors. A value such as 10 matches none of them and becomes unUser.
    if (FloatEqual(value, 1.0)) {
        FUnits = unInch;
    } else if (FloatEqual(value, 25.4)) {
        FUnits = unMM;
    } else if (FloatEqual(value, 2.54)) {
        FUnits = unCM;
    } else if (FloatEqual(value, 72.0)) {
        FUnits = unPoint;
    } else {
        FUnits = unUser;
    }
}

void TVeroProjectManager::SetParam(const AnsiString& name, const AnsiString& value) { FParams->SetValue(name, value); }

AnsiString TVeroProjectManager::GetParam(const AnsiString& name) const { return FParams->GetValue(name); }

void TVeroProjectManager::DefineProperties(TFiler& filer) {
    TVeroProjectItem::DefineProperties(filer);
    // All parameters travel as one string, for example "A","1";"B","2"; with the quotes included.
    // Quoting lets names and values contain commas and semicolons. The property is written only
    // when FStoreParams is set and there is at least one parameter.
    filer.DefineProperty(
        "Params",
        [this](TReader& reader) {
            const AnsiString text = reader.ReadString();
            const char* p = text.c_str();
            const char* end = p + text.size();
            // "name","value"; repeated.
            while (p < end && *p == '"') {
                const AnsiString name = AnsiExtractQuotedStr(p, '"');
                // Malformed text ends the parsing without an error, and the pairs read before it
                // are kept. Parameters already in the list are not cleared first, so the text is
                // merged into them.
                if (p >= end || *p != ',') break;
                ++p;
                if (p >= end || *p != '"') break;
                const AnsiString value = AnsiExtractQuotedStr(p, '"');
                SetParam(name, value);
                if (p < end && *p == ';') ++p;
            }
        },
        [this](TWriter& writer) {
            AnsiString text;
            for (int i = 0; i < FParams->GetCount(); ++i)
                text += AnsiQuotedStr(FParams->GetName(i), '"') + "," +
                        AnsiQuotedStr(FParams->GetValueFromIndex(i), '"') + ";";
            writer.WriteString(text);
        },
        FStoreParams && FParams->GetCount() > 0);
}

// ---- item lists ----

std::vector<TVeroProjectItem*>* TVeroProjectManager::ListOf(TVeroComponent* item) {
    // Global pages are not searched, so null means only that the item is neither a listed report
    // nor a listed data object.
    auto has = [item](const auto& list) { return std::find(list.begin(), list.end(), item) != list.end(); };
    if (has(FReportList)) return &FReportList;
    if (has(FDataObjectList)) return &FDataObjectList;
    return nullptr;
}

void TVeroProjectManager::Notification(TComponent* component, TOperation operation) {
    TVeroProjectItem::Notification(component, operation);
    // Runs while an owned or watched component goes away. The lists do not own their items, so
    // each pointer has to be dropped here. Only addresses are compared in this method, so it does
    // not depend on how much of the component is still intact.
    if (operation != opRemove) return;
    FReportList.erase(std::remove(FReportList.begin(), FReportList.end(), component), FReportList.end());
    FDataObjectList.erase(std::remove(FDataObjectList.begin(), FDataObjectList.end(), component),
                          FDataObjectList.end());
    FGlobalPages.erase(std::remove(FGlobalPages.begin(), FGlobalPages.end(), component), FGlobalPages.end());
    if (component == FCurrentReport) FCurrentReport = nullptr;
    if (component == FSecurityControl) FSecurityControl = nullptr;
}

void TVeroProjectManager::Changing(TVeroComponent* oldComponent, TVeroComponent* newComponent) {
    TVeroProjectItem::Changing(oldComponent, newComponent);
    // When the security control is replaced by another component, the reference follows it; a null
    // replacement clears it.
    if (oldComponent != nullptr && oldComponent == FSecurityControl) SetSecurityControl(newComponent);
}

// Mode 1 moves the item to the front, 2 one place back, 3 one place forward, and other values to
// the end. The list order matters beyond display, since SaveToStream writes items in it.
void TVeroProjectManager::ReorderChild(TVeroComponent* item, int mode) {
    auto reorder = [item, mode](auto& list) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end()) return false;
        const int index = static_cast<int>(it - list.begin());
        const int count = static_cast<int>(list.size());
        int target;
        switch (mode) {
            case 1: target = 0; break;
            case 2: target = index - 1; break;
            case 3: target = index + 1; break;
            default: target = count - 1; break;
        }
        // True means that the item was found, moved or not, so the search through the other lists
        // stops here. Stepping past either end leaves the order as it is.
        if (target < 0 || target >= count || target == index) return true;
        auto value = *it;
        list.erase(it);
        // The target is the final index, counted after the removal. Moving A forward in A, B, C
        // gives target 1: erasing leaves B, C, and inserting at 1 gives B, A, C.
        list.insert(list.begin() + target, value);
        return true;
    };
    if (reorder(FReportList) || reorder(FGlobalPages)) return;
    reorder(FDataObjectList);
}

// The comparison ignores case and the first match in list order wins; null means no match.
TVeroProjectItem* TVeroProjectManager::FindReport(const AnsiString& name, bool byFullName) const {
    for (TVeroProjectItem* report : FReportList) {
        const AnsiString& candidate = byFullName ? report->GetFullName() : report->GetName();
        if (AnsiCompareText(candidate, name) == 0) return report;
    }
    return nullptr;
}

void TVeroProjectManager::SelectReport(TVeroProjectItem* report) {
    // The previous report is deactivated before the new one becomes current, even if both are the
    // same. Passing null only deactivates and leaves FActiveReportName as it was.
    DeactivateReport();
    FCurrentReport = report;
    if (report == nullptr) return;
    report->Activate();
    FActiveReportName = report->GetName();
    if (IsDesigning()) SetModified(true);
}

void TVeroProjectManager::DeactivateReport() {
    if (FCurrentReport != nullptr) FCurrentReport->Deactivate();
    FCurrentReport = nullptr;
}

void TVeroProjectManager::SetModified(bool value) {
    // The notice appears only on the step from unmodified to modified, for a project that has been
    // loaded or saved and whose file still exists. FReadOnlyTold then keeps it from being
    // repeated. The change itself is not refused.
    if (value && !FModified && !FLoading && FSaved && !FReadOnlyTold && FileExists(FFileName)) {
        const uint32_t attributes = FileGetAttr(FFileName);
        // INVALID_FILE_ATTRIBUTES has every bit set and would pass the read-only test, so a failed
        // query is ruled out first.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            FReadOnlyTold = true;
            VrShowMessage(VrMessageText(kReadOnlyMessage));
        }
    }
    FModified = value;
}

// ---- finding components ----

TVeroComponent* TVeroProjectManager::FindVeroComponent(const AnsiString& name, TComponent* owner) const {
    // FindComponent can return any component class, so the cast is made only after a class check;
    // another kind of component counts as not found.
    auto asVero = [](TComponent* c) -> TVeroComponent* {
        return c != nullptr && c->InheritsFrom(TVeroComponent::StaticClass()) ? static_cast<TVeroComponent*>(c)
                                                                              : nullptr;
    };
    const size_t dot = name.find('.');
    if (dot == AnsiString::npos) {
        const TComponent* where = owner != nullptr ? owner : this;
        return asVero(where->FindComponent(name));
    }
    // Only the first dot splits the name: "Page1.Label1" looks for Label1 inside Page1, and
    // `owner` plays no part.
    const AnsiString container = name.substr(0, dot);
    const AnsiString rest = name.substr(dot + 1);
    TComponent* holder = nullptr;
    if (FCurrentReport != nullptr) holder = FCurrentReport->FindComponent(container);
    // The project is tried only when the current report has no such container. If the report's
    // Page1 exists but lacks the component, a global page of the same name is not searched.
    if (holder == nullptr) holder = FindComponent(container);
    if (holder == nullptr) return nullptr;
    return asVero(holder->FindComponent(rest));
}

// ---- references read before their targets ----

void TVeroProjectManager::AddForwardRef(const AnsiString& name, TComponent* owner, TPersistent* instance,
                                        const TPropInfo* prop, int index, TComponent* recordOwner) {
    // The key has the form that RegisterComponent uses: "Label1" with owner Page1 is filed under
    // "PAGE1.LABEL1", while a dotted name is taken whole. The stored text is kept beside it
    // because ResolveForwardRefs searches by that text.
    const AnsiString full =
        name.find('.') != AnsiString::npos ? name : (owner != nullptr ? owner->GetName() : AnsiString()) + "." + name;
    FForwardRefs.emplace(AnsiUpperCase(full), TVeroForwardRef{name, owner, instance, prop, index, recordOwner});
}

void TVeroProjectManager::RegisterComponent(TVeroComponent* component) {
    RegisterComponentAs(VeroFullName(component), component);
}

void TVeroProjectManager::RegisterComponentAs(const AnsiString& fullName, TVeroComponent* component) {
    const AnsiString key = AnsiUpperCase(fullName);
    // If the key is taken, the component registered first stays. ResolveForwardRefs consults this
    // map for references that are added after their target was registered.
    FRegistered.emplace(key, component);
    auto range = FForwardRefs.equal_range(key);
    // Take the entries out first: an assignment may register or refer again.
    std::vector<TVeroForwardRef> refs;
    for (auto it = range.first; it != range.second; ++it) refs.push_back(it->second);
    FForwardRefs.erase(range.first, range.second);
    for (const TVeroForwardRef& ref : refs) AssignVeroReference(ref.Instance, ref.Prop, ref.Index, component);
}

void TVeroProjectManager::ResolveForwardRefs() {
    std::multimap<AnsiString, TVeroForwardRef> refs;
    // Working on a swapped-out copy keeps the loop valid if an assignment adds references. Those
    // land in the now empty FForwardRefs and wait for the next call.
    refs.swap(FForwardRefs);
    for (const auto& [key, ref] : refs) {
        TComponent* target = nullptr;
        auto found = FRegistered.find(key);
        if (found != FRegistered.end()) {
            target = found->second;
        } else {
            // The search widens step by step: first the reference's root owner, then the owner of
            // its record, then the project. The last two apply to plain names only, because a
            // dotted name does not depend on the owner passed in.
            target = FindVeroComponent(ref.Text, ref.Owner);
            if (target == nullptr && ref.RecordOwner != nullptr && ref.RecordOwner != ref.Owner &&
                ref.Text.find('.') == AnsiString::npos)
                target = FindVeroComponent(ref.Text, ref.RecordOwner);
            // A plain name found nowhere nearer names one of the project's own items (a global
            // page or a data object referred to from inside a report).
            if (target == nullptr && ref.Text.find('.') == AnsiString::npos) target = FindVeroComponent(ref.Text, this);
        }
        // A reference without a target is dropped, and its property keeps the value it had.
        if (target != nullptr) AssignVeroReference(ref.Instance, ref.Prop, ref.Index, target);
    }
    FRegistered.clear();
}

// Has to run before the component is deleted, since BelongsTo walks the owner chain of live
// objects. Without it, ResolveForwardRefs could assign to, or hand out, a freed object.
void TVeroProjectManager::ForgetPending(TComponent* component) {
    for (auto it = FRegistered.begin(); it != FRegistered.end();) {
        it = BelongsTo(it->second, component) ? FRegistered.erase(it) : std::next(it);
    }
    for (auto it = FForwardRefs.begin(); it != FForwardRefs.end();) {
        // One match is enough to drop the entry, because resolving uses the instance as well as
        // both owners.
        const bool gone = BelongsTo(it->second.Instance, component) || BelongsTo(it->second.Owner, component) ||
                          BelongsTo(it->second.RecordOwner, component);
        it = gone ? FForwardRefs.erase(it) : std::next(it);
    }
}

void TVeroProjectManager::ClearPending() {
    FForwardRefs.clear();
    FRegistered.clear();
}

AnsiString TVeroProjectManager::GetUniqueName(const AnsiString& request, TComponent* owner) const {
    // For "Label|Label7" the base is "Label" and the stored name "Label7". Label7 is returned if
    // it is free; otherwise Label1, Label2 and so on are tried. Without a bar, a number is always
    // added.
    const size_t bar = request.find('|');
    const AnsiString base = bar == AnsiString::npos ? request : request.substr(0, bar);
    const AnsiString stored = bar == AnsiString::npos ? AnsiString() : request.substr(bar + 1);
    const TComponent* where = owner != nullptr ? owner : this;
    if (!stored.empty() && where->FindComponent(stored) == nullptr) return stored;
    for (int n = 1;; ++n) {
        const AnsiString candidate = base + IntToStr(n);
        if (where->FindComponent(candidate) == nullptr) return candidate;
    }
}

// ---- items ----

TVeroProjectItem* TVeroProjectManager::CreateItem(uint8_t kind, const AnsiString& className) {
    AnsiString name;
    // Only a data object brings its class name from the stream; the other kinds have a fixed
    // class. Unknown kinds become reports.
    switch (kind) {
        case kKindDataView: name = "TVeroDataView"; break;
        case kKindPage: name = TVeroPage::StaticClass()->ClassName(); break;
        case kKindDataObject: name = className; break;
        default: name = "TVeroReport"; break;
    }
    // An item of a class this program does not know is damage of the project file.
    const TClass cls = GetClass(name);
    // The cast and the lists below rely on this test: the class must be registered, derive from
    // TVeroProjectItem and be creatable.
    if (cls == nullptr || !cls->InheritsFrom(TVeroProjectItem::StaticClass()) || !cls->IsCreatable())
        RaiseVeroError(Format("Class %s not found", {StoredBytesText(name)}));
    auto* item = static_cast<TVeroProjectItem*>(cls->Create(this));
    switch (kind) {
        case kKindDataView:
        // The project owns the item from its creation, and the list only refers to it. Deleting
        // the item later takes it out again through Notification.
        case kKindDataObject: FDataObjectList.push_back(item); break;
        case kKindPage: FGlobalPages.push_back(static_cast<TVeroPage*>(item)); break;
        default: FReportList.push_back(item); break;
    }
    return item;
}

// The report gets the lowest free name, so with Report1 and Report3 present it becomes Report2. It
// is listed and made current before InitNew runs.
TVeroProjectItem* TVeroProjectManager::NewReport() {
    TClass cls = GetClass("TVeroReport");
    if (cls == nullptr || !cls->IsCreatable()) return nullptr;
    auto* report = static_cast<TVeroProjectItem*>(cls->Create(this));
    report->SetParent(this);
    for (int n = 1;; ++n) {
        const AnsiString name = "Report" + IntToStr(n);
        if (FindComponent(name) == nullptr) {
            report->SetName(name);
            break;
        }
    }
    FReportList.push_back(report);
    SelectReport(report);
    report->InitNew();
    SetModified(true);
    return report;
}

void TVeroProjectManager::AddDataObject(TVeroDataObject* item) {
    // Refuses null, an item owned by something else and one already listed, so an object cannot
    // appear, and be saved, twice.
    if (item == nullptr || item->GetOwner() != this || ListOf(item) != nullptr) return;
    item->SetParent(this);
    FDataObjectList.push_back(item);
    SetModified(true);
}

void TVeroProjectManager::New() {
    FFileName = "Project1.vro";
    NewReport();
    // NewReport marks the project modified, so the flag is reset after it. With FSaved false,
    // SetModified does not look at a file on disk.
    FModified = false;
    FSaved = false;
}

void TVeroProjectManager::LoadFromFile() {
    // While this flag is set, SetModified shows no read-only notice. It is cleared on both the
    // normal and the failing path, or later changes would be treated as part of a load.
    FLoading = true;
    try {
        int64_t size = 0;
        if (FileExists(FFileName) && FileGetSize(FFileName, size) && size > 0) {
            // Other processes may read the file during the load but not write to it.
            TFileStream file(FFileName, fmOpenRead | fmShareDenyWrite);
            TStreamHelper stream(file);
            LoadFromStream(stream);
        } else {
            // New also replaces FFileName with its default name.
            New();
        }
    } catch (...) {
        FLoading = false;
        throw;
    }
    FLoading = false;
}

void TVeroProjectManager::SaveToFile(const AnsiString& fileName) {
    // The project is built in memory first, so an exception from SaveToStream leaves the existing
    // file and FFileName untouched.
    TMemoryStream data;
    {
        TStreamHelper stream(data);
        SaveToStream(stream);
    }
    data.SaveToFile(fileName);
    FFileName = fileName;
}

void TVeroProjectManager::OverrideProperties(TVeroFiler& filer) {
    TVeroProjectItem::OverrideProperties(filer);
    filer.AddOverride(
        kItemCountName,
        [this](TVeroFiler& writer) {
            // The count must use the same filter as WriteItem. If it stated more items than are
            // written, the load would report the stream as cut short.
            uint32_t count = 0;
            for (TVeroProjectItem* item : FDataObjectList) count += InSubset(item) ? 1 : 0;
            for (TVeroPage* page : FGlobalPages) count += InSubset(page) ? 1 : 0;
            for (TVeroProjectItem* report : FReportList) count += InSubset(report) ? 1 : 0;
            TStreamHelper& stream = writer.GetStreamHelper();
            stream.WriteCompactString(kItemCountName);
            stream.WriteByte(1);
            stream.WriteCompactInt(count);
        },
        [this](TVeroFiler& reader) {
            TStreamHelper& stream = reader.GetStreamHelper();
            if (stream.ReadByte() != 1) RaiseVeroError("Invalid project item count");
            // The bound keeps a damaged count from being accepted: with 70 bytes left, 10 items
            // pass and 11 raise an error.
            const uint32_t count = stream.ReadCompactInt();
            // Every item takes at least seven bytes: kind, empty name, section method and length.
            if (count > stream.Remaining() / 7) RaiseVeroError("Project item count beyond the end of the stream");
            FExpectedItems = count;
        });
}

void TVeroProjectManager::LoadFromStream(TStreamHelper& stream) {
    if (stream.Remaining() < 4) RaiseVeroError("Invalid Project Format");
    uint8_t signature[4];
    stream.ReadBuf(signature, 4);
    if (!std::equal(signature, signature + 4, kSignature)) RaiseVeroError("Invalid Project Format");
    if (stream.Remaining() < 5) RaiseVeroError("Invalid Project Format");
    stream.ReadInteger(FFileVersion);
    if (stream.ReadByte() != 0) RaiseVeroError("Invalid Project Header Code");
    ClearPending();
    // Streams without an item count leave this at -1, and the check at the end of the stream then
    // accepts any number of items, even none.
    FExpectedItems = -1;
    try {
        // Older versions have no module list, so the active report name follows the header
        // directly.
        if (FFileVersion >= kVeroFileVersion) FModuleManager->ReadModules(stream);
        FActiveReportName = stream.ReadCompactString();
        {
            TVeroReader reader(stream);
            reader.SetSecondProject(FMasterProject);
            reader.SetRootOwner(this);
            if (stream.ReadByte() != 8) RaiseVeroError("Invalid property block");
            reader.ReadProperties(this);
        }
        // Items run to the end of the stream; one that ends before the item count it states was
        // cut short.
        int64_t itemsRead = 0;
        for (;; ++itemsRead) {
            if (stream.AtEnd()) {
                if (itemsRead < FExpectedItems) RaiseVeroError("Project stream cut short");
                break;
            }
            const uint8_t kind = stream.ReadByte();
            const AnsiString name = stream.ReadCompactString();
            const AnsiString className = kind == kKindDataObject ? stream.ReadCompactString() : AnsiString();
            TVeroProjectItem* item = CreateItem(kind, className);
            item->SetParent(this);
            if (!name.empty()) item->SetName(name);
            // The list is asked instead of the kind, because CreateItem also turns unknown kinds
            // into reports.
            const bool isReport = std::find(FReportList.begin(), FReportList.end(), item) != FReportList.end();
            stream.BeginReadSection();
            // While a report reads its record it is the current one, so FindVeroComponent looks
            // for "Page.Name" among its own pages first. It is reset afterwards so that the next
            // item does not search in it.
            if (isReport) FCurrentReport = item;
            item->LoadFromStream(stream);
            if (isReport) FCurrentReport = nullptr;
            stream.EndReadSection();
            // The name is tested after the record is read, since an item stored without one may
            // still get it there. An item left nameless is discarded but still counts towards
            // itemsRead.
            if (item->GetName().empty()) {
                ForgetPending(item);
                delete item;
            }
        }
        // Runs only after the last item, because an item may refer to one stored after it.
        ResolveForwardRefs();
        // Iterates over a copy, so the loop stays valid even if a call changes FReportList.
        for (TVeroProjectItem* report : std::vector<TVeroProjectItem*>(FReportList)) report->ResolvePageNames();
        TVeroProjectItem* active = nullptr;
        for (TVeroProjectItem* report : FReportList) {
            // The stored name must match exactly, including case. If no report has it, the first
            // one is selected and SelectReport records its name instead.
            if (report->GetName() == FActiveReportName) {
                active = report;
                break;
            }
        }
        if (active == nullptr && !FReportList.empty()) active = FReportList.front();
        if (active != nullptr) SelectReport(active);
        // A second pass picks up references added since the first, by resolving page names or
        // activating the report.
        ResolveForwardRefs();
    } catch (const EComponentError& e) {
        // A stored name no component may carry, or a record cut short, is damage of the project file.
        FCurrentReport = nullptr;
        ClearPending();
        RaiseVeroError(e.GetMessage());
    } catch (const EStreamError& e) {
        FCurrentReport = nullptr;
        ClearPending();
        RaiseVeroError(e.GetMessage());
    } catch (...) {
        // The current report is reset directly, not through DeactivateReport, so Deactivate is not
        // called on a half-read report. Pending references are dropped as in the handlers above,
        // but the exception passes on unchanged.
        FCurrentReport = nullptr;
        ClearPending();
        throw;
    }
    AfterLoad();
    // Selecting a report while designing sets the modified flag, so it is cleared last.
    FModified = false;
    FSaved = true;
}

bool TVeroProjectManager::InSubset(TVeroProjectItem* item) const {
    // An empty subset stands for a full save, so every item passes.
    return FSaveSubset.empty() || std::find(FSaveSubset.begin(), FSaveSubset.end(), item) != FSaveSubset.end();
}

void TVeroProjectManager::WriteItem(TStreamHelper& stream, uint8_t kind, TVeroProjectItem* item,
                                    const AnsiString& className) {
    // The fields must match what LoadFromStream reads: kind, name, the class name for a data
    // object only, then the record as one section.
    if (!InSubset(item)) return;
    stream.WriteByte(kind);
    stream.WriteCompactString(item->GetName());
    if (kind == kKindDataObject) stream.WriteCompactString(className);
    stream.BeginCompressedSection();
    item->SaveToStream(stream);
    stream.EndCompressedSection();
}

void TVeroProjectManager::SaveToStream(TStreamHelper& stream) {
    stream.WriteBuf(kSignature, 4);
    // The current version is written whatever version was loaded, because the module list that
    // follows is read back only for that version or later.
    FFileVersion = kVeroFileVersion;
    stream.WriteInteger(FFileVersion);
    stream.WriteByte(0);
    FModuleManager->WriteModules(stream);
    FActiveReportName = FCurrentReport != nullptr ? FCurrentReport->GetName() : AnsiString();
    stream.WriteCompactString(FActiveReportName);
    {
        TVeroWriter writer(stream);
        writer.SetRootOwner(this);
        writer.WriteProperties(this);
    }
    // A data view loaded as kind 2 sits in this list too, so it is written back as kind 6 with its
    // class name.
    for (TVeroProjectItem* item : FDataObjectList) WriteItem(stream, kKindDataObject, item, item->ClassName());
    for (TVeroPage* page : FGlobalPages) WriteItem(stream, kKindPage, page, AnsiString());
    for (TVeroProjectItem* report : FReportList) WriteItem(stream, kKindReport, report, AnsiString());
    // A filtered save holds only part of the project, so it must not mark the whole as saved.
    if (FSaveSubset.empty()) {
        FModified = false;
        FSaved = true;
    }
}
