// Operator field lists: the SELECT list turned into the operator's output, name resolution down the tree,
// unique names and reading a field of the current row.
#include <algorithm>
#include <cstring>

#include "db/components/OAKTable.h"
#include "db/sql/OAKAO.h"
#include "db/storage/OAKException.h"
#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The bytes of a bookmark that locate a row (the rest is a flag).
constexpr size_t kRowPositionBytes = 6;

constexpr const char* kInvalidFieldNo = "Invalid field number - FieldNo = %d, FieldCount = %d";
constexpr const char* kHiddenField =
    "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d";

// The stored name of a table component's column.
AnsiString TableColumnName(TOAKTable* table, int32_t column) {
    TOAKAdvFieldDefs& defs = table->GetAdvFieldDefs();
    // A column number outside the definitions gives an empty name instead of an error;
    // MakeUniqueFieldNames replaces such a name with a generated "Expr" one.
    return column >= 0 && column < defs.Count() ? defs.GetItem(column)->Name : AnsiString();
}

}  // namespace

// The caller passes its own error code, so the message text is shared while the code still points
// to the kind of access that failed.
void TOAKAO::CheckFieldNo(int32_t fieldNo, int32_t code) const {
    if (fieldNo < 0 || fieldNo >= GetFieldCount())
        throw EOAKException(code, kInvalidFieldNo, {fieldNo, GetFieldCount()});
}

// Works through the items in order and appends the number of each chosen field to FSelectedFields.
// Plain names are looked up among the links already in FFields, so the input columns must be
// linked before this call; expressions add new links at the end of FFields.
void TOAKAO::SetFieldList(TOAKSelectListItem* items, int32_t highIndex, bool distinct) {
    for (int32_t i = 0; i <= highIndex; ++i) {
        TOAKSelectListItem& item = items[i];
        const AnsiString lookupName = item.AllFields ? AnsiString("*") : item.FieldName;
        const bool aggregated = item.IsExpression && item.Expression && item.Expression->IsAggregated();
        // An aggregate is evaluated only by a grouping operator. In any other operator it falls
        // through to the lookup by name below, where it is an ordinary column of the child.
        if (item.IsExpression && item.Expression && !(aggregated && !FIsGroupBy)) {
            TOAKFieldLink link;
            link.Expression = std::move(item.Expression);
            // Bound before the link joins FFields, so a name lookup in this operator cannot
            // resolve to the column still being built.
            link.Expression->BindToOperators(this, nullptr, nullptr);
            // An alias an input column already goes by (a join renames a repeated column so) stays the name shown.
            link.Name = FreeFieldName(!item.Alias.empty() ? item.Alias : MakeUniqueName("Expr"), FFields.size());
            // Name must be unique inside the operator, DisplayName need not be. With an input
            // column already named Total, an expression aliased Total gets Name "Total_1" and is
            // still shown as "Total".
            link.DisplayName = !item.Alias.empty() ? item.Alias : link.Name;
            link.DataType = link.Expression->GetDataType();
            link.Size = link.Expression->GetDataSize();
            link.Precision = link.Expression->GetDataPrecision();
            // Pointing the link at its own operator marks the end of the chain: KeepField,
            // TraceOrigin and GetFieldName compare the source with this before following it down,
            // and would otherwise recurse without end.
            link.SourceOperator = this;
            link.IsExpression = true;
            link.IsAggregated = aggregated;
            FHasExpressionColumns = true;
            FFields.push_back(std::move(link));
            FSelectedFields.Append(GetFieldCount() - 1);
            // The column now answers for the item: a parent finds it by name.
            if (!FIsGroupBy && !aggregated) {
                item.IsExpression = false;
                item.FieldName = FFields.back().Name;
            }
            continue;
        }
        // An item with neither an expression to take here nor a name adds no column.
        if (lookupName.empty()) continue;
        const int32_t before = FSelectedFields.GetCount();
        // The lookup appends its matches straight to FSelectedFields and unhides them, except in a
        // grouping operator. The count taken just before marks where this item's matches begin.
        const int32_t found = FindFields(lookupName, item.TableQualifier, false, false, &FSelectedFields, true);
        if (found == 0) throw EOAKException(10305, "Cannot find field %s", {lookupName});
        if (lookupName == "*") continue;
        // An ambiguous name takes the first match.
        while (FSelectedFields.GetCount() > before + 1) FSelectedFields.Delete(FSelectedFields.GetCount() - 1);
        TOAKFieldLink& link = FFields.at(static_cast<size_t>(FSelectedFields[FSelectedFields.GetCount() - 1]));
        link.DisplayName = !item.Alias.empty() ? item.Alias : item.FieldName;
    }
    // Without items the loop above did nothing, so every column the star lookup finds is selected.
    if (highIndex < 0) FindFields("*", AnsiString(), false, false, &FSelectedFields, true);
    AnsiString distinctNames;
    for (int32_t i = 0; i < FSelectedFields.GetCount(); ++i) {
        TOAKFieldLink& link = FFields.at(static_cast<size_t>(FSelectedFields[i]));
        // Collects Name, not DisplayName, because SetDistinctFields compares against Name only.
        if (distinct) distinctNames += (distinctNames.empty() ? "" : ";") + link.Name;
        if (link.DisplayName.empty()) link.DisplayName = link.Name;
    }
    if (distinct) SetDistinctFields(distinctNames);
    // From here on a parent's FindFields treats an operator other than a base table as sealed: it
    // answers with its visible columns and is not changed by the lookup.
    FFieldListSet = true;
}

