/*
 * Builds random SQL as trees of Node, prints a tree for SQLite or for the other dialect, cuts a
 * tree down to smaller variants, and names the known differences between the two engines' answers.
 * Generating functions build a FROM first, which fills a scope of typed columns, and the other
 * clauses then draw their columns from that scope. Print, Smaller and the rule predicates rely on
 * one fixed order of children: a Select holds items, FROM, WHERE, GROUP BY and HAVING, with an
 * Empty node for an absent clause. The schema functions create the tables whose columns the
 * generator picks from. Between calls the generator keeps its random source, an alias counter and
 * ReadTargets, which lets a FROM read the target tables while parts of a change are built.
 * CoveredBy searches the rules in order, so their sequence decides which one explains a
 * difference.
 */
#include "db/sql/tests/OAKSQLQueryGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>

namespace sqlgen {

namespace {

// A table as the generator sees it. ColumnsOf depends on the exact form of Columns: a name, a
// colon, a one-letter type, and a single blank between pairs.
struct TableShape {
    const char* Name;
    const char* Columns;  // name:type pairs
};

// Small tables with NULLs in every column, repeated values and join keys that partly match. Text (T) is lower case
// letters only, so the collation's order and case rules agree with SQLite's byte order. The MEMO columns (M) also
// hold texts that differ only in case or in length, equal texts in several rows and in both tables, and long texts
// that differ only at their end; SQLite reads them through the collation of the dialect (see Print).
const TableShape kTables[] = {
    {"t1", "a:I b:I s:T m:M"}, {"t2", "a:I c:I s:T m:M"}, {"t3", "k:I r:R s:T"}, {"t4", "k:I v:I"}};
const int kNotNullTable = 3;

// Long MEMO texts, as constants: two that differ only in their last letter; and two longer than a VARCHAR's usual
// size, and than two texts of the default size of a text without one, that differ only after it.
const std::string kLong(250, 'k');
// The quotes are part of the constant, so a Literal node can print it unchanged. Namespace-scope
// strings in one file are initialised in the order they are defined, so kLong must stay above the
// constants built from it.
const std::string kLongA = "'" + kLong + "a'";
const std::string kLongB = "'" + kLong + "b'";
const std::string kLonger(8300, 'l');
// Quoted as above, and likewise dependent on kLonger being defined first.
const std::string kLongerA = "'" + kLonger + "a'";
const std::string kLongerB = "'" + kLonger + "b'";

// A value of a VARCHAR (T) or a MEMO (M) column's mode.
bool IsText(char type) { return type == 'T' || type == 'M'; }

std::vector<std::pair<std::string, char>> ColumnsOf(const TableShape& table) {
    std::vector<std::pair<std::string, char>> columns;
    std::string text = table.Columns;
    for (size_t at = 0; at < text.size();) {
        const size_t colon = text.find(':', at);
        columns.emplace_back(text.substr(at, colon - at), text[colon + 1]);
        // Steps over the colon, the type letter and the blank, so a longer type or a second blank
        // would break the next name.
        at = colon + 3;
    }
    return columns;
}

// Builds a node in one expression. The type stays 0 for nodes that are not values, such as lists,
// conditions and whole queries.
Node Make(Kind kind, std::string text = {}, char type = 0, std::vector<Node> kids = {}) {
    Node node;
    node.K = kind;
    node.Text = std::move(text);
    node.Type = type;
    node.Kids = std::move(kids);
    return node;
}

Node EmptyNode() { return Make(Kind::Empty); }

// The column's name without its table alias.
std::string ColumnName(const Node& column) { return column.Text.substr(column.Text.find('.') + 1); }

// Visits the node itself before its children and stops at the first match. Several callers pass a
// test that returns false every time, which turns the search into a visit of the whole tree.
bool Any(const Node& node, const std::function<bool(const Node&)>& test) {
    if (test(node)) return true;
    return std::any_of(node.Kids.begin(), node.Kids.end(), [&](const Node& kid) { return Any(kid, test); });
}

// The first select of a query.
const Node& FirstSelect(const Node& query) {
    // Compound, Ordered and Top keep their query, or its left side, in child 0, so going down that
    // child ends at the leftmost select. The argument must be a query: any other node could run
    // out of children. The result points into the caller's tree.
    const Node* first = &query;
    while (first->K != Kind::Select) first = &first->Kids[0];
    return *first;
}

// Empty nodes count as one, so replacing a clause by Empty shrinks a tree by the clause's size
// less one.
int Size(const Node& node) {
    int size = 1;
    for (const Node& kid : node.Kids) size += Size(kid);
    return size;
}

// A select that always gives one row: one aggregate, no grouping, no HAVING.
bool OneRowAlways(const Node& query) {
    // The path Kids[0].Kids[0].Kids[0] goes from the item list to its first item and on to the
    // value. The value must itself be the aggregate: arithmetic around one is not recognised here.
    // Without GROUP BY an aggregate gives a row even when no input row is left, but a HAVING could
    // still remove it.
    return query.K == Kind::Select && query.Kids[0].Kids.size() == 1 &&
           query.Kids[0].Kids[0].Kids[0].K == Kind::Aggregate && query.Kids[3].K == Kind::Empty &&
           query.Kids[4].K == Kind::Empty;
}

// SQLite's words for comparing values of the type as the dialect compares MEMO texts.
std::string Collated(char type, Dialect dialect) {
    // Starts with a blank so that it can be appended directly to a value, and is empty for other
    // types and for the other dialect.
    return dialect == Dialect::Lite && type == 'M' ? std::string(" COLLATE ") + kDialectCollation : "";
}

// A value of the type, in SQLite with the collation a MEMO text is compared by.
std::string InCollation(const std::string& value, char type, Dialect dialect) {
    // The parentheses keep value and collation together as one operand wherever the caller places
    // the text.
    return dialect == Dialect::Lite && type == 'M' ? "(" + value + Collated(type, dialect) + ")" : value;
}

// The value IN or BETWEEN tests: a text one compares without case in the dialect, so SQLite is told so.
std::string Tested(const Node& value, Dialect dialect) {
    // Applies to VARCHAR and MEMO values alike. SQLite takes the collation of IN and BETWEEN from
    // the tested value on the left, so it is enough to mark that side and leave the list, bounds
    // or subquery alone.
    if (dialect != Dialect::Lite || !IsText(value.Type)) return Print(value, dialect);
    return "(" + Print(value, dialect) + ") COLLATE NOCASE";
}

// A LIKE pattern constant as a GLOB pattern (the generator's patterns hold no character special to GLOB).
std::string GlobPattern(std::string pattern) {
    // The pattern arrives as the quoted constant and the quotes pass through unchanged: '_ee'
    // becomes '?ee' and '%o%' becomes '*o*'.
    std::replace(pattern.begin(), pattern.end(), '%', '*');
    std::replace(pattern.begin(), pattern.end(), '_', '?');
    return pattern;
}

// Joins the printed nodes from index from onwards. InList passes 1 to skip its tested value, which
// shares the child list with the constants.
std::string Joined(const std::vector<Node>& nodes, size_t from, const char* separator, Dialect dialect) {
    std::string text;
    for (size_t i = from; i < nodes.size(); ++i) text += (i == from ? "" : separator) + Print(nodes[i], dialect);
    return text;
}

}  // namespace

// The sort says where a node may stand. Shrinking swaps nodes within one sort, and walks that must
// stay inside one select stop at Sort::Query. A Kind without a case here falls to the default and
// is treated as a condition, so a new Kind needs its own case unless it is one.
Sort SortOf(Kind kind) {
    switch (kind) {
        case Kind::Select:
        case Kind::Compound:
        case Kind::Ordered:
        case Kind::Top: return Sort::Query;
        case Kind::Items:
        case Kind::Item:
        case Kind::GroupBy:
        case Kind::Assignments:
        case Kind::Assign: return Sort::List;
        case Kind::Insert:
        case Kind::Update:
        case Kind::Delete: return Sort::Statement;
        // An absent clause has a sort of its own, so that shrinking does not put it where a
        // condition or a value is required.
        case Kind::Empty: return Sort::Clause;
        case Kind::Table:
        case Kind::Join:
        case Kind::Derived: return Sort::From;
        case Kind::Column:
        case Kind::Literal:
        case Kind::Null:
        case Kind::Arithmetic:
        case Kind::Aggregate:
        case Kind::Coalesce:
        case Kind::Case:
        case Kind::Scalar:
        case Kind::Function:
        case Kind::Concat: return Sort::Value;
        case Kind::Partition: return Sort::Check;
        default: return Sort::Condition;
    }
}

bool IsEmpty(const Node& node) { return node.K == Kind::Empty; }

Grammar Grammar::Fixed() {
    Grammar grammar;
    return grammar;
}

// Each CREATE TABLE comes before its INSERT, so the statements must run in order. The rows are
// shared by both dialects, and just the MEMO column's type differs. The generator's column strings
// in kTables must describe these same columns.
std::vector<std::string> SchemaStatements(const Grammar& grammar, Dialect dialect) {
    // With the collation declared on the column, SQLite uses it for the column's own comparisons
    // and grouping. A collation of that name must exist on the connection before the table is
    // created.
    const std::string memo = dialect == Dialect::Lite ? std::string("TEXT COLLATE ") + kDialectCollation : "MEMO";
    // IntegerMayWrap reckons with at most eight rows in a table and stored integers up to 300.
    // Adding a ninth row to t1 or t2, or storing a larger integer, means raising kMostRows or
    // kLargestStored as well.
    std::vector<std::string> statements = {
        "CREATE TABLE t1 (a INTEGER, b INTEGER, s VARCHAR(8), m " + memo + ")",
        "INSERT INTO t1 VALUES (1, 10, 'ant', 'ant'), (2, 20, 'bee', 'Ant'), (2, NULL, 'cat', NULL), "
        "(3, 30, NULL, 'ants'), (NULL, 40, 'ant', 'ant'), (4, 10, 'dog', " +
            kLongA +
            "), (5, 20, 'bee', 'ANT'), "
            "(NULL, NULL, NULL, 'an')",
        "CREATE TABLE t2 (a INTEGER, c INTEGER, s VARCHAR(8), m " + memo + ")",
        "INSERT INTO t2 VALUES (1, 5, 'ant', 'Ant'), (2, 6, 'bee', " + kLongA + "), (2, 7, NULL, " + kLongB +
            "), "
            "(NULL, 8, 'cow', NULL), (6, NULL, 'dog', 'cow'), (3, 5, 'ant', 'ant'), (4, 6, 'eel', " +
            kLongerA + "), (7, 9, 'fox', " + kLongerB + ")",
        "CREATE TABLE t3 (k INTEGER, r FLOAT, s VARCHAR(8))",
        "INSERT INTO t3 VALUES (1, 0.5, 'ant'), (3, -1.25, 'elk'), (NULL, 2.0, NULL), (4, NULL, 'bee'), "
        "(1, 0.5, 'fox')",
    };
    // Follows the same switch as FromItem, which otherwise picks from the first three tables, so a
    // query does not name t4 unless it was created.
    if (grammar.NotNullTable) {
        statements.push_back("CREATE TABLE t4 (k INTEGER NOT NULL, v INTEGER)");
        statements.push_back("INSERT INTO t4 VALUES (1, 100), (2, NULL), (5, 300), (2, 200)");
    }
    return statements;
}

namespace {

// The indexed table: a column of each numeric kind with its SQLite type, and rows at both ends of each column's
// range, around the constants of RangeProbe and NULL. The reals are exact in every width. CURRENCY is left out: an
// integer or a real written after it is compared in that other type.
struct IndexedColumn {
    const char* Name;
    const char* OakType;
    const char* LiteType;
    // The generator's type letter, 'I' or 'R', given to the column's node in RangeCondition.
    char Type;
};
// The order is tied to kIndexedRows: after the id, the values of a row follow these columns one by
// one. A column added here needs a value at the same place in each row.
const IndexedColumn kIndexedColumns[] = {
    {"ti", "SHORTINT", "INTEGER", 'I'}, {"sm", "SMALLINT", "INTEGER", 'I'}, {"k", "INTEGER", "INTEGER", 'I'},
    {"b", "LARGEINT", "INTEGER", 'I'},  {"bt", "BYTE", "INTEGER", 'I'},     {"w", "WORD", "INTEGER", 'I'},
    {"ca", "CARDINAL", "INTEGER", 'I'}, {"sg", "SINGLE", "REAL", 'R'},      {"f", "FLOAT", "REAL", 'R'},
    {"x", "EXTENDED", "REAL", 'R'},
};
// Each row has an id and then ten values in the order of kIndexedColumns. Rows 4 and 5 hold the
// extremes and row 7 the NULLs. 9007199254740993 in row 6 is an integer that a 64-bit real cannot
// represent, so an engine that compares it as a real would confuse it with its neighbour
// 9007199254740992.
const char* const kIndexedRows[] = {
    "(1, 2, 2, 2, 2, 2, 2, 2, 2.0, 2.0, 2.0)",
    "(2, -2, -2, -2, -2, 1, 1, 1, -2.5, -2.5, -2.5)",
    "(3, 3, 3, 3, 3, 3, 3, 3, 2.5, 2.5, 2.5)",
    "(4, -128, -32768, -2147483648, -9223372036854775807, 0, 0, 0, -65536.5, -1e300, -1e300)",
    "(5, 127, 32767, 2147483647, 9223372036854775807, 255, 65535, 4294967295, 65536.5, 1e300, 1e300)",
    "(6, 0, 0, 0, 9007199254740993, 128, 40000, 3000000000, 0.5, 0.5, 0.5)",
    "(7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)",
    "(8, -1, -1, -1, -1, 0, 0, 0, -0.25, -0.25, -0.25)",
};
// Exact values, fractions, and numbers beyond each integer width on either side.
const char* const kRangeConstants[] = {
    "2",          "3",           "-2",         "0",          "-1",
    "2.5",        "-2.5",        "0.5",        "-0.25",      "127.5",
    "128",        "-129",        "255",        "256",        "32768",
    "40000",      "-40000",      "65536",      "65538",      "2147483648",
    "3000000000", "-3000000000", "4294967296", "4294967298", "9007199254740993",
    "1e30",       "-1e30",       "1e300",
};

}  // namespace

// Creates the table, fills it, then gives each probed column an index of its own, so a condition
// on whichever column RangeCondition picks has an index that could serve it.
std::vector<std::string> IndexedSchema(Dialect dialect) {
    std::string columns = "id INTEGER";
    for (const IndexedColumn& column : kIndexedColumns)
        columns +=
            std::string(", ") + column.Name + " " + (dialect == Dialect::Lite ? column.LiteType : column.OakType);
    std::vector<std::string> statements = {"CREATE TABLE t5 (" + columns + ")"};
    std::string rows;
    // Joins the rows into a single INSERT, with a comma before each row but the first.
    for (const char* row : kIndexedRows) rows += (rows.empty() ? "" : ", ") + std::string(row);
    statements.push_back("INSERT INTO t5 VALUES " + rows);
    for (const IndexedColumn& column : kIndexedColumns)
        statements.push_back(std::string("CREATE INDEX t5_") + column.Name + " ON t5 (" + column.Name + ")");
    return statements;
}

// A target's fields are its name, its column pairs, the names of its key columns separated by
// blanks, and the ORDER BY list for reading it back. Keys also names p1's column s, which has a
// unique index without being in the primary key. The list is built once and stays alive, so
// references into it remain good.
const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"p1", "id:I a:I s:T r:R m:M b:B", "id s", "id"},
        {"p2", "k:I n:I t:T m:M", "k n", "k, n"},
    };
    return targets;
}

