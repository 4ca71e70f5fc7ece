/*
 * Holds the process-wide procedure list and class look-up hook, and implements the list helpers of
 * the object model. Units add procedures under a key, and RunUnitProcs later calls those that
 * match, which is how classes reach the platform's registry. TVeroPersistentList::CreateItem then
 * makes objects from that registry by name. The procedure list and the hook have no lock, so
 * callers must not change them from several threads at once.
 */
#include "report/model/VrDefine.h"

#include <utility>
#include <vector>

#include "platform/rtl/Component.h"
#include "platform/rtl/Strings.h"
#include "report/model/VrOutputLink.h"

void RaiseVeroError(const AnsiString& message) { throw EVeroException(VrMessageText(message)); }

namespace {
struct TUnitProcEntry {
    AnsiString Key;
    TVeroUnitProc Proc;
};

// Built on first use, so a unit that registers during static initialisation finds the list ready.
std::vector<TUnitProcEntry>& UnitProcs() {
    static std::vector<TUnitProcEntry> procs;
    return procs;
}

TLookupClassProc& LookupHook() {
    static TLookupClassProc hook;
    return hook;
}
}  // namespace

void RegisterUnitProc(const AnsiString& key, TVeroUnitProc proc) { UnitProcs().push_back({key, std::move(proc)}); }

void RunUnitProcs(const AnsiString& key) {
    // A procedure may register further procedures; walk by index over a stable snapshot size.
    const size_t count = UnitProcs().size();
    for (size_t i = 0; i < count; ++i) {
        // The entry is copied because a procedure that registers another may make the vector
        // reallocate, which would destroy the function while it runs.
        const TUnitProcEntry entry = UnitProcs()[i];
        if (key == "*" || VrCompareTextNoCase(entry.Key, key) == 0) entry.Proc();
    }
}

void ClearUnitProcs() { UnitProcs().clear(); }

void SetLookupClassHook(TLookupClassProc hook) { LookupHook() = std::move(hook); }

AnsiString LookupClassHook(const AnsiString& className) {
    return LookupHook() ? LookupHook()(className) : AnsiString();
}

AnsiString FindKnownClassName(TClass cls) {
    for (; cls != nullptr; cls = cls->ClassParent()) {
        if (!LookupClassHook(cls->ClassName()).empty()) return cls->ClassName();
    }
    return AnsiString();
}

void RegisterVeroClasses(const AnsiString&, std::initializer_list<TClass> classes) {
    for (TClass cls : classes) RegisterClass(cls);
}

TPersistent* TVeroPersistentList::CreateItem(const AnsiString& className, TComponent* owner) {
    TClass cls = GetClass(className);
    if (cls == nullptr || !cls->IsCreatable()) return nullptr;
    // Components are tested first because they are persistent objects too; the next test would
    // accept them and lose the owner.
    if (cls->InheritsFrom(TComponent::StaticClass())) return static_cast<TPersistent*>(cls->Create(owner));
    if (cls->InheritsFrom(TPersistent::StaticClass())) return static_cast<TPersistent*>(cls->Create(nullptr));
    return nullptr;
}

void TVeroMethodList::Remove(const TVeroMethod& method) {
    for (size_t i = FItems.size(); i-- > 0;) {
        if (FItems[i] == method) {
            FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

void TVeroMethodList::RemoveObject(TObject* object) {
    // Walking backwards keeps the indexes still to be visited unchanged when a record is erased.
    for (size_t i = FItems.size(); i-- > 0;) {
        if (FItems[i].Data == object) FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void TVeroMethodList::ReplaceObject(TObject* oldObject, TObject* newObject) {
    for (TVeroMethod& m : FItems) {
        if (m.Data == oldObject) m.Data = newObject;
    }
}

void NotifyListeners(const TVeroMethodList* list, TObject* sender, void* argument) {
    if (list == nullptr) return;
    for (int i = 0; i < list->GetCount(); ++i) {
        // Copied, since a listener may change the list and move its records. The count is read
        // again each time, so a listener added during the walk is called as well.
        const TVeroMethod m = list->Get(i);
        if (m.Code != nullptr) m.Code(m.Data, sender, argument);
    }
}

void* TVeroStackList::Pop() {
    if (IsEmpty()) return nullptr;
    void* item = Last();
    Delete(GetCount() - 1);
    return item;
}

void TVeroStackList::Assign(const TVeroStackList& source) {
    // The count is set first so that every index Put writes to exists. Only the pointers are
    // copied; both stacks then refer to the same items.
    SetCount(source.GetCount());
    for (int i = 0; i < source.GetCount(); ++i) Put(i, source.Get(i));
}

void FreeListObjects(TList& list) {
    for (int i = 0; i < list.GetCount(); ++i) {
        delete static_cast<TObject*>(list.Get(i));
        // The slot is cleared at once, so a later object's destructor that looks at the list finds
        // null instead of a freed object.
        list.Put(i, nullptr);
    }
    list.Clear();
}

void FreeStringListObjects(TStrings& list) {
    for (int i = 0; i < list.GetCount(); ++i) {
        delete list.GetObject(i);
        list.PutObject(i, nullptr);
    }
    list.Clear();
}
