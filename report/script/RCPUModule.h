// TRCPUModule: a compiled script module — its byte code, the size of its globals, its type and
// identifier tables, the modules it imports and the fix-ups through which its external calls reach
// the engine's procedures. Modules are loaded, linked, run and saved back; nothing here compiles.
//
// Module stream (integers little-endian unless compact; compact integers and strings as
// TStreamHelper writes them):
//
// | field          | encoding              | meaning                                                    |
// |----------------|-----------------------|------------------------------------------------------------|
// | name           | compact string        | module name                                                |
// | tag            | 1 byte                | written as 26, ignored on reading                          |
// | version 1, 2   | 2 bytes each          | 600 and 3 for a new module                                 |
// | stamp          | 8 bytes               | double: when the module was made                           |
// | import count   | compact               |                                                            |
// | import names   | compact string each   | "+name": a project item's module, linked later; "name": a  |
// |                |                       | library module, resolved at once; "": an entry that was    |
// |                |                       | null when saved                                            |
// | type table     | RCPUTypes.h           |                                                            |
// | ident table    | RCPUIdents.h          |                                                            |
// | data size      | compact               | bytes of globals (at most kRCPUMaxBlockSize)               |
// | code size      | compact, then bytes   | the byte code; each fix-up cell is stored as four zeros    |
// | stack size     | compact               | value-stack bytes (at most kRCPUMaxBlockSize)              |
// | entry, pos 2/3 | compact each          | start position; two positions kept and written back        |
// | fix-up count   | compact               |                                                            |
// | fix-ups        | compact string,       | external function name, offset of its 4-byte cell in the   |
// |                | compact               | code (the cell must lie inside the code)                   |
//
// Every count and size is checked against what is left of the stream (or the block limit) before
// anything is allocated; a damaged stream raises EReadError and leaves no module.
//
// Script addresses, string, object and procedure references are 32-bit values of RCPUSpace.h: the
// data area and the code are blocks owned by the module, and a fix-up cell holds a procedure
// reference.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "report/model/VrEvent.h"
#include "report/script/RCPUIdents.h"
#include "report/script/RCPUSpace.h"
#include "report/script/RCPUTypes.h"

class TMemoryStream;
class TRCPUBlock;
class TRCPUModule;
class TRCPUSuspendState;
class TStrings;
class TVeroComponent;
class TVeroProjectItem;
class TVeroProjectManager;

class TScopeManager : public TObject {
public:
    TScopeManager(TRCPUModule* module, TScopeManager* enclosing, TTypeHelper* helper)
        : FModule(module), FEnclosing(enclosing), FTypes(module, helper), FIDs(helper) {}

    TRCPUModule* GetModule() const { return FModule; }
    TScopeManager* GetEnclosing() const { return FEnclosing; }
    TTypeManager& Types() { return FTypes; }
    TIDManager& IDs() { return FIDs; }
    // A scope nested in this one (owned).
    TScopeManager* AddNested();

private:
    TRCPUModule* FModule;
    TScopeManager* FEnclosing;
    TTypeManager FTypes;
    TIDManager FIDs;
    std::vector<std::unique_ptr<TScopeManager>> FNested;
};

class TModuleTypeHelper : public TTypeHelper {
public:
    explicit TModuleTypeHelper(TRCPUModule* module) : FModule(module) {}
    TBaseType* TypeOf(int32_t moduleIndex, int32_t typeIndex) override;
    void RefOf(TBaseType* type, int32_t& moduleIndex, int32_t& typeIndex) override;

private:
    TRCPUModule* FModule;
};

struct TRCPUFixup {
    AnsiString Name;  // upper case
    int32_t Offset;
};

