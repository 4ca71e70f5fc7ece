// The block-compressed stream, object records and scalar stream routines of the library.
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

#include "platform/gfx/Bitmap.h"
#include "ui/foundation/ELMProcs.h"

class TStream;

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
