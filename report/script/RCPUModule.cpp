/*
 * Keeps one compiled script module for the report engine: its identifiers, types, code block,
 * global data and numbered imports, together with the means to load, save, link and run it. The
 * host normally gets here through the hooks set at the end, which create a module from a stream,
 * patch native procedures into library modules and fill the globals with component references.
 * Imports are known by a one-based number that types and identifiers refer to, so the import list
 * keeps its order and its empty slots. A run takes the host's arguments through cells in script
 * memory, and it may stop half-way and be resumed later by the same code position. Script memory
 * is addressed by 32-bit values, which is why objects, strings and native procedures are stored
 * there as references and not as host pointers.
 */
#include "platform/rtl/ByteOrder.h"
#include "report/script/RCPUModule.h"

#include <algorithm>
#include <cstring>

#include "platform/rtl/Clock.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrClass.h"
#include "report/model/VrModules.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "report/model/VrScriptHooks.h"
#include "report/model/VrStream.h"
#include "report/model/VrUtils.h"
#include "report/output/VpDefine.h"
#include "report/script/RCPUExternals.h"
#include "report/script/RCPURunner.h"
#include "report/script/RCPUStreamUtil.h"

namespace {
// Accepts either the project itself or a component that knows its project; anything else, null
// included, gives null, and the module then works without a project.
TVeroProjectManager* ProjectOf(TObject* source) {
    if (source == nullptr) return nullptr;
    if (source->InheritsFrom(TVeroProjectManager::StaticClass())) return static_cast<TVeroProjectManager*>(source);
    if (source->InheritsFrom(TVeroComponent::StaticClass())) return static_cast<TVeroComponent*>(source)->GetProject();
    return nullptr;
}

TRCPUModule* AsRCPU(TVeroModule* module) {
    return module != nullptr && module->InheritsFrom(TRCPUModule::StaticClass()) ? static_cast<TRCPUModule*>(module)
                                                                                 : nullptr;
}

TVeroProjectItem* AsItem(TObject* object) {
    return object != nullptr && object->InheritsFrom(TVeroProjectItem::StaticClass())
               ? static_cast<TVeroProjectItem*>(object)
               : nullptr;
}

// The comparison ignores case under the locale's rules, so unit and module names that differ only
// in case count as the same name.
bool Contains(const std::vector<AnsiString>& names, const AnsiString& name) {
    return std::any_of(names.begin(), names.end(), [&](const AnsiString& n) { return SameTextLocale(n, name); });
}
}  // namespace

// ---- scopes and the type helper ----

TScopeManager* TScopeManager::AddNested() {
    // The parent scope owns the nested one, and both use the same type helper. FCurrentScope is
    // not moved here.
    FNested.push_back(std::make_unique<TScopeManager>(FModule, this, FTypes.Helper()));
    return FNested.back().get();
}

// Resolves a stored type reference. Module number 0 means this module, higher numbers count its
// imports from 1, and type numbers start at 1 as well. The pair (0, 0) stands for no type, and an
// empty import slot also gives null.
TBaseType* TModuleTypeHelper::TypeOf(int32_t moduleIndex, int32_t typeIndex) {
    if (moduleIndex == 0 && typeIndex == 0) return nullptr;
    TRCPUModule* module = FModule;
    if (moduleIndex != 0) {
        module = FModule->Import(moduleIndex);
        if (module == nullptr) return nullptr;
    }
    return module->Types().Item(typeIndex - 1);
}

// The reverse of TypeOf: type number 5 of the second import becomes (2, 5), which TypeOf reads
// back as Item(4) of Import(2). Null becomes (0, 0). A foreign type has to come from a module in
// FImports, otherwise there is no number for it and the call throws.
void TModuleTypeHelper::RefOf(TBaseType* type, int32_t& moduleIndex, int32_t& typeIndex) {
    moduleIndex = 0;
    typeIndex = 0;
    if (type == nullptr) return;
    typeIndex = type->GetTypeNumber();
    if (type->GetModule() == FModule) return;
    for (int i = 1; i <= FModule->ImportCount(); ++i) {
        if (FModule->Import(i) == type->GetModule()) {
            moduleIndex = i;
            return;
        }
    }
    throw EListError("Type of a module that is not imported");
}

void TRCPUModule::CloseScope() {
    // The outermost scope has no enclosing one and stays current, so surplus calls do nothing. The
    // closed scope is not destroyed, because its parent still owns it.
    if (FCurrentScope->GetEnclosing() != nullptr) FCurrentScope = FCurrentScope->GetEnclosing();
}

