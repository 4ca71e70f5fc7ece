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
#include "platform/rtl/SysTypes.h"

class TOAKFileStream;
struct TOAKNavigationRequest;

class TOAKTemporaryRecordManager {
public:
    TOAKTemporaryRecordManager(int32_t recordSize, bool memoryOnly, int32_t growthStep, int32_t bufferRecordCount);
    // availableMemory: the engine memory available now (the memory limit is a tenth of it).
    TOAKTemporaryRecordManager(int32_t recordSize, bool memoryOnly, int32_t growthStep, int32_t bufferRecordCount,
                               int64_t availableMemory);
    ~TOAKTemporaryRecordManager();
    TOAKTemporaryRecordManager(const TOAKTemporaryRecordManager&) = delete;
    TOAKTemporaryRecordManager& operator=(const TOAKTemporaryRecordManager&) = delete;

    // Appends a copy of recordSize bytes; false (nothing stored) when the record cannot be kept.
    bool InsertRecord(const void* record, TOAKRecordID& id);
    // Temporary records are never changed one by one: both answer false.
    bool UpdateRecord(const void* record, const TOAKRecordID& id);
    bool DeleteRecord(const TOAKRecordID& id);
    // Copies record index into the buffer; 10127 when it cannot.
    void ReadRecord(int64_t index, void* record);
    // Navigation by record index from the request's position; a found record is read into its record buffer.
    void GetRecord(TOAKNavigationRequest& request);
    void Empty();

    int64_t GetRecordCount() const { return FRecordCount; }
    int32_t GetRecordSize() const { return FRecordSize; }
    int32_t GetMemoryLimit() const { return FMemoryLimit; }
    bool GetMemoryOnly() const { return FMemoryOnly; }
    // Empty while no record has spilled.
    AnsiString GetSpillFileName() const;

    // -1, 0, 1 by record index.
    static int32_t CompareRecordIDs(const TOAKRecordID& a, const TOAKRecordID& b);
    // Index + 1, or -1 for an index at or past the count.
    int64_t GetApproxRecNo(const TOAKRecordID& id) const;

    static int64_t RecordIDToInt64(const TOAKRecordID& id);
    static TOAKRecordID Int64ToRecordID(int64_t index);

private:
    void FlushAppendBuffer();
    void ReadFromFile(int64_t index, void* record);

    int64_t FRecordCount = 0;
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
