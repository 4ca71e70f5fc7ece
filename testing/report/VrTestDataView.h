// A data view for tests that serves rows in the row-buffer layout from named in-memory tables, so
// that views, fields and data-bound components run without a data connection. Tables are
// process-wide by name, so a view read back from a project stream finds its table again.
#pragma once

#include <initializer_list>
#include <optional>
#include <vector>

#include "report/model/VrData.h"

// One cell: its value written as text in the column type's terms (numbers as "12" or "1.5", booleans
// "1"/"0", currencies in units, dates as days, blobs as raw bytes); nullopt for null. `Text` is the
// row's display text for it ("" for none).
struct TVrTestCell {
    std::optional<AnsiString> Value;
    AnsiString Text;
    TVrTestCell(const char* value) : Value(AnsiString(value)) {}  // NOLINT: cells read as literals
    TVrTestCell(std::optional<AnsiString> value = std::nullopt, AnsiString text = AnsiString())
        : Value(std::move(value)), Text(std::move(text)) {}
};

// Columns of those names and types.
std::vector<TVeroDataFieldInfo> VrTestColumns(std::initializer_list<std::pair<const char*, TVPDataType>> columns);

// Encodes one row for `columns` in the row-buffer layout.
std::vector<uint8_t> VrTestRow(const std::vector<TVeroDataFieldInfo>& columns, const std::vector<TVrTestCell>& cells);

struct TVrTestTable {
    std::vector<TVeroDataFieldInfo> Columns;
    std::vector<std::vector<TVrTestCell>> Rows;
    // Rows served as given instead of Rows when not empty (damaged rows).
    std::vector<std::vector<uint8_t>> RawRows;
    // What the views asked: "filter a = 1 (TVeroIntegerField)", "sort a b".
    std::vector<AnsiString> Log;
    int Fetches = 0;
};

// The table of that name (created empty on first use).
TVrTestTable& VrTestTable(const AnsiString& name);
void VrClearTestTables();

class TVrTestDataView : public TVeroBaseDataView {
    KELBOR_CLASS(TVrTestDataView, TVeroBaseDataView)
public:
    using TVeroBaseDataView::TVeroBaseDataView;
    // Published: Source (the table's name).
    static void DeclareProperties(TPropTableBuilder& table);

    void Activate() override;
    void FetchRow(int mode) override;
    void GetFields(std::vector<TVeroDataFieldInfo>& list) override;
    // Keeps the rows whose cell value equals each "=" triple's value.
    void SetFilter(TStringList& list) override;
    void SetRemoteSort(TStringList& list) override;

    const AnsiString& GetSource() const { return FSource; }
    void SetSource(const AnsiString& value) { FSource = value; }
    // Creates one field per column of the table, named as a view names them.
    void CreateFields();

private:
    std::vector<std::vector<uint8_t>> Rows();

    AnsiString FSource;
    std::vector<std::pair<int, AnsiString>> FFilter;
    size_t FPosition = 0;
};

// Registers TVrTestDataView with the class registry (idempotent).
void RegisterVrTestDataView();
