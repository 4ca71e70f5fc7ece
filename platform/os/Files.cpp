/*
 * Provides Windows-style file handles on top of Linux descriptors. CreateFileA and CreateTempFile
 * open a descriptor, wrap it in a TFileObject and register that as a handle; the other handle
 * calls look the object up, check the access it was opened with where that matters, and turn errno
 * into the last error. Byte-range locks and share modes both rest on open-file-description locks:
 * callers' ranges lie below kShareLockBase and four bookkeeping bytes start there. A process-wide
 * table adds the conflicts the kernel does not report within one handle. Operations covered by the
 * fault hook ask it before they touch the file, so a refusal leaves the file as it was, apart from
 * the part of a write the hook lets through.
 */
#include "platform/os/Files.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>
#include <vector>

#include "platform/os/FileUtils.h"
#include "platform/os/HandleTable.h"
#include "platform/os/OSError.h"

namespace {

// Share-mode bookkeeping bytes, each held with a shared lock by every open it describes:
//
// | byte                 | held by an open that ...   |
// |----------------------|----------------------------|
// | kShareLockBase + 0   | has read access            |
// | kShareLockBase + 1   | has write access           |
// | kShareLockBase + 2   | denies others reading      |
// | kShareLockBase + 3   | denies others writing      |
constexpr off_t kHasRead = 0;
constexpr off_t kHasWrite = 1;
constexpr off_t kDeniesRead = 2;
constexpr off_t kDeniesWrite = 3;

class TFileObject;

// Byte ranges held by this process's handles, per file, so that a second lock of a held byte
// fails even through the handle that holds it.
struct HeldRange {
    // Used for comparison only. OnClose removes an object's entries, so the pointer does not
    // outlast its owner's handle.
    const TFileObject* owner;
    // The range is [offset, offset + length). Lock keeps the sum at or below kShareLockBase, so
    // adding the two cannot overflow.
    uint64_t offset;
    uint64_t length;
};

// Keyed by device and inode, so opens of one file under different names or hard links meet in the
// same entry. An entry goes when its last range does. The mutex is held across the kernel calls as
// well, so table and kernel change together.
struct LockTable {
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, std::vector<HeldRange>> files;
};

LockTable& GetLockTable() {
    static LockTable table;
    return table;
}

// These locks belong to the open file description rather than the process: two handles of one
// process can conflict, and closing one does not drop the other's locks. Setting never waits. With
// F_OFD_GETLK the answer is 1 when another description's lock is in the way, 0 when the range is
// free and -1 on failure.
int RangeLock(int fd, short type, uint64_t offset, uint64_t length, int command = F_OFD_SETLK) {
    // The zeroes matter: the kernel rejects these commands unless l_pid is 0.
    struct flock fl = {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    int result;
    do {
        result = fcntl(fd, command, &fl);
    } while (result == -1 && errno == EINTR);
    // The kernel overwrites l_type: F_UNLCK means the lock could have been placed, anything else
    // describes the lock that blocks it.
    if (result == 0 && command == F_OFD_GETLK) return fl.l_type == F_UNLCK ? 0 : 1;
    return result;
}

class TFileObject : public THandleObject {
public:
    // Takes over fd, which the destructor closes. canRead and canWrite are what the caller asked
    // for; fdWritable is what the descriptor can do.
    TFileObject(int fd, AnsiString path, bool canRead, bool canWrite, bool fdWritable, const struct stat& info)
        : FFd(fd),
          FPath(std::move(path)),
          FCanRead(canRead),
          FCanWrite(canWrite),
          FFdWritable(fdWritable),
          FKey(info.st_dev, info.st_ino) {}

    ~TFileObject() override { close(FFd); }

    // Gives the ranges back at once instead of leaving them to the destructor, since another
    // shared_ptr may keep the object, its descriptor and so its locks alive for longer. The
    // share-mode bytes are not in the table and go with the descriptor.
    void OnClose() override {
        LockTable& table = GetLockTable();
        std::lock_guard guard(table.lock);
        auto it = table.files.find(FKey);
        if (it == table.files.end()) return;
        auto& ranges = it->second;
        for (const HeldRange& r : ranges)
            if (r.owner == this) RangeLock(FFd, F_UNLCK, r.offset, r.length);
        ranges.erase(
            std::remove_if(ranges.begin(), ranges.end(), [this](const HeldRange& r) { return r.owner == this; }),
            ranges.end());
        if (ranges.empty()) table.files.erase(it);
    }

    bool Lock(uint64_t offset, uint64_t length) {
        // Comparing with kShareLockBase - offset avoids an overflow of offset + length and keeps
        // callers off the share-mode bytes. From 10 bytes below the base, a length of 10 passes
        // and 11 is refused.
        if (length == 0 || offset >= kShareLockBase || length > kShareLockBase - offset) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        LockTable& table = GetLockTable();
        std::lock_guard guard(table.lock);
        auto& ranges = table.files[FKey];
        // The kernel lets a description lock its own bytes again, so this search is what refuses
        // the second lock. Ranges that only touch do not conflict: with [0, 10) held, a lock at 10
        // passes, while one at 9 fails.
        for (const HeldRange& r : ranges) {
            if (offset < r.offset + r.length && r.offset < offset + length) {
                SetLastError(ERROR_LOCK_VIOLATION);
                return false;
            }
        }
        // An exclusive lock needs a descriptor open for writing; a read-only one can take no more
        // than a shared lock.
        if (RangeLock(FFd, FFdWritable ? F_WRLCK : F_RDLCK, offset, length) != 0) {
            const int error = errno;
            // The [] above may have just made this entry; without a range it must not stay.
            if (ranges.empty()) table.files.erase(FKey);
            // Both values mean that someone else holds the range; other errors are not about a
            // conflict and keep their own meaning.
            SetLastError(error == EAGAIN || error == EACCES ? ERROR_LOCK_VIOLATION : ErrnoToOSError(error));
            return false;
        }
        // Entered only once the kernel has granted the lock, so the table lists nothing that is
        // not held.
        ranges.push_back({this, offset, length});
        return true;
    }

    // Releases only a range this object locked with exactly the same offset and length. After
    // Lock(0, 100), Unlock(0, 50) finds nothing and fails with ERROR_NOT_LOCKED.
    bool Unlock(uint64_t offset, uint64_t length) {
        LockTable& table = GetLockTable();
        std::lock_guard guard(table.lock);
        auto it = table.files.find(FKey);
        if (it != table.files.end()) {
            auto& ranges = it->second;
            for (auto r = ranges.begin(); r != ranges.end(); ++r) {
                if (r->owner == this && r->offset == offset && r->length == length) {
                    // When the kernel refuses, the entry stays, so that the table still tells what
                    // is held.
                    if (RangeLock(FFd, F_UNLCK, offset, length) != 0) {
                        SetLastErrorFromErrno();
                        return false;
                    }
                    ranges.erase(r);
                    if (ranges.empty()) table.files.erase(it);
                    return true;
                }
            }
        }
        SetLastError(ERROR_NOT_LOCKED);
        return false;
    }

    // Whether Lock(offset, length) would fail for a lock held already: by a handle of this process (this one
    // included) or by another process. Takes nothing.
    bool TestLock(uint64_t offset, uint64_t length, bool& locked) {
        if (length == 0 || offset >= kShareLockBase || length > kShareLockBase - offset) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        LockTable& table = GetLockTable();
        std::lock_guard guard(table.lock);
        // find rather than [], so that a test leaves no empty entry behind.
        const auto it = table.files.find(FKey);
        if (it != table.files.end()) {
            for (const HeldRange& r : it->second) {
                if (offset < r.offset + r.length && r.offset < offset + length) {
                    locked = true;
                    return true;
                }
            }
        }
        // The kernel does not report this description's own locks, which is why the table is
        // searched first. The lock type is the one Lock would ask for, so both give the same
        // verdict.
        const int result = RangeLock(FFd, FFdWritable ? F_WRLCK : F_RDLCK, offset, length, F_OFD_GETLK);
        if (result < 0) {
            SetLastErrorFromErrno();
            return false;
        }
        locked = result == 1;
        return true;
    }

    int Fd() const { return FFd; }
    bool CanRead() const { return FCanRead; }
    bool CanWrite() const { return FCanWrite; }
    const AnsiString& Path() const { return FPath; }

private:
    int FFd;
    // The spelling used at open, after normalising; a later rename does not change it. A temporary
    // file has a pattern here instead of a name.
    AnsiString FPath;
    // What the caller asked for. The descriptor may allow more, as a read handle is opened
    // read-write where possible, so ReadAt and WriteAt must check these flags themselves.
    bool FCanRead;
    bool FCanWrite;
    bool FFdWritable;
    std::pair<dev_t, ino_t> FKey;
};

std::mutex faultLock;
TFileFaultHook fileFault;
// Lets file operations skip the mutex while no hook is set. It is changed only together with
// fileFault, under faultLock.
std::atomic<bool> faultHookSet{false};

// How many of count bytes the fault hook lets through; error is set when it cuts the operation.
uint64_t AllowedByFault(TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count,
                        uint32_t& error, const void* data = nullptr) {
    if (!faultHookSet.load(std::memory_order_acquire)) return count;
    // The hook runs on a copy, outside the mutex, so it may use files or replace the hook without
    // blocking on faultLock. A copy can therefore still be running after SetFileFaultHook has
    // returned, and what it uses must live that long.
    TFileFaultHook hook;
    {
        std::lock_guard guard(faultLock);
        hook = fileFault;
    }
    // The hook may have been taken away between the flag's check and the copy.
    if (!hook) return count;
    // The kind's usual error is put in place before the call; the hook may leave it or set
    // another. It means a failure only when fewer than count bytes are allowed, or when it is
    // kFileFaultEndProcess on a write.
    switch (operation) {
        case TFileOperation::Write: error = ERROR_DISK_FULL; break;
        case TFileOperation::Lock: error = ERROR_LOCK_VIOLATION; break;
        case TFileOperation::Unlock: error = ERROR_NOT_LOCKED; break;
        case TFileOperation::Open: error = ERROR_ACCESS_DENIED; break;
        default: error = ERROR_IO_DEVICE; break;
    }
    const uint64_t allowed = hook(operation, path, position, count, data, error);
    // An answer above count is cut down, so a hook cannot make a read or write run past the
    // caller's buffer.
    return allowed < count ? allowed : count;
}

}  // namespace

// For operations that happen whole or not at all: any answer below count refuses. Callers without
// a byte range pass a count of 1, which makes it a yes or no question, and position -1 where none
// applies.
bool FileFaultAllows(TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count) {
    uint32_t error = ERROR_SUCCESS;
    if (AllowedByFault(operation, path, position, count, error) >= count) return true;
    // _exit skips destructors, exit handlers and the flushing of stdio buffers, as a kill would.
    if (error == kFileFaultEndProcess) _exit(kFileFaultCrashExitCode);
    SetLastError(error);
    return false;
}

namespace {

bool FaultAllows(TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count) {
    return FileFaultAllows(operation, path, position, count);
}

// Asks about an exclusive lock because a shared one would not clash with the shared locks held on
// these bytes. The description's own locks are not reported, and a failed query counts as not
// held.
bool AnyOtherHolds(int fd, off_t byte) { return RangeLock(fd, F_WRLCK, kShareLockBase + byte, 1, F_OFD_GETLK) == 1; }

// True when an existing open of the file conflicts with this one's access or share mode.
bool ShareConflict(int fd, bool wantRead, bool wantWrite, uint32_t share) {
    return (wantRead && AnyOtherHolds(fd, kDeniesRead)) || (wantWrite && AnyOtherHolds(fd, kDeniesWrite)) ||
           (!(share & FILE_SHARE_READ) && AnyOtherHolds(fd, kHasRead)) ||
           (!(share & FILE_SHARE_WRITE) && AnyOtherHolds(fd, kHasWrite));
}

// Publishes this open's access and share mode, then checks for conflicts with the others.
// Publishing first means two conflicting opens racing each other can never both succeed; one
// that backs off retries a few times in case the conflict was only the other's attempt.
bool AcquireShare(int fd, bool wantRead, bool wantWrite, uint32_t share) {
    const std::pair<bool, off_t> markers[] = {{wantRead, kHasRead},
                                              {wantWrite, kHasWrite},
                                              {!(share & FILE_SHARE_READ), kDeniesRead},
                                              {!(share & FILE_SHARE_WRITE), kDeniesWrite}};
    for (int attempt = 0; attempt < 8; ++attempt) {
        for (const auto& [wanted, byte] : markers) {
            // The lock is shared, so any number of compatible opens can hold the same byte.
            if (wanted && RangeLock(fd, F_RDLCK, kShareLockBase + byte, 1) != 0) {
                // A file system without locks cannot keep share modes; the open goes ahead.
                return true;
            }
        }
        if (!ShareConflict(fd, wantRead, wantWrite, share)) return true;
        // One call frees all four bytes; unlocking those never taken does no harm.
        RangeLock(fd, F_UNLCK, kShareLockBase, 4);
        // Asked again without this open's own bytes in the others' way. A conflict still there
        // ends the attempt; if it has gone, the loop publishes and checks once more.
        if (ShareConflict(fd, wantRead, wantWrite, share)) return false;
        sched_yield();
    }
    // Eight rounds of passing conflicts count as a real one.
    return false;
}

// Splits ENOENT into its two Windows errors: a missing folder or a missing file. A name without a
// slash lies in the current folder, and a slash at the start means the root; both are taken to
// exist.
bool PathFolderExists(const AnsiString& path) {
    const auto slash = path.find_last_of('/');
    if (slash == AnsiString::npos || slash == 0) return true;
    struct stat info;
    return stat(path.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// O_CLOEXEC keeps the descriptor out of programs started later; a copy there would share the open
// file description and keep its locks after this process closed the file.
int OpenWithRetry(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = open(path, flags | O_CLOEXEC, mode);
    } while (fd == -1 && errno == EINTR);
    return fd;
}

}  // namespace

// The order of steps matters: the fault hook is asked before anything is created, the share mode
// is settled before the data is cut, and the handle is registered last. Until the TFileObject
// exists, each failing step after the open must close fd itself.
THandle CreateFileA(const AnsiString& fileName, uint32_t access, uint32_t shareMode, uint32_t disposition,
                    uint32_t flagsAndAttributes) {
    const bool wantRead = access & GENERIC_READ;
    const bool wantWrite = access & GENERIC_WRITE;
    // The disposition values are used as one unbroken range from CREATE_NEW to TRUNCATE_EXISTING.
    // Truncating an existing file is refused without write access.
    if ((!wantRead && !wantWrite) || fileName.empty() || disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (disposition == TRUNCATE_EXISTING && !wantWrite)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const AnsiString path = NormalizePath(fileName);
    int createFlags = 0;
    // O_EXCL makes the check for an existing file and the creation one step. CREATE_ALWAYS gets no
    // O_TRUNC, as the cut comes after the share check; the default cases require the file to
    // exist.
    switch (disposition) {
        case CREATE_NEW: createFlags = O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS:
        case OPEN_ALWAYS: createFlags = O_CREAT; break;
        default: break;
    }
    if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) createFlags |= O_DSYNC;
    // The mode applies only to a file created here, less the umask. A read-only new file can still
    // be written through this handle, since the mode counts for later opens.
    const mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;

    // A file about to be created is announced to the fault hook first.
    struct stat existing;
    // Read once, so that one open follows the same course even if the hook is set or removed
    // meanwhile. The stat calls are made only with a hook.
    const bool hooked = faultHookSet.load(std::memory_order_acquire);
    const bool creates = hooked && (createFlags & O_CREAT) != 0 && stat(path.c_str(), &existing) != 0;
    if (creates && !FaultAllows(TFileOperation::Create, path, -1, 1)) return INVALID_HANDLE_VALUE;
    // A missing file that is not to be created is not announced; the open below reports it.
    if (hooked && !creates && stat(path.c_str(), &existing) == 0 && !FaultAllows(TFileOperation::Open, path, -1, 1))
        return INVALID_HANDLE_VALUE;
    // Read-write underneath where possible, so that read handles can hold exclusive locks.
    bool fdWritable = true;
    bool fdReadable = true;
    int fd = OpenWithRetry(path.c_str(), O_RDWR | createFlags, mode);
    // Only an open that does not want to write may fall back to read-only. EISDIR is among the
    // errors so that a folder can be opened, recognised by the check below and refused with
    // ERROR_ACCESS_DENIED.
    if (fd == -1 && (errno == EACCES || errno == EROFS || errno == EPERM || errno == EISDIR || errno == ETXTBSY) &&
        !wantWrite) {
        fd = OpenWithRetry(path.c_str(), O_RDONLY | createFlags, mode);
        fdWritable = false;
    } else if (fd == -1 && errno == EACCES && !wantRead) {
        // Serves a file the user may write but not read, when only writing was asked for.
        fd = OpenWithRetry(path.c_str(), O_WRONLY | createFlags, mode);
        fdReadable = false;
    }
    if (fd == -1) {
        // Saved because PathFolderExists makes a system call that can change errno.
        const int error = errno;
        SetLastError(error == ENOENT && !PathFolderExists(path) ? ERROR_PATH_NOT_FOUND : ErrnoToOSError(error));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        // The error is taken before close, which could overwrite errno.
        SetLastErrorFromErrno();
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(info.st_mode)) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // A write-only descriptor cannot hold the shared bookkeeping locks; such an open keeps no
    // share mode.
    if (fdReadable && !AcquireShare(fd, wantRead, wantWrite, shareMode)) {
        close(fd);
        SetLastError(ERROR_SHARING_VIOLATION);
        return INVALID_HANDLE_VALUE;
    }
    // Truncation waits for the share check, so a denied open never destroys the data.
    if (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
        // Position 0 is the new length. A file created by this call was already announced as
        // Create and is empty, so it is not reported as resized too.
        if (hooked && !creates && !FaultAllows(TFileOperation::Resize, path, 0, 1)) {
            close(fd);
            return INVALID_HANDLE_VALUE;
        }
        if (ftruncate(fd, 0) != 0) {
            SetLastErrorFromErrno();
            close(fd);
            return INVALID_HANDLE_VALUE;
        }
    }
    // These are hints for read-ahead over the whole file (length 0), so their result is ignored.
    if (flagsAndAttributes & FILE_FLAG_RANDOM_ACCESS) posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (flagsAndAttributes & FILE_FLAG_SEQUENTIAL_SCAN) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // From here the object owns fd and closes it.
    auto object = std::make_shared<TFileObject>(fd, path, wantRead, wantWrite, fdWritable, info);
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::move(object));
}

THandle CreateTempFile(const AnsiString& prefix) {
    const AnsiString folder = GetTempPath();
    // An unnamed file of the folder where its file system has them; else a unique name, removed at once.
    int fd = OpenWithRetry(folder.c_str(), O_RDWR | O_TMPFILE | O_EXCL, 0600);
    // EOPNOTSUPP comes from file systems without unnamed files, EISDIR from kernels that do not
    // know the flag.
    if (fd == -1 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        AnsiString name = folder + prefix + "XXXXXX.tmp";
        fd = mkostemps(name.data(), 4, O_CLOEXEC);
        // The file loses its name but its data lives until the descriptor closes, so a crash
        // leaves nothing behind.
        if (fd != -1) unlink(name.c_str());
    }
    struct stat info;
    if (fd == -1 || fstat(fd, &info) != 0) {
        const int error = errno;
        if (fd != -1) close(fd);
        SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : ErrnoToOSError(error));
        return INVALID_HANDLE_VALUE;
    }
    // The name the fault hook and messages know it by; no file carries it.
    auto object = std::make_shared<TFileObject>(fd, folder + prefix + "*.tmp", true, true, true, info);
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::move(object));
}

