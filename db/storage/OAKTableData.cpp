/*
 * Carries out the work on a table that does not depend on how its records are stored, over its
 * field, index, constraint and record managers. A plain read goes through an index or the record
 * manager into the cursor's record buffer, and the position and edge flags are then written back
 * to the cursor. A cursor under a range or filter goes through FindMatchingRecord instead, and a
 * bitmap of matching records gives its counts and record numbers. Methods that take the lock call
 * others that take it again, so the lock must be re-entrant. Changes are applied or cancelled for
 * a whole session, and not while a transaction is open.
 */
#include "db/storage/OAKTableData.h"

#include <algorithm>
#include <cstring>

#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDatabaseData.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKPage.h"

namespace {

// Asked at every step: the cursor answers itself rather than through a cast to its owner side.
TOAKRecordBitmap* BitmapOf(TOAKCursor* cursor) { return cursor->GetRecordBitmap(); }

// A step or search that ran off an end leaves the cursor standing at that end, whatever the record manager or
// index reported of its position.
void StandAtEdge(TOAKCursor* cursor, uint8_t result) {
    // Other results leave both flags alone; at an edge exactly one of them ends up set.
    if (result == nrEOF || result == nrBOF) {
        cursor->SetBOF(result == nrBOF);
        cursor->SetEOF(result == nrEOF);
    }
}

}  // namespace

TOAKTableData::TOAKTableData(TOAKDatabaseData* databaseData) : FDatabaseData(databaseData) {}

TOAKTableData::~TOAKTableData() {
    // The managers go first, while the table they were built on is still whole and still known to
    // its database.
    FFieldManager.reset();
    FIndexManager.reset();
    FConstraintManager.reset();
    FRecordManager.reset();
    if (FDatabaseData != nullptr) FDatabaseData->RemoveTableData(this);
}

// Tables of one database share that database's lock; a table without one uses its own. Unlock
// makes the same choice, so FDatabaseData must not change while the lock is held.
void TOAKTableData::Lock() {
    if (FDatabaseData != nullptr)
        FDatabaseData->Lock();
    else
        FCriticalSection.Enter();
}

void TOAKTableData::Unlock() {
    if (FDatabaseData != nullptr)
        FDatabaseData->Unlock();
    else
        FCriticalSection.Leave();
}

void TOAKTableData::CreateFieldManager(TOAKFieldDefs& fieldDefs) {
    FFieldManager = std::make_unique<TOAKBaseFieldManager>(this);
    // The ids go into the caller's definitions before they are copied, so the caller's set and the
    // manager's carry the same ids.
    for (int32_t i = 0; i < fieldDefs.Count(); ++i) fieldDefs.GetItem(i)->SetObjectID(FDatabaseData->GetNextObjectID());
    FFieldManager->GetFieldDefs().Assign(fieldDefs);
    // Works on the manager's own copy, so it has to follow Assign.
    FFieldManager->GetFieldDefs().CalculateOffsets();
    FFieldManager->RenewDefinitionsStamp();
    FFieldManager->InitAutoincValues();
}

void TOAKTableData::CreateIndexManager(TOAKIndexDefs& indexDefs) {
    // An index manager that already exists is kept, whereas the field and constraint managers are
    // replaced on each call.
    if (!FIndexManager) FIndexManager = std::make_unique<TOAKBaseIndexManager>(this, nullptr);
    for (int32_t i = 0; i < indexDefs.Count(); ++i) indexDefs.GetItem(i)->SetObjectID(FDatabaseData->GetNextObjectID());
    FIndexManager->SetIndexDefs(indexDefs);
}

void TOAKTableData::CreateConstraintManager(TOAKConstraintDefs& constraintDefs) {
    FConstraintManager = std::make_unique<TOAKBaseConstraintManager>(this);
    for (int32_t i = 0; i < constraintDefs.Count(); ++i) {
        TOAKConstraintDef* def = constraintDefs.GetConstraintDef(i);
        const uint8_t type = def->GetConstraintType();
        // Thrown from inside the loop, after earlier constraints have already been given ids;
        // RefuseUnknownConstraints makes the same test without changing anything.
        if (type != ctPrimaryKey && type != ctUnique && type != ctNotNull && type != ctCheck)
            throw EOAKException(30058, "Not implemented yet");
        def->SetObjectID(FDatabaseData->GetNextObjectID());
        // Takes the table name as it stands now, so FTableName must be set before the constraints
        // are created.
        def->SetSecondText(FTableName);
    }
    FConstraintManager->GetConstraintDefs().Assign(constraintDefs);
    FConstraintManager->ResolveAllConstraints();
    FConstraintManager->NameUnnamedConstraints();
}

