/*
 * Keeps records in an array and serves them to the dataset framework through record buffers.
 * Opening lays out the columns; fetching moves FCursor, copies a record into a buffer, computes
 * its calculated fields and tests it against the master link and filters. Edits change only the
 * buffer until a post copies it back into the array. Records are found again by id, because
 * inserts and deletes shift positions. BLOB values travel beside the bytes in FBuffers, so code
 * that copies a buffer must copy both.
 */
#include "testing/data/MemDataSet.h"

#include <cstring>

#include "platform/os/Collation.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Bytes a value takes in the data area, without its "has value" byte. Strings include room for a
// terminator: size 10 gives 11 for ftString and 2 * 11 = 22 for ftWideString. BLOB types fall to
// the default of 0, so they occupy just the flag byte in the record.
int NativeSize(TFieldType type, int size) {
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftGuid: return size + 1;
        case ftWideString: return 2 * (size + 1);
        case ftSmallint:
        case ftWord:
        case ftBoolean: return 2;
        case ftInteger:
        case ftAutoInc:
        case ftDate:
        case ftTime: return 4;
        case ftLargeint:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftDateTime: return 8;
        case ftBytes: return size;
        case ftVarBytes: return size + 2;
        default: return 0;
    }
}

bool IsBlobType(TFieldType type) {
    return type == ftBlob || type == ftMemo || type == ftGraphic || type == ftFmtMemo || type == ftTypedBinary;
}

}  // namespace

// A BLOB value of one buffer: reads the buffer's value, and every write stores the whole value
// back into the buffer.
class TMemDataSet::TBlobStream : public TMemoryStream {
public:
    // Opening for writing empties the slot at once, even if nothing is written later. The stream
    // keeps a bare pointer to the slot, so the record buffer must outlive it.
    TBlobStream(std::optional<AnsiString>* slot, bool writing) : FSlot(slot), FWriting(writing) {
        if (writing) {
            *slot = AnsiString();
        } else if (slot->has_value() && !(*slot)->empty()) {
            // The qualified call is needed: a plain Write would reach the override below, which
            // throws for a stream opened for reading.
            TMemoryStream::Write((*slot)->data(), static_cast<int32_t>((*slot)->size()));
            Seek(0, soBeginning);
        }
    }
    int32_t Write(const void* buffer, int32_t count) override {
        if (!FWriting) throw EStreamError("BLOB opened for reading");
        const int32_t written = TMemoryStream::Write(buffer, count);
        *FSlot = AnsiString(static_cast<const char*>(GetMemory()), static_cast<size_t>(GetSize()));
        return written;
    }

private:
    std::optional<AnsiString>* FSlot;
    bool FWriting;
};

TMemDataSet::TMemDataSet(TComponent* AOwner) : TDataSet(AOwner), FMasterLink(this) {
    // A move of the master changes which records Accept lets through, so pending edits are settled
    // first and the detail restarts at its first matching record.
    FMasterLink.SetOnMasterChange([this](TObject*) {
        CheckBrowseMode();
        First();
    });
    FMasterLink.SetOnMasterDisable([this](TObject*) { First(); });
}

TMemDataSet::~TMemDataSet() {
    // Closing has to happen here, while the overrides of this class can still be called; in the
    // base destructor they no longer can.
    Close();
    FMasterLink.SetDataSource(nullptr);
}

void TMemDataSet::DefineField(const AnsiString& name, TFieldType type, int size, bool required) {
    CheckInactive();
    FColumns.push_back({name, type, size, required});
    // Stored records have the byte layout of the old column list, so they cannot survive a change
    // of it.
    FRecords.clear();
    GetFieldDefs()->SetUpdated(false);
}

void TMemDataSet::SetMasterSource(TDataSource* value) {
    // Refuses a source that already depends on this dataset, which would make the two follow each
    // other in a circle.
    if (value && IsLinkedTo(value)) DatabaseError(DBConsts::SCircularDataLink, this);
    FMasterLink.SetDataSource(value);
}

// ---------------------------------------------------------------------------------------------
// Opening