class TRCPUModule : public TVeroModule {
    KELBOR_CLASS(TRCPUModule, TVeroModule)
public:
    // A new empty module: "Module1", version 600.3, stamped now, stack 16384.
    TRCPUModule();
    // Reads a module stream from its position. `projectSource` gives the project (a project item or
    // the project manager); `owner` is the component the module belongs to (null for a library).
    TRCPUModule(TStream& stream, TObject* projectSource, TVeroComponent* owner);
    // Reads "<name>.vrc" whole; the module has no owner.
    static std::unique_ptr<TRCPUModule> CreateFromFile(const AnsiString& name, TObject* projectSource);
    ~TRCPUModule() override;

    // Resolves the imports recorded with "+" through the project items.
    void Link();
    void SaveToStream(TStream& stream) override;
    // Runs from `position`; `suspend` non-empty on entry resumes, non-empty on return has suspended.
    void Execute(int32_t position, std::unique_ptr<TRCPUSuspendState>& suspend);

    // Script globals from the host, by name: a name that is not a variable is ignored by the setters
    // and gives "", 0 or 0.0 to the getters.
    void SetStringVar(const AnsiString& name, const AnsiString& value);
    void GetStringVar(const AnsiString& name, AnsiString& value);
    void SetIntVar(const AnsiString& name, int32_t value);
    int32_t GetIntVar(const AnsiString& name);
    void SetFloatVar(const AnsiString& name, long double value);
    long double GetFloatVar(const AnsiString& name);
    // A variable that refers to an object (a component named like it).
    void SetObjectVar(const AnsiString& name, TObject* value);
    TObject* GetObjectVar(const AnsiString& name);

    void AddParam(uint32_t value) { FParams.push_back(value); }
    // The module's entries in the import list become empty (numbering of the others is kept).
    void RemoveImport(TRCPUModule* module);
    // Makes the definition text and the event lists of the owner's components.
    void BuildDefinition();
    // No source generator exists in this system: nothing happens.
    void ExportSource(bool create);
    // Points every listed event at the procedure "<Component>_<Property>" of this module.
    void BindEvents();

    // The identifier of that name in the module's scopes, else in its imports (dotted names through
    // the imports of imports); `definer` receives the module that holds it.
    TBaseID* FindID(const AnsiString& name, TRCPUModule** definer = nullptr);

    // The object model's side.
    void PushTypedArgument(TVeroArgKind kind, void* address) override;
    void Run(int32_t position, bool& suspended) override;
    void AfterLoad() override { Link(); }
    void ReplaceModule(TVeroModule* oldModule, TVeroModule* newModule) override;
    void ReleaseModule(TVeroModule* module) override;
    void SetIdentValue(const AnsiString& name, int32_t value) override { SetIntVar(name, value); }

    // The data area, made zero-filled on first use.
    TRCPUBlock& DataArea();
    int32_t GetDataSize() const { return FDataSize; }
    void SetDataSize(int32_t size);
    // Zeroes the globals, releasing the strings of variables whose types hold them.
    void ClearData();
    TRCPUBlock& Code() { return *FCode; }
    void SetCode(const std::vector<uint8_t>& code);
    int ImportCount() const { return static_cast<int>(FImports.size()); }
    // n from 1; null for an entry not linked; EListError out of range.
    TRCPUModule* Import(int n) const;
    void AddImport(TRCPUModule* module) { FImports.push_back(module); }
    // An import recorded by name, linked by Link.
    void AddPendingImport(const AnsiString& name);
    const std::vector<TRCPUFixup>& Fixups() const { return FFixups; }
    void AddFixup(const AnsiString& name, int32_t offset);
    // Every fix-up cell of that external function receives the procedure.
    void ApplyProcedure(const AnsiString& name, TRCPUNativeProc proc);

    TScopeManager& Scope() { return *FScope; }
    // Scopes nested in the module's own while code is compiled against it; a module in a nested
    // scope cannot be saved.
    void OpenScope() { FCurrentScope = FCurrentScope->AddNested(); }
    void CloseScope();
    TTypeManager& Types() { return FScope->Types(); }
    TIDManager& IDs() { return FScope->IDs(); }
    TModuleTypeHelper& TypeHelper() { return *FTypeHelper; }

