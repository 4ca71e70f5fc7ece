// A statement's rows over a disk table: the records copied while their positions are collected serve the change
// only while nothing else has changed the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/components/OAKCursorRows.h"
#include "db/storage/OAKVariant.h"
#include "testing/db/OAKSQLFixture.h"

namespace {

class CursorRowsTest : public SQLTest {
protected:
    void SetUp() override {
        SQLTest::SetUp();
        FDatabase = DiskDatabase("Db");
        Run("Db",
            "CREATE TABLE t (id INTEGER, a VARCHAR(10)); CREATE INDEX ia ON t (a);"
            "INSERT INTO t VALUES (1, 'p'), (2, 'q'), (3, 'r'), (4, 's')");
    }
    TOAKDatabase* Database() const { return FDatabase; }

private:
    TOAKDatabase* FDatabase = nullptr;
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

TEST_F(CursorRowsTest, AnUpdateTakesTheOldKeysFromTheCopyOnlyWhileItIsTheRecordAsStored) {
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
        const auto update = [&](const char* text) {
            value.SetAsString(text);
            rows.SetValue(1, value);
            rows.Update();
        };
        // The copy serves the update, and once the row changed it serves no more reading.
        rows.Read(positions[0], 0);
        rows.Edit();
        update("m");
        rows.Read(positions[0], 0);
        rows.GetValue(1, value);
        EXPECT_EQ(value.GetAsString(), "m");
        rows.Edit();
        update("n");
        // The row buffer changed before the edit: it is not the copy.
        rows.Read(positions[1], 1);
        value.SetAsString("x");
        rows.SetValue(1, value);
        rows.Edit();
        update("o");
        // A change made elsewhere between the reading and the update.
        rows.Read(positions[2], 2);
        rows.Edit();
        Run("Db", "UPDATE t SET a = 'y' WHERE id = 3");
        update("z");
        rows.Finish();
    }
    // Each update took the stored record's index key away, not the copy's nor the edited buffer's.
    EXPECT_EQ(Rows("Db", "SELECT id, a FROM t ORDER BY a"), "1|n,2|o,4|s,3|z");
    for (const char* key : {"p", "m", "q", "x", "r", "y"})
        EXPECT_EQ(Rows("Db", AnsiString("SELECT id FROM t WHERE a = '") + key + "'"), "") << key;
    EXPECT_EQ(Rows("Db", "SELECT COUNT(*) FROM t WHERE a >= 'a'"), "4");
}

TEST_F(CursorRowsTest, RecordsReadByPagesAreThoseTheStepsFind) {
    // Several record pages with holes, and rows of a transaction not yet committed.
    AnsiString insert = "INSERT INTO t VALUES ";
    for (int32_t i = 10; i < 1200; ++i) insert += AnsiString(i > 10 ? ", (" : "(") + std::to_string(i) + ", 'v')";
    Run("Db", insert + "; DELETE FROM t WHERE (id > 100 AND id < 130) OR (id > 300 AND id < 420) OR id = 700");
    Database()->StartTransaction();
    Run("Db", "INSERT INTO t VALUES (5000, 'w'), (5001, 'w'); DELETE FROM t WHERE id > 900 AND id < 950");
    const auto collect = [&](bool filtered, std::vector<TOAKRecordID>& positions, std::vector<std::string>& rows) {
        std::unique_ptr<TOAKTable> table = Table("Db", "t");
        // A filter that every row passes makes the rows come one step at a time.
        if (filtered) {
            table->SetFilter("id > -1");
            table->SetFiltered(true);
        }
        table->Open();
        TOAKCursorRows reader(*table, false);
        TOAKRecordCopies copies;
        reader.CollectPositions(positions, &copies);
        reader.UseCopies(copies);
        TOAKVariant id;
        for (size_t n = 0; n < positions.size(); ++n) {
            reader.Read(positions[n], n);
            reader.GetValue(0, id);
            rows.push_back(id.GetAsString());
        }
    };
    std::vector<TOAKRecordID> byPages, bySteps;
    std::vector<std::string> pageRows, stepRows;
    collect(false, byPages, pageRows);
    collect(true, bySteps, stepRows);
    EXPECT_EQ(byPages.size(), 998u);
    EXPECT_TRUE(byPages == bySteps);
    EXPECT_EQ(pageRows, stepRows);
    Database()->Rollback();
}

}  // namespace
