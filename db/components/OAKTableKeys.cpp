// TOAKTable: key buffers, key search, ranges and master/detail linking.
#include <cstring>

#include "db/components/OAKTable.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTypes.h"
#include "platform/data/DataSource.h"

namespace {

// Table lock type 1 (a consistent read) for the resynchronisations after a key search or a range change.
constexpr uint8_t ltRead = 1;

// Reads and writes the header in place: the struct holds just a pointer into a key buffer, so it
// owns nothing, and it must not outlive that buffer. The count starts two bytes in, where an int32
// may be misaligned, hence the memcpy.
struct TKeyHeader {
    uint8_t* At;
    bool Modified() const { return At[0] != 0; }
    void SetModified(bool value) { At[0] = value ? 1 : 0; }
    bool Exclusive() const { return At[1] != 0; }
    void SetExclusive(bool value) { At[1] = value ? 1 : 0; }
    int32_t FieldCount() const {
        int32_t count;
        std::memcpy(&count, At + 2, 4);
        return count;
    }
    void SetFieldCount(int32_t value) { std::memcpy(At + 2, &value, 4); }
};

}  // namespace

// The header's place depends on the open cursor's column layout, so a cursor must exist when this
// is called.
uint8_t* TOAKTable::KeyHeader(TKeyIndex key) const { return KeyBuffer(key) + GetCursor()->GetColumnDataEnd(); }

// Answers whether the action ran, not what it achieved. False means the lock was not had and the
// action was never started, so a caller may then run it another way without doing the work twice.
// An exception from the action releases the lock and travels on.
template <class F>
bool TOAKTable::WithReadLock(int32_t attempts, F action) {
    TOAKCursor& cursor = CheckCursor(10290);
    if (!cursor.LockTable(ltRead, attempts, true, 100)) return false;
    try {
        action();
    } catch (...) {
        cursor.UnlockTable(ltRead, false);
        throw;
    }
    cursor.UnlockTable(ltRead, false);
    return true;
}

template <class F>
void TOAKTable::UnderReadLock(F action) {
    // 900 attempts at 100 ms come to about 90 seconds. After that the action runs without the
    // lock, so a busy table delays the caller but does not make the call fail.
    if (!WithReadLock(900, action)) action();
}

// ---------------------------------------------------------------------------------------------------------------
// Key edits

void TOAKTable::StartKeyEdit(TKeyIndex key, bool clear) {
    // Settles an edit still open before FKeyBuffer and FEditedKey are redirected; SetRange relies
    // on this when it goes straight from the start key to the end key.
    CheckBrowseMode();
    TOAKCursor& cursor = CheckCursor(10286);
    FKeyBuffer = KeyBuffer(key);
    FEditedKey = key;
    // The copy that Cancel brings back. It must be taken before the buffer is cleared, and it
    // spans the header too, so the flags and the field count are restored along with the values.
    std::memcpy(KeyBuffer(kiSave), FKeyBuffer, static_cast<size_t>(cursor.GetRecordBufferSize()));
    if (clear) InitKeyBuffer(FKeyBuffer);
    SetState(dsSetKey);
    // The dataset's modified state takes over the key's own flag, so an Edit call followed by Post
    // without a change leaves the flag as it was.
    SetModified(TKeyHeader{KeyHeader(key)}.Modified());
    DataEvent(deDataSetChange, 0);
}

void TOAKTable::EndKeyEdit(bool commit) {
    TOAKCursor& cursor = CheckCursor(10288);
    // Sent before GetModified is read, so a value written in answer to this event still counts as
    // a change to the key.
    DataEvent(deCheckBrowseMode, 0);
    // The flag stored here later decides in SetCursorRange whether the bound is used at all.
    if (commit)
        TKeyHeader{KeyHeader(FEditedKey)}.SetModified(GetModified());
    else
        std::memcpy(FKeyBuffer, KeyBuffer(kiSave), static_cast<size_t>(cursor.GetRecordBufferSize()));
    SetState(dsBrowse);
    DataEvent(deDataSetChange, 0);
}

