// Compares two images of one screen by pixel statistics rather than pixel by pixel, so that the same
// screen drawn by two ways of showing it (the headless capture and what a display server shows)
// match although text may rasterise slightly differently.
#pragma once

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap.h"

// Sets `part` to what of `image` lies inside `area` (clipped to the image), to compare one region of a screen.
void Crop(const TBitmap& image, const TRect& area, TBitmap& part);

// Mean red, green and blue over every pixel, 0 to 255.
struct TImageMeans {
    double Red = 0, Green = 0, Blue = 0;
};
TImageMeans MeanColour(const TBitmap& image);

struct TImageDifference {
    bool SameSize = false;
    TImageMeans First, Second;
    // The largest difference of one channel's means.
    double MeanDelta = 0;
    // The share (0 to 1) of pixels where some channel differs by more than the pixel tolerance.
    double DifferingShare = 0;
};
TImageDifference CompareImages(const TBitmap& first, const TBitmap& second, int pixelTolerance);

// What two images of one screen may differ by.
struct TImageTolerance {
    int Pixel = 40;                // channel difference under which two pixels count as equal
    double MeanDelta = 2.0;        // largest difference of a channel's means
    double DifferingShare = 0.02;  // largest share of differing pixels
};

// Succeeds when both images have one size and stay within the tolerance; the message gives the figures.
::testing::AssertionResult ImagesAlike(const TBitmap& first, const TBitmap& second,
                                       const TImageTolerance& tolerance = {});