// ---- construction, loading and saving ----

struct TRCPUModule::THostRun {
    // Each entry holds the address of a variable of the host. CopyBack writes through it after a
    // resumed run too, so those variables must live as long as the run can still be resumed.
    std::vector<THostArg> Args;
    std::unique_ptr<TRCPUBlock> Cells;
    // Null when the run has finished; Run takes a non-null state after Execute to mean that the
    // script is suspended.
    std::unique_ptr<TRCPUSuspendState> State;
};

TRCPUModule::TRCPUModule()
    : TVeroModule("Module1"),
      FStamp(Now()),
      FTypeHelper(std::make_unique<TModuleTypeHelper>(this)),
      FScope(std::make_unique<TScopeManager>(this, nullptr, FTypeHelper.get())),
      FCode(std::make_unique<TRCPUBlock>(0)) {
    FCurrentScope = FScope.get();
}

// Owner and project are set before Read, because Read resolves plain import names at once and that
// search needs both.
TRCPUModule::TRCPUModule(TStream& stream, TObject* projectSource, TVeroComponent* owner)
    : FTypeHelper(std::make_unique<TModuleTypeHelper>(this)), FOwner(owner), FProject(ProjectOf(projectSource)) {
    TStreamHelper helper(stream);
    Read(helper);
}

std::unique_ptr<TRCPUModule> TRCPUModule::CreateFromFile(const AnsiString& name, TObject* projectSource) {
    TMemoryStream data;
    // The caller passes the name without its extension. The module gets no owner, so its import
    // search starts at the project.
    data.LoadFromFile(name + ".vrc");
    data.SetPosition(0);
    return std::make_unique<TRCPUModule>(data, projectSource, nullptr);
}

TRCPUModule::~TRCPUModule() {
    RCPUForgetObject(this);
    // Strings of typed globals and of the arguments of suspended runs go back to the string table.
    ClearData();
    for (auto& entry : FSuspended) ReleaseHostCells(entry.second.get());
    // A managed module skips this step; the ModuleRegistered hook sets that flag for modules the
    // module manager registers.
    if (FProject != nullptr && !FManaged) {
        try {
            FProject->GetModuleManager().ReleaseModule(this);
        } catch (...) {
            // Dropping references never fails in a way a destructor could report.
        }
    }
}

// Reads the fields in exactly the order SaveToStream writes them, so a change to one method needs
// the same change in the other. Bad sizes or offsets throw EReadError, which makes the constructor
// fail.
void TRCPUModule::Read(TStreamHelper& stream) {
    SetName(stream.ReadCompactString());
    // Steps over the byte that SaveToStream writes as 26; its value is not used.
    stream.ReadByte();
    stream.ReadWord(FVersion1);
    stream.ReadWord(FVersion2);
    stream.ReadDouble(FStamp);
    const uint32_t importCount = ReadBoundedCount(stream, 1);
    for (uint32_t i = 0; i < importCount; ++i) {
        const AnsiString name = stream.ReadCompactString();
        // Three forms of entry each take one slot. For "+Main", "" and "Utils", slot 1 waits for
        // Link, slot 2 stays null and slot 3 is resolved now, so later references to import 3
        // still hit Utils.
        if (!name.empty() && name[0] == '+') {
            AddPendingImport(name.substr(1));
        } else if (name.empty()) {
            FImports.push_back(nullptr);
        } else {
            FImports.push_back(ResolveBareImport(name));
        }
    }
    FScope = std::make_unique<TScopeManager>(this, nullptr, FTypeHelper.get());
    // The current scope must follow the replacement, since a pointer to the former root scope
    // would dangle.
    FCurrentScope = FScope.get();
    FScope->Types().ReadFromStream(stream);
    FScope->IDs().ReadFromStream(stream);
    // Only the size of the global data is stored, not its contents; DataArea makes the block when
    // it is first needed.
    const uint32_t dataSize = stream.ReadCompactInt();
    if (dataSize > uint32_t(kRCPUMaxBlockSize)) throw EReadError("Script data size out of range");
    FDataSize = static_cast<int32_t>(dataSize);
    const uint32_t codeSize = ReadBoundedCount(stream, 1);
    if (codeSize > uint32_t(kRCPUMaxBlockSize)) throw EReadError("Script code size out of range");
    FCode = std::make_unique<TRCPUBlock>(static_cast<int32_t>(codeSize));
    if (codeSize > 0) stream.ReadBuf(FCode->Data(), static_cast<int32_t>(codeSize));
    const uint32_t stackSize = stream.ReadCompactInt();
    if (stackSize > uint32_t(kRCPUMaxBlockSize)) throw EReadError("Script stack size out of range");
    FStackSize = static_cast<int32_t>(stackSize);
    FEntryPosition = static_cast<int32_t>(stream.ReadCompactInt());
    FPosition2 = static_cast<int32_t>(stream.ReadCompactInt());
    FPosition3 = static_cast<int32_t>(stream.ReadCompactInt());
    const uint32_t fixupCount = ReadBoundedCount(stream, 2);
    for (uint32_t i = 0; i < fixupCount; ++i) {
        const AnsiString name = stream.ReadCompactString();
        const uint32_t offset = stream.ReadCompactInt();
        // The sum is taken in 64 bits so that an offset near the 32-bit limit cannot wrap round
        // and pass. With 100 bytes of code, offset 96 is the last one accepted, as a fix-up covers
        // four bytes.
        if (uint64_t(offset) + 4 > codeSize) throw EReadError("Fix-up beyond the end of the code");
        AddFixup(name, static_cast<int32_t>(offset));
    }
}

