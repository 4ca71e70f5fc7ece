#include "db/sql/OAKAOSQLTopRowCount.h"

TOAKAOSQLTopRowCount::TOAKAOSQLTopRowCount(std::unique_ptr<TOAKAO> child) : TOAKAO(std::move(child), nullptr, "", "") {
    FMaterialized = false;
    TOAKAO& input = *FLeft;
    // The child's selected fields in the order they are selected, which is the select list's, not the table's.
    const TOAKIntegerArray& selected = input.GetSelectedFields();
    for (int32_t at = 0; at < selected.GetCount(); ++at) {
        const int32_t i = selected[at];
        TOAKFieldLink link = LinkToChildField(&input, i, input.GetField(i).Hidden);
        // The shown name, made unique: two tables' columns of one name (a.k, b.k) stay two columns.
        if (!input.GetField(i).DisplayName.empty())
            link.Name = FreeFieldName(input.GetField(i).DisplayName, FFields.size());
        FFields.push_back(std::move(link));
    }
}

void TOAKAOSQLTopRowCount::SetRowWindow(int64_t first, int64_t count) {
    TOAKAO::SetRowWindow(first, count);
    if (FRowLimit >= 0 && FLeft) FLeft->SetRowWindow(1, FFirstRow - 1 + FRowLimit);
}
