/*
 * Builds pixel sets from rectangles and combines them, on top of a few rectangle helpers. A region
 * is a list of non-empty rectangles that do not overlap: the constructor drops an empty rectangle,
 * intersection keeps only non-empty overlaps, and union adds only what the first operand lacks.
 * Subtraction is the central step, since union and exclusive-or are built on it. The handle
 * functions at the end wrap these methods, check for null handles and report the kind of the
 * result.
 */
#include "platform/gfx/Regions.h"

#include <algorithm>
#include <cstdint>

bool IntersectRect(TRect& dest, const TRect& a, const TRect& b) {
    // The result is built in a local first, so dest may be the same object as a or b.
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    if (IsRectEmpty(r)) {
        dest = TRect{};
        return false;
    }
    dest = r;
    return true;
}

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    const int64_t product = int64_t(number) * numerator;
    // Half the divisor is added to the magnitude, so ties round away from zero: 7 * 1 / 2 gives (7
    // + 1) / 2 = 4, and -7 gives -4. The 64-bit product cannot overflow, and a result outside 32
    // bits answers -1, as a zero divisor does.
    const int64_t half = (denominator < 0 ? -int64_t(denominator) : int64_t(denominator)) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const int64_t magnitude =
        ((product < 0 ? -product : product) + half) / (denominator < 0 ? -int64_t(denominator) : int64_t(denominator));
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return int32_t(result);
}

bool UnionRect(TRect& dest, const TRect& a, const TRect& b) {
    // An empty operand is ignored rather than stretched to, which lets Box start from a default
    // rectangle.
    if (IsRectEmpty(a)) {
        dest = IsRectEmpty(b) ? TRect{} : b;
    } else if (IsRectEmpty(b)) {
        dest = a;
    } else {
        dest = TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                     std::max(a.Bottom, b.Bottom)};
    }
    return !IsRectEmpty(dest);
}

TRegion::TRegion(const TRect& r) {
    if (!IsRectEmpty(r)) FRects.push_back(r);
}

TRect TRegion::Box() const {
    TRect box;
    for (const auto& r : FRects) UnionRect(box, box, r);
    return box;
}

bool TRegion::Contains(TPoint p) const {
    return std::any_of(FRects.begin(), FRects.end(), [&](const TRect& r) { return PtInRect(r, p); });
}

void TRegion::Offset(int32_t dx, int32_t dy) {
    for (auto& r : FRects) OffsetRect(r, dx, dy);
}

TRegion TRegion::Intersected(const TRegion& other) const {
    TRegion out;
    for (const auto& a : FRects)
        for (const auto& b : other.FRects) {
            TRect r;
            if (IntersectRect(r, a, b)) out.FRects.push_back(r);
        }
    return out;
}

namespace {

// Up to four pieces of a that lie outside b.
void SubtractRect(std::vector<TRect>& out, const TRect& a, const TRect& b) {
    TRect i;
    if (!IntersectRect(i, a, b)) {
        out.push_back(a);
        return;
    }
    // The bands above and below take a's full width; the side pieces cover only the overlap's
    // rows, so no pieces overlap. Cutting (3,3,6,6) from (0,0,10,10) leaves (0,0,10,3),
    // (0,6,10,10), (0,3,3,6) and (6,3,10,6).
    if (a.Top < i.Top) out.push_back(TRect{a.Left, a.Top, a.Right, i.Top});
    if (i.Bottom < a.Bottom) out.push_back(TRect{a.Left, i.Bottom, a.Right, a.Bottom});
    if (a.Left < i.Left) out.push_back(TRect{a.Left, i.Top, i.Left, i.Bottom});
    if (i.Right < a.Right) out.push_back(TRect{i.Right, i.Top, a.Right, i.Bottom});
}

}  // namespace

TRegion TRegion::Subtracted(const TRegion& other) const {
    std::vector<TRect> current = FRects;
    // Each rectangle of other cuts what the earlier ones left over, so the survivors lie outside
    // all of them.
    for (const auto& b : other.FRects) {
        std::vector<TRect> next;
        for (const auto& a : current) SubtractRect(next, a, b);
        current.swap(next);
    }
    TRegion out;
    out.FRects = std::move(current);
    return out;
}

TRegion TRegion::United(const TRegion& other) const {
    TRegion out = *this;
    // Only the part of other outside this region is appended, which keeps the list free of
    // overlaps. Touching pieces are not merged.
    TRegion extra = other.Subtracted(*this);
    out.FRects.insert(out.FRects.end(), extra.FRects.begin(), extra.FRects.end());
    return out;
}

TRegion TRegion::Xored(const TRegion& other) const { return Subtracted(other).United(other.Subtracted(*this)); }

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return new TRegion(TRect{left, top, right, bottom});
}

HRGN CreateRectRgnIndirect(const TRect& r) { return new TRegion(r); }

void DeleteObject(HRGN region) { delete region; }

namespace {
int Kind(const TRegion& r) {
    if (r.IsEmpty()) return NULLREGION;
    return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
    if (!dest || !a) return RGN_ERROR;
    if (mode != RGN_COPY && !b) return RGN_ERROR;
    // Each operation finishes a new region before the assignment, so dest may be a or b. An
    // unknown mode leaves dest unchanged.
    switch (mode) {
        case RGN_AND: *dest = a->Intersected(*b); break;
        case RGN_OR: *dest = a->United(*b); break;
        case RGN_XOR: *dest = a->Xored(*b); break;
        case RGN_DIFF: *dest = a->Subtracted(*b); break;
        case RGN_COPY: *dest = *a; break;
        default: return RGN_ERROR;
    }
    return Kind(*dest);
}

int OffsetRgn(HRGN region, int32_t dx, int32_t dy) {
    if (!region) return RGN_ERROR;
    region->Offset(dx, dy);
    return Kind(*region);
}

bool PtInRegion(HRGN region, int32_t x, int32_t y) { return region && region->Contains(TPoint{x, y}); }

int GetRgnBox(HRGN region, TRect& box) {
    if (!region) return RGN_ERROR;
    box = region->Box();
    return Kind(*region);
}
