/*
 * Keeps records read ahead as one contiguous byte array, with a parallel list of the cursor places
 * they lead to, and replays them into the cursor. Filling runs Begin, then Add or a Reserve and
 * Keep pair, with AddBlob following the record it belongs to, and ends with Finish; until then
 * FReady is false and nothing is served. Afterwards Serves decides, Serve copies and advances, and
 * FindBlob answers for the record at FCurrent. A cursor moved by other means no longer matches
 * that entry's place, so the batch stops applying.
 */
#include "db/storage/OAKRecordBatch.h"

#include <algorithm>
#include <cstring>

TOAKRecordBatch::TPlace TOAKRecordBatch::TPlace::Of(const TOAKCursor& cursor) {
    return {cursor.GetPosition(), cursor.GetBOF(), cursor.GetEOF()};
}

void TOAKRecordBatch::TPlace::Put(TOAKCursor& cursor) const {
    cursor.SetPosition(Position);
    cursor.SetBOF(AtBOF);
    cursor.SetEOF(AtEOF);
}

// Filters and range keys are held and compared as pointers, so a change made behind the same
// address leaves the key equal. The batch therefore has to be cleared explicitly on such a change.
TOAKRecordBatch::TKey TOAKRecordBatch::TKey::Of(const TOAKCursor& cursor, const TOAKTableData* table,
                                                uint8_t direction) {
    TKey key;
    key.Table = table;
    key.Session = cursor.GetSession();
    key.Direction = direction;
    key.IndexID = cursor.GetCurrentIndexID();
    key.Filter = cursor.GetFilterExpression();
    key.ExternalFilter = cursor.GetExternalFilterExpression();
    key.RangeStart = cursor.GetRangeStartKey();
    key.RangeEnd = cursor.GetRangeEndKey();
    key.RangeStartExclusive = cursor.GetRangeStartExclusive();
    key.RangeEndExclusive = cursor.GetRangeEndExclusive();
    key.RangeStartKeyFieldCount = cursor.GetRangeStartKeyFieldCount();
    key.RangeEndKeyFieldCount = cursor.GetRangeEndKeyFieldCount();
    key.IndexKeyFieldCount = cursor.GetIndexKeyFieldCount();
    key.RecordSize = cursor.GetRecordBufferSize();
    return key;
}

// FReady is tested first because it guarantees at least one entry, which makes FEntries[FCurrent]
// legal. The direction comes from FKey itself, so it can't cause a mismatch here; Serves compares
// it separately.
bool TOAKRecordBatch::Valid(const TOAKCursor& cursor, const TOAKTableData* table, uint64_t generation) const {
    return FReady && generation == FGeneration && TKey::Of(cursor, table, FKey.Direction) == FKey &&
           TPlace::Of(cursor) == FEntries[FCurrent].Place;
}

bool TOAKRecordBatch::Serves(const TOAKCursor& cursor, const TOAKTableData* table, uint64_t generation,
                             uint8_t direction) const {
    return FReady && FNext < FEntries.size() && direction == FKey.Direction && cursor.GetCurrentRecord() != nullptr &&
           Valid(cursor, table, generation);
}

void TOAKRecordBatch::Serve(TOAKCursor& cursor) {
    const size_t size = static_cast<size_t>(FKey.RecordSize);
    std::memcpy(cursor.GetCurrentRecord(), FRecords.data() + FNext * size, size);
    FEntries[FNext].Place.Put(cursor);
    // FCurrent follows the cursor so that the next Valid compares against the place just set. The
    // first call after Finish copies entry 1, leaving FCurrent at 1 and FNext at 2.
    FCurrent = FNext++;
}

void TOAKRecordBatch::Begin(const TOAKCursor& cursor, const TOAKTableData* table, uint8_t direction) {
    const TKey key = TKey::Of(cursor, table, direction);
    // Has to be worked out before FKey is overwritten and Clear resets FReady and FNext. Sizes go
    // 8, 16, 32 and so on up to 256 while batches are used up, and halve down to 1 when nothing
    // was served (FNext still 1). A batch holding a single entry counts as used up, since that
    // test comes first.
    const bool sameWalk = FReady && key == FKey;
    // A walk that used up its batch goes on with a larger one; one that changes the table as it goes, and so
    // never gets to the records read ahead, with a smaller one.
    if (sameWalk && FNext == FEntries.size())
        FSize = std::min(FSize * 2, kMaxRecords);
    else if (sameWalk && FNext == 1)
        FSize = std::max(FSize / 2, 1);
    else
        FSize = kFirstRecords;
    if (!(key == FKey)) FBlobColumns.clear();
    FKey = key;
    Clear();
}

