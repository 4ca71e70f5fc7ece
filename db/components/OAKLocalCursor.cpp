// The local cursor's table-level operations: creating, deleting, emptying, renaming, opening and closing its
// table, the definitions it keeps, indexes and record buffers.
#include "db/components/OAKLocalCursor.h"

#include <cstring>
#include <exception>
#include <vector>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/components/OAKLocalCursorBlobs.h"
#include "db/components/OAKLocalCursorLocks.h"
#include "db/components/OAKLocalSession.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTableData.h"
#include "db/storage/OAKTypes.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Strings.h"

namespace {

// A cursor whose session is missing or not connected has no database to work on.
constexpr int32_t errNoDatabase = 10262;

}  // namespace

// CloseTable leaves the same value, so a new cursor and a closed one agree.
TOAKLocalCursor::TOAKLocalCursor() { FCurrentIndexID = -1; }

// CloseTable rethrows a failure of the table data after its clean-up. An exception leaving a
// destructor would end the program, so it stops here.
TOAKLocalCursor::~TOAKLocalCursor() {
    try {
        CloseTable();
    } catch (...) {
    }
}

// Never returns null. A missing session, one of another class and one without database data all
// end in the same error, so callers use the result unchecked.
TOAKDatabaseData* TOAKLocalCursor::SessionDatabaseData() {
    auto* session = dynamic_cast<TOAKLocalSession*>(FSession);
    TOAKDatabaseData* data = session != nullptr ? session->GetDatabaseData() : nullptr;
    if (data == nullptr) throw EOAKException(errNoDatabase, SOAKNilPointer);
    return data;
}

// Lets go of table data after an operation. DiskFreeIfUnused gets the first say; if it declines,
// the object is deleted only when the table itself is gone. The loop compares addresses without
// reading through tableData, and returns right after the delete because the list has just changed
// under it.
void TOAKLocalCursor::RetireTableData(TOAKDatabaseData* data, TOAKTableData* tableData, bool tableGone) {
    if (tableData == nullptr || DiskFreeIfUnused(tableData) || !tableGone) return;
    // An engine may free the table data inside DeleteTable itself; then it has left the table list already.
    for (int32_t i = 0; i < data->GetTableDataCount(); ++i)
        if (data->GetTableDataAt(i) == tableData) {
            delete tableData;  // its destructor takes it out of the database data's table list
            return;
        }
}

// CreateTable takes references, so a null list is replaced by an empty one that lives until the
// call returns.
void TOAKLocalCursor::MakeTable(TOAKTableData* table, TOAKFieldDefs* fieldDefs, TOAKIndexDefs* indexDefs,
                                TOAKConstraintDefs* constraintDefs) {
    TOAKFieldDefs noFields;
    TOAKIndexDefs noIndexes;
    TOAKConstraintDefs noConstraints;
    table->CreateTable(this, fieldDefs != nullptr ? *fieldDefs : noFields,
                       constraintDefs != nullptr ? *constraintDefs : noConstraints,
                       indexDefs != nullptr ? *indexDefs : noIndexes);
}

// Replaces a table of the same name instead of refusing, and leaves the cursor closed: the caller
// opens it afterwards.
void TOAKLocalCursor::CreateTable(TOAKFieldDefs* fieldDefs, TOAKIndexDefs* indexDefs,
                                  TOAKConstraintDefs* constraintDefs) {
    TOAKDatabaseData* data = SessionDatabaseData();
    // Held for the whole replacement, so the name cannot be taken between the delete and the
    // create. DeleteTable locks the same database data again inside, so this lock has to nest.
    TDatabaseLock lock(data);
    CloseTable();
    if (data->TableExists(FTableName)) DeleteTable();
    TOAKTableData* table = data->GetTableData(this);
    if (table == nullptr) throw EOAKException(20151, "Pointer is nil");
    try {
        MakeTable(table, fieldDefs, indexDefs, constraintDefs);
    } catch (...) {
        // A table that could not be made leaves no table data behind to be found by name.
        RetireTableData(data, table, true);
        throw;
    }
    // The table exists now, so its table data stays registered unless DiskFreeIfUnused takes it.
    RetireTableData(data, table, false);
    CloseTable();
}