void TMemDataSet::InternalInitFieldDefs() {
    GetFieldDefs()->Clear();
    for (const TColumn& column : FColumns) GetFieldDefs()->Add(column.Name, column.Type, column.Size, column.Required);
}

void TMemDataSet::InternalOpen() {
    InternalInitFieldDefs();
    FOffsets.clear();
    FDataSize = 0;
    // Each column takes one flag byte plus its native size. An ftInteger followed by an ftString
    // of size 10 gets offsets 0 and 5, and FDataSize becomes 5 + 12 = 17.
    for (const TColumn& column : FColumns) {
        FOffsets.push_back(FDataSize);
        FDataSize += 1 + NativeSize(column.Type, column.Size);
    }
    if (GetDefaultFields()) CreateFields();
    BindFields(true);
    // A bookmark is the 4-byte record id, the same width that the memcpy calls on bookmarks use.
    SetBookmarkSize(4);
    FCursor = -1;
    FOpen = true;
}

void TMemDataSet::InternalClose() {
    FreeFieldBuffers();
    BindFields(false);
    if (GetDefaultFields()) DestroyFields();
    FOpen = false;
}

// ---------------------------------------------------------------------------------------------
// Buffers and bookmarks

TRecordBuffer TMemDataSet::AllocRecordBuffer() {
    // The 5 extra bytes hold the 4-byte record id and the 1-byte bookmark flag.
    const size_t size = static_cast<size_t>(BookmarkOffset() + 5);
    TBufferInfo info{std::make_unique<char[]>(size), std::vector<std::optional<AnsiString>>(FColumns.size())};
    TRecordBuffer buffer = info.Memory.get();
    // Moving the unique_ptr does not move the memory it owns, so the address taken above stays
    // valid as the key of the entry.
    FBuffers.emplace(buffer, std::move(info));
    return buffer;
}

void TMemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    // Erasing the entry releases the bytes and the BLOB values together. The caller's pointer is
    // then cleared, which FreeFieldBuffers relies on.
    FBuffers.erase(buffer);
    buffer = nullptr;
}

int32_t TMemDataSet::BufferId(TRecordBuffer buffer) const {
    int32_t id = 0;
    // Copied bytewise because the bookmark may start at an offset that is not aligned for an
    // int32_t.
    std::memcpy(&id, buffer + BookmarkOffset(), 4);
    return id;
}

void TMemDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) { std::memcpy(data, buffer + BookmarkOffset(), 4); }

void TMemDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    if (data) std::memcpy(buffer + BookmarkOffset(), data, 4);
}

TBookmarkFlag TMemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    return static_cast<TBookmarkFlag>(buffer[BookmarkOffset() + 4]);
}

void TMemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
    buffer[BookmarkOffset() + 4] = static_cast<char>(value);
}

// Linear search; the answer holds only until the next insert or delete shifts the array.
int TMemDataSet::IndexOfId(int32_t id) const {
    for (size_t i = 0; i < FRecords.size(); ++i)
        if (FRecords[i].Id == id) return static_cast<int>(i);
    return -1;
}

void TMemDataSet::InternalGotoBookmark(const void* bookmark) {
    int32_t id = 0;
    std::memcpy(&id, bookmark, 4);
    const int index = IndexOfId(id);
    // An unknown record leaves the cursor nowhere, so that reading it fails.
    FCursor = index >= 0 ? index : -2;
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) { InternalGotoBookmark(buffer + BookmarkOffset()); }

bool TMemDataSet::BookmarkValid(TBookmark bookmark) {
    if (!bookmark || !FOpen) return false;
    int32_t id = 0;
    std::memcpy(&id, bookmark, 4);
    return IndexOfId(id) >= 0;
}

// Orders bookmarks by where their records stand now, not by id. With ids stored in the order 1, 3,
// 2, the bookmark of 3 comes before that of 2.
int TMemDataSet::CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) {
    if (!bookmark1 || !bookmark2) return TDataSet::CompareBookmarks(bookmark1, bookmark2);
    int32_t a = 0, b = 0;
    std::memcpy(&a, bookmark1, 4);
    std::memcpy(&b, bookmark2, 4);
    const int ia = IndexOfId(a), ib = IndexOfId(b);
    return ia == ib ? 0 : (ia > ib ? 1 : -1);
}

