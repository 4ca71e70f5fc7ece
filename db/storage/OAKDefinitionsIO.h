// Reading and writing the pieces of the definitions' stored form (OAKDefinitions.h), with the checks that keep a
// damaged file from reaching memory it should not. Used only by the definition units.
#pragma once

#include <cstdint>

#include "platform/os/SysTypes.h"

class TStream;

namespace oakdefs {

void WriteU8(TStream& stream, uint8_t value, int32_t code);
uint8_t ReadU8(TStream& stream, int32_t code);
void WriteI32(TStream& stream, int32_t value, int32_t code);
int32_t ReadI32(TStream& stream, int32_t code);
void WriteI64(TStream& stream, int64_t value, int32_t code);
int64_t ReadI64(TStream& stream, int32_t code);

// u8 length n, then n characters.
void WriteShortString(TStream& stream, const AnsiString& text, int32_t lengthCode, int32_t bytesCode);
AnsiString ReadShortString(TStream& stream, int32_t lengthCode, int32_t bytesCode);

// A prefix (one byte or four) holding L+1, then the length byte L and the L characters.
void WritePrefixedShortString(TStream& stream, const AnsiString& text, bool wordPrefix, int32_t lengthCode,
                              int32_t bytesCode);
AnsiString ReadPrefixedShortString(TStream& stream, bool wordPrefix, int32_t lengthCode, int32_t bytesCode);

// A stored count: 0 or more, and no more items than the remaining bytes can hold at minItemSize each.
int32_t CheckCount(TStream& stream, int32_t count, int32_t minItemSize);

}  // namespace oakdefs