// Walks down the source links until something can name the column: an aliased result, which hides
// whatever lies below it, or a base table. An expression, or a column without a child behind it,
// passes on the origin its own link holds. The into argument may be that very link, hence the
// address check before copying.
void TOAKAO::TraceOrigin(int32_t fieldNo, TOAKFieldLink& into) {
    const TOAKFieldLink& link = FFields.at(static_cast<size_t>(fieldNo));
    if (!FIsBaseTable && !FTableAlias.empty()) {
        // Cleared so that the second pass of FindByOrigin cannot reach a derived table's column by
        // the name of a table inside it.
        into.OriginTable.clear();
        into.OriginAlias = FTableAlias;
        into.OriginColumn = !link.DisplayName.empty() ? link.DisplayName : link.Name;
    } else if (FIsBaseTable) {
        into.OriginTable = FTableName;
        into.OriginAlias = FTableAlias;
        // A table read in place as a derived table shows its selected columns under the names its select gave.
        into.OriginColumn = FFieldListSet && !link.DisplayName.empty() ? link.DisplayName : GetFieldName(fieldNo, true);
    } else if (link.SourceOperator != nullptr && link.SourceOperator != this && !link.IsExpression) {
        link.SourceOperator->TraceOrigin(link.SourceFieldNo, into);
    } else if (&into != &link) {
        into.OriginTable = link.OriginTable;
        into.OriginAlias = link.OriginAlias;
        into.OriginColumn = link.OriginColumn;
    }
}

int32_t TOAKAO::FindByOrigin(const AnsiString& name, const AnsiString& tableName, bool visibleOnly,
                             TOAKIntegerArray* result) {
    // The name a table goes by first (its alias, or its own name without one); then its own name.
    std::vector<int32_t> taken;
    // The second pass runs only if the first found nothing. With Emp joined to Emp aliased M, the
    // qualifier Emp matches just the unaliased side in the first pass. With only Emp aliased M
    // present, the first pass finds nothing for Emp and the second finds the columns by table
    // name.
    for (const bool exposed : {true, false}) {
        for (int32_t i = 0; i < GetFieldCount(); ++i) {
            const TOAKFieldLink& link = FFields[static_cast<size_t>(i)];
            if (visibleOnly && link.Hidden) continue;
            const AnsiString& goesBy = exposed && !link.OriginAlias.empty() ? link.OriginAlias : link.OriginTable;
            // Columns without an origin, such as expressions, and derived columns in the second
            // pass have no name to compare and are skipped.
            if (goesBy.empty() || !SameText(goesBy, tableName)) continue;
            if (name != "*" && !SameText(name, link.OriginColumn)) continue;
            taken.push_back(i);
        }
        if (!taken.empty()) break;
    }
    if (result != nullptr)
        for (const int32_t fieldNo : taken) result->Append(fieldNo);
    return static_cast<int32_t>(taken.size());
}

