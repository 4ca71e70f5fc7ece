// The operating-system file of a disk database: create, open, close, positioned reads and writes with 64-bit
// positions, size changes, and the byte-range locks through which processes sharing the file coordinate. Every
// failure becomes an EOAKException naming the file, the operation, the position and the system's error.
//
// Byte locks of a database file (positions relative to the database start S; each is one byte):
//
// | position              | guards                                                                          |
// |-----------------------|---------------------------------------------------------------------------------|
// | S + 359               | all tables of the database at once                                              |
// | S + 360               | the file header and the free-space pages (nested within one process)            |
// | S + 376               | the next-object-id counter stored at S + 376 .. S + 379                         |
// | page position + off   | a byte inside a page: session slots, table locks and record locks               |
//
// Locks are advisory: a locked byte can still be read and written. Once a lock call fails with an error that
// means "locking is not available here" (IsLockUnsupportedError), the file remembers it and every later failed
// lock or unlock reports success, so a database on such a file system still opens.
//
// Errors raised (EOAKException native codes):
//   30361 create failed, 30364 open failed, 30365 close failed, 30366 unknown access mode, 30367 unknown share
//   mode, 30370 truncate failed, 30371 size query failed, 30372 seek failed (or the caller's code), 30373
//   position query failed, 30374 blank file name at create, 30376 operation on a closed file, 30377 create or
//   open on an opened file, 30379 flush failed; reads and writes raise the caller's code. A create or open the
//   system refuses for want of a right raises EOAKAccessDenied (OAKException.h) with the same code and text. After
//   RefuseAccess, reads, writes, size changes and flushes raise EOAKFileUnusable (30717, OAKException.h).
#pragma once

#include <cstdint>
#include <functional>

#include "platform/os/Handles.h"
#include "platform/os/SysTypes.h"

struct TFileSlice;

// Access modes and share modes of TOAKDatabaseFile::OpenFile.
inline constexpr uint8_t OAKAccessReadOnly = 0;
inline constexpr uint8_t OAKAccessReadWrite = 1;
inline constexpr uint8_t OAKShareExclusive = 0;
inline constexpr uint8_t OAKShareReadWrite = 1;
inline constexpr uint8_t OAKShareRead = 2;

// Every lock on the file's own bytes is tried this many times, this many milliseconds apart (about 90 seconds).
inline constexpr int32_t OAKFileLockTries = 4500;
inline constexpr uint32_t OAKFileLockInterval = 20;
// A read the system refuses is tried this many times in all, this many milliseconds apart: a failure that passes (a
// network share's or a device's) goes unseen, and only one that lasts is reported, as a read failure of the file.
inline constexpr int32_t OAKFileReadTries = 4;
inline constexpr uint32_t OAKFileReadInterval = 10;

class TOAKDatabaseFile {
public:
    TOAKDatabaseFile() = default;
    virtual ~TOAKDatabaseFile();
    TOAKDatabaseFile(const TOAKDatabaseFile&) = delete;
    TOAKDatabaseFile& operator=(const TOAKDatabaseFile&) = delete;

    // Replaces any existing file (also a read-only one) with an empty one opened exclusively for writing.
    void CreateFile(const AnsiString& fileName);
    void OpenFile(const AnsiString& fileName, uint8_t accessMode, uint8_t shareMode);
    void CloseFile();
    // Reference-counted opening with the stored name and modes: the first acquire opens, the last release closes.
    void AcquireOpen();
    void ReleaseOpen();

    bool Seek(int64_t position);
    void SetPosition(int64_t position, int32_t errorCode = 30372);
    int64_t GetPosition();
    int64_t GetSize();
    void SetSize(int64_t size);

