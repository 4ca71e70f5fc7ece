// Building the operator tree of a query and executing it.
#include "db/sql/OAKSQLSelect.h"

#include <algorithm>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKQuery.h"
#include "db/components/OAKTable.h"
#include "db/sql/OAKAOGroupBy.h"
#include "db/sql/OAKAOJoin.h"
#include "db/sql/OAKAOSQLTopRowCount.h"
#include "db/sql/OAKAOTable.h"
#include "db/sql/OAKAOTableExpr.h"
#include "db/sql/OAKAOUnion.h"
#include "db/sql/OAKExprNodeSubquery.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/OAKSQLTableReference.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr int32_t kLockAttempts = 900;
constexpr uint32_t kLockPause = 100;

TOAKDatabase* QueryDatabase(TOAKQuery* query) {
    return query != nullptr ? dynamic_cast<TOAKDatabase*>(query->GetDatabase()) : nullptr;
}

// A row window keeps the first rows of its child in the child's own order. An operator that orders, filters or
// joins its rows works over a result of its own: asked of the window itself, the order or condition would be
// applied before the window is taken and so choose other rows.
std::unique_ptr<TOAKAO> OverRowWindow(std::unique_ptr<TOAKAO> op) {
    if (dynamic_cast<TOAKAOSQLTopRowCount*>(op.get()) == nullptr) return op;
    return std::make_unique<TOAKAOTableExpr>(std::move(op));
}

