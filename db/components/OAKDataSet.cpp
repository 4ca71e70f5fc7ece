// TOAKDataSet: properties, the database binding, opening and closing, record buffers, bookmarks, navigation and
// editing.
#include "db/components/OAKDataSet.h"

#include <cstring>
#include <exception>
#include <utility>

#include "db/components/OAKEngineError.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "platform/data/DataSource.h"
#include "platform/os/Collation.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Places a dataset on an engine cursor and a shared database handle, both obtained from outside:
// the handle through the binding kept here, the cursor from CreateHandle. On opening, the database
// is held by a flag, a cursor is taken, the definitions are read or reused, and the cursor gets a
// record buffer of its own. Fetching reads into that buffer and copies the row out to the
// dataset's buffers, with the record's position stored behind the column data; that position is
// how the cursor finds the row again. Editing works the other way: TCursorOn lends the dataset's
// buffer to the cursor for one step, and CheckCursorResult turns the cursor's result code into an
// exception. Closing undoes this in reverse, the database being given back last.
TOAKDatabaseBinding& Binding() {
    static TOAKDatabaseBinding binding;
    return binding;
}

// Empty until SetOAKStatementRunner gives one, so PSExecuteStatement tests it before the call.
// Being a local static it is built on first use, whatever order the program's other statics are
// initialised in.
TOAKStatementRunner& OAKStatementRunner() {
    static TOAKStatementRunner runner;
    return runner;
}

bool& DesignFlag() {
    static bool design = false;
    return design;
}

}  // namespace

// SetDBFlag calls whatever binding is in force at that moment, so a database opened through one
// binding is closed through a later one if it was replaced in between. Set it before any dataset
// opens.
void SetOAKDatabaseBinding(TOAKDatabaseBinding binding) { Binding() = std::move(binding); }

const TOAKDatabaseBinding& GetOAKDatabaseBinding() { return Binding(); }

bool OAKDesignMode() { return DesignFlag(); }

AnsiString OAKCurrentVersion() { return "5.02 "; }

TOAKDataSet::TOAKDataSet(TComponent* AOwner) : TDataSet(AOwner), FIndexDefs(std::make_unique<TIndexDefs>(this)) {
    // The flag belongs to the process, not to this dataset: one dataset with an owner being
    // designed turns it on, and ReadFieldDefsFrom then hands it to the cursors of other datasets
    // too.
    if (AOwner != nullptr && AOwner->GetComponentState().Contains(csDesigning)) DesignFlag() = true;
}

TOAKDataSet::~TOAKDataSet() {
    FreeOldValues();
    try {
        // Closed here, while the object is still a TOAKDataSet: in the base destructor virtual
        // calls would no longer reach this class's InternalClose and CloseCursor. Failures are
        // swallowed because a destructor must not throw.
        SetActive(false);
    } catch (...) {
    }
    FPreparedCursor.reset();
    ReleaseOldValuesBuffer();
    // A database still held for any reason is given back once.
    if (FDBFlags != 0) {
        // Whatever flags are left are replaced by a single one, so that clearing it brings
        // FDBFlags to 0, the only case in which SetDBFlag gives the database back.
        FDBFlags = 1u << dbfOpenCursor;
        try {
            SetDBFlag(dbfOpenCursor, false);
        } catch (...) {
        }
    }
}

void TOAKDataSet::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TOAKDataSet> d(table);
    d.String("CurrentVersion", &TOAKDataSet::GetCurrentVersion, nullptr);
    d.String("DatabaseName", &TOAKDataSet::GetDatabaseName, &TOAKDataSet::SetDatabaseName);
    d.String("SessionName", &TOAKDataSet::GetSessionName, &TOAKDataSet::SetSessionName);
    d.Bool("InMemory", &TOAKDataSet::GetInMemory, &TOAKDataSet::SetInMemory).Default(false);
    d.Bool("ReadOnly", &TOAKDataSet::GetReadOnly, &TOAKDataSet::SetReadOnly).Default(false);
    d.Set("FilterOptions", &TOAKDataSet::GetFilterOptions, &TOAKDataSet::SetFilterOptions,
          {"foCaseInsensitive", "foNoPartialCompare"})
        .Default(0);
    for (const char* event : {"BeforeOpen",   "AfterOpen",      "BeforeClose",  "AfterClose",   "BeforeInsert",
                              "AfterInsert",  "BeforeEdit",     "AfterEdit",    "BeforePost",   "AfterPost",
                              "BeforeCancel", "AfterCancel",    "BeforeDelete", "AfterDelete",  "BeforeScroll",
                              "AfterScroll",  "BeforeRefresh",  "AfterRefresh", "OnCalcFields", "OnDeleteError",
                              "OnEditError",  "OnFilterRecord", "OnNewRecord",  "OnPostError",  "OnUpdateRecord"})
        d.Method(event);
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

