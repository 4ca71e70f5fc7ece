#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <string>

#include "platform/gfx/Metafile.h"
#include "platform/rtl/ByteOrder.h"
#include "testing/gfx/MetafileBuilder.h"

namespace {

// A 100 x 50 picture: blue on the left half, red on the right.
const std::vector<TTestShape> kTwoHalves = {{TRect{0, 0, 50, 50}, clBlue}, {TRect{50, 0, 100, 50}, clRed}};

struct TMetafileKind {
    const char* Name;
    std::function<std::vector<uint8_t>(int32_t, int32_t, const std::vector<TTestShape>&)> Write;
    TMetafileFormat Format;
};

// An EMF with a printer escape record (which the record checker does not know) before its end.
std::vector<uint8_t> EmfWithEscape(int32_t width, int32_t height, const std::vector<TTestShape>& shapes) {
    std::vector<uint8_t> b = TestEmf(width, height, shapes);
    std::vector<uint8_t> escape(16, 0);
    StoreLE<uint32_t>(&escape[0], 106);
    StoreLE<uint32_t>(&escape[4], 16);
    b.insert(b.end() - 20, escape.begin(), escape.end());
    StoreLE<uint32_t>(&b[48], uint32_t(b.size()));
    return b;
}

const TMetafileKind kKinds[] = {{"EMF", TestEmf, mfEnhanced},
                                {"EMF+", TestEmfPlus, mfEnhanced},
                                {"EMF with an escape", EmfWithEscape, mfEnhanced},
                                {"WMF", TestWmf, mfWindows}};

// The place of the first PolyTextOut record of an EMF.
size_t PolyTextAt(const std::vector<uint8_t>& b) {
    size_t at = 0;
    while (LoadLE<uint32_t>(&b[at]) != 96 && LoadLE<uint32_t>(&b[at]) != 97) at += LoadLE<uint32_t>(&b[at + 4]);
    return at;
}

uint32_t Rgb(const TBitmap& b, int32_t x, int32_t y) { return b.PixelAt(x, y) & 0xFFFFFF; }

// A white 240 x 120 bitmap with the metafile drawn into (20, 10, 220, 110).
void DrawOnWhite(TMetafile& metafile, TBitmap& out) {
    out.SetSize(240, 120);
    out.GetCanvas()->FillSolid(TRect{0, 0, 240, 120}, clWhite);
    out.GetCanvas()->StretchDraw(TRect{20, 10, 220, 110}, &metafile);
}

}  // namespace

TEST(Metafile, KnowsItsFormatAndSizeAtScreenResolution) {
    for (const TMetafileKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        TMetafile metafile;
        const std::vector<uint8_t> bytes = kind.Write(120, 60, kTwoHalves);
        metafile.LoadFromBytes(bytes);
        EXPECT_EQ(metafile.GetFormat(), kind.Format);
        EXPECT_EQ(metafile.GetWidth(), 120);
        EXPECT_EQ(metafile.GetHeight(), 60);
        EXPECT_EQ(metafile.SaveToBytes(), bytes);
        std::unique_ptr<TGraphic> copy = metafile.Clone();
        EXPECT_EQ(copy->GetWidth(), 120);
        EXPECT_EQ(copy->SaveToBytes(), bytes);
    }
}

TEST(Metafile, DrawsItsShapesStretchedIntoTheRectangle) {
    for (const TMetafileKind& kind : kKinds) {
        SCOPED_TRACE(kind.Name);
        TMetafile metafile;
        metafile.LoadFromBytes(kind.Write(100, 50, kTwoHalves));
        TBitmap out;
        DrawOnWhite(metafile, out);
        // Doubled: the blue half covers x 20..120, the red half 120..220, both y 10..110.
        EXPECT_EQ(Rgb(out, 30, 20), 0x0000FFu);
        EXPECT_EQ(Rgb(out, 110, 100), 0x0000FFu);
        EXPECT_EQ(Rgb(out, 130, 20), 0xFF0000u);
        EXPECT_EQ(Rgb(out, 210, 100), 0xFF0000u);
        for (const TPoint p : {TPoint{10, 60}, TPoint{230, 60}, TPoint{120, 4}, TPoint{120, 115}})
            EXPECT_EQ(Rgb(out, p.X, p.Y), 0xFFFFFFu) << p.X << "," << p.Y;
    }
}