void TRCPUModule::SaveToStream(TStream& stream) {
    // Only the root scope is written below, so anything declared in an open nested scope would be
    // lost.
    if (FCurrentScope->GetEnclosing() != nullptr)
        throw EVeroCompiler(MessageText("Cannot save a nested module state."));
    TStreamHelper s(stream);
    s.WriteCompactString(GetName());
    s.WriteByte(26);
    s.WriteWord(FVersion1);
    s.WriteWord(FVersion2);
    s.WriteDouble(FStamp);
    s.WriteCompactInt(static_cast<uint32_t>(FImports.size()));
    for (size_t i = 0; i < FImports.size(); ++i) {
        TRCPUModule* m = FImports[i];
        AnsiString name;
        if (m != nullptr) {
            // The plus sign marks a module that belongs to a component. On loading, such a name
            // waits for Link, while a plain name is looked up at once.
            name = m->GetOwner() != nullptr ? "+" + m->GetName() : m->GetName();
        } else {
            // An entry still waiting for Link keeps its name.
            for (const auto& [pending, index] : FPending) {
                if (size_t(index) == i) name = "+" + pending;
            }
        }
        s.WriteCompactString(name);
    }
    FScope->Types().WriteToStream(s);
    FScope->IDs().WriteToStream(s);
    s.WriteCompactInt(static_cast<uint32_t>(FDataSize));
    // The fix-up places are cleared in a copy, so the module in memory keeps the references
    // ApplyProcedure has patched in and can go on running. The stream carries the procedure names
    // instead, from which they can be patched again.
    std::vector<uint8_t> code(FCode->Data(), FCode->Data() + FCode->Size());
    for (const TRCPUFixup& f : FFixups) std::memset(code.data() + f.Offset, 0, 4);
    s.WriteCompactInt(static_cast<uint32_t>(code.size()));
    if (!code.empty()) s.WriteBuf(code.data(), static_cast<int32_t>(code.size()));
    s.WriteCompactInt(static_cast<uint32_t>(FStackSize));
    s.WriteCompactInt(static_cast<uint32_t>(FEntryPosition));
    s.WriteCompactInt(static_cast<uint32_t>(FPosition2));
    s.WriteCompactInt(static_cast<uint32_t>(FPosition3));
    s.WriteCompactInt(static_cast<uint32_t>(FFixups.size()));
    for (const TRCPUFixup& f : FFixups) {
        s.WriteCompactString(f.Name);
        s.WriteCompactInt(static_cast<uint32_t>(f.Offset));
    }
}

void TRCPUModule::SetDataSize(int32_t size) {
    if (size < 0 || size > kRCPUMaxBlockSize) RCPUError("Script data size out of range");
    // Dropping the block makes DataArea allocate one of the new size at its next use.
    FData.reset();
    FDataSize = size;
}

void TRCPUModule::SetCode(const std::vector<uint8_t>& code) {
    // The new block is filled before it replaces FCode, so the old code stays in place if the
    // allocation throws.
    auto block = std::make_unique<TRCPUBlock>(static_cast<int32_t>(code.size()));
    if (!code.empty()) std::memcpy(block->Data(), code.data(), code.size());
    FCode = std::move(block);
}

void TRCPUModule::SetStackSize(int32_t value) {
    if (value < 0 || value > kRCPUMaxBlockSize) RCPUError("Script stack size out of range");
    FStackSize = value;
}