void TOAKTable::Post() {
    TOAKDataSet::Post();
    // A record edit has left its state by now; dsSetKey here means that a key was being edited.
    if (GetState() == dsSetKey) EndKeyEdit(true);
}

void TOAKTable::Cancel() {
    TOAKDataSet::Cancel();
    if (GetState() == dsSetKey) EndKeyEdit(false);
}

// The Set calls start from a cleared key, while the Edit calls keep what the buffer holds.
void TOAKTable::SetKey() { StartKeyEdit(kiLookup, true); }
void TOAKTable::EditKey() { StartKeyEdit(kiLookup, false); }
// Editing a bound leaves the visible rows alone; the range takes effect with ApplyRange.
void TOAKTable::SetRangeStart() { StartKeyEdit(kiRangeStart, true); }
void TOAKTable::SetRangeEnd() { StartKeyEdit(kiRangeEnd, true); }
void TOAKTable::EditRangeStart() { StartKeyEdit(kiRangeStart, false); }
void TOAKTable::EditRangeEnd() { StartKeyEdit(kiRangeEnd, false); }

void TOAKTable::SetKeyExclusive(bool value) {
    if (GetState() != dsSetKey) DatabaseError(DBConsts::SNotEditing, this);
    // Written straight into the buffer, so Cancel undoes it with the rest of the key.
    TKeyHeader{KeyHeader(FEditedKey)}.SetExclusive(value);
}

bool TOAKTable::GetKeyExclusive() const {
    return GetState() == dsSetKey && TKeyHeader{KeyHeader(FEditedKey)}.Exclusive();
}

void TOAKTable::SetKeyFieldCount(int value) {
    if (GetState() != dsSetKey) DatabaseError(DBConsts::SNotEditing, this);
    TKeyHeader{KeyHeader(FEditedKey)}.SetFieldCount(value);
}

// 0 has two meanings: no key is being edited, or the key being edited uses every column.
int TOAKTable::GetKeyFieldCount() const {
    return GetState() == dsSetKey ? TKeyHeader{KeyHeader(FEditedKey)}.FieldCount() : 0;
}

// Values go to index fields by position. The dataset must be in dsSetKey so that they land in the
// key buffer, and more values than index fields end in the range error of GetIndexField.
void TOAKTable::AssignKeyValues(const std::vector<Variant>& values) {
    for (size_t i = 0; i < values.size(); ++i) GetIndexField(static_cast<int>(i))->SetAsVariant(values[i]);
}

// ---------------------------------------------------------------------------------------------------------------
// Key search

bool TOAKTable::GotoKey() { return GotoKeyBy(scEqual); }

// Looks up the kiLookup key in the current index and, on a hit, brings the dataset to the record
// found. The scroll notifications run on a miss as well.
bool TOAKTable::GotoKeyBy(uint8_t comparisonOperator) {
    CheckBrowseMode();
    DoBeforeScroll();
    CursorPosChanged();
    TOAKCursor& cursor = CheckCursor(10290);
    uint8_t* key = KeyBuffer(kiLookup);
    int32_t count = TKeyHeader{KeyHeader(kiLookup)}.FieldCount();
    // A count of 0, or one larger than the index, is replaced by the number of leading columns
    // that have a value. With three index columns and just the first two set, count becomes 2.
    // With the first one null it stays 0 and all three are compared.
    if (count <= 0 || count > FIndexFieldCount) {
        // The leading index columns the key sets (all of them when every one is set).
        count = 0;
        while (count < FIndexFieldCount && FIndexFieldMap[static_cast<size_t>(count)] > 0) {
            // The map holds field numbers starting at 1, hence the subtraction.
            const int32_t column = cursor.GetVisibleFieldDefs()
                                       .GetItem(FIndexFieldMap[static_cast<size_t>(count)] - 1)
                                       ->GetRecordColumnNo();
            // A set bit marks a null column. Column 10, for example, is bit 2 of byte 1.
            if ((key[column / 8] >> (column % 8)) & 1) break;
            ++count;
        }
        if (count == 0) count = FIndexFieldCount;
    }
    // The shorter key applies to this one search; the cursor gets its own count back on success
    // and on an exception, and it is also made to let go of the lookup buffer.
    const int32_t previousCount = cursor.GetIndexKeyFieldCount();
    const auto search = [&] {
        cursor.SetKeyBuffer(key);
        cursor.SetIndexKeyFieldCount(count);
        bool hit = false;
        try {
            hit = cursor.FindKey(comparisonOperator);
        } catch (...) {
            cursor.SetIndexKeyFieldCount(previousCount);
            cursor.SetKeyBuffer(nullptr);
            throw;
        }
        cursor.SetIndexKeyFieldCount(previousCount);
        cursor.SetKeyBuffer(nullptr);
        return hit;
    };
    const auto resync = [this] { Resync(TResyncMode{rmExact, rmCenter}); };
    bool found = false;
    // Where the read lock is had at once, the search and the resynchronisation on the record found run under it:
    // both see the same state of the table, and the search's own lock is only counted. Otherwise the search waits
    // for its own lock, and the resynchronisation for another.
    if (!WithReadLock(1, [&] {
            found = search();
            if (found) resync();
        })) {
        found = search();
        if (found) UnderReadLock(resync);
    }
    DoAfterScroll();
    return found;
}

