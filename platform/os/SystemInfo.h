// Facts about the running system: memory, user and computer, operating system, processor, and
// opening a URL or mail address with the desktop's handler.
#pragma once

#include <cstdint>

#include "platform/os/SysTypes.h"

// Memory in bytes, from /proc/meminfo and the process's address-space limit. The page file
// stands for RAM plus swap; virtual memory is the process's address space (its RLIMIT_AS, else
// 128 TiB) and what of it is not mapped yet.
struct TMemoryStatus {
    uint32_t MemoryLoad = 0;  // percentage of RAM in use
    uint64_t TotalPhys = 0;
    uint64_t AvailPhys = 0;
    uint64_t TotalPageFile = 0;
    uint64_t AvailPageFile = 0;
    uint64_t TotalVirtual = 0;
    uint64_t AvailVirtual = 0;
};
// False when /proc/meminfo cannot be read (the fields stay 0).
bool GlobalMemoryStatusEx(TMemoryStatus& status);

// The same figures for callers that keep 32-bit values: each is clamped to 0xFFFFFFFF
// (4 GiB - 1), never wrapped.
struct TMemoryStatus32 {
    uint32_t MemoryLoad = 0;
    uint32_t TotalPhys = 0;
    uint32_t AvailPhys = 0;
    uint32_t TotalPageFile = 0;
    uint32_t AvailPageFile = 0;
    uint32_t TotalVirtual = 0;
    uint32_t AvailVirtual = 0;
};
void GlobalMemoryStatus(TMemoryStatus32& status);

// Lets the heap keep memory freed at its top (up to 64 MiB) and serve blocks below 32 MiB from itself rather than
// from mappings of their own: work that allocates and frees the same few megabytes again and again (a query run
// from its text, each run building its sort anew) then reuses pages already in place instead of handing them back
// to the system and taking every page fault again. Process-wide; answers whether the allocator took it.
bool KeepFreedHeapMemory();

// The login name of the user; empty when unknown.
AnsiString GetUserNameA();
// The host name of the machine; empty when unknown.
AnsiString GetComputerNameA();

struct TOSVersionInfo {
    uint32_t MajorVersion = 0;  // kernel release, e.g. 6.1.55 gives 6, 1, 55
    uint32_t MinorVersion = 0;
    uint32_t BuildNumber = 0;
    AnsiString SystemName;    // "Linux"
    AnsiString Release;       // the kernel release text
    AnsiString Distribution;  // PRETTY_NAME of /etc/os-release, else SystemName
};
TOSVersionInfo GetOSVersionInfo();

struct TProcessorInfo {
    uint32_t Count = 1;       // processors online
    AnsiString Architecture;  // e.g. "x86_64"
    AnsiString Name;          // the model name, else Architecture
    uint32_t PageSize = 4096;
};
TProcessorInfo GetProcessorInfo();

// Opens a URL, file or mail address with the desktop's handler: the opener program (xdg-open)
// receives it as its only argument, never through a shell; an address with '@' and no scheme
// gets "mailto:". The text is Windows-1252 and is passed on as UTF-8. Answers whether the
// opener could be started; it runs on without being waited for.
bool ShellOpen(const AnsiString& target);
// Replaces the opener program (a name searched in PATH, or a path); empty restores xdg-open.
void SetShellOpenProgram(const AnsiString& program);
