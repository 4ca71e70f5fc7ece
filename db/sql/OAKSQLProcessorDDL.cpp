// The table element list of the table DDL commands and its translation into advanced definitions.
#include <charconv>
#include <cstdlib>

#include "db/components/OAKAdvancedDefs.h"
#include "db/components/OAKQuery.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKSQLDDL.h"
#include "db/storage/OAKCompression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The placeholders take the offending token's text, its line and its column, in this order, so a
// changed wording has to keep all three.
constexpr const char* kFieldNameExpected = "Field name expected, but '%s' found at line %d, column %d";
constexpr const char* kCloseOrComma = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
constexpr const char* kIndexKeyword = "'INDEX' keyword expected, but '%s' found at line %d, column %d";

// The advanced type of a type name: the first row of the SQL type table with that name, 0 when none has it.
uint8_t SQLTypeNameToAdvancedType(const AnsiString& name) {
    // The name is put in upper case before the compare, so a type may be written in any case. This
    // relies on the names in SQLTypeTable being upper case. When two rows share a name, the
    // earlier one wins.
    const AnsiString upper = UpperCase(name);
    for (const TOAKSQLTypeRow& row : SQLTypeTable)
        if (upper == row.Name) return row.AdvancedType;
    return 0;
}

// The counter type an AUTOINC(type) list chooses: integer types map to their AUTOINC type, AUTOINC types stay.
uint8_t AutoincTypeFor(uint8_t advancedType) {
    // Any type that is neither an integer nor already a counter gives 0, which ParseAutoincOptions
    // turns into error 30295.
    switch (advancedType) {
        case aftShortInt: return aftAutoIncShortInt;
        case aftSmallInt: return aftAutoIncSmallInt;
        case aftInteger: return aftAutoInc;
        case aftLargeInt: return aftAutoIncLargeInt;
        case aftByte: return aftAutoIncByte;
        case aftWord: return aftAutoIncWord;
        case aftCardinal: return aftAutoIncCardinal;
        default: return IsAutoincAdvancedType(advancedType) ? advancedType : 0;
    }
}

// A sign comes from the lexer as a tktString token of its own and not as part of the number, so
// callers read it first and pass it to ToInt64 as a flag.
bool IsSign(const TToken& token) { return token.TokenType == tktString && (token.Text == "-" || token.Text == "+"); }

// Decimal digits as a 64-bit integer with the sign applied; false when they do not fit.
bool ToInt64(const AnsiString& digits, bool negative, int64_t& value) {
    uint64_t magnitude = 0;
    const char* begin = digits.data();
    const auto [end, error] = std::from_chars(begin, begin + digits.size(), magnitude);
    // Both tests are needed: the error code catches an empty text and a value beyond 64 bits, the
    // end pointer catches digits followed by something else, such as "12a".
    if (error != std::errc() || end != begin + digits.size()) return false;
    // The negative range is one larger than the positive one: 9223372036854775808 is refused
    // without a sign but accepted with '-', where it gives INT64_MIN.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    if (magnitude > limit) return false;
    // The negation is done on the unsigned value, because negating 2^63 as a signed integer would
    // overflow.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Joins the names that pick accepts with ';' between them and none at either end; the result is
// empty when no column is accepted. pick is a plain function pointer, so a lambda passed here
// cannot capture anything.
AnsiString JoinNames(const std::vector<TOAKSQLIndexColumn>& columns, bool (*pick)(const TOAKSQLIndexColumn&)) {
    AnsiString joined;
    for (const TOAKSQLIndexColumn& column : columns)
        if (pick(column)) joined += (joined.empty() ? "" : ";") + column.Name;
    return joined;
}

}  // namespace

