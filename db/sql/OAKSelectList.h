// The items of a SELECT list as the operators take them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/sql/OAKExpression.h"
#include "platform/os/SysTypes.h"

struct TOAKSelectListItem {
    AnsiString TableQualifier;  // table name or alias written before the field, or empty
    bool AllFields = false;     // "*" or qualifier.*
    AnsiString FieldName;
    bool IsExpression = false;
    // The parsed expression; the operator that takes the item takes it over.
    std::unique_ptr<TOAKExpression> Expression;
    AnsiString Alias;
};

class TOAKFields {
public:
    int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
    TOAKSelectListItem& GetItem(int32_t index) { return FItems.at(static_cast<size_t>(index)); }
    const TOAKSelectListItem& GetItem(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
    void Add(TOAKSelectListItem item) { FItems.push_back(std::move(item)); }
    TOAKSelectListItem* Data() { return FItems.data(); }

private:
    std::vector<TOAKSelectListItem> FItems;
};
