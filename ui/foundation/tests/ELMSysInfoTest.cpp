// System information and the library's string routines.
#include <gtest/gtest.h>

#include "ui/foundation/ELMSysInfo.h"

TEST(ELMSysInfo, FactsOfThisSystem) {
    EXPECT_EQ(ELMGetFreeSystemResources(0), 100);
    EXPECT_EQ(ELMProcessorTypeName(586), "Intel Pentium");
    EXPECT_EQ(ELMProcessorTypeName(4000), "Mips R4000");
    // A type without a known name is returned as its number in text form.
    EXPECT_EQ(ELMProcessorTypeName(8664), "8664");
    EXPECT_EQ(ELMGetVersionField(2), 2u);
    EXPECT_EQ(ELMGetVersionField(8), 0u);
    EXPECT_TRUE(ELMVersionFlags().IsNT);
    EXPECT_STREQ(ELMOSNames[ELMOSNameIndex()], "Windows NT");
    EXPECT_GT(ELMGetMemoryValue(1), 0u);
    EXPECT_EQ(ELMGetVersionInfo("LegalTradeMarks"), "");
    // This is the pound sign as one byte in Windows-1252; UTF-8 would take two.
    EXPECT_EQ(ELMGetLocaleString(13), "\xA3");
    EXPECT_EQ(ELMGetLocaleString(18), "dd MMMM yyyy");
    EXPECT_EQ(ELMGetLocaleString(24), "");
    EXPECT_GE(ELMGetSystemInfo(5), 1u);
    EXPECT_EQ(ELMGetSystemInfo(1), ELMGetSystemInfo(7));
}

TEST(ELMSysInfo, StringRoutines) {
    EXPECT_TRUE(ELMIsEmptyOrBlank("  \t"));
    EXPECT_EQ(ELMFillString('-', 3), "---");
    EXPECT_EQ(ELMFillString('-', -1), "");
    EXPECT_EQ(ELMAddBackslash("Software"), "Software\\");
    EXPECT_EQ(ELMAddBackslash("Software\\"), "Software\\");
    // Even an empty string gets its backslash, while one that already ends in a backslash is not
    // given a second.
    EXPECT_EQ(ELMAddBackslash(""), "\\");
    EXPECT_EQ(ELMRemoveBackslash("Software\\"), "Software");
    AnsiString back;
    // Lengths 0, 1, 2, 3 and 5 cover full and partial groups of three. The last string needs its
    // explicit length because it begins with a zero byte.
    for (const AnsiString& s :
         {AnsiString(), AnsiString("a"), AnsiString("ab"), AnsiString("abc"), AnsiString("\0\xff\r\n ", 5)}) {
        ASSERT_TRUE(ELMFromPrintable(ELMToPrintable(s), back));
        EXPECT_EQ(back, s);
    }
    // A round trip would accept any reversible encoding, so this fixed text pins the format
    // itself.
    EXPECT_EQ(ELMToPrintable("abc"), "3:HF9S");
}
