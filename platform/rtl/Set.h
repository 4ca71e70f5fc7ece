// TSet<E>: a set of values of an enumeration with at most 256 members, held as a bit set.
#pragma once

#include <bitset>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

// The ordinal of a member is its bit index, so valid ordinals run from 0 to Size - 1. Values
// outside that range are never stored: Include and Exclude pass over them silently, and Contains
// answers false.
template <typename E, std::size_t Size = 256>
class TSet {
    static_assert(std::is_enum_v<E> || std::is_integral_v<E>, "TSet holds enumeration or ordinal values");

public:
    constexpr TSet() = default;
    TSet(std::initializer_list<E> items) {
        for (E item : items) Include(item);
    }

    // The range test comes first because bitset::test throws std::out_of_range for a bad index.
    bool Contains(E item) const { return InRange(item) && FBits.test(Ordinal(item)); }
    TSet& Include(E item) {
        if (InRange(item)) FBits.set(Ordinal(item));
        return *this;
    }
    TSet& Exclude(E item) {
        if (InRange(item)) FBits.reset(Ordinal(item));
        return *this;
    }
    bool Empty() const { return FBits.none(); }
    std::size_t Count() const { return FBits.count(); }
    void Clear() { FBits.reset(); }

    // The set as the low bits of an integer, member 0 in bit 0, as stored sets are written.
    unsigned long long ToBits() const { return (FBits & std::bitset<Size>(~0ULL)).to_ullong(); }
    // Bit n becomes member n, so 5 (binary 101) gives members 0 and 2. Bits at Size and above are
    // dropped by the bitset constructor.
    static TSet FromBits(unsigned long long bits) {
        TSet result;
        result.FBits = std::bitset<Size>(bits);
        return result;
    }

    friend TSet operator|(TSet a, const TSet& b) {
        a.FBits |= b.FBits;
        return a;
    }
    friend TSet operator&(TSet a, const TSet& b) {
        a.FBits &= b.FBits;
        return a;
    }
    // Keeps what is in `a` but not in `b`: {1, 2, 3} - {2} is {1, 3}. The left operand is passed
    // by value, so the caller's set is unchanged.
    friend TSet operator-(TSet a, const TSet& b) {
        a.FBits &= ~b.FBits;
        return a;
    }
    friend TSet operator+(TSet a, const TSet& b) { return a | b; }
    TSet& operator|=(const TSet& b) {
        FBits |= b.FBits;
        return *this;
    }
    TSet& operator&=(const TSet& b) {
        FBits &= b.FBits;
        return *this;
    }
    TSet& operator-=(const TSet& b) {
        FBits &= ~b.FBits;
        return *this;
    }
    TSet& operator+=(const TSet& b) {
        FBits |= b.FBits;
        return *this;
    }
    friend bool operator==(const TSet& a, const TSet& b) { return a.FBits == b.FBits; }
    // Subset and superset tests (the original's <= and >= on sets).
    bool IsSubsetOf(const TSet& b) const { return (FBits & ~b.FBits).none(); }
    bool IsSupersetOf(const TSet& b) const { return b.IsSubsetOf(*this); }

private:
    static long long Ordinal(E item) { return static_cast<long long>(item); }
    // Compared as signed numbers, so that -1 is refused here rather than becoming a huge bit
    // index.
    static bool InRange(E item) { return Ordinal(item) >= 0 && Ordinal(item) < static_cast<long long>(Size); }

    std::bitset<Size> FBits;
};
