// TOAKTable: the dataset component that opens one table of a database by name. On top of TOAKDataSet it adds the
// table's name and open options, the current index chosen by name (IndexName) or by field list (IndexFieldNames),
// the table's field and index definitions, key buffers with key search and ranges, and master/detail linking
// through a master data source.
//
// Key header: each key buffer (TOAKDataSet, kiLookup ... kiSave) carries, in its bookmark area after the column
// data, a header:
//
// | offset               | bytes | content                                               |
// |----------------------|-------|-------------------------------------------------------|
// | column data end      | 1     | modified (the key was edited)                         |
// | column data end + 1  | 1     | exclusive (range bound excludes the key itself)       |
// | column data end + 2  | 4     | i32 field count: key columns set (0 = every column)   |
//
// Ownership: the table owns its master link and its ExportToSqlOptions; the cursor it makes is owned by
// TOAKDataSet.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/components/OAKDataSet.h"
#include "db/components/OAKTableOperations.h"

class TDataSource;
class TStrings;
class TMasterDataLink;

// The choices of a table's SQL export: the structure (with a drop statement first), BLOB settings, the data, and
// whether the inserts name their columns.
class TOAKExportToSqlOptions : public TPersistent {
    KELBOR_CLASS(TOAKExportToSqlOptions, TPersistent)
public:
    // Published: Structure, AddDropTable, BlobSettings, Data, FieldNamesInInserts.
    static void DeclareProperties(TPropTableBuilder& table);

    // Copies the five choices of another TOAKExportToSqlOptions; other sources go to TPersistent.
    void Assign(TPersistent* source) override;

    bool GetStructure() const { return FStructure; }
    void SetStructure(bool value) { FStructure = value; }
    bool GetAddDropTable() const { return FAddDropTable; }
    void SetAddDropTable(bool value) { FAddDropTable = value; }
    bool GetBlobSettings() const { return FBlobSettings; }
    void SetBlobSettings(bool value) { FBlobSettings = value; }
    bool GetData() const { return FData; }
    void SetData(bool value) { FData = value; }
    bool GetFieldNamesInInserts() const { return FFieldNamesInInserts; }
    void SetFieldNamesInInserts(bool value) { FFieldNamesInInserts = value; }

private:
    bool FStructure = true;
    bool FAddDropTable = true;
    bool FBlobSettings = false;
    bool FData = false;
    bool FFieldNamesInInserts = false;
};

class TOAKTable : public TOAKDataSet {
    KELBOR_CLASS(TOAKTable, TOAKDataSet)
public:
    explicit TOAKTable(TComponent* AOwner);
    ~TOAKTable() override;

    // Published: StoreDefs, IndexDefs, IndexFieldNames, IndexName, FieldDefs, TableName, Exclusive, Exists
    // (read-only), MasterFields, MasterSource, ExportToSqlOptions (read-only reference) and the events of the
    // table operations (GetEvents). The definitions are stored only with StoreDefs and when there are any.
    static void DeclareProperties(TPropTableBuilder& table);

    bool GetStoreDefs() const { return FStoreDefs; }
    void SetStoreDefs(bool value) { FStoreDefs = value; }
    TIndexDefs* GetIndexDefs() const { return GetFrameworkIndexDefs(); }
    // Both copy `value`'s definitions.
    void SetIndexDefs(TIndexDefs* value);
    void SetFieldDefs(TFieldDefs* value);
    // Empty while the index is given by fields.
    AnsiString GetIndexName() const { return FIndexByFields ? AnsiString() : FIndexSpec; }
    void SetIndexName(const AnsiString& value) { SetIndex(value, false); }
    // Empty while the index is given by name.
    AnsiString GetIndexFieldNames() const { return FIndexByFields ? FIndexSpec : AnsiString(); }
    void SetIndexFieldNames(const AnsiString& value) { SetIndex(value, !value.empty()); }
    const AnsiString& GetTableName() const { return FTableName; }
    void SetTableName(const AnsiString& value);
    bool GetExclusive() const { return FExclusive; }
    void SetExclusive(bool value);
    bool GetTemporary() const { return FTemporary; }
    void SetTemporary(bool value);
    // Whether the table exists in the database (connecting briefly when needed).
    bool GetExists();
    AnsiString GetMasterFields() const;
    void SetMasterFields(const AnsiString& value);
    TDataSource* GetMasterSource() const;
    // "Circular datalinks are not allowed" for a source that leads back to this table.
    void SetMasterSource(TDataSource* value);
    TOAKExportToSqlOptions* GetExportToSqlOptions() const { return FExportToSqlOptions.get(); }
    bool GetNoTemporaryFiles() const { return FNoTemporaryFiles; }
    void SetNoTemporaryFiles(bool value) { FNoTemporaryFiles = value; }

