/*
 * Holds working structures for the storage engine: growing arrays for integers and compressed
 * block headers, a counted bit array, scan conditions with their value buffers, and small bit and
 * naming helpers. The arrays keep an allocated size apart from the count in use and change it in
 * doubling steps. The bit array keeps a count of set bits and bounds around them, which its
 * searches use to skip work, so each change to the bits must keep both true. The condition array
 * owns its conditions but only points to their expressions, which add, extend and restore
 * conditions through it.
 */
#include "db/storage/OAKTypes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKStreams.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Clock.h"

namespace {

// Number of 1 bits in each byte value.
constexpr std::array<uint8_t, 256> MakeBitsPerByte() {
    // Adds up the low bit while shifting right, so entry 11 (binary 1011) becomes 3.
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        for (int b = i; b != 0; b >>= 1) table[i] = static_cast<uint8_t>(table[i] + (b & 1));
    return table;
}
constexpr std::array<uint8_t, 256> BitsPerByte = MakeBitsPerByte();

// The limit passed as count is the number of bits or, for ordinals, the number of set bits. The
// code tells the callers apart.
[[noreturn]] void RaiseBitNo(int32_t code, int32_t i, int32_t count) {
    throw EOAKException(code, "Invalid bit no = %d, number of bits = %d", {i, count});
}

}  // namespace

// ---- TOAKIntegerArray ----

TOAKIntegerArray::TOAKIntegerArray(int32_t size, int32_t initialStep, int32_t maximumStep)
    : FGrowStep(initialStep), FShrinkStep(initialStep), FMaximumStep(maximumStep) {
    SetSize(size);
}

// Slots from FCount up to FAllocated are spare and can hold old values, so readers must stop at
// FCount. A slot regained without a new allocation keeps what it last held.
void TOAKIntegerArray::SetSize(int32_t n) {
    if (n <= 0) {
        FCount = 0;
        FAllocated = 0;
        // Assigning a new vector gives the memory back, which clear() would not do.
        FItems = std::vector<int32_t>();
        return;
    }
    if (n > FAllocated) {
        // The step doubles before it is used. With an initial step of 10 and a maximum of 100,
        // going from 0 to 1 item allocates 20, and going on to 21 allocates 60.
        FGrowStep = std::min(FGrowStep * 2, FMaximumStep);
        // Added in 64 bits so that the sum can't overflow. If the step falls short of n, exactly n
        // is allocated: from 20, a request for 500 gives 500, not 60.
        if (static_cast<int64_t>(FAllocated) + FGrowStep > n)
            FAllocated += FGrowStep;
        else
            FAllocated = n;
        FItems.resize(static_cast<size_t>(FAllocated));
    } else if (n < FCount && FAllocated - n > FShrinkStep) {
        FShrinkStep = std::min(FShrinkStep * 2, FMaximumStep);
        FAllocated = n;
        FItems.resize(static_cast<size_t>(n));
        FItems.shrink_to_fit();
    }
    FCount = n;
}

void TOAKIntegerArray::Append(int32_t value) {
    // Sized first, because growing can move the items.
    SetSize(FCount + 1);
    FItems[static_cast<size_t>(FCount - 1)] = value;
}

// The caller must pass an index from 0 to FCount - 1. Later items move down one place, so their
// indexes change, while the allocation stays as it is.
void TOAKIntegerArray::Delete(int32_t i) {
    std::copy(FItems.begin() + i + 1, FItems.begin() + FCount, FItems.begin() + i);
    --FCount;
}

bool TOAKIntegerArray::Contains(int32_t value) const {
    return std::find(FItems.begin(), FItems.begin() + FCount, value) != FItems.begin() + FCount;
}

// ---- TOAKBitsArray ----

TOAKBitsArray::~TOAKBitsArray() {
    try {
        OAKMemoryManager().FreeBlock(FData);
    } catch (const EOAKException&) {
        // A damaged guard found in a destructor is not worth ending the process for.
    }
}

