// A cursor over one table of a database for table-data tests and benchmarks, with its own record
// buffer, key buffer and record bitmap, and helpers that declare columns and indexes.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/OAKBase.h"
#include "testing/db/OAKStubs.h"
#include "db/storage/OAKMemoryEngine.h"
#include "db/storage/OAKRecordBitmap.h"
#include "platform/rtl/Strings.h"

// Appends a column of the given type.
inline TOAKFieldDef* AddField(TOAKFieldDefs& fields, const std::string& name, uint8_t type, int32_t size = 0) {
    TOAKFieldDef* field = fields.Add();
    field->SetName(name);
    field->SetFieldType(type, size);
    return field;
}

// Appends an ascending, case-sensitive index over the columns.
inline void AddIndex(TOAKIndexDefs& indexes, const char* name, const std::vector<const char*>& columns, bool unique,
                     bool primary = false) {
    TOAKIndexDef* index = indexes.Add();
    index->SetName(name);
    TStringList names, empty;
    for (const char* column : columns) {
        names.Add(column);
        empty.Add("");
    }
    index->SetColumns(names, empty, empty);
    index->SetUnique(unique);
    index->SetPrimary(primary);
}

class TTableTestCursor : public TOAKStubCursor, public TOAKRecordBitmapOwner {
public:
    TTableTestCursor(TOAKBaseSession* session, const AnsiString& tableName) {
        FSession = session;
        FTableName = tableName;
    }
    ~TTableTestCursor() override { Detach(); }

    // Takes the table's definitions and makes the record buffer, then opens the table.
    void Attach(TOAKTableData* table) {
        TakeDefinitions(table);
        table->OpenTable(this);
    }
    // Opens the table first, as a disk table has its definitions only once open; exclusive asks for it alone.
    void Open(TOAKTableData* table, bool exclusive = false) {
        FExclusive = exclusive;
        table->OpenTable(this);
        TakeDefinitions(table);
        FEOF = false;
    }
    void Detach() {
        if (FTable != nullptr) FTable->CloseTable(this);
        FTable = nullptr;
    }
    void Close() { Detach(); }
    // Chooses an index by name ("" for physical order) and how many of its columns a key search uses.
    void UseIndex(const AnsiString& name, int32_t keyColumns = 0) {
        FIndexDefs.Assign(FTable->GetIndexManager()->GetIndexDefs());
        SetIndexName(name);
        FIndexKeyFieldCount = keyColumns;
        ResetRecordBitmap();
    }
    void ResetRecordBitmap() override {
        if (FBitmap) FBitmap->Reset();
    }
    TOAKRecordBitmap* GetRecordBitmap() override { return FBitmap.get(); }
    uint8_t* Buffer() { return FBuffer.data(); }
    void ClearBuffer() { std::memset(FBuffer.data(), 0, FBuffer.size()); }
    void First() override {
        FBOF = true;
        FEOF = false;
    }

private:
    void TakeDefinitions(TOAKTableData* table) {
        FTable = table;
        FFieldDefs.Assign(table->GetFieldManager()->GetFieldDefs());
        FFieldDefs.CalculateOffsets();
        FVisibleFieldDefs.Assign(FFieldDefs);
        for (int32_t i = 0; i < FVisibleFieldDefs.Count(); ++i) FVisibleFieldDefs.GetItem(i)->SetRecordColumnNo(i);
        UpdateBufferSizes();
        FBuffer.assign(static_cast<size_t>(FRecordBufferSize), 0);
        FKey.assign(static_cast<size_t>(FRecordBufferSize), 0);
        FCurrentRecord = FBuffer.data();
        FKeyBuffer = FKey.data();
        FBitmap = std::make_unique<TOAKRecordBitmap>(table);
        FBOF = true;
    }

    TOAKTableData* FTable = nullptr;
    std::vector<uint8_t> FBuffer, FKey;
    std::unique_ptr<TOAKRecordBitmap> FBitmap;
};
