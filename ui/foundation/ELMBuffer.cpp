/*
 * Holds opaque memory blocks in a linked stack and moves them to and from a stream that starts
 * with a signature. The base class streams through the virtual walk and Push alone, while the
 * stack supplies the order and the limit. Because the walk runs from oldest to newest, pushing the
 * blocks in stream order rebuilds the same stack.
 */
#include "ui/foundation/ELMBuffer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMStream.h"

namespace {

const char BufferSignature[] = "@ELMBufferStream-V0.1@";
constexpr int32_t HeaderLength = sizeof(BufferSignature);  // with the zero byte: 23

}  // namespace

// A handler replaces std::free entirely, so it must also release the malloc blocks made by
// ReadFromStream.
void TELMBuffer::FreeData(void* Data) {
    if (FOnFreeData)
        FOnFreeData(this, Data);
    else
        std::free(Data);
}

void TELMBuffer::WriteToStream(TStream& Stream) {
    ELMWriteInteger(Stream, HeaderLength);
    Stream.WriteBuffer(BufferSignature, HeaderLength);
    TELMBufferCursor cursor = nullptr;
    for (First(cursor); !Eof(cursor); Next(cursor)) {
        void* data = GetData(cursor);
        // Nodes keep no size; without a handler each block is written as size 0 with no bytes.
        int32_t size = 0;
        if (FOnGetDataSize) FOnGetDataSize(this, data, size);
        ELMWriteInteger(Stream, size);
        if (size > 0) Stream.WriteBuffer(data, size);
    }
}

void TELMBuffer::ReadFromStream(TStream& Stream) {
    const int32_t length = ELMReadInteger(Stream);
    if (length != HeaderLength) return;
    char header[HeaderLength];
    if (Stream.Read(header, HeaderLength) != HeaderLength) return;
    if (std::strncmp(header, BufferSignature, HeaderLength) != 0) return;
    // Every block is read before the buffer changes.
    std::vector<void*> blocks;
    try {
        while (Stream.GetPosition() < Stream.GetSize()) {
            const int32_t size = ELMReadInteger(Stream);
            // Checked before allocating: with 10 bytes left, a size of 12 raises the error here.
            if (size < 0 || size > Stream.GetSize() - Stream.GetPosition())
                throw EReadError("Buffer stream is damaged: block size out of range");
            // malloc(0) may return null, which the next line would take for lack of memory, so an
            // empty block gets one byte.
            void* data = std::malloc(size > 0 ? size_t(size) : 1);
            if (!data) throw EOutOfMemory("Out of memory");
            blocks.push_back(data);
            if (size > 0) Stream.ReadBuffer(data, size);
        }
    } catch (...) {
        for (void* data : blocks) std::free(data);
        throw;
    }
    Clear();
    // With MaxCount 3 and five blocks, DiscardOldest drops the first two; without it Push refuses
    // the last two, which are then released here.
    for (void* data : blocks)
        if (!Push(data)) FreeData(data);
}

// Clear has to run here, since the base destructor can no longer reach this override.
TELMDynLIFOBuffer::~TELMDynLIFOBuffer() { Clear(); }

void TELMDynLIFOBuffer::First(TELMBufferCursor& Cursor) const {
    TNode* node = FTop;
    while (node && node->Older) node = node->Older;
    Cursor = node;
}

// Nodes link only towards older ones, so the next newer node is searched from the top. In C, B, A
// with the cursor on A it stops at B; after C the search runs out and gives null, the end.
void TELMDynLIFOBuffer::Next(TELMBufferCursor& Cursor) const {
    TNode* node = FTop;
    while (node && node->Older != Cursor) node = node->Older;
    Cursor = node == Cursor ? nullptr : node;
}

void* TELMDynLIFOBuffer::GetData(TELMBufferCursor Cursor) const {
    return Cursor ? static_cast<TNode*>(Cursor)->Data : nullptr;
}

void TELMDynLIFOBuffer::RemoveOldest() {
    // Walking by link address also covers a single node, where the link is FTop itself.
    TNode** link = &FTop;
    while (*link && (*link)->Older) link = &(*link)->Older;
    TNode* oldest = *link;
    if (!oldest) return;
    *link = nullptr;
    FreeData(oldest->Data);
    delete oldest;
    --FCount;
}

bool TELMDynLIFOBuffer::Push(void* Data) {
    if (IsFull()) {
        if (!FDiscardOldest) return false;
        if (FMaxCount == 1)
            Clear();
        else
            RemoveOldest();
    }
    FTop = new TNode{Data, FTop};
    ++FCount;
    return true;
}

void* TELMDynLIFOBuffer::Pop() {
    if (!FTop) return nullptr;
    TNode* node = FTop;
    void* data = node->Data;
    FTop = node->Older;
    delete node;
    --FCount;
    return data;
}

void TELMDynLIFOBuffer::Clear() {
    while (FTop) {
        TNode* node = FTop;
        FTop = node->Older;
        FreeData(node->Data);
        delete node;
    }
    FCount = 0;
}
