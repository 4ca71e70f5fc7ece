// The drawing unit's bitmap procedures by pixels: placement, stretching, tiling, transparency by
// colour, mask and brush copy, clipping, and the disabled and flat glyph looks.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMProcs.h"
#include "ui/foundation/tests/ELMGraphTestPage.h"

using elmtest::Page;

namespace {

// A w x h bitmap in green with a red pixel at its top-left and a blue one at its bottom-right.
struct Marked {
    TBitmap B;
    Marked(int32_t w, int32_t h) : B(w, h) {
        B.GetCanvas()->FillSolid(TRect{0, 0, w, h}, clGreen);
        B.GetCanvas()->SetPixel(0, 0, clRed);
        B.GetCanvas()->SetPixel(w - 1, h - 1, clBlue);
    }
};

TRect Draw(Page& p, TBitmap& b, const TRect& dest, uint16_t flags, TColor transparent = clNone) {
    TRect drawn{1, 1, 2, 2};
    ELMDrawBitmapExt(p.C, dest, &b, flags, transparent, drawn);
    return drawn;
}

}  // namespace

TEST(ELMGraphBitmap, PlacementByFlags) {
    struct Case {
        const char* name;
        int32_t sw, sh;
        TRect dest;
        uint16_t flags;
        TRect box;
    } cases[] = {
        // Unscaled at the top-left, not cut at a smaller destination.
        {"default", 16, 16, {5, 5, 10, 10}, 0, {5, 5, 21, 21}},
        {"centre", 16, 16, {0, 0, 40, 30}, ELMDrawCenter, {12, 7, 28, 23}},
        {"centre in smaller", 16, 16, {10, 10, 15, 15}, ELMDrawCenter, {5, 5, 21, 21}},
        {"stretch", 4, 2, {2, 3, 22, 13}, ELMDrawStretch, {2, 3, 22, 13}},
        {"keep width", 4, 2, {0, 0, 20, 30}, ELMDrawStretch | ELMDrawKeepWidth, {0, 0, 20, 10}},
        {"keep height", 4, 2, {0, 0, 30, 10}, ELMDrawStretch | ELMDrawKeepHeight, {0, 0, 20, 10}},
        {"keep aspect", 4, 2, {1, 1, 31, 31}, ELMDrawStretch | ELMDrawKeepAspect, {1, 1, 31, 16}},
        {"mask flag alone copies", 6, 6, {3, 3, 30, 30}, ELMDrawMasked, {3, 3, 9, 9}},
    };
    for (const Case& c : cases) {
        Page p(40, 40);
        Marked m(c.sw, c.sh);
        EXPECT_EQ(Draw(p, m.B, c.dest, c.flags), c.box) << c.name;
        EXPECT_EQ(p.Ink(), c.box) << c.name;
        EXPECT_EQ(p.At(c.box.Left, c.box.Top), clRed) << c.name;
        EXPECT_EQ(p.At(c.box.Right - 1, c.box.Bottom - 1), clBlue) << c.name;
    }
}

TEST(ELMGraphBitmap, TilesCoverTheRectangleUncut) {
    Page p(70, 60);
    Marked m(16, 16);
    EXPECT_EQ(Draw(p, m.B, TRect{0, 0, 40, 20}, ELMDrawTile), (TRect{0, 0, 40, 20}));
    // 4 x 3 tiles at x 0, 16, 32, 48 and y 0, 16, 32.
    EXPECT_EQ(p.Ink(), (TRect{0, 0, 64, 48}));
    for (int32_t x : {0, 16, 32, 48})
        for (int32_t y : {0, 16, 32}) {
            EXPECT_EQ(p.At(x, y), clRed) << x << "," << y;
            EXPECT_EQ(p.At(x + 15, y + 15), clBlue) << x << "," << y;
        }
}