    // Every read is retried as ReadFileRetried does; one the system keeps refusing raises the read message with
    // the caller's code and the system's reason (EOAKReadFailure). Reads and writes leave the file position alone.
    //
    // Reads exactly count bytes at position; false when the file ends first (or the request lies outside it).
    bool TryReadBuffer(void* buffer, int32_t errorCode, int64_t position, int32_t count);
    // Reads up to count bytes at position and answers how many were read (fewer at the end of the file), or -1
    // for a negative position or count.
    int32_t ReadAvailable(void* buffer, int32_t errorCode, int64_t position, int32_t count);
    // Reads exactly count bytes; raises with the caller's code also when the file ends first.
    void ReadBuffer(void* buffer, int32_t errorCode, int64_t position, int32_t count);
    void WriteBuffer(const void* buffer, int32_t errorCode, int64_t position, int32_t count);
    // Writes the slices one after another from position, in one call.
    void WriteSlices(const TFileSlice* slices, size_t sliceCount, int32_t errorCode, int64_t position);
    void FlushFileBuffers();
    // Flushes the file when it grew since its last flush: a growth reaches the disk before anything counting it.
    void FlushGrowth();
    // Starts writing the range to the disk without waiting; the next FlushFileBuffers still waits for it.
    void StartWriteBack(int64_t position, int64_t count);
    // From now until the file is closed, every read, write, size change and flush raises EOAKFileUnusable instead
    // of touching the file; locks and closing go on as before. For a user whose picture of the stored bytes is
    // lost: nothing it would write or read may mix with what the file holds.
    void RefuseAccess() { FAccessRefused = true; }

    // True when the range was locked (or locking is known to be unavailable on this file).
    bool LockByte(int64_t length, int64_t position);
    bool UnlockByte(int64_t length, int64_t position);
    // True when somebody else holds a lock on the byte / on any byte of the region; leaves no lock behind.
    bool IsByteLocked(int64_t position);
    bool IsRegionLocked(int64_t length, int64_t position);

    const AnsiString& GetFileName() const { return FFileName; }
    void SetFileName(const AnsiString& value) { FFileName = value; }
    uint8_t GetAccessMode() const { return FAccessMode; }
    void SetAccessMode(uint8_t value) { FAccessMode = value; }
    uint8_t GetShareMode() const { return FShareMode; }
    void SetShareMode(uint8_t value) { FShareMode = value; }
    bool GetOpened() const { return FOpened; }
    bool GetLocksUnsupported() const { return FLocksUnsupported; }

protected:
    // The system calls behind the locks; tests replace them to play file systems without locks.
    virtual bool OSLockFile(uint64_t offset, uint64_t length);
    virtual bool OSUnlockFile(uint64_t offset, uint64_t length);
    // Whether a lock of the range would meet one held already, without taking it.
    virtual bool OSTestLock(uint64_t offset, uint64_t length, bool& locked);

private:
    void CheckOpened(const char* operation) const;
    void CheckClosed(const char* operation) const;
    // Raises EOAKFileUnusable after RefuseAccess.
    void CheckAccess() const;
    void OpenHandle(uint32_t access, uint32_t shareMode, uint32_t disposition, int32_t errorCode, const char* format);
    // The position and size for messages; -1 where the system cannot tell.
    int64_t QuietPosition() const;
    int64_t QuietSize() const;
    // Turns a failed lock call into the sticky verdict.
    bool LockFailed();
    [[noreturn]] void WriteFailed(int32_t errorCode, int64_t position, int64_t count);
    [[noreturn]] void ReadFailed(int32_t errorCode, int64_t position, int64_t count);

    AnsiString FFileName;
    uint8_t FAccessMode = OAKAccessReadWrite;
    uint8_t FShareMode = OAKShareExclusive;
    // Random access, normal attributes.
    uint32_t FFlagsAndAttributes = 0x10000080u;
    THandle FHandle = INVALID_HANDLE_VALUE;
    bool FOpened = false;
    int32_t FOpenCount = 0;
    bool FLocksUnsupported = false;
    // Set when SetSize grows the file, cleared by a flush.
    bool FGrown = false;
    // Set by RefuseAccess, cleared by closing.
    bool FAccessRefused = false;
};

// Calls tryFunction up to tries times, sleeping intervalMs (through the replaceable clock) after each failure,
// including the last. True at the first success; false at once for tries below 1.
bool RetryLock(int32_t tries, uint32_t intervalMs, const std::function<bool()>& tryFunction);

// ReadFileAt until count bytes are read or the file ends, a refused read tried OAKFileReadTries times in all,
// OAKFileReadInterval ms apart (through the replaceable clock); false, with the system's error, when the last try
// is refused. done receives the bytes read.
bool ReadFileRetried(THandle file, void* buffer, uint32_t count, int64_t position, uint32_t* done);

// True for the system errors that mean byte-range locking is not available on the file (as opposed to a lock
// conflict, ERROR_LOCK_VIOLATION): access denied, invalid handle, device and network failures, not supported.
bool IsLockUnsupportedError(uint32_t errorCode);
