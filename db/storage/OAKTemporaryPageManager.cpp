/*
 * Allocates, reads, writes and frees 4096-byte pages, choosing between the inner memory manager
 * and a temporary file by page number alone. Both places share one numbering and one bitmap,
 * FAllocated, which must have a page's bit set before the page can be read or written. Allocation
 * raises the page-number count through SetPageNumberCount, which keeps the bitmap and the file
 * large enough for it.
 */
#include "db/storage/OAKTemporaryPageManager.h"

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKMemoryPageManager.h"
#include "db/storage/OAKStreams.h"
#include "db/storage/OAKTypes.h"
#include "platform/rtl/Streams.h"

namespace {

[[noreturn]] void PageFileFailed(const char* what) {
    throw EOAKException(10621, "Temporary page file failed (%s)", {what});
}

}  // namespace

TOAKTemporaryPageManager::TOAKTemporaryPageManager(bool memoryOnly)
    : TOAKTemporaryPageManager(memoryOnly, OAKMemoryManager().GetAvailableMemory()) {}

// The limit is computed once and stays fixed, since IsFilePage uses it to locate existing pages.
// With 1 GiB available, 1073741824 / 10 / 4096 gives 26214 pages.
TOAKTemporaryPageManager::TOAKTemporaryPageManager(bool memoryOnly, int64_t availableMemory)
    : TOAKPageManager(TemporaryPageSize, 0),
      FMemoryOnly(memoryOnly),
      FAllocated(std::make_unique<TOAKBitsArray>()),
      FMemoryPageLimit(static_cast<int32_t>(availableMemory / 10 / TemporaryPageSize)),
      FInner(std::make_unique<TOAKMemoryPageManager>()) {}

// Pages still held by the base when it is destroyed only borrow the inner manager's blocks, so the inner
// manager may go first.
TOAKTemporaryPageManager::~TOAKTemporaryPageManager() = default;

void TOAKTemporaryPageManager::CheckAllocated(int32_t pageNo, int32_t errorCode) const {
    // The range test comes first so that GetBit is asked only about numbers the bitmap covers.
    if (pageNo < 0 || pageNo >= FPageNumberCount || !FAllocated->GetBit(pageNo))
        throw EOAKException(errorCode, "Not released page is allocated");
}

void TOAKTemporaryPageManager::CreatePageFile() {
    if (!FPageFile) FPageFile = TOAKFileStream::CreateTemporary();
}

void TOAKTemporaryPageManager::SetPageNumberCount(int32_t count) {
    // The bitmap is resized first because the callers set the new page's bit right after this
    // returns.
    FAllocated->SetSize(count);
    FPageNumberCount = count;
    FPageCount = count;
    if (FPageFile) {
        const int64_t needed = int64_t(TemporaryPageSize) * count;
        if (needed > FPageFile->GetSize()) {
            // The extra half spares a resize for every new page. At 100 pages, 409600 bytes are
            // needed and the file becomes 614400, which lasts until page count 151.
            FPageFile->SetSize(needed + needed / 2);
            if (FPageFile->GetSize() < needed) PageFileFailed("resize");
        }
    }
}

void TOAKTemporaryPageManager::InternalAllocatePage(TOAKPage* page) {
    if (!FMemoryOnly && FPageNumberCount >= FMemoryPageLimit) {
        // The file must exist before the count is raised, because SetPageNumberCount extends it
        // only when it is there.
        CreatePageFile();
        // This branch takes the next number after the highest so far, so numbers of freed pages
        // are not handed out again here.
        const int32_t pageNo = FPageNumberCount;
        SetPageNumberCount(pageNo + 1);
        page->SetPageNo(pageNo);
        page->AllocBuffer();
        FAllocated->SetBit(pageNo, true);
        ++FPagesInUse;
        return;
    }
    FInner->InternalAllocatePage(page);
    const int32_t pageNo = page->GetPageNo();
    // The inner manager picks the number. The count only ever rises, so a number below it leaves
    // the bitmap's size alone.
    if (pageNo >= FPageNumberCount) SetPageNumberCount(pageNo + 1);
    FAllocated->SetBit(pageNo, true);
    ++FPagesInUse;
}

void TOAKTemporaryPageManager::InternalFreePage(int32_t pageNo) {
    // Freeing a page twice, or one never allocated, does nothing; otherwise FPagesInUse would be
    // lowered twice for one page.
    if (pageNo < 0 || pageNo >= FPageNumberCount || !FAllocated->GetBit(pageNo)) return;
    --FPagesInUse;
    FAllocated->SetBit(pageNo, false);
    // A file page needs only its bit cleared: the file keeps its size.
    if (!IsFilePage(pageNo)) FInner->InternalFreePage(pageNo);
}

bool TOAKTemporaryPageManager::InternalReadPage(TOAKPage* page) {
    const int32_t pageNo = page->GetPageNo();
    CheckAllocated(pageNo, 10396);
    if (!IsFilePage(pageNo)) return FInner->InternalReadPage(page);
    if (!FPageFile) throw EOAKException(30482, "Invalid pointer");
    page->AllocBuffer();
    // Page numbers map straight to offsets, with the range of the memory pages left unused at the
    // front. The 64-bit product matters, as page 524288 already starts at 2147483648.
    const int64_t position = int64_t(pageNo) * TemporaryPageSize;
    if (FPageFile->Seek(position, soFromBeginning) != position) PageFileFailed("seek");
    if (FPageFile->Read(page->GetBuffer(), TemporaryPageSize) != TemporaryPageSize) PageFileFailed("read");
    return true;
}

void TOAKTemporaryPageManager::InternalWritePage(TOAKPage* page) {
    const int32_t pageNo = page->GetPageNo();
    CheckAllocated(pageNo, 10397);
    if (!IsFilePage(pageNo)) {
        FInner->InternalWritePage(page);
        return;
    }
    CreatePageFile();
    const int64_t position = int64_t(pageNo) * TemporaryPageSize;
    if (FPageFile->Seek(position, soFromBeginning) != position) PageFileFailed("seek");
    if (FPageFile->Write(page->GetBuffer(), TemporaryPageSize) != TemporaryPageSize) PageFileFailed("write");
}
