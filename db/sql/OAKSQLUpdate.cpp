#include "db/sql/OAKSQLUpdate.h"

#include <cstring>

#include "db/components/OAKCursorRows.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
#include "db/sql/OAKExpression.h"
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

// Copies the value into target, keeping target's block when it has the size the value needs: a statement's
// values of one column mostly keep their size from row to row.
void CopyValue(const TOAKVariant& value, TOAKVariant& target) {
    if (value.IsNull())
        target.Clear(value.GetBaseType());
    else if (value.GetSize() > 0)
        target.SetData(value.GetDataPointer(), value.GetSize(), true, value.GetBaseType());
    else
        target.Assign(value, true);
}

// The former values of the columns a statement changes, row after row in one growing block: per value its type,
// a null flag, its size (4 bytes, native order) and its bytes.
class TFormerValues {
public:
    void Add(const TOAKVariant& value) {
        const bool null = value.IsNull();
        const int32_t size = null ? 0 : value.GetSize();
        uint8_t head[6] = {value.GetBaseType(), static_cast<uint8_t>(null ? 1 : 0)};
        std::memcpy(head + 2, &size, sizeof size);
        FStarts.push_back(FBytes.size());
        FBytes.insert(FBytes.end(), head, head + sizeof head);
        if (size > 0) FBytes.insert(FBytes.end(), value.GetDataPointer(), value.GetDataPointer() + size);
    }
    // The nth value added; it shares the block's bytes until the next Add.
    void Get(size_t n, TOAKVariant& value) const {
        const uint8_t* head = FBytes.data() + FStarts[n];
        int32_t size = 0;
        std::memcpy(&size, head + 2, sizeof size);
        if (head[1] != 0)
            value.Clear(head[0]);
        else
            value.SetData(head + 6, size, false, head[0]);
    }

private:
    std::vector<uint8_t> FBytes;
    std::vector<size_t> FStarts;
};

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
    std::vector<TOAKRecordID> positions;
    // The records read to find the rows serve the change while nothing else changes the table.
    TOAKRecordCopies copies;
    TOAKCursorRows(*result, false).CollectPositions(positions, &copies);

    TOAKExternalTable target = OpenExternalTable(FQuery, AnsiString(), FFlag, FPassword, FTableName);
    TOAKTable& table = *target.Table;
    target.OpenForWriting();
    std::vector<int32_t> fields;
    for (const AnsiString& column : FColumns) {
        TField* field = table.FindField(column);
        if (field == nullptr) throw EOAKException(30349, "Field '%s' not found", {column});
        fields.push_back(field->GetIndex());
    }
    TOAKTableWriteHold hold(table.GetCursor(), 20223);
    TOAKCursorRows rows(table);
    rows.UseCopies(copies);
    BindValues(table, rows.GetRecord());
    // The columns' former values of every row changed so far: a failing row puts them back, so that the UPDATE
    // changes all its rows or none.
    const size_t width = fields.size();
    TFormerValues former;
    size_t changed = 0;
    try {
        std::vector<TOAKVariant> values(width);
        TOAKVariant value;
        for (size_t n = 0; n < positions.size(); ++n) {
            rows.Read(positions[n], n);
            {
                const TOAKCursorRows::TOnRow on(rows);
                ComputeValues(width, values);
            }
            for (size_t i = 0; i < width; ++i) {
                rows.GetValue(fields[i], value, false);
                former.Add(value);
            }
            rows.Edit();
            try {
                for (size_t i = 0; i < width; ++i) rows.SetValue(fields[i], values[i]);
            } catch (...) {
                rows.Cancel();
                throw;
            }
            rows.Update();
            ++changed;
            ++FRowsAffected;
        }
        rows.Finish();
    } catch (...) {
        TOAKVariant value;
        for (size_t row = changed; row-- > 0;) {
            try {
                rows.Read(positions[row]);
                rows.Edit();
                try {
                    for (size_t i = 0; i < width; ++i) {
                        former.Get(row * width + i, value);
                        rows.SetValue(fields[i], value);
                    }
                } catch (...) {
                    rows.Cancel();
                    throw;
                }
                rows.Update();
            } catch (...) {
            }
        }
        FRowsAffected = 0;
        throw;
    }
    hold.Finish();
}

void TOAKSQLUpdate::BindValues(TOAKTable& table, uint8_t* record) {
    // The row changed goes by the table's name and its alias, in the values and in their subqueries.
    std::vector<AnsiString> names{FTableName};
    if (!FAlias.empty()) names.push_back(FAlias);
    if (FRowForm) {
        FRowValue->SetCursorNames(names);
        FRowValue->BindFields(table.GetCursor());
        FRowValue->SetRecordBuffer(record);
        return;
    }
    for (const std::unique_ptr<TOAKExpression>& value : FValues) {
        value->SetCursorNames(names);
        value->BindFields(table.GetCursor());
        value->SetRecordBuffer(record);
    }
}

void TOAKSQLUpdate::ComputeValues(size_t count, std::vector<TOAKVariant>& values) {
    // The values come from the row as it is before any of them is written.
    if (FRowForm) {
        FRowValue->EvaluateRow();
        int32_t found = 0;
        while (FRowValue->GetRowValue(found) != nullptr) ++found;
        if (found != static_cast<int32_t>(count))
            throw EOAKException(20259, kCountMismatch, {static_cast<int32_t>(count), found, FRowLine, FRowColumn});
        for (size_t i = 0; i < count; ++i) CopyValue(*FRowValue->GetRowValue(static_cast<int32_t>(i)), values[i]);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const TOAKVariant* value = FValues[i]->GetValue(true);
        if (value == nullptr) throw EOAKException(30359, "Value is Null");
        CopyValue(*value, values[i]);
    }
}
