/*
 * Drives sessions, their databases and the session lock against the fake engine, whose `Live` and
 * `Made` show which handles are still connected and which were ever asked for. The fixture gives
 * each test a new default session, so a check may count sessions and databases from a known start.
 * Sessions and databases created with a form as owner go when the form leaves scope; a test
 * deletes one itself only where the deletion matters. Errors are compared by their whole text,
 * through `ErrorOf`.
 */
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>

#include "db/components/OAKOpenDatabases.h"
#include "db/components/tests/OAKSessionFakes.h"
#include "db/storage/OAKTemporaryDatabaseData.h"
#include "testing/TempFolder.h"
#include "platform/rtl/PropInfo.h"

namespace {

// The attempt needs a thread of its own, because the thread that holds the lock can enter it again
// and would learn nothing. `TryEnter` returns instead of waiting, so `join` cannot hang on a held
// lock, and the same thread must leave what it entered. Reading `entered` is sound only after
// `join`.
bool OtherThreadEntersSessionLock() {
    bool entered = false;
    std::thread([&] {
        entered = SessionLock().TryEnter();
        if (entered) SessionLock().Leave();
    }).join();
    return entered;
}

class SessionTest : public FakeEngineTest {
protected:
    // An existing file, which a database component needs to open.
    SessionTest() { std::ofstream(File.c_str()) << "data"; }
    // Must stay declared before `File`, whose initializer calls it: members are initialized in
    // declaration order.
    TTempFolder Folder;
    AnsiString File = Folder.File("session.OAK");
};

TEST_F(SessionTest, TheDefaultSessionIsFoundByTheEmptyNameAndStaysInactiveUntilUsed) {
    TOAKSession* def = DefaultSession();
    ASSERT_NE(def, nullptr);
    EXPECT_TRUE(def->GetIsDefault());
    EXPECT_EQ(def->GetSessionName(), "Default");
    EXPECT_FALSE(def->GetActive());
    EXPECT_EQ(Sessions().FindSession(""), def);
    EXPECT_EQ(Sessions().FindSession("DEFAULT"), def);
    EXPECT_EQ(Sessions().FindSession("Other"), nullptr);
    EXPECT_EQ(ErrorOf([] { Sessions().GetSession("Other"); }), "Invalid session name 'Other' - Native error: 20002");
    // No session has been activated yet, so there is no current handle to return; the lock test
    // below gets one once `LockSession` has activated the default session.
    EXPECT_EQ(ErrorOf([] { CurrentSessionManager(); }), "Database Engine is not initialized - Native error: 20007");
}

TEST_F(SessionTest, SessionNamesAreUniqueIgnoringCaseAndFixedWhileActive) {
    TComponent form(nullptr);
    auto* a = new TOAKSession(&form);
    a->SetName("SessionA");
    a->SetSessionName("a");
    auto* b = new TOAKSession(&form);
    b->SetName("SessionB");
    // "A" collides with "a" of the first session. The refused assignment leaves the name empty,
    // which is why the activation that follows fails for a missing name.
    EXPECT_EQ(ErrorOf([&] { b->SetSessionName("A"); }), "SessionB: Duplicate session name 'A'");
    EXPECT_EQ(b->GetSessionName(), "");
    EXPECT_EQ(ErrorOf([&] { b->SetActive(true); }), "SessionB: Session name missing");

    int startups = 0;
    // Set after the failed activation, so the count of 1 belongs to the successful one alone.
    b->SetOnStartup([&](TObject*) { ++startups; });
    b->SetSessionName("b");
    b->SetActive(true);
    EXPECT_EQ(startups, 1);
    EXPECT_TRUE(DefaultSession()->GetActive()) << "another session activates the default one first";
    EXPECT_NE(b->GetHandle(), DefaultSession()->GetHandle());
    EXPECT_EQ(ErrorOf([&] { b->SetSessionName("c"); }), "SessionB: Cannot perform this operation on an active session");
    EXPECT_EQ(Sessions().FindSession("B"), b);
}

TEST_F(SessionTest, ADeactivatedSessionClosesItsDatabasesAndFreesItsTemporaryOnes) {
    TComponent form(nullptr);
    auto* session = new TOAKSession(&form);
    session->SetSessionName("Work");
    auto* database = new TOAKDatabase(&form);
    database->SetSessionName("Work");
    database->SetDatabaseName("Main");
    database->SetDatabaseFileName(File);
    database->Open();
    TOAKDatabase* temporary = session->OpenDatabase("Scratch");
    ASSERT_TRUE(temporary->GetTemporary());
    EXPECT_EQ(temporary->GetOwner(), session);
    // One handle for "Main" and one for "Scratch".
    EXPECT_EQ(Engine.Live, 2);

    std::vector<std::pair<TOAKDatabaseEvent, TOAKDatabase*>> events;
    session->SetOnDBNotify([&](TOAKDatabaseEvent e, TOAKDatabase* d) { events.emplace_back(e, d); });
    session->SetActive(false);
    EXPECT_EQ(Engine.Live, 0);
    EXPECT_FALSE(database->GetConnected());
    EXPECT_EQ(session->GetDatabaseCount(), 1) << "the temporary component is gone";
    EXPECT_EQ(session->GetDatabase(0), database);
    // "Scratch" was opened last and is handled first: closed, then removed. "Main" is only closed,
    // because the form owns it and it stays in the session's list.
    const std::vector<std::pair<TOAKDatabaseEvent, TOAKDatabase*>> expected{
        {dbClose, temporary}, {dbRemove, temporary}, {dbClose, database}};
    EXPECT_EQ(events, expected) << "the last first";
    // `events` is declared after `form` and so is destroyed before it. Without this reset, a
    // notification raised while the form frees its components would write to a dead vector through
    // the captured reference.
    session->SetOnDBNotify(nullptr);
}

TEST_F(SessionTest, OpenDatabaseSharesOneTemporaryComponentPerNameAndFreesItAfterTheLastUse) {
    TOAKSession* def = DefaultSession();
    // Must precede the opening calls for the last `CloseDatabase` to free the component; the end
    // of the test shows the opposite setting.
    def->SetKeepConnections(false);
    TOAKDatabase* first = def->OpenDatabase("MEMORY");
    TOAKDatabase* second = def->OpenDatabase("memory");
    ASSERT_EQ(first, second);
    EXPECT_EQ(first->GetUseCount(), 2);
    EXPECT_TRUE(first->GetSilentMode());
    EXPECT_FALSE(first->GetKeepConnection());
    // The second opening only raised the use count from 1 to 2; it asked the engine for no further
    // handle.
    EXPECT_EQ(Engine.Made.size(), 1u);
    EXPECT_EQ(Engine.Made[0].DatabaseFileName, "MEMORY") << "a temporary component opens what its name denotes";
    EXPECT_TRUE(def->GetActive());

    def->CloseDatabase(first);
    EXPECT_EQ(first->GetUseCount(), 1);
    EXPECT_TRUE(first->GetConnected());
    def->CloseDatabase(first);
    // `first` dangles from here on, so the checks go by name and by count.
    EXPECT_EQ(def->FindDatabase("MEMORY"), nullptr);
    EXPECT_EQ(def->GetDatabaseCount(), 0);
    EXPECT_EQ(Engine.Live, 0);

    // A session that keeps connections keeps the component open after its last use.
    def->SetKeepConnections(true);
    TOAKDatabase* kept = def->OpenDatabase("TEMP");
    def->CloseDatabase(kept);
    EXPECT_EQ(def->FindDatabase("TEMP"), kept);
    EXPECT_TRUE(kept->GetConnected());
}

TEST_F(SessionTest, ATemporaryComponentThatCannotOpenIsNotLeftBehind) {
    // The handle's password no longer matches, so the fake throws on connecting, before it raises
    // `Live`. The caller never receives the component, so `OpenDatabase` itself has to drop it.
    Engine.Password = "secret";
    TOAKSession* def = DefaultSession();
    EXPECT_EQ(ErrorOf([&] { def->OpenDatabase("topics.OAK"); }),
              "Cannot open database because incorrect password - Native error: 30445");
    EXPECT_EQ(def->GetDatabaseCount(), 0);
}

TEST_F(SessionTest, LockSessionNestsOverOneProcessWideLock) {
    TOAKSession* def = DefaultSession();
    def->LockSession();
    def->LockSession();
    EXPECT_EQ(def->GetLockDepth(), 2);
    EXPECT_TRUE(def->GetActive()) << "the first level activates";
    EXPECT_EQ(CurrentSessionManager(), def->GetHandle());
    def->UnlockSession();
    // Succeeds because the lock is re-entrant, so it says nothing about other threads; the next
    // test asks from another one.
    EXPECT_TRUE(SessionLock().TryEnter()) << "the owning thread may always enter";
    SessionLock().Leave();
    def->UnlockSession();
    EXPECT_EQ(def->GetLockDepth(), 0);
    def->UnlockSession();
    EXPECT_EQ(def->GetLockDepth(), 0) << "an unbalanced unlock is ignored";
}

TEST_F(SessionTest, LockSessionKeepsOtherThreadsOutWhileAnyLevelIsHeld) {
    TOAKSession* def = DefaultSession();
    def->LockSession();
    def->LockSession();
    def->UnlockSession();
    // Two locks and one unlock leave a depth of 1; only the step to 0 lets the other thread in.
    EXPECT_FALSE(OtherThreadEntersSessionLock()) << "the outer level still holds the lock";
    def->UnlockSession();
    EXPECT_TRUE(OtherThreadEntersSessionLock());
}

// A thread that reads rows holds its database's lock and may open databases meanwhile (a subquery opens its
// tables for each row), which takes the session lock. Were the locks apart, a second thread opening a database
// could hold the session lock and wait for that database's lock: both would wait for ever.
TEST_F(SessionTest, HoldingADatabaseOrTheOpenListKeepsOtherThreadsFromOpeningDatabases) {
    TOAKTemporaryDatabaseData data;
    data.Lock();
    EXPECT_FALSE(OtherThreadEntersSessionLock()) << "a database's lock";
    // Released before the list is tried, or the next check would pass on the database's lock
    // alone.
    data.Unlock();
    {
        TOAKOpenDatabasesLock list;
        EXPECT_FALSE(OtherThreadEntersSessionLock()) << "the open-database list's lock";
    }
    // The list's lock ended with the block above, so a failure here means that one of the two left
    // the session lock held.
    EXPECT_TRUE(OtherThreadEntersSessionLock());
}

TEST_F(SessionTest, AutoSessionNameNumbersTheSessionAndHandsTheNameToTheFormsDatabases) {
    TComponent form(nullptr);
    // Created before the session, to show that enabling the automatic name reaches components
    // already on the form.
    auto* database = new TOAKDatabase(&form);
    database->SetName("Database1");
    auto* dataSet = new TOAKDataSet(&form);
    auto* session = new TOAKSession(&form);
    session->SetName("Session1");
    session->SetAutoSessionName(true);
    EXPECT_EQ(session->GetSessionName(), "Session1_1");
    EXPECT_EQ(database->GetSessionName(), "Session1_1");
    EXPECT_EQ(dataSet->GetSessionName(), "Session1_1");
    EXPECT_EQ(database->GetSession(), session);
    EXPECT_EQ(ErrorOf([&] { session->SetSessionName("Mine"); }),
              "Session1: Cannot modify SessionName while AutoSessionName is enabled");

    // A database added later joins it; a renamed session renames itself.
    auto* later = new TOAKDatabase(&form);
    EXPECT_EQ(later->GetSession(), session);
    session->SetName("Planner");
    // The prefix follows the component's name while the number 1 is kept.
    EXPECT_EQ(session->GetSessionName(), "Planner_1");

    // Other forms' sessions take the next free number; a released number is taken again.
    TComponent form2(nullptr);
    auto* second = new TOAKSession(&form2);
    second->SetName("S");
    second->SetAutoSessionName(true);
    EXPECT_EQ(second->GetSessionName(), "S_2");
    // Gives back number 1 while "S_2" is still in use, so the third session becomes "T_1" and not
    // "T_3".
    session->SetAutoSessionName(false);
    TComponent form3(nullptr);
    auto* third = new TOAKSession(&form3);
    third->SetName("T");
    third->SetAutoSessionName(true);
    EXPECT_EQ(third->GetSessionName(), "T_1");
}

TEST_F(SessionTest, AutoSessionNameAllowsNoOtherSessionOnTheForm) {
    TComponent form(nullptr);
    auto* session = new TOAKSession(&form);
    session->SetName("Session1");
    auto* other = new TOAKSession(&form);
    other->SetName("Session2");
    EXPECT_EQ(ErrorOf([&] { session->SetAutoSessionName(true); }),
              "Session1: Cannot enable AutoSessionName property with more than one session on a form or data-module");
    delete other;
    session->SetAutoSessionName(true);
    // The constructor throws, so the memory of the new session is released at once. Both the form
    // and the session list must have dropped it by then, or they would keep a dangling pointer.
    EXPECT_EQ(ErrorOf([&] { new TOAKSession(&form); }),
              "Cannot add a session to the form or data-module while session 'Session1' has AutoSessionName enabled");
    EXPECT_EQ(form.GetComponentCount(), 1);
    // The default session and "Session1".
    EXPECT_EQ(Sessions().GetCount(), 2) << "the refused session left the list";
}

TEST_F(SessionTest, ASessionLoadedActiveActivatesInLoaded) {
    TComponent form(nullptr);
    auto* session = new TOAKSession(&form);
    session->SetLoading(true);
    // `Active` arrives before `SessionName`, and activating a session without a name is an error,
    // so the value has to wait for `Loaded`.
    SetOrdProp(session, "Active", 1);
    SetStrProp(session, "SessionName", "Loaded");
    EXPECT_FALSE(session->GetActive());
    session->Loaded();
    EXPECT_TRUE(session->GetActive());
}

TEST_F(SessionTest, DatabasesOfAFreedSessionFallBackToTheDefaultSession) {
    TComponent form(nullptr);
    auto* session = new TOAKSession(&form);
    session->SetSessionName("Work");
    // Has no owner, so it outlives the session and can be examined after the `delete`.
    TOAKDatabase database(nullptr);
    database.SetSessionName("Work");
    database.SetDatabaseName("Main");
    database.SetDatabaseFileName(File);
    database.Open();
    ASSERT_EQ(database.GetSession(), session);
    delete session;
    EXPECT_FALSE(database.GetConnected());
    EXPECT_EQ(database.GetSession(), DefaultSession());
    EXPECT_EQ(database.GetSessionName(), "");
    EXPECT_EQ(Engine.Live, 0);
}

TEST_F(SessionTest, CloseDownFreesEverySessionAndStartsAfreshOnNextUse) {
    TOAKSession* first = DefaultSession();
    // Has no owner either, so only the finalization below frees it.
    new TOAKSession(nullptr);
    EXPECT_EQ(Sessions().GetCount(), 2);
    first->OpenDatabase("MEMORY");
    EXPECT_EQ(Engine.Live, 1);
    OAKMainFinalization();
    EXPECT_EQ(Engine.Live, 0);
    // Asking for the list after finalization builds it anew with a default session, hence 1 and
    // not 0. `first` is no longer valid here.
    EXPECT_EQ(Sessions().GetCount(), 1);
    EXPECT_TRUE(DefaultSession()->GetIsDefault());
}

}  // namespace