// Keeps the bits past the end at 0, which the byte-wise searches and counts depend on. With 10
// bits the mask for byte 1 is 3, which keeps bits 8 and 9. A multiple of 8 has no partial byte.
void TOAKBitsArray::ClearUnusedBits() {
    if (FData != nullptr && FBitCount % 8 != 0)
        FData[FBitCount / 8] &= static_cast<uint8_t>((1u << (FBitCount % 8)) - 1);
}

void TOAKBitsArray::SetSize(int32_t n) {
    if (n <= 0) {
        OAKMemoryManager().FreeBlock(FData);
        FBitCount = 0;
        FSetCount = 0;
        // A low bound above the high bound stands for no set bits; SetBit tests for this when it
        // sets the first one.
        FLowSet = 0;
        FHighSet = -1;
        return;
    }
    // Rounds up to whole bytes, 17 bits giving 3, without adding to n first, which could overflow
    // near the top of the range.
    int32_t bytes = n / 8 + (n % 8 > 0 ? 1 : 0);
    if (FData == nullptr)
        FData = static_cast<uint8_t*>(OAKMemoryManager().AllocZeroed(bytes));
    else if (bytes != OAKMemoryManager().GetBlockSize(FData))
        OAKMemoryManager().ReallocZeroed(FData, bytes);
    // Must be determined before FBitCount is overwritten.
    bool shrinking = n < FBitCount;
    FBitCount = n;
    // If all set bits were cut off, the range turns empty by itself: with bits 20 to 30 set, a new
    // size of 16 gives low 20 and high 15.
    FHighSet = std::min(FHighSet, n - 1);
    ClearUnusedBits();
    // Growing adds only clear bits, so the count needs to be taken again only after a cut.
    if (shrinking) FSetCount = CountSetBits();
}

// The old bounds have to be used before they are reset. Bits set from 10 to 30 mean clearing bytes
// 1 to 3 and no others.
void TOAKBitsArray::ClearAll(int32_t n) {
    // Every set bit lies in FLowSet .. FHighSet: once those bytes are cleared the whole block is.
    if (FData != nullptr && FHighSet >= FLowSet)
        std::memset(FData + FLowSet / 8, 0, static_cast<size_t>(FHighSet / 8 - FLowSet / 8 + 1));
    FSetCount = 0;
    FLowSet = 0;
    FHighSet = -1;
    FBitCount = std::max(n, 0);
    const int32_t bytes = ByteSize();
    if (FData == nullptr) {
        if (bytes > 0) FData = static_cast<uint8_t*>(OAKMemoryManager().AllocZeroed(bytes));
    } else if (bytes > 0 && bytes != OAKMemoryManager().GetBlockSize(FData)) {
        OAKMemoryManager().ReallocZeroed(FData, bytes);
    }
}

bool TOAKBitsArray::GetBit(int32_t i) const {
    if (i < 0 || i >= FBitCount) RaiseBitNo(10394, i, FBitCount);
    return ::GetBit(i, FData);
}

void TOAKBitsArray::SetBit(int32_t i, bool value) {
    if (i < 0 || i >= FBitCount) RaiseBitNo(10395, i, FBitCount);
    // Setting a bit to the value it already has must not reach the counter below, or FSetCount
    // would drift from the bits.
    if (::GetBit(i, FData) == value) return;
    FSetCount += value ? 1 : -1;
    ::SetBit(value, i, FData);
    // Clearing a bit doesn't narrow the bounds. They enclose the set bits but need not touch them,
    // so a search can't take FLowSet itself for a set bit.
    if (value && FHighSet < FLowSet) {
        FLowSet = FHighSet = i;
    } else if (value) {
        FLowSet = std::min(FLowSet, i);
        FHighSet = std::max(FHighSet, i);
    }
}

