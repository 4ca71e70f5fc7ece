// TBits: a growable array of bits.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

KELBOR_DECLARE_EXCEPTION(EBitsError, Exception);

class TBits : public TObject {
    KELBOR_CLASS(TBits, TObject)
public:
    TBits() = default;

    int GetSize() const { return FSize; }
    // Growing adds false bits. A negative size raises EBitsError "Bits index out of range".
    void SetSize(int value);
    // Reading past the end or below 0 raises EBitsError; setting past the end grows the array.
    bool GetBit(int index) const;
    void SetBit(int index, bool value);
    bool operator[](int index) const { return GetBit(index); }
    // The index of the first false bit (Size when every bit is set).
    int OpenBit() const;

private:
    std::vector<uint64_t> FWords;
    int FSize = 0;
};
