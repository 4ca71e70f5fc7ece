// The bevel: extents per mode, the shadow coupling and painting per mode.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "ui/foundation/ELMBevel.h"
#include "ui/foundation/tests/ELMGraphTestPage.h"

using elmtest::Page;

// One bevel goes through the modes in turn, and settings made for an earlier mode stay in force
// for the later ones.
TEST(TELMBevel, ExtentsPerMode) {
    TELMBevel b;
    EXPECT_EQ(b.GetBevelExtent(), 0);
    Page p(20, 20);
    TRect inner;
    b.DrawBevel(p.C, TRect{0, 0, 20, 20}, inner, false);
    EXPECT_EQ(inner, (TRect{0, 0, 20, 20}));
    // A new bevel leaves the page without ink and hands the whole rectangle back.
    EXPECT_EQ(p.Ink(), TRect{});

    b.SetStyleOuter(bvRaised);
    b.SetWidthOuter(1);
    b.SetStyleInner(bvFrameLowered);
    b.SetWidthInner(2);
    b.SetBorderWidth(3);
    // Outer 1, border 3, inner 2, and 1 more for the frame of the inner style.
    EXPECT_EQ(b.GetBevelExtent(), 1 + 3 + 2 + 1);
    EXPECT_EQ(b.GetBevelMaxExtent(), 7);
    // 7 comes off each side: 0 + 7 = 7 and 30 - 7 = 23.
    EXPECT_EQ(b.GetClientRect(TRect{0, 0, 30, 30}), (TRect{7, 7, 23, 23}));

    b.SetStandardStyle(lsLowered);  // stored, but not reported outside bmStandard
    EXPECT_EQ(b.GetBevelExtent(), 7);
    b.SetMode(bmStandard);
    EXPECT_EQ(b.GetBevelExtent(), 2);
    b.SetBorderInnerWidth(2);
    // The inner border adds its 2 to the 2 of the lowered style; with the single style it is 1 + 2
    // = 3.
    EXPECT_EQ(b.GetBevelExtent(), 4);
    b.SetStandardStyle(lsSingle);
    EXPECT_EQ(b.GetBevelExtent(), 3);

    b.SetMode(bmEdge);
    EXPECT_EQ(b.GetBevelExtent(), 4);
    b.SetBorderSides(TELMFrameSides{});
    // Without sides the edge's own 2 pixels go and the inner border's 2 remain.
    EXPECT_EQ(b.GetBevelExtent(), 2);

    b.SetMode(bmWindows);
    EXPECT_EQ(b.GetBevelExtent(), 4);
    b.SetWindowsBorderByOwner(true);
    EXPECT_EQ(b.GetBevelExtent(), 0);
    Page q(20, 20);
    // The rectangle starts at 1, so an inner rectangle left over from the earlier call would be
    // noticed.
    b.DrawBevel(q.C, TRect{1, 1, 19, 19}, inner, false);
    EXPECT_EQ(inner, (TRect{1, 1, 19, 19}));
    EXPECT_EQ(q.Ink(), TRect{});
    EXPECT_EQ(b.DisplayText(), "{Windows style}");
}

