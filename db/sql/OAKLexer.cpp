/*
 * Splits an SQL text into commands and tokens, then serves as a cursor over them. Construction
 * runs the scanner once over the lexer's own copy of the text: characters open, extend or close
 * the last token of the last command, and closing a token settles whether it is a float, a
 * reserved word or a parameter. No command is current at first, so one has to be selected,
 * normally with NextCommand, before tokens can be read. Parameter values sit in slots the lexer
 * owns and tokens point into them, so rebinding changes the values without lexing again.
 */
#include "db/sql/OAKLexer.h"

#include <cctype>
#include <cstring>
#include <utility>

#include "platform/os/Collation.h"
#include "db/sql/OAKSQLParams.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKVariant.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Signs belong here only for exponents such as 1E-5; StartsNewToken has already split off a sign
// that follows anything but E.
bool IsNumberChar(char c) { return IsDigit(c) || c == '.' || c == 'E' || c == 'e' || c == '+' || c == '-'; }

// Letters, digits and underscores: none of them ends a word or starts another token.
bool IsWordChar(char c) { return IsDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'; }

// Sixteen tokens stay below the size at which the allocator first gathers its freed small blocks.
constexpr size_t kTokensReserved = 16;

// Longer than any reserved word.
constexpr size_t kLongestWord = 64;

}  // namespace

bool IsReservedWord(const TToken& token, TOAKReservedWord word) {
    return token.TokenType == tktReservedWord && (word == rwNone || token.ReservedWordID == word);
}

// One pass over the text: the state that exists only while lexing.
class TOAKLexer::TScanner {
public:
    TScanner(TOAKLexer& lexer) : FLexer(lexer), FText(lexer.FSQLText) {}

    // Separators and comments are handled here, other characters go to Step. Text in quotes or
    // brackets is consumed whole when its token begins, so a ';' or '--' inside it does not reach
    // these tests.
    void Run() {
        while (FPos < Size()) {
            const char c = FText[FPos];
            if (c == ';') {
                EndCommand();
                Advance(c);
                ++FPos;
                continue;
            }
            if (c == '-' && Peek(1) == '-') {
                FinishToken();
                // The line is counted here because the skip below passes the line feed without
                // calling Advance.
                ++FLine;
                FColumn = 1;
                while (FPos < Size() && FText[FPos] != '\n') ++FPos;
                if (FPos < Size()) ++FPos;
                FPrev = ' ';
                continue;
            }
            if (c == '/' && Peek(1) == '*') {
                FinishToken();
                Advance('/');
                Advance('*');
                FPos += 2;
                // A comment that is never closed runs to the end of the text without an error;
                // line feeds in it still count towards token positions.
                while (FPos < Size() && !(FText[FPos] == '*' && Peek(1) == '/')) {
                    Advance(FText[FPos]);
                    ++FPos;
                }
                if (FPos < Size()) {
                    Advance('*');
                    Advance('/');
                    FPos += 2;
                }
                FPrev = ' ';
                continue;
            }
            Step(c);
        }
        // The last command needs no ';', so the end of the text closes it and runs the same
        // checks.
        EndCommand();
    }

private:
    int32_t Size() const { return static_cast<int32_t>(FText.size()); }
    char Peek(int32_t offset) const {
        const int32_t at = FPos + offset;
        return at < Size() ? FText[at] : '\0';
    }

    // Keeps the line and column in step with the text. A carriage return takes no column, so CR LF
    // counts as one line break; a tab counts as one column.
    void Advance(char c) {
        if (c == '\n') {
            ++FLine;
            FColumn = 1;
        } else if (c != '\r') {
            ++FColumn;
        }
    }

    // The token being built is the last one of the last command. Valid only once BeginToken has
    // added a token to that command.
    TToken& Open() { return FLexer.FCommands.back().Tokens.back(); }

