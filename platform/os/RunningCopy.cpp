#include "platform/os/RunningCopy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os/Collation.h"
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

AnsiString LockPath(const AnsiString& programName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const AnsiString folder = runtime != nullptr && runtime[0] != 0 ? AnsiString(runtime) : AnsiString("/tmp");
    return folder + "/kelbor-" + std::to_string(getuid()) + "-" + SafeName(programName) + ".lock";
}

// Copies meet through the lock file, so the request event is named after the lock's path: copies under different
// runtime folders (other sessions of the user) neither see nor take each other's requests.
AnsiString FrontEventName(const AnsiString& programName) {
    uint64_t hash = 0xCBF29CE484222325ull;  // FNV-1a
    for (const unsigned char c : LockPath(programName)) hash = (hash ^ c) * 0x100000001B3ull;
    char folder[17];
    std::snprintf(folder, sizeof folder, "%016llx", static_cast<unsigned long long>(hash));
    return "RunningCopy." + SafeName(programName) + "." + folder + ".Front";
}

}  // namespace

THandle CreateRunningCopyLock(const AnsiString& programName, bool& anotherRuns) {
    anotherRuns = false;
    if (programName.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const int fd = open(LockPath(programName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd == -1) {
        SetLastErrorFromErrno();
        return 0;
    }
    int result;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result == -1 && errno == EINTR);
    if (result == -1 && errno != EWOULDBLOCK) {
        SetLastErrorFromErrno();
        close(fd);
        return 0;
    }
    anotherRuns = result == -1;
    if (anotherRuns) close(fd);
    const THandle handle = RegisterHandle(std::make_shared<TRunningCopyLock>(anotherRuns ? -1 : fd));
    SetLastError(anotherRuns ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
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
