/*
 * Keeps a table wholly in process memory: records lie in one flat byte array and are addressed by
 * slot, the slot number serving as the record ID's PageNo, with one deletion bit per slot. BLOB
 * values live apart in a map, and a record's BLOB field holds only a handle to its value. An
 * insert, update or delete on the table data takes the table lock, changes records and index keys
 * together, settles which BLOB values stay, and then applies the changes unless a transaction is
 * open. The record manager does no locking itself and ignores the session numbers it is given.
 */
#include "db/storage/OAKMemoryEngine.h"

#include <cstring>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/storage/OAKCompressedBLOBStream.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKStreams.h"
#include "platform/rtl/ByteOrder.h"

namespace {

int32_t PopCount(uint8_t b) { return __builtin_popcount(b); }

}  // namespace

// ---- record manager ---------------------------------------------------------------------------------------

TOAKMemoryRecordManager::TOAKMemoryRecordManager(int32_t recordSize, int32_t growthStep, bool design)
    : FRecordSize(recordSize), FGrowthStep(growthStep > 0 ? growthStep : 1000) {
    // A size of zero or less passes only with design set. A growth step of zero or less has
    // already become 1000, so Grow adds slots on each call and the loop in InsertRecord comes to
    // an end.
    if (recordSize <= 0 && !design) throw EOAKException(10011, "Invalid record size = %d", {recordSize});
}

// Slot 10 is bit 2 of byte 1; a set bit means deleted. There is no range check, so callers first
// compare the slot with the used range, which also keeps them off an empty bitmap.
bool TOAKMemoryRecordManager::IsDeleted(int32_t slot) const {
    return (FDeleted[static_cast<size_t>(slot / 8)] >> (slot % 8) & 1) != 0;
}

void TOAKMemoryRecordManager::Empty(int32_t) {
    FCapacity = 0;
    FRecordCount = 0;
    NoteChange();
    FRecords.clear();
    FRecords.shrink_to_fit();
    FDeleted.clear();
    FDeleted.shrink_to_fit();
    FFirstUsed = 0;
    FLastUsed = 0;
    // With no slots left there are no deleted ones either, so record numbers can again be derived
    // from slots directly. DeleteRecord clears this flag and no insert sets it back.
    FNoGaps = true;
}

// Adds one step of slots: with a step of 1000, going from 1000 to 2000 slots takes the bitmap from
// 125 to 250 bytes. The resize can move the array, so a pointer into FRecords must not be kept
// across an insert.
void TOAKMemoryRecordManager::Grow() {
    FCapacity += FGrowthStep;
    FRecords.resize(static_cast<size_t>(FCapacity) * static_cast<size_t>(FRecordSize));
    // New bits start live; only slots up to the last used one are ever read.
    FDeleted.resize(static_cast<size_t>((FCapacity + 7) / 8), 0);
}

