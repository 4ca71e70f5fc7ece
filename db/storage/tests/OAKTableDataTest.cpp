/*
 * Tests the memory table engine from its slot storage up to tables, indexes, constraints, filters,
 * BLOB columns and the database that holds the tables. Both fixtures connect a session, create one
 * table through a cursor and then work through that cursor. An edit fills the cursor's buffer and
 * posts it with InsertRecord or UpdateRecord; a read positions the cursor and lets GetRecord load
 * the buffer. Position, edge flags and buffer therefore carry over from one call to the next, and
 * most steps depend on where the previous one left the cursor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKCompression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryEngine.h"
#include "db/storage/tests/OAKTableDataEdges.h"
#include "testing/db/OAKTableFixture.h"
#include "testing/db/OAKTestUtil.h"

namespace {

// A memory table T (ID integer, NAME string(10), V integer) with an index on V and a primary key on ID.
class TableDataTest : public ::testing::Test {
protected:
    // Later tests rely on the order of these definitions: fields 0, 1 and 2 are ID, NAME and V,
    // index 0 is BY_V, and constraint 1 is the NOT NULL, left unnamed so that its generated name
    // can be checked. The primary key finds its index by the name "PK", so the two have to agree.
    void SetUp() override {
        database.ConnectSession(&session);
        TOAKFieldDefs fields;
        AddField(fields, "ID", aftInteger);
        AddField(fields, "NAME", aftString, 10);
        AddField(fields, "V", aftInteger);
        TOAKIndexDefs indexes;
        AddIndex(indexes, "BY_V", {"V"}, false, false);
        AddIndex(indexes, "PK", {"ID"}, true, true);
        TOAKConstraintDefs constraints;
        TOAKConstraintDefPrimary* pk = constraints.AddPrimaryKey();
        pk->SetName("PK_T");
        pk->SetIndexName("PK");
        pk->GetColumns().push_back({"ID", 0});
        TOAKConstraintDefNotNull* notNull = constraints.AddNotNull();
        notNull->SetColumnName("NAME");
        table = static_cast<TOAKMemoryTableData*>(database.GetTableData(&cursor));
        table->CreateTable(&cursor, fields, constraints, indexes);
        cursor.Attach(table);
    }

    void Fill(uint8_t* buffer, int32_t id, const char* name, int32_t v) {
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        // The buffer usually still holds the record last read, so it is cleared whole, null flags
        // included, before the three columns are set.
        std::memset(buffer, 0, static_cast<size_t>(defs.GetRecordBufferSize()));
        SetFieldData(0, defs, &id, buffer);
        SetFieldData(1, defs, name, buffer);
        SetFieldData(2, defs, &v, buffer);
    }
    // InsertRecord is a separate step from the constraint check, so the check is made first, as an
    // edit through this table needs. With the third argument true a violation raises its error, so
    // callers see an exception rather than false; the fifth argument marks an insert.
    bool Insert(int32_t id, int32_t v, const char* name = "x") {
        Fill(cursor.Buffer(), id, name, v);
        if (!table->GetConstraintManager()->CheckConstraints(&session, cursor.Buffer(), true, cursor.GetPosition(),
                                                             true, nullptr))
            return false;
        return table->InsertRecord(&cursor);
    }
    int32_t Column(int32_t fieldNo, const uint8_t* buffer) {
        int32_t value = 0;
        GetFieldData(fieldNo, table->GetFieldManager()->GetFieldDefs(), &value, buffer);
        return value;
    }
    // The IDs a cursor visits from the start in its order.
    std::vector<int32_t> Walk(TTableTestCursor& c) {
        std::vector<int32_t> ids;
        // The cursor starts before the first record, so the first grmNext lands on it. The walk
        // ends with the cursor past the last record, and a caller that needs a position has to set
        // it again.
        c.First();
        while (table->GetRecord(&c, grmNext) == nrFound) ids.push_back(Column(0, c.Buffer()));
        return ids;
    }
    std::vector<int32_t> WalkBack(TTableTestCursor& c) {
        std::vector<int32_t> ids;
        // Standing behind the last record, the first grmPrior lands on it. The IDs come in
        // backwards and are turned round at the end, so the result compares directly with that of
        // Walk.
        c.SetBOF(false);
        c.SetEOF(true);
        while (table->GetRecord(&c, grmPrior) == nrFound) ids.push_back(Column(0, c.Buffer()));
        std::reverse(ids.begin(), ids.end());
        return ids;
    }

    // Members are destroyed in reverse order, so the cursor goes before the database and the
    // session it was set up with. The table pointer comes from the database, and the fixture does
    // not delete it.
    TOAKStubSession session;
    TOAKMemoryDatabaseData database;
    TTableTestCursor cursor{&session, "T"};
    TOAKMemoryTableData* table = nullptr;
};

using Ids = std::vector<int32_t>;

TEST_F(TableDataTest, NavigatesInPhysicalAndIndexOrder) {
    EXPECT_EQ(table->GetRecord(&cursor, grmNext), nrEOF);
    Insert(1, 30);
    Insert(2, 10);
    Insert(3, 20);
    EXPECT_EQ(Walk(cursor), (Ids{1, 2, 3}));
    cursor.UseIndex("BY_V");
    // The V values 30, 10 and 20 belong to IDs 1, 2 and 3, so ascending V gives 2, 3, 1.
    EXPECT_EQ(Walk(cursor), (Ids{2, 3, 1}));
    EXPECT_EQ(WalkBack(cursor), (Ids{2, 3, 1}));
    EXPECT_EQ(table->GetCursorRecordCount(&cursor), 3);

    // SetRecNo only places the cursor; the grmCurrent read loads the record into the buffer.
    // Number 2 counts in the order of the current index, where ID 3 with V = 20 is second.
    table->SetRecNo(&cursor, 2);
    EXPECT_EQ(table->GetRecord(&cursor, grmCurrent), nrFound);
    EXPECT_EQ(Column(0, cursor.Buffer()), 3);
    EXPECT_EQ(table->GetRecNo(&cursor), 2);
    // Beyond the count: the last record.
    table->SetRecNo(&cursor, 99);
    table->GetRecord(&cursor, grmCurrent);
    EXPECT_EQ(Column(0, cursor.Buffer()), 1);
}

TEST_F(TableDataTest, NavigationStopsAtEitherEndInEveryOrder) {
    // These are the very records the shared check expects; its orders and filter results are
    // written out for them.
    for (const auto& [id, v] : {std::pair{1, 40}, {2, 10}, {3, 50}, {4, 20}, {5, 30}}) ASSERT_TRUE(Insert(id, v));
    ExpectNavigationStopsAtEdgesInEveryOrder(
        table, cursor, [&](const char* index) { cursor.UseIndex(index); }, [&] { return Column(0, cursor.Buffer()); });
}

TEST_F(TableDataTest, UpdateAndDeleteKeepIndexesInStep) {
    for (int i = 1; i <= 5; ++i) Insert(i, 10 * i);
    cursor.UseIndex("BY_V");
    table->SetRecNo(&cursor, 1);
    table->GetRecord(&cursor, grmCurrent);
    // V goes from 10 to 99, so the record has to leave the front of BY_V and come back at its end.
    // Had the index kept the old key, the walk would still begin with ID 1.
    Fill(cursor.Buffer(), 1, "x", 99);
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    EXPECT_EQ(Walk(cursor), (Ids{2, 3, 4, 5, 1}));

    // BY_V now runs 2, 3, 4, 5, 1, so number 2 is ID 3. The ASSERT below confirms this before the
    // delete.
    table->SetRecNo(&cursor, 2);
    table->GetRecord(&cursor, grmCurrent);
    ASSERT_EQ(Column(0, cursor.Buffer()), 3);
    ASSERT_TRUE(table->DeleteRecord(&cursor));
    EXPECT_EQ(Walk(cursor), (Ids{2, 4, 5, 1}));
    cursor.UseIndex("");
    EXPECT_EQ(Walk(cursor), (Ids{1, 2, 4, 5}));
    // Physical record numbers count live records only.
    table->SetRecNo(&cursor, 3);
    table->GetRecord(&cursor, grmCurrent);
    EXPECT_EQ(Column(0, cursor.Buffer()), 4);
    EXPECT_EQ(table->GetRecNo(&cursor), 3);
}

// After a delete the cursor's next and prior steps reach the deleted record's neighbours in the cursor's order,
// wherever the record stood: first, inside or last.
TEST_F(TableDataTest, StepsFromADeletedRecordReachItsNeighbours) {
    struct TCase {
        const char* Index;
        int32_t Deleted;
        int32_t Next;
        int32_t Prior;
    };
    // Physical order 1..5; by V (10 * (6 - id)) the order is 5..1. 0: no record that side.
    const TCase cases[] = {{"", 1, 2, 0},     {"", 3, 4, 2},     {"", 5, 0, 4},
                           {"BY_V", 5, 4, 0}, {"BY_V", 3, 2, 4}, {"BY_V", 1, 0, 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Index) + " " + std::to_string(c.Deleted));
        // Each case deletes a record, so each starts again from the full five.
        table->EmptyTable(&cursor);
        for (int32_t id = 1; id <= 5; ++id) ASSERT_TRUE(Insert(id, 10 * (6 - id)));
        cursor.UseIndex(c.Index);
        cursor.First();
        // The loop body is empty on purpose: the condition does the stepping and leaves the cursor
        // on the record to delete.
        while (table->GetRecord(&cursor, grmNext) == nrFound && Column(0, cursor.Buffer()) != c.Deleted) {
        }
        ASSERT_EQ(Column(0, cursor.Buffer()), c.Deleted);
        ASSERT_TRUE(table->DeleteRecord(&cursor));
        // Steps with a fresh cursor that takes over position, edge flags and buffer from the one
        // that deleted. Stepping the original would move it, and the second step would then no
        // longer start at the deleted record. For BY_V with ID 3 (V = 30) gone, next reaches ID 2
        // (V = 40) and prior ID 4 (V = 20); 0 stands for no record.
        const auto step = [&](uint8_t direction) {
            TTableTestCursor from(&session, "T");
            from.Attach(table);
            from.UseIndex(c.Index);
            from.SetPosition(cursor.GetPosition());
            from.SetBOF(cursor.GetBOF());
            from.SetEOF(cursor.GetEOF());
            std::memcpy(from.Buffer(), cursor.Buffer(), static_cast<size_t>(cursor.GetRecordBufferSize()));
            return table->GetRecord(&from, direction) == nrFound ? Column(0, from.Buffer()) : 0;
        };
        EXPECT_EQ(step(grmNext), c.Next);
        EXPECT_EQ(step(grmPrior), c.Prior);
    }
}

TEST_F(TableDataTest, ConstraintsRefuseBadRecords) {
    ASSERT_TRUE(Insert(1, 5));
    // ID 1 is already stored, so the primary key refuses the record before it reaches
    // InsertRecord.
    EXPECT_EQ(NativeErrorOf([&] { Insert(1, 6); }), 30319);
    // An empty string counts as null for the NOT NULL check on NAME.
    Fill(cursor.Buffer(), 2, "", 7);
    EXPECT_EQ(NativeErrorOf([&] {
                  table->GetConstraintManager()->CheckConstraints(&session, cursor.Buffer(), true, cursor.GetPosition(),
                                                                  true, nullptr);
              }),
              30026);
    // The same bad record again, but with the raise flag off, so the violation comes back as
    // false.
    EXPECT_FALSE(table->GetConstraintManager()->CheckConstraints(&session, cursor.Buffer(), false, cursor.GetPosition(),
                                                                 true, nullptr));
    // The unnamed NOT NULL constraint got its generated name.
    EXPECT_EQ(table->GetConstraintManager()->GetConstraintDefs().GetItem(1)->GetName(), "$C_NotNull$T$NAME");
    // An update that keeps its own key is no duplicate.
    std::vector<uint8_t> old(cursor.Buffer(), cursor.Buffer() + cursor.GetRecordBufferSize());
    // The old image carries the key that the table already holds for this record. The new buffer
    // changes NAME and V but keeps ID 1, so the entry found in the unique index is the record's
    // own.
    Fill(old.data(), 1, "x", 5);
    Fill(cursor.Buffer(), 1, "y", 8);
    EXPECT_TRUE(table->GetConstraintManager()->CheckConstraints(&session, cursor.Buffer(), true, cursor.GetPosition(),
                                                                false, old.data()));
}

// A stored constraint naming an index or a column the table lacks (a damaged definition) is refused with the
// stored name escaped, never as raw bytes.
TEST_F(TableDataTest, AConstraintNamingAMissingIndexOrFieldShowsTheStoredNameEscaped) {
    // These definitions stand in a list of their own and never go through CreateTable;
    // ResolveConstraint is asked about each one directly.
    TOAKConstraintDefs constraints;
    TOAKConstraintDefPrimary* primary = constraints.AddPrimaryKey();
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the C of "Code" would become part of the escape. "N\x01ME" needs no split, since M is not a
    // hex digit.
    primary->SetIndexName(
        "B\xa9"
        "Code");
    primary->GetColumns().push_back({"ID", 0});
    TOAKConstraintDefNotNull* notNull = constraints.AddNotNull();
    notNull->SetColumnName("N\x01ME");
    const struct {
        TOAKConstraintDef* def;
        const char* message;
    } cases[] = {
        {primary, "Index 'B\\xA9Code' not found - Native error: 30325"},
        {notNull, "Field 'N\\x01ME' not found - Native error: 30027"},
    };
    for (const auto& c : cases) {
        // Starts empty for each case, so a call that raises nothing fails the comparison instead
        // of passing unnoticed.
        std::string message;
        try {
            table->GetConstraintManager()->ResolveConstraint(*c.def);
        } catch (const EOAKException& e) {
            message = e.GetMessage();
        }
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(TableDataTest, TableInUseCannotBeDeletedOrRenamed) {
    EXPECT_EQ(NativeErrorOf([&] { table->DeleteTable(&cursor, false); }), 20017);
    EXPECT_EQ(NativeErrorOf([&] { table->RenameTable("U", &cursor); }), 10150);
    // 0 means that nothing was raised: with the flag set, the attached cursor is no obstacle. The
    // table object is still used by the renames that follow.
    EXPECT_EQ(NativeErrorOf([&] { table->DeleteTable(&cursor, true); }), 0);
    EXPECT_EQ(NativeErrorOf([&] { table->RenameField("NOPE", "X"); }), 30343);
    EXPECT_EQ(NativeErrorOf([&] { table->RenameField("ID", "V"); }), 30344);
    table->RenameField("V", "VALUE");
    // Index 0 is BY_V. Renaming a field has to reach the index definitions too, or the index would
    // go on naming a column that is gone.
    EXPECT_EQ(table->GetIndexManager()->GetIndexDefs().GetItem(0)->GetColumn(0).GetName(), "VALUE");
    // The cursor counts as a user of the table, so it has to let go before the rename that was
    // refused above can succeed.
    cursor.Detach();
    table->RenameTable("U", nullptr);
    EXPECT_EQ(table->GetTableName(), "U");
}

TEST_F(TableDataTest, RangesKeysAndFilters) {
    for (int i = 1; i <= 6; ++i) Insert(i, i % 3);  // V: 1 2 0 1 2 0
    // IDs 2 and 5 have V = 2, IDs 1 and 4 have V = 1, and IDs 3 and 6 have V = 0. Records with
    // equal V come out here in the order of their insertion.
    cursor.UseIndex("BY_V", 1);
    std::vector<uint8_t> start(static_cast<size_t>(cursor.GetRecordBufferSize())), end(start.size());
    Fill(start.data(), 0, "x", 1);
    Fill(end.data(), 0, "x", 2);
    // Exclusive start skips V = 1; inclusive end keeps V = 2.
    cursor.SetRange(start.data(), end.data(), true, false, 1, 1);
    EXPECT_EQ(Walk(cursor), (Ids{2, 5}));
    EXPECT_EQ(table->GetCursorRecordCount(&cursor), 2);
    // The flags are swapped: the start V = 1 now belongs to the range and the end V = 2 does not,
    // so IDs 1 and 4 remain.
    cursor.SetRange(start.data(), end.data(), false, true, 1, 1);
    EXPECT_EQ(Walk(cursor), (Ids{1, 4}));
    EXPECT_EQ(WalkBack(cursor), (Ids{1, 4}));
    cursor.CancelRange();

    // FindKey positions on the first match; a miss leaves the cursor where it was.
    std::vector<uint8_t> key(start.size());
    Fill(key.data(), 0, "x", 2);
    cursor.SetKeyBuffer(key.data());
    ASSERT_TRUE(table->FindKey(&cursor, scEqual));
    // Slots count from 0 and the records went in by ID, so page number 1 is ID 2, the first of the
    // two records with V = 2.
    EXPECT_EQ(cursor.GetPosition().PageNo, 1);
    Fill(key.data(), 0, "x", 7);
    const TOAKRecordID before = cursor.GetPosition();
    EXPECT_FALSE(table->FindKey(&cursor, scEqual));
    EXPECT_EQ(cursor.GetPosition(), before);

    // A filtered count follows inserts made through another cursor.
    TOAKExpression filter;
    filter.ParseFilter(&cursor, "V = 0", false, false);
    cursor.UseIndex("");
    cursor.SetFilterExpression(&filter, false, false);
    EXPECT_EQ(Walk(cursor), (Ids{3, 6}));
    EXPECT_EQ(table->GetCursorRecordCount(&cursor), 2);
    // The count of 2 has just been taken, so it would be stale after this insert if it were simply
    // remembered. The new record with V = 0 has to raise it to 3 for a cursor that took no part in
    // the insert.
    TTableTestCursor other(&session, "T");
    other.Attach(table);
    Fill(other.Buffer(), 7, "x", 0);
    ASSERT_TRUE(table->InsertRecord(&other));
    EXPECT_EQ(table->GetCursorRecordCount(&cursor), 3);
    table->SetRecNo(&cursor, 3);
    table->GetRecord(&cursor, grmCurrent);
    EXPECT_EQ(Column(0, cursor.Buffer()), 7);
    EXPECT_EQ(table->GetRecNo(&cursor), 3);
    cursor.SetFilterExpression(nullptr, false, false);
}

TEST_F(TableDataTest, ContradictoryKeyConditionsFindNothing) {
    Insert(1, 5);
    cursor.UseIndex("BY_V", 1);
    std::vector<uint8_t> five(static_cast<size_t>(cursor.GetRecordBufferSize()));
    Fill(five.data(), 0, "x", 5);
    // Equal to 5 and less than 5.
    cursor.SetRange(nullptr, five.data(), false, true, 0, 1);
    cursor.SetKeyBuffer(five.data());
    EXPECT_FALSE(table->FindKey(&cursor, scEqual));
    cursor.CancelRange();
    // The key buffer outlasts CancelRange, so the same search now finds the record.
    EXPECT_TRUE(table->FindKey(&cursor, scEqual));
}

TEST_F(TableDataTest, TemporaryIndexesRebuildAndDuplicateKeysClear) {
    const char* names[] = {"pear", "apple", "fig", "apple", "kiwi"};
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(Insert(i, i % 2, names[i - 1]));
    TStringList fields;
    fields.Add("NAME");
    bool created = false;
    const AnsiString name = table->FindOrCreateIndex(&cursor, fields, created, nullptr, nullptr);
    EXPECT_TRUE(created);
    EXPECT_EQ(name.rfind("TEMPORARY_INDEX_", 0), 0u);
    // The second request finds the index just made for NAME and returns its name, with created set
    // back to false.
    EXPECT_EQ(table->FindOrCreateIndex(&cursor, fields, created, nullptr, nullptr), name);
    EXPECT_FALSE(created);

    // Inserts keep the index current; a stamp that no longer matches the table's (as after a rollback) makes
    // it rebuilt, indexing every record once.
    ASSERT_TRUE(Insert(6, 0, "banana"));
    bool rebuilt = false;
    table->GetIndexManager()->RefreshTemporaryIndexes(&cursor, rebuilt);
    EXPECT_FALSE(rebuilt);
    // Breaks the stamp by hand so that the next refresh rebuilds the index; the refresh after that
    // finds it current again, which shows that the rebuild also renewed the stamp.
    table->GetIndexManager()->GetIndexDefs().GetIndexDefByName(name)->SetManagerValue(-1);
    table->GetIndexManager()->RefreshTemporaryIndexes(&cursor, rebuilt);
    EXPECT_TRUE(rebuilt);
    table->GetIndexManager()->RefreshTemporaryIndexes(&cursor, rebuilt);
    EXPECT_FALSE(rebuilt);
    cursor.UseIndex(name);
    // By name: apple (2 and 4), banana (6), fig (3), kiwi (5), pear (1). A record indexed twice by
    // the rebuild would show up twice here.
    EXPECT_EQ(Walk(cursor), (Ids{2, 4, 6, 3, 5, 1}));

    // Thinning a filtered cursor's bitmap to one record per key of BY_V (V is 0 or 1).
    cursor.UseIndex("BY_V");
    TOAKExpression filter;
    filter.ParseFilter(&cursor, "ID > 1", false, false);
    cursor.SetFilterExpression(&filter, false, false);
    // Asking for the count fills the cursor's bitmap, so it has to come before the thinning that
    // works on that bitmap. IDs 2 to 6 pass the filter; their V values are 0, 1, 0, 1 and 0, so
    // one record per key leaves two.
    EXPECT_EQ(table->GetCursorRecordCount(&cursor), 5);
    TOAKBTreeRecordIndex* byV = table->GetIndexManager()->GetIndex(cursor.GetCurrentIndexID());
    byV->ClearDuplicateKeys(0, cursor.GetRecordBitmap(), 1);
    EXPECT_EQ(cursor.GetRecordBitmap()->GetCount(), 2);
    EXPECT_EQ(NativeErrorOf([&] { byV->ClearDuplicateKeys(0, nullptr, 1); }), 20076);
    cursor.SetFilterExpression(nullptr, false, false);
}

// The search routine answers the rows a plain model of the table gives, whichever strategy the planner takes:
// a range on the cursor's index, an index chosen for a filter under physical order, another index than the
// cursor's, or a full scan.
TEST_F(TableDataTest, IndexRangeAndFullScanAgree) {
    // The fixed seed makes every run use the same records, deletions and ranges, so a failure can
    // be repeated.
    std::mt19937 random(7);
    for (int i = 1; i <= 300; ++i) {
        Insert(i, static_cast<int32_t>(random() % 40));
        // Every eleventh record has no V: comparisons never pass it, IS NULL does.
        if (i % 11 == 0) {
            // A null data pointer sets the column to null. The cursor still stands on the record
            // just inserted, so the update posts to that one.
            SetFieldData(2, table->GetFieldManager()->GetFieldDefs(), nullptr, cursor.Buffer());
            ASSERT_TRUE(table->UpdateRecord(&cursor));
        }
    }
    // Some deletions leave gaps in the physical order.
    for (int i = 0; i < 40; ++i) {
        // The numbers run from 1 to 250. Even before the last of the 40 deletions 261 records are
        // left, so each number names a live record.
        table->SetRecNo(&cursor, static_cast<int64_t>(random() % 250) + 1);
        table->GetRecord(&cursor, grmCurrent);
        table->DeleteRecord(&cursor);
    }
    // The model: ID -> V (nullopt for a null V), read by unrestricted navigation.
    std::map<int32_t, std::optional<int32_t>> model;
    {
        // Uses a cursor without index, range or filter, so the model does not depend on the search
        // strategies it is compared with. It is read after the deletions and therefore lists
        // exactly the records left.
        TTableTestCursor plain(&session, "T");
        plain.Attach(table);
        plain.First();
        while (table->GetRecord(&plain, grmNext) == nrFound) {
            int32_t v = 0;
            const bool has = GetFieldData(2, table->GetFieldManager()->GetFieldDefs(), &v, plain.Buffer());
            model[Column(0, plain.Buffer())] = has ? std::optional<int32_t>(v) : std::nullopt;
        }
    }
    using Row = std::pair<const int32_t, std::optional<int32_t>>;
    // Pairs a filter text with the same condition written in C++. An empty optional never equals a
    // number, and the other comparisons test for a value first, so a null V fails them as it does
    // in the table.
    struct TFilter {
        const char* Text;
        std::function<bool(const Row&)> Passes;
    };
    const std::vector<TFilter> filters = {
        {"", [](const Row&) { return true; }},
        {"ID > 100", [](const Row& r) { return r.first > 100; }},
        {"V = 3 OR V = 17", [](const Row& r) { return r.second == 3 || r.second == 17; }},
        {"ID < 50 AND V > 20", [](const Row& r) { return r.first < 50 && r.second && *r.second > 20; }},
        {"V < 5", [](const Row& r) { return r.second && *r.second < 5; }},
        {"ID = 57", [](const Row& r) { return r.first == 57; }},
        {"V >= 10 AND V <= 12 AND ID > 30",
         [](const Row& r) { return r.second && *r.second >= 10 && *r.second <= 12 && r.first > 30; }},
        {"V IS NULL", [](const Row& r) { return !r.second; }},
        {"V <= 20 AND V >= 20", [](const Row& r) { return r.second == 20; }},
        {"V > 30 AND V < 10", [](const Row&) { return false; }},
        {"V > 3 AND V > 35", [](const Row& r) { return r.second && *r.second > 35; }},
    };
    TTableTestCursor scan(&session, "T"), byID(&session, "T");
    scan.Attach(table);
    byID.Attach(table);
    byID.UseIndex("PK");
    for (int round = 0; round < 60; ++round) {
        // low runs from -2 to 42 while V lies between 0 and 39, so ranges can stick out at either
        // end or miss every record. high is at most 14 above low; where the two are equal, a
        // single exclusive end already empties the range.
        const int32_t low = static_cast<int32_t>(random() % 45) - 2;
        const int32_t high = low + static_cast<int32_t>(random() % 15);
        const bool startExclusive = random() % 2 == 0, endExclusive = random() % 2 == 0;
        // The first rounds take the filters in turn, so each one runs at least once; the remaining
        // rounds pick at random.
        const TFilter& f = filters[round < static_cast<int>(filters.size()) ? round : random() % filters.size()];
        // A null V lies in no range, not even one that starts below every value.
        const auto inRange = [&](const Row& r) {
            return r.second && (startExclusive ? *r.second > low : *r.second >= low) &&
                   (endExclusive ? *r.second < high : *r.second <= high);
        };
        // The map runs by ID, so both lists come out in ID order, the order the comparisons below
        // count on.
        std::vector<int32_t> expected, expectedFiltered;
        for (const Row& r : model) {
            if (f.Passes(r)) expectedFiltered.push_back(r.first);
            if (f.Passes(r) && inRange(r)) expected.push_back(r.first);
        }
        std::vector<uint8_t> start(static_cast<size_t>(cursor.GetRecordBufferSize())), end(start.size());
        Fill(start.data(), 0, "x", low);
        Fill(end.data(), 0, "x", high);

        // Driven by the index: a range on BY_V, visited in V order.
        cursor.UseIndex("BY_V");
        cursor.SetRange(start.data(), end.data(), startExclusive, endExclusive, 1, 1);
        TOAKExpression filter, scanFilter, idFilter;
        if (*f.Text != 0) {
            filter.ParseFilter(&cursor, f.Text, false, false);
            cursor.SetFilterExpression(&filter, false, false);
        }
        std::vector<int32_t> driven = Walk(cursor);
        // Only V has to ascend, so records with equal V may come in any order. Reading the
        // optionals is sound because the range leaves out null V.
        EXPECT_TRUE(
            std::is_sorted(driven.begin(), driven.end(), [&](int32_t a, int32_t b) { return *model[a] < *model[b]; }));
        EXPECT_EQ(table->GetCursorRecordCount(&cursor), static_cast<int64_t>(expected.size())) << f.Text;

        // The same restriction as a filter in physical order.
        AnsiString text = "V " + AnsiString(startExclusive ? ">" : ">=") + " " + std::to_string(low) + " AND V " +
                          (endExclusive ? "<" : "<=") + " " + std::to_string(high);
        // The parentheses matter for filters with OR. Without them, "V >= 5 AND V <= 9 AND V = 3
        // OR V = 17" would let 17 through, because AND binds tighter than OR.
        if (*f.Text != 0) text += AnsiString(" AND (") + f.Text + ")";
        scanFilter.ParseFilter(&scan, text, false, false);
        scan.SetFilterExpression(&scanFilter, false, false);
        const std::vector<int32_t> scanned = Walk(scan);
        // The records went in by ascending ID and deletions only leave gaps, so physical order is
        // ID order and needs no sorting before the comparison.
        EXPECT_TRUE(std::is_sorted(scanned.begin(), scanned.end()));
        EXPECT_EQ(WalkBack(scan), scanned) << text;

        // The V order has been checked above, so the list can now be sorted by ID to match
        // expected.
        std::sort(driven.begin(), driven.end());
        EXPECT_EQ(driven, expected) << text;
        EXPECT_EQ(scanned, expected) << text;

        // The filter alone on a cursor in ID order: visited in ID order, both ways.
        if (*f.Text != 0) {
            // This cursor has no range, so it is compared with the rows that pass the filter
            // alone.
            idFilter.ParseFilter(&byID, f.Text, false, false);
            byID.SetFilterExpression(&idFilter, false, false);
            EXPECT_EQ(Walk(byID), expectedFiltered) << f.Text;
            EXPECT_EQ(WalkBack(byID), expectedFiltered) << f.Text;
            EXPECT_EQ(table->GetCursorRecordCount(&byID), static_cast<int64_t>(expectedFiltered.size()));
            byID.SetFilterExpression(nullptr, false, false);
        }
        // The expressions are locals of this round and were passed by address, so the cursors let
        // go of them before they are destroyed.
        cursor.SetFilterExpression(nullptr, false, false);
        scan.SetFilterExpression(nullptr, false, false);
        cursor.CancelRange();
    }
}

TEST(MemoryRecordManager, SlotsGrowthAndRecordNumbers) {
    // Records of 4 bytes, with room growing by 1000 slots at a time. Record 1001 no longer fits
    // and takes the capacity to 2000.
    TOAKMemoryRecordManager records(4, 1000);
    TOAKRecordID id;
    for (int32_t i = 0; i < 1001; ++i) {
        uint8_t record[4];
        std::memcpy(record, &i, 4);
        ASSERT_TRUE(records.InsertRecord(0, record, id));
    }
    EXPECT_EQ(records.GetCapacity(), 2000);
    uint8_t buffer[4] = {};
    TOAKNavigationRequest request;
    // The loop stored each number in the slot of the same number, so slot 500 has to give 500
    // back, even after the growth.
    request.RecordID = {500, 0};
    request.RecordBuffer = buffer;
    records.GetRecord(0, request);
    int32_t value = 0;
    std::memcpy(&value, buffer, 4);
    EXPECT_EQ(value, 500);

    // Delete slot 1: record number 2 is slot 2; the deleted slot cannot be updated or read.
    ASSERT_TRUE(records.DeleteRecord(0, {1, 0}));
    // The two conversions count differently: RecNoToSlot takes a number from 0, SlotToRecNo
    // answers from 1. With slot 1 gone the live slots are 0, 2, 3 and so on, so number 1 leads to
    // slot 2, while slot 2 is the second live record.
    EXPECT_EQ(records.RecNoToSlot(1), 2);
    EXPECT_EQ(records.SlotToRecNo(2), 2);
    EXPECT_FALSE(records.UpdateRecord(0, buffer, {1, 0}));
    EXPECT_FALSE(records.DeleteRecord(0, {1, 0}));
    // Resets the request, so that no result or position of the earlier read can pass for an answer
    // of this one.
    request = {};
    request.RecordID = {1, 0};
    request.RecordBuffer = buffer;
    records.GetRecord(0, request);
    EXPECT_EQ(request.Result, nrNotFound);
    // New records still go after the last used slot.
    ASSERT_TRUE(records.InsertRecord(0, buffer, id));
    // Slots 0 to 1000 have been used, so the new record goes to 1001 although slot 1 is free.
    EXPECT_EQ(id.PageNo, 1001);
    // Deleting the last used record moves the last used slot back.
    ASSERT_TRUE(records.DeleteRecord(0, {1001, 0}));
    EXPECT_EQ(records.GetLastUsed(), 1000);
}

TEST(MemoryRecordManager, EdgesOfNavigation) {
    TOAKMemoryRecordManager records(1, 10);
    uint8_t byte = 1;
    TOAKRecordID id;
    records.InsertRecord(0, &byte, id);
    records.InsertRecord(0, &byte, id);
    records.InsertRecord(0, &byte, id);
    // With both ends deleted only slot 1 is left, so stepping in from either edge has to pass a
    // deleted slot.
    records.DeleteRecord(0, {0, 0});
    records.DeleteRecord(0, {2, 0});
    TOAKNavigationRequest request;
    request.Direction = grmNext;
    request.AtBOF = 1;
    records.GetRecord(0, request);
    EXPECT_EQ(request.Result, nrFound);
    EXPECT_EQ(request.RecordID.PageNo, 1);
    request = {};
    request.Direction = grmPrior;
    request.AtEOF = 1;
    records.GetRecord(0, request);
    EXPECT_EQ(request.RecordID.PageNo, 1);
    ASSERT_TRUE(records.DeleteRecord(0, {1, 0}));
    EXPECT_EQ(records.GetRecordCount(), 0);
    // In an empty manager both bounds fall back to 0, which does not mean that slot 0 is in use:
    // the record count tells, and a step from the start goes straight to nrEOF.
    EXPECT_EQ(records.GetFirstUsed(), 0);
    EXPECT_EQ(records.GetLastUsed(), 0);
    request = {};
    request.Direction = grmNext;
    request.AtBOF = 1;
    records.GetRecord(0, request);
    EXPECT_EQ(request.Result, nrEOF);
}

TEST(DatabaseData, TablesSessionsAndRollback) {
    TOAKMemoryDatabaseData database;
    TOAKStubSession session;
    database.ConnectSession(&session);
    EXPECT_FALSE(database.FreeIfUnused());
    // The names differ only in case, so both cursors have to reach the same table object instead
    // of creating a second one.
    TTableTestCursor lower(&session, "topics"), upper(&session, "TOPICS");
    TOAKTableData* table = database.GetTableData(&lower);
    EXPECT_EQ(database.FindTableData(&upper), table);
    EXPECT_EQ(database.GetTableData(&upper), table);
    EXPECT_TRUE(database.TableExists("Topics"));
    EXPECT_FALSE(database.TableExists("Other"));
    database.Rollback(0);
    // The connected session is what made FreeIfUnused refuse above; once it is gone the call
    // reports true.
    database.DisconnectSession(&session);
    EXPECT_TRUE(database.FreeIfUnused());
    // Deleting the table also takes it off the database's list, as the count of 0 shows.
    delete table;
    EXPECT_EQ(database.GetTableDataCount(), 0);
}

}  // namespace

namespace {

// A memory table with a column of every base type, BLOB kinds included.
class MemoryTableTypes : public ::testing::Test {
protected:
    void SetUp() override {
        database.ConnectSession(&session);
        // The position in this array is the column number, which the tests use directly: 17 to 19
        // are the BLOB columns and 2 is a column that is none. A type added in front of them would
        // shift those numbers.
        const uint8_t types[] = {aftChar,    aftString,   aftWideChar, aftWideString, aftShortInt, aftSmallInt,
                                 aftInteger, aftLargeInt, aftByte,     aftWord,       aftCardinal, aftSingle,
                                 aftFloat,   aftExtended, aftDate,     aftTime,       aftDateTime, aftBlob,
                                 aftMemo,    aftWideMemo, aftLogical,  aftCurrency,   aftBytes,    aftVarBytes};
        TOAKFieldDefs fields;
        int n = 0;
        for (uint8_t type : types) {
            TOAKFieldDef* field = fields.Add();
            field->SetName("C" + std::to_string(n++));
            // The first part relies on the character types having the lowest type numbers, up to
            // aftWideString. Only sized types get a length, here 8.
            const bool sized = type <= aftWideString || type == aftBytes || type == aftVarBytes;
            field->SetFieldType(type, sized ? 8 : 0);
        }
        TOAKIndexDefs indexes;
        TOAKConstraintDefs constraints;
        table = static_cast<TOAKMemoryTableData*>(database.GetTableData(&cursor));
        table->CreateTable(&cursor, fields, constraints, indexes);
        cursor.Attach(table);
        blob = 17;
    }
    // The three header values are markers that tests look for when reading back. The length
    // decides how much of the data counts; 0 makes the column null.
    TOAKBlobDescriptor Descriptor(int64_t length) {
        TOAKBlobDescriptor d;
        d.Header[0] = 1;
        d.Header[1] = 2;
        d.Header[2] = 3;
        d.Length = length;
        return d;
    }
    std::vector<uint8_t> Read() {
        std::vector<uint8_t> data;
        TOAKBlobDescriptor d;
        // Loads the stored record over the buffer first, so the result is the posted value, and an
        // edit still waiting in the buffer is dropped.
        table->GetRecord(&cursor, grmCurrent);
        table->GetBlobData(&cursor, cursor.Buffer(), blob, data, d);
        return data;
    }

    TOAKStubSession session;
    TOAKMemoryDatabaseData database;
    TTableTestCursor cursor{&session, "ALLTYPES"};
    TOAKMemoryTableData* table = nullptr;
    int32_t blob = 0;
};

}  // namespace

TEST_F(MemoryTableTypes, EveryColumnTypeRoundTrips) {
    const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
    std::vector<uint8_t> written(static_cast<size_t>(table->GetRecordBufferSize()));
    // Gives every byte a value, so a column that is cut short or shifted shows in the comparison.
    // The null flags are then cleared, which makes all columns count as filled.
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i * 7 + 1);
    std::memset(written.data(), 0, static_cast<size_t>(defs.GetNullFlagsSize()));
    // The BLOB columns get values of their own.
    for (int32_t f = 17; f <= 19; ++f) {
        // The byte pattern is no BLOB value, so the column is emptied before it gets one of its
        // own.
        std::memset(written.data() + defs.GetItem(f)->GetBufferOffset(), 0, 10);
        // Adding the column number to '0' gives a different letter for each column: 48 + 17 = 65
        // is 'A', so the values are "vA", "vB" and "vC". Mixed-up columns would show.
        const uint8_t text[] = {'v', static_cast<uint8_t>('0' + f)};
        table->SetBlobData(&cursor, written.data(), f, text, Descriptor(2));
    }
    std::memcpy(cursor.Buffer(), written.data(), written.size());
    ASSERT_TRUE(table->InsertRecord(&cursor));
    // Clears what was written, so the comparison sees only what GetRecord brings back. The insert
    // left the cursor on the new record, which is why grmCurrent finds it.
    cursor.ClearBuffer();
    ASSERT_EQ(table->GetRecord(&cursor, grmCurrent), nrFound);
    EXPECT_EQ(std::memcmp(cursor.Buffer(), written.data(), written.size()), 0);
    for (int32_t f = 17; f <= 19; ++f) {
        std::vector<uint8_t> data;
        TOAKBlobDescriptor d;
        table->GetBlobData(&cursor, cursor.Buffer(), f, data, d);
        EXPECT_EQ(data, (std::vector<uint8_t>{'v', static_cast<uint8_t>('0' + f)}));
        EXPECT_EQ(d.Header[2], 3u);
        EXPECT_EQ(d.Length, 2);
    }
}

TEST_F(MemoryTableTypes, BlobValuesSurviveCancelledEditsAndGoWithTheirRecord) {
    cursor.ClearBuffer();
    // 24 columns need 24 null flags, which fill 3 bytes; with every bit set, all columns start as
    // null.
    std::memset(cursor.Buffer(), 0xFF, 3);
    const uint8_t first[] = {1, 2, 3}, second[] = {9};
    table->SetBlobData(&cursor, cursor.Buffer(), blob, first, Descriptor(3));
    ASSERT_TRUE(table->InsertRecord(&cursor));
    EXPECT_EQ(Read(), (std::vector<uint8_t>{1, 2, 3}));

    // An edit that is never posted leaves the stored value readable.
    table->SetBlobData(&cursor, cursor.Buffer(), blob, second, Descriptor(1));
    EXPECT_EQ(Read(), (std::vector<uint8_t>{1, 2, 3}));

    // A posted edit replaces it and frees the old value.
    table->SetBlobData(&cursor, cursor.Buffer(), blob, second, Descriptor(1));
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    EXPECT_EQ(Read(), (std::vector<uint8_t>{9}));

    // An empty value makes the column null with a zeroed descriptor.
    table->SetBlobData(&cursor, cursor.Buffer(), blob, second, Descriptor(0));
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    // data and d start with contents of their own, so the checks show that reading a null column
    // resets both rather than leaving them alone.
    std::vector<uint8_t> data{1};
    TOAKBlobDescriptor d = Descriptor(5);
    table->GetRecord(&cursor, grmCurrent);
    table->GetBlobData(&cursor, cursor.Buffer(), blob, data, d);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(d.Length, 0);
    EXPECT_EQ(d.Header[0], 0u);

    table->SetBlobData(&cursor, cursor.Buffer(), blob, first, Descriptor(3));
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    ASSERT_TRUE(table->DeleteRecord(&cursor));
    // Only the unposted value of the cancelled edit is left, owned by the table until it goes.
    EXPECT_EQ(table->GetBlobCount(), 1);
    // A deleted slot cannot be updated.
    EXPECT_FALSE(table->UpdateRecord(&cursor));
}

namespace {

std::string ReadStreamText(TOAKStream& stream) {
    std::string text(static_cast<size_t>(stream.GetSize()), '\0');
    // The stream may stand anywhere, so reading starts again at the front; afterwards it stands at
    // its end.
    stream.Seek(0, soFromBeginning);
    EXPECT_EQ(stream.Read(text.data(), static_cast<int32_t>(text.size())), static_cast<int32_t>(text.size()));
    return text;
}

}  // namespace

TEST_F(MemoryTableTypes, BlobStreamsReadAndWriteValuesPlainAndCompressed) {
    // C17 stores plain bytes, C18 compressed blocks.
    table->GetFieldManager()->GetFieldDefs().GetItem(18)->SetBLOBCompressionAlgorithm(caZLIB);
    table->GetFieldManager()->GetFieldDefs().GetItem(18)->SetBLOBCompressionMode(6);
    std::string big;
    // The text repeats every 17 pieces, so it compresses well, and the check for less than a
    // quarter of its size below has plenty of room.
    for (int i = 0; i < 5000; ++i) big += "block " + std::to_string(i % 17) + ";";
    cursor.ClearBuffer();
    std::memset(cursor.Buffer(), 0xFF, 3);
    for (int32_t f : {17, 18}) {
        std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, f, 0));
        ASSERT_NE(dynamic_cast<TOAKLocalBLOBStream*>(stream.get()), nullptr);
        EXPECT_EQ(stream->GetSize(), 0);
        stream->Write(big.data(), static_cast<int32_t>(big.size()));
        // Writing to the stream alone does not reach the record: this call puts the value into the
        // cursor's buffer, and the insert then posts it.
        table->WriteBlobStream(&cursor, f, stream.get());
    }
    ASSERT_TRUE(table->InsertRecord(&cursor));
    cursor.ClearBuffer();
    ASSERT_EQ(table->GetRecord(&cursor, grmCurrent), nrFound);
    for (int32_t f : {17, 18}) {
        std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, f, bomRead));
        EXPECT_EQ(ReadStreamText(*stream), big) << f;
        EXPECT_EQ(NativeErrorOf([&] { stream->Write("x", 1); }), 10115);
    }
    // The compressed value is stored smaller than its text; GetBlobData hands out the stored form.
    std::vector<uint8_t> stored;
    TOAKBlobDescriptor d;
    table->GetBlobData(&cursor, cursor.Buffer(), 18, stored, d);
    EXPECT_LT(stored.size(), big.size() / 4);

    // A read-write stream starts from the value and changes it once written back and posted.
    {
        std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, 18, bomReadWrite));
        // The stream opens with the old value in it, so it has to go to the end before adding
        // text; otherwise "END" could overwrite the beginning.
        stream->Seek(0, soFromEnd);
        stream->Write("END", 3);
        table->WriteBlobStream(&cursor, 18, stream.get());
    }
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    ASSERT_EQ(table->GetRecord(&cursor, grmCurrent), nrFound);
    std::unique_ptr<TOAKStream> again(table->OpenBlob(&cursor, 18, bomRead));
    EXPECT_EQ(ReadStreamText(*again), big + "END");
    // One value each for C17 and C18: the update freed the earlier value of C18 when it put the
    // longer one in its place.
    EXPECT_EQ(table->GetBlobCount(), 2);
}

TEST_F(MemoryTableTypes, BlobStreamEditsKeepTheStoredValueUntilPosted) {
    cursor.ClearBuffer();
    std::memset(cursor.Buffer(), 0xFF, 3);
    const uint8_t first[] = {'a', 'b', 'c'};
    table->SetBlobData(&cursor, cursor.Buffer(), blob, first, Descriptor(3));
    ASSERT_TRUE(table->InsertRecord(&cursor));

    // Written back but never posted: the stored record still reads its value, and a second write in the same
    // edit frees the first unposted value at once.
    for (const char* text : {"one", "two"}) {
        std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, blob, 0));
        stream->Write(text, 3);
        table->WriteBlobStream(&cursor, blob, stream.get());
    }
    // The stored "abc" and the pending "two" are left, while "one" went with the second write.
    // Read then reloads the buffer, so "two" never reaches the record.
    EXPECT_EQ(table->GetBlobCount(), 2);
    EXPECT_EQ(Read(), (std::vector<uint8_t>{'a', 'b', 'c'}));

    // An unmodified stream changes nothing; an emptied one makes the column null once posted.
    {
        std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, blob, bomReadWrite));
        table->WriteBlobStream(&cursor, blob, stream.get());
        EXPECT_EQ(Read(), (std::vector<uint8_t>{'a', 'b', 'c'}));
        // Changing the size counts as a modification, so the second write back takes effect where
        // the first did not.
        stream->SetSize(0);
        table->WriteBlobStream(&cursor, blob, stream.get());
    }
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    EXPECT_TRUE(Read().empty());
    // A null BLOB opens as an empty stream, not as an error.
    std::unique_ptr<TOAKStream> empty(table->OpenBlob(&cursor, blob, bomRead));
    EXPECT_EQ(empty->GetSize(), 0);

    // Only BLOB columns with a block size open.
    EXPECT_EQ(NativeErrorOf([&] { delete table->OpenBlob(&cursor, 2, bomRead); }), 10110);
    table->GetFieldManager()->GetFieldDefs().GetItem(blob)->SetBLOBBlockSize(0);
    EXPECT_EQ(NativeErrorOf([&] { delete table->OpenBlob(&cursor, blob, bomRead); }), 10420);
}
