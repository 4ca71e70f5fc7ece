/*
 * Holds each parameter in its own allocation, so a pointer handed out by AddParam, Items or
 * FindParam survives later additions and dies with Clear or the list; name lookup is a linear scan
 * over upper-cased copies.
 */
#include "db/sql/OAKSQLParams.h"

#include "platform/os/Collation.h"
#include "platform/rtl/Exceptions.h"

TOAKSQLParam::TOAKSQLParam() : TOAKVariant(0) {}

TOAKSQLParam* TOAKSQLParams::Items(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FItems[static_cast<size_t>(index)].get();
}

TOAKSQLParam* TOAKSQLParams::AddParam() {
    FItems.push_back(std::make_unique<TOAKSQLParam>());
    return FItems.back().get();
}

TOAKSQLParam* TOAKSQLParams::FindParam(const AnsiString& name) const {
    const AnsiString wanted = AnsiUpperCase(name);
    for (const auto& param : FItems)
        if (AnsiUpperCase(param->GetName()) == wanted) return param.get();
    return nullptr;
}