// Columns and indexes match Targets in both dialects, and MEMO columns have no collation here
// because TargetScope offers them to queries as plain text.
std::vector<std::string> TargetSchema(Dialect dialect) {
    // STRICT makes SQLite reject a text in a numeric column instead of storing it, which matters
    // because changes sometimes write one. The key is declared INT, not INTEGER: an INTEGER
    // primary key would alias the rowid, and SQLite would then fill in a missing or NULL key
    // itself instead of refusing it. ANY stores a value without converting it.
    if (dialect == Dialect::Lite)
        return {
            "CREATE TABLE p1 (id INT NOT NULL, a INT, s TEXT NOT NULL, r REAL, m TEXT, b ANY, PRIMARY KEY (id)) STRICT",
            "CREATE TABLE p2 (k INT NOT NULL, n INT NOT NULL, t TEXT, m TEXT, PRIMARY KEY (k, n)) STRICT",
            "CREATE UNIQUE INDEX p1s ON p1 (s)",
            "CREATE INDEX p1a ON p1 (a)",
            "CREATE INDEX p2t ON p2 (t)",
        };
    return {
        "CREATE TABLE p1 (id INTEGER NOT NULL, a INTEGER, s VARCHAR(8) NOT NULL, r FLOAT, m MEMO, b BLOB, "
        "PRIMARY KEY (id))",
        "CREATE TABLE p2 (k INTEGER NOT NULL, n INTEGER NOT NULL, t VARCHAR(8), m MEMO, PRIMARY KEY (k, n))",
        "CREATE UNIQUE INDEX p1s ON p1 (s)",
        "CREATE INDEX p1a ON p1 (a)",
        "CREATE INDEX p2t ON p2 (t)",
    };
}

// Brings both targets back to known rows with the same text for both dialects. The deletes come
// first, or the inserted keys would collide with rows still present. The INSERTs name no columns,
// so the values must follow the order in TargetSchema.
std::vector<std::string> TargetReset() {
    return {
        "DELETE FROM p1",
        "DELETE FROM p2",
        "INSERT INTO p1 VALUES (1, 10, 'ant', 0.5, 'ant', 'ant'), (2, NULL, 'bee', NULL, NULL, 'bee'), "
        "(3, 20, 'cat', -1.25, 'cow', NULL), (5, 10, 'dog', 2.0, NULL, NULL), (7, 300, 'elk', NULL, 'b', 'zz')",
        "INSERT INTO p2 VALUES (1, 1, 'ant', 'ant'), (1, 2, NULL, NULL), (2, 1, 'bee', 'dog'), (3, 5, 'ant', NULL), "
        "(5, 2, NULL, 'cat')",
    };
}

// Reads the whole table in the order of its primary key, so equal contents give equal results row
// by row. For p2 this is SELECT k, n, t, m FROM p2 ORDER BY k, n.
std::string TargetContents(const Target& target) {
    std::string names;
    for (const auto& [name, type] : ColumnsOf({target.Name, target.Columns}))
        names += (names.empty() ? "" : ", ") + name;
    return "SELECT " + names + " FROM " + target.Name + " ORDER BY " + target.Order;
}

// Gives one letter per column of TargetContents, with MEMO and BLOB columns counted as text: p1
// gives "IITRTT" and p2 gives "IITT".
std::string TargetTypes(const Target& target) {
    std::string types;
    for (const auto& [name, type] : ColumnsOf({target.Name, target.Columns}))
        types += type == 'I' || type == 'R' ? type : 'T';
    return types;
}

// Takes the types from the leftmost select, whose items decide for a whole set operation. A node
// that is not a query gives an empty string.
std::string ColumnTypes(const Node& query) {
    if (query.K == Kind::Ordered || query.K == Kind::Compound || query.K == Kind::Top)
        return ColumnTypes(query.Kids[0]);
    std::string types;
    if (query.K == Kind::Select)
        for (const Node& item : query.Kids[0].Kids) types += item.Kids[0].Type;
    return types;
}

// Turns a tree into SQL text recursively. Nodes hold no dialect of their own, so differences
// between the engines are settled here. The indexes into the children fix the layout that the
// generator and the shrinker must keep.
std::string Print(const Node& node, Dialect dialect) {
    const std::vector<Node>& k = node.Kids;
    switch (node.K) {
        case Kind::Select: {
            std::string text = "SELECT " + (node.Text.empty() ? "" : node.Text + " ") + Print(k[0], dialect) +
                               " FROM " + Print(k[1], dialect);
            if (!IsEmpty(k[2])) text += " WHERE " + Print(k[2], dialect);
            if (!IsEmpty(k[3])) text += " GROUP BY " + Print(k[3], dialect);
            if (!IsEmpty(k[4])) text += " HAVING " + Print(k[4], dialect);
            return text;
        }
        // Written without parentheses, so the text carries the tree's grouping only when it nests
        // on the left, as QueryOf builds it.
        case Kind::Compound: return Print(k[0], dialect) + " " + node.Text + " " + Print(k[1], dialect);
        case Kind::Ordered: {
            std::string text = Print(k[0], dialect) + " ORDER BY ";
            const std::string types = ColumnTypes(k[0]);
            // Orders by position over every column. Node.Text holds a '+' or '-' per column: "-+"
            // over two integers gives ORDER BY 1 DESC, 2 ASC. A missing sign means ASC and surplus
            // signs are ignored, so the text stays valid when shrinking drops a column.
            for (size_t i = 0; i < types.size(); ++i)
                text += (i == 0 ? "" : ", ") + std::to_string(i + 1) + Collated(types[i], dialect) +
                        (i < node.Text.size() && node.Text[i] == '-' ? " DESC" : " ASC");
            return text;
        }
        case Kind::Items:
        case Kind::GroupBy: return Joined(k, 0, ", ", dialect);
        case Kind::Item: return Print(k[0], dialect) + (node.Text.empty() ? "" : " AS " + node.Text);
        case Kind::Empty: return "";
        // A table's text already holds both its name and its alias, as in "t1 x4".
        case Kind::Table:
        case Kind::Column: return node.Text;
        // A MEMO constant carries the dialect's collation into SQLite, also through a derived table's column.
        case Kind::Literal: return node.Text + Collated(node.Type, dialect);
        case Kind::Join: {
            // A join on the right needs parentheses to keep its grouping; one on the left is
            // written first and needs none here.
            const std::string right = k[1].K == Kind::Join ? "(" + Print(k[1], dialect) + ")" : Print(k[1], dialect);
            if (node.Text == ",") return Print(k[0], dialect) + ", " + right;
            return Print(k[0], dialect) + " " + node.Text + " " + right +
                   (IsEmpty(k[2]) ? "" : " ON " + Print(k[2], dialect));
        }
        case Kind::Derived: return "(" + Print(k[0], dialect) + ") " + node.Text;
        case Kind::Null: return "NULL";
        // The parentheses are written every time, so the tree's grouping does not depend on
        // operator precedence.
        case Kind::Arithmetic: return "(" + Print(k[0], dialect) + " " + node.Text + " " + Print(k[1], dialect) + ")";
        case Kind::Aggregate: {
            // An aggregate without an operand is COUNT(*), whatever its text says.
            if (k.empty()) return "COUNT(*)";
            // DISTINCT is stored after a blank in the function's name, so "SUM DISTINCT" over x1.a
            // prints as SUM(DISTINCT x1.a).
            const size_t blank = node.Text.find(' ');
            // MIN and MAX compare texts without case in the dialect.
            const std::string operand =
                node.Text.rfind("M", 0) == 0 && node.Type == 'M' ? Tested(k[0], dialect) : Print(k[0], dialect);
            if (blank == std::string::npos) return node.Text + "(" + operand + ")";
            return node.Text.substr(0, blank) + "(DISTINCT " + operand + ")";
        }
        // SQLite's value made of MEMO texts leaves the MEMO columns' collation behind: it is given back.
        case Kind::Coalesce: return InCollation("COALESCE(" + Joined(k, 0, ", ", dialect) + ")", node.Type, dialect);
        case Kind::Case:
            return InCollation("CASE WHEN " + Print(k[0], dialect) + " THEN " + Print(k[1], dialect) + " ELSE " +
                                   Print(k[2], dialect) + " END",
                               node.Type, dialect);
        // The dialect's concatenation keeps the text beside a NULL, and a MEMO has no empty text.
        case Kind::Concat:
            // Each side's NULL becomes an empty text before joining, and an empty result becomes
            // NULL again: NULL || 'ant' gives 'ant', and NULL || NULL gives NULL.
            if (dialect == Dialect::Lite)
                return InCollation("NULLIF(COALESCE(" + Print(k[0], dialect) + ", '') || COALESCE(" +
                                       Print(k[1], dialect) + ", ''), '')",
                                   'M', dialect);
            return "(" + Print(k[0], dialect) + " || " + Print(k[1], dialect) + ")";
        case Kind::Scalar: return "(" + Print(k[0], dialect) + ")";
        // SQLite's function result leaves the MEMO column's collation behind: it is given back.
        case Kind::Function: return InCollation(node.Text + "(" + Print(k[0], dialect) + ")", 'M', dialect);
        case Kind::Compare: {
            // The comparison counts as one of MEMO texts when either side is a MEMO, which
            // includes a MEMO joined to a VARCHAR column.
            const char type = k[0].Type == 'M' ? 'M' : k[1].Type;
            if (dialect != Dialect::Lite || type != 'M')
                return Print(k[0], dialect) + " " + node.Text + " " + Print(k[1], dialect);
            // An explicit COLLATE on one operand outranks the collations of columns. Without it
            // SQLite would prefer the left column's collation, so a VARCHAR on the left of a MEMO
            // would bring in its plain byte order.
            return Print(k[0], dialect) + " " + node.Text + " (" + Print(k[1], dialect) + ")" + Collated(type, dialect);
        }
        case Kind::And: return "(" + Print(k[0], dialect) + " AND " + Print(k[1], dialect) + ")";
        case Kind::Or: return "(" + Print(k[0], dialect) + " OR " + Print(k[1], dialect) + ")";
        case Kind::Not: return "NOT (" + Print(k[0], dialect) + ")";
        // Child 0 is the tested value and the list begins at child 1.
        case Kind::InList: return Tested(k[0], dialect) + " " + node.Text + " (" + Joined(k, 1, ", ", dialect) + ")";
        case Kind::InQuery: return Tested(k[0], dialect) + " " + node.Text + " (" + Print(k[1], dialect) + ")";
        case Kind::Between:
            return Tested(k[0], dialect) + " " + node.Text + " " + Print(k[1], dialect) + " AND " +
                   Print(k[2], dialect);
        case Kind::Like:
            // The dialect's LIKE tells case apart; SQLite's GLOB does, with its own wildcards.
            if (dialect == Dialect::Lite)
                return Print(k[0], dialect) + (node.Text == "LIKE" ? " GLOB " : " NOT GLOB ") + GlobPattern(k[1].Text);
            return Print(k[0], dialect) + " " + node.Text + " " + Print(k[1], dialect);
        case Kind::IsNull: return Print(k[0], dialect) + " " + node.Text;
        case Kind::Exists: return node.Text + " (" + Print(k[0], dialect) + ")";
        case Kind::IsUnknown: return "(" + Print(k[0], dialect) + ") IS UNKNOWN";
        // The condition follows an SQL comment mark, so the line can be read whole while an engine
        // would run just the select.
        case Kind::Partition: return Print(k[0], dialect) + "   -- partitioned by " + Print(k[1], dialect);
        case Kind::Top: {
            std::string text = Print(k[0], dialect);
            // LIMIT goes after the ORDER BY, where SQLite expects it.
            if (dialect == Dialect::Lite) return text + " LIMIT " + node.Text;
            // TOP is inserted right after the first SELECT, so the text has to begin with that
            // word. The places that build a Top first clear DISTINCT, which would otherwise end up
            // behind TOP.
            return text.insert(std::string("SELECT ").size(), "TOP " + node.Text + " ");
        }
        case Kind::Insert: return "INSERT INTO " + node.Text + " " + Print(k[0], dialect);
        case Kind::Update:
            return "UPDATE " + node.Text + " SET " + Print(k[0], dialect) +
                   (IsEmpty(k[1]) ? "" : " WHERE " + Print(k[1], dialect));
        case Kind::Delete: return "DELETE FROM " + node.Text + (IsEmpty(k[0]) ? "" : " WHERE " + Print(k[0], dialect));
        case Kind::Assignments: return Joined(k, 0, ", ", dialect);
        case Kind::Assign: return node.Text + " = " + Print(k[0], dialect);
    }
    return "";
}

