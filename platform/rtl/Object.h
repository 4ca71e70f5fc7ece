// The root of the class tree: TObject with its class reference (TClass), the class registry that
// creates objects by class name, and the notify event.
//
// Every class that takes part in the registry, in `InheritsFrom` or in the published-property
// table declares itself with KELBOR_CLASS(TFoo, TBase) as the first line of its body. A class
// with published properties of its own also declares
//     static void DeclareProperties(TPropTableBuilder& table);
// and defines it in its source file with a TPropDeclarer<TFoo> (see PropInfo.h); its table then
// holds the base's properties first, then its own. A class that declares none inherits the
// base's function and so the base's table.
#pragma once

#include <functional>
#include <initializer_list>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/os/SysTypes.h"

class TObject;
class TComponent;
class TCollection;
class TPropInfo;
class TPropTableBuilder;

class TMetaClass;
// A class reference: the run-time description of a class. Metaclasses live for the whole process.
using TClass = const TMetaClass*;

using TNotifyEvent = std::function<void(TObject* Sender)>;

namespace kelbor::detail {
// Owner conversions for the registry's factories; a null result when the owner is of another kind.
TComponent* OwnerAsComponent(TObject* owner);
TCollection* OwnerAsCollection(TObject* owner);

template <class T>
constexpr bool IsCreatable() {
    return !std::is_abstract_v<T> && (std::is_constructible_v<T, TComponent*> ||
                                      std::is_constructible_v<T, TCollection*> || std::is_default_constructible_v<T>);
}

// Creates a T for the registry: with a component owner, a collection, or nothing, whichever its
// constructor takes.
template <class T>
TObject* CreateInstance(TObject* owner) {
    if constexpr (std::is_constructible_v<T, TComponent*>) {
        return new T(OwnerAsComponent(owner));
    } else if constexpr (std::is_constructible_v<T, TCollection*>) {
        return new T(OwnerAsCollection(owner));
    } else {
        return new T();
    }
}

// The registry's factory of T, or null for a class that cannot be created.
template <class T>
constexpr TObject* (*FactoryOf())(TObject*) {
    if constexpr (IsCreatable<T>()) {
        return &CreateInstance<T>;
    } else {
        return nullptr;
    }
}
}  // namespace kelbor::detail

class TMetaClass {
public:
    using TFactory = TObject* (*)(TObject* owner);
    using TDeclare = void (*)(TPropTableBuilder& builder);

    TMetaClass(const char* className, TClass parent, TFactory factory, TDeclare declare);
    TMetaClass(const TMetaClass&) = delete;
    TMetaClass& operator=(const TMetaClass&) = delete;
    ~TMetaClass();

    const char* ClassName() const { return FClassName; }
    TClass ClassParent() const { return FParent; }
    bool InheritsFrom(TClass ancestor) const;
    // Whether Create can make an instance (false for abstract classes).
    bool IsCreatable() const { return FFactory != nullptr; }
    // Creates an instance; a component or collection item is inserted into `owner` when it is
    // one (the owner then frees it), anything else belongs to the caller. Raises EClassNotFound
    // for an abstract class.
    TObject* Create(TObject* owner = nullptr) const;
    // Published properties, the inherited ones first, each list in declaration order.
    const std::vector<const TPropInfo*>& Properties() const;

private:
    const char* FClassName;
    TClass FParent;
    TFactory FFactory;
    TDeclare FDeclare;
    mutable std::once_flag FBuilt;
    mutable std::vector<const TPropInfo*> FProperties;
    mutable std::vector<TPropInfo*> FOwned;
};

#define KELBOR_CLASS(Name, Base)                                                                    \
public:                                                                                             \
    using inherited = Base;                                                                         \
    static TClass StaticClass() {                                                                   \
        static const TMetaClass meta(#Name, Base::StaticClass(), kelbor::detail::FactoryOf<Name>(), \
                                     &Name::DeclareProperties);                                     \
        return &meta;                                                                               \
    }                                                                                               \
    TClass ClassType() const override { return StaticClass(); }                                     \
                                                                                                    \
private:

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    static TClass StaticClass();
    virtual TClass ClassType() const { return StaticClass(); }
    // Published properties: none at the root.
    static void DeclareProperties(TPropTableBuilder& table);
    AnsiString ClassName() const;
    TClass ClassParent() const;
    bool InheritsFrom(TClass ancestor) const;
    // Compares the class name ignoring ASCII case.
    bool ClassNameIs(const AnsiString& name) const;
};

// The class registry, keyed by class name ignoring ASCII case. Registering a class registers its
// ancestors' names too, so that a stream naming a base class still finds it.
void RegisterClass(TClass cls);
template <class T>
void RegisterClass() {
    RegisterClass(T::StaticClass());
}
void RegisterClasses(std::initializer_list<TClass> classes);
void UnRegisterClass(TClass cls);
// The registered class of that name, or null.
TClass GetClass(const AnsiString& className);
// The registered class of that name; raises EClassNotFound "Class %s not found" when absent.
TClass FindClass(const AnsiString& className);
