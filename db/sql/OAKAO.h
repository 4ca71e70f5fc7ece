// TOAKAO: a relational operator of a SELECT's operator tree. An operator either streams the rows of its
// children (InternalFirst/InternalNext/InternalEof) or, once opened, has copied its whole result into a
// temporary table of "TEMP" (materialisation); from then on every read goes to that table and the children are
// gone. A base table (TOAKAOTable) is materialised from birth: its result table is the table itself.
//
// Each operator has a list of columns (TOAKFieldLink): a column of a table component, a column of a child
// operator, or an expression the operator evaluates. Names resolve down the tree through FindFields.
//
// ORDER BY is always an index: the sort order is three parallel lists (fields; "ASC"/"DESC";
// "CASE"/"NO_CASE") turned into a temporary index of the result table.
//
// A row window (TOP) is applied once, by the operator that receives it; the window an operator passes to its
// child only tells the child how many rows it needs (first row 1), so that it can stop early.
//
// Ownership: an operator owns its children, its result table (deleted with the operator when temporary), its
// filter, its sort lists and the expressions of its expression columns.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/sql/OAKFieldSource.h"
#include "db/sql/OAKSelectList.h"
#include "db/storage/OAKTypes.h"
#include "db/storage/OAKVariant.h"
#include "platform/os/SysTypes.h"

class TOAKTable;
class TStringList;

struct TOAKFieldLink {
    AnsiString Name;         // the column's name inside the operator
    AnsiString DisplayName;  // the output name; at least Name once the field list is set
    uint8_t DataType = 0;    // advanced type
    int32_t Precision = 0;
    int32_t Size = 0;
    uint8_t BlobCompressionAlgorithm = 0;
    uint8_t BlobCompressionMode = 0;
    int32_t BlobBlockSize = 0;
    class TOAKAO* SourceOperator = nullptr;  // child supplying the value; the operator itself for an expression
    TOAKTable* SourceTable = nullptr;        // table component supplying the value
    bool Hidden = false;
    int32_t SourceFieldNo = 0;  // column of SourceTable, or field of SourceOperator
    bool IsExpression = false;
    bool IsAggregated = false;
    // The value is where SourceTable's current row is stored (its bookmark as a number), NULL without a row.
    bool IsRowPosition = false;
    std::unique_ptr<TOAKExpression> Expression;  // owned when IsExpression
    // Where the column of an operator that has materialised (its children gone) came from, so that a qualified
    // name still finds it: the base table's name and alias (or a derived table's alias) and the column's name.
    AnsiString OriginTable;
    AnsiString OriginAlias;
    AnsiString OriginColumn;
};

// The number a row position column holds for a bookmark of a table component, and the bookmark back; the
// bookmark buffer is BookmarkSize bytes.
int64_t RowPositionOfBookmark(const void* bookmark);
void RowPositionToBookmark(int64_t position, void* bookmark);

class TOAKAO : public TOAKFieldSource {
public:
    TOAKAO(std::unique_ptr<TOAKAO> left, std::unique_ptr<TOAKAO> right, const AnsiString& tableName,
           const AnsiString& tableAlias);
    ~TOAKAO() override;
    TOAKAO(const TOAKAO&) = delete;
    TOAKAO& operator=(const TOAKAO&) = delete;

    // --- iteration
    virtual void InternalFirst() {}
    virtual void InternalNext() {}
    virtual bool InternalEof() { return false; }
    virtual int64_t InternalRecordCount();
    virtual void First();
    virtual void Next();
    virtual bool Eof();
    virtual int64_t GetRecordCount();

    // --- building and opening
    virtual void MakeUniqueFieldNames();
    // The name, or the name with "_1" and then further digits appended, that no field before `end` goes by.
    AnsiString FreeFieldName(AnsiString name, size_t end) const;
    // The two binding flags reach the filter of a base table (case-insensitive, partial compare).
    virtual void Open(bool isRoot, bool caseInsensitive = false, bool partialCompare = false);
    // first: 1-based first row kept (below 0 means 1); count: rows kept.
    virtual void SetRowWindow(int64_t first, int64_t count);
    // items[0 .. highIndex]; highIndex -1 selects everything. The operator takes the items' expressions.
    virtual void SetFieldList(TOAKSelectListItem* items, int32_t highIndex, bool distinct);
    // Appends the numbers of the fields the name resolves to (result may be null: counted and unhidden only).
    virtual int32_t FindFields(const AnsiString& name, const AnsiString& tableName, bool visibleOnly, bool keepHidden,
                               TOAKIntegerArray* result, bool unhide);
    // Whether a qualifier names this operator's rows as written in the query: its alias, or the table's own name
    // when it has none. A table joined to itself under an alias still answers its table name; where both sides
    // answer, the side the name exposes wins.
    bool ExposesName(const AnsiString& tableName) const override;
    // Texts separated by ";": the fields, the descending ones, the case-insensitive ones.
    virtual void SetOrderBy(const AnsiString& fields, const AnsiString& descending, const AnsiString& caseInsensitive);
    // The order is the statement's own, its rows read along all of it: a sort made for it carries the columns shown.
    void SetOrderReadAlong(bool value) { FOrderReadAlong = value; }