    // --- index columns
    int GetIndexFieldCount() const { return FIndexFieldCount; }
    // "Field index out of range" / "Cannot access index field '%s'".
    TField* GetIndexField(int index) const;
    void SetIndexField(int index, TField* value);
    void GetIndexNames(std::vector<AnsiString>& list);
    int64_t GetLastAutoincValue(const AnsiString& fieldName);
    // Index helpers of the SQL engine and the batch move. The lists run in parallel: column names, "ASC"/"DESC"
    // and "CASE"/"NO_CASE" entries (empty entries take the defaults).
    // The name of an index on the columns, a temporary one made when none serves (usable as IndexName).
    // readAlong: the rows are to be read along the whole index, so a temporary one carries the columns shown.
    AnsiString CreateTemporaryIndex(const TStrings& fields, const TStrings& descending, const TStrings& caseInsensitive,
                                    bool readAlong = false);
    // Whether an index on exactly these columns and options exists.
    bool FindIndexForFields(const TStrings& fields, const TStrings& descending, const TStrings& caseInsensitive);
    // Makes such an index (made when needed) the current one.
    void SortByFields(const TStrings& fields, const TStrings& descending, const TStrings& caseInsensitive);
    // Makes the other table's current index current here.
    void CopyIndexFrom(TOAKTable& source);
    // Opens the table once with the conversion-open option (the old-format conversion of a database file).
    void OpenForConversion();

    // --- keys and ranges
    void SetKey();
    void EditKey();
    bool GotoKey();
    // SetKey, the index fields from values in order, GotoKey.
    bool FindKey(const std::vector<Variant>& values);
    // The first row of the index order whose first index field is above the value; false, staying put, when no
    // row is.
    bool FindFirstAbove(const Variant& value);
    void SetRangeStart();
    void SetRangeEnd();
    void EditRangeStart();
    void EditRangeEnd();
    void ApplyRange();
    void CancelRange();
    // SetRangeStart / SetRangeEnd with the index fields from the values in order, then ApplyRange.
    void SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
    // The exclusive flag and field count of the key being edited (dsSetKey).
    void SetKeyExclusive(bool value);
    bool GetKeyExclusive() const;
    void SetKeyFieldCount(int value);
    int GetKeyFieldCount() const;

    // --- framework overrides
    void Post() override;
    void Cancel() override;
    void DataEvent(TDataEvent event, intptr_t info) override;
    TDataSource* GetDataSource() const override;
    void InitFieldDefs() override;
    void UpdateIndexDefs() override;
    AnsiString PSGetTableName() override { return FTableName; }
    AnsiString PSGetKeyFields() override;
    // The fields of the current index, else of the first primary, else of the first unique index whose fields
    // exist; nullptr when there is none. The definition belongs to the caller.
    TIndexDef* PSGetDefaultOrder() override;
    // A copy of the index definitions that have one of the options (all of them for an empty set).
    std::unique_ptr<TIndexDefs> PSGetIndexDefs(TIndexOptions indexTypes);
    // After PSReset: with parameters, opens the table and limits it to the range whose start and end keys are the
    // parameters (an unnamed one sets the index field of its position, a named one the field of its name); without,
    // cancels the range.
    void PSSetParams(TParams* params) override;

