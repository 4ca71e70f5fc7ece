#include "db/sql/OAKAOTableExpr.h"

#include "db/sql/OAKAOTable.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

TOAKAOTableExpr::TOAKAOTableExpr(std::unique_ptr<TOAKAO> child) : TOAKAO(std::move(child), nullptr, "", "") {
    FMaterialized = false;
    TOAKAO& input = *FLeft;
    if (!input.GetFieldListSet()) {
        for (int32_t i = 0; i < input.GetFieldCount(); ++i) AddChildField(i, true);
        return;
    }
    // Over a finished field list only the selected fields, under their display names.
    const TOAKIntegerArray& selected = input.GetSelectedFields();
    for (int32_t n = 0; n < selected.GetCount(); ++n)
        if (!input.GetField(selected[n]).Hidden) AddChildField(selected[n], true);
}

void TOAKAOTableExpr::AddChildField(int32_t childFieldNo, bool hidden) {
    FFields.push_back(LinkToChildField(FLeft.get(), childFieldNo, hidden));
}

int32_t TOAKAOTableExpr::ShowChildField(int32_t childFieldNo) {
    AddChildField(childFieldNo, false);
    FFields.back().Name = FreeFieldName(FFields.back().Name, FFields.size() - 1);
    return GetFieldCount() - 1;
}

void TOAKAOTableExpr::HideChildFieldsNamed(const std::vector<AnsiString>& names) {
    for (int32_t n = FSelectedFields.GetCount() - 1; n >= 0; --n) {
        TOAKFieldLink& link = FFields.at(static_cast<size_t>(FSelectedFields[n]));
        if (link.IsExpression) continue;
        for (const AnsiString& name : names)
            if (SameText(link.Name, name) || SameText(link.DisplayName, name)) {
                link.Hidden = true;
                FSelectedFields.Delete(n);
                break;
            }
    }
}

void TOAKAOTableExpr::SetRowWindow(int64_t first, int64_t count) {
    TOAKAO::SetRowWindow(first, count);
    // The window is applied here, once; the child only learns how many rows are needed.
    if (FRowLimit >= 0 && FLeft) FLeft->SetRowWindow(1, FFirstRow - 1 + FRowLimit);
}

void TOAKAOTableExpr::Open(bool isRoot, bool caseInsensitive, bool partialCompare) {
    auto* table = dynamic_cast<TOAKAOTable*>(FLeft.get());
    std::unique_ptr<TStringList> fields, directions, cases;
    // A table with a field list of its own is a derived table read in place: its sort is its own select's, which it
    // applies itself over the columns it shows, and the order of this operator is the enclosing select's.
    if (table != nullptr && !table->GetFieldListSet() && table->TakeSortOrder(fields, directions, cases)) {
        FSortFields = std::move(fields);
        FSortDirections = std::move(directions);
        FSortCaseOptions = std::move(cases);
        for (int i = 0; i < FSortFields->GetCount(); ++i) {
            int32_t fieldNo = -1;
            int32_t childFieldNo = -1;
            if (!FindFieldByName(FSortFields->Get(i), fieldNo) &&
                table->FindFieldByName(FSortFields->Get(i), childFieldNo)) {
                const AnsiString& displayName = table->GetField(childFieldNo).DisplayName;
                if (!displayName.empty()) FSortFields->Put(i, displayName);
            }
            // A sort column that is not selected is carried into the result so that it can be indexed.
            if (FindFieldByName(FSortFields->Get(i), fieldNo)) {
                FFields[static_cast<size_t>(fieldNo)].Hidden = false;
            } else if (table->FindFieldByName(FSortFields->Get(i), childFieldNo)) {
                AddChildField(childFieldNo, false);
            }
        }
    }
    TOAKAO::Open(isRoot, caseInsensitive, partialCompare);
}