// The common frame of delete, empty and rename. The cursor first gives up its own hold on the
// table, then the name must exist (else notFoundCode) and have table data (else missingCode). The
// optional check runs before the table data is fetched, so a refusal leaves the table untouched.
// tableGone tells RetireTableData whether the table data may outlive the change.
void TOAKLocalCursor::ChangeWholeTable(int32_t notFoundCode, int32_t missingCode, bool tableGone,
                                       const std::function<void(TOAKDatabaseData*)>& check,
                                       const std::function<void(TOAKTableData*)>& change) {
    TOAKDatabaseData* data = SessionDatabaseData();
    TDatabaseLock lock(data);
    CloseTable();
    if (!data->TableExists(FTableName)) throw EOAKException(notFoundCode, "Table '%s' not found", {FTableName});
    if (check) check(data);
    TOAKTableData* table = data->GetTableData(this);
    if (table == nullptr) throw EOAKException(missingCode, "Table not found, table name = %s", {FTableName});
    change(table);
    RetireTableData(data, table, tableGone);
    CloseTable();
}

void TOAKLocalCursor::DeleteTable() {
    ChangeWholeTable(20132, 10027, true, nullptr, [&](TOAKTableData* table) { table->DeleteTable(this, false); });
}

void TOAKLocalCursor::EmptyTable() {
    ChangeWholeTable(20133, 10073, false, nullptr, [&](TOAKTableData* table) { table->EmptyTable(this); });
}

void TOAKLocalCursor::RenameTable(const AnsiString& newName) {
    const auto check = [&](TOAKDatabaseData* data) {
        // Renaming "Orders" to "Orders" stops here, while "Orders" to "ORDERS" passes both tests:
        // the spellings differ, but the upper-case forms match, so the table is not reported as
        // its own duplicate.
        if (newName == FTableName) throw EOAKException(30452, "Cannot rename table '%s' into itself", {FTableName});
        // A change of letter case only names the same table.
        if (AnsiUpperCase(newName) != AnsiUpperCase(FTableName) && data->TableExists(newName))
            throw EOAKException(30451, "Table %s already exists", {newName});
    };
    ChangeWholeTable(20134, 10151, false, check, [&](TOAKTableData* table) { table->RenameTable(newName, this); });
    // The table is looked up by FTableName during the change, so the new name is taken only
    // afterwards. If the change throws, the cursor keeps the old one.
    FTableName = newName;
}

// Brings the cursor's copies in line with the table: columns first, then the visible list made
// from them, then the buffer sizes that depend on both. The search plan and record batch are
// dropped even when the stamp has not moved.
void TOAKLocalCursor::ReadTableDefs() {
    if (FTableData == nullptr || FTableData->GetFieldManager() == nullptr) throw EOAKException(10282, SOAKNilPointer);
    // The columns are copied again only when the table's column definitions changed since the last copy.
    const TOAKBaseFieldManager& columns = *FTableData->GetFieldManager();
    if (FFieldsReadStamp != columns.GetDefinitionsStamp()) {
        FFieldDefs.Assign(columns.GetFieldDefs());
        FFieldDefs.CalculateOffsets();
        FFieldsReadStamp = columns.GetDefinitionsStamp();
        FVisibleFromFields = false;
    }
    // A projection keeps a visible list of its own, which must not be overwritten with the table's
    // columns.
    if (!FProjection && !FVisibleFromFields) {
        FVisibleFieldDefs.Assign(FFieldDefs);
        // Without a projection the mapping is one to one: visible column 3 reads record column 3.
        // MapVisibleNames relies on these numbers.
        for (int32_t i = 0; i < FVisibleFieldDefs.Count(); ++i) FVisibleFieldDefs.GetItem(i)->SetRecordColumnNo(i);
        FVisibleFromFields = true;
    }
    if (!FReadColumns.empty()) ReadVisibleColumnsOnly();
    UpdateBufferSizes();
    RefreshConstraintDefs();
    DropSearchPlan();
    DropRecordBatch();
}