int32_t TOAKAO::FindSelectedFields(const AnsiString& name, const AnsiString& tableName, bool visibleOnly,
                                   TOAKIntegerArray* result) {
    // Only the alias counts here: once the table is read as a derived table, its own name no
    // longer qualifies its columns.
    if (!tableName.empty() && !SameText(tableName, FTableAlias)) return 0;
    int32_t count = 0;
    for (const auto& [fieldNo, shown] : FDerivedColumns) {
        if (visibleOnly && FFields.at(static_cast<size_t>(fieldNo)).Hidden) continue;
        if (name != "*" && !SameText(name, shown)) continue;
        if (result != nullptr) result->Append(fieldNo);
        ++count;
    }
    return count;
}

// For a base table this must follow the SetFieldList of its own select. Called earlier, it returns
// before recording FDerivedColumns, and once a field list is set FindFields would search that
// empty list and find nothing.
void TOAKAO::SetTableAlias(const AnsiString& alias) {
    FTableAlias = alias;
    FReadAsDerived = true;
    if (!FIsBaseTable || !FFieldListSet) return;
    // A repeated call replaces the recorded columns instead of adding to them.
    FDerivedColumns.clear();
    for (int32_t i = 0; i < FSelectedFields.GetCount(); ++i)
        FDerivedColumns.emplace_back(FSelectedFields[i],
                                     FFields.at(static_cast<size_t>(FSelectedFields[i])).DisplayName);
    // A column its own ORDER BY named without selecting it is not one the enclosing query reads.
    for (int32_t i = 0; i < GetFieldCount(); ++i)
        if (!FSelectedFields.Contains(i)) FFields[static_cast<size_t>(i)].Hidden = true;
}

