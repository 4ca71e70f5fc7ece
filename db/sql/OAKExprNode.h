// Expression nodes: the tree that a TOAKExpression owns. Every node holds its operands (owned, the
// first is the left one), its operator code and its result value, which evaluation rewrites and
// returns; callers copy the value when they need it beyond the next evaluation.
//
//   TOAKExprNode                 base: operands, operator, value, case and partial flags
//     TOAKExprNodeConst          a constant
//     TOAKExprNodeField          a column of the bound cursor's record
//     TOAKExprNodeComparison     = <> > < >= <=
//     TOAKExprNodeBoolean        NOT AND OR IN BETWEEN LIKE IS NULL and their negations
//     TOAKExprNodeArithmetic     + - * / and the numeric functions
//     TOAKExprNodeStringFunction || UPPER LOWER TRIM LTRIM RTRIM LENGTH POSITION SUBSTRING
//     TOAKExprNodeDateFunction   SYSDATE CURRENT_DATE CURRENT_TIME TODATE TOSTRING EXTRACT
//     TOAKExprNodeCast           CAST
//     TOAKExprNodeCase           CASE and COALESCE
//     TOAKExprNodeBlob           MimeToBin
//     TOAKExprNodeSystem         LASTAUTOINC ROWNUM
//     TOAKExprNodeAggregated     SUM AVG MIN MAX COUNT COUNT(*)
//     TOAKExprNodeSubquery       a SELECT inside an expression (OAKExprNodeSubquery.h)
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "db/sql/OAKExprOperators.h"
#include "db/storage/OAKVariant.h"
#include "platform/os/SysTypes.h"

class TOAKCursor;
class TOAKExpression;
class TOAKIndexDef;
class TOAKScanSearchCondition;
class TOAKScanSearchConditionArray;
struct TOAKKeyBound;
class TDateFormater;
class TOAKTable;
class TOAKFieldSource;
class TOAKFields;
class TOAKExprNodeConst;
class TOAKExprNodeField;

// Of a comparison with a subquery's rows: none, ALL, ANY or SOME.
enum TOAKQuantifier : uint8_t { qtNone = 0, qtAll = 1, qtAny = 2 };

class TOAKExprNode {
public:
    TOAKExprNode(TOAKExprOperator op, bool partial = false, bool caseInsensitive = false);
    virtual ~TOAKExprNode();
    TOAKExprNode(const TOAKExprNode&) = delete;
    TOAKExprNode& operator=(const TOAKExprNode&) = delete;

    TOAKExprOperator GetOperator() const { return FOperator; }
    bool GetCaseInsensitive() const { return FCaseInsensitive; }
    void SetCaseInsensitive(bool value) { FCaseInsensitive = value; }
    bool GetPartial() const { return FPartial; }

    int32_t GetOperandCount() const { return static_cast<int32_t>(FOperands.size()); }
    TOAKExprNode* GetOperand(int32_t index) const { return FOperands[static_cast<size_t>(index)].get(); }
    void AddOperand(std::unique_ptr<TOAKExprNode> node);
    // Takes the operand out of the list without freeing it.
    std::unique_ptr<TOAKExprNode> ExtractOperand(int32_t index);
    // Puts the node in the operand's place and hands back the operand it replaced.
    std::unique_ptr<TOAKExprNode> SwapOperand(int32_t index, std::unique_ptr<TOAKExprNode> node);
    // Wraps the operand in a CAST to the advanced type unless it has that type already.
    void CastOperandTo(int32_t index, uint8_t type);

