// The external function registry: for each external function module (upper-case name) a sorted list of
// its function names (upper case) and their procedures. Library modules loaded by a project's module
// manager receive the procedures of the functions their fix-ups name (ApplyExternals).
//
// A fix-up left without a procedure keeps its zero cell; the module still loads, and a call through
// the cell raises "External function <NAME> not linked" naming the function (the runner looks the
// name up by the cell's offset). The table of the engine's external functions (RCPUExternalTable)
// registers under "VRCL" when the report classes are registered.
#pragma once

#include <vector>

#include "report/script/RCPUNative.h"

class TRCPUModule;

// The module's list gets the name with the procedure; a second registration of a name is ignored.
void RegisterExternal(TRCPUNativeProc proc, const AnsiString& name, const AnsiString& module);
// Removes the name; a module whose list becomes empty is removed.
void UnregisterExternal(const AnsiString& name, const AnsiString& module);
// Fills the fix-up cells of the module from the list registered under the module's own name.
void ApplyExternals(TRCPUModule& module);
// The registered procedure, or null.
TRCPUNativeProc FindExternal(const AnsiString& name, const AnsiString& module);
// Whether a list is registered under the module name.
bool ExternalModuleRegistered(const AnsiString& module);
// Every module's list is freed.
void ClearExternals();

// The engine's external functions in table order; rows without a wrapper have no engine routine in
// this build.
const std::vector<TRCPUExternal>& RCPUExternalTable();
// Registers every row of the table that has a wrapper.
void RegisterExternalTable();

// The table's parts, one per module (RCPUExternals*.cpp).
void AddBaseExternals(std::vector<TRCPUExternal>& table);
void AddClassExternals(std::vector<TRCPUExternal>& table);
void AddComponentExternals(std::vector<TRCPUExternal>& table);
void AddDataExternals(std::vector<TRCPUExternal>& table);
void AddSysFuncExternals(std::vector<TRCPUExternal>& table);