void TOAKDataSet::SetDatabaseName(const AnsiString& value) {
    // While the component is loading, the name is taken without the inactive check and without a
    // change event. The comparison ignores case, so "memory" sets FInMemory as well as "MEMORY"
    // does.
    if (IsLoading()) {
        FDatabaseName = value;
        FInMemory = AnsiSameText(value, "MEMORY");
        return;
    }
    if (value == FDatabaseName) return;
    CheckInactive();
    // An inactive dataset can still hold a database, for a prepared cursor or for the provider
    // calls. A new name would then disagree with the database in hand.
    if (FDatabase != nullptr) DatabaseError("Cannot perform this operation on an open database", this);
    FDatabaseName = value;
    FInMemory = AnsiSameText(value, "MEMORY");
    DataEvent(dePropertyChange, 0);
}

void TOAKDataSet::SetSessionName(const AnsiString& value) {
    CheckInactive();
    FSessionName = value;
    DataEvent(dePropertyChange, 0);
}

void TOAKDataSet::SetInMemory(bool value) {
    CheckInactive();
    FInMemory = value;
    // Keeps name and flag in step from this side, as SetDatabaseName derives the flag from the
    // name.
    if (value) FDatabaseName = "MEMORY";
}

void TOAKDataSet::SetReadOnly(bool value) { FReadOnly = value; }

bool TOAKDataSet::GetCanModify() const { return TDataSet::GetCanModify() && !FReadOnly; }

// ---------------------------------------------------------------------------------------------------------------
// Database flags

void TOAKDataSet::SetDBFlag(int flag, bool value) {
    // The flags work as a set of reasons to hold the database: the first one set opens it, the
    // last one cleared closes it. Flag number 2, for instance, is bit 4; setting it when bit 1 is
    // already there only changes FDBFlags from 1 to 5.
    const uint16_t bit = static_cast<uint16_t>(1u << flag);
    if (value) {
        // The bit is added only after the database is open, so a failed open leaves FDBFlags at 0
        // and the next call tries again.
        if (FDBFlags == 0) {
            if (!Binding().OpenDatabase) DatabaseError("No database session", this);
            FDatabase = Binding().OpenDatabase(FSessionName, FDatabaseName, GetOwner());
            if (FDatabase == nullptr) DatabaseErrorFmt("Cannot open database %s", FDatabaseName, this);
            FDatabase->AddDataSet(this);
        }
        FDBFlags |= bit;
        return;
    }
    // Clearing a flag that is not set does nothing, so callers may clear without asking first and
    // the database is not released twice.
    if ((FDBFlags & bit) == 0) return;
    FDBFlags &= static_cast<uint16_t>(~bit);
    if (FDBFlags != 0 || FDatabase == nullptr) return;
    // The member is emptied before the database is told, so that anything run by these calls, or a
    // failure in them, finds the dataset already detached.
    TOAKDataSetDatabase* database = FDatabase;
    FDatabase = nullptr;
    database->RemoveDataSet(this);
    if (Binding().CloseDatabase) Binding().CloseDatabase(database);
}

// ---------------------------------------------------------------------------------------------------------------
// Opening and closing

TOAKCursor& TOAKDataSet::CheckCursor(int32_t code) const {
    // The code comes from the caller, so the number in the error points to the method that found
    // no cursor.
    if (FCursor == nullptr) throw EOAKException(code, SOAKNilPointer);
    return *FCursor;
}

void TOAKDataSet::SetActive(bool value) {
    // The pending edit or insert is cancelled before the base closes, because InternalCancel needs
    // both the cursor and the active buffer, and closing takes them away.
    if (!value && (GetState() == dsEdit || GetState() == dsInsert) && FCursor != nullptr) InternalCancel();
    TDataSet::SetActive(value);
}

void TOAKDataSet::OpenCursor(bool infoQuery) {
    if (FDatabaseName.empty()) DatabaseError("DatabaseName property is blank", this);
    SetDBFlag(dbfOpenCursor, true);
    // Order of choice: the cursor kept from an earlier opening, then the one PrepareCursor made,
    // then a new one. release() hands the prepared cursor over to FCursor, which DestroyHandle
    // deletes.
    if (FCursor == nullptr)
        FCursor = FKeptCursor != nullptr ? FKeptCursor : FPreparedCursor ? FPreparedCursor.release() : CreateHandle();
    if (FCursor == nullptr) throw EOAKException(20001, "Error creating table handle");
    TDataSet::OpenCursor(infoQuery);
}

void TOAKDataSet::CloseCursor() {
    // A record buffer that fails to go (its BLOBs cannot be released) does not stop the close: every buffer, the
    // cursor and its handle are freed, then the first failure is raised.
    FClosing = true;
    // With FClosing set, FreeRecordBuffer puts its first failure here instead of throwing, so the
    // base can go on to the remaining buffers.
    FCloseFailure = nullptr;
    std::exception_ptr failure;
    try {
        TDataSet::CloseCursor();
    } catch (...) {
        failure = std::current_exception();
    }
    FClosing = false;
    if (!failure) failure = FCloseFailure;
    FCloseFailure = nullptr;
    // The cursor goes before the flag: clearing the flag may close the database, which must not
    // happen while a cursor made on it still exists.
    DestroyHandle();
    SetDBFlag(dbfOpenCursor, false);
    if (failure) std::rethrow_exception(failure);
}

