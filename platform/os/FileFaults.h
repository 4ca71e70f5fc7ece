// A plan of file faults for tests, installed as the file fault hook (Files.h) while the plan lives: it counts
// the operations of each kind on the files whose path ends with a suffix, fails chosen ones, and can end the
// process at a chosen write (a crash point) after writing only part of it, as a power cut or a kill would.
//
// Operations are counted from 1 per kind, from the plan's installation (or its last Reset). The plan is for one
// thread; it keeps no lock of its own beyond the hook's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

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
    // Every operation of the kind that touches a byte of [position, position + count) fails, for as long as the
    // plan lives (a bad sector); error 0 keeps the kind's default error. Added to the kind's other failures.
    void FailBytes(TFileOperation operation, int64_t position, int64_t count, uint32_t error = 0);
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

// A recorder of what a power cut could leave of the files in one folder, installed as the file fault hook
// (Files.h) while it lives. It keeps every write (with its bytes), size change, flush, creation and removal of the
// files whose path starts with the folder, and every sync of the folder, in the order they were asked for; the
// files' contents when first touched count as being on the disk.
//
// StateAt turns the record into the files a power cut after the first `moment` operations could leave. A write or
// size change of a file reached the disk when a flush of that file follows it; a creation or removal when a sync of
// its folder does. Of the others the cut keeps
//   None        nothing
//   All         everything, in order (as a killed process leaves it)
//   Subset      a random choice, each one kept or not
//   TornPrefix  everything before a random one, a prefix of whole 512-byte sectors of that one, nothing after it
//   Sectors     a random choice of the 512-byte sectors of every write (sectors counted from the start of the
//               file), and of the other operations
// Operations kept go on the disk in the order they were made. The record is for one folder and a test's length;
// it keeps every byte written.
enum class TPowerCut : uint8_t { None, All, Subset, TornPrefix, Sectors };
inline constexpr int32_t kPowerCutKinds = 5;
inline constexpr int32_t kDiskSectorSize = 512;

class TPowerLossRecorder {
public:
    // The files of a state by their names relative to the folder; files absent after the cut are left out.
    using TFiles = std::map<AnsiString, std::vector<uint8_t>>;

    explicit TPowerLossRecorder(const AnsiString& folder);
    ~TPowerLossRecorder();
    TPowerLossRecorder(const TPowerLossRecorder&) = delete;
    TPowerLossRecorder& operator=(const TPowerLossRecorder&) = delete;

    // Operations recorded so far: the moments to cut at are 0 .. Moments().
    int64_t Moments() const;
    // The moment right after the last flush or folder sync among the first `moment` operations (0 when none).
    int64_t LastSyncBefore(int64_t moment) const;
    // The moments right after each size change that made its file shorter.
    std::vector<int64_t> ShrinkMoments() const;
    // Stops recording and gives the hook up; the record stays.
    void Stop();
    TFiles StateAt(int64_t moment, TPowerCut cut, uint64_t seed) const;
    // Writes a state's files into a folder (created when missing), replacing what is there under those names.
    static void WriteState(const TFiles& files, const AnsiString& folder);

private:
    struct TState;
    std::shared_ptr<TState> FState;
};
