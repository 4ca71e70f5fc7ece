// The OEM character set (the console code page 437) against the Windows-1252 text of the program:
// CharToOem and OemToChar, as an edit with OEMConvert passes its typed text through both. A
// character without a counterpart takes its nearest letter without accent, else "?".
#pragma once

#include "platform/os/SysTypes.h"

AnsiString CharToOem(const AnsiString& Text);
AnsiString OemToChar(const AnsiString& Text);
