// Random queries and change statements of the dialect the engine shares with SQLite, over a fixed small schema with
// NULLs, as trees that print as SQL and shrink. The differential checks (OAKSQLGeneratedTest.cpp for queries,
// OAKSQLGeneratedChangeTest.cpp for INSERT ... SELECT, UPDATE and DELETE) run each one through both engines.
//
// A query is a tree of one node type: each node has a kind, a text (operator, name, literal or alias) and its
// children, so one shrinking step serves every construct: a node is replaced by one of its descendants of the same
// sort, an optional clause is dropped, a list loses an element.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace sqlgen {

enum class Kind : uint8_t {
    // Queries. Select: text "DISTINCT" or empty; children items, FROM, WHERE, GROUP BY, HAVING (absent ones Empty).
    Select,
    Compound,  // text "UNION", "UNION ALL", "INTERSECT" or "EXCEPT"; children left and right query
    Ordered,   // ORDER BY every column in turn; text one '+' (ascending) or '-' per column; child the query
    Items,     // children Item
    Item,      // text the alias or empty; child the value
    GroupBy,   // children Column
    Empty,     // an absent clause
    // FROM items.
    Table,    // text "table alias"
    Join,     // text the join words or ","; children left, right and ON (Empty without)
    Derived,  // text the alias; child the query, whose columns are named c0, c1, ...
    // Values; Type is 'I', 'T', 'R' or 'M' (a MEMO column's text: columns, constants, aggregates, and text
    // functions, concatenation, COALESCE and CASE over MEMO texts).
    Column,      // text "alias.column"
    Literal,     // text as written
    Null,        // the NULL keyword
    Arithmetic,  // text "+", "-" or "*"; two children
    Aggregate,   // text the function, "COUNT(*)", or the function and " DISTINCT"; no child for COUNT(*)
    Coalesce,    // children the arguments
    Case,        // children WHEN condition, THEN value, ELSE value
    Scalar,      // child a query of one column
    Function,    // text UPPER, LOWER or TRIM; child a MEMO text (type 'M')
    Concat,      // two MEMO texts joined (type 'M')
    // Conditions.
    Compare,    // text the operator; two children
    And,        // two children
    Or,         // two children
    Not,        // one child
    InList,     // text "IN" or "NOT IN"; children the tested value and the list
    InQuery,    // text "IN" or "NOT IN"; children the tested value and a query of one column
    Between,    // text "BETWEEN" or "NOT BETWEEN"; children value, low, high
    Like,       // text "LIKE" or "NOT LIKE"; children value and pattern
    IsNull,     // text "IS NULL" or "IS NOT NULL"; one child
    Exists,     // text "EXISTS" or "NOT EXISTS"; child a query
    IsUnknown,  // "(p) IS UNKNOWN": this engine's three-valued test, used by the partition check only
    // The first rows of an ordered select: TOP here, LIMIT in SQLite. Text the count; child an Ordered Select.
    Top,
    // Change statements. Insert: text the target and its column list, child the query. Update: text the target and
    // its alias, children Assignments and WHERE. Delete: text the target and its alias, child WHERE.
    Insert,
    Update,
    Delete,
    Assignments,  // children Assign
    Assign,       // text the column; child the value
    // The partition check: children a Select without grouping and the condition p that partitions it.
    Partition,
};

enum class Sort : uint8_t { Query, List, Clause, From, Value, Condition, Check, Statement };

struct Node {
    Kind K = Kind::Empty;
    std::string Text;
    char Type = 0;
    std::vector<Node> Kids;
};

Sort SortOf(Kind kind);
bool IsEmpty(const Node& node);

// The column modes of a query ('I', 'T', 'R', 'M' per column).
std::string ColumnTypes(const Node& query);
// SQL text of a query, a value, a condition or a statement, as this engine or SQLite reads it (they differ only in
// how a select takes its first rows).
enum class Dialect : uint8_t { Oak, Lite };
std::string Print(const Node& node, Dialect dialect = Dialect::Oak);

// The constructs the grammar may produce. The fixed-seed run leaves out those whose faults are still open.
struct Grammar {
    bool Negation = true;                     // NOT over a condition
    bool AggregateOverJoin = true;            // an aggregate of a column over a join
    bool AggregateOverGroupedDerived = true;  // an aggregate over a derived table that groups or is a set operation
    bool DistinctInDerived = true;            // SELECT DISTINCT as a derived table
    bool CorrelationIntoJoin = true;          // an outer reference to a table that is not the first of its FROM
    bool NotNullTable = true;                 // queries over the table with a NOT NULL column
    bool OuterInSelectList = true;            // an outer reference in a subquery's select list
    bool GroupOverJoin = true;                // GROUP BY over a join or a derived table
    bool HavingOwnAggregates = true;          // HAVING with aggregates of its own (else those of the select list)
    bool DerivedInJoin = true;                // a derived table joined to another item
    bool JoinOnEarlier = true;                // an ON condition naming a table before the join's left neighbour
    bool NestedJoin = true;                   // a parenthesised join on the right of a join
    bool ThreeTables = true;                  // a FROM of three items
    bool AggregateOverDerived = true;         // an aggregate over any derived table
    bool RepeatedColumn = true;               // two columns of one name in a select list
    bool JoinWithoutOn = true;                // now and then an inner or outer join without ON
    bool SubqueryInSubquery = true;           // a subquery inside a subquery or a derived table's body
    bool DistinctOrdered = true;              // ORDER BY over SELECT DISTINCT
    // Left out of the query check, which keeps its streams of queries: a derived table of the first rows of an
    // ordered select, and the change statements' target tables read in subqueries and INSERT sources.
    bool TopDerived = false;
    bool TargetsInFrom = false;

