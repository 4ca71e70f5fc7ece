// The record store of a temporary table: records are appended and read back by their 0-based index; they are
// never updated or deleted one by one. The first records live in an engine memory block; once that block has
// reached a tenth of the engine memory available at creation (in records: the memory limit), further records go
// through a small append buffer to a temporary spill file, unless the table is memory-only.
//
// Spill file layout: record i (i >= memory limit) at offset (i - memory limit) x record size, back to back. The
// append buffer holds the last records not yet written; any read from the file writes it out first.
//
// Record id: the record index as a 48-bit little-endian integer in the 6 stored bytes of TOAKRecordID (low 32
// bits in PageNo, high 16 bits in RecordNo).
//
// Errors (EOAKException): 10124 "Invalid record size = 0", 10125 "Error writing to stream", 10126 "Invalid record
// count = %d. Limit is %d", 10127 "Error retreiving record" (any failed read), 10128 / 10129 "Cannot set stream
// position to %d. Position = %d, Size = %d", 10130 "Cannot read from stream. ...".
#pragma once

#include <cstdint>
#include <memory>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKRecordManager.h"
#include "platform/os/SysTypes.h"

class TOAKFileStream;

class TOAKTemporaryRecordManager : public TOAKBaseRecordManager {
public:
    TOAKTemporaryRecordManager(int32_t recordSize, bool memoryOnly, int32_t growthStep, int32_t bufferRecordCount);
    // availableMemory: the engine memory available now (the memory limit is a tenth of it).
    TOAKTemporaryRecordManager(int32_t recordSize, bool memoryOnly, int32_t growthStep, int32_t bufferRecordCount,
                               int64_t availableMemory);
    ~TOAKTemporaryRecordManager() override;

    void Empty(int32_t sessionID) override;
    // Appends a copy of recordSize bytes; false (nothing stored) when the record cannot be kept.
    bool InsertRecord(int32_t sessionID, const uint8_t* record, TOAKRecordID& id) override;
    // Temporary records are never changed one by one: both answer false.
    bool UpdateRecord(int32_t sessionID, const uint8_t* record, const TOAKRecordID& id) override;
    bool DeleteRecord(int32_t sessionID, const TOAKRecordID& id) override;
    // Navigation by record index from the request's position; a found record is read into its record buffer.
    void GetRecord(int32_t sessionID, TOAKNavigationRequest& request) override;
    // -1, 0, 1 by record index.
    int32_t CompareRecordIDs(const TOAKRecordID& a, const TOAKRecordID& b) const override;
    // Index + 1, or -1 for an index at or past the count.
    int64_t GetApproxRecNo(int32_t sessionID, const TOAKRecordID& id) override;

    // Copies record index into the buffer; 10127 when it cannot.
    void ReadRecord(int64_t index, void* record);
    // Takes back the record appended last (when what had to go with it failed).
    void RemoveLastRecord();

    int32_t GetRecordSize() const { return FRecordSize; }
    int32_t GetMemoryLimit() const { return FMemoryLimit; }
    bool GetMemoryOnly() const { return FMemoryOnly; }
    // The file the records past the memory limit go to; null while none has spilled.
    TOAKFileStream* GetSpillFile() const { return FSpill.get(); }

    static int64_t RecordIDToInt64(const TOAKRecordID& id);
    static TOAKRecordID Int64ToRecordID(int64_t index);

private:
    void FlushAppendBuffer();
    void ReadFromFile(int64_t index, void* record);

    int32_t FRecordSize;
    int32_t FBufferRecordCount;
    uint8_t* FAppendBuffer = nullptr;
    int32_t FBuffered = 0;
    uint8_t* FRecords = nullptr;
    int32_t FInMemoryCount = 0;
    int32_t FCapacity = 0;
    int32_t FMemoryLimit;
    int32_t FGrowthStep;
    bool FMemoryOnly;
    std::unique_ptr<TOAKFileStream> FSpill;
};
