#include "db/sql/OAKAOGroupBy.h"

#include <algorithm>
#include <cstring>

#include "db/components/OAKTable.h"
#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKException.h"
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
        // The grouping columns are part of every group row, and the input keeps them to sort its rows on.
        for (size_t at = 0; at < FFields.size(); ++at)
            if (FFields[at].SourceFieldNo == found[0]) {
                FFields[at].Hidden = false;
                KeepField(static_cast<int32_t>(at));
            }
    }
    // Rows of one group are adjacent.
    input.SetOrderBy(FGroupFieldNames, "", "");
}

TOAKAOGroupBy::~TOAKAOGroupBy() { FGroupReader.reset(); }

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

void TOAKAOGroupBy::OpenGroupReader() {
    if (FNoGroupFields || FGroupReader || !FLeft) return;
    TOAKTable& childTable = *FLeft->GetResultTable();
    auto reader = std::make_unique<TOAKTable>(nullptr);
    if (childTable.GetTemporary()) reader->SetTemporary(true);
    reader->SetDatabaseName(childTable.GetDatabaseName());
    reader->SetSessionName(childTable.GetSessionName());
    reader->SetTableName(childTable.GetTableName());
    reader->SetInMemory(childTable.GetInMemory());
    try {
        reader->Open();
    } catch (const std::exception&) {
        throw EOAKException(10304, "Cannot open table %s, InMemory = %d",
                            {childTable.GetTableName(), childTable.GetInMemory() ? 1 : 0});
    }
    if (childTable.IsIndexed())
        reader->CopyIndexFrom(childTable);
    else
        reader->SetIndexName(childTable.GetIndexName());
    FGroupReader = std::move(reader);
}

TOAKExpression* TOAKAOGroupBy::ChildTableFilter() const {
    return FLeft && FLeft->GetIsBaseTable() ? FLeft->GetFilter() : nullptr;
}

void TOAKAOGroupBy::StepChild() {
    if (TOAKExpression* filter = ChildTableFilter()) FLeft->GetResultTable()->SetFilterExpression(filter, false, false);
    FLeft->Next();
}

void TOAKAOGroupBy::StepReader() {
    if (TOAKExpression* filter = ChildTableFilter()) FGroupReader->SetFilterExpression(filter, false, false);
    FGroupReader->Next();
}

void TOAKAOGroupBy::ResetAggregates() {
    if (FFilter) FFilter->ResetAggregates();
    for (TOAKFieldLink& link : FFields)
        if (link.IsAggregated && link.Expression) link.Expression->ResetAggregates();
}

void TOAKAOGroupBy::AccumulateAggregates() {
    if (FFilter) FFilter->AccumulateAggregates();
    for (TOAKFieldLink& link : FFields)
        if (link.IsAggregated && link.Expression) link.Expression->AccumulateAggregates();
}

namespace {

// Two values of a text or integer type whose bytes agree compare equal; the comparison then needs no collation.
bool SameBytes(const TOAKVariant& a, const TOAKVariant& b) {
    const uint8_t type = a.GetBaseType();
    const bool exact = (type >= bftChar && type <= bftWideString) || (type >= bftShortInt && type <= bftCardinal);
    return exact && type == b.GetBaseType() && !a.IsNull() && !b.IsNull() && a.GetSize() == b.GetSize() &&
           std::memcmp(a.GetDataPointer(), b.GetDataPointer(), static_cast<size_t>(a.GetSize())) == 0;
}

}  // namespace

uint8_t TOAKAOGroupBy::CompareGroup() {
    for (const int32_t fieldNo : FGroupFieldNos) {
        FLeft->GetFieldValue(FChildValue, fieldNo, true);
        FGroupReader->GetFieldValue(FLeft->GetField(fieldNo).SourceFieldNo, FReaderValue, true);
        if (SameBytes(FChildValue, FReaderValue)) continue;
        // Exact and case-sensitive; two NULLs are equal, a NULL is below every value.
        const uint8_t code = FChildValue.Compare(FReaderValue, false, false, false);
        if (code != cmpEqual) return code;
    }
    return cmpEqual;
}

void TOAKAOGroupBy::InternalFirst() {
    FAtEnd = false;
    FLeft->First();
    if (!FNoGroupFields) {
        if (TOAKExpression* filter = ChildTableFilter()) FGroupReader->SetFilterExpression(filter, false, false);
        FGroupReader->First();
        FAtEnd = FGroupReader->GetEof();
    }
    FStarting = true;
    InternalNext();
}

void TOAKAOGroupBy::RunGroupLoop() {
    for (;;) {
        FGroupCompare = CompareGroup();
        AccumulateAggregates();
        if (FGroupCompare != cmpEqual) return;
        StepChild();
        StepReader();
        if (FLeft->Eof()) return;
    }
}

void TOAKAOGroupBy::InternalNext() {
    if (FNoGroupFields) {
        if (!FStarting) {
            FAtEnd = true;
            return;
        }
        FStarting = false;
        ResetAggregates();
        while (!FLeft->Eof()) {
            AccumulateAggregates();
            FLeft->Next();
        }
        FLeft->First();
        return;
    }
    if (FStarting) {
        FStarting = false;
        ResetAggregates();
        if (FAtEnd || (FLeft->Eof() && !FHasExpressionColumns)) {
            FAtEnd = true;
            return;
        }
        StepReader();
        if (FGroupReader->GetEof()) {
            AccumulateAggregates();
            return;
        }
        RunGroupLoop();
        return;
    }
    StepChild();
    StepReader();
    ResetAggregates();
    if (FLeft->Eof()) {
        FAtEnd = true;
        return;
    }
    RunGroupLoop();
}
