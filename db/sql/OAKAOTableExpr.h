// TOAKAOTableExpr: a one-child operator that adds what its child cannot give by itself: expression columns, a
// filter evaluated above the child, DISTINCT, a second field list over an operator whose field list is set, and a
// sort the child's table has no index for. It streams the child and materialises the result.
#pragma once

#include <vector>

#include "db/sql/OAKAO.h"

class TOAKAOTableExpr : public TOAKAO {
public:
    explicit TOAKAOTableExpr(std::unique_ptr<TOAKAO> child);

    void InternalFirst() override { FLeft->First(); }
    void InternalNext() override { FLeft->Next(); }
    bool InternalEof() override { return FLeft->Eof(); }
    int64_t InternalRecordCount() override { return FLeft->GetRecordCount(); }
    void Open(bool isRoot, bool caseInsensitive = false, bool partialCompare = false) override;
    void SetRowWindow(int64_t first, int64_t count) override;

    // Appends a link to the child's field.
    void AddChildField(int32_t childFieldNo, bool hidden);
    // Appends a shown link to the child's field under a name no field before it goes by; answers its number.
    int32_t ShowChildField(int32_t childFieldNo);
    // Takes the selected child fields that go by one of the names out of the field list: an expression column of
    // that name stands for them to the operators above.
    void HideChildFieldsNamed(const std::vector<AnsiString>& names);
};
