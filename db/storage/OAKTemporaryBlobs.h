// BLOB values of a temporary table: every value is appended to one stream per table and named by the stream
// position of its entry (kept in the BLOB column's 8 bytes of the record buffer). A replaced value stays in the
// stream until the table is emptied or freed.
//
// Entry (little-endian):
//
// | offset | size | field                                              |
// |--------|------|----------------------------------------------------|
// | 0      | u32  | first header word of the compressed BLOB stream    |
// | 4      | u32  | second header word                                |
// | 8      | u32  | third header word                                 |
// | 12     | i64  | stored size n                                      |
// | 20     | n    | the compressed bytes                               |
//
// Errors (EOAKException): 10507 / 10141 "Cannot set stream position to %d. Position = %d, Size = %d" (append /
// read), 10508 "Cannot write to stream. ..." (short write), 10142 "Cannot read from stream. ..." (short read, or
// an entry whose size runs past the stream).
#pragma once

#include <cstdint>

class TOAKStream;

inline constexpr int32_t OAKTemporaryBlobHeadSize = 20;

namespace OAKTemporaryBlob {
// Appends an entry at the end of the stream and answers its position.
int64_t Append(TOAKStream& stream, const uint32_t words[3], const void* data, int32_t size);
// Reads the entry at the position: its header words and a new engine block with its bytes (nil when empty; the
// caller frees it). The stream position is restored.
void Read(TOAKStream& stream, int64_t position, uint32_t words[3], uint8_t*& data, int32_t& size);
}  // namespace OAKTemporaryBlob