TEST(ELMGraphBitmap, EmptySourceDrawsNothing) {
    for (uint16_t flags : {uint16_t(0), ELMDrawCenter, uint16_t(ELMDrawStretch | ELMDrawKeepWidth),
                           uint16_t(ELMDrawStretch | ELMDrawKeepHeight), uint16_t(ELMDrawStretch | ELMDrawKeepAspect),
                           ELMDrawTile, ELMDrawTransparent}) {
        Page p(20, 20);
        TBitmap empty;
        EXPECT_EQ(Draw(p, empty, TRect{0, 0, 20, 20}, flags), TRect{}) << flags;
        EXPECT_EQ(p.Ink(), TRect{}) << flags;
    }
    TRect fit{9, 9, 9, 9};
    ELMFitRect(TRect{0, 0, 0, 5}, TRect{2, 3, 30, 30}, fit);
    EXPECT_TRUE(IsRectEmpty(fit));
    // An empty destination draws nothing either.
    Page p(20, 20);
    Marked m(4, 4);
    EXPECT_EQ(Draw(p, m.B, TRect{5, 5, 5, 9}, 0), TRect{});
    EXPECT_EQ(p.Ink(), TRect{});
}

TEST(ELMGraphBitmap, TransparencyByColourMaskAndBrushCopy) {
    // A green bitmap with a red 2 x 2 block at (1, 1).
    TBitmap b(4, 4);
    b.GetCanvas()->FillSolid(TRect{0, 0, 4, 4}, clGreen);
    b.GetCanvas()->FillSolid(TRect{1, 1, 3, 3}, clRed);
    {
        Page p(10, 10);
        Draw(p, b, TRect{2, 2, 10, 10}, ELMDrawTransparent, clGreen);
        EXPECT_EQ(p.Ink(), (TRect{3, 3, 5, 5}));
        EXPECT_EQ(p.At(3, 3), clRed);
    }
    {
        // The transparent colour may be a system colour.
        SetSysColor(COLOR_INFOBK, ColorToRGB(clGreen));
        Page p(10, 10);
        Draw(p, b, TRect{0, 0, 10, 10}, ELMDrawTransparent, clInfoBk);
        EXPECT_EQ(p.Ink(), (TRect{1, 1, 3, 3}));
        SetSysColor(COLOR_INFOBK, RGB(255, 255, 225));
    }
    {
        // Brush copy: the bitmap's own transparent colour (bottom-left pixel) becomes the given colour.
        Page p(10, 10);
        Draw(p, b, TRect{0, 0, 10, 10}, ELMDrawBrushCopy, clYellow);
        EXPECT_EQ(p.At(0, 0), clYellow);
        EXPECT_EQ(p.At(1, 1), clRed);
        EXPECT_EQ(p.At(4, 4), clFuchsia);
    }
    {
        // A mask (white = see-through) given to the core painter; the image's masked pixels are black.
        TBitmap mask, image;
        ELMSplitBitmapMask(&b, &mask, &image, clGreen);
        EXPECT_EQ(image.GetCanvas()->GetPixel(0, 0), clBlack);
        EXPECT_EQ(image.GetCanvas()->GetPixel(1, 1), clRed);
        EXPECT_EQ(mask.GetCanvas()->GetPixel(0, 0), clWhite);
        EXPECT_EQ(mask.GetCanvas()->GetPixel(1, 1), clBlack);
        Page p(10, 10);
        TRect drawn;
        ELMDrawBitmapTransparent(p.C, TRect{5, 5, 10, 10}, image.GetCanvas(), TRect{0, 0, 4, 4}, ELMDrawMasked, clNone,
                                 nullptr, nullptr, mask.GetCanvas(), drawn);
        EXPECT_EQ(drawn, (TRect{5, 5, 9, 9}));
        EXPECT_EQ(p.Ink(), (TRect{6, 6, 8, 8}));
        EXPECT_EQ(p.At(6, 6), clRed);
    }
}

TEST(ELMGraphBitmap, ClippedVariantUsesThePackedOffset) {
    Marked m(16, 16);
    {
        // Clip to (0, 0, 10, 10) moved 3 right and 2 down.
        Page p(30, 30);
        ELMDrawBitmapClipped(p.C, TRect{0, 0, 10, 10}, &m.B, ELMDrawClip, 0x00020003u, clNone);
        EXPECT_EQ(p.Ink(), (TRect{3, 2, 13, 12}));
        EXPECT_FALSE(p.C->HasClipRegion());
    }
    {
        Page p(30, 30);
        ELMDrawBitmapClipped(p.C, TRect{0, 0, 10, 10}, &m.B, ELMDrawClip, 0, clNone);
        EXPECT_EQ(p.Ink(), (TRect{0, 0, 10, 10}));
    }
    {
        // Without the clip flag the bitmap is drawn uncut.
        Page p(30, 30);
        ELMDrawBitmapClipped(p.C, TRect{0, 0, 10, 10}, &m.B, 0, 0x00020003u, clNone);
        EXPECT_EQ(p.Ink(), (TRect{0, 0, 16, 16}));
    }
}

