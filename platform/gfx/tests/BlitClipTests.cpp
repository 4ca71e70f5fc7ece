// Block transfers whose destination reaches far beyond the canvas: only the visible part is read and combined, so
// a rectangle taken from a damaged file costs no more memory than the canvas itself.
#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GdiTypes.h"
#include "testing/alloc/AllocationLimit.h"

namespace {

struct TLimit {
    TLimit() { SetAllocationLimit(64u << 20); }
    ~TLimit() { SetAllocationLimit(0); }
};

// Black, red / blue, lime.
void FillQuarters(TBitmap& source) {
    TCanvas* c = source.GetCanvas();
    c->SetPixel(0, 0, clBlack);
    c->SetPixel(1, 0, clRed);
    c->SetPixel(0, 1, clBlue);
    c->SetPixel(1, 1, clLime);
}

}  // namespace

TEST(BlitClip, StretchedBeyondTheCanvasKeepsTheMappingOfEveryVisiblePixel) {
    TLimit limit;
    TBitmap source(2, 2);
    FillQuarters(source);
    struct Case {
        TRect Dest;
        int32_t Split;  // first canvas column and row of the second source pixel
    };
    // Each source pixel covers half the destination; the halves meet at Split.
    const Case cases[] = {{TRect{-20, -20, 28, 28}, 4}, {TRect{-30000, -30000, 30004, 30004}, 2}};
    for (const Case& c : cases) {
        TBitmap page(8, 8);
        TCanvas* canvas = page.GetCanvas();
        canvas->FillSolid(TRect{0, 0, 8, 8}, clWhite);
        canvas->CopyRect(c.Dest, source.GetCanvas(), TRect{0, 0, 2, 2});
        EXPECT_EQ(canvas->GetPixel(c.Split - 1, c.Split - 1), clBlack);
        EXPECT_EQ(canvas->GetPixel(c.Split, c.Split - 1), clRed);
        EXPECT_EQ(canvas->GetPixel(c.Split - 1, c.Split), clBlue);
        EXPECT_EQ(canvas->GetPixel(7, 7), clLime);

        TBitmap drawn(8, 8);
        drawn.GetCanvas()->StretchDraw(c.Dest, &source);
        EXPECT_EQ(drawn.GetCanvas()->GetPixel(c.Split - 1, c.Split), clBlue);
        EXPECT_EQ(drawn.GetCanvas()->GetPixel(7, 0), clRed);

        TBitmap patterned(8, 8);
        patterned.GetCanvas()->FillSolid(TRect{0, 0, 8, 8}, clWhite);
        EXPECT_TRUE(patterned.GetCanvas()->PatBlt(c.Dest.Left, c.Dest.Top, c.Dest.Width(), c.Dest.Height(), BLACKNESS));
        EXPECT_EQ(patterned.GetCanvas()->GetPixel(3, 5), clBlack);
    }
}

TEST(BlitClip, ShrinkingCountsSourcePixelsOffTheSourceAsWhite) {
    TLimit limit;
    TBitmap source(2, 2);
    source.GetCanvas()->FillSolid(TRect{0, 0, 2, 2}, clBlack);
    TBitmap page(1, 1);
    TCanvas* canvas = page.GetCanvas();
    canvas->SetStretchBltMode(HALFTONE);
    // Half of the source rectangle lies left of the source bitmap.
    ASSERT_TRUE(canvas->StretchBlt(0, 0, 1, 1, source.GetCanvas(), -2, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(canvas->GetPixel(0, 0), TColor(0x808080));
    // A huge source rectangle is visited only where it covers the source.
    ASSERT_TRUE(canvas->StretchBlt(0, 0, 1, 1, source.GetCanvas(), -30000, -30000, 60000, 60000, SRCCOPY));
    EXPECT_EQ(canvas->GetPixel(0, 0), TColor(0xFFFFFF));
}
