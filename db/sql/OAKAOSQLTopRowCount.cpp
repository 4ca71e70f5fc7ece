#include "db/sql/OAKAOSQLTopRowCount.h"

TOAKAOSQLTopRowCount::TOAKAOSQLTopRowCount(std::unique_ptr<TOAKAO> child) : TOAKAO(std::move(child), nullptr, "", "") {
    FMaterialized = false;
    TOAKAO& input = *FLeft;
    for (int32_t i = 0; i < input.GetFieldCount(); ++i) {
        if (!input.GetSelectedFields().Contains(i)) continue;
        TOAKFieldLink link = LinkToChildField(&input, i, input.GetField(i).Hidden);
        if (!input.GetField(i).DisplayName.empty()) link.Name = input.GetField(i).DisplayName;
        FFields.push_back(std::move(link));
    }
}

void TOAKAOSQLTopRowCount::SetRowWindow(int64_t first, int64_t count) {
    TOAKAO::SetRowWindow(first, count);
    if (FRowLimit >= 0 && FLeft) FLeft->SetRowWindow(1, FFirstRow - 1 + FRowLimit);
}
