/*
 * Serves in-memory tables as encoded rows to the data view machinery. A test fills a table by
 * name; the view looks it up through its Source on each call, encodes the rows that pass the
 * filter and hands one to the base class per fetch. Filter and sort requests and the number of
 * fetches are written back into the same table, where the test can check them. Clearing the tables
 * makes references obtained earlier invalid.
 */
#include "testing/report/VrTestDataView.h"

#include <cstring>
#include <map>

#include "platform/os/Collation.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {
std::map<AnsiString, TVrTestTable>& Tables() {
    // A map keeps references to its entries valid while further tables are added, so a test may
    // hold on to one table and create others.
    static std::map<AnsiString, TVrTestTable> tables;
    return tables;
}

template <class T>
void Put(std::vector<uint8_t>& out, T value) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// The text is framed by an int32 1 and its length in front and an int32 0 behind. "ab" takes 4 + 4
// + 2 + 4 = 14 bytes, and an empty text still takes 12.
void PutChunks(std::vector<uint8_t>& out, const AnsiString& text) {
    Put<int32_t>(out, 1);
    Put<int32_t>(out, static_cast<int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    Put<int32_t>(out, 0);
}

void PutValue(std::vector<uint8_t>& out, TVPDataType type, const AnsiString& value) {
    switch (type) {
        case dtString: PutChunks(out, value); break;
        case dtInteger: Put<int32_t>(out, StrToInt(value)); break;
        case dtBoolean: out.push_back(value == "1" || SameText(value, "True") ? 1 : 0); break;
        case dtFloat: {
            uint8_t bytes[ExtendedSize];
            LongDoubleToExtended(StrToFloat(value), bytes);
            out.insert(out.end(), bytes, bytes + ExtendedSize);
            break;
        }
        case dtCurrency:
        case dtBCD: Put<int64_t>(out, StrToCurr(value).Scaled()); break;
        case dtDate:
        case dtTime:
        case dtDateTime: Put<double>(out, static_cast<double>(StrToFloat(value))); break;
        case dtInt64: Put<int64_t>(out, StrToInt64(value)); break;
        default:
            // The remaining types are stored as a plain length and the raw bytes, without the
            // framing that strings get.
            Put<int32_t>(out, static_cast<int32_t>(value.size()));
            out.insert(out.end(), value.begin(), value.end());
            break;
    }
}

int32_t Offset(const std::vector<uint8_t>& out) { return static_cast<int32_t>(out.size()); }

void SetInt32(std::vector<uint8_t>& out, size_t at, int32_t value) { std::memcpy(out.data() + at, &value, 4); }
}  // namespace

std::vector<TVeroDataFieldInfo> VrTestColumns(std::initializer_list<std::pair<const char*, TVPDataType>> columns) {
    std::vector<TVeroDataFieldInfo> list;
    for (const auto& [name, type] : columns) {
        TVeroDataFieldInfo info;
        info.FieldName = name;
        info.DataType = type;
        list.push_back(info);
    }
    return list;
}

std::vector<uint8_t> VrTestRow(const std::vector<TVeroDataFieldInfo>& columns, const std::vector<TVrTestCell>& cells) {
    // Each column has an eight-byte slot: the offset of its value, then that of its display text,
    // both from the start of the row. Text offsets stay 0 when there is no text, which no real
    // offset can be since the slots come first. Two integer columns fill 16 bytes of slots, so
    // their values lie at 16 and 20.
    std::vector<uint8_t> out(columns.size() * 8, 0);
    for (size_t i = 0; i < columns.size(); ++i) {
        // A row with fewer cells than columns is filled up with nulls.
        const TVrTestCell cell = i < cells.size() ? cells[i] : TVrTestCell();
        if (cell.Value) {
            // The offset is the current end of the buffer, so it must be noted before the value is
            // appended.
            SetInt32(out, i * 8, Offset(out));
            PutValue(out, columns[i].DataType, *cell.Value);
        } else {
            SetInt32(out, i * 8, -1);
        }
        if (!cell.Text.empty()) {
            SetInt32(out, i * 8 + 4, Offset(out));
            PutChunks(out, cell.Text);
        }
    }
    return out;
}

// Names are folded to upper case, so "Orders" and "ORDERS" reach the same table.
TVrTestTable& VrTestTable(const AnsiString& name) { return Tables()[AnsiUpperCase(name)]; }

void VrClearTestTables() { Tables().clear(); }

void TVrTestDataView::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVrTestDataView> d(table);
    d.String("Source", &TVrTestDataView::GetSource, &TVrTestDataView::SetSource);
}

