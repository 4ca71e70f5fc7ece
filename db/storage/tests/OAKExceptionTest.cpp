/*
 * Checks the message text and native error code of EOAKException, built from a plain text or from
 * a format with arguments.
 */
#include "db/storage/OAKException.h"

#include <gtest/gtest.h>

// The code takes five columns: 123 ends as 00123 after a plain text and as two blanks and 123
// after a format. A five-digit code leaves nothing to pad, so 30016 looks alike in both.
TEST(OAKException, CodeIsZeroPaddedByCreateAndBlankPaddedByCreateFmt) {
    EXPECT_EQ(EOAKException(123, "Value is Null").GetMessage(), "Value is Null - Native error: 00123");
    EXPECT_EQ(EOAKException(123, "Field '%s' not found", {"A"}).GetMessage(),
              "Field 'A' not found - Native error:   123");
    EXPECT_EQ(EOAKException(30016, "Value is Null").GetMessage(), "Value is Null - Native error: 30016");
    EXPECT_EQ(EOAKException(30016, "x=%d", {5}).GetMessage(), "x=5 - Native error: 30016");
    EXPECT_EQ(EOAKException(30016, "x").GetNativeError(), 30016);
}

TEST(OAKException, ArgumentsThatDoNotFitGiveTheFormatItself) {
    struct Case {
        const char* format;
        std::initializer_list<TVarRec> args;
        const char* message;
    };
    // Four ways to misfit: a string for %d, one argument too few, a fraction for %s, an unknown
    // specifier.
    const Case cases[] = {
        {"Limit = %d bytes", {"abc"}, "Limit = %d bytes Arguments are invalid! - Native error: 30004"},
        {"%d and %d", {1}, "%d and %d Arguments are invalid! - Native error: 30004"},
        {"%s", {2.5}, "%s Arguments are invalid! - Native error: 30004"},
        {"%q", {2}, "%q Arguments are invalid! - Native error: 30004"},
    };
    for (const Case& c : cases) EXPECT_EQ(EOAKException(30004, c.format, c.args).GetMessage(), c.message) << c.format;
}
