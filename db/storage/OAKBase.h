// The engine's two shared contracts: the abstract cursor TOAKCursor, through which the dataset components and the
// SQL engine reach a table, and the abstract session TOAKBaseSession, one connection to one database. Their only
// implementations are the local cursor and the local session; this unit holds what lives in the bases.
//
// Record buffer of a cursor (all sizes from the table's column definitions, OAKDefinitions.h):
//
// | offset                       | bytes                 | content                                          |
// |------------------------------|-----------------------|--------------------------------------------------|
// | 0                            | ceil(columns / 8)     | null flags: bit i of byte i div 8, 1 = null      |
// | first column offset          | sum of value sizes    | the column values at their buffer offsets        |
// | column data end              | 6                     | record id: i32 page number, u16 record number    |
// | column data end + 6          | 1                     | state byte                                       |
//
// The record buffer size and the comparison size are the column data end + 7; the dataset buffer size is the
// column data end + 6.
//
// Saved position (SavePosition): an 8-byte engine-memory block: u8 BOF, u8 EOF, then the 6-byte record id.
//
// The record bitmap and the index position cache that a cursor owns belong to the table-data and B-tree layers;
// the implementing cursor creates, resets and frees them (ResetRecordBitmap is its hook).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/OAKExprOperators.h"
#include "db/storage/OAKDefinitions.h"
#include "platform/os/SysTypes.h"

class TOAKExpression;
class TOAKRecordBatch;
class TOAKRecordBitmap;
struct TOAKSearchPlan;
struct TOAKIndexPositionCache;
class TOAKStream;
class TOAKBaseSession;
class TStrings;
class Variant;

// A record in a record manager: page number and record number within the page (6 bytes when stored).
struct TOAKRecordID {
    int32_t PageNo = -1;
    uint16_t RecordNo = 0;

    bool operator==(const TOAKRecordID&) const = default;
    void Store(uint8_t* bytes) const;
    static TOAKRecordID Load(const uint8_t* bytes);
};

// Results of GetRecord and the other navigations.
inline constexpr uint8_t nrFound = 0;
inline constexpr uint8_t nrBOF = 1;
inline constexpr uint8_t nrEOF = 2;
inline constexpr uint8_t nrNotFound = 3;

// Result codes that record operations leave in the cursor instead of raising.
inline constexpr int32_t crOK = 0;
inline constexpr int32_t crAddFailed = -1;
inline constexpr int32_t crUpdateFailed = -2;
inline constexpr int32_t crDeleteFailed = -3;
inline constexpr int32_t crUpdateModified = -4;
inline constexpr int32_t crDeleteModified = -5;
inline constexpr int32_t crUpdateDeleted = -6;
inline constexpr int32_t crDeleteDeleted = -7;
inline constexpr int32_t crFailedWithText = -8;
inline constexpr int32_t crUpdateTemporary = -9;
inline constexpr int32_t crDeleteTemporary = -10;
inline constexpr int32_t crCancelTemporary = -11;
inline constexpr int32_t crRecordLocked = -12;
inline constexpr int32_t crTableLocked = -13;

class TOAKCursor {
public:
    TOAKCursor();
    virtual ~TOAKCursor();
    TOAKCursor(const TOAKCursor&) = delete;
    TOAKCursor& operator=(const TOAKCursor&) = delete;

