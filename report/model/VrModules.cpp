/*
 * Keeps a project's script modules in an owning list and finds them by name, loading a missing one
 * from its file on demand. Reading a project takes each listed module either from a file in the
 * module folder or from its section in the stream, and writing puts the list back into sections.
 * Creating and compiling go through ScriptHooks, where a hook that is not set is passed over. A
 * module replaced in the list is destroyed only after the other modules and the project items have
 * been told to let go of it.
 */
#include "report/model/VrModules.h"

#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StoredBytes.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrProj.h"
#include "report/model/VrStream.h"
#include "report/model/VrScriptHooks.h"

namespace {
AnsiString& ModuleFolder() {
    static AnsiString folder;
    return folder;
}

// A name read from a stream names a file beside the program only when it is a plain file name.
bool IsPlainModuleName(const AnsiString& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == AnsiString::npos &&
           name.find('\\') == AnsiString::npos;
}

// Applies `step` to the project, its reports and every project item below them.
void VisitItems(TVeroProjectItem* item, const std::function<void(TVeroProjectItem*)>& step) {
    // A parent is handled before its children, and a child that is not a project item is skipped
    // with everything below it.
    step(item);
    for (int i = 0; i < item->ChildCount(); ++i) {
        TVeroComponent* c = item->Child(i);
        if (c->InheritsFrom(TVeroProjectItem::StaticClass())) VisitItems(static_cast<TVeroProjectItem*>(c), step);
    }
}
}  // namespace

TVeroModuleManager::~TVeroModuleManager() = default;

void TVeroModuleManager::SetModuleFolder(const AnsiString& folder) { ModuleFolder() = folder; }

AnsiString TVeroModuleManager::ModuleFileName(const AnsiString& name) {
    const AnsiString folder = ModuleFolder().empty() ? ExtractFilePath(GetProgramPath()) : ModuleFolder();
    return IncludeTrailingPathDelimiter(folder) + name + ".VRC";
}

int TVeroModuleManager::FindModule(const AnsiString& name) const {
    for (size_t i = 0; i < FModules.size(); ++i) {
        if (AnsiCompareText(FModules[i]->GetName(), name) == 0) return static_cast<int>(i);
    }
    return -1;
}

TVeroModule* TVeroModuleManager::FindModuleObject(const AnsiString& name) const {
    const int index = FindModule(name);
    return index < 0 ? nullptr : FModules[static_cast<size_t>(index)].get();
}

TVeroModule* TVeroModuleManager::GetModule(const AnsiString& name) {
    int index = FindModule(name);
    if (index < 0) {
        // A file that is missing or cannot be read loads nothing.
        try {
            index = LoadModuleFile(name);
        } catch (const EStreamError&) {
            index = -1;
        }
    }
    if (index < 0) RaiseVeroError(Format("Could not load module [%s]", {StoredBytesText(name)}));
    return FModules[static_cast<size_t>(index)].get();
}

int TVeroModuleManager::AddModule(std::unique_ptr<TVeroModule> module) {
    const int index = FindModule(module->GetName());
    if (index >= 0) {
        // The old module is held here until the return, so it is still alive while ReleaseModule
        // passes its address round. The new one takes the slot first, because ReleaseModule calls
        // through the list entries and a moved-out slot would be null.
        std::unique_ptr<TVeroModule> old = std::move(FModules[static_cast<size_t>(index)]);
        FModules[static_cast<size_t>(index)] = std::move(module);
        ReleaseModule(old.get());
        return index;
    }
    FModules.push_back(std::move(module));
    return static_cast<int>(FModules.size()) - 1;
}

// Appends without looking for a module of the same name, so GetModule and ReadModules search with
// FindModule first. The file is read before the hook is tested, so a missing file raises even when
// no runtime is installed.
int TVeroModuleManager::LoadModuleFile(const AnsiString& name) {
    if (!IsPlainModuleName(name)) RaiseVeroError(Format("Could not load module [%s]", {StoredBytesText(name)}));
    TMemoryStream data;
    data.LoadFromFile(ModuleFileName(name));
    data.SetPosition(0);
    if (!ScriptHooks().CreateModule) return -1;
    std::unique_ptr<TVeroModule> module(ScriptHooks().CreateModule(data, FProject, 0));
    if (!module) return -1;
    if (module->GetName().empty()) module->SetName(name);
    TVeroModule* added = module.get();
    FModules.push_back(std::move(module));
    if (ScriptHooks().ModuleRegistered) ScriptHooks().ModuleRegistered(added);
    return static_cast<int>(FModules.size()) - 1;
}

