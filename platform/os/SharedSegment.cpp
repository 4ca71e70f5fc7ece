/*
 * Maps memory that is either shared under a name or private to the process, and lets a file lock
 * on the descriptor decide who sets it up and who removes it. Opening tries the exclusive lock
 * first: winning it leads to sizing and init, losing it to waiting for a shared lock and adopting
 * the size found. The resulting object owns mapping and descriptor, and its destructor repeats the
 * lock test before unlinking. Two helpers build segment names and set up mutexes that work across
 * processes.
 */
#include "platform/os/SharedSegment.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/OSError.h"

namespace {

int FlockRetry(int fd, int operation) {
    int result;
    do {
        result = flock(fd, operation);
    } while (result == -1 && errno == EINTR);
    return result;
}

// True while the name still refers to the segment open on fd (a closer may have removed it,
// and a new one may have taken the name, since fd was opened).
bool StillNamed(int fd, const std::string& name) {
    // The second open carries a lock state of its own, so closing it leaves the flock held through
    // fd in place.
    const int other = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (other == -1) return false;
    struct stat a, b;
    const bool same = fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    close(other);
    return same;
}

constexpr int kOpenAttempts = 100;

}  // namespace

std::unique_ptr<TSharedSegment> TSharedSegment::Open(const std::string& name, size_t size, bool create,
                                                     const TInit& init, bool& existed) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
        if (fd == -1) {
            SetLastErrorFromErrno();
            return nullptr;
        }
        size_t mappedSize = size;
        if (FlockRetry(fd, LOCK_EX | LOCK_NB) == 0) {
            // The last holder may have unlinked the name between shm_open and flock; later openers
            // would never meet us on that orphan.
            if (!StillNamed(fd, name)) {
                close(fd);
                continue;
            }
            if (!create) {
                shm_unlink(name.c_str());
                close(fd);
                SetLastError(ERROR_FILE_NOT_FOUND);
                return nullptr;
            }
            // Cutting to zero first drops what earlier processes left, so growing again yields
            // zeroed pages. Size 0 is refused because other openers read it as not set up yet.
            if (size == 0 || ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
                if (size == 0) errno = EINVAL;
                SetLastErrorFromErrno();
                shm_unlink(name.c_str());
                close(fd);
                return nullptr;
            }
            existed = false;
        } else {
            if (FlockRetry(fd, LOCK_SH) != 0) {
                SetLastErrorFromErrno();
                close(fd);
                return nullptr;
            }
            struct stat info;
            // The shared lock may have been won before the creator got its exclusive one, with the
            // size still 0. Closing fd gives the lock up, so a later attempt can go exclusive.
            if (!StillNamed(fd, name) || fstat(fd, &info) != 0 || info.st_size == 0) {
                close(fd);
                sched_yield();
                continue;
            }
            mappedSize = static_cast<size_t>(info.st_size);
            existed = true;
        }
        void* base = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (base == MAP_FAILED) {
            SetLastErrorFromErrno();
            close(fd);
            return nullptr;
        }
        if (!existed) {
            init(base, mappedSize);
            // Others may use the segment once the exclusive lock turns shared.
            FlockRetry(fd, LOCK_SH);
        }
        std::unique_ptr<TSharedSegment> segment(new TSharedSegment());
        segment->FName = name;
        segment->FFd = fd;
        segment->FBase = base;
        segment->FSize = mappedSize;
        return segment;
    }
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
}

// FFd keeps its -1, so the destructor only unmaps.
std::unique_ptr<TSharedSegment> TSharedSegment::Private(size_t size, const TInit& init) {
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        SetLastErrorFromErrno();
        return nullptr;
    }
    init(base, size);
    std::unique_ptr<TSharedSegment> segment(new TSharedSegment());
    segment->FBase = base;
    segment->FSize = size;
    return segment;
}

TSharedSegment::~TSharedSegment() {
    if (FBase != nullptr) munmap(FBase, FSize);
    if (FFd == -1) return;
    // The name check keeps a newer segment under the same name from being removed.
    if (FlockRetry(FFd, LOCK_EX | LOCK_NB) == 0 && StillNamed(FFd, FName)) shm_unlink(FName.c_str());
    close(FFd);
}

// The argument must point to room for a pthread_mutex_t that nobody uses yet. Robust means that
// the next locker is told when an owner died holding it; the non-recursive kind reports a second
// lock by its owner as an error instead of hanging.
void InitSharedMutex(void* mutex, bool recursive) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutexattr_settype(&attributes, recursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(static_cast<pthread_mutex_t*>(mutex), &attributes);
    pthread_mutexattr_destroy(&attributes);
}

std::string SharedObjectName(const std::string& kind, const std::string& name) {
    std::string result = "/kelbor-" + std::to_string(getuid()) + "-" + kind + "-";
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
            c == '-') {
            result += static_cast<char>(c);
        } else {
            char escaped[4];
            // A slash may not appear inside a shared-memory name, so "a/b" becomes "a%2Fb". The
            // percent sign is escaped too, which keeps different names different.
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            result += escaped;
        }
    }
    if (result.size() > NAME_MAX) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return std::string();
    }
    return result;
}
