/*
 * Compresses and expands byte streams with LZW, using codes that grow wider as the table fills.
 * The two hooks pick the scheme by method number: 0 copies the rest of the source, 2 runs LZW, and
 * others raise. Both directions build the same table from the codes themselves, so each rule for
 * adding an entry, widening or clearing in LzwCompress has its counterpart in LzwExpand and the
 * two must change together. Input and output pass through callbacks in blocks.
 */
#include "report/model/VrLzw.h"

#include <vector>

#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrDefine.h"

namespace {
// Codes have at most 15 bits, so 0xFFFF can never be a real one.
constexpr uint16_t kNone = 0xFFFF;
constexpr int32_t kBlockSize = 1024;

void CheckParameters(int symbolBits, int maxCodeBits) {
    if (symbolBits < 2 || symbolBits > 8 || maxCodeBits <= symbolBits || maxCodeBits > 15)
        RaiseVeroError("Invalid compression parameters");
}

// Widths and special codes shared by both directions.
struct TLzwCodes {
    // With 8 symbol bits and 13 code bits: initial width 9, Clear 256, End 257, 8192 table entries
    // and mask 255. The first free code is then 258.
    explicit TLzwCodes(int symbolBits, int maxCodeBits)
        : MaxBits(maxCodeBits),
          InitialWidth(symbolBits + 1 < 3 ? 3 : symbolBits + 1),
          Clear(1u << symbolBits),
          End((1u << symbolBits) + 1),
          TableSize(1u << maxCodeBits),
          SymbolMask((1u << symbolBits) - 1) {}
    int MaxBits;
    int InitialWidth;
    uint32_t Clear;
    uint32_t End;
    uint32_t TableSize;
    uint32_t SymbolMask;
};

// Packs codes most significant bit first into 1024-byte blocks.
class TBitWriter {
public:
    explicit TBitWriter(const TLzwWriteProc& write) : FWrite(write) { FBuffer.reserve(kBlockSize); }

    // Fills the current byte from its high end; FFree counts its unused low bits. Code 256 at
    // width 9 on an empty byte emits 0x80 and leaves one zero bit in the next byte, with FFree at
    // 7.
    void Put(uint32_t code, int width) {
        int rest = width;
        while (rest > 0) {
            if (rest >= FFree) {
                FByte |= static_cast<uint8_t>((code >> (rest - FFree)) & ((1u << FFree) - 1));
                rest -= FFree;
                FBuffer.push_back(FByte);
                FByte = 0;
                FFree = 8;
            } else {
                FByte |= static_cast<uint8_t>((code & ((1u << rest) - 1)) << (FFree - rest));
                FFree -= rest;
                rest = 0;
            }
        }
        // Tested once per code. A code completes at most two bytes, so a block is written at 1021
        // or 1022 bytes and the reserved 1024 are not exceeded.
        if (FBuffer.size() > 1020) Flush();
    }
    // Completes the last byte with zero bits and writes everything out.
    void Finish() {
        if (FFree < 8) Put(0, FFree);
        Flush();
    }

private:
    void Flush() {
        if (!FBuffer.empty()) FWrite(FBuffer.data(), static_cast<int32_t>(FBuffer.size()));
        FBuffer.clear();
    }
    const TLzwWriteProc& FWrite;
    std::vector<uint8_t> FBuffer;
    uint8_t FByte = 0;
    int FFree = 8;
};

// Reads input in blocks, one byte at a time.
class TByteSource {
public:
    explicit TByteSource(const TLzwReadProc& read) : FRead(read), FBlock(kBlockSize) {}
    bool Next(uint8_t& b) {
        if (FPos >= FCount) {
            // A short block is fine; only a count of zero or less ends the input, and the callback
            // is not asked again after that.
            FCount = FEnded ? 0 : FRead(FBlock.data(), kBlockSize);
            FPos = 0;
            if (FCount <= 0) {
                FEnded = true;
                FCount = 0;
                return false;
            }
        }
        b = FBlock[static_cast<size_t>(FPos++)];
        return true;
    }

private:
    const TLzwReadProc& FRead;
    std::vector<uint8_t> FBlock;
    int32_t FPos = 0;
    int32_t FCount = 0;
    bool FEnded = false;
};

class TBitReader {
public:
    explicit TBitReader(const TLzwReadProc& read) : FSource(read) {}
    // False when the input ends before `width` more bits.
    bool Get(int width, uint32_t& code) {
        // Only the low FBits bits of FAcc are still unread; older ones remain above them and are
        // masked off. Bytes 0x80 0x00 at width 9 give 0x8000 >> 7 = 256 and leave 7 bits.
        while (FBits < width) {
            uint8_t b;
            if (!FSource.Next(b)) return false;
            FAcc = (FAcc << 8) | b;
            FBits += 8;
        }
        code = static_cast<uint32_t>((FAcc >> (FBits - width)) & ((1u << width) - 1));
        FBits -= width;
        return true;
    }

private:
    TByteSource FSource;
    uint64_t FAcc = 0;
    int FBits = 0;
};
}  // namespace

