// TDataSet: the framework's dataset. It keeps a ring of record buffers around the current
// record, moves through the records of its source, edits them in place, tells its data sources
// (and so every data link) of each change, and runs the Before/After events.
//
// A descendant plugs in its source by overriding the protected protocol: record buffers
// (AllocRecordBuffer, FreeRecordBuffer, GetRecordSize, InternalInitRecord), fetching
// (GetRecord with gmCurrent/gmNext/gmPrior), positioning (InternalFirst, InternalLast,
// InternalSetToRecord, InternalGotoBookmark), bookmarks kept inside each buffer
// (GetBookmarkData/SetBookmarkData, GetBookmarkFlag/SetBookmarkFlag, BookmarkValid,
// CompareBookmarks), editing (InternalEdit, InternalInsert, InternalPost, InternalCancel,
// InternalDelete, InternalAddRecord), field data (GetFieldData, SetFieldData, CreateBlobStream)
// and opening (InternalOpen, InternalClose, InternalInitFieldDefs, IsCursorOpen).
//
// Field data: GetFieldData answers whether the field has a value in the buffer that
// GetActiveRecordBuffer gives for the present state and copies the native form (Fields.h) out;
// SetFieldData checks the state (IsWriteMode), runs Field->Validate, stores the value and, unless
// the state is dsCalcFields, dsFilter or dsNewValue, sends deFieldChange, which marks the record
// modified, recalculates calculated fields and runs the field's OnChange. GetRecord fills a
// buffer's calculated fields (ClearCalcFields, GetCalcFields) and passes each candidate through
// FilterRecord while Filtered.
//
// A descendant closes the dataset in its own destructor: by the time the base destructor runs,
// the protocol that frees buffers is gone.
//
// The buffer ring: FBuffers holds FBufferCount buffers for the records shown plus one spare at
// index FBufferCount; FRecordCount of them hold records, FActiveRecord is the current one and
// FCurrentRecord the one the source's cursor stands on (-1 when unknown). A descendant reads a
// field from the buffer GetActiveRecordBuffer answers for the state.
#pragma once

#include <memory>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Component.h"
#include "platform/rtl/Variant.h"

class TDataSource;
class TParams;
class TStream;

class TDataSet : public TComponent {
    KELBOR_CLASS(TDataSet, TComponent)
public:
    explicit TDataSet(TComponent* AOwner);
    ~TDataSet() override;

    // Published: Active, AutoCalcFields, Filter, Filtered.
    static void DeclareProperties(TPropTableBuilder& table);

    // --- opening and closing
    bool GetActive() const { return FState != dsInactive && FState != dsOpening; }
    virtual void SetActive(bool value);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState GetState() const { return FState; }
    void Loaded() override;
    // Raises "Cannot perform this operation on a closed dataset" / "... on an open dataset".
    void CheckActive() const;
    void CheckInactive() const;

    // --- navigation
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves up to `distance` records; answers how far it moved (negative backwards).
    int MoveBy(int distance);
    bool GetBof() const { return FBOF; }
    bool GetEof() const { return FEOF; }
    bool IsEmpty() const { return FActiveRecord >= FRecordCount; }
    // -1 when the source cannot tell.
    virtual int GetRecordCount() const { return -1; }
    virtual int GetRecNo() const { return -1; }
    virtual void SetRecNo(int value) { (void)value; }
    void Refresh();
    // Re-reads the buffers around the cursor's record (rmExact: that record must still exist;
    // rmCenter: it goes to the middle of the buffers).
    virtual void Resync(TResyncMode mode);
    // The cursor no longer stands on the buffer the dataset thinks it does.
    void CursorPosChanged() { FCurrentRecord = -1; }
    // Puts the cursor on the active record.
    void UpdateCursorPos();
    // Ends an edit (posting when modified, else cancelling) and checks the dataset is open.
    void CheckBrowseMode();

