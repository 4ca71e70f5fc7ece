// A zeroed buffer for the length of one call: on the stack up to Small bytes, on the heap beyond, so code run for
// every field of every record needs no allocation for values of ordinary size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

template <size_t Small>
class TScratchBuffer {
public:
    explicit TScratchBuffer(size_t size) {
        if (size > Small) {
            FLarge.assign(size, 0);
            FData = FLarge.data();
        } else {
            std::memset(FSmall, 0, size);
        }
    }
    TScratchBuffer(const TScratchBuffer&) = delete;
    TScratchBuffer& operator=(const TScratchBuffer&) = delete;

    uint8_t* Data() { return FData; }
    char* Chars() { return reinterpret_cast<char*>(FData); }

private:
    uint8_t FSmall[Small];
    std::vector<uint8_t> FLarge;
    uint8_t* FData = FSmall;
};
