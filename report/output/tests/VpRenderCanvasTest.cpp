/*
 * Checks by pixels that recorded shapes and text land where they should on a bitmap canvas, and
 * that text widths scaled from a single measurement agree with the canvas. The drawing tests place
 * things in inches and probe in pixels, so a probed box follows from a position times the
 * resolution, with some slack for edges and rounding. The width test compares font handlers by
 * address, to see which fonts share one, and by the widths they give.
 */
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "report/output/VpRenderCanvas.h"
#include "testing/report/VpTestSupport.h"

namespace {

// Share of the pixels of a box whose colour satisfies `match`.
template <class F>
double Share(TBitmap& page, int x1, int y1, int x2, int y2, F match) {
    int hits = 0, total = 0;
    for (int y = y1; y < y2; ++y) {
        for (int x = x1; x < x2; ++x) {
            ++total;
            if (match(page.PixelAt(x, y) & 0xFFFFFF)) ++hits;
        }
    }
    // The cast keeps the fraction that integer division would drop. The box must hold at least one
    // pixel: 0/0 gives NaN, which fails the comparisons.
    return double(hits) / total;
}

// All three channels must be low, so the pure red, green and blue shapes do not count as dark.
bool Dark(uint32_t rgb) { return ((rgb >> 16) & 0xFF) < 100 && ((rgb >> 8) & 0xFF) < 100 && (rgb & 0xFF) < 100; }

TEST(VpRenderCanvas, RecordedPageIsDrawnWhereItBelongs) {
    TRecorder r;
    TVrVPSWriter& w = *r.Writer;
    TBitmap picture(10, 10);
    picture.GetCanvas()->FillSolid(TRect{0, 0, 10, 10}, clBlue);
    w.Start();
    w.SetFont("Arial", 28);
    w.SetBold(true);
    w.PrintXY(1, 1.5, "Kelbor");
    w.SetPen(clBlack, psSolid, 2, pmCopy);
    w.MoveTo(1, 3);
    w.LineTo(7, 3);
    w.SetBrush(clRed, bsSolid, nullptr);
    w.Rectangle(1, 4, 3, 5);
    w.SetBrush(clLime, bsSolid, nullptr);
    w.Ellipse(1, 6, 3, 8);
    w.PrintBitmapRect(5, 4, 6, 5, &picture);
    w.Finish();

    // 8.5 x 11 inches at 40 pixels per inch.
    TBitmap page(340, 440);
    page.GetCanvas()->FillSolid(TRect{0, 0, 340, 440}, clWhite);
    TVrRenderCanvas render(nullptr);
    render.SetCanvas(page.GetCanvas());
    render.SetResolution(40, 40);
    // Recording leaves the stream at its end, so it is rewound before reading.
    r.Stream.SetPosition(0);
    render.Render(&r.Stream);
    page.SaveToPNGFile(::testing::TempDir() + "vp_canvas_page.png");

    // Text: a bold 28-point word from x = 1 inch on the baseline at 1.5 inches, about 1.3 inches
    // wide at the page's own resolution.
    EXPECT_GT(Share(page, 40, 48, 92, 60, Dark), 0.15);
    EXPECT_EQ(Share(page, 96, 30, 200, 62, Dark), 0.0);
    // The baseline is row 60 and no letter of the word descends below it.
    EXPECT_EQ(Share(page, 40, 62, 160, 70, Dark), 0.0);
    EXPECT_EQ(Share(page, 0, 0, 38, 440, Dark), 0.0);
    // The line at 3 inches from 1 to 7 inches.
    EXPECT_GT(Share(page, 45, 120, 275, 121, Dark), 0.95);
    // The red rectangle, the green ellipse and the blue bitmap.
    EXPECT_GT(Share(page, 45, 165, 115, 195, [](uint32_t c) { return c == 0xFF0000; }), 0.95);
    // The ellipse spans columns 40 to 120 and rows 240 to 320; a small square around its centre
    // (80, 280) stays clear of the curve.
    EXPECT_GT(Share(page, 70, 270, 90, 290, [](uint32_t c) { return c == 0x00FF00; }), 0.95);
    // The 10-pixel picture is stretched to one inch, columns 200 to 240. PixelAt gives red in the
    // high byte, so blue reads as 0x0000FF.
    EXPECT_GT(Share(page, 202, 162, 238, 198, [](uint32_t c) { return c == 0x0000FF; }), 0.95);
    EXPECT_EQ(Share(page, 300, 300, 340, 440, [](uint32_t c) { return c != 0xFFFFFF; }), 0.0);
}

TEST(VpRenderCanvas, OutlineModeSetsTheInsetOfAThickPen) {
    TVrRenderCanvas render(nullptr);
    TBitmap page(100, 100);
    render.SetCanvas(page.GetCanvas());
    render.SetResolution(100, 100);
    page.GetCanvas()->GetPen()->SetWidth(3);
    render.OutlineMode = 0;
    page.GetCanvas()->FillSolid(TRect{0, 0, 100, 100}, clWhite);
    // With no fill, ink found at the edge can only come from the pen.
    page.GetCanvas()->GetBrush()->SetStyle(bsClear);
    render.Rectangle(0.2, 0.2, 0.8, 0.8);
    // The left edge at 0.2 inch is column 20. A 3-pixel pen centred on it would also ink column
    // 19; in mode 0 the stroke begins at 20.
    EXPECT_EQ(page.PixelAt(19, 50) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NE(page.PixelAt(20, 50) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace

#include "report/output/VpFontHandler.h"

namespace {

TEST(VpFontHandler, WidthsScaleFromOneMeasurement) {
    std::array<int32_t, 256> widths{};
    widths['a'] = 1200;
    // At 12 points and 300 dpi the font is 12 * 300 / 72 = 50 pixels high, so the sum 3 * 1200
    // scales to 3600 * 50 / 600 = 300.
    const TVPTrueTypeFontHandler table(widths);
    // 3600 summed 600-pixel widths at 12 points and 300 dpi.
    EXPECT_EQ(table.TextWidth("aaa", 300, 12), 300);
    EXPECT_EQ(table.TextWidth("", 300, 12), 0);

    TFont regular;
    regular.SetName("Arial");
    regular.SetPixelsPerInch(300);
    regular.SetSize(12);
    TFont bold;
    bold.Assign(regular);
    bold.SetStyle(TFontStyles{fsBold});
    EXPECT_NE(TVPFontManager::FontKey(regular), TVPFontManager::FontKey(bold));
    // Style is part of the key, so bold gets a handler of its own, while asking again for the same
    // font returns the same object.
    EXPECT_NE(&TVPFontManager::Instance().GetHandler(regular), &TVPFontManager::Instance().GetHandler(bold));
    EXPECT_EQ(&TVPFontManager::Instance().GetHandler(regular), &TVPFontManager::Instance().GetHandler(regular));
    EXPECT_GT(FontTextWidth(regular, "WWW"), FontTextWidth(regular, "iii"));

    TFont fixed;
    fixed.SetName("Courier New");
    fixed.SetPixelsPerInch(300);
    fixed.SetSize(12);
    EXPECT_EQ(FontTextWidth(fixed, "iii"), FontTextWidth(fixed, "WWW"));
    // Close to what the canvas measures at the same size.
    TBitmap scratch(10, 10);
    TFont* canvasFont = scratch.GetCanvas()->GetFont();
    canvasFont->Assign(regular);
    const int32_t canvasWidth = scratch.GetCanvas()->TextWidth("Kelbor planner");
    // Both sides use the canvas's own font. The tolerance of 5 % plus 2 pixels allows for rounding
    // at the small size, which widths scaled from a large measurement do not share.
    EXPECT_NEAR(FontTextWidth(*canvasFont, "Kelbor planner"), canvasWidth, canvasWidth * 0.05 + 2);
}

}  // namespace