    // Tells whether c, not yet consumed, begins a token of its own. The answer depends on the open
    // token: a.b gives three tokens and 1.5 one; 1-2 gives three and 1E-5 one.
    bool StartsNewToken(char c) {
        if (!FInToken) return !IsBlank(c);
        if (IsBlank(c)) return false;
        switch (c) {
            case '>':
            case '<':
            case '=':
            case '(':
            case ')':
            case ',':
            case '/':
            case '*':
            case ':':
            case '?':
            case '|': return true;
            default: break;
        }
        const TTokenType kind = Open().TokenType;
        // In a number the point is a decimal point; after anything else it is a token that
        // separates names.
        if (c == '.') return kind != tktInt;
        // A digit right after a point continues it, so .5 becomes a number; any other character
        // leaves the point as a token by itself.
        if (kind == tktDot) return !IsDigit(c);
        if (c == '+' || c == '-') {
            if (kind == tktString) return true;
            // FPrev is the character just before the sign, so only a sign directly after E is
            // taken as the exponent's.
            if (kind == tktInt) return !(FPrev == 'E' || FPrev == 'e');
        }
        return false;
    }

    // Handles one character outside comments and separators. The old token must be finished before
    // BeginToken adds the next, since finishing works on the last token in the list.
    void Step(char c) {
        const bool blank = IsBlank(c);
        const bool startsNew = StartsNewToken(c);
        if (FInToken && (blank || startsNew)) FinishToken();
        if (startsNew) {
            BeginToken(c);
            return;
        }
        if (FInToken) {
            TToken& token = Open();
            // Word characters cannot end the token or contain a line feed, so the run is appended
            // in one go and the column grows by its length.
            if (token.TokenType == tktString && IsWordChar(c)) {
                // The rest of the word's run goes on at once.
                int32_t end = FPos + 1;
                while (end < Size() && IsWordChar(FText[end])) ++end;
                token.Text.append(FText, static_cast<size_t>(FPos), static_cast<size_t>(end - FPos));
                FColumn += end - FPos;
                FPrev = FText[end - 1];
                FPos = end;
                return;
            }
            // A letter run into a number is refused: 12abc fails at the 'a'.
            if ((token.TokenType == tktInt || token.TokenType == tktFloat) && !IsNumberChar(c))
                throw EOAKException(30062, "Invalid numeric symbol '%s' at line %d, column %d",
                                    {AnsiString(1, c), FLine, FColumn});
            // The point turns out to start a number. It becomes tktInt for now, and FinishToken
            // makes it a float because its text contains the point.
            if (token.TokenType == tktDot && IsDigit(c)) token.TokenType = tktInt;
            token.Text += c;
        }
        Advance(c);
        FPrev = c;
        ++FPos;
    }

    // Begins a token at FPos and consumes what the token's first characters decide.
    void BeginToken(char c) {
        // The command is created by its first token, so empty ones, as in ';;' or a trailing ';',
        // add nothing to the list. The parenthesis state starts afresh with it.
        if (!FCommandOpen) {
            // Room for the tokens of a short statement at once.
            FLexer.FCommands.emplace_back().Tokens.reserve(kTokensReserved);
            FCommandOpen = true;
            FDepth = 0;
            FFirstUnmatchedClose = false;
        }
        // The reference stays valid through this method because nothing below adds another token
        // to the command.
        TToken& open = FLexer.FCommands.back().Tokens.emplace_back();
        open.Text.assign(1, c);
        open.LineNo = FLine;
        open.ColumnNo = FColumn;
        FInToken = true;
        // Taken before Consume moves on, so that errors point at the start of the token.
        const int32_t line = FLine;
        const int32_t column = FColumn;
        Consume(c);
        switch (c) {
            case '(':
                open.TokenType = tktLeftParenthesis;
                ++FDepth;
                FOpenLine = line;
                FOpenColumn = column;
                FinishToken();
                return;
            case ')':
                open.TokenType = tktRightParenthesis;
                --FDepth;
                // Only the first surplus ')' is kept for the message. The flag is needed besides
                // the depth, because ')(' ends at depth 0 again.
                if (FDepth < 0 && !FFirstUnmatchedClose) {
                    FFirstUnmatchedClose = true;
                    FCloseLine = line;
                    FCloseColumn = column;
                }
                FinishToken();
                return;
            case ',':
                open.TokenType = tktComma;
                FinishToken();
                return;
            case '.': open.TokenType = tktDot; return;
            case '\'':
            case '"':
                open.TokenType = tktQuotedString;
                ReadQuoted(c, line, column, false);
                return;
            case '[':
                open.TokenType = tktBracketedString;
                ReadQuoted(']', line, column, false);
                return;
            case '`':
                open.TokenType = tktString;
                ReadQuoted('`', line, column, true);
                return;
            default: break;
        }
        if (IsDigit(c)) {
            open.TokenType = tktInt;
            return;
        }
        open.TokenType = tktString;
        // A quoted parameter name, such as :"my name", may hold blanks and is read whole here. The
        // colon is put back in front so that FinishToken recognises a parameter.
        if (c == ':' && FPos < Size() && (FText[FPos] == '\'' || FText[FPos] == '"' || FText[FPos] == '[')) {
            const char quote = FText[FPos];
            Consume(quote);
            const AnsiString name = ReadQuotedText(quote == '[' ? ']' : quote, line, column, false);
            Open().Text = ":" + name;
            FinishToken();
            return;
        }
        switch (c) {
            case '-':
            case '+':
            case '*':
            case '/':
            case '=': FinishToken(); return;
            case '|':
            case '<':
            case '>': {
                const char next = FPos < Size() ? FText[FPos] : '\0';
                // The second character has to be taken now: left to Step, the '=' of '<=' would
                // begin a token of its own.
                if ((c == '|' && next == '|') || (c == '<' && (next == '=' || next == '>')) ||
                    (c == '>' && next == '=')) {
                    open.Text += next;
                    Consume(next);
                }
                FinishToken();
                return;
            }
            default: return;
        }
    }

