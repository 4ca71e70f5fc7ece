// Files with share modes and byte-range locks.
//
// Share modes hold between all opens of a file, in this process and in others: an open fails
// with ERROR_SHARING_VIOLATION when an existing open's share mode denies the new access, or the
// new share mode denies an existing open's access. They are kept as open-file-description
// locks on reserved bytes far past any data (kShareLockBase ...), so they vanish with the
// handle or the process. Several opens racing each other are serialised with flock.
//
// Byte-range locks (LockFile/UnlockFile) are exclusive: a locked byte cannot be locked again by
// any handle, including the one holding it, in this or another process. UnlockFile must name a
// range exactly as it was locked by that handle. Locks end with the handle and with the process,
// and may lie past the end of the file (but below kShareLockBase). Locks are advisory: reads
// and writes of a locked byte succeed.
//
// A handle opened for reading only is still opened read-write underneath where permissions
// allow, so that it can take byte-range locks; writes through it fail with ERROR_ACCESS_DENIED.
// Where the file cannot be opened for writing, its read-only handles take shared locks, which
// other processes' read-only handles do not see.
//
// Every function answers false (or INVALID_HANDLE_VALUE) on failure and leaves the reason in
// GetLastError (platform/os/OSError.h).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os/Handles.h"
#include "platform/os/SysTypes.h"

// Access.
constexpr uint32_t GENERIC_READ = 0x80000000;
constexpr uint32_t GENERIC_WRITE = 0x40000000;

// Share modes: what other opens may do while this one is open. 0 = exclusive.
constexpr uint32_t FILE_SHARE_READ = 0x1;
constexpr uint32_t FILE_SHARE_WRITE = 0x2;
constexpr uint32_t FILE_SHARE_DELETE = 0x4;  // accepted; deleting an open file is always allowed here

// Creation dispositions.
constexpr uint32_t CREATE_NEW = 1;         // fails with ERROR_FILE_EXISTS when it exists
constexpr uint32_t CREATE_ALWAYS = 2;      // creates or truncates
constexpr uint32_t OPEN_EXISTING = 3;      // fails with ERROR_FILE_NOT_FOUND when missing
constexpr uint32_t OPEN_ALWAYS = 4;        // opens or creates
constexpr uint32_t TRUNCATE_EXISTING = 5;  // opens and truncates; needs GENERIC_WRITE

// Attributes and flags.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr uint32_t FILE_FLAG_WRITE_THROUGH = 0x80000000;  // every write reaches the disk (O_DSYNC)
constexpr uint32_t FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr uint32_t FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

// Seek origins.
constexpr uint32_t FILE_BEGIN = 0;
constexpr uint32_t FILE_CURRENT = 1;
constexpr uint32_t FILE_END = 2;

// First byte reserved for share-mode bookkeeping; byte-range locks must end before it.
constexpr uint64_t kShareLockBase = 0x7FFFFFFFFFFF0000ull;

// Opens or creates a file. A path written with '\' separators is accepted. Errors:
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
// ERROR_FILE_EXISTS, ERROR_INVALID_PARAMETER (no access requested, unknown disposition) ...
THandle CreateFileA(const AnsiString& fileName, uint32_t access, uint32_t shareMode, uint32_t disposition,
                    uint32_t flagsAndAttributes = FILE_ATTRIBUTE_NORMAL);

// Creates and opens (read-write) a new empty file in the temporary folder (platform/os/FileUtils.h GetTempPath)
// that has no name from the moment it is open, so that nobody can open it again and no crash leaves it behind: it
// goes when the handle closes or the process ends. Messages and the fault hook know it as the folder + prefix +
// "*.tmp". INVALID_HANDLE_VALUE on failure (ERROR_PATH_NOT_FOUND for a missing folder).
THandle CreateTempFile(const AnsiString& prefix);

// Reads up to count bytes at the file position; fewer (0 at the end) is success.
bool ReadFile(THandle file, void* buffer, uint32_t count, uint32_t* bytesRead);
// Writes count bytes at the file position; a full disk fails with ERROR_DISK_FULL after
// writing what fitted (reported in bytesWritten).
bool WriteFile(THandle file, const void* buffer, uint32_t count, uint32_t* bytesWritten);
// ReadFile and WriteFile at a position (>= 0, else ERROR_INVALID_PARAMETER) in one call, leaving the file
// position where it was.
bool ReadFileAt(THandle file, void* buffer, uint32_t count, int64_t position, uint32_t* bytesRead);
bool WriteFileAt(THandle file, const void* buffer, uint32_t count, int64_t position, uint32_t* bytesWritten);
// One piece of a gathered write.
struct TFileSlice {
    const void* Data;
    uint32_t Count;
};
// Writes the slices one after another from position (>= 0), in one call, as WriteFileAt would write them joined
// (their total at most 4 GiB - 1, else ERROR_INVALID_PARAMETER); the fault hook sees that one joined write.
bool WriteFileGatherAt(THandle file, const TFileSlice* slices, size_t sliceCount, int64_t position,
                       uint32_t* bytesWritten);
