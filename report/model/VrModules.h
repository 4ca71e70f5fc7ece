// TVeroModuleManager: the compiled script modules of one project. Modules come from the project
// stream or from "<name>.VRC" files in the program's folder, which take precedence; creating,
// running and compiling them belongs to the script runtime, reached through the hooks of VrScriptHooks.h.
//
// Only plain file names are looked up as files: a stored name with a path delimiter or "." / ".."
// never reaches outside the module folder.
//
// Module list in the project stream: compact count, then per module its compact name and one
// section holding the module as the module writes itself.
#pragma once

#include <memory>
#include <vector>

#include "report/model/VrEvent.h"

class TStreamHelper;
class TVeroCompileStatus;
class TVeroProjectManager;

class TVeroModuleManager : public TObject {
    KELBOR_CLASS(TVeroModuleManager, TObject)
public:
    explicit TVeroModuleManager(TVeroProjectManager* project) : FProject(project) {}
    ~TVeroModuleManager() override;

    int Count() const { return static_cast<int>(FModules.size()); }
    TVeroModule* Get(int index) const { return FModules.at(static_cast<size_t>(index)).get(); }
    // Index of the module of that name (case ignored), or -1.
    int FindModule(const AnsiString& name) const;
    TVeroModule* FindModuleObject(const AnsiString& name) const;
    // The module of that name, loaded from its file when absent; EVeroException "Could not load
    // module [%s]" when none results (the file missing or unreadable included).
    TVeroModule* GetModule(const AnsiString& name);
    // Loads "<folder>/<name>.VRC"; the platform's file error when it cannot be read. Returns the
    // index, or -1 when no script runtime made a module of it.
    int LoadModuleFile(const AnsiString& name);
    // Appends a module (or replaces the one of the same name in its place).
    int AddModule(std::unique_ptr<TVeroModule> module);
    void ReadModules(TStreamHelper& stream);
    void WriteModules(TStreamHelper& stream);
    // Tells every module and project item to drop references to `module`, which is being freed.
    void ReleaseModule(TVeroModule* module);
    // The compile pass over the project tree; false (with the error in `status`) on a failure.
    bool Compile(TVeroCompileStatus& status);

    // The file a module of that name is loaded from.
    static AnsiString ModuleFileName(const AnsiString& name);
    // The folder of module files: the program's folder unless set (tests).
    static void SetModuleFolder(const AnsiString& folder);

private:
    TVeroProjectManager* FProject;
    std::vector<std::unique_ptr<TVeroModule>> FModules;
};