// Appends behind the last used slot, so gaps between live records are not refilled. Failure is
// reported by false, including an exception such as a failed allocation.
bool TOAKMemoryRecordManager::InsertRecord(int32_t, const uint8_t* record, TOAKRecordID& id) {
    try {
        // The count must be tested because an empty table also has FLastUsed = 0. Slots behind the
        // last live record are taken again: with slots 0 to 4 live, deleting 4 lowers FLastUsed to
        // 3 and the next record gets slot 4, so an old record ID can come to name a new record.
        const int32_t slot = FRecordCount != 0 ? FLastUsed + 1 : 0;
        // Refusing this slot keeps FLastUsed below INT32_MAX, so the addition above cannot
        // overflow.
        if (slot == INT32_MAX) return false;
        while (slot >= FCapacity) Grow();
        std::memcpy(FRecords.data() + static_cast<size_t>(slot) * static_cast<size_t>(FRecordSize), record,
                    static_cast<size_t>(FRecordSize));
        // The slot may have belonged to a deleted record, whose bit would otherwise hide the new
        // one.
        FDeleted[static_cast<size_t>(slot / 8)] &= static_cast<uint8_t>(~(1u << (slot % 8)));
        if (FRecordCount == 0 || slot < FFirstUsed) FFirstUsed = slot;
        if (slot > FLastUsed) FLastUsed = slot;
        ++FRecordCount;
        NoteChange();
        id = {slot, 0};
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TOAKMemoryRecordManager::UpdateRecord(int32_t, const uint8_t* record, const TOAKRecordID& id) {
    const int32_t slot = id.PageNo;
    // The count test comes first because an empty table has both ends at 0, and slot 0 would pass
    // the range test. A deleted slot is refused rather than revived.
    if (FRecordCount == 0 || slot < FFirstUsed || slot > FLastUsed || IsDeleted(slot)) return false;
    std::memcpy(FRecords.data() + static_cast<size_t>(slot) * static_cast<size_t>(FRecordSize), record,
                static_cast<size_t>(FRecordSize));
    NoteChange();
    return true;
}

bool TOAKMemoryRecordManager::DeleteRecord(int32_t, const TOAKRecordID& id) {
    const int32_t slot = id.PageNo;
    if (FRecordCount == 0 || slot < FFirstUsed || slot > FLastUsed || IsDeleted(slot)) return false;
    // Deleting only sets the bit; the record's bytes stay in the array until the slot is taken
    // again or the table is emptied.
    FDeleted[static_cast<size_t>(slot / 8)] |= static_cast<uint8_t>(1u << (slot % 8));
    --FRecordCount;
    // Both ends must rest on live records, since navigation starts from them without looking at
    // their bits. With 2, 5 and 9 live, deleting 2 moves FFirstUsed to 5. The walks stop because
    // at least one live record remains.
    if (FRecordCount > 0) {
        if (slot == FFirstUsed)
            while (IsDeleted(FFirstUsed)) ++FFirstUsed;
        if (slot == FLastUsed)
            while (IsDeleted(FLastUsed)) --FLastUsed;
    } else {
        FFirstUsed = 0;
        FLastUsed = 0;
    }
    // Set even when the last slot went and left no real gap; that costs only the quick path in
    // SlotToRecNo and RecNoToSlot, not a wrong number.
    FNoGaps = false;
    NoteChange();
    return true;
}

// Finds a slot from the request's position and direction, and on success writes back its ID and,
// if wanted, its bytes. An empty table answers nrEOF for any direction and leaves the request's
// flags as they were.
void TOAKMemoryRecordManager::GetRecord(int32_t, TOAKNavigationRequest& navigation) {
    if (FRecordCount == 0) {
        navigation.Result = nrEOF;
        return;
    }
    int32_t found = -1;
    const uint8_t direction = navigation.Direction;
    // Before the first record only a step forward can succeed, and it lands on the first live
    // slot. AtEOF below is the mirror image, with a step back landing on the last one.
    if (navigation.AtBOF != 0) {
        if (direction != grmNext) {
            navigation.Result = direction == grmCurrent ? nrNotFound : nrBOF;
            return;
        }
        found = FFirstUsed;
    } else if (navigation.AtEOF != 0) {
        if (direction != grmPrior) {
            navigation.Result = direction == grmCurrent ? nrNotFound : nrEOF;
            return;
        }
        found = FLastUsed;
    } else {
        const int32_t slot = navigation.RecordID.PageNo;
        if (direction == grmCurrent) {
            if (slot < FFirstUsed || slot > FLastUsed || IsDeleted(slot)) {
                navigation.Result = nrNotFound;
                return;
            }
            found = slot;
        } else if (direction == grmNext) {
            // The starting slot need not be live, so a cursor can go on from a record that has
            // since been deleted. With 2, 5 and 9 live and 5 then deleted, a step from 5 gives 9
            // forward and 2 backward. A position before the first live slot starts at that slot.
            for (int32_t s = slot < FFirstUsed ? FFirstUsed : slot + 1; s <= FLastUsed; ++s)
                if (!IsDeleted(s)) {
                    found = s;
                    break;
                }
            if (found < 0) {
                navigation.Result = nrEOF;
                // RecordID keeps its old value; the flag alone marks the position, and a later
                // step back with it set returns the last record.
                navigation.AtEOF = 1;
                return;
            }
        } else {
            for (int32_t s = slot > FLastUsed ? FLastUsed : slot - 1; s >= FFirstUsed; --s)
                if (!IsDeleted(s)) {
                    found = s;
                    break;
                }
            if (found < 0) {
                navigation.Result = nrBOF;
                navigation.AtBOF = 1;
                return;
            }
        }
    }
    navigation.AtBOF = 0;
    navigation.AtEOF = 0;
    navigation.RecordID = {found, 0};
    // Without a buffer the call only moves the position.
    if (navigation.RecordBuffer != nullptr)
        std::memcpy(navigation.RecordBuffer,
                    FRecords.data() + static_cast<size_t>(found) * static_cast<size_t>(FRecordSize),
                    static_cast<size_t>(FRecordSize));
    navigation.Result = nrFound;
}

// Only the slot counts. Since a new record goes behind all live ones, this is also the order in
// which live records were inserted.
int32_t TOAKMemoryRecordManager::CompareRecordIDs(const TOAKRecordID& a, const TOAKRecordID& b) const {
    return a.PageNo < b.PageNo ? -1 : a.PageNo > b.PageNo ? 1 : 0;
}

// Estimates a 1-based record number without reading the bitmap, so a deleted slot inside the used
// range gets an answer too. With first slot 0, last slot 9 and 4 records, slot 3 gives 3 / 9 * 3 +
// 0.5 = 1.5, cut to 1, plus 1, hence 2.
int64_t TOAKMemoryRecordManager::GetApproxRecNo(int32_t, const TOAKRecordID& id) {
    const int32_t slot = id.PageNo;
    if (FRecordCount == 0 || slot < FFirstUsed || slot > FLastUsed) return -1;
    // Also keeps the division below from dividing by zero when the range is a single slot.
    if (FRecordCount == 1 || FLastUsed == FFirstUsed) return 1;
    // Slot order scaled to the record count.
    return static_cast<int64_t>(static_cast<double>(slot - FFirstUsed) / (FLastUsed - FFirstUsed) *
                                    static_cast<double>(FRecordCount - 1) +
                                0.5) +
           1;
}

// Gives the exact 1-based record number by counting live slots up to and including this one, or -1
// if the slot holds no live record. The cost grows with the slot number once there have been
// deletions.
int64_t TOAKMemoryRecordManager::SlotToRecNo(int32_t slot) const {
    if (slot < 0 || slot >= FCapacity || FRecordCount == 0 || slot > FLastUsed || IsDeleted(slot)) return -1;
    if (FNoGaps) return slot + 1;
    int64_t n = 0;
    for (int32_t b = 0; b < slot / 8; ++b) n += 8 - PopCount(FDeleted[static_cast<size_t>(b)]);
    // Keeps the bits up to and including the slot. With slots 3 and 9 deleted, slot 10 counts 7
    // live in byte 0, then mask 7 leaves slots 8 to 10 with 2 live, giving record number 9.
    const uint8_t mask = static_cast<uint8_t>((1u << (slot % 8 + 1)) - 1);
    n += PopCount(static_cast<uint8_t>(~FDeleted[static_cast<size_t>(slot / 8)] & mask));
    return n;
}

// The inverse of SlotToRecNo, except that n counts from 0, so callers subtract 1 from a record
// number.
int32_t TOAKMemoryRecordManager::RecNoToSlot(int64_t n) const {
    if (n < 0 || n >= FRecordCount) return -1;
    if (FNoGaps) return static_cast<int32_t>(n);
    int64_t left = n;
    for (int32_t b = 0; b <= FLastUsed / 8; ++b) {
        const uint8_t bits = FDeleted[static_cast<size_t>(b)];
        const int32_t live = 8 - PopCount(bits);
        // Whole bytes are skipped by their live count. With slots 3 and 9 deleted, n = 8 leaves 1
        // after byte 0; slot 8 uses that up, slot 9 is passed over and slot 10 is the answer.
        // Unused bits behind FLastUsed look live, but n below FRecordCount is reached before them.
        if (left >= live) {
            left -= live;
            continue;
        }
        for (int32_t i = 0; i < 8; ++i)
            if ((bits >> i & 1) == 0 && left-- == 0) return b * 8 + i;
    }
    return -1;
}

// ---- table data -------------------------------------------------------------------------------------------

TOAKMemoryTableData::TOAKMemoryTableData(TOAKDatabaseData* databaseData, int32_t growthStep)
    : TOAKTableData(databaseData),
      FMemoryPageManager(std::make_unique<TOAKMemoryPageManager>()),
      FGrowthStep(growthStep) {
    // The inherited pointer only borrows the object; FMemoryPageManager owns it.
    FPageManager = FMemoryPageManager.get();
    FInMemory = true;
}

TOAKMemoryTableData::~TOAKMemoryTableData() {
    // The managers refer to the page manager: free them first.
    FFieldManager.reset();
    FIndexManager.reset();
    FConstraintManager.reset();
    FRecordManager.reset();
    // The object itself is freed with FMemoryPageManager afterwards, so the base class destructor
    // must not find a pointer to it.
    FPageManager = nullptr;
}

TOAKMemoryRecordManager* TOAKMemoryTableData::Records() const {
    // The cast is unchecked and relies on CreateRecordManager having filled FRecordManager. It
    // yields null as long as there is no manager, which callers test for beforehand.
    return static_cast<TOAKMemoryRecordManager*>(FRecordManager.get());
}

void TOAKMemoryTableData::CreateRecordManager() {
    FRecordManager.reset();
    // The record size is fixed for the life of the manager, and the new manager starts with no
    // records.
    FRecordManager = std::make_unique<TOAKMemoryRecordManager>(GetRecordBufferSize(), FGrowthStep);
}

void TOAKMemoryTableData::CreateIndexManager(TOAKIndexDefs& indexDefs) {
    FIndexManager = std::make_unique<TOAKBaseIndexManager>(this, FPageManager);
    TOAKTableData::CreateIndexManager(indexDefs);
}

void TOAKMemoryTableData::CreateConstraintManager(TOAKConstraintDefs& constraintDefs) {
    RefuseUnknownConstraints(constraintDefs);
    TOAKTableData::CreateConstraintManager(constraintDefs);
}

void TOAKMemoryTableData::CreateTable(TOAKCursor* cursor, TOAKFieldDefs& fieldDefs, TOAKConstraintDefs& constraintDefs,
                                      TOAKIndexDefs& indexDefs) {
    if (fieldDefs.Count() == 0 && !cursor->GetDesign())
        throw EOAKException(10025, "Error creating table - no fields were specified");
    FTableName = cursor->GetTableName();
    CreateFieldManager(fieldDefs);
    CreateIndexManager(indexDefs);
    CreateConstraintManager(constraintDefs);
    CreateRecordManager();
    // Indexes are built last, when the field, constraint and record managers are all in place.
    FIndexManager->CreateAllIndexes(cursor);
    ApplyUnlessInTransaction(cursor);
}

void TOAKMemoryTableData::EmptyTable(TOAKCursor* cursor) {
    TOAKTableData::EmptyTable(cursor);
    // The records holding these handles go as well, so no value may stay behind. FNextBlobHandle
    // is not reset, and numbering simply continues.
    FBlobs.clear();
    FUnposted.clear();
    if (FRecordManager) FRecordManager->Empty(-2);
    ApplyChanges(-2, false);
}

void TOAKMemoryTableData::OpenTable(TOAKCursor* cursor) {
    FTableName = cursor->GetTableName();
    TOAKTableData::OpenTable(cursor);
}

void TOAKMemoryTableData::AddIndex(TOAKCursor* cursor, const TOAKIndexDef& indexDef) {
    TLockGuard guard(this);
    TOAKTableData::AddIndex(cursor, indexDef);
    ApplyUnlessInTransaction(cursor);
}

void TOAKMemoryTableData::DeleteIndex(int32_t objectID, TOAKCursor* cursor) {
    TLockGuard guard(this);
    TOAKTableData::DeleteIndex(objectID, cursor);
    ApplyUnlessInTransaction(cursor);
}

int64_t TOAKMemoryTableData::GetInternalRecordCount(int32_t) {
    return FRecordManager ? FRecordManager->GetRecordCount() : 0;
}

// An upper bound on positions, not a count: with slots 2, 5 and 9 live it is 10, while the record
// count is 3. The RecordIDToInt64 value of each live record lies below it.
int64_t TOAKMemoryTableData::GetRecordPositionLimit(int32_t) {
    if (!FRecordManager || FRecordManager->GetRecordCount() == 0) return 0;
    return static_cast<int64_t>(Records()->GetLastUsed()) + 1;
}

int64_t TOAKMemoryTableData::RecordIDToInt64(const TOAKRecordID& id) const { return id.PageNo; }

// Undoes RecordIDToInt64. The value must fit in 32 bits, and the second part of an ID is 0
// throughout this engine.
TOAKRecordID TOAKMemoryTableData::Int64ToRecordID(int64_t value) const { return {static_cast<int32_t>(value), 0}; }

// Checks that a field number exists and names a BLOB or memo column. Both failures raise the
// caller's own error code with the same text.
const TOAKFieldDef* TOAKMemoryTableData::BlobColumn(int32_t fieldNo, int32_t code) const {
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    if (fieldNo < 0 || fieldNo >= fields.Count())
        throw EOAKException(code, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, fields.Count()});
    const TOAKFieldDef* field = fields.GetItem(fieldNo);
    const uint8_t type = field->GetBaseType();
    if (type != bftBlob && type != bftMemo && type != bftWideMemo)
        throw EOAKException(code, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, fields.Count()});
    return field;
}