// Settles the special cases first (derived table, foreign qualifier, children gone, own alias),
// then asks the children and translates their field numbers into this operator's own. Numbers
// appended to result always refer to this operator's FFields, and the return value counts them. A
// base table has no children to ask, so a single name there is matched only by the final search
// over its own links.
int32_t TOAKAO::FindFields(const AnsiString& name, const AnsiString& tableName, bool visibleOnly, bool keepHidden,
                           TOAKIntegerArray* result, bool unhide) {
    if (FIsBaseTable && FReadAsDerived && FFieldListSet)
        return FindSelectedFields(name, tableName, visibleOnly, result);
    // A base table answers both its name and its alias; ExposesName is stricter and decides
    // between two sides that both answer.
    if (FIsBaseTable && !tableName.empty() && !SameText(tableName, FTableName) && !SameText(tableName, FTableAlias))
        return 0;
    if (!FIsBaseTable && FLeft == nullptr && FRight == nullptr && !tableName.empty() &&
        !SameText(tableName, FTableAlias) && !SameText(tableName, FTableName))
        return FindByOrigin(name, tableName, visibleOnly, result);
    // A sub-select's result named by its alias: every field of it answers.
    if (!FIsBaseTable && !tableName.empty() && !FTableAlias.empty() && SameText(tableName, FTableAlias))
        return FindFields(name, AnsiString(), visibleOnly, keepHidden, result, unhide);
    std::vector<int32_t> taken;
    auto take = [&](int32_t fieldNo) {
        taken.push_back(fieldNo);
        if (result != nullptr) result->Append(fieldNo);
        if (unhide && !keepHidden && !FIsGroupBy) FFields[static_cast<size_t>(fieldNo)].Hidden = false;
    };
    // Holds field numbers of the child being asked, which mean nothing here until matched against
    // SourceOperator and SourceFieldNo of this operator's links.
    TOAKIntegerArray work(0, 100, 100);
    // A child whose field list is finished (a sub-select) answers with its output columns only and is left as it
    // is: its hidden inputs are neither found nor shown.
    auto ask = [&](TOAKAO* child, const AnsiString& childName) {
        const bool sealed = child->FFieldListSet && !child->FIsBaseTable;
        child->FindFields(childName, tableName, sealed, false, &work, sealed ? false : unhide);
    };
    if (name == "*") {
        if (FIsBaseTable) {
            for (int32_t i = 0; i < GetFieldCount(); ++i) take(i);
            return static_cast<int32_t>(taken.size());
        }
        // A star lists the left child's columns together with this operator's expressions, then
        // the right child's, each group in the order of FFields.
        if (FLeft) ask(FLeft.get(), "*");
        for (int32_t i = 0; i < GetFieldCount(); ++i) {
            const TOAKFieldLink& link = FFields[static_cast<size_t>(i)];
            if (visibleOnly && link.Hidden) continue;
            const bool fromLeft = FLeft && link.SourceOperator == FLeft.get() && work.Contains(link.SourceFieldNo);
            if (fromLeft || (link.IsExpression && SameText(tableName, FTableName))) take(i);
        }
        if (FRight) {
            // Both children number their fields from 0, so left numbers kept here would wrongly
            // match columns of the right child.
            work.SetSize(0);
            ask(FRight.get(), "*");
            for (int32_t i = 0; i < GetFieldCount(); ++i) {
                const TOAKFieldLink& link = FFields[static_cast<size_t>(i)];
                if (visibleOnly && link.Hidden) continue;
                if (link.SourceOperator == FRight.get() && work.Contains(link.SourceFieldNo)) take(i);
            }
        }
        return static_cast<int32_t>(taken.size());
    }
    // A qualified name both children answer belongs to the one it exposes (a table joined to its aliased self).
    TOAKAO* passedOver = nullptr;
    // The two probing lookups have no result list and do not unhide, so they change nothing. A
    // side is passed over only when both sides have the column and exactly one exposes the
    // qualifier. For Emp joined to Emp aliased M, Emp.Id is found on both sides, and the aliased
    // side is dropped.
    if (!tableName.empty() && FLeft && FRight && FLeft->ExposesName(tableName) != FRight->ExposesName(tableName) &&
        FLeft->FindFields(name, tableName, false, true, nullptr, false) > 0 &&
        FRight->FindFields(name, tableName, false, true, nullptr, false) > 0)
        passedOver = FLeft->ExposesName(tableName) ? FRight.get() : FLeft.get();
    // Left goes first, so for an ambiguous name the left column is the first match, the one
    // SetFieldList keeps.
    for (TOAKAO* child : {FLeft.get(), FRight.get()}) {
        if (child == nullptr || child == passedOver) continue;
        work.SetSize(0);
        ask(child, name);
        for (int32_t n = 0; n < work.GetCount(); ++n)
            for (int32_t i = 0; i < GetFieldCount(); ++i) {
                const TOAKFieldLink& link = FFields[static_cast<size_t>(i)];
                if (link.SourceOperator != child || link.SourceFieldNo != work[n]) continue;
                if (visibleOnly && link.Hidden) continue;
                take(i);
            }
    }
    // Catches names that exist only at this level: expression columns, columns renamed to be
    // unique, and the fields of an operator without children.
    const bool tableMatches = tableName.empty() || SameText(tableName, FTableName) || SameText(tableName, FTableAlias);
    if (tableMatches)
        for (int32_t i = 0; i < GetFieldCount(); ++i) {
            const TOAKFieldLink& link = FFields[static_cast<size_t>(i)];
            if (!SameText(link.Name, name) && !SameText(link.DisplayName, name)) continue;
            if (visibleOnly && link.Hidden) continue;
            // A column already reached through a child must not be counted twice, or a plain name
            // would look ambiguous.
            if (std::find(taken.begin(), taken.end(), i) == taken.end()) take(i);
            break;
        }
    return static_cast<int32_t>(taken.size());
}

// Makes the column's sources visible at each level below, so that reading it without allowHidden
// does not fail further down. The walk ends at an expression, a table component or a materialised
// child. The field's own Hidden flag in this operator is left alone.
void TOAKAO::KeepField(int32_t fieldNo) {
    CheckFieldNo(fieldNo, 10306);
    const TOAKFieldLink& link = FFields[static_cast<size_t>(fieldNo)];
    TOAKAO* child = link.SourceOperator;
    if (child == nullptr || child == this || child->FMaterialized) return;
    // A grouping's rows and a finished field list have their columns already; a column hidden there is not
    // theirs to show.
    TOAKFieldLink& source = child->FFields.at(static_cast<size_t>(link.SourceFieldNo));
    if (!child->FIsGroupBy && !child->FFieldListSet) source.Hidden = false;
    child->KeepField(link.SourceFieldNo);
}

