// Buffers of opaque data blocks: TELMBuffer with its stream form, and TELMDynLIFOBuffer, a
// bounded last-in-first-out stack (the undo buffer of the edit controls).
//
// Buffer stream, little-endian:
//
// | bytes | field                                                               |
// |-------|---------------------------------------------------------------------|
// | 4     | header length L, always 23                                          |
// | 23    | "@ELMBufferStream-V0.1@" and a zero byte                             |
// | ...   | per block, oldest first: its size S (4 bytes, signed) and S bytes   |
//
// Ownership: the buffer owns the blocks it holds and releases them through OnFreeData, or with
// std::free without it (ReadFromStream allocates its blocks with std::malloc). A block that
// Push refuses stays the caller's.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/foundation/ELMObject.h"

class TStream;

using TELMBufferFreeDataEvent = std::function<void(TObject* Sender, void* Data)>;
using TELMBufferGetDataSizeEvent = std::function<void(TObject* Sender, void* Data, int32_t& Size)>;

// A position in a buffer while walking it.
using TELMBufferCursor = void*;

class TELMBuffer : public TELMObject {
    KELBOR_CLASS(TELMBuffer, TELMObject)
public:
    TELMBuffer() = default;

    virtual void First(TELMBufferCursor& Cursor) const = 0;
    virtual void Next(TELMBufferCursor& Cursor) const = 0;
    virtual void* GetData(TELMBufferCursor Cursor) const = 0;
    virtual bool Eof(TELMBufferCursor Cursor) const = 0;
    virtual bool IsEmpty() const = 0;
    virtual bool IsFull() const = 0;
    // Answers whether the block was taken.
    virtual bool Push(void* Data) = 0;
    // The newest block, now the caller's; null when empty.
    virtual void* Pop() = 0;
    virtual void Clear() = 0;

    // Reads a buffer stream from the stream's position to its end. A stream whose header differs
    // is not read further and leaves the buffer; a damaged block list raises EReadError and
    // leaves the buffer too.
    virtual void ReadFromStream(TStream& Stream);
    virtual void WriteToStream(TStream& Stream);

    int32_t GetMaxCount() const { return FMaxCount; }
    // -1 for no limit.
    void SetMaxCount(int32_t value) { FMaxCount = value; }
    int32_t GetCount() const { return FCount; }
    void SetOnFreeData(TELMBufferFreeDataEvent value) { FOnFreeData = std::move(value); }
    void SetOnGetDataSize(TELMBufferGetDataSizeEvent value) { FOnGetDataSize = std::move(value); }

protected:
    void FreeData(void* Data);

    int32_t FMaxCount = -1;
    int32_t FCount = 0;

private:
    TELMBufferFreeDataEvent FOnFreeData;
    TELMBufferGetDataSizeEvent FOnGetDataSize;
};

class TELMDynLIFOBuffer : public TELMBuffer {
    KELBOR_CLASS(TELMDynLIFOBuffer, TELMBuffer)
public:
    TELMDynLIFOBuffer() = default;
    ~TELMDynLIFOBuffer() override;

    // Walks from the oldest block to the newest.
    void First(TELMBufferCursor& Cursor) const override;
    void Next(TELMBufferCursor& Cursor) const override;
    void* GetData(TELMBufferCursor Cursor) const override;
    bool Eof(TELMBufferCursor Cursor) const override { return Cursor == nullptr; }
    bool IsEmpty() const override { return FTop == nullptr; }
    bool IsFull() const override { return FMaxCount != -1 && FCount >= FMaxCount; }
    // On a full buffer: refused without DiscardOldest; with it the oldest block is released
    // (all of them when MaxCount is 1) to make room.
    bool Push(void* Data) override;
    void* Pop() override;
    void Clear() override;

    bool GetDiscardOldest() const { return FDiscardOldest; }
    void SetDiscardOldest(bool value) { FDiscardOldest = value; }

private:
    struct TNode {
        void* Data;
        TNode* Older;
    };
    void RemoveOldest();

    bool FDiscardOldest = true;
    TNode* FTop = nullptr;  // owned chain, newest first
};
