// TOAKFieldSource: what an expression's field references and condition distribution need of a relational
// operator. The operators implement it; expression nodes know operators only through it, so the expression
// engine does not depend on the operator classes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/SysTypes.h"

class TOAKExpression;
class TOAKVariant;

class TOAKFieldSource {
public:
    virtual ~TOAKFieldSource() = default;

    // Appends the numbers of the fields that [tableName.]fieldName names to fieldNos; answers how many matched.
    virtual int32_t MatchFields(const AnsiString& tableName, const AnsiString& fieldName, bool caseInsensitive,
                                std::vector<int32_t>& fieldNos) = 0;
    // Whether the qualifier is the name this source goes by in its query (not merely the name of its table).
    virtual bool ExposesName(const AnsiString& tableName) const = 0;
    virtual uint8_t GetFieldType(int32_t fieldNo) = 0;
    virtual int32_t GetFieldSize(int32_t fieldNo) = 0;
    virtual AnsiString GetDisplayName(int32_t fieldNo) = 0;
    // Whether the source makes one row of each group (and so evaluates aggregates).
    virtual bool GetIsGroupBy() const = 0;
    // The field of the current row (hidden fields included).
    virtual void ReadFieldValue(TOAKVariant& value, int32_t fieldNo) = 0;
    // An expression reads the field: the inputs it comes from keep it in their results.
    virtual void KeepField(int32_t fieldNo) = 0;

    // The inputs a condition may move down into (none for a leaf or an outer join).
    virtual std::vector<TOAKFieldSource*> GetConditionInputs() = 0;
    // Takes a condition this source evaluates on its own rows.
    virtual void TakeCondition(std::unique_ptr<TOAKExpression> condition) = 0;
};
