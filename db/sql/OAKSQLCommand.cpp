/*
 * Supplies the token handling SQL command parsers build on, opens tables that may live in another
 * database file, and keeps locks and a batch around changes to a table. Tokens are copied into
 * FToken as they are read, and the last real position is remembered so that errors can still name
 * a place once the text has run out. The Parse routines expect their first token to be current
 * already and leave the token after their construct current. The write hold is separate from
 * parsing: it is constructed before the rows change, finished on success, and gives up its locks
 * when destroyed.
 */
#include "db/sql/OAKSQLCommand.h"

#include "db/components/OAKDatabase.h"
#include "db/components/OAKQuery.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKBase.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTypes.h"
#include "db/storage/OAKVariant.h"

TOAKExternalTable::TOAKExternalTable() = default;
TOAKExternalTable::TOAKExternalTable(TOAKExternalTable&&) noexcept = default;
TOAKExternalTable& TOAKExternalTable::operator=(TOAKExternalTable&&) noexcept = default;

TOAKExternalTable::~TOAKExternalTable() {
    // The table closes before the database it runs on goes.
    Table.reset();
    Database.reset();
}

TOAKSQLCommand::TOAKSQLCommand(TOAKLexer* lexer, TOAKQuery* query) : FLexer(lexer), FQuery(query) {}

TOAKSQLCommand::~TOAKSQLCommand() = default;

std::unique_ptr<TOAKExpression> TOAKSQLCommand::NewExpression() {
    auto expression = std::make_unique<TOAKExpression>();
    // Without a query the expression keeps its own database name and memory setting.
    if (FQuery != nullptr) {
        expression->SetDatabaseName(FQuery->GetDatabaseName());
        expression->SetInMemory(FQuery->GetInMemory());
    }
    expression->SetCommand(this);
    return expression;
}

void TOAKSQLCommand::Remember() {
    if (FToken.TokenType != tktNone) {
        FLastLine = FToken.LineNo;
        FLastColumn = FToken.ColumnNo;
    }
}

bool TOAKSQLCommand::GetCurrentToken() {
    const bool found = FLexer->GetCurrentToken(FToken);
    Remember();
    return found;
}

bool TOAKSQLCommand::GetNextToken() {
    const bool found = FLexer->GetNextToken(FToken);
    Remember();
    return found;
}

void TOAKSQLCommand::GetNextSpecifiedToken(TTokenKinds allowedKinds, int32_t errorCode, const char* message) {
    if (!GetNextToken()) {
        // With error code 0 the end of the command is not an error here: the caller gets a tktNone
        // token and has to test for it.
        if (errorCode != 0) RaiseEnd(errorCode);
        return;
    }
    if (allowedKinds != 0 && !IsKind(allowedKinds)) RaiseAtToken(errorCode, message);
}

void TOAKSQLCommand::RaiseAtToken(int32_t errorCode, const char* message) const {
    // Past the end there is no token text to quote, so the same code goes out with the
    // end-of-command message instead of the caller's.
    if (AtEnd()) RaiseEnd(errorCode);
    throw EOAKException(errorCode, message, {FToken.Text, FToken.LineNo, FToken.ColumnNo});
}

void TOAKSQLCommand::RaiseExpected(int32_t errorCode, const char* expected) const {
    if (AtEnd()) RaiseEnd(errorCode);
    throw EOAKException(errorCode, "Token '%s' expected, but '%s' found at line %d, column %d",
                        {AnsiString(expected), FToken.Text, FToken.LineNo, FToken.ColumnNo});
}

void TOAKSQLCommand::RaiseEnd(int32_t errorCode) const {
    throw EOAKException(errorCode, SUnexpectedEnd, {FLastLine, FLastColumn});
}

AnsiString TOAKSQLCommand::TokenText(const TToken& token) {
    if (token.TokenType == tktParameter && token.ParamValue != nullptr)
        return token.ParamValue->IsNull() ? AnsiString() : token.ParamValue->GetAsString();
    return token.Text;
}

