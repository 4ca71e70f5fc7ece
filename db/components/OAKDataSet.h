// TOAKDataSet: the common base of the engine's dataset components (the table and the query). It plugs one engine
// cursor (TOAKCursor, db/storage/OAKBase.h) into the dataset framework (platform/data/DataSet.h): the framework's
// record buffers are the cursor's record buffers, navigation, bookmarks, editing, filters, searches and BLOBs are
// carried out by the cursor, date and time values are converted between the engine's stored forms and the
// framework's native forms, and the result codes the cursor leaves after edit, post, cancel and delete become
// EOAKEngineError.
//
// Record buffer of the dataset (allocated through the cursor's sizes):
//
// | offset                          | bytes            | content                                                |
// |---------------------------------|------------------|--------------------------------------------------------|
// | 0                               | column data end  | the cursor's record: null flags, then the columns      |
// | column data end                 | 6                | bookmark: the record id (i32 page, u16 record)         |
// | column data end + 6             | 1                | bookmark flag: 0 bfCurrent 1 bfBOF 2 bfEOF 3 bfInserted|
// | record buffer size (end + 7)    | CalcFieldsSize   | calculated and lookup fields: at each field's Offset a |
// |                                 |                  | flag byte (1 = has a value), then its native form      |
//
// Bookmarks are 7 bytes (BookmarkSize) and are compared as their first 6 bytes.
//
// Database binding: while any of its 16 database flags is set, the dataset holds the database component named by
// DatabaseName in the session named by SessionName, through the process-wide binding below (the session
// component's OpenDatabase / CloseDatabase); the cursor is made from that database's connected session handle.
//
// The cursor reads into a record buffer of its own, so that it always holds the record it stands on (the index
// navigation of the engine starts from it) and no search writes into a buffer the dataset shows; the dataset's
// buffers are handed to it only for the record operations and BLOBs, and copied to and from it.
//
// Filters: the Filter text goes to the cursor (the SQL engine evaluates it); OnFilterRecord runs here, on each
// record the cursor hands back while Filtered, and a refused record is skipped in the direction of travel.
//
// Ownership: the dataset owns its cursor (unless it is the kept cursor of a projection), the old-values buffer,
// the key buffers and its definition lists; the database component is a link.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "db/components/OAKAdvancedDefs.h"
#include "db/storage/OAKBase.h"
#include "platform/data/DataSet.h"

class TOAKDataSet;
class TOAKExpression;
class TOAKStream;
class TParams;

// What a dataset needs of the database component it runs on.
class TOAKDataSetDatabase {
public:
    virtual ~TOAKDataSetDatabase() = default;
    // The connected session (TOAKLocalSession); nullptr while not connected.
    virtual TOAKBaseSession* GetHandle() const = 0;
    virtual bool GetReadOnly() const = 0;
    virtual bool GetDisableTempFiles() const = 0;
    // Whether the tables decide about temporary files themselves.
    virtual bool GetTablesChooseTempFiles() const { return false; }
    virtual void AddDataSet(TOAKDataSet* dataSet) = 0;
    virtual void RemoveDataSet(TOAKDataSet* dataSet) = 0;
    virtual bool TableExists(const AnsiString& tableName) = 0;
    virtual void StartTransaction() = 0;
    virtual void Commit(bool flush) = 0;
    virtual void Rollback() = 0;
};

// Finds or opens a database component by name in a session (creating a temporary one when none exists, counting
// the use), and releases such a use.
struct TOAKDatabaseBinding {
    std::function<TOAKDataSetDatabase*(const AnsiString& sessionName, const AnsiString& databaseName,
                                       TComponent* owner)>
        OpenDatabase;
    std::function<void(TOAKDataSetDatabase* database)> CloseDatabase;
};
// Installed by the session component; without one a dataset cannot open ("No database session").
void SetOAKDatabaseBinding(TOAKDatabaseBinding binding);
const TOAKDatabaseBinding& GetOAKDatabaseBinding();

// Runs an SQL statement for PSExecuteStatement (installed by the query component); answers the rows affected.
// Setting one answers the runner it replaces.
using TOAKStatementRunner = std::function<int(TOAKDataSet& dataSet, const AnsiString& sql, TParams* params)>;
TOAKStatementRunner SetOAKStatementRunner(TOAKStatementRunner runner);