    virtual void CreateTable(TOAKFieldDefs* fieldDefs, TOAKIndexDefs* indexDefs,
                             TOAKConstraintDefs* constraintDefs) = 0;
    virtual void DeleteTable() = 0;
    virtual void EmptyTable() = 0;
    virtual void RenameTable(const AnsiString& newName) = 0;
    // Refreshes the column, visible column and constraint definitions and the buffer sizes.
    virtual void ReadTableDefs() = 0;
    virtual void OpenTable(TOAKFieldDefs* fieldDefs, TOAKIndexDefs* indexDefs, TOAKConstraintDefs* constraintDefs) = 0;
    virtual void CloseTable() = 0;
    virtual void LockTableData() = 0;
    virtual void UnlockTableData() = 0;
    virtual bool LockTable(uint8_t lockType, int32_t attempts, bool flag, int32_t delayMs) = 0;
    virtual bool UnlockTable(uint8_t lockType, bool flag) = 0;
    // 30345 "Field '%s' not found"; 30346 "Cannot rename field '%s'. Field '%s' already exists".
    virtual void RenameField(const AnsiString& oldName, const AnsiString& newName);
    virtual TOAKIndexDefs* GetIndexDefs();
    virtual void AddIndex(TOAKIndexDef* indexDef) = 0;
    virtual void DeleteIndex(const AnsiString& indexName) = 0;
    virtual void DeleteAllIndexes() = 0;
    // Finds an index on the fields, creating a temporary one when none serves.
    virtual void GetIndexNameForFields(const TStrings& names, const TStrings& descending,
                                       const TStrings& caseInsensitive, AnsiString& indexName, bool& created) = 0;
    virtual bool IndexExistsForFields(const TStrings& names, const TStrings& descending,
                                      const TStrings& caseInsensitive) = 0;
    virtual void CopyField(const uint8_t* sourceRecord, int32_t sourceField, uint8_t* targetRecord,
                           int32_t targetField) = 0;
    virtual void InitRecord(uint8_t* buffer, bool applyDefaults) = 0;
    // Frees the buffer (an engine-memory block) and clears the pointer.
    virtual void FreeRecordBuffer(uint8_t*& buffer);
    virtual int64_t GetRecordCount() = 0;
    // mode 0 rereads the current record; the result is nrFound, nrBOF, nrEOF or nrNotFound.
    virtual uint8_t GetRecord(uint8_t mode) = 0;
    virtual void SetRecNo(int64_t recNo) = 0;
    virtual int64_t GetRecNo() = 0;
    virtual void First() = 0;
    virtual void Last() = 0;
    virtual void InsertRecord() = 0;
    // The record operations below leave a result code (GetLastResult) instead of raising on lock conflicts and on
    // changes made by other processes.
    virtual void EditRecord() = 0;
    virtual void CancelRecord(bool inserting) = 0;
    virtual void PostRecord(bool inserting) = 0;
    // Posts the record just read and edited as PostRecord(false) does, for a caller that reads, edits and posts
    // it at once under its own hold on the table: the stored record is not read again to compare. former is the
    // record as it was read (a buffer of the caller's, laid out as the current record), which the constraint
    // check of the update takes as the old record: a unique key that stays is no duplicate of itself.
    virtual void PostEditedRecord(uint8_t* former);
    virtual void DeleteRecord() = 0;
    // Deletes the record at the position, for a caller that holds no copy of it to compare: the stored record is
    // read into the current record buffer and deleted from there, and the cursor stays on its id rather than
    // finding its neighbours (the caller positions the cursor before each step).
    virtual void DeleteRecordAt(const TOAKRecordID& id);
    // Deletes every record of the table at once for a cursor that sees them all, and answers how many; false, with
    // nothing done, where they are to be deleted one by one (DeleteRecordAt).
    virtual bool DeleteAllRecords(int64_t& /*deleted*/) { return false; }
    virtual void SetIndex(const TStrings& names, const TStrings& descending, const TStrings& caseInsensitive) = 0;
    virtual void SetFilter(const AnsiString& text, bool caseInsensitive, bool partialCompare) = 0;
    virtual void CancelFilter() = 0;
    virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, bool caseInsensitive,
                        bool partialKey) = 0;
    virtual bool FindKey(uint8_t comparisonOperator) = 0;
    virtual bool LocateByField(const AnsiString& fieldName, TOAKExprOperator comparisonOperator,
                               const TOAKVariant& value) = 0;
    // openMode 1 read only, 0 and 2 writable; nullptr when the table lock or the record cannot be had.
    virtual TOAKStream* OpenBlob(bool inserting, bool editing, bool browsing, uint8_t openMode, int32_t fieldNo) = 0;
    virtual void CloseBlob(int32_t fieldNo) = 0;
    virtual void CloseBlobs(bool onlyWritable) = 0;
    // The bytes of a BLOB column (a table column number, shown or not) in a record buffer of the cursor's table:
    // its current record or one that a scan of the table holds. Empty for a null column.
    virtual void ReadRecordBlob(const uint8_t* record, int32_t recordColumn, AnsiString& bytes) = 0;
    virtual int64_t GetLastAutoincValue(int32_t fieldNo) = 0;
    // The table's autoincrement counters, one per column, and the giving back of numbers a change that failed
    // part-way took (TOAKTableData::GiveBackAutoincCounters); a cursor without a table of its own has none.
    virtual void GetAutoincCounters(std::vector<int64_t>& counters) { counters.clear(); }
    virtual void GiveBackAutoincCounters(const std::vector<int64_t>& /*before*/, const std::vector<int64_t>& /*left*/) {}
    // Outside a transaction, a batch keeps the cursor's record changes to be committed together when applied. A batch
    // is never given up by its user: a statement that fails part-way keeps what it left, as a commit per row would,
    // and an apply that fails gives its changes up itself.
    virtual void BeginBatchUpdate() = 0;
    virtual void ApplyBatchUpdate() = 0;
    virtual bool CheckConstraints(bool flag) = 0;

    // The current record's column as a value that shares the record buffer's bytes. wholeRecord: fieldNo counts
    // the table's columns (20191 when out of range), else the visible columns (10317).
    void GetFieldValue(TOAKVariant& value, int32_t fieldNo, bool wholeRecord) const;
    // Writes a value (cast to the column's type) into a record buffer; a null value sets the null bit. 20192 /
    // 20193 when out of range.
    void SetFieldValue(const TOAKVariant& value, int32_t fieldNo, uint8_t* buffer, bool wholeRecord) const;
    // Zero-fills the bytes after each string's terminator (and the whole of a null string), so that equal strings
    // compare equal byte for byte.
    void ClearStringFieldTails(uint8_t* buffer) const;
    uint8_t* AllocRecordBuffer() const;
    uint8_t* AllocDataSetBuffer() const;
    void InitRecordBuffer(uint8_t* buffer);
    void* SavePosition() const;
    void RestorePosition(const void* position);
    void FreePosition(void*& position) const;
    // Invalidates the record bitmap so that the next navigation rebuilds it; the implementing cursor owns it.
    virtual void ResetRecordBitmap() {}
    // The record bitmap of a cursor that keeps one (a TOAKRecordBitmapOwner), else nullptr.
    virtual TOAKRecordBitmap* GetRecordBitmap() { return nullptr; }
    void SetRange(uint8_t* startKey, uint8_t* endKey, bool startExclusive, bool endExclusive,
                  int32_t startKeyFieldCount, int32_t endKeyFieldCount);
    void CancelRange();
    // Stores an expression built elsewhere (not owned) and binds it to this cursor.
    void SetFilterExpression(TOAKExpression* expression, bool caseInsensitive, bool partialCompare);
    // Rebuilds the visible columns from the named table columns (10321 lists of different lengths, 10322 no
    // names, 10323 "Cannot find field %s"); a non-empty new name renames the visible column, made unique with
    // "_1", "_2" ... The caller sets the projection flag.
    void SetProjection(const TStrings& names, const TStrings& newNames);

    // The table columns the cursor's reader takes from its records, when it has named them (empty: whole records).
    // A step along an index whose key holds them all whole then fills the record from the key, every other column
    // null. Any change of the visible columns forgets them.
    const std::vector<int32_t>& GetReadColumns() const { return FReadColumns; }
    // Names the visible columns as the only ones the reader takes: for a reader that cannot change the records.
    // Records read ahead before still serve: they hold every column (none were named) or these same ones, as a
    // change of the visible columns forgets the records read ahead with the columns.
    void ReadVisibleColumnsOnly();
    // While set, a temporary index made for the cursor carries the columns it shows in its keys: for a sort whose
    // rows are read along all of it.
    bool GetSortCarriesShown() const { return FSortCarriesShown; }
    // Whether a delete places the cursor between the deleted record's neighbours; cleared for DeleteRecordAt.
    bool GetPlaceAfterDelete() const { return FPlaceAfterDelete; }
    void SetSortCarriesShown(bool value) { FSortCarriesShown = value; }

    bool HasIndex() const { return FCurrentIndexID != -1; }
    bool HasFilter() const { return FFilterExpression != nullptr || FExternalFilterExpression != nullptr; }
    bool HasRange() const { return FRangeStartKey != nullptr || FRangeEndKey != nullptr; }
    bool HasKey() const { return FIndexKeyFieldCount > 0; }
    // The range the cursor is limited to (key buffers owned by the dataset; null = open end).
    const uint8_t* GetRangeStartKey() const { return FRangeStartKey; }
    const uint8_t* GetRangeEndKey() const { return FRangeEndKey; }
    bool GetRangeStartExclusive() const { return FRangeStartExclusive; }
    bool GetRangeEndExclusive() const { return FRangeEndExclusive; }
    int32_t GetRangeStartKeyFieldCount() const { return FRangeStartKeyFieldCount; }
    int32_t GetRangeEndKeyFieldCount() const { return FRangeEndKeyFieldCount; }
    int32_t GetIndexKeyFieldCount() const { return FIndexKeyFieldCount; }
    // The key columns a key search compares (a dataset's partial key).
    void SetIndexKeyFieldCount(int32_t value) { FIndexKeyFieldCount = value; }
    bool IsRestricted() const { return HasFilter() || HasRange() || HasKey(); }

    const AnsiString& GetTableName() const { return FTableName; }
    void SetTableName(const AnsiString& value) { FTableName = value; }
    const AnsiString& GetIndexName() const { return FIndexName; }
    // Stores the name and looks its object id up in the index definitions (-1 when absent or empty).
    void SetIndexName(const AnsiString& value);
    int32_t GetCurrentIndexID() const { return FCurrentIndexID; }
    bool GetProjection() const { return FProjection; }
    void SetProjectionFlag(bool value) {
        FProjection = value;
        DefinitionsChanged();
    }
    // Identifies what ReadTableDefs reads as far as the cursor decides it (its projection, a renamed column, its
    // table opened or closed): distinct over every cursor of the process, made anew at each such change. Together
    // with the table's own stamp it tells a reader that the definitions it read last are still the cursor's.
    uint64_t GetDefinitionsVersion() const { return FDefinitionsVersion; }
    // The stamp of the open table's column definitions, changed when they change; 0 when unknown.
    virtual uint64_t GetTableLayoutStamp() const { return 0; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool GetExclusive() const { return FExclusive; }
    void SetExclusive(bool value) { FExclusive = value; }
    bool GetInMemory() const { return FInMemory; }
    void SetInMemory(bool value) { FInMemory = value; }
    bool GetTemporary() const { return FTemporary; }
    void SetTemporary(bool value) { FTemporary = value; }
    bool GetDesign() const { return FDesign; }
    void SetDesign(bool value) { FDesign = value; }
    bool GetBatchUpdate() const { return FBatchUpdate; }
    bool GetNoTemporaryFiles() const { return FNoTemporaryFiles; }
    void SetNoTemporaryFiles(bool value) { FNoTemporaryFiles = value; }
    uint8_t GetConversionOpenOption() const { return FConversionOpenOption; }
    void SetConversionOpenOption(uint8_t value) { FConversionOpenOption = value; }
    TOAKBaseSession* GetSession() const { return FSession; }
    void SetSession(TOAKBaseSession* value) { FSession = value; }
    bool GetOpen() const { return FOpen; }
    int32_t GetLastResult() const { return FLastResult; }
    void SetLastResult(int32_t value) { FLastResult = value; }
    uint8_t* GetCurrentRecord() const { return FCurrentRecord; }
    void SetCurrentRecord(uint8_t* value) { FCurrentRecord = value; }
    uint8_t* GetOldRecord() const { return FOldRecord; }
    void SetOldRecord(uint8_t* value) { FOldRecord = value; }
    uint8_t* GetKeyBuffer() const { return FKeyBuffer; }
    void SetKeyBuffer(uint8_t* value) { FKeyBuffer = value; }
    TOAKFieldDefs& GetFieldDefs() { return FFieldDefs; }
    TOAKFieldDefs& GetVisibleFieldDefs() { return FVisibleFieldDefs; }
    TOAKConstraintDefs& GetConstraintDefs() { return FConstraintDefs; }
    int32_t GetRecordBufferSize() const { return FRecordBufferSize; }
    int32_t GetComparisonSize() const { return FComparisonSize; }
    int32_t GetDataSetBufferSize() const { return FDataSetBufferSize; }
    int32_t GetFirstColumnOffset() const { return FFirstColumnOffset; }
    int32_t GetColumnDataEnd() const { return FColumnDataEnd; }
    const TOAKRecordID& GetPosition() const { return FPosition; }
    void SetPosition(const TOAKRecordID& value) { FPosition = value; }
    bool GetBOF() const { return FBOF; }
    void SetBOF(bool value) { FBOF = value; }
    bool GetEOF() const { return FEOF; }
    void SetEOF(bool value) { FEOF = value; }
    TOAKExpression* GetFilterExpression() const { return FFilterExpression.get(); }
    TOAKExpression* GetExternalFilterExpression() const { return FExternalFilterExpression; }
    // The search the table data planned for this cursor's own restrictions, kept for the next step (owned).
    TOAKSearchPlan* GetSearchPlan() const { return FSearchPlan.get(); }
    void SetSearchPlan(std::unique_ptr<TOAKSearchPlan> plan);
    void DropSearchPlan();
    // Where the cursor's record was last found in an index, so that the next step there needs no search.
    TOAKIndexPositionCache& GetIndexPositionCache();
    // The records the table data read ahead for this cursor's next steps (OAKRecordBatch.h): nullptr until the
    // first is made, then owned.
    TOAKRecordBatch* GetRecordBatch() const { return FRecordBatch.get(); }
    TOAKRecordBatch& RecordBatch();
    void DropRecordBatch();

protected:
    // Lends the cursor an old record (SetOldRecord) for its life: the one before comes back on every path.
    class TOldRecordScope {
    public:
        TOldRecordScope(TOAKCursor& cursor, uint8_t* old) : FCursor(cursor), FSaved(cursor.FOldRecord) {
            cursor.FOldRecord = old;
        }
        ~TOldRecordScope() { FCursor.FOldRecord = FSaved; }
        TOldRecordScope(const TOldRecordScope&) = delete;
        TOldRecordScope& operator=(const TOldRecordScope&) = delete;

    private:
        TOAKCursor& FCursor;
        uint8_t* FSaved;
    };
    // Brings FIndexDefs up to date before an index is looked up in them by name: a cursor may copy its table's
    // index definitions only when they are needed.
    virtual void UpdateIndexDefsCopy() {}
    // Gives the cursor a new definitions version.
    void DefinitionsChanged();
    // Recomputes the buffer sizes from the table's column definitions.
    void UpdateBufferSizes();
    // The table column behind a field number (see GetFieldValue); nullptr when out of range.
    const TOAKFieldDef* ColumnOf(int32_t fieldNo, bool wholeRecord, int32_t& recordColumnNo) const;
    // Takes over a filter expression the cursor made (freeing the previous one), or frees it with nullptr.
    void SetOwnedFilterExpression(std::unique_ptr<TOAKExpression> expression);

    bool FProjection = false;
    uint64_t FDefinitionsVersion;
    // The definitions stamp of the table's columns that FFieldDefs was copied from (0: none), and whether
    // FVisibleFieldDefs is still the plain copy of FFieldDefs made with it: ReadTableDefs copies only what changed.
    uint64_t FFieldsReadStamp = 0;
    bool FVisibleFromFields = false;
    AnsiString FTableName;
    AnsiString FIndexName;
    int32_t FCurrentIndexID = -1;
    bool FReadOnly = false;
    bool FExclusive = false;
    bool FInMemory = false;
    bool FTemporary = false;
    TOAKBaseSession* FSession = nullptr;
    bool FOpen = false;
    uint8_t* FCurrentRecord = nullptr;
    uint8_t* FOldRecord = nullptr;
    TOAKConstraintDefs FConstraintDefs;
    TOAKFieldDefs FFieldDefs;
    TOAKFieldDefs FVisibleFieldDefs;
    TOAKIndexDefs FIndexDefs;
    std::vector<TOAKStream*> FBlobStreams;
    bool FBatchUpdate = false;
    bool FNoTemporaryFiles = false;
    uint8_t FConversionOpenOption = 0;
    int32_t FLastResult = crOK;
    bool FDesign = false;
    int32_t FRecordBufferSize = 0;
    int32_t FComparisonSize = 0;
    int32_t FDataSetBufferSize = 0;
    int32_t FKeyFieldCount = 0;
    int32_t FFirstColumnOffset = 0;
    int32_t FColumnDataEnd = 0;
    std::unique_ptr<TOAKExpression> FFilterExpression;
    TOAKExpression* FExternalFilterExpression = nullptr;
    std::unique_ptr<TOAKSearchPlan> FSearchPlan;
    std::unique_ptr<TOAKIndexPositionCache> FIndexPositionCache;
    std::unique_ptr<TOAKRecordBatch> FRecordBatch;
    bool FFilterCaseInsensitive = false;
    bool FFilterPartialCompare = false;
    uint8_t* FKeyBuffer = nullptr;
    uint8_t* FRangeStartKey = nullptr;
    uint8_t* FRangeEndKey = nullptr;
    bool FRangeStartExclusive = false;
    bool FRangeEndExclusive = false;
    int32_t FRangeStartKeyFieldCount = 0;
    int32_t FRangeEndKeyFieldCount = 0;
    int32_t FIndexKeyFieldCount = 0;
    TOAKRecordID FPosition;
    bool FBOF = false;
    bool FEOF = false;
    std::vector<int32_t> FReadColumns;
    bool FSortCarriesShown = false;
    bool FPlaceAfterDelete = true;
};