// Makes the cursor ahead of the opening, so that the column definitions can be seen while the
// dataset is inactive. The database stays held by dbfOpenCursor, the same flag OpenCursor sets, so
// the later close releases both. A second call keeps the cursor already made.
void TOAKDataSet::PrepareCursor() {
    CheckInactive();
    if (FPreparedCursor) return;
    SetDBFlag(dbfOpenCursor, true);
    try {
        FPreparedCursor.reset(CreateHandle());
        if (!FPreparedCursor) throw EOAKException(20001, "Error creating table handle");
        FFieldDefs->Clear();
        TakeSavedDefinitions();
        // The columns only: the other definitions are read when the dataset opens on the cursor, which CreateHandle
        // has just made and opened.
        EngineDefsToAdvFieldDefs(FPreparedCursor->GetVisibleFieldDefs(), FPreparedCursor->GetConstraintDefs(),
                                 FAdvFieldDefs, &FPreparedCursor->GetFieldDefs());
    } catch (...) {
        // A failure leaves things as before the call: no prepared cursor and, if nothing else
        // holds it, no database.
        FPreparedCursor.reset();
        SetDBFlag(dbfOpenCursor, false);
        throw;
    }
}

void TOAKDataSet::DropPreparedCursor() {
    // Does nothing on an active dataset, whose open cursor needs the same flag: clearing it here
    // could close the database under that cursor.
    if (!FPreparedCursor || GetActive()) return;
    FPreparedCursor.reset();
    SetDBFlag(dbfOpenCursor, false);
}

void TOAKDataSet::DestroyHandle() {
    // A kept cursor survives the close: the next open takes it.
    if (FCursor != FKeptCursor) delete FCursor;
    FCursor = nullptr;
}

void TOAKDataSet::ReadFieldDefsFrom(TOAKCursor& cursor) {
    // The design setting has to reach the cursor before its table definitions are read, not after.
    cursor.SetDesign(OAKDesignMode());
    cursor.ReadTableDefs();
    FOAKFieldDefs.Assign(cursor.GetVisibleFieldDefs());
    FConstraintDefs.Assign(cursor.GetConstraintDefs());
    EngineDefsToFieldDefs(cursor.GetVisibleFieldDefs(), cursor.GetConstraintDefs(), *FFieldDefs);
    TakeSavedDefinitions();
    EngineDefsToAdvFieldDefs(cursor.GetVisibleFieldDefs(), cursor.GetConstraintDefs(), FAdvFieldDefs,
                             &cursor.GetFieldDefs());
    SaveAdvFieldDefsLater();
}

void TOAKDataSet::TakeSavedCopies() {
    // A raised flag means the saved list is out of date and still waits for its copy. Each list is
    // copied once and the flags are lowered, so a second call costs nothing. InternalClose settles
    // the same flags by moving the lists instead.
    if (FSaveAdvFieldDefs) FSavedAdvFieldDefs.Assign(FAdvFieldDefs);
    if (FSaveAdvIndexDefs) FSavedAdvIndexDefs.Assign(FAdvIndexDefs);
    FSaveAdvFieldDefs = FSaveAdvIndexDefs = false;
}

void TOAKDataSet::InternalInitFieldDefs() {
    FFieldDefs->Clear();
    // Without a cursor the list just stays empty; that is not an error here.
    if (FCursor == nullptr) return;
    ReadFieldDefsFrom(*FCursor);
}

void TOAKDataSet::InternalOpen() {
    if (FCursor == nullptr) return;
    SetBookmarkSize(7);
    // Decided before anything is touched: the definitions of the previous opening are reused when
    // the cursor reports the same version and layout, which saves reading them and creating the
    // fields again.
    const bool held = DefinitionsHold();
    if (!held) {
        ForgetDefinitions();
        // Marked out of date first, as Update leaves definitions alone that count as updated.
        FFieldDefs->SetUpdated(false);
        FFieldDefs->Update();
        // The stamps are stored only after the reading succeeded. ForgetDefinitions has set them
        // to 0, so after a failure in Update the next opening reads the definitions again.
        FDefinitionsVersion = FCursor->GetDefinitionsVersion();
        FDefinitionsLayout = FCursor->GetTableLayoutStamp();
    }
    // Needed even when the definitions are reused, since InternalClose clears the index columns in
    // either case.
    ResolveIndexColumns();
    FreeOldValues();
    // A GUID is shown as text of 38 characters: 32 hexadecimal digits, 4 hyphens and 2 braces.
    for (int i = 0; i < FFieldDefs->GetCount(); ++i)
        if (FFieldDefs->GetItem(i)->GetDataType() == ftGuid) FFieldDefs->GetItem(i)->SetSize(38);
    // With fields defined by the user, those put aside are of no use and go. Default fields are
    // taken back only if the definitions held; when they did not, or none were put aside, they are
    // created anew.
    if (!GetDefaultFields())
        DropFieldsAside();
    else if (!held || !TakeFieldsBack())
        CreateFields();
    BindFields(true);
    // Calculated fields lie directly behind the cursor's part of each record buffer. With a cursor
    // buffer of 100 bytes and 20 bytes of calculated fields, AllocRecordBuffer gives 120 bytes and
    // the calculated ones start at offset 100.
    FCalcFieldsOffset = FCursor->GetRecordBufferSize();
    // The cursor reads into this buffer, and GetRecord copies from it. It lives until
    // InternalClose, and outside a TCursorOn it is where the cursor is meant to stand.
    FCursorRecord = FCursor->AllocRecordBuffer();
    FCursor->SetCurrentRecord(FCursorRecord);
    if (GetFiltered())
        ApplyFilter();
    else
        RemoveFilter();
    ResetCurrentRange();
    // A kept cursor comes back where it was; reading starts at the beginning.
    FCursor->First();
    AfterHandleOpen();
}