// ---------------------------------------------------------------------------------------------
// Fetching

void TMemDataSet::LoadBuffer(int index, TRecordBuffer buffer) {
    // The index must be in range and the buffer must come from AllocRecordBuffer. The calculated
    // area is left as it was; GetRecord clears and fills it afterwards.
    const TRecord& record = FRecords[static_cast<size_t>(index)];
    std::memcpy(buffer, record.Data.data(), static_cast<size_t>(FDataSize));
    FBuffers.at(buffer).Blobs = record.Blobs;
    std::memcpy(buffer + BookmarkOffset(), &record.Id, 4);
    SetBookmarkFlag(buffer, bfCurrent);
}

// Copies back only the data area and the BLOB values. The record keeps its id, and calculated
// values are not stored.
void TMemDataSet::StoreBuffer(TRecordBuffer buffer, TRecord& record) {
    record.Data.assign(buffer, buffer + FDataSize);
    record.Blobs = FBuffers.at(buffer).Blobs;
}

bool TMemDataSet::MatchesFilterText(TRecordBuffer buffer) {
    // The test filter language: Name=Value, Value quoted or a number; a trailing * in a quoted
    // value matches any rest unless foNoPartialCompare is set.
    const AnsiString text = Trim(GetFilter());
    if (text.empty()) return true;
    // Pos and Copy count from 1 and Pos gives 0 when nothing is found. For Name='Sm*' the sign is
    // at 5, the field is characters 1 to 4, and the value from 6 on becomes the partial key Sm.
    const int eq = Pos('=', text);
    if (eq == 0) DatabaseError("Bad filter: " + text, this);
    TField* field = FieldByName(Trim(Copy(text, 1, eq - 1)));
    AnsiString value = Trim(Copy(text, eq + 1));
    TLocateOptions options;
    if (GetFilterOptions().Contains(foCaseInsensitive)) options.Include(loCaseInsensitive);
    Variant key;
    if (!value.empty() && value[0] == '\'') {
        value = AnsiDequotedStr(value, '\'');
        if (!value.empty() && value.back() == '*' && !GetFilterOptions().Contains(foNoPartialCompare)) {
            value.pop_back();
            options.Include(loPartialKey);
        }
        key = Variant(value);
    } else {
        key = Variant(static_cast<double>(StrToFloat(value)));
    }
    return RecordMatches(buffer, {field}, key, options);
}

// The master link is checked first and applies whether or not the dataset is filtered. Filtering
// then needs both the text and FilterRecord to agree, while a search on an unfiltered dataset
// looks at the text alone.
bool TMemDataSet::Accept(TRecordBuffer buffer) {
    if (FMasterLink.GetActive() && !FMasterLink.GetFields().empty()) {
        std::vector<TField*> detail;
        GetFieldList(detail, FDetailFields);
        const std::vector<TField*>& master = FMasterLink.GetFields();
        // Detail and master fields are paired by position, so the two lists must be equally long.
        if (detail.size() != master.size()) DatabaseError("Detail fields do not match master fields", this);
        std::vector<Variant> values;
        for (TField* field : master) values.push_back(field->GetAsVariant());
        if (!RecordMatches(buffer, detail, Variant::ArrayOf(values), TLocateOptions())) return false;
    }
    if (GetFiltered()) return MatchesFilterText(buffer) && FilterRecord(buffer);
    if (FSearching) return MatchesFilterText(buffer);
    return true;
}

