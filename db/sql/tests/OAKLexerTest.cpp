/*
 * Checks that SQL text is cut into commands and tokens with the right kind, text and position, and
 * that placeholders get their values. The lexer scans the whole text while it is constructed, so
 * the errors tested here come from the constructor, and a parameter list has to be filled before
 * that. NextCommand then selects the next command that has tokens, GetCurrentToken reads its first
 * token, and GetNextToken steps on until it returns false. Helpers turn this walk into plain lists
 * that the tests compare.
 */
#include "db/sql/OAKLexer.h"

#include <gtest/gtest.h>

#include <functional>

#include "db/sql/OAKSQLParams.h"
#include "db/storage/OAKException.h"

namespace {

// A copy of the token fields that the tests compare. gtest uses the equality to match lists of
// these and the stream operator to print them when they differ.
struct Tok {
    TTokenType type;
    std::string text;
    int line;
    int column;
    bool operator==(const Tok& o) const {
        return type == o.type && text == o.text && line == o.line && column == o.column;
    }
};

std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << int(t.type) << ",'" << t.text << "'," << t.line << "," << t.column << "}";
}

// Every command's tokens.
std::vector<std::vector<Tok>> Lex(const std::string& text, TOAKSQLParams* params = nullptr) {
    TOAKLexer lexer(text, params);
    std::vector<std::vector<Tok>> commands;
    while (lexer.NextCommand()) {
        commands.emplace_back();
        TToken token;
        // NextCommand leaves the first token current, so the walk begins with GetCurrentToken;
        // beginning with GetNextToken would lose that token.
        for (bool ok = lexer.GetCurrentToken(token); ok; ok = lexer.GetNextToken(token))
            commands.back().push_back({token.TokenType, token.Text, token.LineNo, token.ColumnNo});
    }
    return commands;
}

std::vector<TTokenType> Kinds(const std::string& text) {
    std::vector<TTokenType> kinds;
    for (const auto& command : Lex(text))
        for (const Tok& t : command) kinds.push_back(t.type);
    return kinds;
}

std::string LexError(const std::string& text, TOAKSQLParams* params = nullptr) {
    try {
        TOAKLexer lexer(text, params);
    } catch (const EOAKException& e) {
        return e.GetMessage();
    }
    return "";
}

}  // namespace

TEST(OAKLexer, TokensWithPositions) {
    const auto commands = Lex("SELECT [Order Details].Qty, 'It''s' -- note\n  FROM t\tWHERE x<>1.5E+3");
    ASSERT_EQ(commands.size(), 1u);
    // Columns count from 1 and belong to a token's first character, so the bracketed name starts
    // at 8, where the bracket is, though its text leaves the brackets out. The doubled quote
    // becomes one. The comment yields no token, and a tab counts as one column: t is at 8, the tab
    // at 9, WHERE at 10.
    const std::vector<Tok> expected = {
        {tktReservedWord, "SELECT", 1, 1},
        {tktBracketedString, "Order Details", 1, 8},
        {tktDot, ".", 1, 23},
        {tktString, "Qty", 1, 24},
        {tktComma, ",", 1, 27},
        {tktQuotedString, "It's", 1, 29},
        {tktReservedWord, "FROM", 2, 3},
        {tktString, "t", 2, 8},
        {tktReservedWord, "WHERE", 2, 10},
        {tktString, "x", 2, 16},
        {tktString, "<>", 2, 17},
        {tktFloat, "1.5E+3", 2, 19},
    };
    EXPECT_EQ(commands[0], expected);
}

TEST(OAKLexer, TokenKindsTable) {
    struct Case {
        const char* text;
        std::vector<TTokenType> kinds;
    };
    // Names and operators share the kind tktString. A dot between names is a token of its own, but
    // before digits it starts a float, as in .5. Backquotes turn select into a plain name, and
    // comments separate tokens without leaving one.
    const Case cases[] = {
        {"a.b", {tktString, tktDot, tktString}},
        {".5", {tktFloat}},
        {"2e-1", {tktFloat}},
        {"12", {tktInt}},
        {"a-b", {tktString, tktString, tktString}},
        {"x<=y x>=y a||b",
         {tktString, tktString, tktString, tktString, tktString, tktString, tktString, tktString, tktString}},
        {"x < y", {tktString, tktString, tktString}},
        {"`select`", {tktString}},
        {"select Select", {tktReservedWord, tktReservedWord}},
        {"f(1,2)", {tktString, tktLeftParenthesis, tktInt, tktComma, tktInt, tktRightParenthesis}},
        {"a/*x\n;y*/b", {tktString, tktString}},
        {"a--x\nb", {tktString, tktString}},
        {"a -- last line", {tktString}},
        {"\"double\"", {tktQuotedString}},
    };
    for (const Case& c : cases) EXPECT_EQ(Kinds(c.text), c.kinds) << c.text;
}

