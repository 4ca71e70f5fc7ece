// The page store of temporary tables (and of the temporary indexes of disk tables): pages below a memory limit
// live in an inner memory page manager; past it, unless the store is memory-only, pages go to a temporary file
// that is created on first need and removed when the manager is destroyed.
//
// Page file layout: page n (n >= the memory page limit) at offset n x 4096. The file grows to
// 1.5 x (4096 x page-number count) whenever 4096 x page-number count exceeds its size. Pages are 4096 bytes with
// no page header.
//
// Errors (EOAKException): 10396 / 10397 "Not released page is allocated" (reading / writing a page number that is
// not allocated), 30482 "Invalid pointer" (reading a file page with no page file), and
//   10621 "Temporary page file failed (%s)"   a page-file seek, read, write or resize did not take
#pragma once

#include <cstdint>
#include <memory>

#include "db/storage/OAKPage.h"
#include "platform/os/SysTypes.h"

class TOAKMemoryPageManager;
class TOAKFileStream;
class TOAKBitsArray;

class TOAKTemporaryPageManager : public TOAKPageManager {
public:
    static constexpr uint16_t TemporaryPageSize = 4096;

    // availableMemory: the engine memory available now; a tenth of it, in pages, stays in memory.
    explicit TOAKTemporaryPageManager(bool memoryOnly);
    TOAKTemporaryPageManager(bool memoryOnly, int64_t availableMemory);
    ~TOAKTemporaryPageManager() override;

    void InternalAllocatePage(TOAKPage* page) override;
    void InternalFreePage(int32_t pageNo) override;
    bool InternalReadPage(TOAKPage* page) override;
    void InternalWritePage(TOAKPage* page) override;

    int32_t GetMemoryPageLimit() const { return FMemoryPageLimit; }
    int32_t GetPagesInUse() const { return FPagesInUse; }
    bool GetMemoryOnly() const { return FMemoryOnly; }
    // The file of the pages past the memory limit; null while none exists.
    TOAKFileStream* GetPageFile() const { return FPageFile.get(); }

private:
    bool IsFilePage(int32_t pageNo) const { return !FMemoryOnly && pageNo >= FMemoryPageLimit; }
    void CheckAllocated(int32_t pageNo, int32_t errorCode) const;
    void CreatePageFile();
    void SetPageNumberCount(int32_t count);

    bool FMemoryOnly;
    std::unique_ptr<TOAKBitsArray> FAllocated;
    int32_t FPageNumberCount = 0;
    int32_t FPagesInUse = 0;
    int32_t FMemoryPageLimit;
    std::unique_ptr<TOAKFileStream> FPageFile;
    std::unique_ptr<TOAKMemoryPageManager> FInner;
};
