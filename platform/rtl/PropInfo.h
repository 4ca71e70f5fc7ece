// The published-property table: per class, the properties that streaming, assignment and copying
// walk by name and in declaration order, inherited ones first.
//
// A class declares its own properties in its source file:
//
//     void TFoo::DeclareProperties(TPropTableBuilder& table) {
//         TPropDeclarer<TFoo> d(table);
//         d.Integer("Width", &TFoo::GetWidth, &TFoo::SetWidth).Default(10);
//         d.Bool("Visible", &TFoo::GetVisible, &TFoo::SetVisible).Default(true);
//         d.Enum("Align", &TFoo::GetAlign, &TFoo::SetAlign, {"alNone", "alTop"}).Default(alNone);
//         d.Object("Font", &TFoo::GetFont, &TFoo::SetFont);
//     }
//
// Getters are const member functions (or callables taking `const TFoo&`); setters are member
// functions (or callables taking `TFoo&` and the value), or nullptr for a read-only property.
// Redeclaring an inherited name replaces the inherited entry in its place (for a new default).
// An ordinal property has no default unless one is given, so it is always stored.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

KELBOR_DECLARE_EXCEPTION(EPropertyError, Exception);

// Kinds with the class library's numbering (stored streams carry these numbers in messages).
enum TTypeKind : uint8_t {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray
};

class TPropInfo {
public:
    using TOrdGetter = std::function<int64_t(const TObject*)>;
    using TOrdSetter = std::function<void(TObject*, int64_t)>;
    using TFloatGetter = std::function<long double(const TObject*)>;
    using TFloatSetter = std::function<void(TObject*, long double)>;
    using TStrGetter = std::function<AnsiString(const TObject*)>;
    using TStrSetter = std::function<void(TObject*, const AnsiString&)>;
    using TWStrGetter = std::function<WideString(const TObject*)>;
    using TWStrSetter = std::function<void(TObject*, const WideString&)>;
    using TObjGetter = std::function<TObject*(const TObject*)>;
    using TObjSetter = std::function<void(TObject*, TObject*)>;
    using TStoredFn = std::function<bool(const TObject*)>;

    TPropInfo(AnsiString name, TTypeKind kind) : FName(std::move(name)), FKind(kind) {}

    const AnsiString& GetName() const { return FName; }
    TTypeKind GetKind() const { return FKind; }
    // Position in the class's table (0 is the first inherited property).
    int GetIndex() const { return FIndex; }
    // Boolean properties are enumerations named "False" and "True".
    bool IsBoolean() const { return FBoolean; }
    bool HasDefault() const { return FHasDefault; }
    int64_t GetDefault() const { return FDefault; }
    bool IsReadable() const;
    bool IsWritable() const;
    // Enumeration value names by ordinal, or a set's element names by bit.
    const std::vector<AnsiString>& GetEnumNames() const { return FEnumNames; }
    // The declared class of an object property.
    TClass GetPropClass() const { return FPropClass; }

    // Typed access; raises EPropertyError for a kind mismatch or a missing getter/setter.
    int64_t GetOrd(const TObject* instance) const;
    void SetOrd(TObject* instance, int64_t value) const;
    long double GetFloat(const TObject* instance) const;
    void SetFloat(TObject* instance, long double value) const;
    AnsiString GetStr(const TObject* instance) const;
    void SetStr(TObject* instance, const AnsiString& value) const;
    WideString GetWStr(const TObject* instance) const;
    void SetWStr(TObject* instance, const WideString& value) const;
    TObject* GetObject(const TObject* instance) const;
    // Raises EPropertyError when `value` is not of the property's class.
    void SetObject(TObject* instance, TObject* value) const;
    // The stored condition: a constant or a function of the instance.
    bool IsStored(const TObject* instance) const;
    // True for an ordinal whose value equals its default, an empty string or a null object.
    bool IsDefaultValue(const TObject* instance) const;

private:
    friend class TPropTableBuilder;
    friend class TPropBuilder;

    AnsiString FName;
    TTypeKind FKind;
    int FIndex = 0;
    bool FBoolean = false;
    bool FHasDefault = false;
    int64_t FDefault = 0;
    bool FStored = true;
    TStoredFn FStoredFn;
    std::vector<AnsiString> FEnumNames;
    TClass FPropClass = nullptr;
    TOrdGetter FGetOrd;
    TOrdSetter FSetOrd;
    TFloatGetter FGetFloat;
    TFloatSetter FSetFloat;
    TStrGetter FGetStr;
    TStrSetter FSetStr;
    TWStrGetter FGetWStr;
    TWStrSetter FSetWStr;
    TObjGetter FGetObj;
    TObjSetter FSetObj;
};