// A layout stamp of 0 means that no definitions are held, which is how ForgetDefinitions makes
// this false. FCursor must exist; InternalOpen and InternalClose check that before they call.
bool TOAKDataSet::DefinitionsHold() const {
    return FDefinitionsLayout != 0 && FFieldDefs->GetUpdated() &&
           FCursor->GetDefinitionsVersion() == FDefinitionsVersion &&
           FCursor->GetTableLayoutStamp() == FDefinitionsLayout;
}

// The fields put aside were made from these definitions, so they are dropped with them.
void TOAKDataSet::ForgetDefinitions() {
    FDefinitionsVersion = 0;
    FDefinitionsLayout = 0;
    DropFieldsAside();
}

void TOAKDataSet::InternalClose() {
    // Asked first, while the cursor and the definitions are still there to compare.
    const bool keep = FCursor != nullptr && KeepsDefinitions() && DefinitionsHold();
    if (FCursor != nullptr) {
        ReleaseOldValuesBuffer();
        FreeKeyBuffers();
        // The buffer is freed just below. A kept cursor outlives the close and would otherwise go
        // on pointing to freed memory.
        if (FCursor->GetCurrentRecord() == FCursorRecord) FCursor->SetCurrentRecord(nullptr);
    }
    if (FCursorRecord != nullptr) OAKMemoryManager().FreeBlock(FCursorRecord);
    BindFields(false);
    // Definitions cleared here become the saved copies still to be taken, moved rather than copied; kept ones are
    // copied when they are first asked for or about to change, as while the dataset is open.
    if (keep) {
        // Kept for TakeFieldsBack at the next opening.
        if (GetDefaultFields()) SetFieldsAside();
    } else {
        ForgetDefinitions();
        if (GetDefaultFields()) DestroyFields();
        if (FSaveAdvFieldDefs) FSavedAdvFieldDefs.TakeFrom(FAdvFieldDefs);
        FSaveAdvFieldDefs = false;
        FAdvFieldDefs.Clear();
        FOAKFieldDefs.Clear();
    }
    if (FSaveAdvIndexDefs) FSavedAdvIndexDefs.TakeFrom(FAdvIndexDefs);
    FSaveAdvIndexDefs = false;
    FAdvIndexDefs.Clear();
    FOAKIndexDefs.Clear();
    FIndexFieldCount = 0;
    FIndexFieldMap.clear();
    FKeySize = 0;
}

// Ends the use of the old values without freeing memory: the cursor lets go of them if it has
// them, and FOldValuesBuffer stays for the next edit. ReleaseOldValuesBuffer is what frees it.
void TOAKDataSet::FreeOldValues() {
    if (FOldValues == nullptr) return;
    if (FCursor != nullptr && FCursor->GetOldRecord() == FOldValues) FCursor->SetOldRecord(nullptr);
    FOldValues = nullptr;
}

void TOAKDataSet::ReleaseOldValuesBuffer() {
    FreeOldValues();
    if (FOldValuesBuffer != nullptr) OAKMemoryManager().FreeBlock(FOldValuesBuffer);
}

void TOAKDataSet::FreeKeyBuffers() {
    // Cleared but not freed: only the entries of FKeyBuffers are given back to the memory manager.
    FKeyBuffer = nullptr;
    for (uint8_t*& key : FKeyBuffers)
        if (key != nullptr) OAKMemoryManager().FreeBlock(key);
    if (FCursor != nullptr) FCursor->CancelRange();
}

// Allocated on first use, with its columns null, and then the same buffer for that key until
// FreeKeyBuffers.
uint8_t* TOAKDataSet::KeyBuffer(TKeyIndex key) const {
    uint8_t*& buffer = FKeyBuffers[key];
    if (buffer == nullptr) {
        buffer = CheckCursor(10280).AllocRecordBuffer();
        InitKeyBuffer(buffer);
    }
    return buffer;
}

void TOAKDataSet::InitKeyBuffer(uint8_t* buffer) const {
    if (buffer == nullptr) throw EOAKException(10280, SOAKNilPointer);
    TOAKCursor& cursor = CheckCursor(10280);
    std::memset(buffer, 0, static_cast<size_t>(cursor.GetRecordBufferSize()));
    // Every column null; the key header in the bookmark area cleared.
    cursor.InitRecordBuffer(buffer);
}

// ---------------------------------------------------------------------------------------------------------------
// Index columns

