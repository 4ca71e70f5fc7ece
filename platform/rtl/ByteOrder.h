// Loads and stores of fixed-width values at any byte address in a fixed byte order, the same on every
// host: little-endian for the stored formats (database pages, streams, images), big-endian where an
// algorithm defines it. T is an integer or floating-point type of 1, 2, 4 or 8 bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace byteorder_detail {

template <class T>
using TUnsigned = std::conditional_t<
    sizeof(T) == 1, uint8_t,
    std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;

}  // namespace byteorder_detail

template <class T>
inline T LoadLE(const void* at) {
    static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
    // On a little-endian host the bytes are the value's own: one load (the byte loop is not always merged).
    if constexpr (std::endian::native == std::endian::little) {
        T value;
        std::memcpy(&value, at, sizeof(T));
        return value;
    } else {
        using U = byteorder_detail::TUnsigned<T>;
        const auto* p = static_cast<const uint8_t*>(at);
        U v = 0;
        for (unsigned i = 0; i < sizeof(T); ++i) v = static_cast<U>(v | static_cast<U>(U(p[i]) << (8 * i)));
        return std::bit_cast<T>(v);
    }
}

template <class T>
inline void StoreLE(void* at, T value) {
    static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, sizeof(T));
    } else {
        using U = byteorder_detail::TUnsigned<T>;
        auto* p = static_cast<uint8_t*>(at);
        const U v = std::bit_cast<U>(value);
        for (unsigned i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

template <class T>
inline T LoadBE(const void* at) {
    static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
    using U = byteorder_detail::TUnsigned<T>;
    const auto* p = static_cast<const uint8_t*>(at);
    U v = 0;
    for (unsigned i = 0; i < sizeof(T); ++i)
        v = static_cast<U>(v | static_cast<U>(U(p[i]) << (8 * (sizeof(T) - 1 - i))));
    return std::bit_cast<T>(v);
}

template <class T>
inline void StoreBE(void* at, T value) {
    static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
    using U = byteorder_detail::TUnsigned<T>;
    auto* p = static_cast<uint8_t*>(at);
    const U v = std::bit_cast<U>(value);
    for (unsigned i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(v >> (8 * (sizeof(T) - 1 - i)));
}

// The same at a byte offset from a base address, as the stored layouts' tables give them.
template <class T>
inline T LoadLE(const void* base, ptrdiff_t offset) {
    return LoadLE<T>(static_cast<const uint8_t*>(base) + offset);
}

template <class T>
inline void StoreLE(void* base, ptrdiff_t offset, T value) {
    StoreLE<T>(static_cast<uint8_t*>(base) + offset, value);
}

// UTF-16 text stored as little-endian code units, at any byte address.
inline void LoadUtf16LE(const void* at, char16_t* to, size_t units) {
    for (size_t i = 0; i < units; ++i) to[i] = LoadLE<char16_t>(static_cast<const uint8_t*>(at) + 2 * i);
}

inline void StoreUtf16LE(void* at, const char16_t* from, size_t units) {
    for (size_t i = 0; i < units; ++i) StoreLE<char16_t>(static_cast<uint8_t*>(at) + 2 * i, from[i]);
}

inline uint16_t LoadLE16(const void* at) { return LoadLE<uint16_t>(at); }
inline uint32_t LoadLE32(const void* at) { return LoadLE<uint32_t>(at); }
inline uint64_t LoadLE64(const void* at) { return LoadLE<uint64_t>(at); }
inline void StoreLE16(void* at, uint16_t v) { StoreLE(at, v); }
inline void StoreLE32(void* at, uint32_t v) { StoreLE(at, v); }
inline void StoreLE64(void* at, uint64_t v) { StoreLE(at, v); }
inline uint32_t LoadBE32(const void* at) { return LoadBE<uint32_t>(at); }
inline void StoreBE32(void* at, uint32_t v) { StoreBE(at, v); }