// Splits one column list into the three parallel name lists that index definitions use. For the
// columns A (Descending) and B (CaseInsensitive) the results are "A;B", "A" and "B". The key order
// is that of the list, and a column with both flags appears in all three.
void JoinIndexColumns(const std::vector<TOAKSQLIndexColumn>& columns, AnsiString& fields, AnsiString& descFields,
                      AnsiString& caseInsFields) {
    fields = JoinNames(columns, [](const TOAKSQLIndexColumn&) { return true; });
    descFields = JoinNames(columns, [](const TOAKSQLIndexColumn& c) { return c.Descending; });
    caseInsFields = JoinNames(columns, [](const TOAKSQLIndexColumn& c) { return c.CaseInsensitive; });
}

// Copies only what the statement spelled out, as the Given flags tell. CREATE TABLE and ADD call
// it on a fresh definition, which keeps its own defaults for the rest; MODIFY calls it on the
// existing definition, which keeps its present settings. A new option needs its own flag, or
// MODIFY would overwrite settings nobody mentioned.
void TSQLFieldDef::FillAdvFieldDef(TOAKAdvFieldDef& def) const {
    if (TypeGiven) def.AdvancedType = AdvancedType;
    if (SizeGiven) def.Size = Size;
    if (RequiredGiven) def.Required = Required;
    if (IncrementGiven) def.AutoincIncrement = Increment;
    if (InitialValueGiven) def.AutoincInitialValue = InitialValue;
    if (MinGiven) def.AutoincMinValue = Min;
    if (MaxGiven) def.AutoincMaxValue = Max;
    if (CycledGiven) def.AutoincCycled = Cycled;
    if (BlockSizeGiven) def.BLOBBlockSize = BlockSize;
    if (CompressionAlgorithmGiven) def.BLOBCompressionAlgorithm = CompressionAlgorithm;
    if (CompressionModeGiven) def.BLOBCompressionMode = CompressionMode;
    if (DefaultGiven) def.DefaultValue.Assign(DefaultValue, true);
    if (MinValueGiven) def.MinValue.Assign(MinValue, true);
    if (MaxValueGiven) def.MaxValue.Assign(MaxValue, true);
}

// ---------------------------------------------------------------------------------------------------------------
// Element list

void TOAKDDLTableManipulation::ParseTableElements() {
    // The current token must be the opening parenthesis. Each element parser starts on the first
    // token of its element and leaves the first token after it current, which has to be ',' or
    // ')'. At the end the token after the closing parenthesis is current, ready for CheckEnd.
    if (FToken.TokenType != tktLeftParenthesis) RaiseExpected(30226, "(");
    for (;;) {
        if (!GetNextToken()) RaiseEnd(30227);
        // A ')' where an element could start also ends the list, so "()" and a comma before the
        // closing parenthesis are accepted.
        if (FToken.TokenType == tktRightParenthesis) break;
        if (!IsKind(tkNames)) RaiseAtToken(30227, kFieldNameExpected);
        // These words are tested before a column is tried, so an element that begins with one of
        // them is read as an index definition and not as a column of that name.
        if (IsWord(rwPRIMARY))
            ParseIndexElement(true);
        else if (IsWord(rwUNIQUE) || IsWord(rwINDEX))
            ParseIndexElement(false);
        else
            ParseColumn();
        if (FToken.TokenType == tktRightParenthesis) break;
        if (FToken.TokenType != tktComma) RaiseAtToken(30229, kCloseOrComma);
    }
    GetNextToken();
}