// An EMF of 100 x 50 with a line, a bitmap and texts written by the given text record.
std::vector<uint8_t> EmfWithLineBitmapAndTexts(TTestEmfRecords::TTextRecord record) {
    TTestEmfRecords more;
    more.Line(TPoint{5, 45}, TPoint{95, 45}, clRed, 4);
    more.Bitmap(TRect{70, 5, 95, 30}, clBlue);
    more.Texts(record, {{TPoint{5, 5}, "WWW"}, {TPoint{5, 25}, "WWW"}}, 14, clGreen);
    return TestEmfWith(100, 50, {}, more);
}

// Lines, bitmaps and every kind of text record draw: each text at its own point.
TEST(Metafile, DrawsLinesBitmapsAndTheTextsOfEachTextRecord) {
    const struct {
        const char* Name;
        TTestEmfRecords::TTextRecord Record;
    } cases[] = {{"ExtTextOutW", TTestEmfRecords::ExtTextOutW},
                 {"PolyTextOutA", TTestEmfRecords::PolyTextOutA},
                 {"PolyTextOutW", TTestEmfRecords::PolyTextOutW}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMetafile metafile;
        metafile.LoadFromBytes(EmfWithLineBitmapAndTexts(c.Record));
        ASSERT_EQ(metafile.GetFormat(), mfEnhanced);
        TBitmap out;
        DrawOnWhite(metafile, out);
        // Doubled into (20, 10, 220, 110): the line along y 100, the bitmap over (160, 20, 210, 70).
        const auto redAcross = [&](int32_t x) {
            bool red = false;
            for (int32_t y = 94; y <= 106; ++y) red = red || Rgb(out, x, y) == 0xFF0000u;
            return red;
        };
        EXPECT_TRUE(redAcross(60));
        EXPECT_TRUE(redAcross(180));
        EXPECT_EQ(Rgb(out, 185, 45), 0x0000FFu);
        // Green ink where each text stands, none between them.
        const auto greenIn = [&](int32_t top, int32_t bottom) {
            int count = 0;
            for (int32_t y = top; y < bottom; ++y)
                for (int32_t x = 20; x < 150; ++x) {
                    const uint32_t p = Rgb(out, x, y);
                    count += ((p >> 8) & 0xFF) > 0x40 && (p >> 16) < 0x40 && (p & 0xFF) < 0x40;
                }
            return count;
        };
        EXPECT_GT(greenIn(20, 50), 20);
        EXPECT_GT(greenIn(60, 90), 20);
        EXPECT_EQ(greenIn(52, 58), 0);
    }
}

