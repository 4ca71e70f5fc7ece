/*
 * Keeps a process-wide two-level map from module name to function name to native procedure, and
 * links loaded script modules against it. The built-in table is gathered once from five parts and
 * copied into the map by RegisterExternalTable; ApplyExternals then fills a module's fix-ups from
 * the list under that module's name. Names are upper-cased on the way in and on lookup, so case
 * does not matter to callers. The last two functions check the arguments of native calls and
 * report faults as ERCPUBadCall.
 */
#include "report/script/RCPUExternals.h"

#include <map>

#include "platform/rtl/SysUtils.h"
#include "report/script/RCPUModule.h"

namespace {
using TFunctionList = std::map<AnsiString, TRCPUNativeProc>;

// Being a local static, the map is built on first use, so registering during static initialization
// works too.
std::map<AnsiString, TFunctionList>& Registry() {
    static std::map<AnsiString, TFunctionList> registry;
    return registry;
}
}  // namespace

void RegisterExternal(TRCPUNativeProc proc, const AnsiString& name, const AnsiString& module) {
    if (proc == nullptr) return;
    Registry()[UpperCase(module)].emplace(UpperCase(name), proc);
}

void UnregisterExternal(const AnsiString& name, const AnsiString& module) {
    auto& registry = Registry();
    auto list = registry.find(UpperCase(module));
    if (list == registry.end()) return;
    list->second.erase(UpperCase(name));
    if (list->second.empty()) registry.erase(list);
}

void ApplyExternals(TRCPUModule& module) {
    auto& registry = Registry();
    auto list = registry.find(UpperCase(module.GetName()));
    if (list == registry.end()) return;
    for (const TRCPUFixup& fixup : module.Fixups()) {
        // The fix-up name is used as it stands, so it must already be upper case to match a key.
        auto entry = list->second.find(fixup.Name);
        if (entry != list->second.end()) module.ApplyProcedure(fixup.Name, entry->second);
    }
}

TRCPUNativeProc FindExternal(const AnsiString& name, const AnsiString& module) {
    auto& registry = Registry();
    auto list = registry.find(UpperCase(module));
    if (list == registry.end()) return nullptr;
    auto entry = list->second.find(UpperCase(name));
    return entry == list->second.end() ? nullptr : entry->second;
}

bool ExternalModuleRegistered(const AnsiString& module) { return Registry().count(UpperCase(module)) != 0; }

void ClearExternals() { Registry().clear(); }

const std::vector<TRCPUExternal>& RCPUExternalTable() {
    // Built once and kept; ClearExternals empties the registry but not this table, so the rows can
    // be registered again.
    static const std::vector<TRCPUExternal> table = [] {
        std::vector<TRCPUExternal> rows;
        rows.reserve(728);
        AddBaseExternals(rows);
        AddClassExternals(rows);
        AddComponentExternals(rows);
        AddDataExternals(rows);
        AddSysFuncExternals(rows);
        return rows;
    }();
    return table;
}

void RegisterExternalTable() {
    // Rows with a null procedure are dropped inside RegisterExternal, and a repeated run changes
    // nothing for names already present.
    for (const TRCPUExternal& row : RCPUExternalTable()) RegisterExternal(row.Proc, row.Name, row.Module);
}

// ---- native call checks ----

TObject* RCPUNativeObject(uint32_t ref, TClass cls, const char* role) {
    // Zero stands for nil and passes without an error, so callers must be ready for a null result.
    if (ref == 0) return nullptr;
    TObject* object = nullptr;
    try {
        object = RCPUObjectOf(ref);
    } catch (const EVeroPrinter&) {
        // A failed lookup is rethrown as a bad call that names the argument's role and shows the
        // reference as eight hex digits.
        throw ERCPUBadCall(Format("%s is not a live object (%.8X)", {role, int64_t(ref)}));
    }
    // Descendants of the wanted class pass as well.
    if (!object->InheritsFrom(cls))
        throw ERCPUBadCall(Format("%s is a %s, not a %s", {role, object->ClassName(), AnsiString(cls->ClassName())}));
    return object;
}

void rcpu_native::CheckCount(const TRCPUNativeCall& call, int expected) {
    // Counts argument words, not arguments, so a parameter that takes two words adds 2 to the
    // expected number.
    if (call.Count != expected)
        throw ERCPUBadCall(Format("%d argument words given, %d expected", {call.Count, expected}));
}
