// Questions the object model puts to the user through the platform's message dialog. Kept apart
// from the output definitions, whose names the window system's forms also use.
#pragma once

#include "platform/os/SysTypes.h"

// A warning box with Yes and No; true for Yes.
bool VrAskWarningYesNo(const AnsiString& text);
// An error box with Retry and Cancel; true for Retry.
bool VrAskErrorRetry(const AnsiString& text);
// An error box with OK.
void VrShowErrorBox(const AnsiString& text);
