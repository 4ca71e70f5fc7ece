// TOAKSQLCommand: the base of every SQL command. A command reads its own tokens from the lexer's current command
// when it is made (Parse), and runs later (Execute). The base keeps the current token and offers the token routines
// every command parser shares, the one-table name grammar of the DDL commands and the opening of a table that may
// live in another database file.
//
// Ownership: the lexer and the owner query belong to the processor's caller; a command owns what it parsed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "db/sql/OAKLexer.h"
#include "platform/os/SysTypes.h"

class TOAKCursor;
class TOAKDatabase;
class TOAKExpression;
class TOAKFieldSource;
class TOAKOuterScope;
class TOAKQuery;
class TOAKTable;
class TOAKTableReference;

// A set of token kinds, one bit per TTokenType.
using TTokenKinds = uint32_t;
constexpr TTokenKinds TokenKinds(std::initializer_list<TTokenType> kinds) {
    TTokenKinds set = 0;
    for (TTokenType kind : kinds) set |= 1u << kind;
    return set;
}
// The kinds a name may be written with, and the same with a parameter.
inline constexpr TTokenKinds tkNames = TokenKinds({tktString, tktQuotedString, tktBracketedString, tktReservedWord});
inline constexpr TTokenKinds tkNamesOrParameter = tkNames | TokenKinds({tktParameter});

// The message of every error that reports the end of a command.
inline constexpr const char* SUnexpectedEnd = "Unexpected end of SQL command found at line %d, column %d";

// A table of another database file opened for the time of a command: the temporary database component (none for a
// table of the query's own database) and the table component. Freeing it frees both, the table first.
struct TOAKExternalTable {
    std::unique_ptr<TOAKDatabase> Database;
    std::unique_ptr<TOAKTable> Table;
    TOAKExternalTable();
    TOAKExternalTable(TOAKExternalTable&&) noexcept;
    TOAKExternalTable& operator=(TOAKExternalTable&&) noexcept;
    ~TOAKExternalTable();
    // Opens the table to write rows: a NOT NULL column is left to the engine's constraint check (30026).
    void OpenForWriting();
};

// The hold a data-changing command keeps on its target table for the whole change. Outside a transaction it
// takes the write lock (type 4; attempts 80 ms apart, then `errorCode` "Table is locked"), then type 3, and
// begins the cursor's batch, which keeps the rows' changes to be written out in one commit; Finish applies the
// batch. Leaving without Finish (a failure) applies it as well: what the command left before the failure (its own
// undoing, where it has one) stays, as it would with a commit per row. The locks taken are released on every path.
// Inside a transaction it does nothing: the transaction holds the changes.
class TOAKTableWriteHold {
public:
    TOAKTableWriteHold(TOAKCursor* cursor, int32_t errorCode);
    ~TOAKTableWriteHold();
    TOAKTableWriteHold(const TOAKTableWriteHold&) = delete;
    TOAKTableWriteHold& operator=(const TOAKTableWriteHold&) = delete;
    void Finish();

    static constexpr int32_t kAttempts = 1125;
    static constexpr int32_t kPauseMs = 80;

private:
    void Release();
    TOAKCursor* FCursor;
    bool FWriteLock = false;
    bool FChangeLock = false;
    bool FBatch = false;
};

class TOAKSQLCommand {
public:
    // Keeps both; Parse is called by Make, once the object is whole.
    TOAKSQLCommand(TOAKLexer* lexer, TOAKQuery* query);
    virtual ~TOAKSQLCommand();
    TOAKSQLCommand(const TOAKSQLCommand&) = delete;
    TOAKSQLCommand& operator=(const TOAKSQLCommand&) = delete;

    // A command of class T parsed from the lexer's current command.
    template <class T>
    static std::unique_ptr<T> Make(TOAKLexer* lexer, TOAKQuery* query) {
        auto command = std::make_unique<T>(lexer, query);
        command->Parse();
        return command;
    }

    virtual void Parse() = 0;
    // Runs the command; sets the rows affected and, for a command with a result, whether it is read-only.
    virtual void Execute(bool requestLive, bool& readOnly) = 0;
    virtual TOAKCursor* GetResultCursor() { return nullptr; }
    virtual TOAKTable* GetResultTable() { return nullptr; }
    // Set before Execute when the caller reads the result only through GetResultCursor (a query component opening
    // on it), never through the result table.
    void SetResultReadThroughCursor(bool value) { FResultReadThroughCursor = value; }

