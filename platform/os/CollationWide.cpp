// Kept apart from Collation.cpp so that a library defining its own routines of these names is
// never linked together with this object by accident.
#include "platform/os/Collation.h"

WideString WideUpperCase(const WideString& text) {
    WideString result = text;
    CharUpperBuffW(result.data(), static_cast<uint32_t>(result.size()));
    return result;
}

WideString WideLowerCase(const WideString& text) {
    WideString result = text;
    CharLowerBuffW(result.data(), static_cast<uint32_t>(result.size()));
    return result;
}
