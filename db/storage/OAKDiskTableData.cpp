// The disk table's life: its files and stored state, creating, opening, closing, emptying, renaming and deleting,
// and the multi-user locks. Records and BLOBs are in OAKDiskTableDataRecords.cpp.
#include "db/storage/OAKDiskTableData.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKDiskBlobManager.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKDiskRecordManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFreeSpace.h"
#include "db/storage/OAKInternalFile.h"
#include "db/storage/OAKLockManager.h"
#include "db/storage/OAKSystemFiles.h"
#include "db/storage/OAKTemporaryPageManager.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Streams.h"

namespace {

// The session number for the table's own work (creating, deleting, renaming) and for a state
// reload without a session. It has to name the same session as OAKSystemSession: CreateTableFiles
// writes its pages under that one, and CreateTable commits them with ApplyChanges(kSystemSession).
constexpr int32_t kSystemSession = -2;
// Far above the definitions of any real table; a larger size read from the file means a damaged file.
constexpr uint32_t kMaxMetadataSize = 64u << 20;

// Sets the cursor's exclusive flag for a scope and restores it.
class TExclusiveFor {
public:
    // Opening and closing both read the cursor's flag to choose lock type 6 or 0, so one guard
    // must span both calls. Restoring in the destructor also covers an opening that throws.
    explicit TExclusiveFor(TOAKCursor* cursor) : FCursor(cursor), FOld(cursor->GetExclusive()) {
        cursor->SetExclusive(true);
    }
    ~TExclusiveFor() { FCursor->SetExclusive(FOld); }
    TExclusiveFor(const TExclusiveFor&) = delete;
    TExclusiveFor& operator=(const TExclusiveFor&) = delete;

private:
    TOAKCursor* FCursor;
    bool FOld;
};

}  // namespace

TOAKDiskTableData::TOAKDiskTableData(TOAKDiskDatabaseData* databaseData)
    : TOAKTableData(databaseData), FDiskDatabase(databaseData) {
    FInMemoryScanNeedsRecords = true;
}

// The kept state leaves the page manager's list before this object goes, since that list holds a
// pointer into it. Nothing is written here: CloseTable has already stored what was kept back.
TOAKDiskTableData::~TOAKDiskTableData() {
    FDiskDatabase->ForgetIdleTable(this);
    ForgetKeptState();
    FreeManagers();
    FreeTableFiles();
}

// Throws instead of returning nil, so callers use the result unchecked. Code that must also work
// after the database has lost its page manager (ForgetKeptState, CreateTable's cleanup) asks
// FDiskDatabase directly.
TOAKDiskPageManager* TOAKDiskTableData::DiskPageManager() const {
    TOAKDiskPageManager* pm = FDiskDatabase->GetDiskPageManager();
    if (pm == nullptr) throw EOAKException(20176, "Pointer is nil");
    return pm;
}

// The cast holds because CreateRecordManager puts a TOAKDiskRecordManager there. It gives nil
// while no record manager exists.
TOAKDiskRecordManager* TOAKDiskTableData::GetDiskRecordManager() const {
    return static_cast<TOAKDiskRecordManager*>(FRecordManager.get());
}

bool TOAKDiskTableData::MultiUser() const { return FDiskDatabase->GetMultiUser(); }

// ---- managers ---------------------------------------------------------------------------------------------

void TOAKDiskTableData::CreateRecordManager() {
    // The field manager must exist by now, since both record sizes and the column count come from
    // it. The new manager starts with cleared counters; ReadTableMetadata then gives it its index
    // root and ReloadState its counters.
    FRecordManager.reset();
    auto records = std::make_unique<TOAKDiskRecordManager>(DiskPageManager(), FTableID, FFieldManager.get());
    records->SetRecordSize(GetRecordBufferSize(), GetStoredRecordSize(), FFieldManager->GetFieldDefs().Count());
    FRecordManager = std::move(records);
}

// Makes the manager only. The BLOB page index comes from CreateTable when there are BLOB fields,
// or from the root number that ReadTableMetadata sets.
void TOAKDiskTableData::CreateBlobManager() { FBlobManager = std::make_unique<TOAKDiskBlobManager>(DiskPageManager()); }

void TOAKDiskTableData::CreateIndexManager(TOAKIndexDefs& indexDefs) {
    // The old index manager goes first because it holds a plain pointer to the page manager that
    // the next line replaces. Index pages live in this temporary page manager, not in the database
    // file, which is why ApplyChanges and CancelChanges below deal with two page managers.
    FIndexManager.reset();
    FIndexPageManager = std::make_unique<TOAKTemporaryPageManager>(FMemoryOnlyTemporary);
    FIndexManager = std::make_unique<TOAKBaseIndexManager>(this, FIndexPageManager.get());
    TOAKTableData::CreateIndexManager(indexDefs);
}

void TOAKDiskTableData::CreateConstraintManager(TOAKConstraintDefs& constraintDefs) {
    RefuseUnknownConstraints(constraintDefs);
    TOAKTableData::CreateConstraintManager(constraintDefs);
}

void TOAKDiskTableData::FreeManagers() {
    // A state kept back lives in the managers (closing writes it first).
    ForgetKeptState();
    FLoadedMetadata.clear();
    // The index and record managers read through the field manager: they go first.
    FConstraintManager.reset();
    // The index manager points into the index page manager, so this order of the two must stay.
    FIndexManager.reset();
    FIndexPageManager.reset();
    FRecordManager.reset();
    FBlobManager.reset();
    FFieldManager.reset();
}

// The base call does not reach the temporary index pages, so they are applied separately. Without
// that, a later CancelChanges of the session would also undo index changes whose records are
// already committed.
void TOAKDiskTableData::ApplyChanges(int32_t sessionID, bool inTransaction) {
    TOAKTableData::ApplyChanges(sessionID, inTransaction);
    if (FIndexPageManager) FIndexPageManager->ApplyChanges(static_cast<uint32_t>(sessionID));
}

void TOAKDiskTableData::CancelChanges(int32_t sessionID, bool inTransaction) {
    TOAKTableData::CancelChanges(sessionID, inTransaction);
    if (FIndexPageManager) FIndexPageManager->CancelChanges(static_cast<uint32_t>(sessionID));
}

// ---- table files and stored state -------------------------------------------------------------------------

