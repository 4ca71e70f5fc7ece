// TOAKTable: properties, making the cursor, field and index definitions, index choice and provider support.
#include "db/components/OAKTable.h"

#include "db/components/OAKLocalCursor.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKIndexManager.h"
#include "platform/data/DataSource.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

TOAKTable::TOAKTable(TComponent* AOwner)
    : TOAKDataSet(AOwner),
      FMasterLink(std::make_unique<TMasterDataLink>(this)),
      FExportToSqlOptions(std::make_unique<TOAKExportToSqlOptions>()) {
    // The table owns the link, so the captured pointer stays valid for as long as the link can
    // call back.
    FMasterLink->SetOnMasterChange([this](TObject*) { MasterChanged(); });
    FMasterLink->SetOnMasterDisable([this](TObject*) { MasterDisabled(); });
}

TOAKTable::~TOAKTable() {
    // Closing happens here because virtual calls made from a base destructor would no longer reach
    // this class. An exception must not leave a destructor, so a failing close is swallowed and
    // the link is still detached.
    try {
        SetActive(false);
    } catch (...) {
    }
    FMasterLink->SetDataSource(nullptr);
}

namespace {
// The framework hands out its field definitions through a non-const getter only.
TFieldDefs* FieldDefsOf(const TOAKTable& table) { return const_cast<TOAKTable&>(table).GetFieldDefs(); }
}  // namespace

void TOAKTable::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TOAKTable> d(table);
    d.Bool("StoreDefs", &TOAKTable::GetStoreDefs, &TOAKTable::SetStoreDefs).Default(false);
    // Definitions are stored with the form only when StoreDefs is on and there is at least one, so
    // an empty collection leaves no trace. FieldDefs below follows the same rule.
    d.Object("IndexDefs", &TOAKTable::GetIndexDefs, &TOAKTable::SetIndexDefs).Stored([](const TObject* o) {
        auto* t = static_cast<const TOAKTable*>(o);
        return t->GetStoreDefs() && t->GetIndexDefs()->GetCount() > 0;
    });
    d.String("IndexFieldNames", &TOAKTable::GetIndexFieldNames, &TOAKTable::SetIndexFieldNames);
    d.String("IndexName", &TOAKTable::GetIndexName, &TOAKTable::SetIndexName);
    d.Object("FieldDefs", &FieldDefsOf, &TOAKTable::SetFieldDefs).Stored([](const TObject* o) {
        auto* t = static_cast<const TOAKTable*>(o);
        return t->GetStoreDefs() && FieldDefsOf(*t)->GetCount() > 0;
    });
    d.String("TableName", &TOAKTable::GetTableName, &TOAKTable::SetTableName);
    d.Bool("Exclusive", &TOAKTable::GetExclusive, &TOAKTable::SetExclusive);
    // Read-only, so never stored: asking may connect the database briefly.
    d.Bool(
        "Exists", [](const TOAKTable& t) { return const_cast<TOAKTable&>(t).GetExists(); }, nullptr);
    d.String("MasterFields", &TOAKTable::GetMasterFields, &TOAKTable::SetMasterFields);
    d.Object("MasterSource", &TOAKTable::GetMasterSource, &TOAKTable::SetMasterSource);
    d.Object("ExportToSqlOptions", &TOAKTable::GetExportToSqlOptions, nullptr);
    for (const char* event :
         {"BeforeCopy", "OnCopyProgress", "AfterCopy", "BeforeImport", "OnImportProgress", "AfterImport",
          "BeforeExport", "OnExportProgress", "AfterExport", "BeforeRestructure", "OnRestructureProgress",
          "AfterRestructure", "BeforeBatchMove", "OnBatchMoveProgress", "AfterBatchMove"})
        d.Method(event);
}

