/*
 * Converts BMP file bytes to 32-bit pixels and back. Decoding checks the header, size, palette and
 * pixel extent before it touches pixel data, then turns rows of six bit depths into one top-down
 * array of opaque pixels. Encoding writes a 40-byte header, a fixed palette for depths up to 8
 * bits, and bottom-up rows; colours for 4 and 8 bits are matched to the nearest palette entry
 * through a cache. Failed checks on input raise EInvalidGraphic, so the decoder returns either a
 * complete image or nothing.
 */
#include "platform/gfx/BmpFormat.h"

#include <array>
#include <unordered_map>

#include "platform/rtl/ByteOrder.h"

namespace {

// These readers do no bounds check, so the caller must already have proved that p plus the field
// size lies within d.
uint32_t U32(const std::vector<uint8_t>& d, size_t p) { return LoadLE32(d.data() + p); }
uint16_t U16(const std::vector<uint8_t>& d, size_t p) { return LoadLE16(d.data() + p); }

// Grows the vector before taking data(), because the resize may move the buffer.
void Put32(std::vector<uint8_t>& d, uint32_t v) {
    d.resize(d.size() + 4);
    StoreLE32(d.data() + d.size() - 4, v);
}
void Put16(std::vector<uint8_t>& d, uint16_t v) {
    d.resize(d.size() + 2);
    StoreLE16(d.data() + d.size() - 2, v);
}

[[noreturn]] void Bad(const char* why) { throw EInvalidGraphic(AnsiString("Bitmap image is not valid: ") + why + "."); }

// Scales a masked field to 8 bits.
uint8_t Field(uint32_t value, uint32_t mask) {
    // Besides giving an absent channel the value 0, this keeps the loop below from searching for a
    // set bit that does not exist.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    uint32_t bits = 0;
    while (shift + bits < 32 && ((mask >> (shift + bits)) & 1)) ++bits;
    // Worked example with mask 0x7C00: shift is 10, bits is 5 and max is 31. A value of 0x4000
    // gives v = 16, and (16 * 255 + 15) / 31 = 132. Adding max / 2 rounds to nearest, and a full
    // field of 31 gives exactly 255.
    const uint32_t v = (value & mask) >> shift;
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    return uint8_t((uint64_t(v) * 255 + max / 2) / max);
}

}  // namespace

// The tables are function statics, so the returned reference stays valid and callers may keep a
// pointer to it. A depth other than 1 or 4 gets the 256-entry table.
const std::vector<uint32_t>& FixedPalette(int bits) {
    static const std::vector<uint32_t> vga = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    static const std::vector<uint32_t> full = [] {
        std::vector<uint32_t> p = vga;
        // The colour cube follows the 16 basic colours, so its entry for (r, g, b) is at 16 + 36r
        // + 6g + b; steps of 51 run from 0 to 255.
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 6; ++g)
                for (int b = 0; b < 6; ++b)
                    p.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 51) << 8 | uint32_t(b * 51));
        // 24 greys from 10 to 244 bring the table to 16 + 216 + 24 = 256 entries, as many as an
        // 8-bit index can reach.
        for (int i = 1; i <= 24; ++i) {
            const uint32_t v = uint32_t(i * 255 / 25);
            p.push_back(v << 16 | v << 8 | v);
        }
        return p;
    }();
    static const std::vector<uint32_t> mono = {0x000000, 0xFFFFFF};
    return bits == 1 ? mono : bits == 4 ? vga : full;
}

