// The error the dataset components raise for a negative result code of a cursor operation.
//
// The message is "Oak Engine Error # " + the code in decimal + " " + the code's fixed text:
//
//   code  text
//    -1   "Error adding record"
//    -2   "Error updating record"
//    -3   "Error deleting record"
//    -4   "Error updating record - record was modified by other process"
//    -5   "Error deleting record - record was modified by other process"
//    -6   "Error updating record - record was deleted by other process"
//    -7   "Error deleting record - record was deleted by other process"
//    -8   the text the caller passes
//    -9   "Cannot update record in temporary mode"
//   -10   "Cannot delete record in temporary mode"
//   -11   "Cannot cancel operation in temporary mode"
//   -12   "Record is locked"
//   -13   "Table is locked"
//
// Any other code has an empty text, so its message ends with the blank.
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"

class EOAKEngineError : public EDatabaseError {
public:
    // `text` is used only for code -8.
    explicit EOAKEngineError(int32_t code, const AnsiString& text = AnsiString());

    int32_t GetErrorCode() const { return FErrorCode; }
    // The code's text (without the "Oak Engine Error # " head).
    const AnsiString& GetErrorText() const { return FErrorText; }
    const char* ClassName() const override { return "EOAKEngineError"; }

private:
    int32_t FErrorCode;
    AnsiString FErrorText;
};

[[noreturn]] void RaiseEngineError(int32_t code, const AnsiString& text = AnsiString());
// Raises EOAKEngineError for any code other than 0.
void CheckEngineResult(int32_t code, const AnsiString& text = AnsiString());
