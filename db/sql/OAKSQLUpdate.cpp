#include "db/sql/OAKSQLUpdate.h"

#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKSQLInsert.h"
#include "db/sql/OAKSQLSelect.h"
#include "db/sql/OAKSQLTableReference.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKVariant.h"
#include "platform/data/Fields.h"

namespace {

constexpr const char* kTableNameExpected = "Table name expected, but '%s' found at line %d, column %d";
constexpr const char* kFieldNameExpected = "Field name expected, but '%s' found at line %d, column %d";
constexpr const char* kCountMismatch =
    "Number of field names doesn't equal to the number of field values: %d <> %d. Found at line %d, column %d";

bool IsEquals(const TToken& token) { return token.TokenType == tktString && token.Text == "="; }

TToken MakeToken(TTokenType type, TOAKReservedWord word, const AnsiString& text, const TToken& at) {
    TToken token;
    token.TokenType = type;
    token.ReservedWordID = word;
    token.Text = text;
    token.LineNo = at.LineNo;
    token.ColumnNo = at.ColumnNo;
    return token;
}

// The bookmarks of the found rows, freed with the list.
struct TPositions {
    TOAKTable& Table;
    std::vector<TBookmark> Items;
    ~TPositions() {
        for (TBookmark bookmark : Items) Table.FreeBookmark(bookmark);
    }
};

}  // namespace

TOAKSQLUpdate::~TOAKSQLUpdate() {
    // The SELECT reads the tokens of its lexer: it goes first.
    FSelect.reset();
    FFindLexer.reset();
}

void TOAKSQLUpdate::Parse() {
    GetCurrentToken();
    if (AtEnd()) throw EOAKException(30216, "Blank SQL command");
    const TToken update = FToken;
    GetNextSpecifiedToken(tkNamesOrParameter, 30217, kTableNameExpected);
    if (IsWord(rwMEMORY)) {
        FFlag = true;
        GetNextSpecifiedToken(tkNamesOrParameter, 30218, kTableNameExpected);
    }
    FTableName = CurrentText();
    GetNextToken();
    ParseFieldPseudonym(FAlias);
    if (IsWord(rwPASSWORD)) {
        GetNextSpecifiedToken(TokenKinds({tktQuotedString, tktParameter}), 30219,
                              "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, "
                              "column %d");
        FPassword = CurrentText();
        GetNextToken();
    }
    if (!IsWord(rwSET)) RaiseExpected(30220, "SET");
    if (!GetNextToken()) RaiseEnd(30223);
    if (FToken.TokenType == tktLeftParenthesis)
        ParseRow();
    else
        ParseList();
    BuildFindingSelect(update);
}

AnsiString TOAKSQLUpdate::ParseColumn() {
    if (!IsKind(tkNames)) RaiseAtToken(30222, kFieldNameExpected);
    AnsiString column = CurrentText();
    GetNextToken();
    while (FToken.TokenType == tktDot) {
        GetNextSpecifiedToken(tkNames, 30222, kFieldNameExpected);
        column = CurrentText();
        GetNextToken();
    }
    return column;
}

void TOAKSQLUpdate::ParseList() {
    for (;;) {
        FColumns.push_back(ParseColumn());
        if (!IsEquals(FToken)) RaiseExpected(30221, "=");
        if (!GetNextToken()) RaiseEnd(30223);
        std::unique_ptr<TOAKExpression> value = NewExpression();
        value->ParseValueExpression(FLexer);
        GetCurrentToken();
        FValues.push_back(std::move(value));
        if (FToken.TokenType != tktComma) return;
        if (!GetNextToken()) RaiseEnd(30223);
    }
}

void TOAKSQLUpdate::ParseRow() {
    FRowForm = true;
    for (;;) {
        if (!GetNextToken()) RaiseEnd(30494);
        FColumns.push_back(ParseColumn());
        if (FToken.TokenType == tktComma) continue;
        if (FToken.TokenType != tktRightParenthesis) RaiseExpected(30494, ")");
        break;
    }
    GetNextToken();
    if (!IsEquals(FToken)) RaiseExpected(30495, "=");
    if (!GetNextToken()) RaiseEnd(30223);
    FRowLine = FToken.LineNo;
    FRowColumn = FToken.ColumnNo;
    FRowValue = NewExpression();
    FRowValue->ParseSubqueryExpression(FLexer);
    GetCurrentToken();
}