void TOAKTableData::InitCursor(TOAKCursor* cursor, int32_t& firstColumnOffset, int32_t& recordBufferSize) {
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    firstColumnOffset = fields.Count() > 0 ? fields.GetItem(0)->GetBufferOffset() : 0;
    // A table without fields gets an offset and size of 0 for a design cursor; for any other
    // cursor the size call throws.
    recordBufferSize = GetRecordBufferSize(cursor != nullptr && cursor->GetDesign());
}

void TOAKTableData::ApplyChanges(int32_t sessionID, bool inTransaction) {
    // Inside a transaction the changes wait for its end, and a table without a page manager has no
    // pages to apply.
    if (inTransaction || FPageManager == nullptr) return;
    FPageManager->ApplyChanges(static_cast<uint32_t>(sessionID));
    SessionChangesEnded();
}

void TOAKTableData::CancelChanges(int32_t sessionID, bool inTransaction) {
    if (inTransaction || FPageManager == nullptr) return;
    FPageManager->CancelChanges(static_cast<uint32_t>(sessionID));
    SessionChangesEnded();
}

// Runs after an apply and after a cancel alike. With a database the news goes to the database as a
// whole; a table on its own just starts a new generation in its record manager.
void TOAKTableData::SessionChangesEnded() {
    // The page manager's commit or rollback takes in the session's pages of every table.
    if (FDatabaseData != nullptr)
        FDatabaseData->SessionChangesEnded();
    else if (FRecordManager)
        FRecordManager->NewGeneration();
}

void TOAKTableData::DeleteTable(TOAKCursor*, bool keep) {
    // With keep set, open cursors do not stand in the way.
    if (!keep && !FCursors.empty())
        throw EOAKException(20017, "Cannot delete table '%s'. Table is open by another dataset", {FTableName});
}

// Resets the autoincrement counters and empties the indexes; the records themselves are not
// touched here.
void TOAKTableData::EmptyTable(TOAKCursor* cursor) {
    if (FFieldManager) FFieldManager->InitAutoincValues();
    EmptyAllIndexes(SessionIDOf(cursor));
}

void TOAKTableData::RenameTable(const AnsiString& newName, TOAKCursor*) {
    // An open cursor blocks the rename even if it is the one passed in, as the parameter is not
    // looked at.
    if (!FCursors.empty())
        throw EOAKException(10150, "Cannot rename table '%s'. Table is open by another dataset", {FTableName});
    FTableName = newName;
}

// The list does not own its cursors. AfterRollback walks it, and DeleteTable and RenameTable
// consult it, so a cursor must be taken out with CloseTable before it is destroyed.
void TOAKTableData::OpenTable(TOAKCursor* cursor) { FCursors.push_back(cursor); }

void TOAKTableData::CloseTable(TOAKCursor* cursor) {
    auto it = std::find(FCursors.begin(), FCursors.end(), cursor);
    // A cursor that is not in the list is ignored, so closing twice does no harm.
    if (it != FCursors.end()) FCursors.erase(it);
}

void TOAKTableData::RenameField(const AnsiString& oldName, const AnsiString& newName) {
    TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    TOAKFieldDef* field = fields.GetFieldDefByName(oldName);
    if (field == nullptr) throw EOAKException(30343, "Field '%s' not found", {oldName});
    // Both names are checked before anything changes, so a refused rename leaves fields and
    // indexes as they were.
    if (fields.GetFieldDefByName(newName) != nullptr)
        throw EOAKException(30344, "Cannot rename field '%s'. Field '%s' already exists", {oldName, newName});
    field->SetName(newName);
    FFieldManager->RenewDefinitionsStamp();
    // The indexes are told both names so that their columns go on matching the renamed field.
    if (FIndexManager) FIndexManager->RenameFieldInIndexes(oldName, newName);
}

void TOAKTableData::AddIndex(TOAKCursor* cursor, const TOAKIndexDef& indexDef) {
    TLockGuard guard(this);
    // Building the index may move the cursor, so its place and both edge flags are noted here and
    // put back at the end.
    const TOAKRecordID position = cursor->GetPosition();
    const bool bof = cursor->GetBOF(), eof = cursor->GetEOF();
    const int32_t id = FIndexManager->AddIndex(cursor, indexDef);
    // Temporary indexes, and indexes of a temporary cursor, get no constraint; DeleteIndex leaves
    // them out by the same test.
    if (!indexDef.GetTemporary() && !cursor->GetTemporary() && FConstraintManager) {
        try {
            FConstraintManager->AddConstraintForIndex(*FIndexManager->GetIndexDefs().GetIndexDefByObjectID(id));
        } catch (...) {
            // The index is already there, so it is dropped again rather than left standing without
            // its constraint.
            FIndexManager->DeleteIndex(SessionIDOf(cursor), id);
            throw;
        }
    }
    cursor->SetPosition(position);
    cursor->SetBOF(bof);
    cursor->SetEOF(eof);
}