uint32_t TOAKMemoryTableData::StoreBlob(std::vector<uint8_t>&& block, uint8_t* buffer, int32_t fieldNo) {
    while (FNextBlobHandle == 0 || FBlobs.count(FNextBlobHandle) != 0) ++FNextBlobHandle;
    // Handle 0 is passed over because BlobHandleOf uses it for "no value", and handles still in
    // the map are passed over in case the counter has wrapped round.
    const uint32_t handle = FNextBlobHandle++;
    FBlobs.emplace(handle, std::move(block));
    FUnposted.insert(handle);
    // Must come before the new handle is written, because the value to release is found through
    // the handle still in the buffer.
    ReleaseUnposted(buffer, fieldNo);
    StoreLE(buffer + FFieldManager->GetFieldDefs().GetItem(fieldNo)->GetBufferOffset(), handle);
    // A set bit means null, so a field with a value needs it cleared. The bits sit at the start of
    // the record, one per field.
    buffer[fieldNo / 8] &= static_cast<uint8_t>(~(1u << (fieldNo % 8)));
    return handle;
}

// Drops a value that was written to a buffer but not yet posted with a record. If the stored
// record has handle 3, a first edit stores 7 and keeps 3, since 3 is not in FUnposted; a second
// edit stores 8 and erases 7.
void TOAKMemoryTableData::ReleaseUnposted(uint8_t* buffer, int32_t fieldNo) {
    const uint32_t old = BlobHandleOf(buffer, fieldNo);
    if (old != 0 && FUnposted.erase(old) != 0) FBlobs.erase(old);
}