// Steps until a record is accepted or an end is reached. With three records of which only the last
// passes, gmNext from -1 tries 0, 1 and 2 and returns grOK at 2; the next call sets the cursor to
// 3 and returns grEOF.
TGetResult TMemDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
    const int count = static_cast<int>(FRecords.size());
    for (;;) {
        switch (getMode) {
            case gmCurrent:
                if (FCursor < 0 || FCursor >= count) {
                    if (doCheck) DatabaseError("Cannot retrieve record", this);
                    return grError;
                }
                break;
            case gmNext:
                // After a failed bookmark lookup the cursor is -2; moving forward then starts at
                // the first record, and gmPrior below starts at the last.
                if (FCursor < -1) FCursor = -1;
                if (FCursor >= count - 1) {
                    FCursor = count;
                    return grEOF;
                }
                ++FCursor;
                break;
            case gmPrior:
                if (FCursor > count || FCursor < -1) FCursor = count;
                if (FCursor <= 0) {
                    FCursor = -1;
                    return grBOF;
                }
                --FCursor;
                break;
        }
        LoadBuffer(FCursor, buffer);
        // Cleared before computing, so a calculated field the handler does not set reads as null
        // instead of keeping the value of the buffer's previous record. This precedes Accept so
        // that filters see the calculated values.
        ClearCalcFields(buffer);
        GetCalcFields(buffer);
        if (Accept(buffer)) return grOK;
        // gmCurrent may not move to another record, so a rejected one is an error; looping would
        // test the same record forever.
        if (getMode == gmCurrent) {
            if (doCheck) DatabaseError("Cannot retrieve record", this);
            return grError;
        }
    }
}

int TMemDataSet::AcceptedPosition(int index) {
    // Works in a scratch buffer and leaves FCursor and the framework's own buffers alone. Accept
    // can throw, for example on a bad filter, hence the release on both paths.
    TRecordBuffer buffer = AllocRecordBuffer();
    int position = 0;
    int result = 0;
    try {
        for (int i = 0; i <= index && i < static_cast<int>(FRecords.size()); ++i) {
            LoadBuffer(i, buffer);
            GetCalcFields(buffer);
            if (Accept(buffer)) {
                ++position;
                if (i == index) result = position;
            }
        }
    } catch (...) {
        FreeRecordBuffer(buffer);
        throw;
    }
    FreeRecordBuffer(buffer);
    return result;
}

int TMemDataSet::GetRecordCount() const {
    if (!FOpen) return 0;
    auto* self = const_cast<TMemDataSet*>(this);
    int count = 0;
    // Searches from the end, since the position of the last accepted record is the count. If
    // records 0, 2 and 3 of five pass, index 4 gives 0 and index 3 gives 3, which ends the loop.
    for (int i = static_cast<int>(FRecords.size()) - 1; i >= 0 && count == 0; --i) count = self->AcceptedPosition(i);
    return count;
}

int TMemDataSet::GetRecNo() const {
    auto* self = const_cast<TMemDataSet*>(this);
    if (GetState() == dsInsert || IsEmpty()) return -1;
    // The id in the buffer identifies the record being shown; FCursor moves with every fetch and
    // may stand elsewhere.
    TRecordBuffer buffer = GetState() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
    const int index = IndexOfId(BufferId(buffer));
    return index < 0 ? -1 : self->AcceptedPosition(index);
}

void TMemDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    for (int i = 0; i < static_cast<int>(FRecords.size()); ++i) {
        // Every step counts again from the start, so the cost grows with the square of the record
        // count. A number beyond the accepted records matches nothing and causes no scroll.
        if (AcceptedPosition(i) == value) {
            DoBeforeScroll();
            FCursor = i;
            Resync(TResyncMode{rmCenter});
            DoAfterScroll();
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Field data

bool TMemDataSet::GetFieldData(TField* field, void* buffer) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (!record) return false;
    // Positive field numbers are 1-based column numbers; other fields are read from the calculated
    // area at their own offset.
    if (field->GetFieldNo() > 0) {
        const size_t column = static_cast<size_t>(field->GetFieldNo() - 1);
        if (IsBlobType(FColumns[column].Type)) {
            const auto& slot = FBuffers.at(record).Blobs[column];
            // For BLOBs only presence is reported and the buffer is not filled; an empty value
            // counts as null. The content comes through CreateBlobStream.
            return slot.has_value() && !slot->empty();
        }
        const char* place = record + FOffsets[column];
        if (place[0] == 0) return false;
        // A null buffer merely asks whether the field has a value.
        if (buffer) std::memcpy(buffer, place + 1, static_cast<size_t>(field->GetDataSize()));
        return true;
    }
    const char* place = record + FDataSize + field->GetOffset();
    if (place[0] == 0) return false;
    if (buffer) std::memcpy(buffer, place + 1, static_cast<size_t>(field->GetDataSize()));
    return true;
}

void TMemDataSet::SetFieldData(TField* field, const void* buffer) {
    const TDataSetState state = GetState();
    if (!IsWriteMode(state)) DatabaseError(DBConsts::SNotEditing, this);
    TRecordBuffer record = GetActiveRecordBuffer();
    if (!record) DatabaseError(DBConsts::SNotEditing, this);
    char* place;
    if (field->GetFieldNo() > 0) {
        if (state == dsCalcFields) DatabaseError(DBConsts::SNotEditing, this);
        // Validation comes before the record buffer is touched, so a value it rejects by throwing
        // leaves the old one in place.
        field->Validate(buffer);
        const size_t column = static_cast<size_t>(field->GetFieldNo() - 1);
        if (IsBlobType(FColumns[column].Type)) {
            // Any assignment through this path makes the BLOB null; its content is written through
            // a stream.
            FBuffers.at(record).Blobs[column].reset();
            if (state != dsCalcFields && state != dsFilter) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
            return;
        }
        place = record + FOffsets[column];
    } else {
        place = record + FDataSize + field->GetOffset();
    }
    // A null pointer stores null: the flag becomes 0 and the value bytes are zeroed.
    place[0] = buffer ? 1 : 0;
    if (buffer)
        std::memcpy(place + 1, buffer, static_cast<size_t>(field->GetDataSize()));
    else
        std::memset(place + 1, 0, static_cast<size_t>(field->GetDataSize()));
    if (state != dsCalcFields && state != dsFilter && state != dsNewValue)
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

std::optional<AnsiString>& TMemDataSet::BlobSlot(TRecordBuffer buffer, TField* field) {
    if (field->GetFieldNo() <= 0) DatabaseErrorFmt("Field '%s' is not a BLOB column", field->GetFieldName(), this);
    return FBuffers.at(buffer).Blobs.at(static_cast<size_t>(field->GetFieldNo() - 1));
}

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    TRecordBuffer record = GetActiveRecordBuffer();
    if (mode != bmRead && !IsEditMode(GetState())) DatabaseError(DBConsts::SNotEditing, this);
    // Without an active record the reader gets an empty stream tied to no slot.
    if (!record) return std::make_unique<TMemoryStream>();
    auto stream = std::make_unique<TBlobStream>(&BlobSlot(record, field), mode != bmRead);
    // The change is announced once, on opening, when the slot has already been emptied; later
    // writes raise no event from here.
    if (mode != bmRead) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
    return stream;
}

void TMemDataSet::ClearCalcFields(TRecordBuffer buffer) {
    if (GetCalcFieldsSize() > 0) std::memset(buffer + FDataSize, 0, static_cast<size_t>(GetCalcFieldsSize()));
}

void TMemDataSet::InternalInitRecord(TRecordBuffer buffer) {
    // Zeroed flag bytes make every data field null. The calculated area and the bookmark are not
    // touched.
    std::memset(buffer, 0, static_cast<size_t>(FDataSize));
    for (auto& slot : FBuffers.at(buffer).Blobs) slot.reset();
}

// ---------------------------------------------------------------------------------------------
// Editing

void TMemDataSet::InternalEdit() {
    Calls.push_back("InternalEdit");
    // Drops the copy left from an earlier edit before its pointer is overwritten.
    FreeFieldBuffers();
    FOldValues = AllocRecordBuffer();
    std::memcpy(FOldValues, ActiveBuffer(), static_cast<size_t>(BookmarkOffset() + 5));
    // The byte copy above does not include BLOB values, which live outside the buffer memory.
    FBuffers.at(FOldValues).Blobs = FBuffers.at(ActiveBuffer()).Blobs;
}

void TMemDataSet::FreeFieldBuffers() {
    if (FOldValues) FreeRecordBuffer(FOldValues);
}

TRecordBuffer TMemDataSet::GetActiveRecordBuffer() {
    // Sends field reads in this state to the copy taken by InternalEdit, so GetFieldData needs no
    // special case for old values.
    if (GetState() == dsOldValue) return FOldValues;
    return TDataSet::GetActiveRecordBuffer();
}

void TMemDataSet::SetFiltered(bool value) {
    if (GetActive()) CheckBrowseMode();
    // Compared before the base call, which changes what GetFiltered returns. Only a real change
    // sends an open dataset back to its first record.
    const bool changed = value != GetFiltered();
    TDataSet::SetFiltered(value);
    if (GetActive() && changed) First();
}

void TMemDataSet::SetFilterText(const AnsiString& value) {
    if (GetActive()) CheckBrowseMode();
    TDataSet::SetFilterText(value);
    // A new text alters the visible records only while filtering is on; otherwise the position is
    // kept.
    if (GetActive() && GetFiltered()) First();
}

void TMemDataSet::SetFilterOptions(TFilterOptions value) {
    if (GetActive()) CheckBrowseMode();
    TDataSet::SetFilterOptions(value);
    if (GetActive() && GetFiltered()) First();
}

void TMemDataSet::SetOnFilterRecord(TFilterRecordEvent value) {
    if (GetActive()) CheckBrowseMode();
    TDataSet::SetOnFilterRecord(std::move(value));
    if (GetActive() && GetFiltered()) First();
}

void TMemDataSet::InternalPost() {
    TDataSet::InternalPost();
    Calls.push_back(GetState() == dsInsert ? "InternalPost insert" : "InternalPost edit");
    TRecordBuffer buffer = ActiveBuffer();
    if (GetState() == dsEdit) {
        const int index = IndexOfId(BufferId(buffer));
        if (index < 0) DatabaseError(DBConsts::SRecordNotFound, this);
        // An edited record keeps its id and place, so bookmarks to it stay valid.
        StoreBuffer(buffer, FRecords[static_cast<size_t>(index)]);
        FCursor = index;
        return;
    }
    TRecord record{FNextId++, {}, {}};
    StoreBuffer(buffer, record);
    int at = static_cast<int>(FRecords.size());
    // For an inserted record the buffer's bookmark names the record it goes in front of. With ids
    // 1, 2, 3 and bookmark 2, new record 4 lands at index 1, giving 1, 4, 2, 3. Without that flag,
    // or if the id is gone, it goes to the end.
    if (GetBookmarkFlag(buffer) == bfInserted) {
        const int before = IndexOfId(BufferId(buffer));
        if (before >= 0) at = before;
    }
    FRecords.insert(FRecords.begin() + at, std::move(record));
    FCursor = at;
}

void TMemDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
    TRecord record{FNextId++, {}, {}};
    StoreBuffer(buffer, record);
    // Inserts at the cursor, or at the end when appending or when the cursor is before the first
    // record; min keeps a cursor past the end within the array.
    const int at = append || FCursor < 0 ? static_cast<int>(FRecords.size())
                                         : std::min(FCursor, static_cast<int>(FRecords.size()));
    FRecords.insert(FRecords.begin() + at, std::move(record));
    FCursor = at;
}

