// Named events, mutexes and shared buffers, shared by the threads of a process and by the
// processes of one user, with waits on one object or on any of several.
//
// A named object lives in POSIX shared memory under "/kelbor-<uid>-<kind>-<name>" (kind e for
// events, m for mutexes, b for buffers; characters other than letters, digits, '.', '_' and
// '-' escaped as %XX), so different users never meet and the three kinds have separate name
// spaces. It exists while any handle (or mapped view) of it is open in any process; when the
// last one closes, or its last holder dies, it is gone, and the next Create makes a fresh one.
// An empty name makes an object private to the handle.
//
// Create... opens the existing object of that name when there is one (its kind-specific
// settings and size stay as they are, and an existing mutex is not taken) and then leaves
// ERROR_ALREADY_EXISTS in GetLastError; otherwise it creates it and leaves ERROR_SUCCESS.
// Open... fails with ERROR_FILE_NOT_FOUND when no object of that name exists. Failures answer 0
// (not INVALID_HANDLE_VALUE). Close every handle with CloseHandle (platform/os/Handles.h).
//
// Waits are real-time kernel waits in milliseconds. A mutex is owned by the thread that took
// it, may be taken again by that thread (each take needs a release), and is abandoned when its
// owner dies: the next wait takes it and answers WAIT_ABANDONED_0 (+ index).
#pragma once

#include <cstdint>

#include "platform/os/Handles.h"
#include "platform/os/SysTypes.h"

constexpr uint32_t INFINITE = 0xFFFFFFFF;
constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_ABANDONED_0 = 0x80;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFF;
// WAIT_TIMEOUT (258) is in platform/os/OSError.h.
constexpr uint32_t MAXIMUM_WAIT_OBJECTS = 64;

// Events. An auto-reset event releases one waiter and resets itself; a manual-reset event
// stays signalled until reset. PulseEvent releases the threads waiting at that moment (of an
// auto-reset event: one of them) and leaves the event reset.
THandle CreateEventA(const AnsiString& name, bool manualReset, bool initialState);
THandle OpenEventA(const AnsiString& name);
bool SetEvent(THandle event);
bool ResetEvent(THandle event);
bool PulseEvent(THandle event);

// Mutexes. ReleaseMutex by a thread that does not own it fails with ERROR_NOT_OWNER.
THandle CreateMutexA(const AnsiString& name, bool initialOwner);
THandle OpenMutexA(const AnsiString& name);
bool ReleaseMutex(THandle mutex);

// Shared buffers of size bytes, zero-filled when created.
THandle CreateFileMappingA(const AnsiString& name, uint32_t size);
THandle OpenFileMappingA(const AnsiString& name);
// The size of the buffer (of an existing one: its own size).
uint64_t GetMappingSize(THandle mapping);
// Maps the whole buffer for reading and writing; null on failure. A view keeps the buffer alive
// after its handle is closed, until UnmapViewOfFile.
void* MapViewOfFile(THandle mapping);
bool UnmapViewOfFile(const void* view);

// Waits until the object is signalled (an event) or taken (a mutex). Answers WAIT_OBJECT_0,
// WAIT_ABANDONED_0, WAIT_TIMEOUT or WAIT_FAILED (with GetLastError).
uint32_t WaitForSingleObject(THandle handle, uint32_t timeoutMs);
// Waits until any one of the objects is signalled or taken and answers WAIT_OBJECT_0 + its
// index (the lowest index when several are ready), WAIT_ABANDONED_0 + index for an abandoned
// mutex, WAIT_TIMEOUT, or WAIT_FAILED. Only one object is consumed. waitAll is not supported
// (ERROR_NOT_SUPPORTED).
uint32_t WaitForMultipleObjects(uint32_t count, const THandle* handles, bool waitAll, uint32_t timeoutMs);