void TOAKDDLTableManipulation::ParseIndexElement(bool primary) {
    // Reads PRIMARY [KEY] or [UNIQUE] INDEX, then an optional name and the column list. The
    // element is stored only once its list has been read to the end.
    TOAKSQLIndexElement element;
    element.Primary = primary;
    if (primary) {
        GetNextToken();
        if (IsWord(rwKEY)) GetNextToken();
    } else {
        if (IsWord(rwUNIQUE)) {
            element.Unique = true;
            GetNextSpecifiedToken(TokenKinds({tktReservedWord}), 30267, kIndexKeyword);
        }
        if (!IsWord(rwINDEX)) RaiseAtToken(30268, kIndexKeyword);
        GetNextToken();
    }
    // The name may be left out; AddIndexDefs then makes one from the columns. At the end of the
    // text this block is skipped, so the error raised is the one for the missing '('.
    if (!AtEnd() && FToken.TokenType != tktLeftParenthesis) {
        if (!IsKind(tkNames)) RaiseAtToken(30269, "index name expected, but '%s' found at line %d, column %d");
        element.Name = CurrentText();
        GetNextToken();
    }
    if (FToken.TokenType != tktLeftParenthesis) RaiseExpected(30226, "(");
    ParseIndexColumns(element);
    FIndexElements.push_back(std::move(element));
}

void TOAKDDLTableManipulation::ParseIndexColumns(TOAKSQLIndexElement& element) {
    for (;;) {
        // Entered with '(' current, and after each comma with ',' current, so every round begins
        // by moving on to a column name.
        GetNextSpecifiedToken(tkNames, 30333, kFieldNameExpected);
        TOAKSQLIndexColumn column;
        column.Name = CurrentText();
        for (;;) {
            if (!GetNextToken()) RaiseEnd(30333);
            // TakeIndexColumnOption answers true as long as the current token is an option of the
            // column, so several may follow one name in any order. The first token that is none
            // ends the loop and must be ',' or ')'.
            if (!TakeIndexColumnOption(column.Descending, column.CaseInsensitive)) break;
        }
        element.Columns.push_back(column);
        if (FToken.TokenType == tktRightParenthesis) break;
        if (FToken.TokenType != tktComma) RaiseAtToken(30274, kFieldNameExpected);
    }
    // Steps past the ')' of the index, so that ParseTableElements does not take it for the end of
    // the whole element list.
    GetNextToken();
}

void TOAKDDLTableManipulation::ParseColumn() {
    auto def = std::make_unique<TSQLFieldDef>();
    // IF in front of a column name starts IF NOT EXISTS. The flag is used by ALTER TABLE ADD,
    // which then passes over a column the table already has.
    if (IsWord(rwIF)) {
        GetNextToken();
        if (!IsWord(rwNOT)) RaiseExpected(30488, "NOT");
        GetNextToken();
        if (!IsWord(rwEXISTS)) RaiseExpected(30489, "EXISTS");
        def->IfNotExists = true;
        GetNextSpecifiedToken(tkNames, 30227, kFieldNameExpected);
    }
    def->Name = CurrentText();
    GetNextSpecifiedToken(TokenKinds({tktString, tktBracketedString, tktReservedWord}), 30228,
                          "Field type expected, but '%s' found at line %d, column %d");
    ParseColumnType(*def);
    ParseColumnOptions(*def);
    // The definition joins the list only after its type and options were parsed. The order of
    // FFieldDefs is the order in which the columns are later created.
    FFieldDefs.push_back(std::move(def));
}