void TOAKBitsArray::SetAll() {
    if (FData == nullptr) return;
    std::memset(FData, 0xFF, static_cast<size_t>(ByteSize()));
    // The fill also sets the bits past the end, so they are cleared again before the count is
    // taken to be FBitCount.
    ClearUnusedBits();
    FSetCount = FBitCount;
    FLowSet = 0;
    FHighSet = FBitCount - 1;
}

// Counts from the bits themselves, for use after a cut or a load, when FSetCount can't be carried
// over.
int32_t TOAKBitsArray::CountSetBits() const {
    int32_t count = 0;
    for (int32_t i = 0; i < FBitCount; ++i)
        if (::GetBit(i, FData)) ++count;
    return count;
}

bool TOAKBitsArray::FindFirst(bool value, int32_t& i) const {
    // Bytes holding no bit of the value are passed over, eight at a time where they run on; the unused bits of
    // the last byte are clear, so a clear bit found there is past the end.
    const uint8_t none = value ? 0x00 : 0xFF;
    const uint64_t noneWord = value ? 0 : ~uint64_t{0};
    const int32_t bytes = ByteSize();
    int32_t at = 0;
    // Copying eight bytes into a word works at any alignment, and as the word is compared with all
    // zeros or all ones, byte order makes no difference.
    uint64_t word = 0;
    while (at + 8 <= bytes && (std::memcpy(&word, FData + at, 8), word == noneWord)) at += 8;
    while (at < bytes && FData[at] == none) ++at;
    if (at >= bytes) return false;
    // For a clear bit the byte is inverted, so that in both cases the wanted bits are 1 and the
    // lowest one is the answer: 0xF7 becomes 0x08, which gives bit 3.
    const uint32_t byte = value ? FData[at] : static_cast<uint8_t>(~FData[at]);
    i = at * 8 + std::countr_zero(byte);
    // With 10 bits all set, the search for a clear bit stops at bit 10, which is past the end, and
    // answers false. The out parameter has been written by then, so it counts only when the result
    // is true.
    return i < FBitCount;
}

bool TOAKBitsArray::FindNext(bool fromEdge, bool forward, int32_t& i, int32_t start) const {
    // The start bit itself is not examined. The 64-bit sum keeps a start at the largest 32-bit
    // value from wrapping round to a negative one.
    int64_t b = fromEdge ? (forward ? 0 : FBitCount - 1) : static_cast<int64_t>(start) + (forward ? 1 : -1);
    if (b < 0 || b >= FBitCount || FSetCount == 0) return false;
    if (forward ? b > FHighSet : b < FLowSet) return false;
    // Jumps over the stretch known to be clear: with set bits from 20 on, a forward search from 3
    // begins at 20. The checks above have ruled out an empty range, which clamp could not take.
    b = std::clamp<int64_t>(b, FLowSet, FHighSet);
    // Bit k is bit k % 8 of byte k / 8; the unused bits of the last byte are clear. Whole bytes without a set bit
    // are passed over eight at a time.
    const int32_t bytes = ByteSize();
    int32_t byteIndex = static_cast<int32_t>(b / 8);
    const int bit = static_cast<int>(b % 8);
    if (forward) {
        // Drops the bits below the starting one; for bit 3 the mask keeps bits 3 to 7.
        uint32_t byte = FData[byteIndex] & (0xFFu << bit);
        while (byte == 0) {
            if (++byteIndex >= bytes) return false;
            uint64_t word = 0;
            while (byteIndex + 8 <= bytes && (std::memcpy(&word, FData + byteIndex, 8), word == 0)) byteIndex += 8;
            if (byteIndex >= bytes) return false;
            byte = FData[byteIndex];
        }
        i = byteIndex * 8 + std::countr_zero(byte);
        return i < FBitCount;
    }
    // The mirror of the forward mask: for bit 3 it is 0x0F, which keeps bits 0 to 3.
    uint32_t byte = FData[byteIndex] & (0xFFu >> (7 - bit));
    while (byte == 0) {
        if (--byteIndex < 0) return false;
        // The word covers the current byte and the seven before it. Stepping needs an index of at
        // least 8, so that it can't fall below 0; the remaining bytes are tested singly.
        uint64_t word = 0;
        while (byteIndex >= 8 && (std::memcpy(&word, FData + byteIndex - 7, 8), word == 0)) byteIndex -= 8;
        byte = FData[byteIndex];
    }
    // The byte sits in a 32-bit word, so 31 less the leading zeros is its highest set bit: 0x0C
    // has 28 of them, which gives bit 3.
    i = byteIndex * 8 + 31 - std::countl_zero(byte);
    return true;
}