    int32_t GetRowsAffected() const { return FRowsAffected; }
    TOAKQuery* GetQuery() const { return FQuery; }

    // While the command runs as a subquery: the columns of the rows around it.
    TOAKOuterScope* GetOuterScope() const { return FOuterScope; }
    void SetOuterScope(TOAKOuterScope* scope) { FOuterScope = scope; }
    // While the command builds its operators: the operators of its FROM list, where a subquery inside it looks
    // for the names it does not hold itself.
    virtual TOAKFieldSource* GetBuildSource() const { return nullptr; }
    // A new expression of this command: the query's database and memory option, and the command for subqueries.
    std::unique_ptr<TOAKExpression> NewExpression();

    // Opens a table through a temporary database component named prefix + a random number when a database file is
    // given (its password, the query database's MultiUser and DisableTempFiles, SilentMode), else through the
    // query's database. The table's InMemory is the memory flag or the query's.
    static TOAKExternalTable OpenExternalTable(TOAKQuery* query, const AnsiString& databaseFileName, bool inMemory,
                                               const AnsiString& password, const AnsiString& tableName,
                                               const AnsiString& prefix = "TEMP_DB");

protected:
    // Copies the lexer's current token; false (and a tktNone token) past the end.
    bool GetCurrentToken();
    // Moves on one token and copies it.
    bool GetNextToken();
    // Moves on one token. Past the end with an error code: that code with SUnexpectedEnd at the last token. A token
    // of a kind outside allowedKinds (0: any): the error code with the message and the token's text and position.
    void GetNextSpecifiedToken(TTokenKinds allowedKinds, int32_t errorCode, const char* message);
    // [AS] alias: a string, bracketed or parameter token (quoted too after AS; otherwise 30177).
    bool ParseFieldPseudonym(AnsiString& alias);
    // One-table name: [MEMORY] [database-file "."] table [PASSWORD password]; the cursor ends after it.
    void ParseTableName(AnsiString& databaseFileName, AnsiString& tableName, bool& isMemory, AnsiString& password);

    // name {"," name} from the current token, each a string, quoted or bracketed token (10408 for a missing first
    // name, 10406 for a non-name after ",", 10407 for a missing later one); the cursor ends after the last name.
    void ParseNameList(std::vector<AnsiString>& names);

    // A FROM item: "(" item ")" [alias] | SELECT ... | [MEMORY] [database-file "."] table [[AS] alias]
    // [PASSWORD 'password'], each followed by its joins. False, consuming nothing, when no item starts here.
    bool ParseTableReference(TOAKTableReference& reference);
    // Joins after a FROM item, nesting to the right: the reference becomes the join of its former self and the next.
    void ParseJoins(TOAKTableReference& reference);
    // The sub-select of a FROM item, from SELECT on; the query commands parse it (here 30350).
    virtual void ParseSubSelect(TOAKTableReference& reference);

    // The token's text as a name or value: a parameter gives its value as a string.
    static AnsiString TokenText(const TToken& token);
    AnsiString CurrentText() const { return TokenText(FToken); }
    bool AtEnd() const { return FToken.TokenType == tktNone; }
    bool IsWord(TOAKReservedWord word) const { return IsReservedWord(FToken, word); }
    bool IsKind(TTokenKinds kinds) const { return (kinds >> FToken.TokenType) & 1u; }
    // Takes an index column's option word (ASC, DESC, CASE, NOCASE) into the flags; false for any other token.
    bool TakeIndexColumnOption(bool& descending, bool& caseInsensitive) const;
    // The error code with the message formatted with the current token's text, line and column.
    [[noreturn]] void RaiseAtToken(int32_t errorCode, const char* message) const;
    // The error code with a "Token '%s' expected, but '%s' found" message.
    [[noreturn]] void RaiseExpected(int32_t errorCode, const char* expected) const;
    // The error code with SUnexpectedEnd at the last token read.
    [[noreturn]] void RaiseEnd(int32_t errorCode) const;

    TOAKLexer* FLexer;
    TToken FToken;
    TOAKQuery* FQuery;
    TOAKOuterScope* FOuterScope = nullptr;
    int32_t FRowsAffected = 0;
    // The memory flag of the DDL commands, the INTO MEMORY flag of a query.
    bool FFlag = false;
    bool FResultReadThroughCursor = false;

private:
    void Remember();

    int32_t FReferenceDepth = 0;
    int32_t FLastLine = 1;
    int32_t FLastColumn = 1;
};
