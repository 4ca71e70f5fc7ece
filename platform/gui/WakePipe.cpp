/*
 * A wake-up is one byte in a non-blocking pipe; Wait polls the pipe beside the given descriptor
 * and then empties it, so wakes that piled up end a single wait. If the pipe cannot be made, both
 * ends stay -1, which poll skips, and Wake does nothing.
 */
#include "platform/gui/WakePipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

TWakePipe::TWakePipe() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        FRead = ends[0];
        FWrite = ends[1];
    }
}

TWakePipe::~TWakePipe() {
    if (FRead >= 0) close(FRead);
    if (FWrite >= 0) close(FWrite);
}

void TWakePipe::Wake() {
    if (FWrite < 0) return;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    while (write(FWrite, &byte, 1) < 0 && errno == EINTR) {
    }
}

bool TWakePipe::Wait(int fd, uint32_t timeoutMs) {
    pollfd fds[2] = {{FRead, POLLIN, 0}, {fd, POLLIN, 0}};
    // poll takes a signed int and waits without end on a negative one, so larger values are
    // capped.
    const int timeout = timeoutMs > uint32_t(INT_MAX) ? INT_MAX : int(timeoutMs);
    if (poll(fds, fd >= 0 ? 2 : 1, timeout) <= 0) return false;
    if (!(fds[0].revents & POLLIN)) return false;
    char drain[64];
    while (read(FRead, drain, sizeof drain) > 0) {
    }
    return true;
}
