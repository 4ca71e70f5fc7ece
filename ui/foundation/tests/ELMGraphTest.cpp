// The drawing unit's frames, bevels, arrows and the focus-flag conversion, by pixels.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/tests/ELMGraphTestPage.h"

using elmtest::Page;

// Draws frames, bevels, shadow frames and arrows on small fuchsia pages and checks single pixels,
// the box of painted pixels and how far the rectangle moved in. The frame routines take the
// rectangle by reference and leave the area inside the frame in it, so its new value and a fuchsia
// pixel just inside together show the frame's width. Expected rectangles are indexed by the
// numeric value of the border style and must stay in enum order. The focus-flag conversion is
// checked as plain numbers.
TEST(ELMGraphFrames, StdFrameMovesRInByItsWidthForEveryStyle) {
    // The rectangle each style leaves of (0, 0, 20, 20).
    const TRect expected[] = {{0, 0, 20, 20},  // lsNone
                              {1, 1, 20, 20},  // lsSingle: only the sunken top-left edge adjusts
                              {2, 2, 18, 18}, {2, 2, 18, 18}, {1, 1, 18, 18}, {2, 2, 19, 19}, {2, 2, 18, 18},
                              {2, 2, 18, 18}, {2, 2, 18, 18}, {2, 2, 18, 18}, {2, 2, 18, 18},  // lsWindowBorder
                              {1, 1, 19, 19}, {1, 1, 19, 19}, {2, 2, 18, 18}, {2, 2, 18, 18}};
    for (int s = 0; s <= lsDoubleLowered; ++s) {
        // A new page for each style, or the ink of an earlier frame would hide a style that paints
        // nothing.
        Page p(20, 20);
        TRect r{0, 0, 20, 20};
        ELMDrawStdFrame(p.C, r, TELMBorderStyle(s), 0);
        EXPECT_EQ(r, expected[s]) << "style " << s;
        // Every frame but lsNone paints its outer ring.
        EXPECT_EQ(p.Ink() == TRect{}, s == lsNone) << "style " << s;
        const int32_t sides = ELMFrameSidesCount(TELMBorderStyle(s));
        // The count can differ from the inset: lsSingle has one side but moves just the left and
        // top edges in.
        EXPECT_EQ(sides, s == lsNone ? 0 : (s == lsSingle || s == lsSingleRaised || s == lsSingleLowered) ? 1 : 2);
    }
    Page p(20, 20);
    TRect r{0, 0, 20, 20};
    // 15 is one past the last style in the table; such a value paints nothing and leaves the
    // rectangle alone.
    ELMDrawStdFrame(p.C, r, TELMBorderStyle(15), 0);
    EXPECT_EQ(r, (TRect{0, 0, 20, 20}));
    EXPECT_EQ(p.Ink(), TRect{});
}

TEST(ELMGraphFrames, StdFrameEdgeColours) {
    Page p(10, 10);
    TRect r{0, 0, 10, 10};
    ELMDrawStdFrame(p.C, r, lsSingleLowered, 0);
    EXPECT_EQ(r, (TRect{1, 1, 9, 9}));
    EXPECT_EQ(p.At(0, 5), Sys(clBtnShadow));
    EXPECT_EQ(p.At(5, 0), Sys(clBtnShadow));
    EXPECT_EQ(p.At(9, 5), Sys(clBtnHighlight));
    EXPECT_EQ(p.At(5, 9), Sys(clBtnHighlight));
    // The first pixel of the remaining rectangle is untouched, so the frame is exactly one pixel
    // thick here.
    EXPECT_EQ(p.At(1, 1), clFuchsia);

    Page q(10, 10);
    r = TRect{0, 0, 10, 10};
    ELMDrawStdFrame(q.C, r, lsLowered, 0);
    EXPECT_EQ(r, (TRect{2, 2, 8, 8}));
    EXPECT_EQ(q.At(0, 5), Sys(cl3DDkShadow));  // soft sunken outer edge
    EXPECT_EQ(q.At(9, 5), Sys(clBtnHighlight));
    EXPECT_EQ(q.At(8, 5), Sys(cl3DLight));
    EXPECT_EQ(q.At(2, 2), clFuchsia);
}