    static Grammar Full() { return {}; }
    // The grammar of the fixed-seed run in make test: the full grammar without the constructs whose faults are
    // still open.
    static Grammar Fixed();
};

// The statements that make the schema and its rows, each engine in its own words: SQLite's MEMO columns are texts
// ordered by the dialect's collation, which the two-engine fixture gives it under this name.
constexpr const char* kDialectCollation = "DIALECT";
std::vector<std::string> SchemaStatements(const Grammar& grammar, Dialect dialect);
// The table of indexed columns of every numeric kind that RangeProbe reads, in each engine's words.
std::vector<std::string> IndexedSchema(Dialect dialect);

// The tables the change statements write: a primary key, a unique index and a plain index, MEMO and BLOB columns
// and NULLs. Each engine creates them in its own words (SQLite's are STRICT, so that both refuse a text where a
// number belongs); the other statements are shared.
struct Target {
    const char* Name;
    const char* Columns;  // name:type pairs; type I, T, R, M (MEMO) or B (BLOB)
    const char* Keys;     // the NOT NULL columns of the primary key and the unique index, blank-separated
    const char* Order;    // the primary key's columns, as ORDER BY lists them
};
const std::vector<Target>& Targets();
std::vector<std::string> TargetSchema(Dialect dialect);
// Empties the target tables and puts their first rows back.
std::vector<std::string> TargetReset();
// A select of every column of a target in key order, and the modes of its columns (MEMO and BLOB as text).
std::string TargetContents(const Target& target);
std::string TargetTypes(const Target& target);

class Generator {
public:
    Generator(uint64_t seed, const Grammar& grammar);
    // A top-level query, possibly ordered.
    Node Query();
    // A partition check for a query whose Select qualifies (no grouping, aggregates or DISTINCT), else Empty.
    Node Partition(const Node& query);
    // An INSERT ... SELECT, UPDATE or DELETE of one of the targets; now and then one that must fail (a duplicate
    // key, a NULL key, a text where a number belongs).
    Node Change();
    // A select of the indexed table's ids where its columns are compared with numbers of other kinds and beyond
    // their ranges.
    Node RangeProbe();

private:
    struct Column {
        std::string Name;  // "alias.column"
        char Type;
        bool First;  // of a FROM of one item (outer references to others may be left out)
    };
    using Scope = std::vector<Column>;
    struct Context {
        Scope Local;              // columns of this SELECT's FROM
        Scope Outer;              // columns of enclosing SELECTs
        bool Aggregates = false;  // aggregates allowed (select list and HAVING of a grouped SELECT)
        Scope Grouped;            // with aggregates: the columns that may appear outside them
        bool OverJoin = false;    // the FROM has more than one table
        bool OverGroupedDerived = false;
        int Depth = 0;
    };

    // Items are named prefix0, prefix1, ... when a prefix is given (the body of a derived table).
    Node Select(const std::string& types, const Scope& outer, int depth, const std::string& prefix);
    Node QueryOf(const std::string& types, const Scope& outer, int depth, const std::string& prefix);
    // A FROM list; the body of a derived table in it may name the outer columns, not the list's other items.
    Node From(Scope& scope, const Scope& outer, int depth, bool& overJoin, bool& overGroupedDerived);
    Node FromItem(Scope& scope, const Scope& outer, int depth, bool first, bool derived, bool& overGroupedDerived);
    Node Value(char type, const Context& context, int depth);
    Node Plain(char type, const Context& context, int depth);
    Node AggregateOf(char type, const Context& context);
    Node Condition(const Context& context, int depth);
    Node Predicate(const Context& context, int depth);
    Node Literal(char type);
    Node RangeCondition(const std::string& alias, int column);
    Node InsertInto(const Target& target);
    Node UpdateOf(const Target& target);
    Node DeleteFrom(const Target& target);
    // A value for a key column: a constant of a small range, so that keys collide, or now and then NULL.
    Node KeyValue(char type);
    Scope TargetScope(const Target& target, const std::string& alias);
    bool ColumnOf(char type, const Scope& scope, std::string& name, bool firstOnly = false);
    const Scope Visible(const Context& context) const;

    int Below(int n) { return static_cast<int>(Rng() % static_cast<uint64_t>(n)); }
    bool Chance(int percent) { return Below(100) < percent; }
    char AnyType() { return "IIITTRM"[Below(7)]; }

    std::mt19937_64 Rng;
    Grammar G;
    int Aliases = 0;
    bool ReadTargets = false;  // a FROM item may be a target table
};

// Every query the shrinking step can make from one: one node replaced by a descendant of its sort (and, for
// values and queries, of its type), an optional clause dropped, a list shortened.
std::vector<Node> Smaller(const Node& node);

// A rule of the dialect: a construct on which the engine answers otherwise than SQLite does, by design or because
// the linked SQLite errs there.
struct Rule {
    const char* Name;
    const char* Reason;
    bool (*Holds)(const Node& query);
    // The refusal codes the rule covers; a rule without codes covers rows that differ.
    std::vector<int32_t> Codes;
};
const std::vector<Rule>& Rules();
// The first rule that covers the query's outcome (a refusal with its code, or rows that differ with code 0).
const Rule* CoveredBy(const Node& query, bool refused, int32_t code);

}  // namespace sqlgen
