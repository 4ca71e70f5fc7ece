// Index search conditions taken from filters: which comparisons an index serves, with which kind
// and key, and how the conditions leave and rejoin the expression.
#include <gtest/gtest.h>

#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/sql/tests/OAKTestCursor.h"
#include "db/storage/OAKTypes.h"
#include "platform/rtl/Variant.h"

namespace {

// One column of the index under test. The order of these entries in a list is the order of the key
// columns.
struct TIndexColumn {
    const char* name;
    bool descending;
    bool caseInsensitive;
};

class IndexConditions : public ::testing::Test {
protected:
    // Field numbers used later are positions in this list counted from 0, so Minutes is 2. Area
    // holds 4 characters, too few for the constant 'TOOLONG', which therefore makes no key.
    IndexConditions() : cursor({{"Activity", aftString, 40}, {"Area", aftString, 4}, {"Minutes", aftInteger, 0}}) {
        cursor.AddRow({"Sand tray", "PD", 20});
        cursor.AddRow({"Story sack", "CL", 15});
        cursor.AddRow({"Story stones", "CL", 20});
    }

    // Replaces the table's indexes by one with the given columns (object id 7).
    void SetIndex(const std::vector<TIndexColumn>& columns) {
        // Tests call this once per case, so the old definition has to go first; otherwise
        // ApplyExpressions would see the indexes of earlier cases too.
        cursor.IndexDefs().Clear();
        TOAKIndexDef* index = cursor.IndexDefs().Add();
        index->SetName("Idx");
        index->SetObjectID(7);
        index->SetColumnCount(static_cast<int32_t>(columns.size()));
        int32_t i = 0;
        for (const TIndexColumn& column : columns) {
            index->GetColumn(i).SetName(column.name);
            index->GetColumn(i).SetDescending(column.descending);
            index->GetColumn(i).SetCaseInsensitive(column.caseInsensitive);
            ++i;
        }
    }

    // The key conditions the array plans for the filter (after the expression condition itself).
    std::vector<TOAKScanSearchCondition*> Plan(TOAKExpression& e, TOAKScanSearchConditionArray& array) {
        // ApplyExpressions is given no expression and works from what the array already holds, so
        // this call comes first. The expression takes item 0, and the planned key conditions
        // follow from item 1.
        array.AddExpressionCondition(&e);
        array.ApplyExpressions(&cursor.IndexDefs(), nullptr);
        std::vector<TOAKScanSearchCondition*> keys;
        for (int32_t i = 1; i < array.GetCount(); ++i) keys.push_back(array.GetItem(i));
        return keys;
    }

    // A key buffer is laid out like a record, so the cursor can decode it: the buffer becomes the
    // current record for one read, then the saved pointer is put back. Without that, the cursor
    // would go on pointing into the condition's buffer.
    std::string KeyText(TOAKScanSearchCondition* condition, int32_t fieldNo) {
        uint8_t* saved = cursor.GetCurrentRecord();
        cursor.SetCurrentRecord(condition->GetValueBuffer());
        TOAKVariant value;
        cursor.GetFieldValue(value, fieldNo, true);
        const std::string text = value.IsNull() ? "NULL" : value.GetAsString();
        cursor.SetCurrentRecord(saved);
        return text;
    }

    TOAKTestCursor cursor;
};

}  // namespace