    // --- editing
    void Edit();
    void Insert();
    void Append();
    virtual void Post();
    virtual void Cancel();
    void Delete();
    // Appends or inserts a record with the given values in field order (Empty leaves a field
    // as it is, Null clears it), then posts it.
    void AppendRecord(const std::vector<Variant>& values) { InsertRecord(values, true); }
    void InsertRecord(const std::vector<Variant>& values, bool append = false);
    // Sets every field of the record being edited to its initial value.
    void ClearFields();
    // Asks the links to write pending values (deUpdateRecord).
    void UpdateRecord();
    bool GetModified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    virtual bool GetCanModify() const { return true; }
    void CheckCanModify() const;

    // --- bookmarks
    // Null when there is no current record; free with FreeBookmark.
    virtual TBookmark GetBookmark();
    void GotoBookmark(TBookmark bookmark);
    void FreeBookmark(TBookmark bookmark);
    virtual bool BookmarkValid(TBookmark bookmark) {
        (void)bookmark;
        return false;
    }
    // -1, 0 or 1. Both none: 0; only the first none: 1; only the second none: -1; the base
    // answers 0 for two bookmarks and a descendant orders them.
    virtual int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2);
    TBookmarkStr GetBookmarkStr();
    void SetBookmarkStr(const TBookmarkStr& value);
    bool BookmarkAvailable() const;
    int GetBookmarkSize() const { return FBookmarkSize; }

    // --- searching and filters
    virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options);
    // The values of `resultFields` in the record whose key fields match; Null when none.
    virtual Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields);
    bool FindFirst() { return DoFindRecord(true, true); }
    bool FindLast() { return DoFindRecord(true, false); }
    bool FindNext() { return DoFindRecord(false, true); }
    bool FindPrior() { return DoFindRecord(false, false); }
    bool GetFound() const { return FFound; }
    // The filter settings; the base only stores them, a descendant applies them to its source
    // and re-reads its records.
    bool GetFiltered() const { return FFiltered; }
    virtual void SetFiltered(bool value);
    const AnsiString& GetFilter() const { return FFilterText; }
    virtual void SetFilterText(const AnsiString& value);
    void SetFilter(const AnsiString& value) { SetFilterText(value); }
    TFilterOptions GetFilterOptions() const { return FFilterOptions; }
    virtual void SetFilterOptions(TFilterOptions value);
    const TFilterRecordEvent& GetOnFilterRecord() const { return FOnFilterRecord; }
    virtual void SetOnFilterRecord(TFilterRecordEvent value);

    // --- fields
    TFields& GetFields() { return FFields; }
    const TFields& GetFields() const { return FFields; }
    int GetFieldCount() const { return FFields.GetCount(); }
    TFieldDefs* GetFieldDefs() { return FFieldDefs.get(); }
    TField* FindField(const AnsiString& name) const { return FFields.FindField(name); }
    // Raises "Field '%s' not found" prefixed with the dataset's name.
    TField* FieldByName(const AnsiString& name) const { return FFields.FieldByName(name); }
    TField* FieldByNumber(int fieldNo) const { return FFields.FieldByNumber(fieldNo); }
    // The fields of a ";"-separated list of names, in order; raises for an unknown name.
    void GetFieldList(std::vector<TField*>& list, const AnsiString& fieldNames) const;
    void GetFieldNames(std::vector<AnsiString>& list) const;
    // One field's value, or a Variant array of several (";"-separated names).
    Variant GetFieldValues(const AnsiString& fieldNames) const;
    void SetFieldValues(const AnsiString& fieldNames, const Variant& value);
    bool GetDefaultFields() const { return FDefaultFields; }
    // Creates the fields of FieldDefs (owned by the dataset) when it has none.
    void CreateFields();
    void DestroyFields();
    // A closing dataset whose next open shows the same field definitions keeps its default fields aside (owned by
    // the dataset, out of the field list) instead of destroying them; TakeFieldsBack puts them back in the list
    // (false when none are aside) and DropFieldsAside destroys them.
    void SetFieldsAside();
    bool TakeFieldsBack();
    void DropFieldsAside();
    // Reads the field definitions from the source (opening it briefly when closed).
    virtual void InitFieldDefs();
    // Refreshes index definitions, for datasets that have them; the base has none.
    virtual void UpdateIndexDefs() {}
    // Whether `field` is a column of the current index; the base has no index.
    virtual bool GetIsIndexField(const TField* field) const {
        (void)field;
        return false;
    }
    bool GetAutoCalcFields() const { return FAutoCalcFields; }
    void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }
    // Bytes of the calculated-fields area: each calculated or lookup field takes a flag byte
    // and its DataSize at its Offset.
    int GetCalcFieldsSize() const { return FCalcFieldsSize; }

    // Field data of the active record in native form (see Fields.h); a descendant answers
    // from GetActiveRecordBuffer.
    virtual bool GetFieldData(TField* field, void* buffer) {
        (void)field;
        (void)buffer;
        return false;
    }
    virtual void SetFieldData(TField* field, const void* buffer) {
        (void)field;
        (void)buffer;
    }
    // The text of a string field of the active record, read in place where the descendant keeps it as it is
    // handed out: true with `text` set (empty for null); false where it must be read through GetFieldData. The
    // base answers false.
    virtual bool GetFieldText(TField* field, AnsiString& text) {
        (void)field;
        (void)text;
        return false;
    }
    // The BLOB value of `field` in the active record; the caller owns the stream.
    virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
    // Converts between a source's stored form and the native form; the base copies DataSize.
    virtual void DataConvert(TField* field, const void* source, void* dest, bool toNative);

    // --- data sources and controls
    // Suspends and resumes the notifications to data links; nests.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }
    // Sends `event` to every data source; while controls are disabled only the state and a
    // pending change are remembered.
    virtual void DataEvent(TDataEvent event, intptr_t info);
    int DataSourceCount() const { return static_cast<int>(FDataSources.size()); }
    TDataSource* DataSourceItem(int index) const { return FDataSources[static_cast<size_t>(index)]; }
    // The source this dataset depends on (a detail's master, a query's parameter source).
    virtual TDataSource* GetDataSource() const { return nullptr; }
    // Whether `dataSource` leads (through master/detail links) back to this dataset.
    bool IsLinkedTo(TDataSource* dataSource) const;

    // --- events
    void SetBeforeOpen(TDataSetNotifyEvent e) { FBeforeOpen = std::move(e); }
    void SetAfterOpen(TDataSetNotifyEvent e) { FAfterOpen = std::move(e); }
    void SetBeforeClose(TDataSetNotifyEvent e) { FBeforeClose = std::move(e); }
    void SetAfterClose(TDataSetNotifyEvent e) { FAfterClose = std::move(e); }
    void SetBeforeInsert(TDataSetNotifyEvent e) { FBeforeInsert = std::move(e); }
    void SetAfterInsert(TDataSetNotifyEvent e) { FAfterInsert = std::move(e); }
    void SetBeforeEdit(TDataSetNotifyEvent e) { FBeforeEdit = std::move(e); }
    void SetAfterEdit(TDataSetNotifyEvent e) { FAfterEdit = std::move(e); }
    void SetBeforePost(TDataSetNotifyEvent e) { FBeforePost = std::move(e); }
    void SetAfterPost(TDataSetNotifyEvent e) { FAfterPost = std::move(e); }
    void SetBeforeCancel(TDataSetNotifyEvent e) { FBeforeCancel = std::move(e); }
    void SetAfterCancel(TDataSetNotifyEvent e) { FAfterCancel = std::move(e); }
    void SetBeforeDelete(TDataSetNotifyEvent e) { FBeforeDelete = std::move(e); }
    void SetAfterDelete(TDataSetNotifyEvent e) { FAfterDelete = std::move(e); }
    void SetBeforeScroll(TDataSetNotifyEvent e) { FBeforeScroll = std::move(e); }
    void SetAfterScroll(TDataSetNotifyEvent e) { FAfterScroll = std::move(e); }
    void SetBeforeRefresh(TDataSetNotifyEvent e) { FBeforeRefresh = std::move(e); }
    void SetAfterRefresh(TDataSetNotifyEvent e) { FAfterRefresh = std::move(e); }
    void SetOnCalcFields(TDataSetNotifyEvent e) { FOnCalcFields = std::move(e); }
    void SetOnNewRecord(TDataSetNotifyEvent e) { FOnNewRecord = std::move(e); }
    void SetOnPostError(TDataSetErrorEvent e) { FOnPostError = std::move(e); }
    void SetOnEditError(TDataSetErrorEvent e) { FOnEditError = std::move(e); }
    void SetOnDeleteError(TDataSetErrorEvent e) { FOnDeleteError = std::move(e); }
    // Whether anything beyond the dataset follows its records and their changes: an insert, post, cancel, scroll,
    // new-record, calculation or post-error handler, or a data source.
    bool HasObservers() const;

    // --- provider support: how a data provider applies updates and runs statements through
    // the dataset. The base supports none of it (no SQL, no transactions, nothing applied).
    virtual int PSExecuteStatement(const AnsiString& sql, TParams* params, TDataSet** resultSet = nullptr);
    virtual AnsiString PSGetQuoteChar() { return AnsiString(); }
    virtual AnsiString PSGetTableName() { return AnsiString(); }
    virtual AnsiString PSGetKeyFields() { return AnsiString(); }
    virtual TIndexDef* PSGetDefaultOrder() { return nullptr; }
    virtual TParams* PSGetParams() { return nullptr; }
    virtual void PSSetParams(TParams* params) { (void)params; }
    virtual bool PSInTransaction() { return false; }
    virtual bool PSIsSQLBased() { return false; }
    virtual bool PSIsSQLSupported() { return false; }
    virtual void PSStartTransaction() {}
    virtual void PSEndTransaction(bool commit) { (void)commit; }
    virtual void PSReset() {}
    // Applies one change held in `delta`; answers whether it was applied.
    virtual bool PSUpdateRecord(TUpdateKind updateKind, TDataSet* delta) {
        (void)updateKind;
        (void)delta;
        return false;
    }

    // Runs OnCalcFields (and computes lookup fields) with `buffer` as the calculation buffer.
    void CalculateFields(TRecordBuffer buffer);

