// CREATE [UNIQUE] INDEX and DROP INDEX.
#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKSQLDDL.h"
#include "db/storage/OAKException.h"

namespace {

constexpr const char* kIndexKeyword = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
constexpr const char* kCloseOrComma = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* kQuotedPassword =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";

}  // namespace

// CREATE [UNIQUE] INDEX name ON table "(" item {"," item} ")", an item being a column with ASC, DESC, CASE or NOCASE
// after it, or PASSWORD 'password'.
void TOAKDDLCreateIndex::Parse() {
    // The current token is CREATE, and the next one must be UNIQUE or INDEX.
    GetCurrentToken();
    if (!GetNextToken()) throw EOAKException(30266, "Blank SQL command");
    if (IsWord(rwUNIQUE)) {
        FUnique = true;
        GetNextSpecifiedToken(TokenKinds({tktReservedWord}), 30267, kIndexKeyword);
    }
    if (!IsWord(rwINDEX)) RaiseAtToken(30268, kIndexKeyword);
    GetNextSpecifiedToken(tkNames, 30269, "index name expected, but '%s' found at line %d, column %d");
    FIndexName = CurrentText();
    constexpr const char* kOn = "'ON' keyword expected, but '%s' found at line %d, column %d";
    GetNextSpecifiedToken(TokenKinds({tktReservedWord}), 30270, kOn);
    if (!IsWord(rwON)) RaiseAtToken(30271, kOn);
    GetNextToken();
    // Reads the optional database, the table name and a password given with it, and should stop on
    // the '(' of the column list.
    ParseTableName(FDatabaseFileName, FTableName, FInMemory, FPassword);
    if (FToken.TokenType != tktLeftParenthesis)
        RaiseAtToken(30273, "'(' symbol expected, but '%s' found at line %d, column %d");
    for (;;) {
        GetNextSpecifiedToken(tkNames, 30274, "Field name expected, but '%s' found at line %d, column %d");
        // PASSWORD in the list is an item of its own and no column, so it adds nothing to
        // FColumns. It replaces a password read with the table name. A column called PASSWORD
        // cannot be indexed by its bare name.
        if (IsWord(rwPASSWORD)) {
            GetNextSpecifiedToken(TokenKinds({tktQuotedString}), 30275, kQuotedPassword);
            FPassword = CurrentText();
            GetNextSpecifiedToken(TokenKinds({tktRightParenthesis, tktComma}), 30276, kCloseOrComma);
        } else {
            TOAKSQLIndexColumn column;
            column.Name = CurrentText();
            // Takes the options after the column name until a token is none of them. The list goes
            // on after ',' and ends at ')'; anything else raises 30276, and the end of the text
            // raises 30277.
            for (;;) {
                if (!GetNextToken()) RaiseEnd(30277);
                if (TakeIndexColumnOption(column.Descending, column.CaseInsensitive)) continue;
                if (FToken.TokenType == tktRightParenthesis || FToken.TokenType == tktComma)
                    break;
                else
                    RaiseAtToken(30276, kCloseOrComma);
            }
            FColumns.push_back(column);
        }
        // After a comma the loop starts again, and its first call moves from the comma to the next
        // item. Both branches above leave ',' or ')' current, which this test depends on.
        if (FToken.TokenType == tktRightParenthesis) break;
    }
    GetNextToken();
}

void TOAKDDLCreateIndex::Execute(bool, bool&) {
    AnsiString fields;
    AnsiString descFields;
    AnsiString caseInsFields;
    // The columns are split only now, as AddIndex takes them as name lists. For A (Descending) and
    // B it gets the fields "A;B" and the descending fields "A".
    JoinIndexColumns(FColumns, fields, descFields, caseInsFields);
    TIndexOptions options;
    if (FUnique) options.Include(ixUnique);
    TOAKExternalTable opened = OpenExternalTable(FQuery, FDatabaseFileName, FInMemory, FPassword, FTableName);
    opened.Table->AddIndex(FIndexName, fields, options, caseInsFields, descFields);
}

// DROP INDEX [database "."] table "." index [PASSWORD password]
void TOAKDDLDropIndex::Parse() {
    // Steps over DROP and INDEX to the first name.
    GetCurrentToken();
    GetNextToken();
    if (!GetNextToken()) RaiseEnd(30278);
    // Kept as a copy because ParseTableName moves FToken on, while the error below has to show the
    // text and position of the first name.
    const TToken first = FToken;
    AnsiString firstName;
    AnsiString secondName;
    // The table name parser is used for "table.index" as well: its database part receives the
    // first name and its table part the second. What the two mean is settled only below, by
    // whether another dot follows.
    ParseTableName(firstName, secondName, FInMemory, FPassword);
    // An empty first part means that a single name was written, so either the table or the index
    // is missing.
    if (firstName.empty())
        throw EOAKException(30498, "Table name expected, but '%s' found at line %d, column %d",
                            {TokenText(first), first.LineNo, first.ColumnNo});
    // A third name shifts the meaning: "db.customers.byname" gives the database db, the table
    // customers and the index byname, while "customers.byname" gives the table customers and the
    // index byname.
    if (FToken.TokenType == tktDot) {
        FDatabaseFileName = firstName;
        FTableName = secondName;
        if (!GetNextToken()) RaiseEnd(30281);
        FIndexName = CurrentText();
        GetNextToken();
        // With three names the password comes after the index, where ParseTableName has not
        // reached, so it is read here.
        if (IsWord(rwPASSWORD)) {
            GetNextSpecifiedToken(TokenKinds({tktQuotedString, tktParameter}), 30282, kQuotedPassword);
            FPassword = CurrentText();
            GetNextToken();
        }
    } else {
        FTableName = firstName;
        FIndexName = secondName;
    }
}

void TOAKDDLDropIndex::Execute(bool, bool&) {
    TOAKExternalTable opened = OpenExternalTable(FQuery, FDatabaseFileName, FInMemory, FPassword, FTableName);
    opened.Table->DeleteIndex(FIndexName);
}
