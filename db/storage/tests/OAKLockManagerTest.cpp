/*
 * Checks which table and record locks sessions can hold together on the tables A and B of one
 * database. The tests lock through the manager under a session slot and judge the outcome by the
 * return value, by the session's lock list and by what another slot, a second handle or a child
 * process finds in the locks file. A lock covered by a stronger one of the same session is only
 * counted and shows no byte to others until the stronger one goes. The child's steps share childDb
 * and childSlot, so "open" has to run first.
 */
#include "db/storage/OAKLockManager.h"

#include <gtest/gtest.h>

#include <memory>

#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKSystemFiles.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "db/storage/tests/OAKTestDatabase.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Clock.h"

namespace {

// Rows are the type held, columns the type another session wants; the table is symmetric. Types 1
// and 4 exclude each other, so do 2 and 3, type 3 and type 4 each exclude themselves, and type 6
// shuts out even type 0. It describes locks taken with the flag arguments false: with the first
// flag true, type 3 is granted beside a type 2 already held.
constexpr bool kTable[7][7] = {
    {1, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 0, 1, 0}, {1, 1, 1, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 0},
    {1, 0, 1, 0, 0, 1, 0}, {1, 1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0, 0},
};

// The two ids differ in a single byte, the fifth, so a comparison that stops before it would take
// them for the same record.
const uint8_t kRecordA[6] = {7, 0, 0, 0, 1, 0};
const uint8_t kRecordB[6] = {7, 0, 0, 0, 2, 0};

std::unique_ptr<TOAKTestDatabase> childDb;
int32_t childSlot = -1;

const bool kOAKLockManagerSteps = [] {
    // Connecting gives the child a slot of its own. The slot is returned so that a test can make
    // sure it differs from the one it uses itself.
    RegisterOAKChildStep("open", [](const std::vector<std::string>& a) {
        childDb = std::make_unique<TOAKTestDatabase>(a.at(0));
        childSlot = childDb->Sessions->Connect();
        return std::to_string(childSlot);
    });
    // Allows a single try where the fixture's Lock allows three; this step sets up no fake clock.
    RegisterOAKChildStep("lock", [](const std::vector<std::string>& a) {
        return std::string(childDb->LockManager->LockTable(childSlot, uint8_t(std::stoi(a.at(1))), false, false, 2, 1,
                                                           &childDb->Locks(a.at(0)))
                               ? "true"
                               : "false");
    });
    RegisterOAKChildStep("unlock", [](const std::vector<std::string>& a) {
        return std::string(childDb->LockManager->UnlockTable(childSlot, uint8_t(std::stoi(a.at(1))), false, false,
                                                             &childDb->Locks(a.at(0)))
                               ? "true"
                               : "false");
    });
    RegisterOAKChildStep("lockfile", [](const std::vector<std::string>& a) {
        return std::string(childDb->Locks(a.at(0)).LockFile() ? "true" : "false");
    });
    RegisterOAKChildStep("unlockfile", [](const std::vector<std::string>& a) {
        return std::string(childDb->Locks(a.at(0)).UnlockFile() ? "true" : "false");
    });
    // Whether a session other than the child's holds the lock type.
    RegisterOAKChildStep("othersheld", [](const std::vector<std::string>& a) {
        return std::string(childDb->Locks(a.at(0)).IsLockedByOthers(childSlot, uint8_t(std::stoi(a.at(1)))) ? "true"
                                                                                                            : "false");
    });
    // Always locks kRecordA, so a test in the parent process can collide with it by using the same
    // id or avoid it with kRecordB.
    RegisterOAKChildStep("lockrecord", [](const std::vector<std::string>& a) {
        return std::string(
            childDb->LockManager->LockRecord(childSlot, &childDb->Locks(a.at(0)), 2, 1, kRecordA) ? "true" : "false");
    });
    RegisterOAKChildStep("unlockrecord", [](const std::vector<std::string>& a) {
        return std::string(childDb->LockManager->UnlockRecord(childSlot, &childDb->Locks(a.at(0)), kRecordA) ? "true"
                                                                                                             : "false");
    });
    return true;
}();

// Members are destroyed in reverse order: the database goes before its folder, and the clock guard
// after both. The clock is in place before SetUp runs. Manager, A and B are borrowed from Db and
// end with it.
class OAKLockManager : public ::testing::Test {
protected:
    void SetUp() override {
        Name = Folder.File("a.OAK");
        TOAKTestDatabase::Create(Name, 4, {"A", "B"});
        Db = std::make_unique<TOAKTestDatabase>(Name);
        Manager = Db->LockManager.get();
        A = &Db->Locks("A");
        B = &Db->Locks("B");
    }

