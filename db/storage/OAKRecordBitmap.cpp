/*
 * Translates between record positions and 1-based numbers among the visible records, using one bit
 * per position, and tracks whether the bits still match the table. A refill calls ResetFor and
 * then FillPosition for each passing record; the owner finishes with SetValid, since nothing here
 * sets FValid to true. Later changes to one record go through Include and Exclude, which adjust a
 * bit or, under the discard flag, drop everything. The lookups check neither FValid nor
 * IsOutdated, so the caller has to do so first.
 */
#include "db/storage/OAKRecordBitmap.h"

#include <algorithm>

#include "db/storage/OAKException.h"
#include "db/storage/OAKTableData.h"

TOAKRecordBitmap::TOAKRecordBitmap(TOAKTableData* tableData) : FTableData(tableData) {
    if (tableData == nullptr) throw EOAKException(10425, SOAKNilPointer);
}

void TOAKRecordBitmap::SetSize(int64_t n) { FBits.SetSize(static_cast<int32_t>(n)); }

void TOAKRecordBitmap::SetAll() { FBits.SetAll(); }

void TOAKRecordBitmap::Reset() {
    FValid = false;
    FBits.ClearAll(0);
}

// The generation is taken before the refill starts, so a change made while it runs shows up in
// IsOutdated. FFillLimit keeps its earlier value here.
void TOAKRecordBitmap::ResetFor(bool discard) {
    Reset();
    MarkCurrent();
    FDiscard = discard;
}

void TOAKRecordBitmap::ResetFor(bool discard, int64_t n) {
    FValid = false;
    // The bits past the size are clear, so the array starts no larger than it already is and grows with the fill
    // up to n: a search that finds few records near the start does not allocate a bit for every record.
    FFillLimit = std::max<int64_t>(n, 0);
    FBits.ClearAll(static_cast<int32_t>(std::min<int64_t>(FFillLimit, FBits.GetBitCount())));
    MarkCurrent();
    FDiscard = discard;
}

// Without a record manager the generation is stored as 0, and IsOutdated answers false for as long
// as there is none.
void TOAKRecordBitmap::MarkCurrent() {
    TOAKBaseRecordManager* records = FTableData->GetRecordManager();
    FGeneration = records != nullptr ? records->GetGeneration() : 0;
}

bool TOAKRecordBitmap::IsOutdated() const {
    TOAKBaseRecordManager* records = FTableData->GetRecordManager();
    return records != nullptr && records->GetGeneration() != FGeneration;
}

bool TOAKRecordBitmap::IsVisible(int64_t position) const {
    return position >= 0 && position < FBits.GetBitCount() && FBits.GetBit(static_cast<int32_t>(position));
}

// With bits 2, 5 and 7 set, position 5 has ordinal 1 and so record number 2; RecNoToPosition
// reverses this by looking up ordinal 1.
int64_t TOAKRecordBitmap::PositionToRecNo(int64_t position) const {
    if (!IsVisible(position)) return -1;
    return FBits.OrdinalOfBit(static_cast<int32_t>(position)) + 1;
}

int64_t TOAKRecordBitmap::RecNoToPosition(int64_t recNo) const {
    if (recNo < 1 || recNo > FBits.GetSetCount()) return -1;
    return FBits.SetBitOrdinal(static_cast<int32_t>(recNo - 1));
}

int64_t TOAKRecordBitmap::RecordIDToRecNo(const TOAKRecordID& id) const {
    return PositionToRecNo(FTableData->RecordIDToInt64(id));
}

// Leaves id untouched when the number is out of range.
bool TOAKRecordBitmap::RecNoToRecordID(int64_t recNo, TOAKRecordID& id) const {
    const int64_t position = RecNoToPosition(recNo);
    if (position < 0) return false;
    id = FTableData->Int64ToRecordID(position);
    return true;
}

// FDiscard stays set, so further single changes keep discarding until a ResetFor changes the flag.
void TOAKRecordBitmap::Discard() { Reset(); }

void TOAKRecordBitmap::IncludePosition(int64_t position) {
    if (FDiscard) {
        Discard();
        return;
    }
    if (position >= FBits.GetBitCount()) FBits.SetSize(static_cast<int32_t>(position + 1));
    FBits.SetBit(static_cast<int32_t>(position), true);
}

void TOAKRecordBitmap::FillPosition(int64_t position) {
    if (position < 0) return;
    if (position >= FBits.GetBitCount()) {
        // Doubling keeps the reallocations of an ascending fill few; the refill's size caps the growth.
        constexpr int64_t MinFillSize = 1024;
        // With a limit of 5000, an ascending fill grows to 1024, 2048, 4096 and then 5000 bits. A
        // position past the limit still fits, because position + 1 wins; with a limit of 0 the
        // array grows just far enough for each position.
        const int64_t grown = std::max(
            {position + 1, std::min(2 * int64_t{FBits.GetBitCount()}, FFillLimit), std::min(MinFillSize, FFillLimit)});
        FBits.SetSize(static_cast<int32_t>(grown));
    }
    FBits.SetBit(static_cast<int32_t>(position), true);
}

// A position beyond the array already counts as not visible, so nothing is grown for it, unlike in
// ExcludePosition.
void TOAKRecordBitmap::ExcludeByNumber(int64_t position) {
    if (position >= 0 && position < FBits.GetBitCount()) FBits.SetBit(static_cast<int32_t>(position), false);
}

void TOAKRecordBitmap::ExcludePosition(int64_t position) {
    if (FDiscard) {
        Discard();
        return;
    }
    // Growing makes GetSize cover the excluded position too, although its bit is clear either way.
    if (position >= FBits.GetBitCount()) FBits.SetSize(static_cast<int32_t>(position + 1));
    FBits.SetBit(static_cast<int32_t>(position), false);
}

void TOAKRecordBitmap::Include(const TOAKRecordID& id) { IncludePosition(FTableData->RecordIDToInt64(id)); }

void TOAKRecordBitmap::Exclude(const TOAKRecordID& id) { ExcludePosition(FTableData->RecordIDToInt64(id)); }

bool TOAKRecordBitmap::FindNextPosition(int64_t start, bool forward, int64_t& position) const {
    const int64_t count = FBits.GetBitCount();
    if (FBits.GetSetCount() == 0) return false;
    int32_t found = 0;
    const bool fromEdge = forward ? start < 0 : start >= count;
    // A start on the last bit going forward, or on the first going backward, has nothing beyond
    // it: with 10 bits, forward from 9 ends here. Starts outside the array on the near side were
    // already taken as the edge.
    if (!fromEdge && (forward ? start + 1 >= count : start <= 0)) return false;
    if (!FBits.FindNext(fromEdge, forward, found, static_cast<int32_t>(start))) return false;
    position = found;
    return true;
}

bool TOAKRecordBitmap::FindNext(const TOAKRecordID* from, bool forward, TOAKRecordID& id) const {
    // A null from becomes -1 or the bit count, the two values FindNextPosition treats as starting
    // at the edge.
    const int64_t start = from != nullptr ? FTableData->RecordIDToInt64(*from) : (forward ? -1 : FBits.GetBitCount());
    int64_t position = 0;
    if (!FindNextPosition(start, forward, position)) return false;
    id = FTableData->Int64ToRecordID(position);
    return true;
}
