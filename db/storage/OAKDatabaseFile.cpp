/*
 * Wraps one system file handle with positioned reads and writes, resizing, flushing and byte-range
 * locks, turning system failures into engine exceptions with numbered codes. A file is opened
 * directly by CreateFile or OpenFile, or through the counted pair AcquireOpen and ReleaseOpen,
 * which reuses the remembered name and modes. Reads pass through ReadAvailable and
 * ReadFileRetried, which absorb partial and briefly refused reads. Lock calls report refusal by
 * their result, and treat a file system without locks as one where locking succeeds.
 */
#include "db/storage/OAKDatabaseFile.h"

#include "db/storage/OAKException.h"
#include "platform/os/FileUtils.h"
#include "platform/os/Files.h"
#include "platform/os/OSError.h"
#include "platform/rtl/Clock.h"

namespace {

// Codes for failures raised by the file operations themselves; reads, writes and SetPosition take
// their code from the caller, so the number tells which step failed.
constexpr int32_t errCreateFile = 30361;
constexpr int32_t errOpenFile = 30364;
constexpr int32_t errCloseFile = 30365;
constexpr int32_t errAccessMode = 30366;
constexpr int32_t errShareMode = 30367;
constexpr int32_t errTruncate = 30370;
constexpr int32_t errGetSize = 30371;
constexpr int32_t errGetPosition = 30373;
constexpr int32_t errBlankName = 30374;
constexpr int32_t errClosedFile = 30376;
constexpr int32_t errOpenedFile = 30377;
constexpr int32_t errFlush = 30379;

uint32_t AccessFlags(uint8_t accessMode) {
    return accessMode == OAKAccessReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
}

uint32_t ShareFlags(uint8_t shareMode) {
    switch (shareMode) {
        case OAKShareReadWrite: return FILE_SHARE_READ | FILE_SHARE_WRITE;
        case OAKShareRead: return FILE_SHARE_READ;
        // Zero shares nothing: other opens of the file are refused while this handle lives.
        default: return 0;
    }
}

// A lock range the system can take: inside the file's lockable span.
bool ValidRange(int64_t length, int64_t position) {
    // Both values are non-negative by the time they are added, so the unsigned sum cannot wrap.
    // The end is exclusive: with length 1 the last acceptable position is kShareLockBase - 1.
    return length > 0 && position >= 0 &&
           static_cast<uint64_t>(position) + static_cast<uint64_t>(length) <= kShareLockBase;
}

}  // namespace

// Closes whatever the open count says and ignores a failed close, since a destructor must not
// throw.
TOAKDatabaseFile::~TOAKDatabaseFile() {
    if (FOpened) {
        ::CloseHandle(FHandle);
        FHandle = INVALID_HANDLE_VALUE;
        FOpened = false;
    }
}

void TOAKDatabaseFile::CheckOpened(const char* operation) const {
    if (!FOpened)
        throw EOAKException(errClosedFile, "Cannot perform this operation (%s) on a closed file", {operation});
}

// Stops reads, writes, resizing and flushes while access is marked as refused; CloseFile clears
// the mark. Positioning and lock calls do not ask.
void TOAKDatabaseFile::CheckAccess() const {
    if (FAccessRefused) throw EOAKFileUnusable(FFileName);
}

void TOAKDatabaseFile::CheckClosed(const char* operation) const {
    if (FOpened) throw EOAKException(errOpenedFile, "Cannot perform this operation (%s) on a opened file", {operation});
}

// Sets the handle and the opened flag only on success, so a failed open leaves the object closed.
// The name and modes set by the caller remain.
void TOAKDatabaseFile::OpenHandle(uint32_t access, uint32_t shareMode, uint32_t disposition, int32_t errorCode,
                                  const char* format) {
    THandle handle = ::CreateFileA(FFileName, access, shareMode, disposition, FFlagsAndAttributes);
    if (handle == INVALID_HANDLE_VALUE) {
        // Fetched at once, before another system call can replace the code.
        uint32_t code = ::GetLastError();
        // Denied access gets its own exception type, whose last argument tells whether the refused
        // open was read-only.
        if (code == ERROR_ACCESS_DENIED)
            throw EOAKAccessDenied(errorCode, format, {FFileName, code, OSErrorMessage(code)},
                                   (access & GENERIC_WRITE) == 0);
        throw EOAKException(errorCode, format, {FFileName, code, OSErrorMessage(code)});
    }
    FHandle = handle;
    FOpened = true;
}