void TOAKDiskTableData::CreateTableFiles() {
    // The metadata and most-updated files are created under the system session, so their pages are
    // committed or given up with the rest of CreateTable. The start pages they get here are what
    // AddTableToList records for later openings.
    TOAKDiskPageManager* pm = DiskPageManager();
    FLocksFile = std::make_unique<TOAKTableLocksFile>(pm);
    FLocksFile->Create(FDiskDatabase->GetMaxConnections());
    FMetadataFile = std::make_unique<TOAKInternalDBTransactedAccessFile>(pm, ptTableMetaData);
    FMetadataFile->Create(OAKSystemSession);
    FMostUpdatedFile = std::make_unique<TOAKInternalDBTransactedAccessFile>(pm, ptTableMostUpdated);
    FMostUpdatedFile->Create(OAKSystemSession);
}

// The parameters come in the order metadata, most-updated, locks, while FindTableInList and
// AddTableToList use locks, most-updated, metadata. All are plain page numbers, so a mix-up
// compiles without complaint.
void TOAKDiskTableData::OpenTableFiles(int32_t metadataStart, int32_t mostUpdatedStart, int32_t locksStart) {
    TOAKDiskPageManager* pm = DiskPageManager();
    FLocksFile = std::make_unique<TOAKTableLocksFile>(pm);
    FLocksFile->Open(locksStart);
    FMetadataFile = std::make_unique<TOAKInternalDBTransactedAccessFile>(pm, ptTableMetaData);
    FMetadataFile->Open(metadataStart);
    FMostUpdatedFile = std::make_unique<TOAKInternalDBTransactedAccessFile>(pm, ptTableMostUpdated);
    FMostUpdatedFile->Open(mostUpdatedStart);
}

// Gives up the stored files but keeps the objects, which FreeTableFiles drops. The last two are
// deleted under the system session, so cancelling that session's changes brings their pages back.
void TOAKDiskTableData::DeleteTableFiles() {
    if (FLocksFile) FLocksFile->Delete();
    if (FMetadataFile) FMetadataFile->Delete(OAKSystemSession);
    if (FMostUpdatedFile) FMostUpdatedFile->Delete(OAKSystemSession);
}

// Drops the objects only; the stored files are untouched and can be opened again by their start
// pages.
void TOAKDiskTableData::FreeTableFiles() {
    FLocksFile.reset();
    FMetadataFile.reset();
    FMostUpdatedFile.reset();
}

void TOAKDiskTableData::SaveTableMetadata(int32_t sessionID) {
    // The managers now differ from what was read: a later opening reads the definitions again.
    FLoadedMetadata.clear();
    // The order is fixed by ReadTableMetadata, which reads it back the same way: fields, indexes,
    // constraints, then 8 bytes with the record and the BLOB page index roots. Both indexes must
    // therefore exist before the saving that is to record them. The caller commits.
    TMemoryStream stream;
    FFieldManager->SaveToStream(stream);
    FIndexManager->SaveToStream(stream);
    FConstraintManager->SaveToStream(stream);
    const int32_t recordRoot = GetDiskRecordManager()->GetIndexRoot();
    const int32_t blobRoot = FBlobManager ? FBlobManager->GetIndexRoot() : -1;
    uint8_t roots[8];
    StoreLE(roots, recordRoot);
    StoreLE(roots, 4, blobRoot);
    stream.WriteBuffer(roots, 8);
    FMetadataFile->WriteFile(static_cast<uint32_t>(sessionID), stream.GetMemory(), 0, 0,
                             static_cast<int32_t>(stream.GetSize()));
}

void TOAKDiskTableData::LoadTableMetadata(int32_t sessionID) {
    // Damage the engine's own readers do not name (a stream cut short, an impossible definition) is reported as
    // damage of this table's header.
    try {
        ReadTableMetadata(sessionID);
    } catch (const EOAKException&) {
        // The engine's own errors already say what is wrong and keep their type, so that a refused
        // read (EOAKReadFailure) can still be told from damage.
        throw;
    } catch (const Exception& e) {
        throw EOAKException(20164, "Invalid table header data of table '%s' (%s)", {FTableName, e.GetMessage()});
    }
    // These definitions read without error yet cannot belong to a usable table: a field without a
    // name, or a BLOB field whose block size is zero or negative. Field numbers in the message
    // count from 0.
    for (int32_t i = 0; i < FFieldManager->GetFieldDefs().Count(); ++i) {
        const TOAKFieldDef* field = FFieldManager->GetFieldDefs().GetItem(i);
        if (field->GetName().empty())
            throw EOAKException(20164, "Invalid table header data of table '%s' (field %d has no name)",
                                {FTableName, i});
        if (IsBlobBaseType(field->GetBaseType()) && field->GetBLOBBlockSize() <= 0)
            throw EOAKException(20164, "Invalid table header data of table '%s' (BLOB block size of field %s)",
                                {FTableName, field->GetName()});
    }
}

void TOAKDiskTableData::ReadTableMetadata(int32_t sessionID) {
    const uint32_t session = static_cast<uint32_t>(sessionID);
    const uint32_t size = FMetadataFile->GetDataSize(session, true);
    // The two roots alone take 8 bytes, so a size of 7 cannot be a header. The upper bound,
    // 67,108,864 bytes, is checked before the stream is sized, so a damaged length does not turn
    // into a huge allocation.
    if (size < 8 || size > kMaxMetadataSize) throw EOAKException(20164, "Invalid table header data");
    TMemoryStream stream;
    stream.SetSize(size);
    FMetadataFile->ReadFile(session, stream.GetMemory(), true, static_cast<int32_t>(size));
    stream.SetPosition(0);
    FLoadedMetadata.clear();
    FFieldManager = std::make_unique<TOAKBaseFieldManager>(this);
    FFieldManager->LoadFromStream(stream);
    FIndexPageManager = std::make_unique<TOAKTemporaryPageManager>(FMemoryOnlyTemporary);
    FIndexManager = std::make_unique<TOAKBaseIndexManager>(this, FIndexPageManager.get());
    FIndexManager->LoadFromStream(stream);
    FConstraintManager = std::make_unique<TOAKBaseConstraintManager>(this);
    FConstraintManager->LoadFromStream(stream);
    // Constraints are resolved only when the field, index and constraint definitions are all
    // loaded.
    FConstraintManager->ResolveAllConstraints();
    uint8_t roots[8];
    stream.ReadBuffer(roots, 8);
    const int32_t recordRoot = LoadLE<int32_t>(roots), blobRoot = LoadLE<int32_t>(roots, 4);
    // These managers can be made only now, as the record sizes come from the loaded fields. The
    // counters and autoincrement values are not part of this file; ReloadState brings them.
    CreateRecordManager();
    CreateBlobManager();
    GetDiskRecordManager()->SetIndexRoot(recordRoot);
    FBlobManager->SetIndexRoot(blobRoot);
    const auto* bytes = static_cast<const uint8_t*>(stream.GetMemory());
    // Kept last, so that the bytes are there only after a whole reading succeeded. StoredAsLoaded
    // compares them with the file to decide whether the managers can serve another opening.
    FLoadedMetadata.assign(bytes, bytes + size);
}

