// Glyph-and-text layout: the arrangements, the arrow, block placement, limits and focus.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/tests/ELMGraphTestPage.h"

using elmtest::Page;

namespace {

// Lays out a caption and a small glyph in a 200 by 100 area and compares the returned rectangles
// with positions worked out by hand. Layout owns the page, the red glyph and the image record that
// points at the glyph's canvas. Measure stores the caption's size in Tw and Th, and Run performs
// one layout and returns its rectangles. The position tests call Measure first, because their
// expected values are built from that size. Most runs pass ELMGTNoDraw, so the page staying blank
// is itself something the tests check.
struct Layout {
    Page P{200, 100};
    TBitmap Glyph{16, 12};
    TELMGlyphImage Image;
    int32_t Tw = 0, Th = 0;
    Layout() {
        Glyph.GetCanvas()->FillSolid(TRect{0, 0, 16, 12}, clRed);
        Image.Image = Glyph.GetCanvas();
        Image.SourceRect = TRect{0, 0, 16, 12};
        Image.Transparent = false;
    }
    // The width is reduced by what the glyph and the spacing take, here 200 - 18 = 182, and the
    // two flags before the last zeros are the ones Run passes too, so both calls treat the caption
    // alike.
    void Measure(const AnsiString& text, int32_t spacingAndGlyph) {
        TRect m{0, 0, 200 - spacingAndGlyph, 100};
        ELMMeasureText(text, nullptr, m, P.C->GetFont(), false, true, 0, 0);
        Tw = m.Width();
        Th = m.Height();
    }
    // Without ELMGTNoDraw this would paint on P and spoil the later checks that P has no ink.
    TELMGlyphTextRects Run(const TELMLayoutSettings& s, uint32_t flags, const AnsiString& text = "Text",
                           bool glyph = true) {
        TELMGlyphTextRects r;
        ELMDrawGlyphAndText(P.C, TRect{0, 0, 200, 100}, text, nullptr, s, glyph ? &Image : nullptr, false, true, flags,
                            0, &r);
        return r;
    }
};

}  // namespace

TEST(ELMDrawGlyphAndText, ArrangementsGiveTheBlockPositions) {
    Layout l;
    l.Measure("Text", 2 + 16);
    const int32_t tw = l.Tw, th = l.Th, s = 2, gw = 16, gh = 12;
    ASSERT_GT(th, gh);  // the text is the taller: the glyph is centred beside it
    // With a caption 16 high the 12-high glyph sits (16 - 12) / 2 = 2 down.
    const int32_t dG = (th - gh) / 2;
    // Stacked, the block is as wide as its wider part: a caption 26 wide puts the 16-wide glyph 5
    // in.
    const int32_t n = std::max(tw, gw), dGx = (n - gw) / 2;
    // Positions are relative to the block's top-left corner. The top-aligned pair is not
    // symmetric: the glyph is at 0 for taLeftTop but at 1 for taRightTop.
    struct Case {
        TELMTextArrange arrange;
        TPoint text, glyph;
    } cases[] = {
        {taLeft, {0, 0}, {tw + s, dG}},    {taLeftTop, {0, 0}, {tw + s, 0}},    {taRight, {gw + s, 0}, {0, dG}},
        {taRightTop, {gw + s, 0}, {0, 1}}, {taTop, {0, 0}, {dGx, th + s}},      {taTopLeft, {0, 0}, {0, th + s}},
        {taBottom, {0, gh + s}, {dGx, 0}}, {taBottomLeft, {0, gh + s}, {0, 0}},
    };
    for (const Case& c : cases) {
        TELMLayoutSettings settings;
        settings.AlignText2Glyph = c.arrange;
        // Kept at block positions...
        TELMGlyphTextRects kept = l.Run(settings, ELMGTKeepBlock | ELMGTNoDraw);
        EXPECT_EQ(kept.TextRect, Bounds(c.text.X, c.text.Y, tw, th)) << int(c.arrange);
        EXPECT_EQ(kept.GlyphRect, Bounds(c.glyph.X, c.glyph.Y, gw, gh)) << int(c.arrange);
        // ...or the block centred, the text one pixel further in, then the offsets.
        settings.Alignment = agCenter;
        settings.OffsetX = 3;
        settings.OffsetY = -2;
        // Depends on the enum listing the four side-by-side arrangements before the stacked ones.
        const bool beside = c.arrange <= taRightTop;
        const TSize block = beside ? TSize{tw + s + gw, th} : TSize{n, th + s + gh};
        const TRect placed = ELMAlignRect(block, TRect{0, 0, 200, 100}, agCenter);
        TELMGlyphTextRects r = l.Run(settings, ELMGTNoDraw);
        // The extra pixel goes to the caption alone; with the offsets the caption moves by (4, -1)
        // and the glyph by (3, -2).
        EXPECT_EQ(r.TextRect, Bounds(placed.Left + c.text.X + 1 + 3, placed.Top + c.text.Y + 1 - 2, tw, th))
            << int(c.arrange);
        EXPECT_EQ(r.GlyphRect, Bounds(placed.Left + c.glyph.X + 3, placed.Top + c.glyph.Y - 2, gw, gh))
            << int(c.arrange);
    }
    // Nothing was drawn while only laying out.
    EXPECT_EQ(l.P.Ink(), TRect{});
}

