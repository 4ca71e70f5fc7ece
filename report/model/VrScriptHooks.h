// The services the report object model takes from the script runtime, declared here by the model as
// engine-wide hooks and installed by the runtime (report/script) at start-up; while a hook is empty the object
// model skips the call (no module is created, nothing is prepared or compiled).
#pragma once

#include <cstdint>
#include <functional>

#include "report/model/VrDefine.h"

class TObject;
class TStream;
class TVeroModule;
class TVeroProjectItem;

// A compile failure: the message and the position in the handler's source.
class EVeroCompileError : public EVeroCompiler {
public:
    EVeroCompileError(const AnsiString& message, int32_t position) : EVeroCompiler(message), Position(position) {}
    const char* ClassName() const override { return "EVeroCompileError"; }
    int32_t Position;
};

struct TVeroScriptHooks {
    // (stream from its position, owner: project item or project, flags 0) -> new module or null.
    std::function<TVeroModule*(TStream& stream, TObject* owner, int flags)> CreateModule;
    // A module was added to a project's module manager.
    std::function<void(TVeroModule* module)> ModuleRegistered;
    // Clears the data of the item's module and prepares it for a run.
    std::function<void(TVeroProjectItem* item)> PrepareModule;
    // The compile pass, per item in this order: Prepare, Compile(true), Compile(false), (an empty
    // step), Finish. A failure raises EVeroCompileError.
    std::function<void(TVeroProjectItem* item)> CompilePrepare;
    std::function<void(TVeroProjectItem* item, bool flag)> Compile;
    std::function<void(TVeroProjectItem* item)> CompileFinish;
};

// The process's hooks; all empty until a runtime installs them.
TVeroScriptHooks& ScriptHooks();