TEST(ELMGraphFrames, BevelFrameByStyleAndWidth) {
    // Two colours that differ from each other and from the fuchsia page, so each edge can be told
    // apart.
    const TColor light = clYellow, shadow = clNavy;
    {
        Page p(10, 10);
        TRect r{0, 0, 10, 10};
        EXPECT_TRUE(ELMDrawBevelFrame(p.C, r, bvRaised, 1, light, shadow));
        EXPECT_EQ(r, (TRect{1, 1, 9, 9}));
        EXPECT_EQ(p.At(0, 5), light);
        EXPECT_EQ(p.At(5, 0), light);
        EXPECT_EQ(p.At(9, 5), shadow);
        EXPECT_EQ(p.At(5, 9), shadow);
        EXPECT_EQ(p.At(1, 1), clFuchsia);
    }
    {
        Page p(12, 12);
        TRect r{0, 0, 12, 12};
        EXPECT_TRUE(ELMDrawBevelFrame(p.C, r, bvLowered, 3, light, shadow));
        EXPECT_EQ(r, (TRect{3, 3, 9, 9}));
        // Column 2 is the last of the three left columns and column 9 the first of the three right
        // ones, so both edges have their full width.
        EXPECT_EQ(p.At(2, 6), shadow);
        EXPECT_EQ(p.At(9, 6), light);
        EXPECT_EQ(p.At(11, 0), light);  // the mitred corners go to the bottom-right colour
        EXPECT_EQ(p.At(0, 11), light);
        EXPECT_EQ(p.At(3, 3), clFuchsia);
    }
    {
        Page p(12, 12);
        TRect r{0, 0, 12, 12};
        EXPECT_TRUE(ELMDrawBevelFrame(p.C, r, bvFrameLowered, 1, light, shadow));
        // The frame styles take one pixel more than the width given: width 1 moves the rectangle
        // in by 2, and width 3 below moves it by 4.
        EXPECT_EQ(r, (TRect{2, 2, 10, 10}));
        EXPECT_EQ(p.At(0, 5), shadow);  // etched: shadow outside, light inside on the top-left
        EXPECT_EQ(p.At(1, 5), light);
        EXPECT_EQ(p.At(10, 5), shadow);
        EXPECT_EQ(p.At(11, 5), light);
    }
    {
        Page p(12, 12);
        TRect r{0, 0, 12, 12};
        EXPECT_TRUE(ELMDrawBevelFrame(p.C, r, bvFrameRaised, 3, light, shadow));
        EXPECT_EQ(r, (TRect{4, 4, 8, 8}));
        EXPECT_EQ(p.At(0, 5), light);
    }
    {
        Page p(10, 10);
        TRect r{0, 0, 10, 10};
        EXPECT_TRUE(ELMDrawBevelFrame(p.C, r, bvNormal, 1, light, shadow));
        // bvNormal ignores the light and shadow colours and draws black on both sides.
        EXPECT_EQ(p.At(0, 5), clBlack);
        EXPECT_EQ(p.At(9, 5), clBlack);
    }
    // Both styles return false and must leave the rectangle as it was, even with a width of 2.
    for (TELMBevelStyle s : {bvNone, bvShadow}) {
        Page p(10, 10);
        TRect r{0, 0, 10, 10};
        EXPECT_FALSE(ELMDrawBevelFrame(p.C, r, s, 2, light, shadow));
        EXPECT_EQ(r, (TRect{0, 0, 10, 10}));
        EXPECT_EQ(p.Ink(), TRect{});
    }
}