void TOAKTableData::DeleteIndex(int32_t objectID, TOAKCursor* cursor) {
    if (cursor == nullptr) {
        // Without a cursor the index goes under session -2, and the constraints are left as they
        // are.
        FIndexManager->DeleteIndex(-2, objectID);
        return;
    }
    const TOAKIndexDef* def = FIndexManager->GetIndexDefs().GetIndexDefByObjectID(objectID);
    // The constraint goes first, while the index definition it belongs to still exists.
    if (def != nullptr && !def->GetTemporary() && !cursor->GetTemporary() && FConstraintManager)
        FConstraintManager->RemoveConstraintForIndex(objectID);
    FIndexManager->DeleteIndex(SessionIDOf(cursor), objectID);
}

void TOAKTableData::FreeBlob(uint8_t*, int32_t) {}

TOAKStream* TOAKTableData::OpenBlob(TOAKCursor* cursor, int32_t fieldNo, uint8_t openMode) {
    return OpenRecordBlob(cursor, cursor != nullptr ? cursor->GetCurrentRecord() : nullptr, fieldNo, openMode);
}

void TOAKTableData::FreeBlobsOfRecord(uint8_t* buffer) {
    // Spares a table without blob fields the walk over its field definitions.
    if (!FFieldManager || !FFieldManager->HasBlobFields()) return;
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        if (IsBlobBaseType(fields.GetItem(i)->GetBaseType())) FreeBlob(buffer, i);
    }
}

int64_t TOAKTableData::GetLastAutoincValue(int32_t) { return 0; }

void TOAKTableData::GetAutoincCounters(TOAKCursor*, std::vector<int64_t>& counters) {
    TLockGuard guard(this);
    // Without a field manager the list comes back empty.
    counters = FFieldManager ? FFieldManager->GetLastAutoincValues() : std::vector<int64_t>();
}

void TOAKTableData::GiveBackAutoincCounters(TOAKCursor*, const std::vector<int64_t>& before,
                                            const std::vector<int64_t>& left) {
    TLockGuard guard(this);
    if (!FFieldManager) return;
    std::vector<int64_t> counters = FFieldManager->GetLastAutoincValues();
    // Written back only if a counter really changed.
    if (TakeBackCounters(counters, before, left)) FFieldManager->SetLastAutoincValues(counters);
}

// A counter goes back only if it still stands where the caller left it. With before 5 and left 6,
// a current value of 6 returns to 5, but a current 7 means that another value was handed out
// since, so it stays 7.
bool TOAKTableData::TakeBackCounters(std::vector<int64_t>& current, const std::vector<int64_t>& before,
                                     const std::vector<int64_t>& left) {
    // Lists of different lengths cannot be matched up field by field, so nothing is taken back.
    if (before.size() != current.size() || left.size() != current.size()) return false;
    bool changed = false;
    for (size_t i = 0; i < current.size(); ++i) {
        if (current[i] != left[i] || current[i] == before[i]) continue;
        current[i] = before[i];
        changed = true;
    }
    return changed;
}

void TOAKTableData::AfterRollback(int32_t sessionID) {
    if (!FIndexManager) return;
    for (TOAKCursor* cursor : FCursors) {
        // Cursors of other sessions keep their temporary indexes as they are, since the rollback
        // did not concern their changes.
        if (SessionIDOf(cursor) != sessionID) continue;
        bool rebuilt = false;
        FIndexManager->RefreshTemporaryIndexes(cursor, rebuilt);
    }
}

int32_t TOAKTableData::GetRecordBufferSize(bool design) const {
    if (!FFieldManager || FFieldManager->GetFieldDefs().Count() == 0) {
        // Without fields there is no record to lay out, which is accepted during design, with a
        // size of 0, and an error otherwise.
        if (!design) throw EOAKException(10131, "Error creating table - no fields were specified");
        return 0;
    }
    return FFieldManager->GetFieldDefs().GetRecordBufferSize();
}

void TOAKTableData::DeleteAllIndexes(TOAKCursor* cursor) {
    // Takes the first index again and again, as each deletion shortens the list; the loop ends
    // because DeleteIndex removes the definition.
    while (FIndexManager && FIndexManager->GetIndexDefs().Count() > 0)
        DeleteIndex(FIndexManager->GetIndexDefs().GetItem(0)->GetObjectID(), cursor);
}

void TOAKTableData::EmptyAllIndexes(int32_t sessionID) {
    if (FIndexManager) FIndexManager->EmptyAllIndexes(sessionID);
}

