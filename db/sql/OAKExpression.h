// TOAKExpression: a parsed expression over the columns of a cursor's record. The storage engine
// and the dataset components reach the SQL engine's expressions through this one class:
// filters, Locate and field searches build one, evaluate it per row and take index-usable
// conditions out of it for index scans.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "db/sql/OAKExprOperators.h"
#include "platform/os/SysTypes.h"

class TOAKCursor;
class TOAKBaseSession;
class TOAKVariant;
class TOAKIndexDef;
class TOAKIndexDefs;
class TOAKScanSearchCondition;
class TOAKScanSearchConditionArray;
class TOAKExprNode;
class TOAKLexer;
class Variant;
class TOAKExprParser;
class TOAKFieldSource;
class TOAKFields;
class TOAKExprNodeField;
class TOAKExprNodeAggregated;
class TOAKSQLCommand;
class TOAKStoredRecordTest;
class TOAKFieldDefs;

class TOAKExpression {
public:
    // An empty expression (no root, no cursor); options cleared, SQL null semantics set.
    TOAKExpression();
    // An empty expression that takes the given node as its root.
    explicit TOAKExpression(std::unique_ptr<TOAKExprNode> root);
    ~TOAKExpression();
    TOAKExpression(const TOAKExpression&) = delete;
    TOAKExpression& operator=(const TOAKExpression&) = delete;

    // Parses a filter text into the expression and binds its field references to the cursor.
    // Raises 30119 "Blank SQL command" for a text without tokens and the parser's syntax errors.
    void ParseFilter(TOAKCursor* cursor, const AnsiString& text, bool partialCompare, bool caseInsensitive);
    // One "=" comparison per key field (names separated by ";"), joined by AND when keyValues
    // is a variant array; NULL compares as a value below all others.
    void BuildLocateCondition(TOAKCursor* cursor, const AnsiString& fieldNames, bool partialKey, bool caseInsensitive,
                              const Variant& keyValues);
    // The comparison of one field with a copy of the value under the operator.
    void BuildFieldComparison(TOAKCursor* cursor, const AnsiString& fieldName, const TOAKVariant& value,
                              TOAKExprOperator op);

    // Parses a search condition (WHERE, HAVING, ON, filters) from the lexer's current command into
    // the root; field references bind to the expression's cursor when one is set.
    void ParseSearchCondition(TOAKLexer* lexer);
    // Parses one value expression (select items, SET and VALUES) into the root.
    void ParseValueExpression(TOAKLexer* lexer);
    // Parses one subquery without a column or row restriction (the row value of UPDATE's row form); 30497 at the
    // end of the command, 30501 when no subquery starts here.
    void ParseSubqueryExpression(TOAKLexer* lexer);
    // The command whose text is parsed: subqueries are read only with one (30500 otherwise).
    void SetCommand(TOAKSQLCommand* command) { FCommand = command; }
    TOAKSQLCommand* GetCommand() const { return FCommand; }
    // Moves the other expression's root in: AND-ed with this root, nested ANDs flattened.
    void MergeConditions(TOAKExpression& other);

    // Binds every field reference to the cursors' columns and prepares the tree.
    void BindFields(TOAKCursor* cursor1, TOAKCursor* cursor2 = nullptr);
    // The names the cursors' row goes by, for BindFields: a field reference, or a subquery's outer name, qualified
    // with another name is not a column of that row.
    void SetCursorNames(const std::vector<AnsiString>& names);
    // Binds every field reference to the current row of the first operator, else of the second (a second-side
    // reference found on neither to the other cursor), and prepares the tree. 30197 for a name no operator holds.
    void BindToOperators(TOAKFieldSource* operator1, TOAKFieldSource* operator2, TOAKCursor* otherCursor = nullptr);
    // Whether every field reference resolves on one of the operators or in the select list.
    bool CanBeEvaluatedBy(TOAKFieldSource* operator1, TOAKFieldSource* operator2, bool caseInsensitive,
                          const TOAKFields* fields) const;
    // Moves the conditions the target can evaluate to it: with descend, its inputs first take theirs, so that
    // each AND operand ends at the deepest operator able to evaluate it. What no operator took stays here.
    void DistributeConditions(TOAKFieldSource* target, bool descend);
    // Points the field references of one side (0 or 1) at a record buffer laid out as the
    // cursor's record buffers are, and prepares the tree for the next evaluation.
    void SetRecordBuffer(void* buffer, int32_t side = 0);
    // The same without preparing the tree: for the records of one walk after PrepareForRecords, while the tree
    // stays as it is.
    void PointAtRecord(void* buffer, int32_t side = 0);
    // Points side 0 at the buffer and prepares the tree once for a walk over many records.
    void PrepareForRecords(void* buffer) { SetRecordBuffer(buffer, 0); }