// An object a session keeps by id and name.
class TOAKSessionNamedObject {
public:
    virtual ~TOAKSessionNamedObject() = default;
    int32_t GetObjectID() const { return FObjectID; }
    void SetObjectID(int32_t value) { FObjectID = value; }
    const AnsiString& GetName() const { return FName; }
    // Names are cut to 255 characters.
    void SetName(const AnsiString& value) { FName = value.substr(0, 255); }

private:
    int32_t FObjectID = -1;
    AnsiString FName;
};

// The last autoincrement value this session produced for the column with the object's id.
class TOAKSessionNamedObjectSequenceValue : public TOAKSessionNamedObject {
public:
    int64_t GetValue() const { return FValue; }
    void SetValue(int64_t value) { FValue = value; }

private:
    int64_t FValue = 0;
};

class TOAKSessionComponentManager {};

class TOAKBaseSession {
public:
    TOAKBaseSession() = default;
    virtual ~TOAKBaseSession() = default;
    TOAKBaseSession(const TOAKBaseSession&) = delete;
    TOAKBaseSession& operator=(const TOAKBaseSession&) = delete;

    virtual bool IsConnected() = 0;
    virtual void SetConnected(bool value) = 0;
    virtual uint8_t GetSettingsByte() = 0;
    virtual void SetSettingsByte(uint8_t value) = 0;
    virtual void CreateDatabase() = 0;
    virtual void GetTableList(TStrings& list) = 0;
    virtual bool TableExists(const AnsiString& tableName) = 0;
    // Replaces an object with the same object id (for id -1: the same name) and appends the new one; the
    // session owns its named objects.
    virtual void AddNamedObject(std::unique_ptr<TOAKSessionNamedObject> object);
    // Case-insensitive (locale upper-casing); nullptr when absent.
    virtual TOAKSessionNamedObject* FindNamedObjectByName(const AnsiString& name);
    virtual TOAKSessionNamedObject* FindNamedObjectByID(int32_t objectID);
    virtual void StartTransaction() = 0;
    virtual void Commit(bool flush) = 0;
    virtual void Rollback() = 0;
    virtual void FlushBuffers() = 0;