void TVrTestDataView::CreateFields() {
    for (const TVeroDataFieldInfo& column : VrTestTable(FSource).Columns) {
        auto* field = static_cast<TVeroDataField*>(VeroFieldClassOf(column.DataType)->Create(this));
        field->SetFieldName(column.FieldName);
        field->SetName(VeroAutoFieldName(GetName(), column.FieldName));
        field->SetParent(this);
    }
}

void TVrTestDataView::Activate() {
    if (Opened()) return;
    // Columns, filter and position are set before the inherited activation, so whatever it
    // triggers finds them ready. An already open view returns above and keeps its filter and
    // position.
    BindColumns(VrTestTable(FSource).Columns);
    FFilter.clear();
    FPosition = 0;
    TVeroBaseDataView::Activate();
}

std::vector<std::vector<uint8_t>> TVrTestDataView::Rows() {
    TVrTestTable& table = VrTestTable(FSource);
    // Raw rows go out unchanged and bypass the filter.
    if (!table.RawRows.empty()) return table.RawRows;
    std::vector<std::vector<uint8_t>> rows;
    for (const std::vector<TVrTestCell>& row : table.Rows) {
        bool keep = true;
        for (const auto& [column, value] : FFilter) {
            const size_t c = static_cast<size_t>(column);
            // Conditions are joined by "and". A null or absent cell matches none, and the
            // comparison is by exact text: "1.0" does not equal "1".
            keep = keep && c < row.size() && row[c].Value && *row[c].Value == value;
        }
        if (keep) rows.push_back(VrTestRow(table.Columns, row));
    }
    return rows;
}

void TVrTestDataView::FetchRow(int mode) {
    // Counted before the check for an open view, so refused fetches count too.
    ++VrTestTable(FSource).Fetches;
    if (!Opened()) {
        SetEof(true);
        AbortReport(this);
        return;
    }
    if (mode == kFetchFirst) FPosition = 0;
    if (mode == kFetchNext) ++FPosition;
    // The rows are built anew on every fetch, so changes a test makes to the table or filter in
    // between take effect at once. Modes other than first and next serve the row at the current
    // position again.
    const std::vector<std::vector<uint8_t>> rows = Rows();
    if (FPosition < rows.size()) {
        SetEof(false);
        StoreRow(mode, rows[FPosition].data(), rows[FPosition].size());
    } else {
        // Pinning the position to the row count stops repeated "next" calls from running further:
        // with two rows it goes 0, 1, 2, and another call makes it 3 and then 2 again.
        FPosition = rows.size();
        SetEof(true);
        StoreNoRow(mode);
    }
}

void TVrTestDataView::GetFields(std::vector<TVeroDataFieldInfo>& list) { list = VrTestTable(FSource).Columns; }

void TVrTestDataView::SetFilter(TStringList& list) {
    // Opening clears FFilter, so it has to come before the new conditions are collected. A view
    // being saved is not opened.
    if (!Saving()) Activate();
    TVrTestTable& table = VrTestTable(FSource);
    AnsiString line = "filter";
    FFilter.clear();
    // Entries come in threes: column name, operator, value, with an optional object on the value
    // entry. An empty name or an incomplete triple ends the list.
    for (int i = 0; i + 2 < list.GetCount() && !list.Get(i).empty(); i += 3) {
        TObject* object = list.GetObject(i + 2);
        line += ' ' + list.Get(i) + " " + list.Get(i + 1) + " " + list.Get(i + 2);
        if (object != nullptr) line += " (" + object->ClassName() + ")";
        for (size_t c = 0; c < table.Columns.size(); ++c) {
            if (AnsiSameText(VeroWithoutBrackets(table.Columns[c].FieldName), list.Get(i)))
                FFilter.emplace_back(static_cast<int>(c), list.Get(i + 2));
        }
    }
    table.Log.push_back(line);
}

void TVrTestDataView::SetRemoteSort(TStringList& list) {
    if (!Saving()) Activate();
    AnsiString line = "sort";
    for (int i = 0; i < list.GetCount() && !list.Get(i).empty(); ++i) line += ' ' + list.Get(i);
    // The request is only logged; rows keep the order of the table.
    VrTestTable(FSource).Log.push_back(line);
}

void RegisterVrTestDataView() {
    // The static initializer runs once however often this is called.
    static const bool done = [] {
        RegisterVeroDataClasses();
        RegisterClass<TVrTestDataView>();
        return true;
    }();
    (void)done;
}