void TOAKDDLTableManipulation::ParseColumnType(TSQLFieldDef& def) {
    // The current token must be the type name. Afterwards the first token behind the type, its
    // size and its counter options is current.
    def.AdvancedType = SQLTypeNameToAdvancedType(CurrentText());
    if (def.AdvancedType == 0) RaiseAtToken(30232, "Unknown field type '%s' at line %d, column %d");
    def.TypeGiven = true;
    // The size counts as given even for types without one. A MODIFY from a string of 20 to an
    // integer type thus resets the old 20 to 0 instead of leaving it in the definition.
    def.SizeGiven = true;
    def.Size = 0;
    // For these types the size in parentheses is mandatory: a missing '(' raises 30233, and a
    // number above INT32_MAX raises 30235 before the narrowing cast.
    if (IsStringOrGuidAdvancedType(def.AdvancedType) || IsBytesAdvancedType(def.AdvancedType)) {
        GetNextSpecifiedToken(TokenKinds({tktLeftParenthesis}), 30233,
                              "'(' symbol expected, but '%s' found at line %d, column %d");
        GetNextSpecifiedToken(TokenKinds({tktInt}), 30235,
                              "Decimal constant expected, but '%s' found at line %d, "
                              "column %d");
        int64_t size = 0;
        if (!ToInt64(FToken.Text, false, size) || size > INT32_MAX)
            RaiseAtToken(30235, "Decimal constant expected, but '%s' found at line %d, column %d");
        def.Size = static_cast<int32_t>(size);
        GetNextSpecifiedToken(TokenKinds({tktRightParenthesis}), 30236, kCloseOrComma);
    }
    GetNextToken();
    // Only a counter type may be followed by '(' here; with other types the parenthesis is left to
    // ParseColumnOptions.
    if (IsAutoincAdvancedType(def.AdvancedType) && FToken.TokenType == tktLeftParenthesis) ParseAutoincOptions(def);
}

int64_t TOAKDDLTableManipulation::ParseSignedInteger(int32_t errorCode) {
    constexpr const char* kIntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
    // Reads the number that follows the current keyword and leaves its last token current, so the
    // caller still has to move on. "INCREMENT -5" takes the two tokens '-' and '5' and gives -5.
    if (!GetNextToken()) RaiseEnd(errorCode);
    bool negative = false;
    if (IsSign(FToken)) {
        negative = FToken.Text == "-";
        GetNextSpecifiedToken(0, errorCode, kIntegerExpected);
    }
    int64_t value = 0;
    // One test covers a token that is no integer and an integer that does not fit 64 bits; both
    // raise the caller's error code.
    if (FToken.TokenType != tktInt || !ToInt64(FToken.Text, negative, value)) RaiseAtToken(errorCode, kIntegerExpected);
    return value;
}

void TOAKDDLTableManipulation::ParseAutoincOptions(TSQLFieldDef& def) {
    for (;;) {
        // Each round reads the next token itself, since every branch below leaves the last token
        // of its option current.
        if (!GetNextToken()) RaiseEnd(30290);
        if (FToken.TokenType == tktRightParenthesis) break;
        // Commas are simply passed over, so the options may be separated by commas or only by
        // spaces.
        if (FToken.TokenType == tktComma) continue;
        if (IsWord(rwINCREMENT)) {
            def.Increment = ParseSignedInteger(30292);
            def.IncrementGiven = true;
        } else if (IsWord(rwINITIALVALUE) || IsWord(rwSTARTVALUE)) {
            def.InitialValue = ParseSignedInteger(30292);
            def.InitialValueGiven = true;
        } else if (IsWord(rwMINVALUE)) {
            // MINVALUE and MAXVALUE inside the parentheses bound the counter and are plain
            // integers. The same words after the type go to ParseColumnOptions, which stores them
            // as limits for the column's values.
            def.Min = ParseSignedInteger(30292);
            def.MinGiven = true;
        } else if (IsWord(rwMAXVALUE)) {
            def.Max = ParseSignedInteger(30292);
            def.MaxGiven = true;
        } else if (IsWord(rwNOMINVALUE)) {
            def.Min = 0;
            def.MinGiven = true;
        } else if (IsWord(rwNOMAXVALUE)) {
            def.Max = INT64_MAX;
            def.MaxGiven = true;
        } else if (IsWord(rwCYCLED) || IsWord(rwNOCYCLED)) {
            def.Cycled = IsWord(rwCYCLED);
            def.CycledGiven = true;
        } else if (def.AdvancedType == aftAutoInc) {
            const uint8_t counter = AutoincTypeFor(SQLTypeNameToAdvancedType(CurrentText()));
            if (counter == 0) RaiseAtToken(30295, "Unsupported Autoinc DataType (%s) found at line %d, column %d");
            def.AdvancedType = counter;
        } else {
            RaiseAtToken(30294, "Unexpected token '%s' found at line %d, column %d");
        }
    }
    GetNextToken();
}