void TOAKDataSet::ResolveIndexColumns() {
    FIndexFieldCount = 0;
    FIndexFieldMap.clear();
    FKeySize = 0;
    TOAKCursor& cursor = CheckCursor(10325);
    // No index name means no index columns: the count, the map and the key size stay at zero.
    if (cursor.GetIndexName().empty()) return;
    const TOAKIndexDef* index = cursor.GetIndexDefs()->GetIndexDefByName(cursor.GetIndexName());
    if (index == nullptr) throw EOAKException(10325, "Cannot find index %s", {cursor.GetIndexName()});
    const TOAKFieldDefs& fields = cursor.GetVisibleFieldDefs();
    for (int32_t c = 0; c < index->GetColumnCount(); ++c) {
        const int32_t position = fields.IndexOf(index->GetColumn(c).GetName());
        // The map holds field numbers counted from 1, as GetIsIndexField compares them with
        // GetFieldNo: the visible column at position 2 is entered as 3. An index column that is
        // not visible keeps its place in the map but adds nothing to FKeySize.
        FIndexFieldMap.push_back(static_cast<int16_t>(position + 1));
        if (position >= 0) FKeySize += fields.GetItem(position)->GetValueSize();
    }
    FIndexFieldCount = index->GetColumnCount();
}

// False also when the cursor's index name is not among its index definitions.
bool TOAKDataSet::IsIndexed() const {
    const TOAKCursor& cursor = CheckCursor(10326);
    const TOAKIndexDef* index =
        const_cast<TOAKCursor&>(cursor).GetIndexDefs()->GetIndexDefByName(cursor.GetIndexName());
    return index != nullptr && index->GetColumnCount() > 0;
}

void TOAKDataSet::SwitchToIndex(const AnsiString& indexName) {
    // The range goes first, since its ends are values of the old index's columns. The cursor is
    // then set to the active record, before the order changes, so that the switch starts from the
    // row the user sees.
    ResetCurrentRange();
    UpdateCursorPos();
    TOAKCursor& cursor = CheckCursor(10325);
    cursor.SetIndexName(indexName);
    // Records are read in the new order from here on.
    cursor.ResetRecordBitmap();
    FIndexFieldCount = 0;
    FKeySize = 0;
    ResolveIndexColumns();
}

bool TOAKDataSet::GetIsIndexField(const TField* field) const {
    if (FIndexFieldCount <= 0) return false;
    for (int16_t no : FIndexFieldMap)
        if (no == field->GetFieldNo()) return true;
    return false;
}

// Answers whether a range was in force. Only then are the two range buffers blanked; key values
// entered without a range being set are left as they are.
bool TOAKDataSet::ResetCurrentRange() {
    TOAKCursor& cursor = CheckCursor(10287);
    uint8_t* start = FKeyBuffers[kiCurRangeStart];
    uint8_t* end = FKeyBuffers[kiCurRangeEnd];
    const bool hadRange = cursor.HasRange();
    if (hadRange) {
        if (start != nullptr) InitKeyBuffer(start);
        if (end != nullptr) InitKeyBuffer(end);
    }
    cursor.CancelRange();
    return hadRange;
}

// ---------------------------------------------------------------------------------------------------------------
// Record buffers and bookmarks

int32_t TOAKDataSet::BookmarkOffset() const { return CheckCursor(10034).GetColumnDataEnd(); }

TRecordBuffer TOAKDataSet::AllocRecordBuffer() {
    TOAKCursor& cursor = CheckCursor(10052);
    const int32_t size = cursor.GetRecordBufferSize() + GetCalcFieldsSize();
    void* block = OAKMemoryManager().AllocBlock(size);
    std::memset(block, 0, static_cast<size_t>(size));
    return static_cast<TRecordBuffer>(block);
}

void TOAKDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
    TOAKCursor& cursor = CheckCursor(10053);
    uint8_t* record = RecordOf(buffer);
    // The caller's pointer is cleared before the release, so it does not point to a dead record
    // even when the release throws.
    buffer = nullptr;
    try {
        cursor.FreeRecordBuffer(record);
    } catch (...) {
        // During CloseCursor the failure is put aside, and only the first one; at any other time
        // it goes to the caller.
        if (!FClosing) throw;
        if (!FCloseFailure) FCloseFailure = std::current_exception();
    }
}

// The cursor's buffer ends in 7 bytes that are not column data: 6 for the record's position and 1
// for the bookmark flag, at offset 6 behind the columns. A buffer of 107 bytes therefore gives a
// record size of 100.
int TOAKDataSet::GetRecordSize() const { return CheckCursor(10055).GetRecordBufferSize() - 7; }

void TOAKDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
    if (buffer == nullptr) throw EOAKException(10034, SOAKNilPointer);
    if (data == nullptr) throw EOAKException(10035, SOAKNilPointer);
    // Copies the position alone, without the flag byte; data must have room for 6 bytes.
    std::memcpy(data, buffer + CheckCursor(10036).GetColumnDataEnd(), 6);
}

void TOAKDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
    TOAKCursor& cursor = CheckCursor(10058);
    if (buffer == nullptr) throw EOAKException(10061, SOAKNilPointer);
    // Null data leaves the stored position as it was.
    if (data != nullptr) std::memcpy(buffer + cursor.GetColumnDataEnd(), data, 6);
}

TBookmarkFlag TOAKDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
    if (buffer == nullptr) throw EOAKException(10059, SOAKNilPointer);
    const uint8_t flag = static_cast<uint8_t>(buffer[CheckCursor(10060).GetColumnDataEnd() + 6]);
    // A byte beyond the last flag value is read as bfCurrent rather than cast to a value the
    // enumeration does not have.
    return flag <= bfInserted ? static_cast<TBookmarkFlag>(flag) : bfCurrent;
}

void TOAKDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
    TOAKCursor& cursor = CheckCursor(10057);
    if (buffer == nullptr) throw EOAKException(10057, SOAKNilPointer);
    buffer[cursor.GetColumnDataEnd() + 6] = static_cast<char>(value);
}

void TOAKDataSet::InitRecord(TRecordBuffer buffer) {
    TDataSet::InitRecord(buffer);
    const int32_t end = CheckCursor(10054).GetColumnDataEnd();
    // A new row has no position yet. This is written after the base's step so that it stands at
    // the end, and the bfInserted flag makes GetRecNo answer -1 and GetCurrentRecord false for the
    // row.
    std::memset(buffer + end, 0xFF, 6);
    buffer[end + 6] = static_cast<char>(bfInserted);
}

void TOAKDataSet::InternalInitRecord(TRecordBuffer buffer) { CheckCursor(10054).InitRecord(RecordOf(buffer), true); }

void TOAKDataSet::ClearCalcFields(TRecordBuffer buffer) {
    if (buffer == nullptr) throw EOAKException(10039, SOAKNilPointer);
    CheckCursor(10040);
    if (GetCalcFieldsSize() >= 1) std::memset(buffer + FCalcFieldsOffset, 0, static_cast<size_t>(GetCalcFieldsSize()));
}