void TVeroModuleManager::ReadModules(TStreamHelper& stream) {
    // With 60 bytes left, a count of 10 passes and 11 is refused before an entry is read.
    const uint32_t count = stream.ReadCompactInt();
    // Every entry takes at least a name byte, a method byte and a 4-byte length.
    if (count > stream.Remaining() / 6) RaiseVeroError("Module count beyond the end of the stream");
    for (uint32_t i = 0; i < count; ++i) {
        const AnsiString name = stream.ReadCompactString();
        if (IsPlainModuleName(name) && FileExists(ModuleFileName(name))) {
            // Skipping moves past the stored copy so that the next name is read from the right
            // place; a module already in the list is not loaded again.
            stream.SkipSection();
            if (FindModule(name) < 0) LoadModuleFile(name);
            continue;
        }
        stream.BeginReadSection();
        std::unique_ptr<TVeroModule> module;
        if (ScriptHooks().CreateModule) module.reset(ScriptHooks().CreateModule(stream.GetStream(), FProject, 0));
        // The section is closed even when no module came out of it; that entry is then left out
        // and the loop goes on.
        stream.EndReadSection();
        if (!module) continue;
        if (module->GetName().empty()) module->SetName(name);
        TVeroModule* added = module.get();
        AddModule(std::move(module));
        if (ScriptHooks().ModuleRegistered) ScriptHooks().ModuleRegistered(added);
    }
}

void TVeroModuleManager::WriteModules(TStreamHelper& stream) {
    stream.WriteCompactInt(static_cast<uint32_t>(FModules.size()));
    for (const auto& module : FModules) {
        stream.WriteCompactString(module->GetName());
        stream.BeginCompressedSection();
        module->SaveToStream(stream.GetStream());
        stream.EndCompressedSection();
    }
}

void TVeroModuleManager::ReleaseModule(TVeroModule* module) {
    if (module == nullptr) return;
    for (const auto& m : FModules) {
        if (m.get() != module) m->ReleaseModule(module);
    }
    if (FProject == nullptr) return;
    VisitItems(FProject, [module](TVeroProjectItem* item) {
        if (item->GetModule() != nullptr && item->GetModule() != module) item->GetModule()->ReleaseModule(module);
    });
}

// Each pass covers the whole tree before the next begins, so every item is prepared before one is
// compiled, and the compile hook sees all items with true before it sees one with false. A hook
// that throws ends the run at once, and the project's compile-needed flag is then left as it was.
bool TVeroModuleManager::Compile(TVeroCompileStatus& status) {
    status.Failed = false;
    status.Position = 0;
    status.Message.clear();
    const TVeroScriptHooks& hooks = ScriptHooks();
    try {
        if (FProject != nullptr) {
            VisitItems(FProject, [&](TVeroProjectItem* item) {
                if (hooks.CompilePrepare) hooks.CompilePrepare(item);
            });
            VisitItems(FProject, [&](TVeroProjectItem* item) {
                if (hooks.Compile) hooks.Compile(item, true);
            });
            VisitItems(FProject, [&](TVeroProjectItem* item) {
                if (hooks.Compile) hooks.Compile(item, false);
            });
            VisitItems(FProject, [&](TVeroProjectItem*) {});
            VisitItems(FProject, [&](TVeroProjectItem* item) {
                if (hooks.CompileFinish) hooks.CompileFinish(item);
            });
            FProject->SetCompileNeeded(false);
        }
        return true;
    } catch (const EVeroCompileError& e) {
        status.Failed = true;
        status.Position = e.Position;
        status.Message = e.GetMessage();
    } catch (const Exception& e) {
        // Position stays 0 here, since only a compile error carries one.
        status.Failed = true;
        status.Message = e.GetMessage();
    }
    return false;
}