// A font of absurd height draws as a very large text, whether the picture is drawn larger or smaller: the drawing
// raises nothing and the rest of the picture still draws.
TEST(Metafile, FontsOfAbsurdHeightDrawWithoutRaising) {
    for (const int32_t height : {3000000, 1800000000, -2000000000, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(height);
        std::vector<uint8_t> bytes = EmfWithLineBitmapAndTexts(TTestEmfRecords::ExtTextOutW);
        size_t at = 0;
        while (LoadLE<uint32_t>(&bytes[at]) != 82) at += LoadLE<uint32_t>(&bytes[at + 4]);
        StoreLE<int32_t>(&bytes[at + 12], height);  // the logical font's height
        TMetafile metafile;
        metafile.LoadFromBytes(bytes);
        ASSERT_EQ(metafile.GetFormat(), mfEnhanced);
        TBitmap larger, smaller(48, 24);
        EXPECT_NO_THROW(DrawOnWhite(metafile, larger));
        EXPECT_EQ(Rgb(larger, 185, 45), 0x0000FFu);
        smaller.GetCanvas()->FillSolid(TRect{0, 0, 48, 24}, clWhite);
        EXPECT_NO_THROW(smaller.GetCanvas()->StretchDraw(TRect{0, 0, 48, 24}, &metafile));
        EXPECT_EQ(Rgb(smaller, 41, 8), 0x0000FFu);
    }
}

namespace {

// The warnings and failed checks the libraries under the SVG renderer log: a font the rasteriser refused (it is
// lost with a few hundred bytes), a text size out of range.
std::atomic<int> gComplaints{0};

GLogWriterOutput CountComplaints(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer data) {
    if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) ++gComplaints;
    return g_log_writer_default(level, fields, count, data);
}

int Complaints() {
    static const bool counting = [] {
        g_log_set_writer_func(CountComplaints, nullptr, nullptr);
        return true;
    }();
    return counting ? gComplaints.load() : 0;
}

}  // namespace