AnsiString TOAKTableData::FindOrCreateIndex(TOAKCursor* cursor, const TStrings& names, bool& created,
                                            const TStrings* descending, const TStrings* caseInsensitive) {
    TLockGuard guard(this);
    // The search may build an index and move the cursor on the way, so its place is noted and put
    // back as in AddIndex.
    const TOAKRecordID position = cursor->GetPosition();
    const bool bof = cursor->GetBOF(), eof = cursor->GetEOF();
    const int32_t id = FIndexManager->FindOrCreateTemporaryIndex(cursor, names, created, descending, caseInsensitive);
    cursor->SetPosition(position);
    cursor->SetBOF(bof);
    cursor->SetEOF(eof);
    const TOAKIndexDef* def = FIndexManager->GetIndexDefs().GetIndexDefByObjectID(id);
    if (def == nullptr) throw EOAKException(10324, "Cannot find index by ID = %d", {id});
    // Outside a transaction, whatever building the index changed is applied at once.
    ApplyUnlessInTransaction(cursor);
    return def->GetName();
}

int32_t TOAKTableData::FindIndexForFields(const TStrings& names, const TStrings* descending,
                                          const TStrings* caseInsensitive, int32_t sessionID) {
    TLockGuard guard(this);
    return FIndexManager->FindIndexForFields(names, descending, caseInsensitive, sessionID);
}

bool TOAKTableData::DuplicateKeyExists(TOAKBaseSession* session, int32_t indexObjectID, const uint8_t* buffer,
                                       bool isInsert, const uint8_t* oldBuffer) {
    // An empty table has no key to collide with, so the index is not asked.
    if (!FRecordManager || FRecordManager->GetRecordCount() <= 0) return false;
    const uint32_t sessionID = static_cast<uint32_t>(session != nullptr ? session->GetSessionID() : -2);
    TOAKBTreeRecordIndex* index = FIndexManager->GetIndex(indexObjectID);
    // An update that comes without its old record is checked like an insert.
    if (isInsert || oldBuffer == nullptr) return !index->IsKeyUnique(sessionID, buffer);
    // The old record goes along because its own key is still in the index and must not count as a
    // duplicate.
    return !index->IsKeyUniqueForUpdate(sessionID, oldBuffer, buffer);
}

// ---- navigation -------------------------------------------------------------------------------------------

void TOAKTableData::NavigateStep(TOAKCursor* cursor, TOAKNavigationRequest& navigation) {
    if (!FRecordManager) throw EOAKException(10015, SOAKNilPointer);
    if (navigation.RecordBuffer == nullptr) throw EOAKException(10016, SOAKNilPointer);
    const int32_t sessionID = SessionIDOf(cursor);
    // Rereading the current record needs only its id, so it goes to the record manager even when
    // an index is active.
    if (navigation.IndexID != -1 && navigation.Direction != grmCurrent) {
        if (!FIndexManager) throw EOAKException(10380, SOAKNilPointer);
        FIndexManager->NavigateByIndex(sessionID, navigation,
                                       cursor != nullptr ? &cursor->GetIndexPositionCache() : nullptr);
    } else {
        FRecordManager->GetRecord(sessionID, navigation);
    }
}

TOAKNavigationRequest TOAKTableData::ReadStoredRecord(int32_t sessionID, const TOAKRecordID& id,
                                                      std::vector<uint8_t>& record) {
    // The returned request points into this vector, so the caller must keep the vector alive and
    // unresized while it uses the request. Whether the record was found is told by the request's
    // Result.
    record.assign(static_cast<size_t>(GetRecordBufferSize()), 0);
    TOAKNavigationRequest request;
    request.RecordID = id;
    request.RecordBuffer = record.data();
    FRecordManager->GetRecord(sessionID, request);
    return request;
}

TOAKNavigationRequest TOAKTableData::RecordToDelete(int32_t sessionID, const TOAKRecordID& id, uint8_t* stored,
                                                    std::vector<uint8_t>& record) {
    // A record the caller already holds saves the read; the request then points at the caller's
    // buffer, and its Result comes from no read.
    if (stored == nullptr) return ReadStoredRecord(sessionID, id, record);
    TOAKNavigationRequest request;
    request.RecordID = id;
    request.RecordBuffer = stored;
    return request;
}

void TOAKTableData::RefuseUnknownConstraints(const TOAKConstraintDefs& constraintDefs) {
    for (int32_t i = 0; i < constraintDefs.Count(); ++i) {
        const uint8_t type = constraintDefs.GetConstraintDef(i)->GetConstraintType();
        if (type != ctPrimaryKey && type != ctUnique && type != ctNotNull && type != ctCheck)
            throw EOAKException(30040, "Not implemented yet");
    }
}