TEST(TELMBevel, ShadowStylesGoTogether) {
    TELMBevel b;
    b.SetStyleOuter(bvShadow);
    EXPECT_EQ(b.GetStyleInner(), bvShadow);
    b.SetWidthOuter(4);
    b.SetWidthInner(2);
    b.SetBorderInnerWidth(1);
    // The near sides take inner 2 + inner border 1 = 3; the far sides add the outer 4 and make 7.
    // Hence a client area from 3 to 20 - 7 = 13.
    EXPECT_EQ(b.GetBevelExtent(), 3);
    EXPECT_EQ(b.GetBevelMaxExtent(), 7);
    EXPECT_EQ(b.GetClientRect(TRect{0, 0, 20, 20}), (TRect{3, 3, 13, 13}));
    Page p(20, 20);
    TRect inner;
    b.DrawBevel(p.C, TRect{0, 0, 20, 20}, inner, false);
    EXPECT_EQ(inner, (TRect{3, 3, 13, 13}));
    // The shadow covers the last 4 columns, 16 to 19, but not the corner square at the top.
    EXPECT_EQ(p.At(18, 10), Sys(clBtnShadow));
    EXPECT_EQ(p.At(18, 1), Sys(clBtnFace));  // corner square in the border colour
    EXPECT_EQ(p.At(0, 5), Sys(clBtnHighlight));
    EXPECT_EQ(p.At(2, 5), Sys(clBtnFace));  // innermost ring

    b.SetStyleOuter(bvRaised);
    // Leaving the shadow style on one side resets the other to none, whichever side is changed.
    EXPECT_EQ(b.GetStyleInner(), bvNone);
    b.SetStyleInner(bvShadow);
    EXPECT_EQ(b.GetStyleOuter(), bvShadow);
    b.SetStyleInner(bvLowered);
    EXPECT_EQ(b.GetStyleOuter(), bvNone);
}

TEST(TELMBevel, CustomPaintingAndTransparency) {
    TELMBevel b;
    b.SetStyleOuter(bvRaised);
    b.SetStyleInner(bvLowered);
    b.SetBorderWidth(2);
    b.SetBorderColor(clYellow);
    b.SetLightColor(clWhite);
    b.SetShadowColor(clGray);
    for (bool transparent : {false, true}) {
        Page p(20, 20);
        TRect inner;
        b.DrawBevel(p.C, TRect{0, 0, 20, 20}, inner, transparent);
        // Outer 1 + border 2 + inner 1 = 4 on each side.
        EXPECT_EQ(inner, (TRect{4, 4, 16, 16}));
        EXPECT_EQ(p.At(0, 8), clWhite);
        EXPECT_EQ(p.At(19, 8), clGray);
        // Fuchsia is the colour of the untouched page, as the check at 4 shows, so a transparent
        // border lets it through.
        EXPECT_EQ(p.At(1, 8), transparent ? clFuchsia : clYellow);
        EXPECT_EQ(p.At(2, 8), transparent ? clFuchsia : clYellow);
        EXPECT_EQ(p.At(3, 8), clGray);  // inner lowered bevel
        // The lowered inner bevel swaps the colours of the raised outer one: dark on the left,
        // light on the right.
        EXPECT_EQ(p.At(16, 8), clWhite);
        EXPECT_EQ(p.At(4, 8), clFuchsia);
    }
    TELMBevel copy;
    copy.Assign(&b);
    EXPECT_EQ(copy.GetBevelExtent(), 4);
    EXPECT_EQ(copy.GetBorderColor(), clYellow);
    EXPECT_EQ(copy.DisplayText(), "{Custom style}");
}

TEST(TELMBevel, EdgeModeOnChosenSides) {
    TELMBevel b;
    b.SetMode(bmEdge);
    b.SetEdgeStyle(etSunken);
    b.SetBorderSides(TELMFrameSides{fsLeft, fsTop});
    for (bool transparent : {false, true}) {
        Page p(20, 20);
        p.C->GetBrush()->SetColor(clAqua);
        TRect inner;
        b.DrawBevel(p.C, TRect{0, 0, 20, 20}, inner, transparent);
        // Only the chosen left and top sides move in by 2; the right and bottom stay at 20.
        EXPECT_EQ(inner, (TRect{2, 2, 20, 20}));
        EXPECT_EQ(p.At(0, 10), Sys(clBtnShadow));
        EXPECT_EQ(p.At(1, 10), Sys(cl3DDkShadow));
        // The 2-pixel band along the right and bottom is cleared with the canvas brush.
        const TColor band = transparent ? clFuchsia : clAqua;
        EXPECT_EQ(p.At(19, 10), band);
        EXPECT_EQ(p.At(18, 10), band);
        EXPECT_EQ(p.At(10, 18), band);
        // One pixel before the band the page is untouched in both passes.
        EXPECT_EQ(p.At(17, 10), clFuchsia);
        EXPECT_EQ(p.At(10, 17), clFuchsia);
    }
}
