// The page manager of the in-memory database: pages live in engine memory blocks, one per page number, that the
// page objects work on directly (no copy on read or write). A page number that is freed keeps its block and
// gets it back, with its old contents, when it is allocated again; blocks are freed with the manager.
// Page size 4096, no page header.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/OAKPage.h"

class TOAKMemoryPageManager : public TOAKPageManager {
public:
    static constexpr uint16_t MemoryPageSize = 4096;
    static constexpr int32_t CapacityStep = 50;

    TOAKMemoryPageManager();
    ~TOAKMemoryPageManager() override;

    // The lowest free page number, else one past the highest handed out.
    void InternalAllocatePage(TOAKPage* page) override;
    void InternalFreePage(int32_t pageNo) override;
    // 10392 when the page number is not allocated.
    bool InternalReadPage(TOAKPage* page) override;
    // 10393 when the page number is not allocated.
    void InternalWritePage(TOAKPage* page) override;

    int32_t GetPagesInUse() const { return FPagesInUse; }
    bool IsAllocated(int32_t pageNo) const;

private:
    int32_t FPagesInUse = 0;
    std::vector<bool> FAllocated;
    int32_t FHighestPage = -1;
    std::vector<uint8_t*> FBuffers;
};