TEST(ELMGraphBitmap, FillBitmapAndGraphicOnColour) {
    TBitmap b(3, 3);
    ELMFillBitmap(&b, TRect{2, 2, 2, 9}, clRed);
    EXPECT_EQ(b.GetWidth(), 3);  // an empty rectangle changes nothing
    ELMFillBitmap(&b, TRect{2, 2, 7, 4}, clRed);
    EXPECT_EQ(b.GetWidth(), 5);
    EXPECT_EQ(b.GetHeight(), 2);
    EXPECT_EQ(b.GetCanvas()->GetPixel(4, 1), clRed);

    Marked m(4, 3);
    TBitmap target;
    ELMDrawGraphicOnColor(&target, &m.B, clYellow);
    EXPECT_EQ(target.GetWidth(), 4);
    EXPECT_EQ(target.GetCanvas()->GetPixel(0, 0), clRed);
    EXPECT_EQ(target.GetCanvas()->GetPixel(1, 0), clGreen);
}

TEST(ELMGraphBitmap, DisabledGlyphIsEmbossed) {
    // Black 2 x 2 block on olive (the transparent colour: bottom-left pixel).
    TBitmap src(6, 6);
    src.GetCanvas()->FillSolid(TRect{0, 0, 6, 6}, clOlive);
    src.GetCanvas()->FillSolid(TRect{2, 2, 4, 4}, clBlack);
    TBitmap target(6, 6);
    ELMMakeDisabledGlyph(&target, &src, 0, 0);
    TCanvas* t = target.GetCanvas();
    EXPECT_EQ(t->GetPixel(0, 0), clOlive);
    EXPECT_EQ(t->GetPixel(2, 2), Sys(clBtnShadow));
    EXPECT_EQ(t->GetPixel(3, 3), Sys(clBtnShadow));
    EXPECT_EQ(t->GetPixel(4, 4), Sys(clBtnHighlight));  // the highlight copy one pixel down-right
    EXPECT_EQ(t->GetPixel(4, 2), clOlive);
    EXPECT_EQ(t->GetPixel(1, 1), clOlive);
}

TEST(ELMGraphBitmap, FlatGlyphFourTones) {
    {
        TBitmap src(3, 3), target;
        src.GetCanvas()->FillSolid(TRect{0, 0, 3, 3}, clTeal);
        ELMMakeFlatGlyph(&target, &src);
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(target.GetCanvas()->GetPixel(x, y), clTeal);
    }
    // Brightness sums 765, 600, 300, 0 and 150: mean 363, k = 163; thresholds 713, 413, 213.
    TBitmap src(6, 1), target;
    TCanvas* s = src.GetCanvas();
    s->SetPixel(0, 0, clTeal);
    s->SetPixel(1, 0, TColor(RGB(255, 255, 255)));
    s->SetPixel(2, 0, TColor(RGB(200, 200, 200)));
    s->SetPixel(3, 0, TColor(RGB(100, 100, 100)));
    s->SetPixel(4, 0, TColor(RGB(0, 0, 0)));
    s->SetPixel(5, 0, TColor(RGB(50, 50, 50)));
    ELMMakeFlatGlyph(&target, &src);
    TCanvas* t = target.GetCanvas();
    EXPECT_EQ(t->GetPixel(0, 0), clTeal);
    EXPECT_EQ(t->GetPixel(1, 0), clWhite);
    EXPECT_EQ(t->GetPixel(2, 0), Sys(clBtnHighlight));
    EXPECT_EQ(t->GetPixel(3, 0), Sys(clBtnShadow));
    EXPECT_EQ(t->GetPixel(4, 0), clBlack);
    EXPECT_EQ(t->GetPixel(5, 0), clBlack);
}
