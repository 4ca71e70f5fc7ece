#include "db/sql/OAKSQLDelete.h"

#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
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
    bool resultReadOnly = true;
    FSelect->Execute(true, resultReadOnly);
    readOnly = true;
    TOAKTable* result = FSelect->GetResultTable();
    // Only a result read straight from the table can name the rows to delete.
    if (result == nullptr || resultReadOnly || FSelect->GetRootOperator() == nullptr ||
        !FSelect->GetRootOperator()->GetIsBaseTable())
        throw EOAKException(30350, "Not implemented yet");
    TOAKTableWriteHold hold(result->GetCursor(), 20223);
    for (result->First(); !result->GetEof();) {
        result->Delete();
        ++FRowsAffected;
    }
    hold.Finish();
}