    // Evaluates the root for the current record; nullptr without a root. Without keepNull a
    // NULL result is turned into FALSE.
    TOAKVariant* GetValue(bool keepNull);
    // Evaluates for the current record; raises 30110 "Value is Null" without a root.
    // A NULL result counts as false.
    bool GetBoolResult();
    // The root's row of values (a subquery's row) and one value of it by position (nullptr beyond its end).
    bool EvaluateRow();
    TOAKVariant* GetRowValue(int32_t index);
    bool IsAggregated() const;
    void ResetAggregates();
    void AccumulateAggregates();
    // Appends the aggregate nodes that ResetAggregates and AccumulateAggregates reach.
    void CollectAggregates(std::vector<TOAKExprNodeAggregated*>& into) const;
    // The result column: advanced type, size and precision (0 without a root).
    uint8_t GetDataType() const;
    int32_t GetDataSize() const;
    int32_t GetDataPrecision() const;
    // True when every field reference is among the ";"-separated names (or there is no root).
    bool UsesOnlyFields(const AnsiString& names) const;
    // Field references without a table that name the alias of a plain column of the select list are made to name
    // that column, so that conditions may use select-list aliases.
    void ReplaceAliases(const TOAKFields& selectList);
    // Takes the "=" comparisons between a field of the first source and a field of the second (AND operands of
    // the root, or the root itself) out of the tree: each gives its first-source field to leftFields and its
    // second-source field to rightFields. Answers how many were taken. 10404/10405 for an operand that names
    // more than one field of the two sources.
    int32_t ExtractJoinConditions(TOAKFieldSource* source1, TOAKFieldSource* source2, TOAKFields& leftFields,
                                  TOAKFields& rightFields);
    // Offers every field reference of the tree to the function; a node it returns takes the reference's place.
    void ReplaceFields(const std::function<std::unique_ptr<TOAKExprNode>(TOAKExprNodeField&)>& replace);
    // True when the tree holds a subquery.
    bool HasSubquery() const;
    // True when the root is a field reference.
    bool IsFieldReference() const;
    // The root field's table and field names; 30198 "Node is not field" for any other root.
    void GetFieldName(AnsiString& tableName, AnsiString& fieldName) const;
    // True without a root, or when the root is a boolean node without operands.
    bool IsEmpty() const;
    // Adds the tree to the test as one node, judged from a record stored in the layout the field references
    // read (once the tree is prepared). False when the tree holds anything but "=" and "<>" of a text column with
    // a text constant under AND, OR and NOT: the test is then not to be used.
    bool BuildStoredTest(TOAKStoredRecordTest& test, const TOAKFieldDefs& layout, int32_t& node) const;

    // Whether every field reference reads the cursor's own record (first side): then nothing that a search plans
    // from the tree (key values, the stored test) changes while the cursor walks, and the plan may be kept.
    bool ReadsOnlyRecordOf(const TOAKCursor* cursor) const;
    // Hands every AND-connected comparison and IS [NOT] NULL test that fits the first column of
    // one of the indexes to the array as a key condition.
    void CollectScanConditions(TOAKIndexDefs* indexDefs, TOAKScanSearchConditionArray* conditions,
                               TOAKBaseSession* session);
    // Adds the first AND-connected equality that fits the condition's next index column;
    // answers whether one was added.
    bool ApplyToIndexScan(TOAKScanSearchCondition* condition, TOAKIndexDef* indexDef);
    // Takes out of the tree (without freeing them) the nodes that the two kept conditions of
    // the array took over from this expression.
    void RemoveConditionsUsedBy(TOAKScanSearchConditionArray* conditions, int32_t keepA, int32_t keepB);
    // Gives a taken node back: a further operand of the root, or the root when there is none.
    void AddCondition(TOAKExprNode* node);
    // Takes the nodes out of the tree (the root itself, or operands of root ANDs); the expression
    // keeps them until AddCondition gives them back.
    void RemoveConditions(const std::vector<TOAKExprNode*>& nodes);
    // The comparisons and IS [NOT] NULL tests an index may serve, in tree order: the root, or the
    // operands of a root AND (nested ANDs included).
    std::vector<TOAKExprNode*> GetScanCandidates() const;

    // Calls the visitor on every node of the tree and of the conditions taken out of it, parents first.
    void VisitNodes(const std::function<void(TOAKExprNode&)>& visit) const;
    // The values the parameter nodes of the tree take theirs from (the lexer's), and Rebind on each of them.
    std::vector<const TOAKVariant*> GetParameterSources() const;
    void RebindParameters();

    TOAKExprNode* GetRoot() const { return FRoot.get(); }
    TOAKCursor* GetCursor() const { return FCursor; }
    bool GetCaseInsensitive() const { return FCaseInsensitive; }
    bool GetPartialCompare() const { return FPartialCompare; }
    bool GetSQLNullSemantics() const { return FSQLNullSemantics; }
    // LASTAUTOINC looks at this database, or at the in-memory one.
    void SetDatabaseName(const AnsiString& value) { FDatabaseName = value; }
    void SetInMemory(bool value) { FInMemory = value; }

private:
    friend class TOAKExprParser;

    void ClearRoot();
    void SetRoot(std::unique_ptr<TOAKExprNode> root);
    // others: the sources beside the target on the way down, whose exposed names the target does not answer for.
    void DistributeConditions(TOAKFieldSource* target, bool descend, const std::vector<TOAKFieldSource*>& others);
    void FlattenRootAnd();
    void PrepareTree();
    // Moves the node from the tree into FTaken; false when the tree does not hold it where a
    // condition may be taken from.
    bool DetachCondition(TOAKExprNode* node);

    TOAKCursor* FCursor = nullptr;
    TOAKSQLCommand* FCommand = nullptr;
    std::unique_ptr<TOAKExprNode> FRoot;
    // Conditions taken out of the tree for an index scan: kept here until they are given back.
    std::vector<std::unique_ptr<TOAKExprNode>> FTaken;
    bool FCaseInsensitive = false;
    bool FPartialCompare = false;
    bool FSQLNullSemantics = true;
    bool FInMemory = false;
    AnsiString FDatabaseName;
};
