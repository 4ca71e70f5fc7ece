/*
 * Checks that an EConvertError caught as Exception keeps its message and class name, and that
 * Abort throws EAbort.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"

TEST(Exceptions, CarryMessageAndClassName) {
    try {
        throw EConvertError("'x' is not a valid integer value");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }
    EXPECT_THROW(Abort(), EAbort);
}
