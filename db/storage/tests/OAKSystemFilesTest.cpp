/*
 * Checks the system files of a database: the table list, the session slots and the per-table
 * locks. Tests reopen the database file, or open it several times at once, to see what is stored
 * and who is shut out. Child processes act as further users: a test sends a step by name, and the
 * child answers with the step's result or with "error" and the native code. Slots and file locks
 * are shared through the database file, so the order of taking and releasing them decides each
 * expected answer.
 */
#include "db/storage/OAKSystemFiles.h"

#include <gtest/gtest.h>

#include <memory>

#include "db/storage/OAKInternalFile.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "db/storage/tests/OAKTestDatabase.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"

namespace {

// Lives in the child process and outlasts a single step, so a slot taken by "connect" stays taken
// until the child ends. Only the first "connect" opens a database; later ones reuse it, whatever
// name they pass.
std::unique_ptr<TOAKTestDatabase> childTestDatabase;

// The initializer runs during static initialization, so the steps are registered before main
// begins; the value itself only gives the lambda something to initialize.
const bool kOAKSystemFilesSteps = [] {
    RegisterOAKChildStep("connect", [](const std::vector<std::string>& a) {
        if (!childTestDatabase) childTestDatabase = std::make_unique<TOAKTestDatabase>(a.at(0));
        return std::to_string(childTestDatabase->Sessions->Connect());
    });
    // Lock retries of this process pass at once on a clock of its own.
    RegisterOAKChildStep("fake-clock", [](const std::vector<std::string>&) {
        // Both are static so that the replaced clock stays in force for the steps that follow, not
        // just for this one.
        static TFakeClock clock;
        static TClockGuard guard(clock);
        return std::string("ok");
    });
    return true;
}();

std::vector<std::string> Names(TOAKTableListFile& list) {
    TStringList names;
    list.GetTableNames(names);
    std::vector<std::string> result;
    for (int i = 0; i < names.GetCount(); ++i) result.push_back(names.Get(i));
    return result;
}

}  // namespace

TEST(OAKSystemFiles, TableListPersistsAndIgnoresCase) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKTestDatabase::Create(name, 4, {"Orders", "Items", "Parts"});
    {
        TOAKTestDatabase db(name, true);
        uint32_t id = 0;
        int32_t locks = -1, mostUpdated = 0, metadata = 0;
        db.Tables->GetTableEntry("ORDERS", id, locks, mostUpdated, metadata);
        EXPECT_EQ(id, 1u);
        EXPECT_GT(locks, 2);
        // "Items" is already listed, and names are compared without case, so the new id 9 does not
        // help.
        EXPECT_EQ(NativeErrorOf([&] { db.Tables->AddTable(9, "items", -1, -1, -1); }), 30395);
        EXPECT_EQ(NativeErrorOf([&] { db.Tables->GetTableEntry("None", id, locks, mostUpdated, metadata); }), 30396);
        EXPECT_EQ(NativeErrorOf([&] { db.Tables->RenameTable("None", "X"); }), 30397);
        EXPECT_EQ(NativeErrorOf([&] { db.Tables->DeleteTable("None"); }), 30405);
        EXPECT_EQ(NativeErrorOf([&] { db.Tables->Open(db.Tables->GetStartPage()); }), 30393);
        db.Tables->DeleteTable("orders");
        db.Tables->RenameTable("Parts", "Spares");
        // Save hands the list to the page manager and ApplyChanges writes it out; the reopened
        // database below depends on both.
        db.Tables->Save();
        db.PageManager->ApplyChanges(OAKSystemSession);
    }
    TOAKTestDatabase db(name, true);
    EXPECT_EQ(Names(*db.Tables), (std::vector<std::string>{"Items", "Spares"}));
    EXPECT_EQ(db.Directory->GetEntry(7), -1);
}

TEST(OAKSystemFiles, AStoredTableWithoutANameIsDamage) {
    // Names no table can be created or opened with: empty, or blanks and control characters only.
    for (const std::string& stored : {std::string(), std::string("   "), std::string(5, '\0'), std::string("\t\r\n")}) {
        SCOPED_TRACE(testing::PrintToString(stored));
        TTempFolder folder;
        std::string name = folder.File("a.OAK");
        TOAKTestDatabase::Create(name, 4, {"Orders", "Items"});
        {
            TOAKTestDatabase db(name, true);
            // RenameTable takes such a name without complaint, which is how the damaged entry gets
            // into the file; reading it back raises the error.
            db.Tables->RenameTable("Items", stored);
            db.Tables->Save();
            db.PageManager->ApplyChanges(OAKSystemSession);
        }
        EXPECT_EQ(NativeErrorOf([&] {
                      TOAKTestDatabase db(name, true);
                      Names(*db.Tables);
                  }),
                  30449);
    }
}