    // A refused lock sleeps once for each try, so with the default of three a refusal shows as
    // three sleeps on the clock.
    bool Lock(int32_t slot, uint8_t type, TOAKTableLocksFile* file, int32_t tries = 3) {
        return Manager->LockTable(slot, type, false, false, 20, tries, file);
    }
    bool Unlock(int32_t slot, uint8_t type, TOAKTableLocksFile* file) {
        return Manager->UnlockTable(slot, type, false, false, file);
    }

    TFakeClock Clock;
    TClockGuard Guard{Clock};
    TTempFolder Folder;
    std::string Name;
    std::unique_ptr<TOAKTestDatabase> Db;
    TOAKDatabaseTableLockManager* Manager = nullptr;
    TOAKTableLocksFile* A = nullptr;
    TOAKTableLocksFile* B = nullptr;
};

}  // namespace

TEST_F(OAKLockManager, TwoSessionsFollowTheCompatibilityTable) {
    // Runs through all 49 pairs. Each round gives back whatever it took, since a lock left over
    // would decide the next pair.
    for (uint8_t held = 0; held < 7; ++held) {
        for (uint8_t wanted = 0; wanted < 7; ++wanted) {
            SCOPED_TRACE(std::to_string(held) + " held, " + std::to_string(wanted) + " wanted");
            ASSERT_TRUE(Lock(0, held, A));
            const uint64_t sleeps = Clock.SleepCount();
            const bool granted = Lock(1, wanted, A);
            EXPECT_EQ(granted, kTable[held][wanted]);
            EXPECT_EQ(Clock.SleepCount() - sleeps, granted ? 0u : 3u);
            // The other table is not affected.
            EXPECT_TRUE(Lock(2, wanted, B));
            EXPECT_TRUE(Unlock(2, wanted, B));
            // A refused lock must not be given back: unlocking a type that isn't held raises an
            // error.
            if (granted) {
                EXPECT_TRUE(Unlock(1, wanted, A));
            }
            EXPECT_TRUE(Unlock(0, held, A));
        }
    }
    EXPECT_TRUE(Manager->GetLockList(0).GetEntries().empty());
}

// The reader sits in slot 1 and the writer below it, right above it and further up, so a scan that
// skips a slot next to its own or stops early would be noticed. Type 0, which goes with type 1,
// then shows that an occupied slot alone doesn't refuse the reader.
TEST_F(OAKLockManager, AReadLockSeesTheWriterInEverySlotAroundItsOwn) {
    for (const int32_t writer : {0, 2, 3}) {
        SCOPED_TRACE("writer in slot " + std::to_string(writer));
        ASSERT_TRUE(Lock(writer, 4, A));
        EXPECT_FALSE(Lock(1, 1, A));
        EXPECT_TRUE(Unlock(writer, 4, A));
        ASSERT_TRUE(Lock(writer, 0, A));
        EXPECT_TRUE(Lock(1, 1, A));
        EXPECT_TRUE(Unlock(1, 1, A));
        EXPECT_TRUE(Unlock(writer, 0, A));
    }
}

TEST_F(OAKLockManager, CoveredLocksAreCountedUntilTheStrongerOneGoes) {
    ASSERT_TRUE(Lock(0, 3, A));
    ASSERT_TRUE(Lock(0, 1, A));
    // Type 3 covers type 1 on A, so slot 1 sees no type 1 byte there. On B the same session holds
    // nothing stronger, and the byte shows.
    EXPECT_FALSE(A->IsLockedByOthers(1, 1));
    ASSERT_TRUE(Lock(0, 1, B));
    EXPECT_TRUE(B->IsLockedByOthers(1, 1));
    ASSERT_TRUE(Unlock(0, 3, A));
    // Giving back type 3 has to put down the byte for the type 1 still counted. Otherwise the type
    // 4 lock tried next would be granted over a live reader.
    EXPECT_TRUE(A->IsLockedByOthers(1, 1));
    EXPECT_FALSE(Lock(1, 4, A));
    EXPECT_TRUE(Unlock(0, 1, A));
    EXPECT_TRUE(Lock(1, 4, A));
    // Type 2 is taken once; a lock that is not held cannot be removed.
    EXPECT_TRUE(Lock(2, 2, B));
    EXPECT_FALSE(Lock(2, 2, B));
    // Removing a lock that isn't held raises 20202; with the fourth argument true the same call
    // returns true instead.
    EXPECT_EQ(NativeErrorOf([&] { Unlock(3, 1, A); }), 20202);
    EXPECT_TRUE(Manager->UnlockTable(3, 1, false, true, A));
}

