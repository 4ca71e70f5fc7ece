#include "db/sql/OAKAOGroupBy.h"

#include <algorithm>
#include <cstring>

#include "db/components/OAKTable.h"
#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

TOAKAOGroupBy::TOAKAOGroupBy(std::unique_ptr<TOAKAO> child, const TOAKFields* groupList)
    : TOAKAO(std::move(child), nullptr, "", "") {
    FIsGroupBy = true;
    FMaterialized = false;
    FNoGroupFields = groupList == nullptr || groupList->GetCount() == 0;
    TOAKAO& input = *FLeft;
    for (int32_t i = 0; i < input.GetFieldCount(); ++i) {
        if (input.GetFieldListSet() && !input.GetSelectedFields().Contains(i)) continue;
        FFields.push_back(LinkToChildField(&input, i, true));
    }
    if (FNoGroupFields) return;
    for (int32_t i = 0; i < groupList->GetCount(); ++i) {
        const TOAKSelectListItem& item = groupList->GetItem(i);
        TOAKIntegerArray found(0, 100, 100);
        const int32_t count = input.FindFields(item.FieldName, item.TableQualifier, false, true, &found, false);
        if (count != 1 || item.IsExpression || input.GetField(found[0]).IsAggregated)
            throw EOAKException(
                20245, "Invalid field for GROUP BY. Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
                {item.TableQualifier, item.FieldName, i, count});
        FGroupFieldNos.push_back(found[0]);
        const AnsiString name = input.GetField(found[0]).Name;
        FGroupFieldNames += (FGroupFieldNames.empty() ? "" : ";") + name;
        // The grouping columns are part of every group row, read through the input.
        for (size_t at = 0; at < FFields.size(); ++at)
            if (FFields[at].SourceFieldNo == found[0]) {
                FFields[at].Hidden = false;
                KeepField(static_cast<int32_t>(at));
            }
    }
}

TOAKAOGroupBy::~TOAKAOGroupBy() = default;

void TOAKAOGroupBy::SetFieldList(TOAKSelectListItem* items, int32_t highIndex, bool distinct) {
    TOAKAO::SetFieldList(items, highIndex, distinct);
    for (const TOAKFieldLink& link : FFields)
        if (link.IsExpression && !link.IsAggregated && link.Expression && !UsesOnlyGroupFields(*link.Expression))
            throw EOAKException(20269,
                                "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly "
                                "expression is not aggregate, but it uses fields not included into group fields",
                                {link.Name, link.DisplayName});
    for (int32_t i = 0; i <= highIndex; ++i) {
        const TOAKSelectListItem& item = items[i];
        if (item.IsExpression || item.AllFields || item.FieldName.empty()) continue;
        TOAKIntegerArray found(0, 100, 100);
        if (FLeft->FindFields(item.FieldName, item.TableQualifier, false, true, &found, false) == 0)
            throw EOAKException(10341, "Cannot find field %s in table %s", {item.FieldName, item.TableQualifier});
        const int32_t childFieldNo = found[0];
        if (std::find(FGroupFieldNos.begin(), FGroupFieldNos.end(), childFieldNo) == FGroupFieldNos.end())
            throw EOAKException(
                10342,
                "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d, Found "
                "field name = '%s'",
                {item.TableQualifier, item.FieldName, childFieldNo, FLeft->GetField(childFieldNo).Name});
    }
}

bool TOAKAOGroupBy::UsesOnlyGroupFields(TOAKExpression& expression) {
    // A field read through this operator is told by the input column it stands for: over a join two columns may
    // share a name, and the input has renamed one of them.
    bool only = true;
    expression.ReplaceFields([this, &only](TOAKExprNodeField& field) -> std::unique_ptr<TOAKExprNode> {
        if (field.GetOperatorSource() != this || field.GetFieldNo() < 0) {
            only = only && field.UsesOnlyFields(FGroupFieldNames);
            return nullptr;
        }
        const TOAKFieldLink& link = FFields.at(static_cast<size_t>(field.GetFieldNo()));
        only = only && !link.IsExpression &&
               std::find(FGroupFieldNos.begin(), FGroupFieldNos.end(), link.SourceFieldNo) != FGroupFieldNos.end();
        return nullptr;
    });
    return only;
}

