// A block of memory shared between processes under a name (internal to platform/os).
//
// Every process that maps a named segment holds a shared flock on it; one that finds no other
// holder (an exclusive flock succeeds) knows the segment is new or left behind by processes
// that have all gone, and initialises it afresh; the last one to close removes the name. So a
// segment lives exactly as long as some process uses it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

class TSharedSegment {
public:
    using TInit = std::function<void(void* base, size_t size)>;

    // Opens the segment of a POSIX shared-memory name ("/..."). When it has no holder: with
    // create, it is made size bytes, zero-filled and passed to init (existed = false); without,
    // it counts as missing (ERROR_FILE_NOT_FOUND). An existing segment keeps its size. Null with
    // GetLastError set on failure.
    static std::unique_ptr<TSharedSegment> Open(const std::string& name, size_t size, bool create, const TInit& init,
                                                bool& existed);
    // Process-private memory with the same interface, for unnamed objects.
    static std::unique_ptr<TSharedSegment> Private(size_t size, const TInit& init);

    ~TSharedSegment();
    TSharedSegment(const TSharedSegment&) = delete;
    TSharedSegment& operator=(const TSharedSegment&) = delete;

    void* Base() const { return FBase; }
    size_t Size() const { return FSize; }

private:
    TSharedSegment() = default;

    std::string FName;
    int FFd = -1;
    void* FBase = nullptr;
    size_t FSize = 0;
};

// Initialises a process-shared, robust mutex (recursive when asked).
void InitSharedMutex(void* mutex, bool recursive);

// The shared-memory name of a named object: "/kelbor-<uid>-<kind>-<escaped name>"; empty when
// the name is too long (ERROR_FILENAME_EXCED_RANGE set).
std::string SharedObjectName(const std::string& kind, const std::string& name);