TEST_F(OAKLockManager, GivingALockBackWaitsForTheLocksFileOnlyToTakeCoveredBytes) {
    ASSERT_TRUE(Lock(0, 3, A));
    ASSERT_TRUE(Lock(0, 1, A));
    // Another holder of the locks file's lock: the same file opened a second time.
    TOAKTestDatabase other(Name);
    // Has its own handle on the locks file, so its file lock stands in the way of Manager, and its
    // queries show the bytes as another opener finds them.
    TOAKTableLocksFile& otherA = other.Locks("A");
    ASSERT_TRUE(otherA.LockFile());
    uint64_t sleeps = Clock.SleepCount();
    // Type 1 needs its own byte once type 3 goes: that waits for the locks file's lock, then goes ahead anyway.
    EXPECT_TRUE(Unlock(0, 3, A));
    EXPECT_EQ(Clock.SleepCount() - sleeps, uint64_t(OAKFileLockTries));
    EXPECT_TRUE(otherA.IsLockedByOthers(1, 1));
    EXPECT_FALSE(otherA.IsLockedByOthers(1, 3));
    sleeps = Clock.SleepCount();
    // Nothing is covered any more, so no byte has to be taken: the unlock doesn't wait, although
    // the locks file is still locked by the other handle.
    EXPECT_TRUE(Unlock(0, 1, A));
    EXPECT_EQ(Clock.SleepCount(), sleeps);
    EXPECT_FALSE(otherA.IsLockedByOthers(1, 1));
    EXPECT_TRUE(otherA.UnlockFile());
    // With the file lock released and both bytes gone, a writer can get in.
    EXPECT_TRUE(Lock(1, 4, A));
}

TEST_F(OAKLockManager, RecordLocksWaitForEachOther) {
    ASSERT_TRUE(Manager->LockRecord(0, A, 20, 3, kRecordA));
    EXPECT_FALSE(Manager->LockRecord(1, A, 20, 3, kRecordA));
    EXPECT_TRUE(Manager->LockRecord(1, A, 20, 3, kRecordB));
    EXPECT_FALSE(Manager->LockRecord(0, A, 20, 3, kRecordB));
    EXPECT_TRUE(Manager->UnlockRecord(0, A, kRecordA));
    // A second unlock of a record returns false, unlike a table unlock, which raises an error.
    EXPECT_FALSE(Manager->UnlockRecord(0, A, kRecordA));
    EXPECT_TRUE(Manager->LockRecord(2, A, 20, 3, kRecordA));
    // A session holding the whole table only counts its record lock.
    ASSERT_TRUE(Lock(3, 6, B));
    EXPECT_TRUE(Manager->LockRecord(3, B, 20, 3, kRecordA));
    // The counted record lock leaves no byte, so this query doesn't find it; others are kept from
    // the record by the type 6 lock on the table.
    EXPECT_FALSE(B->IsRecordLockedByOthers(0, kRecordA));
}

TEST_F(OAKLockManager, CommitRaisesChangedTablesAndDropsItsLocks) {
    ASSERT_TRUE(Lock(0, 3, A));
    ASSERT_TRUE(Manager->LockRecord(0, A, 20, 3, kRecordA));
    ASSERT_TRUE(Lock(1, 1, A));
    // The commit has to raise type 3 to type 4, which slot 1's read lock rules out. A refused
    // prepare leaves no type 4 entry and keeps type 3, so it can simply be tried again once the
    // reader has gone.
    EXPECT_FALSE(Manager->PrepareCommit(0));
    EXPECT_FALSE(Manager->GetLockList(0).Exists(4, A->GetStartPage()));
    ASSERT_TRUE(Unlock(1, 1, A));
    ASSERT_TRUE(Manager->PrepareCommit(0));
    EXPECT_TRUE(Manager->GetLockList(0).Exists(4, A->GetStartPage()));
    // Finishing takes both type 3 and type 4 off the list. A type 2 entry is there afterwards
    // although the test never asked for one, and it lets slot 1 read, as the table allows 1 beside
    // 2.
    ASSERT_TRUE(Manager->FinishCommit(0));
    EXPECT_FALSE(Manager->GetLockList(0).Exists(3, A->GetStartPage()));
    EXPECT_FALSE(Manager->GetLockList(0).Exists(4, A->GetStartPage()));
    EXPECT_TRUE(Manager->GetLockList(0).Exists(2, A->GetStartPage()));
    EXPECT_TRUE(Lock(1, 1, A));
}