    // Once after binding and before the first evaluation.
    virtual void Prepare();
    // Evaluates for the current row; the node's own value object.
    virtual TOAKVariant* GetValue() = 0;
    // Evaluates a row of values (a subquery reads one row of its result); true for every other node.
    virtual bool EvaluateRow() { return true; }
    // A value of that row by position; nullptr for every node but a subquery, and beyond the row's end.
    virtual TOAKVariant* GetRowValue(int32_t) { return nullptr; }
    virtual bool IsAggregated() const;
    // The node as a constant (a parameter's too) or a field reference, null for every other kind: the hot paths
    // ask this in place of a cast.
    virtual TOAKExprNodeConst* AsConst() { return nullptr; }
    virtual TOAKExprNodeField* AsField() { return nullptr; }
    virtual void ResetAggregates();
    virtual void AccumulateAggregates();
    // Binds field references: first-side fields to the cursor, second-side ones to the other.
    virtual void BindToCursors(TOAKCursor* cursor, TOAKCursor* otherCursor);
    // The names (a table's name and its alias) the cursors' row goes by, for the binding to cursors: a reference
    // qualified with another name is not a column of that row, nor is such an outer name of a subquery. Without
    // names a qualifier is not looked at.
    virtual void SetCursorNames(const std::vector<AnsiString>& names);
    // Binds field references to the current rows of operators: the first, else the second; a second-side field
    // found on neither goes to the other cursor. 30197 for a field found nowhere.
    virtual void BindToOperators(TOAKFieldSource* first, TOAKFieldSource* second, TOAKCursor* otherCursor);
    // Whether every field reference resolves on the first operator, the second or the select list.
    virtual bool CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                                  const TOAKFields* fields);
    virtual void SetRecordBuffer(void* buffer, int32_t side);
    // Advanced (SQL) type of the result; 30283 when it cannot be told.
    virtual uint8_t GetDataType();
    virtual int32_t GetDataSize();
    virtual int32_t GetDataPrecision() { return 0; }
    // True when every field reference is among the ";"-separated names.
    virtual bool UsesOnlyFields(const AnsiString& names) const;

    // Index support: whether the node can give the value of the index column at the position.
    virtual bool CanUseIndex(int32_t position, uint8_t kindSoFar, TOAKIndexDef* indexDef);
    // A new scan condition for the index's first column, appended to the array.
    virtual void BuildSearchCondition(TOAKScanSearchConditionArray* conditions, TOAKIndexDef* indexDef,
                                      TOAKExpression* owner);
    // The node's value as the key value of the condition's next column.
    virtual void AddToSearchCondition(TOAKScanSearchCondition* condition, TOAKIndexDef* indexDef,
                                      TOAKExpression* owner);

protected:
    std::vector<std::unique_ptr<TOAKExprNode>> FOperands;
    TOAKExprOperator FOperator;
    TOAKVariant FValue;
    bool FCaseInsensitive;
    bool FPartial;
};

// "=" and "<>" stay, ">" and "<" trade, ">=" and "<=" trade; other codes give eoNone.
TOAKExprOperator MirrorComparisonOperator(TOAKExprOperator op);

// The result type of an operation of two values given the operator table's type for them: a text made of a MEMO's
// text is a MEMO (wide where the text is wide), as a text type's size would cut it; any other type as it is.
uint8_t KeepingMemoText(uint8_t combined, uint8_t left, uint8_t right);

// "=" and "<>" trade, ">" becomes "<=", "<" ">=", ">=" "<", "<=" ">"; other codes give eoNone.
TOAKExprOperator NegateComparisonOperator(TOAKExprOperator op);

class TOAKExprNodeConst : public TOAKExprNode {
public:
    TOAKExprNodeConst();
    TOAKVariant* GetValue() override { return &FValue; }
    TOAKVariant& Value() { return FValue; }
    TOAKExprNodeConst* AsConst() override { return this; }
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;
};

// A parameter of an SQL statement: a constant holding the value of the parameter's token (which the lexer owns),
// taken again by Rebind when the statement runs again with new values. A NULL keeps its type (INTEGER when it has
// none).
class TOAKExprNodeParam : public TOAKExprNodeConst {
public:
    explicit TOAKExprNodeParam(const TOAKVariant* source);
    void Rebind();
    const TOAKVariant* GetSource() const { return FSource; }

private:
    const TOAKVariant* FSource;
};

