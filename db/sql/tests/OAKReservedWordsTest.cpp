/*
 * Pins sample reserved words to fixed enum numbers and checks that lookups from word to text and
 * from text to word agree.
 */
#include "db/sql/OAKReservedWords.h"

#include <gtest/gtest.h>

TEST(OAKReservedWords, IndexesAreFixed) {
    struct Case {
        TOAKReservedWord word;
        int index;
        const char* text;
    };
    // PASSWORD at 230 follows ZONE at 229, so the numbering is not alphabetical throughout;
    // END-EXEC has a hyphen where its enumerator has an underscore.
    const Case cases[] = {
        {rwABSOLUTE, 0, "ABSOLUTE"},   {rwSELECT, 179, "SELECT"}, {rwTABLE, 194, "TABLE"},      {rwZONE, 229, "ZONE"},
        {rwPASSWORD, 230, "PASSWORD"}, {rwSQRT, 282, "SQRT"},     {rwEND_EXEC, 74, "END-EXEC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<int>(c.word), c.index) << c.text;
        EXPECT_STREQ(ReservedWordText(c.word), c.text);
        EXPECT_EQ(FindReservedWord(c.text), c.word);
    }
    EXPECT_EQ(FindReservedWord("select"), rwNone);  // callers upper-case first
    EXPECT_EQ(FindReservedWord("AREA"), rwNone);
    EXPECT_STREQ(ReservedWordText(rwNone), "");
}
