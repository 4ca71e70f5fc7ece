// The pixel operations of the back effects.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "ui/foundation/ELMPixelOps.h"

namespace {

// The pixels are written as 32-bit words first, and the format is set last, so the finished
// picture is what gets converted. Modified follows the direct writes through ScanLine, which
// bypass the bitmap's setters.
std::unique_ptr<TBitmap> Solid(int32_t W, int32_t H, uint32_t Rgb, TPixelFormat Format = pf24bit) {
    auto b = std::make_unique<TBitmap>(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) b->ScanLine(y)[x] = 0xFF000000u | Rgb;
    b->Modified();
    b->SetPixelFormat(Format);
    return b;
}

// Pixel (x, y) = 0x00xxyy00 on a W x H 24-bit bitmap.
std::unique_ptr<TBitmap> Ramp(int32_t W, int32_t H) {
    auto b = Solid(W, H, 0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) b->ScanLine(y)[x] = 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8;
    b->Modified();
    return b;
}

// Larger than the bitmaps it is used with, so those calls also rely on the operations clipping to
// the bitmap.
const TRect All{0, 0, 100, 100};

}  // namespace

TEST(ELMPixelOps, GreyScaleRoundsEachProductHalfToEven) {
    struct TCase {
        uint32_t rgb;
        uint32_t grey;
    };
    // White gives 254, not 255, because each channel's share is rounded before the sum: 76 + 150 +
    // 28. With the common red weight of 0.30, red alone is 76.5, which goes to the even 76.
    const TCase cases[] = {{0xFF0000, 76}, {0x0000FF, 28}, {0x00FF00, 150}, {0xFFFFFF, 254}, {0, 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.rgb);
        auto b = Solid(2, 1, c.rgb);
        ELMPixelGrayScale(*b, All, *b, TPoint{0, 0});
        EXPECT_EQ(b->PixelAt(1, 0), c.grey * 0x010101u);
    }
}

TEST(ELMPixelOps, BrightnessAndInvertClampPerByte) {
    auto light = Solid(1, 1, 0xC83214);  // 200, 50, 20
    // 200 + 100 is held at 255, while 50 and 20 become 150 (0x96) and 120 (0x78). With -100 below,
    // 200 becomes 100 (0x64) and the others stop at 0.
    ELMPixelBrightness(*light, All, *light, TPoint{0, 0}, 100);
    EXPECT_EQ(light->PixelAt(0, 0), 0xFF9678u);
    auto dark = Solid(1, 1, 0xC83214);
    ELMPixelBrightness(*dark, All, *dark, TPoint{0, 0}, -100);
    EXPECT_EQ(dark->PixelAt(0, 0), 0x640000u);
    // Each byte becomes 255 minus itself, so 0x64 gives 0x9B and 0 gives 0xFF.
    ELMPixelInvert(*dark, All, *dark, TPoint{0, 0});
    EXPECT_EQ(dark->PixelAt(0, 0), 0x9BFFFFu);
}

TEST(ELMPixelOps, FlipsIntoAnotherBitmapAtAPosition) {
    auto source = Ramp(3, 2);
    TBitmap target;
    // The empty target grows to hold the result: 1 column of offset plus 3 of source make 4.
    // Source column 2 lands in target column 1, and column 0 in column 3.
    ELMPixelFlipHorizontal(*source, TRect{0, 0, 3, 2}, target, TPoint{1, 0});
    EXPECT_EQ(target.GetWidth(), 4);
    EXPECT_EQ(target.GetPixelFormat(), pf24bit) << "the target takes the source's format";
    EXPECT_EQ(target.PixelAt(1, 1), 0x020100u);
    EXPECT_EQ(target.PixelAt(3, 1), 0x000100u);
    // Source and target are the same bitmap here, so a row must not be overwritten before its old
    // pixels are saved.
    ELMPixelFlipVertical(*source, TRect{0, 0, 3, 2}, *source, TPoint{0, 0});
    EXPECT_EQ(source->PixelAt(2, 0), 0x020100u);
    EXPECT_EQ(source->PixelAt(2, 1), 0x020000u);
}

TEST(ELMPixelOps, EightBitSourceIsCopiedUnchanged) {
    auto source = Ramp(3, 2);
    // Pixel (2, 1) shows that nothing moved: a vertical flip would put 0x020000 there, a
    // horizontal one 0x000100.
    source->SetPixelFormat(pf8bit);
    TBitmap target;
    ELMPixelFlipVertical(*source, All, target, TPoint{0, 0});
    ELMPixelFlipHorizontal(*source, All, *source, TPoint{0, 0});
    EXPECT_EQ(source->PixelAt(2, 1), 0x020100u);
    EXPECT_EQ(target.PixelAt(2, 1), 0x020100u);
}

TEST(ELMPixelOps, BlendByStrength) {
    struct TCase {
        float strength;
        uint32_t expected;
    };
    // Source 1 is 200, 100, 0; source 2 is 0, 100, 200.
    const TCase cases[] = {{0.0f, 0x0064C8}, {1.0f, 0xC86400}, {0.6f, 0x786450}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.strength);
        auto s1 = Solid(2, 2, 0xC86400), s2 = Solid(2, 2, 0x0064C8);
        // The target is 32-bit while the sources are 24-bit, so the blend must accept the two
        // formats mixed.
        auto target = Solid(2, 2, 0, pf32bit);
        // The strength is the share of source 1. At 0.6, red is 200 * 0.6 = 120 (0x78), green
        // stays 100 (0x64) and blue is 200 * 0.4 = 80 (0x50).
        ELMPixelBlend(*s1, *s2, *target, c.strength);
        EXPECT_EQ(target->PixelAt(1, 1), c.expected);
    }
}

TEST(ELMPixelOps, BlendRefusesOtherFormatsNamingTheRole) {
    const char* roles[] = {"Source 1", "Source 2", "Target"};
    for (int wrong = 0; wrong < 3; ++wrong) {
        SCOPED_TRACE(roles[wrong]);
        std::unique_ptr<TBitmap> b[3];
        // Just one bitmap per round has the refused format, so the role in the message can only
        // come from that one.
        for (int i = 0; i < 3; ++i) b[i] = Solid(1, 1, 0, i == wrong ? pf8bit : pf24bit);
        try {
            ELMPixelBlend(*b[0], *b[1], *b[2], 0.5f);
            FAIL() << "an 8-bit bitmap was blended";
        } catch (const EELMWrongPixelFormat& e) {
            EXPECT_EQ(e.GetMessage(), std::string("Wrong PixelFormat in ") + roles[wrong] + " bitmap!");
        }
    }
}