bool IsWholeNumber(const AnsiString& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Whether an ORDER BY item may name a MEMO column of a table read in place: by its name, by a select item's alias
// or by its number. A star counts as naming every column.
bool OrdersByText(TOAKAO& table, const TOAKFields& list, const std::vector<TOAKOrderByItem>& items) {
    const auto named = [&table](const AnsiString& tableName, const AnsiString& name) {
        std::vector<int32_t> found;
        table.MatchFields(tableName, name, false, found);
        return std::any_of(found.begin(), found.end(),
                           [&](int32_t n) { return IsMemoAdvancedType(table.GetField(n).DataType); });
    };
    for (const TOAKOrderByItem& item : items) {
        if (named(item.TableName, item.ColumnName)) return true;
        if (!item.TableName.empty()) continue;
        const bool number = IsWholeNumber(item.ColumnName);
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const TOAKSelectListItem& selected = list.GetItem(i);
            if (number ? StrToInt(item.ColumnName) != i + 1 : !SameText(selected.Alias, item.ColumnName)) continue;
            if (selected.AllFields) {
                for (int32_t n = 0; n < table.GetFieldCount(); ++n)
                    if (IsMemoAdvancedType(table.GetField(n).DataType)) return true;
            } else if (!selected.IsExpression && named(selected.TableQualifier, selected.FieldName)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- cursor command

TOAKSQLCursorCommand::TOAKSQLCursorCommand(TOAKLexer* lexer, TOAKQuery* query) : TOAKSQLCommand(lexer, query) {}

TOAKSQLCursorCommand::~TOAKSQLCursorCommand() = default;

void TOAKSQLCursorCommand::TakeIntoFrom(TOAKSQLCursorCommand& other) {
    FIntoDatabaseName = std::move(other.FIntoDatabaseName);
    FIntoTableName = std::move(other.FIntoTableName);
    FImmediate = other.FImmediate;
    FFlag = other.FFlag;
    other.FIntoDatabaseName.clear();
    other.FIntoTableName.clear();
}

TOAKCursor* TOAKSQLCursorCommand::GetResultCursor() {
    return FRoot && FRoot->GetResultTable() != nullptr && HasInto() == false
               ? FRoot->GetResultTable()->GetEngineCursor()
               : nullptr;
}

TOAKTable* TOAKSQLCursorCommand::GetResultTable() { return FRoot ? FRoot->GetResultTable() : nullptr; }

void TOAKSQLCursorCommand::LockTables(TOAKAO& root) {
    bool opened = false;
    try {
        opened = root.OpenTables();
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened) throw EOAKException(20225, "Table is locked");
    for (int32_t attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (root.LockTables()) return;
        // Never hold some locks while waiting for the others.
        if (!root.UnlockTables()) throw EOAKException(20226, "Cannot unlock table");
        Sleep(kLockPause);
    }
    throw EOAKException(20225, "Table is locked");
}

TOAKAO* TOAKSQLCursorCommand::OpenAsSubquery(bool requestLive) {
    FRoot.reset();
    FRoot = BuildOperatorTree(FQuery, requestLive, false);
    // A table that cannot be opened says so itself, before the locks are tried.
    FRoot->OpenTables();
    LockTables(*FRoot);
    try {
        FRoot->Open(false);
    } catch (...) {
        FRoot->UnlockTables();
        throw;
    }
    if (!FRoot->UnlockTables()) throw EOAKException(20227, "Cannot unlock table");
    return FRoot.get();
}

bool TOAKSQLCursorCommand::CanRunTreeAgain() const {
    auto* table = dynamic_cast<TOAKAOTable*>(FRoot.get());
    return table != nullptr && !HasInto() && table->CanRunAgain();
}

bool TOAKSQLCursorCommand::CanExecuteAgain() const {
    if (!CanRunTreeAgain()) return false;
    std::vector<const TOAKVariant*> read;
    if (FRoot->GetFilter() != nullptr) read = FRoot->GetFilter()->GetParameterSources();
    for (const TOAKVariant* value : FLexer->GetParameterValues())
        if (std::find(read.begin(), read.end(), value) == read.end()) return false;
    return true;
}

void TOAKSQLCursorCommand::ExecuteAgain(bool requestLive, bool& readOnly) {
    FRowsAffected = 0;
    LockTables(*FRoot);
    try {
        static_cast<TOAKAOTable&>(*FRoot).RunAgain();
    } catch (...) {
        FRoot->UnlockTables();
        throw;
    }
    if (!FRoot->UnlockTables()) throw EOAKException(20227, "Cannot unlock table");
    readOnly = !requestLive;
    FRoot->GetResultTable()->SetReadOnly(readOnly);
}

void TOAKSQLCursorCommand::Execute(bool requestLive, bool& readOnly) {
    FRowsAffected = 0;
    FRoot.reset();
    FRoot = BuildOperatorTree(FQuery, requestLive, false);
    // A table read in place, whose rows the caller reads through its cursor alone, opens only that cursor.
    if (FResultReadThroughCursor && !HasInto() && FRoot->GetIsBaseTable() && !FRoot->GetDistinct() &&
        (FRoot->GetSortFields() == nullptr || FRoot->GetSortFields()->GetCount() == 0))
        static_cast<TOAKAOTable&>(*FRoot).ReadThroughCursor();
    const bool intoMemory = FFlag || (FQuery != nullptr && FQuery->GetInMemory());
    if (HasInto() && !FRoot->GetIsBaseTable()) {
        AnsiString databaseName = FIntoDatabaseName;
        if (databaseName.empty() && !FFlag && FQuery != nullptr) databaseName = FQuery->GetDatabaseName();
        if (intoMemory) databaseName = "MEMORY";
        FRoot->SetResultTable(intoMemory, FImmediate, databaseName, FIntoTableName);
    }
    FRoot->OpenTables();
    LockTables(*FRoot);
    try {
        FRoot->Open(true);
    } catch (...) {
        FRoot->UnlockTables();
        throw;
    }
    if (!FRoot->UnlockTables()) throw EOAKException(20227, "Cannot unlock table");
    readOnly = !requestLive || (!FRoot->GetIsBaseTable() && !HasInto());
    if (FRoot->GetResultTable() != nullptr && !HasInto()) FRoot->GetResultTable()->SetReadOnly(readOnly);
    // Rows of a table read through a query that cannot change them are read for their selected columns only.
    if (readOnly && FRoot->GetIsBaseTable() && !HasInto() && FRoot->GetResultTable()->GetEngineCursor() != nullptr)
        FRoot->GetResultTable()->GetEngineCursor()->ReadVisibleColumnsOnly();
    if (!HasInto()) return;
    TOAKTable* result = FRoot->GetResultTable();
    if (!FRoot->GetIsBaseTable() && !result->GetTemporary() && SameText(result->GetTableName(), FIntoTableName)) return;
    // The result of a base table is the table itself: its rows are copied.
    TOAKTable target(nullptr);
    target.SetTableName(FIntoTableName);
    target.SetInMemory(intoMemory);
    target.SetDatabaseName(intoMemory                   ? AnsiString("MEMORY")
                           : !FIntoDatabaseName.empty() ? FIntoDatabaseName
                           : FQuery != nullptr          ? FQuery->GetDatabaseName()
                                                        : AnsiString());
    if (FQuery != nullptr) target.SetSessionName(FQuery->GetSessionName());
    TOAKDatabase* database = QueryDatabase(FQuery);
    const bool silent = database != nullptr && database->GetSilentMode();
    if (database != nullptr) database->SetSilentMode(true);
    AnsiString log;
    bool imported = false;
    try {
        imported = target.ImportTable(FRoot->GetResultTable(), log);
    } catch (const std::exception& e) {
        log = e.what();
    }
    if (database != nullptr) database->SetSilentMode(silent);
    if (!imported) throw EOAKException(10403, "Error importing table. Cannot copy data due to error: %s\r\n", {log});
}

void TOAKSQLCursorCommand::ApplyOrderBy(TOAKAO& op, const std::vector<TOAKOrderByItem>& items) {
    if (items.empty()) return;
    AnsiString fields, descending;
    for (const TOAKOrderByItem& item : items) {
        AnsiString column = item.ColumnName;
        int32_t fieldNo = -1;
        // A column number names its output column itself: two output columns may show one name.
        if (item.TableName.empty() && IsWholeNumber(column)) {
            column = op.GetOrderByFieldName(StrToInt(column) - 1);
            fieldNo = op.GetSelectedFields()[StrToInt(item.ColumnName) - 1];
        }
        // An output name first, then a column of the operator's inputs.
        if (item.TableName.empty() && fieldNo < 0)
            for (int32_t i = 0; i < op.GetSelectedFields().GetCount() && fieldNo < 0; ++i) {
                const int32_t n = op.GetSelectedFields()[i];
                if (SameText(op.GetField(n).DisplayName, column)) fieldNo = n;
            }
        if (fieldNo < 0) {
            TOAKIntegerArray found(0, 16, 16);
            if (op.FindFields(column, item.TableName, false, false, &found, true) > 0) fieldNo = found[0];
        }
        if (fieldNo < 0) throw EOAKException(30195, "Column '%s' from ORDER BY clause not found", {column});
        const AnsiString name = op.GetField(fieldNo).Name;
        fields += (fields.empty() ? "" : ";") + name;
        if (item.Descending) descending += (descending.empty() ? "" : ";") + name;
    }
    op.SetOrderBy(fields, descending, "");
    op.SetOrderReadAlong(true);
}

// ---------------------------------------------------------------- SELECT

bool TOAKSQLSelect::IsUpdatable() const {
    return !FNotLive && !FDistinct && (!FWhere || FWhere->IsEmpty()) && (!FHaving || FHaving->IsEmpty());
}

TOAKTableReference* TOAKSQLSelect::GetFirstTable() const {
    TOAKTableReference* reference = FFrom.empty() ? nullptr : FFrom[0].get();
    while (reference != nullptr && reference->Kind == trkJoin) reference = reference->Left.get();
    return reference != nullptr && reference->Kind == trkBaseTable ? reference : nullptr;
}

bool TOAKSQLSelect::ReadsOneTable() const { return FFrom.size() == 1 && FFrom[0]->Kind == trkBaseTable; }

std::unique_ptr<TOAKAO> TOAKSQLSelect::BuildBaseTable(TOAKTableReference& reference, TOAKQuery* query) {
    TOAKDatabase* database = QueryDatabase(query);
    const bool inMemory = reference.InMemory || (query != nullptr && query->GetInMemory());
    auto table = std::make_unique<TOAKAOTable>(
        reference.TableName, reference.Password, inMemory, database != nullptr && database->GetDisableTempFiles(),
        query != nullptr ? query->GetSessionName() : AnsiString(), reference.DatabaseFileName,
        inMemory           ? AnsiString("MEMORY")
        : query != nullptr ? query->GetDatabaseName()
                           : AnsiString(),
        reference.Alias);
    if (!FRowPositionColumn.empty() && &reference == GetFirstTable()) table->AddRowPositionColumn(FRowPositionColumn);
    return table;
}

std::unique_ptr<TOAKAO> TOAKSQLSelect::BuildReference(TOAKTableReference& reference, TOAKQuery* query) {
    switch (reference.Kind) {
        case trkJoin: return BuildJoin(reference, query);
        case trkSubSelect: {
            auto* sub = dynamic_cast<TOAKSQLCursorCommand*>(reference.SubSelect.get());
            if (sub == nullptr) throw EOAKException(30350, "Not implemented yet");
            // The sub-select sees the rows that enclose this select, not the other items of its FROM.
            sub->SetOuterScope(GetOuterScope());
            std::unique_ptr<TOAKAO> op = sub->BuildOperatorTree(query, true, false);
            if (!sub->IsUpdatable()) FNotLive = true;
            // A finished field list over other operators keeps its hidden inputs: the outer select reads only the
            // selected columns, through an operator of its own.
            if (!op->GetIsBaseTable() && op->GetFieldListSet()) op = std::make_unique<TOAKAOTableExpr>(std::move(op));
            op = OverRowWindow(std::move(op));
            // The sub-select's result answers to the item's alias.
            op->SetTableAlias(reference.Alias);
            return op;
        }
        default: return BuildBaseTable(reference, query);
    }
}

std::unique_ptr<TOAKAO> TOAKSQLSelect::BuildJoin(TOAKTableReference& reference, TOAKQuery* query) {
    std::unique_ptr<TOAKAO> left = BuildReference(*reference.Left, query);
    std::unique_ptr<TOAKAO> right = BuildReference(*reference.Right, query);
    const bool outer = reference.JoinType == jtLeft || reference.JoinType == jtRight || reference.JoinType == jtFull;
    TOAKFields leftKeys, rightKeys;
    std::unique_ptr<TOAKExpression> on = std::move(reference.OnCondition);
    if (!reference.Natural) {
        if (!reference.UsingColumns.empty()) {
            for (const AnsiString& column : reference.UsingColumns) {
                TOAKSelectListItem a, b;
                a.FieldName = b.FieldName = column;
                leftKeys.Add(std::move(a));
                rightKeys.Add(std::move(b));
            }
        } else if (reference.JoinType != jtCross) {
            // Equalities between the two sides key the join: from ON, and for an inner join also from WHERE.
            if (on) on->ExtractJoinConditions(left.get(), right.get(), leftKeys, rightKeys);
            if (!outer && FWhere) FWhere->ExtractJoinConditions(left.get(), right.get(), leftKeys, rightKeys);
        }
    }
    if (on && GetOuterScope() != nullptr) ResolveOuterNames(*on, {left.get(), right.get()});
    if (on && on->IsEmpty()) on.reset();
    std::unique_ptr<TOAKExpression> joinCondition;
    if (outer) joinCondition = std::move(on);
    auto join = std::make_unique<TOAKAOJoin>(std::move(left), std::move(right), reference.JoinType, reference.Natural,
                                             &leftKeys, &rightKeys, std::move(joinCondition));
    if (on) {
        // A subquery of the condition that names the joined tables reads them through the join being built.
        struct TBuildSourceRestore {
            TOAKFieldSource*& Source;
            TOAKFieldSource* Saved;
            ~TBuildSourceRestore() { Source = Saved; }
        } restore{FBuildSource, FBuildSource};
        FBuildSource = join.get();
        on->DistributeConditions(join.get(), true);
        if (!on->IsEmpty()) throw EOAKException(20270, "ON condition for JOIN is not applicable");
    }
    return join;
}

void TOAKSQLSelect::ResolveOuterNames(TOAKExpression& expression, std::initializer_list<TOAKFieldSource*> sources) {
    TOAKOuterScope* scope = GetOuterScope();
    expression.ReplaceFields([&](TOAKExprNodeField& field) -> std::unique_ptr<TOAKExprNode> {
        std::vector<int32_t> found;
        bool inner = false, exposed = false;
        for (TOAKFieldSource* source : sources) {
            inner = inner || source->MatchFields(field.GetTableName(), field.GetFieldName(), false, found) > 0;
            exposed = exposed || (!field.GetTableName().empty() && source->ExposesName(field.GetTableName()));
        }
        // A qualifier that names an inner table only by the table behind its alias may name an outer row.
        if (inner && (field.GetTableName().empty() || exposed)) return nullptr;
        auto constant = std::make_unique<TOAKExprNodeOuterValue>(field.GetTableName(), field.GetFieldName());
        if (!constant->Rebind(*scope)) return nullptr;
        return constant;
    });
}

void TOAKSQLSelect::ResolveOuterNames(TOAKFieldSource* source) {
    if (FWhere) ResolveOuterNames(*FWhere, {source});
    if (FHaving) ResolveOuterNames(*FHaving, {source});
    for (int32_t i = 0; i < FSelectList.GetCount(); ++i) {
        TOAKSelectListItem& item = FSelectList.GetItem(i);
        if (item.AllFields || !item.Expression) continue;
        ResolveOuterNames(*item.Expression, {source});
        // A column of the enclosing row is a value computed here.
        if (!item.IsExpression && !item.Expression->IsFieldReference()) {
            item.IsExpression = true;
            if (item.Alias.empty()) item.Alias = item.FieldName;
        }
    }
}

std::unique_ptr<TOAKAO> TOAKSQLSelect::BuildOperatorTree(TOAKQuery* query, bool, bool isSubquery) {
    FQueryInUse = query;
    FNotLive = false;
    struct TBuildSourceReset {
        TOAKFieldSource*& Source;
        ~TBuildSourceReset() { Source = nullptr; }
    } buildSourceReset{FBuildSource};
    std::unique_ptr<TOAKAO> source;
    if (FFrom.size() == 1 && FFrom[0]->Kind == trkBaseTable) {
        source = BuildBaseTable(*FFrom[0], query);
    } else {
        for (auto& reference : FFrom) {
            std::unique_ptr<TOAKAO> next = BuildReference(*reference, query);
            if (!source) {
                source = std::move(next);
                continue;
            }
            TOAKFields leftKeys, rightKeys;
            if (FWhere) FWhere->ExtractJoinConditions(source.get(), next.get(), leftKeys, rightKeys);
            // A comma join given key pairs matches on them; one without keys pairs every row.
            const TOAKJoinType type = leftKeys.GetCount() > 0 ? jtInner : jtCross;
            source = std::make_unique<TOAKAOJoin>(std::move(source), std::move(next), type, false, &leftKeys,
                                                  &rightKeys, nullptr);
        }
    }

    FBuildSource = source.get();
    if (GetOuterScope() != nullptr) ResolveOuterNames(source.get());
    // WHERE judges rows before any grouping: an aggregate there has no group to run over.
    if (FWhere && FWhere->IsAggregated()) throw EOAKException(30144, "Search condition is not applicable");

    bool grouping = FGroupBy.GetCount() > 0;
    // A derived table read in place shows its columns under its own names, which neither the grouping's second
    // cursor over the same table nor a condition handed to the table's cursor would know: the enclosing select
    // reads a result of its own when it groups or judges rows.
    const auto readInPlaceApart = [&]() {
        if ((grouping || FWhere) && source->GetIsBaseTable() && source->GetFieldListSet())
            source = std::make_unique<TOAKAOTableExpr>(std::move(source));
    };
    bool hasPlainExpression = false;
    for (int32_t i = 0; i < FSelectList.GetCount(); ++i) {
        const TOAKSelectListItem& item = FSelectList.GetItem(i);
        const bool aggregated = item.IsExpression && item.Expression && item.Expression->IsAggregated();
        if (aggregated && !isSubquery) grouping = true;
        if (item.IsExpression && !aggregated) hasPlainExpression = true;
    }
    if ((grouping || source->GetIsBaseTable()) && hasPlainExpression) {
        if (!grouping) {
            source = std::make_unique<TOAKAOTableExpr>(std::move(source));
        } else {
            // An expression named in GROUP BY is computed before grouping.
            std::vector<TOAKSelectListItem> computed;
            std::vector<int32_t> computedAt;
            for (int32_t i = 0; i < FSelectList.GetCount(); ++i) {
                TOAKSelectListItem& item = FSelectList.GetItem(i);
                if (!item.IsExpression || !item.Expression || item.Expression->IsAggregated()) continue;
                for (int32_t g = 0; g < FGroupBy.GetCount(); ++g)
                    if (SameText(item.Alias, FGroupBy.GetItem(g).FieldName)) {
                        TOAKSelectListItem moved;
                        moved.IsExpression = true;
                        moved.Expression = std::move(item.Expression);
                        moved.Alias = item.Alias;
                        computed.push_back(std::move(moved));
                        computedAt.push_back(i);
                        break;
                    }
            }
            if (!computed.empty()) {
                // WHERE reads the FROM's columns, not the expressions named like them: it is handed on first.
                if (FWhere) {
                    readInPlaceApart();
                    FWhere->DistributeConditions(source.get(), true);
                }
                TOAKSelectListItem star;
                star.AllFields = true;
                star.FieldName = "*";
                computed.push_back(std::move(star));
                auto wrapped = std::make_unique<TOAKAOTableExpr>(std::move(source));
                wrapped->SetFieldList(computed.data(), static_cast<int32_t>(computed.size()) - 1, false);
                // Above the wrap the name stands for the expression alone: the groups, the rows shown and HAVING
                // read its value.
                std::vector<AnsiString> names;
                for (size_t c = 0; c < computedAt.size(); ++c) names.push_back(computed[c].Alias);
                wrapped->HideChildFieldsNamed(names);
                for (size_t c = 0; c < computedAt.size(); ++c) {
                    TOAKSelectListItem& item = FSelectList.GetItem(computedAt[c]);
                    item.IsExpression = false;
                    item.FieldName = computed[c].FieldName;
                    item.TableQualifier.clear();
                    for (int32_t g = 0; g < FGroupBy.GetCount(); ++g) {
                        TOAKSelectListItem& group = FGroupBy.GetItem(g);
                        if (!SameText(item.Alias, group.FieldName)) continue;
                        group.FieldName = computed[c].FieldName;
                        group.TableQualifier.clear();
                    }
                }
                source = std::move(wrapped);
            }
        }
    }
    readInPlaceApart();
    if (FWhere) FWhere->DistributeConditions(source.get(), true);
    if (grouping) source = std::make_unique<TOAKAOGroupBy>(std::move(source), &FGroupBy);
    // A table read in place cannot drop rows: a DISTINCT result is made by an operator of its own.
    if (FDistinct && source->GetIsBaseTable()) source = std::make_unique<TOAKAOTableExpr>(std::move(source));
    // Nor can an index of the table order MEMO texts: a result of its own sorts them by their ranks.
    if (source->GetIsBaseTable() && OrdersByText(*source, FSelectList, FOrderBy))
        source = std::make_unique<TOAKAOTableExpr>(std::move(source));
    source->SetFieldList(FSelectList.Data(), FSelectList.GetCount() - 1, FDistinct);
    if (grouping && FHaving) {
        FHaving->DistributeConditions(source.get(), false);
        if (!isSubquery && !FHaving->IsEmpty()) throw EOAKException(20244, "Having condition is not applicable");
    }
    ApplyOrderBy(*source, FOrderBy);
    if (FWhere) {
        FWhere->DistributeConditions(source.get(), true);
        if (!isSubquery && !FWhere->IsEmpty()) throw EOAKException(30144, "Search condition is not applicable");
    }
    if (FTopCount >= 0) {
        auto top = std::make_unique<TOAKAOSQLTopRowCount>(std::move(source));
        top->SetRowWindow(FTopFirst, FTopCount);
        source = std::move(top);
    }
    return source;
}

// ---------------------------------------------------------------- query expression

bool TOAKSQLUnion::IsUpdatable() const {
    std::vector<const TOAKQueryExprNode*> pending{FRootNode.get()};
    while (!pending.empty()) {
        const TOAKQueryExprNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        if (node->Select && !node->Select->IsUpdatable()) return false;
        pending.push_back(node->Left.get());
        pending.push_back(node->Right.get());
    }
    return true;
}

std::unique_ptr<TOAKAO> TOAKSQLUnion::BuildNode(TOAKQueryExprNode& node, TOAKQuery* query, bool requestLive) {
    if (node.Operation == TOAKQueryExprNode::qoLeaf) {
        node.Select->SetOuterScope(GetOuterScope());
        return node.Select->BuildOperatorTree(query, requestLive, false);
    }
    std::unique_ptr<TOAKAO> left = BuildNode(*node.Left, query, false);
    std::unique_ptr<TOAKAO> right = BuildNode(*node.Right, query, false);
    const uint8_t type = node.Operation == TOAKQueryExprNode::qoUnion       ? TOAKAOUnion::utUnion
                         : node.Operation == TOAKQueryExprNode::qoIntersect ? TOAKAOUnion::utIntersect
                                                                            : TOAKAOUnion::utExcept;
    return std::make_unique<TOAKAOUnion>(std::move(left), std::move(right), type, node.Corresponding, !node.All,
                                         node.Columns.empty() ? nullptr : &node.Columns);
}

std::unique_ptr<TOAKAO> TOAKSQLUnion::BuildOperatorTree(TOAKQuery* query, bool requestLive, bool) {
    FQueryInUse = query;
    std::unique_ptr<TOAKAO> root = BuildNode(*FRootNode, query, requestLive);
    ApplyOrderBy(*root, FOrderBy);
    return root;
}
