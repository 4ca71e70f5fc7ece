// Helpers shared by the storage engine's tests.
#pragma once

#include <cstdint>
#include <functional>

#include "db/storage/OAKException.h"

// The native error code of the EOAKException the action raises; 0 when it raises none.
inline int32_t NativeErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EOAKException& e) {
        return e.GetNativeError();
    }
    return 0;
}
