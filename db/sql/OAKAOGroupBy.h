// TOAKAOGroupBy: GROUP BY and aggregates. The first read of the operator reads its child once, in whatever order
// the child delivers its rows, into a group table: each row's grouping values find their group (added when new)
// and the row is accumulated into that group's aggregate states, one state per aggregate node and group. The
// groups are then delivered in the order of their grouping values, each with the child standing on the group's
// first row (so that the grouping columns read through the child show the group's values) and with every
// aggregate node working on the group's states. Without grouping fields the whole input is one group (one row even
// when empty).
//
// Rows belong to one group when their grouping values compare equal exactly (case-sensitive; two NULLs are equal,
// a NULL is below every value). Values whose bytes agree are equal: a table keyed by the values' bytes finds most
// rows' group without a comparison; one ordered by the comparison finds the rest and gives the delivery order.
//
// Only COUNT(*) over a table with an index on the grouping column counts each group from the index positions of its
// first row and of the next group's, without reading the rows between.
//
// HAVING is the operator's filter, evaluated on each group row once its aggregates are complete.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/sql/OAKAO.h"

class TOAKExprNodeAggregated;
struct TOAKAggregateState;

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
    struct TGroup {
        std::vector<std::unique_ptr<TOAKVariant>> Values;         // the grouping values
        AnsiString Bookmark;                                      // the child's first row of the group
        std::vector<std::unique_ptr<TOAKAggregateState>> States;  // parallel to FAggregates
    };
    // Orders groups by their grouping values as the engine compares them.
    struct TGroupLess {
        bool operator()(const TGroup* a, const TGroup* b) const;
    };

    // Whether the expression reads only grouping fields.
    bool UsesOnlyGroupFields(TOAKExpression& expression);
    void FreeGroupTable() override;
    void CollectAggregates();
    // Reads the child to its end into the group table.
    void BuildGroups();
    // COUNT(*) alone, over a whole base table grouped on one text or integer column that leads an ascending,
    // case-sensitive index: each group's count is the distance between the index positions of its first row and
    // of the next group's first row, one index search per group instead of a read per row. False, leaving no
    // group and the table's order as it was, where it does not apply or where the groups turn out to be small.
    bool CountFromIndex();
    void ClearGroups();
    // The group of the child's current row, added when new.
    TGroup& FindGroup();
    // The child onto the group's first row, the aggregates onto its states.
    void ShowGroup(const TGroup& group);
    // The aggregates back on their own states.
    void ForgetStates();

    bool FNoGroupFields = true;
    std::vector<int32_t> FGroupFieldNos;
    AnsiString FGroupFieldNames;
    bool FAtEnd = false;
    // The aggregate nodes of the columns and of HAVING.
    std::vector<TOAKExprNodeAggregated*> FAggregates;
    // The groups in the order first met; by the bytes of their values; in the order of their values.
    std::vector<std::unique_ptr<TGroup>> FGroups;
    std::unordered_map<std::string, TGroup*> FGroupsByBytes;
    std::set<TGroup*, TGroupLess> FGroupsInOrder;
    std::set<TGroup*, TGroupLess>::iterator FShown;
    // The current row's grouping values and their bytes.
    TGroup FRow;
    std::string FRowBytes;
};