class TOAKExprNodeField : public TOAKExprNode {
public:
    // Binds to the cursor at once when one is given.
    TOAKExprNodeField(TOAKCursor* cursor, const AnsiString& tableName, const AnsiString& fieldName);
    TOAKExprNodeField* AsField() override { return this; }

    TOAKVariant* GetValue() override;
    void BindToCursors(TOAKCursor* cursor, TOAKCursor* otherCursor) override;
    void SetCursorNames(const std::vector<AnsiString>& names) override { FCursorNames = names; }
    void BindToOperators(TOAKFieldSource* first, TOAKFieldSource* second, TOAKCursor* otherCursor) override;
    bool CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                          const TOAKFields* fields) override;
    void SetRecordBuffer(void* buffer, int32_t side) override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override { return FDataSize; }
    bool UsesOnlyFields(const AnsiString& names) const override;

    TOAKCursor* GetCursor() const { return FCursor; }
    TOAKFieldSource* GetOperatorSource() const { return FSource; }
    const AnsiString& GetDisplayName() const { return FDisplayName; }
    const AnsiString& GetTableName() const { return FTableName; }
    const AnsiString& GetFieldName() const { return FFieldName; }
    // Names another column (before binding).
    void Rename(const AnsiString& tableName, const AnsiString& fieldName);
    int32_t GetFieldNo() const { return FFieldNo; }
    uint8_t GetBaseType() const { return FBaseType; }
    // Where the value lies in the record buffer the field reads.
    int32_t GetDataOffset() const { return FDataOffset; }
    // The column's declared length (characters for strings).
    int32_t GetDeclaredSize() const { return FDeclaredSize; }
    int32_t GetSide() const { return FSecondSide ? 1 : 0; }
    void SetSide(int32_t side) { FSecondSide = side != 0; }

private:
    bool BindToCursor(TOAKCursor* cursor);
    // Binds to the source's only field of that name; false when none or several match.
    bool BindToSource(TOAKFieldSource* source);
    void Unbind();
    // The MEMO or WIDEMEMO column's bytes of the record the node points at into FBlobText.
    void ReadBlobText();

    TOAKCursor* FCursor = nullptr;
    TOAKFieldSource* FSource = nullptr;  // operator the row binding reads from
    uint8_t* FRecordBuffer = nullptr;
    AnsiString FTableName;
    std::vector<AnsiString> FCursorNames;
    AnsiString FDisplayName;
    bool FCaseFlag = false;
    AnsiString FFieldName;
    int32_t FFieldNo = -1;
    int32_t FDataOffset = 0;
    uint8_t FAdvancedType = 0;
    uint8_t FBaseType = 0;
    int32_t FDataSize = 0;
    int32_t FDeclaredSize = 0;
    bool FSecondSide = false;
    AnsiString FBlobText;  // MEMO and WIDEMEMO contents of the record read
};

// The node as a constant or a field reference; null for another kind of node or no node.
inline TOAKExprNodeConst* AsConstNode(TOAKExprNode* node) { return node != nullptr ? node->AsConst() : nullptr; }
inline const TOAKExprNodeConst* AsConstNode(const TOAKExprNode* node) {
    return AsConstNode(const_cast<TOAKExprNode*>(node));
}
inline TOAKExprNodeField* AsFieldNode(TOAKExprNode* node) { return node != nullptr ? node->AsField() : nullptr; }
inline const TOAKExprNodeField* AsFieldNode(const TOAKExprNode* node) {
    return AsFieldNode(const_cast<TOAKExprNode*>(node));
}

class TOAKExprNodeComparison : public TOAKExprNode {
public:
    // A quantifier (ALL or ANY) compares the left operand with every row of a subquery on the right.
    TOAKExprNodeComparison(TOAKExprOperator op, bool partial, bool caseInsensitive, bool sqlNullSemantics,
                           std::unique_ptr<TOAKExprNode> left, std::unique_ptr<TOAKExprNode> right,
                           TOAKQuantifier quantifier = qtNone);