void TOAKDiskTableData::StateBytes(std::vector<uint8_t>& buffer) {
    // The autoincrement values, then the record manager's 8 bytes; a scratch buffer of the same table keeps its size.
    int32_t position = 0;
    // This call must come first, because it moves position to the end of the autoincrement part,
    // where the record manager's bytes begin. With two values that part takes 4 + 2 * 8 = 20
    // bytes, and the whole state 28.
    FFieldManager->SaveAutoincValues(buffer, position);
    buffer.resize(static_cast<size_t>(position) + TOAKDiskRecordManager::kStateSize);
    GetDiskRecordManager()->SaveState(buffer.data(), position);
}

// Tells whether the autoincrement part of the saved bytes still matches memory, so that only the
// last 8 bytes need renewing or comparing. The size test makes empty saved bytes count as
// outdated, which keeps the offset of those last 8 bytes from going negative.
bool TOAKDiskTableData::SavedAutoincCurrent() const {
    return FSavedState.AutoincStamp == FFieldManager->GetAutoincStamp() &&
           FSavedState.Bytes.size() >= static_cast<size_t>(TOAKDiskRecordManager::kStateSize);
}

void TOAKDiskTableData::RenewSavedBytes() {
    std::vector<uint8_t>& saved = FSavedState.Bytes;
    // The autoincrement values have changed, so everything is built anew. The swap leaves the old
    // bytes as the next scratch buffer, already of the right size.
    if (!SavedAutoincCurrent()) {
        StateBytes(FStateScratch);
        saved.swap(FStateScratch);
        FSavedState.AutoincStamp = FFieldManager->GetAutoincStamp();
        return;
    }
    // Only the record manager's part is overwritten, in place: with 28 saved bytes it starts at
    // 20.
    int32_t at = static_cast<int32_t>(saved.size()) - TOAKDiskRecordManager::kStateSize;
    GetDiskRecordManager()->SaveState(saved.data(), at);
#ifndef NDEBUG
    // Debug builds compare the shortcut with a full rebuild. They stop here if an autoincrement
    // value ever changes without its stamp moving, which would otherwise store an outdated value
    // unnoticed.
    std::vector<uint8_t> whole;
    StateBytes(whole);
    if (whole != saved) {
        std::fprintf(stderr, "Table state renewed in place differs from the state in memory\n");
        std::abort();
    }
#endif
}

void TOAKDiskTableData::SaveMostUpdated(int32_t sessionID) {
    // Another session's state kept back goes to its own pages first; this session's is what is written now.
    if (FKeptState.Kept && FKeptState.Session != sessionID) WriteKeptState();
    // This session's own kept state is dropped unwritten, since the bytes built below replace it.
    // The other session's had to be written first, as it lives in the saved bytes that the swap at
    // the end gives away.
    ForgetKeptState();
    // Cleared before the write, so that a write that throws leaves no claim about what is stored.
    FSavedState.Known = false;
    // Built in the scratch buffer, which then trades places with the saved bytes: no allocation per change.
    std::vector<uint8_t>& buffer = FStateScratch;
    StateBytes(buffer);
    FMostUpdatedFile->WriteFile(static_cast<uint32_t>(sessionID), buffer.data(), 0, 0,
                                static_cast<int32_t>(buffer.size()));
    FStateStamp = static_cast<int32_t>(GetDiskRecordManager()->GetChangeCounter());
    // With several users the stored state can change without this object knowing, so nothing is
    // remembered; StateIsAsSaved answers false in that mode.
    if (MultiUser()) return;
    FSavedState.AutoincStamp = FFieldManager->GetAutoincStamp();
    FSavedState.Known = true;
    FSavedState.Session = sessionID;
    // Read after the write, so that any step of the generation caused by the write itself does not
    // make the saved state look outdated.
    FSavedState.Generation = DiskPageManager()->GetChangeGeneration();
    FSavedState.File = FMostUpdatedFile->GetStartPage();
    FSavedState.Bytes.swap(buffer);
}

void TOAKDiskTableData::SaveRowState(TOAKCursor* cursor, int32_t sessionID) {
    // Only a batch update in single-user mode may put the write off. There the state would
    // otherwise be written once per row; now it is renewed in memory, and written once when the
    // page manager asks for it or the table needs it stored.
    if (MultiUser() || cursor == nullptr || !cursor->GetBatchUpdate()) return SaveMostUpdated(sessionID);
    // One state can be kept back at a time, and it lives in the saved bytes. Another session's has
    // to reach its pages before RenewSavedBytes overwrites it.
    if (FKeptState.Kept && FKeptState.Session != sessionID) WriteKeptState();
    // The saved bytes are those SaveMostUpdated would have written: what the session finds as its stored state.
    RenewSavedBytes();
    FStateStamp = static_cast<int32_t>(GetDiskRecordManager()->GetChangeCounter());
    KeepStateBack(sessionID);
}

// Answers whether SaveRowState would get by without a file write and without growing a buffer. It
// tests the same conditions as SaveRowState and must change together with it.
bool TOAKDiskTableData::RowStateKeptInMemory(TOAKCursor* cursor, int32_t sessionID) const {
    // The state the batch keeps back for the session is renewed in place, or made in the scratch buffer already of
    // its size.
    const size_t size = 4 + 8 * FFieldManager->GetLastAutoincValues().size() + TOAKDiskRecordManager::kStateSize;
    // The size is what StateBytes would produce: with three autoincrement values, 4 + 24 + 8 = 36
    // bytes.
    return !MultiUser() && cursor != nullptr && cursor->GetBatchUpdate() && KeepsStateFor(sessionID) &&
           FSavedState.Bytes.size() == size && (SavedAutoincCurrent() || FStateScratch.size() == size);
}

