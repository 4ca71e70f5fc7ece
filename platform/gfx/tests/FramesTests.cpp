/*
 * Checks the drawing of edges, frame controls and captions, and with them the system colour table,
 * metrics, palettes and regions. The drawing tests paint a control on a bitmap of its usual small
 * size and probe a few telling pixels: outer line, inner line, middle and mark. Expected colours
 * are given as system colour names and resolved through Sys, so the tests follow the colour table
 * instead of fixed values. The region tests need no bitmap and question the combined region
 * directly.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"

namespace {

// GetPixel returns the resolved colour, while names such as clBtnFace stand for table entries, so
// expectations must be resolved before they are compared.
TColor Sys(TColor c) { return TColor(ColorToRGB(c)); }

}  // namespace

TEST(DrawEdge, EachVariantDrawsItsLines) {
    // One edge style with the colours expected on its two nested lines and the rectangle left
    // inside them. Where a style has a single line, the inner colours are clWhite, the untouched
    // bitmap, and the rectangle shrinks by 1 instead of 2.
    struct Case {
        uint32_t Edge, Flags;
        TColor OuterTopLeft, OuterBottomRight, InnerTopLeft, InnerBottomRight;
        TRect Adjusted;
    } cases[] = {
        {EDGE_RAISED, BF_RECT | BF_ADJUST, cl3DLight, cl3DDkShadow, clBtnHighlight, clBtnShadow, {2, 2, 8, 8}},
        {EDGE_SUNKEN, BF_RECT | BF_ADJUST, clBtnShadow, clBtnHighlight, cl3DDkShadow, cl3DLight, {2, 2, 8, 8}},
        {EDGE_RAISED,
         BF_RECT | BF_SOFT | BF_ADJUST,
         clBtnHighlight,
         cl3DDkShadow,
         cl3DLight,
         clBtnShadow,
         {2, 2, 8, 8}},
        {EDGE_ETCHED, BF_RECT | BF_ADJUST, clBtnShadow, clBtnHighlight, clBtnHighlight, clBtnShadow, {2, 2, 8, 8}},
        {BDR_SUNKENOUTER, BF_RECT | BF_ADJUST, clBtnShadow, clBtnHighlight, clWhite, clWhite, {1, 1, 9, 9}},
        {EDGE_RAISED, BF_RECT | BF_FLAT | BF_ADJUST, clBtnShadow, clBtnShadow, clBtnFace, clBtnFace, {2, 2, 8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Edge);
        SCOPED_TRACE(c.Flags);
        TBitmap b(10, 10);
        TCanvas* cv = b.GetCanvas();
        TRect r{0, 0, 10, 10};
        // r is passed by reference: BF_ADJUST makes the call shrink it to the area within the
        // edge, which is compared at the end.
        DrawEdge(cv, r, c.Edge, c.Flags);
        EXPECT_EQ(cv->GetPixel(0, 5), Sys(c.OuterTopLeft));
        EXPECT_EQ(cv->GetPixel(5, 0), Sys(c.OuterTopLeft));
        EXPECT_EQ(cv->GetPixel(9, 5), Sys(c.OuterBottomRight));
        EXPECT_EQ(cv->GetPixel(5, 9), Sys(c.OuterBottomRight));
        EXPECT_EQ(cv->GetPixel(1, 5), Sys(c.InnerTopLeft));
        EXPECT_EQ(cv->GetPixel(8, 5), Sys(c.InnerBottomRight));
        EXPECT_EQ(cv->GetPixel(5, 5), clWhite);  // no BF_MIDDLE
        EXPECT_EQ(r, c.Adjusted);
    }
}

TEST(DrawEdge, OnlyFlaggedSidesAndMiddle) {
    TBitmap b(10, 10);
    TCanvas* cv = b.GetCanvas();
    TRect r{0, 0, 10, 10};
    DrawEdge(cv, r, BDR_RAISEDINNER, BF_BOTTOMRIGHT | BF_MIDDLE | BF_ADJUST);
    // The left side is not flagged, so column 0 belongs to the middle and gets the face colour.
    EXPECT_EQ(cv->GetPixel(0, 5), Sys(clBtnFace));
    EXPECT_EQ(cv->GetPixel(9, 5), Sys(clBtnShadow));
    // Only the flagged sides move: right and bottom go from 10 to 9, left and top stay at 0.
    EXPECT_EQ(r, (TRect{0, 0, 9, 9}));
}

TEST(FrameControls, CheckBoxesCaptionButtonsAndGrip) {
    TBitmap b(13, 13);
    TCanvas* cv = b.GetCanvas();
    DrawFrameControl(cv, TRect{0, 0, 13, 13}, DFC_BUTTON, DFCS_BUTTONCHECK);
    EXPECT_EQ(cv->GetPixel(6, 6), Sys(clWindow));
    EXPECT_EQ(cv->GetPixel(0, 0), Sys(clBtnShadow));
    // Drawn over the previous box without clearing, so the control has to repaint its whole area
    // itself.
    DrawFrameControl(cv, TRect{0, 0, 13, 13}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
    EXPECT_EQ(cv->GetPixel(5, 7), Sys(clWindowText));  // part of the tick
    DrawFrameControl(cv, TRect{0, 0, 13, 13}, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED | DFCS_INACTIVE);
    EXPECT_EQ(cv->GetPixel(5, 7), Sys(clGrayText));
    // (6, 3) lies beside the tick, where the inactive state shows the face colour instead of the
    // window colour.
    EXPECT_EQ(cv->GetPixel(6, 3), Sys(clBtnFace));

    TBitmap caption(18, 16);
    DrawFrameControl(caption.GetCanvas(), TRect{0, 0, 18, 16}, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    // A caption button has a raised edge: the light line at the top left, the dark shadow at the
    // bottom right.
    EXPECT_EQ(caption.GetCanvas()->GetPixel(0, 0), Sys(cl3DLight));
    EXPECT_EQ(caption.GetCanvas()->GetPixel(17, 15), Sys(cl3DDkShadow));
    EXPECT_EQ(caption.GetCanvas()->GetPixel(9, 8), Sys(clBtnText));  // the cross's middle

    TBitmap grip(16, 16);
    DrawFrameControl(grip.GetCanvas(), TRect{0, 0, 16, 16}, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    EXPECT_EQ(grip.GetCanvas()->GetPixel(0, 0), Sys(clBtnFace));
    // The grip consists of shadow and highlight stripes on the face colour; the pixel in the very
    // corner belongs to no stripe.
    EXPECT_EQ(grip.GetCanvas()->GetPixel(15, 14), Sys(clBtnShadow));
    EXPECT_EQ(grip.GetCanvas()->GetPixel(12, 15), Sys(clBtnHighlight));
    EXPECT_EQ(grip.GetCanvas()->GetPixel(15, 15), Sys(clBtnFace));
}

TEST(FrameControls, RadioButtonsAreRoundWithARoundDot) {
    TBitmap b(13, 13);
    TCanvas* cv = b.GetCanvas();
    auto draw = [&](uint32_t state) {
        // Lime occurs in none of the expected control colours, so a pixel left alone is
        // recognisable, and nothing remains from the previous state.
        cv->FillSolid(TRect{0, 0, 13, 13}, clLime);
        DrawFrameControl(cv, TRect{0, 0, 13, 13}, DFC_BUTTON, DFCS_BUTTONRADIO | state);
    };
    draw(0);
    // The corners keep what lies beneath; the ring is sunken: shadows at the top left, lights at the bottom right.
    for (TPoint corner : {TPoint{0, 0}, TPoint{12, 0}, TPoint{0, 12}, TPoint{12, 12}, TPoint{1, 1}})
        EXPECT_EQ(cv->GetPixel(corner.X, corner.Y), clLime) << corner.X << "," << corner.Y;
    EXPECT_EQ(cv->GetPixel(0, 6), Sys(clBtnShadow));
    EXPECT_EQ(cv->GetPixel(6, 0), Sys(clBtnShadow));
    EXPECT_EQ(cv->GetPixel(1, 6), Sys(cl3DDkShadow));
    EXPECT_EQ(cv->GetPixel(12, 6), Sys(clBtnHighlight));
    EXPECT_EQ(cv->GetPixel(6, 12), Sys(clBtnHighlight));
    EXPECT_EQ(cv->GetPixel(11, 6), Sys(cl3DLight));
    EXPECT_EQ(cv->GetPixel(6, 6), Sys(clWindow));

    draw(DFCS_CHECKED);
    EXPECT_EQ(cv->GetPixel(6, 6), Sys(clWindowText));
    EXPECT_EQ(cv->GetPixel(4, 6), Sys(clWindowText));
    EXPECT_EQ(cv->GetPixel(4, 4), Sys(clWindow));  // the dot's corners are cut
    draw(DFCS_CHECKED | DFCS_INACTIVE);
    EXPECT_EQ(cv->GetPixel(6, 6), Sys(clGrayText));
    // The dot starts at column 4, so column 3 shows the field, which takes the face colour when
    // inactive.
    EXPECT_EQ(cv->GetPixel(3, 6), Sys(clBtnFace));
}

TEST(DrawCaption, GradientRunsFromCaptionToGradientColour) {
    TBitmap b(100, 18);
    // The empty title keeps text out of the gradient. The first and last columns, 0 and 99, must
    // hold the two pure colours.
    ASSERT_TRUE(DrawCaption(b.GetCanvas(), TRect{0, 0, 100, 18}, "", DC_ACTIVE | DC_GRADIENT));
    EXPECT_EQ(b.GetCanvas()->GetPixel(0, 9), Sys(clActiveCaption));
    EXPECT_EQ(b.GetCanvas()->GetPixel(99, 9), Sys(clGradientActiveCaption));
    // Without DC_ACTIVE the inactive colour is used, and without DC_GRADIENT it stays the same up
    // to the last column.
    DrawCaption(b.GetCanvas(), TRect{0, 0, 100, 18}, "Title", DC_TEXT);
    EXPECT_EQ(b.GetCanvas()->GetPixel(99, 0), Sys(clInactiveCaption));
    // Looking for some pixel that differs from the background proves that text was drawn without
    // depending on the shapes of the glyphs.
    bool textDrawn = false;
    for (int32_t x = 0; x < 60; ++x)
        for (int32_t y = 0; y < 18; ++y) textDrawn |= b.GetCanvas()->GetPixel(x, y) != Sys(clInactiveCaption);
    EXPECT_TRUE(textDrawn);
}

TEST(SystemColours, TableAndMetrics) {
    // A TColor keeps red in its lowest byte.
    EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
    EXPECT_EQ(ColorToRGB(clBtnFace), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(ColorToRGB(clGradientActiveCaption), GetSysColor(27));
    EXPECT_EQ(ColorToRGB(clGradientInactiveCaption), GetSysColor(28));
    // A palette-relative colour must resolve to the plain RGB value of the same three components.
    EXPECT_EQ(ColorToRGB(TColor(PaletteRGB(1, 2, 3))), RGB(1, 2, 3));
    EXPECT_GT(GetSystemMetrics(SM_CYCAPTION), 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(GetDeviceCaps(ScreenCanvas(), LOGPIXELSY), 96);
    HPALETTE palette = CreatePalette({TPaletteEntry{1, 2, 3, PC_NOCOLLAPSE}});
    EXPECT_EQ(palette->Entries().size(), 1u);
    // Zero means that no palette entries had to be remapped.
    EXPECT_EQ(RealizePalette(), 0u);
    DeletePalette(palette);
}

TEST(Regions, CombineAndTest) {
    HRGN a = CreateRectRgn(0, 0, 10, 10);
    HRGN b = CreateRectRgn(5, 5, 15, 15);
    // CombineRgn overwrites an existing region, so d has to be created first; its empty rectangle
    // is just a start value. The same handle then receives the four results in turn.
    HRGN d = CreateRectRgn(0, 0, 0, 0);
    // Taking the 5x5 overlap out of a leaves an L shape, which no single rectangle can describe,
    // hence COMPLEXREGION.
    EXPECT_EQ(CombineRgn(d, a, b, RGN_DIFF), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(d, 2, 2));
    EXPECT_FALSE(PtInRegion(d, 7, 7));
    // The overlap of the two squares is one rectangle, {5, 5, 10, 10}, hence SIMPLEREGION.
    EXPECT_EQ(CombineRgn(d, a, b, RGN_AND), SIMPLEREGION);
    TRect box;
    GetRgnBox(d, box);
    EXPECT_EQ(box, (TRect{5, 5, 10, 10}));
    EXPECT_EQ(CombineRgn(d, a, b, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(d, 14, 14));
    // XOR keeps what lies in exactly one square: (7, 7) is in both and drops out, (12, 12) is in b
    // alone and stays.
    EXPECT_EQ(CombineRgn(d, a, b, RGN_XOR), COMPLEXREGION);
    EXPECT_FALSE(PtInRegion(d, 7, 7));
    EXPECT_TRUE(PtInRegion(d, 12, 12));
    // Combining does not take over its operands, so the three handles are released here
    // separately.
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(d);
}