// Called once the record is stored: its values now belong to it, so later edits of a buffer no
// longer erase them through ReleaseUnposted. Null fields give handle 0, which StoreBlob does not
// hand out.
void TOAKMemoryTableData::MarkPosted(const uint8_t* record) {
    if (FUnposted.empty()) return;
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    for (int32_t i = 0; i < fields.Count(); ++i)
        if (IsBlobBaseType(fields.GetItem(i)->GetBaseType())) FUnposted.erase(BlobHandleOf(record, i));
}

void TOAKMemoryTableData::WriteBlobStream(TOAKCursor* cursor, int32_t fieldNo, TOAKStream* stream) {
    TLockGuard guard(this);
    auto* local = dynamic_cast<TOAKLocalBLOBStream*>(stream);
    uint8_t* buffer = cursor != nullptr ? cursor->GetCurrentRecord() : nullptr;
    if (local == nullptr || buffer == nullptr) throw EOAKException(10118, SOAKNilPointer);
    // An unchanged stream leaves the field's handle alone, so the record goes on sharing the value
    // it already has.
    if (!local->GetModified()) return;
    BlobColumn(fieldNo, 10118);
    auto* compressed = dynamic_cast<TOAKCompressedBLOBStream*>(local->GetInnerStream());
    if (compressed == nullptr) throw EOAKException(10118, SOAKNilPointer);
    const uint8_t mask = static_cast<uint8_t>(1u << (fieldNo % 8));
    // The value the stored record refers to stays until the record is posted; only an unposted one goes now.
    if (compressed->GetSize() == 0) {
        // An empty value is stored as null with a zero handle, not as a block of length 0.
        ReleaseUnposted(buffer, fieldNo);
        std::memset(buffer + FFieldManager->GetFieldDefs().GetItem(fieldNo)->GetBufferOffset(), 0, 4);
        buffer[fieldNo / 8] |= mask;
        return;
    }
    TOAKStream& underlying = compressed->GetUnderlyingStream();
    const int64_t size = underlying.GetSize();
    // Header and data together must stay within a 32-bit length, because OpenRecordBlob turns the
    // block size back into an int32_t.
    if (size > INT32_MAX - 12)
        throw EOAKException(10117,
                            "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                            "Bytes Read = %d",
                            {int64_t{0}, size, size + 12, int64_t{0}});
    // A block is three 32-bit header words followed by the bytes of the underlying stream just as
    // they are. OpenRecordBlob and GetBlobData split it at the same 12 bytes.
    std::vector<uint8_t> block(12 + static_cast<size_t>(size));
    uint32_t words[3];
    compressed->GetDescriptor().StoreHeaderWords(words);
    std::memcpy(block.data(), words, 12);
    // The stream is still in use by its holder, so its position is put back, even when the read
    // below turns out short.
    const int64_t saved = underlying.GetPosition();
    underlying.Seek(0, soFromBeginning);
    const int32_t read = underlying.Read(block.data() + 12, static_cast<int32_t>(size));
    underlying.Seek(saved, soFromBeginning);
    // Thrown before StoreBlob, so a short read leaves the record buffer and the stored values as
    // they were.
    if (read != size)
        throw EOAKException(10117,
                            "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, "
                            "Bytes Read = %d",
                            {int64_t{0}, size, size + 12, int64_t{read}});
    StoreBlob(std::move(block), buffer, fieldNo);
}