namespace {

// Appends the value's bytes, so that two values of one column with the same bytes are equal: NULL, or the type,
// the length and the bytes (of a text up to its terminator, past which a record may hold anything).
void AppendValueBytes(std::string& bytes, const TOAKVariant& value) {
    if (value.IsNull()) {
        bytes += '\0';
        return;
    }
    const uint8_t type = value.GetBaseType();
    const auto* data = reinterpret_cast<const char*>(value.GetDataPointer());
    size_t size = static_cast<size_t>(std::max(value.GetSize(), 0));
    if (type == bftChar || type == bftString) {
        size = strnlen(data, size);
    } else if (type == bftWideChar || type == bftWideString) {
        size_t units = 0;
        while (2 * units + 1 < size && (data[2 * units] != 0 || data[2 * units + 1] != 0)) ++units;
        size = 2 * units;
    }
    const uint32_t length = static_cast<uint32_t>(size);
    bytes += '\1';
    bytes += static_cast<char>(type);
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(data, size);
}

}  // namespace

bool TOAKAOGroupBy::TGroupLess::operator()(const TGroup* a, const TGroup* b) const {
    for (size_t i = 0; i < a->Values.size(); ++i) {
        // Exact and case-sensitive; two NULLs are equal, a NULL is below every value.
        const uint8_t code = a->Values[i]->Compare(*b->Values[i], false, false, false);
        if (code != cmpEqual) return code == cmpLess;
    }
    return false;
}

void TOAKAOGroupBy::CollectAggregates() {
    FAggregates.clear();
    if (FFilter) FFilter->CollectAggregates(FAggregates);
    for (TOAKFieldLink& link : FFields)
        if (link.IsAggregated && link.Expression) link.Expression->CollectAggregates(FAggregates);
}

void TOAKAOGroupBy::ForgetStates() {
    for (TOAKExprNodeAggregated* aggregate : FAggregates) aggregate->UseState(nullptr);
}

void TOAKAOGroupBy::FreeGroupTable() {
    // The columns' expressions are gone by now; HAVING's aggregates are left on their own states.
    FAggregates.clear();
    if (FFilter) FFilter->CollectAggregates(FAggregates);
    ClearGroups();
    FAggregates.clear();
}

TOAKAOGroupBy::TGroup& TOAKAOGroupBy::FindGroup() {
    FRowBytes.clear();
    for (size_t i = 0; i < FGroupFieldNos.size(); ++i) {
        // The row's values are read in place: a new group copies them.
        FLeft->GetFieldValue(*FRow.Values[i], FGroupFieldNos[i], true, false);
        AppendValueBytes(FRowBytes, *FRow.Values[i]);
    }
    const auto known = FGroupsByBytes.find(FRowBytes);
    if (known != FGroupsByBytes.end()) return *known->second;
    // Values of other bytes may still compare equal to a group's.
    const auto equal = FGroupsInOrder.find(&FRow);
    if (equal != FGroupsInOrder.end()) {
        FGroupsByBytes.emplace(FRowBytes, *equal);
        return **equal;
    }
    auto group = std::make_unique<TGroup>();
    for (const std::unique_ptr<TOAKVariant>& value : FRow.Values) {
        group->Values.push_back(std::make_unique<TOAKVariant>());
        group->Values.back()->Assign(*value, true);
    }
    group->Bookmark = FLeft->GetResultTable()->GetBookmarkStr();
    for (size_t i = 0; i < FAggregates.size(); ++i) group->States.push_back(std::make_unique<TOAKAggregateState>());
    TGroup* added = group.get();
    FGroups.push_back(std::move(group));
    FGroupsInOrder.insert(added);
    FGroupsByBytes.emplace(FRowBytes, added);
    // A new state starts as the aggregate's reset leaves it.
    for (size_t i = 0; i < FAggregates.size(); ++i) {
        FAggregates[i]->UseState(added->States[i].get());
        FAggregates[i]->ResetAggregates();
    }
    return *added;
}

void TOAKAOGroupBy::ClearGroups() {
    ForgetStates();
    FGroupsInOrder.clear();
    FGroupsByBytes.clear();
    FGroups.clear();
}

void TOAKAOGroupBy::BuildGroups() {
    ClearGroups();
    CollectAggregates();
    FRow.Values.clear();
    for (size_t i = 0; i < FGroupFieldNos.size(); ++i) FRow.Values.push_back(std::make_unique<TOAKVariant>());
    if (CountFromIndex()) return;
    for (FLeft->First(); !FLeft->Eof(); FLeft->Next()) {
        TGroup& group = FindGroup();
        for (size_t i = 0; i < FAggregates.size(); ++i) {
            FAggregates[i]->UseState(group.States[i].get());
            FAggregates[i]->AccumulateAggregates();
        }
    }
}

