// The seam between the report object model and the output subsystem (report/output): the
// message translation, the engine's case-insensitive comparison, the output enumerations the
// model stores, and the few calls a model component makes on the drawing interface while it
// prints. Everything the model needs of report/output passes through this header, so that the
// model reads the same whichever way the output side is put together.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os/SysTypes.h"
#include "report/output/VpDefine.h"

class TBaseReport;

// Every message of the object model passes through here before it is raised or shown.
AnsiString VrMessageText(const AnsiString& text);
// Case-insensitive comparison of the engine: 0 when equal.
int VrCompareTextNoCase(const AnsiString& a, const AnsiString& b);

// Shows a message to the user (the unknown-class notice of the component reader). The default
// shows nothing; a program with a window system, or a test, installs its own.
using TVrShowMessageHook = std::function<void(const AnsiString& text)>;
void SetVrShowMessageHook(TVrShowMessageHook hook);
void VrShowMessage(const AnsiString& text);

// Output destinations a control's print pass allows: 1 all, 2 preview only, 3 printer only.
void VrEngineAllow(TBaseReport* engine, int displayOn);
// The unprintable margins of the engine's current page, in report units (0 without an engine).
void VrEngineWaste(TBaseReport* engine, double& left, double& top, double& right, double& bottom);
// Selects a paper bin on the engine: by `binName` when not empty, else the bin numbered `bin` among
// the bins of the process's printer (nothing when no bin has that number).
void VrEngineSelectBin(TBaseReport* engine, const AnsiString& binName, int32_t bin);
// Marks the engine's running job aborted.
void VrEngineAbort(TBaseReport* engine);
