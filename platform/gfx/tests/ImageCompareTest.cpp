// The comparison of two images of one screen by pixel statistics: what it lets pass (text drawn in
// another face) and what it catches (a region in another colour, a tint over everything, another size).
#include <gtest/gtest.h>

#include <functional>

#include "platform/gfx/Bitmap.h"
#include "testing/gfx/ImageCompare.h"

namespace {

// A form-like screen: a face-coloured background, a white area, a row of captioned buttons.
void DrawScreen(TBitmap& image, const char* face) {
    image.SetSize(400, 300);
    TCanvas* c = image.GetCanvas();
    c->FillSolid(TRect{0, 0, 400, 300}, RGB(212, 208, 200));
    c->FillSolid(TRect{10, 120, 390, 290}, clWhite);
    c->GetFont()->SetName(face);
    c->GetFont()->SetHeight(-13);
    c->GetBrush()->SetStyle(bsClear);
    const char* captions[] = {"Communication", "Creative", "Show All"};
    for (int i = 0; i < 3; ++i) {
        c->FillSolid(TRect{10 + i * 125, 20, 125 + i * 125, 55}, RGB(190, 190, 190));
        c->TextOut(20 + i * 125, 30, captions[i]);
    }
    c->TextOut(20, 130, "Topic Planner");
}

}  // namespace

TEST(ImageCompare, PassesTheSameScreenAndCatchesRealChanges) {
    TBitmap reference;
    DrawScreen(reference, "DejaVu Sans");
    struct Case {
        const char* name;
        std::function<void(TBitmap&)> change;
        bool alike;
    } cases[] = {
        {"identical", [](TBitmap&) {}, true},
        {"text in another face", [](TBitmap& b) { DrawScreen(b, "Liberation Serif"); }, true},
        {"one button dark",
         [](TBitmap& b) {
             b.GetCanvas()->FillSolid(TRect{135, 20, 250, 55}, RGB(40, 40, 90));
         },
         false},
        {"a faint tint over everything",
         [](TBitmap& b) {
             for (int32_t y = 0; y < b.GetHeight(); ++y)
                 for (int32_t x = 0; x < b.GetWidth(); ++x) b.ScanLine(y)[x] &= 0xFFFFE0;
             b.Modified();
         },
         false},
        {"another size", [](TBitmap& b) { b.SetSize(400, 301); }, false},
    };
    for (const Case& c : cases) {
        TBitmap other;
        DrawScreen(other, "DejaVu Sans");
        c.change(other);
        EXPECT_EQ(static_cast<bool>(ImagesAlike(reference, other)), c.alike)
            << c.name << ": " << ImagesAlike(reference, other).message();
    }
}

TEST(ImageCompare, FiguresOfAKnownDifference) {
    TBitmap black(10, 10), half(10, 10);
    black.GetCanvas()->FillSolid(TRect{0, 0, 10, 10}, clBlack);
    half.GetCanvas()->FillSolid(TRect{0, 0, 10, 10}, clBlack);
    half.GetCanvas()->FillSolid(TRect{0, 0, 10, 5}, RGB(255, 0, 0));
    const TImageDifference d = CompareImages(black, half, 40);
    EXPECT_TRUE(d.SameSize);
    EXPECT_DOUBLE_EQ(d.Second.Red, 127.5);
    EXPECT_DOUBLE_EQ(d.Second.Green, 0);
    EXPECT_DOUBLE_EQ(d.MeanDelta, 127.5);
    EXPECT_DOUBLE_EQ(d.DifferingShare, 0.5);

    // A region reaching past the image is clipped to it.
    TBitmap top;
    Crop(half, TRect{-5, 0, 10, 5}, top);
    EXPECT_EQ(top.GetWidth(), 10);
    EXPECT_EQ(top.GetHeight(), 5);
    EXPECT_DOUBLE_EQ(MeanColour(top).Red, 255);
}
