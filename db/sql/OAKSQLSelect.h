// The query commands. TOAKSQLSelect parses one SELECT block into its clauses and turns it into a tree of relational
// operators; TOAKSQLUnion parses a query expression (SELECTs joined by UNION, EXCEPT/MINUS and INTERSECT, with an
// ORDER BY for the whole) into a tree of TOAKQueryExprNode. TOAKSQLCursorCommand, their base, executes a query: it
// builds the operator tree, locks the tables it reads, opens the root (which produces the rows), writes the result
// INTO a table when asked and hands the result cursor on.
//
// Ownership: a command owns what it parsed and its root operator; the result cursor belongs to the root.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/OAKSQLCommand.h"
#include "db/sql/OAKSelectList.h"

class TOAKAO;
class TOAKExpression;
class TOAKTableReference;

// One item of an ORDER BY: the column, the table name it was qualified with (else empty), and its direction.
struct TOAKOrderByItem {
    AnsiString TableName;
    AnsiString ColumnName;
    bool Descending = false;
};

class TOAKSQLCursorCommand : public TOAKSQLCommand {
public:
    TOAKSQLCursorCommand(TOAKLexer* lexer, TOAKQuery* query);
    ~TOAKSQLCursorCommand() override;

    void Execute(bool requestLive, bool& readOnly) override;
    TOAKCursor* GetResultCursor() override;
    TOAKTable* GetResultTable() override;

    // Whether the query can give an updatable result.
    virtual bool IsUpdatable() const = 0;
    virtual std::unique_ptr<TOAKAO> BuildOperatorTree(TOAKQuery* query, bool requestLive, bool isSubquery) = 0;

    // Whether the last run's tree can run again (ExecuteAgain): it reads one table in place, never copying its
    // rows, and its filter reads every parameter of the text as a value (a parameter read as a name, a row count
    // or an escape character shaped the tree) and holds no subquery.
    bool CanExecuteAgain() const;
    // The same without looking at the parameters (a subquery's run again for another row: they have not changed).
    bool CanRunTreeAgain() const;
    // Runs the last run's tree again, its parameters taken anew from the lexer's tokens: the rows are read afresh.
    void ExecuteAgain(bool requestLive, bool& readOnly);
    // Runs the query as part of another command: the tree is built and opened; the root stays with the command.
    TOAKAO* OpenAsSubquery(bool requestLive);
    bool HasInto() const { return !FIntoTableName.empty(); }
    // The operator tree of the last run (none before it).
    TOAKAO* GetRootOperator() const { return FRoot.get(); }
    // Forgets the INTO target (a union takes it from its only SELECT).
    void TakeIntoFrom(TOAKSQLCursorCommand& other);
    // Locks every table the tree reads: 900 attempts 100 ms apart, holding none while it waits, then 20225.
    static void LockTables(TOAKAO& root);

protected:
    // ORDER BY items: "BY" checked, then the list.
    void ParseOrderBy(std::vector<TOAKOrderByItem>& items);
    // Sorts the operator by the items (column numbers, names; 20243, 30195).
    static void ApplyOrderBy(TOAKAO& op, const std::vector<TOAKOrderByItem>& items);

    TOAKQuery* FQueryInUse = nullptr;
    AnsiString FIntoDatabaseName;
    AnsiString FIntoTableName;
    bool FImmediate = false;
    std::unique_ptr<TOAKAO> FRoot;
};

class TOAKSQLSelect : public TOAKSQLCursorCommand {
public:
    using TOAKSQLCursorCommand::TOAKSQLCursorCommand;
    ~TOAKSQLSelect() override;

    void Parse() override;
    bool IsUpdatable() const override;
    std::unique_ptr<TOAKAO> BuildOperatorTree(TOAKQuery* query, bool requestLive, bool isSubquery) override;