void TOAKExportToSqlOptions::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TOAKExportToSqlOptions> d(table);
    using T = TOAKExportToSqlOptions;
    d.Bool("Structure", &T::GetStructure, &T::SetStructure).Default(true);
    d.Bool("AddDropTable", &T::GetAddDropTable, &T::SetAddDropTable).Default(true);
    d.Bool("BlobSettings", &T::GetBlobSettings, &T::SetBlobSettings).Default(false);
    d.Bool("Data", &T::GetData, &T::SetData).Default(false);
    d.Bool("FieldNamesInInserts", &T::GetFieldNamesInInserts, &T::SetFieldNamesInInserts).Default(false);
}

void TOAKExportToSqlOptions::Assign(TPersistent* source) {
    // The cast also gives nullptr for a null source, so that case goes to the base class together
    // with objects of another type.
    auto* options = dynamic_cast<TOAKExportToSqlOptions*>(source);
    if (options == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    FStructure = options->FStructure;
    FAddDropTable = options->FAddDropTable;
    FBlobSettings = options->FBlobSettings;
    FData = options->FData;
    FFieldNamesInInserts = options->FFieldNamesInInserts;
}

// ---------------------------------------------------------------------------------------------------------------
// Properties

void TOAKTable::SetTableName(const AnsiString& value) {
    // During loading the name is taken over without the inactive check and without a change event.
    if (IsLoading()) {
        FTableName = value;
        return;
    }
    // An unchanged name returns before CheckInactive, so assigning the same name to an open table
    // is accepted.
    if (value == FTableName) return;
    CheckInactive();
    FTableName = value;
    DataEvent(dePropertyChange, 0);
}

void TOAKTable::SetIndexDefs(TIndexDefs* value) { GetIndexDefs()->Assign(value); }

void TOAKTable::SetFieldDefs(TFieldDefs* value) { GetFieldDefs()->Assign(value); }

void TOAKTable::SetExclusive(bool value) {
    CheckInactive();
    FExclusive = value;
}

// Turning this on also moves the table to the "TEMP" database. Turning it off leaves that database
// name in place, so a caller who wants another database has to set it.
void TOAKTable::SetTemporary(bool value) {
    CheckInactive();
    FTemporary = value;
    if (value) SetDatabaseName("TEMP");
}

void TOAKTable::CheckTableName() const { CheckTableName(FTableName); }

void TOAKTable::CheckTableName(const AnsiString& name) const {
    // A name made only of blanks counts as missing. Trim serves the test alone; the stored name
    // keeps its blanks.
    if (Trim(name).empty()) DatabaseError("Missing TableName property", this);
}

// Without a database name the answer is false and nothing is connected. When no database is held,
// the table-operation flag obtains one for this question and is dropped again on the normal and
// the failing path. A database that is already held is used as it is and stays held.
bool TOAKTable::GetExists() {
    if (GetDatabaseName().empty()) return false;
    const bool held = GetDatabase() != nullptr;
    if (!held) SetDBFlag(dbfTableOperation, true);
    bool exists = false;
    try {
        exists = GetDatabase()->TableExists(FTableName);
    } catch (...) {
        if (!held) SetDBFlag(dbfTableOperation, false);
        throw;
    }
    if (!held) SetDBFlag(dbfTableOperation, false);
    return exists;
}

AnsiString TOAKTable::GetMasterFields() const { return FMasterLink->GetFieldNames(); }

void TOAKTable::SetMasterFields(const AnsiString& value) { FMasterLink->SetFieldNames(value); }

TDataSource* TOAKTable::GetMasterSource() const { return FMasterLink->GetDataSource(); }

void TOAKTable::SetMasterSource(TDataSource* value) {
    // A source that leads back to this table would make master and detail follow each other in a
    // circle, so it is refused before the link changes. A null source skips the test and simply
    // detaches.
    if (value != nullptr && IsLinkedTo(value)) DatabaseError(DBConsts::SCircularDataLink, this);
    FMasterLink->SetDataSource(value);
}

TDataSource* TOAKTable::GetDataSource() const { return FMasterLink->GetDataSource(); }

void TOAKTable::DataEvent(TDataEvent event, intptr_t info) {
    // A change such as a new table name makes the known index definitions stale; with the flag
    // cleared, the next Update reads them again.
    if (event == dePropertyChange) GetIndexDefs()->SetUpdated(false);
    TOAKDataSet::DataEvent(event, info);
}

// ---------------------------------------------------------------------------------------------------------------
// The cursor

std::unique_ptr<TOAKCursor> TOAKTable::MakeCursor() {
    // Opens a cursor from the current properties but does not install it. CreateHandle passes it
    // on as the table's handle, while InitFieldDefs, UpdateIndexDefs and OpenForConversion use it
    // briefly and let it go. The database has to be attached already, through opening or a
    // database flag.
    TOAKDataSetDatabase* database = GetDatabase();
    if (database == nullptr) throw EOAKException(20001, "Error creating table handle");
    auto cursor = std::make_unique<TOAKLocalCursor>();
    cursor->SetSession(database->GetHandle());
    cursor->SetTableName(FTableName);
    cursor->SetExclusive(FExclusive);
    cursor->SetReadOnly(GetReadOnly() || database->GetReadOnly());
    cursor->SetInMemory(GetInMemory());
    cursor->SetTemporary(FTemporary);
    // An in-memory table does without temporary files whatever the settings say. Otherwise the
    // database decides, unless it lets tables choose: with DisableTempFiles true,
    // TablesChooseTempFiles true and FNoTemporaryFiles false, the result is false and temporary
    // files are allowed.
    bool noTemporaryFiles = database->GetDisableTempFiles();
    if (GetInMemory())
        noTemporaryFiles = true;
    else if (database->GetTablesChooseTempFiles())
        noTemporaryFiles = FNoTemporaryFiles;
    cursor->SetNoTemporaryFiles(noTemporaryFiles);
    cursor->SetDesign(OAKDesignMode());
    cursor->SetConversionOpenOption(FConversionOpen ? 1 : 0);

    TFieldDefs& fieldDefs = *GetFieldDefs();
    for (int i = 0; i < GetFieldCount(); ++i) {
        TField* field = GetFields().GetField(i);
        // Adds a definition for each data field that belongs to another owner, such as a form, and
        // has none yet. Fields owned by the table itself are passed over, and the FindDef test
        // prevents a second entry of the same name.
        if (field->GetFieldKind() == fkData && field->GetOwner() != this && !fieldDefs.FindDef(field->GetFieldName()))
            fieldDefs.Add(field->GetFieldName(), field->GetDataType(), field->GetSize(), field->GetRequired());
    }
    if (FTemporary || GetInMemory()) {
        // A table made on open is made from the component's own definitions.
        if (fieldDefs.GetCount() == 0)
            AdvFieldDefsToFieldDefs(GetAdvFieldDefs(), fieldDefs);
        else
            FieldDefsToAdvFieldDefs(fieldDefs, GetAdvFieldDefs());
        // The conversion is skipped for an empty list, so advanced index definitions set directly
        // are not replaced by nothing.
        if (GetIndexDefs()->GetCount() > 0) IndexDefsToAdvIndexDefs(*GetIndexDefs(), GetAdvIndexDefs());
        AdvDefsToEngineDefs(GetAdvFieldDefs(), GetAdvIndexDefs(), GetOAKFieldDefs(), GetOAKIndexDefs(),
                            GetOAKConstraintDefs());
    }
    cursor->OpenTable(&GetOAKFieldDefs(), &GetOAKIndexDefs(), &GetOAKConstraintDefs());
    // The component takes over what the cursor reports, and the cursor was also told of a
    // read-only database. ReadOnly can therefore change through opening alone.
    SetReadOnly(cursor->GetReadOnly());
    return cursor;
}

namespace {

// The index columns that order a table's rows: as many as the fields named, or all of them for an index by name.
int32_t OrderingColumns(const AnsiString& indexFields, bool byFields) {
    // The fields "A;B" give 2, so only the first two index columns are checked even if the index
    // found has more. An index by name gives -1, meaning all its columns.
    return byFields ? static_cast<int32_t>(SplitFieldNames(indexFields).size()) : -1;
}

}  // namespace

// Prepares the cursor and selects the index before the table opens on it. A kept cursor is used
// again as it is; a new one is held by `made`, so an error in the index steps frees the new cursor
// but leaves a kept one alone.
TOAKCursor* TOAKTable::CreateHandle() {
    CheckTableName();
    GetIndexDefs()->SetUpdated(false);
    std::unique_ptr<TOAKCursor> made;
    TOAKCursor* cursor = FKeptCursor;
    if (cursor == nullptr) {
        made = MakeCursor();
        cursor = made.get();
    }
    // Converting the index definitions is put off: InternalOpen or UpdateIndexDefs does it while
    // this flag is set, whichever comes first.
    FIndexDefsPending = true;
    FIndexDefsProjected = false;
    // An index named by its fields is found among the index definitions now.
    if (FIndexByFields) ReadIndexDefsFrom(*cursor);
    // For an index given by fields, the definitions were just read and marked as updated, so this
    // lookup needs no further cursor.
    const AnsiString indexName = ResolveIndexName();
    if (!indexName.empty()) {
        // The check runs before the cursor switches, so an index it refuses is not selected. With
        // an empty name the cursor keeps the order it opened with.
        CheckIndexOrders(*cursor, indexName, OrderingColumns(FIndexSpec, FIndexByFields));
        cursor->SetIndexName(indexName);
    }
    // Ownership passes to the caller here, after the last step that can fail.
    made.release();
    return cursor;
}

void TOAKTable::ReadIndexDefsFrom(TOAKCursor& cursor) {
    EngineIndexDefsToAdvIndexDefs(*cursor.GetIndexDefs(), GetAdvIndexDefs());
    AdvIndexDefsToIndexDefs(GetAdvIndexDefs(), *GetIndexDefs());
    SaveAdvIndexDefsLater();
    // TakeSavedDefinitions has to come before the two lists are emptied, because the line above
    // only put the saving off.
    if (FIndexDefsProjected) {
        TakeSavedDefinitions();
        GetAdvIndexDefs().Clear();
        GetOAKIndexDefs().Clear();
    }
    GetIndexDefs()->SetUpdated(true);
    FIndexDefsPending = false;
    FIndexDefsProjected = false;
}

void TOAKTable::InternalOpen() {
    // After an open by index fields the flag is already clear, since CreateHandle read the
    // definitions, and nothing is converted twice.
    if (FIndexDefsPending && GetCursor() != nullptr) ReadIndexDefsFrom(*GetCursor());
    TOAKDataSet::InternalOpen();
}

void TOAKTable::CheckIndexOrders(TOAKCursor& cursor, const AnsiString& indexName, int32_t columns) {
    // A name the cursor does not list passes unchecked; what happens then is up to the call that
    // selects the index.
    if (const TOAKIndexDef* def = cursor.GetIndexDefs()->GetIndexDefByName(indexName))
        CheckIndexOrdersValues(*def, cursor.GetFieldDefs(), columns);
}

AnsiString TOAKTable::ResolveIndexName() {
    if (!FIndexByFields) return FIndexSpec;
    // Field names need current definitions to search, hence the update first. An index name was
    // returned above without any lookup, even when empty.
    GetIndexDefs()->Update();
    return GetIndexDefs()->FindIndexForFields(FIndexSpec)->GetName();
}

void TOAKTable::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
    } else {
        SetDBFlag(dbfFieldDefs, true);
        try {
            CheckTableName();
            // Declared inside the try block, the cursor is freed before the flag is cleared, so
            // the database is still held while it closes.
            std::unique_ptr<TOAKCursor> cursor = MakeCursor();
            ReadFieldDefsFrom(*cursor);
        } catch (...) {
            SetDBFlag(dbfFieldDefs, false);
            throw;
        }
        SetDBFlag(dbfFieldDefs, false);
    }
    GetFieldDefs()->SetUpdated(true);
}

