// Regions: sets of pixels kept as disjoint rectangles, used for clipping. Rectangles are
// right/bottom exclusive like everything else here.
#pragma once

#include <vector>

#include "platform/gfx/GdiTypes.h"

class TRegion {
public:
    TRegion() = default;
    explicit TRegion(const TRect& r);

    bool IsEmpty() const { return FRects.empty(); }
    const std::vector<TRect>& Rects() const { return FRects; }
    TRect Box() const;
    bool Contains(TPoint p) const;
    void Offset(int32_t dx, int32_t dy);
    TRegion Intersected(const TRegion& other) const;
    TRegion United(const TRegion& other) const;
    TRegion Subtracted(const TRegion& other) const;
    TRegion Xored(const TRegion& other) const;

private:
    std::vector<TRect> FRects;
};

// Handle-style interface over TRegion (created regions are owned by the caller until DeleteObject).
using HRGN = TRegion*;
constexpr int RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5;
constexpr int RGN_ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3;

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
HRGN CreateRectRgnIndirect(const TRect& r);
void DeleteObject(HRGN region);
// Stores a op b in dest (which may be a or b); answers the kind of the result.
int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN region, int32_t dx, int32_t dy);
bool PtInRegion(HRGN region, int32_t x, int32_t y);
int GetRgnBox(HRGN region, TRect& box);
