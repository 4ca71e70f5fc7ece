// TOAKTable: create, delete, empty and rename a table, rename a column, add and delete an index; the progress
// steps and database flag holding the long operations share.
#include "db/components/OAKTableOperations.h"

#include <memory>

#include "db/components/OAKDlgWait.h"
#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKTable.h"
#include "db/components/OAKTableOperationsSteps.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Carries out changes to a whole table, its columns or its indexes, and supplies the progress and
// flag-holding steps for long operations. Creating, deleting, emptying and renaming a table each
// use a short-lived exclusive cursor, made after the database flag is taken and destroyed before
// it is dropped. Column renaming opens the component itself exclusively, while index changes use
// its open cursor or a temporary one. Creation first brings the framework, advanced and engine
// definitions into line, then hands the engine ones to the cursor. After a column or index change
// the component's definitions are marked out of date.
constexpr uint8_t kExclusiveTableLock = 6;

// A cursor made for one table-level call: exclusive, writable, on the table's database.
std::unique_ptr<TOAKLocalCursor> OperationCursor(TOAKTable& table) {
    // The database handle must exist by now, as the cursor takes its session from it.
    TOAKDataSetDatabase* database = table.GetDatabase();
    if (database == nullptr || database->GetHandle() == nullptr)
        throw EOAKException(20001, "Error creating table handle");
    auto cursor = std::make_unique<TOAKLocalCursor>();
    cursor->SetSession(database->GetHandle());
    cursor->SetTableName(table.GetTableName());
    cursor->SetInMemory(table.GetInMemory());
    cursor->SetTemporary(table.GetTemporary());
    // An in-memory table never uses temporary files. Otherwise the table's own setting replaces
    // the database's when tables may choose: a disabled database with a table that allows them
    // gives false.
    bool noTemporaryFiles = database->GetDisableTempFiles();
    if (table.GetInMemory())
        noTemporaryFiles = true;
    else if (database->GetTablesChooseTempFiles())
        noTemporaryFiles = table.GetNoTemporaryFiles();
    cursor->SetNoTemporaryFiles(noTemporaryFiles);
    cursor->SetReadOnly(false);
    // Exclusive whatever the component's own Exclusive property says.
    cursor->SetExclusive(true);
    return cursor;
}

// Casts each default, minimum and maximum to the column's base type (an empty text is null), drops the size of
// types that have none and gives GUID columns their 38 characters.
void NormaliseAdvFieldDefs(TOAKAdvFieldDefs& defs) {
    for (int32_t i = 0; i < defs.Count(); ++i) {
        TOAKAdvFieldDef& def = *defs.GetItem(i);
        const uint8_t baseType = AdvancedTypeToBaseType(def.AdvancedType);
        for (TOAKVariant* value : {&def.DefaultValue, &def.MinValue, &def.MaxValue}) {
            if (value->IsNull()) continue;
            // Tested before the cast, so that an empty text means no value instead of being
            // converted to the base type.
            if (value->GetAsString().empty())
                value->SetNull();
            else
                value->CastTo(baseType);
        }
        if (!IsSizedAdvancedType(def.AdvancedType)) def.Size = 0;
        // 32 hexadecimal digits, 4 hyphens and 2 braces. It follows the reset above so that the 38
        // stands in any case.
        if (def.AdvancedType == aftGuid) def.Size = 38;
    }
}

// Raises at the first column that cannot be created. It expects normalised sizes, as a string,
// GUID or bytes column with size 0 is refused.
void ValidateAdvFieldDefs(const TOAKAdvFieldDefs& defs, const AnsiString& tableName) {
    for (int32_t i = 0; i < defs.Count(); ++i) {
        const TOAKAdvFieldDef& def = *defs.GetItem(i);
        if ((IsStringOrGuidAdvancedType(def.AdvancedType) || IsBytesAdvancedType(def.AdvancedType)) && def.Size == 0)
            throw EOAKException(
                30453, "Cannot create table '%s' with field: %s %s(%d)",
                {tableName, def.Name, BaseTypeToSQLName(AdvancedTypeToBaseType(def.AdvancedType)), def.Size});
        // The mode matters just when an algorithm is chosen; with algorithm 0 any mode passes.
        if (IsBlobAdvancedType(def.AdvancedType) && def.BLOBCompressionAlgorithm != 0 &&
            (def.BLOBCompressionMode == 0 || def.BLOBCompressionMode > 9))
            throw EOAKException(20257,
                                "Invalid BlobCompressionMode (must be in 1..9 range) for blob field '%s'. Cannot "
                                "create table '%s'",
                                {def.Name, tableName});
    }
}