// No cursor or no session gives -2, which as uint32_t is 0xFFFFFFFE, the same number the table
// list uses by default for the system session.
int32_t TOAKTableData::SessionIDOf(const TOAKCursor* cursor) {
    return cursor != nullptr && cursor->GetSession() != nullptr ? cursor->GetSession()->GetSessionID() : -2;
}

void TOAKTableData::ApplyUnlessInTransaction(TOAKCursor* cursor) {
    // A missing cursor or session counts as being outside a transaction, so the changes are
    // applied under session -2.
    const bool inTransaction =
        cursor != nullptr && cursor->GetSession() != nullptr && cursor->GetSession()->GetInTransaction();
    ApplyChanges(SessionIDOf(cursor), inTransaction);
}

void TOAKTableData::ApplyUnlessHeld(TOAKCursor* cursor) {
    // During a batch update the changes are left pending instead of being applied record by
    // record.
    if (cursor != nullptr && cursor->GetBatchUpdate()) return;
    ApplyUnlessInTransaction(cursor);
}

void TOAKTableData::UpdateBitmap(TOAKCursor* cursor, const TOAKRecordID& id, const uint8_t* record) {
    TOAKRecordBitmap* bitmap = BitmapOf(cursor);
    // A bitmap that is not valid is left alone, as a later refresh builds it from scratch;
    // otherwise the one record's bit is corrected without a new scan.
    if (bitmap == nullptr || !bitmap->GetValid() || !cursor->IsRestricted()) return;
    if (RecordPassesFilter(cursor, record))
        bitmap->Include(id);
    else
        bitmap->Exclude(id);
}

// Must run before the record is removed: the index steps start from its values, and the state of
// the bitmap is noted as it was before the delete. PlaceAfterDelete uses the result afterwards.
TOAKTableData::TDeletePlacement TOAKTableData::PrepareDelete(TOAKCursor* cursor, const TOAKNavigationRequest& found) {
    TDeletePlacement placement;
    placement.ID = found.RecordID;
    placement.Next = found;
    placement.Next.IndexID = cursor->GetCurrentIndexID();
    placement.Bitmap = BitmapOf(cursor);
    placement.BitmapCurrent =
        placement.Bitmap != nullptr && placement.Bitmap->GetValid() && !placement.Bitmap->IsOutdated();
    // In the table's own order the cursor stays on the deleted record's id whatever lies around it, as a step
    // that finds nothing leaves the id it was given: only an index step needs the neighbours, and only for a
    // cursor that is placed after the delete.
    if (placement.Next.IndexID == -1 || !cursor->GetPlaceAfterDelete()) {
        // The buffer belongs to whoever passed the record in and may be gone by the time the
        // placement is used.
        placement.Next.RecordBuffer = nullptr;
        return placement;
    }
    const size_t size = static_cast<size_t>(GetRecordBufferSize());
    // Each step starts from the deleted record's values, as an index step finds its place by them.
    std::vector<uint8_t> scratch(found.RecordBuffer, found.RecordBuffer + size);
    placement.Next.Direction = grmNext;
    placement.Next.RecordBuffer = scratch.data();
    placement.Prior = placement.Next;
    placement.Prior.Direction = grmPrior;
    NavigateStep(cursor, placement.Next);
    placement.HasNext = placement.Next.Result == nrFound;
    // The prior neighbour matters only when there is a next one, so a delete at the end of the
    // index costs a single step. The first step may have overwritten the shared buffer, hence the
    // fresh copy of the deleted record.
    if (placement.HasNext) {
        std::memcpy(scratch.data(), found.RecordBuffer, size);
        NavigateStep(cursor, placement.Prior);
        placement.HasPrior = placement.Prior.Result == nrFound;
    }
    // Both requests point into the local buffer, which ends with this method.
    placement.Next.RecordBuffer = nullptr;
    placement.Prior.RecordBuffer = nullptr;
    return placement;
}

void TOAKTableData::PlaceAfterDelete(TOAKCursor* cursor, const TDeletePlacement& placement) {
    TOAKRecordBitmap* bitmap = placement.Bitmap;
    if (bitmap != nullptr && bitmap->GetValid()) {
        bitmap->Exclude(placement.ID);
        // With the deleted record taken out, a bitmap that was current before is current again,
        // which spares a rescan. Validity is asked a second time because Exclude may have changed
        // it.
        if (placement.BitmapCurrent && bitmap->GetValid()) bitmap->MarkCurrent();
    }
    // Between two neighbours the cursor stays on the deleted record's id, with no edge flag: a step goes on from
    // there to a neighbour (a flag "before the first" would send the next step back to the table's first record).
    const bool between = placement.HasNext && placement.HasPrior;
    cursor->SetBOF(false);
    cursor->SetEOF(false);
    // Without two neighbours the cursor takes the id that the failed step ended with. In the
    // table's own order no step was made, so Next still carries the deleted record's id.
    if (between)
        cursor->SetPosition(placement.ID);
    else
        cursor->SetPosition(placement.HasNext ? placement.Prior.RecordID : placement.Next.RecordID);
}