// Turns a 0-based rank among the set bits into a bit number. With bits 2, 5 and 9 set, rank 2
// passes byte 0, which holds two, and finds bit 9 in byte 1.
int32_t TOAKBitsArray::SetBitOrdinal(int32_t k) const {
    if (k < 0 || k >= FSetCount) RaiseBitNo(10428, k, FSetCount);
    if (FSetCount == FBitCount) return k;
    int32_t byteIndex = 0;
    int32_t seen = 0;
    int32_t bytes = ByteSize();
    while (byteIndex < bytes && seen + BitsPerByte[FData[byteIndex]] <= k) {
        seen += BitsPerByte[FData[byteIndex]];
        ++byteIndex;
    }
    // The counter advances only on set bits, because the right side of the && is not evaluated for
    // clear ones.
    for (int32_t bit = byteIndex * 8; bit < FBitCount; ++bit)
        if (::GetBit(bit, FData) && seen++ == k) return bit;
    // Reached only if FSetCount is higher than the number of bits really set.
    RaiseBitNo(10428, k, FSetCount);
}

// The reverse of SetBitOrdinal: with bits 2, 5 and 9 set, bit 9 gives 2. A clear bit gets the rank
// of the nearest set bit below it, so bit 7 gives 1, and bit 1, with none below, gives -1.
int32_t TOAKBitsArray::OrdinalOfBit(int32_t i) const {
    if (i < 0 || i >= FBitCount) RaiseBitNo(10429, i, FBitCount);
    if (FSetCount == FBitCount) return i;
    int32_t count = 0;
    for (int32_t byteIndex = 0; byteIndex < i / 8; ++byteIndex) count += BitsPerByte[FData[byteIndex]];
    for (int32_t bit = (i / 8) * 8; bit <= i; ++bit)
        if (::GetBit(bit, FData)) ++count;
    return count - 1;
}

void TOAKBitsArray::SaveToStream(TStream& stream) const {
    uint8_t counts[8];
    StoreLE(counts, FBitCount);
    StoreLE(counts, 4, FSetCount);
    // The stored form is the bit count and the set-bit count, four little-endian bytes each, then
    // the bit bytes. The counts are written separately so that each failure has its own error
    // code.
    WriteBufferToStream(counts, 4, stream, 10398);
    WriteBufferToStream(counts + 4, 4, stream, 10427);
    if (FBitCount > 0) {
        if (FData == nullptr) throw EOAKException(10399, SOAKNilPointer);
        WriteBufferToStream(FData, ByteSize(), stream, 10400);
    }
}

