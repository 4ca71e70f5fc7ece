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
#include "platform/data/Fields.h"
#include "platform/rtl/SysUtils.h"

namespace {

TOAKInsertRowPause& RowPause() {
    static TOAKInsertRowPause pause;
    return pause;
}

constexpr const char* kCountMismatch =
    "Number of field names doesn't equal to the number of field values: %d <> %d. Found at line %d, column %d";

// The rows an INSERT has written so far, deleted again unless the INSERT finishes: an INSERT adds all its rows
// or none, and gives back the autoincrement numbers it took with them. Made under the command's hold on the
// target, so that the counters read at the start are those the first row moves on from.
class TInsertedRows {
public:
    TInsertedRows(TOAKCursorRows& rows, TOAKCursor& cursor) : FRows(rows), FCursor(cursor) {
        FCursor.GetAutoincCounters(FCounters);
    }
    ~TInsertedRows() {
        if (FDone) return;
        for (size_t i = FPositions.size(); i-- > 0;) {
            try {
                FRows.Delete(FPositions[i]);
            } catch (...) {
            }
        }
        try {
            std::vector<int64_t> left;
            FCursor.GetAutoincCounters(left);
            if (left != FCounters) FCursor.GiveBackAutoincCounters(FCounters, left);
        } catch (...) {
            // The failure that ended the INSERT is the one to report; the numbers stay taken.
        }
    }
    TInsertedRows(const TInsertedRows&) = delete;
    TInsertedRows& operator=(const TInsertedRows&) = delete;
    void Posted(const TOAKRecordID& position) { FPositions.push_back(position); }
    void Finish() { FDone = true; }

private:
    TOAKCursorRows& FRows;
    TOAKCursor& FCursor;
    // The autoincrement counters before the first row.
    std::vector<int64_t> FCounters;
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
    if (RowPause()) RowPause()();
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
    // The target column's bit in its null flags byte.
    uint8_t ToMask = 0;
    // The source column's type.
    uint8_t FromType = 0;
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
        if (from != nullptr) feed.FromType = from->GetBaseType();
        if (from == nullptr || to == nullptr || from->GetBaseType() != to->GetBaseType() ||
            from->GetValueSize() != to->GetValueSize() || IsBlobBaseType(to->GetBaseType()))
            continue;
        feed.Bytes = true;
        feed.FromOffset = from->GetBufferOffset();
        feed.ToOffset = to->GetBufferOffset();
        feed.Size = to->GetValueSize();
        feed.ToMask = static_cast<uint8_t>(1u << (feed.ToColumn % 8));
    }
    return feeds;
}

// The most bytes of a base table's rows an INSERT keeps in memory; a larger source is copied into a temporary table.
constexpr size_t kMemoryRowsLimit = size_t(64) << 20;