TEST_F(OAKLockManager, CommitWithTheWholeTableAndARecordLockSucceeds) {
    // Type 6 already covers what the commit needs and what the record lock stands on. It survives
    // the commit, no type 2 entry remains beside it, and it has to be given back on its own.
    ASSERT_TRUE(Lock(0, 6, A));
    ASSERT_TRUE(Lock(0, 3, A));
    ASSERT_TRUE(Manager->LockRecord(0, A, 20, 3, kRecordA));
    ASSERT_TRUE(Manager->PrepareCommit(0));
    EXPECT_TRUE(Manager->FinishCommit(0));
    EXPECT_FALSE(Manager->GetLockList(0).Exists(2, A->GetStartPage()));
    EXPECT_TRUE(Unlock(0, 6, A));
    EXPECT_TRUE(Lock(1, 1, A));
}

TEST_F(OAKLockManager, AnExclusiveDatabaseGrantsEverything) {
    // Closes the shared database before it is opened exclusively. Manager, A and B dangle from
    // here on, so the test works only with the exclusive object's own members.
    Db.reset();
    TOAKTestDatabase exclusive(Name, true);
    TOAKTableLocksFile& locks = exclusive.Locks("A");
    EXPECT_TRUE(exclusive.LockManager->LockTable(0, 6, false, false, 20, 1, &locks));
    // Two slots get type 6 on the same table, which the compatibility table would refuse in a
    // shared database.
    EXPECT_TRUE(exclusive.LockManager->LockTable(1, 6, false, false, 20, 1, &locks));
}

TEST_F(OAKLockManager, LocksHoldBetweenProcesses) {
    const int32_t slot = Db->Sessions->Connect();
    TChildProcess child;
    // This local hides the namespace variable of the same name, which is set only by the "open"
    // step in the child. The slots have to differ, as a slot's own locks don't count against it.
    const std::string childSlot = child.Run("open " + Name);
    ASSERT_NE(childSlot, std::to_string(slot));
    ASSERT_EQ(child.Run("lock A 1"), "true");
    EXPECT_FALSE(Lock(slot, 4, A));
    EXPECT_TRUE(Lock(slot, 1, A));
    // The child holds type 1 itself, but that doesn't block its own request; the refusal comes
    // from the parent's read lock.
    EXPECT_EQ(child.Run("lock A 4"), "false");
    ASSERT_EQ(child.Run("unlock A 1"), "true");
    EXPECT_TRUE(Unlock(slot, 1, A));
    EXPECT_TRUE(Lock(slot, 4, A));
    EXPECT_EQ(child.Run("lock A 1"), "false");
    EXPECT_TRUE(Unlock(slot, 4, A));

    ASSERT_EQ(child.Run("lockrecord A"), "true");
    EXPECT_FALSE(Manager->LockRecord(slot, A, 20, 3, kRecordA));
    ASSERT_EQ(child.Run("unlockrecord A"), "true");
    EXPECT_TRUE(Manager->LockRecord(slot, A, 20, 3, kRecordA));
    EXPECT_EQ(child.Run("lockrecord A"), "false");
    // A process that ends loses its locks.
    ASSERT_EQ(child.Run("lock B 6"), "true");
    EXPECT_FALSE(Lock(slot, 0, B));
    // The child never unlocks B. Type 0 is refused only by type 6, so being granted afterwards
    // shows that the whole-table lock went with the process.
    child.Finish();
    EXPECT_TRUE(Lock(slot, 0, B));
}

