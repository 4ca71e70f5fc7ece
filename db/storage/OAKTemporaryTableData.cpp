/*
 * Keeps a temporary table as an append-only list of records with index pages and a BLOB stream
 * beside it, and builds, empties and frees these stores together. CreateTable sets the memory-only
 * flag, then makes the page manager, the field, index, constraint and record managers and the BLOB
 * stream in that order, since later ones use earlier ones. InsertRecord appends the cursor's
 * buffer, adds the index keys and takes the record back if a key fails. A record's position in the
 * list is its identity, so record numbers are plain arithmetic on it.
 */
#include "db/storage/OAKTemporaryTableData.h"

#include "db/storage/OAKDatabaseData.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKRecordBitmap.h"
#include "db/storage/OAKStreams.h"
#include "db/storage/OAKTemporaryPageManager.h"
#include "db/storage/OAKTemporaryRecords.h"

TOAKTemporaryTableData::TOAKTemporaryTableData(TOAKDatabaseData* databaseData, int32_t growthStep,
                                               int32_t bufferRecordCount, int64_t availableMemory)
    : TOAKTableData(databaseData),
      FGrowthStep(growthStep),
      FBufferRecordCount(bufferRecordCount),
      FAvailableMemory(availableMemory) {}

// The explicit call matters: members of this class are destroyed before those of the base, so the
// page manager would otherwise go while the base's index manager still points to it.
TOAKTemporaryTableData::~TOAKTemporaryTableData() { FreeStores(); }

void TOAKTemporaryTableData::FreeStores() {
    FFieldManager.reset();
    FIndexManager.reset();
    FConstraintManager.reset();
    FRecordManager.reset();
    FBlobStream.reset();
    // FPageManager is a plain pointer to the object the next line frees, so it is cleared first.
    FPageManager = nullptr;
    FTemporaryPageManager.reset();
}

// A value of 0 or more given at construction stays fixed; a negative one means asking anew at each
// call, so stores made at different times can get different limits.
int64_t TOAKTemporaryTableData::AvailableMemory() const {
    return FAvailableMemory >= 0 ? FAvailableMemory : OAKMemoryManager().GetAvailableMemory();
}

// The cast is unchecked and relies on FRecordManager holding what CreateRecordManager put there.
// Before that the result is null.
TOAKTemporaryRecordManager* TOAKTemporaryTableData::GetTemporaryRecordManager() const {
    return static_cast<TOAKTemporaryRecordManager*>(FRecordManager.get());
}

void TOAKTemporaryTableData::CreateRecordManager() {
    // The old store goes before AvailableMemory is asked, so that its memory doesn't lower the new
    // store's limit.
    FRecordManager.reset();
    FRecordManager = std::make_unique<TOAKTemporaryRecordManager>(GetRecordBufferSize(), FMemoryOnly, FGrowthStep,
                                                                  FBufferRecordCount, AvailableMemory());
}

void TOAKTemporaryTableData::CreateIndexManager(TOAKIndexDefs& indexDefs) {
    // The index manager gets the page manager's pointer here, so FPageManager has to be set by now
    // and must outlive it.
    FIndexManager = std::make_unique<TOAKBaseIndexManager>(this, FPageManager);
    TOAKTableData::CreateIndexManager(indexDefs);
}

void TOAKTemporaryTableData::CreateTable(TOAKCursor* cursor, TOAKFieldDefs& fieldDefs,
                                         TOAKConstraintDefs& constraintDefs, TOAKIndexDefs& indexDefs) {
    TLockGuard guard(this);
    // Checked before anything is changed, so a call without fields leaves existing stores as they
    // were.
    if (fieldDefs.Count() == 0) throw EOAKException(10132, "Error creating table - no fields were specified");
    FTableName = cursor->GetTableName();
    // Taken before any store is made, because the page manager, the record manager and the BLOB
    // stream each read it when they are created.
    FMemoryOnly = cursor->GetNoTemporaryFiles();
    // A table made again starts from empty stores.
    FreeStores();
    FTemporaryPageManager = std::make_unique<TOAKTemporaryPageManager>(FMemoryOnly, AvailableMemory());
    FPageManager = FTemporaryPageManager.get();
    CreateFieldManager(fieldDefs);
    CreateIndexManager(indexDefs);
    CreateConstraintManager(constraintDefs);
    CreateRecordManager();
    ResetBlobStream();
    // The indexes are built last, when the managers and the page store they need exist.
    FIndexManager->CreateAllIndexes(cursor);
    ApplyUnlessInTransaction(cursor);
}

void TOAKTemporaryTableData::EmptyTable(TOAKCursor*) {
    TLockGuard guard(this);
    // Values and records are dropped under one lock, so no other locked operation sees a record
    // whose BLOB position points into the replaced stream.
    ResetBlobStream();
    TOAKTableData::EmptyTable(nullptr);
    if (FRecordManager) FRecordManager->Empty(-2);
    ApplyChanges(-2, false);
}