// ---------------------------------------------------------------------------------------------------------------
// Generation

Generator::Generator(uint64_t seed, const Grammar& grammar) : Rng(seed), G(grammar) {}

// Makes a whole query of one to three columns, sometimes ordered. The type string is chosen first
// and steers everything below it: each letter becomes one item in each select of the query.
Node Generator::Query() {
    std::string types;
    for (int n = 1 + Below(3); n > 0; --n) types += AnyType();
    Node query = QueryOf(types, {}, 0, "");
    if (!Chance(40)) return query;
    // Leaves a DISTINCT select unordered when the grammar does not allow the two together. A set
    // operation is not affected by this test.
    if (!G.DistinctOrdered && query.K == Kind::Select && !query.Text.empty()) return query;
    std::string directions;
    // One sign for each column, in the form that Print reads for Kind::Ordered.
    for (size_t i = 0; i < types.size(); ++i) directions += Chance(30) ? '-' : '+';
    return Make(Kind::Ordered, directions, 0, {query});
}

// Makes a select and sometimes joins one or two more to it by set operations. Each gets the same
// types, so the sides agree in number and type of columns, and the same prefix, so a derived
// table's column has the same name on every side.
Node Generator::QueryOf(const std::string& types, const Scope& outer, int depth, const std::string& prefix) {
    Node query = Select(types, outer, depth, prefix);
    for (int more = Chance(depth == 0 ? 25 : 10) ? 1 + Below(2) : 0; more > 0; --more) {
        static const char* const kOperations[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
        std::string operation = kOperations[Below(4)];
        // INTERSECT binds tighter in this dialect; written after UNION or EXCEPT it would group otherwise.
        if (operation == "INTERSECT" && query.K == Kind::Compound && query.Text != "INTERSECT") operation = "UNION";
        // The query so far becomes the left side, so chains nest on the left and print in the
        // order in which they are evaluated.
        query = Make(Kind::Compound, operation, 0, {query, Select(types, outer, depth, prefix)});
    }
    return query;
}

// The columns that a value or condition may name: those of its own FROM, then those of enclosing
// queries. Unless CorrelationIntoJoin is set, an enclosing column has to be marked First, and From
// clears that mark when its list has more than one item.
const Generator::Scope Generator::Visible(const Context& context) const {
    Scope scope = context.Local;
    for (const Column& column : context.Outer)
        if (G.CorrelationIntoJoin || column.First) scope.push_back(column);
    return scope;
}

// Picks one of the scope's columns of the given type. When there is none it returns false, leaves
// name as it was and makes no random choice, so callers test the result before using the name.
bool Generator::ColumnOf(char type, const Scope& scope, std::string& name, bool firstOnly) {
    std::vector<const Column*> found;
    for (const Column& column : scope)
        if (column.Type == type && (!firstOnly || column.First)) found.push_back(&column);
    if (found.empty()) return false;
    name = found[static_cast<size_t>(Below(static_cast<int>(found.size())))]->Name;
    return true;
}

// Picks a constant of the type, with texts already in their quotes. Letters other than 'T', 'M'
// and 'R' give an integer.
Node Generator::Literal(char type) {
    // The numbers passed to Below must match the lengths of these arrays: 8 integers, 7 texts, 5
    // reals and 8 MEMO texts.
    static const char* const kInts[] = {"0", "1", "2", "3", "5", "10", "20", "-1"};
    static const char* const kTexts[] = {"'ant'", "'bee'", "'cat'", "'cow'", "'dog'", "'b'", "'zz'"};
    static const char* const kReals[] = {"0.5", "1.5", "-1.25", "2.0", "0.25"};
    static const char* const kMemos[] = {"'ant'", "'Ant'", "'ANT'", "'an'", "'ants'", "'bee'", "'cow'", "'b'"};
    if (type == 'T') return Make(Kind::Literal, kTexts[Below(7)], 'T');
    if (type == 'M') {
        if (Chance(10)) return Make(Kind::Literal, Chance(50) ? kLongA : kLongB, 'M');
        if (Chance(5)) return Make(Kind::Literal, Chance(50) ? kLongerA : kLongerB, 'M');
        return Make(Kind::Literal, kMemos[Below(8)], 'M');
    }
    if (type == 'R') return Make(Kind::Literal, kReals[Below(5)], 'R');
    return Make(Kind::Literal, kInts[Below(8)], 'I');
}

// Builds one select with an item for each letter of types. The FROM comes first because it fills
// context.Local. Grouping is decided next, since it determines what the items may show, and the
// items come before HAVING, which may repeat one of their aggregates.
Node Generator::Select(const std::string& types, const Scope& outer, int depth, const std::string& prefix) {
    Context context;
    context.Outer = outer;
    context.Depth = depth;
    Node from = From(context.Local, outer, depth, context.OverJoin, context.OverGroupedDerived);
    // Rules out aggregates when the grammar forbids them over derived tables, or over grouped
    // ones, and the FROM holds such a table.
    const bool aggregatesAllowed =
        (G.AggregateOverGroupedDerived || !context.OverGroupedDerived) &&
        (G.AggregateOverDerived || !Any(from, [](const Node& n) { return n.K == Kind::Derived; }));
    // The value 100 passes neither test below, so it means no grouping and no aggregates.
    // Otherwise values under 25 ask for GROUP BY and values under 35 allow aggregates. From 25 to
    // 34 the select has aggregates without groups.
    const int grouping = aggregatesAllowed ? Below(100) : 100;
    Node groupBy = EmptyNode();
    if (grouping < 25 && (G.GroupOverJoin || from.K == Kind::Table)) {
        groupBy = Make(Kind::GroupBy);
        // A copy of the scope, from which each chosen column is erased, so a column is not grouped
        // by twice.
        Scope pool = context.Local;
        for (int n = 1 + Below(2); n > 0 && !pool.empty(); --n) {
            const size_t at = static_cast<size_t>(Below(static_cast<int>(pool.size())));
            // Remembered apart from the GROUP BY node, because Value takes its bare columns from
            // this list alone.
            context.Grouped.push_back(pool[at]);
            groupBy.Kids.push_back(Make(Kind::Column, pool[at].Name, pool[at].Type));
            pool.erase(pool.begin() + static_cast<ptrdiff_t>(at));
        }
    }
    // Also true when GROUP BY was wanted but not allowed over a join: the select then aggregates
    // over all its rows.
    context.Aggregates = grouping < 35;

    // A copy for the select list, so that clearing the outer columns here still leaves them
    // visible to WHERE and HAVING.
    Context listed = context;
    if (!G.OuterInSelectList) listed.Outer.clear();
    Node items = Make(Kind::Items);
    for (size_t i = 0; i < types.size(); ++i) {
        // With aggregates the items come from Value, which shows grouped columns, aggregates and
        // constants; without them Plain may read any visible column.
        Node value = listed.Aggregates ? Value(types[i], listed, 0) : Plain(types[i], listed, 0);
        // Names are compared without their aliases, so x1.a and x2.a count as the same column and
        // the second one becomes a constant.
        if (!G.RepeatedColumn && value.K == Kind::Column)
            for (const Node& item : items.Kids)
                if (item.Kids[0].K == Kind::Column && ColumnName(item.Kids[0]) == ColumnName(value))
                    value = Literal(types[i]);
        // Inside a derived table the items are named from the prefix, so "c3_" gives c3_0, c3_1
        // and so on. An outer reference uses these names.
        items.Kids.push_back(Make(Kind::Item, prefix.empty() ? "" : prefix + std::to_string(i), 0, {value}));
    }

    // WHERE is evaluated before grouping, so it must not hold aggregates even in a grouped select.
    Context plain = context;
    plain.Aggregates = false;
    Node where = Chance(60) ? Condition(plain, 0) : EmptyNode();
    Node having = EmptyNode();
    if (context.Aggregates && Chance(40)) {
        if (G.HavingOwnAggregates) {
            having = Condition(context, 0);
        } else {
            // The select list's own aggregates compared with constants.
            for (const Node& item : items.Kids)
                if (item.Kids[0].K == Kind::Aggregate && !IsText(item.Kids[0].Type)) {
                    static const char* const kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
                    // Copies the aggregate from the select list. If the list has no numeric
                    // aggregate, HAVING stays empty.
                    having = Make(Kind::Compare, kOperators[Below(6)], 0, {item.Kids[0], Literal(item.Kids[0].Type)});
                    break;
                }
        }
    }
    // Now and then an integer column it groups by shown as an expression under the column's own name, which the
    // select reads nowhere else: the expression is computed before grouping and is one-to-one, so the groups stay
    // the column's.
    if (!groupBy.Kids.empty() && prefix.empty() && from.K == Kind::Table && Chance(40))
        for (Node& item : items.Kids) {
            // A reference into the item, so the assignment below changes the select list in place.
            Node& value = item.Kids[0];
            if (value.K != Kind::Column || value.Type != 'I') continue;
            const std::string name = ColumnName(value);
            int reads = 0;
            // Returns false so that Any does not stop early and each read gets counted.
            const auto count = [&name, &reads](const Node& n) {
                if (n.K == Kind::Column && ColumnName(n) == name) ++reads;
                return false;
            };
            Any(items, count);
            Any(where, count);
            Any(having, count);
            const bool grouped = std::any_of(groupBy.Kids.begin(), groupBy.Kids.end(),
                                             [&value](const Node& column) { return column.Text == value.Text; });
            // One read is the item itself. A further read in the list, WHERE or HAVING might take
            // the new alias for the column and change its meaning.
            if (!grouped || reads != 1) continue;
            static const char* const kOperators[] = {"+", "-", "*"};
            // No factor is zero: multiplying by zero would give every group the same value, and
            // the expression would no longer be one-to-one.
            static const char* const kFactors[] = {"2", "10", "-1"};
            item.Text = name;
            // The old value is copied into the new node's children before the assignment replaces
            // it. With "*" and "10", an item x1.a becomes (x1.a * 10) AS a.
            value = Make(Kind::Arithmetic, kOperators[Below(3)], 'I',
                         {value, Make(Kind::Literal, kFactors[Below(3)], 'I')});
            break;
        }
    // An empty prefix marks a select that is not the body of a derived table, where DISTINCT needs
    // no permission.
    const bool distinct = Chance(15) && (G.DistinctInDerived || prefix.empty());
    return Make(Kind::Select, distinct ? "DISTINCT" : "", 0,
                {items, from, where, groupBy.Kids.empty() ? EmptyNode() : groupBy, having});
}

// Builds a list of one to three items as a tree that leans left, and appends their columns to
// scope. The two flags are only ever set to true here or in FromItem, so the caller must start
// them as false.
Node Generator::From(Scope& scope, const Scope& outer, int depth, bool& overJoin, bool& overGroupedDerived) {
    const int r = Below(100);
    const int more = r < 50 ? 0 : r < 85 || !G.ThreeTables ? 1 : 2;
    // A derived table may stand alone in a FROM, but joins take one only if the grammar permits
    // it.
    const bool derived = more == 0 || G.DerivedInJoin;
    Node from = FromItem(scope, outer, depth, true, derived, overGroupedDerived);
    // The columns of the item joined last. Without JoinOnEarlier an ON condition may name these
    // and the new item's, but not those of earlier items.
    Scope last = scope;
    for (int n = more; n > 0; --n) {
        overJoin = true;
        static const char* const kJoins[] = {"JOIN",       "INNER JOIN",      "LEFT JOIN",  "LEFT OUTER JOIN",
                                             "RIGHT JOIN", "FULL OUTER JOIN", "CROSS JOIN", ","};
        const std::string join = kJoins[Below(8)];
        // Kept apart from scope until the ON is built, so that the join key can take one column
        // from each side.
        Scope right;
        Node item = FromItem(right, outer, depth, false, derived, overGroupedDerived);
        // Now and then a parenthesised join on the right.
        if (G.NestedJoin && Chance(10) && depth < 2) {
            Scope further;
            Node next = FromItem(further, outer, depth, false, derived, overGroupedDerived);
            Context both;
            both.Local = right;
            both.Local.insert(both.Local.end(), further.begin(), further.end());
            // Depth 2 is beyond the limit at which Plain and Predicate make subqueries, and Outer
            // is left empty, so this condition reads just the two tables it joins.
            both.Depth = 2;
            item = Make(Kind::Join, "JOIN", 0, {item, next, Condition(both, 1)});
            // The enclosing join can name the columns of both tables inside the parentheses.
            right = both.Local;
        }
        Node on = EmptyNode();
        // Now and then a join that names no condition, which this dialect refuses.
        if (join != "CROSS JOIN" && join != "," && !(G.JoinWithoutOn && Chance(1))) {
            // The left side's columns that the ON may name, depending on the grammar.
            const Scope& left = G.JoinOnEarlier ? scope : last;
            Context both;
            both.Local = left;
            both.Local.insert(both.Local.end(), right.begin(), right.end());
            both.Depth = 2;
            std::string one, other;
            // Now and then keyed on a MEMO text, against another MEMO or a VARCHAR column.
            const char type = Chance(25) ? 'M' : AnyType();
            // A MEMO key is sometimes matched with a VARCHAR, the case for which Print marks the
            // comparison's collation.
            const char otherType = type == 'M' && Chance(30) ? 'T' : type;
            if (Chance(75) && ColumnOf(type, left, one) && ColumnOf(otherType, right, other))
                on = Make(Kind::Compare, "=", 0, {Make(Kind::Column, one, type), Make(Kind::Column, other, otherType)});
            // A missing key is replaced by a general condition, and a key that was found sometimes
            // gets one added to it with AND.
            if (IsEmpty(on) || Chance(25)) {
                Node condition = Condition(both, 1);
                on = IsEmpty(on) ? condition : Make(Kind::And, "", 0, {on, condition});
            }
        }
        scope.insert(scope.end(), right.begin(), right.end());
        last = right;
        // The tree built so far becomes the left side, which gives the order a plain chain of
        // joins is written in.
        from = Make(Kind::Join, join, 0, {from, item, on});
    }
    // In a list of several items no column keeps its First mark, so subqueries do not refer into a
    // join unless CorrelationIntoJoin is set.
    if (more > 0)
        for (Column& column : scope) column.First = false;
    return from;
}

// Adds a table or a derived table and the columns it brings. The derived table's body is given
// outer and not scope, so it cannot name its neighbours in the same FROM.
Node Generator::FromItem(Scope& scope, const Scope& outer, int depth, bool first, bool derived,
                         bool& overGroupedDerived) {
    // The counter goes up for each item and is not set back between queries, so an alias such as
    // x7 or d7 does not return in a nested query, where it could hide an outer one.
    const std::string alias = std::to_string(++Aliases);
    // The depth limit keeps derived tables from nesting without end.
    if (derived && depth < 2 && Chance(20)) {
        std::string types;
        for (int n = 1 + Below(3); n > 0; --n) types += AnyType();
        // Column names of their own, so that no name of the body's FROM is repeated by an alias.
        const std::string prefix = "c" + alias + "_";
        // A TOP body is one select, not a set operation, because Print places TOP after the first
        // SELECT.
        const bool top = G.TopDerived && Chance(40);
        Node body = top ? Select(types, outer, depth + 1, prefix) : QueryOf(types, outer, depth + 1, prefix);
        // Compound has to be tested first: it has two children, so reading its child 3 would go
        // out of bounds.
        if (body.K == Kind::Compound || !IsEmpty(body.Kids[3]) ||
            Any(body.Kids[0], [](const Node& node) { return node.K == Kind::Aggregate; }))
            overGroupedDerived = true;
        if (top) {
            // Ordered by every column, so that the rows taken are the same in both engines up to equal rows.
            body.Text.clear();
            std::string directions;
            for (size_t i = 0; i < types.size(); ++i) directions += Chance(30) ? '-' : '+';
            // Takes one to three rows from the select after ordering it.
            body = Make(Kind::Top, std::to_string(1 + Below(3)), 0, {Make(Kind::Ordered, directions, 0, {body})});
        }
        for (size_t i = 0; i < types.size(); ++i)
            scope.push_back({"d" + alias + "." + prefix + std::to_string(i), types[i], first && G.CorrelationIntoJoin});
        return Make(Kind::Derived, "d" + alias, 0, {body});
    }
    // ReadTargets is set while parts of a change are built, so ordinary queries stay away from p1
    // and p2, whose rows change.
    if (ReadTargets && Chance(30)) {
        const Target& target = Targets()[static_cast<size_t>(Below(static_cast<int>(Targets().size())))];
        const Scope columns = TargetScope(target, "x" + alias);
        for (Column column : columns) {
            // TargetScope marks its columns First; the item's true position in the FROM is put in
            // its place.
            column.First = first;
            scope.push_back(column);
        }
        return Make(Kind::Table, std::string(target.Name) + " x" + alias);
    }
    // t4 is the last entry of kTables, so picking among three leaves it out.
    const int tables = G.NotNullTable ? 4 : 3;
    const TableShape& table = kTables[Below(tables)];
    for (const auto& [name, type] : ColumnsOf(table)) scope.push_back({"x" + alias + "." + name, type, first});
    return Make(Kind::Table, std::string(table.Name) + " x" + alias);
}

// Makes an aggregate whose result has the given type. Its operand may hold no aggregate, no outer
// column and no subquery, which the changes to inner bring about.
Node Generator::AggregateOf(char type, const Context& context) {
    Context inner = context;
    inner.Aggregates = false;
    inner.Outer.clear();
    inner.Depth = 2;
    const bool columns = G.AggregateOverJoin || !context.OverJoin;
    // COUNT(*) reads no column, so it remains possible over a join where the grammar forbids
    // aggregates of columns.
    if (type == 'I' && (!columns || Chance(30))) return Make(Kind::Aggregate, "COUNT(*)", 'I');
    if (!columns) return Literal(type);
    static const char* const kInt[] = {"COUNT", "SUM", "MIN", "MAX"};
    std::string function = type == 'I'    ? kInt[Below(4)]
                           : IsText(type) ? (Chance(50) ? "MIN" : "MAX")
                                          : (Chance(50)   ? "AVG"
                                             : Chance(50) ? "SUM"
                                                          : "MAX");
    // The operand's type can differ from the result's: COUNT takes a value of any type and AVG
    // sometimes takes an integer. MIN, MAX and SUM keep the type.
    const char operandType = function == "COUNT" ? AnyType() : function == "AVG" && Chance(50) ? 'I' : type;
    Node operand = Plain(operandType, inner, 1);
    // Added after a blank, which is where Print splits the function from DISTINCT.
    if (Chance(10) && function != "AVG") function += " DISTINCT";
    return Make(Kind::Aggregate, function, type, {operand});
}

// Makes a value that may stand in a grouped select or its HAVING. Bare columns come from
// context.Grouped alone, so the result has one value per group. Without aggregates it hands over
// to Plain.
Node Generator::Value(char type, const Context& context, int depth) {
    if (!context.Aggregates) return Plain(type, context, depth);
    const int r = Below(100);
    std::string name;
    if (depth >= 2 || r < 70) {
        // Values below 45 give an aggregate, and so does the rest of this branch when nothing is
        // grouped by.
        if (r < 45 || context.Grouped.empty()) return AggregateOf(type, context);
        if (ColumnOf(type, context.Grouped, name)) return Make(Kind::Column, name, type);
        return Literal(type);
    }
    if (type == 'M') return Literal(type);
    // Both operands come from Value, so each of them is itself valid per group, and the growing
    // depth ends the recursion.
    if (r < 85 && type != 'T')
        return Make(Kind::Arithmetic, Chance(50) ? "+" : "-", type,
                    {Value(type, context, depth + 1), Value(type, context, depth + 1)});
    return Make(Kind::Coalesce, "", type, {Value(type, context, depth + 1), Literal(type)});
}

// Makes a value without aggregates of its own level. The ranges of r choose between a column or
// constant, arithmetic, COALESCE, CASE and a scalar subquery. From depth 2 on just the first
// choice is left, which bounds the size of an expression.
Node Generator::Plain(char type, const Context& context, int depth) {
    const int r = Below(100);
    std::string name;
    // A MEMO text is a column, a constant, or a text function, a concatenation, COALESCE or CASE over such texts,
    // each given SQLite's collation back (see Print); arithmetic over one would have no meaning.
    if (type == 'M' && depth < 2 && r < 30) {
        // Over a text, never over the NULL keyword, which is typed INTEGER in this dialect.
        const auto text = [&] {
            // The operand is made one level deeper, so functions and concatenations of MEMO texts
            // nest at most twice.
            Node node = Plain('M', context, depth + 1);
            return node.K == Kind::Null ? Literal('M') : node;
        };
        if (r < 20) {
            static const char* const kFunctions[] = {"UPPER", "LOWER", "TRIM"};
            return Make(Kind::Function, kFunctions[Below(3)], 'M', {text()});
        }
        if (r < 24) return Make(Kind::Concat, "||", 'M', {text(), text()});
        if (r < 27) return Make(Kind::Coalesce, "", 'M', {text(), text()});
        return Make(Kind::Case, "", 'M', {Condition(context, depth + 1), text(), text()});
    }
    if (depth >= 2 || r < 55 || type == 'M') {
        // Falls through to a constant when no visible column has the type.
        if (Chance(80) && ColumnOf(type, Visible(context), name)) return Make(Kind::Column, name, type);
        // The NULL carries the type that was asked for, so the tree's own type checks treat it
        // like the value it stands in for.
        return Chance(5) ? Make(Kind::Null, "", type) : Literal(type);
    }
    // Text has no arithmetic, so a 'T' in this range goes on to COALESCE.
    if (r < 70 && type != 'T') {
        static const char* const kOperators[] = {"+", "-", "*"};
        Node first = Plain(type, context, depth + 1);
        // A subquery first would open with two parentheses, which this dialect reads as the subquery's own.
        if (first.K == Kind::Scalar) first = Literal(type);
        return Make(Kind::Arithmetic, kOperators[Below(3)], type, {first, Plain(type, context, depth + 1)});
    }
    if (r < 80)
        return Make(Kind::Coalesce, "", type,
                    {Plain(type, context, depth + 1), Chance(20) ? Make(Kind::Null, "", type) : Literal(type)});
    if (r < 90)
        return Make(Kind::Case, "", type,
                    {Condition(context, depth + 1), Plain(type, context, depth + 1), Plain(type, context, depth + 1)});
    // Falls back to a constant at the nesting limit. The contexts of join conditions and aggregate
    // operands have depth 2 and so get no subquery here.
    if (context.Depth >= (G.SubqueryInSubquery ? 2 : 1)) return Literal(type);
    // A scalar subquery of one aggregate: always exactly one row.
    Context inner;
    // The subquery sees this select's columns and those visible to it, so it may be correlated
    // over more than one level.
    inner.Outer = Visible(context);
    inner.Depth = context.Depth + 1;
    bool overJoin = false, overGroupedDerived = false;
    Node from = From(inner.Local, inner.Outer, inner.Depth, overJoin, overGroupedDerived);
    inner.OverJoin = overJoin;
    // The FROM has to be built before this is known, since it may or may not contain a derived
    // table. If it does and the grammar forbids that, the tree is thrown away for a constant.
    if ((!G.AggregateOverGroupedDerived && overGroupedDerived) ||
        (!G.AggregateOverDerived && Any(from, [](const Node& n) { return n.K == Kind::Derived; })))
        return Literal(type);
    inner.Aggregates = true;
    Node item = Make(Kind::Item, "", 0, {AggregateOf(type, inner)});
    // The subquery's WHERE may read outer columns but, unlike its item, no aggregates.
    Context plain = inner;
    plain.Aggregates = false;
    Node where = Chance(70) ? Condition(plain, 1) : EmptyNode();
    return Make(Kind::Scalar, "", type,
                {Make(Kind::Select, "", 0, {Make(Kind::Items, "", 0, {item}), from, where, EmptyNode(), EmptyNode()})});
}

// Makes a tree of predicates at most two operators deep. If the grammar has no negation, the share
// of NOT goes to OR.
Node Generator::Condition(const Context& context, int depth) {
    const int r = Below(100);
    if (depth >= 2 || r < 55) return Predicate(context, depth);
    if (r < 72) return Make(Kind::And, "", 0, {Condition(context, depth + 1), Condition(context, depth + 1)});
    if (r < 88 || !G.Negation)
        return Make(Kind::Or, "", 0, {Condition(context, depth + 1), Condition(context, depth + 1)});
    return Make(Kind::Not, "", 0, {Condition(context, depth + 1)});
}

// Makes one test without AND, OR or NOT on top. Where r selects a form that is not possible in
// this context, the code goes on to a later form that is.
Node Generator::Predicate(const Context& context, int depth) {
    const char type = AnyType();
    const int r = Below(100);
    // Replaces a bare NULL by a constant, so the NULL keyword does not become the direct operand
    // of a test.
    auto value = [&](char t) {
        Node node = Value(t, context, depth + 1);
        return node.K == Kind::Null ? Literal(t) : node;
    };
    // HAVING conditions, which come with aggregates, get no subquery from this function.
    const bool subqueries = context.Depth < (G.SubqueryInSubquery ? 2 : 1) && !context.Aggregates;
    // A query of one column, as IN requires. It gets the visible columns as its outer ones and so
    // may be correlated.
    auto subquery = [&](char t) {
        Context inner;
        inner.Outer = Visible(context);
        std::string types(1, t);
        return QueryOf(types, inner.Outer, context.Depth + 1, "");
    };
    if (r < 35) {
        static const char* const kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
        return Make(Kind::Compare, kOperators[Below(6)], 0, {value(type), Chance(70) ? Literal(type) : value(type)});
    }
    if (r < 45) {
        Node in = Make(Kind::InList, Chance(25) ? "NOT IN" : "IN", 0, {value(type)});
        // The list has one to three constants after the tested value.
        for (int n = 1 + Below(3); n > 0; --n) in.Kids.push_back(Literal(type));
        return in;
    }
    // Without subqueries this range falls through to BETWEEN.
    if (r < 55 && subqueries)
        return Make(Kind::InQuery, Chance(25) ? "NOT IN" : "IN", 0, {value(type), subquery(type)});
    if (r < 65)
        return Make(Kind::Between, Chance(25) ? "NOT BETWEEN" : "BETWEEN", 0,
                    {value(type), Literal(type), Chance(70) ? Literal(type) : value(type)});
    if (r < 75) {
        static const char* const kPatterns[] = {"'a%'", "'%t'", "'_ee'", "'%o%'", "'%'", "'b_'"};
        return Make(Kind::Like, Chance(25) ? "NOT LIKE" : "LIKE", 0,
                    {value(Chance(30) ? 'M' : 'T'), Make(Kind::Literal, kPatterns[Below(6)], 'T')});
    }
    if (r < 87) return Make(Kind::IsNull, Chance(40) ? "IS NOT NULL" : "IS NULL", 0, {value(type)});
    if (subqueries) return Make(Kind::Exists, Chance(30) ? "NOT EXISTS" : "EXISTS", 0, {subquery(type)});
    return Make(Kind::IsNull, "IS NULL", 0, {value(type)});
}

// Pairs a plain select with a condition over its columns. In three-valued logic a row makes the
// condition true, false or unknown, so the three parts add up to the select's rows. DISTINCT,
// GROUP BY and aggregates work across rows and would break that sum, so such queries give an Empty
// node. An ORDER BY is dropped.
Node Generator::Partition(const Node& query) {
    const Node& select = query.K == Kind::Ordered ? query.Kids[0] : query;
    if (select.K != Kind::Select || !select.Text.empty() || !IsEmpty(select.Kids[3]) ||
        Any(select.Kids[0], [](const Node& node) { return node.K == Kind::Aggregate; }))
        return EmptyNode();
    // The columns of its FROM, found again from the aliases the FROM holds.
    Context context;
    // Held in a std::function because it calls itself for both sides of a join. Just the leftmost
    // item passes on its first mark.
    std::function<void(const Node&, bool)> collect = [&](const Node& from, bool first) {
        if (from.K == Kind::Join) {
            collect(from.Kids[0], first);
            collect(from.Kids[1], false);
        } else if (from.K == Kind::Table) {
            // Splits a text such as "t1 x4" at the blank into table and alias.
            const std::string table = from.Text.substr(0, from.Text.find(' '));
            const std::string alias = from.Text.substr(from.Text.find(' ') + 1);
            for (const TableShape& shape : kTables)
                if (table == shape.Name)
                    for (const auto& [name, type] : ColumnsOf(shape))
                        context.Local.push_back({alias + "." + name, type, first});
        } else if (from.K == Kind::Derived) {
            // The column names of a set operation come from its first select, so reading that one
            // is enough.
            for (const Node& item : FirstSelect(from.Kids[0]).Kids[0].Kids)
                context.Local.push_back({from.Text + "." + item.Text, item.Kids[0].Type, first});
        }
    };
    collect(select.Kids[1], true);
    context.Depth = 1;
    return Make(Kind::Partition, "", 0, {select, Condition(context, 0)});
}

// Makes a select of ids from the indexed table with one or two range conditions. Returning the id
// shows which rows matched, whatever the type of the tested column.
Node Generator::RangeProbe() {
    const std::string alias = "x" + std::to_string(++Aliases);
    const int count = static_cast<int>(std::size(kIndexedColumns));
    const int column = Below(count);
    Node where = RangeCondition(alias, column);
    // Two bounds on one column make a range closed on both sides; on two columns the index serves one of them.
    if (Chance(40))
        where = Make(Chance(70) ? Kind::And : Kind::Or, "", 0,
                     {where, RangeCondition(alias, Chance(60) ? column : Below(count))});
    Node item = Make(Kind::Item, "", 0, {Make(Kind::Column, alias + ".id", 'I')});
    return Make(Kind::Select, "", 0,
                {Make(Kind::Items, "", 0, {item}), Make(Kind::Table, "t5 " + alias), where, EmptyNode(), EmptyNode()});
}

// Compares one indexed column with one or two constants, often of another type or outside the
// column's range.
Node Generator::RangeCondition(const std::string& alias, int column) {
    const IndexedColumn& indexed = kIndexedColumns[column];
    const Node field = Make(Kind::Column, alias + "." + indexed.Name, indexed.Type);
    auto constant = [this] {
        const std::string text = kRangeConstants[Below(static_cast<int>(std::size(kRangeConstants)))];
        // A point or an exponent makes the constant a real: "2.5" and "1e30" are 'R', "40000" is
        // 'I'.
        return Make(Kind::Literal, text, text.find_first_of(".e") == std::string::npos ? 'I' : 'R');
    };
    const int r = Below(100);
    if (r < 70) {
        static const char* const kOperators[] = {"=", "<>", "<", ">", "<=", ">="};
        const char* op = kOperators[Below(6)];
        // The constant is also put on the left with the operator unchanged. 2 < x1.k asks for the
        // keys above 2, so an engine has to turn the operator round before it can use the index.
        if (Chance(50)) return Make(Kind::Compare, op, 0, {field, constant()});
        return Make(Kind::Compare, op, 0, {constant(), field});
    }
    // The bounds are not sorted, so the lower one may be the greater, and the range is then empty.
    if (r < 85) return Make(Kind::Between, "BETWEEN", 0, {field, constant(), constant()});
    return Make(Kind::InList, "IN", 0, {field, constant(), constant()});
}

// The target's readable columns under the alias. MEMO counts as 'T', so Print adds no MEMO
// collation to these columns. All are marked First, which FromItem overrides.
Generator::Scope Generator::TargetScope(const Target& target, const std::string& alias) {
    Scope scope;
    // A MEMO column reads as text; a BLOB column is only written.
    for (const auto& [name, type] : ColumnsOf({target.Name, target.Columns}))
        if (type != 'B') scope.push_back({alias + "." + name, type == 'M' ? 'T' : type, true});
    return scope;
}

// Picks a target and then an INSERT, UPDATE or DELETE: r below 35, below 75, or the rest.
Node Generator::Change() {
    const Target& target = Targets()[static_cast<size_t>(Below(static_cast<int>(Targets().size())))];
    const int r = Below(100);
    if (r < 35) return InsertInto(target);
    if (r < 75) return UpdateOf(target);
    return DeleteFrom(target);
}

// Some of these constants are keys that TargetReset stores, such as 1 or 'ant', and others are
// free, such as 4 or 'gnu', so a change can either collide or succeed. The occasional NULL meets a
// NOT NULL column.
Node Generator::KeyValue(char type) {
    static const char* const kInts[] = {"1", "2", "3", "4", "5", "6", "7", "8", "10", "20"};
    static const char* const kTexts[] = {"'ant'", "'bee'", "'cat'", "'cow'", "'dog'", "'eel'", "'fox'", "'gnu'"};
    if (Chance(5)) return Make(Kind::Null, "", type);
    if (type == 'T') return Make(Kind::Literal, kTexts[Below(8)], 'T');
    return Make(Kind::Literal, kInts[Below(10)], 'I');
}

// Inserts the rows of a generated query into a list of the target's columns. The list and the type
// string grow together, so the query gives as many columns as the list names.
Node Generator::InsertInto(const Target& target) {
    const auto columns = ColumnsOf({target.Name, target.Columns});
    // Blanks at both ends allow a search for whole names: " s " is found in " id s ", but a key
    // that merely contains an s is not.
    const std::string keys = std::string(" ") + target.Keys + " ";
    // Every column in order, or a list of them that now and then leaves out a key (which must then fail).
    std::string list, types;
    for (const auto& [name, type] : columns) {
        const bool key = keys.find(" " + name + " ") != std::string::npos;
        // The first column is taken without a draw, so the list is not empty. After that keys are
        // kept far more often than other columns.
        if (!list.empty() && !(key ? Chance(97) : Chance(60))) continue;
        list += (list.empty() ? "" : ", ") + name;
        // Now and then a text where a number belongs.
        types += (type == 'I' || type == 'R') && !Chance(3) ? type : 'T';
    }
    // Lets the source query read the targets, the one being written among them. It has to be
    // cleared afterwards, or later ordinary queries would read them too.
    ReadTargets = true;
    Node query = QueryOf(types, {}, 0, "");
    ReadTargets = false;
    if (query.K == Kind::Select && Chance(25)) {
        // DISTINCT is cleared because TOP is printed directly after SELECT. Ordering by every
        // column settles which rows are taken, apart from equal ones.
        query.Text.clear();
        std::string directions;
        for (size_t i = 0; i < types.size(); ++i) directions += Chance(30) ? '-' : '+';
        query = Make(Kind::Top, std::to_string(1 + Below(3)), 0, {Make(Kind::Ordered, directions, 0, {query})});
    }
    return Make(Kind::Insert, std::string(target.Name) + " (" + list + ")", 0, {query});
}

// Sets one to three different columns of the target and usually limits the rows with a WHERE. Both
// parts read the target through its alias.
Node Generator::UpdateOf(const Target& target) {
    const std::string alias = "x" + std::to_string(++Aliases);
    const std::string keys = std::string(" ") + target.Keys + " ";
    Context context;
    context.Local = TargetScope(target, alias);
    Node assignments = Make(Kind::Assignments);
    auto columns = ColumnsOf({target.Name, target.Columns});
    for (int n = 1 + Below(3); n > 0 && !columns.empty(); --n) {
        const size_t at = static_cast<size_t>(Below(static_cast<int>(columns.size())));
        // Copied out before the erase, which would invalidate a reference to the element.
        const auto [name, type] = columns[at];
        // A column is removed once chosen, so it is not assigned twice in a statement.
        columns.erase(columns.begin() + static_cast<ptrdiff_t>(at));
        Node value;
        // A key takes a constant, so that whether keys collide does not hang on the order the rows are changed in.
        if (keys.find(" " + name + " ") != std::string::npos)
            value = KeyValue(type);
        else if ((type == 'I' || type == 'R') && Chance(4))
            value = Literal('T');
        else if (Chance(8))
            value = Make(Kind::Null, "", type);
        else
            value = Plain(type == 'I' || type == 'R' ? type : 'T', context, 0);
        assignments.Kids.push_back(Make(Kind::Assign, name, 0, {value}));
    }
    // Set for the WHERE alone: the subqueries in the assigned values, built above, do not read the
    // target tables.
    ReadTargets = true;
    Node where = Chance(85) ? Condition(context, 0) : EmptyNode();
    ReadTargets = false;
    return Make(Kind::Update, std::string(target.Name) + " AS " + alias, 0, {assignments, where});
}

// Usually limits the rows with a WHERE that may read the targets in subqueries; without one the
// statement empties the table.
Node Generator::DeleteFrom(const Target& target) {
    const std::string alias = "x" + std::to_string(++Aliases);
    Context context;
    context.Local = TargetScope(target, alias);
    ReadTargets = true;
    Node where = Chance(92) ? Condition(context, 0) : EmptyNode();
    ReadTargets = false;
    return Make(Kind::Delete, std::string(target.Name) + " AS " + alias, 0, {where});
}

// ---------------------------------------------------------------------------------------------------------------
// Shrinking

namespace {

// The nodes below, not entering aggregates or queries unless asked: a value taken out of them would change scope.
void Descendants(const Node& node, std::vector<const Node*>& out, bool enter) {
    // Collects pointers into the caller's tree, so they are good only while that tree is
    // unchanged. An aggregate or a query is itself collected even when its inside is not entered.
    for (const Node& kid : node.Kids) {
        out.push_back(&kid);
        if (enter || (kid.K != Kind::Aggregate && SortOf(kid.K) != Sort::Query)) Descendants(kid, out, enter);
    }
}

// Whether one node may take the other's place in a tree. Lists and empty clauses may not, since
// their parents expect a certain form. Values must agree in type and queries in their column
// types, while the other sorts can be swapped freely.
bool Replaceable(const Node& node, const Node& by) {
    if (SortOf(node.K) != SortOf(by.K) || SortOf(node.K) == Sort::List || SortOf(node.K) == Sort::Clause) return false;
    if (SortOf(node.K) == Sort::Value) return node.Type == by.Type;
    if (SortOf(node.K) == Sort::Query) return ColumnTypes(node) == ColumnTypes(by);
    return true;
}

// The simpler forms of this node itself; Smaller takes care of its children. Some of them may be
// no smaller or may lose a needed property, which Smaller checks afterwards.
std::vector<Node> Local(const Node& node) {
    std::vector<Node> out;
    std::vector<const Node*> below;
    // Queries and FROM items may be replaced by ones from deep inside them. Values and conditions
    // stay within their own select.
    Descendants(node, below, SortOf(node.K) == Sort::Query || SortOf(node.K) == Sort::From);
    // An aggregate's operand taken out of it would be a column outside any aggregate.
    for (const Node* by : below)
        if (node.K != Kind::Aggregate && Replaceable(node, *by)) out.push_back(*by);
    // Works on a copy, so each variant differs from the original by one change.
    auto variant = [&](const std::function<void(Node&)>& change) {
        Node copy = node;
        change(copy);
        out.push_back(copy);
    };
    const size_t kids = node.Kids.size();
    switch (node.K) {
        case Kind::Select:
            if (!node.Text.empty()) variant([](Node& n) { n.Text.clear(); });
            // Children 2 to 4 are WHERE, GROUP BY and HAVING. They are replaced by Empty and not
            // erased, because the other children are found by position.
            for (size_t i = 2; i < 5; ++i)
                if (!IsEmpty(node.Kids[i])) variant([i](Node& n) { n.Kids[i] = EmptyNode(); });
            break;
        case Kind::Update:
            if (!IsEmpty(node.Kids[1])) variant([](Node& n) { n.Kids[1] = EmptyNode(); });
            break;
        case Kind::Delete:
            if (!IsEmpty(node.Kids[0])) variant([](Node& n) { n.Kids[0] = EmptyNode(); });
            break;
        case Kind::Items:
        case Kind::GroupBy:
        case Kind::Assignments:
            // The last remaining entry is kept, as an empty list would not be valid SQL.
            for (size_t i = 0; kids > 1 && i < kids; ++i)
                variant([i](Node& n) { n.Kids.erase(n.Kids.begin() + static_cast<ptrdiff_t>(i)); });
            break;
        case Kind::InList:
            // Starts at 1 to keep the tested value, and stops at two children so that one constant
            // is left in the list.
            for (size_t i = 1; kids > 2 && i < kids; ++i)
                variant([i](Node& n) { n.Kids.erase(n.Kids.begin() + static_cast<ptrdiff_t>(i)); });
            break;
        case Kind::Coalesce:
            for (size_t i = 0; kids > 2 && i < kids; ++i)
                variant([i](Node& n) { n.Kids.erase(n.Kids.begin() + static_cast<ptrdiff_t>(i)); });
            break;
        case Kind::Join:
            // A join without a condition is left as it is, since a plain JOIN requires one.
            if (node.Text != "JOIN" && !IsEmpty(node.Kids[2])) variant([](Node& n) { n.Text = "JOIN"; });
            break;
        case Kind::Compound:
            if (node.Text != "UNION ALL") variant([](Node& n) { n.Text = "UNION ALL"; });
            break;
        case Kind::Aggregate:
            // Cuts the text at the blank, so "SUM DISTINCT" becomes "SUM".
            if (node.Text.find(' ') != std::string::npos) variant([](Node& n) { n.Text.resize(n.Text.find(' ')); });
            break;
        default: break;
    }
    // Offers a constant of the same type for a compound value, so a large expression can go in one
    // step.
    if (SortOf(node.K) == Sort::Value && node.K != Kind::Literal && node.K != Kind::Column) {
        const char* literal = IsText(node.Type) ? "'ant'" : node.Type == 'R' ? "0.5" : "1";
        out.push_back(Make(Kind::Literal, literal, node.Type));
    }
    return out;
}

}  // namespace

// Gives the trees that are one change away, at this node or anywhere below it. A caller can shrink
// by taking one and calling again: a result has fewer nodes, or as many and a shorter text, so the
// process must end.
std::vector<Node> Smaller(const Node& node) {
    std::vector<Node> out = Local(node);
    for (size_t i = 0; i < node.Kids.size(); ++i)
        for (Node& variant : Smaller(node.Kids[i])) {
            // Puts each variant of a child into a fresh copy of its parent, leaving the other
            // children unchanged.
            Node copy = node;
            copy.Kids[i] = std::move(variant);
            out.push_back(std::move(copy));
        }
    const int size = Size(node);
    const size_t length = Print(node).size();
    // A scalar subquery that gives one row keeps giving one: with more, which row it gives is not defined.
    auto scalarsOneRow = [](const Node& n) {
        return !Any(n, [](const Node& m) { return m.K == Kind::Scalar && !OneRowAlways(m.Kids[0]); });
    };
    // Demanded of the variants only if the original already had the property.
    const bool oneRow = scalarsOneRow(node);
    // A TOP takes the first rows of a select ordered by every column: without that order, which rows is not defined.
    auto topsOrdered = [](const Node& n) {
        return !Any(n, [](const Node& m) {
            return m.K == Kind::Top && (m.Kids[0].K != Kind::Ordered || m.Kids[0].Kids[0].K != Kind::Select ||
                                        !m.Kids[0].Kids[0].Text.empty());
        });
    };
    // Equal node counts are decided by the printed length, so LEFT JOIN turned into JOIN passes
    // although the tree is no smaller.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const Node& n) {
                                 const int s = Size(n);
                                 return s > size || (s == size && Print(n).size() >= length) ||
                                        (oneRow && !scalarsOneRow(n)) || !topsOrdered(n);
                             }),
              out.end());
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// The dialect's own answers