void TOAKDiskTableData::KeepStateBack(int32_t sessionID) {
    FSavedState.Known = true;
    FSavedState.Session = sessionID;
    FSavedState.Generation = DiskPageManager()->GetChangeGeneration();
    FSavedState.File = FMostUpdatedFile->GetStartPage();
    // Already on the page manager's list for this session, so later rows of the batch must not add
    // the entry again. A state of another session cannot be here, because SaveRowState has written
    // it out.
    if (KeepsStateFor(sessionID)) return;
    TOAKPageManager* pages = DiskPageManager();
    pages->AddDeferredWrite(&FKeptState);
    // Remembered so that ForgetKeptState can tell whether the database still has the same page
    // manager before it touches the list.
    FKeptState.In = pages;
    FKeptState.Session = sessionID;
    FKeptState.Kept = true;
}

// Writes under the session that kept the state, which need not be the one now at work. If the
// write throws, the state stays kept and on the list.
void TOAKDiskTableData::WriteKeptState() {
    if (!FKeptState.Kept) return;
    const std::vector<uint8_t>& bytes = FSavedState.Bytes;
    FMostUpdatedFile->WriteFile(static_cast<uint32_t>(FKeptState.Session), bytes.data(), 0, 0,
                                static_cast<int32_t>(bytes.size()));
    ForgetKeptState();
}

// Drops the state without writing it, so a caller that needs it stored calls WriteKeptState first.
// Calling it again does nothing. The saved bytes themselves stay.
void TOAKDiskTableData::ForgetKeptState() {
    if (!FKeptState.Kept) return;
    FKeptState.Kept = false;
    // A page manager that went with its database has no list left to leave.
    if (FKeptState.In != nullptr && FKeptState.In == FDiskDatabase->GetDiskPageManager())
        FKeptState.In->RemoveDeferredWrite(&FKeptState);
    FKeptState.In = nullptr;
}

// Reached through the page manager's list that KeepStateBack joined. Writing also takes this entry
// off that list while the call is still running, so the list must be walked in a way that allows
// it. A call for another session does nothing.
void TOAKDiskTableData::TKeptState::WriteDeferred(uint32_t session) {
    TLockGuard guard(&Table);
    if (Table.KeepsStateFor(static_cast<int32_t>(session))) Table.WriteKeptState();
}

void TOAKDiskTableData::TKeptState::ForgetDeferred(uint32_t session) {
    TLockGuard guard(&Table);
    if (!Table.KeepsStateFor(static_cast<int32_t>(session))) return;
    Table.ForgetKeptState();
    // The saved bytes describe changes that are being given up, so they may no longer pass for the
    // stored state; the next ReloadTableState reads the file.
    Table.FSavedState.Known = false;
}

// True means that memory holds exactly what the session would read from the file, so the reading
// can be skipped. Another session, a moved generation or a different most-updated file each answer
// false, which costs a reading but is otherwise harmless.
bool TOAKDiskTableData::StateIsAsSaved(int32_t sessionID) {
    if (!FSavedState.Known || MultiUser() || FSavedState.Session != sessionID || !FMostUpdatedFile || !FRecordManager ||
        !FFieldManager || FSavedState.File != FMostUpdatedFile->GetStartPage() ||
        FSavedState.Generation != DiskPageManager()->GetChangeGeneration())
        return false;
    // A moved stamp does not prove different values, so the whole state is compared before giving
    // up.
    if (!SavedAutoincCurrent()) {
        StateBytes(FStateScratch);
        return FStateScratch == FSavedState.Bytes;
    }
    // Only the record manager's part can differ.
    uint8_t current[TOAKDiskRecordManager::kStateSize];
    int32_t end = 0;
    GetDiskRecordManager()->SaveState(current, end);
    // Compares the last 8 saved bytes; SavedAutoincCurrent has made sure there are that many.
    return std::memcmp(FSavedState.Bytes.data() + FSavedState.Bytes.size() - sizeof current, current,
                       sizeof current) == 0;
}

void TOAKDiskTableData::LoadStateBytes(const uint8_t* bytes, uint32_t size) {
    if (size < 8) throw EOAKException(20164, "Invalid table header data");
    int32_t position = 0;
    FFieldManager->LoadAutoincValues(bytes, static_cast<int32_t>(size), position);
    // The autoincrement part sets its own length, so the remaining room is checked again. With 28
    // bytes, a position of 20 just fits the 8 that follow, while 21 is refused.
    if (position + 8 > static_cast<int32_t>(size)) throw EOAKException(20164, "Invalid table header data");
    GetDiskRecordManager()->LoadState(bytes, position);
    FStateStamp = static_cast<int32_t>(GetDiskRecordManager()->GetChangeCounter());
}

void TOAKDiskTableData::ReloadState(int32_t sessionID) {
    if (!FMostUpdatedFile || !FRecordManager) throw EOAKException(20176, "Pointer is nil");
    // The stored copy is read as it would be had every change written it.
    WriteKeptState();
    FSavedState.Known = false;
    const uint32_t session = static_cast<uint32_t>(sessionID);
    TOAKDiskTablePagesCacheManager* cache = DiskPageManager()->GetTablePagesCache();
    const bool current = cache->IsStampValid(session, static_cast<uint32_t>(FTableID));
    // A ceiling on the size accepted from the file, four times a generous estimate: for 10 fields
    // (80 + 8) * 4 = 352 bytes. A damaged length is thus refused instead of being read.
    const int64_t limit = (static_cast<int64_t>(FFieldManager->GetFieldDefs().Count()) * 8 + 8) * 4;
    std::vector<uint8_t> buffer;
    if (!FMostUpdatedFile->ReadAll(session, !current, static_cast<uint32_t>(limit), buffer))
        throw EOAKException(20164, "Invalid table header data");
    LoadStateBytes(buffer.data(), static_cast<uint32_t>(buffer.size()));
    // The stamp is recorded only for a session that holds a lock on the table, as counted by
    // LockTable and UnlockTable.
    if (cache->HoldsTableLock(session, static_cast<uint32_t>(FTableID)))
        cache->SetStamp(session, static_cast<uint32_t>(FTableID), static_cast<uint32_t>(FStateStamp));
    // In single-user mode the state just read is what the session finds stored until it writes the state again or
    // a commit, rollback or undone operation comes: StateIsAsSaved then spares the next reading.
    if (MultiUser()) return;
    // Built from the managers rather than copied from what was read, because StateIsAsSaved later
    // compares against bytes made the same way.
    StateBytes(FSavedState.Bytes);
    FSavedState.AutoincStamp = FFieldManager->GetAutoincStamp();
    FSavedState.Known = true;
    FSavedState.Session = sessionID;
    FSavedState.Generation = DiskPageManager()->GetChangeGeneration();
    FSavedState.File = FMostUpdatedFile->GetStartPage();
}