    void Prepare() override;
    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override { return 23; }
    int32_t GetDataSize() override { return 0; }
    bool CanUseIndex(int32_t position, uint8_t kindSoFar, TOAKIndexDef* indexDef) override;
    void BuildSearchCondition(TOAKScanSearchConditionArray* conditions, TOAKIndexDef* indexDef,
                              TOAKExpression* owner) override;
    void AddToSearchCondition(TOAKScanSearchCondition* condition, TOAKIndexDef* indexDef,
                              TOAKExpression* owner) override;

    bool GetSQLNullSemantics() const { return FSQLNullSemantics; }
    TOAKQuantifier GetQuantifier() const { return FQuantifier; }
    // With SQL null semantics a NULL operand makes the comparison unknown (NULL) instead of false, so that NOT
    // over it stays unknown; a filter of a table component keeps the false answer.
    void SetNullIsUnknown(bool value) { FNullIsUnknown = value; }
    bool GetNullIsUnknown() const { return FNullIsUnknown; }

private:
    // The operand that an index can serve (a field of the searched cursor, or UPPER/LOWER over
    // one) and the operand that gives the key value; nullptr when the comparison has none.
    // folded: the field is under UPPER or LOWER.
    TOAKExprNodeField* IndexedField(TOAKExprNode** valueOperand, bool* leftIsField, bool* folded);
    // The range of the field's keys the comparison with the value operand allows.
    void KeyBound(TOAKExprNodeField* field, TOAKExprNode* value, bool leftIsField, TOAKKeyBound& bound);

    bool FSQLNullSemantics;
    bool FNullIsUnknown = false;
    TOAKQuantifier FQuantifier;
};

class TOAKExprNodeBoolean : public TOAKExprNode {
public:
    TOAKExprNodeBoolean(TOAKExprOperator op, bool partial = false, bool caseInsensitive = false);

    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override { return 23; }
    int32_t GetDataSize() override { return 0; }
    bool CanUseIndex(int32_t position, uint8_t kindSoFar, TOAKIndexDef* indexDef) override;
    void BuildSearchCondition(TOAKScanSearchConditionArray* conditions, TOAKIndexDef* indexDef,
                              TOAKExpression* owner) override;
    void AddToSearchCondition(TOAKScanSearchCondition* condition, TOAKIndexDef* indexDef,
                              TOAKExpression* owner) override;

    void SetEscape(const AnsiString& escape) { FEscape = escape; }
    const AnsiString& GetEscape() const { return FEscape; }

private:
    void EvaluateLike();
    void EvaluateIn();
    void EvaluateBetween();
    TOAKExprNodeField* TestedField() const;

    TOAKVariant FScratch;
    AnsiString FEscape;
};

class TOAKExprNodeArithmetic : public TOAKExprNode {
public:
    using TOAKExprNode::TOAKExprNode;
    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override;
};

class TOAKExprNodeStringFunction : public TOAKExprNode {
public:
    using TOAKExprNode::TOAKExprNode;
    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;
};

class TOAKExprNodeDateFunction : public TOAKExprNode {
public:
    explicit TOAKExprNodeDateFunction(TOAKExprOperator op);
    ~TOAKExprNodeDateFunction() override;

    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;

    // TODATE and TOSTRING: the pattern of the conversion.
    void SetFormat(const AnsiString& pattern);
    // EXTRACT: YEAR 0, MONTH 1, DAY 2, HOUR 3, MINUTE 4, SECOND 5.
    void SetExtractPart(uint8_t part) { FExtractPart = part; }

private:
    std::unique_ptr<TDateFormater> FFormater;
    uint8_t FExtractPart = 0;
};

class TOAKExprNodeCast : public TOAKExprNode {
public:
    // The size expression is optional.
    TOAKExprNodeCast(std::unique_ptr<TOAKExprNode> operand, uint8_t targetType,
                     std::unique_ptr<TOAKExprNode> sizeExpression);

    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override { return FTargetType; }
    int32_t GetDataSize() override;

private:
    int32_t SizeValue();