// Collects one class's table while its metaclass builds it.
class TPropTableBuilder {
public:
    TPropTableBuilder(std::vector<const TPropInfo*>& table, std::vector<TPropInfo*>& owned)
        : FTable(table), FOwned(owned) {}
    // Adds a property, or replaces an inherited one of the same name (ignoring case) in place.
    TPropInfo& Add(const AnsiString& name, TTypeKind kind);

private:
    std::vector<const TPropInfo*>& FTable;
    std::vector<TPropInfo*>& FOwned;
};

// Refines the property just declared.
class TPropBuilder {
public:
    explicit TPropBuilder(TPropInfo& info) : FInfo(info) {}
    template <class V>
    TPropBuilder& Default(V value) {
        FInfo.FHasDefault = true;
        FInfo.FDefault = static_cast<int64_t>(value);
        return *this;
    }
    TPropBuilder& NoDefault() {
        FInfo.FHasDefault = false;
        return *this;
    }
    // Only a real bool selects the flag: a function or lambda would otherwise convert to bool.
    template <class B>
    requires std::is_same_v<B, bool> TPropBuilder& Stored(B stored) {
        FInfo.FStored = stored;
        FInfo.FStoredFn = nullptr;
        return *this;
    }
    TPropBuilder& Stored(TPropInfo::TStoredFn stored) {
        FInfo.FStoredFn = std::move(stored);
        return *this;
    }
    TPropInfo& Info() { return FInfo; }

    // For TPropDeclarer: direct access to the entry being built.
    TPropInfo::TOrdGetter& OrdGetter() { return FInfo.FGetOrd; }
    TPropInfo::TOrdSetter& OrdSetter() { return FInfo.FSetOrd; }
    TPropInfo::TFloatGetter& FloatGetter() { return FInfo.FGetFloat; }
    TPropInfo::TFloatSetter& FloatSetter() { return FInfo.FSetFloat; }
    TPropInfo::TStrGetter& StrGetter() { return FInfo.FGetStr; }
    TPropInfo::TStrSetter& StrSetter() { return FInfo.FSetStr; }
    TPropInfo::TWStrGetter& WStrGetter() { return FInfo.FGetWStr; }
    TPropInfo::TWStrSetter& WStrSetter() { return FInfo.FSetWStr; }
    TPropInfo::TObjGetter& ObjGetter() { return FInfo.FGetObj; }
    TPropInfo::TObjSetter& ObjSetter() { return FInfo.FSetObj; }
    void SetEnumNames(std::vector<AnsiString> names) { FInfo.FEnumNames = std::move(names); }
    void SetPropClass(TClass cls) { FInfo.FPropClass = cls; }
    void SetBoolean() { FInfo.FBoolean = true; }

private:
    TPropInfo& FInfo;
};

namespace kelbor::detail {
// A property value type's ordinal: integers, characters, booleans and enumerations as numbers;
// a set (TSet) by its bits, member 0 in bit 0.
template <class V>
int64_t ToOrd(const V& value) {
    if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        return static_cast<int64_t>(value);
    } else {
        return static_cast<int64_t>(value.ToBits());
    }
}
template <class V>
V FromOrd(int64_t value) {
    if constexpr (std::is_same_v<V, bool>) {
        return value != 0;
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        return static_cast<V>(value);
    } else {
        return V::FromBits(static_cast<unsigned long long>(value));
    }
}
}  // namespace kelbor::detail

template <class T>
class TPropDeclarer {
public:
    explicit TPropDeclarer(TPropTableBuilder& table) : FTable(table) {}