uint8_t TOAKTableData::GetRecord(TOAKCursor* cursor, uint8_t direction) {
    TLockGuard guard(this);
    return GetRecordLocked(cursor, direction);
}

uint8_t TOAKTableData::GetRecordLocked(TOAKCursor* cursor, uint8_t direction) {
    if (!FRecordManager) throw EOAKException(10015, SOAKNilPointer);
    // An empty table answers nrEOF for each direction, even a step back, and the cursor's flags
    // are not touched.
    if (FRecordManager->GetRecordCount() <= 0) return nrEOF;
    if (cursor->GetCurrentRecord() == nullptr) throw EOAKException(10016, SOAKNilPointer);
    // Nothing lies on past the end or back before the start. Searches and index steps start from the far edge
    // when the cursor stands at one, so going on from there would come round to the other end.
    if (direction == grmNext && cursor->GetEOF()) return nrEOF;
    if (direction == grmPrior && cursor->GetBOF()) return nrBOF;
    // Under a range or filter the neighbour has to be searched for, as the next record in order
    // may not match. A reread of the current record takes the common path below and is tested
    // there.
    if (cursor->IsRestricted() && direction != grmCurrent) {
        const bool forward = direction == grmNext;
        TOAKRecordID id;
        if (!FindMatchingRecord(cursor, nullptr, false, BitmapOf(cursor), id, forward,
                                cursor->GetBOF() || cursor->GetEOF(), nullptr)) {
            const uint8_t edge = forward ? nrEOF : nrBOF;
            StandAtEdge(cursor, edge);
            return edge;
        }
        // The search yields an id, so the record is now read by that id into the cursor's buffer.
        TOAKNavigationRequest request;
        request.Direction = grmCurrent;
        request.RecordID = id;
        request.RecordBuffer = cursor->GetCurrentRecord();
        FRecordManager->GetRecord(SessionIDOf(cursor), request);
        // Returns before the position and flags are changed, so the cursor keeps its old place.
        if (request.Result != nrFound) return nrNotFound;
        cursor->SetPosition(id);
        cursor->SetBOF(false);
        cursor->SetEOF(false);
        return nrFound;
    }
    TOAKNavigationRequest request;
    request.Direction = direction;
    request.IndexID = cursor->GetCurrentIndexID();
    request.RecordID = cursor->GetPosition();
    request.RecordBuffer = cursor->GetCurrentRecord();
    request.AtBOF = cursor->GetBOF() ? 1 : 0;
    request.AtEOF = cursor->GetEOF() ? 1 : 0;
    // Limits the read to the cursor's columns; the path for restricted cursors above sets no such
    // limit.
    if (!cursor->GetReadColumns().empty()) request.ReadColumns = &cursor->GetReadColumns();
    // A step that stays on the leaf of the cursor's last index position is taken there; any other the full way.
    if (request.IndexID == -1 || !FIndexManager ||
        !FIndexManager->StepOnLeaf(SessionIDOf(cursor), request, cursor->GetIndexPositionCache()))
        NavigateStep(cursor, request);
    uint8_t result = request.Result;
    // The record may have stopped matching since the cursor came to it. It is then reported as not
    // found, though the cursor still stands on it.
    if (direction == grmCurrent && result == nrFound && cursor->IsRestricted() &&
        !RecordPassesFilter(cursor, cursor->GetCurrentRecord()))
        result = nrNotFound;
    cursor->SetPosition(request.RecordID);
    cursor->SetBOF(request.AtBOF != 0);
    cursor->SetEOF(request.AtEOF != 0);
    StandAtEdge(cursor, result);
    return result;
}

