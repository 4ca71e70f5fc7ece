/*
 * Judges whether two bitmaps look alike from two figures: how far their mean colours lie apart and
 * what share of pixels differs clearly. CompareImages gathers the figures, using MeanColour for
 * the first, and ImagesAlike holds them against the limits and reports them either way. Crop cuts
 * out a region beforehand.
 */
#include "testing/gfx/ImageCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

}  // namespace

void Crop(const TBitmap& image, const TRect& area, TBitmap& part) {
    // With an area from -5 to 10 on an image 8 wide, columns 0 to 7 are copied. The target must be
    // another bitmap than the image, as it is resized before any pixel is read.
    const int32_t left = std::max(area.Left, 0), top = std::max(area.Top, 0);
    const int32_t right = std::min(area.Right, image.GetWidth()), bottom = std::min(area.Bottom, image.GetHeight());
    part.SetSize(std::max(right - left, 0), std::max(bottom - top, 0));
    for (int32_t y = top; y < bottom; ++y) {
        uint32_t* row = part.ScanLine(y - top);
        for (int32_t x = left; x < right; ++x) row[x - left] = image.PixelAt(x, y);
    }
    part.Modified();
}

TImageMeans MeanColour(const TBitmap& image) {
    TImageMeans m;
    const int64_t count = static_cast<int64_t>(image.GetWidth()) * image.GetHeight();
    // An empty image keeps means of 0 and avoids the division by zero.
    if (count <= 0) return m;
    uint64_t r = 0, g = 0, b = 0;
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        for (int32_t x = 0; x < image.GetWidth(); ++x) {
            const uint32_t p = image.PixelAt(x, y);
            r += Channel(p, 16);
            g += Channel(p, 8);
            b += Channel(p, 0);
        }
    m.Red = static_cast<double>(r) / count;
    m.Green = static_cast<double>(g) / count;
    m.Blue = static_cast<double>(b) / count;
    return m;
}

TImageDifference CompareImages(const TBitmap& first, const TBitmap& second, int pixelTolerance) {
    TImageDifference d;
    d.First = MeanColour(first);
    d.Second = MeanColour(second);
    d.MeanDelta = std::max({std::abs(d.First.Red - d.Second.Red), std::abs(d.First.Green - d.Second.Green),
                            std::abs(d.First.Blue - d.Second.Blue)});
    d.SameSize = first.GetWidth() == second.GetWidth() && first.GetHeight() == second.GetHeight();
    if (!d.SameSize) {
        // Without a common size no pixels can be paired, so all count as differing; the means are
        // already set for the message.
        d.DifferingShare = 1;
        return d;
    }
    const int64_t count = static_cast<int64_t>(first.GetWidth()) * first.GetHeight();
    if (count == 0) return d;
    int64_t differing = 0;
    for (int32_t y = 0; y < first.GetHeight(); ++y)
        for (int32_t x = 0; x < first.GetWidth(); ++x) {
            const uint32_t a = first.PixelAt(x, y), b = second.PixelAt(x, y);
            // A pixel counts once however many channels differ. At tolerance 40, 100 against 140
            // still matches and 141 does not.
            for (int shift : {16, 8, 0})
                if (std::abs(Channel(a, shift) - Channel(b, shift)) > pixelTolerance) {
                    ++differing;
                    break;
                }
        }
    d.DifferingShare = static_cast<double>(differing) / static_cast<double>(count);
    return d;
}

::testing::AssertionResult ImagesAlike(const TBitmap& first, const TBitmap& second, const TImageTolerance& tolerance) {
    const TImageDifference d = CompareImages(first, second, tolerance.Pixel);
    std::ostringstream why;
    why << first.GetWidth() << "x" << first.GetHeight() << " mean (" << d.First.Red << ", " << d.First.Green << ", "
        << d.First.Blue << ") against " << second.GetWidth() << "x" << second.GetHeight() << " mean (" << d.Second.Red
        << ", " << d.Second.Green << ", " << d.Second.Blue << "): largest mean difference " << d.MeanDelta
        << " (allowed " << tolerance.MeanDelta << "), differing pixels " << d.DifferingShare * 100 << "% (allowed "
        << tolerance.DifferingShare * 100 << "%)";
    // Both limits are inclusive and catch different things: an image 10 brighter throughout has no
    // differing pixel at tolerance 40, yet its mean difference of 10 exceeds the default 2.
    if (d.SameSize && d.MeanDelta <= tolerance.MeanDelta && d.DifferingShare <= tolerance.DifferingShare)
        return ::testing::AssertionSuccess() << why.str();
    return ::testing::AssertionFailure() << why.str();
}