    // --- table operations (OAKTableOperations.h)
    void CreateTable();
    void DeleteTable();
    void EmptyTable();
    void RenameTable(const AnsiString& newTableName);
    void RenameField(const AnsiString& fieldName, const AnsiString& newFieldName);
    // fields, caseInsFields, descFields: ";"-separated column names.
    void AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                  const AnsiString& caseInsFields = AnsiString(), const AnsiString& descFields = AnsiString());
    void DeleteIndex(const AnsiString& name);
    // The new structure is the second copy of the advanced definitions (GetSavedAdvFieldDefs/IndexDefs).
    bool RestructureTable(AnsiString& log);
    // destFileName: another database file, "MEMORY", or empty for this table's database.
    bool CopyTable(const AnsiString& newTableName, AnsiString& log, int32_t maxPercent, int32_t minPercent,
                   bool copyIndexes, bool overwrite, bool ignoreErrors, const AnsiString& destPassword,
                   const AnsiString& destFileName, bool& goOn);
    // The same with the handling of records that fail spelled out (ignoreErrors above is TOAKCopyErrors::Log).
    bool CopyTable(const AnsiString& newTableName, AnsiString& log, int32_t maxPercent, int32_t minPercent,
                   bool copyIndexes, bool overwrite, TOAKCopyErrors errors, const AnsiString& destPassword,
                   const AnsiString& destFileName, bool& goOn);
    // False when the copy was stopped (the records copied so far stay).
    bool CopyTableToFile(const AnsiString& newTableName, const AnsiString& destFileName,
                         const AnsiString& destPassword);
    bool ImportTable(TDataSet* source, AnsiString& log, TIndexDefs* sourceIndexDefs = nullptr);
    void BatchMove(TDataSet* source, int32_t mode, const AnsiString& indexName = AnsiString());
    TOAKTableEvents& GetEvents() { return FEvents; }

protected:
    TOAKCursor* CreateHandle() override;
    void InternalOpen() override;
    void AfterHandleOpen() override { CheckMasterRange(); }
    void PreparedIndexDefsCleared() override { FIndexDefsProjected = FIndexDefsPending; }
    void DoOnNewRecord() override;

    // A new local cursor on the table, opened (the table is created first for in-memory and temporary tables).
    std::unique_ptr<TOAKCursor> MakeCursor();

private:
    void SetIndex(const AnsiString& value, bool byFields);
    AnsiString ResolveIndexName();
    // 20295 when the cursor's index of that name keys a BLOB column among the columns that order the rows (the
    // first `columns`, all when negative): such an index, as an older file may hold, orders by where the values are
    // stored.
    static void CheckIndexOrders(TOAKCursor& cursor, const AnsiString& indexName, int32_t columns);
    // The component's index definitions (IndexDefs, the advanced ones) read from the cursor's.
    void ReadIndexDefsFrom(TOAKCursor& cursor);
    void CheckTableName() const;
    void CheckTableName(const AnsiString& name) const;
    void StartKeyEdit(TKeyIndex key, bool clear);
    void EndKeyEdit(bool commit);
    uint8_t* KeyHeader(TKeyIndex key) const;
    bool SetCursorRange();
    void SetLinkRanges(const std::vector<TField*>& masterFields);
    void CheckMasterRange();
    void MasterChanged();
    void MasterDisabled();
    // Runs `action` under table lock type 1 when the cursor can have it, else without it.
    template <class F>
    void UnderReadLock(F action);
    // Runs `action` under table lock type 1 when the cursor has it within the attempts (100 ms apart), and answers
    // whether it did.
    template <class F>
    bool WithReadLock(int32_t attempts, F action);
    void AssignKeyValues(const std::vector<Variant>& values);
    // GotoKey with the comparison (scEqual, scGreater ...) an index entry's key has to the lookup key.
    bool GotoKeyBy(uint8_t comparisonOperator);

    AnsiString FTableName;
    bool FExclusive = false;
    bool FTemporary = false;
    AnsiString FIndexSpec;
    bool FIndexByFields = false;
    std::unique_ptr<TMasterDataLink> FMasterLink;
    bool FNoTemporaryFiles = false;
    bool FConversionOpen = false;
    // The cursor made last has not given the component its index definitions yet: they are read when the dataset
    // opens on it or when they are asked for, so that a table read only through its cursor never copies them.
    bool FIndexDefsPending = false;
    // A projection came while they were pending: once read, the advanced ones are saved and cleared, as the
    // projection clears definitions already read.
    bool FIndexDefsProjected = false;
    bool FStoreDefs = false;
    TKeyIndex FEditedKey = kiLookup;
    TOAKTableEvents FEvents;
    std::unique_ptr<TOAKExportToSqlOptions> FExportToSqlOptions;
};