// Chooses by state the buffer that field values are read from: the key being entered, the row as
// it was before the edit, or the base's choice. In dsOldValue the answer is null when no edit has
// kept old values.
TRecordBuffer TOAKDataSet::GetActiveRecordBuffer() {
    switch (GetState()) {
        case dsSetKey: return reinterpret_cast<TRecordBuffer>(FKeyBuffer);
        case dsOldValue: return reinterpret_cast<TRecordBuffer>(FOldValues);
        case dsBrowse:
        case dsEdit:
        case dsInsert:
        case dsCalcFields:
        case dsInternalCalc:
        case dsFilter: return TDataSet::GetActiveRecordBuffer();
        default: return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Fetching and positioning

TGetResult TOAKDataSet::GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) {
    TOAKCursor& cursor = CheckCursor(10041);
    if (buffer == nullptr) throw EOAKException(10041, SOAKNilPointer);
    // The cursor's own codes for the direction: 0 the current record, 1 the next, 2 the prior one.
    const uint8_t mode = getMode == gmCurrent ? 0 : getMode == gmNext ? 1 : 2;
    for (;;) {
        // The cursor reads into its current record, so each pass makes sure that this is
        // FCursorRecord, from which the row is copied below.
        cursor.SetCurrentRecord(FCursorRecord);
        const uint8_t result = cursor.GetRecord(mode);
        if (result == nrBOF) return grBOF;
        if (result == nrEOF) return grEOF;
        if (result != nrFound) {
            if (doCheck) throw EOAKException(10026, "Cannot retreive record");
            return grError;
        }
        std::memcpy(buffer, FCursorRecord, static_cast<size_t>(cursor.GetRecordBufferSize()));
        cursor.GetPosition().Store(RecordOf(buffer) + cursor.GetColumnDataEnd());
        buffer[cursor.GetColumnDataEnd() + 6] = static_cast<char>(bfCurrent);
        if (GetCalcFieldsSize() > 0) ClearCalcFields(buffer);
        // Calculated before the filter is asked, so that a filter handler can use calculated
        // fields. Position and flag are already in the buffer by then.
        GetCalcFields(buffer);
        if (FilterRecord(buffer)) return grOK;
        // A record the handler refuses is passed over in the direction of travel.
        if (getMode == gmCurrent) return grError;
    }
}

void TOAKDataSet::InternalFirst() { CheckCursor(10044).First(); }

void TOAKDataSet::InternalLast() { CheckCursor(10045).Last(); }

// Only sets the position; no record is read, so a record deleted meanwhile shows up at the next
// GetRecord. BOF and EOF are cleared because the cursor now stands on a row, not at an end.
void TOAKDataSet::InternalGotoBookmark(const void* bookmark) {
    if (bookmark == nullptr) throw EOAKException(10037, SOAKNilPointer);
    TOAKCursor& cursor = CheckCursor(10038);
    cursor.SetPosition(TOAKRecordID::Load(static_cast<const uint8_t*>(bookmark)));
    cursor.SetBOF(false);
    cursor.SetEOF(false);
}

void TOAKDataSet::InternalSetToRecord(TRecordBuffer buffer) {
    TOAKCursor& cursor = CheckCursor(10046);
    if (buffer == nullptr) throw EOAKException(10047, SOAKNilPointer);
    // The cursor's own buffer is brought to the same row as its position. The copy is left out
    // when both are the same memory, which memcpy does not allow.
    if (FCursorRecord != nullptr && RecordOf(buffer) != FCursorRecord)
        std::memcpy(FCursorRecord, buffer, static_cast<size_t>(cursor.GetRecordBufferSize()));
    InternalGotoBookmark(buffer + cursor.GetColumnDataEnd());
}

int TOAKDataSet::GetRecordCount() const {
    if (!GetActive()) return 0;
    return static_cast<int>(CheckCursor(10056).GetRecordCount());
}

int TOAKDataSet::GetRecNo() const {
    auto* self = const_cast<TOAKDataSet*>(this);
    if (GetState() == dsInsert) return -1;
    TOAKCursor& cursor = CheckCursor(10043);
    // While calculated fields are being computed, the row in question is the one in the
    // calculation buffer, which need not be the active one.
    TRecordBuffer buffer = GetState() == dsCalcFields ? CalcBuffer() : self->ActiveBuffer();
    if (buffer == nullptr || IsEmpty() || self->GetBookmarkFlag(buffer) != bfCurrent) return -1;
    // Counting moves the cursor to the row, so its place is saved and put back, on failure too;
    // otherwise asking for the number would change where the next fetch continues.
    void* saved = cursor.SavePosition();
    int64_t recNo = -1;
    try {
        self->InternalGotoBookmark(buffer + cursor.GetColumnDataEnd());
        recNo = cursor.GetRecNo();
    } catch (...) {
        cursor.RestorePosition(saved);
        cursor.FreePosition(saved);
        throw;
    }
    cursor.RestorePosition(saved);
    cursor.FreePosition(saved);
    return static_cast<int>(recNo);
}

void TOAKDataSet::SetRecNo(int value) {
    TOAKCursor& cursor = CheckCursor(10042);
    CheckBrowseMode();
    DoBeforeScroll();
    cursor.SetRecNo(static_cast<int64_t>(value));
    // Only the cursor has moved so far; this fills the dataset's buffers again around the new row.
    Resync(TResyncMode{rmCenter});
    DoAfterScroll();
}

bool TOAKDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    if (FCursor == nullptr || IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
    // The cursor may have read ahead of the active row, so it is set back to that row and the
    // record is read again. The caller gets the record from the cursor, not unposted changes in
    // the active buffer, and no calculated fields.
    UpdateCursorPos();
    FCursor->SetCurrentRecord(FCursorRecord);
    if (FCursor->GetRecord(0) != nrFound) return false;
    std::memcpy(buffer, FCursorRecord, static_cast<size_t>(FCursor->GetRecordBufferSize()));
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Editing

TOAKDataSet::TCursorOn::TCursorOn(TOAKDataSet& dataSet, uint8_t* record, bool stay)
    : FDataSet(dataSet), FRecord(record), FStay(stay) {
    // From here the cursor works directly in the given buffer, so what a step writes to the row
    // lands in the dataset's buffer.
    FDataSet.FCursor->SetCurrentRecord(record);
}

TOAKDataSet::TCursorOn::~TCursorOn() {
    TOAKCursor* cursor = FDataSet.FCursor;
    if (cursor == nullptr || FDataSet.FCursorRecord == nullptr) return;
    // With stay, the row as the step left it is copied to the cursor's own buffer, so that the
    // buffer matches after the cursor returns to it.
    if (FStay && FRecord != nullptr && FRecord != FDataSet.FCursorRecord)
        std::memcpy(FDataSet.FCursorRecord, FRecord, static_cast<size_t>(cursor->GetRecordBufferSize()));
    cursor->SetCurrentRecord(FDataSet.FCursorRecord);
}

void TOAKDataSet::CheckCursorResult() const {
    const int32_t code = FCursor->GetLastResult();
    if (code != crOK) RaiseEngineError(code);
}

void TOAKDataSet::InternalEdit() {
    // Leaves without an error; InternalPost is where a read-only dataset is refused.
    if (FReadOnly) return;
    TOAKCursor& cursor = CheckCursor(10065);
    TRecordBuffer active = ActiveBuffer();
    if (active == nullptr) throw EOAKException(10067, SOAKNilPointer);
    FreeOldValues();
    const int32_t size = cursor.GetRecordBufferSize();
    // Allocated at the first edit and reused by later ones until the dataset closes.
    if (FOldValuesBuffer == nullptr) FOldValuesBuffer = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(size));
    FOldValues = FOldValuesBuffer;
    // Copied before EditRecord can touch the active buffer. These values serve the dsOldValue
    // state and are the old record InternalPost gives to the cursor.
    std::memcpy(FOldValues, active, static_cast<size_t>(size));
    TCursorOn on(*this, RecordOf(active), true);
    cursor.EditRecord();
    CheckCursorResult();
}

void TOAKDataSet::InternalInsert() {
    if (!FReadOnly) CheckCursor(10054).InsertRecord();
}

void TOAKDataSet::InternalCancel() {
    TOAKCursor& cursor = CheckCursor(10066);
    const bool inserting = GetState() == dsInsert;
    FreeOldValues();
    // Without stay: the row is being given up, so it is not copied to the cursor's own buffer.
    TCursorOn on(*this, RecordOf(ActiveBuffer()));
    cursor.CancelRecord(inserting);
    CheckCursorResult();
}

void TOAKDataSet::InternalPost() {
    if (!GetActive()) throw EOAKException(10029, "Dataset is not opened");
    if (GetState() != dsEdit && GetState() != dsInsert)
        throw EOAKException(10030, "Dataset is not in insert or edit mode");
    if (FReadOnly) throw EOAKException(10032, "Dataset is in read only mode");
    TOAKCursor& cursor = CheckCursor(10048);
    // The base's checks come before the cursor is touched, so when they refuse the row, nothing
    // has to be put back.
    TDataSet::InternalPost();
    const bool inserting = GetState() == dsInsert;
    uint8_t* record = RecordOf(ActiveBuffer());
    TCursorOn on(*this, record, true);
    // The cursor has the old record only during the post of an edit. If PostRecord throws, it
    // keeps the pointer until FreeOldValues takes it away.
    if (!inserting) cursor.SetOldRecord(FOldValues);
    cursor.PostRecord(inserting);
    cursor.SetOldRecord(nullptr);
    if (cursor.GetLastResult() == crOK) {
        // After a failed post the old values stay, since the dataset is still in edit state and
        // the post may be tried again.
        if (!inserting) FreeOldValues();
        // The cursor stands on the posted record, so the refresh after the post finds it.
        cursor.SetPosition(TOAKRecordID::Load(record + cursor.GetColumnDataEnd()));
        cursor.SetBOF(false);
        cursor.SetEOF(false);
    }
    CheckCursorResult();
}

void TOAKDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
    if (!GetActive()) throw EOAKException(10075, "Dataset is not opened");
    if (GetState() != dsInsert) throw EOAKException(10076, "Dataset is not in insert or edit mode");
    if (FReadOnly) throw EOAKException(10077, "Dataset is in read only mode");
    TOAKCursor& cursor = CheckCursor(10078);
    TCursorOn on(*this, RecordOf(buffer), true);
    cursor.PostRecord(true);
    // This one result gets its own message; other failures are raised from their code below.
    if (cursor.GetLastResult() == crAddFailed) DatabaseError("Error adding record", this);
    CheckCursorResult();
}

