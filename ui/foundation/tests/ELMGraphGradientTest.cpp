// The colour ramp and the gradient painter by pixel statistics.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/tests/ELMGraphTestPage.h"

using elmtest::Page;

// Checks the colour ramp by its list entries and the gradient painter by the pixels it leaves on a
// fuchsia page. ELMColorRamp fills a list that ELMDrawGradient then paints as bands, while
// ELMDrawTwoColorGradient takes two colours and a count directly. The flag at the end of the ramp
// call decides whether the list is replaced or continued. The painter is run with and without its
// off-screen, clip and palette options, which have to give matching pixels.
TEST(ELMColorRamp, StepsRoundedAndContinued) {
    TELMColorList list;
    ELMColorRamp(&list, TColor(RGB(0, 0, 0)), TColor(RGB(10, 255, 1)), 4, true);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], TColor(RGB(0, 0, 0)));
    EXPECT_EQ(list[1], TColor(RGB(3, 85, 0)));  // 10/3 = 3.33; 1/3 rounds to 0
    // Two thirds of the way: 6.67 gives 7, 170 is exact and 0.67 gives 1.
    EXPECT_EQ(list[2], TColor(RGB(7, 170, 1)));
    EXPECT_EQ(list[3], TColor(RGB(10, 255, 1)));
    // Appending skips the shared stop.
    ELMColorRamp(&list, TColor(RGB(10, 255, 1)), clBlack, 3, false);
    // Three new steps add two entries, 4 + 3 - 1 = 6, since their first colour is already the last
    // in the list.
    ASSERT_EQ(list.size(), 6u);
    // The change is rounded, not the result: half of 255 is 127.5, rounded to 128, and 255 - 128 =
    // 127. Likewise 1 - 0.5 becomes 1 - 1 = 0.
    EXPECT_EQ(list[4], TColor(RGB(5, 127, 0)));
    EXPECT_EQ(list[5], clBlack);
    // Falling channels round half away from zero as well.
    ELMColorRamp(&list, TColor(RGB(255, 0, 0)), TColor(RGB(0, 0, 0)), 3, true);
    EXPECT_EQ(list[1], TColor(RGB(127, 0, 0)));
    // System colours are resolved.
    ELMColorRamp(&list, clBtnFace, clBtnFace, 2, true);
    EXPECT_EQ(list[0], Sys(clBtnFace));
    // Nothing for no list or no colours.
    ELMColorRamp(nullptr, clRed, clBlue, 3, true);
    ELMColorRamp(&list, clRed, clBlue, 0, true);
    // The two entries are from the system-colour ramp: a count of 0 returns before the list is
    // cleared, even with the replacing flag set.
    EXPECT_EQ(list.size(), 2u);
}

TEST(ELMColorRamp, OneColourRampIsTheStartColour) {
    TELMColorList list;
    // A single step has no distance to divide by, so the count of 1 is an edge case of its own.
    ELMColorRamp(&list, clRed, clBlue, 1, true);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], clRed);
    Page p(8, 8);
    ELMDrawTwoColorGradient(p.C, TRect{0, 0, 8, 8}, clLime, clBlue, 1, gstSquare, 0, 0);
    EXPECT_EQ(p.Histogram(TRect{0, 0, 8, 8}), (std::map<TColor, int>{{clLime, 64}}));
}

TEST(ELMDrawGradient, HorizontalTwoColoursSplitTheWidth) {
    Page p(12, 4);
    ELMDrawTwoColorGradient(p.C, TRect{1, 0, 11, 4}, clRed, clBlue, 2, gstHorizontal, 0, 0);
    // The rectangle covers columns 1 to 10, five for each colour; column 11 is outside because the
    // right edge is exclusive.
    for (int32_t x = 1; x <= 5; ++x) EXPECT_EQ(p.At(x, 2), clRed) << x;
    for (int32_t x = 6; x <= 10; ++x) EXPECT_EQ(p.At(x, 2), clBlue) << x;
    EXPECT_EQ(p.At(0, 2), clFuchsia);
    EXPECT_EQ(p.At(11, 2), clFuchsia);
}