void TOAKTable::UpdateIndexDefs() {
    if (GetIndexDefs()->GetUpdated()) return;
    // An engine cursor whose definitions are still pending already has all that is needed, so
    // neither the database flag nor a temporary cursor is used.
    if (FIndexDefsPending && GetEngineCursor() != nullptr) {
        ReadIndexDefsFrom(*GetEngineCursor());
        return;
    }
    SetDBFlag(dbfIndexDefs, true);
    try {
        GetFieldDefs()->Update();
        std::unique_ptr<TOAKCursor> temporary;
        TOAKCursor* cursor = GetCursor();
        // An open table lends its own cursor. Only a closed one needs a temporary cursor, which is
        // freed at the end of the try block while the flag still holds the database.
        if (cursor == nullptr) {
            CheckTableName();
            temporary = MakeCursor();
            cursor = temporary.get();
        }
        EngineIndexDefsToAdvIndexDefs(*cursor->GetIndexDefs(), GetAdvIndexDefs());
        AdvIndexDefsToIndexDefs(GetAdvIndexDefs(), *GetIndexDefs());
        GetSavedAdvIndexDefs().Assign(GetAdvIndexDefs());
        GetIndexDefs()->SetUpdated(true);
        FIndexDefsPending = false;
    } catch (...) {
        SetDBFlag(dbfIndexDefs, false);
        throw;
    }
    SetDBFlag(dbfIndexDefs, false);
}