    void AddFilter(std::unique_ptr<TOAKExpression> expression);
    void SetResultTable(bool inMemory, bool keepName, const AnsiString& databaseName, const AnsiString& tableName);
    bool LockTables();
    bool UnlockTables();
    // Opens the tables the tree reads (a base table as its operator chose: see TOAKAOTable::ReadThroughCursor).
    virtual bool OpenTables();

    // --- field access
    // Without copy a column read from a table component may share the table's current row, valid until the
    // table moves.
    void GetFieldValue(TOAKVariant& value, int32_t fieldNo, bool allowHidden, bool copy = true);
    AnsiString GetFieldName(int32_t fieldNo, bool ownName);
    AnsiString GetDisplayName(int32_t fieldNo) override;
    uint8_t GetFieldType(int32_t fieldNo) override;
    int32_t GetFieldSize(int32_t fieldNo) override;
    int32_t GetFieldPrecision(int32_t fieldNo);
    int32_t MapSelectedField(int32_t n) const;
    bool FindFieldByName(const AnsiString& text, int32_t& fieldNo) const;
    void SetDistinctFields(const AnsiString& names);
    // The output name of ORDER BY position n + 1; 20243 outside the selected columns.
    AnsiString GetOrderByFieldName(int32_t n) const;
    void ApplyOrderBy(bool freeLists);

    // --- TOAKFieldSource
    int32_t MatchFields(const AnsiString& tableName, const AnsiString& fieldName, bool caseInsensitive,
                        std::vector<int32_t>& fieldNos) override;
    void ReadFieldValue(TOAKVariant& value, int32_t fieldNo) override { GetFieldValue(value, fieldNo, true); }
    void KeepField(int32_t fieldNo) override;
    std::vector<TOAKFieldSource*> GetConditionInputs() override;
    void TakeCondition(std::unique_ptr<TOAKExpression> condition) override { AddFilter(std::move(condition)); }

    // --- state
    bool GetIsBaseTable() const { return FIsBaseTable; }
    bool GetIsGroupBy() const override { return FIsGroupBy; }
    bool GetMaterialized() const { return FMaterialized; }
    bool GetFieldListSet() const { return FFieldListSet; }
    bool GetDistinct() const { return FDistinct; }
    const AnsiString& GetDistinctFieldNames() const { return FDistinctFieldNames; }
    int64_t GetRowLimit() const { return FRowLimit; }
    int64_t GetFirstRow() const { return FFirstRow; }
    TOAKTable* GetResultTable() const { return FResultTable.get(); }
    const AnsiString& GetTableName() const { return FTableName; }
    const AnsiString& GetTableAlias() const { return FTableAlias; }
    // The name a sub-select's result answers to in its parent query. A table read in place as the sub-select then
    // answers, under that name only, for the columns its select shows.
    void SetTableAlias(const AnsiString& alias);
    int32_t GetFieldCount() const { return static_cast<int32_t>(FFields.size()); }
    const TOAKFieldLink& GetField(int32_t fieldNo) const { return FFields.at(static_cast<size_t>(fieldNo)); }
    const TOAKIntegerArray& GetSelectedFields() const { return FSelectedFields; }
    TOAKExpression* GetFilter() const { return FFilter.get(); }
    TOAKAO* GetLeft() const { return FLeft.get(); }
    TOAKAO* GetRight() const { return FRight.get(); }
    TStringList* GetSortFields() const { return FSortFields.get(); }
    TStringList* GetSortDirections() const { return FSortDirections.get(); }
    TStringList* GetSortCaseOptions() const { return FSortCaseOptions.get(); }
    bool GetDisableTempFiles() const { return FDisableTempFiles; }
    void SetLeftIsNull(bool value) { FLeftIsNull = value; }
    void SetRightIsNull(bool value) { FRightIsNull = value; }

protected:
    void Materialize();
    // Gives each MEMO column of the ORDER BY or of DISTINCT a column of its own to be sorted and told apart by: see
    // FTextRanks.
    void RankTextFields();
    // The sort lists made empty (created when absent).
    void ResetSortLists();
    void FreeSortLists();
    // A link to field childFieldNo of the child, copied as the table-expression operator takes it.
    TOAKFieldLink LinkToChildField(TOAKAO* child, int32_t childFieldNo, bool hidden) const;
    // 10306-style check: 'code' "Invalid field number - FieldNo = %d, FieldCount = %d".
    void CheckFieldNo(int32_t fieldNo, int32_t code) const;
    // Sorts a base table by the ORDER BY fields followed by the remaining DISTINCT fields.
    void SortByOrderAndDistinct();

