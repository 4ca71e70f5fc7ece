/*
 * Implements the run-time class descriptions and a registry that finds them by name. Metaclasses
 * form a parent chain: ancestry tests walk up it, and property tables are built down it, each
 * starting from the parent's finished table. The registry is one mutex-guarded map of plain
 * pointers. It affects name lookup only, since creation needs just a metaclass with a factory.
 */
#include "platform/rtl/Object.h"

#include <map>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/StoredBytes.h"

namespace {

// A fixed ASCII range keeps the result independent of the locale; bytes outside a-z pass through
// unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

AnsiString AsciiUpperCase(const AnsiString& s) {
    AnsiString result(s);
    for (char& c : result) c = AsciiUpper(c);
    return result;
}

struct TClassRegistry {
    std::mutex lock;
    std::map<AnsiString, TClass> byName;  // keyed by the upper-cased class name
};

TClassRegistry& Registry() {
    // Built on first use, so a static initialiser in another source file can register classes
    // whatever the initialisation order.
    static TClassRegistry registry;
    return registry;
}

}  // namespace

TMetaClass::TMetaClass(const char* className, TClass parent, TFactory factory, TDeclare declare)
    : FClassName(className), FParent(parent), FFactory(factory), FDeclare(declare) {}

TMetaClass::~TMetaClass() {
    // FOwned holds just the entries this class declared; inherited pointers in FProperties belong
    // to the ancestors' metaclasses.
    for (TPropInfo* info : FOwned) delete info;
}

bool TMetaClass::InheritsFrom(TClass ancestor) const {
    // The walk starts at the class itself, so a class counts as inheriting from itself. A null
    // ancestor gives false.
    for (TClass c = this; c != nullptr; c = c->FParent)
        if (c == ancestor) return true;
    return false;
}

TObject* TMetaClass::Create(TObject* owner) const {
    if (FFactory == nullptr) throw EClassNotFound(AnsiString("Cannot create an instance of class ") + FClassName);
    return FFactory(owner);
}

const std::vector<const TPropInfo*>& TMetaClass::Properties() const {
    // The first caller builds the table while concurrent callers wait. FDeclare must not ask for
    // this same class's Properties, because that would re-enter the same once_flag.
    std::call_once(FBuilt, [this] {
        // Copies pointers, not entries. With three inherited properties, the first new name gets
        // index 3.
        if (FParent != nullptr) FProperties = FParent->Properties();
        // A class that declares no properties of its own shares its parent's function.
        if (FDeclare != nullptr && (FParent == nullptr || FDeclare != FParent->FDeclare)) {
            TPropTableBuilder builder(FProperties, FOwned);
            FDeclare(builder);
        }
    });
    return FProperties;
}

TClass TObject::StaticClass() {
    static const TMetaClass meta("TObject", nullptr, kelbor::detail::FactoryOf<TObject>(), &TObject::DeclareProperties);
    return &meta;
}

void TObject::DeclareProperties(TPropTableBuilder&) {}

AnsiString TObject::ClassName() const { return ClassType()->ClassName(); }

TClass TObject::ClassParent() const { return ClassType()->ClassParent(); }

bool TObject::InheritsFrom(TClass ancestor) const { return ClassType()->InheritsFrom(ancestor); }

bool TObject::ClassNameIs(const AnsiString& name) const { return AsciiUpperCase(name) == AsciiUpperCase(ClassName()); }

void RegisterClass(TClass cls) {
    TClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    // The root is never entered. emplace keeps an existing entry, so the first class registered
    // under a name wins.
    for (TClass c = cls; c != nullptr && c != TObject::StaticClass(); c = c->ClassParent())
        registry.byName.emplace(AsciiUpperCase(c->ClassName()), c);
}

void RegisterClasses(std::initializer_list<TClass> classes) {
    // RegisterClass takes the non-recursive lock for each class, so it must not be held here.
    for (TClass cls : classes) RegisterClass(cls);
}

void UnRegisterClass(TClass cls) {
    TClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.byName.find(AsciiUpperCase(cls->ClassName()));
    // The name may map to another class that registered first; that entry stays. Ancestors
    // registered along with cls stay too.
    if (it != registry.byName.end() && it->second == cls) registry.byName.erase(it);
}

TClass GetClass(const AnsiString& className) {
    TClassRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.byName.find(AsciiUpperCase(className));
    return it == registry.byName.end() ? nullptr : it->second;
}

TClass FindClass(const AnsiString& className) {
    TClass cls = GetClass(className);
    if (cls == nullptr) throw EClassNotFound("Class " + StoredBytesText(className) + " not found");
    return cls;
}
