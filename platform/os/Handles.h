// Handles of the OS layer: open files, named events, mutexes and shared buffers share one
// process-wide handle space and are all closed with CloseHandle. A handle value is never reused
// within a process, so a stale handle fails with ERROR_INVALID_HANDLE instead of reaching
// another object.
#pragma once

#include <cstdint>

using THandle = intptr_t;

// What CreateFileA answers on failure; named-object functions answer 0 instead.
constexpr THandle INVALID_HANDLE_VALUE = -1;

// Closes any handle of the layer. An object used by another thread at that moment lives until
// that call ends. False with ERROR_INVALID_HANDLE for an unknown or closed handle.
bool CloseHandle(THandle handle);