// Opens a field's value as a stream over a private copy, so later changes to the table's values do
// not reach it. Changes return to the table only through WriteBlobStream. The result comes from
// new and is not kept here.
TOAKStream* TOAKMemoryTableData::OpenRecordBlob(TOAKCursor*, const uint8_t* record, int32_t fieldNo, uint8_t openMode) {
    TLockGuard guard(this);
    const TOAKFieldDef* field = BlobColumn(fieldNo, 10110);
    if (field->GetBLOBBlockSize() == 0) throw EOAKException(10420, "Stream block size = 0 is not allowed");
    // Shared because the compressed stream only refers to it; handing it to the returned stream as
    // well keeps it alive for as long as that needs it.
    auto temporary = std::make_shared<TOAKTemporaryStream>(FInMemory);
    TOAKCompressedBLOBDescriptor descriptor;
    // The column's settings serve a new value. For an existing one the header words stored with it
    // are loaded over them further down.
    descriptor.CompressionAlgorithm = field->GetBLOBCompressionAlgorithm();
    descriptor.CompressionLevel = field->GetBLOBCompressionMode();
    const uint8_t* buffer = record;
    std::unique_ptr<TOAKCompressedBLOBStream> compressed;
    // Mode 0 starts an empty value; the others read the record's.
    if (openMode != 0 && buffer != nullptr && (buffer[fieldNo / 8] >> (fieldNo % 8) & 1) == 0) {
        const auto it = FBlobs.find(BlobHandleOf(buffer, fieldNo));
        if (it == FBlobs.end()) throw EOAKException(10112, SOAKNilPointer);
        const std::vector<uint8_t>& block = it->second;
        const int32_t length = static_cast<int32_t>(block.size() - 12);
        WriteBufferToStream(block.data() + 12, length, *temporary, 10112);
        temporary->Seek(0, soFromBeginning);
        uint32_t words[3];
        std::memcpy(words, block.data(), 12);
        descriptor.LoadHeaderWords(words);
        descriptor.UncompressedSize = length;
        compressed = std::make_unique<TOAKCompressedBLOBStream>(*temporary, false, false, descriptor);
    } else {
        compressed = std::make_unique<TOAKCompressedBLOBStream>(*temporary, true, true, descriptor);
    }
    return new TOAKLocalBLOBStream(std::move(compressed), fieldNo, openMode, this, temporary);
}