// Keeps the longest known string in `prefix` and emits its code when the next character does not
// extend it. The table is a tree: child[p] is the first extension of p, and sibling links the
// others. "ABABABA" at 8 symbol bits gives 256, 65, 66, 258, 260, 257, where 258 is "AB" and 260
// is "ABA".
void LzwCompress(int symbolBits, int maxCodeBits, const TLzwReadProc& read, const TLzwWriteProc& write) {
    CheckParameters(symbolBits, maxCodeBits);
    const TLzwCodes codes(symbolBits, maxCodeBits);
    std::vector<uint8_t> character(codes.TableSize);
    std::vector<uint16_t> child(codes.TableSize, kNone);
    std::vector<uint16_t> sibling(codes.TableSize, kNone);
    int width = 0;
    uint32_t limit = 0;
    uint32_t last = 0;

    auto initTable = [&] {
        width = codes.InitialWidth;
        limit = 1u << width;
        last = codes.End;
        // Higher entries need no reset, because their fields are written when a code is assigned.
        for (uint32_t i = 0; i <= codes.End; ++i) {
            character[i] = static_cast<uint8_t>(i);
            child[i] = kNone;
            sibling[i] = kNone;
        }
    };

    TBitWriter out(write);
    TByteSource in(read);
    initTable();
    out.Put(codes.Clear, width);

    uint32_t prefix = kNone;
    uint8_t c = 0;
    bool more = in.Next(c);
    while (more) {
        // Bits above the symbol width are dropped, so with fewer than 8 symbol bits larger input
        // bytes do not survive.
        c = static_cast<uint8_t>(c & codes.SymbolMask);
        uint32_t found = kNone;
        if (prefix == kNone) {
            found = c;
        } else {
            // The siblings are sorted, so the search can stop at the first larger character.
            for (uint16_t k = child[prefix]; k != kNone && character[k] <= c; k = sibling[k]) {
                if (character[k] == c) {
                    found = k;
                    break;
                }
            }
        }
        if (found != kNone) {
            prefix = found;
        } else {
            out.Put(prefix, width);
            const uint32_t n = ++last;
            bool full = false;
            // The prefix has already gone out at the old width. The expander adds each entry one
            // code later, so this side widens on assigning 512 and the expander on assigning 511,
            // which is after the same code.
            if (n == limit && width < codes.MaxBits) {
                ++width;
                limit <<= 1;
            } else if (width == codes.MaxBits && n == limit - 1) {
                full = true;
            }
            character[n] = c;
            child[n] = kNone;
            // Keep the children of `prefix` sorted by character.
            uint16_t* link = &child[prefix];
            while (*link != kNone && character[*link] < c) link = &sibling[*link];
            sibling[n] = *link;
            *link = static_cast<uint16_t>(n);
            if (full) {
                // Clear goes out at the old width, before initTable narrows it. `prefix` then
                // restarts from the single character `c`, so the code after a Clear is a plain
                // symbol.
                out.Put(codes.Clear, width);
                initTable();
            }
            prefix = c;
        }
        more = in.Next(c);
    }
    // For empty input `prefix` is still kNone, and its low bits go out as a code of all ones,
    // which LzwExpand recognises.
    out.Put(prefix, width);
    out.Put(codes.End, width);
    out.Finish();
}