TRCPUBlock& TRCPUModule::DataArea() {
    // Allocated on first use with the size known at that moment. Addresses taken from this block
    // become invalid when SetDataSize drops it.
    if (!FData) FData = std::make_unique<TRCPUBlock>(FDataSize);
    return *FData;
}

// Resets the globals but keeps the block, so their addresses stay the same. Types that hold
// resources are finalized first; zeroing the memory beforehand would wipe the references that
// Finalize needs to give them up.
void TRCPUModule::ClearData() {
    if (!FData) return;
    for (int i = 0; i < IDs().Count(); ++i) {
        TBaseID* id = IDs().Item(i);
        // Kind 0 is a variable, the only kind for which the cast to TVarID below is valid.
        if (id->GetKind() != 0) continue;
        try {
            TBaseType* type = id->TypeRef().Get(FTypeHelper.get());
            if (type != nullptr && type->NeedsFinalize())
                type->Finalize(FData->AddressOf(static_cast<TVarID*>(id)->GetOffset()));
        } catch (const Exception&) {
            // A global the code left damaged is zeroed below all the same.
        }
    }
    std::memset(FData->Data(), 0, static_cast<size_t>(FData->Size()));
}

TRCPUModule* TRCPUModule::Import(int n) const {
    // Numbers run from 1 to ImportCount. The result may still be null for an import that was not
    // found, was removed or is waiting for Link, so callers must check it.
    if (n < 1 || n > ImportCount()) throw EListError(Format("List index out of bounds (%d)", {n}));
    return FImports[size_t(n - 1)];
}

void TRCPUModule::AddPendingImport(const AnsiString& name) {
    // The index is zero-based and has to be taken before the slot is added: with two imports
    // present it is 2, and the new entry becomes import number 3.
    FPending.emplace_back(name, static_cast<int>(FImports.size()));
    FImports.push_back(nullptr);
}

void TRCPUModule::AddFixup(const AnsiString& name, int32_t offset) {
    TRCPUFixup fixup{UpperCase(name), offset};
    // Keeps the list sorted by name, with equal names in the order they were added: a new B in A,
    // B, C goes after the existing B. Upper-casing the name lets ApplyProcedure compare exactly.
    auto at = std::upper_bound(FFixups.begin(), FFixups.end(), fixup,
                               [](const TRCPUFixup& a, const TRCPUFixup& b) { return a.Name < b.Name; });
    FFixups.insert(at, fixup);
}

// Writes the procedure's reference, low byte first, at every place in the code that asks for this
// name. The fix-ups stay listed, so a procedure can be applied again and SaveToStream can still
// find the places. A name without fix-ups changes nothing.
void TRCPUModule::ApplyProcedure(const AnsiString& name, TRCPUNativeProc proc) {
    const AnsiString key = UpperCase(name);
    const uint32_t ref = RCPUProcRef(proc);
    for (const TRCPUFixup& f : FFixups) {
        if (f.Name == key) StoreLE(FCode->Data() + f.Offset, ref);
    }
}

// ---- imports ----

TComponent* TRCPUModule::SearchStart() const {
    // Picks the level where SearchItems begins: a project or report is searched from itself, any
    // other component from its owner, so that its siblings are seen first.
    if (FOwner == nullptr) return FProject;
    if (FOwner->InheritsFrom(TVeroProjectManager::StaticClass()) || FOwner->InheritsFrom(TVeroReport::StaticClass()))
        return FOwner;
    return FOwner->GetOwner();
}

// Searches outwards: the children of the starting level, then those of each owner that is a
// project item, and last the topmost item itself. For a component in a report that means the
// report's children, then the project's, then the project. The nearest match by name decides, even
// if it is another kind of module, in which case the result is null.
TRCPUModule* TRCPUModule::SearchItems(const AnsiString& name) {
    if (FProject == nullptr) return nullptr;
    TComponent* at = SearchStart();
    while (at != nullptr) {
        for (int i = 0; i < at->GetComponentCount(); ++i) {
            TVeroProjectItem* item = AsItem(at->GetComponent(i));
            if (item != nullptr && item->GetModule() != nullptr && SameTextLocale(item->GetModule()->GetName(), name))
                return AsRCPU(item->GetModule());
        }
        if (AsItem(at->GetOwner()) != nullptr) {
            at = at->GetOwner();
            continue;
        }
        TVeroProjectItem* top = AsItem(at);
        if (top != nullptr && top->GetModule() != nullptr && SameTextLocale(top->GetModule()->GetName(), name))
            return AsRCPU(top->GetModule());
        return nullptr;
    }
    return nullptr;
}

