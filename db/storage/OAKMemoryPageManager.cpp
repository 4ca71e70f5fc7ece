/*
 * Keeps index pages in an array of memory blocks indexed by page number, with a bitmap telling
 * which numbers are in use. Allocating or reading a page points the page object straight at its
 * block, so changes made there need no copying back; writing copies only when the page brought its
 * own buffer. Freeing a page clears its bit and leaves the block in place. Saving writes the
 * counters, the bitmap and a full page for each number below the capacity, and loading replaces
 * the whole state from such a stream.
 */
#include "db/storage/OAKMemoryPageManager.h"

#include <cstring>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKStreams.h"
#include "platform/rtl/ByteOrder.h"

TOAKMemoryPageManager::TOAKMemoryPageManager() : TOAKPageManager(MemoryPageSize, 0) {}

TOAKMemoryPageManager::~TOAKMemoryPageManager() {
    // Entries whose page number was never handed out are still null, which FreeBlock leaves alone.
    for (uint8_t*& buffer : FBuffers) OAKMemoryManager().FreeBlock(buffer);
}

bool TOAKMemoryPageManager::IsAllocated(int32_t pageNo) const {
    // The range test has to come first, since page numbers also arrive here from callers and may
    // lie outside the bitmap.
    return pageNo >= 0 && pageNo < FAllocated.GetBitCount() && FAllocated.GetBit(pageNo);
}

void TOAKMemoryPageManager::InternalAllocatePage(TOAKPage* page) {
    int32_t pageNo = -1;
    // Freed numbers and unused ones within the capacity both show as clear bits. Only a full
    // bitmap leads to growth: the first page makes the capacity 50, and page 50 raises it to 100.
    if (!FAllocated.FindFirst(false, pageNo)) {
        pageNo = FHighestPage + 1;
        if (pageNo >= FAllocated.GetBitCount()) FAllocated.SetSize(FAllocated.GetBitCount() + CapacityStep);
    }
    ++FPagesInUse;
    FAllocated.SetBit(pageNo, true);
    if (static_cast<size_t>(pageNo) >= FBuffers.size())
        FBuffers.resize(std::max(static_cast<size_t>(pageNo) + 1, FBuffers.size() + CapacityStep), nullptr);
    // A page's block is made when its number is first handed out: a small table (a query's temporary result)
    // does not pay for a whole growth step of zeroed pages.
    uint8_t*& buffer = FBuffers[static_cast<size_t>(pageNo)];
    if (buffer == nullptr) buffer = static_cast<uint8_t*>(OAKMemoryManager().AllocZeroed(FPageSize));
    // Reusing a lower number must not pull the highest page down, hence the maximum. The page
    // count follows the highest number and so includes freed pages in between.
    FHighestPage = std::max(FHighestPage, pageNo);
    FPageCount = FHighestPage + 1;
    page->SetPageNo(pageNo);
    page->SetBuffer(buffer, false);
}

void TOAKMemoryPageManager::InternalFreePage(int32_t pageNo) {
    // Freeing a number that is not in use does nothing, which keeps the in-use count equal to the
    // number of set bits. The highest page and page count stay as they are.
    if (!IsAllocated(pageNo)) return;
    --FPagesInUse;
    FAllocated.SetBit(pageNo, false);
}

bool TOAKMemoryPageManager::InternalReadPage(TOAKPage* page) {
    if (!IsAllocated(page->GetPageNo())) throw EOAKException(10392, "Not released page is allocated");
    page->SetBuffer(FBuffers[static_cast<size_t>(page->GetPageNo())], false);
    return true;
}

void TOAKMemoryPageManager::InternalWritePage(TOAKPage* page) {
    if (!IsAllocated(page->GetPageNo())) throw EOAKException(10393, "Not released page is allocated");
    uint8_t* stored = FBuffers[static_cast<size_t>(page->GetPageNo())];
    // A page without its own buffer already works on the stored block, so there is nothing to
    // copy. Otherwise the page is switched to the stored block after the copy, and later changes
    // go there directly.
    if (page->GetOwnsBuffer()) {
        std::memcpy(stored, page->GetBuffer(), FPageSize);
        page->SetBuffer(stored, false);
    }
}

namespace {

// The figures of the stream's head, each written and read on its own with its own error code.
struct THeadPiece {
    int32_t Offset, Size, WriteCode, ReadCode;
};
constexpr THeadPiece kHeadPieces[] = {{0, 4, 10362, 10369},  {4, 4, 10363, 10370},  {8, 4, 10364, 10371},
                                      {12, 2, 10365, 10372}, {14, 2, 10366, 10373}, {16, 4, 10367, 10374}};

}  // namespace

