// A cursor and a session whose operations do nothing: the bases of the tests' doubles, which
// override only what their tests exercise.
#pragma once

#include "db/storage/OAKBase.h"
#include "platform/rtl/Strings.h"

// Gives every listed cursor operation a harmless answer, so that a test double deriving from it
// overrides just the calls it cares about. Nothing is remembered between calls: opening,
// positioning and editing leave no trace, and the queries return constants. Locks and constraint
// checks succeed, while searches and index lookups find nothing. The constants do not model a
// consistent empty table, since GetRecord reports nrFound although the record count is 0; a double
// whose test loops over records must override GetRecord to end the loop.
class TOAKStubCursor : public TOAKCursor {
public:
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
    // The name and flag passed by reference are left untouched, so a caller sees whatever it put
    // in them.
    void GetIndexNameForFields(const TStrings&, const TStrings&, const TStrings&, AnsiString&, bool&) override {}
    bool IndexExistsForFields(const TStrings&, const TStrings&, const TStrings&) override { return false; }
    void CopyField(const uint8_t*, int32_t, uint8_t*, int32_t) override {}
    void InitRecord(uint8_t*, bool) override {}
    int64_t GetRecordCount() override { return 0; }
    uint8_t GetRecord(uint8_t) override { return nrFound; }
    void SetRecNo(int64_t) override {}
    int64_t GetRecNo() override { return 0; }
    void First() override {}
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
    // There is no stream to hand out, so a test that reads or writes BLOBs through this call must
    // override it.
    TOAKStream* OpenBlob(bool, bool, bool, uint8_t, int32_t) override { return nullptr; }
    void CloseBlob(int32_t) override {}
    void CloseBlobs(bool) override {}
    // Clears the output, so bytes from an earlier read cannot be taken for this record's value.
    void ReadRecordBlob(const uint8_t*, int32_t, AnsiString& bytes) override { bytes.clear(); }
    int64_t GetLastAutoincValue(int32_t) override { return 0; }
    void BeginBatchUpdate() override {}
    void ApplyBatchUpdate() override {}
    bool CheckConstraints(bool) override { return true; }
};

// A connected session that only keeps named objects.
class TOAKStubSession : public TOAKBaseSession {
public:
    // Stays true even after SetConnected(false), which is ignored.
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