// Answers 0 for a null field without looking at the handle bytes. Field 10 has its null bit in
// byte 1, bit 2.
uint32_t TOAKMemoryTableData::BlobHandleOf(const uint8_t* buffer, int32_t fieldNo) const {
    if ((buffer[fieldNo / 8] >> (fieldNo % 8) & 1) != 0) return 0;
    return LoadLE<uint32_t>(buffer + FFieldManager->GetFieldDefs().GetItem(fieldNo)->GetBufferOffset());
}

void TOAKMemoryTableData::FreeBlob(uint8_t* buffer, int32_t fieldNo) {
    if ((buffer[fieldNo / 8] >> (fieldNo % 8) & 1) != 0) return;
    const uint32_t handle = BlobHandleOf(buffer, fieldNo);
    // A field not marked null must have a handle, so 0 here means a damaged record.
    if (handle == 0) throw EOAKException(10118, SOAKNilPointer);
    FBlobs.erase(handle);
    // The handle has to leave both places, or FUnposted would name a value that is gone and could
    // later match a reused handle.
    FUnposted.erase(handle);
    std::memset(buffer + FFieldManager->GetFieldDefs().GetItem(fieldNo)->GetBufferOffset(), 0, 4);
    buffer[fieldNo / 8] |= static_cast<uint8_t>(1u << (fieldNo % 8));
}

