// The engine's small containers: a growable i32 array, a bit array with an exact count of set bits, the block
// table of a compressed BLOB stream, the conditions that restrict an index scan, a plain pointer list, the free
// bit routines and unique temporary names.
//
// Stored form of TOAKBitsArray (SaveToStream / LoadFromStream), little-endian:
//
// | bytes            | field                | short write / read |
// |------------------|----------------------|--------------------|
// | 4                | bit count (i32)      | 10398 / 10401      |
// | 4                | set count (i32)      | 10427 / 10426      |
// | ceil(bits / 8)   | the bits, bit i in byte i div 8 at bit i mod 8 (only when bits > 0) | 10400 / 10402 |
//
// On load the set count is recounted from the bits (a stored count that disagrees is not trusted) and a bit count
// that is negative or larger than the data left raises 10605 "Invalid stored count %d".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/Lists.h"
#include "platform/os/SysTypes.h"

class TStream;
class TOAKExpression;
class TOAKExprNode;
class TOAKIndexDefs;
class TOAKBaseSession;

// A growable array of i32. Elements are read and written by index without checks.
class TOAKIntegerArray {
public:
    TOAKIntegerArray(int32_t size, int32_t initialStep, int32_t maximumStep);

    // Grows by a doubling step capped at the maximum step; shrinks only when the spare room exceeds the shrink
    // step; 0 releases everything.
    void SetSize(int32_t n);
    void Append(int32_t value);
    // Moves the later elements down; the capacity stays.
    void Delete(int32_t i);
    bool Contains(int32_t value) const;

    int32_t& operator[](int32_t i) { return FItems[static_cast<size_t>(i)]; }
    int32_t operator[](int32_t i) const { return FItems[static_cast<size_t>(i)]; }
    int32_t GetCount() const { return FCount; }
    int32_t GetAllocated() const { return FAllocated; }

private:
    std::vector<int32_t> FItems;
    int32_t FCount = 0;
    int32_t FGrowStep;
    int32_t FShrinkStep;
    int32_t FMaximumStep;
    int32_t FAllocated = 0;
};

// A bit array in engine memory with the number of set bits kept exact. Bits past the bit count in the last byte
// are always 0.
class TOAKBitsArray {
public:
    TOAKBitsArray() = default;
    ~TOAKBitsArray();
    TOAKBitsArray(const TOAKBitsArray&) = delete;
    TOAKBitsArray& operator=(const TOAKBitsArray&) = delete;

    void SetSize(int32_t n);
    // Makes the array n clear bits, clearing only the bytes that may hold set bits. The block is kept for the next
    // size (also through a size of 0, where SetSize frees it) and changed only when a size needs other bytes.
    void ClearAll(int32_t n);
    // 10394 / 10395 "Invalid bit no = %d, number of bits = %d" for i outside the array.
    bool GetBit(int32_t i) const;
    void SetBit(int32_t i, bool value);
    void SetAll();
    // The lowest bit equal to value.
    bool FindFirst(bool value, int32_t& i) const;
    // The next set bit from an edge (fromEdge) or from start, forward or backward.
    bool FindNext(bool fromEdge, bool forward, int32_t& i, int32_t start) const;
    // The number of the k-th set bit (k from 0); 10428 when k >= set count.
    int32_t SetBitOrdinal(int32_t k) const;
    // The number of set bits among 0 .. i, minus 1; 10429 when i >= bit count.
    int32_t OrdinalOfBit(int32_t i) const;
    int32_t CountSetBits() const;
    void SaveToStream(TStream& stream) const;
    void LoadFromStream(TStream& stream);

    int32_t GetBitCount() const { return FBitCount; }
    int32_t GetSetCount() const { return FSetCount; }
    const uint8_t* GetData() const { return FData; }

private:
    int32_t ByteSize() const { return FBitCount / 8 + (FBitCount % 8 > 0 ? 1 : 0); }
    void ClearUnusedBits();

    uint8_t* FData = nullptr;
    int32_t FBitCount = 0;
    int32_t FSetCount = 0;
    // Every set bit lies in FLowSet .. FHighSet (a bound, not kept tight when bits are cleared), so that a search
    // for the next set bit passes over a sparse array's empty ends without reading them.
    int32_t FLowSet = 0;
    int32_t FHighSet = -1;
};

// One 20-byte block header of a compressed BLOB stream, as stored.
using TOAKCompressedStreamBlockHeader = std::array<uint8_t, 20>;

// The block table of a compressed BLOB stream: a header and an ascending position per block.
class TOAKCompressedStreamBlockHeadersArray {
public:
    void SetSize(int64_t n);
    void Append(const TOAKCompressedStreamBlockHeader& header, int64_t position);
    // The last block whose position is not greater than the given one (0 when empty).
    int64_t FindBlock(int64_t position) const;

    int64_t GetCount() const { return FCount; }
    int64_t GetAllocated() const { return FAllocated; }
    TOAKCompressedStreamBlockHeader& GetHeader(int64_t i) { return FHeaders[static_cast<size_t>(i)]; }
    int64_t& GetPosition(int64_t i) { return FPositions[static_cast<size_t>(i)]; }

private:
    int64_t FGrowStep = 10;
    int64_t FShrinkStep = 10;
    int64_t FMaximumStep = 10000;
    int64_t FAllocated = 0;
    std::vector<TOAKCompressedStreamBlockHeader> FHeaders;
    std::vector<int64_t> FPositions;
    int64_t FCount = 0;
};

