/*
 * Pins how an engine result code becomes an exception: the code selects a fixed text, code and
 * text together form the message, and a non-zero result ends in a throw. The first test builds
 * EOAKEngineError directly and reads its parts; the second goes through CheckEngineResult and
 * RaiseEngineError and catches by the EDatabaseError base class.
 */
#include <gtest/gtest.h>

#include "db/components/OAKEngineError.h"

namespace {

TEST(OAKEngineError, CarriesTheFixedTextOfEachCode) {
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {-1, "Error adding record"},
        {-2, "Error updating record"},
        {-3, "Error deleting record"},
        {-4, "Error updating record - record was modified by other process"},
        {-5, "Error deleting record - record was modified by other process"},
        {-6, "Error updating record - record was deleted by other process"},
        {-7, "Error deleting record - record was deleted by other process"},
        {-8, "caller's text"},
        {-9, "Cannot update record in temporary mode"},
        {-10, "Cannot delete record in temporary mode"},
        {-11, "Cannot cancel operation in temporary mode"},
        {-12, "Record is locked"},
        {-13, "Table is locked"},
        // Outside the table: no text, whatever the caller passed.
        {-14, ""},
        {0, ""},
        {1, ""},
        {-2147483647 - 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The same text is passed with each code, so that only -8 may let it through: -12 must
        // still read "Record is locked".
        EOAKEngineError e(c.code, "caller's text");
        EXPECT_EQ(e.GetErrorCode(), c.code);
        EXPECT_EQ(e.GetErrorText(), c.text);
        // An empty text keeps the blank after the number, so code 0 gives "Oak Engine Error # 0 ".
        EXPECT_EQ(e.GetMessage(), "Oak Engine Error # " + std::to_string(c.code) + " " + c.text);
    }
    EXPECT_EQ(EOAKEngineError(-12).GetMessage(), "Oak Engine Error # -12 Record is locked");
    EXPECT_EQ(EOAKEngineError(-8).GetMessage(), "Oak Engine Error # -8 ");
}

TEST(OAKEngineError, CheckRaisesForEveryCodeButZeroAsADatabaseError) {
    EXPECT_NO_THROW(CheckEngineResult(0, "ignored"));
    // 3 has no text of its own and must raise all the same.
    for (int32_t code : {-12, -8, 3}) {
        try {
            CheckEngineResult(code, "Duplicate key");
            ADD_FAILURE() << code << " raised nothing";
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.ClassName(), "EOAKEngineError");
            EXPECT_EQ(dynamic_cast<const EOAKEngineError&>(e).GetErrorCode(), code);
        }
    }
    EXPECT_THROW(RaiseEngineError(-8, "Duplicate key"), EOAKEngineError);
}

}  // namespace