// The number of values becomes the field count, so two values on a three-column index match on the
// first two columns. GotoKey then ends the key edit begun here.
bool TOAKTable::FindKey(const std::vector<Variant>& values) {
    CheckBrowseMode();
    SetKey();
    AssignKeyValues(values);
    TKeyHeader{KeyHeader(kiLookup)}.SetFieldCount(static_cast<int32_t>(values.size()));
    return GotoKey();
}

// The count of 1 confines the comparison to the first column. On an ascending index over two
// columns, a value of 5 passes over (5,1) and (5,9) and stops at (6,0).
bool TOAKTable::FindFirstAbove(const Variant& value) {
    CheckBrowseMode();
    SetKey();
    AssignKeyValues({value});
    TKeyHeader{KeyHeader(kiLookup)}.SetFieldCount(1);
    return GotoKeyBy(scGreater);
}

// ---------------------------------------------------------------------------------------------------------------
// Ranges

bool TOAKTable::SetCursorRange() {
    TOAKCursor& cursor = CheckCursor(10299);
    uint8_t* start = KeyBuffer(kiRangeStart);
    uint8_t* end = KeyBuffer(kiRangeEnd);
    uint8_t* currentStart = KeyBuffer(kiCurRangeStart);
    uint8_t* currentEnd = KeyBuffer(kiCurRangeEnd);
    // Leftover bytes behind the end of a string would make equal keys differ in the memcmp below.
    for (uint8_t* buffer : {start, end, currentStart, currentEnd}) cursor.ClearStringFieldTails(buffer);
    const size_t size = static_cast<size_t>(cursor.GetRecordBufferSize());
    // The header is part of the comparison, so changing just the exclusive flag or the field count
    // also counts as a new range. False tells ApplyRange to leave the position alone.
    if (std::memcmp(start, currentStart, size) == 0 && std::memcmp(end, currentEnd, size) == 0) return false;
    // The cursor is given these copies, so later edits of the start and end keys do not disturb
    // the range in force.
    std::memcpy(currentStart, start, size);
    std::memcpy(currentEnd, end, size);
    const TKeyHeader startHeader{KeyHeader(kiCurRangeStart)};
    const TKeyHeader endHeader{KeyHeader(kiCurRangeEnd)};
    const int32_t startCount = startHeader.FieldCount() > 0 ? startHeader.FieldCount() : FIndexFieldCount;
    const int32_t endCount = endHeader.FieldCount() > 0 ? endHeader.FieldCount() : FIndexFieldCount;
    // A bound never edited leaves that end of the range open.
    cursor.SetRange(startHeader.Modified() ? currentStart : nullptr, endHeader.Modified() ? currentEnd : nullptr,
                    startHeader.Exclusive(), endHeader.Exclusive(), startCount, endCount);
    return true;
}

