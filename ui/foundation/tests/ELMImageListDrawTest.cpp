// Drawing image lists and bitmap lists, checked pixel by pixel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gfx/Bitmap.h"
#include "ui/foundation/ELMBitmapList.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// Draws small known images onto plain canvases and compares the resulting pixels with the expected
// colours. The masked cases share one image whose right half is transparent, so the canvas or the
// background colour must show there. Pixel rows are turned into strings of colour letters, which
// lets a block of pixels be compared at once. The tests also look beside the drawn area, where the
// canvas must stay as it was.
constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, Yellow = 0xFFFF00, White = 0xFFFFFF;

std::unique_ptr<TBitmap> FilledImage(int32_t W, int32_t H, uint32_t Rgb) {
    auto b = std::make_unique<TBitmap>(W, H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) b->ScanLine(y)[x] = 0xFF000000u | Rgb;
    b->Modified();
    return b;
}

// A 4 x 4 masked list of one image: the left two columns red and opaque, the right two green,
// the transparent colour.
std::unique_ptr<TELMImageList> RedLeftHalf() {
    auto list = std::make_unique<TELMImageList>(nullptr);
    TELMImageListItem* item = list->AddList(4, 4, true);
    auto image = FilledImage(4, 4, Green);
    for (int32_t y = 0; y < 4; ++y) image->ScanLine(y)[0] = image->ScanLine(y)[1] = 0xFF000000u | Red;
    image->Modified();
    item->Add();
    // Add has made room for one image; this fills it and masks out clLime, which is the same
    // colour as Green.
    item->ReplaceMasked(0, image.get(), clLime);
    return list;
}

// Green has no letter and comes out as '?', so a transparent pixel drawn by mistake fails the
// comparison.
std::string Rows(const TBitmap& b, int32_t W, int32_t H) {
    std::string text;
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const uint32_t p = b.PixelAt(x, y);
            text += p == Red ? 'R' : p == Blue ? 'B' : p == Yellow ? 'Y' : p == White ? 'W' : '?';
        }
        text += '/';
    }
    return text;
}

}  // namespace

TEST(ELMImageListDraw, DrawImageByStyle) {
    struct TCase {
        const char* name;
        uint8_t style;
        TColor background;
        TColor dither;
        const char* expected;  // the first two rows of the 4 x 4 cell over a blue canvas
    };
    // Styles 1 and 0 lay the dither colour over the image on its background, RRYY. Style 1
    // replaces the pixels where x + y is odd within the cell, giving RWYW then WRWY. Style 0 keeps
    // just those where x and y are both odd, giving WWWW then WRWY.
    const TCase cases[] = {
        {"style 2 without background: opaque pixels only", 2, clNone, clWhite, "RRBB/RRBB/"},
        {"style 3 ignores the background", 3, clYellow, clWhite, "RRBB/RRBB/"},
        {"style 2 with background: no dithering", 2, clYellow, clWhite, "RRYY/RRYY/"},
        {"style 1: checkerboard", 1, clYellow, clWhite, "RWYW/WRWY/"},
        {"style 0: three pixels in four", 0, clYellow, clWhite, "WWWW/WRWY/"},
        {"style 0 without dither colour", 0, clYellow, clNone, "RRYY/RRYY/"},
        {"unknown style draws nothing", 4, clYellow, clWhite, "BBBB/BBBB/"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = RedLeftHalf();
        TELMImageListItem* item = list->GetItem(0);
        item->SetDrawStyle(c.style);
        item->SetBkColor(c.background);
        item->SetDitherColor(c.dither);
        auto canvas = FilledImage(6, 6, Blue);
        list->DrawImage(canvas->GetCanvas(), 1, 1, 0, 0);
        TBitmap cell(4, 2);
        // The cell lies at (1, 1) on the canvas; Rows reads from (0, 0), so the cell is copied out
        // first.
        cell.GetCanvas()->CopyRect(TRect{0, 0, 4, 2}, canvas->GetCanvas(), TRect{1, 1, 5, 3});
        EXPECT_EQ(Rows(cell, 4, 2), c.expected);
        EXPECT_EQ(canvas->PixelAt(0, 0), Blue) << "nothing outside the cell";
        EXPECT_EQ(canvas->PixelAt(5, 5), Blue);
        EXPECT_EQ(canvas->GetCanvas()->GetCopyMode(), uint32_t(SRCCOPY)) << "the copy mode is kept";
    }
}

TEST(ELMImageListDraw, UnmaskedItemCopiesItsCellAndRectangleDrawingUsesTheMask) {
    TELMImageList list(nullptr);
    TELMImageListItem* plain = list.AddList(2, 2, false);
    auto image = FilledImage(4, 2, Yellow);
    // With cells 2 pixels wide, column 2 is the left column of image 1. Drawing image 1 therefore
    // puts red at (0, 0), while image 0 would give yellow.
    image->ScanLine(0)[2] = 0xFF000000u | Red;
    image->Modified();
    plain->Add(image.get());
    auto canvas = FilledImage(4, 4, Blue);
    list.DrawImage(canvas->GetCanvas(), 0, 0, 0, 1);
    EXPECT_EQ(Rows(*canvas, 3, 2), "RYB/YYB/");

    auto masked = RedLeftHalf();
    auto target = FilledImage(8, 8, Blue);
    TRect drawn;
    masked->DrawImageRect(target->GetCanvas(), TRect{0, 0, 8, 8}, ELMDrawStretch, 0, 0, drawn);
    EXPECT_EQ(drawn, (TRect{0, 0, 8, 8}));
    // Stretching 4 pixels to 8 doubles each one: (1, 6) comes from (0, 3), which is red, and (6,
    // 1) from (3, 0), which is masked.
    EXPECT_EQ(target->PixelAt(1, 6), Red);
    EXPECT_EQ(target->PixelAt(6, 1), Blue) << "transparent by the mask";
    // The rectangle still holds the 8 x 8 result of the call before, so this also shows that it is
    // reset.
    masked->DrawImageRect(target->GetCanvas(), TRect{0, 0, 8, 8}, 0, 3, 0, drawn);
    EXPECT_EQ(drawn, (TRect{0, 0, 0, 0})) << "a list index out of range draws nothing";
}

TEST(ELMBitmapListDraw, ItemCoversExactlyItsBitmap) {
    TELMBitmapList list(nullptr);
    auto picture = FilledImage(3, 2, Red);
    static_cast<TELMBitmapListItem*>(list.Add())->SetBitmap(picture.get());
    auto canvas = FilledImage(12, 12, White);
    list.DrawImage(canvas->GetCanvas(), 5, 7, 0, 42);
    int red = 0;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) {
            // The bounds are half-open: x 5 to 7 and y 7 to 8, which makes 3 x 2 = 6 pixels.
            const bool inside = x >= 5 && x < 8 && y >= 7 && y < 9;
            EXPECT_EQ(canvas->PixelAt(x, y), inside ? Red : White) << x << "," << y;
            red += inside;
        }
    EXPECT_EQ(red, 6);
}
