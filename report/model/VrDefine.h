// Shared pieces of the report object model: the report exceptions and RaiseVeroError, the list of
// unit registration procedures run by key, the designer hooks (none installed in this program, so
// every question gets the empty answer), class registration, and the list classes the components
// and the component stream use.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Lists.h"
#include "platform/rtl/Persistent.h"

class TComponent;
class TStrings;

KELBOR_DECLARE_EXCEPTION(EVeroException, Exception);
KELBOR_DECLARE_EXCEPTION(EVeroClass, Exception);
KELBOR_DECLARE_EXCEPTION(EVeroCompiler, Exception);

// Raises EVeroException with the message after the engine's message translation.
[[noreturn]] void RaiseVeroError(const AnsiString& message);

// ---- registration list ----
using TVeroUnitProc = std::function<void()>;
void RegisterUnitProc(const AnsiString& key, TVeroUnitProc proc);
// Calls, in registration order, every procedure whose key equals `key` ignoring case; "*" calls
// all of them.
void RunUnitProcs(const AnsiString& key);
// Empties the list (shut-down).
void ClearUnitProcs();

// ---- designer hooks ----
// The designer's name for a class, or "" (no designer: always "").
using TLookupClassProc = std::function<AnsiString(const AnsiString& className)>;
void SetLookupClassHook(TLookupClassProc hook);
AnsiString LookupClassHook(const AnsiString& className);
// The name of the nearest class (itself or an ancestor) the lookup hook answers for; "" when none.
AnsiString FindKnownClassName(TClass cls);
// Registers the classes with the platform's class registry so the component reader can create
// them by name.
void RegisterVeroClasses(const AnsiString& unitName, std::initializer_list<TClass> classes);

// ---- lists ----
// Components held by a list-valued property; the list does not own them.
class TVeroComponentList : public TList {
    KELBOR_CLASS(TVeroComponentList, TList)
public:
    TComponent* GetComponent(int index) const { return static_cast<TComponent*>(Get(index)); }
};

// Persistent objects of a list-valued property (owned by whoever owns the list).
class TVeroPersistentList : public TList {
    KELBOR_CLASS(TVeroPersistentList, TList)
public:
    TPersistent* GetItem(int index) const { return static_cast<TPersistent*>(Get(index)); }
    // Creates an item for the component reader: the registered class of that name, a component
    // with `owner`, any other persistent class without; null for other or unknown names.
    virtual TPersistent* CreateItem(const AnsiString& className, TComponent* owner);
    // Empties the list before the reader fills it; a list that owns its items frees them.
    virtual void ClearItems() { Clear(); }
};

// A listener: a procedure called on behalf of an object. Two records are equal when both the
// procedure and the object are.
using TVeroListenerProc = void (*)(TObject* self, TObject* sender, void* argument);
struct TVeroMethod {
    TVeroListenerProc Code = nullptr;
    TObject* Data = nullptr;
    bool operator==(const TVeroMethod& other) const { return Code == other.Code && Data == other.Data; }
};

class TVeroMethodList : public TObject {
    KELBOR_CLASS(TVeroMethodList, TObject)
public:
    void Add(const TVeroMethod& method) { FItems.push_back(method); }
    // Removes the last record equal to `method`.
    void Remove(const TVeroMethod& method);
    // Removes every record of `object`.
    void RemoveObject(TObject* object);
    // Points every record of `oldObject` at `newObject`.
    void ReplaceObject(TObject* oldObject, TObject* newObject);
    int GetCount() const { return static_cast<int>(FItems.size()); }
    const TVeroMethod& Get(int index) const { return FItems.at(static_cast<size_t>(index)); }

private:
    std::vector<TVeroMethod> FItems;
};

// Calls each listener in order with (sender, argument); a null list calls nothing.
void NotifyListeners(const TVeroMethodList* list, TObject* sender, void* argument);

// A stack of untyped pointers.
class TVeroStackList : public TList {
    KELBOR_CLASS(TVeroStackList, TList)
public:
    bool IsEmpty() const { return GetCount() == 0; }
    void* Peek() const { return IsEmpty() ? nullptr : Last(); }
    void Push(void* item) { Add(item); }
    // The last item, removed; null and no change when empty.
    void* Pop();
    void Assign(const TVeroStackList& source);
};

// The outcome of a compile pass: empty on success, else the error's position and message.
class TVeroCompileStatus : public TObject {
    KELBOR_CLASS(TVeroCompileStatus, TObject)
public:
    bool Failed = false;
    int32_t Position = 0;
    AnsiString Message;
};

// Frees every object the list holds, then clears it.
void FreeListObjects(TList& list);
// Frees every object of a name list, then clears it.
void FreeStringListObjects(TStrings& list);
