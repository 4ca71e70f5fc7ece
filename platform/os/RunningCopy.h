// The running-copy lock: tells a program whether another copy of it runs for this user in the same
// desktop session on the same data folder, and lets that copy be asked to come to the front.
//
// The lock is a flock on "kelbor-<uid>-<PROGRAM NAME>-<scope>.lock" in $XDG_RUNTIME_DIR (else
// /tmp); the program name is upper-cased, so copies started under differently cased names of one
// file meet. The scope is a hash of the display ($DISPLAY without its screen number, else
// $WAYLAND_DISPLAY) and the real path of the data folder (GetDataFolder), so copies on other
// displays or data folders run on their own. The running copy listens on a named auto-reset
// event (CreateFrontRequestEvent) that AskRunningCopyToFront signals.
#pragma once

#include "platform/os/Handles.h"
#include "platform/os/SysTypes.h"

// The scope of a running copy: 16 hexadecimal digits that stand for the desktop session and the data folder as
// the lock names them. Objects that copies in other sessions or on other data folders must not share (the report
// engine's data-connection objects) carry it in their names.
AnsiString RunningCopyScope();

// Takes the lock for programName (a file name such as "kelbor2"). Answers a handle to close at
// exit (the first copy holds the lock through it), with anotherRuns true and
// ERROR_ALREADY_EXISTS in GetLastError when another copy holds the lock already. Answers 0 when
// the lock file cannot be used; anotherRuns is then false.
THandle CreateRunningCopyLock(const AnsiString& programName, bool& anotherRuns);

// Takes the data-folder lock: one copy of the user's planner per data folder, whatever its desktop session (the
// running-copy lock above covers one session). The lock is a flock on "kelbor-<uid>-data-<hash of the data
// folder's real path>.lock" beside the running-copy lock; its holder writes its desktop session into it ("x11::1",
// "wayland:wayland-0"). Answers a handle to close at exit; when another copy holds the lock, inUse is true,
// holderSession names that copy's session (empty when it has not written it yet) and ERROR_ALREADY_EXISTS is in
// GetLastError. Answers 0 when the lock file cannot be used; inUse is then false.
THandle CreateDataFolderLock(bool& inUse, AnsiString& holderSession);

// The event the running copy waits on (WaitForSingleObject from its idle loop or a thread)
// for requests to come to the front; close it with CloseHandle.
THandle CreateFrontRequestEvent(const AnsiString& programName);
// Signals the running copy's front-request event; false (ERROR_FILE_NOT_FOUND) when no copy
// listens.
bool AskRunningCopyToFront(const AnsiString& programName);