void TOAKDatabaseFile::CreateFile(const AnsiString& fileName) {
    CheckClosed("CreateFile");
    // Also catches the empty name, in which the search finds nothing either.
    if (fileName.find_first_not_of(" \t") == AnsiString::npos)
        throw EOAKException(errBlankName, "Cannot create file with blank FileName");
    FFileName = fileName;
    if (FileExists(fileName)) {
        // A read-only file cannot be deleted on Windows, so its attributes are reset first.
        // Neither result is checked: CREATE_ALWAYS empties a file that is still there, or
        // OpenHandle raises.
        FileSetAttr(fileName, FILE_ATTRIBUTE_NORMAL);
        DeleteFile(fileName);
    }
    FAccessMode = OAKAccessReadWrite;
    FShareMode = OAKShareExclusive;
    OpenHandle(AccessFlags(FAccessMode), ShareFlags(FShareMode), CREATE_ALWAYS, errCreateFile,
               "Cannot create file: '%s' Error code: %d. ErrorMessage: %s");
}

void TOAKDatabaseFile::OpenFile(const AnsiString& fileName, uint8_t accessMode, uint8_t shareMode) {
    CheckClosed("OpenFile");
    // Both modes are checked before a field changes, so an invalid one leaves the remembered name
    // and modes intact. The tests rely on these constants being the highest valid values.
    if (accessMode > OAKAccessReadWrite)
        throw EOAKException(errAccessMode, "Unknown Access mode: '%d'", {int(accessMode)});
    if (shareMode > OAKShareRead) throw EOAKException(errShareMode, "Unknown Share mode: '%d'", {int(shareMode)});
    FFileName = fileName;
    FAccessMode = accessMode;
    FShareMode = shareMode;
    OpenHandle(AccessFlags(accessMode), ShareFlags(shareMode), OPEN_EXISTING, errOpenFile,
               "Cannot open file:'%s' Error code: %d. ErrorMessage: %s");
}

void TOAKDatabaseFile::CloseFile() {
    CheckOpened("CloseFile");
    FAccessRefused = false;
    // The object is marked closed before the system call, so a failed close cannot lead the
    // destructor to close the same handle again.
    THandle handle = FHandle;
    FHandle = INVALID_HANDLE_VALUE;
    FOpened = false;
    if (!::CloseHandle(handle)) {
        uint32_t code = ::GetLastError();
        throw EOAKException(errCloseFile, "Cannot close file:'%s' Error code: %d. ErrorMessage: %s",
                            {FFileName, code, OSErrorMessage(code)});
    }
}

void TOAKDatabaseFile::AcquireOpen() {
    // Counted only after the open succeeds, so an exception leaves the count at zero. A file that
    // was opened directly is adopted: the last ReleaseOpen closes it.
    if (FOpenCount == 0 && !FOpened) OpenFile(FFileName, FAccessMode, FShareMode);
    ++FOpenCount;
}

void TOAKDatabaseFile::ReleaseOpen() {
    // A surplus release is ignored rather than taking the count below zero.
    if (FOpenCount == 0) return;
    if (--FOpenCount == 0 && FOpened) CloseFile();
}

bool TOAKDatabaseFile::Seek(int64_t position) {
    CheckOpened("Seek");
    int64_t result = -1;
    // Compares the resulting position too, so true means the pointer stands exactly where asked.
    return position >= 0 && ::SetFilePointerEx(FHandle, position, &result, FILE_BEGIN) && result == position;
}

// Gives -1 instead of raising, because it runs while an error message is being built and must not
// hide the first failure.
int64_t TOAKDatabaseFile::QuietPosition() const {
    int64_t result = -1;
    if (!FOpened || !::SetFilePointerEx(FHandle, 0, &result, FILE_CURRENT)) return -1;
    return result;
}