    // Moves past one character of the text.
    void Consume(char c) {
        Advance(c);
        FPrev = c;
        ++FPos;
    }

    void ReadQuoted(char close, int32_t line, int32_t column, bool backslashEscapes) {
        AnsiString text = ReadQuotedText(close, line, column, backslashEscapes);
        TToken& token = Open();
        token.Text = std::move(text);
        // For a back-quoted name the type is tktString like that of a plain word, so this flag is
        // what keeps it from becoming a reserved word or a parameter.
        const bool isName = close == ']' || close == '`';
        FinishToken(isName);
    }

    // Reads up to the closing character; a doubled closing character stands for one.
    AnsiString ReadQuotedText(char close, int32_t line, int32_t column, bool backslashEscapes) {
        AnsiString text;
        // Stays set if the text runs out before the closing character; EndCommand then raises the
        // error with the opening position.
        FUnterminated = true;
        FQuoteLine = line;
        FQuoteColumn = column;
        while (FPos < Size()) {
            const char c = FText[FPos];
            // A backslash makes the next character literal, closing quote included. As the last
            // character of the text it is ordinary text.
            if (backslashEscapes && c == '\\' && FPos + 1 < Size()) {
                Consume(c);
                const char literal = FText[FPos];
                text += literal;
                Consume(literal);
                continue;
            }
            if (c == close) {
                // In 'it''s' the two middle quotes add one quote to the text and reading goes on.
                if (FPos + 1 < Size() && FText[FPos + 1] == close) {
                    text += close;
                    Consume(c);
                    Consume(c);
                    continue;
                }
                Consume(c);
                FUnterminated = false;
                break;
            }
            text += c;
            Consume(c);
        }
        return text;
    }

    // Closes the open token: numbers become floats, words become reserved words, placeholders
    // become parameters. A name written in brackets or back quotes is never a reserved word.
    void FinishToken(bool isQuotedName = false) {
        if (!FInToken) return;
        FInToken = false;
        TToken& token = Open();
        if (token.TokenType == tktInt) {
            // Any point or exponent makes a float: 12 stays tktInt, 1.5 and 1E5 become tktFloat.
            if (token.Text.find_first_of(".eE") != AnsiString::npos) token.TokenType = tktFloat;
            return;
        }
        if (token.TokenType != tktString || isQuotedName) return;
        if (!token.Text.empty() && (token.Text[0] == ':' || token.Text[0] == '?')) {
            ResolveParameter(token);
            return;
        }
        // A word short enough to be reserved is upper-cased on the stack; a longer one is no reserved word.
        char upper[kLongestWord];
        const size_t length = token.Text.size();
        // The buffer holds kLongestWord characters, so this test also guards the copy below.
        if (length > sizeof upper) return;
        std::memcpy(upper, token.Text.data(), length);
        CharUpperBuffA(upper, static_cast<uint32_t>(length));
        const TOAKReservedWord word = FindReservedWord(std::string_view(upper, length));
        if (word != rwNone) {
            // Only the type and ID change; Text keeps the case it was written in.
            token.TokenType = tktReservedWord;
            token.ReservedWordID = word;
        }
    }

