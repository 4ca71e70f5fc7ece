// TOAKExprNodeSubquery: a SELECT inside an expression. The node keeps no parsed SELECT: it remembers where the
// SELECT's text begins in the lexer and, each time it needs rows, parses and runs it again as a query expression,
// reads what its use needs (the first row, the first column, whether a row exists) and frees the query at once.
//
// A subquery may name columns of the rows around it (correlated). Such a name is resolved through
// TOAKOuterScope: the query being run asks the scope for every name its own tables do not hold, and the scope
// answers with the current value of the enclosing row (the node's own binding), or passes the question on to the
// scope of the query that encloses that one. A subquery that asked for no outer name runs once per statement and
// keeps what it read; a correlated one runs again for outer values it has not read a result for.
//
// A query whose tree reads one table in place is kept after its run: for the next row only the enclosing values in
// its filter are taken again and the table is read afresh.
//
// Ownership: the node owns its scope, what it read and the kept query; the lexer and the enclosing command belong to the command
// tree that holds the expression.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "db/sql/OAKExprNode.h"

class TOAKLexer;
class TOAKSQLCommand;
class TOAKFieldSource;
class TOAKAO;

// The columns of the rows that enclose a query, as a subquery inside that query sees them.
class TOAKOuterScope {
public:
    virtual ~TOAKOuterScope() = default;
    // Whether [tableName.]fieldName is a column of an enclosing row; with a value, the column's current value is
    // copied there (a NULL of the column's type while the enclosing query is still being built); with a size, the
    // column's size is given there (what a reference to the column would report).
    virtual bool Resolve(const AnsiString& tableName, const AnsiString& fieldName, TOAKVariant* value,
                         int32_t* size) = 0;
};

// A column of an enclosing row inside a subquery's operators: a constant holding the row's value, taken again by
// Rebind when the subquery runs again for another row. Its size is the column's, not the value's: a result column
// typed from it (a derived table's) is made before any row is read and must hold every row's text.
class TOAKExprNodeOuterValue : public TOAKExprNodeConst {
public:
    TOAKExprNodeOuterValue(const AnsiString& tableName, const AnsiString& fieldName);
    // The column's current value through the scope; false when the scope does not know the column.
    bool Rebind(TOAKOuterScope& scope);
    int32_t GetDataSize() override { return FColumnSize; }

private:
    AnsiString FTableName;
    AnsiString FFieldName;
    int32_t FColumnSize = 0;
};

class TOAKExprNodeSubquery : public TOAKExprNode {
public:
    // Reads the SELECT at the lexer's current token (the lexer ends on the token after it). singleField: the
    // result must have one column (20246); singleRow: exactly one row (20249, 20247). The enclosing command gives
    // the query component and, while it runs as a subquery itself, the scope of its own enclosing rows.
    TOAKExprNodeSubquery(TOAKLexer* lexer, TOAKSQLCommand* command, bool singleField, bool singleRow);
    ~TOAKExprNodeSubquery() override;

    void SetSingleRow(bool value) { FSingleRow = value; }
    bool GetSingleRow() const { return FSingleRow; }

    // The first column of the first row; NULL without a row (unless one row is required).
    TOAKVariant* GetValue() override;
    // Reads the first row (NULLs without one; 20247 for a second row) for GetRowValue.
    bool EvaluateRow() override;
    TOAKVariant* GetRowValue(int32_t index) override;
    int32_t GetRowValueCount() const;

