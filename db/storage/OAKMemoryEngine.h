// The "MEMORY" database: tables that live in engine memory for the life of the process. Records sit in one
// growing array of slots per table (a record id is {slot, 0}); a deletion bitmap marks freed slots, which are
// never reused. The table's page manager holds only its B-tree indexes. All sessions share session id 0.
//
// Record array and deletion bitmap of a table:
//
// | block           | layout                                                                   |
// |-----------------|--------------------------------------------------------------------------|
// | record array    | capacity slots of record-size bytes; slot i at i * record size           |
// | deletion bitmap | ceil(capacity / 8) bytes; slot i is bit (i mod 8) of byte (i div 8), 1 = deleted |
//
// A BLOB, MEMO or WIDEMEMO column holds a u32 handle of its value in its first 4 bytes (null bit set: no value);
// a value is 12 header bytes (three u32 header words of the compressed BLOB stream) followed by its bytes.
// OpenBlob hands out a TOAKLocalBLOBStream over a compressed BLOB stream on an in-memory temporary stream;
// WriteBlobStream puts a modified stream's bytes back into the cursor's record buffer as a new value.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "db/storage/OAKDatabaseData.h"
#include "db/storage/OAKMemoryPageManager.h"
#include "db/storage/OAKTableData.h"

class TOAKMemoryRecordManager : public TOAKBaseRecordManager {
public:
    // 10011 for a record size of 0 unless design is set.
    TOAKMemoryRecordManager(int32_t recordSize, int32_t growthStep, bool design = false);

    void Empty(int32_t sessionID) override;
    bool InsertRecord(int32_t sessionID, const uint8_t* record, TOAKRecordID& id) override;
    // False for a slot outside the used ones or a deleted slot.
    bool UpdateRecord(int32_t sessionID, const uint8_t* record, const TOAKRecordID& id) override;
    bool DeleteRecord(int32_t sessionID, const TOAKRecordID& id) override;
    void GetRecord(int32_t sessionID, TOAKNavigationRequest& navigation) override;
    int32_t CompareRecordIDs(const TOAKRecordID& a, const TOAKRecordID& b) const override;
    int64_t GetApproxRecNo(int32_t sessionID, const TOAKRecordID& id) override;

    // 1-based number of a live slot among the live ones; -1 beyond the array or for a deleted slot.
    int64_t SlotToRecNo(int32_t slot) const;
    // The slot of the 0-based n-th live record; -1 when there is none.
    int32_t RecNoToSlot(int64_t n) const;
    int32_t GetCapacity() const { return FCapacity; }
    int32_t GetFirstUsed() const { return FFirstUsed; }
    int32_t GetLastUsed() const { return FLastUsed; }
    bool IsDeleted(int32_t slot) const;

private:
    void Grow();

    int32_t FRecordSize;
    int32_t FGrowthStep;
    std::vector<uint8_t> FRecords;
    std::vector<uint8_t> FDeleted;
    int32_t FCapacity = 0;
    int32_t FFirstUsed = 0;
    int32_t FLastUsed = 0;
    bool FNoGaps = true;
};

class TOAKMemoryTableData : public TOAKTableData {
public:
    TOAKMemoryTableData(TOAKDatabaseData* databaseData, int32_t growthStep);
    ~TOAKMemoryTableData() override;

    void CreateRecordManager() override;
    void CreateIndexManager(TOAKIndexDefs& indexDefs) override;
    void CreateConstraintManager(TOAKConstraintDefs& constraintDefs) override;
    // 10025 without columns (unless the cursor is in design mode).
    void CreateTable(TOAKCursor* cursor, TOAKFieldDefs& fieldDefs, TOAKConstraintDefs& constraintDefs,
                     TOAKIndexDefs& indexDefs) override;
    void EmptyTable(TOAKCursor* cursor) override;
    void OpenTable(TOAKCursor* cursor) override;
    void AddIndex(TOAKCursor* cursor, const TOAKIndexDef& indexDef) override;
    void DeleteIndex(int32_t objectID, TOAKCursor* cursor) override;
    int64_t GetInternalRecordCount(int32_t sessionID) override;
    // The last used slot + 1: record ids reach that far once records were deleted.
    int64_t GetRecordPositionLimit(int32_t sessionID) override;
    int64_t RecordIDToInt64(const TOAKRecordID& id) const override;
    TOAKRecordID Int64ToRecordID(int64_t value) const override;
    void WriteBlobStream(TOAKCursor* cursor, int32_t fieldNo, TOAKStream* stream) override;
    TOAKStream* OpenRecordBlob(TOAKCursor* cursor, const uint8_t* record, int32_t fieldNo, uint8_t openMode) override;
    void FreeBlob(uint8_t* buffer, int32_t fieldNo) override;
    void GetBlobData(TOAKCursor* cursor, const uint8_t* buffer, int32_t fieldNo, std::vector<uint8_t>& data,
                     TOAKBlobDescriptor& descriptor) override;
    void SetBlobData(TOAKCursor* cursor, uint8_t* buffer, int32_t fieldNo, const uint8_t* data,
                     const TOAKBlobDescriptor& descriptor) override;
    int32_t GetBlobCount() const { return static_cast<int32_t>(FBlobs.size()); }
    bool InsertRecord(TOAKCursor* cursor) override;
    bool DeleteRecord(TOAKCursor* cursor, uint8_t* stored = nullptr) override;
    bool UpdateRecord(TOAKCursor* cursor, const uint8_t* stored = nullptr) override;
    void InternalSetRecNo(TOAKCursor* cursor, int64_t recNo) override;
    int64_t InternalGetRecNo(TOAKCursor* cursor) override;
    int64_t GetRecordCount(TOAKCursor* cursor) override;
    int64_t GetLastAutoincValue(int32_t fieldNo) override;

private:
    TOAKMemoryRecordManager* Records() const;
    // Frees the values an updated record no longer refers to.
    void FreeReplacedBlobs(const uint8_t* oldRecord, const uint8_t* newRecord);
    uint32_t BlobHandleOf(const uint8_t* buffer, int32_t fieldNo) const;
    // The definition of a BLOB column; code for any other column number.
    const TOAKFieldDef* BlobColumn(int32_t fieldNo, int32_t code) const;
    // Keeps a new value and puts its handle into the column (null bit cleared).
    uint32_t StoreBlob(std::vector<uint8_t>&& block, uint8_t* buffer, int32_t fieldNo);
    // Frees the column's value when no record was ever posted with it.
    void ReleaseUnposted(uint8_t* buffer, int32_t fieldNo);
    void MarkPosted(const uint8_t* record);

    // BLOB values by their 32-bit handle (kept in the first 4 bytes of the column): 12 header bytes, then data.
    std::unordered_map<uint32_t, std::vector<uint8_t>> FBlobs;
    uint32_t FNextBlobHandle = 1;
    // Values made for an edit and not yet part of a posted record: a later value for the same column replaces
    // them at once, since no stored record can refer to them.
    std::unordered_set<uint32_t> FUnposted;

    std::unique_ptr<TOAKMemoryPageManager> FMemoryPageManager;
    int32_t FGrowthStep;
};

class TOAKMemoryDatabaseData : public TOAKDatabaseData {
public:
    TOAKMemoryDatabaseData();

    // Every session of the memory database works as session 0.
    void ConnectSession(TOAKBaseSession* session) override;
    TOAKTableData* CreateTableData(TOAKCursor* cursor) override;
    int32_t GetNextObjectID() override;

private:
    int32_t FObjectCounter = 0;
};