// The engine version text every component answers.
AnsiString OAKCurrentVersion();

// Database flags.
inline constexpr int dbfOpenCursor = 0;
inline constexpr int dbfPrepared = 1;
inline constexpr int dbfExecSQL = 2;
inline constexpr int dbfTableOperation = 3;
inline constexpr int dbfFieldDefs = 4;
inline constexpr int dbfIndexDefs = 5;
inline constexpr int dbfProvider = 10;
inline constexpr int dbfConversion = 11;

class TOAKDataSet : public TDataSet {
    KELBOR_CLASS(TOAKDataSet, TDataSet)
public:
    explicit TOAKDataSet(TComponent* AOwner);
    ~TOAKDataSet() override;

    // Published after the framework's Active, AutoCalcFields, Filter, Filtered: CurrentVersion (read-only),
    // DatabaseName, SessionName, InMemory, ReadOnly, FilterOptions and the dataset events.
    static void DeclareProperties(TPropTableBuilder& table);

    AnsiString GetCurrentVersion() const { return OAKCurrentVersion(); }
    const AnsiString& GetDatabaseName() const { return FDatabaseName; }
    void SetDatabaseName(const AnsiString& value);
    const AnsiString& GetSessionName() const { return FSessionName; }
    void SetSessionName(const AnsiString& value);
    bool GetInMemory() const { return FInMemory; }
    void SetInMemory(bool value);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    void SetOnUpdateRecord(TUpdateRecordEvent e) { FOnUpdateRecord = std::move(e); }

    TOAKCursor* GetCursor() const { return FCursor; }
    // The cursor the engine reads through: the open dataset's, else the closed dataset's prepared one (nullptr
    // without either). A table read only through its cursor stays closed: no fields or record buffers of its own.
    TOAKCursor* GetEngineCursor() const { return FCursor != nullptr ? FCursor : FPreparedCursor.get(); }
    TOAKDataSetDatabase* GetDatabase() const { return FDatabase; }

