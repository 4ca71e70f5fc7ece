// TOAKDataSet: filters, FindFirst/FindNext and kin, Locate and Lookup, bookmark checks and order.
#include <cstring>

#include "db/components/OAKDataSet.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"

// Empty text cancels the cursor's filter instead of setting an empty one. The third argument is
// foNoPartialCompare turned round: the option forbids partial matches, the cursor's flag allows
// them.
void TOAKDataSet::ApplyFilter() {
    TOAKCursor& cursor = CheckCursor(10269);
    const TFilterOptions options = GetFilterOptions();
    if (!GetFilter().empty())
        cursor.SetFilter(GetFilter(), options.Contains(foCaseInsensitive), !options.Contains(foNoPartialCompare));
    else
        cursor.CancelFilter();
}

void TOAKDataSet::RemoveFilter() { CheckCursor(10270).CancelFilter(); }

// On a closed dataset the flag is just stored. On an open one First runs even when the value is
// unchanged, so setting Filtered to its present value still moves to the first record.
void TOAKDataSet::SetFiltered(bool value) {
    if (!GetActive()) {
        TDataSet::SetFiltered(value);
        return;
    }
    CheckCursor(10267);
    CheckBrowseMode();
    if (value != GetFiltered()) {
        TDataSet::SetFiltered(value);
        if (value)
            ApplyFilter();
        else
            RemoveFilter();
    }
    First();
}

// SetFilterText and SetFilterOptions both end here, each passing the other's current value, so the
// cursor gets text and options together. Unless the dataset is open and filtered, they are stored
// until ApplyFilter next runs.
void TOAKDataSet::SetFilterData(const AnsiString& text, TFilterOptions options) {
    if (GetActive()) {
        CheckCursor(10266);
        CheckBrowseMode();
    }
    TDataSet::SetFilterText(text);
    TDataSet::SetFilterOptions(options);
    if (GetActive() && GetFiltered()) {
        ApplyFilter();
        First();
    }
}

void TOAKDataSet::SetFilterText(const AnsiString& value) { SetFilterData(value, GetFilterOptions()); }

void TOAKDataSet::SetFilterOptions(TFilterOptions value) { SetFilterData(GetFilter(), value); }

void TOAKDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
    if (!GetActive()) {
        TDataSet::SetOnFilterRecord(std::move(value));
        return;
    }
    CheckCursor(10275);
    CheckBrowseMode();
    // The new handler is in place before the records are read again.
    TDataSet::SetOnFilterRecord(std::move(value));
    if (GetFiltered()) {
        ApplyFilter();
        First();
    }
}

// With Filtered off, the filter is put on the cursor for this one move and taken off on both ways
// out. FindRecord(true, false) starts at the end and reads backward, so it gives the last match.
bool TOAKDataSet::FindRecord(bool restart, bool goForward) {
    CheckCursor(10268);
    CheckBrowseMode();
    DoBeforeScroll();
    // The search starts from the active record, so the cursor is put there first; marking its
    // position as changed afterwards makes the next operation position it anew.
    UpdateCursorPos();
    CursorPosChanged();
    const bool filtered = GetFiltered();
    if (!filtered) ApplyFilter();
    // Reading into a spare buffer leaves the dataset's own records as they are when nothing
    // matches.
    TRecordBuffer spare = AllocRecordBuffer();
    TGetResult result = grError;
    try {
        if (goForward) {
            if (restart) InternalFirst();
            result = GetRecord(spare, gmNext, false);
        } else {
            if (restart) InternalLast();
            result = GetRecord(spare, gmPrior, false);
        }
    } catch (...) {
        FreeRecordBuffer(spare);
        if (!filtered) RemoveFilter();
        throw;
    }
    FreeRecordBuffer(spare);
    if (!filtered) RemoveFilter();
    if (result != grOK) return false;
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
    return true;
}

