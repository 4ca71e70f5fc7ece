// The INSERT command.
#include "db/sql/OAKSQLInsert.h"

#include <algorithm>
#include <cstring>

#include "db/components/OAKCursorRows.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKQuery.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKSQLSelect.h"
#include "db/storage/OAKBase.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKTypes.h"
#include "platform/data/Fields.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr const char* kCountMismatch =
    "Number of field names doesn't equal to the number of field values: %d <> %d. Found at line %d, column %d";

// The rows an INSERT has written so far, deleted again unless the INSERT finishes: an INSERT adds all its rows
// or none.
class TInsertedRows {
public:
    explicit TInsertedRows(TOAKCursorRows& rows) : FRows(rows) {}
    ~TInsertedRows() {
        if (FDone) return;
        for (size_t i = FPositions.size(); i-- > 0;) {
            try {
                FRows.Delete(FPositions[i]);
            } catch (...) {
            }
        }
    }
    TInsertedRows(const TInsertedRows&) = delete;
    TInsertedRows& operator=(const TInsertedRows&) = delete;
    void Posted(const TOAKRecordID& position) { FPositions.push_back(position); }
    void Finish() { FDone = true; }

private:
    TOAKCursorRows& FRows;
    std::vector<TOAKRecordID> FPositions;
    bool FDone = false;
};

// Starts a new row, has fill write its values and posts it; a value that cannot be written gives the row up.
template <typename TFill>
void InsertRow(TOAKCursorRows& rows, TInsertedRows& inserted, TFill&& fill) {
    rows.New();
    try {
        fill();
    } catch (...) {
        rows.Cancel();
        throw;
    }
    inserted.Posted(rows.Insert());
}

// How a SELECT column reaches its target column: as the value's bytes where both columns hold the same type in as
// many bytes, which is exactly what writing the value would store; otherwise as a value.
struct TColumnFeed {
    // The field indexes of the source and of the target.
    int32_t From = 0;
    int32_t To = 0;
    bool Bytes = false;
    // For the bytes: the record columns (their null flags), the offsets and the value's size.
    int32_t FromColumn = 0;
    int32_t ToColumn = 0;
    int32_t FromOffset = 0;
    int32_t ToOffset = 0;
    int32_t Size = 0;
};

// The record column behind a field index, or nullptr.
const TOAKFieldDef* RecordColumn(TOAKCursor& cursor, int32_t fieldIndex, int32_t& column) {
    if (fieldIndex < 0 || fieldIndex >= cursor.GetVisibleFieldDefs().Count()) return nullptr;
    column = cursor.GetVisibleFieldDefs().GetItem(fieldIndex)->GetRecordColumnNo();
    if (column < 0 || column >= cursor.GetFieldDefs().Count()) return nullptr;
    return cursor.GetFieldDefs().GetItem(column);
}

std::vector<TColumnFeed> Feeds(TOAKCursor& source, TOAKCursor& target, const std::vector<int32_t>& targets) {
    std::vector<TColumnFeed> feeds(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        TColumnFeed& feed = feeds[i];
        feed.From = static_cast<int32_t>(i);
        feed.To = targets[i];
        const TOAKFieldDef* from = RecordColumn(source, feed.From, feed.FromColumn);
        const TOAKFieldDef* to = RecordColumn(target, feed.To, feed.ToColumn);
        if (from == nullptr || to == nullptr || from->GetBaseType() != to->GetBaseType() ||
            from->GetValueSize() != to->GetValueSize() || IsBlobBaseType(to->GetBaseType()))
            continue;
        feed.Bytes = true;
        feed.FromOffset = from->GetBufferOffset();
        feed.ToOffset = to->GetBufferOffset();
        feed.Size = to->GetValueSize();
    }
    return feeds;
}

// The most bytes of a base table's rows an INSERT keeps in memory; a larger source is copied into a temporary table.
constexpr size_t kMemoryRowsLimit = size_t(64) << 20;

