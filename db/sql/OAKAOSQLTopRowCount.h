// TOAKAOSQLTopRowCount: the TOP row window, put on top of a finished operator tree. It streams its child, which
// is already ordered and de-duplicated, and keeps only the rows of the window while it materialises.
#pragma once

#include "db/sql/OAKAO.h"

class TOAKAOSQLTopRowCount : public TOAKAO {
public:
    explicit TOAKAOSQLTopRowCount(std::unique_ptr<TOAKAO> child);

    void InternalFirst() override { FLeft->First(); }
    void InternalNext() override { FLeft->Next(); }
    bool InternalEof() override { return FLeft->Eof(); }
    int64_t InternalRecordCount() override { return FLeft->GetRecordCount(); }
    // A condition over the window's rows would widen the window if it were tested before it.
    std::vector<TOAKFieldSource*> GetConditionInputs() override { return {}; }
    // The window is applied here; the child is told only how many rows are needed.
    void SetRowWindow(int64_t first, int64_t count) override;
};