TRCPUModule* TRCPUModule::ResolveBareImport(const AnsiString& name) {
    // Modules of project items come first and hide a module of the same name held by the module
    // manager.
    if (TRCPUModule* found = SearchItems(name)) return found;
    // Without a project there is nothing to load from; the entry stays empty so that the numbering
    // of the imports after it is kept.
    if (FProject == nullptr) return nullptr;
    return AsRCPU(FProject->GetModuleManager().GetModule(name));
}

void TRCPUModule::Link() {
    // Call this once the project's items have their modules, because a marked import may name one
    // that is read later than this module. A name that is not found leaves its slot null and is
    // not tried again.
    for (const auto& [name, index] : FPending) FImports[size_t(index)] = SearchItems(name);
    FPending.clear();
}

void TRCPUModule::RemoveImport(TRCPUModule* module) {
    if (module == nullptr) return;
    // The slot is emptied, not erased. If the second of three imports goes, the third must still
    // answer to number 3.
    std::replace(FImports.begin(), FImports.end(), module, static_cast<TRCPUModule*>(nullptr));
}

void TRCPUModule::ReplaceModule(TVeroModule* oldModule, TVeroModule* newModule) {
    TRCPUModule* from = AsRCPU(oldModule);
    if (from == nullptr) return;
    // The replacement takes over the slot and its number. If it is not a script module, the slot
    // becomes null.
    std::replace(FImports.begin(), FImports.end(), from, AsRCPU(newModule));
}

void TRCPUModule::ReleaseModule(TVeroModule* module) { RemoveImport(AsRCPU(module)); }

// ---- identifiers ----

TBaseID* TRCPUModule::FindInScopes(const AnsiString& name) {
    // Goes from the innermost scope outwards, so a nested declaration hides an outer one of the
    // same name.
    for (TScopeManager* scope = FCurrentScope; scope != nullptr; scope = scope->GetEnclosing()) {
        if (TBaseID* id = scope->IDs().Find(name)) return id;
    }
    return nullptr;
}

TBaseID* TRCPUModule::FindInImports(const AnsiString& name, bool deep, std::vector<AnsiString>& visited,
                                    TRCPUModule*& definer) {
    for (TRCPUModule* m : FImports) {
        // Each module name is searched once per lookup, which ends the recursion when modules
        // import each other. FindID puts this module's own name in the list first.
        if (m == nullptr || Contains(visited, m->GetName())) continue;
        visited.push_back(m->GetName());
        if (TBaseID* id = m->FindInScopes(name)) {
            definer = m;
            return id;
        }
        if (deep) {
            if (TBaseID* id = m->FindInImports(name, deep, visited, definer)) return id;
        }
    }
    return nullptr;
}

TBaseID* TRCPUModule::FindID(const AnsiString& name, TRCPUModule** definer) {
    TRCPUModule* found = this;
    TBaseID* id = FindInScopes(name);
    if (id == nullptr) {
        std::vector<AnsiString> visited{GetName()};
        // Only a name containing a dot is followed into the imports of imports; a plain name is
        // looked for in this module and its direct imports.
        id = FindInImports(name, name.find('.') != AnsiString::npos, visited, found);
        if (id != nullptr) {
            auto at = std::find(FImports.begin(), FImports.end(), found);
            // A deep search can end in a module that is not imported here. It is appended so that
            // it has a number, and the iterator is set anew because push_back may move the list.
            if (at == FImports.end()) {
                FImports.push_back(found);
                at = FImports.end() - 1;
            }
            // The number counts this module's imports but is stored in the identifier of the
            // defining module, so a lookup from another module can overwrite it. Use it before
            // such a lookup happens.
            id->SetModuleIndex(static_cast<int32_t>(at - FImports.begin()) + 1);
        }
    }
    if (definer != nullptr) *definer = id != nullptr ? found : nullptr;
    return id;
}

// ---- host access to globals ----

uint32_t TRCPUModule::VarAddress(const AnsiString& name, uint32_t width) {
    // Returns 0 when the name is unknown or not a variable; the setters below then do nothing and
    // the getters return an empty, zero or null value. The declared type is not compared with the
    // accessor, so the caller must choose the matching one.
    TRCPUModule* definer = nullptr;
    TBaseID* id = FindID(name, &definer);
    if (id == nullptr || id->GetKind() != 0) return 0;
    // The variable lives in the data area of the module that defines it.
    const uint32_t address = definer->DataArea().AddressOf(static_cast<TVarID*>(id)->GetOffset());
    RCPUMemory(address, width);
    return address;
}