// Moves the file position; newPosition may be null. A negative result fails with
// ERROR_INVALID_PARAMETER (ERROR_NEGATIVE_SEEK on the original platform).
bool SetFilePointerEx(THandle file, int64_t distance, int64_t* newPosition, uint32_t moveMethod);
bool GetFileSizeEx(THandle file, int64_t* size);
// Cuts or extends the file to the file position.
bool SetEndOfFile(THandle file);
bool FlushFileBuffers(THandle file);
// Starts writing the range's changed bytes (count 0: to the end of the file) to the disk without waiting for
// them, so that a FlushFileBuffers that follows has less left to wait for. Only a hint: what reaches the disk is
// still decided by FlushFileBuffers, so the fault hook is not asked, and false (nothing started) needs no action.
bool StartFileWriteBack(THandle file, int64_t position, int64_t count);

// Exclusive lock of length bytes from offset; ERROR_LOCK_VIOLATION when any of them is locked
// already (by anyone), ERROR_INVALID_PARAMETER for a zero length or a range reaching
// kShareLockBase, ERROR_NOT_SUPPORTED when the file system has no locks.
bool LockFile(THandle file, uint64_t offset, uint64_t length);
// Whether LockFile of the range would meet a lock held already (by any handle), in one call that takes and
// changes no lock; locked receives the answer. Fails as LockFile does for a bad range, an unsupported file system
// or a refusal of the fault hook (asked as a Lock).
bool TestFileLock(THandle file, uint64_t offset, uint64_t length, bool* locked);
// Releases a range this handle locked with exactly this offset and length, else
// ERROR_NOT_LOCKED.
bool UnlockFile(THandle file, uint64_t offset, uint64_t length);

// The path a file handle was opened with (normalised), or empty.
AnsiString GetFileNameOfHandle(THandle file);

// Makes the folder's entries (files created, removed or renamed in it) reach the disk.
bool SyncFolder(const AnsiString& folder);

// Fault injection for tests of full disks, failing devices, refused locks, interrupted processes and power cuts.
// When a hook is set, every ReadFile, WriteFile, FlushFileBuffers, LockFile, TestFileLock, UnlockFile, change of
// a file's size, opening of an existing file, creation and removal of a file and SyncFolder asks it first with the operation, the file's (or
// folder's) path, the position (where a read or write starts, the range's offset for locks, the new size for a
// size change, -1 otherwise), the count (bytes to read or write, the range's length, 1 otherwise) and, for a
// write, the bytes to be written (null otherwise). The hook answers how many may go through (count or more for
// all) and may set error. Fewer makes the operation fail with error after reading or writing that many bytes; a
// refused lock, unlock, size change, opening, creation, removal or folder sync changes nothing. The default errors:
// ERROR_IO_DEVICE for reads, flushes, size changes, creations, removals and folder syncs, ERROR_DISK_FULL for
// writes, ERROR_LOCK_VIOLATION for locks, ERROR_NOT_LOCKED for unlocks, ERROR_ACCESS_DENIED for openings (a file
// the system refuses to open, as one whose permissions give no right to it). The error kFileFaultEndProcess ends the
// process (exit status kFileFaultCrashExitCode) once the operation has gone through in part, as a crash would
// (FileFaults.h). An opening is asked (position -1, count 1) when CreateFileA meets an existing file, before it
// opens it; a creation only when the file does not exist yet; CREATE_ALWAYS and TRUNCATE_EXISTING
// of an existing file ask for a size change to 0. An empty function removes the hook.
inline constexpr uint32_t kFileFaultEndProcess = 0xDEADu;
inline constexpr int kFileFaultCrashExitCode = 86;
enum class TFileOperation : uint8_t { Read, Write, Flush, Lock, Unlock, Resize, Create, Remove, SyncFolder, Open };
inline constexpr size_t kFileOperationKinds = 10;
using TFileFaultHook = std::function<uint64_t(TFileOperation operation, const AnsiString& path, int64_t position,
                                              uint64_t count, const void* data, uint32_t& error)>;
void SetFileFaultHook(TFileFaultHook hook);
// Asks the hook (when one is set) about an operation of this layer that happens whole or not at all; false, with
// the error set, when it is refused. For the layer's own units.
bool FileFaultAllows(TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count);

// The hook of writes alone (the other operations pass): a shorthand of SetFileFaultHook.
using TWriteFaultHook =
    std::function<uint32_t(const AnsiString& path, int64_t position, uint32_t count, uint32_t& error)>;
void SetWriteFaultHook(TWriteFaultHook hook);