void TOAKDiskTableData::ReloadTableState(TOAKBaseSession* session) {
    TLockGuard guard(this);
    const int32_t sessionID = session != nullptr ? session->GetSessionID() : kSystemSession;
    // An insert after an insert of the same session in the same transaction or batch finds the state it left.
    if (StateIsAsSaved(sessionID)) return;
    ReloadState(sessionID);
}

// Also guards CreateRecordManager: a table without fields has no record size to work with.
int32_t TOAKDiskTableData::GetStoredRecordSize() const {
    if (!FFieldManager || FFieldManager->GetFieldDefs().Count() == 0)
        throw EOAKException(20142, "Error creating table - no fields were specified");
    return FFieldManager->GetFieldDefs().GetStoredRecordSize();
}

void TOAKDiskTableData::RepairRecordPageIndex(int32_t sessionID) {
    TLockGuard guard(this);
    // The rebuild works on records that lie within one page, so a stored record as large as the
    // page's data area or larger is refused. Nothing is committed here; CheckTableState saves the
    // new index root and the state.
    if (GetStoredRecordSize() >= DiskPageManager()->GetDataSize())
        throw EOAKException(10512, "Cannot repair table pages index for larg records table. Table name: \"%s\"",
                            {FTableName});
    GetDiskRecordManager()->RebuildRecordPageIndex(static_cast<uint32_t>(sessionID));
}

void TOAKDiskTableData::CheckTableState(TOAKCursor* cursor) {
    const int32_t sessionID = SessionIDOf(cursor);
    try {
        // The state comes first, because the check measures the index against the record count
        // just read.
        ReloadState(sessionID);
        GetDiskRecordManager()->CheckRecordPageIndex(static_cast<uint32_t>(sessionID));
    } catch (const EOAKReadFailure&) {
        // A read the system refuses (a bad sector, a lost share) is no damage: nothing is rebuilt from what the
        // other reads find.
        throw;
    } catch (const EOAKException&) {
        // A damaged record page index (or state) is rebuilt from the record pages themselves, in a commit of its
        // own. A session holding uncommitted changes cannot make one without committing them too: its opening
        // is refused with the check's error, and an opening after its transaction repairs the table.
        const bool inTransaction =
            cursor != nullptr && cursor->GetSession() != nullptr && cursor->GetSession()->GetInTransaction();
        // Uncommitted pages count even without an open transaction, since the ApplyChanges below
        // would commit them along with the repair.
        if (inTransaction || DiskPageManager()->GetSessionPageCount(static_cast<uint32_t>(sessionID)) > 0) throw;
        try {
            RepairRecordPageIndex(sessionID);
            // The rebuilt index has a new root, which is in the metadata, and the record count is
            // in the state. Both go into the same commit as the index pages, or the file would
            // name an index it no longer has.
            SaveTableMetadata(sessionID);
            SaveMostUpdated(sessionID);
            ApplyChanges(sessionID, false);
        } catch (...) {
            // The session had nothing else pending: giving its changes up gives up the repair alone.
            try {
                CancelChanges(sessionID, false);
            } catch (const EOAKException&) {
                // The repair's own error is the one to report.
            }
            throw;
        }
    }
}

// ---- locks ------------------------------------------------------------------------------------------------

bool TOAKDiskTableData::LockTable(TOAKBaseSession* session, uint8_t type, bool flag, int32_t delayMs,
                                  int32_t attempts) {
    // In single-user mode, or without a session, nothing is locked and the answer is true.
    // Otherwise false means that the lock was not granted within the given attempts.
    TLockGuard guard(this);
    if (!MultiUser() || session == nullptr) return true;
    if (!FLocksFile || FDiskDatabase->GetTableLockManager() == nullptr) throw EOAKException(20176, "Pointer is nil");
    const int32_t slot = session->GetSessionID();
    if (!FDiskDatabase->GetTableLockManager()->LockTable(slot, type, flag, false, static_cast<uint32_t>(delayMs),
                                                         attempts, FLocksFile.get()))
        return false;
    TOAKDiskTablePagesCacheManager* cache = DiskPageManager()->GetTablePagesCache();
    // Counted only once the lock is granted, so that the page cache knows which sessions may rely
    // on the table's stamp; UnlockTable takes the count back.
    cache->CountTableLock(static_cast<uint32_t>(slot), static_cast<uint32_t>(FTableID), type, true);
    return true;
}

bool TOAKDiskTableData::UnlockTable(TOAKBaseSession* session, uint8_t type, bool) {
    TLockGuard guard(this);
    if (!MultiUser() || session == nullptr) return true;
    if (!FLocksFile || FDiskDatabase->GetTableLockManager() == nullptr) throw EOAKException(20176, "Pointer is nil");
    const int32_t slot = session->GetSessionID();
    // One count of the lock goes: other cursors of the session may hold the same type.
    const bool released = FDiskDatabase->GetTableLockManager()->UnlockTable(slot, type, false, false, FLocksFile.get());
    TOAKDiskTablePagesCacheManager* cache = DiskPageManager()->GetTablePagesCache();
    cache->CountTableLock(static_cast<uint32_t>(slot), static_cast<uint32_t>(FTableID), type, false);
    return released;
}

bool TOAKDiskTableData::LockRecord(TOAKBaseSession* session, const TOAKRecordID& id, int32_t attempts,
                                   int32_t delayMs) {
    TLockGuard guard(this);
    if (!MultiUser() || session == nullptr) return true;
    if (!FLocksFile || FDiskDatabase->GetTableLockManager() == nullptr) throw EOAKException(20176, "Pointer is nil");
    // A record is locked under the 6-byte stored form of its ID. UnlockRecord must build the same
    // bytes to find the lock again.
    uint8_t bytes[6];
    id.Store(bytes);
    return FDiskDatabase->GetTableLockManager()->LockRecord(session->GetSessionID(), FLocksFile.get(),
                                                            static_cast<uint32_t>(delayMs), attempts, bytes);
}

