// Pixel arithmetic shared by the canvas and the bitmap: conversions between TColorRef
// (0x00BBGGRR) and surface pixels (0x00RRGGBB), hatch patterns, dash patterns and the GDI mix
// functions. Internal to platform/gfx.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Colors.h"
#include "platform/gfx/GraphicsObjects.h"

inline uint32_t ColorRefToPixel(TColorRef c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
inline TColorRef PixelToColorRef(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// Whether pixel (x, y) of an 8 x 8 hatch cell is a line pixel.
inline bool HatchBit(TBrushStyle style, int32_t x, int32_t y) {
    const int32_t cx = ((x % 8) + 8) % 8, cy = ((y % 8) + 8) % 8;
    const bool h = cy == 0, v = cx == 0, f = cx == cy, b = cx + cy == 7;
    switch (style) {
        case bsHorizontal: return h;
        case bsVertical: return v;
        case bsFDiagonal: return f;
        case bsBDiagonal: return b;
        case bsCross: return h || v;
        case bsDiagCross: return f || b;
        default: return true;
    }
}

// On/off run lengths of a cosmetic pen style; empty for a solid pen.
inline std::vector<int32_t> PenDashes(TPenStyle style) {
    switch (style) {
        case psDash: return {18, 6};
        case psDot: return {3, 3};
        case psDashDot: return {9, 6, 3, 6};
        case psDashDotDot: return {9, 3, 3, 3, 3, 3};
        default: return {};
    }
}

inline uint32_t MixPen(TPenMode mode, uint32_t p, uint32_t d) {
    switch (mode) {
        case pmBlack: return 0;
        case pmWhite: return 0xFFFFFF;
        case pmNop: return d;
        case pmNot: return ~d;
        case pmCopy: return p;
        case pmNotCopy: return ~p;
        case pmMergePenNot: return p | ~d;
        case pmMaskPenNot: return p & ~d;
        case pmMergeNotPen: return ~p | d;
        case pmMaskNotPen: return ~p & d;
        case pmMerge: return p | d;
        case pmNotMerge: return ~(p | d);
        case pmMask: return p & d;
        case pmNotMask: return ~(p & d);
        case pmXor: return p ^ d;
        case pmNotXor: return ~(p ^ d);
    }
    return p;
}

// A ternary raster operation: bit (P * 4 + S * 2 + D) of the operation's index byte gives the
// result for that combination of pattern, source and destination bits.
inline uint32_t Rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
    const uint32_t index = (rop >> 16) & 0xFF;
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(index & (1u << i))) continue;
        const uint32_t pm = (i & 4) ? p : ~p, sm = (i & 2) ? s : ~s, dm = (i & 1) ? d : ~d;
        result |= pm & sm & dm;
    }
    return result & 0xFFFFFF;
}

inline bool RopUsesSource(uint32_t rop) {
    const uint32_t i = (rop >> 16) & 0xFF;
    return ((i >> 2) & 0x33) != (i & 0x33);
}
inline bool RopUsesPattern(uint32_t rop) {
    const uint32_t i = (rop >> 16) & 0xFF;
    return ((i >> 4) & 0x0F) != (i & 0x0F);
}
