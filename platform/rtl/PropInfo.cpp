/*
 * Gives access to published properties by name at run time. Accessors are type-erased functions
 * held in each entry, and a by-name call finds the entry in the table of the instance's actual
 * class, then goes through the typed accessor, which checks kind and direction before calling.
 * Tables are filled through the builder while a metaclass builds its list, and are only read
 * afterwards. Instances and class references passed in must not be null, as they are dereferenced
 * unchecked.
 */
#include "platform/rtl/PropInfo.h"

#include "platform/rtl/StoredBytes.h"

namespace {

bool SameAsciiText(const AnsiString& a, const AnsiString& b) {
    // Equal lengths are what make indexing b by a's positions valid below.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

[[noreturn]] void InvalidType(const TPropInfo& info) {
    throw EPropertyError("Invalid property type: " + info.GetName());
}

[[noreturn]] void ReadOnly(const TPropInfo& info) {
    throw EPropertyError("Property " + info.GetName() + " is read-only");
}

[[noreturn]] void WriteOnly(const TPropInfo& info) {
    throw EPropertyError("Property " + info.GetName() + " is write-only");
}

// These kinds share one int64_t getter and setter pair. Booleans are included, being declared as
// tkEnumeration.
bool IsOrdinalKind(TTypeKind kind) {
    return kind == tkInteger || kind == tkChar || kind == tkEnumeration || kind == tkSet || kind == tkWChar ||
           kind == tkInt64;
}

const TPropInfo& RequireProp(const TObject* instance, const AnsiString& name) {
    const TPropInfo* info = GetPropInfo(instance, name);
    if (info == nullptr) throw EPropertyError("Property " + StoredBytesText(name) + " does not exist");
    return *info;
}

}  // namespace

// An entry made by TPropDeclarer's Method has no accessors, so it is neither readable nor
// writable.
bool TPropInfo::IsReadable() const { return FGetOrd || FGetFloat || FGetStr || FGetWStr || FGetObj; }

bool TPropInfo::IsWritable() const { return FSetOrd || FSetFloat || FSetStr || FSetWStr || FSetObj; }

int64_t TPropInfo::GetOrd(const TObject* instance) const {
    // Kind is tested before the accessor, as in the other typed accessors, so a string property
    // read here reports an invalid type rather than claiming to be write-only.
    if (!IsOrdinalKind(FKind)) InvalidType(*this);
    if (!FGetOrd) WriteOnly(*this);
    return FGetOrd(instance);
}

void TPropInfo::SetOrd(TObject* instance, int64_t value) const {
    if (!IsOrdinalKind(FKind)) InvalidType(*this);
    if (!FSetOrd) ReadOnly(*this);
    FSetOrd(instance, value);
}

long double TPropInfo::GetFloat(const TObject* instance) const {
    if (FKind != tkFloat) InvalidType(*this);
    if (!FGetFloat) WriteOnly(*this);
    return FGetFloat(instance);
}

void TPropInfo::SetFloat(TObject* instance, long double value) const {
    if (FKind != tkFloat) InvalidType(*this);
    if (!FSetFloat) ReadOnly(*this);
    FSetFloat(instance, value);
}

AnsiString TPropInfo::GetStr(const TObject* instance) const {
    // Both narrow string kinds use the same accessor pair; a tkWString property is rejected, not
    // converted.
    if (FKind != tkLString && FKind != tkString) InvalidType(*this);
    if (!FGetStr) WriteOnly(*this);
    return FGetStr(instance);
}

void TPropInfo::SetStr(TObject* instance, const AnsiString& value) const {
    if (FKind != tkLString && FKind != tkString) InvalidType(*this);
    if (!FSetStr) ReadOnly(*this);
    FSetStr(instance, value);
}

WideString TPropInfo::GetWStr(const TObject* instance) const {
    if (FKind != tkWString) InvalidType(*this);
    if (!FGetWStr) WriteOnly(*this);
    return FGetWStr(instance);
}

void TPropInfo::SetWStr(TObject* instance, const WideString& value) const {
    if (FKind != tkWString) InvalidType(*this);
    if (!FSetWStr) ReadOnly(*this);
    FSetWStr(instance, value);
}

TObject* TPropInfo::GetObject(const TObject* instance) const {
    if (FKind != tkClass) InvalidType(*this);
    if (!FGetObj) WriteOnly(*this);
    return FGetObj(instance);
}

void TPropInfo::SetObject(TObject* instance, TObject* value) const {
    if (FKind != tkClass) InvalidType(*this);
    if (!FSetObj) ReadOnly(*this);
    // The setter built by TPropDeclarer casts the pointer to the declared class without checking,
    // so a wrong class has to be stopped here. Null skips the test and reaches the setter.
    if (value != nullptr && FPropClass != nullptr && !value->InheritsFrom(FPropClass))
        throw EPropertyError("Cannot assign a " + value->ClassName() + " to property " + FName);
    FSetObj(instance, value);
}

// A stored function takes precedence over the constant flag.
bool TPropInfo::IsStored(const TObject* instance) const { return FStoredFn ? FStoredFn(instance) : FStored; }

bool TPropInfo::IsDefaultValue(const TObject* instance) const {
    // Answering false here keeps a write-only property from raising an error in the getters below.
    if (!IsReadable()) return false;
    // With Default(10), a value of 10 gives true and 11 gives false. Without a declared default
    // even 0 gives false.
    if (IsOrdinalKind(FKind)) return FHasDefault && GetOrd(instance) == FDefault;
    switch (FKind) {
        case tkString:
        case tkLString: return GetStr(instance).empty();
        case tkWString: return GetWStr(instance).empty();
        case tkClass: return GetObject(instance) == nullptr;
        // Floats end here, so a value of 0.0 is not treated as a default.
        default: return false;
    }
}

TPropInfo& TPropTableBuilder::Add(const AnsiString& name, TTypeKind kind) {
    auto* info = new TPropInfo(name, kind);
    // The metaclass's owned list keeps the entry even if a later Add of the same name drops it
    // from the table.
    FOwned.push_back(info);
    for (size_t i = 0; i < FTable.size(); ++i) {
        if (SameAsciiText(FTable[i]->GetName(), name)) {
            // The replacement takes over the position only. Accessors, default and enumeration
            // names start blank and must be declared again. Given A, B, C, adding "b" yields index
            // 1 and the size stays 3; the parent's own table still points to the old B.
            info->FIndex = static_cast<int>(i);
            FTable[i] = info;
            return *info;
        }
    }
    info->FIndex = static_cast<int>(FTable.size());
    FTable.push_back(info);
    return *info;
}

const std::vector<const TPropInfo*>& GetPropList(TClass cls) { return cls->Properties(); }

const TPropInfo* GetPropInfo(TClass cls, const AnsiString& name) {
    // Add keeps names unique ignoring case, so the first match is the only one.
    for (const TPropInfo* info : cls->Properties())
        if (SameAsciiText(info->GetName(), name)) return info;
    return nullptr;
}

const TPropInfo* GetPropInfo(const TObject* instance, const AnsiString& name) {
    // ClassType is virtual, so properties of a derived class are found through a base pointer.
    return GetPropInfo(instance->ClassType(), name);
}

int64_t GetOrdProp(const TObject* instance, const AnsiString& name) {
    return RequireProp(instance, name).GetOrd(instance);
}

void SetOrdProp(TObject* instance, const AnsiString& name, int64_t value) {
    RequireProp(instance, name).SetOrd(instance, value);
}

AnsiString GetStrProp(const TObject* instance, const AnsiString& name) {
    return RequireProp(instance, name).GetStr(instance);
}

void SetStrProp(TObject* instance, const AnsiString& name, const AnsiString& value) {
    // No conversion takes place: using this on an integer property raises the invalid type error.
    RequireProp(instance, name).SetStr(instance, value);
}

long double GetFloatProp(const TObject* instance, const AnsiString& name) {
    return RequireProp(instance, name).GetFloat(instance);
}

void SetFloatProp(TObject* instance, const AnsiString& name, long double value) {
    RequireProp(instance, name).SetFloat(instance, value);
}

TObject* GetObjectProp(const TObject* instance, const AnsiString& name) {
    return RequireProp(instance, name).GetObject(instance);
}

void SetObjectProp(TObject* instance, const AnsiString& name, TObject* value) {
    RequireProp(instance, name).SetObject(instance, value);
}

AnsiString GetEnumName(const TPropInfo& info, int64_t value) {
    const auto& names = info.GetEnumNames();
    // For a set property the value is a bit number, not the whole mask. With three names, 2 gives
    // the last one and 3 gives an empty string.
    if (value < 0 || value >= static_cast<int64_t>(names.size())) return AnsiString();
    return names[static_cast<size_t>(value)];
}

int64_t GetEnumValue(const TPropInfo& info, const AnsiString& name) {
    const auto& names = info.GetEnumNames();
    // The position in the list is the ordinal: with "alNone", "alTop", the name "ALTOP" gives 1. A
    // property without names always gives -1.
    for (size_t i = 0; i < names.size(); ++i)
        if (SameAsciiText(names[i], name)) return static_cast<int64_t>(i);
    return -1;
}