void TOAKMemoryPageManager::SaveToStream(TStream& stream) {
    const int32_t capacity = FAllocated.GetBitCount();
    const int32_t step = CapacityStep;
    const uint16_t headerSize = FPageHeaderSize;
    uint8_t head[20];
    StoreLE(head, capacity);
    StoreLE(head, 4, FHighestPage);
    StoreLE(head, 8, step);
    StoreLE(head, 12, FPageSize);
    StoreLE(head, 14, headerSize);
    StoreLE(head, 16, FPagesInUse);
    for (const THeadPiece& piece : kHeadPieces)
        WriteBufferToStream(head + piece.Offset, piece.Size, stream, piece.WriteCode);
    FAllocated.SaveToStream(stream);
    // The loop runs to the capacity, not the highest page, because loading expects exactly that
    // many pages. With one page ever allocated, its block and 49 pages of zeros are written,
    // 204800 bytes in all.
    for (int32_t pageNo = 0; pageNo < capacity; ++pageNo) {
        const uint8_t* buffer =
            static_cast<size_t>(pageNo) < FBuffers.size() ? FBuffers[static_cast<size_t>(pageNo)] : nullptr;
        if (buffer) {
            WriteBufferToStream(buffer, FPageSize, stream, 10368);
        } else {
            std::vector<uint8_t> zeros(FPageSize, 0);
            WriteBufferToStream(zeros.data(), FPageSize, stream, 10368);
        }
    }
}

void TOAKMemoryPageManager::LoadFromStream(TStream& stream) {
    // Page objects hold pointers into the blocks that are freed below, so none may be cached
    // during a load.
    if (GetCachedCount() > 0) throw EOAKException(20605, "Cannot load pages while pages are in use");
    uint8_t head[20];
    for (const THeadPiece& piece : kHeadPieces)
        ReadBufferFromStream(head + piece.Offset, piece.Size, stream, piece.ReadCode);
    const int32_t capacity = LoadLE<int32_t>(head);
    const int32_t highest = LoadLE<int32_t>(head, 4);
    const uint16_t pageSize = LoadLE<uint16_t>(head, 12);
    const uint16_t headerSize = LoadLE<uint16_t>(head, 14);
    const int32_t inUse = LoadLE<int32_t>(head, 16);
    // Every figure is checked against the others and against the bytes left before anything is allocated.
    const int64_t left = stream.GetSize() - stream.GetPosition();
    if (pageSize != FPageSize || headerSize != FPageHeaderSize)
        throw EOAKException(10605, "Invalid stored count %d", {static_cast<int>(pageSize)});
    // The product is taken in 64 bits because 524288 pages of 4096 bytes already exceed an
    // int32_t.
    if (capacity < 0 || static_cast<int64_t>(capacity) * FPageSize > left)
        throw EOAKException(10605, "Invalid stored count %d", {capacity});
    // An empty manager is stored as capacity 0 and highest page -1, which passes; a highest page
    // of 0 needs a capacity of at least 1.
    if (highest < -1 || highest >= std::max(capacity, 0) || inUse < 0 || inUse > capacity)
        throw EOAKException(10605, "Invalid stored count %d", {inUse});
    TOAKBitsArray bits;
    bits.LoadFromStream(stream);
    if (bits.GetBitCount() != capacity || bits.GetSetCount() != inUse)
        throw EOAKException(10605, "Invalid stored count %d", {bits.GetBitCount()});
    // Pages are read into a separate list, and the members change only after the last one has
    // arrived, so a failed read leaves the manager's pages as they were.
    std::vector<uint8_t*> buffers;
    try {
        for (int32_t pageNo = 0; pageNo < capacity; ++pageNo) {
            // The block joins the list before it is filled, so the handler below also frees the
            // one whose read failed.
            buffers.push_back(static_cast<uint8_t*>(OAKMemoryManager().AllocZeroed(FPageSize)));
            ReadBufferFromStream(buffers.back(), FPageSize, stream, 10375);
        }
    } catch (...) {
        for (uint8_t*& buffer : buffers) OAKMemoryManager().FreeBlock(buffer);
        throw;
    }
    for (uint8_t*& buffer : FBuffers) OAKMemoryManager().FreeBlock(buffer);
    FBuffers = std::move(buffers);
    FAllocated.SetSize(capacity);
    // Free page numbers below the capacity now have blocks too, and a later allocation hands those
    // out with the contents loaded from the stream.
    for (int32_t pageNo = 0; pageNo < capacity; ++pageNo) FAllocated.SetBit(pageNo, bits.GetBit(pageNo));
    FHighestPage = highest;
    FPagesInUse = inUse;
    FPageCount = highest + 1;
}
