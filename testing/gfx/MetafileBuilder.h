// Small metafiles written byte by byte (layouts in platform/gfx/Metafile.h), for the tests and the
// fuzz seeds: filled rectangles without an outline on a picture of a given size in pixels at 96 per
// inch, in the picture's own pixel coordinates, and in an EMF lines, texts and bitmaps.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/GdiTypes.h"

struct TTestShape {
    TRect Box;
    TColor Color;  // an RGB colour (0x00BBGGRR)
};

// EMF records of lines, texts and bitmaps, drawn after the shapes of an EMF.
class TTestEmfRecords {
public:
    enum TTextRecord { ExtTextOutW, PolyTextOutA, PolyTextOutW };
    // A solid line of the colour and width in pixels.
    void Line(TPoint from, TPoint to, TColor color, int32_t width);
    // Each text at its point (top left of the text), in a sans font of the height in pixels, in the colour on
    // no background; ExtTextOutW writes one record per text, the PolyTextOut records one for all.
    void Texts(TTextRecord record, const std::vector<std::pair<TPoint, std::string>>& texts, int32_t height,
               TColor color);
    // A bitmap of 2 x 2 pixels of the colour stretched over the box.
    void Bitmap(const TRect& box, TColor color);
    // The world transform of what follows: x' = m11 x + m21 y, y' = m12 x + m22 y (advanced graphics mode).
    void WorldTransform(float m11, float m12, float m21, float m22);

    std::vector<uint8_t> Bytes;
    uint32_t Count = 0;
};

// An EMF drawing the shapes with GDI records.
std::vector<uint8_t> TestEmf(int32_t width, int32_t height, const std::vector<TTestShape>& shapes);
// An EMF drawing the shapes with GDI records, then the further records.
std::vector<uint8_t> TestEmfWith(int32_t width, int32_t height, const std::vector<TTestShape>& shapes,
                                 const TTestEmfRecords& more);
// A dual-mode EMF: the shapes as EMF+ records (in comments) and again as GDI records.
std::vector<uint8_t> TestEmfPlus(int32_t width, int32_t height, const std::vector<TTestShape>& shapes);
// A placeable WMF drawing the shapes.
std::vector<uint8_t> TestWmf(int32_t width, int32_t height, const std::vector<TTestShape>& shapes);
