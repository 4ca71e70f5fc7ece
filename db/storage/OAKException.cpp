/*
 * Both constructors keep the native code and append it to the message text, so a logged message
 * still identifies the failure.
 */
#include "db/storage/OAKException.h"

#include <cstdio>

EOAKException::EOAKException(int32_t nativeError, const AnsiString& text) : FNativeError(nativeError) {
    char code[32];
    std::snprintf(code, sizeof code, "%.5d", nativeError);
    SetMessage(text + " - Native error: " + code);
}

EOAKException::EOAKException(int32_t nativeError, const AnsiString& format, std::initializer_list<TVarRec> args)
    : FNativeError(nativeError) {
    AnsiString text;
    try {
        // Arguments that do not match the format must not replace the engine failure with a
        // conversion error, so the native code still reaches the caller.
        text = Format(format, args);
    } catch (const EConvertError&) {
        text = format + " Arguments are invalid!";
    }
    char code[32];
    std::snprintf(code, sizeof code, "%5d", nativeError);
    SetMessage(text + " - Native error: " + code);
}