    template <class G, class S>
    TPropBuilder Integer(const char* name, G get, S set) {
        return Ordinal(name, tkInteger, get, set);
    }
    template <class G, class S>
    TPropBuilder Int64(const char* name, G get, S set) {
        return Ordinal(name, tkInt64, get, set);
    }
    template <class G, class S>
    TPropBuilder Char(const char* name, G get, S set) {
        return Ordinal(name, tkChar, get, set);
    }
    template <class G, class S>
    TPropBuilder WChar(const char* name, G get, S set) {
        return Ordinal(name, tkWChar, get, set);
    }
    template <class G, class S>
    TPropBuilder Bool(const char* name, G get, S set) {
        TPropBuilder b = Ordinal(name, tkEnumeration, get, set);
        b.SetEnumNames({"False", "True"});
        b.SetBoolean();
        return b;
    }
    template <class G, class S>
    TPropBuilder Enum(const char* name, G get, S set, std::initializer_list<const char*> names) {
        TPropBuilder b = Ordinal(name, tkEnumeration, get, set);
        b.SetEnumNames(std::vector<AnsiString>(names.begin(), names.end()));
        return b;
    }
    // A set of up to 32 elements; `names` names the elements by bit.
    template <class G, class S>
    TPropBuilder Set(const char* name, G get, S set, std::initializer_list<const char*> names) {
        TPropBuilder b = Ordinal(name, tkSet, get, set);
        b.SetEnumNames(std::vector<AnsiString>(names.begin(), names.end()));
        return b;
    }
    template <class G, class S>
    TPropBuilder Float(const char* name, G get, S set) {
        TPropBuilder b(FTable.Add(name, tkFloat));
        b.FloatGetter() = [get](const TObject* o) -> long double {
            return static_cast<long double>(std::invoke(get, Self(o)));
        };
        if constexpr (!std::is_null_pointer_v<S>) {
            using V = ValueOf<G>;
            b.FloatSetter() = [set](TObject* o, long double v) { std::invoke(set, Self(o), static_cast<V>(v)); };
        }
        return b;
    }
    template <class G, class S>
    TPropBuilder String(const char* name, G get, S set) {
        TPropBuilder b(FTable.Add(name, tkLString));
        b.StrGetter() = [get](const TObject* o) -> AnsiString { return AnsiString(std::invoke(get, Self(o))); };
        if constexpr (!std::is_null_pointer_v<S>) {
            b.StrSetter() = [set](TObject* o, const AnsiString& v) { std::invoke(set, Self(o), v); };
        }
        return b;
    }
    template <class G, class S>
    TPropBuilder WString(const char* name, G get, S set) {
        TPropBuilder b(FTable.Add(name, tkWString));
        b.WStrGetter() = [get](const TObject* o) -> WideString { return WideString(std::invoke(get, Self(o))); };
        if constexpr (!std::is_null_pointer_v<S>) {
            b.WStrSetter() = [set](TObject* o, const WideString& v) { std::invoke(set, Self(o), v); };
        }
        return b;
    }
    // An object property; its class is the getter's pointee class.
    template <class G, class S>
    TPropBuilder Object(const char* name, G get, S set) {
        using P = std::remove_pointer_t<ValueOf<G>>;
        TPropBuilder b(FTable.Add(name, tkClass));
        b.SetPropClass(P::StaticClass());
        b.ObjGetter() = [get](const TObject* o) -> TObject* {
            return const_cast<std::remove_const_t<P>*>(std::invoke(get, Self(o)));
        };
        if constexpr (!std::is_null_pointer_v<S>) {
            b.ObjSetter() = [set](TObject* o, TObject* v) {
                std::invoke(set, Self(o), static_cast<std::remove_const_t<P>*>(v));
            };
        }
        return b;
    }
    // An event property: listed by name only; events are not streamed.
    TPropBuilder Method(const char* name) { return TPropBuilder(FTable.Add(name, tkMethod)); }

private:
    template <class G>
    using ValueOf = std::decay_t<std::invoke_result_t<G, const T&>>;

    static const T& Self(const TObject* o) { return *static_cast<const T*>(o); }
    static T& Self(TObject* o) { return *static_cast<T*>(o); }

    template <class G, class S>
    TPropBuilder Ordinal(const char* name, TTypeKind kind, G get, S set) {
        TPropBuilder b(FTable.Add(name, kind));
        b.OrdGetter() = [get](const TObject* o) -> int64_t { return kelbor::detail::ToOrd(std::invoke(get, Self(o))); };
        if constexpr (!std::is_null_pointer_v<S>) {
            using V = ValueOf<G>;
            b.OrdSetter() = [set](TObject* o, int64_t v) { std::invoke(set, Self(o), kelbor::detail::FromOrd<V>(v)); };
        }
        return b;
    }

    TPropTableBuilder& FTable;
};

// The class's published properties: inherited first, each in declaration order.
const std::vector<const TPropInfo*>& GetPropList(TClass cls);
// The property of that name (ignoring ASCII case), or null.
const TPropInfo* GetPropInfo(TClass cls, const AnsiString& name);
const TPropInfo* GetPropInfo(const TObject* instance, const AnsiString& name);
// By name; raises EPropertyError "Property %s does not exist" for an unknown name.
int64_t GetOrdProp(const TObject* instance, const AnsiString& name);
void SetOrdProp(TObject* instance, const AnsiString& name, int64_t value);
AnsiString GetStrProp(const TObject* instance, const AnsiString& name);
void SetStrProp(TObject* instance, const AnsiString& name, const AnsiString& value);
long double GetFloatProp(const TObject* instance, const AnsiString& name);
void SetFloatProp(TObject* instance, const AnsiString& name, long double value);
TObject* GetObjectProp(const TObject* instance, const AnsiString& name);
void SetObjectProp(TObject* instance, const AnsiString& name, TObject* value);
// Enumeration names: the ordinal's name ("" when out of range) and a name's ordinal (-1 when
// unknown; ASCII case ignored).
AnsiString GetEnumName(const TPropInfo& info, int64_t value);
int64_t GetEnumValue(const TPropInfo& info, const AnsiString& name);
