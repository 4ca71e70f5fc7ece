/*
 * Checks how local sessions find, share and release the database data behind them. A session is
 * set up with a name and perhaps a file name, and connecting attaches it to an entry of the
 * process-wide OpenDatabases() list, which other sessions on the same database then share. The
 * special databases stay in that list after their sessions disconnect, while a disk file's entry
 * goes with its last connected session. Transactions, failed connects and creating over an open
 * file are checked through native error codes and the list's count.
 */
#include <gtest/gtest.h>

#include "db/components/OAKOpenDatabases.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKMemoryEngine.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Strings.h"

namespace {

TEST(LocalSession, MatchesSpecialNamesExactlyAndFilesIgnoringCase) {
    TOAKMemoryDatabaseData memory;
    TOAKMemoryDatabaseData file;
    file.SetDatabaseName("/data/Topics.OAK");
    // The special name is decided before the file name: the "TEMP" row carries the very path of
    // the file data and still matches neither. Lowercase "memory" is an ordinary name, so its path
    // decides. "\\data\\Topics.OAK" matches "/data/Topics.OAK" because the two kinds of slash
    // compare as equal.
    struct {
        const char* Name;
        const char* FileName;
        bool Memory;
        bool File;
    } cases[] = {
        {"MEMORY", "", true, false},
        {"memory", "/data/Topics.OAK", false, true},
        {"Topics", "\\data\\Topics.OAK", false, true},
        {"Topics", "/data/other.oak", false, false},
        {"TEMP", "/data/Topics.OAK", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto session = NewSession(c.Name, c.FileName);
        EXPECT_EQ(session->MatchesDatabase(&memory), c.Memory);
        EXPECT_EQ(session->MatchesDatabase(&file), c.File);
    }
}

TEST(LocalSession, SpecialDatabasesAreSharedAndOutliveTheirSessions) {
    OpenSpecialDatabases();
    for (const char* name : {"MEMORY", "TEMP"}) {
        SCOPED_TRACE(name);
        auto first = NewSession(name);
        auto second = NewSession(name);
        first->SetConnected(true);
        second->SetConnected(true);
        ASSERT_NE(first->GetDatabaseData(), nullptr);
        EXPECT_EQ(first->GetDatabaseData(), second->GetDatabaseData());
        EXPECT_EQ(first->GetDatabaseData()->GetDatabaseName(), name);
        EXPECT_EQ(first->GetSessionID(), 0);
        // Kept because the sessions give up their data on disconnecting; afterwards the pointer is
        // only looked up in the list.
        TOAKDatabaseData* data = first->GetDatabaseData();
        CreateTopicTable(*first, "Shared");
        EXPECT_TRUE(second->TableExists("shared"));
        first->SetConnected(false);
        second->SetConnected(false);
        EXPECT_FALSE(first->IsConnected());
        EXPECT_TRUE(OpenDatabases().Contains(data));
        // The table stays with the database until the engine shuts down.
        auto later = NewSession(name);
        later->SetConnected(true);
        TStringList tables;
        later->GetTableList(tables);
        EXPECT_GE(tables.IndexOf("Shared"), 0);
        TOAKLocalCursor cursor;
        cursor.SetSession(later.get());
        cursor.SetTableName("Shared");
        // The database outlives this test, so a table left here would still be there for later
        // tests in the same process, or for a repeat of this one.
        cursor.DeleteTable();
    }
}

TEST(LocalSession, CommitAndRollbackNeedATransaction) {
    OpenSpecialDatabases();
    auto session = NewSession("MEMORY");
    session->SetConnected(true);
    EXPECT_EQ(NativeErrorOf([&] { session->Commit(false); }), 20229);
    EXPECT_EQ(NativeErrorOf([&] { session->Rollback(); }), 20229);
    session->StartTransaction();
    session->Commit(true);
    EXPECT_FALSE(session->GetInTransaction());
    // The commit above ended the transaction, so a second one meets the same error as a commit
    // that never had one.
    EXPECT_EQ(NativeErrorOf([&] { session->Commit(true); }), 20229);
    session->StartTransaction();
    session->Rollback();
    EXPECT_FALSE(session->GetInTransaction());
}

}  // namespace

namespace {

class LocalSessionFiles : public ::testing::Test {
protected:
    void SetUp() override {
        auto creator = NewSession("Topics", folder.File("Topics.oak"));
        creator->GetPassword()->Key = "right";
        creator->CreateDatabase();
        EXPECT_FALSE(creator->IsConnected());
    }
    // The session comes back unconnected, so a wrong key shows only when the test connects.
    std::unique_ptr<TOAKLocalSession> Session(const std::string& fileName, const char* key = "right") {
        auto session = NewSession("Topics", folder.File(fileName));
        session->GetPassword()->Key = key;
        return session;
    }
    // Made anew for each test, and destroyed only after the sessions local to the test body.
    TTempFolder folder;
};

TEST_F(LocalSessionFiles, NamesOfOneFileShareOneDatabaseDataFreedWithTheLastSession) {
    // Counts are compared with this start value, since special databases opened by earlier tests
    // may already be listed. Two connects on one file give before + 1, the first disconnect leaves
    // that, and the second returns it to before.
    const int32_t before = OpenDatabases().GetCount();
    auto first = Session("Topics.oak");
    auto second = Session("./Topics.oak");
    // A lookup before connecting leaves no entry behind.
    NativeErrorOf([&] { first->TableExists("Topic"); });
    EXPECT_EQ(OpenDatabases().GetCount(), before);
    first->SetConnected(true);
    second->SetConnected(true);
    ASSERT_TRUE(first->IsDiskDatabase());
    EXPECT_EQ(first->GetDatabaseData(), second->GetDatabaseData());
    EXPECT_EQ(OpenDatabases().GetCount(), before + 1);
    CreateTopicTable(*first, "Topic");
    EXPECT_TRUE(second->TableExists("topic"));
    // Names differing in letter case are other files here.
    auto other = Session("TOPICS.OAK");
    EXPECT_FALSE(other->MatchesDatabase(first->GetDatabaseData()));
    first->SetConnected(false);
    EXPECT_EQ(OpenDatabases().GetCount(), before + 1);
    second->SetConnected(false);
    EXPECT_EQ(OpenDatabases().GetCount(), before);
    // Connecting again opens the file again.
    second->SetConnected(true);
    EXPECT_EQ(OpenDatabases().GetCount(), before + 1);
    EXPECT_TRUE(second->TableExists("Topic"));
}

TEST_F(LocalSessionFiles, CreatingAnOpenFileFailsAndLeavesItsSessionConnected) {
    auto open = Session("Topics.oak");
    open->SetConnected(true);
    const int32_t count = OpenDatabases().GetCount();
    // Another spelling of the path, so the refusal has to come from recognising the file and not
    // from equal strings.
    auto creator = Session("./Topics.oak");
    EXPECT_EQ(NativeErrorOf([&] { creator->CreateDatabase(); }), 20092);
    EXPECT_TRUE(open->IsConnected());
    EXPECT_EQ(OpenDatabases().GetCount(), count);
    // Creating a table shows that the open session still works, beyond merely reporting itself
    // connected.
    CreateTopicTable(*open, "Topic");
}

TEST_F(LocalSessionFiles, FailedConnectLeavesNothingBehindAndTheNextConnectTriesAgain) {
    const int32_t before = OpenDatabases().GetCount();
    auto wrong = Session("Topics.oak", "wrong");
    EXPECT_EQ(NativeErrorOf([&] { wrong->SetConnected(true); }), 30445);
    EXPECT_FALSE(wrong->IsConnected());
    EXPECT_EQ(OpenDatabases().GetCount(), before);
    // The same session object is used again, so the refused connect must not have left it in a
    // state that blocks a retry.
    wrong->GetPassword()->Key = "right";
    wrong->SetConnected(true);
    EXPECT_TRUE(wrong->IsConnected());
    // A second session on the open file takes the settings of the first.
    auto second = Session("Topics.oak", "");
    // Differs from the open database on purpose: connecting replaces the 0 with 4096 and the key
    // with "right". The earlier session has to stay connected until then, as it keeps that
    // database open.
    second->SetPageSize(0);
    second->SetConnected(true);
    EXPECT_EQ(second->GetPassword()->Key, "right");
    EXPECT_EQ(second->GetPageSize(), 4096);
}

}  // namespace