void TRCPUModule::SetStringVar(const AnsiString& name, const AnsiString& value) {
    if (const uint32_t a = VarAddress(name, 4)) RCPUStoreText(a, value);
}

void TRCPUModule::GetStringVar(const AnsiString& name, AnsiString& value) {
    const uint32_t a = VarAddress(name, 4);
    value = a != 0 ? RCPUStringOf(RCPUStringAt(a)) : AnsiString();
}

void TRCPUModule::SetIntVar(const AnsiString& name, int32_t value) {
    if (const uint32_t a = VarAddress(name, 4)) RCPUWriteWord(a, static_cast<uint32_t>(value));
}

int32_t TRCPUModule::GetIntVar(const AnsiString& name) {
    const uint32_t a = VarAddress(name, 4);
    return a != 0 ? static_cast<int32_t>(RCPUReadWord(a)) : 0;
}

void TRCPUModule::SetFloatVar(const AnsiString& name, long double value) {
    // Script memory holds floats as ten-byte extended values, so they are converted and not copied
    // from the host's long double, whose layout depends on the platform.
    if (const uint32_t a = VarAddress(name, 10)) LongDoubleToExtended(value, RCPUMemory(a, 10));
}

long double TRCPUModule::GetFloatVar(const AnsiString& name) {
    const uint32_t a = VarAddress(name, 10);
    return a != 0 ? ExtendedToLongDouble(RCPUMemory(a, 10)) : 0.0L;
}

void TRCPUModule::SetObjectVar(const AnsiString& name, TObject* value) {
    if (const uint32_t a = VarAddress(name, 4)) RCPUWriteWord(a, RCPUObjectRef(value));
}

TObject* TRCPUModule::GetObjectVar(const AnsiString& name) {
    const uint32_t a = VarAddress(name, 4);
    return a != 0 ? RCPUObjectOf(RCPUReadWord(a)) : nullptr;
}

// ---- running ----

void TRCPUModule::Execute(int32_t position, std::unique_ptr<TRCPUSuspendState>& suspend) {
    FEntryPosition = position;
    std::vector<uint32_t> params;
    // The parameters are taken out before the run starts, so a nested run of this module, or the
    // next one after an exception, begins with an empty list.
    params.swap(FParams);
    TRCPURunner runner;
    runner.Run(this, &params, suspend);
}

// Only the address is kept. The value is read when Run starts, and strings and floats are written
// back afterwards, so the kind must match the variable behind the address.
void TRCPUModule::PushTypedArgument(TVeroArgKind kind, void* address) { FHostArgs.push_back(THostArg{kind, address}); }

// Walks the cells with the same widths and order that Run used to lay them out. Strings and floats
// go back to the host; an object cell is only stepped over, so a new reference stored there does
// not reach the caller.
void TRCPUModule::CopyBack(THostRun& run) {
    uint32_t at = run.Cells->Base();
    for (const THostArg& arg : run.Args) {
        switch (arg.Kind) {
            case TVeroArgKind::Object: at += 4; break;
            case TVeroArgKind::String:
                *static_cast<AnsiString*>(arg.Address) = RCPUStringOf(RCPUStringAt(at));
                at += 4;
                break;
            case TVeroArgKind::Extended:
                *static_cast<long double*>(arg.Address) = ExtendedToLongDouble(RCPUMemory(at, 10));
                at += 10;
                break;
        }
    }
}

void TRCPUModule::ReleaseHostCells(THostRun* run) {
    uint32_t at = run->Cells->Base();
    for (const THostArg& arg : run->Args) {
        // Only string cells hold something outside the block; the block itself goes with the
        // THostRun. This has to happen while Cells still exists.
        if (arg.Kind == TVeroArgKind::String) RCPUClearString(at);
        at += arg.Kind == TVeroArgKind::Extended ? 10 : 4;
    }
}