bool TOAKSQLCommand::ParseFieldPseudonym(AnsiString& alias) {
    if (IsWord(rwAS)) {
        GetNextSpecifiedToken(TokenKinds({tktString, tktQuotedString, tktBracketedString, tktParameter}), 30177,
                              "Field pseudonym expected, but '%s' found at line %d, column %d");
        alias = CurrentText();
        GetNextToken();
        return true;
    }
    // Without AS a quoted string is not taken as an alias. On false the token is left in place for
    // the caller to read as something else.
    if (IsKind(TokenKinds({tktString, tktBracketedString, tktParameter}))) {
        alias = CurrentText();
        GetNextToken();
        return true;
    }
    return false;
}

// Names are appended, so entries already in the vector stay. For "a, b)" the loop stores a, steps
// over the comma, stores b and returns with ")" current.
void TOAKSQLCommand::ParseNameList(std::vector<AnsiString>& names) {
    constexpr TTokenKinds kNameKinds = TokenKinds({tktString, tktQuotedString, tktBracketedString});
    constexpr const char* kExpression = "Field name expected, but expression '%s...' found at line %d, column %d";
    if (!IsKind(kNameKinds)) RaiseAtToken(10408, kExpression);
    for (;;) {
        names.push_back(CurrentText());
        GetNextToken();
        if (FToken.TokenType != tktComma) return;
        if (!GetNextToken()) RaiseEnd(10407);
        if (!IsKind(kNameKinds)) RaiseAtToken(10406, "Unexpected token '%s' found at line %d, column %d");
    }
}

void TOAKSQLCommand::ParseTableName(AnsiString& databaseFileName, AnsiString& tableName, bool& isMemory,
                                    AnsiString& password) {
    constexpr const char* kTableExpected = "Table name expected, but '%s' found at line %d, column %d";
    if (!IsKind(tkNamesOrParameter)) RaiseAtToken(30230, kTableExpected);
    // The flag is only ever raised here. Like the file name and password, it keeps the caller's
    // value when its part is absent, so callers initialise all of them.
    if (IsWord(rwMEMORY)) {
        isMemory = true;
        GetNextSpecifiedToken(tkNamesOrParameter, 30231, kTableExpected);
    }
    tableName = CurrentText();
    GetNextToken();
    // Only the dot shows that the first name was a database file: for "d.t", d is first stored as
    // the table, then moved to databaseFileName before t replaces it. Kinds 0 accepts any token
    // after the dot, but the end of the command still raises 30230.
    if (FToken.TokenType == tktDot) {
        databaseFileName = tableName;
        GetNextSpecifiedToken(0, 30230, kTableExpected);
        tableName = CurrentText();
        GetNextToken();
    }
    if (IsWord(rwPASSWORD)) {
        GetNextSpecifiedToken(TokenKinds({tktQuotedString, tktParameter}), 30238,
                              "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, "
                              "column %d");
        password = CurrentText();
        GetNextToken();
    }
}