    const AnsiString& GetDatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const AnsiString& value) { FDatabaseName = value; }
    const AnsiString& GetDatabaseFileName() const { return FDatabaseFileName; }
    void SetDatabaseFileName(const AnsiString& value) { FDatabaseFileName = value; }
    int32_t GetSessionID() const { return FSessionID; }
    void SetSessionID(int32_t value) { FSessionID = value; }
    bool GetInTransaction() const { return FInTransaction; }
    void SetInTransaction(bool value) { FInTransaction = value; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    bool GetExclusive() const { return FExclusive; }
    void SetExclusive(bool value) { FExclusive = value; }
    int32_t GetMaxConnections() const { return FMaxConnections; }
    void SetMaxConnections(int32_t value) { FMaxConnections = value; }
    bool GetMultiUser() const { return FMultiUser; }
    void SetMultiUser(bool value) { FMultiUser = value; }
    int32_t GetNamedObjectCount() const { return static_cast<int32_t>(FNamedObjects.size()); }

private:
    AnsiString FDatabaseName;
    AnsiString FDatabaseFileName;
    int32_t FSessionID = -1;
    bool FInTransaction = false;
    bool FReadOnly = false;
    bool FExclusive = false;
    std::vector<std::unique_ptr<TOAKSessionNamedObject>> FNamedObjects;
    int32_t FMaxConnections = 0;
    bool FMultiUser = false;
};