// Starts a script routine or resumes the one suspended at the same position. FSuspended is keyed
// by position, so it holds at most one waiting run for each.
void TRCPUModule::Run(int32_t position, bool& suspended) {
    std::unique_ptr<THostRun> run;
    // The host resumes a suspended handler without handing arguments again; a call with arguments
    // starts afresh, and a run left suspended at that position is dropped.
    auto waiting = FSuspended.find(position);
    if (waiting != FSuspended.end()) {
        run = std::move(waiting->second);
        FSuspended.erase(waiting);
        if (!FHostArgs.empty()) {
            ReleaseHostCells(run.get());
            run.reset();
        }
    }
    if (!run) {
        // The host's values go into cells of script memory; the run gets the cells' addresses.
        run = std::make_unique<THostRun>();
        // The swap also empties FHostArgs, so these arguments cannot leak into the next call.
        run->Args.swap(FHostArgs);
        int32_t size = 0;
        // Cells are packed without gaps: an object, a float and a string take offsets 0, 4 and 14,
        // 18 bytes in all. CopyBack and ReleaseHostCells repeat this arithmetic and must change
        // with it.
        for (const THostArg& arg : run->Args) size += arg.Kind == TVeroArgKind::Extended ? 10 : 4;
        run->Cells = std::make_unique<TRCPUBlock>(size);
        uint32_t at = run->Cells->Base();
        for (const THostArg& arg : run->Args) {
            FParams.push_back(at);
            switch (arg.Kind) {
                case TVeroArgKind::Object:
                    RCPUWriteWord(at, RCPUObjectRef(static_cast<TObject*>(arg.Address)));
                    at += 4;
                    break;
                case TVeroArgKind::String:
                    RCPUStoreText(at, *static_cast<AnsiString*>(arg.Address));
                    at += 4;
                    break;
                case TVeroArgKind::Extended:
                    LongDoubleToExtended(*static_cast<long double*>(arg.Address), RCPUMemory(at, 10));
                    at += 10;
                    break;
            }
        }
    }
    // Frees the string cells on each way out, including an exception from Execute. It is declared
    // after run and so is destroyed first, while the cells still exist.
    struct TReleaseCells {
        THostRun* Run;
        ~TReleaseCells() {
            if (Run != nullptr) ReleaseHostCells(Run);
        }
    } release{run.get()};
    Execute(position, run->State);
    // Done on suspension as well, so the host sees the values the script has set so far.
    CopyBack(*run);
    suspended = run->State != nullptr;
    if (suspended) {
        // A suspended script still uses its cells, so the guard is disarmed before the run is
        // stored.
        release.Run = nullptr;
        FSuspended[position] = std::move(run);
    }
}

// ---- events ----

void TRCPUModule::AddEvent(const AnsiString& name, TVeroEvent* event) {
    // A later event under the same name replaces the earlier one in the map, while FEvents lists
    // each event once, in the order they were added.
    FEventNames[UpperCase(name)] = event;
    if (std::find(FEvents.begin(), FEvents.end(), event) == FEvents.end()) FEvents.push_back(event);
}

void TRCPUModule::BindEvents() {
    TVeroProjectItem* owner = AsItem(FOwner);
    for (const auto& [name, event] : FEventNames) {
        TBaseID* id = FindID(name);
        // Kinds 3 and 4 are the ones that carry a code position as TFuncID. An event whose handler
        // is not found keeps its old position but still gets its owner.
        if (id != nullptr && (id->GetKind() == 3 || id->GetKind() == 4))
            event->SetPosition(static_cast<TFuncID*>(id)->GetPosition());
        event->SetModuleOwner(owner);
    }
}