    uint16_t GetVersion1() const { return FVersion1; }
    uint16_t GetVersion2() const { return FVersion2; }
    double GetStamp() const { return FStamp; }
    int32_t GetStackSize() const { return FStackSize; }
    void SetStackSize(int32_t value);
    int32_t GetEntryPosition() const { return FEntryPosition; }
    void SetEntryPosition(int32_t value) { FEntryPosition = value; }
    int32_t GetPosition2() const { return FPosition2; }
    int32_t GetPosition3() const { return FPosition3; }
    TVeroComponent* GetOwner() const { return FOwner; }
    void SetOwner(TVeroComponent* owner) { FOwner = owner; }
    // The module belongs to its project's module manager (a library module), which tells the other
    // modules itself when it frees one.
    void SetManaged() {
        FManaged = true;
        FOwner = nullptr;
    }
    TVeroProjectManager* GetProject() const { return FProject; }
    TMemoryStream* GetDefinition() const { return FDefinition.get(); }
    // Event name ("<Component>_<Property>", upper case) to event, made by BuildDefinition.
    const std::map<AnsiString, TVeroEvent*>& EventNames() const { return FEventNames; }
    const std::vector<TVeroEvent*>& Events() const { return FEvents; }
    // Adds an event under its name, as BuildDefinition does for the owner's components.
    void AddEvent(const AnsiString& name, TVeroEvent* event);

private:
    void Read(TStreamHelper& stream);
    TRCPUModule* ResolveBareImport(const AnsiString& name);
    TRCPUModule* SearchItems(const AnsiString& name);
    TComponent* SearchStart() const;
    TBaseID* FindInScopes(const AnsiString& name);
    TBaseID* FindInImports(const AnsiString& name, bool deep, std::vector<AnsiString>& visited, TRCPUModule*& definer);
    // The address of a variable for host access, or 0 when the name is not a variable.
    uint32_t VarAddress(const AnsiString& name, uint32_t width);

    struct THostArg {
        TVeroArgKind Kind;
        void* Address;
    };
    struct THostRun;
    void CopyBack(THostRun& run);
    // Releases the strings the run's argument cells hold.
    static void ReleaseHostCells(THostRun* run);

    std::vector<TRCPUModule*> FImports;
    std::vector<TRCPUFixup> FFixups;
    std::vector<std::pair<AnsiString, int>> FPending;
    std::vector<uint32_t> FParams;
    uint16_t FVersion1 = 600;
    uint16_t FVersion2 = 3;
    double FStamp = 0;
    std::unique_ptr<TModuleTypeHelper> FTypeHelper;
    std::unique_ptr<TScopeManager> FScope;
    TScopeManager* FCurrentScope = nullptr;
    std::unique_ptr<TRCPUBlock> FData;
    int32_t FDataSize = 0;
    std::unique_ptr<TRCPUBlock> FCode;
    int32_t FEntryPosition = 0;
    int32_t FPosition2 = 0;
    int32_t FPosition3 = 0;
    int32_t FStackSize = 16384;
    std::unique_ptr<TMemoryStream> FDefinition;
    std::map<AnsiString, TVeroEvent*> FEventNames;
    std::vector<TVeroEvent*> FEvents;
    TVeroComponent* FOwner = nullptr;
    TVeroProjectManager* FProject = nullptr;
    bool FManaged = false;
    // Arguments handed by the host for the next run, and the runs suspended at a position.
    std::vector<THostArg> FHostArgs;
    std::map<int32_t, std::unique_ptr<THostRun>> FSuspended;
};

// The start-up of the script runtime: fills the object model's hooks (module creation, module
// registration, module data preparation). Idempotent.
void InitVeroScript();
// The hook procedures themselves.
TVeroModule* CreateModule(TStream& stream, TObject* projectSource, TVeroComponent* owner);
void InitModuleData(TVeroProjectItem* item);
// Appends the language name of every registered source generator (none in this system).
void ListSourceGenerators(TStrings& names);
