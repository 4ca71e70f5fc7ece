// A copy of a list of pointers taken for the length of one notification, so that the handlers it reaches may add
// to or remove from the list being walked. Short lists stay on the stack: a dataset sends several notifications
// for every record it moves to.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
class TListSnapshot {
public:
    explicit TListSnapshot(const std::vector<T*>& items) : FCount(items.size()) {
        if (FCount > kSmall) {
            FLarge = std::make_unique<T*[]>(FCount);
            FData = FLarge.get();
        }
        std::copy(items.begin(), items.end(), FData);
    }
    TListSnapshot(const TListSnapshot&) = delete;
    TListSnapshot& operator=(const TListSnapshot&) = delete;

    T* const* begin() const { return FData; }
    T* const* end() const { return FData + FCount; }

private:
    static constexpr size_t kSmall = 8;
    size_t FCount;
    T* FSmall[kSmall];
    T** FData = FSmall;
    std::unique_ptr<T*[]> FLarge;
};
