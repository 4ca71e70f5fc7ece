// TOAKLexer: cuts a whole SQL text (one command or a script) into commands of tokens in one pass
// at construction. Parameter placeholders are resolved while lexing: a parameter token carries
// its own copy of the parameter's value.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/OAKReservedWords.h"
#include "platform/os/SysTypes.h"

class TOAKVariant;
class TOAKSQLParam;
class TOAKSQLParams;

enum TTokenType : uint8_t {
    tktNone = 0,             // past the last token
    tktString = 1,           // identifier, operator text or back-quoted name
    tktQuotedString = 2,     // text in single or double quotes
    tktBracketedString = 3,  // text in square brackets
    tktInt = 4,
    tktFloat = 5,
    tktReservedWord = 6,
    tktParameter = 7,  // ":name", ":" + quoted name, or "?"
    tktLeftParenthesis = 8,
    tktRightParenthesis = 9,
    tktComma = 10,
    tktDot = 11,
};

struct TToken {
    TTokenType TokenType = tktNone;
    TOAKReservedWord ReservedWordID = rwNone;
    // Quotes and brackets removed; for a parameter, its name ("Param1" ... for "?").
    AnsiString Text;
    // A copy of the parameter's value for tktParameter tokens, owned by the lexer.
    TOAKVariant* ParamValue = nullptr;
    int32_t LineNo = 0;
    int32_t ColumnNo = 0;
};

struct TSQLCommand {
    std::vector<TToken> Tokens;
    int32_t CurrentToken = 0;
};

// True when the token is the reserved word, or any reserved word for rwNone.
bool IsReservedWord(const TToken& token, TOAKReservedWord word);

class TOAKLexer {
public:
    // Lexes the whole text; params may be nullptr when the text holds no placeholder.
    // Raises EOAKException 30059-30062 and 30358.
    TOAKLexer(const AnsiString& sqlText, TOAKSQLParams* params);
    ~TOAKLexer();
    TOAKLexer(const TOAKLexer&) = delete;
    TOAKLexer& operator=(const TOAKLexer&) = delete;

    int32_t GetCommandCount() const { return static_cast<int32_t>(FCommands.size()); }
    // Moves to the next command; false once past the last.
    bool NextCommand();
    // The current command's index (-1 before the first), and a return to one saved so.
    int32_t GetCurrentCommandNo() const { return FCurrentCommand; }
    void SetCurrentCommandNo(int32_t n) { FCurrentCommand = n; }
    // The current token of the current command; false (and a tktNone token) past the end.
    bool GetCurrentToken(TToken& token) const;
    // The token after the current one, without moving.
    bool LookNextToken(TToken& token) const;
    // The token after the current one; moves on one token even past the end.
    bool GetNextToken(TToken& token);
    int32_t GetCurrentTokenNo() const;
    // Makes token n current; false when n is not below the token count.
    bool SetCurrentTokenNo(int32_t n);
    bool SetCurrentTokenNo(int32_t n, TToken& token);
    // Returns to a position saved with GetCurrentTokenNo, including the one past the last token.
    void RestoreTokenNo(int32_t n);
    // Appends an empty command and makes it current.
    void AddCommand();
    // Appends a copy of the token to the current command and makes it current.
    void AddToken(const TToken& token);
    // Inserts a copy of the token before token n of the current command and makes it current.
    void InsertToken(int32_t n, const TToken& token);
    // Puts a copy of the token in place of token n of the current command.
    void ReplaceToken(int32_t n, const TToken& token);

    // Gives every parameter token the current value of its parameter, in the place its tokens point at, so that
    // what was read from the tokens can take the new values. False when a parameter is gone or its value changed
    // type or turned NULL or non-NULL (what was read may depend on that): then the text must be lexed again, and
    // the values are left part-way changed.
    bool RebindParameters();
    // The values the parameter tokens point at, one per token.
    std::vector<const TOAKVariant*> GetParameterValues() const;

private:
    class TScanner;
    friend class TScanner;

    TSQLCommand* Current();
    const TSQLCommand* Current() const;
    // The parameter of that name, or at that position when it is not below 0; nullptr when there is none.
    const TOAKSQLParam* FindParam(const AnsiString& name, int32_t position) const;

    AnsiString FSQLText;
    TOAKSQLParams* FParams;
    std::vector<TSQLCommand> FCommands;
    int32_t FCurrentCommand = -1;
    // The parameter tokens' values, each with the name it was found by, or its position for "?".
    struct TParamSlot {
        std::unique_ptr<TOAKVariant> Value;
        AnsiString Name;
        int32_t Position = -1;
    };
    std::vector<TParamSlot> FParamValues;
};