    // Marks the SELECT as part of an expression or of a FROM item: its conditions keep their names.
    void SetSubSelect(bool value) { FSubSelect = value; }
    TOAKFieldSource* GetBuildSource() const override { return FBuildSource; }
    int32_t GetSelectCount() const { return FSelectList.GetCount(); }
    TOAKSelectListItem& GetSelectItem(int32_t index) { return FSelectList.GetItem(index); }
    bool GetDuplicate(int32_t index) const { return FDuplicate.at(static_cast<size_t>(index)); }
    bool GetDistinct() const { return FDistinct; }
    int32_t GetTopCount() const { return FTopCount; }
    int32_t GetTopFirst() const { return FTopFirst; }
    TOAKExpression* GetWhere() const { return FWhere.get(); }
    // The table a FROM clause starts with (the leftmost table of its first item); nullptr when that is a
    // sub-select.
    TOAKTableReference* GetFirstTable() const;
    // Whether FROM names one table and nothing else.
    bool ReadsOneTable() const;
    // The result gets a column of that name with the position of each row's row of the first table (NULL where
    // an outer join has none), so that a command can find those rows again.
    void SetRowPositionColumn(const AnsiString& name) { FRowPositionColumn = name; }
    const AnsiString& GetRowPositionColumn() const { return FRowPositionColumn; }
    // Hands the ORDER BY items over (the last SELECT of a query expression parses the whole query's ORDER BY).
    std::vector<TOAKOrderByItem> TakeOrderBy() { return std::move(FOrderBy); }

protected:
    void ParseSubSelect(TOAKTableReference& reference) override;

private:
    void ParseTop();
    void ParseSelectList();
    void ParseSelectItem();
    void ParseInto();
    void ParseFrom();
    std::unique_ptr<TOAKExpression> ParseCondition();
    void ParseGroupBy();

    // The operator of one FROM item, joins and sub-selects built recursively.
    std::unique_ptr<TOAKAO> BuildReference(TOAKTableReference& reference, TOAKQuery* query);
    std::unique_ptr<TOAKAO> BuildJoin(TOAKTableReference& reference, TOAKQuery* query);
    std::unique_ptr<TOAKAO> BuildBaseTable(TOAKTableReference& reference, TOAKQuery* query);
    // Run as a subquery: a field reference that none of the sources holds but a row around the query does becomes
    // a constant with that row's value.
    void ResolveOuterNames(TOAKExpression& expression, std::initializer_list<TOAKFieldSource*> sources);
    void ResolveOuterNames(TOAKFieldSource* source);

    std::vector<TOAKOrderByItem> FOrderBy;
    bool FDistinct = false;
    int32_t FTopCount = -1;
    int32_t FTopFirst = -1;
    bool FSubSelect = false;
    TOAKFields FSelectList;
    std::vector<bool> FDuplicate;
    std::vector<std::unique_ptr<TOAKTableReference>> FFrom;
    std::unique_ptr<TOAKExpression> FWhere;
    TOAKFields FGroupBy;
    std::unique_ptr<TOAKExpression> FHaving;
    bool FNotLive = false;
    TOAKFieldSource* FBuildSource = nullptr;  // the FROM operators while the tree is built
    AnsiString FRowPositionColumn;
};

// One node of a query expression: a leaf holds a SELECT; an operation node combines its two children.
class TOAKQueryExprNode {
public:
    enum TOperation : uint8_t { qoLeaf = 0, qoUnion = 1, qoExcept = 2, qoIntersect = 3 };

    explicit TOAKQueryExprNode(std::unique_ptr<TOAKSQLSelect> select);
    ~TOAKQueryExprNode();
    // Turns this node into an operation node whose left child is this node as it was.
    void AddOperation(TOperation operation, std::unique_ptr<TOAKQueryExprNode> right, std::vector<AnsiString> columns,
                      bool corresponding, bool all);

    TOperation Operation = qoLeaf;
    std::unique_ptr<TOAKQueryExprNode> Left;
    std::unique_ptr<TOAKQueryExprNode> Right;
    bool All = false;
    bool Corresponding = false;
    std::vector<AnsiString> Columns;  // CORRESPONDING BY
    std::unique_ptr<TOAKSQLSelect> Select;
};

class TOAKSQLUnion : public TOAKSQLCursorCommand {
public:
    using TOAKSQLCursorCommand::TOAKSQLCursorCommand;
    ~TOAKSQLUnion() override;

    void Parse() override;
    bool IsUpdatable() const override;
    std::unique_ptr<TOAKAO> BuildOperatorTree(TOAKQuery* query, bool requestLive, bool isSubquery) override;

    TOAKQueryExprNode* GetRoot() const { return FRootNode.get(); }

private:
    std::unique_ptr<TOAKQueryExprNode> ParseExpression(int32_t depth);
    std::unique_ptr<TOAKQueryExprNode> ParseTerm(int32_t depth);
    std::unique_ptr<TOAKQueryExprNode> ParsePrimary(int32_t depth);
    // [ALL] [CORRESPONDING [BY "(" columns ")"]] after a set operator.
    void ParseSetOptions(bool& all, bool& corresponding, std::vector<AnsiString>& columns);
    std::unique_ptr<TOAKAO> BuildNode(TOAKQueryExprNode& node, TOAKQuery* query, bool requestLive);

    std::unique_ptr<TOAKQueryExprNode> FRootNode;
    std::vector<TOAKOrderByItem> FOrderBy;
};