void TOAKDDLTableManipulation::ParseValue(TOAKVariant& value, int32_t errorCode) {
    // Reads the value after a keyword such as DEFAULT and leaves the last token of the value
    // current. The variant's type follows the token: integer, float or string.
    if (!GetNextToken()) RaiseEnd(errorCode);
    if (IsWord(rwNULL)) {
        // NULL clears the value, yet the caller still sets its Given flag. FillAdvFieldDef
        // therefore copies the cleared value, and a MODIFY with DEFAULT NULL replaces the old
        // default.
        value.Clear(0);
        return;
    }
    if (!IsKind(tkNamesOrParameter | TokenKinds({tktInt, tktFloat})))
        RaiseAtToken(errorCode, "Unexpected token '%s' found at line %d, column %d");
    bool negative = false;
    TToken sign;
    // A sign counts only when a number follows directly, which is looked up without consuming it.
    // Otherwise the token falls through to the string branch.
    if (IsSign(FToken) && FLexer->LookNextToken(sign) && (sign.TokenType == tktInt || sign.TokenType == tktFloat)) {
        negative = FToken.Text == "-";
        GetNextToken();
    }
    int64_t integer = 0;
    if (FToken.TokenType == tktInt && ToInt64(FToken.Text, negative, integer)) {
        value.Clear(bftLargeInt);
        value.SetAsInt64(integer);
    } else if (FToken.TokenType == tktInt || FToken.TokenType == tktFloat) {
        const double number = std::strtod(FToken.Text.c_str(), nullptr);
        value.Clear(bftFloat);
        value.SetAsDouble(negative ? -number : number);
    } else {
        value.Clear(bftString);
        value.SetAsString(CurrentText());
    }
}

