// The compression hooks of the report engine's stream sections and the LZW coder behind method 2.
//
// | method | compress              | decompress            |
// |--------|-----------------------|-----------------------|
// | 0      | copy the rest         | copy the rest         |
// | 2      | LzwCompress(8, 13)    | LzwExpand(8, 13)      |
// | other  | EVeroException "Unknown compression method %s" |
//
// LZW code stream (symbol bits s = 8, maximum code bits m = 13): codes packed most significant bit
// first, starting 9 bits wide; clear code 256, end code 257, first free code 258. The encoder
// widens after assigning code 2^w and, at 13 bits, emits the clear code once entry 8191 is
// assigned; the decoder, one entry behind, widens after entry 2^w - 1. The stream starts with the
// clear code and ends with the end code; the last byte is completed with zero bits. The stream
// of an empty input (clear, 511, end) expands to nothing.
//
// The expander refuses, with EVeroException, a code above the entry being defined, a first code
// after a clear that is not a single symbol, a table that would grow past 2^m - 1 entries
// ("Hash Table overflow.") and output beyond kLzwMaxOutput bytes.
#pragma once

#include <cstdint>
#include <functional>

class TStream;

// Fills up to `count` bytes; returns the number read, 0 at the end.
using TLzwReadProc = std::function<int32_t(uint8_t* buffer, int32_t count)>;
using TLzwWriteProc = std::function<void(const uint8_t* buffer, int32_t count)>;

constexpr int64_t kLzwMaxOutput = int64_t(1) << 28;

// symbolBits 2-8, maxCodeBits from symbolBits + 1 to 15.
void LzwCompress(int symbolBits, int maxCodeBits, const TLzwReadProc& read, const TLzwWriteProc& write);
void LzwExpand(int symbolBits, int maxCodeBits, const TLzwReadProc& read, const TLzwWriteProc& write);

// The hooks TStreamHelper calls for a section: (method, source from its position, destination).
void VeroCompressHook(uint8_t method, TStream& source, TStream& dest);
void VeroDecompressHook(uint8_t method, TStream& source, TStream& dest);
