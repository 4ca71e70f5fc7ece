#include <gtest/gtest.h>

#include "db/components/OAKOpenDatabases.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKMemoryEngine.h"
#include "db/storage/tests/OAKTestUtil.h"
#include "platform/rtl/Strings.h"

namespace {

TEST(LocalSession, MatchesSpecialNamesExactlyAndFilesIgnoringCase)
{
    TOAKMemoryDatabaseData memory;
    TOAKMemoryDatabaseData file;
    file.SetDatabaseName("/data/Topics.OAK");
    struct {
        const char* Name;
        const char* FileName;
        bool Memory;
        bool File;
    } cases[] = {
        {"MEMORY", "", true, false},
        {"memory", "/data/Topics.OAK", false, true},
        {"Topics", "/DATA/topics.oak", false, true},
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

TEST(LocalSession, MemorySessionsShareOneDatabaseThatOutlivesThem)
{
    OpenSpecialDatabases();
    auto first = NewSession("MEMORY");
    auto second = NewSession("MEMORY");
    first->SetConnected(true);
    second->SetConnected(true);
    ASSERT_NE(first->GetDatabaseData(), nullptr);
    EXPECT_EQ(first->GetDatabaseData(), second->GetDatabaseData());
    EXPECT_EQ(first->GetSessionID(), 0);
    TOAKDatabaseData* data = first->GetDatabaseData();
    CreateTopicTable(*first, "Shared");
    EXPECT_TRUE(second->TableExists("shared"));
    first->SetConnected(false);
    second->SetConnected(false);
    EXPECT_FALSE(first->IsConnected());
    EXPECT_TRUE(OpenDatabases().Contains(data));
    // The table stays with the database until the engine shuts down.
    auto later = NewSession("MEMORY");
    later->SetConnected(true);
    TStringList tables;
    later->GetTableList(tables);
    EXPECT_GE(tables.IndexOf("Shared"), 0);
    TOAKLocalCursor cursor;
    cursor.SetSession(later.get());
    cursor.SetTableName("Shared");
    cursor.DeleteTable();
}

TEST(LocalSession, CommitAndRollbackNeedATransaction)
{
    OpenSpecialDatabases();
    auto session = NewSession("MEMORY");
    session->SetConnected(true);
    EXPECT_EQ(NativeErrorOf([&] { session->Commit(false); }), 20229);
    EXPECT_EQ(NativeErrorOf([&] { session->Rollback(); }), 20229);
    session->StartTransaction();
    session->Commit(true);
    EXPECT_FALSE(session->GetInTransaction());
    EXPECT_EQ(NativeErrorOf([&] { session->Commit(true); }), 20229);
    session->StartTransaction();
    session->Rollback();
    EXPECT_FALSE(session->GetInTransaction());
}

}  // namespace
