/*
 * Registers the file steps at static initialisation and words their results; "open" leaves its
 * handle in lastFile, on which the "lock" and "unlock" steps later in the same script work.
 */
#include "platform/os/tests/OSChildSteps.h"

#include "platform/os/Files.h"
#include "platform/os/OSError.h"

namespace {

THandle lastFile = INVALID_HANDLE_VALUE;

uint32_t AccessOf(const std::string& text) {
    uint32_t access = 0;
    if (text.find('r') != std::string::npos) access |= GENERIC_READ;
    if (text.find('w') != std::string::npos) access |= GENERIC_WRITE;
    return access;
}

const bool fileSteps = [] {
    RegisterChildStep("open", [](const std::vector<std::string>& a) {
        lastFile = CreateFileA(a.at(0), AccessOf(a.at(1)), std::stoul(a.at(2)), OPEN_ALWAYS);
        return ChildResult(lastFile != INVALID_HANDLE_VALUE);
    });
    RegisterChildStep("lock", [](const std::vector<std::string>& a) {
        return ChildResult(LockFile(lastFile, std::stoull(a.at(0)), std::stoull(a.at(1))));
    });
    RegisterChildStep("unlock", [](const std::vector<std::string>& a) {
        return ChildResult(UnlockFile(lastFile, std::stoull(a.at(0)), std::stoull(a.at(1))));
    });
    return true;
}();

}  // namespace

// The error code is read here, so call this straight after the OS function, before another call
// can replace the code.
std::string ChildResult(bool ok) { return ok ? "ok" : "err " + std::to_string(GetLastError()); }
