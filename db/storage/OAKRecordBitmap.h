// The record bitmap of a cursor: one bit per record position, set when the record passes the cursor's range and
// filters. Positions are physical record numbers for a cursor without an index, index positions otherwise; the
// discard flag (set for indexed cursors, whose positions shift with every change) makes any single-bit change
// invalidate the whole bitmap instead.
#pragma once

#include <cstdint>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKTypes.h"

class TOAKTableData;

class TOAKRecordBitmap {
public:
    // 10425 without a table data.
    explicit TOAKRecordBitmap(TOAKTableData* tableData);
    TOAKRecordBitmap(const TOAKRecordBitmap&) = delete;
    TOAKRecordBitmap& operator=(const TOAKRecordBitmap&) = delete;

    int64_t GetCount() const { return FBits.GetSetCount(); }
    // Growing clears the new bits.
    void SetSize(int64_t n);
    int64_t GetSize() const { return FBits.GetBitCount(); }
    void SetAll();
    void Reset();
    // The 1-based number of the position among the visible ones; -1 beyond the bitmap or when not visible.
    int64_t PositionToRecNo(int64_t position) const;
    // The position of the recNo-th visible record; -1 when there is none.
    int64_t RecNoToPosition(int64_t recNo) const;
    int64_t RecordIDToRecNo(const TOAKRecordID& id) const;
    bool RecNoToRecordID(int64_t recNo, TOAKRecordID& id) const;
    bool IsVisible(int64_t position) const;
    void Include(const TOAKRecordID& id);
    void Exclude(const TOAKRecordID& id);
    void IncludePosition(int64_t position);
    // Sets a bit while the bitmap is being filled (the discard flag does not apply).
    void FillPosition(int64_t position);
    // Clears a bit while the bitmap is being thinned out by its owner (the discard flag does not apply).
    void ExcludeByNumber(int64_t position);
    void ExcludePosition(int64_t position);
    // The next (prior) visible position after (before) start; start -1 with forward, or past the end backward,
    // begins at the edge.
    bool FindNextPosition(int64_t start, bool forward, int64_t& position) const;
    bool FindNext(const TOAKRecordID* from, bool forward, TOAKRecordID& id) const;
    // Stores the record manager's generation and the discard flag for a refill.
    void ResetFor(bool discard);
    // The same for a refill over n positions: the bits start clear and grow with FillPosition up to n (their memory
    // kept from the last refill).
    void ResetFor(bool discard, int64_t n);
    // The records may have changed since the refill (the record manager's generation moved on).
    bool IsOutdated() const;

    bool GetValid() const { return FValid; }
    void SetValid(bool value) { FValid = value; }
    bool GetDiscard() const { return FDiscard; }
    // Takes the record manager's present generation: the owner has kept the bits in step with its own change.
    void MarkCurrent();

private:
    void Discard();

    TOAKBitsArray FBits;
    TOAKTableData* FTableData;
    bool FValid = false;
    bool FDiscard = false;
    uint64_t FGeneration = 0;
    // The size the last refill was for: FillPosition grows the bits up to it.
    int64_t FFillLimit = 0;
};

// Implemented by a cursor that keeps a record bitmap for the table data.
class TOAKRecordBitmapOwner {
public:
    virtual ~TOAKRecordBitmapOwner() = default;
    virtual TOAKRecordBitmap* GetRecordBitmap() = 0;
};
