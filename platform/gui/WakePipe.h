// A wait of the main thread on one file descriptor (a display's connection) that any thread can end at once with
// Wake. The wake-up goes through a pipe of this object's own, so waking never touches the display or any of its
// windows: a window may be destroyed on the main thread at the very moment another thread wakes it.
#pragma once

#include <cstdint>

class TWakePipe {
public:
    TWakePipe();
    ~TWakePipe();
    TWakePipe(const TWakePipe&) = delete;
    TWakePipe& operator=(const TWakePipe&) = delete;

    // Ends the present or the next Wait; wakes made before a Wait ends are taken by it together. Any thread.
    void Wake();
    // Waits until `fd` (none when negative) has something to read, a Wake comes, or `timeoutMs` has passed;
    // answers whether a Wake ended it.
    bool Wait(int fd, uint32_t timeoutMs);

private:
    int FRead = -1;
    int FWrite = -1;
};