void TOAKTemporaryTableData::OpenTable(TOAKCursor* cursor) {
    FTableName = cursor->GetTableName();
    TOAKTableData::OpenTable(cursor);
}

void TOAKTemporaryTableData::AddIndex(TOAKCursor* cursor, const TOAKIndexDef& indexDef) {
    TLockGuard guard(this);
    TOAKTableData::AddIndex(cursor, indexDef);
    ApplyUnlessInTransaction(cursor);
}

void TOAKTemporaryTableData::DeleteIndex(int32_t objectID, TOAKCursor* cursor) {
    TLockGuard guard(this);
    TOAKTableData::DeleteIndex(objectID, cursor);
    ApplyUnlessInTransaction(cursor);
}

// Unlike GetRecordCount, this takes no lock itself and answers 0 instead of raising an error when
// there is no record manager.
int64_t TOAKTemporaryTableData::GetInternalRecordCount(int32_t) {
    return FRecordManager ? FRecordManager->GetRecordCount() : 0;
}

int64_t TOAKTemporaryTableData::RecordIDToInt64(const TOAKRecordID& id) const {
    return TOAKTemporaryRecordManager::RecordIDToInt64(id);
}

TOAKRecordID TOAKTemporaryTableData::Int64ToRecordID(int64_t value) const {
    return TOAKTemporaryRecordManager::Int64ToRecordID(value);
}

bool TOAKTemporaryTableData::InsertRecord(TOAKCursor* cursor) {
    TLockGuard guard(this);
    // The two nil checks stand outside the try block, so these errors reach the caller, whereas
    // failures further down come back as false.
    if (!FRecordManager) throw EOAKException(10134, SOAKNilPointer);
    const uint8_t* record = cursor->GetCurrentRecord();
    if (record == nullptr) throw EOAKException(10135, SOAKNilPointer);
    const int32_t sessionID = SessionIDOf(cursor);
    // Kept so that a failed insert can put the cursor back where it stood.
    const TOAKRecordID before = cursor->GetPosition();
    try {
        TOAKRecordID id;
        if (!FRecordManager->InsertRecord(sessionID, record, id)) return false;
        cursor->SetPosition(id);
        try {
            if (FIndexManager) FIndexManager->InsertRecordKeys(sessionID, record, id);
            ApplyUnlessInTransaction(cursor);
        } catch (...) {
            // The record and whatever keys it got go again, so indexes and records stay in step.
            if (FIndexManager) {
                const TOAKIndexDefs& defs = FIndexManager->GetIndexDefs();
                for (int32_t i = 0; i < defs.Count(); ++i) {
                    // Each index has its own try block: one that never received the key, or fails
                    // to delete it, must not stop the others from being cleaned up.
                    try {
                        FIndexManager->GetIndex(defs.GetItem(i)->GetObjectID())
                            ->DeleteKey(static_cast<uint32_t>(sessionID), record, id);
                    } catch (...) {
                    }
                }
            }
            // The table lock is still held, so the record appended above is still the last one.
            GetTemporaryRecordManager()->RemoveLastRecord();
            cursor->SetPosition(before);
            return false;
        }
        // A restricted cursor with a valid bitmap has to learn about the new record, or the bitmap
        // would not reflect whether it passes the filter.
        TOAKRecordBitmap* bitmap = cursor->GetRecordBitmap();
        if (bitmap != nullptr && bitmap->GetValid() && cursor->IsRestricted()) {
            if (RecordPassesFilter(cursor, record))
                bitmap->Include(id);
            else
                bitmap->Exclude(id);
        }
        cursor->SetBOF(false);
        cursor->SetEOF(false);
        return true;
    } catch (...) {
        return false;
    }
}

bool TOAKTemporaryTableData::DeleteRecord(TOAKCursor*, uint8_t*) { return false; }

bool TOAKTemporaryTableData::UpdateRecord(TOAKCursor*, const uint8_t*) { return false; }

void TOAKTemporaryTableData::InternalSetRecNo(TOAKCursor* cursor, int64_t recNo) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(10136, SOAKNilPointer);
    // Record numbers start at 1 and indexes at 0, so record number 5 becomes index 4. Zero and
    // negative numbers go to the first record; the upper end is not compared with the record
    // count.
    cursor->SetPosition(Int64ToRecordID(recNo >= 1 ? recNo - 1 : 0));
}

int64_t TOAKTemporaryTableData::InternalGetRecNo(TOAKCursor* cursor) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(10137, SOAKNilPointer);
    return RecordIDToInt64(cursor->GetPosition()) + 1;
}

int64_t TOAKTemporaryTableData::GetRecordCount(TOAKCursor*) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(10133, SOAKNilPointer);
    return FRecordManager->GetRecordCount();
}