bool TOAKTableData::IsRecordInRange(TOAKCursor* cursor, const uint8_t* record) {
    // A range is expressed in index keys, so without an index it restricts nothing.
    if (!cursor->HasRange() || !cursor->HasIndex()) return true;
    TOAKBTreeRecordIndex* index = FIndexManager->GetIndex(cursor->GetCurrentIndexID());
    if (const uint8_t* start = cursor->GetRangeStartKey()) {
        const int32_t c = index->CompareKeyWithRecord(record, start, cursor->GetRangeStartKeyFieldCount());
        // A negative result means the record lies before the start key. With a start of 10, a
        // record of 10 compares as 0: it passes an inclusive bound and fails an exclusive one. The
        // end bound below mirrors this.
        if (cursor->GetRangeStartExclusive() ? c <= 0 : c < 0) return false;
    }
    if (const uint8_t* end = cursor->GetRangeEndKey()) {
        const int32_t c = index->CompareKeyWithRecord(record, end, cursor->GetRangeEndKeyFieldCount());
        if (cursor->GetRangeEndExclusive() ? c >= 0 : c > 0) return false;
    }
    return true;
}

bool TOAKTableData::RecordPassesFilter(TOAKCursor* cursor, const uint8_t* record) {
    if (!IsRecordInRange(cursor, record)) return false;
    // Both filters must hold, and one that is absent counts as passed. They come after the range
    // test, so a record outside the range costs no evaluation.
    for (TOAKExpression* expression : {cursor->GetFilterExpression(), cursor->GetExternalFilterExpression()}) {
        if (expression == nullptr) continue;
        expression->SetRecordBuffer(const_cast<uint8_t*>(record));
        if (!expression->GetBoolResult()) return false;
    }
    return true;
}

// ---- counts and record numbers ----------------------------------------------------------------------------

bool TOAKTableData::StartBitmapRefresh(TOAKCursor* cursor, TOAKRecordBitmap* bitmap) {
    // A valid bitmap is rebuilt only when outdated, and one that is not valid only for a
    // restricted cursor, as an unrestricted one needs no bitmap.
    const bool needed = bitmap->GetValid() ? bitmap->IsOutdated() : cursor->IsRestricted();
    if (!needed) return false;
    // With an index the bits stand for places in index order, so the record count is room enough;
    // without one they stand for record positions, which need the position limit instead.
    bitmap->ResetFor(cursor->HasIndex(), cursor->HasIndex() ? GetInternalRecordCount(SessionIDOf(cursor))
                                                            : GetRecordPositionLimit(SessionIDOf(cursor)));
    return true;
}

void TOAKTableData::RefreshRecordBitmap(TOAKCursor* cursor, TOAKRecordBitmap* bitmap) {
    if (bitmap == nullptr) return;
    TLockGuard guard(this);
    if (!StartBitmapRefresh(cursor, bitmap)) return;
    if (FRecordManager && FRecordManager->GetRecordCount() > 0) {
        TOAKRecordID id;
        FindMatchingRecord(cursor, nullptr, true, bitmap, id, true, true, nullptr);
    }
    // Also reached for an empty table, where a valid bitmap with no bits set is the right answer.
    bitmap->SetValid(true);
}

void TOAKTableData::RefreshRecordBitmap(TOAKCursor* cursor) { RefreshRecordBitmap(cursor, BitmapOf(cursor)); }

int64_t TOAKTableData::GetCursorRecordCount(TOAKCursor* cursor) {
    TLockGuard guard(this);
    if (!cursor->IsRestricted()) return GetRecordCount(cursor);
    TOAKRecordBitmap* bitmap = BitmapOf(cursor);
    if (bitmap != nullptr) {
        RefreshRecordBitmap(cursor, bitmap);
        return bitmap->GetCount();
    }
    // A cursor without a bitmap of its own gets a temporary one, so each such count scans the
    // table again.
    TOAKRecordBitmap scratch(this);
    RefreshRecordBitmap(cursor, &scratch);
    return scratch.GetCount();
}

void TOAKTableData::SetRecNo(TOAKCursor* cursor, int64_t recNo) {
    TLockGuard guard(this);
    const int64_t n = GetCursorRecordCount(cursor);
    if (n <= 0) return;
    // Record numbers run from 1 to the count: with 10 records, 15 becomes 10 and 0 becomes 1.
    if (recNo > n) recNo = n;
    if (recNo < 1) recNo = 1;
    cursor->SetBOF(false);
    cursor->SetEOF(false);
    const uint32_t session = static_cast<uint32_t>(SessionIDOf(cursor));
    if (!cursor->IsRestricted()) {
        if (cursor->HasIndex()) {
            TOAKRecordID id;
            FIndexManager->GetIndex(cursor->GetCurrentIndexID())->SetRecNo(session, id, recNo);
            cursor->SetPosition(id);
        } else {
            InternalSetRecNo(cursor, recNo);
        }
        return;
    }
    TOAKRecordBitmap scratch(this);
    TOAKRecordBitmap* bitmap = BitmapOf(cursor) != nullptr ? BitmapOf(cursor) : &scratch;
    // The count above may have used a temporary bitmap that is gone by now, so this one is filled
    // here; a bitmap of the cursor's own that is still current is not scanned again.
    RefreshRecordBitmap(cursor, bitmap);
    const int64_t position = bitmap->RecNoToPosition(recNo);
    if (position < 0) return;
    if (cursor->HasIndex()) {
        TOAKRecordID id;
        // Bitmap positions start at 0 and index record numbers at 1. If the matching records lie
        // at index positions 3, 7 and 8, record number 2 gives position 7 and so index number 8.
        FIndexManager->GetIndex(cursor->GetCurrentIndexID())->SetRecNo(session, id, position + 1);
        cursor->SetPosition(id);
    } else {
        // Without an index the bitmap position is the record id itself in the form of a number.
        cursor->SetPosition(Int64ToRecordID(position));
    }
}

