// A statement's rows over a disk table: the records copied while their positions are collected serve the change
// only while nothing else has changed the table.
#include <gtest/gtest.h>

#include <vector>

#include "db/components/OAKCursorRows.h"
#include "db/storage/OAKVariant.h"
#include "testing/db/OAKSQLFixture.h"

namespace {

class CursorRowsTest : public SQLTest {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        DiskDatabase("Db");
        Run("Db",
            "CREATE TABLE t (id INTEGER, a VARCHAR(10)); CREATE INDEX ia ON t (a);"
            "INSERT INTO t VALUES (1, 'p'), (2, 'q'), (3, 'r'), (4, 's')");
    }
};

TEST_F(CursorRowsTest, CopiesServeUntilAnotherChangeOfTheTable) {
    std::unique_ptr<TOAKTable> table = Table("Db", "t");
    table->Open();
    std::vector<TOAKRecordID> positions;
    TOAKRecordCopies copies;
    {
        TOAKCursorRows rows(*table);
        rows.CollectPositions(positions, &copies);
        ASSERT_EQ(copies.Count(), 4u);
        rows.UseCopies(copies);
        TOAKVariant value;
        // The rows' own deletes keep the copies of the other rows serving.
        rows.Delete(positions[0], 0);
        rows.Read(positions[1], 1);
        rows.GetValue(1, value);
        EXPECT_EQ(value.GetAsString(), "q");
        // A change made elsewhere: what is read and deleted from here on is the record as stored.
        Run("Db", "UPDATE t SET a = 'y' WHERE id = 2; UPDATE t SET a = 'z' WHERE id = 3");
        rows.Read(positions[1], 1);
        rows.GetValue(1, value);
        EXPECT_EQ(value.GetAsString(), "y");
        rows.Delete(positions[2], 2);
        rows.Finish();
    }
    // The delete took the stored record's index key away, not the copy's.
    EXPECT_EQ(Rows("Db", "SELECT id, a FROM t ORDER BY a"), "4|s,2|y");
    EXPECT_EQ(Rows("Db", "SELECT id FROM t WHERE a = 'z' OR a = 'r'"), "");
    EXPECT_EQ(Rows("Db", "SELECT COUNT(*) FROM t WHERE a >= 'a'"), "2");
}

}  // namespace