void TOAKTable::GetIndexNames(std::vector<AnsiString>& list) {
    GetIndexDefs()->Update();
    // Names are appended, so entries already in the caller's list stay.
    for (int i = 0; i < GetIndexDefs()->GetCount(); ++i) list.push_back(GetIndexDefs()->GetItem(i)->GetName());
}

// ---------------------------------------------------------------------------------------------------------------
// The current index

void TOAKTable::SetIndex(const AnsiString& value, bool byFields) {
    // Pending edits are settled first, even when the index turns out to be unchanged. A closed
    // table only remembers the choice, and CreateHandle resolves it on opening.
    if (GetActive()) CheckBrowseMode();
    if (value == FIndexSpec && byFields == FIndexByFields) return;
    if (GetActive()) {
        AnsiString indexName = value;
        if (byFields) {
            GetIndexDefs()->Update();
            indexName = GetIndexDefs()->FindIndexForFields(value)->GetName();
        }
        CheckIndexOrders(CheckCursor(10325), indexName, OrderingColumns(value, byFields));
        SwitchToIndex(indexName);
        CheckMasterRange();
    }
    // Stored only after the switch has succeeded, so an index that raises an error leaves the
    // previous setting in place.
    FIndexSpec = value;
    FIndexByFields = byFields;
    if (GetActive()) Resync(TResyncMode());
}

