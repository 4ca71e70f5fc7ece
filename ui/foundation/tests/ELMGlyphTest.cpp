// Glyphs: cells, state images, the shared cache; layouts; button style routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/PixelOps.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMGlyph.h"

namespace {

// W x H with a silver background (the bottom-left pixel) and a square of Colors[i] in cell i.
std::unique_ptr<TBitmap> Cells(int32_t W, int32_t H, std::initializer_list<uint32_t> Colors) {
    auto b = std::make_unique<TBitmap>(W, H);
    // Pixels are written as alpha, red, green, blue, so 0xFF0000 in the colour list is red, unlike
    // in a TColor, where red is the low byte.
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) b->ScanLine(y)[x] = 0xFFC0C0C0u;
    int i = 0;
    // Cells are H pixels wide, and the square keeps a border of two: with H = 16, cell 1 fills x
    // 18 to 29 and y 2 to 13. W must be at least H times the number of colours, as the loop does
    // not check it.
    for (uint32_t c : Colors) {
        for (int32_t y = 2; y < H - 2; ++y)
            for (int32_t x = i * H + 2; x < i * H + H - 2; ++x) b->ScanLine(y)[x] = 0xFF000000u | c;
        ++i;
    }
    // Writing through ScanLine goes past the canvas, so the bitmap has to be told that its pixels
    // changed.
    b->Modified();
    return b;
}

// The colour at (x, y) of the glyph list image that State uses.
uint32_t StatePixel(TELMGlyph& Glyph, uint8_t State, int32_t X, int32_t Y) {
    // The image is requested before the list is fetched, since the request may be what creates
    // both. State must be one that has an image: an unknown state gives -1, which is no valid
    // index for ImageOffset. The images lie side by side, so just X is shifted.
    const int index = Glyph.GetStateImage(State);
    TELMGlyphList* list = Glyph.GetGlyphList();
    return list->GetBitmap()->PixelAt(list->ImageOffset(index) + X, Y);
}

}  // namespace

TEST(ELMGlyph, CellCountFromTheBitmapsShape) {
    struct TCase {
        int32_t width, height;
        uint8_t cells;
    };
    // The count is width / height when that is a whole number the glyph accepts. 64 / 16 = 4 and
    // 80 / 16 = 5 are taken, 96 / 16 = 6 falls back to one cell, and so does 50, which is no
    // multiple of 16.
    const TCase cases[] = {{96, 16, 1}, {64, 16, 4}, {80, 16, 5}, {16, 16, 1}, {50, 16, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TELMGlyph glyph;
        TBitmap bitmap(c.width, c.height);
        glyph.SetBitmap(&bitmap);
        EXPECT_EQ(glyph.GetNumGlyphs(), c.cells);
    }
}

TEST(ELMGlyph, StatesPickTheirCells) {
    TELMGlyph glyph;
    auto bitmap = Cells(64, 16, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00});
    glyph.SetBitmap(bitmap.get());
    // Silver has three equal bytes, so the pixel value and the TColor look the same despite their
    // different channel order.
    EXPECT_EQ(glyph.GetTransparentColor(), TColor(0xC0C0C0));
    EXPECT_EQ(StatePixel(glyph, 1, 8, 8), 0x00FF00u) << "state 1 shows cell 1";
    EXPECT_EQ(StatePixel(glyph, 7, 8, 8), 0x00FF00u) << "state 7 counts as 1";
    EXPECT_EQ(StatePixel(glyph, 3, 8, 8), 0xFFFF00u);
    EXPECT_EQ(glyph.GetStateImage(5), glyph.GetStateImage(0)) << "state 5 falls back to cell 0";
    EXPECT_EQ(StatePixel(glyph, 5, 8, 8), 0xFF0000u);
    // States run from 0 to 8; anything beyond yields -1 and not a fallback image.
    EXPECT_EQ(glyph.GetStateImage(9), -1);
    EXPECT_TRUE(glyph.GetGlyphList()->GetMasked());
    EXPECT_EQ(glyph.GetGlyphList()->GetMaskBitmap()->PixelAt(0, 0), 0xFFFFFFu) << "the background is transparent";
}

TEST(ELMGlyph, FlatAndDisabledLooks) {
    TELMGlyph glyph;
    auto bitmap = Cells(16, 16, {0x4080C0});
    glyph.SetBitmap(bitmap.get());
    // A single cell has no picture of its own for state 1, so the disabled look is derived from
    // cell 0, while state 2 uses the cell unchanged.
    const uint32_t disabled = StatePixel(glyph, 1, 8, 8);
    EXPECT_NE(disabled, 0x4080C0u) << "the disabled image is embossed, not the cell";
    EXPECT_EQ(StatePixel(glyph, 2, 8, 8), 0x4080C0u);

    // The style is switched after images were already made, so state 0 must follow the new
    // setting, not the old look.
    glyph.SetStyle(true);
    const uint32_t flat = StatePixel(glyph, 0, 8, 8);
    EXPECT_NE(flat, 0x4080C0u) << "flat style: state 0 shows the flat image";
    EXPECT_EQ(StatePixel(glyph, 2, 8, 8), 0x4080C0u) << "hot keeps the coloured cell";
    EXPECT_EQ(StatePixel(glyph, 3, 8, 8), 0x4080C0u) << "down keeps the coloured cell";
    EXPECT_EQ(StatePixel(glyph, 6, 8, 8), 0x4080C0u);
}

