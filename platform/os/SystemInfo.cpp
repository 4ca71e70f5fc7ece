/*
 * Answers questions about the machine by reading /proc and /etc text files and asking libc, then
 * filling plain structures. Missing facts mostly fall back to a weaker source or a default; only
 * the memory query, the host name and the opener report an error through SetLastError. Text from
 * the system is UTF-8 and names meant for display are turned into Windows-1252, while the opener's
 * argument goes the other way. The opener's program name is the one piece of state kept here,
 * guarded by a mutex.
 */
#include "platform/os/SystemInfo.h"

#include <malloc.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/CodePage.h"
#include "platform/os/OSError.h"

extern char** environ;

namespace {

constexpr uint64_t kDefaultAddressSpace = 1ull << 47;  // 128 TiB, the user half on x86-64

// The value in kB of "key:" in a /proc file of "key: value kB" lines, as bytes; -1 when absent.
int64_t ProcValue(const std::string& text, const std::string& key) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // The colon must follow the key directly, so a key that is merely the start of a longer
        // one does not match.
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':') {
            try {
                // stoll skips the padding and stops at the unit: "MemTotal:   2048 kB" gives 2048
                // * 1024 = 2097152. It throws when there are no digits or the number is out of
                // range.
                return std::stoll(line.substr(key.size() + 1)) * 1024;
            } catch (...) {
                return -1;
            }
        }
    }
    return -1;
}

