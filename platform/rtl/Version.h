// The program's compiled-in version block: what the about box and system information read.
#pragma once

#include "platform/os/SysTypes.h"

struct TVersionInfo {
    const char* ProductName;
    const char* FileDescription;
    const char* FileVersion;
    const char* ProductVersion;
    const char* CompanyName;
    const char* LegalCopyright;
    const char* InternalName;
    uint16_t Major, Minor, Release, Build;
};

const TVersionInfo& GetVersionInfo();
