// Small metafiles written byte by byte (layouts in platform/gfx/Metafile.h), for the tests and the
// fuzz seeds: filled rectangles without an outline on a picture of a given size in pixels at 96 per
// inch, in the picture's own pixel coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/GdiTypes.h"

struct TTestShape {
    TRect Box;
    TColor Color;  // an RGB colour (0x00BBGGRR)
};

// An EMF drawing the shapes with GDI records.
std::vector<uint8_t> TestEmf(int32_t width, int32_t height, const std::vector<TTestShape>& shapes);
// A dual-mode EMF: the shapes as EMF+ records (in comments) and again as GDI records.
std::vector<uint8_t> TestEmfPlus(int32_t width, int32_t height, const std::vector<TTestShape>& shapes);
// A placeable WMF drawing the shapes.
std::vector<uint8_t> TestWmf(int32_t width, int32_t height, const std::vector<TTestShape>& shapes);