protected:
    // --- the protocol a descendant implements
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual int GetRecordSize() const { return 0; }
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) { (void)buffer; }
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalGotoBookmark(const void* bookmark) = 0;
    virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    // The base checks required fields.
    virtual void InternalPost();
    virtual void InternalCancel() {}
    virtual void InternalDelete() {}
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
    virtual void InternalRefresh() {}
    virtual bool FindRecord(bool restart, bool goForward) {
        (void)restart;
        (void)goForward;
        return false;
    }
    // Zero-fills the calculated-fields area of `buffer`; the base does nothing (no area).
    virtual void ClearCalcFields(TRecordBuffer buffer) { (void)buffer; }
    // InternalInitRecord, ClearCalcFields and the bfInserted flag.
    virtual void InitRecord(TRecordBuffer buffer);
    // Whether the current record can be read into `buffer` (used by Lookup and kin).
    virtual bool GetCurrentRecord(TRecordBuffer buffer) {
        (void)buffer;
        return false;
    }

    // Opening: OpenCursor runs InternalInitFieldDefs for an info query, else InternalOpen and
    // fills the buffers; CloseCursor runs InternalClose and frees the buffers.
    virtual void OpenCursor(bool infoQuery);
    virtual void CloseCursor();
    virtual void DoInternalOpen();

    // The buffer a field reads for the present state; null when there is none.
    virtual TRecordBuffer GetActiveRecordBuffer();
    TRecordBuffer ActiveBuffer() const;
    TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
    // The spare buffer beyond the ones shown.
    TRecordBuffer TempBuffer() const;
    int GetActiveRecord() const { return FActiveRecord; }
    int GetBufferCount() const { return FBufferCount; }
    int GetCurrentRecord() const { return FCurrentRecord; }
    TRecordBuffer GetBuffer(int index) const { return FBuffers[index]; }
    void SetBookmarkSize(int value) { FBookmarkSize = value; }

    // Runs OnCalcFields on `buffer` when there are calculated fields.
    void GetCalcFields(TRecordBuffer buffer);
    // Changes the state and tells the links (deUpdateState).
    void SetState(TDataSetState value);
    // A temporary state for reading a buffer (dsCalcFields, dsFilter ...) without telling the
    // links; answers the previous state for RestoreState.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    // Binds fields to their definitions (FieldNo, calculated-field offsets) or unbinds them.
    virtual void BindFields(bool binding);
    void ClearBuffers();
    // Gives every buffer its fields' initial form again after an edit.
    virtual void FreeFieldBuffers() {}
    // Whether a record passes OnFilterRecord; a descendant calls it for each candidate with
    // `buffer` readable in dsFilter.
    bool FilterRecord(TRecordBuffer buffer);
    // Whether the record in `buffer` has `keyValues` in `keyFields` (Locate's comparison,
    // read in dsFilter).
    bool RecordMatches(TRecordBuffer buffer, const std::vector<TField*>& keyFields, const Variant& keyValues,
                       TLocateOptions options);
    TRecordBuffer FilterBuffer() const { return FFilterBuffer; }

    void DoBeforeScroll();
    void DoAfterScroll();
    // Runs OnNewRecord on a record just inserted or appended; a descendant may fill fields first.
    virtual void DoOnNewRecord() { Notify(FOnNewRecord); }

    // Called by the data sources as they attach and detach.
    friend class TDataSource;
    friend class TDataLink;
    friend class TField;
    friend class TFieldDef;
    friend class TFieldDefs;
    void AddDataSource(TDataSource* dataSource);
    void RemoveDataSource(TDataSource* dataSource);
    // Sets the number of buffers to what the links ask for (at least one).
    void UpdateBufferCount();
    // The field list changed (a field was added, removed or moved).
    void FieldListChanged();

    std::unique_ptr<TFieldDefs> FFieldDefs;

