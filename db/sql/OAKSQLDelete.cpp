#include "db/sql/OAKSQLDelete.h"

#include <set>

#include "db/components/OAKCursorRows.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKSQLSelect.h"
#include "db/sql/OAKSQLTableReference.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTypes.h"
#include "platform/data/Fields.h"

namespace {

// Deletes the rows of an open table at the positions, under the table's write hold; answers how many.
int32_t DeleteAt(TOAKTable& target, const std::vector<TOAKRecordID>& positions) {
    TOAKTableWriteHold hold(target.GetCursor(), 20223);
    TOAKCursorRows rows(target);
    int32_t deleted = 0;
    for (const TOAKRecordID& position : positions) {
        rows.Delete(position);
        ++deleted;
    }
    rows.Finish();
    hold.Finish();
    return deleted;
}

}  // namespace

TOAKSQLDelete::~TOAKSQLDelete() = default;

void TOAKSQLDelete::Parse() {
    GetCurrentToken();
    const int32_t first = FLexer->GetCurrentTokenNo();
    TToken next;
    if (!FLexer->LookNextToken(next)) throw EOAKException(30224, SUnexpectedEnd, {FToken.LineNo, FToken.ColumnNo});
    // "DELETE FROM ..." reads as "SELECT * FROM ...", each new token at the place of the word it stands for.
    TToken select = FToken;
    select.TokenType = tktReservedWord;
    select.ReservedWordID = rwSELECT;
    select.Text = "select";
    select.ParamValue = nullptr;
    TToken star = FToken;
    star.TokenType = tktString;
    star.ReservedWordID = rwNone;
    star.Text = '*';
    star.ParamValue = nullptr;
    FLexer->InsertToken(first, select);
    FLexer->ReplaceToken(first + 1, star);
    // The first token of the FROM clause: where a missing table is reported.
    TToken from;
    FLexer->SetCurrentTokenNo(first + 3, from);
    FLexer->SetCurrentTokenNo(first);
    FSelect = TOAKSQLCommand::Make<TOAKSQLSelect>(FLexer, FQuery);
    if (FSelect->ReadsOneTable()) return;
    // Over a join the rows deleted are those of the table the FROM clause starts with that take part in a row of
    // the result: the result carries their positions.
    if (FSelect->GetFirstTable() == nullptr)
        throw EOAKException(30176, "Table name expected, but '%s' found at line %d, column %d",
                            {from.Text, from.LineNo, from.ColumnNo});
    FSelect->SetRowPositionColumn(MakeUniqueName("ROW_POSITION_"));
}

void TOAKSQLDelete::Execute(bool, bool& readOnly) {
    FRowsAffected = 0;
    if (!FSelect->ReadsOneTable()) {
        ExecuteOverJoin(readOnly);
        return;
    }
    // A condition with a subquery may read the table being deleted from: its rows are all found first.
    const bool byPosition = FSelect->GetWhere() != nullptr && FSelect->GetWhere()->HasSubquery();
    bool resultReadOnly = true;
    FSelect->Execute(true, resultReadOnly);
    readOnly = true;
    TOAKTable* result = FSelect->GetResultTable();
    // Only a result read straight from the table can name the rows to delete.
    if (result == nullptr || resultReadOnly || FSelect->GetRootOperator() == nullptr ||
        !FSelect->GetRootOperator()->GetIsBaseTable())
        throw EOAKException(30350, "Not implemented yet");
    std::vector<TOAKRecordID> positions;
    if (!byPosition) {
        // The rows are found under the hold, then deleted by their positions.
        TOAKTableWriteHold hold(result->GetCursor(), 20223);
        TOAKCursorRows rows(*result);
        // Without a condition every row goes: the table is emptied at once where it allows that.
        int64_t all = 0;
        if (DeletesEveryRow() && rows.DeleteAll(all)) {
            FRowsAffected = static_cast<int32_t>(all);
        } else {
            // The records read to find the rows are deleted from their copies while nothing else changes the table.
            TOAKRecordCopies copies;
            rows.CollectPositions(positions, &copies);
            rows.UseCopies(copies);
            for (size_t n = 0; n < positions.size(); ++n) {
                rows.Delete(positions[n], n);
                ++FRowsAffected;
            }
        }
        rows.Finish();
        hold.Finish();
        return;
    }
    TOAKCursorRows(*result, false).CollectPositions(positions);
    // The same table without the condition.
    TOAKTable target(nullptr);
    target.SetSessionName(result->GetSessionName());
    target.SetDatabaseName(result->GetDatabaseName());
    target.SetInMemory(result->GetInMemory());
    target.SetTableName(result->GetTableName());
    target.Open();
    FRowsAffected = DeleteAt(target, positions);
}

bool TOAKSQLDelete::DeletesEveryRow() const {
    return FSelect->GetWhere() == nullptr && FSelect->GetTopCount() < 0 && FSelect->GetTopFirst() < 0 &&
           !FSelect->GetDistinct();
}

void TOAKSQLDelete::ExecuteOverJoin(bool& readOnly) {
    bool resultReadOnly = true;
    FSelect->Execute(false, resultReadOnly);
    readOnly = true;
    TOAKTable* result = FSelect->GetResultTable();
    TField* column = result != nullptr ? result->FindField(FSelect->GetRowPositionColumn()) : nullptr;
    if (column == nullptr) throw EOAKException(30350, "Not implemented yet");
    // A row joined to several rows is deleted once; a row an outer join made up has no position.
    std::set<int64_t> found;
    TOAKVariant value;
    for (result->First(); !result->GetEof(); result->Next()) {
        result->GetFieldValue(column->GetIndex(), value, false);
        if (!value.IsNull()) found.insert(value.GetAsInt64());
    }
    const TOAKTableReference& table = *FSelect->GetFirstTable();
    TOAKExternalTable target =
        OpenExternalTable(FQuery, table.DatabaseFileName, table.InMemory, table.Password, table.TableName);
    target.Table->Open();
    std::vector<uint8_t> bookmark(static_cast<size_t>(target.Table->GetBookmarkSize()), 0);
    std::vector<TOAKRecordID> positions;
    for (int64_t position : found) {
        RowPositionToBookmark(position, bookmark.data());
        positions.push_back(TOAKRecordID::Load(bookmark.data()));
    }
    FRowsAffected = DeleteAt(*target.Table, positions);
}
