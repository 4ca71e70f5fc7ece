// Back effects and the alpha object.
#include <gtest/gtest.h>

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "ui/foundation/ELMBitmapEffect.h"
#include "ui/foundation/ELMFill.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// Makes a W by H bitmap of one opaque colour. The pixels go in through ScanLine before the format
// is set, so a caller gives a 24-bit colour even when it asks for pf8bit.
std::unique_ptr<TBitmap> Filled(int32_t W, int32_t H, uint32_t Rgb, TPixelFormat Format = pf24bit) {
    auto b = std::make_unique<TBitmap>(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) b->ScanLine(y)[x] = 0xFF000000u | Rgb;
    b->Modified();
    b->SetPixelFormat(Format);
    return b;
}

}  // namespace

TEST(ELMBitmapEffect, EffectsRunInTheirOrder) {
    struct TCase {
        const char* name;
        bool invert, grey;
        int16_t brightness;
        uint32_t expected;
    };
    // Brightness is added per channel and clamped at the ends. Black inverts to 255 and stays
    // there at +100, while brightness first would give 100 and then 155. Grey 76 less 50 is 26, or
    // 0x1A, and grey 76 inverted is 179, or 0xB3.
    const TCase cases[] = {
        {"invert before brightness", true, false, 100, 0xFFFFFF},
        {"grey before brightness", false, true, -50, 0x1A1A1A},  // red 255 -> grey 76 -> 26
        {"grey before invert", true, true, 0, 0xB3B3B3},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TELMBitmapEffectObject fx;
        fx.SetInvert(c.invert);
        fx.SetGrayScale(c.grey);
        fx.SetBrightness(c.brightness);
        EXPECT_TRUE(fx.HasEffect());
        // Only the case with invert alone starts from black. The grey cases need a coloured pixel,
        // as black would stay black under grey.
        auto b = Filled(2, 2, c.invert && !c.grey ? 0 : 0xFF0000);
        fx.ApplyEffects(*b);
        EXPECT_EQ(b->PixelAt(1, 1), c.expected);
    }
}

TEST(ELMBitmapEffect, BlendWithTheAlphaFillAfterTheOtherEffects) {
    TELMBitmapEffectObject fx;
    EXPECT_FALSE(fx.HasEffect());
    // The fill is a pointer into the alpha object that fx holds, so the changes below reach fx
    // without being set back.
    TELMFillObject* fill = fx.GetAlphaBlend()->GetFillObject();
    fill->SetStyle(sfBrush);
    fill->GetBrush()->SetColor(clBlack);
    fx.GetAlphaBlend()->SetStrength(0.5f);
    EXPECT_TRUE(fx.HasEffect());
    EXPECT_EQ(fx.GetAlphaBlend()->DisplayText(), "{Enabled (brush), strength: 0.500}");
    fx.SetInvert(true);
    auto b = Filled(2, 2, 0x000000);
    // A blend made first would mix black with black, and the inversion would then give white. Run
    // last, it takes white halfway to black: 255 * 0.5 is 127.5, rounded to 128, or 0x80.
    fx.ApplyEffects(*b);
    EXPECT_EQ(b->PixelAt(0, 0), 0x808080u) << "black inverted to white, then halfway to the black fill";
    // Strength is the share of the background that stays, not that of the fill, so at 1 the brush
    // is still set but has nothing to add.
    fx.GetAlphaBlend()->SetStrength(1.0f);
    EXPECT_FALSE(fx.GetAlphaBlend()->IsActive()) << "strength 1 keeps the background";
    fill->SetStyle(sfNone);
    EXPECT_EQ(fx.GetAlphaBlend()->DisplayText(), "{Disabled}");
}

TEST(ELMBitmapEffect, EightBitBackgroundWithFlipsIsUnchanged) {
    TELMBitmapEffectObject fx;
    fx.SetFlipVertical(true);
    fx.SetFlipHorizontal(true);
    auto b = Filled(2, 2, 0x112233, pf8bit);
    // One corner differs from the other three pixels, so either flip would bring 0x112233 to (0,
    // 0).
    b->ScanLine(0)[0] = 0xFFABCDEF;
    b->Modified();
    fx.ApplyEffects(*b);
    EXPECT_EQ(b->PixelAt(0, 0), 0xABCDEFu);
}

TEST(ELMBitmapEffect, BufferedDrawingReusesTheResultUntilReset) {
    TELMBitmapEffectObject fx;
    fx.SetInvert(true);
    fx.SetBuffered(true);
    // Blue is neither the source colour nor its inverse, so white or black found on it later must
    // come from a draw.
    auto canvas = Filled(4, 4, 0x0000FF);
    auto first = Filled(2, 2, 0x000000);
    fx.DrawBuffered(canvas->GetCanvas(), TRect{1, 1, 3, 3}, first.get());
    EXPECT_EQ(canvas->PixelAt(1, 1), 0xFFFFFFu);
    EXPECT_TRUE(fx.GetBufferValid());
    auto second = Filled(2, 2, 0xFFFFFF);
    // White inverted would be black. White at the target shows that the first result was drawn
    // again, although the source bitmap and the place are new; the size is still 2 by 2.
    fx.DrawBuffered(canvas->GetCanvas(), TRect{0, 0, 2, 2}, second.get());
    EXPECT_EQ(canvas->PixelAt(0, 0), 0xFFFFFFu) << "the buffer is reused";
    fx.ResetBuffer();
    fx.DrawBuffered(canvas->GetCanvas(), TRect{0, 0, 2, 2}, second.get());
    EXPECT_EQ(canvas->PixelAt(0, 0), 0x000000u);
    fx.SetGrayScale(true);
    EXPECT_FALSE(fx.GetBufferValid()) << "a changed effect drops the buffer";
}

TEST(ELMBitmapEffect, AlphaListBitmapFollowsItsIndexes) {
    auto list = std::make_unique<TELMImageList>(nullptr);
    TELMImageListItem* item = list->AddList(2, 2, false);
    auto strip = Filled(4, 2, 0x00FF00);
    // The 4 by 2 strip is cut into two images of 2 by 2. Column 2 is the left edge of the second,
    // so red marks image 1 and green image 0.
    strip->ScanLine(0)[2] = 0xFFFF0000u;
    strip->Modified();
    item->Add(strip.get());
    TELMAlphaObject alpha;
    int changes = 0;
    alpha.SetOnChange([&](TObject*) { ++changes; });
    alpha.SetImageList(list.get());
    TBitmap* listBitmap = alpha.GetFillObject()->GetListBitmap();
    EXPECT_EQ(listBitmap->PixelAt(0, 0), 0x00FF00u);
    // The pointer fetched before is read again here, so the list bitmap must be refilled in place
    // when the index moves.
    alpha.SetImageIndex(1);
    EXPECT_EQ(listBitmap->PixelAt(0, 0), 0xFF0000u);
    alpha.SetImageIndex(2);
    EXPECT_TRUE(alpha.GetFillObject()->GetListBitmap()->Empty()) << "no such image: cleared";
    alpha.SetImageIndex(0);
    // With image 0 gone the red-cornered image moves down to index 0, so the same index must now
    // show another picture.
    item->Delete(0);
    list->Change();
    EXPECT_EQ(alpha.GetFillObject()->GetListBitmap()->PixelAt(0, 0), 0xFF0000u) << "the list's change is followed";
    EXPECT_GE(changes, 4);
    // The alpha object outlives the list here and must drop its reference when the list is freed.
    list.reset();
    EXPECT_EQ(alpha.GetImageList(), nullptr);
}
