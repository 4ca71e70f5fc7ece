// Test doubles of the cursor and the session for table-data tests: a cursor over one table of a memory
// database, with its own record buffer and record bitmap, and a session that only keeps named objects.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "db/storage/OAKBase.h"
#include "db/storage/tests/OAKStubCursor.h"
#include "db/storage/OAKMemoryEngine.h"
#include "db/storage/OAKRecordBitmap.h"
#include "platform/rtl/Strings.h"

class TTableTestSession : public TOAKBaseSession {
public:
    bool IsConnected() override { return true; }
    void SetConnected(bool) override {}
    uint8_t GetSettingsByte() override { return 0; }
    void SetSettingsByte(uint8_t) override {}
    void CreateDatabase() override {}
    void GetTableList(TStrings&) override {}
    bool TableExists(const AnsiString&) override { return false; }
    void StartTransaction() override {}
    void Commit(bool) override {}
    void Rollback() override {}
    void FlushBuffers() override {}
};

class TTableTestCursor : public TOAKStubCursor, public TOAKRecordBitmapOwner {
public:
    TTableTestCursor(TOAKBaseSession* session, const AnsiString& tableName)
    {
        FSession = session;
        FTableName = tableName;
    }
    ~TTableTestCursor() override { Detach(); }

    // Takes the table's definitions and makes the record buffer.
    void Attach(TOAKTableData* table)
    {
        FTable = table;
        FFieldDefs.Assign(table->GetFieldManager()->GetFieldDefs());
        FFieldDefs.CalculateOffsets();
        FVisibleFieldDefs.Assign(FFieldDefs);
        for (int32_t i = 0; i < FVisibleFieldDefs.Count(); ++i)
            FVisibleFieldDefs.GetItem(i)->SetRecordColumnNo(i);
        UpdateBufferSizes();
        FBuffer.assign(static_cast<size_t>(FRecordBufferSize), 0);
        FCurrentRecord = FBuffer.data();
        FBitmap = std::make_unique<TOAKRecordBitmap>(table);
        FBOF = true;
        table->OpenTable(this);
    }
    void Detach()
    {
        if (FTable != nullptr)
            FTable->CloseTable(this);
        FTable = nullptr;
    }
    // Chooses an index by name ("" for physical order) and how many of its columns a key search uses.
    void UseIndex(const AnsiString& name, int32_t keyColumns = 0)
    {
        FIndexDefs.Assign(FTable->GetIndexManager()->GetIndexDefs());
        SetIndexName(name);
        FIndexKeyFieldCount = keyColumns;
        ResetRecordBitmap();
    }
    void ResetRecordBitmap() override
    {
        if (FBitmap)
            FBitmap->Reset();
    }
    TOAKRecordBitmap* GetRecordBitmap() override { return FBitmap.get(); }
    uint8_t* Buffer() { return FBuffer.data(); }
    void ClearBuffer() { std::memset(FBuffer.data(), 0, FBuffer.size()); }
    void First() override
    {
        FBOF = true;
        FEOF = false;
    }


private:
    TOAKTableData* FTable = nullptr;
    std::vector<uint8_t> FBuffer;
    std::unique_ptr<TOAKRecordBitmap> FBitmap;
};
