/*
 * Runs a text of one or more SQL commands. The lexer cuts the text into tokens, MakeCommand picks
 * a command class from the leading words, and the whole text is parsed before the first command
 * executes. Row counts are summed over the commands, while the cursor returned is the last
 * command's. Lexer and commands outlive the run, so an unchanged text of one command can run again
 * with new parameter values and no parsing.
 */
#include "db/sql/OAKSQLProcessor.h"

#include "db/sql/OAKSQLCommand.h"
#include "db/sql/OAKSQLDDL.h"
#include "db/sql/OAKSQLDelete.h"
#include "db/sql/OAKSQLInsert.h"
#include "db/sql/OAKSQLSelect.h"
#include "db/sql/OAKSQLTransactions.h"
#include "db/sql/OAKSQLUpdate.h"
#include "db/storage/OAKBase.h"
#include "db/storage/OAKException.h"

namespace {

constexpr const char* kSQLTokenExpected = "SQL token expected, but '%s' found at line %d, column %d";
constexpr const char* kObjectTypeExpected = "Object type keyword expected, but '%s' found at line %d, column %d";

// The message must take the token's text, line and column in that order. Being noreturn lets
// SecondWord and MakeCommand end on this call without a return value.
[[noreturn]] void RaiseAt(int32_t code, const char* message, const TToken& token) {
    throw EOAKException(code, message, {token.Text, token.LineNo, token.ColumnNo});
}

// The second word of a two-word command: present (missingCode otherwise) and one of the words (wrongCode).
TOAKReservedWord SecondWord(const TOAKLexer& lexer, const TToken& first, std::initializer_list<TOAKReservedWord> words,
                            int32_t missingCode, int32_t wrongCode) {
    TToken second;
    if (!lexer.LookNextToken(second)) throw EOAKException(missingCode, SUnexpectedEnd, {first.LineNo, first.ColumnNo});
    for (TOAKReservedWord word : words)
        if (IsReservedWord(second, word)) return word;
    RaiseAt(wrongCode, kObjectTypeExpected, second);
}

}  // namespace

TOAKSQLProcessor::TOAKSQLProcessor(TOAKQuery* query) : FQuery(query) {}

TOAKSQLProcessor::~TOAKSQLProcessor() {
    // Commands read the lexer's tokens: they go first.
    FCommands.clear();
    FLexer.reset();
}

void TOAKSQLProcessor::SetSQLText(const AnsiString& text) {
    // An equal text keeps the lexer and the parsed commands, which ExecuteAgain needs; a new text
    // drops both, commands first.
    if (text == FSQLText) return;
    FCommands.clear();
    FLexer.reset();
    FSQLText = text;
}

TOAKCursor* TOAKSQLProcessor::ExecuteAgain() {
    // A nullptr here is no error: ExecuteCommands then parses from the text.
    if (!FLexer || FCommands.size() != 1 || FLexer->GetCommandCount() != 1) return nullptr;
    auto* query = dynamic_cast<TOAKSQLCursorCommand*>(FCommands[0].get());
    // The parameters are rebound last, once the command has agreed to run again.
    if (query == nullptr || !query->CanExecuteAgain() || !FLexer->RebindParameters()) return nullptr;
    try {
        query->ExecuteAgain(FRequestLive, FReadOnly);
    } catch (...) {
        // The next run starts from the text.
        FCommands.clear();
        FLexer.reset();
        throw;
    }
    FRowsAffected = query->GetRowsAffected();
    TOAKCursor* cursor = query->GetResultCursor();
    if (cursor != nullptr) cursor->First();
    return cursor;
}

TOAKCursor* TOAKSQLProcessor::ExecuteCommands(bool forCursor) {
    FRowsAffected = 0;
    if (TOAKCursor* cursor = ExecuteAgain()) return cursor;
    FCommands.clear();
    FLexer.reset();
    FLexer = std::make_unique<TOAKLexer>(FSQLText, &FParams);
    ParseCommands(*FLexer);
    if (FCommands.empty()) return nullptr;
    const size_t last = FCommands.size() - 1;
    // Must be set before the loop, as the last command executes there.
    FCommands[last]->SetResultReadThroughCursor(forCursor);
    for (size_t i = 0; i <= last; ++i) {
        FCommands[i]->Execute(FRequestLive, FReadOnly);
        FRowsAffected += FCommands[i]->GetRowsAffected();
        // An earlier command is freed as soon as it has run; the last is kept because its cursor
        // is fetched below. Commands reporting 2, 0 and 5 rows leave FRowsAffected at 7.
        if (i < last) FCommands[i].reset();
    }
    TOAKCursor* cursor = FCommands[last]->GetResultCursor();
    if (cursor != nullptr) cursor->First();
    return cursor;
}