void TMemDataSet::InternalDelete() {
    Calls.push_back("InternalDelete");
    if (FCursor < 0 || FCursor >= static_cast<int>(FRecords.size())) DatabaseError(DBConsts::SRecordNotFound, this);
    // FCursor stays as it is and so now indexes the record that followed, or equals the count if
    // the last one was deleted.
    FRecords.erase(FRecords.begin() + FCursor);
}

bool TMemDataSet::FindRecord(bool restart, bool goForward) {
    CheckBrowseMode();
    DoBeforeScroll();
    // Brings the cursor to the active record, from which a search without restart continues.
    UpdateCursorPos();
    CursorPosChanged();
    // The filter text applies to the search even while the dataset is not filtered.
    FSearching = true;
    TGetResult result;
    try {
        if (restart) {
            if (goForward)
                InternalFirst();
            else
                InternalLast();
        }
        result = GetRecord(TempBuffer(), goForward ? gmNext : gmPrior, false);
    } catch (...) {
        // Left set, the flag would make Accept apply the filter text to ordinary fetches as well,
        // so it is reset on failure too, and before Resync reloads the buffers.
        FSearching = false;
        throw;
    }
    FSearching = false;
    if (result != grOK) return false;
    Resync(TResyncMode{rmExact, rmCenter});
    DoAfterScroll();
    return true;
}
