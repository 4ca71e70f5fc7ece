// The engine's CRC-32 of compressed blocks, encrypted pages and the key check.
#pragma once

#include <cstdint>

// Reflected CRC-32 (polynomial 0xEDB88320) with no inversion before or after: callers start
// from 0 and may chain calls over consecutive pieces. A null buffer or a length below 1 returns
// crc unchanged.
uint32_t UpdateCRC32(uint32_t crc, const void* buffer, int64_t length);