TDecodedBmp DecodeBmp(const std::vector<uint8_t>& d) {
    // 26 bytes is the 14-byte file header plus the smallest info header of 12, so the reads up to
    // the core fields are in range.
    if (d.size() < 26 || d[0] != 'B' || d[1] != 'M') Bad("no bitmap header");
    const uint32_t offBits = U32(d, 10);
    const uint32_t headerSize = U32(d, 14);
    const bool core = headerSize == 12;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 && headerSize != 124)
        Bad("unknown header");
    if (14 + size_t(headerSize) > d.size()) Bad("truncated header");
    int64_t width, height;
    uint16_t planes, bits;
    uint32_t compression = 0, colorsUsed = 0;
    if (core) {
        width = U16(d, 18);
        height = U16(d, 20);
        planes = U16(d, 22);
        bits = U16(d, 24);
    } else {
        width = int32_t(U32(d, 18));
        height = int32_t(U32(d, 22));
        planes = U16(d, 26);
        bits = U16(d, 28);
        compression = U32(d, 30);
        colorsUsed = U32(d, 46);
    }
    // A negative height marks rows stored from the top down. The 64-bit type lets even the lowest
    // 32-bit value be negated without overflow, and the size check then sees a positive number.
    const bool topDown = height < 0;
    if (topDown) height = -height;
    if (planes != 1) Bad("wrong plane count");
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        width * height > kMaxBitmapPixels)
        Bad("wrong size");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Bad("unsupported bit depth");
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) Bad("unsupported compression");

    // Default channel masks, in the order red, green, blue: 5 bits each for 16-bit pixels and 8
    // bits each for 32-bit ones. Bit-field files replace them below.
    uint32_t masks[3] = {0, 0, 0};
    if (bits == 16) {
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    size_t paletteStart = 14 + headerSize;
    if (compression == 3) {
        if (headerSize == 40) {
            // With a 40-byte header the masks come after it, so the header length check does not
            // cover them. The longer headers hold them inside, at the same offset 54.
            if (54 + 12 > d.size()) Bad("truncated bit fields");
            for (int i = 0; i < 3; ++i) masks[i] = U32(d, 54 + 4 * i);
            paletteStart += 12;
        } else {
            for (int i = 0; i < 3; ++i) masks[i] = U32(d, 54 + 4 * i);
        }
    }
    std::vector<uint32_t> palette;
    if (bits <= 8) {
        const uint32_t maxColors = 1u << bits;
        const uint32_t count = colorsUsed == 0 ? maxColors : colorsUsed;
        // Limiting the count before the multiplication keeps the size test below meaningful for
        // any value in the file.
        if (count > 256) Bad("wrong colour count");
        const size_t entry = core ? 3 : 4;
        if (paletteStart + count * entry > d.size()) Bad("truncated palette");
        for (uint32_t i = 0; i < count; ++i) {
            const size_t p = paletteStart + i * entry;
            palette.push_back(uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 1]) << 8 | d[p]);
        }
        // Gives the table a slot for every index the depth can express. In a 4-bit file with 10
        // stored colours, a pixel of index 12 becomes black instead of reading past the end.
        palette.resize(maxColors, 0);
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits need 15 bytes and take (120 +
    // 31) / 32 * 4 = 16.
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    // offBits is compared first so that the subtraction cannot wrap. Passing this test is what
    // lets the pixel loop index d without further checks.
    if (offBits > d.size() || stride * size_t(height) > d.size() - offBits) Bad("truncated pixel data");

    TDecodedBmp out;
    out.Width = int32_t(width);
    out.Height = int32_t(height);
    out.Pixels.resize(size_t(width) * height);
    for (int64_t y = 0; y < height; ++y) {
        // Output row 0 is the top one, so for a bottom-up file it is read from the last stored
        // row.
        const size_t row = offBits + stride * size_t(topDown ? y : height - 1 - y);
        uint32_t* dst = out.Pixels.data() + size_t(y) * width;
        for (int64_t x = 0; x < width; ++x) {
            uint32_t rgb;
            switch (bits) {
                // The leftmost pixel is in the highest bit: x = 10 reads byte 1 shifted right by
                // 5. At 4 bits the even x likewise takes the high half of the byte.
                case 1: rgb = palette[(d[row + x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: rgb = palette[(d[row + x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
                case 8: rgb = palette[d[row + x]]; break;
                case 16: {
                    const uint32_t v = U16(d, row + 2 * x);
                    rgb = uint32_t(Field(v, masks[0])) << 16 | uint32_t(Field(v, masks[1])) << 8 | Field(v, masks[2]);
                    break;
                }
                case 24:
                    rgb = uint32_t(d[row + 3 * x + 2]) << 16 | uint32_t(d[row + 3 * x + 1]) << 8 | d[row + 3 * x];
                    break;
                default: {
                    const uint32_t v = U32(d, row + 4 * x);
                    rgb = uint32_t(Field(v, masks[0])) << 16 | uint32_t(Field(v, masks[1])) << 8 | Field(v, masks[2]);
                    break;
                }
            }
            // Alpha is forced to opaque; the fourth byte of a 32-bit pixel does not reach the
            // result as alpha.
            dst[x] = 0xFF000000u | rgb;
        }
    }
    out.Format = bits == 1    ? pf1bit
                 : bits == 4  ? pf4bit
                 : bits == 8  ? pf8bit
                 : bits == 16 ? pf16bit
                 : bits == 24 ? pf24bit
                              : pf32bit;
    // A 1-bit file with other colours, or with white first, keeps the pf1bit format but is not
    // flagged monochrome.
    out.Monochrome = bits == 1 && palette[0] == 0x000000 && palette[1] == 0xFFFFFF;
    return out;
}

namespace {

// Finds the palette index with the smallest squared RGB distance and remembers it per colour, so
// the linear search runs once for each distinct colour. It holds a reference to the palette, which
// must outlive it, and the entries must have a zero top byte because red is taken by shift alone.
class NearestColour {
public:
    explicit NearestColour(const std::vector<uint32_t>& palette) : FPalette(palette) {}
    uint8_t operator()(uint32_t rgb) {
        // Drops alpha so that pixels differing only there share one cache entry.
        rgb &= 0xFFFFFF;
        if (auto it = FCache.find(rgb); it != FCache.end()) return it->second;
        int best = 0;
        int64_t bestDistance = INT64_MAX;
        for (size_t i = 0; i < FPalette.size(); ++i) {
            const int dr = int(rgb >> 16) - int(FPalette[i] >> 16);
            const int dg = int((rgb >> 8) & 0xFF) - int((FPalette[i] >> 8) & 0xFF);
            const int db = int(rgb & 0xFF) - int(FPalette[i] & 0xFF);
            const int64_t distance = int64_t(dr) * dr + int64_t(dg) * dg + int64_t(db) * db;
            // The strict comparison lets the lowest index win a tie: pure red is at 9 and again at
            // 196 in the 256-entry table, and 9 is chosen.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = int(i);
            }
        }
        FCache.emplace(rgb, uint8_t(best));
        return uint8_t(best);
    }

private:
    const std::vector<uint32_t>& FPalette;
    std::unordered_map<uint32_t, uint8_t> FCache;
};

}  // namespace

// Expects at least width * height pixels, top row first. Formats without a case of their own,
// pf16bit among them, are written at 24 bits.
std::vector<uint8_t> EncodeBmp(int32_t width, int32_t height, const std::vector<uint32_t>& pixels,
                               TPixelFormat format) {
    int bits;
    switch (format) {
        case pf1bit: bits = 1; break;
        case pf4bit: bits = 4; break;
        case pf8bit: bits = 8; break;
        case pf32bit: bits = 32; break;
        default: bits = 24; break;
    }
    const std::vector<uint32_t>* palette = bits <= 8 ? &FixedPalette(bits) : nullptr;
    const uint32_t paletteBytes = palette ? uint32_t(palette->size() * 4) : 0;
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    // Pixel data starts right after the palette: at 62 for 1 bit, 118 for 4 bits, 1078 for 8 bits
    // and 54 without a palette.
    const uint32_t offBits = 14 + 40 + paletteBytes;
    const size_t imageSize = stride * size_t(height);
    std::vector<uint8_t> d;
    d.reserve(offBits + imageSize);
    d.push_back('B');
    d.push_back('M');
    Put32(d, uint32_t(offBits + imageSize));
    Put32(d, 0);
    Put32(d, offBits);
    Put32(d, 40);
    Put32(d, uint32_t(width));
    Put32(d, uint32_t(height));
    Put16(d, 1);
    Put16(d, uint16_t(bits));
    Put32(d, 0);
    Put32(d, uint32_t(imageSize));
    Put32(d, 3780);  // 96 dpi
    Put32(d, 3780);
    Put32(d, palette ? uint32_t(palette->size()) : 0);
    Put32(d, 0);
    if (palette) {
        for (uint32_t c : *palette) {
            // Palette entries are stored as blue, green, red and a zero byte, the order the
            // decoder reads back.
            d.push_back(uint8_t(c));
            d.push_back(uint8_t(c >> 8));
            d.push_back(uint8_t(c >> 16));
            d.push_back(0);
        }
    }
    std::vector<uint8_t> row(stride);
    // Built once for the whole image so that its cache carries over from row to row. One-bit
    // output needs no search.
    std::unique_ptr<NearestColour> nearest = palette && bits > 1 ? std::make_unique<NearestColour>(*palette) : nullptr;
    // The height was written as positive, which means bottom-up storage, so the last row goes
    // first.
    for (int32_t y = height - 1; y >= 0; --y) {
        // The 1-bit and 4-bit cases only OR bits in, so leftovers from the previous row would mix
        // with the new one. Clearing also leaves the padding bytes zero.
        std::fill(row.begin(), row.end(), 0);
        const uint32_t* src = pixels.data() + size_t(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t p = src[x];
            switch (bits) {
                case 1: {
                    // Black stays black; anything else is white, as a monochrome bitmap holds only these.
                    if ((p & 0xFFFFFF) != 0) row[x / 8] |= uint8_t(0x80 >> (x % 8));
                    break;
                }
                case 4: row[x / 2] |= uint8_t((*nearest)(p) << (x % 2 ? 0 : 4)); break;
                case 8: row[x] = (*nearest)(p); break;
                case 24:
                    row[3 * x] = uint8_t(p);
                    row[3 * x + 1] = uint8_t(p >> 8);
                    row[3 * x + 2] = uint8_t(p >> 16);
                    break;
                default:
                    row[4 * x] = uint8_t(p);
                    row[4 * x + 1] = uint8_t(p >> 8);
                    row[4 * x + 2] = uint8_t(p >> 16);
                    row[4 * x + 3] = uint8_t(p >> 24);
                    break;
            }
        }
        d.insert(d.end(), row.begin(), row.end());
    }
    return d;
}
