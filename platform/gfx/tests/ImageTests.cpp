/*
 * Checks that pictures survive being written and read back, and that damaged ones are refused. The
 * image tests fill a bitmap with a known pattern, save it to bytes or a stream, load the result
 * into a second bitmap and compare the two pixel by pixel. The refusal tests patch or shorten a
 * good file and expect EInvalidGraphic. The rest load the built-in bitmaps and stock icons by
 * number or name and look for drawn pixels in the places where ink or transparency belongs. The
 * tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFormat.h"
#include "platform/gfx/Gdi.h"
#include "platform/rtl/Streams.h"

namespace {

// A bitmap whose colours all lie in the palette of the given depth, in a pattern that shows
// rows and columns out of place.
void Sample(TBitmap& b, int bits, int32_t w = 13, int32_t h = 5) {
    // Gives the palette reference something to bind to at 24 and 32 bits, where the palette is not
    // read.
    static const std::vector<uint32_t> none;
    const std::vector<uint32_t>& palette = bits <= 8 ? FixedPalette(bits) : none;
    b.SetSize(w, h);
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = b.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            // With a two-entry palette the index has the parity of x + y, which makes a
            // checkerboard. At the deeper formats the pixel at (1, 1) is 0x400000 + 0x10300 + 19 =
            // 0x410313, so all three channels differ.
            const uint32_t c = bits <= 8 ? palette[size_t(x * 7 + y * 3) % palette.size()]
                                         : uint32_t(x * 19 + y * 0x10300 + 0x400000) & 0xFFFFFF;
            row[x] = 0xFF000000u | c;
        }
    }
    // The pixels were written straight through row pointers, so the bitmap has to be told that
    // they changed.
    b.Modified();
}

// The sizes are compared first, so the loops never ask the second bitmap for a pixel outside it.
bool SamePixels(const TBitmap& a, const TBitmap& b) {
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight()) return false;
    for (int32_t y = 0; y < a.GetHeight(); ++y)
        for (int32_t x = 0; x < a.GetWidth(); ++x)
            if (a.PixelAt(x, y) != b.PixelAt(x, y)) return false;
    return true;
}

}  // namespace

TEST(Bmp, RoundTripsEveryBitDepth) {
    const struct {
        int Bits;
        TPixelFormat Format;
    } depths[] = {{1, pf1bit}, {4, pf4bit}, {8, pf8bit}, {24, pf24bit}, {32, pf32bit}};
    for (const auto& d : depths) {
        SCOPED_TRACE(d.Bits);
        TBitmap original;
        Sample(original, d.Bits);
        // The format is set before the comparison, so the loaded bitmap is measured against the
        // already converted one. The width of 13 makes rows that need padding to four bytes at
        // most depths: 39 bytes become 40 at 24 bits, and 2 become 4 at 1 bit.
        original.SetPixelFormat(d.Format);
        const std::vector<uint8_t> file = original.SaveToBytes();
        // Byte 28 is the low byte of the bit count in a BMP header.
        EXPECT_EQ(file[28], d.Bits);
        TBitmap loaded;
        loaded.LoadFromBytes(file);
        EXPECT_EQ(loaded.GetPixelFormat(), d.Format);
        EXPECT_TRUE(SamePixels(original, loaded));
        EXPECT_EQ(loaded.GetMonochrome(), d.Bits == 1);
    }
}

TEST(Bmp, ColoursOutsideTheFixedPaletteGetTheNearestEntry) {
    TBitmap b(1, 1);
    b.GetCanvas()->SetPixel(0, 0, TColor(RGB(250, 5, 5)));
    b.SetPixelFormat(pf4bit);
    TBitmap loaded;
    loaded.LoadFromBytes(b.SaveToBytes());
    // RGB(250, 5, 5) is not one of the sixteen colours, so it comes back from the file as pure
    // red.
    EXPECT_EQ(loaded.GetCanvas()->GetPixel(0, 0), clRed);
}

TEST(Bmp, DamagedFilesAreRejected) {
    TBitmap good;
    // Four pixels of 24 bits take 12 bytes, which needs no padding, so the byte cut off the end
    // below belongs to a pixel.
    Sample(good, 24, 4, 4);
    good.SetPixelFormat(pf24bit);
    const std::vector<uint8_t> file = good.SaveToBytes();
    // Works on a fresh copy of the good file, so each patched entry has a single fault. It
    // overwrites without growing the file, so the offset and the bytes must lie inside it. Numbers
    // are little-endian: FF FF FF 7F is a width of 2147483647.
    auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> f = file;
        for (size_t i = 0; i < bytes.size(); ++i) f[offset + i] = bytes[i];
        return f;
    };
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(file.begin(), file.begin() + 30),  // truncated header
        std::vector<uint8_t>(file.begin(), file.end() - 1),     // truncated pixels
        patched(0, {'X', 'M'}),                                 // wrong signature
        patched(18, {0xFF, 0xFF, 0xFF, 0x7F}),                  // absurd width
        patched(28, {7, 0}),                                    // unknown depth
        patched(30, {1, 0, 0, 0}),                              // run-length compressed
        patched(10, {0xFF, 0xFF, 0xFF, 0xFF}),                  // pixel offset past the end
        patched(14, {99, 0, 0, 0}),                             // unknown header size
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        // The entries have no names, so a failure is traced by its index in the list.
        SCOPED_TRACE(i);
        TBitmap b;
        EXPECT_THROW(b.LoadFromBytes(bad[i]), EInvalidGraphic);
    }
    // A palette whose declared size runs past the file.
    TBitmap mono;
    Sample(mono, 1, 4, 4);
    mono.SetPixelFormat(pf1bit);
    std::vector<uint8_t> f = mono.SaveToBytes();
    // Offset 46 holds the low byte of the palette's colour count. Two hundred entries of 4 bytes
    // need 800 bytes, far more than the 70 the file is cut to.
    f[46] = 200;
    f.resize(70);
    TBitmap b;
    EXPECT_THROW(b.LoadFromBytes(f), EInvalidGraphic);
}

TEST(Png, WrittenAndReadBack) {
    TBitmap original;
    Sample(original, 24, 17, 9);
    const std::vector<uint8_t> png = original.SaveToPNGBytes();
    // The PNG signature alone takes 8 bytes. The assertion also keeps the index on the next line
    // in range.
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    TBitmap loaded;
    loaded.LoadFromBytes(png);  // recognised by its signature
    EXPECT_TRUE(SamePixels(original, loaded));
    std::vector<uint8_t> damaged(png.begin(), png.begin() + png.size() / 2);
    EXPECT_THROW(loaded.LoadFromPNGBytes(damaged), EInvalidGraphic);
    // A header claiming an enormous image is refused before decoding.
    std::vector<uint8_t> huge = png;
    huge[16] = huge[20] = 0x00;
    // Width and height are big-endian at offsets 16 and 20. Setting their second bytes to 0x7F
    // turns 17 x 9 into 8323089 x 8323081.
    huge[17] = huge[21] = 0x7F;
    EXPECT_THROW(loaded.LoadFromPNGBytes(huge), EInvalidGraphic);
    EXPECT_TRUE(SamePixels(original, loaded));  // a failed load leaves the bitmap as it was
}

TEST(Resources, CompiledInBitmaps) {
    const struct {
        int32_t Id;
        const char* Name;
        int32_t Width, Height;
    } cases[] = {{16548, nullptr, 322, 13},
                 {16549, nullptr, 644, 13},
                 {OBM_CHECKBOXES, nullptr, 52, 39},
                 {0, "ELMBMPGLYPH", 104, 14},
                 {0, "elmbmpfont", 12, 12}};
    for (const auto& c : cases) {
        TBitmap b;
        // A case with a name is loaded by that name, and its Id of 0 is not used.
        if (c.Name)
            b.LoadFromResourceName(c.Name);
        else
            b.LoadFromResourceID(c.Id);
        EXPECT_EQ(b.GetWidth(), c.Width);
        EXPECT_EQ(b.GetHeight(), c.Height);
        // Every strip cell holds a drawing on the silver background.
        int32_t ink = 0;
        for (int32_t y = 0; y < b.GetHeight(); ++y)
            for (int32_t x = 0; x < b.GetWidth(); ++x) ink += b.PixelAt(x, y) != 0xC0C0C0;
        EXPECT_GT(ink, 10);
    }
    TBitmap strip;
    strip.LoadFromResourceID(16548);
    // The 322 columns are 23 cells of 14. Counting black pixels cell by cell finds a single empty
    // cell, which a total for the whole strip would hide; the last cell covers columns 308 to 321.
    for (int kind = 0; kind < 23; ++kind) {
        int32_t ink = 0;
        for (int32_t y = 0; y < 13; ++y)
            for (int32_t x = kind * 14; x < kind * 14 + 14; ++x) ink += strip.PixelAt(x, y) == 0;
        EXPECT_GT(ink, 3) << kind;
    }
    TBitmap none;
    EXPECT_THROW(none.LoadFromResourceID(1), EInvalidGraphic);
    EXPECT_THROW(none.LoadFromResourceName("NOSUCH"), EInvalidGraphic);
}

TEST(Icons, StockIconsDrawThroughTheirMask) {
    for (int32_t id : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
        SCOPED_TRACE(id);
        TIcon icon;
        ASSERT_TRUE(icon.LoadStandard(id));
        EXPECT_EQ(icon.GetWidth(), 32);
        TBitmap page(40, 40);
        page.GetCanvas()->FillSolid(TRect{0, 0, 40, 40}, clLime);
        // The icon covers 4 to 35 both ways, so (4, 4) is its own corner and (20, 20) its middle.
        // Lime showing at the corner proves that the mask was applied.
        page.GetCanvas()->Draw(4, 4, &icon);
        EXPECT_EQ(page.GetCanvas()->GetPixel(4, 4), clLime);  // the corner is transparent
        EXPECT_NE(page.GetCanvas()->GetPixel(20, 20), clLime);
    }
    TIcon unknown;
    // An unknown stock icon is reported by the result, where an unknown bitmap resource raises.
    EXPECT_FALSE(unknown.LoadStandard(12345));
    TPicture picture;
    TIcon icon;
    icon.LoadStandard(IDI_HAND);
    picture.SetGraphic(&icon);
    EXPECT_EQ(picture.GetWidth(), 32);
    EXPECT_NE(picture.GetIcon(), nullptr);
    // Asking for the bitmap of a picture that holds an icon gives one whose size becomes the
    // picture's: the width goes from 32 to 3.
    picture.GetBitmap()->SetSize(3, 2);
    EXPECT_EQ(picture.GetWidth(), 3);
}

TEST(Icons, Gallery) {
    // A sheet of the drawn pictures; written out when KELBOR_GFX_DUMP names a folder.
    TBitmap sheet(700, 120);
    TCanvas* c = sheet.GetCanvas();
    c->FillSolid(TRect{0, 0, 700, 120}, clBtnFace);
    int32_t x = 4;
    for (int32_t id : {IDI_APPLICATION, IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION, IDI_ASTERISK}) {
        TIcon icon;
        icon.LoadStandard(id);
        c->Draw(x, 4, &icon);
        // Icons 32 pixels wide at steps of 40 leave gaps of 8.
        x += 40;
    }
    TBitmap strip;
    strip.LoadFromResourceID(16549);
    c->Draw(4, 44, &strip);
    strip.LoadFromResourceID(16548);
    c->Draw(4, 60, &strip);
    TBitmap glyphs;
    glyphs.LoadFromResourceName("ELMBMPGLYPH");
    c->Draw(4, 76, &glyphs);
    TBitmap boxes;
    boxes.LoadFromResourceID(OBM_CHECKBOXES);
    c->Draw(120, 76, &boxes);
    DrawCaption(c, TRect{220, 4, 500, 22}, "Caption text", DC_ACTIVE | DC_GRADIENT | DC_TEXT);
    // The buttons come after the caption because they lie on top of its right end.
    DrawFrameControl(c, TRect{480, 5, 496, 21}, DFC_CAPTION, DFCS_CAPTIONCLOSE);
    DrawFrameControl(c, TRect{460, 5, 476, 21}, DFC_CAPTION, DFCS_CAPTIONMAX);
    DrawFrameControl(c, TRect{440, 5, 456, 21}, DFC_CAPTION, DFCS_CAPTIONMIN);
    DrawFrameControl(c, TRect{600, 80, 616, 96}, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
    // The point lies inside the caption, so it must no longer have the colour the sheet was filled
    // with.
    EXPECT_NE(c->GetPixel(230, 10), TColor(ColorToRGB(clBtnFace)));
    if (const char* dir = std::getenv("KELBOR_GFX_DUMP")) sheet.SaveToPNGFile(AnsiString(dir) + "/gallery.png");
}

TEST(Streams, ImagesAreReadToTheirLastByte) {
    TBitmap bmp;
    Sample(bmp, 24, 5, 3);
    bmp.SetPixelFormat(pf24bit);
    TIcon icon;
    icon.LoadStandard(IDI_QUESTION);
    TMemoryStream stream;
    bmp.SaveToStream(stream);
    icon.SaveToStream(stream);
    // Stands directly behind the two images. If either loader read a byte too many or too few, the
    // four bytes read at the end would differ from it.
    const uint32_t marker = 0xC0FFEE;
    stream.WriteBuffer(&marker, 4);
    stream.SetPosition(0);
    TBitmap bmpBack;
    bmpBack.LoadFromStream(stream);
    EXPECT_TRUE(SamePixels(bmp, bmpBack));
    TIcon iconBack;
    iconBack.LoadFromStream(stream);
    EXPECT_TRUE(SamePixels(icon.Image(), iconBack.Image()));
    uint32_t after = 0;
    stream.ReadBuffer(&after, 4);
    EXPECT_EQ(after, marker);

    // A stream cut inside the image.
    TMemoryStream cut;
    bmp.SaveToStream(cut);
    // A row of 5 pixels takes 15 bytes and one of padding. Cutting 3 bytes therefore loses pixel
    // data as well as the padding.
    cut.SetSize(cut.GetSize() - 3);
    cut.SetPosition(0);
    EXPECT_THROW(bmpBack.LoadFromStream(cut), EInvalidGraphic);
}
