// Small routines of the library: the block compressor and the block-compressed stream, object
// records in streams, scalar stream routines, rectangles, numbers and folders.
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
// Block-compressed stream (ELMCompressStream); every integer 4 bytes little-endian:
//
// | offset | size | field                                                            |
// |--------|------|------------------------------------------------------------------|
// | 0      | 4    | total T: sum over the blocks of 4 + block length                 |
// | 4      | 4    | block length L (1..65535)                                        |
// | 8      | L    | compressed block of at most 32781 input bytes                    |
// | ...    |      | further blocks, up to T bytes after the total                    |
//
// Object record: plain, a 4-byte length N and N bytes of the object's own format; or
// compressed, the block-compressed stream of those bytes.
//
// Every reader checks each length, count and offset against what the stream holds and what a
// block may produce, and raises ELMECompressError for damaged or truncated data; the
// destination is written only once all of it has been read.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysTypes.h"

class TStream;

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

// Writes Count bytes of Source (from its position; fewer when it ends first) to Dest as a
// block-compressed stream.
void ELMCompressStream(TStream& Source, TStream& Dest, int64_t Count);
// Reads a block-compressed stream from Source's position and writes the expanded bytes to Dest.
void ELMDecompressStream(TStream& Source, TStream& Dest);

// Object records: Save writes the object's own format into the stream it is given; Load reads
// it back from position 0 of a memory stream holding exactly the record's bytes.
void ELMWriteObject(TStream& Stream, const std::function<void(TStream&)>& Save, bool Compressed);
void ELMReadObject(TStream& Stream, const std::function<void(TStream&)>& Load, bool Compressed);
// A bitmap as a bitmap file image: 1 bit when monochrome, else by PixelFormat with the 15-, 16-
// and 32-bit formats stored as 24 bits and the device format as 32 bits.
void ELMWriteBitmap(TStream& Stream, const TBitmap& Bitmap, bool Compressed, TPixelFormat PixelFormat);
void ELMReadBitmap(TStream& Stream, TBitmap& Bitmap, bool Compressed);

// Scalars: 4-byte integers, Boolean bytes, and short strings (a length byte, at most 255, then
// the characters; longer strings are cut to 255).
void ELMWriteInteger(TStream& Stream, int32_t Value);
int32_t ELMReadInteger(TStream& Stream);
void ELMWriteBool(TStream& Stream, bool Value);
bool ELMReadBool(TStream& Stream);
void ELMWriteShortString(TStream& Stream, const AnsiString& Value);
AnsiString ELMReadShortString(TStream& Stream);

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
