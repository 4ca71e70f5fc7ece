// The layer's process-wide table of handles (internal to platform/os).
#pragma once

#include <memory>

#include "platform/os/Handles.h"
#include "platform/os/OSError.h"

// Base of every object a handle can name; the destructor releases what the object holds and
// runs once the handle is closed and no call is using the object any more.
class THandleObject {
public:
    virtual ~THandleObject() = default;
    // Called by CloseHandle at once, while calls of other threads may still use the object.
    virtual void OnClose() {}
};

// Registers an object and answers its new handle.
THandle RegisterHandle(std::shared_ptr<THandleObject> object);

// The object of a handle; null with ERROR_INVALID_HANDLE when the handle is unknown.
std::shared_ptr<THandleObject> LookupHandle(THandle handle);

// The object of a handle when it is a T; null with ERROR_INVALID_HANDLE otherwise.
template <typename T>
std::shared_ptr<T> LookupHandleAs(THandle handle) {
    auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}