namespace {

// Looks for a bare column directly beside a text constant in a comparison, on either side. A
// column inside an expression does not count.
bool FieldAgainstText(const Node& query) {
    return Any(query, [](const Node& n) {
        if (n.K != Kind::Compare) return false;
        const Node& l = n.Kids[0];
        const Node& r = n.Kids[1];
        return (l.K == Kind::Column && r.K == Kind::Literal && IsText(r.Type)) ||
               (r.K == Kind::Column && l.K == Kind::Literal && IsText(l.Type));
    });
}

bool InSubquery(const Node& query) {
    return Any(query, [](const Node& n) { return n.K == Kind::InQuery; });
}

bool ScalarCompared(const Node& query) {
    // Considers scalar subqueries that are themselves an operand; one deeper inside an operand is
    // not looked at.
    return Any(query, [](const Node& n) {
        if (n.K != Kind::Compare) return false;
        return std::any_of(n.Kids.begin(), n.Kids.end(),
                           [](const Node& side) { return side.K == Kind::Scalar && !OneRowAlways(side.Kids[0]); });
    });
}

bool IntersectAfterUnion(const Node& query) {
    // The left side of a set operation comes first in the text, so this is an INTERSECT written
    // after a UNION or EXCEPT without parentheses.
    return Any(query, [](const Node& n) {
        return n.K == Kind::Compound && n.Text == "INTERSECT" && n.Kids[0].K == Kind::Compound &&
               n.Kids[0].Text != "INTERSECT";
    });
}

bool NotBetween(const Node& query) {
    // For NOT the whole condition below it is searched, so a BETWEEN under an AND or OR counts as
    // well.
    return Any(query, [](const Node& n) {
        return (n.K == Kind::Between && n.Text == "NOT BETWEEN") ||
               (n.K == Kind::Not && Any(n, [](const Node& m) { return m.K == Kind::Between; }));
    });
}

// Looks for a NULL keyword that can decide a column's type on the left of a set operation, written
// there or coming through a derived table. The first pass collects those derived tables and the
// second examines the set operations.
bool NullFirstInSetOperation(const Node& query) {
    auto isNull = [](const Node& m) { return m.K == Kind::Null; };
    // Derived tables anywhere in the query with the NULL keyword among their columns: an outer one's column may
    // reach a set operation's left side through a correlated reference.
    std::vector<std::string> nullDerived;
    Any(query, [&](const Node& n) {
        // The point after the alias keeps d1 from matching the columns of d12 in the prefix test
        // below.
        if (n.K == Kind::Derived && Any(FirstSelect(n.Kids[0]).Kids[0], isNull)) nullDerived.push_back(n.Text + ".");
        return false;
    });
    auto fromNullDerived = [&](const Node& m) {
        return m.K == Kind::Column && std::any_of(nullDerived.begin(), nullDerived.end(), [&](const std::string& a) {
                   return m.Text.rfind(a, 0) == 0;
               });
    };
    return Any(query, [&](const Node& n) {
        if (n.K != Kind::Compound) return false;
        // The leftmost select below the left side, which is where ColumnTypes also takes the types
        // from.
        const Node& left = FirstSelect(n.Kids[0]);
        // The NULL may reach the column through a derived table of the left side's FROM, or of an outer query.
        return Any(left.Kids[0], isNull) || Any(left.Kids[1], isNull) || Any(left.Kids[0], fromNullDerived);
    });
}

// The NULL keyword is typed by the values beside it where it is written, but once it is a derived table's column,
// a scalar subquery's value or an aggregate's operand it is an INTEGER (the aggregate a number). Such a value (or a
// COALESCE or CASE of nothing else) beside a MEMO text in COALESCE, CASE or || leaves the expression without a type:
// a number and a MEMO have none in common.
bool IntegerNullBesideMemo(const Node& query) {
    std::vector<std::string> columns;  // "alias.column" of derived tables' INTEGER NULL columns
    // Tells whether a value is such an INTEGER NULL. It calls itself for nested values and reads
    // columns, which is still being filled while the loop below runs.
    std::function<bool(const Node&)> integerNull = [&](const Node& v) {
        switch (v.K) {
            case Kind::Column: return std::find(columns.begin(), columns.end(), v.Text) != columns.end();
            case Kind::Scalar: {
                // Goes from the select to its item list, its first item and that item's value.
                const Node& value = FirstSelect(v.Kids[0]).Kids[0].Kids[0].Kids[0];
                return value.K == Kind::Null || integerNull(value);
            }
            // COUNT(*) has no operand to examine.
            case Kind::Aggregate: return !v.Kids.empty() && (v.Kids[0].K == Kind::Null || integerNull(v.Kids[0]));
            case Kind::Coalesce:
            case Kind::Case: {
                // True if at least one branch is an INTEGER NULL and the others are that or the
                // bare keyword. Bare keywords alone do not count, because their neighbours still
                // give them a type. CASE starts at 1 to skip its condition.
                bool any = false;
                for (size_t i = v.K == Kind::Case ? 1 : 0; i < v.Kids.size(); ++i) {
                    if (integerNull(v.Kids[i])) any = true;
                    else if (v.Kids[i].K != Kind::Null) return false;
                }
                return any;
            }
            default: return false;
        }
    };
    // Derived tables may name each other's columns: collect until nothing is added.
    for (size_t before = SIZE_MAX; before != columns.size();) {
        before = columns.size();
        Any(query, [&](const Node& n) {
            if (n.K != Kind::Derived) return false;
            for (const Node& item : FirstSelect(n.Kids[0]).Kids[0].Kids) {
                const std::string name = n.Text + "." + item.Text;
                if ((item.Kids[0].K == Kind::Null || integerNull(item.Kids[0])) &&
                    std::find(columns.begin(), columns.end(), name) == columns.end())
                    columns.push_back(name);
            }
            return false;
        });
    }
    // The check proper: a MEMO-typed COALESCE, CASE or || with such a NULL among its values, for
    // example COALESCE(d1.c1_0, x2.m) where d1 fills c1_0 with NULL.
    return Any(query, [&](const Node& n) {
        if (n.Type != 'M' || (n.K != Kind::Coalesce && n.K != Kind::Case && n.K != Kind::Concat)) return false;
        return std::any_of(n.Kids.begin() + (n.K == Kind::Case ? 1 : 0), n.Kids.end(), integerNull);
    });
}

// MIN or MAX of a MEMO text: of texts that differ only in case, the first one met is kept.
bool TextMinMax(const Node& query) {
    // Tests the start of the name, so MIN DISTINCT and MAX DISTINCT are included.
    return Any(query, [](const Node& n) {
        return n.K == Kind::Aggregate && n.Type == 'M' && (n.Text.rfind("MIN", 0) == 0 || n.Text.rfind("MAX", 0) == 0);
    });
}

bool JoinAfterComma(const Node& query) {
    // Matches a join whose direct left side is a comma list, as in t1 x1, t2 x2 JOIN t3 x3.
    return Any(query, [](const Node& n) {
        return n.K == Kind::Join && n.Text != "," && n.Kids[0].K == Kind::Join && n.Kids[0].Text == ",";
    });
}

// A join whose left side is itself a join (not a comma list): this dialect nests the second join into the first
// one's right side.
bool JoinChain(const Node& query, bool outerOnly) {
    // With outerOnly set, one of the two neighbouring joins must be an outer join. The two
    // functions below fix this argument, so that they fit a rule, which passes just the query.
    return Any(query, [outerOnly](const Node& n) {
        if (n.K != Kind::Join || n.Text == "," || n.Kids[0].K != Kind::Join || n.Kids[0].Text == ",") return false;
        auto outer = [](const std::string& words) {
            return words.find("LEFT") != std::string::npos || words.find("RIGHT") != std::string::npos ||
                   words.find("FULL") != std::string::npos;
        };
        return !outerOnly || outer(n.Text) || outer(n.Kids[0].Text);
    });
}
bool OuterJoinChain(const Node& query) { return JoinChain(query, true); }
bool AnyJoinChain(const Node& query) { return JoinChain(query, false); }

bool JoinWithoutCondition(const Node& query) {
    // CROSS JOIN and the comma have no condition by nature, so they are left out.
    return Any(query, [](const Node& n) {
        return n.K == Kind::Join && n.Text != "," && n.Text != "CROSS JOIN" && IsEmpty(n.Kids[2]);
    });
}

// The columns a value reads outside aggregates and subqueries.
void BareColumns(const Node& node, std::vector<std::string>& out) {
    // Collects the columns with their aliases. An aggregate ends the walk, because a column inside
    // it need not be grouped by.
    if (node.K == Kind::Column) out.push_back(node.Text);
    if (node.K == Kind::Aggregate) return;
    for (const Node& kid : node.Kids)
        if (SortOf(kid.K) != Sort::Query) BareColumns(kid, out);
}

// A grouped select (GROUP BY or an aggregate in its list) that shows a column it does not group by.
bool UngroupedColumn(const Node& query) {
    // Compares the bare columns of the item list and of HAVING with the GROUP BY list, alias
    // included. With no GROUP BY that list is empty, so one bare column beside an aggregate is
    // enough.
    return Any(query, [](const Node& n) {
        if (n.K != Kind::Select) return false;
        const bool grouped =
            !IsEmpty(n.Kids[3]) || Any(n.Kids[0], [](const Node& m) { return m.K == Kind::Aggregate; });
        if (!grouped) return false;
        std::vector<std::string> bare;
        BareColumns(n.Kids[0], bare);
        BareColumns(n.Kids[4], bare);
        return std::any_of(bare.begin(), bare.end(), [&n](const std::string& column) {
            return std::none_of(n.Kids[3].Kids.begin(), n.Kids[3].Kids.end(),
                                [&column](const Node& group) { return group.Text == column; });
        });
    });
}

// The aliases a FROM binds.
void AliasesOf(const Node& from, std::vector<std::string>& out) {
    // A table's alias follows the blank in its text, while a derived table's text is the alias
    // alone. Aliases inside a derived table's body are not collected, as they are not visible
    // outside it.
    if (from.K == Kind::Table) out.push_back(from.Text.substr(from.Text.find(' ') + 1));
    if (from.K == Kind::Derived) out.push_back(from.Text);
    if (from.K == Kind::Join) {
        AliasesOf(from.Kids[0], out);
        AliasesOf(from.Kids[1], out);
    }
}

// A derived table whose select list gives a value that is not read from its own FROM: a subquery, or a column of
// an enclosing row.
bool DerivedGivesOuterValue(const Node& derived) {
    // Goes through set operations, ORDER BY and TOP to the selects below, and is true if one of
    // them gives such a value.
    std::function<bool(const Node&)> body = [&](const Node& query) {
        if (query.K != Kind::Select) return std::any_of(query.Kids.begin(), query.Kids.end(), body);
        std::vector<std::string> own;
        AliasesOf(query.Kids[1], own);
        // A column is foreign when the part before its point is not among the aliases of the
        // select's own FROM.
        return Any(query.Kids[0], [&own](const Node& n) {
            if (n.K == Kind::Scalar) return true;
            return n.K == Kind::Column &&
                   std::find(own.begin(), own.end(), n.Text.substr(0, n.Text.find('.'))) == own.end();
        });
    };
    return body(derived.Kids[0]);
}

// Such a derived table on the side of an outer join that the join fills with NULLs.
bool OuterValueOnNullSide(const Node& query) {
    return Any(query, [](const Node& n) {
        if (n.K != Kind::Join) return false;
        const bool left = n.Text.find("LEFT") != std::string::npos, right = n.Text.find("RIGHT") != std::string::npos,
                   full = n.Text.find("FULL") != std::string::npos;
        // Searches the whole side, so a derived table inside a nested join is found as well.
        auto derived = [](const Node& side) {
            return Any(side, [](const Node& m) { return m.K == Kind::Derived && DerivedGivesOuterValue(m); });
        };
        // LEFT fills its right side with NULLs, RIGHT its left side, and FULL both.
        return ((left || full) && derived(n.Kids[1])) || ((right || full) && derived(n.Kids[0]));
    });
}

bool OuterJoinAfterComma(const Node& query) {
    return Any(query, [](const Node& n) {
        return n.K == Kind::Join && n.Kids[0].K == Kind::Join && n.Kids[0].Text == "," &&
               (n.Text.find("LEFT") != std::string::npos || n.Text.find("RIGHT") != std::string::npos ||
                n.Text.find("FULL") != std::string::npos);
    });
}

// Searches the printed text and not the tree, because the two parentheses come from different
// nodes, for example an arithmetic one and the scalar subquery that is its first operand.
bool SubqueryOpensParenthesis(const Node& query) { return Print(query).find("((SELECT") != std::string::npos; }

// The largest magnitude of an integer the schema's tables store, and the most rows one of them holds.
constexpr double kLargestStored = 300;
// t1 and t2 hold eight rows each, and t4 and p1 store 300, so both bounds have to be raised if the
// inserted rows outgrow them.
constexpr double kMostRows = 8;
// The bounds are computed as doubles, so a large product can be compared with this limit without
// overflowing itself.
constexpr double kLargestInteger = 2147483647;

// Bounds on the integers a query computes, from the stored values up: a product or sum of two INTEGER values that
// may leave the 32-bit range wraps in this dialect. SUM gives a 64-bit value, and arithmetic with one stays 64-bit.
class IntegerBounds {
public:
    // Derived tables are collected before anything is visited, because a column may name one that
    // stands in another part of the tree. The pointers refer to the query, which has to outlive
    // the object's work.
    explicit IntegerBounds(const Node& query) {
        Any(query, [this](const Node& n) {
            if (n.K == Kind::Derived) Derived.push_back(&n);
            return false;
        });
        // The 1 stands for the rows until a Select further down sets its own number.
        Visit(query, 1);
    }
    bool MayWrap = false;

private:
    struct Bound {
        double Largest = 0;
        bool Wide = false;  // a 64-bit value
    };