// An alias replaces the table name here, though FindFields accepts either. An operator without an
// alias exposes whatever one of its children does or, with the children gone, whatever its
// columns' origins do.
bool TOAKAO::ExposesName(const AnsiString& tableName) const {
    if (!FTableAlias.empty()) return SameText(tableName, FTableAlias);
    if (FIsBaseTable) return SameText(tableName, FTableName);
    if (FLeft == nullptr && FRight == nullptr)
        return std::any_of(FFields.begin(), FFields.end(), [&tableName](const TOAKFieldLink& link) {
            return SameText(tableName, !link.OriginAlias.empty() ? link.OriginAlias : link.OriginTable);
        });
    return (FLeft && FLeft->ExposesName(tableName)) || (FRight && FRight->ExposesName(tableName));
}

// The case flag is ignored because names are compared with SameText, which disregards case. Hidden
// fields match too and stay hidden; matches are added after those already in fieldNos.
int32_t TOAKAO::MatchFields(const AnsiString& tableName, const AnsiString& fieldName, bool,
                            std::vector<int32_t>& fieldNos) {
    TOAKIntegerArray found(0, 100, 100);
    const int32_t count = FindFields(fieldName, tableName, false, true, &found, false);
    for (int32_t i = 0; i < found.GetCount(); ++i) fieldNos.push_back(found[i]);
    return count;
}

// First gives each field the name of its source, then resolves clashes from left to right, so the
// earliest field keeps its name. Id, Id, Id_1 becomes Id, Id_1, Id_1_1: the third clashes with the
// name the second has just received.
void TOAKAO::MakeUniqueFieldNames() {
    for (int32_t i = 0; i < GetFieldCount(); ++i) {
        AnsiString name = GetFieldName(i, false);
        if (name.empty()) name = MakeUniqueName("Expr");
        FFields[static_cast<size_t>(i)].Name = name;
    }
    for (size_t i = 1; i < FFields.size(); ++i) FFields[i].Name = FreeFieldName(FFields[i].Name, i);
}

// Suffixes accumulate on the name tried last: with X and X_1 taken, X becomes X_1, then X_12. Each
// try is longer than the one before, so the search ends. Fields from end onwards are not
// considered, which lets MakeUniqueFieldNames compare only with names already final.
AnsiString TOAKAO::FreeFieldName(AnsiString name, size_t end) const {
    for (int32_t retry = 1;; ++retry) {
        const bool taken = std::any_of(FFields.begin(), FFields.begin() + static_cast<std::ptrdiff_t>(end),
                                       [&name](const TOAKFieldLink& earlier) { return SameText(earlier.Name, name); });
        if (!taken) return name;
        name += retry == 1 ? AnsiString("_1") : IntToStr(retry);
    }
}

// With ownName the answer is the name used in this operator, otherwise the name at the source,
// followed down through the children. A join column Id renamed to Id_1 gives "Id_1" with ownName
// and "Id" without.
AnsiString TOAKAO::GetFieldName(int32_t fieldNo, bool ownName) {
    CheckFieldNo(fieldNo, 10306);
    const TOAKFieldLink& link = FFields[static_cast<size_t>(fieldNo)];
    if (ownName) {
        // A column read directly from a table component goes by its stored name in both modes;
        // columns of the result table go by the link's name.
        if (link.SourceTable != nullptr && link.SourceTable != FResultTable.get())
            return TableColumnName(link.SourceTable, link.SourceFieldNo);
        return link.Name;
    }
    if (link.SourceTable == nullptr) {
        if (link.SourceOperator != nullptr && link.SourceOperator != this)
            return link.SourceOperator->GetFieldName(link.SourceFieldNo, false);
        return link.Name;
    }
    if (link.SourceTable == FResultTable.get()) return link.Name;
    return TableColumnName(link.SourceTable, link.SourceFieldNo);
}

AnsiString TOAKAO::GetDisplayName(int32_t fieldNo) { return FFields.at(static_cast<size_t>(fieldNo)).DisplayName; }

uint8_t TOAKAO::GetFieldType(int32_t fieldNo) {
    CheckFieldNo(fieldNo, 10376);
    return FFields[static_cast<size_t>(fieldNo)].DataType;
}

int32_t TOAKAO::GetFieldSize(int32_t fieldNo) {
    CheckFieldNo(fieldNo, 10377);
    return FFields[static_cast<size_t>(fieldNo)].Size;
}

int32_t TOAKAO::GetFieldPrecision(int32_t fieldNo) {
    CheckFieldNo(fieldNo, 10378);
    return FFields[static_cast<size_t>(fieldNo)].Precision;
}