TEST(ELMGlyph, GlyphsOfOneSizeShareAListFreedWithTheLast) {
    auto bitmap = Cells(16, 16, {0xFF0000});
    {
        auto a = std::make_unique<TELMGlyph>();
        auto b = std::make_unique<TELMGlyph>();
        a->SetBitmap(bitmap.get());
        b->SetBitmap(bitmap.get());
        // Both images are requested before the cache is examined, so that each glyph holds a slot
        // in the list.
        const int first = a->GetStateImage(0);
        const int second = b->GetStateImage(0);
        ASSERT_NE(ELMGlyphCache(), nullptr);
        EXPECT_EQ(a->GetGlyphList(), b->GetGlyphList());
        EXPECT_EQ(ELMGlyphCache()->GetCount(), 1);
        // Slots belong to glyphs, not to picture content: the same bitmap set twice still takes
        // two.
        EXPECT_NE(first, second);

        // A freed slot is taken again before the strip grows.
        a->SetNumGlyphs(2);
        EXPECT_EQ(b->GetGlyphList()->GetUsedCount(), 1);
        auto c = std::make_unique<TELMGlyph>();
        c->SetBitmap(bitmap.get());
        EXPECT_EQ(c->GetStateImage(0), first);
        // The strip still has two slots: c moved into the one a left, and no third was added.
        EXPECT_EQ(b->GetGlyphList()->GetCount(), 2);

        auto small = std::make_unique<TELMGlyph>();
        auto other = Cells(8, 8, {0x00FF00});
        small->SetBitmap(other.get());
        // The result is not needed; the call makes the glyph create its image, and with it a
        // second list for the 8 x 8 size.
        small->GetStateImage(0);
        EXPECT_EQ(ELMGlyphCache()->GetCount(), 2);
        small.reset();
        EXPECT_EQ(ELMGlyphCache()->GetCount(), 1) << "a list goes with its last image";
        c.reset();
        a.reset();
        // b is still alive here and holds an image, so the cache must remain. It goes when b is
        // destroyed at the end of this block.
        EXPECT_NE(ELMGlyphCache(), nullptr);
    }
    EXPECT_EQ(ELMGlyphCache(), nullptr) << "the cache goes with the last glyph once empty";
}

TEST(ELMGlyph, LayoutsAssignAndKeepTheirDefaults) {
    TELMButtonLayout button;
    EXPECT_EQ(button.GetAlignment(), agCenter);
    TELMGlyphTextLayout plain;
    EXPECT_EQ(plain.GetAlignment(), agTopLeft);
    button.SetArrow(true);
    // A size out of range is ignored, not moved to the limit: 11 leaves the earlier 3 in place and
    // does not become 10.
    button.SetArrowSize(11);
    EXPECT_EQ(button.GetArrowSize(), 3) << "arrow sizes run from 2 to 10";
    button.SetSpacing(7);
    int changes = 0;
    TELMButtonLayout copy;
    copy.SetOnChange([&](TObject*) { ++changes; });
    // Arrow and spacing both differ from the defaults, yet the copy must notify once.
    copy.Assign(&button);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(copy.GetArrow());
    EXPECT_EQ(copy.GetSpacing(), 7);
    EXPECT_EQ(copy.GetSettings().Alignment, agCenter);
}