// A base table's rows, read into one block before the target is locked. Each row is the source cursor's record,
// followed by the value of each BLOB column, which the record only refers to: its size (-1 for NULL) and its bytes.
class TMemoryRows {
public:
    // Reads every row the source shows; false when they outgrow the limit, the rows then being of no use.
    bool Read(TOAKCursorRows& source, TOAKCursor& cursor) {
        const TOAKFieldDefs& visible = cursor.GetVisibleFieldDefs();
        const TOAKFieldDefs& columns = cursor.GetFieldDefs();
        FBlobOf.assign(static_cast<size_t>(visible.Count()), -1);
        for (int32_t i = 0; i < visible.Count(); ++i) {
            const int32_t column = visible.GetItem(i)->GetRecordColumnNo();
            if (column >= 0 && column < columns.Count() && IsBlobBaseType(columns.GetItem(column)->GetBaseType()))
                FBlobOf[static_cast<size_t>(i)] = FBlobCount++;
        }
        FRecordSize = static_cast<size_t>(cursor.GetColumnDataEnd());
        FBlobs.resize(static_cast<size_t>(FBlobCount));
        if (FBlobCount == 0) {
            // Records alone: read a page at a time where the cursor allows it. Past the limit the rest is only
            // read through.
            bool fits = true;
            source.ReadEach([&] {
                if (!fits || FBlock.size() + FRecordSize > kMemoryRowsLimit) {
                    fits = false;
                    return;
                }
                FBlock.insert(FBlock.end(), source.GetRecord(), source.GetRecord() + FRecordSize);
            });
            return fits;
        }
        // A BLOB value is read through the cursor, standing on its row: one step at a time.
        TOAKVariant value;
        source.First();
        while (source.Next()) {
            if (FBlock.size() + FRecordSize > kMemoryRowsLimit) return false;
            FBlock.insert(FBlock.end(), source.GetRecord(), source.GetRecord() + FRecordSize);
            for (int32_t i = 0; i < static_cast<int32_t>(FBlobOf.size()); ++i) {
                if (FBlobOf[static_cast<size_t>(i)] < 0) continue;
                source.GetValue(i, value);
                const int32_t size = value.IsNull() ? -1 : value.GetSize();
                if (FBlock.size() + sizeof size + static_cast<size_t>(std::max(size, 0)) > kMemoryRowsLimit)
                    return false;
                const auto* sizeBytes = reinterpret_cast<const uint8_t*>(&size);
                FBlock.insert(FBlock.end(), sizeBytes, sizeBytes + sizeof size);
                if (size > 0) FBlock.insert(FBlock.end(), value.GetDataPointer(), value.GetDataPointer() + size);
            }
        }
        return true;
    }
    // Steps to the next row, the first one after Read.
    bool Next() {
        if (FAt >= FBlock.size()) return false;
        FRecord = FBlock.data() + FAt;
        FAt += FRecordSize;
        for (TBlob& blob : FBlobs) {
            std::memcpy(&blob.Size, FBlock.data() + FAt, sizeof blob.Size);
            FAt += sizeof blob.Size;
            blob.Data = FBlock.data() + FAt;
            FAt += static_cast<size_t>(std::max(blob.Size, 0));
        }
        return true;
    }
    const uint8_t* Record() const { return FRecord; }
    size_t RecordSize() const { return FRecordSize; }
    bool IsBlob(int32_t fieldIndex) const {
        return fieldIndex >= 0 && static_cast<size_t>(fieldIndex) < FBlobOf.size() &&
               FBlobOf[static_cast<size_t>(fieldIndex)] >= 0;
    }
    // The row's value of a BLOB column, sharing the block's bytes.
    void BlobValue(int32_t fieldIndex, uint8_t baseType, TOAKVariant& value) const {
        const TBlob& blob = FBlobs[static_cast<size_t>(FBlobOf[static_cast<size_t>(fieldIndex)])];
        if (blob.Size < 0)
            value.Clear(baseType);
        else
            value.SetData(blob.Data, blob.Size, false, baseType);
    }

private:
    struct TBlob {
        int32_t Size = -1;
        const uint8_t* Data = nullptr;
    };
    std::vector<uint8_t> FBlock;
    size_t FRecordSize = 0;
    // Per source field: its place among the BLOB columns, -1 for another column.
    std::vector<int32_t> FBlobOf;
    int32_t FBlobCount = 0;
    size_t FAt = 0;
    const uint8_t* FRecord = nullptr;
    std::vector<TBlob> FBlobs;
};

}  // namespace

TOAKInsertRowPause SetInsertRowPause(TOAKInsertRowPause pause) {
    std::swap(RowPause(), pause);
    return pause;
}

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
    TOAKTableWriteHold hold(table.GetCursor(), 20224);
    TOAKCursorRows rows(table);
    TInsertedRows inserted(rows, *table.GetCursor());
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
    hold.Finish();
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
    TMemoryRows memory;
    bool inMemory = false;
    auto sourceRows = std::make_unique<TOAKCursorRows>(*result, false);
    if (source->GetIsBaseTable()) {
        inMemory = memory.Read(*sourceRows, *result->GetCursor());
        // The source's dataset is settled here, not under the target's lock.
        sourceRows->Finish();
        if (!inMemory) {
            memory = TMemoryRows();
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
    TOAKCursor& sourceCursor = *result->GetCursor();
    const std::vector<TColumnFeed> feeds = Feeds(sourceCursor, *table.GetCursor(), targets);
    // A column read as a value from a memory row is read from the source's row buffer, unless it is a BLOB's.
    const bool fromBuffer = std::any_of(feeds.begin(), feeds.end(), [&](const TColumnFeed& f) {
        return !f.Bytes && !(inMemory && memory.IsBlob(f.From));
    });
    const uint8_t* from = nullptr;
    // Brings the next source row to from, and into the source's row buffer when a column is read from there.
    auto next = [&]() {
        if (!inMemory) {
            from = sourceRows->GetRecord();
            return sourceRows->Next();
        }
        if (!memory.Next()) return false;
        from = memory.Record();
        if (fromBuffer) std::memcpy(sourceRows->GetRecord(), from, memory.RecordSize());
        return true;
    };
    TOAKTableWriteHold hold(table.GetCursor(), 20224);
    TOAKCursorRows rows(table);
    TInsertedRows inserted(rows, *table.GetCursor());
    TOAKVariant value;
    auto fill = [&]() {
        uint8_t* to = rows.GetRecord();
        for (const TColumnFeed& feed : feeds) {
            if (!feed.Bytes) {
                if (inMemory && memory.IsBlob(feed.From))
                    memory.BlobValue(feed.From, feed.FromType, value);
                else
                    sourceRows->GetValue(feed.From, value, false);
                rows.SetValue(feed.To, value);
            } else if (IsNullBit(from, feed.FromColumn)) {
                to[feed.ToColumn / 8] |= feed.ToMask;
            } else {
                std::memcpy(to + feed.ToOffset, from + feed.FromOffset, static_cast<size_t>(feed.Size));
                to[feed.ToColumn / 8] &= static_cast<uint8_t>(~feed.ToMask);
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
