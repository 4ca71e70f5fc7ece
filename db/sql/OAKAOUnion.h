// TOAKAOUnion: UNION, INTERSECT and EXCEPT of two query results. Both inputs are opened (materialised) when the
// operator is made; their columns are paired by position, by name (CORRESPONDING) or by a column list
// (CORRESPONDING BY). INTERSECT and EXCEPT walk both inputs sorted on the paired columns in step; UNION gives
// every left row, then every right row. Without ALL the result keeps one row per distinct combination.
//
// A pair holding a BLOB column other than a MEMO cannot be compared or sorted: only UNION ALL takes it (10340
// otherwise). An input paired on a MEMO column is sorted by a result of its own, by the texts.
#pragma once

#include <memory>
#include <vector>

#include "db/sql/OAKAO.h"

class TOAKAOUnion : public TOAKAO {
public:
    enum TUnionType : uint8_t { utUnion = 0, utIntersect = 1, utExcept = 2 };

    // columns: the CORRESPONDING BY list, or null.
    TOAKAOUnion(std::unique_ptr<TOAKAO> left, std::unique_ptr<TOAKAO> right, uint8_t unionType, bool corresponding,
                bool distinct, const std::vector<AnsiString>* columns);

    void InternalFirst() override;
    // Its inputs are opened when it is made: a condition over its rows is tested on them, not handed down.
    std::vector<TOAKFieldSource*> GetConditionInputs() override { return {}; }
    void InternalNext() override;
    bool InternalEof() override;
    int64_t InternalRecordCount() override;
    // A parent's field list replaces the union's own (every column, which a query expression's ORDER BY counts).
    void SetFieldList(TOAKSelectListItem* items, int32_t highIndex, bool distinct) override;

private:
    // 0 equal, 1 left less, 2 left greater over the paired columns (10335 when a pair cannot be compared).
    uint8_t CompareRows();
    void LinkTo(bool left);
    // INTERSECT and EXCEPT: from the current inputs to the next row to deliver.
    void Seek();

    uint8_t FUnionType;
    bool FDistinctInputs = false;
    std::vector<int32_t> FLeftKeys;
    std::vector<int32_t> FRightKeys;
    bool FAtEnd = false;
    bool FStarting = false;
    bool FFromLeft = true;
    TOAKVariant FLeftValue;
    TOAKVariant FRightValue;
};
