// The page manager of the in-memory database: pages live in engine memory blocks, one per page number, that the
// page objects work on directly (no copy on read or write). A page number that is freed keeps its block and
// gets it back, with its old contents, when it is allocated again; blocks are made, zeroed, when their page number
// is first handed out, and freed with the manager.
// Page size 4096, no page header.
//
// Stream form (SaveToStream / LoadFromStream; little-endian; write / read error codes):
//
// | field                                                  | width            | codes         |
// |--------------------------------------------------------|------------------|---------------|
// | page-number capacity (bits of the allocation bitmap)   | i32              | 10362 / 10369 |
// | highest page number handed out (-1: none)              | i32              | 10363 / 10370 |
// | growth step (50)                                       | i32              | 10364 / 10371 |
// | page size (4096)                                       | u16              | 10365 / 10372 |
// | page header size (0)                                   | u16              | 10366 / 10373 |
// | pages in use                                           | i32              | 10367 / 10374 |
// | allocation bitmap                                      | TOAKBitsArray    |               |
// | every page below the capacity                          | page size each   | 10368 / 10375 |
//
// A stream whose figures contradict each other raises 10605 "Invalid stored count %d"; loading needs a manager
// without borrowed or cached pages (20605).
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/OAKPage.h"
#include "db/storage/OAKTypes.h"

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
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    // 10393 when the page number is not allocated.
    void InternalWritePage(TOAKPage* page) override;

    int32_t GetPagesInUse() const { return FPagesInUse; }
    bool IsAllocated(int32_t pageNo) const;

private:
    int32_t FPagesInUse = 0;
    TOAKBitsArray FAllocated;
    int32_t FHighestPage = -1;
    std::vector<uint8_t*> FBuffers;
};
