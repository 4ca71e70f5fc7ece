/*
 * Keeps one error code per thread and translates errno values into codes and codes into text.
 * After a failed system call, SetLastErrorFromErrno passes errno through ErrnoToOSError and stores
 * the result, which GetLastError then reads on the same thread. Reading does not clear the code,
 * so it stays until the next store.
 */
#include "platform/os/OSError.h"

#include <cerrno>

namespace {
// A new thread starts at ERROR_SUCCESS, and a failure on a worker thread can't be read from
// another thread.
thread_local uint32_t lastError = ERROR_SUCCESS;
}

uint32_t GetLastError() { return lastError; }

void SetLastError(uint32_t code) { lastError = code; }

uint32_t ErrnoToOSError(int errnoValue) {
    switch (errnoValue) {
        case 0: return ERROR_SUCCESS;
        // ENOENT gives 2 even when a folder in the path is missing, since errno alone cannot tell
        // the cases apart.
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EISDIR: return ERROR_ACCESS_DENIED;
        case EBADF: return ERROR_INVALID_HANDLE;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        case EROFS: return ERROR_WRITE_PROTECT;
        // On Linux EWOULDBLOCK has the same value as EAGAIN, so adding it as a separate case would
        // not compile.
        case EAGAIN: return ERROR_LOCK_VIOLATION;
        case ENOLCK:
        case EOPNOTSUPP:
        case ENOSYS: return ERROR_NOT_SUPPORTED;
        case EEXIST: return ERROR_FILE_EXISTS;
        case EINVAL: return ERROR_INVALID_PARAMETER;
        case ENOSPC:
        case EDQUOT:
        case EFBIG: return ERROR_DISK_FULL;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
        case EIO: return ERROR_IO_DEVICE;
        // EINTR also ends up here as 31, so interrupted calls must be retried before translation,
        // as TryLockFile does.
        default: return ERROR_GEN_FAILURE;
    }
}

uint32_t SetLastErrorFromErrno() {
    // Must run before any cleanup call such as close, which may overwrite errno. An errno of 0
    // stores ERROR_SUCCESS.
    const uint32_t code = ErrnoToOSError(errno);
    SetLastError(code);
    return code;
}

AnsiString OSErrorMessage(uint32_t code) {
    switch (code) {
        case ERROR_SUCCESS: return "The operation completed successfully.";
        case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
        case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
        case ERROR_TOO_MANY_OPEN_FILES: return "The system cannot open the file.";
        case ERROR_ACCESS_DENIED: return "Access is denied.";
        case ERROR_INVALID_HANDLE: return "The handle is invalid.";
        case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
        case ERROR_WRITE_PROTECT: return "The media is write protected.";
        case ERROR_GEN_FAILURE: return "A device attached to the system is not functioning.";
        case ERROR_SHARING_VIOLATION:
            return "The process cannot access the file because it is being used by another process.";
        case ERROR_LOCK_VIOLATION:
            return "The process cannot access the file because another process has locked a portion of the "
                   "file.";
        case ERROR_NOT_SUPPORTED: return "The request is not supported.";
        case ERROR_FILE_EXISTS: return "The file exists.";
        case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
        case ERROR_DISK_FULL: return "There is not enough space on the disk.";
        case ERROR_DIR_NOT_EMPTY: return "The directory is not empty.";
        case ERROR_NOT_LOCKED: return "The segment is already unlocked.";
        case ERROR_FILENAME_EXCED_RANGE: return "The filename or extension is too long.";
        case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
        case WAIT_TIMEOUT: return "The wait operation timed out.";
        case ERROR_NOT_OWNER: return "Attempt to release mutex not owned by caller.";
        case ERROR_IO_DEVICE: return "The request could not be performed because of an I/O device error.";
        // The number is kept in the text, so 1234 gives "Unknown error 1234."
        default: return "Unknown error " + std::to_string(code) + ".";
    }
}
