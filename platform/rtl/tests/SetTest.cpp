/*
 * Checks a fixed-range set stored as a bit mask, through its chained edits, its operators and its
 * conversion to and from raw bits.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Set.h"

namespace {
enum TMark { mkBold, mkItalic, mkUnderline, mkStrikeOut };
using TMarks = TSet<TMark>;
}  // namespace

TEST(Set, MembershipAndOperators) {
    TMarks styles{mkBold, mkUnderline};
    EXPECT_TRUE(styles.Contains(mkBold));
    EXPECT_FALSE(styles.Contains(mkItalic));
    styles.Include(mkItalic).Exclude(mkBold);
    EXPECT_EQ(styles, (TMarks{mkItalic, mkUnderline}));

    const TMarks a{mkBold, mkItalic}, b{mkItalic, mkStrikeOut};
    EXPECT_EQ(a | b, (TMarks{mkBold, mkItalic, mkStrikeOut}));
    EXPECT_EQ(a & b, TMarks{mkItalic});
    EXPECT_EQ(a - b, TMarks{mkBold});
    EXPECT_TRUE((a - a).Empty());
    EXPECT_TRUE(TMarks{mkBold}.IsSubsetOf(a));
    EXPECT_FALSE(a.IsSubsetOf(b));
    EXPECT_EQ((a | b).Count(), 3u);
    // Stored sets are bit masks with member 0 in bit 0.
    EXPECT_EQ(b.ToBits(), 0b1010u);
    // Bits 0 and 2 are set in 0b0101, which are the values of mkBold and mkUnderline.
    EXPECT_EQ(TMarks::FromBits(0b0101), (TMarks{mkBold, mkUnderline}));
    // Values outside the set's range are never members.
    EXPECT_FALSE((TSet<int, 8>{1, 2}.Contains(300)));
    // Constructing with 300 drops it instead of raising, so just the 1 is counted.
    EXPECT_EQ((TSet<int, 8>{1, 300}).Count(), 1u);
}