void TOAKSQLProcessor::ParseCommands(TOAKLexer& lexer) {
    if (lexer.GetCommandCount() == 0) throw EOAKException(30145, "Blank SQL command");
    // A syntax error in a later command is raised here, before an earlier one has changed
    // anything.
    while (lexer.NextCommand()) {
        FCommands.push_back(MakeCommand(lexer));
        TToken rest;
        // A token still current after the command was built is one its parser did not take.
        if (lexer.GetCurrentToken(rest))
            RaiseAt(20260, "End of SQL command expected, but '%s' found at line %d, column %d", rest);
    }
}

// The second word is only looked at, not consumed, so the command's own parser still starts from
// its first token.
std::unique_ptr<TOAKSQLCommand> TOAKSQLProcessor::MakeCommand(TOAKLexer& lexer) {
    TToken first;
    if (!lexer.GetCurrentToken(first)) throw EOAKException(30146, "Blank SQL command");
    TOAKLexer* l = &lexer;
    if (first.TokenType == tktLeftParenthesis || IsReservedWord(first, rwSELECT))
        return TOAKSQLCommand::Make<TOAKSQLUnion>(l, FQuery);
    if (first.TokenType != tktReservedWord) RaiseAt(30154, kSQLTokenExpected, first);
    switch (first.ReservedWordID) {
        case rwINSERT: return TOAKSQLCommand::Make<TOAKSQLInsert>(l, FQuery);
        case rwDELETE: return TOAKSQLCommand::Make<TOAKSQLDelete>(l, FQuery);
        case rwUPDATE: return TOAKSQLCommand::Make<TOAKSQLUpdate>(l, FQuery);
        case rwTRUNCATE: return TOAKSQLCommand::Make<TOAKDDLTruncateTable>(l, FQuery);
        case rwCREATE:
            // UNIQUE and INDEX both lead to TOAKDDLCreateIndex; what follows UNIQUE is not checked
            // here.
            if (SecondWord(lexer, first, {rwTABLE, rwUNIQUE, rwINDEX}, 30148, 30147) == rwTABLE)
                return TOAKSQLCommand::Make<TOAKDDLCreateTable>(l, FQuery);
            return TOAKSQLCommand::Make<TOAKDDLCreateIndex>(l, FQuery);
        case rwDROP:
            if (SecondWord(lexer, first, {rwTABLE, rwINDEX}, 30150, 30149) == rwTABLE)
                return TOAKSQLCommand::Make<TOAKDDLDropTable>(l, FQuery);
            return TOAKSQLCommand::Make<TOAKDDLDropIndex>(l, FQuery);
        case rwALTER:
            // Called for its check alone: a word other than TABLE raises 30151, a missing one
            // 30152.
            SecondWord(lexer, first, {rwTABLE}, 30152, 30151);
            return TOAKSQLCommand::Make<TOAKDDLAlterTable>(l, FQuery);
        case rwRENAME: {
            TToken second;
            // Just the presence of a second word is tested; whichever it is, TOAKDDLRenameTable
            // gets the command.
            if (!lexer.LookNextToken(second))
                throw EOAKException(30353, SUnexpectedEnd, {first.LineNo, first.ColumnNo});
            return TOAKSQLCommand::Make<TOAKDDLRenameTable>(l, FQuery);
        }
        case rwSTART: return TOAKSQLCommand::Make<TOAKSQLStartTransaction>(l, FQuery);
        case rwCOMMIT: return TOAKSQLCommand::Make<TOAKSQLCommit>(l, FQuery);
        case rwROLLBACK: return TOAKSQLCommand::Make<TOAKSQLRollback>(l, FQuery);
        default: RaiseAt(30153, kSQLTokenExpected, first);
    }
}
