// A plan of file faults for tests, installed as the file fault hook (Files.h) while the plan lives: it counts
// the operations of each kind on the files whose path ends with a suffix, fails chosen ones, and can end the
// process at a chosen write (a crash point) after writing only part of it, as a power cut or a kill would.
//
// Operations are counted from 1 per kind, from the plan's installation (or its last Reset). The plan is for one
// thread; it keeps no lock of its own beyond the hook's.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/os/Files.h"

class TFileFaultPlan {
public:
    // Installs the plan for files whose path ends with pathSuffix (every file when empty).
    explicit TFileFaultPlan(const AnsiString& pathSuffix = "");
    ~TFileFaultPlan();
    TFileFaultPlan(const TFileFaultPlan&) = delete;
    TFileFaultPlan& operator=(const TFileFaultPlan&) = delete;

    // The nth operation of the kind fails, and the times - 1 after it; error 0 keeps the kind's default error.
    void FailAt(TFileOperation operation, int64_t n, int64_t times = 1, uint32_t error = 0);
    // The nth write writes its first tornBytes bytes (at most all of them) and then ends the process at once
    // with kFileFaultCrashExitCode (Files.h), running no destructors and flushing nothing.
    void CrashAtWrite(int64_t n, uint32_t tornBytes = 0);
    // Forgets the counts, failures and crash point.
    void Reset();
    // Operations of the kind counted so far, the failed ones included.
    int64_t Count(TFileOperation operation) const;
    // Operations of the kind made to fail so far.
    int64_t Failed(TFileOperation operation) const;

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
