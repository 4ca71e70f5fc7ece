// TOAKAOGroupBy: GROUP BY and aggregates. Its child delivers rows ordered on the grouping fields; the child's own
// iteration walks the rows of the current group while a second table component over the child's result table runs
// one row ahead and shows where the grouping values change. Each group yields one row, delivered while the child
// stands on the group's last row. Without grouping fields the whole input is one group (one row even when empty).
// HAVING is the operator's filter, evaluated on each group row once its aggregates are complete.
#pragma once

#include <memory>
#include <vector>

#include "db/sql/OAKAO.h"

class TOAKAOGroupBy : public TOAKAO {
public:
    // groupList: the GROUP BY items (null or empty: no grouping fields). 20245 for an item that is not exactly one
    // field of the child, or an aggregate.
    TOAKAOGroupBy(std::unique_ptr<TOAKAO> child, const TOAKFields* groupList);
    ~TOAKAOGroupBy() override;

    void InternalFirst() override;
    void InternalNext() override;
    bool InternalEof() override { return FAtEnd; }
    // 20269 for a plain expression over fields that are not grouped; 10341 for a plain item the child does not
    // have; 10342 for a field that is not grouped.
    void SetFieldList(TOAKSelectListItem* items, int32_t highIndex, bool distinct) override;

    const std::vector<int32_t>& GetGroupFieldNos() const { return FGroupFieldNos; }

private:
    // Whether the expression reads only grouping fields.
    bool UsesOnlyGroupFields(TOAKExpression& expression);
    void OpenGroupReader() override;
    void FreeGroupReader() override { FGroupReader.reset(); }
    // 0 same group, 1 the child's row is less, 2 greater.
    uint8_t CompareGroup();
    void ResetAggregates();
    void AccumulateAggregates();
    // A filtered base-table child shares its filter with the second cursor: it is bound again to the cursor
    // that is about to step.
    TOAKExpression* ChildTableFilter() const;
    void StepChild();
    void StepReader();
    void RunGroupLoop();

    std::unique_ptr<TOAKTable> FGroupReader;
    bool FStarting = false;
    bool FNoGroupFields = true;
    std::vector<int32_t> FGroupFieldNos;
    AnsiString FGroupFieldNames;
    uint8_t FGroupCompare = 0;
    bool FAtEnd = false;
    TOAKVariant FChildValue;
    TOAKVariant FReaderValue;
};