void LzwExpand(int symbolBits, int maxCodeBits, const TLzwReadProc& read, const TLzwWriteProc& write) {
    CheckParameters(symbolBits, maxCodeBits);
    const TLzwCodes codes(symbolBits, maxCodeBits);
    std::vector<uint8_t> character(codes.TableSize);
    std::vector<uint16_t> prefixOf(codes.TableSize, kNone);
    std::vector<uint16_t> length(codes.TableSize, 1);
    std::vector<uint8_t> text(codes.TableSize + 1);
    std::vector<uint8_t> buffer;
    buffer.reserve(kBlockSize);
    int width = 0;
    uint32_t limit = 0;
    uint32_t last = 0;
    int64_t written = 0;

    auto initTable = [&] {
        width = codes.InitialWidth;
        limit = 1u << width;
        last = codes.End;
        for (uint32_t i = 0; i <= codes.End; ++i) {
            character[i] = static_cast<uint8_t>(i);
            prefixOf[i] = kNone;
            length[i] = 1;
        }
    };
    auto flush = [&] {
        if (!buffer.empty()) write(buffer.data(), static_cast<int32_t>(buffer.size()));
        buffer.clear();
    };
    // Writes the string of `code` (and, with `extra`, its first character again); returns the
    // first character.
    auto output = [&](uint32_t code, bool extra) -> uint8_t {
        // Prefix links run from the last character to the first, so the text is filled from its
        // end.
        const uint32_t len = length[code];
        uint32_t k = code;
        for (uint32_t i = len; i >= 1; --i) {
            text[i - 1] = character[k];
            k = prefixOf[k];
        }
        const uint32_t total = len + (extra ? 1 : 0);
        if (extra) text[len] = text[0];
        written += total;
        // Checked before the string is buffered; blocks flushed earlier have already reached the
        // callback.
        if (written > kLzwMaxOutput) RaiseVeroError("Compressed section expands beyond its limit");
        for (uint32_t i = 0; i < total; ++i) {
            buffer.push_back(text[i]);
            if (buffer.size() >= static_cast<size_t>(kBlockSize)) flush();
        }
        return text[0];
    };

    TBitReader in(read);
    initTable();
    bool restart = true;
    uint32_t previous = 0;
    uint32_t code = 0;
    // Input that stops without an End code also ends the loop, and what was decoded is written
    // out.
    while (in.Get(width, code) && code != codes.End) {
        if (code == codes.Clear) {
            initTable();
            restart = true;
            continue;
        }
        if (restart) {
            if (code < codes.Clear) {
                output(code, false);
                previous = code;
                restart = false;
                continue;
            }
            // The compressor's form of an empty input: a prefix of all one bits, then the end.
            uint32_t next = 0;
            if (written == 0 && code == (1u << width) - 1 && in.Get(width, next) && next == codes.End) break;
            RaiseVeroError("Invalid compressed data");
        }
        // A code one past the last entry names the string about to be defined, which is the
        // previous string plus its own first character. In the example above, 260 arrives while
        // `last` is 259, and "AB" plus "A" gives "ABA".
        if (code > last + 1) RaiseVeroError("Invalid compressed data");
        const uint8_t first = code > last ? output(previous, true) : output(code, false);
        const uint32_t n = ++last;
        if (n == limit - 1) {
            // The compressor sends Clear before the expander gets this far, so its own output does
            // not raise here.
            if (width >= codes.MaxBits) RaiseVeroError("Hash Table overflow.");
            ++width;
            limit <<= 1;
        }
        character[n] = first;
        prefixOf[n] = static_cast<uint16_t>(previous);
        length[n] = static_cast<uint16_t>(length[previous] + 1);
        previous = code;
    }
    flush();
}

namespace {
void CopyRest(TStream& source, TStream& dest) {
    const int64_t rest = source.GetSize() - source.GetPosition();
    if (rest > 0) dest.CopyFrom(source, rest);
}

// The returned function holds a reference to the stream, which must outlive it.
TLzwReadProc ReaderOf(TStream& source) {
    return [&source](uint8_t* buffer, int32_t count) { return source.Read(buffer, count); };
}
TLzwWriteProc WriterOf(TStream& dest) {
    return [&dest](const uint8_t* buffer, int32_t count) { dest.WriteBuffer(buffer, count); };
}

[[noreturn]] void UnknownMethod(uint8_t method) {
    RaiseVeroError(Format("Unknown compression method %s", {IntToStr(method)}));
}
}  // namespace

void VeroCompressHook(uint8_t method, TStream& source, TStream& dest) {
    switch (method) {
        case 0: CopyRest(source, dest); return;
        // Neither parameter is stored in the data, so 8 and 13 must match the call in
        // VeroDecompressHook.
        case 2: LzwCompress(8, 13, ReaderOf(source), WriterOf(dest)); return;
        default: UnknownMethod(method);
    }
}

void VeroDecompressHook(uint8_t method, TStream& source, TStream& dest) {
    switch (method) {
        case 0: CopyRest(source, dest); return;
        case 2: LzwExpand(8, 13, ReaderOf(source), WriterOf(dest)); return;
        default: UnknownMethod(method);
    }
}