private:
    // The work of DataEvent once the event has somewhere to go or something to record.
    void DeliverDataEvent(TDataEvent event, intptr_t info);
    bool DoFindRecord(bool restart, bool goForward);
    bool ScanForKey(const std::vector<TField*>& keyFields, const Variant& keyValues, TLocateOptions options);
    void SetBufferCount(int value);
    void SetBufListSize(int value);
    bool GetNextRecord();
    bool GetPriorRecord();
    int GetNextRecords();
    int GetPriorRecords();
    void ActivateBuffers();
    void MoveBuffer(int curIndex, int newIndex);
    void SetCurrentRecord(int index);
    void BeginInsertAppend();
    void EndInsertAppend();
    void CheckRequiredFields();
    void CalcLookupFields();
    void CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent);
    void Notify(const TDataSetNotifyEvent& event) {
        if (event) event(this);
    }

    TFields FFields;
    std::vector<TField*> FFieldsAside;
    std::vector<TDataSource*> FDataSources;
    std::vector<TRecordBuffer> FBuffers;
    int FBufferCount = 0;
    int FRecordCount = 0;
    int FActiveRecord = 0;
    int FCurrentRecord = -1;
    bool FBOF = true;
    bool FEOF = true;
    TDataSetState FState = dsInactive;
    bool FModified = false;
    bool FDefaultFields = false;
    bool FAutoCalcFields = true;
    bool FFiltered = false;
    bool FFound = false;
    bool FStreamedActive = false;
    bool FInternalOpenComplete = false;
    AnsiString FFilterText;
    TFilterOptions FFilterOptions;
    int FBookmarkSize = 0;
    int FCalcFieldsSize = 0;
    bool FHasCalcFields = false;
    TRecordBuffer FCalcBuffer = nullptr;
    TRecordBuffer FFilterBuffer = nullptr;
    int FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    bool FEnableEventPending = false;
    bool FLayoutPending = false;

    TDataSetNotifyEvent FBeforeOpen, FAfterOpen, FBeforeClose, FAfterClose, FBeforeInsert, FAfterInsert, FBeforeEdit,
        FAfterEdit, FBeforePost, FAfterPost, FBeforeCancel, FAfterCancel, FBeforeDelete, FAfterDelete, FBeforeScroll,
        FAfterScroll, FBeforeRefresh, FAfterRefresh, FOnCalcFields, FOnNewRecord;
    TDataSetErrorEvent FOnPostError, FOnEditError, FOnDeleteError;
    TFilterRecordEvent FOnFilterRecord;
};
