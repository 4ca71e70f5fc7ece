/*
 * Turns a cursor operation's result code into an exception that carries the code, its text and a
 * composed message. CheckEngineResult lets 0 pass and hands the rest to RaiseEngineError.
 */
#include "db/components/OAKEngineError.h"

#include "platform/rtl/SysUtils.h"

namespace {

constexpr int32_t kCallerTextCode = -8;

// Indexed by -code - 1; the entry of code -8 is never used.
const char* const kEngineErrorTexts[] = {
    "Error adding record",
    "Error updating record",
    "Error deleting record",
    "Error updating record - record was modified by other process",
    "Error deleting record - record was modified by other process",
    "Error updating record - record was deleted by other process",
    "Error deleting record - record was deleted by other process",
    "",
    "Cannot update record in temporary mode",
    "Cannot delete record in temporary mode",
    "Cannot cancel operation in temporary mode",
    "Record is locked",
    "Table is locked",
};
// Taken from the table itself, so a text appended at its end widens the accepted range by one
// code.
constexpr int32_t kTextCount = static_cast<int32_t>(sizeof(kEngineErrorTexts) / sizeof(kEngineErrorTexts[0]));

AnsiString TextOf(int32_t code, const AnsiString& callerText) {
    if (code == kCallerTextCode) return callerText;
    // Code -1 reads entry 0 and code -13 entry 12. Code -8 has already returned above, and codes
    // outside the range never reach the table.
    if (code >= -kTextCount && code <= -1) return kEngineErrorTexts[-code - 1];
    return AnsiString();
}

}  // namespace

EOAKEngineError::EOAKEngineError(int32_t code, const AnsiString& text)
    : EDatabaseError(), FErrorCode(code), FErrorText(TextOf(code, text)) {
    SetMessage("Oak Engine Error # " + IntToStr(code) + " " + FErrorText);
}

void RaiseEngineError(int32_t code, const AnsiString& text) { throw EOAKEngineError(code, text); }

void CheckEngineResult(int32_t code, const AnsiString& text) {
    if (code != 0) RaiseEngineError(code, text);
}
