/*
 * Transforms rectangles of pixels and blends whole bitmaps. The flips and the colour operations
 * share one path: Prepare clips the rectangle and readies the target, ReadRows copies the pixels
 * out, the operation changes the copy, and WriteRow puts it back before Modified is called.
 * Prepare has to run before the rows are read, as it narrows the rectangle to what the source
 * holds. Blending goes its own way: it raises on a wrong format instead of copying, and never
 * resizes the target.
 */
#include "ui/foundation/ELMPixelOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/gfx/Bitmap.h"

namespace {

// Clamping comes before the cast, because converting a double outside the range of the byte is
// undefined.
uint8_t Round8(double Value) { return static_cast<uint8_t>(std::clamp(std::nearbyint(Value), 0.0, 255.0)); }

// The rectangle clipped to the source, and the target grown to receive it at At. Answers false
// when the operation only copies (a source of another format) or there is nothing to do.
bool Prepare(TBitmap& Source, TRect& R, TBitmap& Target, TPoint At) {
    if (!ELMIsTrueColor(Source)) {
        if (&Target != &Source) Target.Assign(Source);
        return false;
    }
    // Clipping does not move At: a rectangle from -5 to 10 shrinks to 0 to 10, and source column 0
    // lands at At.X.
    R.Left = std::max(R.Left, 0);
    R.Top = std::max(R.Top, 0);
    R.Right = std::min(R.Right, Source.GetWidth());
    R.Bottom = std::min(R.Bottom, Source.GetHeight());
    if (R.Right <= R.Left || R.Bottom <= R.Top) return false;
    if (&Target != &Source) {
        if (Target.GetPixelFormat() != Source.GetPixelFormat()) Target.SetPixelFormat(Source.GetPixelFormat());
        // A separate target grows but never shrinks: 20 pixels wide, with 10 written at 15, it
        // becomes 25, while a width of 40 stays.
        const int32_t w = std::max(Target.GetWidth(), At.X + R.Width());
        const int32_t h = std::max(Target.GetHeight(), At.Y + R.Height());
        Target.SetSize(w, h);
    }
    return true;
}

// The rectangle's rows, copied out so that Source and Target may be one bitmap.
std::vector<std::vector<uint32_t>> ReadRows(TBitmap& Source, const TRect& R) {
    std::vector<std::vector<uint32_t>> rows;
    for (int32_t y = R.Top; y < R.Bottom; ++y) {
        const uint32_t* line = Source.ScanLine(y);
        rows.emplace_back(line + R.Left, line + R.Right);
    }
    return rows;
}

void WriteRow(TBitmap& Target, TPoint At, int32_t Row, const std::vector<uint32_t>& Pixels) {
    uint32_t* line = Target.ScanLine(At.Y + Row);
    // A row that would start left of the bitmap is skipped whole, not clipped.
    if (!line || At.X < 0) return;
    std::copy(Pixels.begin(), Pixels.end(), line + At.X);
}

// Applies Op to each pixel's colour bytes (0x00RRGGBB) of the rectangle.
void PerPixel(TBitmap& Source, TRect R, TBitmap& Target, TPoint At, const std::function<uint32_t(uint32_t)>& Op) {
    if (!Prepare(Source, R, Target, At)) return;
    auto rows = ReadRows(Source, R);
    for (size_t y = 0; y < rows.size(); ++y) {
        // Op sees the colour without the top byte, and whatever it leaves there is masked off.
        // Every pixel written is therefore opaque, whatever alpha the source had.
        for (uint32_t& p : rows[y]) p = 0xFF000000u | (Op(p & 0xFFFFFFu) & 0xFFFFFFu);
        WriteRow(Target, At, int32_t(y), rows[y]);
    }
    Target.Modified();
}

uint32_t ByBytes(uint32_t Pixel, const std::array<uint8_t, 256>& Table) {
    return uint32_t(Table[(Pixel >> 16) & 0xFF]) << 16 | uint32_t(Table[(Pixel >> 8) & 0xFF]) << 8 |
           Table[Pixel & 0xFF];
}

}  // namespace

bool ELMIsTrueColor(const TBitmap& Bitmap) {
    const TPixelFormat f = Bitmap.GetPixelFormat();
    return !Bitmap.GetMonochrome() && (f == pf24bit || f == pf32bit || f == pfDevice);
}