// Without a selection, positions and field numbers coincide. With selected fields {4, 1}, position
// 0 maps to field 4. The caller keeps n within the selection.
int32_t TOAKAO::MapSelectedField(int32_t n) const { return FSelectedFields.GetCount() == 0 ? n : FSelectedFields[n]; }

// Searches only this operator's links, hidden ones included, and takes the first whose Name or
// DisplayName fits. On failure fieldNo keeps its value.
bool TOAKAO::FindFieldByName(const AnsiString& text, int32_t& fieldNo) const {
    for (int32_t i = 0; i < GetFieldCount(); ++i) {
        const TOAKFieldLink& link = FFields[static_cast<size_t>(i)];
        if (SameText(link.Name, text) || SameText(link.DisplayName, text)) {
            fieldNo = i;
            return true;
        }
    }
    return false;
}

void TOAKAO::SetDistinctFields(const AnsiString& names) {
    const std::vector<AnsiString> list = SplitFieldNames(names);
    FDistinct = !list.empty();
    // An empty list switches DISTINCT off but leaves the names, count and numbers of an earlier
    // call in place, so FDistinct has to be checked before they are used.
    if (!FDistinct) return;
    FDistinctFieldNames = names;
    FDistinctFieldCount = static_cast<int32_t>(list.size());
    // A name that matches no field keeps -1 at its position, so the numbers stay parallel to the
    // list of names.
    FDistinctFieldNos.assign(list.size(), -1);
    for (size_t n = 0; n < list.size(); ++n)
        for (int32_t i = 0; i < GetFieldCount(); ++i)
            if (SameText(FFields[static_cast<size_t>(i)].Name, list[n])) {
                FDistinctFieldNos[n] = i;
                break;
            }
}

// Reads the column from the current row by following its link to an expression, a child or a table
// component. The value is cleared first, so each early return below leaves it empty, which is how
// a missing row or the null side of a join reads.
void TOAKAO::GetFieldValue(TOAKVariant& value, int32_t fieldNo, bool allowHidden, bool copy) {
    CheckFieldNo(fieldNo, 10307);
    value.Clear(0);
    const TOAKFieldLink& link = FFields[static_cast<size_t>(fieldNo)];
    if (link.SourceTable == nullptr && link.SourceOperator == nullptr)
        throw EOAKException(10309, "Invalid field link: table name = %s, FieldNo = %d", {FTableName, fieldNo});
    if (link.Hidden && !allowHidden)
        throw EOAKException(10310, kHiddenField, {FTableName, link.Name, link.DisplayName, fieldNo});
    if (link.IsExpression) {
        if (link.Expression) {
            const TOAKVariant* result = link.Expression->GetValue(true);
            if (result != nullptr) value.Assign(*result, true);
        }
        return;
    }
    if (link.SourceTable == nullptr) {
        // The null side of an outer-join row.
        if ((FLeftIsNull && link.SourceOperator == FLeft.get()) ||
            (FRightIsNull && link.SourceOperator == FRight.get()))
            return;
        link.SourceOperator->GetFieldValue(value, link.SourceFieldNo, allowHidden, copy);
        return;
    }
    TOAKTable& table = *link.SourceTable;
    // Both ends at once means the table has no rows, so there is no current record to read.
    if (table.GetBof() && table.GetEof()) return;
    if (link.IsRowPosition) {
        TBookmark bookmark = table.GetBookmark();
        if (bookmark == nullptr) return;
        value.SetAsInt64(RowPositionOfBookmark(bookmark));
        // The bookmark was allocated for this read alone, and only the number taken from it is
        // kept.
        table.FreeBookmark(bookmark);
        return;
    }
    table.GetFieldValue(link.SourceFieldNo, value, true, copy);
}

int64_t RowPositionOfBookmark(const void* bookmark) {
    // Starts at zero because only six of the eight bytes are copied. With the low byte first in
    // memory the result is below 2^48, so it is never negative as a signed number.
    uint64_t position = 0;
    std::memcpy(&position, bookmark, kRowPositionBytes);
    return static_cast<int64_t>(position);
}

// Writes only the six locating bytes; the rest of the buffer, including the flag, keeps what the
// caller put there, so the caller has to initialise it.
void RowPositionToBookmark(int64_t position, void* bookmark) {
    const auto bits = static_cast<uint64_t>(position);
    std::memcpy(bookmark, &bits, kRowPositionBytes);
}