// A file that cannot be opened reads as empty text, which callers then treat as a missing key or
// line.
std::string ReadTextFile(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

uint32_t Clamp32(uint64_t value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

std::mutex openerLock;
std::string openerProgram = "xdg-open";

}  // namespace

bool KeepFreedHeapMemory() {
    constexpr int kMappedFrom = 32 << 20;
    constexpr int kKeptAtTop = 64 << 20;
    // mallopt answers 1 on success. The second setting is tried only when the first was accepted,
    // so false can mean that neither or just the first is in force.
    return mallopt(M_MMAP_THRESHOLD, kMappedFrom) == 1 && mallopt(M_TRIM_THRESHOLD, kKeptAtTop) == 1;
}

bool GlobalMemoryStatusEx(TMemoryStatus& status) {
    status = TMemoryStatus();
    const std::string meminfo = ReadTextFile("/proc/meminfo");
    const int64_t total = ProcValue(meminfo, "MemTotal");
    if (total <= 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    int64_t available = ProcValue(meminfo, "MemAvailable");
    // Kernels without MemAvailable still report MemFree, a lower figure because it leaves out
    // reclaimable cache.
    if (available < 0) available = std::max<int64_t>(ProcValue(meminfo, "MemFree"), 0);
    const int64_t swapTotal = std::max<int64_t>(ProcValue(meminfo, "SwapTotal"), 0);
    const int64_t swapFree = std::max<int64_t>(ProcValue(meminfo, "SwapFree"), 0);
    status.TotalPhys = static_cast<uint64_t>(total);
    // Capping at the total keeps the unsigned subtraction below from wrapping. With 16 GiB in all
    // and 4 GiB available, the load is 12 * 100 / 16 = 75.
    status.AvailPhys = static_cast<uint64_t>(std::min(available, total));
    status.MemoryLoad = static_cast<uint32_t>((status.TotalPhys - status.AvailPhys) * 100 / status.TotalPhys);
    status.TotalPageFile = status.TotalPhys + static_cast<uint64_t>(swapTotal);
    status.AvailPageFile = status.AvailPhys + static_cast<uint64_t>(std::min(swapFree, swapTotal));

    rlimit limit;
    status.TotalVirtual = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                              ? static_cast<uint64_t>(limit.rlim_cur)
                              : kDefaultAddressSpace;
    const int64_t used = std::max<int64_t>(ProcValue(ReadTextFile("/proc/self/status"), "VmSize"), 0);
    status.AvailVirtual = status.TotalVirtual > static_cast<uint64_t>(used) ? status.TotalVirtual - used : 0;
    return true;
}

void GlobalMemoryStatus(TMemoryStatus32& status) {
    TMemoryStatus wide;
    // The result can be ignored: on failure the wide structure has been reset, so zeros are
    // copied.
    GlobalMemoryStatusEx(wide);
    status.MemoryLoad = wide.MemoryLoad;
    status.TotalPhys = Clamp32(wide.TotalPhys);
    status.AvailPhys = Clamp32(wide.AvailPhys);
    status.TotalPageFile = Clamp32(wide.TotalPageFile);
    status.AvailPageFile = Clamp32(wide.AvailPageFile);
    status.TotalVirtual = Clamp32(wide.TotalVirtual);
    status.AvailVirtual = Clamp32(wide.AvailVirtual);
}

AnsiString GetUserNameA() {
    passwd entry;
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // The account database is asked first, by effective user id; the environment, which a user can
    // set freely, is only the fallback.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return Utf8ToCp1252(found->pw_name);
    for (const char* variable : {"USER", "LOGNAME"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != 0) return Utf8ToCp1252(value);
    }
    return AnsiString();
}

AnsiString GetComputerNameA() {
    char name[256] = {};
    // The last byte is held back and stays zero, so a truncated name is still terminated.
    if (gethostname(name, sizeof name - 1) != 0) {
        SetLastErrorFromErrno();
        return AnsiString();
    }
    return Utf8ToCp1252(name);
}

TOSVersionInfo GetOSVersionInfo() {
    TOSVersionInfo info;
    utsname names;
    if (uname(&names) == 0) {
        info.SystemName = names.sysname;
        info.Release = names.release;
        unsigned numbers[3] = {0, 0, 0};
        const char* p = names.release;
        // Reads up to three numbers separated by dots. "6.1.55-generic" gives 6, 1, 55, since text
        // after the third is ignored; "5.15-rc1" stops at the dash with 5, 15, 0. A part without
        // digits ends the scan and leaves the rest 0.
        for (int i = 0; i < 3 && *p != 0; ++i) {
            char* end = nullptr;
            numbers[i] = static_cast<unsigned>(std::strtoul(p, &end, 10));
            if (end == p || (*end != '.' && i < 2)) break;
            p = *end == '.' ? end + 1 : end;
        }
        info.MajorVersion = numbers[0];
        info.MinorVersion = numbers[1];
        info.BuildNumber = numbers[2];
    }
    std::istringstream lines(ReadTextFile("/etc/os-release"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            std::string value = line.substr(12);
            // The value may be quoted in os-release; the closing quote is taken to be the last
            // character.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\''))
                value = value.substr(1, value.size() - 2);
            info.Distribution = Utf8ToCp1252(value);
        }
    }
    if (info.Distribution.empty()) info.Distribution = info.SystemName;
    return info;
}

TProcessorInfo GetProcessorInfo() {
    TProcessorInfo info;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    info.Count = online > 0 ? static_cast<uint32_t>(online) : 1;
    const long page = sysconf(_SC_PAGESIZE);
    if (page > 0) info.PageSize = static_cast<uint32_t>(page);
    utsname names;
    if (uname(&names) == 0) info.Architecture = names.machine;
    std::istringstream lines(ReadTextFile("/proc/cpuinfo"));
    std::string line;
    while (std::getline(lines, line)) {
        // The line repeats for each processor, so the first one is enough. Some architectures have
        // no such line, and the name then falls back to the architecture.
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            if (colon != std::string::npos) {
                const auto start = line.find_first_not_of(" \t", colon + 1);
                if (start != std::string::npos) info.Name = Utf8ToCp1252(line.substr(start));
            }
            break;
        }
    }
    if (info.Name.empty()) info.Name = info.Architecture;
    return info;
}

bool ShellOpen(const AnsiString& target) {
    if (target.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string argument = Cp1252ToUtf8(target);
    // Text that also has a colon is left alone, since it may be a URL with a user part before its
    // host.
    if (argument.find('@') != std::string::npos && argument.find(':') == std::string::npos)
        argument = "mailto:" + argument;
    std::string program;
    {
        // Copying under the lock lets the spawn run without it, on a string that
        // SetShellOpenProgram cannot change meanwhile.
        std::lock_guard guard(openerLock);
        program = openerProgram;
    }
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid;
    // posix_spawnp returns the error number itself rather than setting errno.
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) {
        SetLastError(ErrnoToOSError(error));
        return false;
    }
    // The opener may outlive the call; a detached thread reaps it.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

void SetShellOpenProgram(const AnsiString& program) {
    std::lock_guard guard(openerLock);
    openerProgram = program.empty() ? "xdg-open" : program;
}