// Kinds as the cases here and below show them: 1 is equality, 2 less, 3 greater, 4 less or equal,
// 5 greater or equal, in index order rather than value order.
TEST_F(IndexConditions, KindsAndKeyColumns) {
    struct Case {
        const char* filter;
        std::vector<TIndexColumn> index;
        int conditions;  // key conditions planned
        int kind;        // of the first
        int keyColumns;  // of the first
    };
    // A descending column mirrors the comparison: Minutes > 5 is kind 3 on an ascending index and
    // 2 on a descending one. A constant on the left is turned round, so 5 < Minutes is also 3. IS
    // NULL is an equality, and IS NOT NULL is the range after the NULL keys. Equality on Area lets
    // Minutes join the key, giving 2 columns, but a range on Area ends the key at 1.
    const Case cases[] = {
        {"Activity = 'Story sack'", {{"Activity", false, false}}, 1, 1, 1},
        {"Minutes > 5", {{"Minutes", false, false}}, 1, 3, 1},
        {"Minutes > 5", {{"Minutes", true, false}}, 1, 2, 1},
        {"Minutes <= 5", {{"Minutes", true, false}}, 1, 5, 1},
        {"5 < Minutes", {{"Minutes", false, false}}, 1, 3, 1},
        {"Minutes IS NULL", {{"Minutes", false, false}}, 1, 1, 1},
        {"Minutes IS NOT NULL", {{"Minutes", false, false}}, 1, 3, 1},
        {"Minutes IS NOT NULL", {{"Minutes", true, false}}, 1, 2, 1},
        {"Area = 'CL' AND Minutes = 20", {{"Area", false, false}, {"Minutes", false, false}}, 1, 1, 2},
        {"Minutes = 20 AND Area = 'CL'", {{"Area", false, false}, {"Minutes", false, false}}, 1, 1, 2},
        {"Area > 'A' AND Minutes = 20", {{"Area", false, false}, {"Minutes", false, false}}, 1, 3, 1},
        {"Area = 'CL' AND Minutes IS NULL", {{"Area", false, false}, {"Minutes", false, false}}, 1, 1, 2},
        {"Minutes <> 1", {{"Minutes", false, false}}, 0, 0, 0},
        {"Area = 'CL' OR Minutes = 1", {{"Area", false, false}}, 0, 0, 0},
        {"NOT Area = 'CL'", {{"Area", false, false}}, 0, 0, 0},
        {"Area = 'TOOLONG'", {{"Area", false, false}}, 0, 0, 0},
        {"UPPER(Activity) = 'STORY SACK'", {{"Activity", false, true}}, 1, 1, 1},
        {"UPPER(Activity) = 'STORY SACK'", {{"Activity", false, false}}, 0, 0, 0},
        {"Activity = 'Story sack'", {{"Activity", false, true}}, 0, 0, 0},
        {"Minutes + 1 = 21", {{"Minutes", false, false}}, 0, 0, 0},
        {"Area = 'CL'", {{"Minutes", false, false}}, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetIndex(c.index);
        TOAKExpression e;
        e.ParseFilter(&cursor, c.filter, false, false);
        TOAKScanSearchConditionArray array;
        const auto keys = Plan(e, array);
        ASSERT_EQ(static_cast<int>(keys.size()), c.conditions) << c.filter;
        if (keys.empty()) continue;
        EXPECT_EQ(keys[0]->GetOperator(), c.kind) << c.filter;
        EXPECT_EQ(keys[0]->GetKeyColumnCount(), c.keyColumns) << c.filter;
        EXPECT_EQ(keys[0]->GetIndexID(), 7) << c.filter;
        EXPECT_TRUE(keys[0]->GetRemovable()) << c.filter;
        EXPECT_EQ(keys[0]->GetValueBufferSize(), cursor.GetRecordBufferSize()) << c.filter;
        // Each key column uses up one condition of the filter. With Area > 'A' AND Minutes = 20
        // just one is taken, and the other is left to the expression.
        EXPECT_EQ(static_cast<int>(keys[0]->GetTakenConditions().size()), c.keyColumns) << c.filter;
    }
}

// A constant no key equals bounds the range by its nearest key, on the side the comparison keeps; a text,
// which an INTEGER column is compared as, makes no range.
TEST_F(IndexConditions, ConstantOfAnotherTypeBoundsByItsNearestKey) {
    struct Case {
        const char* filter;
        bool descending;
        int kind;  // 0: no key condition
        const char* key;
    };
    // No integer equals 2.5, so < 2.5 and <= 2.5 both become <= 2, while > 2.5 and >= 2.5 become >
    // 2. 20.0 equals the key 20, so that comparison stays strict. 3000000000 is above the INTEGER
    // maximum, so the bound is 2147483647. An equality that no integer can meet keeps kind 1 with
    // a NULL key.
    const Case cases[] = {
        {"Minutes < 2.5", false, 4, "2"},
        {"Minutes <= 2.5", false, 4, "2"},
        {"2.5 > Minutes", false, 4, "2"},
        {"Minutes > 2.5", false, 3, "2"},
        {"Minutes >= 2.5", false, 3, "2"},
        {"Minutes < 2.5", true, 5, "2"},
        {"Minutes = 2.5", false, 1, "NULL"},
        {"Minutes < 20.0", false, 2, "20"},
        {"Minutes < 3000000000", false, 4, "2147483647"},
        {"Minutes > 3000000000", false, 3, "2147483647"},
        {"Minutes = 3000000000", false, 1, "NULL"},
        {"Minutes < 1e30", false, 4, "2147483647"},
        {"Minutes >= 2147483647", false, 5, "2147483647"},
        {"Minutes < '5'", false, 0, ""},
    };
    for (const Case& c : cases) {
        SetIndex({{"Minutes", c.descending, false}});
        TOAKExpression e;
        e.ParseFilter(&cursor, c.filter, false, false);
        TOAKScanSearchConditionArray array;
        const auto keys = Plan(e, array);
        ASSERT_EQ(keys.size(), c.kind == 0 ? 0u : 1u) << c.filter;
        if (keys.empty()) continue;
        EXPECT_EQ(keys[0]->GetOperator(), c.kind) << c.filter;
        // Field 2 is the position of Minutes in the table, although it is the first column of the
        // index.
        EXPECT_EQ(KeyText(keys[0], 2), c.key) << c.filter;
    }
}

// Unlike the other tests, this one passes true as the third argument of ParseFilter. The star of
// 'CL*' stays out of the key and shows up as the partial flag, and both values land in their own
// fields whatever their order in the filter.
TEST_F(IndexConditions, KeyValuesAndPartialFlag) {
    SetIndex({{"Area", false, false}, {"Minutes", false, false}});
    TOAKExpression e;
    e.ParseFilter(&cursor, "Minutes = 20 AND Area = 'CL*'", true, false);
    TOAKScanSearchConditionArray array;
    const auto keys = Plan(e, array);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(KeyText(keys[0], 1), "CL");
    EXPECT_EQ(KeyText(keys[0], 2), "20");
    EXPECT_TRUE(keys[0]->GetPartial());
}

TEST_F(IndexConditions, TakenConditionsLeaveAndRejoin) {
    SetIndex({{"Area", false, false}});
    TOAKExpression e;
    e.ParseFilter(&cursor, "Area = 'CL' AND Minutes = 15", false, false);
    TOAKScanSearchConditionArray array;
    const auto keys = Plan(e, array);
    ASSERT_EQ(keys.size(), 1u);
    // Planning alone leaves the expression as it was; it keeps both conditions until they are
    // removed.
    ASSERT_EQ(e.GetRoot()->GetOperandCount(), 2);

    // Rows read through the index range are not tested again for the condition it took.
    array.RemoveUsedConditions(1, 1);
    // Minutes = 15 remains. Row 0 fails both conditions of the filter, so this count, not the
    // results below, shows that the Area test is gone.
    EXPECT_EQ(e.GetRoot()->GetOperandCount(), 1);
    cursor.MoveTo(0);
    e.SetRecordBuffer(cursor.Row(0), 0);
    EXPECT_FALSE(e.GetBoolResult());  // Minutes 20
    e.SetRecordBuffer(cursor.Row(1), 0);
    EXPECT_TRUE(e.GetBoolResult());

    array.RestoreConditions(1, 1);
    EXPECT_EQ(e.GetRoot()->GetOperandCount(), 2);
    e.SetRecordBuffer(cursor.Row(0), 0);
    EXPECT_FALSE(e.GetBoolResult());
    e.SetRecordBuffer(cursor.Row(1), 0);
    EXPECT_TRUE(e.GetBoolResult());
}

TEST_F(IndexConditions, WholeRootTakenAndNeverGivenBack) {
    SetIndex({{"Area", false, false}});
    // Declared outside the block, so the array is destroyed after the expression whose condition
    // it took.
    TOAKScanSearchConditionArray array;
    {
        TOAKExpression e;
        e.ParseFilter(&cursor, "Area = 'CL'", false, false);
        const auto keys = Plan(e, array);
        ASSERT_EQ(keys.size(), 1u);
        // The filter is a single comparison with no AND around it, so taking it removes the root
        // itself and leaves the expression empty.
        e.RemoveConditionsUsedBy(&array, 1, 1);
        EXPECT_TRUE(e.IsEmpty());
        // The expression still owns the taken node: freeing it here leaks nothing.
    }
}