// A text whose size, taken through the picture's world transform and the transform it is drawn with, is beyond
// what the renderer's text layout and the font rasteriser take is drawn smaller: nothing complains.
TEST(Metafile, TextsBeyondTheRenderersLimitsAtTheDrawingsScaleAreMadeSmaller) {
    // U+009F is a character no font has: the text layout draws a box for it.
    const auto picture = [](int32_t height, float across, float down, const char* text = "WWW") {
        TTestEmfRecords more;
        if (across != 1 || down != 1) more.WorldTransform(across, 0, 0, down);
        more.Texts(TTestEmfRecords::ExtTextOutW, {{TPoint{1, 1}, text}}, height, clGreen);
        more.Bitmap(TRect{70, 5, 95, 30}, clBlue);
        return TestEmfWith(100, 50, {}, more);
    };
    const struct {
        const char* Name;
        std::vector<uint8_t> Bytes;
        TRect Into;
    } cases[] = {
        {"drawn 22 times as wide and smaller in height", picture(4000, 1, 1), TRect{0, 0, 2200, 30}},
        {"drawn 41 times as large", picture(41, 1, 1), TRect{0, 0, 4100, 2050}},
        {"world transform of 300", picture(14, 300, 300), TRect{0, 0, 100, 50}},
        {"squashed 2000 to 1, with a character no font has", picture(300, 1, 0.0005f, "W\x9f"), TRect{0, 0, 100, 50}},
        {"shrunk 3000 times, with a character no font has", picture(3000, 0.0003f, 0.0003f, "W\x9f"),
         TRect{0, 0, 100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMetafile metafile;
        metafile.LoadFromBytes(c.Bytes);
        ASSERT_EQ(metafile.GetFormat(), mfEnhanced);
        TBitmap out(240, 120);
        const int complaints = Complaints();
        EXPECT_NO_THROW(out.GetCanvas()->StretchDraw(c.Into, &metafile));
        EXPECT_EQ(Complaints(), complaints);
    }
}

// Texts of glyph indices in place of characters draw as none, in every kind of text record, while the rest of the
// picture draws; a text of characters drawn after them still draws.
TEST(Metafile, TextsOfGlyphIndicesDrawAsNone) {
    for (const auto record :
         {TTestEmfRecords::ExtTextOutW, TTestEmfRecords::PolyTextOutA, TTestEmfRecords::PolyTextOutW}) {
        SCOPED_TRACE(int(record));
        std::vector<uint8_t> bytes = EmfWithLineBitmapAndTexts(record);
        for (size_t at = 0; at < bytes.size(); at += LoadLE<uint32_t>(&bytes[at + 4])) {
            const uint32_t type = LoadLE<uint32_t>(&bytes[at]);
            if (type == 84) bytes[at + 52] |= 0x10;
            if (type == 96 || type == 97)
                for (uint32_t i = 0; i < LoadLE<uint32_t>(&bytes[at + 36]); ++i) bytes[at + 40 + 40 * i + 16] |= 0x10;
        }
        TMetafile metafile;
        metafile.LoadFromBytes(bytes);
        ASSERT_EQ(metafile.GetFormat(), mfEnhanced);
        TBitmap out;
        DrawOnWhite(metafile, out);
        EXPECT_EQ(Rgb(out, 185, 45), 0x0000FFu);
        for (int32_t y = 10; y < 90; ++y)
            for (int32_t x = 20; x < 150; ++x) ASSERT_EQ(Rgb(out, x, y), 0xFFFFFFu) << x << "," << y;
        // A picture of characters drawn next still has its texts.
        TMetafile plain;
        plain.LoadFromBytes(EmfWithLineBitmapAndTexts(record));
        DrawOnWhite(plain, out);
        EXPECT_NE(Rgb(out, 20 + 2 * 5 + 4, 10 + 2 * 5 + 10), 0xFFFFFFu);
    }
}

// Bytes that form no metafile are kept, have no size and draw the grey crossed box without raising.
TEST(Metafile, DamagedBytesDrawACrossedBox) {
    const std::vector<uint8_t> emf = TestEmf(100, 50, kTwoHalves), wmf = TestWmf(100, 50, kTwoHalves),
                               emfPlus = TestEmfPlus(100, 50, kTwoHalves),
                               polyText = EmfWithLineBitmapAndTexts(TTestEmfRecords::PolyTextOutW),
                               longAndShortText = [] {
                                   TTestEmfRecords texts;
                                   texts.Texts(TTestEmfRecords::PolyTextOutW,
                                               {{TPoint{5, 5}, std::string(30, 'W')}, {TPoint{5, 25}, "W"}}, 14,
                                               clGreen);
                                   return TestEmfWith(100, 50, {}, texts);
                               }();
    const size_t firstRecord = 108, wmfRecords = 22 + 18;
    const auto with = [](std::vector<uint8_t> b, const std::function<void(std::vector<uint8_t>&)>& damage) {
        damage(b);
        return b;
    };
    const struct {
        const char* What;
        std::vector<uint8_t> Bytes;
    } cases[] = {
        {"nothing", {}},
        {"not a metafile", {'B', 'M', 1, 2, 3, 4, 5, 6}},
        {"EMF cut short", std::vector<uint8_t>(emf.begin(), emf.end() - 20)},
        {"EMF signature", with(emf, [](auto& b) { b[40] = 'X'; })},
        {"EMF file size beyond the bytes",
         with(emf, [](auto& b) { StoreLE<uint32_t>(&b[48], uint32_t(b.size() + 4)); })},
        {"EMF record size beyond the end",
         with(emf, [&](auto& b) { StoreLE<uint32_t>(&b[firstRecord + 4], 0x7FFFFFF0); })},
        {"EMF record size zero", with(emf, [&](auto& b) { StoreLE<uint32_t>(&b[firstRecord + 4], 0); })},
        {"EMF record size not whole words", with(emf, [&](auto& b) { StoreLE<uint32_t>(&b[firstRecord + 4], 22); })},
        // The rectangle record (the fourth) claims 12 bytes: its box would be read from the next record.
        {"EMF record shorter than its fields", with(emf,
                                                    [&](auto& b) {
                                                        const size_t rect = firstRecord + 24 + 12 + 12;
                                                        StoreLE<uint32_t>(&b[rect + 4], 12);
                                                        b.erase(b.begin() + long(rect + 12),
                                                                b.begin() + long(rect + 24));
                                                        StoreLE<uint32_t>(&b[48], uint32_t(b.size()));
                                                    })},
        {"EMF without an end record", with(emf, [](auto& b) { StoreLE<uint32_t>(&b[b.size() - 20], 40); })},
        {"EMF with an empty frame", with(emf, [](auto& b) { StoreLE<int32_t>(&b[32], 0); })},
        {"EMF description beyond its header", with(emf,
                                                   [](auto& b) {
                                                       StoreLE<uint32_t>(&b[60], 4);
                                                       StoreLE<uint32_t>(&b[64], 256);
                                                   })},
        {"EMF text string beyond its record", with(polyText,
                                                   [&](auto& b) {
                                                       const size_t entry = PolyTextAt(b) + 40;
                                                       StoreLE<uint32_t>(&b[entry + 8], 4000);
                                                   })},
        {"EMF text spacing beyond its record", with(polyText,
                                                    [&](auto& b) {
                                                        const size_t entry = PolyTextAt(b) + 40 + 40;
                                                        StoreLE<uint32_t>(&b[entry + 36], 0x7FFFFFFC);
                                                    })},
        // The short string's entry names the long string and its spacing: together more than the record holds.
        {"EMF texts sharing their bytes", with(longAndShortText,
                                               [&](auto& b) {
                                                   const size_t first = PolyTextAt(b) + 40, second = first + 40;
                                                   for (size_t field : {8, 12, 36})
                                                       StoreLE<uint32_t>(&b[second + field],
                                                                         LoadLE<uint32_t>(&b[first + field]));
                                               })},
        {"EMF text entries beyond their record",
         with(polyText, [&](auto& b) { StoreLE<uint32_t>(&b[PolyTextAt(b) + 36], 0x10000000); })},
        {"EMF+ without dual-mode EMF records", with(emfPlus, [&](auto& b) { b[firstRecord + 18] = 0; })},
        {"EMF+ record beyond its comment",
         with(emfPlus, [&](auto& b) { StoreLE<uint32_t>(&b[firstRecord + 20], 400); })},
        {"WMF cut short", std::vector<uint8_t>(wmf.begin(), wmf.end() - 6)},
        {"WMF checksum", with(wmf, [](auto& b) { b[20] ^= 1; })},
        {"WMF units per inch zero", with(wmf,
                                         [](auto& b) {
                                             StoreLE<uint16_t>(&b[14], 0);
                                             uint16_t sum = 0;
                                             for (size_t i = 0; i < 10; ++i) sum ^= LoadLE<uint16_t>(&b[2 * i]);
                                             StoreLE<uint16_t>(&b[20], sum);
                                         })},
        {"WMF record larger than the largest", with(wmf, [&](auto& b) { StoreLE<uint32_t>(&b[wmfRecords], 9); })},
        {"WMF record size below three words", with(wmf, [&](auto& b) { StoreLE<uint32_t>(&b[wmfRecords], 2); })},
        {"WMF without an end record", with(wmf, [](auto& b) { StoreLE<uint16_t>(&b[b.size() - 2], 0x0102); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TMetafile metafile;
        ASSERT_NO_THROW(metafile.LoadFromBytes(c.Bytes));
        EXPECT_EQ(metafile.GetFormat(), mfNone);
        EXPECT_EQ(metafile.GetWidth(), 0);
        EXPECT_EQ(metafile.GetHeight(), 0);
        EXPECT_EQ(metafile.SaveToBytes(), c.Bytes);
        if (c.Bytes.empty()) continue;
        TBitmap out;
        ASSERT_NO_THROW(DrawOnWhite(metafile, out));
        // The box's corners and the crossing of its diagonals are grey; no shape was drawn.
        EXPECT_EQ(Rgb(out, 20, 10), 0x808080u);
        EXPECT_EQ(Rgb(out, 120, 60), 0x808080u);
        EXPECT_EQ(Rgb(out, 30, 40), 0xFFFFFFu);
        EXPECT_EQ(Rgb(out, 170, 40), 0xFFFFFFu);
    }
}