TEST(ELMDrawGradient, EveryStyleFillsItsRectangleWithTheRampInPlace) {
    // Colour 0 lands at the start side (or innermost), the last colour at the far side.
    struct Case {
        TELMGradientStyle style;
        TPoint first, last;
    } cases[] = {
        {gstHorizontal, {0, 10}, {39, 10}},     {gstVertical, {20, 0}, {20, 29}},
        {gstSquare, {20, 15}, {0, 0}},          {gstElliptic, {20, 15}, {0, 0}},
        {gstTopLeft, {0, 0}, {39, 29}},         {gstTopRight, {39, 0}, {0, 29}},
        {gstBottomLeft, {0, 29}, {39, 0}},      {gstBottomRight, {39, 29}, {0, 0}},
        {gstTopLeftDiagonal, {0, 0}, {39, 29}}, {gstTopRightDiagonal, {39, 0}, {0, 29}},
    };
    TELMColorList colors;
    ELMColorRamp(&colors, clRed, clBlue, 8, true);
    for (const Case& c : cases) {
        // One page per way of painting, so that the direct drawing serves as the reference for the
        // other two.
        Page plain(40, 30), offscreen(40, 30), clipped(40, 30);
        const TRect r{0, 0, 40, 30};
        ELMDrawGradient(plain.C, r, c.style, &colors, nullptr, 0, 0);
        ELMDrawGradient(offscreen.C, r, c.style, &colors, nullptr, ELMGradientBitmap, 0);
        ELMDrawGradient(clipped.C, r, c.style, &colors, nullptr, ELMGradientClip, 0);
        EXPECT_EQ(plain.At(c.first.X, c.first.Y), colors.front()) << int(c.style);
        EXPECT_EQ(plain.At(c.last.X, c.last.Y), colors.back()) << int(c.style);
        // The whole rectangle is painted in ramp colours only, and by bands.
        const auto h = plain.Histogram(r);
        EXPECT_EQ(h.count(clFuchsia), 0u) << int(c.style);
        // Four of the eight colours are enough to show bands; the test does not demand that all
        // eight appear in each style.
        EXPECT_GE(h.size(), 4u) << int(c.style);
        for (const auto& [colour, n] : h)
            EXPECT_NE(std::find(colors.begin(), colors.end(), colour), colors.end()) << int(c.style);
        // Off-screen and clipped drawing give the same pixels.
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 40; ++x) {
                // ASSERT ends the test at the first difference, where EXPECT could report up to
                // 1200 pixels per style.
                ASSERT_EQ(offscreen.At(x, y), plain.At(x, y)) << int(c.style) << " " << x << "," << y;
                ASSERT_EQ(clipped.At(x, y), plain.At(x, y)) << int(c.style) << " " << x << "," << y;
            }
        EXPECT_FALSE(clipped.C->HasClipRegion());
    }
}

TEST(ELMDrawGradient, ClipOffsetMovesTheClipAndNothingForNoColours) {
    TELMColorList colors{clRed, clBlue};
    Page p(20, 20);
    // The low word moves the clip 3 right and the high word 1 down. The clip {2, 2, 12, 12}
    // becomes {5, 3, 15, 13}, and what it shares with the gradient is {5, 3, 12, 12}.
    ELMDrawGradient(p.C, TRect{2, 2, 12, 12}, gstVertical, &colors, nullptr, ELMGradientClip, 0x00010003u);
    EXPECT_EQ(p.Ink(), (TRect{5, 3, 12, 12}));

    TELMColorList none;
    Page q(20, 20);
    ELMDrawGradient(q.C, TRect{0, 0, 20, 20}, gstVertical, &none, nullptr, 0, 0);
    ELMDrawGradient(q.C, TRect{0, 0, 20, 20}, gstVertical, nullptr, nullptr, 0, 0);
    // Left equals right, so this rectangle is empty although it has a height and the colours are
    // valid.
    ELMDrawGradient(q.C, TRect{5, 5, 5, 20}, gstVertical, &colors, nullptr, 0, 0);
    EXPECT_EQ(q.Ink(), TRect{});
}

TEST(ELMDrawGradient, CanvasToolsSurviveAndThePaletteFlagDrawsTheSameColours) {
    Page p(10, 10), q(10, 10);
    // Colours that the gradient does not use, so a pen or brush left changed by the painter would
    // show.
    p.C->GetPen()->SetColor(clLime);
    p.C->GetBrush()->SetColor(clYellow);
    ELMDrawTwoColorGradient(p.C, TRect{0, 0, 10, 10}, clRed, clBlue, 5, gstVertical, ELMDrawPalette, 0);
    ELMDrawTwoColorGradient(q.C, TRect{0, 0, 10, 10}, clRed, clBlue, 5, gstVertical, 0, 0);
    EXPECT_EQ(p.C->GetPen()->GetStyle(), psSolid);
    EXPECT_EQ(p.C->GetPen()->GetColor(), clLime);
    EXPECT_EQ(p.C->GetBrush()->GetColor(), clYellow);
    // A vertical gradient changes by row, so one column is enough to compare the two pages.
    for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(p.At(3, y), q.At(3, y)) << y;
}
