// The BMP file format, read and written here.
//
// | offset | size | field                                                        |
// |--------|------|--------------------------------------------------------------|
// | 0      | 2    | "BM"                                                         |
// | 2      | 4    | file size                                                    |
// | 6      | 4    | reserved (0)                                                 |
// | 10     | 4    | offset of the pixel rows from the file start                 |
// | 14     | 4    | header size: 12 (core), 40 (info), 52, 56, 108 (v4), 124 (v5)|
// | 18     | 4/2  | width (core: 16-bit)                                         |
// | 22     | 4/2  | height; negative = rows stored top-down (not in core)        |
// | 26     | 2    | planes (1)                                                   |
// | 28     | 2    | bits per pixel: 1, 4, 8, 16, 24 or 32                        |
// | 30     | 4    | compression: 0 plain, 3 bit fields (16 and 32 bits only)     |
// | 34     | 4    | image size (may be 0)                                        |
// | 38     | 8    | resolution (pixels per metre, X and Y)                       |
// | 46     | 4    | colours used (0 = 2^bits for 1-8 bits)                       |
// | 50     | 4    | important colours                                            |
// | 54     | 12   | bit-field masks R, G, B when compression is 3 and the header |
// |        |      | is 40 bytes; inside the header for larger headers            |
// | ...    | 4*n  | palette: blue, green, red, 0 (core: 3 bytes each)            |
// Rows are padded to 4 bytes and stored bottom-up unless the height is negative.
// Written files: 40-byte header, bottom-up, plain; 1 bit black/white, 4 bits the 16 standard
// colours, 8 bits those 16 + a 6x6x6 colour cube + 24 greys; 24 and 32 bits direct.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Bitmap.h"

struct TDecodedBmp {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint32_t> Pixels;  // 0xFFRRGGBB, top-down
    TPixelFormat Format = pf24bit;
    bool Monochrome = false;
};

// Raises EInvalidGraphic for anything damaged, truncated or unsupported.
TDecodedBmp DecodeBmp(const std::vector<uint8_t>& data);
std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, const std::vector<uint32_t>& pixels, TPixelFormat format);
// The fixed palettes used when writing 4- and 8-bit files (0x00RRGGBB).
const std::vector<uint32_t>& FixedPalette(int bits);
