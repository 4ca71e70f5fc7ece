// A dataset over an in-memory array of records, for the framework's tests. It implements the
// framework's protocol the way a database component does: its "cursor" is a position in the
// array, each record buffer carries the record's bookmark (its id) and a bookmark flag, and
// calculated fields live in an area after the record's data.
//
// Record buffer layout:
//   | offset                 | bytes          | content                                         |
//   |------------------------|----------------|-------------------------------------------------|
//   | 0                      | data size      | per data field: 1 byte "has value", DataSize    |
//   | data size              | CalcFieldsSize | per calculated field at its Offset: 1 byte flag |
//   |                        |                | and DataSize bytes                              |
//   | data + calc size       | 4              | bookmark: the record id                         |
//   | + 4                    | 1              | bookmark flag (TBookmarkFlag)                   |
// BLOB values of a buffer are kept beside it, keyed by the buffer.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"

class TMemDataSet : public TDataSet {
    KELBOR_CLASS(TMemDataSet, TDataSet)
public:
    explicit TMemDataSet(TComponent* AOwner);
    ~TMemDataSet() override;

    // The table's columns; define them while closed.
    void DefineField(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
    // Records kept by the table (across opening and closing).
    int StoredCount() const { return static_cast<int>(FRecords.size()); }

    void SetMasterSource(TDataSource* value);
    void SetMasterFields(const AnsiString& value) { FMasterLink.SetFieldNames(value); }
    // The detail's fields matched against MasterFields, by position.
    void SetDetailFields(const AnsiString& value) { FDetailFields = value; }
    TDataSource* GetDataSource() const override { return FMasterLink.GetDataSource(); }
    void SetReadOnly(bool value) { FReadOnly = value; }

    int GetRecordCount() const override;
    int GetRecNo() const override;
    void SetRecNo(int value) override;
    bool BookmarkValid(TBookmark bookmark) override;
    int CompareBookmarks(TBookmark bookmark1, TBookmark bookmark2) override;
    bool GetCanModify() const override { return !FReadOnly; }
    void SetFiltered(bool value) override;
    void SetFilterText(const AnsiString& value) override;
    void SetFilterOptions(TFilterOptions value) override;
    void SetOnFilterRecord(TFilterRecordEvent value) override;
    bool GetFieldData(TField* field, void* buffer) override;
    void SetFieldData(TField* field, const void* buffer) override;
    std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

    // Log of the protocol calls that change the table, for ordering checks.
    std::vector<AnsiString> Calls;

protected:
    TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer& buffer) override;
    int GetRecordSize() const override { return FDataSize; }
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override { FCursor = static_cast<int>(FRecords.size()); }
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const void* bookmark) override;
    void GetBookmarkData(TRecordBuffer buffer, void* data) override;
    void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
    void InternalOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    bool IsCursorOpen() const override { return FOpen; }
    void InternalEdit() override;
    TRecordBuffer GetActiveRecordBuffer() override;
    void FreeFieldBuffers() override;
    void InternalInsert() override { Calls.push_back("InternalInsert"); }
    void InternalPost() override;
    void InternalCancel() override { Calls.push_back("InternalCancel"); }
    void InternalDelete() override;
    void InternalAddRecord(TRecordBuffer buffer, bool append) override;
    bool FindRecord(bool restart, bool goForward) override;
    void ClearCalcFields(TRecordBuffer buffer) override;

private:
    struct TColumn {
        AnsiString Name;
        TFieldType Type;
        int Size;
        bool Required;
    };
    struct TRecord {
        int32_t Id;
        std::vector<char> Data;
        std::vector<std::optional<AnsiString>> Blobs;
    };
    struct TBufferInfo {
        std::unique_ptr<char[]> Memory;
        std::vector<std::optional<AnsiString>> Blobs;
    };
    class TBlobStream;

    int BookmarkOffset() const { return FDataSize + GetCalcFieldsSize(); }
    int32_t BufferId(TRecordBuffer buffer) const;
    int IndexOfId(int32_t id) const;
    bool Accept(TRecordBuffer buffer);
    bool MatchesFilterText(TRecordBuffer buffer);
    void LoadBuffer(int index, TRecordBuffer buffer);
    void StoreBuffer(TRecordBuffer buffer, TRecord& record);
    // Position among the records that pass the filters (1-based), 0 when it does not pass.
    int AcceptedPosition(int index);
    std::optional<AnsiString>& BlobSlot(TRecordBuffer buffer, TField* field);

    std::vector<TColumn> FColumns;
    std::vector<int> FOffsets;  // per column, in the data area
    int FDataSize = 0;
    std::vector<TRecord> FRecords;
    std::map<TRecordBuffer, TBufferInfo> FBuffers;
    int FCursor = -1;
    int32_t FNextId = 1;
    bool FOpen = false;
    bool FReadOnly = false;
    bool FSearching = false;
    TRecordBuffer FOldValues = nullptr;  // copy of the record being edited, in dsOldValue
    TMasterDataLink FMasterLink;
    AnsiString FDetailFields;
};