// Returns 0 when no table is attached, the same value FFieldsReadStamp has after a close.
uint64_t TOAKLocalCursor::GetTableLayoutStamp() const {
    return FTableData != nullptr && FTableData->GetFieldManager() != nullptr
               ? FTableData->GetFieldManager()->GetDefinitionsStamp()
               : 0;
}

// Finds the table data by name or makes it, then hands over to the other overload. Table data
// already registered is shared. In a disk database a bare object is created for OpenTable to fill.
// Elsewhere only a design cursor may create the missing table, and that is the one path that uses
// the three definition lists.
void TOAKLocalCursor::OpenTable(TOAKFieldDefs* fieldDefs, TOAKIndexDefs* indexDefs,
                                TOAKConstraintDefs* constraintDefs) {
    if (FOpen) return;
    TOAKDatabaseData* data = SessionDatabaseData();
    // The static cast is sound because SessionDatabaseData has just checked the class with a
    // dynamic cast and would have thrown.
    auto* session = static_cast<TOAKLocalSession*>(FSession);
    TDatabaseLock lock(data);
    TOAKTableData* table = data->FindTableData(this);
    if (table == nullptr) {
        if (!session->IsDiskDatabase()) {
            if (!FDesign) throw EOAKException(10028, "Table not found, table name = %s", {FTableName});
            table = data->CreateTableData(this);
            try {
                MakeTable(table, fieldDefs, indexDefs, constraintDefs);
            } catch (...) {
                // Creation failed before any cursor opened this object, so it is deleted here;
                // left in the list, it would be found by name at the next open.
                delete table;
                throw;
            }
        } else {
            table = data->CreateTableData(this);
        }
    }
    FDatabaseData = data;
    OpenTable(table);
}

void TOAKLocalCursor::OpenTable(TOAKTableData* tableData) {
    if (FOpen) return;
    if (tableData == nullptr) throw EOAKException(10283, SOAKNilPointer);
    TDatabaseLock lock(tableData->GetDatabaseData());
    FDatabaseData = tableData->GetDatabaseData();
    FTableData = tableData;
    try {
        FTableData->OpenTable(this);
        ReadTableDefs();
    } catch (...) {
        // The table may have registered this cursor before the failure, so the close is called
        // even when OpenTable itself threw.
        FTableData->CloseTable(this);
        // Cleared before DiskFreeIfUnused, which may free the object, so the cursor is not left
        // with a dangling pointer. The parameter still holds the address for that call.
        FTableData = nullptr;
        DiskFreeIfUnused(tableData);
        throw;
    }
    // An opened cursor stands before the first record, with an empty record id as its position.
    FBOF = true;
    FEOF = false;
    FPosition = TOAKRecordID();
    // The index definitions are copied when an index is named or they are asked for.
    FIndexDefsStale = true;
    // The index name outlives a close, so reopening selects the same index again. The stale flag
    // has to be set before this call, or the lookup would use the list that CloseTable emptied.
    SetIndexName(FIndexName);
    FBlobStreams.clear();
    FRecordBitmap = std::make_unique<TOAKRecordBitmap>(FTableData);
    // Set only after the steps above have succeeded, so a throw on the way never reports the
    // cursor as open.
    FOpen = true;
    DefinitionsChanged();
}