bool TOAKAOGroupBy::CountFromIndex() {
    // A search for the next group costs about as much as reading a hundred rows: below this many rows a group on
    // average, judged once this many groups are counted, the rows are read instead; a table of fewer rows than
    // that many groups of that size is read at once.
    constexpr int64_t kFewRows = 128;
    constexpr size_t kGroupsBeforeJudging = 16;
    if (FGroupFieldNos.size() != 1 || !FLeft->GetIsBaseTable() || FLeft->GetFilter() != nullptr) return false;
    for (const TOAKExprNodeAggregated* aggregate : FAggregates)
        if (aggregate->GetOperator() != eoCountAll) return false;
    const TOAKFieldLink& link = FLeft->GetField(FGroupFieldNos[0]);
    TOAKTable* table = FLeft->GetResultTable();
    const uint8_t type = AdvancedTypeToBaseType(link.DataType);
    const bool keyType = type == bftChar || type == bftString || (type >= bftShortInt && type <= bftCardinal);
    if (link.SourceTable != table || link.IsExpression || link.IsRowPosition || !keyType || table->GetFiltered())
        return false;
    TStringList fields, ascending, caseSensitive;
    fields.Add(link.Name);
    ascending.Add("ASC");
    caseSensitive.Add("CASE");
    if (!table->GetIndexName().empty() || table->GetRecordCount() < kFewRows * int64_t{kGroupsBeforeJudging} ||
        !table->FindIndexForFields(fields, ascending, caseSensitive))
        return false;
    // The index by name: sorting by the fields would also make the cursor keyed, and so restricted.
    AnsiString indexName;
    bool created = false;
    table->GetCursor()->GetIndexNameForFields(fields, ascending, caseSensitive, indexName, created);
    table->SetIndexName(indexName);
    int64_t rows = 0;
    bool counted = true;
    for (table->First(); !table->GetEof();) {
        const int64_t first = table->GetRecNo();
        TGroup& group = FindGroup();
        // NULLs lead the index; a search above NULL is left to the rows' reading.
        if (FRow.Values[0]->IsNull() || first < 1) {
            counted = false;
            break;
        }
        const bool more = table->FindFirstAbove(FRow.Values[0]->GetAsVariant());
        const int64_t next = more ? table->GetRecNo() : table->GetRecordCount() + 1;
        if (next <= first) {
            counted = false;
            break;
        }
        for (const std::unique_ptr<TOAKAggregateState>& state : group.States) state->Count += next - first;
        rows += next - first;
        if (FGroups.size() >= kGroupsBeforeJudging && rows < kFewRows * static_cast<int64_t>(FGroups.size())) {
            counted = false;
            break;
        }
        if (!more) break;
    }
    if (counted) return true;
    ClearGroups();
    table->SetIndexName("");
    return false;
}

void TOAKAOGroupBy::ShowGroup(const TGroup& group) {
    FLeft->GetResultTable()->SetBookmarkStr(group.Bookmark);
    for (size_t i = 0; i < FAggregates.size(); ++i) FAggregates[i]->UseState(group.States[i].get());
}

void TOAKAOGroupBy::InternalFirst() {
    if (FNoGroupFields) {
        // One group of every row, left standing on the first row (if any).
        CollectAggregates();
        ForgetStates();
        for (TOAKExprNodeAggregated* aggregate : FAggregates) aggregate->ResetAggregates();
        for (FLeft->First(); !FLeft->Eof(); FLeft->Next())
            for (TOAKExprNodeAggregated* aggregate : FAggregates) aggregate->AccumulateAggregates();
        FLeft->First();
        FAtEnd = false;
        return;
    }
    BuildGroups();
    FShown = FGroupsInOrder.begin();
    FAtEnd = FShown == FGroupsInOrder.end();
    if (!FAtEnd) ShowGroup(**FShown);
}

void TOAKAOGroupBy::InternalNext() {
    if (FAtEnd) return;
    if (FNoGroupFields) {
        FAtEnd = true;
        return;
    }
    ++FShown;
    FAtEnd = FShown == FGroupsInOrder.end();
    if (!FAtEnd) ShowGroup(**FShown);
}