    // Estimates the rows of a query from its structure: the sides of a set operation add up, TOP
    // limits them, and WHERE and grouping are ignored because they do not add rows.
    static double RowsOf(const Node& query) {
        if (query.K == Kind::Compound) return RowsOf(query.Kids[0]) + RowsOf(query.Kids[1]);
        if (query.K == Kind::Ordered) return RowsOf(query.Kids[0]);
        if (query.K == Kind::Top) return std::min(RowsOf(query.Kids[0]), std::stod(query.Text));
        return RowsOfFrom(query.Kids[1]);
    }
    static double RowsOfFrom(const Node& from) {
        // The tables of a join multiply, so two stored tables count as 64 rows.
        if (from.K == Kind::Join) return RowsOfFrom(from.Kids[0]) * RowsOfFrom(from.Kids[1]);
        if (from.K == Kind::Derived) return RowsOf(from.Kids[0]);
        return kMostRows;
    }

    // Every value below the node, the rows of the select it belongs to given.
    void Visit(const Node& node, double rows) {
        if (node.K == Kind::Select) rows = RowsOfFrom(node.Kids[1]);
        if (SortOf(node.K) == Sort::Value) {
            // Of looks after everything below a value, so the children are not visited again here.
            Of(node, rows);
            return;
        }
        for (const Node& kid : node.Kids) Visit(kid, rows);
    }