    // Gives the token a private copy of its parameter's value. A name used twice gets two slots,
    // one per token.
    void ResolveParameter(TToken& token) {
        token.TokenType = tktParameter;
        TParamSlot slot;
        if (token.Text[0] == ':') {
            token.Text.erase(0, 1);
            slot.Name = token.Text;
        } else {
            // The position counts from 0 and the name from 1: the first '?' looks up position 0
            // and is called Param1.
            slot.Position = FPositional++;
            token.Text = "Param" + std::to_string(FPositional);
        }
        const TOAKSQLParam* param = FLexer.FindParam(slot.Name, slot.Position);
        if (param == nullptr) throw EOAKException(30358, "Value for parameter '%s' not found", {token.Text});
        slot.Value = std::make_unique<TOAKVariant>();
        slot.Value->Assign(*param, true);
        // The value is on the heap, so this pointer survives the slot's move into the vector and
        // the vector's later growth.
        token.ParamValue = slot.Value.get();
        FLexer.FParamValues.push_back(std::move(slot));
    }

    // Closes the command and reports what was left open in it. The unterminated string comes
    // first, because parentheses swallowed by it would make the counts misleading.
    void EndCommand() {
        FinishToken();
        if (FCommandOpen) {
            FCommandOpen = false;
            if (FUnterminated)
                throw EOAKException(30061, "Unterminated string at line %d, column %d", {FQuoteLine, FQuoteColumn});
            if (FFirstUnmatchedClose)
                throw EOAKException(30060, "Unexpected symbol ')' found at line %d, column %d",
                                    {FCloseLine, FCloseColumn});
            if (FDepth > 0)
                throw EOAKException(30059, "Missing symbol ')' at line %d, column %d", {FOpenLine, FOpenColumn});
        }
        FPrev = ' ';
    }

    TOAKLexer& FLexer;
    const AnsiString& FText;
    int32_t FPos = 0;
    int32_t FLine = 1;
    int32_t FColumn = 1;
    bool FInToken = false;
    bool FCommandOpen = false;
    int32_t FDepth = 0;
    bool FFirstUnmatchedClose = false;
    // Not reset between commands: '?' placeholders are numbered through the whole script.
    int32_t FPositional = 0;
    char FPrev = ' ';
    int32_t FOpenLine = 0, FOpenColumn = 0;
    int32_t FCloseLine = 0, FCloseColumn = 0;
    int32_t FQuoteLine = 0, FQuoteColumn = 0;
    bool FUnterminated = false;
};

// The parameter list is kept by pointer and read again by RebindParameters, so it must still exist
// when that is called.
TOAKLexer::TOAKLexer(const AnsiString& sqlText, TOAKSQLParams* params) : FSQLText(sqlText), FParams(params) {
    TScanner(*this).Run();
}

// Defined here because the slots delete TOAKVariant objects, whose type the header only declares.
TOAKLexer::~TOAKLexer() = default;

const TOAKSQLParam* TOAKLexer::FindParam(const AnsiString& name, int32_t position) const {
    if (FParams == nullptr) return nullptr;
    if (position < 0) return FParams->FindParam(name);
    return position < FParams->Count() ? FParams->Items(position) : nullptr;
}

// The pointers follow the order of the placeholders in the text and are valid only while the lexer
// lives.
std::vector<const TOAKVariant*> TOAKLexer::GetParameterValues() const {
    std::vector<const TOAKVariant*> values;
    for (const TParamSlot& slot : FParamValues) values.push_back(slot.Value.get());
    return values;
}

bool TOAKLexer::RebindParameters() {
    for (TParamSlot& slot : FParamValues) {
        const TOAKSQLParam* param = FindParam(slot.Name, slot.Position);
        // The comparison is with the value of the last binding, so an integer parameter that is
        // now NULL or a string stops the rebinding.
        if (param == nullptr || param->IsNull() != slot.Value->IsNull() ||
            param->GetBaseType() != slot.Value->GetBaseType())
            return false;
        slot.Value->Assign(*param, true);
    }
    return true;
}