    bool FIsRoot = false;
    // Open has run: a set operation opens its inputs when it is made, and they are not opened a second time.
    bool FOpened = false;
    bool FIsBaseTable = false;
    bool FIsGroupBy = false;
    std::unique_ptr<TOAKExpression> FFilter;
    int64_t FRowLimit = -1;
    int64_t FFirstRow = -1;
    bool FFieldListSet = false;
    AnsiString FResultTableName;
    bool FResultInMemory = false;
    bool FKeepResultName = false;
    AnsiString FResultDatabaseName;
    AnsiString FTableName;
    AnsiString FTableAlias;
    // The operator is a derived table's result, named by the alias its parent query gave.
    bool FReadAsDerived = false;
    // A table read in place as a derived table: its selected fields and the names its select gave them, kept apart
    // from the field list, which the enclosing select sets again on the same operator.
    std::vector<std::pair<int32_t, AnsiString>> FDerivedColumns;
    bool FMaterialized = true;
    std::unique_ptr<TOAKTable> FResultTable;
    // The result table was created by this operator (and is deleted with it when temporary).
    bool FResultTableCreated = false;
    TOAKIntegerArray FSelectedFields;
    bool FLeftIsNull = false;
    bool FRightIsNull = false;
    bool FDistinct = false;
    AnsiString FDistinctFieldNames;
    int32_t FDistinctFieldCount = 0;
    std::vector<int32_t> FDistinctFieldNos;
    std::unique_ptr<TStringList> FSortFields;
    std::unique_ptr<TStringList> FSortDirections;
    std::unique_ptr<TStringList> FSortCaseOptions;
    bool FOrderReadAlong = false;
    // A MEMO column of the ORDER BY or of DISTINCT: an index holds only where its text is stored, so the result is
    // sorted and its rows told apart by a column of the rank each row's text has among the texts of all the rows,
    // equal texts one rank.
    struct TTextRank {
        int32_t FieldNo = -1;
        AnsiString Name;                       // of the rank column in the result table
        std::map<std::string, int64_t> Ranks;  // by the text's bytes
    };
    std::vector<TTextRank> FTextRanks;
    // The fields of the DISTINCT index: the DISTINCT fields, a MEMO one by its rank column.
    AnsiString FDistinctIndexFields;
    // The rank of the text the row holds in the ranked column; NULL for a NULL text.
    void ReadTextRank(const TTextRank& text, TOAKVariant& value);
    bool FHasExpressionColumns = false;
    bool FTablesLocked = false;
    bool FDisableTempFiles = false;
    TOAKVariant FFieldValue;
    std::vector<TOAKFieldLink> FFields;
    std::unique_ptr<TOAKAO> FLeft;
    std::unique_ptr<TOAKAO> FRight;

private:
    // What a grouping operator holds of its input's rows; freed with the children.
    virtual void FreeGroupTable() {}
    void CreateResultTable(TStringList& sourceNames, TStringList& outputNames);
    // Fills the origin of field fieldNo from the operators below, while they are there.
    void TraceOrigin(int32_t fieldNo, TOAKFieldLink& into);
    // FindFields of an operator whose children are gone, for a qualified name: by the fields' origins.
    int32_t FindByOrigin(const AnsiString& name, const AnsiString& tableName, bool visibleOnly,
                         TOAKIntegerArray* result);
    // FindFields of a table read in place as a derived table: its selected columns by the names its select gave.
    int32_t FindSelectedFields(const AnsiString& name, const AnsiString& tableName, bool visibleOnly,
                               TOAKIntegerArray* result);
    void FillResultTable();
    void RelinkFields();
};

// The three sort lists from their text form.
void ParseSortOrder(const AnsiString& fields, const AnsiString& descending, const AnsiString& caseInsensitive,
                    TStringList& caseList, TStringList& directionList, TStringList& fieldList);
// The text form of the three sort lists.
void SortOrderToIndexFields(const TStringList& fieldList, const TStringList& directionList, const TStringList& caseList,
                            AnsiString& fields, AnsiString& descending, AnsiString& caseInsensitive);