void TOAKDataSet::InternalDelete() {
    if (!GetActive()) throw EOAKException(10068, "Dataset is not opened");
    if (FReadOnly) throw EOAKException(10069, "Dataset is in read only mode");
    TOAKCursor& cursor = CheckCursor(10070);
    TRecordBuffer active = ActiveBuffer();
    if (active == nullptr) throw EOAKException(10071, SOAKNilPointer);
    TCursorOn on(*this, RecordOf(active), true);
    cursor.DeleteRecord();
    CheckCursorResult();
}

void TOAKDataSet::InternalRefresh() {
    // A handler's verdict can change without the records changing, so the records it has passed so
    // far are not relied on after a refresh.
    if (GetActive() && GetFiltered() && GetOnFilterRecord() && FCursor != nullptr) FCursor->ResetRecordBitmap();
    // A refresh shows the records as they are now, not as the cursor read them ahead.
    if (FCursor != nullptr) FCursor->DropRecordBatch();
}

// ---------------------------------------------------------------------------------------------------------------
// Provider support

int TOAKDataSet::PSExecuteStatement(const AnsiString& sql, TParams* params, TDataSet**) {
    if (!OAKStatementRunner()) DatabaseError("SQL execution not available", this);
    // The flag may already be held by PSStartTransaction. Putting it back as it was, also on
    // failure, keeps the database open until PSEndTransaction; without a transaction, the database
    // is released here unless something else holds it.
    const bool wasSet = GetDBFlag(dbfProvider);
    SetDBFlag(dbfProvider, true);
    int rows = 0;
    try {
        rows = OAKStatementRunner()(*this, sql, params);
    } catch (...) {
        SetDBFlag(dbfProvider, wasSet);
        throw;
    }
    SetDBFlag(dbfProvider, wasSet);
    return rows;
}

bool TOAKDataSet::PSInTransaction() {
    return FCursor != nullptr && FCursor->GetSession() != nullptr && FCursor->GetSession()->GetInTransaction();
}

void TOAKDataSet::PSStartTransaction() {
    // Must come first: it opens the database if nothing holds it yet, and FDatabase is null until
    // then. The flag stays set until PSEndTransaction.
    SetDBFlag(dbfProvider, true);
    FDatabase->StartTransaction();
}

void TOAKDataSet::PSEndTransaction(bool commit) {
    if (FDatabase != nullptr) {
        if (commit)
            FDatabase->Commit(true);
        else
            FDatabase->Rollback();
    }
    // Cleared after the commit or rollback, because this can close the database.
    SetDBFlag(dbfProvider, false);
}

void TOAKDataSet::PSReset() {
    TDataSet::PSReset();
    if (GetActive()) {
        Close();
        Open();
    }
}

bool TOAKDataSet::PSUpdateRecord(TUpdateKind updateKind, TDataSet* delta) {
    if (!FOnUpdateRecord) return false;
    // Starts as uaFail, so a handler that sets no action counts as not having applied the update;
    // only uaApplied answers true.
    TUpdateAction action = uaFail;
    FOnUpdateRecord(delta, updateKind, action);
    return action == uaApplied;
}

// Answers the runner that was set before, so the caller can put it back later.
TOAKStatementRunner SetOAKStatementRunner(TOAKStatementRunner runner) {
    return std::exchange(OAKStatementRunner(), std::move(runner));
}