// Names and operators have the same kind, so the texts are compared to show where each operator
// begins and ends.
TEST(OAKLexer, OperatorsStayWhole) {
    const auto commands = Lex("x<>y a||b c<=d");
    std::vector<std::string> texts;
    for (const Tok& t : commands[0]) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "<>", "y", "a", "||", "b", "c", "<=", "d"}));
}

TEST(OAKLexer, ReservedWordsByIndex) {
    TOAKLexer lexer("absolute Area [select] sqrt", nullptr);
    ASSERT_TRUE(lexer.NextCommand());
    TToken t;
    lexer.GetCurrentToken(t);
    EXPECT_TRUE(IsReservedWord(t, rwABSOLUTE));
    // Index 0 is a real word, so 0 must not be taken for the absence of one; rwNone stands for
    // that.
    EXPECT_EQ(t.ReservedWordID, 0);
    lexer.GetNextToken(t);
    EXPECT_FALSE(IsReservedWord(t, rwNone));
    EXPECT_EQ(t.ReservedWordID, rwNone);
    lexer.GetNextToken(t);
    EXPECT_EQ(t.TokenType, tktBracketedString);
    EXPECT_FALSE(IsReservedWord(t, rwSELECT));
    lexer.GetNextToken(t);
    EXPECT_TRUE(IsReservedWord(t, rwSQRT));
    // Asked for rwNone, IsReservedWord tells whether the token is a reserved word at all; for the
    // name Area above it gave false.
    EXPECT_TRUE(IsReservedWord(t, rwNone));
}

TEST(OAKLexer, CommandsAndCursor) {
    // Commands without tokens are skipped, whether they are blank or hold just a comment, and a
    // semicolon inside quotes does not end a command.
    EXPECT_EQ(Lex("SELECT a FROM t; ; SELECT b FROM u;").size(), 2u);
    EXPECT_EQ(Lex("  ;; -- nothing\n").size(), 0u);
    EXPECT_EQ(Lex("SELECT ';' FROM t").size(), 1u);

    TOAKLexer lexer("a b", nullptr);
    TToken t;
    EXPECT_FALSE(lexer.GetCurrentToken(t));  // before the first command
    ASSERT_TRUE(lexer.NextCommand());
    EXPECT_TRUE(lexer.LookNextToken(t));
    EXPECT_EQ(t.Text, "b");
    // LookNextToken reads ahead without moving, so the position is still 0.
    EXPECT_EQ(lexer.GetCurrentTokenNo(), 0);
    EXPECT_TRUE(lexer.GetNextToken(t));
    EXPECT_FALSE(lexer.GetNextToken(t));  // past the end it still moves on
    EXPECT_EQ(t.TokenType, tktNone);
    EXPECT_EQ(lexer.GetCurrentTokenNo(), 2);
    // GetNextToken can run to position 2, one past the two tokens, but a direct jump there is
    // refused.
    EXPECT_FALSE(lexer.SetCurrentTokenNo(2));
    EXPECT_TRUE(lexer.SetCurrentTokenNo(0, t));
    EXPECT_EQ(t.Text, "a");
    EXPECT_FALSE(lexer.NextCommand());
}