TOAKExternalTable TOAKSQLCommand::OpenExternalTable(TOAKQuery* query, const AnsiString& databaseFileName, bool inMemory,
                                                    const AnsiString& password, const AnsiString& tableName,
                                                    const AnsiString& prefix) {
    TOAKExternalTable result;
    // The cast gives null when the query's database is not a TOAKDatabase; the temporary database
    // then keeps its default MultiUser and DisableTempFiles settings.
    auto* queryDatabase = dynamic_cast<TOAKDatabase*>(query->GetDatabase());
    if (!databaseFileName.empty()) {
        result.Database = std::make_unique<TOAKDatabase>(nullptr);
        if (queryDatabase != nullptr) {
            result.Database->SetMultiUser(queryDatabase->GetMultiUser());
            result.Database->SetDisableTempFiles(queryDatabase->GetDisableTempFiles());
        }
        result.Database->SetSessionName(query->GetSessionName());
        result.Database->SetDatabaseFileName(databaseFileName);
        // The table finds its database by this name and the session name, so the name must differ
        // from that of any other temporary database open at the time.
        result.Database->SetDatabaseName(MakeUniqueName(prefix));
        result.Database->SetPassword(password);
        result.Database->SetSilentMode(true);
    }
    // Owned by the query's owner, so that a database component shared there is found; freed with the command.
    result.Table = std::make_unique<TOAKTable>(query->GetOwner());
    if (result.Database) {
        result.Table->SetDatabaseName(result.Database->GetDatabaseName());
        result.Table->SetSessionName(query->GetSessionName());
    } else {
        result.Table->SetDatabaseName(query->GetDatabaseName());
        result.Table->SetSessionName(query->GetSessionName());
    }
    result.Table->SetTableName(tableName);
    result.Table->SetInMemory(inMemory || query->GetInMemory());
    return result;
}

void TOAKExternalTable::OpenForWriting() {
    Table->Open();
    for (int32_t i = 0; i < Table->GetFieldCount(); ++i) Table->GetFields().GetField(i)->SetRequired(false);
}

// Handles one word and does not move on, so the caller advances after each true. Of two opposing
// words the later wins: "DESC ASC" ends with descending false.
bool TOAKSQLCommand::TakeIndexColumnOption(bool& descending, bool& caseInsensitive) const {
    if (IsWord(rwDESC) || IsWord(rwASC))
        descending = IsWord(rwDESC);
    else if (IsWord(rwNOCASE) || IsWord(rwCASE))
        caseInsensitive = IsWord(rwNOCASE);
    else
        return false;
    return true;
}

// ---------------------------------------------------------------- the write hold on a target table

TOAKTableWriteHold::TOAKTableWriteHold(TOAKCursor* cursor, int32_t errorCode) : FCursor(cursor) {
    // Returning here leaves all three flags false, which turns Finish and the destructor into
    // no-ops. A cursor without a session counts as outside a transaction.
    if (FCursor == nullptr || (FCursor->GetSession() != nullptr && FCursor->GetSession()->GetInTransaction())) return;
    // 1125 attempts 80 ms apart keep trying for about 90 seconds. A throw here has nothing to
    // undo, since no lock is held yet.
    if (!FCursor->LockTable(4, kAttempts, false, kPauseMs)) throw EOAKException(errorCode, "Table is locked");
    FWriteLock = true;
    // Tried once, and a refusal does not stop the command; the flag records whether there is a
    // lock to give back.
    FChangeLock = FCursor->LockTable(3, 1, false, 0);
    try {
        FCursor->BeginBatchUpdate();
        FBatch = true;
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the locks have to
        // be released here.
        Release();
        throw;
    }
}

TOAKTableWriteHold::~TOAKTableWriteHold() {
    // FBatch still set means that Finish was never reached.
    if (FBatch) {
        // A command failing part-way keeps what it left before the failure, as each row's own commit would have.
        try {
            FCursor->ApplyBatchUpdate();
        } catch (...) {
            // The failure that ended the command is the one to report; a commit that fails is absent whole.
        }
    }
    Release();
}

void TOAKTableWriteHold::Finish() {
    if (!FBatch) return;
    // Cleared before applying, so that if the commit throws, the destructor does not apply the
    // batch a second time. The locks stay held until destruction either way.
    FBatch = false;
    FCursor->ApplyBatchUpdate();
}

// Unlocks in the reverse order of locking. Exceptions stop here because this runs from the
// destructor, where an escaping one would terminate the program, and from the constructor's
// handler, where it would replace the original error.
void TOAKTableWriteHold::Release() {
    try {
        if (FChangeLock) FCursor->UnlockTable(3, false);
        if (FWriteLock) FCursor->UnlockTable(4, false);
    } catch (...) {
    }
    FChangeLock = FWriteLock = false;
}
