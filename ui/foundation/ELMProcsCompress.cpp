// The block compressor and decompressor (layout in ELMProcs.h).
#include <cstring>
#include <vector>

#include "ui/foundation/ELMProcs.h"

namespace {

constexpr uint8_t kCompressed = 0x40;
constexpr uint8_t kStored = 0x80;
// Cannot clash with a stored position, because ELMMaxBlockInput keeps positions below 0xFFFF.
constexpr uint16_t kEmptySlot = 0xFFFF;
constexpr uint32_t kMaxOffset = 4095;
// Keeps the run's length field at 4079 (0x0FEF) or less, so the high four bits of its second byte
// stay 0 and the decoder reads offset 0, its mark for a run.
constexpr uint32_t kMaxRun = 4095;
constexpr uint32_t kMinRun = 16;
constexpr uint32_t kMaxCopy = 18;
constexpr uint32_t kMinCopy = 3;

[[noreturn]] void Damaged(const char* what) {
    throw ELMECompressError(AnsiString("Compressed block is damaged: ") + what);
}

}  // namespace

// Greedy single pass: at each position a long run is tried first, then a copy from the last place
// with the same three-byte hash, then a literal. x is the input position, y the output position
// and z the place reserved for the current control word.
uint32_t ELMLZRWCompress(const uint8_t* Source, uint8_t* Dest, uint32_t Size) {
    if (Size > ELMMaxBlockInput) throw ELMECompressError("LZRW Error!");
    std::vector<uint16_t> table(4096, kEmptySlot);
    Dest[0] = kCompressed;
    uint32_t x = 0, y = 3, z = 1, bits = 0;
    uint32_t control = 0;
    auto storeControl = [&](uint32_t at) {
        Dest[at] = static_cast<uint8_t>(control >> 8);
        Dest[at + 1] = static_cast<uint8_t>(control);
    };
    // Stops once the output outgrows the input. The last pass starts with y at most Size and can
    // add a control word (2) and a run (4), which is exactly ELMCompressSlack.
    while (x < Size && y <= Size) {
        // The next control word is reserved when a 17th item arrives, so a full last group leaves
        // no empty word behind.
        if (bits > 15) {
            storeControl(z);
            z = y;
            y += 2;
            bits = 0;
            control = 0;
        }
        uint32_t k = 1;
        while (x + k < Size && k < kMaxRun && Source[x] == Source[x + k]) ++k;
        if (k >= kMinRun) {
            Dest[y] = 0;
            // A run of 300 stores 284 (0x011C) as the bytes 01 1C.
            Dest[y + 1] = static_cast<uint8_t>((k - kMinRun) >> 8);
            Dest[y + 2] = static_cast<uint8_t>(k - kMinRun);
            Dest[y + 3] = Source[x];
            y += 4;
            x += k;
            control = (control << 1) | 1;
        } else {
            uint32_t length = 0, offset = 0;
            // A match needs three bytes to hash; the last two positions are always literals.
            if (x + 2 < Size) {
                const uint32_t h =
                    ((40543u * ((((uint32_t(Source[x]) << 4) ^ Source[x + 1]) << 4) ^ Source[x + 2])) >> 4) & 0x0FFF;
                const uint16_t p = table[h];
                // The old entry is read before this store; otherwise the position would match
                // itself at offset 0, which means a run.
                table[h] = static_cast<uint16_t>(x);
                if (p != kEmptySlot && x - p <= kMaxOffset) {
                    offset = x - p;
                    while (length < kMaxCopy && x + length < Size && Source[x + length] == Source[p + length]) ++length;
                }
            }
            if (length >= kMinCopy) {
                // Offset 5 and length 7 give 5 * 16 + 4 = 0x0054.
                const uint32_t item = (offset << 4) + (length - kMinCopy);
                Dest[y] = static_cast<uint8_t>(item >> 8);
                Dest[y + 1] = static_cast<uint8_t>(item);
                y += 2;
                x += length;
                control = (control << 1) | 1;
            } else {
                Dest[y++] = Source[x++];
                control <<= 1;
            }
        }
        ++bits;
    }
    // Moves the bits of a partial group to the top: items 0, 1, 1 become 0x6000.
    control = (control << (16 - bits)) & 0xFFFF;
    storeControl(z);
    // Without a gain the input is stored, so a block is at most Size + 1 bytes; empty input gives
    // the kind byte alone.
    if (y > Size) {
        if (Size) std::memcpy(Dest + 1, Source, Size);
        Dest[0] = kStored;
        y = Size + 1;
    }
    return y;
}

uint32_t ELMLZRWDecompress(const uint8_t* Source, uint8_t* Dest, uint32_t Size, uint32_t DestCapacity) {
    if (Size == 0) return 0;
    if (Source[0] == kStored) {
        if (Size - 1 > DestCapacity) Damaged("stored block larger than its room");
        if (Size > 1) std::memcpy(Dest, Source + 1, Size - 1);
        return Size - 1;
    }
    // Kind byte, control word and one literal make 4 bytes, the shortest compressed block. This
    // test precedes the kind check, so a short block of unknown kind also gives 0.
    if (Size < 4) return 0;
    if (Source[0] != kCompressed) Damaged("unknown block kind");
    uint32_t x = 1, y = 0;
    while (x < Size) {
        if (Size - x < 2) Damaged("control word cut off");
        uint32_t control = (uint32_t(Source[x]) << 8) | Source[x + 1];
        x += 2;
        // Running out of input ends the last group, and its unused control bits are ignored.
        for (int bit = 0; bit < 16 && x < Size; ++bit, control <<= 1) {
            if ((control & 0x8000) == 0) {
                if (y >= DestCapacity) Damaged("output larger than its room");
                Dest[y++] = Source[x++];
                continue;
            }
            if (Size - x < 2) Damaged("item cut off");
            const uint32_t offset = (uint32_t(Source[x]) << 4) | (Source[x + 1] >> 4);
            if (offset == 0) {
                if (Size - x < 4) Damaged("run cut off");
                const uint32_t count = (uint32_t(Source[x + 1]) << 8) + Source[x + 2] + kMinRun;
                // y never exceeds DestCapacity, so the subtraction cannot wrap as a sum could.
                if (count > DestCapacity - y) Damaged("output larger than its room");
                std::memset(Dest + y, Source[x + 3], count);
                y += count;
                x += 4;
            } else {
                const uint32_t length = (Source[x + 1] & 0x0F) + kMinCopy;
                if (offset > y) Damaged("copy before the start of the output");
                if (length > DestCapacity - y) Damaged("output larger than its room");
                // Must go byte by byte: offset 1 with length 5 repeats the last byte five times,
                // reading bytes this loop has just written.
                for (uint32_t i = 0; i < length; ++i, ++y) Dest[y] = Dest[y - offset];
                x += 2;
            }
        }
    }
    return y;
}
