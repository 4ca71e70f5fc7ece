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
// Errors (EOAKException): the caller's codes for an append that cannot reach the end of the stream ("Cannot set
// stream position to %d. Position = %d, Size = %d") or writes short ("Cannot write to stream. ..."); reading:
// 10141 "Cannot set stream position to %d. Position = %d, Size = %d", 10142 "Cannot read from stream. ..." (short
// read, or an entry whose size runs past the stream), 10143 "Cannot write to stream. ..." (copying to a target).
#pragma once

#include <cstdint>
#include <vector>

class TOAKStream;

inline constexpr int32_t OAKTemporaryBlobHeadSize = 20;

// The native error codes an append raises.
struct TOAKTemporaryBlobErrors {
    int32_t Seek = 10507;
    int32_t Write = 10508;
};

namespace OAKTemporaryBlob {
// Appends an entry at the end of the stream and answers its position.
int64_t Append(TOAKStream& stream, const uint32_t words[3], const void* data, int64_t size,
               const TOAKTemporaryBlobErrors& errors = {});
// Appends an entry whose bytes are the whole of source, read from its start.
int64_t AppendStream(TOAKStream& stream, const uint32_t words[3], TOAKStream& source,
                     const TOAKTemporaryBlobErrors& errors = {});
// Reads the entry at the position: its header words and its bytes. The stream position is restored.
void Read(TOAKStream& stream, int64_t position, uint32_t words[3], std::vector<uint8_t>& data);
// Writes the bytes of the entry at the position to target (at its position) and answers their count. The stream
// position is restored.
int64_t CopyTo(TOAKStream& stream, int64_t position, uint32_t words[3], TOAKStream& target);
}  // namespace OAKTemporaryBlob