// Returns true with the found record in TempBuffer(), the dataset's own records unmoved; Locate
// resyncs to it, Lookup just reads it.
bool TOAKDataSet::LocateRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    if (FCursor == nullptr) throw EOAKException(10271, "Cannot perform LOCATE on a closed dataset");
    CheckBrowseMode();
    CursorPosChanged();
    TRecordBuffer spare = TempBuffer();
    FCursor->SetCurrentRecord(FCursorRecord);
    const bool found =
        FCursor->Locate(keyFields, keyValues, options.Contains(loCaseInsensitive), options.Contains(loPartialKey));
    // The spare buffer holds the found record with its bookmark, as a fetch would leave it.
    return found && GetRecord(spare, gmCurrent, false) == grOK;
}

bool TOAKDataSet::Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) {
    DoBeforeScroll();
    const bool found = LocateRecord(keyFields, keyValues, options);
    if (found) {
        Resync(TResyncMode{rmExact, rmCenter});
        DoAfterScroll();
    }
    return found;
}

Variant TOAKDataSet::Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) {
    Variant result = Null();
    // Empty options ask for neither case folding nor partial keys. In the dsCalcFields state field
    // values come from the buffer given to CalculateFields, so the result is read from the found
    // record, not the active one.
    if (LocateRecord(keyFields, keyValues, TLocateOptions())) {
        const TDataSetState saved = SetTempState(dsCalcFields);
        try {
            CalculateFields(TempBuffer());
            result = GetFieldValues(resultFields);
        } catch (...) {
            RestoreState(saved);
            throw;
        }
        RestoreState(saved);
    }
    // The dataset's own records stay where they were; the cursor is put back on them at the next move.
    CursorPosChanged();
    return result;
}

bool TOAKDataSet::BookmarkValid(TBookmark bookmark) {
    if (FCursor == nullptr || bookmark == nullptr) return false;
    CursorPosChanged();
    void* saved = FCursor->SavePosition();
    uint8_t* previous = FCursorRecord;
    uint8_t* fresh = FCursor->AllocRecordBuffer();
    bool valid = false;
    // The bookmark is tested by going to it and reading there; an exception on the way counts as
    // not valid.
    try {
        FCursor->SetCurrentRecord(fresh);
        InternalGotoBookmark(bookmark);
        valid = FCursor->GetRecord(0) == nrFound;
    } catch (...) {
        valid = false;
    }
    FCursor->RestorePosition(saved);
    FCursor->FreePosition(saved);
    // The cursor must get its former buffer back before the fresh one is freed, or it would go on
    // pointing at released memory.
    FCursor->SetCurrentRecord(previous);
    FCursor->FreeRecordBuffer(fresh);
    return valid;
}

int TOAKDataSet::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
    if (bookmark1 == nullptr || bookmark2 == nullptr) return TDataSet::CompareBookmarks(bookmark1, bookmark2);
    TOAKCursor& cursor = CheckCursor(10063);
    void* saved = cursor.SavePosition();
    uint8_t* previous = FCursorRecord;
    uint8_t* fresh = cursor.AllocRecordBuffer();
    auto recordNumber = [&](TBookmark bookmark) -> int64_t {
        cursor.SetCurrentRecord(fresh);
        InternalGotoBookmark(bookmark);
        return cursor.GetRecord(0) == nrFound ? cursor.GetRecNo() : -1;
    };
    int64_t first = -1, second = -1;
    try {
        first = recordNumber(bookmark1);
        second = recordNumber(bookmark2);
    } catch (...) {
        cursor.RestorePosition(saved);
        cursor.FreePosition(saved);
        cursor.SetCurrentRecord(previous);
        cursor.FreeRecordBuffer(fresh);
        throw;
    }
    cursor.RestorePosition(saved);
    cursor.FreePosition(saved);
    cursor.SetCurrentRecord(previous);
    cursor.FreeRecordBuffer(fresh);
    // Record numbers decide: 7 against 12 gives -1, 12 against 7 gives 1. Two bookmarks whose
    // records cannot be read both count as -1 and compare as equal.
    return first == second ? 0 : first > second ? 1 : -1;
}