void TOAKBitsArray::LoadFromStream(TStream& stream) {
    uint8_t counts[8];
    ReadBufferFromStream(counts, 4, stream, 10401);
    // Read to move past it; the count kept in memory is taken from the loaded bits instead.
    ReadBufferFromStream(counts + 4, 4, stream, 10426);
    const int32_t bitCount = LoadLE<int32_t>(counts);
    int64_t remaining = stream.GetSize() - stream.GetPosition();
    // The stored count is held against the bytes left in the stream before any memory is
    // requested, and a refusal leaves the present bits untouched.
    if (bitCount < 0 || bitCount / 8 + (bitCount % 8 > 0 ? 1 : 0) > remaining)
        throw EOAKException(10605, "Invalid stored count %d", {bitCount});
    SetSize(0);
    SetSize(bitCount);
    if (bitCount > 0) {
        ReadBufferFromStream(FData, ByteSize(), stream, 10402);
        // Stored bytes can carry bits past the end, which must go before anything counts or
        // searches.
        ClearUnusedBits();
    }
    FSetCount = CountSetBits();
    // The widest bounds are valid for any content, just less sharp for searching. With no bits the
    // high bound becomes -1, which is the empty range.
    FLowSet = 0;
    FHighSet = FBitCount - 1;
}

// ---- TOAKCompressedStreamBlockHeadersArray ----

void TOAKCompressedStreamBlockHeadersArray::SetSize(int64_t n) {
    if (n <= 0) {
        FCount = 0;
        FAllocated = 0;
        FHeaders = {};
        FPositions = {};
        return;
    }
    if (n > FAllocated) {
        FGrowStep = std::min(FGrowStep * 2, FMaximumStep);
        FAllocated = FAllocated + FGrowStep > n ? FAllocated + FGrowStep : n;
    } else if (n < FCount && FAllocated - n > FShrinkStep) {
        FShrinkStep = std::min(FShrinkStep * 2, FMaximumStep);
        FAllocated = n;
    }
    // Both vectors get the same size, since a header and its position share one index.
    FHeaders.resize(static_cast<size_t>(FAllocated));
    FPositions.resize(static_cast<size_t>(FAllocated));
    FCount = n;
}

// FindBlock does a binary search over the positions, so blocks must be appended in ascending order
// of position.
void TOAKCompressedStreamBlockHeadersArray::Append(const TOAKCompressedStreamBlockHeader& header, int64_t position) {
    SetSize(FCount + 1);
    FHeaders[static_cast<size_t>(FCount - 1)] = header;
    FPositions[static_cast<size_t>(FCount - 1)] = position;
}

// Finds the last block that starts at or before the position. With starts 0, 100 and 250, position
// 120 gives block 1. Positions before the first start give block 0, and an empty array also gives
// 0, so the caller has to check the count.
int64_t TOAKCompressedStreamBlockHeadersArray::FindBlock(int64_t position) const {
    if (FCount == 0) return 0;
    auto end = FPositions.begin() + FCount;
    auto after = std::upper_bound(FPositions.begin(), end, position);
    int64_t index = (after - FPositions.begin()) - 1;
    return std::clamp<int64_t>(index, 0, FCount - 1);
}

// ---- TOAKScanSearchCondition ----

TOAKScanSearchCondition::~TOAKScanSearchCondition() {
    try {
        FreeValueBuffer();
    } catch (const EOAKException&) {
        // A damaged guard found in a destructor is not worth ending the process for.
    }
}

// A buffer that is not owned is only forgotten. Either way pointer and size are reset together, so
// a second call finds nothing left to free.
void TOAKScanSearchCondition::FreeValueBuffer() {
    if (!FValueNotOwned) OAKMemoryManager().FreeBlock(FValueBuffer);
    FValueBuffer = nullptr;
    FValueBufferSize = 0;
}

uint8_t* TOAKScanSearchCondition::AllocValueBuffer(int32_t size) {
    FreeValueBuffer();
    FValueBuffer = static_cast<uint8_t*>(OAKMemoryManager().AllocZeroed(size));
    FValueBufferSize = size;
    // The new block belongs to this condition, even if the one before it was borrowed.
    FValueNotOwned = false;
    return FValueBuffer;
}

