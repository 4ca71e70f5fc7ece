/*
 * Drives TCanvas and the GDI-style functions beside it, and judges the outcome by reading pixels
 * back. The tests draw with known colours on small bitmaps, then compare single pixels or the
 * bounding box of whatever is no longer white, so a shape that is one pixel off fails. Page
 * supplies the white surface, pen and brush for much of this; where a second setting is compared,
 * a fresh Page keeps the first drawing out of the measurement. MulDiv is checked at the end with
 * plain numbers and no canvas.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Gdi.h"
#include "testing/gfx/ReferencePage.h"

namespace {

// A white bitmap with a black 1-pixel pen and a red brush.
struct Page {
    // Declared before C because members are initialised in declaration order and C is fetched from
    // this bitmap.
    TBitmap Bitmap;
    TCanvas* C;
    explicit Page(int32_t w = 40, int32_t h = 40) : Bitmap(w, h), C(Bitmap.GetCanvas()) {
        C->FillSolid(TRect{0, 0, w, h}, clWhite);
        C->GetPen()->SetColor(clBlack);
        C->GetBrush()->SetColor(clRed);
    }
    // Reads through the canvas, so the coordinates are relative to its current origin, not to the
    // bitmap's corner.
    TColor At(int32_t x, int32_t y) const { return C->GetPixel(x, y); }
    // Bounding box of every pixel that is not white.
    TRect Ink() const {
        // The box starts inside out, so the first inked pixel replaces all four sides. A page
        // without ink returns it unchanged, and the tests for blank pages compare with these
        // extremes.
        TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int32_t y = 0; y < Bitmap.GetHeight(); ++y)
            for (int32_t x = 0; x < Bitmap.GetWidth(); ++x)
                if (At(x, y) != clWhite) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    // Right and bottom are exclusive, as in the rectangles passed to the canvas:
                    // one inked pixel at (3, 4) gives {3, 4, 4, 5}.
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box;
    }
};

}  // namespace

TEST(Canvas, RectangleCoversLeftTopButNotRightBottom) {
    Page p;
    p.C->Rectangle(2, 3, 10, 8);
    EXPECT_EQ(p.At(2, 3), clBlack);
    EXPECT_EQ(p.At(9, 7), clBlack);
    EXPECT_EQ(p.At(5, 5), clRed);
    EXPECT_EQ(p.At(10, 7), clWhite);
    EXPECT_EQ(p.At(9, 8), clWhite);
    EXPECT_EQ(p.Ink(), (TRect{2, 3, 10, 8}));

    // Without a pen the filled box is one pixel smaller on the right and bottom.
    Page q;
    q.C->GetPen()->SetStyle(psClear);
    q.C->Rectangle(2, 3, 10, 8);
    EXPECT_EQ(q.Ink(), (TRect{2, 3, 9, 7}));
    EXPECT_EQ(q.At(2, 3), clRed);
}

TEST(Canvas, WidePenIsCentredAndInsideFrameStaysInside) {
    Page centred;
    centred.C->GetPen()->SetWidth(3);
    centred.C->Rectangle(5, 5, 15, 15);
    // The outline runs along columns 5 and 14, since 15 is exclusive. A pen of width 3 adds one
    // pixel on both sides, covering 4 to 6 and 13 to 15, so the ink ends before 16 and the fill
    // starts at 7.
    EXPECT_EQ(centred.Ink(), (TRect{4, 4, 16, 16}));
    EXPECT_EQ(centred.At(6, 6), clBlack);
    EXPECT_EQ(centred.At(7, 7), clRed);

    Page inside;
    inside.C->GetPen()->SetWidth(3);
    inside.C->GetPen()->SetStyle(psInsideFrame);
    inside.C->Rectangle(5, 5, 15, 15);
    // With psInsideFrame the whole width goes inwards: columns 5 to 7 are pen, the fill starts at
    // 8, and the ink equals the given rectangle.
    EXPECT_EQ(inside.Ink(), (TRect{5, 5, 15, 15}));
    EXPECT_EQ(inside.At(7, 7), clBlack);
    EXPECT_EQ(inside.At(8, 8), clRed);
}

TEST(Canvas, LinesLeaveOutTheirLastPoint) {
    Page p;
    p.C->MoveTo(1, 1);
    p.C->LineTo(6, 1);
    EXPECT_EQ(p.At(5, 1), clBlack);
    EXPECT_EQ(p.At(6, 1), clWhite);
    p.C->MoveTo(1, 5);
    p.C->LineTo(5, 9);
    EXPECT_EQ(p.At(1, 5), clBlack);
    EXPECT_EQ(p.At(4, 8), clBlack);
    EXPECT_EQ(p.At(5, 9), clWhite);
    // The pen position moves to the end point although that pixel is not drawn, so a following
    // LineTo starts there and fills it in.
    EXPECT_EQ(p.C->GetPenPos(), (TPoint{5, 9}));
}

TEST(Canvas, EllipseStaysWithinItsBox) {
    Page p;
    p.C->Ellipse(4, 6, 24, 18);
    EXPECT_EQ(p.Ink(), (TRect{4, 6, 24, 18}));
    EXPECT_EQ(p.At(14, 12), clRed);
    EXPECT_EQ(p.At(4, 6), clWhite);  // the corner is outside the ellipse
}

TEST(Canvas, FillAndFrameRectAreExclusive) {
    Page p;
    p.C->FillRect(TRect{3, 3, 7, 6});
    EXPECT_EQ(p.Ink(), (TRect{3, 3, 7, 6}));
    Page q;
    q.C->GetBrush()->SetColor(clBlue);
    // The frame takes its colour from the brush, not the pen: the pen is still black here, yet the
    // edge must be blue.
    q.C->FrameRect(TRect{3, 3, 9, 9});
    EXPECT_EQ(q.Ink(), (TRect{3, 3, 9, 9}));
    EXPECT_EQ(q.At(8, 8), clBlue);
    EXPECT_EQ(q.At(5, 5), clWhite);
}

TEST(Canvas, ClippingHolds) {
    Page p;
    p.C->IntersectClipRect(TRect{5, 5, 10, 10});
    p.C->FillRect(TRect{0, 0, 40, 40});
    // The text starts outside the clip and runs across it, so glyph pixels must be clipped just as
    // the fill is.
    p.C->TextOut(0, 0, "WWWWWWWW");
    EXPECT_EQ(p.Ink(), (TRect{5, 5, 10, 10}));
    EXPECT_EQ(p.C->GetClipRect(), (TRect{5, 5, 10, 10}));

    // A region with a hole: the hole stays white.
    Page q;
    TRegion outer(TRect{0, 0, 20, 20});
    q.C->SelectClipRgn(&outer);
    q.C->ExcludeClipRect(TRect{5, 5, 10, 10});
    q.C->FillRect(TRect{0, 0, 40, 40});
    EXPECT_EQ(q.At(4, 4), clRed);
    EXPECT_EQ(q.At(7, 7), clWhite);
    EXPECT_EQ(q.At(20, 20), clWhite);
    // A null region removes the clipping, so (30, 30), outside the earlier region, can be painted
    // again.
    q.C->SelectClipRgn(nullptr);
    q.C->FillRect(TRect{30, 30, 31, 31});
    EXPECT_EQ(q.At(30, 30), clRed);
}

TEST(Canvas, OriginMovesDrawingAndClipping) {
    Page p;
    p.C->MoveOrigin(10, 10);
    p.C->FillRect(TRect{0, 0, 2, 2});
    EXPECT_EQ(p.C->GetPixel(0, 0), clRed);
    // The origin goes back to zero before Ink(), which numbers pixels from the canvas origin; with
    // the shift in place the box would not be in bitmap coordinates.
    p.C->SetOrigin(TPoint{0, 0});
    EXPECT_EQ(p.Ink(), (TRect{10, 10, 12, 12}));
}

TEST(Canvas, EachRasterOperationGivesItsResult) {
    // The high bytes C3, 5A and 33 alone contain all eight combinations of source, destination and
    // pattern bits, so two operations with different truth tables cannot give the same colour.
    // Keep that property when changing the values.
    const TColorRef s = 0x00C3A50F, d = 0x005A3CF0, pat = 0x0033CC99;
    struct Case {
        uint32_t Rop;
        TColorRef Expected;
    };
    // The expected values are the bitwise formulas themselves. SRCAND, for example, gives 0xC3A50F
    // & 0x5A3CF0 = 0x422400.
    const Case cases[] = {
        {SRCCOPY, s},         {SRCAND, s & d},  {SRCPAINT, s | d},        {SRCINVERT, s ^ d},
        {SRCERASE, s & ~d},   {NOTSRCCOPY, ~s}, {NOTSRCERASE, ~(s | d)},  {MERGECOPY, pat & s},
        {MERGEPAINT, ~s | d}, {PATCOPY, pat},   {PATPAINT, pat | ~s | d}, {PATINVERT, pat ^ d},
        {DSTINVERT, ~d},      {BLACKNESS, 0},   {WHITENESS, 0xFFFFFF},    {ROP_PSDPxax, (s & pat) | (~s & d)},
    };
    TBitmap source(2, 2);
    source.GetCanvas()->FillSolid(TRect{0, 0, 2, 2}, TColor(s));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Rop);
        // Many operations read the destination, so a new page filled with d is needed for each
        // case.
        Page p(4, 4);
        p.C->FillSolid(TRect{0, 0, 4, 4}, TColor(d));
        p.C->GetBrush()->SetColor(TColor(pat));
        p.C->BitBlt(1, 1, 2, 2, source.GetCanvas(), 0, 0, c.Rop);
        // The ~ in some formulas also sets the top byte, which is no part of the colour; the mask
        // drops it.
        EXPECT_EQ(p.At(1, 1), TColor(c.Expected & 0xFFFFFF));
        EXPECT_EQ(p.At(2, 2), TColor(c.Expected & 0xFFFFFF));
        // The 2x2 transfer starts at (1, 1), so these two corners lie just outside it and must
        // keep d.
        EXPECT_EQ(p.At(0, 0), TColor(d));
        EXPECT_EQ(p.At(3, 3), TColor(d));
    }
}

TEST(Canvas, MonochromeBitmapsFollowTextAndBackgroundColours) {
    TBitmap mono(4, 1);
    for (int32_t x = 0; x < 4; ++x) mono.GetCanvas()->SetPixel(x, 0, x % 2 ? clWhite : clBlack);
    mono.SetMonochrome(true);
    Page p(4, 1);
    // The two colours come from the canvas drawn on: black source pixels take its text colour,
    // white ones its background colour.
    p.C->SetTextColor(ColorToRGB(clRed));
    p.C->SetBkColor(ColorToRGB(clBlue));
    p.C->BitBlt(0, 0, 4, 1, mono.GetCanvas(), 0, 0, SRCCOPY);
    EXPECT_EQ(p.At(0, 0), clRed);
    EXPECT_EQ(p.At(1, 0), clBlue);

    // Colour to monochrome: the source's background colour becomes white, the rest black.
    TBitmap colour(3, 1);
    colour.GetCanvas()->SetPixel(0, 0, clGreen);
    colour.GetCanvas()->SetPixel(1, 0, clRed);
    colour.GetCanvas()->SetPixel(2, 0, clGreen);
    colour.GetCanvas()->SetBkColor(ColorToRGB(clGreen));
    TBitmap target(3, 1);
    target.SetMonochrome(true);
    target.GetCanvas()->BitBlt(0, 0, 3, 1, colour.GetCanvas(), 0, 0, SRCCOPY);
    EXPECT_EQ(target.GetCanvas()->GetPixel(0, 0), clWhite);
    EXPECT_EQ(target.GetCanvas()->GetPixel(1, 0), clBlack);
}

TEST(Canvas, MaskAndTransparentDraw) {
    TBitmap glyph(3, 3);
    glyph.GetCanvas()->FillSolid(TRect{0, 0, 3, 3}, clFuchsia);
    glyph.GetCanvas()->SetPixel(1, 1, clNavy);
    EXPECT_EQ(glyph.GetTransparentColor(), clFuchsia);  // the bottom-left pixel
    glyph.SetTransparent(true);
    Page p(5, 5);
    p.C->FillSolid(TRect{0, 0, 5, 5}, clYellow);
    p.C->Draw(1, 1, &glyph);
    EXPECT_EQ(p.At(1, 1), clYellow);
    EXPECT_EQ(p.At(2, 2), clNavy);

    TBitmap mask;
    mask.Assign(glyph);
    // Mask converts the bitmap in place: pixels of the given colour turn white, the others black,
    // and the result is monochrome.
    mask.Mask(clFuchsia);
    EXPECT_TRUE(mask.GetMonochrome());
    EXPECT_EQ(mask.GetCanvas()->GetPixel(0, 0), clWhite);
    EXPECT_EQ(mask.GetCanvas()->GetPixel(1, 1), clBlack);
}

TEST(Canvas, BrushCopyReplacesOneColourByTheBrush) {
    TBitmap glyph(2, 1);
    glyph.GetCanvas()->SetPixel(0, 0, clOlive);
    glyph.GetCanvas()->SetPixel(1, 0, clNavy);
    Page p(2, 1);
    p.C->GetBrush()->SetColor(clLime);
    p.C->BrushCopy(TRect{0, 0, 2, 1}, &glyph, TRect{0, 0, 2, 1}, clOlive);
    EXPECT_EQ(p.At(0, 0), clLime);
    EXPECT_EQ(p.At(1, 0), clNavy);
}

TEST(Canvas, FocusRectIsDottedAndUndoneBySecondCall) {
    Page p(10, 10);
    p.C->DrawFocusRect(TRect{1, 1, 9, 9});
    EXPECT_EQ(p.At(1, 1), clBlack);
    EXPECT_EQ(p.At(2, 1), clWhite);
    EXPECT_EQ(p.At(3, 1), clBlack);
    EXPECT_EQ(p.At(5, 5), clWhite);
    // Drawing the same rectangle again must restore the page, so the dots have to invert what lies
    // beneath and fall on the same pixels both times.
    p.C->DrawFocusRect(TRect{1, 1, 9, 9});
    EXPECT_EQ(p.Ink().Left, INT32_MAX);
}

TEST(Canvas, HatchAndPatternBrushes) {
    Page p(16, 16);
    p.C->GetBrush()->SetColor(clBlack);
    p.C->GetBrush()->SetStyle(bsCross);
    p.C->SetBkMode(TRANSPARENT);
    p.C->FillRect(TRect{0, 0, 16, 16});
    EXPECT_EQ(p.At(0, 3), clBlack);
    EXPECT_EQ(p.At(3, 0), clBlack);
    // As (3, 3) is white, neither row 3 nor column 3 carries a line; the black pixels above
    // therefore prove lines along column 0 and row 0.
    EXPECT_EQ(p.At(3, 3), clWhite);

    TBitmap pattern(2, 2);
    pattern.GetCanvas()->FillSolid(TRect{0, 0, 2, 2}, clBlue);
    pattern.GetCanvas()->SetPixel(1, 1, clGreen);
    Page q(6, 6);
    q.C->GetBrush()->SetBitmap(&pattern);
    q.C->FillRect(TRect{0, 0, 6, 6});
    // The 2x2 pattern repeats from the origin: (2, 2) maps to pattern pixel (0, 0), and (3, 3) to
    // (1, 1).
    EXPECT_EQ(q.At(2, 2), clBlue);
    EXPECT_EQ(q.At(3, 3), clGreen);
}

TEST(Canvas, FloodFillStopsAtOtherColours) {
    Page p(10, 10);
    p.C->GetBrush()->SetStyle(bsClear);
    p.C->Rectangle(2, 2, 8, 8);
    // No style is set again after bsClear, so setting the colour alone must make the brush solid
    // for the flood fill.
    p.C->GetBrush()->SetColor(clLime);
    // fsSurface spreads over pixels of the given colour, here white, and stops at the black frame,
    // leaving the white outside it untouched.
    p.C->FloodFill(4, 4, clWhite, fsSurface);
    EXPECT_EQ(p.At(4, 4), clLime);
    EXPECT_EQ(p.At(3, 6), clLime);
    EXPECT_EQ(p.At(2, 2), clBlack);
    EXPECT_EQ(p.At(0, 0), clWhite);
}

TEST(Canvas, StretchDIBitsDrawsAOneBitDib) {
    TBitmapInfo info;
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 2;  // bottom-up: the first row of bits is the bottom row
    info.bmiHeader.biBitCount = 1;
    // Palette entries hold red in the high byte, the reverse of TColor, so 0xFF0000 must come out
    // as clRed.
    info.bmiColors = {0x000000, 0xFF0000};
    // Rows are padded to four bytes. 0x80 is binary 10, giving red then black for the bottom row;
    // 0x40 is 01, giving black then red for the top row.
    const uint8_t bits[8] = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    Page p(4, 4);
    // The result counts source scan lines, 2, not the 4 rows painted.
    EXPECT_EQ(StretchDIBits(p.C, 0, 0, 4, 4, 0, 0, 2, 2, bits, sizeof bits, info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(p.At(0, 0), clBlack);
    EXPECT_EQ(p.At(3, 0), clRed);
    EXPECT_EQ(p.At(0, 3), clRed);
    // Too few bits for the header: nothing is drawn.
    EXPECT_EQ(StretchDIBits(p.C, 0, 0, 4, 4, 0, 0, 2, 2, bits, 4, info, DIB_RGB_COLORS, SRCCOPY), 0);
}

TEST(Canvas, ReferencePageRendersToPng) {
    TBitmap page(400, 300);
    page.GetCanvas()->FillSolid(TRect{0, 0, 400, 300}, clWhite);
    // The positions checked below depend on the default layout, so a change to it or to the
    // drawing must be followed here.
    DrawReferencePage(page.GetCanvas(), TReferenceLayout{});
    EXPECT_EQ(page.GetCanvas()->GetPixel(70, 80), clRed);
    EXPECT_EQ(page.GetCanvas()->GetPixel(200, 80), clBlue);
    EXPECT_EQ(page.GetCanvas()->GetPixel(20, 50), clBlack);
    EXPECT_EQ(page.GetCanvas()->GetPixel(250, 200), clGreen);
    EXPECT_EQ(page.GetCanvas()->GetPixel(150, 220), clMaroon);
    EXPECT_EQ(page.GetCanvas()->GetPixel(155, 220), clYellow);
    // An image is written only when the variable names a directory; the checks do not depend on
    // it.
    if (const char* dir = std::getenv("KELBOR_GFX_DUMP")) page.SaveToPNGFile(AnsiString(dir) + "/reference.png");
}

TEST(Canvas, StretchModesCombineShrunkPixels) {
    TBitmap source(2, 1);
    source.GetCanvas()->SetPixel(0, 0, clBlack);
    source.GetCanvas()->SetPixel(1, 0, clWhite);
    // One black and one white pixel shrink into one: the first mode ANDs them, the second ORs
    // them, the third keeps one and drops the other, and HALFTONE averages them, 127.5 becoming
    // 128.
    const struct {
        int Mode;
        TColor Expected;
    } cases[] = {{BLACKONWHITE, clBlack},
                 {WHITEONBLACK, clWhite},
                 {COLORONCOLOR, clBlack},
                 {HALFTONE, TColor(RGB(128, 128, 128))}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mode);
        Page p(1, 1);
        p.C->SetStretchBltMode(c.Mode);
        p.C->StretchBlt(0, 0, 1, 1, source.GetCanvas(), 0, 0, 2, 1, SRCCOPY);
        EXPECT_EQ(p.At(0, 0), c.Expected);
    }
}

TEST(Canvas, EscapementTurnsTextCounterClockwise) {
    Page p(100, 100);
    p.C->GetFont()->SetName("Arial");
    p.C->GetFont()->SetHeight(-16);
    p.C->GetFont()->SetColor(clBlack);
    // Orientation counts tenths of a degree, so 900 is a quarter turn.
    p.C->GetFont()->SetOrientation(900);
    p.C->SetBkMode(TRANSPARENT);
    // With baseline alignment, (50, 90) lies on the baseline, which the limits below rely on.
    p.C->SetTextAlign(TA_BASELINE | TA_LEFT);
    p.C->TextOut(50, 90, "Upwards");
    const TRect ink = p.Ink();
    TTextMetric tm;
    p.C->GetTextMetrics(tm);
    // The text runs up from (50, 90): ascents lie left of the baseline column, descents right.
    EXPECT_GT(ink.Height(), 3 * ink.Width());
    EXPECT_LE(ink.Bottom, 91);
    EXPECT_LE(ink.Right, 50 + tm.tmDescent);
    EXPECT_LT(ink.Left, 50 - 8);
}

TEST(Canvas, FarAwayLineEndsAreCutToTheSurface) {
    // A vertical and a diagonal line whose ends lie millions of pixels away still draw the
    // visible pixels, and lines wholly outside or at the coordinate extremes draw nothing.
    Page p(20, 20);
    p.C->MoveTo(5, 0);
    p.C->LineTo(5, 33554433);
    for (int32_t y = 0; y < 20; ++y) EXPECT_EQ(p.At(5, y), clBlack) << y;
    p.C->MoveTo(-10000000, -10000000);
    p.C->LineTo(10000000, 10000000);
    EXPECT_EQ(p.At(12, 12), clBlack);
    // Cutting the far ends must not shift the line off x = y, so the neighbour stays white.
    EXPECT_EQ(p.At(12, 13), clWhite);

    Page q(20, 20);
    q.C->MoveTo(INT32_MIN, 100);
    // The distance between these ends is 4294967295, more than int32_t holds, so they cannot be
    // subtracted in 32 bits.
    q.C->LineTo(INT32_MAX, 100);
    q.C->MoveTo(INT32_MIN, INT32_MIN);
    q.C->LineTo(INT32_MIN, INT32_MAX);
    EXPECT_EQ(q.Ink(), (TRect{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}));
}

TEST(MulDiv, RoundsHalfAwayFromZeroAndRefusesAZeroDivisor) {
    struct Case {
        int32_t n, num, den, want;
    } cases[] = {{1, 10, 4, 3},
                 {-1, 10, 4, -3},
                 {1, 10, 3, 3},
                 {2, 10, 3, 7},
                 {5, -3, 2, -8},
                 {7, 1, -2, -4},
                 {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
                 {0x7FFFFFFF, 2, 1, -1},
                 {3, 4, 0, -1}};
    // 10/4 = 2.5 gives 3 and -7.5 gives -8. 0x7FFFFFFF * 2 / 2 needs a 64-bit product; a quotient
    // too large for 32 bits or a zero divisor gives -1, which a valid division can also return.
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.n, c.num, c.den), c.want) << c.n << "*" << c.num << "/" << c.den;
}
