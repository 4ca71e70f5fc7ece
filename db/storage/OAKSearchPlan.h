// The search conditions a cursor's own restrictions make (its filter, the filter set on it from outside and its
// range on its index), merged once and kept by the cursor, so that the steps of a walk through a filtered table do
// not plan the same search again for every record. The plan records what it was made from; a step takes it only
// while all of that still holds, and makes it anew otherwise. The cursor drops it whenever its filter, range, index
// or table changes. A filter from outside that reads values other than the cursor's record (a join's other row)
// changes without the cursor: its plan is marked not Reusable, and every step plans for itself.
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/OAKStoredRecordTest.h"
#include "db/storage/OAKTypes.h"

class TOAKBaseSession;
class TOAKExpression;
class TOAKTableData;

struct TOAKSearchPlan {
    // What the conditions were made from.
    const TOAKTableData* TableData = nullptr;
    uint64_t FieldsStamp = 0;
    uint64_t IndexesStamp = 0;
    TOAKBaseSession* Session = nullptr;
    TOAKExpression* Filter = nullptr;
    TOAKExpression* ExternalFilter = nullptr;
    // The conditions below were made and hold for every step (false: the outside filter reads other values).
    bool Reusable = true;
    int32_t IndexID = -1;
    // The range bounds as they were: the key bytes (empty for an open end), exclusiveness and key column counts.
    std::vector<uint8_t> RangeStart;
    std::vector<uint8_t> RangeEnd;
    bool RangeStartExclusive = false;
    bool RangeEndExclusive = false;
    int32_t RangeStartKeyFieldCount = 0;
    int32_t RangeEndKeyFieldCount = 0;

    // The merged conditions; no record meets them when Contradictory.
    TOAKScanSearchConditionArray Conditions;
    bool Contradictory = false;
    // Whether some key condition may drive an index walk (which one depends on where the cursor stands).
    bool HasKeyConditions = false;
    // What a full scan tests: the conditions without the key conditions their expressions test again, and the
    // test that judges stored records as they would (Judged when there is one).
    TOAKScanSearchConditionArray ScanConditions;
    TOAKStoredRecordTest StoredTest;
    bool Judged = false;
};
