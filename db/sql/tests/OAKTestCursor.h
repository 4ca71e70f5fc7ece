// A test double of the storage engine's cursor: a table of columns and rows kept in memory. Rows
// are record buffers laid out as the engine's; MEMO columns keep their text beside the rows.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/OAKBase.h"
#include "testing/db/OAKStubs.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKStreams.h"
#include "db/storage/OAKVariant.h"
#include "platform/rtl/Variant.h"

class TOAKTestCursor : public TOAKStubCursor {
public:
    struct TColumn {
        const char* name;
        uint8_t advancedType;
        int32_t size;
    };

    explicit TOAKTestCursor(std::initializer_list<TColumn> columns) {
        for (const TColumn& column : columns) {
            TOAKFieldDef* field = FFieldDefs.Add();
            field->SetName(column.name);
            field->SetFieldType(column.advancedType, column.size);
        }
        UpdateBufferSizes();
        FVisibleFieldDefs.Assign(FFieldDefs);
        for (int32_t i = 0; i < FVisibleFieldDefs.Count(); ++i) FVisibleFieldDefs.GetItem(i)->SetRecordColumnNo(i);
    }

    ~TOAKTestCursor() override {
        for (uint8_t*& row : FRows) FreeRecordBuffer(row);
    }

    // Appends a row; each value is set through the engine's variant exchange ("NULL" leaves it null).
    void AddRow(std::initializer_list<Variant> values) {
        uint8_t* row = AllocRecordBuffer();
        std::memset(row, 0xFF, static_cast<size_t>(FFieldDefs.GetNullFlagsSize()));
        int32_t column = 0;
        for (const Variant& value : values) {
            const uint8_t base = FFieldDefs.GetItem(column)->GetBaseType();
            if (base == bftMemo || base == bftWideMemo) {
                if (!value.IsNull()) {
                    FMemos[{static_cast<int32_t>(FRows.size()), column}] = value.AsString();
                    row[column / 8] = static_cast<uint8_t>(row[column / 8] & ~(1u << (column % 8)));
                }
            } else {
                TOAKVariant v(base);
                v.SetAsVariant(value);
                SetFieldValue(v, column, row, true);
            }
            ++column;
        }
        FRows.push_back(row);
    }

    // Makes the row the current record (the one expressions read).
    void MoveTo(int32_t row) {
        FCurrent = row;
        FCurrentRecord = FRows[static_cast<size_t>(row)];
    }
    int32_t RowCount() const { return static_cast<int32_t>(FRows.size()); }
    uint8_t* Row(int32_t row) const { return FRows[static_cast<size_t>(row)]; }
    TOAKIndexDefs& IndexDefs() { return FIndexDefs; }

    int64_t GetRecordCount() override { return RowCount(); }
    int64_t GetRecNo() override { return FCurrent; }
    void ReadRecordBlob(const uint8_t* record, int32_t recordColumn, AnsiString& bytes) override {
        bytes.clear();
        const auto row = std::find(FRows.begin(), FRows.end(), record);
        const auto it = FMemos.find({static_cast<int32_t>(row - FRows.begin()), recordColumn});
        if (it != FMemos.end()) bytes = it->second;
        ++FBlobReads;
    }

    int32_t FBlobReads = 0;

private:
    std::vector<uint8_t*> FRows;
    std::map<std::pair<int32_t, int32_t>, std::string> FMemos;
    int32_t FCurrent = -1;
};