TField* TOAKTable::GetIndexField(int index) const {
    if (index < 0 || index >= FIndexFieldCount) DatabaseError(DBConsts::SFieldIndexError, this);
    const int fieldNo = FIndexFieldMap[static_cast<size_t>(index)];
    TField* field = fieldNo > 0 ? FieldByNumber(fieldNo) : nullptr;
    // An index column may have no field object in this dataset. The cursor's index definition is
    // then consulted only to name the column in the message, which shows an empty name if there is
    // no definition.
    if (field == nullptr) {
        const TOAKIndexDef* def =
            GetCursor() ? GetCursor()->GetIndexDefs()->GetIndexDefByName(GetCursor()->GetIndexName()) : nullptr;
        const AnsiString name = def != nullptr ? def->GetColumn(index).GetName() : AnsiString();
        DatabaseErrorFmt("Cannot access index field '%s'", name, this);
    }
    return field;
}

void TOAKTable::SetIndexField(int index, TField* value) { GetIndexField(index)->SetAsVariant(value->GetAsVariant()); }

int64_t TOAKTable::GetLastAutoincValue(const AnsiString& fieldName) {
    TOAKCursor& cursor = CheckCursor(10315);
    // The position counts the cursor's own field definitions, so a column without a field object
    // in the dataset can be asked for too.
    const int32_t position = cursor.GetFieldDefs().IndexOf(fieldName);
    if (position < 0) DatabaseErrorFmt(DBConsts::SFieldNotFound, fieldName, this);
    return cursor.GetLastAutoincValue(position);
}