TEST(OAKSystemFiles, SessionsTakeSlotsAcrossProcesses) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKTestDatabase::Create(name, 3, {});
    TOAKTestDatabase a(name), b(name), c(name);
    EXPECT_EQ(a.Sessions->GetMaxSessions(), 3);
    EXPECT_EQ(a.Sessions->Connect(), 0);
    EXPECT_EQ(b.Sessions->Connect(), 1);
    // Slots 0 and 1 are taken, so the attempt fails as a whole, and slot 2 is still there for the
    // next Connect.
    EXPECT_FALSE(c.Sessions->LockAllSlots());
    EXPECT_EQ(c.Sessions->Connect(), 2);
    TChildProcess child;
    EXPECT_EQ(child.Run("connect " + name), "error 20094");
    b.Sessions->Disconnect(1);
    // The child gets the lowest free slot, the 1 that b just gave back.
    EXPECT_EQ(child.Run("connect " + name), "1");
    // Ending the child releases its slot 1; without this, LockAllSlots below could not take every
    // slot.
    child.Finish();
    a.Sessions->Disconnect(0);
    c.Sessions->Disconnect(2);
    // Single-user opening takes every slot and shuts everybody else out.
    ASSERT_TRUE(a.Sessions->LockAllSlots());
    TChildProcess second;
    EXPECT_EQ(second.Run("connect " + name), "error 20094");
    a.Sessions->UnlockAllSlots();
    EXPECT_EQ(second.Run("connect " + name), "0");
}

// Slots beyond the first page of the sessions file are taken and given back with the others.
TEST(OAKSystemFiles, SingleUserOpeningTakesSlotsOnEveryPageOfTheSessionsFile) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKTestDatabase::Create(name, 10000, {});
    TOAKTestDatabase a(name), holder(name);
    TOAKInternalDBDirectAccessFile slots(holder.PageManager.get(), ptActiveSessionList);
    slots.Open(holder.Directory->GetEntry(2));
    int32_t lastPage = 0, offset = 0;
    slots.Seek(9999, lastPage, offset);
    // Makes sure that slot 9999 really lies on another page than the first; otherwise the test
    // would prove nothing.
    ASSERT_NE(lastPage, holder.Directory->GetEntry(2));
    ASSERT_TRUE(a.Sessions->LockAllSlots());
    EXPECT_FALSE(slots.LockByte(9999));
    TChildProcess child;
    EXPECT_EQ(child.Run("connect " + name), "error 20094");
    a.Sessions->UnlockAllSlots();
    ASSERT_TRUE(slots.LockByte(9999));
    // One foreign lock on the very last slot is enough to refuse. That the child then gets slot 0
    // shows that the failed attempt gave back the slots it had already locked.
    EXPECT_FALSE(a.Sessions->LockAllSlots());
    EXPECT_TRUE(slots.UnlockByte(9999));
    EXPECT_EQ(child.Run("connect " + name), "0");
}

TEST(OAKSystemFiles, ConnectIsRefusedWhileAnotherProcessHoldsTheSessionsFile) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKTestDatabase::Create(name, 3, {});
    TOAKTestDatabase holder(name);
    TOAKInternalDBDirectAccessFile sessions(holder.PageManager.get(), ptActiveSessionList);
    sessions.Open(holder.Directory->GetEntry(2));
    ASSERT_TRUE(sessions.LockFile());
    TChildProcess child;
    // Has to come before "connect", whose retries would otherwise wait in real time for the held
    // file lock.
    ASSERT_EQ(child.Run("fake-clock"), "ok");
    EXPECT_EQ(child.Run("connect " + name), "error 20242");
    ASSERT_TRUE(sessions.UnlockFile());
    EXPECT_EQ(child.Run("connect " + name), "0");
}

TEST(OAKSystemFiles, RecordSlotsKeepTheirRecordIds) {
    TTempFolder folder;
    std::string name = folder.File("a.OAK");
    TOAKTestDatabase::Create(name, 4, {"T"});
    TOAKTestDatabase db(name);
    TOAKTableLocksFile& locks = db.Locks("T");
    EXPECT_EQ(locks.GetMaxSessions(), 4);
    const uint8_t id[6] = {1, 2, 3, 4, 5, 6}, other[6] = {1, 2, 3, 4, 5, 7};
    ASSERT_TRUE(locks.LockRecordSlot(2, id));
    EXPECT_TRUE(locks.IsRecordLockedByOthers(0, id));
    EXPECT_FALSE(locks.IsRecordLockedByOthers(0, other));
    // Slot 2 asks about its own lock, which does not count as one held by others.
    EXPECT_FALSE(locks.IsRecordLockedByOthers(2, id));
    TOAKInternalDBDirectAccessFile raw(db.PageManager.get(), ptTableLocks);
    raw.Open(locks.GetStartPage());
    uint8_t stored[6] = {};
    // Reads the id through a second file object, so the check does not rest on what the locks
    // object remembers.
    raw.DirectReadBuffer(stored, 6, 6 * 4 + 12);
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 6), std::vector<uint8_t>(id, id + 6));
    EXPECT_TRUE(locks.UnlockRecordSlot(2));
    EXPECT_FALSE(locks.IsRecordLockedByOthers(0, id));
    // The holder at either end of the slots and beside the asker: every other slot sees it, the holder does not.
    for (int32_t holder : {0, 1, 3}) {
        ASSERT_TRUE(locks.LockRecordSlot(holder, id));
        for (int32_t asker = 0; asker < 4; ++asker)
            EXPECT_EQ(locks.IsRecordLockedByOthers(asker, id), asker != holder) << holder << " " << asker;
        EXPECT_TRUE(locks.UnlockRecordSlot(holder));
    }
    // With 4 sessions the slots run from 0 to 3, so 4 is the first one out of range.
    EXPECT_EQ(NativeErrorOf([&] { locks.LockTableByte(4, 1); }), 20200);
    TOAKTableLocksFile empty(db.PageManager.get());
    EXPECT_EQ(NativeErrorOf([&] { empty.GetStartPage(); }), 10483);
}
