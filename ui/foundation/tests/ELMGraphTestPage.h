// A fuchsia bitmap to draw on in the drawing unit's tests, with pixel helpers.
#pragma once

#include <algorithm>
#include <climits>
#include <map>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Colors.h"

namespace elmtest {

inline TColor Sys(TColor c) { return TColor(ColorToRGB(c)); }

struct Page {
    TBitmap Bitmap;
    TCanvas* C;
    TColor Back;
    explicit Page(int32_t w, int32_t h, TColor back = clFuchsia) : Bitmap(w, h), C(Bitmap.GetCanvas()), Back(back) {
        C->FillSolid(TRect{0, 0, w, h}, back);
    }
    TColor At(int32_t x, int32_t y) const { return C->GetPixel(x, y); }
    // Bounding box of every pixel not in the background colour (empty when none).
    TRect Ink() const {
        return InkOf([&](TColor c) { return c != Back; });
    }
    // Bounding box of the pixels of one colour.
    TRect InkIn(TColor colour) const {
        return InkOf([&](TColor c) { return c == colour; });
    }
    template <typename F>
    TRect InkOf(F pick) const {
        TRect box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (int32_t y = 0; y < Bitmap.GetHeight(); ++y)
            for (int32_t x = 0; x < Bitmap.GetWidth(); ++x)
                if (pick(At(x, y))) {
                    box.Left = std::min(box.Left, x);
                    box.Top = std::min(box.Top, y);
                    box.Right = std::max(box.Right, x + 1);
                    box.Bottom = std::max(box.Bottom, y + 1);
                }
        return box.Left == INT_MAX ? TRect{} : box;
    }
    // How many pixels of each colour.
    std::map<TColor, int> Histogram(const TRect& r) const {
        std::map<TColor, int> h;
        for (int32_t y = r.Top; y < r.Bottom; ++y)
            for (int32_t x = r.Left; x < r.Right; ++x) ++h[At(x, y)];
        return h;
    }
};

}  // namespace elmtest

using elmtest::Sys;