TEST(ELMDrawGlyphAndText, ArrowPositions) {
    Layout l;
    l.Measure("Text", 2 + 16);
    const int32_t tw = l.Tw, th = l.Th;
    TELMLayoutSettings s;
    s.Arrow = true;
    s.ArrowSize = 4;
    s.ArrowIndent = 3;
    // An arrow of size 4 is 2 * 4 - 1 = 7 wide, and the indent of 3 makes the room it takes 10.
    const int32_t a = 4 * 2 - 1 + 3, span = 7;
    {
        s.ArrowPosition = apRightText;
        TELMGlyphTextRects r = l.Run(s, ELMGTKeepBlock | ELMGTNoDraw);
        EXPECT_EQ(r.TextRect.Width(), tw + a);
        // For a caption 30 wide the rectangle is 40 wide and the arrow starts at 40 - 7 - 1 = 32
        // from its left: two free pixels before it and one after.
        EXPECT_EQ(r.ArrowPos, Point(r.TextRect.Right - span - 1, r.TextRect.Top + th / 2 - 2));
    }
    {
        s.ArrowPosition = apLeftText;
        TELMGlyphTextRects r = l.Run(s, ELMGTKeepBlock | ELMGTNoDraw);
        EXPECT_EQ(r.TextRect.Left, 16 + 2 + a);  // beside the glyph, then past the arrow
        EXPECT_EQ(r.ArrowPos.X, 16 + 2);
    }
    {
        s.ArrowPosition = apRightGlyph;
        // The settings carry over from block to block, so this arrangement also holds for
        // apLeftGlyph below.
        s.AlignText2Glyph = taRight;
        TELMGlyphTextRects r = l.Run(s, ELMGTKeepBlock | ELMGTNoDraw);
        EXPECT_EQ(r.GlyphRect.Width(), 16 + a);
        EXPECT_EQ(r.TextRect.Left, 16 + a + 2);
        // The glyph's rectangle is 26 wide, so the arrow starts at 19, three pixels past the
        // 16-wide image.
        EXPECT_EQ(r.ArrowPos.X, r.GlyphRect.Right - span);
    }
    {
        s.ArrowPosition = apLeftGlyph;
        TELMGlyphTextRects r = l.Run(s, ELMGTKeepBlock | ELMGTNoDraw);
        EXPECT_EQ(r.GlyphRect.Left, a);
        EXPECT_EQ(r.ArrowPos.X, 0);
    }
}

TEST(ELMDrawGlyphAndText, LimitFocusAndDrawing) {
    Layout l;
    TELMLayoutSettings s;
    s.Alignment = agBottomRight;
    s.OffsetX = 5;
    s.OffsetY = 5;
    TELMGlyphTextRects r = l.Run(s, ELMGTNoDraw | ELMGTLimitText);
    // At the bottom right the offsets of 5 would push the caption past the area; the limit flag
    // holds it at the edges 200 and 100.
    EXPECT_EQ(r.TextRect.Right, 200);
    EXPECT_EQ(r.TextRect.Bottom, 100);

    TELMLayoutSettings plain;
    TELMGlyphTextRects t = l.Run(plain, ELMGTNoDraw | ELMGTFocusText);
    TRect grown = t.TextRect;
    InflateRect(grown, 1, 1);
    EXPECT_EQ(t.FocusRect, grown);
    t = l.Run(plain, ELMGTNoDraw | ELMGTFocusGlyph);
    // The glyph's focus rectangle is not grown, unlike the two that include the caption.
    EXPECT_EQ(t.FocusRect, t.GlyphRect);
    t = l.Run(plain, ELMGTNoDraw | ELMGTFocusBoth);
    TRect both;
    UnionRect(both, t.TextRect, t.GlyphRect);
    InflateRect(both, 1, 1);
    EXPECT_EQ(t.FocusRect, both);
    EXPECT_EQ(l.P.Ink(), TRect{});

    // Drawn: the glyph in its rectangle, the caption beside it; no spacing without a caption.
    Page p(200, 100);
    p.C->GetFont()->SetQuality(fqNonAntialiased);  // the caption's pixels are exactly the font colour
    t = TELMGlyphTextRects{};
    ELMDrawGlyphAndText(p.C, TRect{0, 0, 200, 100}, "Text", nullptr, plain, &l.Image, false, true, ELMGTEnabled, 0, &t);
    // The box of red pixels equals the glyph's rectangle because the glyph is solid red and opaque
    // and the caption is black.
    EXPECT_EQ(p.InkIn(clRed), t.GlyphRect);
    EXPECT_FALSE(IsRectEmpty(p.InkIn(clBlack)));
    TELMGlyphTextRects g = l.Run(plain, ELMGTNoDraw, "");
    // With the usual spacing of 2 and no caption the glyph still starts at 0, so the spacing was
    // dropped and not merely left unseen.
    EXPECT_EQ(g.GlyphRect, (TRect{0, 0, 16, 12}));
    EXPECT_EQ(g.TextRect.Width(), 0);
}