void TOAKTable::ApplyRange() {
    CheckBrowseMode();
    // The move to the first row happens when the bounds really changed.
    if (SetCursorRange()) UnderReadLock([this] { First(); });
}

void TOAKTable::CancelRange() {
    CheckBrowseMode();
    // Puts the cursor on the dataset's current row first, so that the resynchronisation starts
    // from there once the range is gone.
    UpdateCursorPos();
    if (ResetCurrentRange()) UnderReadLock([this] { Resync(TResyncMode()); });
}

// With {10} and {20} on a two-column index both counts are 1, so rows from 10 to 20 in the first
// column qualify whatever the second holds.
void TOAKTable::SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues) {
    CheckBrowseMode();
    SetRangeStart();
    AssignKeyValues(startValues);
    TKeyHeader{KeyHeader(kiRangeStart)}.SetFieldCount(static_cast<int32_t>(startValues.size()));
    SetRangeEnd();
    AssignKeyValues(endValues);
    TKeyHeader{KeyHeader(kiRangeEnd)}.SetFieldCount(static_cast<int32_t>(endValues.size()));
    ApplyRange();
}

// ---------------------------------------------------------------------------------------------------------------
// Master/detail

void TOAKTable::SetLinkRanges(const std::vector<TField*>& masterFields) {
    CheckCursor(10296);
    // Field assignments go to FKeyBuffer in this state. The temporary state avoids the events of a
    // normal key edit, and both the state and the buffer pointer are put back on every path.
    const TDataSetState saved = SetTempState(dsSetKey);
    uint8_t* const previousKey = FKeyBuffer;
    try {
        FKeyBuffer = KeyBuffer(kiRangeStart);
        InitKeyBuffer(FKeyBuffer);
        TKeyHeader header{KeyHeader(kiRangeStart)};
        // Set by hand because EndKeyEdit does not run here; without it SetCursorRange would leave
        // the bound open.
        header.SetModified(true);
        for (size_t i = 0; i < masterFields.size() && static_cast<int>(i) < FIndexFieldCount; ++i)
            GetIndexField(static_cast<int>(i))->SetAsVariant(masterFields[i]->GetAsVariant());
        header.SetFieldCount(static_cast<int32_t>(masterFields.size()));
    } catch (...) {
        FKeyBuffer = previousKey;
        RestoreState(saved);
        throw;
    }
    FKeyBuffer = previousKey;
    RestoreState(saved);
    // Equal bounds select the detail rows that match the master: a master value of 7 gives the
    // range 7 to 7.
    std::memcpy(KeyBuffer(kiRangeEnd), KeyBuffer(kiRangeStart),
                static_cast<size_t>(GetCursor()->GetRecordBufferSize()));
}

// Used while opening, when the range has to be set on the new cursor but there is no position to
// move yet.
void TOAKTable::CheckMasterRange() {
    if (FMasterLink->GetActive() && !FMasterLink->GetFields().empty()) {
        SetLinkRanges(FMasterLink->GetFields());
        SetCursorRange();
    }
}

void TOAKTable::MasterChanged() {
    CheckBrowseMode();
    SetLinkRanges(FMasterLink->GetFields());
    // If the master moved to a record with the same linking values, the bounds are unchanged and
    // the detail keeps its position.
    ApplyRange();
}

void TOAKTable::MasterDisabled() { CancelRange(); }

void TOAKTable::DoOnNewRecord() {
    // The linking columns are filled before the base class runs, so that its handling of the new
    // record already sees the master's values and the row falls within the current range.
    if (FMasterLink->GetActive() && !FMasterLink->GetFields().empty()) {
        const std::vector<TField*>& masterFields = FMasterLink->GetFields();
        for (size_t i = 0; i < masterFields.size() && static_cast<int>(i) < FIndexFieldCount; ++i)
            GetIndexField(static_cast<int>(i))->SetAsVariant(masterFields[i]->GetAsVariant());
    }
    TOAKDataSet::DoOnNewRecord();
}