int64_t TOAKDatabaseFile::QuietSize() const {
    int64_t result = -1;
    if (!FOpened || !::GetFileSizeEx(FHandle, &result)) return -1;
    return result;
}

void TOAKDatabaseFile::SetPosition(int64_t position, int32_t errorCode) {
    CheckOpened("SetPosition");
    if (!Seek(position))
        throw EOAKException(errorCode,
                            "Cannot Set File Position to %d. FileName='%s'. FilePosition = %d, FileSize = %d",
                            {static_cast<long long>(position), FFileName, static_cast<long long>(QuietPosition()),
                             static_cast<long long>(QuietSize())});
}

int64_t TOAKDatabaseFile::GetPosition() {
    CheckOpened("GetPosition");
    int64_t result = -1;
    if (!::SetFilePointerEx(FHandle, 0, &result, FILE_CURRENT)) {
        uint32_t code = ::GetLastError();
        throw EOAKException(errGetPosition, "Cannot Get File Position. FileName='%s' ErrorCode:%d. ErrorMessage: %s",
                            {FFileName, code, OSErrorMessage(code)});
    }
    return result;
}

int64_t TOAKDatabaseFile::GetSize() {
    CheckOpened("GetSize");
    int64_t result = -1;
    if (!::GetFileSizeEx(FHandle, &result)) {
        uint32_t code = ::GetLastError();
        throw EOAKException(errGetSize, "Cannot Get File Size for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                            {FFileName, code, OSErrorMessage(code)});
    }
    return result;
}

void TOAKDatabaseFile::SetSize(int64_t size) {
    CheckOpened("SetSize");
    CheckAccess();
    // Taken before the resize, while the old size can still be read.
    const bool grows = size > GetSize();
    // SetEndOfFile cuts or extends at the current file pointer, so the pointer has to be moved
    // first; it stays at the new end afterwards.
    SetPosition(size, errTruncate);
    if (!::SetEndOfFile(FHandle)) {
        uint32_t code = ::GetLastError();
        throw EOAKException(errTruncate, "Cannot Truncate File '%s' to %d bytes. ErrorCode:%d. ErrorMessage: %s",
                            {FFileName, static_cast<long long>(size), code, OSErrorMessage(code)});
    }
    // Sticky until a flush succeeds: growing and then shrinking still leaves growth to be flushed.
    FGrown = FGrown || grows;
}

// Returns the bytes obtained, which are fewer than count when the file ends early: 200 bytes asked
// at position 4000 of a 4096-byte file give 96. A system failure raises instead.
int32_t TOAKDatabaseFile::ReadAvailable(void* buffer, int32_t errorCode, int64_t position, int32_t count) {
    CheckOpened("ReadBuffer");
    CheckAccess();
    if (count < 0 || position < 0) return -1;
    uint32_t done = 0;
    if (!ReadFileRetried(FHandle, buffer, static_cast<uint32_t>(count), position, &done))
        ReadFailed(errorCode, position, count);
    return static_cast<int32_t>(done);
}

bool TOAKDatabaseFile::TryReadBuffer(void* buffer, int32_t errorCode, int64_t position, int32_t count) {
    // A short read gives false, but a failed system read still raises from ReadAvailable.
    return ReadAvailable(buffer, errorCode, position, count) == count;
}

void TOAKDatabaseFile::ReadBuffer(void* buffer, int32_t errorCode, int64_t position, int32_t count) {
    CheckOpened("ReadBuffer");
    const int32_t got = ReadAvailable(buffer, errorCode, position, count);
    if (got == count) return;
    if (got < 0) {
        // A negative position never reached the system, so there is no fresh error code; one is
        // set here for ReadFailed to report.
        SetLastError(ERROR_INVALID_PARAMETER);
        ReadFailed(errorCode, position, count);
    }
    // The file ended early: no system error lies behind it, so none is reported.
    const int64_t size = QuietSize();
    if (size == 0) throw EOAKException(errorCode, "Cannot Read from file: '%s': the file is empty", {FFileName});
    throw EOAKException(errorCode,
                        "Cannot Read from file: '%s' Position = %d, Count = %d: the file is only %d bytes long",
                        {FFileName, static_cast<long long>(position), count, static_cast<long long>(size)});
}

void TOAKDatabaseFile::ReadFailed(int32_t errorCode, int64_t position, int64_t count) {
    // Must come first: QuietPosition and QuietSize below make system calls of their own that could
    // overwrite the code.
    uint32_t code = ::GetLastError();
    throw EOAKReadFailure(
        errorCode,
        "Cannot Read from file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
        "ErrorCode:%d. ErrorMessage: %s",
        {FFileName, static_cast<long long>(position), static_cast<long long>(count),
         static_cast<long long>(QuietPosition()), static_cast<long long>(QuietSize()), code, OSErrorMessage(code)});
}

void TOAKDatabaseFile::WriteBuffer(const void* buffer, int32_t errorCode, int64_t position, int32_t count) {
    CheckOpened("WriteBuffer");
    CheckAccess();
    uint32_t written = 0;
    // The sign is tested before the cast, which would turn a negative count into a huge one. A
    // partial write counts as a failure, and unlike reads there is no retry.
    bool ok = count >= 0 && ::WriteFileAt(FHandle, buffer, static_cast<uint32_t>(count), position, &written) &&
              written == static_cast<uint32_t>(count);
    if (!ok) WriteFailed(errorCode, position, count);
}

void TOAKDatabaseFile::WriteSlices(const TFileSlice* slices, size_t sliceCount, int32_t errorCode, int64_t position) {
    CheckOpened("WriteBuffer");
    CheckAccess();
    // Summed in 64 bits so that a large total cannot wrap and match the 32-bit written count by
    // accident. Slices of 4096 and 512 bytes must report 4608.
    uint64_t count = 0;
    for (size_t i = 0; i < sliceCount; ++i) count += slices[i].Count;
    uint32_t written = 0;
    if (!::WriteFileGatherAt(FHandle, slices, sliceCount, position, &written) || written != count)
        WriteFailed(errorCode, position, static_cast<int64_t>(count));
}

void TOAKDatabaseFile::WriteFailed(int32_t errorCode, int64_t position, int64_t count) {
    uint32_t code = ::GetLastError();
    throw EOAKException(
        errorCode,
        "Cannot Write to file: '%s' Position = %d, Count = %d, FilePosition = %d, FileSize = %d, "
        "ErrorCode:%d. ErrorMessage: %s",
        {FFileName, static_cast<long long>(position), static_cast<long long>(count),
         static_cast<long long>(QuietPosition()), static_cast<long long>(QuietSize()), code, OSErrorMessage(code)});
}

void TOAKDatabaseFile::FlushFileBuffers() {
    CheckOpened("FlushFileBuffers");
    CheckAccess();
    // The global qualifier selects the system function; without it the method would name itself.
    if (!::FlushFileBuffers(FHandle)) {
        uint32_t code = ::GetLastError();
        throw EOAKException(errFlush, "Cannot flush file buffers for file: '%s'. ErrorCode:%d. ErrorMessage: %s",
                            {FFileName, code, OSErrorMessage(code)});
    }
    // Cleared only after success, so after a failed flush FlushGrowth tries again.
    FGrown = false;
}

// Spares the cost of a flush when SetSize has not enlarged the file since the last successful one.
void TOAKDatabaseFile::FlushGrowth() {
    if (FGrown) FlushFileBuffers();
}

void TOAKDatabaseFile::StartWriteBack(int64_t position, int64_t count) {
    // A closed file is skipped silently, which depends on the handle being reset at every close.
    // The result is not examined, so a failure goes unreported.
    if (FHandle != INVALID_HANDLE_VALUE) ::StartFileWriteBack(FHandle, position, count);
}

// The system-level calls take the offset first, while LockByte and its siblings take the length
// first; both are integers, so a swap would compile.
bool TOAKDatabaseFile::OSLockFile(uint64_t offset, uint64_t length) { return ::LockFile(FHandle, offset, length); }

bool TOAKDatabaseFile::OSUnlockFile(uint64_t offset, uint64_t length) { return ::UnlockFile(FHandle, offset, length); }

// Call it straight after a failed lock call, since it reads the last error. True means that the
// file system offers no locks and the caller should carry on as if it had succeeded; false means
// an ordinary refusal. Once set, the flag stays, and later failures return true without their code
// being looked at.
bool TOAKDatabaseFile::LockFailed() {
    if (!FLocksUnsupported) FLocksUnsupported = IsLockUnsupportedError(::GetLastError());
    return FLocksUnsupported;
}

bool TOAKDatabaseFile::LockByte(int64_t length, int64_t position) {
    CheckOpened("LockByte");
    // An invalid range is refused before the system is asked, so it cannot set the unsupported
    // flag.
    if (!ValidRange(length, position)) return false;
    if (OSLockFile(static_cast<uint64_t>(position), static_cast<uint64_t>(length))) return true;
    return LockFailed();
}

bool TOAKDatabaseFile::UnlockByte(int64_t length, int64_t position) {
    CheckOpened("UnlockByte");
    if (!ValidRange(length, position)) return false;
    if (OSUnlockFile(static_cast<uint64_t>(position), static_cast<uint64_t>(length))) return true;
    return LockFailed();
}

bool TOAKDatabaseFile::OSTestLock(uint64_t offset, uint64_t length, bool& locked) {
    return ::TestFileLock(FHandle, offset, length, &locked);
}

bool TOAKDatabaseFile::IsByteLocked(int64_t position) {
    CheckOpened("IsByteLocked");
    return IsRegionLocked(1, position);
}

bool TOAKDatabaseFile::IsRegionLocked(int64_t length, int64_t position) {
    CheckOpened("IsRegionLocked");
    // Without lock support nothing can be held, so the answer is false and the system is not
    // asked.
    if (!ValidRange(length, position) || FLocksUnsupported) return false;
    bool locked = false;
    // A failed test is answered cautiously: the region counts as locked, unless the failure shows
    // that locks are unsupported.
    if (!OSTestLock(static_cast<uint64_t>(position), static_cast<uint64_t>(length), locked)) return !LockFailed();
    return locked;
}

// Calls the function up to tries times and waits after each failure, including the last: 3 tries
// at 100 ms take at least 300 ms to fail. Zero or negative tries give false without a call.
bool RetryLock(int32_t tries, uint32_t intervalMs, const std::function<bool()>& tryFunction) {
    for (int32_t attempt = 0; attempt < tries; ++attempt) {
        if (tryFunction()) return true;
        Sleep(intervalMs);
    }
    return false;
}

bool ReadFileRetried(THandle file, void* buffer, uint32_t count, int64_t position, uint32_t* done) {
    auto* target = static_cast<uint8_t*>(buffer);
    // Counts refusals over the whole request; a successful piece in between does not reset it.
    int32_t refused = 0;
    *done = 0;
    // The system may hand over a large request in pieces: keep reading until the end of the file.
    while (*done < count) {
        uint32_t got = 0;
        // Each piece continues where the last one ended. With 8192 bytes asked and 5000 left,
        // pieces of 4096 and 904 are followed by an empty one, and done ends at 5000.
        if (!::ReadFileAt(file, target + *done, count - *done, position + *done, &got)) {
            // Returns without sleeping, so the error code of the failed read is still current for
            // ReadFailed. Bytes already read stay counted in done.
            if (++refused >= OAKFileReadTries) return false;
            Sleep(OAKFileReadInterval);
            continue;
        }
        // The end of the file is a success; callers detect a short read by comparing done with
        // count.
        if (got == 0) break;
        *done += got;
    }
    return true;
}

// Separates errors that mean locking cannot work here from an ordinary conflict. A lock violation
// (33) is not listed and gives false, so a range held by someone else is still reported as
// refused.
bool IsLockUnsupportedError(uint32_t errorCode) {
    switch (errorCode) {
        case 5:   // access denied
        case 6:   // invalid handle
        case 29:  // write fault
        case 30:  // read fault
        case 31:  // general failure
        case 50:  // not supported: the file system has no locks
        case 53:  // bad network path
        case 57:  // adapter hardware error
        case 59:  // unexpected network error
        case 64:  // network name deleted
        case 65:  // network access denied
        case 67:  // bad network name
            return true;
        default: return false;
    }
}