    // A derived table's column: its item on every side of the derived table's body.
    Bound OfDerivedColumn(const Node& derived, const std::string& column) {
        // Starts as 64-bit so that the && below leaves it wide only if each side is wide.
        Bound bound{0, true};
        std::function<void(const Node&)> sides = [&](const Node& query) {
            if (query.K != Kind::Select) {
                for (const Node& kid : query.Kids) sides(kid);
                return;
            }
            for (const Node& item : query.Kids[0].Kids)
                if (item.Text == column) {
                    // Uses the rows of the select that computes the item, not those of the query
                    // reading the column.
                    const Bound side = Of(item.Kids[0], RowsOfFrom(query.Kids[1]));
                    bound.Largest = std::max(bound.Largest, side.Largest);
                    bound.Wide = bound.Wide && side.Wide;
                }
        };
        sides(derived.Kids[0]);
        return bound;
    }

    // Returns a bound on a value's magnitude and sets MayWrap on the way if 32-bit arithmetic
    // could exceed its range. It must therefore reach each operand, also where the bound itself is
    // not needed.
    Bound Of(const Node& node, double rows) {
        const std::vector<Node>& k = node.Kids;
        switch (node.K) {
            case Kind::Column: {
                const std::string alias = node.Text.substr(0, node.Text.find('.'));
                // A column of a derived table is followed to the expression behind it; other
                // columns are taken to hold a stored value.
                for (const Node* derived : Derived)
                    if (derived->Text == alias) return OfDerivedColumn(*derived, ColumnName(node));
                return {kLargestStored, false};
            }
            case Kind::Literal: return {IsText(node.Type) ? 0 : std::abs(std::stod(node.Text)), false};
            case Kind::Null: return {};
            case Kind::Arithmetic: {
                const Bound a = Of(k[0], rows), b = Of(k[1], rows);
                // A difference is bounded like a sum, since the signs are not known. Two stored
                // columns multiplied give 90000, and two such products multiplied give 8100000000,
                // which is beyond kLargestInteger.
                const Bound result{node.Text == "*" ? a.Largest * b.Largest : a.Largest + b.Largest, a.Wide || b.Wide};
                // Real arithmetic and arithmetic with a 64-bit side cannot wrap at 32 bits, so
                // neither sets the flag.
                if (node.Type == 'I' && !result.Wide && result.Largest > kLargestInteger) MayWrap = true;
                return result;
            }
            case Kind::Aggregate: {
                if (k.empty() || node.Text.rfind("COUNT", 0) == 0) {
                    // A count does not depend on its operand's size, but the operand may itself
                    // contain arithmetic that wraps.
                    for (const Node& kid : k) Visit(kid, rows);
                    return {rows, false};
                }
                const Bound operand = Of(k[0], rows);
                // The sum of up to rows values: a stored column over one table gives 300 * 8 =
                // 2400.
                if (node.Text.rfind("SUM", 0) == 0) return {operand.Largest * rows, true};
                return operand;
            }
            case Kind::Coalesce:
            case Kind::Case: {
                Bound bound{0, true};
                // Child 0 of a CASE is the condition. It adds nothing to the result and is visited
                // separately below.
                for (size_t i = node.K == Kind::Case ? 1 : 0; i < k.size(); ++i) {
                    const Bound kid = Of(k[i], rows);
                    bound.Largest = std::max(bound.Largest, kid.Largest);
                    bound.Wide = bound.Wide && kid.Wide;
                }
                if (node.K == Kind::Case) Visit(k[0], rows);
                return bound;
            }
            case Kind::Scalar: {
                // Visits the entire subquery, including its WHERE; the line that returns takes the
                // bound of its single item.
                Visit(k[0], rows);
                const Node& select = k[0];
                if (select.K != Kind::Select) return {0, true};
                return Of(select.Kids[0].Kids[0].Kids[0], RowsOfFrom(select.Kids[1]));
            }
            default:
                // The remaining values are texts without a magnitude, but there may be arithmetic
                // inside them.
                for (const Node& kid : k) Visit(kid, rows);
                return {};
        }
    }

