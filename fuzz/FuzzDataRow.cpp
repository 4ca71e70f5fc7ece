// Data rows (the row-buffer layout of report/model/VrData.h), as they arrive from data connections of other
// processes and from drivers. The first byte gives the column count (1-8), the next bytes one data type each, the
// rest is the row. Every reader of every column runs twice, once plain and once with a null text and display
// format; a damaged row is refused with EVeroException.
#include <vector>

#include "fuzz/FuzzContract.h"
#include "report/model/VrData.h"

namespace {

class TFuzzRowView : public TVeroBaseDataView {
public:
    TFuzzRowView(std::vector<TVeroDataFieldInfo> columns, const uint8_t* row, size_t size)
        : TVeroBaseDataView(nullptr), FColumns(std::move(columns)), FRow(row), FSize(size) {
        for (size_t i = 0; i < FColumns.size(); ++i) {
            auto* field = static_cast<TVeroDataField*>(VeroFieldClassOf(FColumns[i].DataType)->Create(this));
            field->SetFieldName(FColumns[i].FieldName);
            field->SetParent(this);
        }
    }
    void Activate() override {
        if (!Opened()) BindColumns(FColumns);
    }
    void FetchRow(int mode) override {
        SetEof(mode != kFetchFirst);
        if (mode == kFetchFirst)
            StoreRow(mode, FRow, FSize);
        else
            StoreNoRow(mode);
    }
    void GetFields(std::vector<TVeroDataFieldInfo>& list) override { list = FColumns; }
    void SetFilter(TStringList&) override {}
    void SetRemoteSort(TStringList&) override {}

private:
    std::vector<TVeroDataFieldInfo> FColumns;
    const uint8_t* FRow;
    size_t FSize;
};

void ReadAll(TVeroDataField* field) {
    (void)field->IsNull();
    (void)field->AsString();
    (void)field->AsBoolean();
    (void)field->AsInteger();
    (void)field->AsInt64();
    (void)field->AsFloat();
    (void)field->AsCurrency();
    (void)field->AsDateTime();
    (void)field->AsDate();
    (void)field->AsTime();
    (void)field->DataSize();
    (void)field->AsBlob();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t count = size_t(data[0] % 8) + 1;
    if (size < 1 + count) return 0;
    std::vector<TVeroDataFieldInfo> columns(count);
    for (size_t i = 0; i < count; ++i) {
        columns[i].FieldName = "C" + std::to_string(i);
        columns[i].DataType = static_cast<TVPDataType>(data[1 + i] % 13);
    }
    TFuzzRowView view(columns, data + 1 + count, size - 1 - count);
    view.First();
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < count; ++i) {
            TVeroDataField* field = view.FieldByName(columns[i].FieldName);
            FuzzCheck(field != nullptr, "datarow", "a column's field is not found");
            if (pass == 1) {
                field->SetNullText("12");
                if (field->InheritsFrom(TVeroFormattedField::StaticClass()))
                    static_cast<TVeroFormattedField*>(field)->SetDisplayFormat(
                        field->DataType() >= dtDate && field->DataType() <= dtDateTime ? "dd/mm/yyyy hh:nn"
                                                                                       : "#,##0.00");
            }
            FuzzStepReadable<EVeroException>("datarow: read a column", [&] { ReadAll(field); });
        }
    }
    return 0;
}