// Null both before the first command and past the last. The pointer goes stale when AddCommand
// grows the list.
TSQLCommand* TOAKLexer::Current() {
    if (FCurrentCommand < 0 || FCurrentCommand >= GetCommandCount()) return nullptr;
    return &FCommands[FCurrentCommand];
}

const TSQLCommand* TOAKLexer::Current() const {
    if (FCurrentCommand < 0 || FCurrentCommand >= GetCommandCount()) return nullptr;
    return &FCommands[FCurrentCommand];
}

bool TOAKLexer::NextCommand() {
    // Stops one past the last: with two commands the index goes 0, 1, 2 and then stays at 2,
    // returning false.
    if (FCurrentCommand < GetCommandCount()) ++FCurrentCommand;
    return FCurrentCommand < GetCommandCount();
}

namespace {

// Copies the token out, or resets it to tktNone so that the caller never sees an old one.
bool TokenAt(const TSQLCommand* command, int32_t index, TToken& token) {
    if (command == nullptr || index < 0 || index >= static_cast<int32_t>(command->Tokens.size())) {
        token = TToken();
        return false;
    }
    token = command->Tokens[index];
    return true;
}

}  // namespace

bool TOAKLexer::GetCurrentToken(TToken& token) const {
    const TSQLCommand* command = Current();
    return TokenAt(command, command ? command->CurrentToken : 0, token);
}

bool TOAKLexer::LookNextToken(TToken& token) const {
    const TSQLCommand* command = Current();
    return TokenAt(command, command ? command->CurrentToken + 1 : 0, token);
}

bool TOAKLexer::GetNextToken(TToken& token) {
    const bool found = LookNextToken(token);
    TSQLCommand* command = Current();
    // The position stops at the token count, one past the last token, however often this is
    // called. As it starts at 0, the first token is read with GetCurrentToken, not here.
    if (command != nullptr && command->CurrentToken < static_cast<int32_t>(command->Tokens.size()))
        ++command->CurrentToken;
    return found;
}

int32_t TOAKLexer::GetCurrentTokenNo() const {
    const TSQLCommand* command = Current();
    return command ? command->CurrentToken : 0;
}

bool TOAKLexer::SetCurrentTokenNo(int32_t n) {
    TSQLCommand* command = Current();
    // The place past the last token is refused here; RestoreTokenNo accepts it.
    if (command == nullptr || n < 0 || n >= static_cast<int32_t>(command->Tokens.size())) return false;
    command->CurrentToken = n;
    return true;
}

bool TOAKLexer::SetCurrentTokenNo(int32_t n, TToken& token) {
    // On failure neither the position nor the caller's token changes.
    if (!SetCurrentTokenNo(n)) return false;
    return GetCurrentToken(token);
}

void TOAKLexer::RestoreTokenNo(int32_t n) {
    TSQLCommand* command = Current();
    if (command == nullptr) return;
    const int32_t count = static_cast<int32_t>(command->Tokens.size());
    command->CurrentToken = n < 0 ? 0 : (n > count ? count : n);
}

void TOAKLexer::AddCommand() {
    FCommands.emplace_back();
    FCurrentCommand = GetCommandCount() - 1;
}

void TOAKLexer::InsertToken(int32_t n, const TToken& token) {
    TSQLCommand* command = Current();
    // n may equal the token count, which appends. Positions saved at n or later then point one
    // token too early.
    if (command == nullptr || n < 0 || n > static_cast<int32_t>(command->Tokens.size())) return;
    command->Tokens.insert(command->Tokens.begin() + n, token);
    command->CurrentToken = n;
}

void TOAKLexer::ReplaceToken(int32_t n, const TToken& token) {
    TSQLCommand* command = Current();
    if (command == nullptr || n < 0 || n >= static_cast<int32_t>(command->Tokens.size())) return;
    command->Tokens[static_cast<size_t>(n)] = token;
}

void TOAKLexer::AddToken(const TToken& token) {
    // Also starts a new command when the cursor stands past the last one.
    if (Current() == nullptr) AddCommand();
    TSQLCommand* command = Current();
    // Only the ParamValue pointer is copied: no slot is made, so the value must be kept alive by
    // its owner and RebindParameters does not reach it through this token.
    command->Tokens.push_back(token);
    command->CurrentToken = static_cast<int32_t>(command->Tokens.size()) - 1;
}
