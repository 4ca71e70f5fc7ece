// Helpers shared by the database engine's tests: the native error code an action raises, and
// child-process steps that answer the engine's errors by their codes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "db/storage/OAKException.h"
#include "testing/ChildProcess.h"

// The native error code of the EOAKException the action raises; 0 when it raises none.
inline int32_t NativeErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOAKException& e) {
        return e.GetNativeError();
    }
    return 0;
}

// Registers a child step whose EOAKException is answered as "error <native code>".
bool RegisterOAKChildStep(const std::string& name, TChildStep step);
