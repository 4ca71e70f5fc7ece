#include "db/storage/OAKMemoryPageManager.h"

#include <cstring>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"

TOAKMemoryPageManager::TOAKMemoryPageManager() : TOAKPageManager(MemoryPageSize, 0) {}

TOAKMemoryPageManager::~TOAKMemoryPageManager()
{
    for (uint8_t*& buffer : FBuffers)
        OAKMemoryManager().FreeBlock(buffer);
}

bool TOAKMemoryPageManager::IsAllocated(int32_t pageNo) const
{
    return pageNo >= 0 && static_cast<size_t>(pageNo) < FAllocated.size() && FAllocated[static_cast<size_t>(pageNo)];
}

void TOAKMemoryPageManager::InternalAllocatePage(TOAKPage* page)
{
    int32_t pageNo = -1;
    for (size_t i = 0; i < FAllocated.size(); ++i) {
        if (!FAllocated[i]) {
            pageNo = static_cast<int32_t>(i);
            break;
        }
    }
    if (pageNo < 0) {
        pageNo = FHighestPage + 1;
        if (static_cast<size_t>(pageNo) >= FAllocated.size())
            FAllocated.resize(FAllocated.size() + CapacityStep, false);
    }
    ++FPagesInUse;
    FAllocated[static_cast<size_t>(pageNo)] = true;
    if (static_cast<size_t>(pageNo) >= FBuffers.size()) {
        const size_t newLength = std::max(static_cast<size_t>(pageNo) + 1, FBuffers.size() + CapacityStep);
        while (FBuffers.size() < newLength)
            FBuffers.push_back(static_cast<uint8_t*>(OAKMemoryManager().AllocZeroed(FPageSize)));
    }
    FHighestPage = std::max(FHighestPage, pageNo);
    FPageCount = FHighestPage + 1;
    page->SetPageNo(pageNo);
    page->SetBuffer(FBuffers[static_cast<size_t>(pageNo)], false);
}

void TOAKMemoryPageManager::InternalFreePage(int32_t pageNo)
{
    if (!IsAllocated(pageNo))
        return;
    --FPagesInUse;
    FAllocated[static_cast<size_t>(pageNo)] = false;
}

bool TOAKMemoryPageManager::InternalReadPage(TOAKPage* page)
{
    if (!IsAllocated(page->GetPageNo()))
        throw EOAKException(10392, "Not released page is allocated");
    page->SetBuffer(FBuffers[static_cast<size_t>(page->GetPageNo())], false);
    return true;
}

void TOAKMemoryPageManager::InternalWritePage(TOAKPage* page)
{
    if (!IsAllocated(page->GetPageNo()))
        throw EOAKException(10393, "Not released page is allocated");
    uint8_t* stored = FBuffers[static_cast<size_t>(page->GetPageNo())];
    if (page->GetOwnsBuffer()) {
        std::memcpy(stored, page->GetBuffer(), FPageSize);
        page->SetBuffer(stored, false);
    }
}