    // --- framework overrides
    void SetActive(bool value) override;
    int GetRecordCount() const override;
    int GetRecNo() const override;
    void SetRecNo(int value) override;
    bool GetCanModify() const override;
    bool GetIsIndexField(const TField* field) const override;
    bool BookmarkValid(TBookmark bookmark) override;
    int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) override;
    bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options) override;
    Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields) override;
    void SetFiltered(bool value) override;
    void SetFilterText(const AnsiString& value) override;
    void SetFilterOptions(TFilterOptions value) override;
    void SetOnFilterRecord(TFilterRecordEvent value) override;
    bool GetFieldData(TField* field, void* buffer) override;
    bool GetFieldText(TField* field, AnsiString& text) override;
    void SetFieldData(TField* field, const void* buffer) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    void DataConvert(TField* field, const void* source, void* dest, bool toNative) override;

    int PSExecuteStatement(const AnsiString& sql, TParams* params, TDataSet** resultSet = nullptr) override;
    AnsiString PSGetQuoteChar() override { return "`"; }
    bool PSInTransaction() override;
    bool PSIsSQLBased() override { return true; }
    bool PSIsSQLSupported() override { return true; }
    void PSStartTransaction() override;
    void PSEndTransaction(bool commit) override;
    void PSReset() override;
    bool PSUpdateRecord(TUpdateKind updateKind, TDataSet* delta) override;

    // --- engine-facing operations
    // Field fieldIndex (0-based) of the active record; fromTableList: the index counts the table's columns.
    // Without copy a value other than a BLOB's shares the active record's bytes, valid until the dataset moves.
    void GetFieldValue(int32_t fieldIndex, TOAKVariant& value, bool fromTableList, bool copy = true);
    void SetFieldValue(const TOAKVariant& value, int32_t fieldIndex);
    void CopyFieldValue(int32_t toField, TOAKDataSet* source, int32_t fromField);
    void SetFilterExpression(TOAKExpression* expression, bool caseInsensitive, bool partialCompare);
    // The engine record of the active row (laid out as the cursor's record buffers); nullptr without one.
    uint8_t* GetActiveRecord() { return RecordOf(GetActiveRecordBuffer()); }
    // Shows only the columns fieldNames under newNames. An open dataset reopens on its cursor; a prepared one
    // (PrepareCursor) takes the projection on its cursor and shows it when it opens.
    void ApplyProjection(const TStrings& fieldNames, const TStrings& newNames);
    // Makes the closed dataset's cursor and reads its columns (GetAdvFieldDefs, the other definitions left empty)
    // without opening the dataset; the next open takes that cursor. The dataset holds its database until then.
    void PrepareCursor();
    // Frees the prepared cursor of a closed dataset and gives back the database it held (nothing without one).
    void DropPreparedCursor();
    // Whether the record being inserted or edited passes the table's constraints and unique indexes.
    bool CheckRecordConstraints();
    bool IsIndexed() const;
    void SwitchToIndex(const AnsiString& indexName);
    // The cursor's BLOB stream for the field of the active record (TOAKBLOBStream's open); nullptr when the
    // cursor cannot give one.
    TOAKStream* OpenBlob(TField* field, TBlobStreamMode mode);
    void CloseBlob(TField* field);

    // --- new virtual operations
    virtual void Disconnect() { Close(); }
    virtual void SetDBFlag(int flag, bool value);
    bool GetDBFlag(int flag) const { return (FDBFlags >> flag) & 1u; }

    TOAKFieldDefs& GetOAKFieldDefs() { return FOAKFieldDefs; }
    TOAKIndexDefs& GetOAKIndexDefs() { return FOAKIndexDefs; }
    TOAKConstraintDefs& GetOAKConstraintDefs() { return FConstraintDefs; }
    TOAKAdvFieldDefs& GetAdvFieldDefs() {
        TakeSavedDefinitions();
        return FAdvFieldDefs;
    }
    TOAKAdvIndexDefs& GetAdvIndexDefs() {
        TakeSavedDefinitions();
        return FAdvIndexDefs;
    }
    TOAKAdvFieldDefs& GetSavedAdvFieldDefs() {
        TakeSavedDefinitions();
        return FSavedAdvFieldDefs;
    }
    TOAKAdvIndexDefs& GetSavedAdvIndexDefs() {
        TakeSavedDefinitions();
        return FSavedAdvIndexDefs;
    }
    TIndexDefs* GetFrameworkIndexDefs() const { return FIndexDefs.get(); }