TEST(OAKLexer, Parameters) {
    TOAKSQLParams params;
    TOAKSQLParam* id = params.AddParam();
    id->SetName("Id");
    id->SetAsInteger(7);
    TOAKSQLParam* area = params.AddParam();
    area->SetName("Area Code");
    area->SetAsString("CD");
    TOAKSQLParam* unset = params.AddParam();
    unset->SetName("ID");  // shadowed: the first match wins

    // Names are matched without regard to case, so :id finds Id. Each ? takes an entry of the list
    // by its own count, which the named placeholders do not advance: the first is Param1 with 7,
    // the second Param2 with 'CD'.
    TOAKLexer lexer("x = :id AND y = :\"Area Code\" OR ? < ?", &params);
    ASSERT_TRUE(lexer.NextCommand());
    std::vector<TToken> parameters;
    TToken t;
    for (bool ok = lexer.GetCurrentToken(t); ok; ok = lexer.GetNextToken(t))
        if (t.TokenType == tktParameter) parameters.push_back(t);
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0].Text, "id");
    EXPECT_EQ(parameters[0].ParamValue->GetAsInteger(), 7);
    EXPECT_EQ(parameters[1].Text, "Area Code");
    EXPECT_EQ(parameters[1].ParamValue->GetAsString(), "CD");
    EXPECT_EQ(parameters[2].Text, "Param1");
    EXPECT_EQ(parameters[2].ParamValue->GetAsInteger(), 7);
    EXPECT_EQ(parameters[3].Text, "Param2");
    EXPECT_EQ(parameters[3].ParamValue->GetAsString(), "CD");
    // The token holds a copy: changing the list afterwards does not reach it.
    id->SetAsInteger(8);
    EXPECT_EQ(parameters[0].ParamValue->GetAsInteger(), 7);
    EXPECT_EQ(params.FindParam("area code"), area);
    EXPECT_TRUE(unset->IsNull());
}

TEST(OAKLexer, Errors) {
    TOAKSQLParams params;
    params.AddParam()->SetName("only");
    struct Case {
        const char* text;
        const char* message;
    };
    // The list holds one parameter, so the first ? is served, even with no value set, and the
    // second fails as Param2. An unclosed parenthesis or string is reported where it opens, a bad
    // number at the wrong character: the a of 12abc is at column 7. SELECT a) (b has one
    // parenthesis of each sort, yet fails at the ')' because nothing is open there.
    const Case cases[] = {
        {"SELECT (a", "Missing symbol ')' at line 1, column 8 - Native error: 30059"},
        {"SELECT a)", "Unexpected symbol ')' found at line 1, column 9 - Native error: 30060"},
        {"SELECT a) (b", "Unexpected symbol ')' found at line 1, column 9 - Native error: 30060"},
        {"x = 'abc", "Unterminated string at line 1, column 5 - Native error: 30061"},
        {"x = 12abc", "Invalid numeric symbol 'a' at line 1, column 7 - Native error: 30062"},
        {"x = :missing", "Value for parameter 'missing' not found - Native error: 30358"},
        {"x = ? + ?", "Value for parameter 'Param2' not found - Native error: 30358"},
    };
    for (const Case& c : cases) EXPECT_EQ(LexError(c.text, &params), c.message) << c.text;
    // Without a parameter list a placeholder is reported, not dereferenced.
    EXPECT_EQ(LexError("x = :p"), "Value for parameter 'p' not found - Native error: 30358");
}

TEST(OAKLexer, ParameterNamesThatAreWordsOfTheLanguage) {
    // Short names, type names and keywords after ':' are parameter names, each one token.
    for (const char* name :
         {"d",  "t",  "ts", "dt",  "b",   "m",    "o",    "e",    "x",         "as",     "in",     "is", "or", "on",
          "to", "by", "if", "and", "not", "null", "date", "time", "timestamp", "select", "values", "e1", "_"}) {
        SCOPED_TRACE(name);
        TOAKSQLParams params;
        TOAKSQLParam* param = params.AddParam();
        param->SetName(name);
        param->SetAsInteger(5);
        TOAKLexer lexer(AnsiString("VALUES (:") + name + ", :" + name + ")", &params);
        ASSERT_TRUE(lexer.NextCommand());
        std::vector<TToken> tokens;
        TToken t;
        for (bool ok = lexer.GetCurrentToken(t); ok; ok = lexer.GetNextToken(t)) tokens.push_back(t);
        // VALUES, '(', a parameter, the comma, a parameter and ')' make 6. The colon belongs to
        // the parameter's token, which puts the parameters at 2 and 4.
        ASSERT_EQ(tokens.size(), 6u);
        for (const size_t at : {size_t(2), size_t(4)}) {
            EXPECT_EQ(tokens[at].TokenType, tktParameter);
            EXPECT_EQ(tokens[at].Text, name);
            // Fatal, because the next check reads through the pointer.
            ASSERT_NE(tokens[at].ParamValue, nullptr);
            EXPECT_EQ(tokens[at].ParamValue->GetAsInteger(), 5);
        }
    }
}
