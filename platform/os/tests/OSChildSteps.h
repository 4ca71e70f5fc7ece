// The OS layer's steps for the second process of cross-process tests (testing/ChildProcess.h):
//   open PATH ACCESS SHARE   CreateFileA (OPEN_ALWAYS); ACCESS is r, w or rw; SHARE a mask
//   lock OFFSET LENGTH       LockFile on the last opened file
//   unlock OFFSET LENGTH     UnlockFile on the last opened file
// Each answers ChildResult; further steps are registered by the test files that need them.
#pragma once

#include <string>

#include "testing/ChildProcess.h"

// "ok" or "err <GetLastError()>".
std::string ChildResult(bool ok);
