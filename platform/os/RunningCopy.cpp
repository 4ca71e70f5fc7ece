#include "platform/os/RunningCopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/os/HandleTable.h"
#include "platform/os/NamedObjects.h"
#include "platform/os/OSError.h"

namespace {

class TRunningCopyLock : public THandleObject {
public:
    explicit TRunningCopyLock(int fd) : FFd(fd) {}
    ~TRunningCopyLock() override {
        if (FFd != -1) close(FFd);
    }

private:
    int FFd;
};

AnsiString SafeName(const AnsiString& programName) {
    AnsiString name = AnsiUpperCase(programName);
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return name;
}

uint64_t Fnv1a(const AnsiString& text) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
    return hash;
}

AnsiString Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The desktop session the windows show in: the X display without its screen (":0", ":0.0" and "unix:0" are one
// server), else the Wayland display; empty without either.
AnsiString DesktopSession() {
    const char* x = std::getenv("DISPLAY");
    if (x != nullptr && x[0] != 0) {
        AnsiString display = x;
        const size_t colon = display.rfind(':');
        if (colon != AnsiString::npos) {
            const size_t screen = display.find('.', colon);
            if (screen != AnsiString::npos) display.erase(screen);
            if (display.compare(0, colon, "unix") == 0) display.erase(0, colon);
        }
        return "x11:" + display;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && wayland[0] != 0 ? "wayland:" + AnsiString(wayland) : AnsiString();
}

// The data folder as the file system names it, so that a link to it or a path with "." or ".." is the same folder.
AnsiString RealDataFolder() {
    const AnsiString folder = GetDataFolder();
    char real[PATH_MAX];
    return realpath(folder.c_str(), real) != nullptr ? AnsiString(real) : folder;
}

AnsiString LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] != 0 ? AnsiString(runtime) : AnsiString("/tmp");
}

AnsiString LockPath(const AnsiString& programName) {
    return LockFolder() + "/kelbor-" + std::to_string(getuid()) + "-" + SafeName(programName) + "-" +
           RunningCopyScope() + ".lock";
}

// Copies meet through the lock file, so the request event is named after the lock's path: copies under different
// runtime folders, sessions or data folders neither see nor take each other's requests.
AnsiString FrontEventName(const AnsiString& programName) {
    return "RunningCopy." + SafeName(programName) + "." + Hex(Fnv1a(LockPath(programName))) + ".Front";
}

// Opens the lock file at path and tries its whole-file lock without waiting: the descriptor, with held false when
// another holds the lock; -1 (the last error set) when the file cannot be opened or locked for another reason.
int TryLockFile(const AnsiString& path, bool& held) {
    held = true;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd == -1) {
        SetLastErrorFromErrno();
        return -1;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result == -1 && errno == EINTR);
    if (result == -1 && errno != EWOULDBLOCK) {
        SetLastErrorFromErrno();
        close(fd);
        return -1;
    }
    held = result == 0;
    return fd;
}

}  // namespace

AnsiString RunningCopyScope() { return Hex(Fnv1a(DesktopSession() + '\n' + RealDataFolder())); }

THandle CreateRunningCopyLock(const AnsiString& programName, bool& anotherRuns) {
    anotherRuns = false;
    if (programName.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool held = false;
    const int fd = TryLockFile(LockPath(programName), held);
    if (fd == -1) return 0;
    anotherRuns = !held;
    if (anotherRuns) close(fd);
    const THandle handle = RegisterHandle(std::make_shared<TRunningCopyLock>(anotherRuns ? -1 : fd));
    SetLastError(anotherRuns ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

THandle CreateDataFolderLock(bool& inUse, AnsiString& holderSession) {
    inUse = false;
    holderSession.clear();
    const AnsiString path =
        LockFolder() + "/kelbor-" + std::to_string(getuid()) + "-data-" + Hex(Fnv1a(RealDataFolder())) + ".lock";
    bool held = false;
    const int fd = TryLockFile(path, held);
    if (fd == -1) return 0;
    inUse = !held;
    if (inUse) {
        // The holder's session, as it wrote it: a short line of printable text, else nothing.
        char text[128];
        const ssize_t got = pread(fd, text, sizeof text, 0);
        for (ssize_t i = 0; i < got && text[i] >= 0x20 && text[i] < 0x7F; ++i) holderSession += text[i];
        close(fd);
        SetLastError(ERROR_ALREADY_EXISTS);
        return RegisterHandle(std::make_shared<TRunningCopyLock>(-1));
    }
    const AnsiString session = DesktopSession();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, session.data(), session.size(), 0) != ssize_t(session.size())) {
        // The lock holds without the note; a later copy then only cannot name this one's session.
    }
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::make_shared<TRunningCopyLock>(fd));
}

THandle CreateFrontRequestEvent(const AnsiString& programName) {
    return CreateEventA(FrontEventName(programName), false, false);
}

bool AskRunningCopyToFront(const AnsiString& programName) {
    const THandle event = OpenEventA(FrontEventName(programName));
    if (event == 0) return false;
    const bool ok = SetEvent(event);
    CloseHandle(event);
    return ok;
}