void TOAKDiskTableData::UnlockRecord(TOAKBaseSession* session, const TOAKRecordID& id) {
    TLockGuard guard(this);
    if (!MultiUser() || session == nullptr) return;
    if (!FLocksFile || FDiskDatabase->GetTableLockManager() == nullptr) throw EOAKException(20176, "Pointer is nil");
    uint8_t bytes[6];
    id.Store(bytes);
    FDiskDatabase->GetTableLockManager()->UnlockRecord(session->GetSessionID(), FLocksFile.get(), bytes);
}

bool TOAKDiskTableData::HoldsTableLock(TOAKBaseSession* session, uint8_t type) {
    TLockGuard guard(this);
    // Answers false in single-user mode although LockTable answered true there: no lock is
    // recorded, so this must not be used to confirm an earlier success.
    if (!MultiUser() || session == nullptr) return false;
    if (!FLocksFile || FDiskDatabase->GetTableLockManager() == nullptr) throw EOAKException(20176, "Pointer is nil");
    return FDiskDatabase->GetTableLockManager()->HoldsTableLock(session->GetSessionID(), type, FLocksFile.get());
}

// ---- table operations -------------------------------------------------------------------------------------

void TOAKDiskTableData::CreateTable(TOAKCursor* cursor, TOAKFieldDefs& fieldDefs, TOAKConstraintDefs& constraintDefs,
                                    TOAKIndexDefs& indexDefs) {
    TLockGuard guard(this);
    if (fieldDefs.Count() == 0) throw EOAKException(20128, "Error creating table - no fields were specified");
    FTableName = cursor->GetTableName();
    FMemoryOnlyTemporary = cursor->GetNoTemporaryFiles();
    FPageManager = DiskPageManager();
    // Needed before the record manager is made, because the ID goes into the header of its pages.
    FTableID = FDiskDatabase->GetNextObjectID();
    // Taken outside the try block: if the lock fails there is nothing to undo, and the handler
    // must not release a lock that was not obtained.
    FDiskDatabase->LockDatabaseTables();
    try {
        CreateTableFiles();
        CreateFieldManager(fieldDefs);
        CreateIndexManager(indexDefs);
        CreateConstraintManager(constraintDefs);
        CreateRecordManager();
        CreateBlobManager();
        SaveMostUpdated(kSystemSession);
        GetDiskRecordManager()->CreateRecordPageIndex();
        if (FFieldManager->HasBlobFields()) FBlobManager->CreateBlobPageIndex();
        // The new table's pages all belong to the system session, committed together below.
        FIndexManager->CreateAllIndexes(nullptr);
        // Saved only after the record, BLOB and other indexes exist, since their roots and
        // definitions go into it. The table list is changed before ApplyChanges, so the entry and
        // the pages it points to are committed together.
        SaveTableMetadata(kSystemSession);
        FDiskDatabase->AddTableToList(static_cast<uint32_t>(FTableID), FTableName, FLocksFile->GetStartPage(),
                                      FMostUpdatedFile->GetStartPage(), FMetadataFile->GetStartPage());
        FreeTableFiles();
        ApplyChanges(kSystemSession, false);
    } catch (...) {
        // The page manager is asked for directly, because DiskPageManager() would throw when it is
        // nil and hide the error being handled.
        if (FDiskDatabase->GetDiskPageManager() != nullptr)
            FDiskDatabase->GetDiskPageManager()->CancelChanges(OAKSystemSession);
        FreeTableFiles();
        FreeManagers();
        try {
            FDiskDatabase->UnlockDatabaseTables();
        } catch (const EOAKException&) {
            // The creation's own error is the one to report.
        }
        throw;
    }
    // The first cursor that opens the table reads it back from the file.
    FreeManagers();
    FDiskDatabase->UnlockDatabaseTables();
}

void TOAKDiskTableData::LoadTable(TOAKCursor* cursor) {
    const int32_t sessionID = SessionIDOf(cursor);
    // Set before the metadata is read, as the temporary page manager for the indexes is made with
    // this flag.
    FMemoryOnlyTemporary = cursor->GetNoTemporaryFiles();
    FPageManager = DiskPageManager();
    uint32_t tableID = 0;
    int32_t locksStart = -1, mostUpdatedStart = -1, metadataStart = -1;
    if (!FDiskDatabase->FindTableInList(FTableName, tableID, locksStart, mostUpdatedStart, metadataStart))
        throw EOAKException(20132, "Table '%s' not found", {FTableName});
    FTableID = static_cast<int32_t>(tableID);
    try {
        OpenTableFiles(metadataStart, mostUpdatedStart, locksStart);
        LoadTableMetadata(sessionID);
        if (FCheckOnOpen)
            CheckTableState(cursor);
        else
            ReloadState(sessionID);
    } catch (...) {
        // Whatever was loaded so far goes, which leaves FFieldManager nil. ReuseKeptLoad takes
        // that as nothing kept, so the next opening starts afresh.
        FreeManagers();
        FreeTableFiles();
        throw;
    }
    FOpenExclusively = cursor->GetExclusive();
}

// Decides whether the managers and files may outlive the last cursor. SaveTableMetadata clears the
// loaded bytes, so a table whose definitions were saved since loading is read again, and one that
// must be checked at opening is not kept.
bool TOAKDiskTableData::CanKeepLoaded() const {
    if (FLoadedMetadata.empty() || FCheckOnOpen || !FFieldManager || !FIndexManager || !FConstraintManager ||
        !FRecordManager || !FBlobManager || !FLocksFile || !FMetadataFile || !FMostUpdatedFile ||
        FDiskDatabase->GetDiskPageManager() == nullptr)
        return false;
    // Temporary indexes belong to the cursors that made them: they go with the last one.
    const TOAKIndexDefs& indexes = FIndexManager->GetIndexDefs();
    for (int32_t i = 0; i < indexes.Count(); ++i)
        if (indexes.GetItem(i)->GetTemporary()) return false;
    return true;
}

