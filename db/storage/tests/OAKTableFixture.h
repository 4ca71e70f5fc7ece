// Test doubles of the cursor and the session for table-data tests: a cursor over one table of a memory
// database, with its own record buffer and record bitmap, and a session that only keeps named objects.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "db/storage/OAKBase.h"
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

class TTableTestCursor : public TOAKCursor, public TOAKRecordBitmapOwner {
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

    void CreateTable(TOAKFieldDefs*, TOAKIndexDefs*, TOAKConstraintDefs*) override {}
    void DeleteTable() override {}
    void EmptyTable() override {}
    void RenameTable(const AnsiString&) override {}
    void ReadTableDefs() override {}
    void OpenTable(TOAKFieldDefs*, TOAKIndexDefs*, TOAKConstraintDefs*) override {}
    void CloseTable() override {}
    void LockTableData() override {}
    void UnlockTableData() override {}
    bool LockTable(uint8_t, int32_t, bool, int32_t) override { return true; }
    bool UnlockTable(uint8_t, bool) override { return true; }
    void AddIndex(TOAKIndexDef*) override {}
    void DeleteIndex(const AnsiString&) override {}
    void DeleteAllIndexes() override {}
    void GetIndexNameForFields(const TStrings&, const TStrings&, const TStrings&, AnsiString&, bool&) override {}
    bool IndexExistsForFields(const TStrings&, const TStrings&, const TStrings&) override { return false; }
    void CopyField(const uint8_t*, int32_t, uint8_t*, int32_t) override {}
    void InitRecord(uint8_t*, bool) override {}
    int64_t GetRecordCount() override { return 0; }
    uint8_t GetRecord(uint8_t) override { return nrFound; }
    void SetRecNo(int64_t) override {}
    int64_t GetRecNo() override { return 0; }
    void Last() override {}
    void InsertRecord() override {}
    void EditRecord() override {}
    void CancelRecord(bool) override {}
    void PostRecord(bool) override {}
    void DeleteRecord() override {}
    void SetIndex(const TStrings&, const TStrings&, const TStrings&) override {}
    void SetFilter(const AnsiString&, bool, bool) override {}
    void CancelFilter() override {}
    bool Locate(const AnsiString&, const Variant&, bool, bool) override { return false; }
    bool FindKey(uint8_t) override { return false; }
    bool LocateByField(const AnsiString&, TOAKExprOperator, const TOAKVariant&) override { return false; }
    TOAKStream* OpenBlob(bool, bool, bool, uint8_t, int32_t) override { return nullptr; }
    void CloseBlob(int32_t) override {}
    void CloseBlobs(bool) override {}
    int64_t GetLastAutoincValue(int32_t) override { return 0; }
    void BeginBatchUpdate() override {}
    void ApplyBatchUpdate() override {}
    void CancelBatchUpdate() override {}
    bool CheckConstraints(bool) override { return true; }

private:
    TOAKTableData* FTable = nullptr;
    std::vector<uint8_t> FBuffer;
    std::unique_ptr<TOAKRecordBitmap> FBitmap;
};