// Scan condition operators, stated in the direction of the index.
inline constexpr uint8_t scNone = 0;
inline constexpr uint8_t scEqual = 1;
inline constexpr uint8_t scLess = 2;
inline constexpr uint8_t scGreater = 3;
inline constexpr uint8_t scLessOrEqual = 4;
inline constexpr uint8_t scGreaterOrEqual = 5;

// One restriction of an index scan: either a whole expression still to be applied to an index, or a key
// comparison on an index whose values sit in a record buffer of the table's layout.
class TOAKScanSearchCondition {
public:
    // valueNotOwned: the value buffer belongs to the caller and is never freed here.
    explicit TOAKScanSearchCondition(bool valueNotOwned = false) : FValueNotOwned(valueNotOwned) {}
    ~TOAKScanSearchCondition();
    TOAKScanSearchCondition(const TOAKScanSearchCondition&) = delete;
    TOAKScanSearchCondition& operator=(const TOAKScanSearchCondition&) = delete;

    // Copies everything; the value buffer becomes an owned copy.
    void Assign(const TOAKScanSearchCondition& source);

    TOAKExpression* GetExpression() const { return FExpression; }
    void SetExpression(TOAKExpression* value) { FExpression = value; }
    uint8_t GetOperator() const { return FOperator; }
    void SetOperator(uint8_t value) { FOperator = value; }
    uint8_t* GetValueBuffer() const { return FValueBuffer; }
    int32_t GetValueBufferSize() const { return FValueBufferSize; }
    // Replaces the value buffer by a new zeroed block of engine memory owned by the condition.
    uint8_t* AllocValueBuffer(int32_t size);
    // Points at a buffer; it is freed here later unless the condition was made with valueNotOwned.
    void SetValueBuffer(uint8_t* buffer, int32_t size);
    int32_t GetKeyColumnCount() const { return FKeyColumnCount; }
    void SetKeyColumnCount(int32_t value) { FKeyColumnCount = value; }
    int32_t GetIndexID() const { return FIndexID; }
    void SetIndexID(int32_t value) { FIndexID = value; }
    bool GetRemovable() const { return FRemovable; }
    void SetRemovable(bool value) { FRemovable = value; }
    bool GetPartial() const { return FPartial; }
    void SetPartial(bool value) { FPartial = value; }
    bool GetValueNotOwned() const { return FValueNotOwned; }
    // Parallel lists: the expressions conditions were taken from, and the condition nodes taken.
    std::vector<TOAKExpression*>& GetSourceExpressions() { return FSourceExpressions; }
    const std::vector<TOAKExpression*>& GetSourceExpressions() const { return FSourceExpressions; }
    std::vector<TOAKExprNode*>& GetTakenConditions() { return FTakenConditions; }
    const std::vector<TOAKExprNode*>& GetTakenConditions() const { return FTakenConditions; }

private:
    void FreeValueBuffer();

    TOAKExpression* FExpression = nullptr;
    uint8_t FOperator = scNone;
    uint8_t* FValueBuffer = nullptr;
    int32_t FValueBufferSize = 0;
    int32_t FKeyColumnCount = 0;
    int32_t FIndexID = -1;
    bool FRemovable = false;
    std::vector<TOAKExpression*> FSourceExpressions;
    std::vector<TOAKExprNode*> FTakenConditions;
    bool FValueNotOwned;
    bool FPartial = false;
};

class TOAKScanSearchConditionArray {
public:
    // Appends a copy; 10388 "Invalid scan condition - indexID = %d, count = %d" for a condition with neither an
    // expression nor an index.
    TOAKScanSearchCondition* AddCondition(const TOAKScanSearchCondition& condition);
    TOAKScanSearchCondition* AddExpressionCondition(TOAKExpression* expression);
    // 10413 "Invalid item number - ItemNo = %d, ItemCount = %d" outside the array.
    void Delete(int32_t i);
    // Moves condition i before the others, which keep their order.
    void MoveToFront(int32_t i);

    // Lets every expression condition hand its comparisons over as key conditions, then extends the key
    // conditions on indexes of two or more columns with the expressions' further comparisons.
    void ApplyExpressions(TOAKIndexDefs* indexDefs, TOAKBaseSession* session);
    // Deletes the removable conditions except keepA and keepB (which follow the deletions); the last condition
    // of the array is not examined.
    void RemoveFlagged(int32_t& keepA, int32_t& keepB);
    // Each expression condition takes out of its expression what conditions a and b took over.
    void RemoveUsedConditions(int32_t a, int32_t b);
    // Gives the conditions that keepA and keepB took back to their expressions.
    void RestoreConditions(int32_t keepA, int32_t keepB);

    int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
    TOAKScanSearchCondition* GetItem(int32_t i) const { return FItems.at(static_cast<size_t>(i)).get(); }

private:
    std::vector<std::unique_ptr<TOAKScanSearchCondition>> FItems;
};

// A plain pointer list.
class TOAKSortedStringPtrArray : public TList {
    KELBOR_CLASS(TOAKSortedStringPtrArray, TList)
};

// Bit i mod 8 of byte i div 8.
bool GetBit(int32_t i, const void* buffer);
void SetBit(bool value, int32_t i, void* buffer);

// prefix + a random number from 0 to 999999. With isFree, numbers are drawn until isFree accepts the name
// (10606 "Cannot make a unique name for '%s'" after 100,000 refusals).
AnsiString MakeUniqueName(const AnsiString& prefix, const std::function<bool(const AnsiString&)>& isFree = nullptr);
