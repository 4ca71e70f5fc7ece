// Small routines of the library: the block compressor, rectangles, numbers and folders. The
// block-compressed stream and object records are in ELMStream.h.
//
// Compressed block (ELMLZRWCompress; at most 65535 bytes):
//
// | bytes          | meaning                                                                  |
// |----------------|--------------------------------------------------------------------------|
// | 0              | 0x40 "@" compressed, 0x80 stored                                         |
// | stored: 1..n   | the input unchanged (block length = input length + 1)                    |
// | compressed     | groups: a 16-bit control word (high byte first), then up to 16 items;    |
// |                | control bits from the most significant down, one per item:               |
// |                | 0 literal: 1 byte, copied                                                |
// |                | 1 copy: b0 b1, offset b0*16 + (b1>>4) (1..4095) back from the output end,|
// |                |   length (b1 & 15) + 3, copied byte by byte (overlap repeats a pattern)  |
// |                | 1 run: 00 h l v (offset bits 0): v written h*256 + l + 16 times (h <= 15)|
// |                | the bits of the last control word past the last item are 0               |
//
// ELMLZRWDecompress checks every item against the block and the room it may fill.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/GdiTypes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/os/SysTypes.h"

KELBOR_DECLARE_EXCEPTION(ELMECompressError, EReadError);

// Input bytes of one block of a compressed stream.
constexpr uint32_t ELMBlockSize = 32781;
// Room ELMLZRWCompress needs beyond the input size.
constexpr uint32_t ELMCompressSlack = 6;
// The largest input of one block.
constexpr uint32_t ELMMaxBlockInput = 65534;

// Compresses Size bytes (at most ELMMaxBlockInput) into Dest, which has room for
// Size + ELMCompressSlack bytes; answers the block length.
uint32_t ELMLZRWCompress(const uint8_t* Source, uint8_t* Dest, uint32_t Size);
// Expands a block of Size bytes into Dest, which holds DestCapacity bytes; answers the output
// length. A block shorter than 4 bytes that is not stored gives 0. A damaged block (unknown
// kind, an item cut off, a copy reaching before the output's start, output beyond DestCapacity)
// raises ELMECompressError.
uint32_t ELMLZRWDecompress(const uint8_t* Source, uint8_t* Dest, uint32_t Size, uint32_t DestCapacity);

// Rectangles and numbers.
void ELMInflateRectExt(TRect& R, int32_t DL, int32_t DT, int32_t DR, int32_t DB);
void ELMRectSize(const TRect& R, int32_t& W, int32_t& H);
// Both corners of Inner inside Outer, whose right and bottom edges are outside.
bool ELMRectInRect(const TRect& Inner, const TRect& Outer);
// Source scaled to fit Dest, keeping its proportions, at Dest's top-left.
void ELMFitRect(const TRect& Source, const TRect& Dest, TRect& R);
// The bounding box of R rotated by Angle degrees about its centre, moved to (0, 0); angle 0
// leaves R.
TRect ELMRotatedRectBounds(const TRect& R, int32_t Angle);
int32_t ELMMaxOf(const std::vector<int32_t>& Values);
int32_t ELMMinOf(const std::vector<int32_t>& Values);
long double ELMMinOfExt(const std::vector<long double>& Values);
int32_t ELMIncrement(int32_t& I);

// Folders. On this system the Windows and system folders are the settings folder and the
// program folder is the folder of the running program.
enum TELMPathPrefix { ppWindows, ppSystem, ppProgram, ppFixed };
// Path for Prefix (ppFixed leaves Path as it is), then a trailing separator added or removed.
void ELMGetPrefixPath(TELMPathPrefix Prefix, bool WithBackslash, AnsiString& Path);
// The program's folder with a trailing separator.
AnsiString ELMProgramPath();