bool TOAKDiskTableData::StoredAsLoaded(TOAKCursor* cursor, int32_t sessionID) {
    // The temporary page manager was made for one setting of this flag, so a cursor with the other
    // setting needs a new load.
    if (FCheckOnOpen || FMemoryOnlyTemporary != cursor->GetNoTemporaryFiles()) return false;
    uint32_t tableID = 0;
    int32_t locksStart = -1, mostUpdatedStart = -1, metadataStart = -1;
    // The name alone is not enough: a table deleted and created again under it has other start
    // pages or another ID.
    if (!FDiskDatabase->FindTableInList(FTableName, tableID, locksStart, mostUpdatedStart, metadataStart) ||
        static_cast<int32_t>(tableID) != FTableID || locksStart != FLocksFile->GetStartPage() ||
        mostUpdatedStart != FMostUpdatedFile->GetStartPage() || metadataStart != FMetadataFile->GetStartPage())
        return false;
    const uint32_t session = static_cast<uint32_t>(sessionID);
    const uint32_t size = FMetadataFile->GetDataSize(session, true);
    // The sizes are compared first, which spares the reading when they differ. Equal bytes mean
    // equal definitions and equal index roots; the counters are left to ReuseKeptLoad.
    if (size != FLoadedMetadata.size()) return false;
    std::vector<uint8_t> stored(size);
    FMetadataFile->ReadFile(session, stored.data(), true, static_cast<int32_t>(size));
    return stored == FLoadedMetadata;
}

bool TOAKDiskTableData::ReuseKeptLoad(TOAKCursor* cursor) {
    // No field manager means nothing was kept. On a false answer managers and files are gone, and
    // the caller must run LoadTable.
    if (!FFieldManager) return false;
    const int32_t sessionID = SessionIDOf(cursor);
    try {
        if (StoredAsLoaded(cursor, sessionID)) {
            if (!StateIsAsSaved(sessionID)) ReloadState(sessionID);
            FOpenExclusively = cursor->GetExclusive();
            return true;
        }
    } catch (const std::exception&) {
        // The full load below reads whatever the file holds now and reports what is wrong with it.
    }
    FreeManagers();
    FreeTableFiles();
    return false;
}

void TOAKDiskTableData::OpenTable(TOAKCursor* cursor) {
    TLockGuard guard(this);
    // DeleteTable and RenameTable come here from UnderTablesLock, which already holds the tables
    // lock and releases it itself.
    const bool ownTablesLock = !FBusy;
    if (ownTablesLock) FDiskDatabase->LockDatabaseTables();
    try {
        // Further cursors may open an already open table exclusively only if its first opening was
        // exclusive too.
        if (!FCursors.empty() && cursor->GetExclusive() && !FOpenExclusively)
            throw EOAKException(20242,
                                "Cannot access table '%s' in exclusive mode. Probably the table is open by another "
                                "cursors",
                                {FTableName});
        if (FCursors.empty() && !ReuseKeptLoad(cursor)) LoadTable(cursor);
        TOAKTableData::OpenTable(cursor);
        try {
            TOAKBaseSession* session = cursor->GetSession();
            if (cursor->GetExclusive()) {
                // Type 6 is the exclusive opening lock and type 0 the ordinary one. With 50
                // attempts and a delay of 100 ms, the wait comes to about 5 seconds before the
                // opening is refused.
                if (!LockTable(session, 6, true, 100, 50))
                    throw EOAKException(20208,
                                        "Cannot access table '%s' in exclusive mode. Probably the table is open by "
                                        "another user",
                                        {FTableName});
            } else if (!LockTable(session, 0, true, 100, 50)) {
                throw EOAKException(20209, "Cannot open table '%s'. Table is locked", {FTableName});
            }
            // Noted only after the lock is granted. ReleaseOpeningLock goes by this list, so a
            // cursor whose lock was refused does not release one.
            FLockedCursors.push_back(cursor);
        } catch (...) {
            // The cursor was registered before the lock was tried, so it is taken off again; with
            // no other cursor left, the loaded table goes too.
            TOAKTableData::CloseTable(cursor);
            if (FCursors.empty()) {
                FreeManagers();
                FreeTableFiles();
            }
            throw;
        }
    } catch (...) {
        if (ownTablesLock) {
            try {
                FDiskDatabase->UnlockDatabaseTables();
            } catch (const EOAKException&) {
                // The opening's own error is the one to report.
            }
        }
        throw;
    }
    if (ownTablesLock) FDiskDatabase->UnlockDatabaseTables();
}

void TOAKDiskTableData::ReleaseOpeningLock(TOAKCursor* cursor) {
    const auto held = std::find(FLockedCursors.begin(), FLockedCursors.end(), cursor);
    // Makes a second call harmless: DeleteTable releases the lock before the locks file goes, and
    // its CloseTable comes through here again.
    if (held == FLockedCursors.end()) return;
    FLockedCursors.erase(held);
    const bool registered = std::find(FCursors.begin(), FCursors.end(), cursor) != FCursors.end();
    // The type is worked out from the cursor's flag, which must therefore be the same as at the
    // opening.
    if (registered && FLocksFile && FDiskDatabase->GetDiskPageManager() != nullptr)
        UnlockTable(cursor->GetSession(), cursor->GetExclusive() ? 6 : 0, true);
}

void TOAKDiskTableData::CloseTable(TOAKCursor* cursor) {
    TLockGuard guard(this);
    // The managers that hold it may go with the last cursor.
    WriteKeptState();
    // Must come before the base call, which takes the cursor off FCursors: an unregistered
    // cursor's lock would not be released. The locks file must still be open as well.
    ReleaseOpeningLock(cursor);
    TOAKTableData::CloseTable(cursor);
    if (FCursors.empty()) {
        // A table that can be kept stays loaded without cursors, and ReuseKeptLoad compares it
        // with the file at the next opening.
        if (!CanKeepLoaded()) {
            FreeManagers();
            FreeTableFiles();
        }
        FOpenExclusively = false;
    }
}

// Proves that nobody else has the table open: the opening throws if another cursor or another user
// does. The table is closed again at once, so the caller must hold the tables lock to keep it that
// way.
void TOAKDiskTableData::OpenClosedExclusively(TOAKCursor* cursor) {
    TExclusiveFor exclusive(cursor);
    OpenTable(cursor);
    CloseTable(cursor);
}

void TOAKDiskTableData::DeleteAllBlobs(int32_t sessionID) {
    if (!FBlobManager || !FFieldManager->HasBlobFields()) return;
    std::vector<uint8_t> buffer(static_cast<size_t>(GetRecordBufferSize()));
    TOAKNavigationRequest request;
    // Starts before the first record and walks forward. Each later round goes on from the position
    // the last one left in the request. The records stay, as only their BLOBs are freed; the BLOB
    // page index is emptied after the walk.
    request.Direction = grmNext;
    request.AtBOF = 1;
    request.RecordBuffer = buffer.data();
    for (;;) {
        FRecordManager->GetRecord(sessionID, request);
        if (request.Result != nrFound) break;
        DeleteRecordBlobs(sessionID, buffer.data());
        request.Direction = grmNext;
        request.AtBOF = 0;
        request.AtEOF = 0;
    }
    FBlobManager->EmptyBlobPageIndex(static_cast<uint32_t>(sessionID));
}