// Generates the module's source frame from the owner's components: unit imports, a variable per
// named component, the other modules of the project and a handler for each event. The events are
// registered on the way, so BindEvents can later match them to compiled routines.
void TRCPUModule::BuildDefinition() {
    FDefinition = std::make_unique<TMemoryStream>();
    FEventNames.clear();
    FEvents.clear();
    AnsiString text;
    auto line = [&text](const AnsiString& s) { text += s + "\r\n"; };
    line("module " + GetName() + ";");
    line("");
    line("definition");
    line("import");
    AnsiString imports = "  SYSFUNC, VRCLASS, VRDATA, VRBASE";
    std::vector<AnsiString> units;
    TComponent* owner = FOwner;
    const int count = owner != nullptr ? owner->GetComponentCount() : 0;
    for (int i = 0; i < count; ++i) {
        const AnsiString unit = LookupClassHook(owner->GetComponent(i)->ClassName());
        // Several components can come from the same unit, which is then imported once.
        if (!unit.empty() && !Contains(units, unit)) units.push_back(unit);
    }
    for (const AnsiString& unit : units) imports += ", " + unit;
    line(imports + ";");
    if (count > 0) {
        line("var");
        for (int i = 0; i < count; ++i) {
            TComponent* c = owner->GetComponent(i);
            // An unnamed component can have neither a variable nor a handler, as both names are
            // built from its own. The loop over the events skips it for the same reason.
            if (c->GetName().empty()) continue;
            AnsiString cls = FindKnownClassName(c->ClassType());
            if (cls.empty()) cls = c->ClassName();
            line("  " + c->GetName() + ": " + cls + ";");
        }
    }
    line("implementation");
    std::vector<AnsiString> others;
    if (FProject != nullptr) {
        for (int i = 0; i < FProject->GetComponentCount(); ++i) {
            TVeroProjectItem* item = AsItem(FProject->GetComponent(i));
            if (item != nullptr && item->GetModule() != nullptr && item->GetModule() != this)
                others.push_back(item->GetModule()->GetName());
        }
    }
    if (!others.empty()) {
        line("import");
        AnsiString list;
        for (const AnsiString& name : others) list += (list.empty() ? "  " : ", ") + name;
        line(list + ";");
    }
    for (int i = 0; i < count; ++i) {
        TComponent* c = owner->GetComponent(i);
        if (c->GetName().empty()) continue;
        for (const TPropInfo* prop : GetPropList(c->ClassType())) {
            if (prop->GetKind() != tkClass) continue;
            TObject* value = prop->GetObject(c);
            if (value == nullptr || !value->InheritsFrom(TVeroEvent::StaticClass())) continue;
            auto* event = static_cast<TVeroEvent*>(value);
            event->SetName(prop->GetName());
            if (c->InheritsFrom(TVeroComponent::StaticClass())) event->SetSender(static_cast<TVeroComponent*>(c));
            // A component Memo1 with an event property OnPrint gives Memo1_OnPrint, which AddEvent
            // stores as MEMO1_ONPRINT.
            AddEvent(c->GetName() + "_" + prop->GetName(), event);
            line(event->DeclarationText());
            if (!event->GetBody().empty()) line(event->GetBody());
            line("begin");
            line(event->ClosingText());
        }
    }
    line("end.");
    FDefinition->WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

void TRCPUModule::ExportSource(bool) {}

// ---- start-up and hooks ----

TVeroModule* CreateModule(TStream& stream, TObject* projectSource, TVeroComponent* owner) {
    // Nothing left in the stream means a new, empty module; otherwise the module is read from the
    // current position. Either way the caller takes ownership of the returned pointer.
    if (stream.GetSize() - stream.GetPosition() <= 0) {
        auto module = std::make_unique<TRCPUModule>();
        module->SetOwner(owner);
        return module.release();
    }
    return new TRCPUModule(stream, projectSource, owner);
}

// Gives the script's component variables their values: each global named like a component receives
// a reference to it. Components without such a global are passed over.
void InitModuleData(TVeroProjectItem* item) {
    TRCPUModule* module = AsRCPU(item->GetModule());
    if (module == nullptr) return;
    // Must come before the assignments, since it zeroes all the globals.
    module->ClearData();
    if (item->InheritsFrom(TVeroProjectManager::StaticClass())) module->SetObjectVar(item->GetName(), item);
    for (int i = 0; i < item->GetComponentCount(); ++i) {
        TComponent* c = item->GetComponent(i);
        module->SetObjectVar(c->GetName(), c);
    }
}

void ListSourceGenerators(TStrings&) {}

// Fills the shared hook table, through which the report code reaches script modules without naming
// their class.
void InitVeroScript() {
    TVeroScriptHooks& hooks = ScriptHooks();
    hooks.CreateModule = [](TStream& stream, TObject* owner, int) -> TVeroModule* {
        TVeroComponent* component = owner != nullptr && owner->InheritsFrom(TVeroComponent::StaticClass())
                                        ? static_cast<TVeroComponent*>(owner)
                                        : nullptr;
        // The same object serves as the source of the project and, if it is a component, as the
        // owner.
        return CreateModule(stream, owner, component);
    };
    // Modules the module manager registers are library modules: they belong to no component.
    hooks.ModuleRegistered = [](TVeroModule* module) {
        if (TRCPUModule* m = AsRCPU(module)) {
            // Marks the module so that its destructor does not call back into the module manager.
            m->SetManaged();
            ApplyExternals(*m);
        }
    };
    // A static initializer runs once, so repeated calls set the hooks again but register the table
    // a single time.
    static const bool tableListed = [] {
        RegisterUnitProc("VRCL", &RegisterExternalTable);
        return true;
    }();
    (void)tableListed;
    hooks.PrepareModule = [](TVeroProjectItem* item) { InitModuleData(item); };
}
