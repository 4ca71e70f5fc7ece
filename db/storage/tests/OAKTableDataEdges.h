// A check the table-data tests of every engine share: a cursor that stands at either edge of its order and is
// stepped outwards stays there, and steps inwards reach every record in order; in physical and index order,
// with and without a filter.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "db/sql/OAKExpression.h"
#include "db/storage/OAKTableData.h"

// order: the key of every record the cursor sees, in its order; key reads it from the cursor's current record.
inline void ExpectNavigationStopsAtEdges(TOAKTableData* table, TOAKCursor& cursor, const std::vector<int32_t>& order,
                                         const std::function<int32_t()>& key) {
    ASSERT_FALSE(order.empty());
    const auto step = [&](uint8_t direction) { return table->GetRecord(&cursor, direction); };
    std::vector<int32_t> seen;

    cursor.SetBOF(true);
    cursor.SetEOF(false);
    EXPECT_EQ(nrBOF, step(grmPrior));
    while (step(grmNext) == nrFound) seen.push_back(key());
    EXPECT_EQ(order, seen);
    // Run off the end, the cursor stays there and steps back onto the last record.
    EXPECT_EQ(nrEOF, step(grmNext));
    ASSERT_EQ(nrFound, step(grmPrior));
    EXPECT_EQ(order.back(), key());

    cursor.SetBOF(false);
    cursor.SetEOF(true);
    EXPECT_EQ(nrEOF, step(grmNext));
    seen.clear();
    while (step(grmPrior) == nrFound) seen.insert(seen.begin(), key());
    EXPECT_EQ(order, seen);
    EXPECT_EQ(nrBOF, step(grmPrior));
    ASSERT_EQ(nrFound, step(grmNext));
    EXPECT_EQ(order.front(), key());
}

// The table holds records 1-5 (the key) with V = 40, 10, 50, 20, 30 and an index BY_V on V; useIndex chooses the
// cursor's index by name, "" for physical order.
inline void ExpectNavigationStopsAtEdgesInEveryOrder(TOAKTableData* table, TOAKCursor& cursor,
                                                     const std::function<void(const char*)>& useIndex,
                                                     const std::function<int32_t()>& key) {
    struct TCase {
        const char* Index;
        const char* Filter;
        std::vector<int32_t> Order;
    };
    const TCase cases[] = {
        {"", "", {1, 2, 3, 4, 5}},         {"BY_V", "", {2, 4, 5, 1, 3}}, {"", "V >= 20", {1, 3, 4, 5}},
        {"BY_V", "V >= 20", {4, 5, 1, 3}}, {"", "V = 10", {2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string("index '") + c.Index + "', filter '" + c.Filter + "'");
        useIndex(c.Index);
        TOAKExpression filter;
        if (*c.Filter != 0) {
            filter.ParseFilter(&cursor, c.Filter, false, false);
            cursor.SetFilterExpression(&filter, false, false);
        }
        // Once by searching, once from the filled bitmap of the visible records.
        for (const bool counted : {false, true}) {
            cursor.ResetRecordBitmap();
            if (counted) {
                EXPECT_EQ(static_cast<int64_t>(c.Order.size()), table->GetCursorRecordCount(&cursor));
            }
            ExpectNavigationStopsAtEdges(table, cursor, c.Order, key);
        }
        cursor.SetFilterExpression(nullptr, false, false);
    }
}