void TOAKMemoryTableData::GetBlobData(TOAKCursor*, const uint8_t* buffer, int32_t fieldNo, std::vector<uint8_t>& data,
                                      TOAKBlobDescriptor& descriptor) {
    TLockGuard guard(this);
    descriptor = {};
    data.clear();
    // Null is not an error: the caller gets empty data and a default descriptor, both reset above.
    if ((buffer[fieldNo / 8] >> (fieldNo % 8) & 1) != 0) return;
    const auto it = FBlobs.find(BlobHandleOf(buffer, fieldNo));
    if (it == FBlobs.end()) throw EOAKException(10511, SOAKNilPointer);
    std::memcpy(descriptor.Header, it->second.data(), 12);
    descriptor.Length = static_cast<int64_t>(it->second.size()) - 12;
    // The data is copied out, so it stays valid after the lock is released and the stored value is
    // replaced.
    data.assign(it->second.begin() + 12, it->second.end());
}

// Stores a ready-made header and data without a stream. The buffer need not be the cursor's, and
// the value counts as unposted until a record with its handle is inserted or updated. A length of
// zero or less makes the field null.
void TOAKMemoryTableData::SetBlobData(TOAKCursor*, uint8_t* buffer, int32_t fieldNo, const uint8_t* data,
                                      const TOAKBlobDescriptor& descriptor) {
    TLockGuard guard(this);
    BlobColumn(fieldNo, 10511);
    if (descriptor.Length <= 0) {
        ReleaseUnposted(buffer, fieldNo);
        std::memset(buffer + FFieldManager->GetFieldDefs().GetItem(fieldNo)->GetBufferOffset(), 0, 4);
        buffer[fieldNo / 8] |= static_cast<uint8_t>(1u << (fieldNo % 8));
        return;
    }
    if (descriptor.Length > INT32_MAX - 12) throw EOAKException(10117, "BLOB too large");
    std::vector<uint8_t> block(12 + static_cast<size_t>(descriptor.Length));
    std::memcpy(block.data(), descriptor.Header, 12);
    std::memcpy(block.data() + 12, data, static_cast<size_t>(descriptor.Length));
    StoreBlob(std::move(block), buffer, fieldNo);
}

void TOAKMemoryTableData::FreeReplacedBlobs(const uint8_t* oldRecord, const uint8_t* newRecord) {
    const TOAKFieldDefs& fields = FFieldManager->GetFieldDefs();
    for (int32_t i = 0; i < fields.Count(); ++i) {
        const uint8_t type = fields.GetItem(i)->GetBaseType();
        if (type != bftBlob && type != bftMemo && type != bftWideMemo) continue;
        const uint32_t old = BlobHandleOf(oldRecord, i);
        // A handle present in both records is an unchanged value and must survive. With old
        // handles 3 and 4 and new handles 3 and 9, only 4 is erased.
        if (old != 0 && old != BlobHandleOf(newRecord, i)) FBlobs.erase(old);
    }
}

bool TOAKMemoryTableData::InsertRecord(TOAKCursor* cursor) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(10010, SOAKNilPointer);
    uint8_t* record = cursor->GetCurrentRecord();
    if (record == nullptr) throw EOAKException(10018, SOAKNilPointer);
    TOAKRecordID id;
    const int32_t sessionID = SessionIDOf(cursor);
    // The record goes in first because the index keys need its ID.
    if (!FRecordManager->InsertRecord(sessionID, record, id)) return false;
    cursor->SetPosition(id);
    try {
        FIndexManager->InsertRecordKeys(sessionID, record, id);
    } catch (...) {
        // If a key cannot be inserted, the record is taken out again so that no record stays
        // without its keys, and the error goes on to the caller.
        FRecordManager->DeleteRecord(sessionID, id);
        throw;
    }
    // Comes after the keys, so a failed insert leaves the values unposted and a further edit of
    // the buffer can still release them.
    MarkPosted(record);
    UpdateBitmap(cursor, id, record);
    cursor->SetBOF(false);
    cursor->SetEOF(false);
    ApplyUnlessInTransaction(cursor);
    return true;
}