// A session holding type 3 on a table keeps its record locks there without a byte only while no other session
// can lock a record of the table; an edit lock granted before type 3 still may, and is kept out of the record.
TEST_F(OAKLockManager, RecordLocksUnderATransactionLockExcludeEditsGrantedBefore) {
    ASSERT_TRUE(Lock(1, 2, A));
    // The first flag is what lets type 3 in beside slot 1's type 2. The order matters: the edit
    // lock has to be there already, as that makes slot 0 put down real bytes for its record locks.
    ASSERT_TRUE(Manager->LockTable(0, 3, true, false, 20, 3, A));
    ASSERT_TRUE(Manager->LockRecord(0, A, 20, 3, kRecordA));
    EXPECT_FALSE(Manager->LockRecord(1, A, 20, 3, kRecordA));
    ASSERT_TRUE(Manager->UnlockRecord(0, A, kRecordA));
    ASSERT_TRUE(Manager->LockRecord(1, A, 20, 3, kRecordA));
    // It works the other way too: holding type 3 doesn't let slot 0 pass over a record that slot 1
    // has locked.
    EXPECT_FALSE(Manager->LockRecord(0, A, 20, 3, kRecordA));
    EXPECT_TRUE(Manager->LockRecord(0, A, 20, 3, kRecordB));
}

// A record lock counted under a stronger lock takes its byte, with the record's id, when that lock goes: other
// sessions still find the record locked.
TEST_F(OAKLockManager, ACountedRecordLockStaysVisibleOnceTheStrongerLockGoes) {
    struct TCase {
        uint8_t Type;
        bool Flag;
    };
    for (const TCase& c : {TCase{6, false}, TCase{3, false}, TCase{3, true}}) {
        SCOPED_TRACE(std::to_string(c.Type) + (c.Flag ? " with flag" : ""));
        ASSERT_TRUE(Manager->LockTable(0, c.Type, c.Flag, false, 20, 3, A));
        ASSERT_TRUE(Manager->LockRecord(0, A, 20, 3, kRecordA));
        // From here only the record lock is left. If its byte weren't written at this point, slot
        // 1 would get the record in the next check.
        ASSERT_TRUE(Unlock(0, c.Type, A));
        EXPECT_FALSE(Manager->LockRecord(1, A, 20, 3, kRecordA));
        // Granted because the id is written along with the byte: slot 1 is kept from kRecordA
        // alone, not from the rest of the table.
        ASSERT_TRUE(Manager->LockRecord(1, A, 20, 3, kRecordB));
        ASSERT_TRUE(Manager->UnlockRecord(1, A, kRecordB));
        // Gives the record back and lets slot 1 take and release it, so the next case starts with
        // no locks on A.
        ASSERT_TRUE(Manager->UnlockRecord(0, A, kRecordA));
        EXPECT_TRUE(Manager->LockRecord(1, A, 20, 3, kRecordA));
        ASSERT_TRUE(Manager->UnlockRecord(1, A, kRecordA));
    }
}

TEST_F(OAKLockManager, AReadLockBacksOffFromAWriterAndFromTheLocksFilesHolderOfAnotherProcess) {
    const int32_t slot = Db->Sessions->Connect();
    TChildProcess child;
    ASSERT_NE(child.Run("open " + Name), std::to_string(slot));
    // A reader that gives up has to have used its three tries, and must leave neither a byte the
    // child can see nor an entry in its own list.
    const auto refusedLeavingNothing = [&] {
        const uint64_t sleeps = Clock.SleepCount();
        EXPECT_FALSE(Lock(slot, 1, A));
        EXPECT_EQ(Clock.SleepCount() - sleeps, 3u);
        EXPECT_EQ(child.Run("othersheld A 1"), "false");
        EXPECT_TRUE(Manager->GetLockList(slot).GetEntries().empty());
    };
    // A writer committing (type 4) keeps readers out, and they leave no byte behind that would stop it.
    ASSERT_EQ(child.Run("lock A 4"), "true");
    refusedLeavingNothing();
    ASSERT_EQ(child.Run("unlock A 4"), "true");
    // So does a process checking and taking a lock under the locks file's lock.
    ASSERT_EQ(child.Run("lockfile A"), "true");
    refusedLeavingNothing();
    ASSERT_EQ(child.Run("unlockfile A"), "true");
    // A granted read lock keeps the writer out until it is given back.
    ASSERT_TRUE(Lock(slot, 1, A));
    EXPECT_EQ(child.Run("othersheld A 1"), "true");
    EXPECT_EQ(child.Run("lock A 4"), "false");
    // Readers don't exclude each other, so the child reads alongside the parent. It has to give
    // its lock back before the check that no other session holds type 1.
    EXPECT_EQ(child.Run("lock A 1"), "true");
    EXPECT_EQ(child.Run("unlock A 1"), "true");
    EXPECT_TRUE(Unlock(slot, 1, A));
    EXPECT_EQ(child.Run("othersheld A 1"), "false");
    EXPECT_EQ(child.Run("lock A 4"), "true");
}