void TOAKScanSearchCondition::SetValueBuffer(uint8_t* buffer, int32_t size) {
    // The same buffer must not go through FreeValueBuffer, which could free the very memory being
    // set; only its size can have changed.
    if (buffer == FValueBuffer) {
        FValueBufferSize = size;
        return;
    }
    // FValueNotOwned is read here for the old buffer and then left as it is, so it also decides
    // who frees the new one.
    FreeValueBuffer();
    FValueBuffer = buffer;
    FValueBufferSize = size;
}

void TOAKScanSearchCondition::Assign(const TOAKScanSearchCondition& source) {
    // Copying onto itself would free the value before it could be read.
    if (&source == this) return;
    FOperator = source.FOperator;
    FKeyColumnCount = source.FKeyColumnCount;
    FIndexID = source.FIndexID;
    FExpression = source.FExpression;
    FRemovable = source.FRemovable;
    FPartial = source.FPartial;
    FreeValueBuffer();
    // The copy gets a value buffer of its own, so either condition can go first. The expression is
    // shared, not copied.
    FValueNotOwned = false;
    if (source.FValueBuffer != nullptr && source.FValueBufferSize > 0) {
        AllocValueBuffer(source.FValueBufferSize);
        std::memcpy(FValueBuffer, source.FValueBuffer, static_cast<size_t>(FValueBufferSize));
    }
    FValueBufferSize = source.FValueBufferSize;
    FSourceExpressions = source.FSourceExpressions;
    FTakenConditions = source.FTakenConditions;
}

// ---- TOAKScanSearchConditionArray ----

TOAKScanSearchCondition* TOAKScanSearchConditionArray::AddCondition(const TOAKScanSearchCondition& condition) {
    // A condition must name an expression or an index; with neither there is nothing to scan by.
    if (condition.GetExpression() == nullptr && condition.GetIndexID() == -1)
        throw EOAKException(10388, "Invalid scan condition - indexID = %d, count = %d",
                            {condition.GetIndexID(), GetCount()});
    // The array keeps its own copy, so the caller's condition may go. The returned pointer stays
    // good while the array grows or is reordered, until that condition is deleted.
    auto copy = std::make_unique<TOAKScanSearchCondition>(false);
    copy->Assign(condition);
    FItems.push_back(std::move(copy));
    return FItems.back().get();
}

TOAKScanSearchCondition* TOAKScanSearchConditionArray::AddExpressionCondition(TOAKExpression* expression) {
    auto condition = std::make_unique<TOAKScanSearchCondition>(false);
    condition->SetExpression(expression);
    FItems.push_back(std::move(condition));
    return FItems.back().get();
}

void TOAKScanSearchConditionArray::Delete(int32_t i) {
    if (i < 0 || i >= GetCount())
        throw EOAKException(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {i, GetCount()});
    if (!FItems[static_cast<size_t>(i)]) throw EOAKException(10414, SOAKNilPointer);
    FItems.erase(FItems.begin() + i);
}

void TOAKScanSearchConditionArray::MoveToFront(int32_t i) {
    if (i < 0 || i >= GetCount())
        throw EOAKException(10413, "Invalid item number - ItemNo = %d, ItemCount = %d", {i, GetCount()});
    // The conditions before i move up one place and keep their order: moving item 2 of a, b, c, d
    // gives c, a, b, d.
    std::rotate(FItems.begin(), FItems.begin() + i, FItems.begin() + i + 1);
}