int64_t TOAKTableData::GetRecNo(TOAKCursor* cursor) {
    TLockGuard guard(this);
    // At an edge, or in an empty table, the cursor stands on no record and so has no number.
    if (cursor->GetBOF() || cursor->GetEOF() || !FRecordManager || FRecordManager->GetRecordCount() <= 0) return -1;
    TOAKRecordBitmap scratch(this);
    TOAKRecordBitmap* bitmap = nullptr;
    if (cursor->IsRestricted()) {
        bitmap = BitmapOf(cursor) != nullptr ? BitmapOf(cursor) : &scratch;
        RefreshRecordBitmap(cursor, bitmap);
    }
    if (cursor->HasIndex()) {
        std::vector<uint8_t> record(static_cast<size_t>(GetRecordBufferSize(true)));
        TOAKNavigationRequest request;
        request.RecordID = cursor->GetPosition();
        request.RecordBuffer = record.data();
        // The index finds a record's number by its key values, so the stored record is read first;
        // one that is gone gives -1.
        FRecordManager->GetRecord(SessionIDOf(cursor), request);
        if (request.Result != nrFound) return -1;
        const int64_t indexRecNo =
            FIndexManager->GetIndex(cursor->GetCurrentIndexID())
                ->GetRecNo(static_cast<uint32_t>(SessionIDOf(cursor)), request.RecordID, record.data());
        if (bitmap == nullptr) return indexRecNo;
        // A number below 1 cannot be turned into a bitmap position.
        if (indexRecNo < 1) throw EOAKException(20253, "Cannot retreive record for index");
        // The reverse of the step in SetRecNo: index number 8 is position 7, the second match in
        // the example there.
        return bitmap->PositionToRecNo(indexRecNo - 1);
    }
    if (bitmap != nullptr) return bitmap->RecordIDToRecNo(cursor->GetPosition());
    return InternalGetRecNo(cursor);
}

bool TOAKTableData::FindByExpression(TOAKCursor* cursor, TOAKExpression* expression) {
    if (expression == nullptr) throw EOAKException(10272, SOAKNilPointer);
    TLockGuard guard(this);
    const TOAKRecordID position = cursor->GetPosition();
    const bool bof = cursor->GetBOF(), eof = cursor->GetEOF();
    TOAKRecordID id;
    // Searches from the first record onwards, wherever the cursor stands now.
    if (FindMatchingRecord(cursor, expression, false, nullptr, id, true, true, nullptr)) {
        cursor->SetBOF(false);
        cursor->SetEOF(false);
        cursor->SetPosition(id);
        // Loads the found record into the cursor's buffer; its result is not passed on.
        GetRecord(cursor, grmCurrent);
        return true;
    }
    // A failed search must leave no trace, so the cursor goes back to where it stood, edge flags
    // included.
    cursor->SetPosition(position);
    cursor->SetBOF(bof);
    cursor->SetEOF(eof);
    return false;
}

bool TOAKTableData::FindKey(TOAKCursor* cursor, int32_t comparisonOperator) {
    TLockGuard guard(this);
    TOAKScanSearchCondition condition(true);
    condition.SetOperator(static_cast<uint8_t>(comparisonOperator));
    // The key buffer is laid out like a record, and the key field count below limits how many of
    // its leading index columns are compared.
    condition.SetValueBuffer(cursor->GetKeyBuffer(), cursor->GetRecordBufferSize());
    condition.SetKeyColumnCount(cursor->GetIndexKeyFieldCount());
    condition.SetIndexID(cursor->GetCurrentIndexID());
    TOAKRecordID id;
    if (!FindMatchingRecord(cursor, nullptr, false, nullptr, id, true, true, &condition)) return false;
    cursor->SetBOF(false);
    cursor->SetEOF(false);
    // Only the position is set; unlike FindByExpression, the record is not read into the cursor's
    // buffer, so the caller has to fetch it.
    cursor->SetPosition(id);
    return true;
}
