#include "db/storage/OAKCRC32.h"

#include <zlib.h>

uint32_t UpdateCRC32(uint32_t crc, const void* buffer, int64_t length) {
    if (buffer == nullptr || length < 1) return crc;
    // zlib's CRC inverts on entry and exit; undoing both gives the plain table CRC, computed by
    // zlib's faster routine.
    const auto* bytes = static_cast<const Bytef*>(buffer);
    uLong value = ~crc & 0xFFFFFFFFu;
    while (length > 0) {
        const uInt piece = length > 0x40000000 ? 0x40000000u : static_cast<uInt>(length);
        value = crc32(value, bytes, piece);
        bytes += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(~value);
}
