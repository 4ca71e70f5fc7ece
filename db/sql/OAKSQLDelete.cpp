#include "db/sql/OAKSQLDelete.h"

#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKSQLSelect.h"
#include "db/sql/OAKSQLTableReference.h"
#include "db/storage/OAKException.h"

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
    star.Text = "*";
    star.ParamValue = nullptr;
    FLexer->InsertToken(first, select);
    FLexer->ReplaceToken(first + 1, star);
    FLexer->SetCurrentTokenNo(first);
    FSelect = TOAKSQLCommand::Make<TOAKSQLSelect>(FLexer, FQuery);
}

void TOAKSQLDelete::Execute(bool, bool& readOnly) {
    FRowsAffected = 0;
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
    if (!byPosition) {
        TOAKTableWriteHold hold(result->GetCursor(), 20223);
        for (result->First(); !result->GetEof();) {
            result->Delete();
            ++FRowsAffected;
        }
        hold.Finish();
        return;
    }
    std::vector<TBookmark> positions;
    struct TFree {
        TOAKTable& Table;
        std::vector<TBookmark>& Items;
        ~TFree() {
            for (TBookmark bookmark : Items) Table.FreeBookmark(bookmark);
        }
    } freePositions{*result, positions};
    for (result->First(); !result->GetEof(); result->Next()) positions.push_back(result->GetBookmark());
    // The same table without the condition.
    TOAKTable target(nullptr);
    target.SetSessionName(result->GetSessionName());
    target.SetDatabaseName(result->GetDatabaseName());
    target.SetInMemory(result->GetInMemory());
    target.SetTableName(result->GetTableName());
    target.Open();
    TOAKTableWriteHold hold(target.GetCursor(), 20223);
    for (TBookmark position : positions) {
        target.GotoBookmark(position);
        target.Delete();
        ++FRowsAffected;
    }
    hold.Finish();
}