TEST(ELMGraphFrames, ShadowFrame) {
    Page p(20, 20);
    TRect r{0, 0, 20, 20};
    ELMDrawShadowFrame(p.C, r, 3, 2, clGray, clRed, clWhite, false);
    // The outer shadow of 3 takes the right and bottom, 20 - 3 = 17; the inner frame of 2 takes
    // all four sides, giving 0 + 2 = 2 and 17 - 2 = 15.
    EXPECT_EQ(r, (TRect{2, 2, 15, 15}));
    EXPECT_EQ(p.At(18, 3), clGray);   // right shadow starts WidthOuter down
    EXPECT_EQ(p.At(18, 2), clWhite);  // the corner square in the background colour
    EXPECT_EQ(p.At(1, 18), clWhite);
    EXPECT_EQ(p.At(3, 18), clGray);
    EXPECT_EQ(p.At(0, 0), clRed);
    EXPECT_EQ(p.At(1, 1), clRed);
    EXPECT_EQ(p.At(2, 2), clFuchsia);

    Page q(20, 20);
    r = TRect{0, 0, 20, 20};
    ELMDrawShadowFrame(q.C, r, 3, 0, clGray, clRed, clWhite, true);
    // With an inner width of 0 the left and top do not move and the shadow alone is taken off.
    EXPECT_EQ(r, (TRect{0, 0, 17, 17}));
    EXPECT_EQ(q.At(18, 2), clFuchsia);  // transparent: the corners stay
}

TEST(ELMGraphFrames, ArrowSizesDirectionsAndDisabledLook) {
    // Sizes 1 and 16 both lie outside the range that is drawn, whichever the direction and the
    // enabled flag.
    for (int32_t size : {1, 16}) {
        Page p(40, 40);
        ELMDrawArrow(p.C, 2, 2, size, clRed, true, true);
        ELMDrawArrow(p.C, 2, 2, size, clRed, false, false);
        EXPECT_EQ(p.Ink(), TRect{}) << size;
    }
    {
        // Down: rows shrink from 2 * Size - 1 pixels to the apex.
        Page p(20, 20);
        ELMDrawArrow(p.C, 2, 3, 4, clRed, true, true);
        // Size 4 gives rows of 7, 5, 3 and 1 pixels from row 3 down, so columns 2 to 8 are covered
        // and the apex is at (5, 6).
        EXPECT_EQ(p.Ink(), (TRect{2, 3, 9, 7}));
        EXPECT_EQ(p.At(5, 6), clRed);
        EXPECT_EQ(p.At(4, 6), clFuchsia);
        EXPECT_EQ(p.At(2, 3), clRed);
        EXPECT_EQ(p.At(8, 3), clRed);
    }
    {
        // Up: the apex at X + Size / 2 on row Y, rows growing.
        Page p(20, 20);
        ELMDrawArrow(p.C, 5, 3, 4, clRed, false, true);
        EXPECT_EQ(p.At(7, 3), clRed);
        EXPECT_EQ(p.At(6, 3), clFuchsia);
        // The apex is at 5 + 4 / 2 = 7 and the last row is 7 wide, columns 4 to 10, so an up arrow
        // reaches one pixel left of X.
        EXPECT_EQ(p.Ink(), (TRect{4, 3, 11, 7}));
    }
    {
        Page p(20, 20);
        ELMDrawArrow(p.C, 2, 2, 3, clRed, true, false);
        EXPECT_EQ(p.At(2, 2), Sys(clGrayText));
        // The grey arrow covers columns 2 to 6, so column 7 belongs to the highlight copy alone.
        // The two together reach {2, 2, 8, 6}, and the red passed in is not used.
        EXPECT_EQ(p.At(7, 3), Sys(clHighlightText));  // the highlight copy one pixel down-right
        EXPECT_EQ(p.Ink(), (TRect{2, 2, 8, 6}));
    }
}

TEST(ELMGraphFrames, FocusStyleFlags) {
    // fcControl and fcNone both convert to 0, so the flags alone cannot tell them apart.
    EXPECT_EQ(ELMFocusStyleFlags(fcControl), 0);
    EXPECT_EQ(ELMFocusStyleFlags(fcText), 64);
    EXPECT_EQ(ELMFocusStyleFlags(fcGlyph), 128);
    EXPECT_EQ(ELMFocusStyleFlags(fcGlyphText), 256);
    EXPECT_EQ(ELMFocusStyleFlags(fcNone), 0);
}
