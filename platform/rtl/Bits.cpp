/*
 * Packs bit i into word i / 64 at position i % 64 and keeps the unused bits above FSize at zero,
 * so growth shows only false bits.
 */
#include "platform/rtl/Bits.h"

#include <bit>

namespace {
[[noreturn]] void BitsError() { throw EBitsError("Bits index out of range"); }
}  // namespace

void TBits::SetSize(int value) {
    if (value < 0) BitsError();
    if (value < FSize) {
        // Clear the dropped bits so that growing again shows them as false.
        for (int i = value; i < FSize && (i & 63) != 0; ++i)
            FWords[static_cast<size_t>(i >> 6)] &= ~(uint64_t{1} << (i & 63));
    }
    FWords.resize((static_cast<size_t>(value) + 63) / 64, 0);
    FSize = value;
}

bool TBits::GetBit(int index) const {
    if (index < 0 || index >= FSize) BitsError();
    return (FWords[static_cast<size_t>(index >> 6)] >> (index & 63)) & 1;
}

void TBits::SetBit(int index, bool value) {
    // INT32_MAX is refused because the size needed, index + 1, would overflow.
    if (index < 0 || index == INT32_MAX) BitsError();
    if (index >= FSize) SetSize(index + 1);
    uint64_t mask = uint64_t{1} << (index & 63);
    uint64_t& word = FWords[static_cast<size_t>(index >> 6)];
    word = value ? (word | mask) : (word & ~mask);
}

int TBits::OpenBit() const {
    for (size_t w = 0; w < FWords.size(); ++w) {
        if (FWords[w] != ~uint64_t{0}) {
            // countr_one gives the position of the lowest clear bit: 0b0111 gives 3. With FSize 3
            // that is an unused bit, so the size is returned.
            int index = static_cast<int>(w * 64) + std::countr_one(FWords[w]);
            return index < FSize ? index : FSize;
        }
    }
    return FSize;
}
