// The field manager of a table: owns the column definitions, lays out record buffers, converts between the
// memory and stored layouts, fills defaults and autoincrement values and keeps the autoincrement counters.
//
// Record buffer (memory layout):
//
// | bytes   | content                                                                    |
// |---------|----------------------------------------------------------------------------|
// | 0..N-1  | null flags, N = ceil(columns / 8); bit i = bit (i mod 8) of byte (i div 8) |
// | N..     | the columns in definition order at their buffer offsets, no gaps           |
//
// The stored layout is the same with each BLOB, MEMO and WIDEMEMO column cut to its first 6 bytes.
//
// Stored autoincrement counters (part of the table's metadata), little-endian:
//
// | bytes     | content                        |
// |-----------|--------------------------------|
// | 4         | i32 count                      |
// | 8 * count | i64 last value of each column  |
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/OAKDefinitions.h"

class TOAKTableData;
class TOAKBaseSession;
class TStream;

// Whether the column's null flag is set in the record buffer.
inline bool IsNullBit(const uint8_t* buffer, int32_t fieldNo) {
    return (buffer[fieldNo / 8] >> (fieldNo % 8) & 1) != 0;
}
// Reads a column into dest with the caller-side translations (SHORTINT as 16 bits, CARDINAL as 64, SINGLE and
// EXTENDED as double); false when the column is null. Without dest only the null test is made.
bool GetFieldData(int32_t fieldNo, const TOAKFieldDefs& fieldDefs, void* dest, const uint8_t* recordBuffer);
// Writes a column from the caller's value; a missing or empty (string, GUID) value sets the null bit.
void SetFieldData(int32_t fieldNo, const TOAKFieldDefs& fieldDefs, const void* value, uint8_t* recordBuffer);
bool BuffersEqual(const uint8_t* a, const uint8_t* b, int32_t n);

class TOAKBaseFieldManager {
public:
    explicit TOAKBaseFieldManager(TOAKTableData* tableData);
    virtual ~TOAKBaseFieldManager() = default;
    TOAKBaseFieldManager(const TOAKBaseFieldManager&) = delete;
    TOAKBaseFieldManager& operator=(const TOAKBaseFieldManager&) = delete;

    virtual int64_t GetNextAutoincValue(int32_t fieldNo);
    virtual void ApplyDefaultValues(TOAKBaseSession* session, uint8_t* buffer);
    virtual void ApplyAutoincValues(TOAKBaseSession* session, uint8_t* buffer);
    virtual int64_t GetNextSequenceValue(TOAKBaseSession* session, int32_t fieldNo);
    virtual int64_t GetLastSequenceValue(TOAKBaseSession* session, int32_t fieldNo);

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;
    // 10130 when the stored counters do not fit the buffer.
    void LoadAutoincValues(const uint8_t* buffer, int32_t bufferSize, int32_t& position);
    // Writes the counters at position (the buffer grown to hold them, a longer one kept as long) and moves past them.
    void SaveAutoincValues(std::vector<uint8_t>& buffer, int32_t& position) const;
    void InitAutoincValues();
    void MemoryToStoredRecord(const uint8_t* memoryBuffer, uint8_t* storedBuffer) const;
    void StoredToMemoryRecord(const uint8_t* storedBuffer, uint8_t* memoryBuffer) const;
    // Whether the stored form of a record is the first stored-size bytes of its record buffer (no column is cut
    // on storing and the columns lie end to end in both), so that either converts to the other by a plain copy.
    bool StoredFormIsBufferPrefix() const;
    bool CompareRecordBuffers(const uint8_t* a, const uint8_t* b) const;
    bool HasBlobFields() const;
    void UpdateLastAutoincValue(TOAKBaseSession* session, int32_t fieldNo, int64_t value);

    TOAKFieldDefs& GetFieldDefs() { return FFieldDefs; }
    const TOAKFieldDefs& GetFieldDefs() const { return FFieldDefs; }
    TOAKTableData* GetTableData() const { return FTableData; }
    int64_t GetLastAutoincValue(int32_t fieldNo) const;
    // The last autoincrement value of every column (0 for the others), and their setting back.
    const std::vector<int64_t>& GetLastAutoincValues() const { return FLastAutoincValues; }
    void SetLastAutoincValues(const std::vector<int64_t>& values);
    // Renewed whenever the last autoincrement values may have changed: what was made from them under one stamp
    // still holds while the stamp stays.
    uint64_t GetAutoincStamp() const { return FAutoincStamp; }
    // Renewed whenever the column layout is read anew, assigned or a column is renamed.
    uint64_t GetDefinitionsStamp() const { return FDefinitionsStamp; }
    void RenewDefinitionsStamp();

private:
    TOAKFieldDefs FFieldDefs;
    TOAKTableData* FTableData;
    uint64_t FDefinitionsStamp;
    // HasBlobFields' answer for the layout of stamp FBlobFieldsStamp (0: none yet).
    mutable uint64_t FBlobFieldsStamp = 0;
    mutable bool FHasBlobFields = false;
    std::vector<int64_t> FLastAutoincValues;
    uint64_t FAutoincStamp;
};

// Advanced types 12-19 are autoincrement columns.
bool IsAutoincType(uint8_t advancedType);