TEST(ELMButtonBase, StyleRoutines) {
    EXPECT_EQ(ELMButtonStyleBorderWidth(ubsWin31), 3);
    EXPECT_EQ(ELMButtonStyleBorderWidth(ubsIntegrated), 2);
    EXPECT_EQ(ELMButtonStyleBorderWidth(ubsOffice), 1);
    EXPECT_TRUE(ELMIsFlatButtonStyle(ubsNavigator));
    EXPECT_FALSE(ELMIsFlatButtonStyle(ubsWin40Ext));

    struct TCase {
        const char* stored;
        TELMUserButtonStyle style;
        // Tells whether the stored name is an outdated one that the reader replaces with another
        // style, as ubsWinXP becomes ubsWin40.
        bool old;
    };
    const TCase cases[] = {{"ubsOffice", ubsOffice, false},
                           {"ubsWinXP", ubsWin40, true},
                           {"ubsWinXPCombo", ubsCombo, true},
                           {"ubsWinXPTool", ubsExplorer, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        TMemoryStream s;
        {
            // The block ends the writer before the stream is rewound for the reader.
            TWriter writer(s);
            writer.WriteIdent(c.stored);
        }
        s.SetPosition(0);
        TReader reader(s);
        bool old = false;
        EXPECT_EQ(ELMReadUserButtonStyle(reader, old), c.style);
        EXPECT_EQ(old, c.old);
    }

    TBitmap strip, third;
    strip.LoadFromResourceName("ELMBMPGLYPH");
    // Kinds count from 1 and cells are 13 pixels wide, so kind 3 starts at x = 2 * 13 = 26 in the
    // strip.
    ELMLoadButtonGlyph(&third, 3);
    ASSERT_EQ(third.GetWidth(), 13);
    EXPECT_EQ(third.GetHeight(), 14);
    // The result is gathered in one flag so that a wrong cell gives one failure and not up to 13 *
    // 14 = 182.
    bool same = true;
    for (int32_t y = 0; y < 14; ++y)
        for (int32_t x = 0; x < 13; ++x) same = same && third.PixelAt(x, y) == strip.PixelAt(26 + x, y);
    EXPECT_TRUE(same) << "kind 3 is the strip's third cell";
}

TEST(ELMGlyph, SheetOfEveryState) {
    // Rows: a one-cell glyph (a black-outlined diamond), the same in flat style, a four-cell glyph;
    // columns: states 0 to 8, each drawn by its mask onto the button face colour.
    TBitmap cell(16, 16);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // Distance from (7, 7) in steps along x and y: over 7 is background, exactly 7 the
            // outline, less the fill. So (0, 7) is outline, (4, 7) with distance 3 is left fill,
            // and the bottom-left pixel (0, 15) with distance 15 is silver, which makes silver the
            // transparent colour.
            const int d = std::abs(x - 7) + std::abs(y - 7);
            cell.ScanLine(y)[x] = d > 7 ? 0xFFC0C0C0u : d == 7 ? 0xFF000000u : (x < 7 ? 0xFF30A0F0u : 0xFFF0C030u);
        }
    cell.Modified();
    auto four = Cells(64, 16, {0xFF0000, 0x00A000, 0x0000FF, 0xE0E000});
    // Each cell takes 20 pixels, 16 for the image and 4 for the gap, with a further 4 at the far
    // edge: 184 x 64 in all.
    TBitmap sheet(9 * 20 + 4, 3 * 20 + 4);
    sheet.GetCanvas()->FillSolid(TRect{0, 0, sheet.GetWidth(), sheet.GetHeight()}, clBtnFace);
    for (int row = 0; row < 3; ++row) {
        TELMGlyph glyph;
        glyph.SetBitmap(row == 2 ? four.get() : &cell);
        glyph.SetStyle(row == 1);
        for (uint8_t s = 0; s < 9; ++s) {
            const int index = glyph.GetStateImage(s);
            // Stops the test at a missing image, since -1 must not reach MaskedCopy.
            ASSERT_GE(index, 0) << int(s);
            glyph.GetGlyphList()->MaskedCopy(sheet.GetCanvas(), 4 + s * 20, 4 + row * 20, index);
        }
    }
    // Maps a point inside one glyph to the sheet, with the same 4 + n * 20 offsets that the
    // drawing loop uses.
    const auto at = [&](int row, int state, int32_t x, int32_t y) {
        return sheet.PixelAt(4 + state * 20 + x, 4 + row * 20 + y);
    };
    // PixelAt returns pixel values, so the system colours are first resolved to RGB and then
    // brought into pixel order before comparing.
    const uint32_t face = ColorRefToPixel(ColorToRGB(clBtnFace)), shadow = ColorRefToPixel(ColorToRGB(clBtnShadow));
    EXPECT_EQ(at(0, 0, 0, 0), face) << "the glyph's background is transparent";
    EXPECT_EQ(at(0, 0, 4, 7), 0x30A0F0u);
    EXPECT_EQ(at(0, 1, 0, 7), shadow) << "disabled: the outline embossed in shadow";
    EXPECT_EQ(at(0, 1, 4, 7), face) << "disabled: the fill disappears";
    EXPECT_EQ(at(0, 7, 0, 7), shadow);
    EXPECT_NE(at(1, 0, 4, 7), 0x30A0F0u) << "flat: state 0 in four tones";
    EXPECT_EQ(at(1, 2, 4, 7), 0x30A0F0u);
    // With four cells, states 0 to 3 use their own cell, state 7 counts as 1, and 4, 5, 6 and 8
    // fall back to cell 0. The point (8, 8) lies inside the coloured square of each.
    const uint32_t cells[9] = {0xFF0000, 0x00A000, 0x0000FF, 0xE0E000, 0xFF0000,
                               0xFF0000, 0xFF0000, 0x00A000, 0xFF0000};
    for (int state = 0; state < 9; ++state) EXPECT_EQ(at(2, state, 8, 8), cells[state]) << state;

    // A fourfold enlargement, 736 x 256, for looking at by eye. It is written to the test's
    // temporary folder and no expectation depends on it.
    TBitmap big(sheet.GetWidth() * 4, sheet.GetHeight() * 4);
    big.GetCanvas()->StretchDraw(TRect{0, 0, big.GetWidth(), big.GetHeight()}, &sheet);
    const AnsiString file = ::testing::TempDir() + "kelbor_elm_glyph_states.png";
    big.SaveToPNGFile(file);
    std::printf("glyph states: %s\n", file.c_str());
}