    std::vector<const Node*> Derived;
};

bool IntegerMayWrap(const Node& query) { return IntegerBounds(query).MayWrap; }

}  // namespace

// A rule has a name, an explanation, a predicate over the query and the error codes it accounts
// for. Without codes it explains differing rows; with codes it explains a refusal. That is why
// some predicates appear twice, once for each kind. CoveredBy takes the first match, so the order
// counts where predicates overlap.
const std::vector<Rule>& Rules() {
    static const std::vector<Rule> rules = {
        {"field-against-text",
         "a field compared with a string constant takes NULL as a value below every other",
         FieldAgainstText,
         {}},
        {"in-subquery-two-valued", "IN over a subquery is TRUE or FALSE, never unknown", InSubquery, {}},
        {"scalar-compared-one-row",
         "a scalar subquery as a comparison operand must give exactly one row: 20249, 20247",
         ScalarCompared,
         {20247, 20249}},
        {"subquery-parentheses",
         "every parenthesis right before SELECT belongs to the subquery, so ((SELECT ...) - 1) does not parse: 30071",
         SubqueryOpensParenthesis,
         {30071}},
        {"between-null", "BETWEEN is NULL when any of its three values is NULL, also under NOT", NotBetween, {}},
        {"null-column-type",
         "the NULL keyword is an INTEGER value, and a set operation's column takes its left side's type, so text "
         "paired with a NULL first cannot be stored: 30051",
         NullFirstInSetOperation,
         {30051}},
        {"null-column-type-rows",
         "the NULL keyword is an INTEGER value, and a set operation's column takes its left side's type, so a real "
         "paired with a NULL first is stored as an integer",
         NullFirstInSetOperation,
         {}},
        {"null-column-beside-memo",
         "the NULL keyword is an INTEGER value as a derived table's column, a subquery's value or an aggregate's "
         "operand, and a number and a MEMO have no common type, so COALESCE, CASE or || over the two cannot be "
         "typed: 30283",
         IntegerNullBesideMemo,
         {30283}},
        {"on-sees-own-item",
         "the items of a FROM list are separate: a JOIN after a comma joins only the item before it, and its ON "
         "condition cannot name the tables before the comma: 20270 for an inner join, 30197 for an outer one",
         JoinAfterComma,
         {20270, 30197}},
        {"comma-before-join",
         "the items of a FROM list are separate: a JOIN after a comma joins only the item before it, so with an "
         "outer join the rows differ",
         OuterJoinAfterComma,
         {}},
        {"intersect-first", "INTERSECT binds tighter than UNION and EXCEPT", IntersectAfterUnion, {}},
        {"joins-nest-right",
         "a join parses its right side as a table reference with its own joins, so a JOIN b JOIN c is a JOIN (b "
         "JOIN c): with an outer join in the chain the rows differ",
         OuterJoinChain,
         {}},
        {"joins-nest-right-on",
         "a join parses its right side with its own joins, so the ON of a later join of a chain cannot name the "
         "chain's first tables: 20270 for an inner join, 30197 for an outer one",
         AnyJoinChain,
         {20270, 30197}},
        {"grouped-columns-only",
         "a grouped select shows only the columns it groups by, alone or in expressions, and aggregates: 20269, "
         "10342",
         UngroupedColumn,
         {20269, 10342}},
        {"integer-arithmetic-32-bit",
         "the sum, difference or product of two INTEGER values is an INTEGER, wrapping at 32 bits",
         IntegerMayWrap,
         {}},
        {"peer-keeps-values-on-null-side",
         "SQLite (3.40) merges a derived table into an outer join and keeps a value its select list takes from a "
         "subquery or an enclosing row where the join fills that side with NULLs",
         OuterValueOnNullSide,
         {}},
        {"grouped-columns-only-rows",
         "a column shown beside an aggregate without being grouped by has no value the dialects share: SQLite takes "
         "it from one row of the group",
         UngroupedColumn,
         {}},
        {"min-max-without-case",
         "MIN and MAX compare texts without case, and of texts that differ only in case keep the first one met, "
         "where SQLite (told to compare them without case) may keep another",
         TextMinMax,
         {}},
        {"join-needs-condition",
         "a join other than CROSS or NATURAL names its condition with ON or a parenthesised USING list: 30167",
         JoinWithoutCondition,
         {30167}},
    };
    return rules;
}

// Finds the first rule that explains a difference, or gives nullptr if there is none. The pointer
// leads into the static list of Rules and stays good.
const Rule* CoveredBy(const Node& query, bool refused, int32_t code) {
    for (const Rule& rule : Rules()) {
        // For a refusal the code must be listed by the rule; otherwise code is ignored and just
        // rules without codes are considered. A refusal with 20270 thus tries on-sees-own-item
        // before joins-nest-right-on.
        const bool covers =
            refused ? std::find(rule.Codes.begin(), rule.Codes.end(), code) != rule.Codes.end() : rule.Codes.empty();
        // The predicate walks the tree, so it runs only for rules of the right kind.
        if (covers && rule.Holds(query)) return &rule;
    }
    return nullptr;
}

}  // namespace sqlgen