// Every index column gets a usable indexed length: 20 where none is given or the column is not of a sized type.
void NormaliseIndexedLengths(TOAKAdvIndexDefs& indexes, const TOAKAdvFieldDefs& fields) {
    for (int32_t i = 0; i < indexes.Count(); ++i) {
        TOAKAdvIndexDef& index = *indexes.GetItem(i);
        const std::vector<AnsiString> names = SplitFieldNames(index.Fields);
        const std::vector<AnsiString> given = SplitFieldNames(index.IndexedLengths);
        AnsiString lengths;
        for (size_t c = 0; c < names.size(); ++c) {
            // Lengths pair with columns by position; a missing entry or one that is not a number
            // counts as 0 and takes the default below.
            int32_t length = c < given.size() ? StrToIntDef(Trim(given[c]), 0) : 0;
            const TOAKAdvFieldDef* field = fields.Find(names[c]);
            // For a string column and an integer column with "10;8" given, the result is "10;20".
            // A column that is not among the definitions keeps a positive length.
            if (length <= 0 || (field != nullptr && !IsSizedAdvancedType(field->AdvancedType)))
                length = OAKDefaultIndexedLength;
            if (c > 0) lengths += ';';
            lengths += IntToStr(length);
        }
        index.IndexedLengths = lengths;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Shared steps

TDBFlagHold::TDBFlagHold(TOAKDataSet& dataSet, int flag) : FDataSet(dataSet), FFlag(flag) {
    // If this raises, no object exists and the destructor does not run, so the flag is not
    // released a second time.
    FDataSet.SetDBFlag(FFlag, true);
}

TDBFlagHold::~TDBFlagHold() {
    // The destructor may run while another exception unwinds, and a second one leaving it would
    // end the program.
    try {
        FDataSet.SetDBFlag(FFlag, false);
    } catch (...) {
    }
}

// Raises with the caller's own error code. A cursor without a session passes.
void RefuseInTransaction(const TOAKCursor& cursor, const char* operation, int32_t code) {
    if (cursor.GetSession() != nullptr && cursor.GetSession()->GetInTransaction())
        throw EOAKException(code, "Cannot perform '%s' operation on a database in transaction",
                            {AnsiString(operation)});
}

// Nothing is shown or reported until Start.
TOperationProgress::TOperationProgress(TOAKTable& table, const TOAKOperationEvents& events, const char* caption)
    : FTable(table), FEvents(events), FCaption(caption) {}

// Closes the progress when an operation leaves by an exception; after an explicit Finish it does
// nothing more.
TOperationProgress::~TOperationProgress() {
    try {
        Finish();
    } catch (...) {
    }
}

// Temporary tables get no window. A database that is not a TOAKDatabase has no silent mode to ask
// and counts as not silent.
bool TOperationProgress::UsesWindow() const {
    if (FTable.GetTemporary()) return false;
    auto* database = dynamic_cast<TOAKDatabase*>(FTable.GetDatabase());
    return database == nullptr || !database->GetSilentMode();
}

void TOperationProgress::Start() {
    // Set before the handler runs, so that Finish still does its part if Before raises.
    FStarted = true;
    // A window whose bar never moves and whose Abort is not heard is left out when the progress is handled.
    if (FEvents.Before)
        FEvents.Before(&FTable);
    else if (!FEvents.OnProgress && UsesWindow())
        FWait = TfrmWait::Open(FCaption);
}

bool TOperationProgress::Progress(int32_t percentDone) {
    if (FEvents.OnProgress) {
        // Starts as true, so a handler that does not touch it lets the operation continue.
        bool goOn = true;
        FEvents.OnProgress(&FTable, percentDone, goOn);
        return goOn;
    }
    // With neither a handler nor a window nothing can stop the operation, and the answer is true.
    return FWait == nullptr || FWait->Progress(percentDone);
}

void TOperationProgress::Finish() {
    if (!FStarted) return;
    // Cleared first, so that an After handler that raises is not called again from the destructor.
    FStarted = false;
    if (FEvents.After) {
        FEvents.After(&FTable);
    } else if (TfrmWait* wait = FWait) {
        // The pointer is dropped before the window is finished, so nothing here can reach it
        // afterwards.
        FWait = nullptr;
        wait->Finish();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Create, delete, empty, rename

void TOAKTable::CreateTable() {
    CheckInactive();
    CheckTableName();
    // Declared before the cursor, so it is destroyed after it: the flag is held for the cursor's
    // whole life.
    TDBFlagHold hold(*this, dbfTableOperation);
    std::unique_ptr<TOAKLocalCursor> cursor = OperationCursor(*this);

    TFieldDefs& fieldDefs = *GetFieldDefs();
    // Data fields that exist on the component without a definition get one. Calculated and lookup
    // fields are left out, having no column in the table.
    for (int i = 0; i < GetFieldCount(); ++i) {
        TField* field = GetFields().GetField(i);
        if (field->GetFieldKind() == fkData && !fieldDefs.FindDef(field->GetFieldName()))
            fieldDefs.Add(field->GetFieldName(), field->GetDataType(), field->GetSize(), field->GetRequired());
    }
    TOAKAdvFieldDefs& advFields = GetAdvFieldDefs();
    // The advanced definitions lead when there are any, and the framework's are derived from them;
    // otherwise it goes the other way round.
    if (advFields.Count() == 0) {
        // This branch skips the normalising step, so GUID columns get their size here; with 0 the
        // validation below would refuse them.
        for (int i = 0; i < fieldDefs.GetCount(); ++i)
            if (fieldDefs.GetItem(i)->GetDataType() == ftGuid) fieldDefs.GetItem(i)->SetSize(38);
        FieldDefsToAdvFieldDefs(fieldDefs, advFields);
    } else {
        NormaliseAdvFieldDefs(advFields);
        AdvFieldDefsToFieldDefs(advFields, fieldDefs);
    }
    ValidateAdvFieldDefs(advFields, FTableName);

    TOAKAdvIndexDefs& advIndexes = GetAdvIndexDefs();
    // The same precedence as for the columns: advanced index definitions win if present.
    if (advIndexes.Count() == 0)
        IndexDefsToAdvIndexDefs(*GetIndexDefs(), advIndexes);
    else
        AdvIndexDefsToIndexDefs(advIndexes, *GetIndexDefs());
    // Needs the finished column definitions, because the column's type decides whether a given
    // length is kept.
    NormaliseIndexedLengths(advIndexes, advFields);
    AdvDefsToEngineDefs(advFields, advIndexes, GetOAKFieldDefs(), GetOAKIndexDefs(), GetOAKConstraintDefs());

    RefuseInTransaction(*cursor, "CreateTable", 20182);
    cursor->CreateTable(&GetOAKFieldDefs(), &GetOAKIndexDefs(), &GetOAKConstraintDefs());
}

void TOAKTable::DeleteTable() {
    // An open table is closed here, where the other table-level calls refuse it.
    if (GetActive()) Close();
    CheckTableName();
    TDBFlagHold hold(*this, dbfTableOperation);
    std::unique_ptr<TOAKLocalCursor> cursor = OperationCursor(*this);
    RefuseInTransaction(*cursor, "DeleteTable", 20183);
    cursor->DeleteTable();
}

// The cursor lives just for its one statement, so it is gone before the flag is released.
void TOAKTable::EmptyTable() {
    CheckInactive();
    TDBFlagHold hold(*this, dbfTableOperation);
    OperationCursor(*this)->EmptyTable();
}

void TOAKTable::RenameTable(const AnsiString& newTableName) {
    CheckInactive();
    CheckTableName();
    // A stored blank name could be neither opened nor read back: the database would count as damaged.
    CheckTableName(newTableName);
    {
        // The inner block ends the cursor and the flag before the component takes its new name.
        TDBFlagHold hold(*this, dbfTableOperation);
        std::unique_ptr<TOAKLocalCursor> cursor = OperationCursor(*this);
        RefuseInTransaction(*cursor, "RenameTable", 20181);
        cursor->RenameTable(newTableName);
    }
    // Reached after a successful rename; an exception above leaves the component on the old name.
    SetTableName(newTableName);
}

void TOAKTable::RenameField(const AnsiString& fieldName, const AnsiString& newFieldName) {
    CheckInactive();
    const bool exclusive = FExclusive;
    // Open picks the mode up from this member. The previous value is put back after Close on both
    // paths, so the caller's setting survives a failure.
    FExclusive = true;
    try {
        Open();
        RefuseInTransaction(CheckCursor(10259), "RenameField", 20179);
        GetCursor()->RenameField(fieldName, newFieldName);
    } catch (...) {
        Close();
        FExclusive = exclusive;
        throw;
    }
    Close();
    FExclusive = exclusive;
    // Makes the next use read the columns again, with the new name.
    GetFieldDefs()->SetUpdated(false);
}

// ---------------------------------------------------------------------------------------------------------------
// Indexes

void TOAKTable::AddIndex(const AnsiString& name, const AnsiString& fields, TIndexOptions options,
                         const AnsiString& caseInsFields, const AnsiString& descFields) {
    GetFieldDefs()->Update();
    TDBFlagHold hold(*this, dbfIndexDefs);
    // Owns a cursor just when the component has none open; the plain pointer below serves both
    // cases and must not be deleted.
    std::unique_ptr<TOAKCursor> temporary;
    TOAKCursor* cursor = GetCursor();
    if (cursor != nullptr) {
        // A pending edit is settled before the table is locked and its indexes change.
        CheckBrowseMode();
        CursorPosChanged();
    } else {
        CheckTableName();
        temporary = MakeCursor();
        cursor = temporary.get();
    }
    if (name.empty()) throw EOAKException(20046, "Invalid index name '%s'", {name});
    if (fields.empty()) throw EOAKException(20047, "Cannot find index field '%s'", {fields});
    RefuseInTransaction(*cursor, "AddIndex", 20175);

    TOAKAdvIndexDef adv;
    adv.Name = name;
    adv.Fields = fields;
    adv.CaseInsFields = caseInsFields;
    adv.DescFields = descFields;
    adv.Options = IndexOptionsToByte(options);
    // The conversion below resolves the column names against the cursor's field definitions, so
    // these must be read first.
    cursor->ReadTableDefs();
    TOAKIndexDef indexDef;
    AdvIndexDefToEngineIndexDef(adv, cursor->GetFieldDefs(), indexDef);

    // 50 attempts at 100 ms wait about 5 seconds for other users before giving up.
    if (!cursor->LockTable(kExclusiveTableLock, 50, false, 100))
        throw EOAKException(20228,
                            "Cannot access table '%s' in exclusive mode. Probably the table is open by another user",
                            {FTableName});
    // The lock is released on failure too; otherwise an open component would go on blocking other
    // users.
    try {
        cursor->AddIndex(&indexDef);
    } catch (...) {
        cursor->UnlockTable(kExclusiveTableLock, false);
        throw;
    }
    cursor->UnlockTable(kExclusiveTableLock, false);
    GetIndexDefs()->SetUpdated(false);
}

// Works with the table open or closed, like AddIndex, but takes no table lock at this level.
void TOAKTable::DeleteIndex(const AnsiString& name) {
    TDBFlagHold hold(*this, dbfIndexDefs);
    std::unique_ptr<TOAKCursor> temporary;
    TOAKCursor* cursor = GetCursor();
    if (cursor == nullptr) {
        CheckTableName();
        temporary = MakeCursor();
        cursor = temporary.get();
    }
    RefuseInTransaction(*cursor, "DeleteIndex", 20177);
    // Brings the cursor's definitions up to date before the index is looked up by name.
    cursor->ReadTableDefs();
    cursor->DeleteIndex(name);
    // The component's list still holds the deleted index until it is read again.
    GetIndexDefs()->SetUpdated(false);
}
