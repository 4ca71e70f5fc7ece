#include "db/storage/OAKCRC32.h"

#include <zlib.h>

#include <cstddef>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define OAK_CRC32_FOLDING 1
#endif

namespace {

// zlib's CRC inverts on entry and exit; undoing both gives the plain table CRC, computed by zlib's faster routine.
uint32_t TableCRC32(uint32_t crc, const uint8_t* bytes, int64_t length) {
    uLong value = ~crc & 0xFFFFFFFFu;
    while (length > 0) {
        const uInt piece = length > 0x40000000 ? 0x40000000u : static_cast<uInt>(length);
        value = crc32(value, bytes, piece);
        bytes += piece;
        length -= piece;
    }
    return static_cast<uint32_t>(~value);
}

#ifdef OAK_CRC32_FOLDING

__m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A lane carried 128 bits forward (by the constants' power of x) and added to the lane there.
__attribute__((target("pclmul"))) inline __m128i Fold(__m128i lane, __m128i constants, __m128i next) {
    const __m128i low = _mm_clmulepi64_si128(lane, constants, 0x00);
    const __m128i high = _mm_clmulepi64_si128(lane, constants, 0x11);
    return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

// The CRC of a multiple of 16 bytes (at least 64) by carry-less multiplication: four 16-byte lanes are folded
// forward over the buffer, then into one, then reduced to 32 bits (Barrett). The constants are powers of x modulo
// the polynomial, bit-reflected: x^(4*128+32) and x^(4*128-32) for the four lanes, x^(128+32) and x^(128-32) for one
// lane, x^64 for the last 64 bits, then the polynomial and its Barrett quotient.
__attribute__((target("pclmul"))) uint32_t FoldedCRC32(uint32_t crc, const uint8_t* bytes, size_t length) {
    const __m128i fourLanes = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i oneLane = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    const __m128i last64 = _mm_set_epi64x(0, 0x163cd6124);
    const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
    const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);
    __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = Load(bytes + 16);
    __m128i x3 = Load(bytes + 32);
    __m128i x4 = Load(bytes + 48);
    bytes += 64;
    length -= 64;
    for (; length >= 64; bytes += 64, length -= 64) {
        x1 = Fold(x1, fourLanes, Load(bytes));
        x2 = Fold(x2, fourLanes, Load(bytes + 16));
        x3 = Fold(x3, fourLanes, Load(bytes + 32));
        x4 = Fold(x4, fourLanes, Load(bytes + 48));
    }
    x1 = Fold(x1, oneLane, x2);
    x1 = Fold(x1, oneLane, x3);
    x1 = Fold(x1, oneLane, x4);
    for (; length >= 16; bytes += 16, length -= 16) x1 = Fold(x1, oneLane, Load(bytes));
    // 128 bits to 64, then 64 to 32 (each adding the zeros the CRC's degree calls for), then the reduction.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(oneLane, x1, 0x01));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), last64, 0x00));
    __m128i quotient = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    quotient = _mm_clmulepi64_si128(_mm_and_si128(quotient, low32), barrett, 0x00);
    x1 = _mm_xor_si128(x1, quotient);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

bool HasCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("pclmul");
    return has;
}

#endif

}  // namespace

uint32_t UpdateCRC32(uint32_t crc, const void* buffer, int64_t length) {
    if (buffer == nullptr || length < 1) return crc;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
#ifdef OAK_CRC32_FOLDING
    // Pages and journals take the folding routine; what is left over (under 16 bytes) the table.
    if (length >= 64 && HasCarrylessMultiply()) {
        const int64_t folded = length & ~int64_t(15);
        crc = FoldedCRC32(crc, bytes, static_cast<size_t>(folded));
        bytes += folded;
        length -= folded;
    }
#endif
    return TableCRC32(crc, bytes, length);
}
