// Error codes of the OS layer and the calling thread's last error.
//
// Every call of the layer that can fail answers false (or an invalid handle) and leaves a code
// here, numbered as the engines' error classifiers expect (the Windows system error numbers).
// Linux errors map onto them as follows:
//
// | code | name                      | errno                                          |
// |------|---------------------------|------------------------------------------------|
// |    2 | ERROR_FILE_NOT_FOUND      | ENOENT                                         |
// |    3 | ERROR_PATH_NOT_FOUND      | ENOTDIR, ENOENT of a missing folder            |
// |    4 | ERROR_TOO_MANY_OPEN_FILES | EMFILE, ENFILE                                 |
// |    5 | ERROR_ACCESS_DENIED       | EACCES, EPERM, EISDIR, a write on a read handle|
// |    6 | ERROR_INVALID_HANDLE      | EBADF, an unknown or closed handle             |
// |    8 | ERROR_NOT_ENOUGH_MEMORY   | ENOMEM                                         |
// |   19 | ERROR_WRITE_PROTECT       | EROFS                                          |
// |   31 | ERROR_GEN_FAILURE         | any errno not listed here                      |
// |   32 | ERROR_SHARING_VIOLATION   | an open denied by another open's share mode    |
// |   33 | ERROR_LOCK_VIOLATION      | a byte range already locked (EAGAIN, EACCES)   |
// |   50 | ERROR_NOT_SUPPORTED       | ENOLCK, EOPNOTSUPP, ENOSYS: no locks here      |
// |   80 | ERROR_FILE_EXISTS         | EEXIST                                         |
// |   87 | ERROR_INVALID_PARAMETER   | EINVAL, bad arguments                          |
// |  112 | ERROR_DISK_FULL           | ENOSPC, EDQUOT, EFBIG                          |
// |  145 | ERROR_DIR_NOT_EMPTY       | ENOTEMPTY                                      |
// |  158 | ERROR_NOT_LOCKED          | unlocking a range that is not held exactly     |
// |  183 | ERROR_ALREADY_EXISTS      | a named object that was opened, not created    |
// |  206 | ERROR_FILENAME_EXCED_RANGE| ENAMETOOLONG                                   |
// |  258 | WAIT_TIMEOUT              | a wait that timed out                          |
// |  288 | ERROR_NOT_OWNER           | releasing a mutex the thread does not own      |
// | 1117 | ERROR_IO_DEVICE           | EIO                                            |
#pragma once

#include <cstdint>

#include "platform/os/SysTypes.h"

enum : uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_WRITE_PROTECT = 19,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_NOT_SUPPORTED = 50,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_DISK_FULL = 112,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_NOT_LOCKED = 158,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILENAME_EXCED_RANGE = 206,
    WAIT_TIMEOUT = 258,
    ERROR_NOT_OWNER = 288,
    ERROR_IO_DEVICE = 1117,
};

// The calling thread's last error code.
uint32_t GetLastError();
void SetLastError(uint32_t code);

// The code for an errno value (table above).
uint32_t ErrnoToOSError(int errnoValue);
// Records errno's code as the last error and answers it.
uint32_t SetLastErrorFromErrno();
// A one-line English description of a code, e.g. "The process cannot access the file because it
// is being used by another process." ("Unknown error N." for codes not in the table).
AnsiString OSErrorMessage(uint32_t code);