bool TOAKMemoryTableData::UpdateRecord(TOAKCursor* cursor, const uint8_t*) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(10014, SOAKNilPointer);
    uint8_t* record = cursor->GetCurrentRecord();
    if (record == nullptr) throw EOAKException(10017, SOAKNilPointer);
    const int32_t sessionID = SessionIDOf(cursor);
    const TOAKRecordID id = cursor->GetPosition();
    std::vector<uint8_t> old;
    // The old record is read from the store, not taken from the caller's second argument, because
    // its keys and BLOB handles must be the ones really in use.
    if (ReadStoredRecord(sessionID, id, old).Result != nrFound) return false;
    // Keys are changed in two passes around the record update. If this first pass throws, the
    // stored record has not been touched.
    FIndexManager->UpdateRecordKeys(sessionID, old.data(), record, id, true);
    if (!FRecordManager->UpdateRecord(sessionID, record, id)) {
        // The second pass with the two records swapped: the new record is now the one whose keys
        // are given up.
        FIndexManager->UpdateRecordKeys(sessionID, record, old.data(), id, false);
        return false;
    }
    FIndexManager->UpdateRecordKeys(sessionID, old.data(), record, id, false);
    // Only now is the old record gone for certain; freed earlier, its values would be missing if
    // the update had failed.
    FreeReplacedBlobs(old.data(), record);
    MarkPosted(record);
    UpdateBitmap(cursor, id, record);
    ApplyUnlessInTransaction(cursor);
    return true;
}

bool TOAKMemoryTableData::DeleteRecord(TOAKCursor* cursor, uint8_t* stored) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(10013, SOAKNilPointer);
    const int32_t sessionID = SessionIDOf(cursor);
    const TOAKRecordID id = cursor->GetPosition();
    std::vector<uint8_t> record;
    const TOAKNavigationRequest request = RecordToDelete(sessionID, id, stored, record);
    if (request.Result != nrFound) return false;
    // Where the cursor goes next is worked out while the record and its keys still exist;
    // PlaceAfterDelete uses the result once they are gone.
    const TDeletePlacement placement = PrepareDelete(cursor, request);
    FIndexManager->DeleteRecordKeys(sessionID, id, request.RecordBuffer);
    if (!FRecordManager->DeleteRecord(sessionID, id)) return false;
    // The stored record's values go, not whatever the cursor's buffer holds.
    FreeBlobsOfRecord(request.RecordBuffer);
    PlaceAfterDelete(cursor, placement);
    ApplyUnlessInTransaction(cursor);
    return true;
}

void TOAKMemoryTableData::InternalSetRecNo(TOAKCursor* cursor, int64_t recNo) {
    if (!FRecordManager) throw EOAKException(10074, SOAKNilPointer);
    // Record numbers start at 1 and RecNoToSlot at 0. A number outside the table gives -1, and the
    // cursor then stays where it is.
    const int32_t slot = Records()->RecNoToSlot(recNo - 1);
    if (slot != -1) cursor->SetPosition({slot, 0});
}

int64_t TOAKMemoryTableData::InternalGetRecNo(TOAKCursor* cursor) {
    if (!FRecordManager) throw EOAKException(10033, SOAKNilPointer);
    // Gives -1 when the cursor's slot holds no live record, for instance after its deletion.
    return Records()->SlotToRecNo(cursor->GetPosition().PageNo);
}

int64_t TOAKMemoryTableData::GetRecordCount(TOAKCursor*) {
    TLockGuard guard(this);
    if (!FRecordManager) throw EOAKException(10009, SOAKNilPointer);
    return FRecordManager->GetRecordCount();
}

int64_t TOAKMemoryTableData::GetLastAutoincValue(int32_t fieldNo) {
    return FFieldManager->GetLastAutoincValue(fieldNo);
}

// ---- database data ----------------------------------------------------------------------------------------

TOAKMemoryDatabaseData::TOAKMemoryDatabaseData() { FDatabaseName = "MEMORY"; }

void TOAKMemoryDatabaseData::ConnectSession(TOAKBaseSession* session) { TOAKDatabaseData::ConnectSession(session); }

TOAKTableData* TOAKMemoryDatabaseData::CreateTableData(TOAKCursor* cursor) {
    auto table = std::make_unique<TOAKMemoryTableData>(this, 1000);
    table->SetTableName(cursor->GetTableName());
    // The pointer is taken before ownership moves to the database data, and it is valid only while
    // the table stays there.
    TOAKTableData* result = table.get();
    AddTableData(std::move(table));
    return result;
}

int32_t TOAKMemoryDatabaseData::GetNextObjectID() {
    Lock();
    // Counted under the lock so that two threads cannot draw the same ID.
    const int32_t id = ++FObjectCounter;
    Unlock();
    return id;
}