AnsiString TOAKTable::CreateTemporaryIndex(const TStrings& fields, const TStrings& descending,
                                           const TStrings& caseInsensitive, bool readAlong) {
    AnsiString name;
    bool created = false;
    TOAKCursor& cursor = CheckCursor(10311);
    // The setting applies to this one call; it is reset on success and on failure so that later
    // sorts on the cursor do not inherit it.
    cursor.SetSortCarriesShown(readAlong);
    try {
        cursor.GetIndexNameForFields(fields, descending, caseInsensitive, name, created);
    } catch (...) {
        cursor.SetSortCarriesShown(false);
        throw;
    }
    cursor.SetSortCarriesShown(false);
    // An index may just have been added, so the definitions count as stale. The table's current
    // index setting is not changed; the caller gets the name and decides.
    GetIndexDefs()->SetUpdated(false);
    return name;
}

bool TOAKTable::FindIndexForFields(const TStrings& fields, const TStrings& descending,
                                   const TStrings& caseInsensitive) {
    return CheckCursor(10514).IndexExistsForFields(fields, descending, caseInsensitive);
}

void TOAKTable::SortByFields(const TStrings& fields, const TStrings& descending, const TStrings& caseInsensitive) {
    TOAKCursor& cursor = CheckCursor(10319);
    // The cursor finds or makes the index first, and the property then takes the name it ended up
    // with, so both agree. The definitions are marked stale in between because the index may be
    // new.
    cursor.SetIndex(fields, descending, caseInsensitive);
    GetIndexDefs()->SetUpdated(false);
    SetIndexName(cursor.GetIndexName());
}

void TOAKTable::CopyIndexFrom(TOAKTable& source) {
    TOAKCursor& cursor = CheckCursor(10319);
    TOAKCursor& sourceCursor = source.CheckCursor(10319);
    // Both tables have to be open. The index is carried over by name, so this table needs one of
    // the same name, and the key field count follows the switch because it refers to the columns
    // of the selected index.
    const AnsiString name = sourceCursor.GetIndexName();
    SetIndexName(name);
    cursor.SetIndexKeyFieldCount(sourceCursor.GetIndexKeyFieldCount());
    cursor.ResetRecordBitmap();
}

void TOAKTable::OpenForConversion() {
    SetDBFlag(dbfConversion, true);
    FConversionOpen = true;
    try {
        // Opening is the whole task: MakeCursor passes conversion option 1 instead of 0 while
        // FConversionOpen is set. The cursor is freed at once, before both flags are cleared, and
        // the table itself is not opened.
        const std::unique_ptr<TOAKCursor> cursor = MakeCursor();
    } catch (...) {
        FConversionOpen = false;
        SetDBFlag(dbfConversion, false);
        throw;
    }
    FConversionOpen = false;
    SetDBFlag(dbfConversion, false);
}

// ---------------------------------------------------------------------------------------------------------------
// Provider support

AnsiString TOAKTable::PSGetKeyFields() {
    AnsiString result = TOAKDataSet::PSGetKeyFields();
    // The base class's answer wins. A table that does not exist has no indexes to read, so the
    // empty result is returned.
    if (!result.empty() || !GetExists()) return result;
    GetIndexDefs()->Update();
    for (int i = 0; i < GetIndexDefs()->GetCount(); ++i) {
        const TIndexDef* def = GetIndexDefs()->GetItem(i);
        if (!def->GetOptions().Contains(ixUnique) && !def->GetOptions().Contains(ixPrimary)) continue;
        bool all = true;
        // Every column of the index must have a field here, as part of a key could match several
        // rows. With fields ID and Code, a primary index on "ID;Line" is passed over and a unique
        // one on "Code" is taken.
        for (const AnsiString& name : SplitFieldNames(def->GetFields())) all = all && FindField(name) != nullptr;
        if (all) return def->GetFields();
    }
    // With no usable index all fields together serve as the key: ID, Code and Name give
    // "ID;Code;Name".
    for (int i = 0; i < GetFieldCount(); ++i) {
        if (!result.empty()) result += ";";
        result += GetFields().GetField(i)->GetFieldName();
    }
    return result;
}