namespace {

// The file position, asked only when a fault hook needs it: without a hook a read or write costs no extra call.
int64_t PositionForFault(int fd) { return faultHookSet.load(std::memory_order_acquire) ? lseek(fd, 0, SEEK_CUR) : -1; }

// Reads at position, or at the file position when position is negative.
bool ReadAt(THandle file, void* buffer, uint32_t count, int64_t position, uint32_t* bytesRead) {
    // Set first, so that the early returns below leave a defined count.
    if (bytesRead) *bytesRead = 0;
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object) return false;
    if (!object->CanRead()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    auto* out = static_cast<char*>(buffer);
    uint32_t faultError = ERROR_SUCCESS;
    // The cast loses nothing, since the result is never above count.
    const auto allowed = static_cast<uint32_t>(AllowedByFault(TFileOperation::Read, object->Path(),
                                                              position < 0 ? PositionForFault(object->Fd()) : position,
                                                              count, faultError));
    uint32_t done = 0;
    while (done < allowed) {
        // read moves the handle's file position; pread leaves it where it was, so reads at a
        // position do not disturb sequential ones.
        const ssize_t n = position < 0 ? read(object->Fd(), out + done, allowed - done)
                                       : pread(object->Fd(), out + done, allowed - done, position + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            if (bytesRead) *bytesRead = done;
            return false;
        }
        // The end of the file is no failure: asking for 100 bytes with 30 left answers true with
        // 30, so callers must compare the count.
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    if (bytesRead) *bytesRead = done;
    // The fault shows only when the bytes it allowed were all read. With 100 asked, 60 allowed and
    // 40 left in the file, the read ends at 40 and succeeds as it would without the hook.
    if (allowed < count && done == allowed) {
        SetLastError(faultError);
        return false;
    }
    return true;
}

// Writes at position, or at the file position when position is negative.
bool WriteAt(THandle file, const void* buffer, uint32_t count, int64_t position, uint32_t* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object) return false;
    if (!object->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const auto* in = static_cast<const char*>(buffer);
    uint32_t faultError = ERROR_SUCCESS;
    // The hook gets the caller's bytes too, so it can record what is written.
    const auto allowed = static_cast<uint32_t>(AllowedByFault(TFileOperation::Write, object->Path(),
                                                              position < 0 ? PositionForFault(object->Fd()) : position,
                                                              count, faultError, buffer));
    uint32_t done = 0;
    while (done < allowed) {
        const ssize_t n = position < 0 ? write(object->Fd(), in + done, allowed - done)
                                       : pwrite(object->Fd(), in + done, allowed - done, position + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            if (bytesWritten) *bytesWritten = done;
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    if (bytesWritten) *bytesWritten = done;
    // Tested apart from the count, because a crash point may let the whole write through. It comes
    // after the loop so that the allowed bytes are already with the system, which keeps them when
    // the process ends.
    if (faultError == kFileFaultEndProcess) _exit(kFileFaultCrashExitCode);
    // The allowed bytes are in the file by now and are reported, as a full disk would leave them.
    if (allowed < count) {
        SetLastError(faultError);
        return false;
    }
    return true;
}

}  // namespace

bool ReadFile(THandle file, void* buffer, uint32_t count, uint32_t* bytesRead) {
    return ReadAt(file, buffer, count, -1, bytesRead);
}

bool ReadFileAt(THandle file, void* buffer, uint32_t count, int64_t position, uint32_t* bytesRead) {
    // Must be refused here, since ReadAt would take a negative position to mean the current file
    // position.
    if (position < 0) {
        if (bytesRead) *bytesRead = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return ReadAt(file, buffer, count, position, bytesRead);
}

bool WriteFile(THandle file, const void* buffer, uint32_t count, uint32_t* bytesWritten) {
    return WriteAt(file, buffer, count, -1, bytesWritten);
}

bool WriteFileAt(THandle file, const void* buffer, uint32_t count, int64_t position, uint32_t* bytesWritten) {
    if (position < 0) {
        if (bytesWritten) *bytesWritten = 0;
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return WriteAt(file, buffer, count, position, bytesWritten);
}

// Writes the slices one after another from position, without joining them in memory unless a hook
// is set. Other threads may see the write half done when it takes several calls.
bool WriteFileGatherAt(THandle file, const TFileSlice* slices, size_t sliceCount, int64_t position,
                       uint32_t* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    uint64_t total = 0;
    for (size_t i = 0; i < sliceCount; ++i) total += slices[i].Count;
    // The total has to fit the 32-bit count that bytesWritten reports.
    if (position < 0 || total > UINT32_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object) return false;
    if (!object->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The fault hook is asked about the joined bytes, as one write.
    if (faultHookSet.load(std::memory_order_acquire)) {
        std::vector<uint8_t> joined;
        joined.reserve(static_cast<size_t>(total));
        for (size_t i = 0; i < sliceCount; ++i) {
            const auto* data = static_cast<const uint8_t*>(slices[i].Data);
            joined.insert(joined.end(), data, data + slices[i].Count);
        }
        return WriteAt(file, joined.data(), static_cast<uint32_t>(total), position, bytesWritten);
    }
    std::vector<iovec> pieces;
    pieces.reserve(sliceCount);
    // Empty slices are dropped, so every call below has bytes to write and a result of 0 can only
    // mean no progress. If nothing is left, the loop is skipped and the call succeeds with 0
    // bytes.
    for (size_t i = 0; i < sliceCount; ++i)
        if (slices[i].Count > 0) pieces.push_back({const_cast<void*>(slices[i].Data), slices[i].Count});
    uint64_t done = 0;
    size_t first = 0;
    while (first < pieces.size()) {
        // The system takes at most IOV_MAX pieces per call; a longer list goes out in several.
        const int count = static_cast<int>(std::min<size_t>(pieces.size() - first, IOV_MAX));
        const ssize_t n = pwritev(object->Fd(), pieces.data() + first, count, position + static_cast<int64_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            SetLastErrorFromErrno();
            if (bytesWritten) *bytesWritten = static_cast<uint32_t>(done);
            return false;
        }
        // Trying again after a write of nothing could loop for ever.
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            if (bytesWritten) *bytesWritten = static_cast<uint32_t>(done);
            return false;
        }
        done += static_cast<uint64_t>(n);
        // Passes over the pieces written whole and the written part of the next one.
        for (size_t left = static_cast<size_t>(n); left > 0 && first < pieces.size();) {
            // With pieces of 10, 20 and 30 bytes and n = 25, the first is passed over, leaving 15;
            // the second then starts 15 bytes further on with 5 to go. The next call begins there,
            // at position + 25.
            if (left >= pieces[first].iov_len) {
                left -= pieces[first].iov_len;
                ++first;
            } else {
                pieces[first].iov_base = static_cast<uint8_t*>(pieces[first].iov_base) + left;
                pieces[first].iov_len -= left;
                left = 0;
            }
        }
    }
    if (bytesWritten) *bytesWritten = static_cast<uint32_t>(done);
    return true;
}

bool SetFilePointerEx(THandle file, int64_t distance, int64_t* newPosition, uint32_t moveMethod) {
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object) return false;
    int whence;
    switch (moveMethod) {
        case FILE_BEGIN: whence = SEEK_SET; break;
        case FILE_CURRENT: whence = SEEK_CUR; break;
        case FILE_END: whence = SEEK_END; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    // The target may lie past the end; the file grows only when something is written there or
    // SetEndOfFile is called.
    const off_t result = lseek(object->Fd(), static_cast<off_t>(distance), whence);
    if (result < 0) {
        SetLastErrorFromErrno();
        return false;
    }
    if (newPosition) *newPosition = result;
    return true;
}

bool GetFileSizeEx(THandle file, int64_t* size) {
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object) return false;
    struct stat info;
    if (fstat(object->Fd(), &info) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    if (size) *size = info.st_size;
    return true;
}

// The handle's file position becomes the length: at 100 a file of 300 bytes loses its last 200,
// and one of 50 is extended with zeros.
bool SetEndOfFile(THandle file) {
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object) return false;
    if (!object->CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    const off_t position = lseek(object->Fd(), 0, SEEK_CUR);
    if (position >= 0 && !FaultAllows(TFileOperation::Resize, object->Path(), position, 1)) return false;
    // A failed lseek skips both the hook and ftruncate, so errno still holds its reason here.
    if (position < 0 || ftruncate(object->Fd(), position) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

// EINVAL from the sync means that this kind of file cannot be synced, and counts as success.
bool FlushFileBuffers(THandle file) {
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object) return false;
    if (!FaultAllows(TFileOperation::Flush, object->Path(), -1, 1)) return false;
    // fdatasync leaves out only the file's times, which nothing reads back after a crash; a change of length goes
    // with it.
    if (fdatasync(object->Fd()) != 0 && errno != EINVAL) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool StartFileWriteBack(THandle file, int64_t position, int64_t count) {
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object || position < 0 || count < 0) return false;
    // Starts writing the changed pages out and does not wait for them, so it makes nothing
    // durable; that still takes FlushFileBuffers. A count of 0 reaches to the end of the file.
    return sync_file_range(object->Fd(), position, count, SYNC_FILE_RANGE_WRITE) == 0;
}

bool LockFile(THandle file, uint64_t offset, uint64_t length) {
    auto object = LookupHandleAs<TFileObject>(file);
    // The hook is asked before the table or the kernel, so a refused lock leaves no trace in
    // either.
    if (object && !FaultAllows(TFileOperation::Lock, object->Path(), static_cast<int64_t>(offset), length))
        return false;
    return object && object->Lock(offset, length);
}

bool TestFileLock(THandle file, uint64_t offset, uint64_t length, bool* locked) {
    // A failed test also leaves false here, so the result counts only when the function answers
    // true.
    if (locked) *locked = false;
    auto object = LookupHandleAs<TFileObject>(file);
    if (!object) return false;
    // Reported to the hook as a Lock operation, so tests that count locks count these calls as
    // well.
    if (!FaultAllows(TFileOperation::Lock, object->Path(), static_cast<int64_t>(offset), length)) return false;
    bool held = false;
    if (!object->TestLock(offset, length, held)) return false;
    if (locked) *locked = held;
    return true;
}

bool UnlockFile(THandle file, uint64_t offset, uint64_t length) {
    auto object = LookupHandleAs<TFileObject>(file);
    // A refusal here leaves the range locked.
    if (object && !FaultAllows(TFileOperation::Unlock, object->Path(), static_cast<int64_t>(offset), length))
        return false;
    return object && object->Unlock(offset, length);
}

// Makes the names in a folder durable. Flushing a file secures its contents, while the creation,
// rename or removal of its name is a change to the folder.
bool SyncFolder(const AnsiString& folder) {
    const AnsiString path = NormalizePath(folder.empty() ? AnsiString(".") : folder);
    if (!FaultAllows(TFileOperation::SyncFolder, path, -1, 1)) return false;
    const int fd = OpenWithRetry(path.c_str(), O_RDONLY | O_DIRECTORY, 0);
    if (fd == -1) {
        SetLastErrorFromErrno();
        return false;
    }
    // A file system that cannot sync folders answers EINVAL, which counts as done.
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    if (!ok) SetLastErrorFromErrno();
    close(fd);
    return ok;
}

// There is one hook at a time: a new one replaces the old, and a null one clears the flag, which
// brings back the quick path without the mutex.
void SetFileFaultHook(TFileFaultHook hook) {
    std::lock_guard guard(faultLock);
    fileFault = std::move(hook);
    faultHookSet.store(static_cast<bool>(fileFault), std::memory_order_release);
}

void SetWriteFaultHook(TWriteFaultHook hook) {
    // Must come before the wrapping: a lambda around an empty hook would itself count as a set
    // hook.
    if (!hook) {
        SetFileFaultHook(nullptr);
        return;
    }
    SetFileFaultHook([hook = std::move(hook)](TFileOperation operation, const AnsiString& path, int64_t position,
                                              uint64_t count, const void*, uint32_t& error) -> uint64_t {
        // Other kinds of operation pass in full, so the older kind of hook sees writes only.
        if (operation != TFileOperation::Write) return count;
        return hook(path, position, static_cast<uint32_t>(count), error);
    });
}

AnsiString GetFileNameOfHandle(THandle file) {
    auto object = LookupHandleAs<TFileObject>(file);
    return object ? object->Path() : AnsiString();
}