    uint8_t FTargetType;
    TOAKExprNode* FSizeExpression = nullptr;  // also the second operand
};

class TOAKExprNodeCase : public TOAKExprNode {
public:
    TOAKExprNodeCase();

    // COALESCE over the arguments.
    void AddCoalesceArgument(std::unique_ptr<TOAKExprNode> node);
    // Simple CASE: the input compared with each WHEN value.
    void SetInput(std::unique_ptr<TOAKExprNode> node);
    void AddWhenThen(std::unique_ptr<TOAKExprNode> when, std::unique_ptr<TOAKExprNode> then);
    void SetElse(std::unique_ptr<TOAKExprNode> node);

    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;

private:
    // The operand index of each part; all parts are operands so that binding reaches them.
    std::vector<int32_t> FWhen, FThen, FCoalesce;
    int32_t FElse = -1;
    int32_t FInput = -1;
    bool FIsCoalesce = false;
};

class TOAKExprNodeBlob : public TOAKExprNode {
public:
    using TOAKExprNode::TOAKExprNode;
    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override { return 2; }
    int32_t GetDataSize() override { return 0; }
};

class TOAKExprNodeSystem : public TOAKExprNode {
public:
    // ROWNUM.
    explicit TOAKExprNodeSystem(TOAKExprOperator op);
    // LASTAUTOINC over a table of a database: opens the table at once (30337 for a field it does not have) and
    // keeps it open for the node's life.
    TOAKExprNodeSystem(const AnsiString& tableName, const AnsiString& fieldName, const AnsiString& databaseName,
                       bool inMemory);
    ~TOAKExprNodeSystem() override;

    TOAKVariant* GetValue() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override { return 0; }

    const AnsiString& GetTableName() const { return FTableName; }
    const AnsiString& GetFieldName() const { return FFieldName; }

private:
    AnsiString FTableName;
    AnsiString FFieldName;
    AnsiString FDatabaseName;
    uint8_t FResultType = 7;
    int32_t FRowCounter = 0;
    std::unique_ptr<TOAKTable> FTable;
};

// The running state of one aggregate over the rows of one group met so far.
struct TOAKAggregateState {
    struct TValueLess {
        bool operator()(const std::unique_ptr<TOAKVariant>& a, const std::unique_ptr<TOAKVariant>& b) const;
    };
    int32_t Count = 0;
    TOAKVariant Value;  // SUM, MIN, MAX
    TOAKVariant Sum;    // AVG
    // The values of the group so far, for DISTINCT; compared exactly.
    std::set<std::unique_ptr<TOAKVariant>, TValueLess> Seen;
};

class TOAKExprNodeAggregated : public TOAKExprNode {
public:
    // COUNT(*) has no operand; the others one.
    TOAKExprNodeAggregated(TOAKExprOperator op, bool distinct, std::unique_ptr<TOAKExprNode> operand);

    TOAKVariant* GetValue() override;
    bool IsAggregated() const override { return true; }
    void ResetAggregates() override;
    void AccumulateAggregates() override;
    uint8_t GetDataType() override;
    int32_t GetDataSize() override;
    bool UsesOnlyFields(const AnsiString&) const override { return true; }
    // Only a grouping evaluates an aggregate.
    bool CanBeEvaluatedBy(TOAKFieldSource* first, TOAKFieldSource* second, bool caseInsensitive,
                          const TOAKFields* fields) override;

    bool GetDistinct() const { return FDistinct; }
    // The state that accumulating, resetting and the value work on: the caller's (which outlives its use), or
    // the node's own with nullptr. A grouping that runs over many groups at once keeps one state per group.
    void UseState(TOAKAggregateState* state) { FState = state != nullptr ? state : &FOwnState; }

private:
    // With DISTINCT: true when the value was met before in this group (and records it).
    bool SeenBefore(const TOAKVariant& value);

    bool FDistinct;
    TOAKAggregateState FOwnState;
    TOAKAggregateState* FState = &FOwnState;
};