    void BindToCursors(TOAKCursor* cursor, TOAKCursor* otherCursor) override;
    void SetCursorNames(const std::vector<AnsiString>& names) override { FCursorNames = names; }
    void BindToOperators(TOAKFieldSource* first, TOAKFieldSource* second, TOAKCursor* otherCursor) override;
    void SetRecordBuffer(void* buffer, int32_t side) override;
    // Whether every outer name the SELECT uses is a column of the operators (or of a farther enclosing row).
    bool CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                          const TOAKFields* fields) override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;

    // EXISTS: whether the result has a row.
    bool HasRows();
    // IN: 1 when the first column holds the value, else 0: a NULL among the rows does not make a miss unknown.
    // A NULL value is unknown (-1) over rows, 0 over none.
    int32_t Contains(const TOAKVariant& value);
    // A quantified comparison "value op ALL/ANY (rows)": FALSE over no rows; -1 for a NULL value.
    int32_t Quantified(const TOAKVariant& value, TOAKExprOperator op, TOAKQuantifier quantifier, bool sqlNullSemantics);

    // Whether the SELECT names columns of the rows around it (known once it has been looked at).
    bool GetCorrelated() const { return FCorrelated; }
    // How many times subqueries were run since the process started (for tests of caching).
    static int64_t GetRunCount();

private:
    class TScope;
    enum TNeed : uint8_t { ndExists, ndFirstRow, ndOneRow, ndColumn };
    struct TResult;

    // Builds the SELECT's operators once without running them: learns the outer names, the column count and the
    // first column's type and size.
    void Analyse();
    // Runs the SELECT (unless a result read before still holds) and reads what the need asks for.
    void Run(TNeed need);
    // A query expression parsed afresh at the SELECT's text; the lexer's position is kept.
    std::unique_ptr<class TOAKSQLUnion> ParseSelect();
    // The kept query run again with the enclosing row's values; nullptr (the query dropped) when it cannot be.
    TOAKAO* RunKeptAgain();
    TOAKOuterScope* ParentScope() const;
    // The current values of the outer names.
    std::vector<std::unique_ptr<TOAKVariant>> OuterValues();
    // A result read before for the need and the outer values; nullptr when there is none.
    const TResult* FindResult(TNeed need, const std::vector<std::unique_ptr<TOAKVariant>>& outerValues) const;

    TOAKLexer* FLexer;
    TOAKSQLCommand* FCommand;
    int32_t FCommandNo;
    int32_t FTokenNo;
    bool FSingleField;
    bool FSingleRow;
    std::unique_ptr<TScope> FScope;

    // Binding of the enclosing row.
    TOAKCursor* FCursor = nullptr;
    TOAKCursor* FOtherCursor = nullptr;
    std::vector<AnsiString> FCursorNames;
    TOAKFieldSource* FFirst = nullptr;
    TOAKFieldSource* FSecond = nullptr;
    void* FBuffers[2] = {nullptr, nullptr};

    bool FAnalysed = false;
    // Analysing at binding: an enclosing column stands as a NULL of its type, its value is not read.
    bool FBindingOnly = false;
    bool FCorrelated = false;
    std::vector<std::pair<AnsiString, AnsiString>> FOuterNames;
    // Outer names judged, while the node was placed, to belong to the operators it was offered (near) or only to a
    // farther enclosing query (far).
    std::set<std::pair<AnsiString, AnsiString>> FNearNames;
    std::set<std::pair<AnsiString, AnsiString>> FFarNames;
    int32_t FFieldCount = 0;
    uint8_t FDataType = 0;
    int32_t FDataSize = 0;

    // What a run read, for the need it ran for and, when correlated, the outer values it saw: a row that repeats
    // them reads the same result.
    struct TResult {
        TNeed Need = ndExists;
        std::vector<std::unique_ptr<TOAKVariant>> OuterValues;
        bool HasRows = false;
        bool ColumnHasNull = false;
        std::vector<std::unique_ptr<TOAKVariant>> Row;
        std::vector<std::unique_ptr<TOAKVariant>> Column;  // sorted, without NULLs
    };
    // The results kept, the latest last. Inside a query, whose tables do not change while it runs, a correlated
    // subquery keeps up to kKeptResults of them; elsewhere (the values of an UPDATE or INSERT) only the last one.
    static constexpr size_t kKeptResults = 64;
    std::vector<std::unique_ptr<TResult>> FResults;
    // The result the last evaluation read.
    const TResult* FResult = nullptr;
    // The query of the last run when its tree can run again for another row: one table read in place, whose
    // filter takes the enclosing row's values anew (TOAKExprNodeOuterValue).
    std::unique_ptr<class TOAKSQLUnion> FKept;
};