bool TOAKRecordBatch::Add(const TOAKCursor& cursor) {
    const size_t size = static_cast<size_t>(FKey.RecordSize);
    const uint8_t* record = cursor.GetCurrentRecord();
    FRecords.insert(FRecords.end(), record, record + size);
    FEntries.push_back({TPlace::Of(cursor), {}});
    FBytes += static_cast<int64_t>(size);
    // The extra one is the record the step itself found: with FSize 8 the ninth Add answers false.
    // Bytes are tested after adding, so the last record may run past kMaxBytes.
    return static_cast<int32_t>(FEntries.size()) < FSize + 1 && FBytes < kMaxBytes;
}

int32_t TOAKRecordBatch::GetRoom() const {
    const int64_t size = std::max<int64_t>(FKey.RecordSize, 1);
    // Rounds up to agree with Add, which accepts the record that crosses the limit: an empty batch
    // with 1000-byte records gives 525, not 524. BLOB values can push FBytes well past the limit,
    // hence the clamp to 0 below.
    const int64_t byBytes = (kMaxBytes - FBytes + size - 1) / size;
    const int64_t byCount = int64_t(FSize) + 1 - static_cast<int64_t>(FEntries.size());
    return static_cast<int32_t>(std::max<int64_t>(0, std::min(byBytes, byCount)));
}

// FEntries is not extended here, so records and entries are out of step until Keep is called with
// the same count. The pointer holds only until FRecords next changes size.
uint8_t* TOAKRecordBatch::Reserve(int32_t count) {
    const size_t start = FRecords.size();
    FRecords.resize(start + static_cast<size_t>(count) * static_cast<size_t>(FKey.RecordSize));
    return FRecords.data() + start;
}

void TOAKRecordBatch::Keep(int32_t count, int32_t filled, const TOAKRecordID* ids) {
    const size_t size = static_cast<size_t>(FKey.RecordSize);
    // The filled records must sit at the front of the reserved room, as the cut is made from the
    // end: count 8 with 5 filled drops the last 3.
    FRecords.resize(FRecords.size() - static_cast<size_t>(count - filled) * size);
    for (int32_t i = 0; i < filled; ++i) FEntries.push_back({{ids[i], false, false}, {}});
    FBytes += static_cast<int64_t>(filled) * static_cast<int64_t>(size);
}

void TOAKRecordBatch::AddBlob(int32_t column, std::vector<uint8_t> data, const TOAKBlobDescriptor& descriptor) {
    // The size is taken before the move below empties data. An entry must already exist, because
    // the value is attached to the last one.
    FBytes += static_cast<int64_t>(data.size());
    FEntries.back().Blobs.push_back({column, std::move(data), descriptor});
}

void TOAKRecordBatch::Finish(uint64_t generation) {
    FGeneration = generation;
    // Entry 0 is already in the cursor from the step that began the batch, so serving starts at
    // entry 1.
    FNext = 1;
    FCurrent = 0;
    FReady = !FEntries.empty();
}

// FKey, FSize and FBlobColumns survive, which lets Begin recognise the same key and keep the BLOB
// columns learned so far.
void TOAKRecordBatch::Clear() {
    FReady = false;
    FRecords.clear();
    FEntries.clear();
    FBytes = 0;
    FNext = 0;
    FCurrent = 0;
}

const std::vector<uint8_t>* TOAKRecordBatch::FindBlob(const TOAKCursor& cursor, const TOAKTableData* table,
                                                      uint64_t generation, int32_t column,
                                                      TOAKBlobDescriptor& descriptor) {
    if (!Valid(cursor, table, generation)) return nullptr;
    // The record the cursor holds is the one read (another read of it may have found another version).
    const uint8_t* record = cursor.GetCurrentRecord();
    // Only the bytes up to the end of the column data are compared; differences after that don't
    // count as another version.
    const size_t size = static_cast<size_t>(cursor.GetColumnDataEnd());
    if (record == nullptr || std::memcmp(record, FRecords.data() + FCurrent * FKey.RecordSize, size) != 0)
        return nullptr;
    for (const TBlob& blob : FEntries[FCurrent].Blobs) {
        if (blob.Column != column) continue;
        descriptor = blob.Descriptor;
        // Points into the batch, so it is good only until the batch is cleared or refilled.
        return &blob.Data;
    }
    // Remembered once per column, and only when the record matched; Begin keeps the list as long
    // as the key stays equal.
    if (std::find(FBlobColumns.begin(), FBlobColumns.end(), column) == FBlobColumns.end())
        FBlobColumns.push_back(column);
    return nullptr;
}