void ELMCheckPixelFormat(const TBitmap& Bitmap, const char* Role) {
    if (!ELMIsTrueColor(Bitmap)) throw EELMWrongPixelFormat(AnsiString("Wrong PixelFormat in ") + Role + " bitmap!");
}

void ELMPixelFlipVertical(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At) {
    TRect r = R;
    if (!Prepare(Source, r, Target, At)) return;
    auto rows = ReadRows(Source, r);
    std::reverse(rows.begin(), rows.end());
    for (size_t y = 0; y < rows.size(); ++y) WriteRow(Target, At, int32_t(y), rows[y]);
    Target.Modified();
}

void ELMPixelFlipHorizontal(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At) {
    TRect r = R;
    if (!Prepare(Source, r, Target, At)) return;
    auto rows = ReadRows(Source, r);
    for (size_t y = 0; y < rows.size(); ++y) {
        std::reverse(rows[y].begin(), rows[y].end());
        WriteRow(Target, At, int32_t(y), rows[y]);
    }
    Target.Modified();
}

void ELMPixelGrayScale(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At) {
    // Built once, on the first call. Each channel is rounded by itself before the sum, so white
    // gives 76 + 150 + 28 = 254, not 255.
    static const auto tables = [] {
        std::array<std::array<uint8_t, 256>, 3> t{};
        for (int i = 0; i < 256; ++i) {
            t[0][size_t(i)] = Round8(0.3 * i);
            t[1][size_t(i)] = Round8(0.59 * i);
            t[2][size_t(i)] = Round8(0.11 * i);
        }
        return t;
    }();
    PerPixel(Source, R, Target, At, [](uint32_t p) {
        const uint32_t grey =
            std::min<uint32_t>(255, tables[0][(p >> 16) & 0xFF] + tables[1][(p >> 8) & 0xFF] + tables[2][p & 0xFF]);
        return grey << 16 | grey << 8 | grey;
    });
}

void ELMPixelInvert(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At) {
    // The complement also sets the top byte, which PerPixel discards: 0x336699 becomes 0xCC9966.
    PerPixel(Source, R, Target, At, [](uint32_t p) { return ~p; });
}

void ELMPixelBrightness(TBitmap& Source, const TRect& R, TBitmap& Target, TPoint At, int32_t Amount) {
    std::array<uint8_t, 256> table{};
    // One table serves all three channels. With Amount 50, a byte of 10 becomes 60 and one of 230
    // stops at 255.
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(std::clamp(i + Amount, 0, 255));
    PerPixel(Source, R, Target, At, [&](uint32_t p) { return ByBytes(p, table); });
}

void ELMPixelBlend(TBitmap& Source1, TBitmap& Source2, TBitmap& Target, float Strength) {
    // All three formats are checked before any pixel is written, so a raised exception leaves the
    // target unchanged.
    ELMCheckPixelFormat(Source1, "Source 1");
    ELMCheckPixelFormat(Source2, "Source 2");
    ELMCheckPixelFormat(Target, "Target");
    std::array<int32_t, 511> table{};
    // Holds the scaled step for each possible difference of two bytes, shifted by 255 so that -255
    // sits at index 0. For bytes 200 and 100 at Strength 0.25 the entry at 355 is 25, and the
    // result is 100 + 25 = 125.
    for (int d = -255; d <= 255; ++d) table[size_t(d + 255)] = int32_t(std::nearbyint(double(d) * double(Strength)));
    const int32_t w = std::min({Source1.GetWidth(), Source2.GetWidth(), Target.GetWidth()});
    const int32_t h = std::min({Source1.GetHeight(), Source2.GetHeight(), Target.GetHeight()});
    for (int32_t y = 0; y < h; ++y) {
        // Both rows are copied first, so Target may be one of the sources.
        const std::vector<uint32_t> a(Source1.ScanLine(y), Source1.ScanLine(y) + w);
        const std::vector<uint32_t> b(Source2.ScanLine(y), Source2.ScanLine(y) + w);
        uint32_t* out = Target.ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int32_t s1 = int32_t(a[size_t(x)] >> shift) & 0xFF, s2 = int32_t(b[size_t(x)] >> shift) & 0xFF;
                // The clamp matters when Strength lies outside 0 to 1, where the step can
                // overshoot the byte range.
                pixel |= uint32_t(std::clamp(s2 + table[size_t(s1 - s2 + 255)], 0, 255)) << shift;
            }
            out[x] = pixel;
        }
    }
    Target.Modified();
}