void TOAKSQLUpdate::BuildFindingSelect(const TToken& at) {
    // SELECT * FROM [MEMORY] table [alias] [PASSWORD 'password'] [WHERE ...], in a lexer of its own: the script's
    // lexer keeps its commands and its cursor.
    FFindLexer = std::make_unique<TOAKLexer>(AnsiString(), nullptr);
    FFindLexer->AddCommand();
    FFindLexer->AddToken(MakeToken(tktReservedWord, rwSELECT, "select", at));
    FFindLexer->AddToken(MakeToken(tktString, rwNone, "*", at));
    FFindLexer->AddToken(MakeToken(tktReservedWord, rwFROM, "from", at));
    if (FFlag) FFindLexer->AddToken(MakeToken(tktReservedWord, rwMEMORY, "memory", at));
    FFindLexer->AddToken(MakeToken(tktString, rwNone, FTableName, at));
    if (!FAlias.empty()) FFindLexer->AddToken(MakeToken(tktString, rwNone, FAlias, at));
    if (!FPassword.empty()) {
        FFindLexer->AddToken(MakeToken(tktReservedWord, rwPASSWORD, "password", at));
        FFindLexer->AddToken(MakeToken(tktQuotedString, rwNone, FPassword, at));
    }
    if (IsWord(rwWHERE)) {
        // The condition's tokens are copied; their parameter values stay with the script's lexer.
        for (bool more = true; more; more = GetNextToken()) FFindLexer->AddToken(FToken);
    }
    FFindLexer->SetCurrentTokenNo(0);
    FSelect = TOAKSQLCommand::Make<TOAKSQLSelect>(FFindLexer.get(), FQuery);
    TToken rest;
    if (FFindLexer->GetCurrentToken(rest))
        throw EOAKException(20260, "End of SQL command expected, but '%s' found at line %d, column %d",
                            {rest.Text, rest.LineNo, rest.ColumnNo});
}

void TOAKSQLUpdate::Execute(bool, bool& readOnly) {
    FRowsAffected = 0;
    readOnly = true;
    bool resultReadOnly = true;
    FSelect->Execute(true, resultReadOnly);
    TOAKTable* result = FSelect->GetResultTable();
    if (result == nullptr || FSelect->GetRootOperator() == nullptr || !FSelect->GetRootOperator()->GetIsBaseTable())
        throw EOAKException(30350, "Not implemented yet");
    // Every found row is known before the first changes, so that a change that moves a row in the result's order
    // or out of its condition changes each row exactly once.
    TPositions positions{*result, {}};
    for (result->First(); !result->GetEof(); result->Next()) positions.Items.push_back(result->GetBookmark());

    TOAKExternalTable target = OpenExternalTable(FQuery, AnsiString(), FFlag, FPassword, FTableName);
    TOAKTable& table = *target.Table;
    target.OpenForWriting();
    std::vector<TField*> fields;
    for (const AnsiString& column : FColumns) {
        TField* field = table.FindField(column);
        if (field == nullptr) throw EOAKException(30349, "Field '%s' not found", {column});
        fields.push_back(field);
    }
    TOAKTableWriteHold hold(table.GetCursor(), 20223);
    // The columns' former values of every row changed so far, row after row in one block made up front: a
    // failing row puts them back, so that the UPDATE changes all its rows or none.
    const size_t width = fields.size();
    std::vector<TOAKVariant> former(positions.Items.size() * width);
    size_t changed = 0;
    try {
        std::vector<TOAKVariant> values(width);
        for (TBookmark position : positions.Items) {
            table.GotoBookmark(position);
            ComputeValues(table, width, values);
            for (size_t i = 0; i < width; ++i)
                table.GetFieldValue(fields[i]->GetIndex(), former[changed * width + i], false);
            table.Edit();
            try {
                for (size_t i = 0; i < width; ++i) WriteFieldValue(table, fields[i], &values[i]);
                table.Post();
            } catch (...) {
                table.Cancel();
                throw;
            }
            ++changed;
            ++FRowsAffected;
        }
    } catch (...) {
        for (size_t row = changed; row-- > 0;) {
            try {
                table.GotoBookmark(positions.Items[row]);
                table.Edit();
                for (size_t i = 0; i < width; ++i) WriteFieldValue(table, fields[i], &former[row * width + i]);
                table.Post();
            } catch (...) {
                if (table.GetState() != dsBrowse) table.Cancel();
            }
        }
        FRowsAffected = 0;
        throw;
    }
    hold.Finish();
}

void TOAKSQLUpdate::ComputeValues(TOAKTable& table, size_t count, std::vector<TOAKVariant>& values) {
    // The values come from the row as it is before any of them is written.
    uint8_t* record = table.GetActiveRecord();
    if (FRowForm) {
        FRowValue->BindFields(table.GetCursor());
        FRowValue->SetRecordBuffer(record);
        FRowValue->EvaluateRow();
        int32_t found = 0;
        while (FRowValue->GetRowValue(found) != nullptr) ++found;
        if (found != static_cast<int32_t>(count))
            throw EOAKException(20259, kCountMismatch, {static_cast<int32_t>(count), found, FRowLine, FRowColumn});
        for (size_t i = 0; i < count; ++i) values[i].Assign(*FRowValue->GetRowValue(static_cast<int32_t>(i)), true);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        FValues[i]->BindFields(table.GetCursor());
        FValues[i]->SetRecordBuffer(record);
        values[i].Assign(*FValues[i]->GetValue(true), true);
    }
}