void TOAKDiskTableData::DeleteTable(TOAKCursor* cursor, bool keep) {
    TLockGuard guard(this);
    TOAKTableData::DeleteTable(cursor, keep);
    UnderTablesLock([&] {
        TExclusiveFor exclusive(cursor);
        OpenTable(cursor);
        // Whole or not at all: a step that fails (a page the file lacks, a full disk) gives up every page the
        // deletion changed and leaves the table listed, read again from the file at its next opening.
        bool listChanged = false;
        const auto giveUp = [&] {
            try {
                CancelChanges(kSystemSession, false);
                if (listChanged) FDiskDatabase->ReloadTableList();
            } catch (const EOAKException&) {
                // The deletion's own error is the one to report.
            }
            FreeManagers();
            FreeTableFiles();
        };
        std::exception_ptr failure;
        // A failure is held back rather than thrown, because the cursor has to be closed either
        // way. It is thrown again after CloseTable, so that one handler gives everything up.
        try {
            DeleteAllIndexes(nullptr);
            DeleteAllBlobs(kSystemSession);
            // A negative root means that the table has no BLOB page index to drop.
            if (FBlobManager->GetIndexRoot() >= 0) FBlobManager->DropBlobPageIndex(OAKSystemSession);
            GetDiskRecordManager()->DeleteTableRecords(OAKSystemSession);
            // The exclusive lock lives in the locks file: it goes before the file does.
            ReleaseOpeningLock(cursor);
            DeleteTableFiles();
            FreeTableFiles();
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            CloseTable(cursor);
            if (failure) std::rethrow_exception(failure);
            // Set before the call, so that a removal that fails halfway also makes giveUp read the
            // list again.
            listChanged = true;
            FDiskDatabase->RemoveTableFromList(FTableName);
            ApplyChanges(kSystemSession, false);
        } catch (...) {
            giveUp();
            throw;
        }
    });
}

void TOAKDiskTableData::EmptyTable(TOAKCursor* cursor) {
    TLockGuard guard(this);
    // Declared before the opening, so the flag stays set until CloseTable has released the
    // exclusive lock on either way out.
    TExclusiveFor exclusive(cursor);
    OpenTable(cursor);
    try {
        DropAllRecords(cursor, true);
    } catch (...) {
        CloseTable(cursor);
        throw;
    }
    CloseTable(cursor);
}

void TOAKDiskTableData::RenameTable(const AnsiString& newName, TOAKCursor* cursor) {
    TLockGuard guard(this);
    UnderTablesLock([&] {
        // Refuses the renaming while anyone else has the table open. The name in memory changes
        // only after the commit, so a failed one leaves the old name here.
        OpenClosedExclusively(cursor);
        FDiskDatabase->RenameTableInList(FTableName, newName);
        ApplyChanges(kSystemSession, false);
        FTableName = newName;
    });
}

void TOAKDiskTableData::UnderTablesLock(const std::function<void()>& work) {
    FDiskDatabase->LockDatabaseTables();
    // Set only once the lock is held, and it tells OpenTable not to take it again. It must be
    // cleared on both ways out, or later openings would run without the tables lock.
    FBusy = true;
    try {
        work();
    } catch (...) {
        FBusy = false;
        try {
            FDiskDatabase->UnlockDatabaseTables();
        } catch (const EOAKException&) {
            // The work's own error is the one to report.
        }
        throw;
    }
    FBusy = false;
    FDiskDatabase->UnlockDatabaseTables();
}

void TOAKDiskTableData::RenameField(const AnsiString& oldName, const AnsiString& newName) {
    TLockGuard guard(this);
    TOAKTableData::RenameField(oldName, newName);
    // The new name is stored and committed at once under the system session, apart from any
    // transaction of a user's session.
    SaveTableMetadata(kSystemSession);
    ApplyChanges(kSystemSession, false);
}

void TOAKDiskTableData::AddIndex(TOAKCursor* cursor, const TOAKIndexDef& indexDef) {
    TLockGuard guard(this);
    TOAKTableData::AddIndex(cursor, indexDef);
    // A temporary index leaves the stored definitions alone, so the loaded bytes remain valid.
    // Within a transaction the commit is left to that transaction.
    if (!indexDef.GetTemporary()) SaveTableMetadata(SessionIDOf(cursor));
    ApplyUnlessInTransaction(cursor);
}

void TOAKDiskTableData::DeleteIndex(int32_t objectID, TOAKCursor* cursor) {
    TLockGuard guard(this);
    // Looked up before the deletion, after which the definition may no longer be there to ask.
    const TOAKIndexDef* def = FIndexManager->GetIndexDefs().GetIndexDefByObjectID(objectID);
    const bool temporary = def != nullptr && def->GetTemporary();
    TOAKTableData::DeleteIndex(objectID, cursor);
    // Without a cursor there is no session to save or commit for, so both are left to the caller.
    if (cursor == nullptr) return;
    if (!temporary) SaveTableMetadata(SessionIDOf(cursor));
    ApplyUnlessInTransaction(cursor);
}

void TOAKDiskTableData::AfterRollback(int32_t sessionID) {
    TLockGuard guard(this);
    // Nothing is loaded, so there is nothing to bring back in line with the file.
    if (!FRecordManager) return;
    if (FCursors.empty()) {
        // A table kept loaded for its next opening reads its definitions and state again then.
        FreeManagers();
        FreeTableFiles();
        return;
    }
    // The counters and autoincrement values in memory still include the changes rolled back, so
    // they are read again first. The session's index page changes are then cancelled, and whatever
    // the base call changes in those pages is applied at the end, so that a later cancel does not
    // undo it.
    ReloadState(sessionID);
    if (FIndexPageManager) FIndexPageManager->CancelChanges(static_cast<uint32_t>(sessionID));
    TOAKTableData::AfterRollback(sessionID);
    if (FIndexPageManager) FIndexPageManager->ApplyChanges(static_cast<uint32_t>(sessionID));
}