void TOAKDDLTableManipulation::ParseColumnOptions(TSQLFieldDef& def) {
    // Options may come in any order until ',' or ')'. Each branch leaves the last token of its
    // option current, and the GetNextToken at the foot of the loop steps past it. At the end of
    // the text the loop just stops, and ParseTableElements raises the error for the missing ')'.
    while (!AtEnd() && FToken.TokenType != tktComma && FToken.TokenType != tktRightParenthesis) {
        if (IsWord(rwNOT)) {
            constexpr const char* kNull = "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d";
            GetNextSpecifiedToken(TokenKinds({tktReservedWord}), 30237, kNull);
            if (!IsWord(rwNULL)) RaiseAtToken(2011, kNull);
            def.Required = true;
            def.RequiredGiven = true;
        } else if (IsWord(rwNULL)) {
            def.Required = false;
            def.RequiredGiven = true;
        } else if (IsWord(rwDEFAULT)) {
            // Only a second DEFAULT is refused; of the other options that set a value, the last
            // one written wins.
            if (def.DefaultGiven)
                throw EOAKException(30299, "default value for column '%s' declared twice", {def.Name});
            ParseValue(def.DefaultValue, 30300);
            def.DefaultGiven = true;
        } else if (IsWord(rwMINVALUE) || IsWord(rwNOMINVALUE)) {
            if (IsWord(rwMINVALUE))
                ParseValue(def.MinValue, 30300);
            else
                def.MinValue.Clear(0);
            def.MinValueGiven = true;
        } else if (IsWord(rwMAXVALUE) || IsWord(rwNOMAXVALUE)) {
            if (IsWord(rwMAXVALUE))
                ParseValue(def.MaxValue, 30300);
            else
                def.MaxValue.Clear(0);
            def.MaxValueGiven = true;
        } else if (IsWord(rwBLOBBLOCKSIZE)) {
            const int64_t size = ParseSignedInteger(30292);
            // Checked as 64-bit before the cast, since a larger number would otherwise be cut to
            // some other block size without an error.
            if (size < 0 || size > INT32_MAX)
                RaiseAtToken(30292, "Integer expected, but '%s' found at line %d, column %d");
            def.BlockSize = static_cast<int32_t>(size);
            def.BlockSizeGiven = true;
        } else if (IsWord(rwBLOBCOMPRESSIONMODE)) {
            const int64_t mode = ParseSignedInteger(30292);
            if (mode < 0 || mode > 255) RaiseAtToken(30292, "Integer expected, but '%s' found at line %d, column %d");
            def.CompressionMode = static_cast<uint8_t>(mode);
            def.CompressionModeGiven = true;
        } else if (IsWord(rwBLOBCOMPRESSIONALGORITHM)) {
            GetNextSpecifiedToken(tkNames, 30300, kFieldNameExpected);
            def.CompressionAlgorithm = CompressionAlgorithmFromName(CurrentText());
            def.CompressionAlgorithmGiven = true;
        } else if (IsWord(rwPRIMARY) || IsWord(rwUNIQUE)) {
            // PRIMARY or UNIQUE after a column is short for an index over that one column. It goes
            // into the same FIndexElements as the separate index elements, without a name, so
            // AddIndexDefs names it.
            TOAKSQLIndexElement element;
            element.Primary = IsWord(rwPRIMARY);
            element.Unique = !element.Primary;
            element.Columns.push_back({def.Name, false, false});
            FIndexElements.push_back(std::move(element));
            TToken next;
            // KEY is optional, so it is only looked at first and consumed when it is there. The
            // current token is asked again because the element has already been moved into the
            // list.
            if (IsWord(rwPRIMARY) && FLexer->LookNextToken(next) && IsReservedWord(next, rwKEY)) GetNextToken();
        } else {
            GetNextSpecifiedToken(tkNames | TokenKinds({tktRightParenthesis, tktComma}), 30229, kCloseOrComma);
            // The token was already advanced by the call above. Going on to the GetNextToken below
            // would jump over a ',' or ')' that has to end this column.
            continue;
        }
        GetNextToken();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Shared steps of the table commands

void TOAKDDLTableManipulation::CheckEnd() {
    // Called last by a Parse, so that leftover text such as a misspelt clause raises an error
    // while parsing, before any command of the text has run.
    if (!AtEnd()) RaiseAtToken(30246, "Unexpected token '%s' found at line %d, column %d");
}

TOAKExternalTable TOAKDDLTableManipulation::OpenTable() const {
    // The names and the password come from Parse, so this works only after parsing. The result
    // gives access to the table through its Table member, and the commands keep it in a local for
    // as long as they use the table.
    return OpenExternalTable(FQuery, FDatabaseFileName, FFlag, FPassword, FTableName, "ExternalDb");
}

// Appends the parsed indexes to defs without clearing it first: CREATE TABLE empties the list
// itself, while ALTER TABLE adds to the indexes the table already has.
void TOAKDDLTableManipulation::AddIndexDefs(TOAKAdvIndexDefs& defs) const {
    for (const TOAKSQLIndexElement& element : FIndexElements) {
        TOAKAdvIndexDef& def = *defs.AddIndexDef();
        def.Name = element.Name;
        if (def.Name.empty()) {
            // A name is built from the kind and the columns: a primary key over ID becomes
            // "C_PK$ID", a unique index over A and B "C_Unique$A$B", and a plain one over A "i$A".
            def.Name = element.Primary ? "C_PK" : element.Unique ? "C_Unique" : "i";
            for (const TOAKSQLIndexColumn& column : element.Columns) def.Name += "$" + column.Name;
        }
        JoinIndexColumns(element.Columns, def.Fields, def.DescFields, def.CaseInsFields);
        def.Options = static_cast<uint8_t>((element.Primary ? aioPrimary : 0) | (element.Unique ? aioUnique : 0));
    }
}
