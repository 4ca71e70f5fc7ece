// The SQL processor's parameter values: an ordered list of named, typed values that the query
// component fills before each run and the lexer resolves placeholders against.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/OAKVariant.h"
#include "platform/os/SysTypes.h"

class TOAKSQLParam : public TOAKVariant {
public:
    TOAKSQLParam();

    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }

private:
    AnsiString FName;
};

class TOAKSQLParams {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Raises EListError for an index outside 0 .. Count() - 1.
    TOAKSQLParam* Items(int32_t index) const;
    // A new parameter at the end of the list: no name, no type, null.
    TOAKSQLParam* AddParam();
    TOAKSQLParam* Add() { return AddParam(); }
    void Clear() { FItems.clear(); }
    // The first parameter whose name equals the given one ignoring case, or nullptr.
    TOAKSQLParam* FindParam(const AnsiString& name) const;

private:
    std::vector<std::unique_ptr<TOAKSQLParam>> FItems;
};
