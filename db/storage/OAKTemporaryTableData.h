// A table of the "TEMP" database: records are appended and then read, never updated or deleted one by one. The
// table owns its stores: records in a TOAKTemporaryRecordManager, index pages in a TOAKTemporaryPageManager, and
// every BLOB value in one BLOB stream. Past a tenth of the engine memory available when they are made, the record
// and page stores continue in temporary files, and the BLOB stream moves to one past 1,048,576 bytes; a
// memory-only table (the creating cursor's no-temporary-files flag) never makes a file. Freeing the table removes
// its files.
//
// Record id: the 0-based record index (see OAKTemporaryRecords.h). A BLOB, MEMO or WIDEMEMO column holds the i64
// position of its value's entry in the BLOB stream in the first 8 bytes of its buffer slot (entry layout in
// OAKTemporaryBlobs.h); a replaced value stays in the stream until the table is emptied or freed.
//
// Locking: the record, BLOB and record-number operations and AddIndex/DeleteIndex run under the table lock (the
// database data's lock).
//
// Errors (EOAKException): 10132 "Error creating table - no fields were specified"; "Nil pointer occured" for a
// missing manager, buffer or BLOB stream (10133 count, 10134 / 10135 insert, 10136 / 10137 record numbers, 10139
// GetBlobData, 10140 OpenBlob, 10144 WriteBlobStream, 10506 SetBlobData); 10138 "Invalid field number - FieldNo = %d, FieldCount =
// %d" (a column that is not a BLOB column); 10422 / 10145 (WriteBlobStream) and 10507 / 10508 (SetBlobData) when
// appending to the BLOB stream fails; the reading errors of OAKTemporaryBlobs.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/OAKTableData.h"

class TOAKStream;
class TOAKTemporaryPageManager;
class TOAKTemporaryRecordManager;

class TOAKTemporaryTableData : public TOAKTableData {
public:
    // availableMemory: the engine memory the table's stores take as available when they are made; -1 asks the
    // engine's memory manager each time.
    TOAKTemporaryTableData(TOAKDatabaseData* databaseData, int32_t growthStep = 1000, int32_t bufferRecordCount = 10,
                           int64_t availableMemory = -1);
    // Frees the stores, which removes their temporary files. As with memory tables, whoever deletes the table frees
    // the table data once DeleteTable has passed; it then leaves the database's table list.
    ~TOAKTemporaryTableData() override;

    void CreateRecordManager() override;
    void CreateIndexManager(TOAKIndexDefs& indexDefs) override;
    // Makes the stores anew, the memory-only flag taken from the cursor's no-temporary-files flag.
    void CreateTable(TOAKCursor* cursor, TOAKFieldDefs& fieldDefs, TOAKConstraintDefs& constraintDefs,
                     TOAKIndexDefs& indexDefs) override;
    void EmptyTable(TOAKCursor* cursor) override;
    void OpenTable(TOAKCursor* cursor) override;
    void AddIndex(TOAKCursor* cursor, const TOAKIndexDef& indexDef) override;
    void DeleteIndex(int32_t objectID, TOAKCursor* cursor) override;
    int64_t GetInternalRecordCount(int32_t sessionID) override;
    int64_t RecordIDToInt64(const TOAKRecordID& id) const override;
    TOAKRecordID Int64ToRecordID(int64_t value) const override;

    // Appends the value of a modified local BLOB stream (OAKLocalBLOBStream.h) and points the cursor's record
    // buffer at it; an empty value makes the column null.
    void WriteBlobStream(TOAKCursor* cursor, int32_t fieldNo, TOAKStream* stream) override;
    // A local BLOB stream over a copy of the column's value in the cursor's record buffer (a new empty value for
    // open mode 0 or a null column), owned by the caller.
    TOAKStream* OpenRecordBlob(TOAKCursor* cursor, const uint8_t* record, int32_t fieldNo, uint8_t openMode) override;
    void GetBlobData(TOAKCursor* cursor, const uint8_t* buffer, int32_t fieldNo, std::vector<uint8_t>& data,
                     TOAKBlobDescriptor& descriptor) override;
    void SetBlobData(TOAKCursor* cursor, uint8_t* buffer, int32_t fieldNo, const uint8_t* data,
                     const TOAKBlobDescriptor& descriptor) override;

    // Appends the cursor's record buffer; false (and nothing stored) when the record or its index keys cannot be
    // kept.
    bool InsertRecord(TOAKCursor* cursor) override;
    // Temporary records are never changed one by one: both answer false.
    bool DeleteRecord(TOAKCursor* cursor, uint8_t* stored = nullptr) override;
    bool UpdateRecord(TOAKCursor* cursor, const uint8_t* stored = nullptr) override;
    void InternalSetRecNo(TOAKCursor* cursor, int64_t recNo) override;
    int64_t InternalGetRecNo(TOAKCursor* cursor) override;
    int64_t GetRecordCount(TOAKCursor* cursor) override;

    bool GetMemoryOnly() const { return FMemoryOnly; }
    TOAKTemporaryRecordManager* GetTemporaryRecordManager() const;
    TOAKTemporaryPageManager* GetTemporaryPageManager() const { return FTemporaryPageManager.get(); }
    // Nil while the table has no BLOB column.
    TOAKStream* GetBlobStream() const { return FBlobStream.get(); }

private:
    // The memory the stores take as available now.
    int64_t AvailableMemory() const;
    // A new empty BLOB stream when the table has BLOB columns, else none.
    void ResetBlobStream();
    // The column's definition; 10138 unless it is a BLOB column.
    const TOAKFieldDef* BlobColumn(int32_t fieldNo) const;
    // Frees the managers that refer to the page manager, then the page manager.
    void FreeStores();

    std::unique_ptr<TOAKTemporaryPageManager> FTemporaryPageManager;
    std::unique_ptr<TOAKStream> FBlobStream;
    int32_t FGrowthStep;
    int32_t FBufferRecordCount;
    int64_t FAvailableMemory;
    bool FMemoryOnly = false;
};