// Reads every row the source shows into the block, the records laid out as its cursor's, before the target is
// locked. False when a column is a BLOB (its value lives outside the record, and would be read later) or the rows
// outgrow the limit: the block is then of no use.
bool ReadIntoMemory(TOAKCursorRows& source, TOAKCursor& cursor, std::vector<uint8_t>& block) {
    const TOAKFieldDefs& visible = cursor.GetVisibleFieldDefs();
    const TOAKFieldDefs& columns = cursor.GetFieldDefs();
    for (int32_t i = 0; i < visible.Count(); ++i) {
        const int32_t column = visible.GetItem(i)->GetRecordColumnNo();
        if (column < 0 || column >= columns.Count() || IsBlobBaseType(columns.GetItem(column)->GetBaseType()))
            return false;
    }
    const size_t size = static_cast<size_t>(cursor.GetColumnDataEnd());
    source.First();
    while (source.Next()) {
        if (block.size() + size > kMemoryRowsLimit) return false;
        block.insert(block.end(), source.GetRecord(), source.GetRecord() + size);
    }
    return true;
}

}  // namespace

TOAKSQLInsert::~TOAKSQLInsert() = default;

void TOAKSQLInsert::Parse() {
    GetCurrentToken();
    if (AtEnd()) throw EOAKException(30204, "Blank SQL command");
    const TToken insertToken = FToken;
    if (!GetNextToken()) throw EOAKException(30205, SUnexpectedEnd, {insertToken.LineNo, insertToken.ColumnNo});
    if (!IsWord(rwINTO)) RaiseExpected(30206, "INTO");
    GetNextToken();
    ParseTableName(FDatabaseFileName, FTableName, FFlag, FPassword);
    if (FToken.TokenType == tktLeftParenthesis) {
        TToken next;
        if (FLexer->LookNextToken(next) && IsReservedWord(next, rwSELECT)) {
            GetNextToken();
            FSelect = TOAKSQLCommand::Make<TOAKSQLUnion>(FLexer, FQuery);
            GetCurrentToken();
            if (FToken.TokenType != tktRightParenthesis)
                throw EOAKException(20256, "Missing symbol ')' at line %d, column %d",
                                    {FToken.LineNo, FToken.ColumnNo});
            GetNextToken();
            return;
        }
        FHasColumns = true;
        for (;;) {
            GetNextSpecifiedToken(tkNames, 2156, "Field name expected, but '%s' found at line %d, column %d");
            FColumns.push_back(CurrentText());
            GetNextToken();
            if (FToken.TokenType == tktComma) continue;
            if (FToken.TokenType != tktRightParenthesis)
                RaiseAtToken(30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
            break;
        }
        if (!GetNextToken()) RaiseEnd(30213);
    }
    if (IsWord(rwVALUES)) {
        ParseValues();
        return;
    }
    const bool parenthesised = FToken.TokenType == tktLeftParenthesis;
    if (parenthesised) GetNextToken();
    if (!IsWord(rwSELECT)) RaiseExpected(30214, "VALUES");
    FSelect = TOAKSQLCommand::Make<TOAKSQLUnion>(FLexer, FQuery);
    GetCurrentToken();
    if (parenthesised && FToken.TokenType == tktRightParenthesis) GetNextToken();
}

void TOAKSQLInsert::ParseValues() {
    GetNextToken();
    if (FToken.TokenType != tktLeftParenthesis)
        RaiseAtToken(30214, "'(' symbol expected, but '%s' found at line %d, column %d");
    for (;;) {
        TRow row;
        row.Line = FToken.LineNo;
        row.Column = FToken.ColumnNo;
        for (;;) {
            if (!GetNextToken()) RaiseEnd(30203);
            const TToken start = FToken;
            const int32_t startNo = FLexer->GetCurrentTokenNo();
            auto expression = NewExpression();
            expression->ParseValueExpression(FLexer);
            const bool oneToken = FLexer->GetCurrentTokenNo() == startNo + 1;
            GetCurrentToken();
            if (expression->GetRoot() == nullptr)
                throw EOAKException(30357, "Error parsing parameter '%s' at line %d, column %d",
                                    {start.Text, start.LineNo, start.ColumnNo});
            // A parameter that was never given a value (no type, no value) is kept as no expression at all.
            if (oneToken && start.TokenType == tktParameter && start.ParamValue != nullptr &&
                start.ParamValue->IsNull() && start.ParamValue->GetBaseType() == 0)
                expression.reset();
            row.Values.push_back(std::move(expression));
            if (FToken.TokenType == tktComma) continue;
            if (FToken.TokenType != tktRightParenthesis)
                RaiseAtToken(30212, "')' or ',' symbol expected, but '%s' found at line %d, column %d");
            break;
        }
        // Every row, not only the first, must fit the column list.
        if (FHasColumns && row.Values.size() != FColumns.size())
            throw EOAKException(
                20259, kCountMismatch,
                {static_cast<int32_t>(FColumns.size()), static_cast<int32_t>(row.Values.size()), row.Line, row.Column});
        FRows.push_back(std::move(row));
        GetNextToken();
        if (FToken.TokenType != tktComma) break;
        if (!GetNextToken()) RaiseEnd(30203);
        if (FToken.TokenType != tktLeftParenthesis)
            RaiseAtToken(30214, "'(' symbol expected, but '%s' found at line %d, column %d");
    }
}

std::vector<TField*> TOAKSQLInsert::TargetFields(TOAKTable& table, int32_t count, int32_t code, int32_t line,
                                                 int32_t column) {
    std::vector<TField*> fields;
    if (FHasColumns) {
        if (count != static_cast<int32_t>(FColumns.size()))
            throw EOAKException(code, kCountMismatch, {static_cast<int32_t>(FColumns.size()), count, line, column});
        for (const AnsiString& name : FColumns) {
            TField* field = table.FindField(name);
            if (field == nullptr) throw EOAKException(30349, "Field '%s' not found", {name});
            fields.push_back(field);
        }
        return fields;
    }
    if (count > table.GetFieldCount())
        throw EOAKException(code, kCountMismatch, {table.GetFieldCount(), count, line, column});
    for (int32_t i = 0; i < count; ++i) fields.push_back(table.GetFields().GetField(i));
    return fields;
}

void TOAKSQLInsert::Execute(bool, bool&) {
    FRowsAffected = 0;
    TOAKExternalTable target = OpenExternalTable(FQuery, FDatabaseFileName, FFlag, FPassword, FTableName);
    TOAKTable& table = *target.Table;
    target.OpenForWriting();
    if (FSelect)
        InsertSelect(table);
    else
        InsertValues(table);
    table.Close();
}

void TOAKSQLInsert::InsertValues(TOAKTable& table) {
    // Every row is checked and computed before the first is written, so that a subquery of a later row does not see
    // the rows of this command.
    std::vector<std::vector<TField*>> rowFields;
    for (const TRow& row : FRows)
        rowFields.push_back(TargetFields(table, static_cast<int32_t>(row.Values.size()), 20259, row.Line, row.Column));
    std::vector<std::vector<TOAKVariant>> rowValues(FRows.size());
    for (size_t r = 0; r < FRows.size(); ++r) {
        const TRow& row = FRows[r];
        rowValues[r] = std::vector<TOAKVariant>(row.Values.size());
        for (size_t v = 0; v < row.Values.size(); ++v) {
            TField* field = rowFields[r][v];
            if (!row.Values[v]) {
                uint8_t type = 0;
                if (TOAKAdvFieldDef* def = table.GetAdvFieldDefs().Find(field->GetFieldName()))
                    type = def->AdvancedType;
                throw EOAKException(30356, "Parameter Value undefined (FieldName='%s', Type='%s')",
                                    {field->GetFieldName(), AdvancedTypeToSQLName(type)});
            }
            const TOAKVariant* value = row.Values[v]->GetValue(true);
            if (value == nullptr) throw EOAKException(30359, "Value is Null");
            rowValues[r][v].Assign(*value, true);
        }
    }
    TOAKCursorRows rows(table);
    TInsertedRows inserted(rows);
    std::vector<int32_t> fields;
    for (size_t r = 0; r < FRows.size(); ++r) {
        fields.clear();
        for (TField* field : rowFields[r]) fields.push_back(field->GetIndex());
        try {
            InsertRow(rows, inserted, [&]() {
                for (size_t i = 0; i < fields.size(); ++i) rows.SetValue(fields[i], rowValues[r][i]);
            });
        } catch (...) {
            FRowsAffected = 0;
            throw;
        }
        ++FRowsAffected;
    }
    rows.Finish();
    inserted.Finish();
}

void TOAKSQLInsert::InsertSelect(TOAKTable& table) {
    TOAKAO* source = FSelect->OpenAsSubquery(false);
    TOAKTable* result = source->GetResultTable();
    std::unique_ptr<TOAKTable> copy;
    struct TDropCopy {
        std::unique_ptr<TOAKTable>& Table;
        ~TDropCopy() {
            if (!Table) return;
            try {
                Table->Close();
                Table->DeleteTable();
            } catch (...) {
            }
        }
    } dropCopy{copy};
    // A base table's rows are all read before the target is locked and the first row goes in, so that inserting
    // into a table the SELECT reads cannot feed it: into memory, or when they do not fit there into a temporary
    // table.
    std::vector<uint8_t> block;
    bool inMemory = false;
    auto sourceRows = std::make_unique<TOAKCursorRows>(*result, false);
    if (source->GetIsBaseTable()) {
        inMemory = ReadIntoMemory(*sourceRows, *result->GetCursor(), block);
        // The source's dataset is settled here, not under the target's lock.
        sourceRows->Finish();
        if (!inMemory) {
            block = std::vector<uint8_t>();
            sourceRows.reset();
            copy = std::make_unique<TOAKTable>(nullptr);
            copy->SetTemporary(true);
            copy->SetInMemory(false);
            copy->SetTableName(MakeUniqueName("TmpTableForInsert", [&copy](const AnsiString& name) {
                copy->SetTableName(name);
                return !copy->GetExists();
            }));
            AnsiString log;
            // A row the copy could not take is an error of the statement, not a row left out.
            if (!copy->ImportTable(result, log) || !log.empty())
                throw EOAKException(10403, "Error importing table. Cannot copy data due to error: %s\r\n", {log});
            copy->Open();
            result = copy.get();
            sourceRows = std::make_unique<TOAKCursorRows>(*result, false);
        }
    }
    const std::vector<TField*> fields =
        TargetFields(table, result->GetFieldCount(), 20259, FToken.LineNo, FToken.ColumnNo);
    std::vector<int32_t> targets;
    for (TField* field : fields) targets.push_back(field->GetIndex());
    const std::vector<TColumnFeed> feeds = Feeds(*result->GetCursor(), *table.GetCursor(), targets);
    const bool anyValue = std::any_of(feeds.begin(), feeds.end(), [](const TColumnFeed& f) { return !f.Bytes; });
    const size_t recordSize = static_cast<size_t>(result->GetCursor()->GetColumnDataEnd());
    size_t read = 0;
    const uint8_t* from = nullptr;
    // Brings the next source row to from; into the source's row buffer too when a column is read as a value.
    auto next = [&]() {
        if (!inMemory) {
            from = sourceRows->GetRecord();
            return sourceRows->Next();
        }
        if (read >= block.size()) return false;
        from = block.data() + read;
        if (anyValue) std::memcpy(sourceRows->GetRecord(), from, recordSize);
        read += recordSize;
        return true;
    };
    TOAKTableWriteHold hold(table.GetCursor(), 20224);
    TOAKCursorRows rows(table);
    TInsertedRows inserted(rows);
    TOAKVariant value;
    auto fill = [&]() {
        uint8_t* to = rows.GetRecord();
        for (const TColumnFeed& feed : feeds) {
            if (!feed.Bytes) {
                sourceRows->GetValue(feed.From, value, false);
                rows.SetValue(feed.To, value);
            } else if (IsNullBit(from, feed.FromColumn)) {
                SetBit(true, feed.ToColumn, to);
            } else {
                std::memcpy(to + feed.ToOffset, from + feed.FromOffset, static_cast<size_t>(feed.Size));
                SetBit(false, feed.ToColumn, to);
            }
        }
    };
    if (!inMemory) sourceRows->First();
    try {
        while (next()) {
            InsertRow(rows, inserted, fill);
            ++FRowsAffected;
        }
    } catch (...) {
        FRowsAffected = 0;
        throw;
    }
    rows.Finish();
    inserted.Finish();
    hold.Finish();
}