// May be called on a cursor that is not open, as CreateTable and ChangeWholeTable do before they
// start: without table data it just resets the fields. With table data, a failure is kept until
// the cursor is fully reset and rethrown at the end.
void TOAKLocalCursor::CloseTable() {
    // Streams still open belong to an edit that was never posted: they go without writing back, since the record
    // buffer they would write to may already be gone.
    CloseBlobStreams(
        FBlobStreams, [](TOAKLocalBLOBStream&) { return true; }, [](TOAKLocalBLOBStream&) {}, 10121);
    // The cursor ends closed even when the table data raises on the way.
    std::exception_ptr failure;
    if (TOAKTableData* table = FTableData) {
        TOAKDatabaseData* data = table->GetDatabaseData();
        TDatabaseLock lock(data);
        // Cleared before the table is touched, since the calls below may free it or throw. The
        // local pointer serves for the rest.
        FTableData = nullptr;
        try {
            table->CloseTable(this);
            // An in-memory or temporary table opened by a design cursor is deleted together with
            // its table data when that cursor closes.
            if (FDesign && (FInMemory || FTemporary)) {
                table->DeleteTable(this, true);
                RetireTableData(data, table, true);
            } else {
                DiskFreeIfUnused(table);
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    FRecordBitmap.reset();
    DropSearchPlan();
    DropRecordBatch();
    SetOwnedFilterExpression(nullptr);
    FFieldDefs.Clear();
    // FFieldDefs is empty now, so the stamp must go as well. If it stayed, reopening an unchanged
    // table would match it, skip the copy and leave the cursor without columns.
    FFieldsReadStamp = 0;
    FVisibleFromFields = false;
    // A projection's visible columns do not come from ReadTableDefs, which could not rebuild them
    // at the next open.
    if (!FProjection) FVisibleFieldDefs.Clear();
    FIndexDefs.Clear();
    FIndexDefsStale = false;
    FConstraintDefs.Clear();
    FCurrentIndexID = -1;
    FIndexKeyFieldCount = 0;
    FOpen = false;
    DefinitionsChanged();
    if (failure) std::rethrow_exception(failure);
}

void TOAKLocalCursor::LockTableData() {
    if (FTableData == nullptr) throw EOAKException(10260, SOAKNilPointer);
    FTableData->Lock();
}

void TOAKLocalCursor::UnlockTableData() {
    if (FTableData == nullptr) throw EOAKException(10261, SOAKNilPointer);
    FTableData->Unlock();
}

bool TOAKLocalCursor::LockTable(uint8_t lockType, int32_t attempts, bool flag, int32_t delayMs) {
    if (FTableData == nullptr) throw EOAKException(20221, "Pointer is nil");
    // A table that is not on disk needs no lock of this kind and answers true at once. Mind the
    // order of arguments: DiskLockTable takes the delay before the attempts.
    return !IsDiskTable() || DiskLockTable(lockType, flag, delayMs, attempts);
}

bool TOAKLocalCursor::UnlockTable(uint8_t lockType, bool flag) {
    if (FTableData == nullptr) throw EOAKException(20222, "Pointer is nil");
    return !IsDiskTable() || DiskUnlockTable(lockType, flag);
}

// Without an attached table only the inherited renaming runs. With one, the table is changed under
// its lock and both columns and indexes are read again, so the cursor's copies follow the new
// name.
void TOAKLocalCursor::RenameField(const AnsiString& oldName, const AnsiString& newName) {
    if (FTableData == nullptr) {
        TOAKCursor::RenameField(oldName, newName);
        return;
    }
    TTableDataLock lock(*this);
    FTableData->RenameField(oldName, newName);
    ReadTableDefs();
    RefreshIndexDefs();
}

// Copies the list whether or not it is marked stale, then selects the current index again by name.
// UpdateIndexDefsCopy is the lazy counterpart: it copies only a stale list and leaves the
// selection alone.
void TOAKLocalCursor::RefreshIndexDefs() {
    if (FTableData == nullptr || FTableData->GetIndexManager() == nullptr) return;
    const AnsiString indexName = FIndexName;
    FIndexDefs.Assign(FTableData->GetIndexManager()->GetIndexDefs());
    // Cleared before the index is selected, so the selection does not copy the same list a second
    // time.
    FIndexDefsStale = false;
    // Index ids and positions may have moved with the list.
    SetIndexName(indexName);
}

void TOAKLocalCursor::UpdateIndexDefsCopy() {
    if (!FIndexDefsStale || FTableData == nullptr || FTableData->GetIndexManager() == nullptr) return;
    FIndexDefs.Assign(FTableData->GetIndexManager()->GetIndexDefs());
    FIndexDefsStale = false;
}

void TOAKLocalCursor::RefreshConstraintDefs() {
    if (FTableData != nullptr && FTableData->GetConstraintManager() != nullptr)
        FConstraintDefs.Assign(FTableData->GetConstraintManager()->GetConstraintDefs());
    else
        FConstraintDefs.Clear();
}

// The result points into the cursor. The next refresh reassigns the list and CloseTable clears it,
// so items taken from it should not be kept.
TOAKIndexDefs* TOAKLocalCursor::GetIndexDefs() {
    RefreshIndexDefs();
    return &FIndexDefs;
}

void TOAKLocalCursor::AddIndex(TOAKIndexDef* indexDef) {
    if (FTableData == nullptr || indexDef == nullptr) throw EOAKException(10284, SOAKNilPointer);
    TTableDataLock lock(*this);
    // Read again under the lock, so that the duplicate test also sees indexes added through other
    // cursors since the last copy.
    RefreshIndexDefs();
    if (FIndexDefs.IndexOf(indexDef->GetName()) >= 0)
        throw EOAKException(20022, "Cannot create index '%s'. Index already exists", {indexDef->GetName()});
    FTableData->AddIndex(this, *indexDef);
    RefreshIndexDefs();
    RefreshConstraintDefs();
    ResetRecordBitmap();
}

void TOAKLocalCursor::DeleteIndex(const AnsiString& indexName) {
    if (FTableData == nullptr) throw EOAKException(10285, SOAKNilPointer);
    TTableDataLock lock(*this);
    RefreshIndexDefs();
    const int32_t at = FIndexDefs.IndexOf(indexName);
    if (at < 0) throw EOAKException(20021, "Cannot delete index '%s'. Index not found", {indexName});
    // The table deletes by object id, so the position found in this cursor's copy serves only to
    // look the id up.
    FTableData->DeleteIndex(FIndexDefs.GetItem(at)->GetObjectID(), this);
    RefreshIndexDefs();
    RefreshConstraintDefs();
    ResetRecordBitmap();
}

void TOAKLocalCursor::DeleteAllIndexes() {
    if (FTableData == nullptr) throw EOAKException(10289, SOAKNilPointer);
    TTableDataLock lock(*this);
    FTableData->DeleteAllIndexes(this);
    RefreshIndexDefs();
    RefreshConstraintDefs();
    ResetRecordBitmap();
}

// Translates the names a user of the cursor sees into the table's own column names, keeping order
// and count. A real column name wins over a visible one. If visible "Total" has record column 2,
// the result is the name of table column 2. A name found in neither list passes through unchanged.
void TOAKLocalCursor::MapVisibleNames(const TStrings& names, TStrings& mapped) const {
    for (int32_t i = 0; i < names.GetCount(); ++i) {
        const AnsiString name = names.Get(i);
        AnsiString column = name;
        if (FFieldDefs.GetFieldDefByName(name) == nullptr) {
            if (const TOAKFieldDef* visible = FVisibleFieldDefs.GetFieldDefByName(name)) {
                const int32_t recordColumn = visible->GetRecordColumnNo();
                if (recordColumn >= 0 && recordColumn < FFieldDefs.Count())
                    column = FFieldDefs.GetItem(recordColumn)->GetName();
            }
        }
        mapped.Add(column);
    }
}

void TOAKLocalCursor::GetIndexNameForFields(const TStrings& names, const TStrings& descending,
                                            const TStrings& caseInsensitive, AnsiString& indexName, bool& created) {
    if (FTableData == nullptr) throw EOAKException(10291, SOAKNilPointer);
    TStringList mapped;
    MapVisibleNames(names, mapped);
    indexName = FTableData->FindOrCreateIndex(this, mapped, created, &descending, &caseInsensitive);
    // The table may have created an index just now, so the cursor's list is renewed before the
    // caller looks the returned name up.
    RefreshIndexDefs();
}

// The question without the side effect: it searches as GetIndexNameForFields does but never
// creates an index.
bool TOAKLocalCursor::IndexExistsForFields(const TStrings& names, const TStrings& descending,
                                           const TStrings& caseInsensitive) {
    if (FTableData == nullptr) throw EOAKException(10292, SOAKNilPointer);
    TStringList mapped;
    MapVisibleNames(names, mapped);
    return FTableData->FindIndexForFields(mapped, &descending, &caseInsensitive, SessionID()) != -1;
}

// Both buffers use this cursor's record layout, so either field number is looked up in the same
// definitions. The copy takes one of four ways: null flag only, raw bytes, BLOB through the table
// data, or conversion through a variant.
void TOAKLocalCursor::CopyField(const uint8_t* sourceRecord, int32_t sourceField, uint8_t* targetRecord,
                                int32_t targetField) {
    const int32_t count = FFieldDefs.Count();
    for (int32_t fieldNo : {sourceField, targetField})
        if (fieldNo < 0 || fieldNo >= count)
            throw EOAKException(10264, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, count});
    if (sourceRecord == nullptr || targetRecord == nullptr) throw EOAKException(10265, SOAKNilPointer);
    const TOAKFieldDef* source = FFieldDefs.GetItem(sourceField);
    const TOAKFieldDef* target = FFieldDefs.GetItem(targetField);
    // A set bit means null. Only the target's flag changes, and the bytes of its column keep their
    // old content.
    if (GetBit(sourceField, sourceRecord)) {
        SetBit(true, targetField, targetRecord);
        return;
    }
    const bool sourceBlob = IsBlobBaseType(source->GetBaseType());
    const bool targetBlob = IsBlobBaseType(target->GetBaseType());
    if (source->GetBaseType() == target->GetBaseType() && !sourceBlob) {
        // The shorter size limits the copy: a 30-byte value going into a 20-byte column copies 20
        // bytes and does not run into the next column.
        std::memcpy(targetRecord + target->GetBufferOffset(), sourceRecord + source->GetBufferOffset(),
                    static_cast<size_t>(std::min(source->GetValueSize(), target->GetValueSize())));
        SetBit(false, targetField, targetRecord);
        return;
    }
    // BLOB bytes are fetched and stored by the table data, so copying the bytes in the record
    // buffer would not copy the value.
    if (sourceBlob && targetBlob && FTableData != nullptr) {
        std::vector<uint8_t> bytes;
        TOAKBlobDescriptor descriptor;
        FTableData->GetBlobData(this, sourceRecord, sourceField, bytes, descriptor);
        FTableData->SetBlobData(this, targetRecord, targetField, bytes.data(), descriptor);
        return;
    }
    // Differing base types meet here. The variant takes the raw bytes with the source's type, and
    // SetFieldValue stores them in the target column.
    TOAKVariant value;
    value.SetData(sourceRecord + source->GetBufferOffset(), source->GetValueSize(), false, source->GetBaseType());
    SetFieldValue(value, targetField, targetRecord, true);
}

void TOAKLocalCursor::InitRecord(uint8_t* buffer, bool applyDefaults) {
    if (buffer == nullptr) throw EOAKException(10263, SOAKNilPointer);
    const int32_t nullBytes = FFieldDefs.GetNullFlagsSize();
    // The null flags lead the buffer, and 255 sets every bit, which makes each column null. With 2
    // flag bytes and FColumnDataEnd at 50, bytes 0 and 1 become 255, bytes 2 to 49 become 0, and
    // later bytes are left alone.
    std::memset(buffer, 255, static_cast<size_t>(nullBytes));
    if (FColumnDataEnd > nullBytes) std::memset(buffer + nullBytes, 0, static_cast<size_t>(FColumnDataEnd - nullBytes));
    // Defaults come last, as the fills above would wipe them out. Temporary cursors get none.
    if (applyDefaults && !FTemporary && FTableData != nullptr && FTableData->GetFieldManager() != nullptr)
        FTableData->GetFieldManager()->ApplyDefaultValues(FSession, buffer);
}

void TOAKLocalCursor::FreeRecordBuffer(uint8_t*& buffer) {
    // The block goes even when releasing its BLOBs fails; the failure is reported after.
    try {
        // The BLOBs are released through the record buffer, so this must precede freeing it. With
        // no table attached the step is skipped and just the block is freed.
        if (buffer != nullptr && FTableData != nullptr) DiskReleaseRecordBlobs(buffer);
    } catch (...) {
        TOAKCursor::FreeRecordBuffer(buffer);
        throw;
    }
    TOAKCursor::FreeRecordBuffer(buffer);
}
