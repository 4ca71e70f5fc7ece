#include <gtest/gtest.h>

#include "platform/rtl/Set.h"

namespace {
enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
}  // namespace

TEST(Set, MembershipAndOperators) {
    TFontStyles styles{fsBold, fsUnderline};
    EXPECT_TRUE(styles.Contains(fsBold));
    EXPECT_FALSE(styles.Contains(fsItalic));
    styles.Include(fsItalic).Exclude(fsBold);
    EXPECT_EQ(styles, (TFontStyles{fsItalic, fsUnderline}));

    const TFontStyles a{fsBold, fsItalic}, b{fsItalic, fsStrikeOut};
    EXPECT_EQ(a | b, (TFontStyles{fsBold, fsItalic, fsStrikeOut}));
    EXPECT_EQ(a & b, TFontStyles{fsItalic});
    EXPECT_EQ(a - b, TFontStyles{fsBold});
    EXPECT_TRUE((a - a).Empty());
    EXPECT_TRUE(TFontStyles{fsBold}.IsSubsetOf(a));
    EXPECT_FALSE(a.IsSubsetOf(b));
    EXPECT_EQ((a | b).Count(), 3u);
    // Stored sets are bit masks with member 0 in bit 0.
    EXPECT_EQ(b.ToBits(), 0b1010u);
    EXPECT_EQ(TFontStyles::FromBits(0b0101), (TFontStyles{fsBold, fsUnderline}));
    // Values outside the set's range are never members.
    EXPECT_FALSE((TSet<int, 8>{1, 2}.Contains(300)));
    EXPECT_EQ((TSet<int, 8>{1, 300}).Count(), 1u);
}