void TOAKScanSearchConditionArray::ApplyExpressions(TOAKIndexDefs* indexDefs, TOAKBaseSession* session) {
    // Expressions are gathered first, because collecting conditions is handed this same array and
    // may add to it while it runs.
    std::vector<TOAKExpression*> expressions;
    int32_t initialCount = GetCount();
    for (int32_t i = 0; i < initialCount; ++i)
        if (TOAKExpression* expression = FItems[static_cast<size_t>(i)]->GetExpression())
            expressions.push_back(expression);
    for (TOAKExpression* expression : expressions) expression->CollectScanConditions(indexDefs, this, session);
    // Without index definitions the collecting above still takes place, but there are no index
    // conditions to extend.
    if (expressions.empty() || indexDefs == nullptr) return;
    for (const auto& condition : FItems) {
        if (condition->GetExpression() != nullptr) continue;
        TOAKIndexDef* index = indexDefs->GetIndexDefByObjectID(condition->GetIndexID());
        // An index with a single column has no further column that a condition could be extended
        // to.
        if (index == nullptr || index->GetColumnCount() < 2) continue;
        // Each round takes at least one more comparison for a further index column, so the columns bound it.
        for (int32_t round = 0; round < index->GetColumnCount(); ++round) {
            bool added = false;
            for (TOAKExpression* expression : expressions)
                if (expression->ApplyToIndexScan(condition.get(), index)) added = true;
            // A round in which no expression added anything ends the work for this condition.
            if (!added) break;
        }
    }
}

// The two numbers name conditions to be kept, and they follow them: if item 1 goes, a number of 3
// becomes 2. A number of -1 matches nothing.
void TOAKScanSearchConditionArray::RemoveFlagged(int32_t& keepA, int32_t& keepB) {
    int32_t i = 0;
    while (i < GetCount() - 1) {
        if (FItems[static_cast<size_t>(i)]->GetRemovable() && i != keepA && i != keepB) {
            Delete(i);
            if (keepA > i) --keepA;
            if (keepB > i) --keepB;
            i = 0;
        } else {
            ++i;
        }
    }
}

void TOAKScanSearchConditionArray::RemoveUsedConditions(int32_t a, int32_t b) {
    // The count is read anew on each pass, since the expression is given this array and can change
    // it.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (TOAKExpression* expression = FItems[static_cast<size_t>(i)]->GetExpression())
            expression->RemoveConditionsUsedBy(this, a, b);
}

void TOAKScanSearchConditionArray::RestoreConditions(int32_t keepA, int32_t keepB) {
    for (int32_t keep : {keepA, keepB}) {
        // A number outside the array, such as -1, means there is no condition to restore for that
        // side.
        if (keep < 0 || keep >= GetCount()) continue;
        TOAKScanSearchCondition* condition = FItems[static_cast<size_t>(keep)].get();
        auto& sources = condition->GetSourceExpressions();
        auto& taken = condition->GetTakenConditions();
        // Entry j of one list belongs to entry j of the other, so the shorter list sets the limit.
        // A null source is passed over.
        for (size_t j = 0; j < sources.size() && j < taken.size(); ++j)
            if (sources[j] != nullptr) sources[j]->AddCondition(taken[j]);
        // Each node goes back once, even when both numbers name the same condition.
        sources.clear();
        taken.clear();
    }
}

// ---- free routines ----

bool GetBit(int32_t i, const void* buffer) { return (static_cast<const uint8_t*>(buffer)[i / 8] >> (i % 8) & 1) != 0; }

// The buffer must reach at least to byte i / 8; nothing is checked here. Bit 10 is mask 0x04 in
// byte 1, and the other bits of that byte stay as they are.
void SetBit(bool value, int32_t i, void* buffer) {
    uint8_t& byte = static_cast<uint8_t*>(buffer)[i / 8];
    uint8_t mask = static_cast<uint8_t>(1u << (i % 8));
    byte = value ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// The name is tested but not reserved, so the caller has to see to it that nobody else takes it
// before it is used.
AnsiString MakeUniqueName(const AnsiString& prefix, const std::function<bool(const AnsiString&)>& isFree) {
    for (int attempt = 0; attempt < 100000; ++attempt) {
        // The suffix runs from 0 to 999999 without leading zeros, so names differ in length.
        AnsiString name = prefix + std::to_string(Random(2147483647) % 1000000);
        // With no test function given, the first name is taken as it comes.
        if (!isFree || isFree(name)) return name;
    }
    throw EOAKException(10606, "Cannot make a unique name for '%s'", {prefix});
}
