/*
 * Follows one database file through creation, a single-user session and a later multi-user one.
 * Connecting the first session opens the file and disconnecting the last closes it, so the page
 * manager exists only in between. Changes to the table list are made under the table lock and must
 * be committed before the session leaves.
 */
#include "db/storage/OAKDiskDatabaseData.h"

#include <gtest/gtest.h>

#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTableFixture.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Strings.h"

namespace {

TEST(DiskDatabaseDataTest, TheFileOpensWithTheFirstSessionAndKeepsItsTableList) {
    TTempFolder folder;
    TOAKDiskDatabaseData db(folder.File("db.okd"));
    db.SetMaxConnections(16);
    db.CreateDatabase();
    // Creating the database does not keep it open; the connection limit set beforehand is read
    // back after a session connects.
    EXPECT_EQ(nullptr, db.GetPageManager());

    TOAKStubSession first, second;
    first.SetMultiUser(false);
    db.ConnectSession(&first);
    EXPECT_EQ(0, first.GetSessionID());
    EXPECT_FALSE(db.GetOpenFlag());
    EXPECT_EQ(16, db.GetMaxConnections());
    EXPECT_EQ(4096, db.GetPageSize());
    second.SetMultiUser(true);
    // A multi-user session cannot join while a single-user session holds the database.
    EXPECT_EQ(20235, NativeErrorOf([&] { db.ConnectSession(&second); }));

    const int32_t id = db.GetNextObjectID();
    EXPECT_EQ(id + 1, db.GetNextObjectID());
    db.LockDatabaseTables();
    db.AddTableToList(uint32_t(id), "Topics", 10, 11, 12);
    db.AddTableToList(uint32_t(id + 1), "Areas", 20, 21, 22);
    db.RenameTableInList("Areas", "Areas of Provision");
    db.RemoveTableFromList("Topics");
    // The name is used again with a new ID and new numbers, so the later lookup must give 30, 31
    // and 32, not the removed entry's 10, 11 and 12.
    db.AddTableToList(uint32_t(id + 2), "Topics", 30, 31, 32);
    db.UnlockDatabaseTables();
    // This has to come before the disconnect, after which there is no page manager left to apply
    // anything.
    db.GetPageManager()->ApplyChanges(OAKSystemSession);
    db.Commit(first.GetSessionID(), true);
    db.DisconnectSession(&first);
    EXPECT_EQ(nullptr, db.GetPageManager());
    EXPECT_EQ(20130, NativeErrorOf([&] {
                  uint32_t t;
                  int32_t a, b, c;
                  db.FindTableInList("Topics", t, a, b, c);
              }));
    EXPECT_EQ(20129, NativeErrorOf([&] { db.AddTableToList(1, "x", 1, 2, 3); }));

    // A later opening, in multi-user mode this time, sees the committed list.
    db.ConnectSession(&second);
    EXPECT_TRUE(db.GetMultiUser());
    // The object counts as unused only when no session is connected, hence false here and true
    // after the last disconnect.
    EXPECT_FALSE(db.FreeIfUnused());
    TStringList names;
    db.GetTableList(names);
    EXPECT_EQ(2, names.GetCount());
    uint32_t tableID = 0;
    int32_t locks = 0, mostUpdated = 0, metadata = 0;
    ASSERT_TRUE(db.FindTableInList("Topics", tableID, locks, mostUpdated, metadata));
    EXPECT_EQ(uint32_t(id + 2), tableID);
    EXPECT_EQ(30, locks);
    EXPECT_EQ(31, mostUpdated);
    EXPECT_EQ(32, metadata);
    ASSERT_TRUE(db.FindTableInList("Areas of Provision", tableID, locks, mostUpdated, metadata));
    EXPECT_EQ(20, locks);
    EXPECT_FALSE(db.FindTableInList("Areas", tableID, locks, mostUpdated, metadata));
    db.DisconnectSession(&second);
    EXPECT_TRUE(db.FreeIfUnused());
}

}  // namespace
