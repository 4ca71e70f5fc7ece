// A cursor over rows kept in a vector, with a dataset and a database binding around it: lets the dataset
// component's tests drive buffers, navigation, editing and result codes without a storage engine. Row ids are
// handed out once (page number = id), rows keep their insertion order, and the next edit, post, cancel or delete
// can be made to leave a chosen result code.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/components/OAKDataSet.h"
#include "testing/db/OAKStubs.h"

class TOAKVectorCursor : public TOAKStubCursor {
public:
    // Columns as (name, advanced type, size).
    struct TColumn {
        const char* Name;
        uint8_t Type;
        int32_t Size;
    };
    explicit TOAKVectorCursor(const std::vector<TColumn>& columns);

    void ReadTableDefs() override;
    void InitRecord(uint8_t* buffer, bool applyDefaults) override;
    int64_t GetRecordCount() override { return static_cast<int64_t>(FRows.size()); }
    uint8_t GetRecord(uint8_t mode) override;
    void SetRecNo(int64_t recNo) override;
    int64_t GetRecNo() override;
    void First() override {
        FBOF = true;
        FEOF = false;
    }
    void Last() override {
        FBOF = false;
        FEOF = true;
    }
    void EditRecord() override {
        TakeResult();
        ++EditCalls;
    }
    void CancelRecord(bool) override {
        TakeResult();
        ++CancelCalls;
    }
    void PostRecord(bool inserting) override;
    void DeleteRecord() override;
    bool Locate(const AnsiString& keyFields, const Variant& keyValues, bool caseInsensitive, bool partialKey) override;

    // The result code the next record operation leaves (then 0 again).
    int32_t NextResult = crOK;
    int EditCalls = 0;
    int CancelCalls = 0;

private:
    struct TRow {
        int32_t ID;
        std::vector<uint8_t> Data;
    };
    void TakeResult();
    int FindRow(int32_t id) const;
    uint8_t ReadRow(int index);

    std::vector<TRow> FRows;
    int32_t FNextID = 1;
};

// A database component stand-in that hands out no session.
class TOAKFakeDatabase : public TOAKDataSetDatabase {
public:
    TOAKBaseSession* GetHandle() const override { return nullptr; }
    bool GetReadOnly() const override { return false; }
    bool GetDisableTempFiles() const override { return false; }
    void AddDataSet(TOAKDataSet*) override { ++DataSets; }
    void RemoveDataSet(TOAKDataSet*) override { --DataSets; }
    bool TableExists(const AnsiString&) override { return true; }
    void StartTransaction() override {}
    void Commit(bool) override {}
    void Rollback() override {}
    int DataSets = 0;
};

// A dataset whose handle is a vector cursor made by the test; it takes the cursor over at each open.
class TOAKVectorDataSet : public TOAKDataSet {
public:
    explicit TOAKVectorDataSet(std::vector<TOAKVectorCursor::TColumn> columns);
    ~TOAKVectorDataSet() override;
    TOAKVectorCursor* Vector() const { return static_cast<TOAKVectorCursor*>(GetCursor()); }
    // Rows survive a close: the next open gets a cursor over the same rows.
    void AddRecordBuffer(bool append) { InternalAddRecord(ActiveBuffer(), append); }

protected:
    TOAKCursor* CreateHandle() override;
    void DestroyHandle() override;

private:
    std::vector<TOAKVectorCursor::TColumn> FColumns;
    std::unique_ptr<TOAKVectorCursor> FParked;
};

// Installs a binding that answers one fake database for every name, for the life of the object; the binding
// in place before comes back afterwards.
class TOAKFakeBinding {
public:
    TOAKFakeBinding();
    ~TOAKFakeBinding();
    TOAKFakeDatabase Database;

private:
    TOAKDatabaseBinding FPrevious;
};