protected:
    // The saved copies of the advanced definitions are the current ones as they stand now: the copy is taken when
    // either is first asked for or about to change, not at every opening.
    void SaveAdvFieldDefsLater() { FSaveAdvFieldDefs = true; }
    void SaveAdvIndexDefsLater() { FSaveAdvIndexDefs = true; }
    // Takes the copies that are still to be taken.
    void TakeSavedDefinitions() {
        if (FSaveAdvFieldDefs || FSaveAdvIndexDefs) TakeSavedCopies();
    }
    virtual TOAKCursor* CreateHandle() { return nullptr; }
    virtual void DestroyHandle();
    virtual void AfterHandleOpen() {}
    // A projection taken by the prepared cursor has cleared the advanced index definitions (and the engine's).
    virtual void PreparedIndexDefsCleared() {}
    // Whether a close keeps the field definitions and default fields for the next open on the same cursor (taken
    // back only while the cursor's definitions are unchanged). The base keeps none.
    virtual bool KeepsDefinitions() const { return false; }

    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    int GetRecordSize() const override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InternalFirst() override;
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void GetBookmarkData(TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    bool IsCursorOpen() const override { return FCursor != nullptr; }
    void InternalEdit() override;
    void InternalInsert() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    void InternalRefresh() override;
    bool FindRecord(bool restart, bool goForward) override;
    void ClearCalcFields(TRecordBuffer buffer) override;
    void InitRecord(TRecordBuffer buffer) override;
    bool GetCurrentRecord(TRecordBuffer buffer) override;
    void OpenCursor(bool infoQuery) override;
    void CloseCursor() override;
    TRecordBuffer GetActiveRecordBuffer() override;

    // Reads the cursor's definitions into the engine, framework and advanced field definitions.
    void ReadFieldDefsFrom(TOAKCursor& cursor);
    void TakeSavedCopies();
    // Looks up the current index's columns (10325 "Cannot find index %s").
    void ResolveIndexColumns();
    // Re-initialises the current range; answers whether a range was in effect.
    bool ResetCurrentRange();
    void InitKeyBuffer(uint8_t* buffer) const;
    uint8_t* RecordOf(TRecordBuffer buffer) const { return reinterpret_cast<uint8_t*>(buffer); }
    // Raises the engine error for a non-zero result code left by the cursor.
    void CheckCursorResult() const;
    // 'code' "Nil pointer occured" when there is no cursor.
    TOAKCursor& CheckCursor(int32_t code) const;
    void ApplyFilter();
    void RemoveFilter();
    int32_t BookmarkOffset() const;

    // Key buffers (used by the table component): lookup key, range start, range end, current range start,
    // current range end, saved key. Each is made on its first use while the cursor is open, initialised by
    // InitKeyBuffer, and freed when the cursor closes.
    enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave, kiCount };
    uint8_t* KeyBuffer(TKeyIndex key) const;
    mutable uint8_t* FKeyBuffers[kiCount] = {};
    uint8_t* FKeyBuffer = nullptr;
    int32_t FIndexFieldCount = 0;
    std::vector<int16_t> FIndexFieldMap;
    int32_t FKeySize = 0;
    TOAKCursor* FKeptCursor = nullptr;
    // Owned: the cursor made by PrepareCursor, until the dataset opens on it.
    std::unique_ptr<TOAKCursor> FPreparedCursor;
    // While the cursor closes: failures of freeing record buffers wait until everything is freed.
    bool FClosing = false;
    std::exception_ptr FCloseFailure;
    bool FCursorInUse = false;

    // Points the cursor at a record of the dataset for the scope, then back at its own record; with `stay` the
    // cursor's record takes that record's bytes (the cursor stands on it afterwards).
    class TCursorOn {
    public:
        TCursorOn(TOAKDataSet& dataSet, uint8_t* record, bool stay = false);
        ~TCursorOn();
        TCursorOn(const TCursorOn&) = delete;
        TCursorOn& operator=(const TCursorOn&) = delete;

    private:
        TOAKDataSet& FDataSet;
        uint8_t* FRecord;
        bool FStay;
    };
    uint8_t* FCursorRecord = nullptr;

private:
    // Whether the field definitions are still those of the cursor (read from it at its definitions version and
    // its table's layout stamp) and can be taken without reading them again.
    bool DefinitionsHold() const;
    // Forgets the definitions read last and destroys the fields kept aside.
    void ForgetDefinitions();

    uint64_t FDefinitionsVersion = 0;
    uint64_t FDefinitionsLayout = 0;
    void SetFilterData(const AnsiString& text, TFilterOptions options);
    bool LocateRecord(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);
    // Ends the old values of an edit; the buffer that held them is kept for the next edit until the close.
    void FreeOldValues();
    void ReleaseOldValuesBuffer();
    void FreeKeyBuffers();
    int32_t EngineFieldNo(const TField* field) const;

    TOAKCursor* FCursor = nullptr;
    AnsiString FSessionName;
    uint16_t FDBFlags = 0;
    TOAKDataSetDatabase* FDatabase = nullptr;
    AnsiString FDatabaseName;
    bool FInMemory = false;
    bool FReadOnly = false;
    // The record as it was when the edit began (in FOldValuesBuffer); nullptr while not editing.
    uint8_t* FOldValues = nullptr;
    uint8_t* FOldValuesBuffer = nullptr;
    TOAKConstraintDefs FConstraintDefs;
    TUpdateRecordEvent FOnUpdateRecord;
    std::unique_ptr<TIndexDefs> FIndexDefs;
    TOAKFieldDefs FOAKFieldDefs;
    TOAKIndexDefs FOAKIndexDefs;
    TOAKAdvIndexDefs FAdvIndexDefs;
    TOAKAdvFieldDefs FAdvFieldDefs;
    TOAKAdvIndexDefs FSavedAdvIndexDefs;
    TOAKAdvFieldDefs FSavedAdvFieldDefs;
    bool FSaveAdvFieldDefs = false;
    bool FSaveAdvIndexDefs = false;
    bool FBlobRefreshGuard = false;
    int32_t FCalcFieldsOffset = 0;
};

// Whether datasets are being designed (set by the first dataset made with an owner being designed).
bool OAKDesignMode();
