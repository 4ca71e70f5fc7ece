/*
 * Drives database components through opening, sharing, password retries, repair, transactions and
 * file handling, and checks the outcome by state, error text and file content. The first group
 * runs on a fake engine whose fields steer the result and whose counters show how many handles
 * were made and are still live; the later groups run on the engine's local sessions, in memory and
 * in files. Components are found by name within a session, so a test must free or rename one
 * before another can take its name unshared. Repair tests replace the rebuild's table copier with
 * a callback that inspects both components in mid-rebuild. File tests close the component before
 * they patch the header, then open it again to see how the change is handled.
 */
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>

#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalSession.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/components/tests/OAKSessionFakes.h"
#include "testing/TempFolder.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/PropInfo.h"

namespace {

// Reads in binary, so the comparison sees the exact bytes. A file that cannot be opened gives an
// empty string, not an error.
AnsiString ReadFile(const AnsiString& name) {
    std::ifstream in(name, std::ios::binary);
    return AnsiString(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const AnsiString& name, const AnsiString& content) {
    // The stream is a temporary that closes at the end of this statement, so the content is
    // already in the file when a component opens it next. Truncating drops any longer earlier
    // content.
    std::ofstream(name, std::ios::binary | std::ios::trunc) << content;
}

// A database file for the fake engine: any existing file passes the component's check.
AnsiString MakeFile(const TTempFolder& folder, const char* name, const AnsiString& content = "old") {
    AnsiString file = folder.File(name);
    WriteFile(file, content);
    return file;
}

// Gives each test an existing file and a form that owns the components made on it, on top of the
// fake engine's fixture.
class DatabaseTest : public FakeEngineTest {
protected:
    // A component as the main form holds it: named, its file existing.
    TOAKDatabase* NewDatabase(const char* name = "Topics") {
        // The form owns the component. A test that needs it gone sooner puts it in a unique_ptr;
        // deleting it also takes it off the form, so it is not freed twice.
        auto* database = new TOAKDatabase(&Form);
        // Errors raised by the component start with its name, which is why the tests expect texts
        // such as "dbTopics: ..." for the default argument.
        database->SetName(AnsiString("db") + name);
        database->SetDatabaseName(name);
        database->SetDatabaseFileName(File);
        return database;
    }

    // Declaration order matters: File is built from Folder, and Form, declared last, is destroyed
    // first, so its components are gone while the folder still exists.
    TTempFolder Folder;
    AnsiString File = MakeFile(Folder, "topics.OAK");
    TComponent Form{nullptr};
};

TEST_F(DatabaseTest, AFormStreamConnectsInLoadedWithTheStoredSettings) {
    auto* database = new TOAKDatabase(&Form);
    // While loading, property setters only store. Connected comes first in the stream, before the
    // file and database names are known, so connecting at once would fail; Loaded does it when the
    // settings are complete.
    database->SetLoading(true);
    // Stored properties in stored order, as the form's builder sets them.
    SetOrdProp(database, "Connected", 1);
    SetStrProp(database, "CurrentVersion", "4.00 ");
    SetStrProp(database, "DatabaseFileName", File);
    SetStrProp(database, "DatabaseName", "Topics");
    SetStrProp(database, "Password", "");
    SetOrdProp(database, "MaxConnections", 20);
    EXPECT_FALSE(database->GetConnected()) << "nothing happens before Loaded";
    EXPECT_TRUE(Engine.Made.empty());
    database->Loaded();
    ASSERT_TRUE(database->GetConnected());
    ASSERT_EQ(Engine.Made.size(), 1u);
    const TOAKHandleSettings& made = Engine.Made[0];
    EXPECT_EQ(made.DatabaseName, "Topics");
    EXPECT_EQ(made.DatabaseFileName, File);
    EXPECT_EQ(made.MaxConnections, 20);
    // Page size and extent size were not in the stream, so the handle gets the component's
    // defaults.
    EXPECT_EQ(made.PageSize, 4096);
    EXPECT_EQ(made.ExtentSize, 8);
    EXPECT_EQ(database->GetCurrentVersion(), "5.02 ") << "the stored version is not kept";
    // Nothing activated the session directly: opening a database in it does.
    EXPECT_TRUE(DefaultSession()->GetActive());

    // Stored as not connected: bound to its session, which stays inactive.
    OAKMainFinalization();
    TComponent form(nullptr);
    auto* session = new TOAKSession(&form);
    // The session needs its name before idle->Loaded(), which looks it up as "Second" to bind the
    // database.
    session->SetSessionName("Second");
    auto* idle = new TOAKDatabase(&form);
    idle->SetLoading(true);
    SetStrProp(idle, "DatabaseName", "Topics");
    SetStrProp(idle, "SessionName", "Second");
    idle->Loaded();
    EXPECT_FALSE(idle->GetConnected());
    EXPECT_EQ(idle->GetSession(), session);
    EXPECT_FALSE(session->GetActive());
}

TEST_F(DatabaseTest, OpenChecksNameAndFileAndTakesWhatTheFileAllows) {
    TOAKDatabase* database = NewDatabase();
    database->SetDatabaseName("");
    // The name is checked before the file, and both before a handle is requested, so Engine.Made
    // is still empty after the two failures.
    EXPECT_EQ(ErrorOf([&] { database->Open(); }), "dbTopics: Database name missing");
    database->SetDatabaseName("Topics");
    database->SetDatabaseFileName(File + ".missing");
    EXPECT_EQ(ErrorOf([&] { database->Open(); }), "dbTopics: Database file '" + File + ".missing' does not exist");
    EXPECT_TRUE(Engine.Made.empty());

    database->SetDatabaseFileName(File);
    // These settings belong to the file and override the component's own: the page size becomes
    // 8192 although 4096 is the default.
    Engine.ReadOnlyFile = true;
    Engine.FilePageSize = 8192;
    database->SetConnected(true);
    EXPECT_TRUE(database->GetReadOnly()) << "a file that cannot be written opens read-only";
    EXPECT_EQ(database->GetPageSize(), 8192);
    // Name and session identify an open database to others, so changing them while connected
    // raises an error. The file name behaves differently: setting it disconnects first.
    EXPECT_EQ(ErrorOf([&] { database->SetDatabaseName("Other"); }),
              "dbTopics: Cannot perform this operation on an open database");
    EXPECT_EQ(ErrorOf([&] { database->SetSessionName("Other"); }),
              "dbTopics: Cannot perform this operation on an open database");
    // This file does not exist, and the setter accepts it all the same; existence is checked by
    // Open.
    database->SetDatabaseFileName(File + ".2");
    EXPECT_FALSE(database->GetConnected()) << "a new file closes the database";
    EXPECT_EQ(Engine.Live, 0);
}

TEST_F(DatabaseTest, DatabaseNamesAreUniqueInASessionUnlessBothShareOrTheOtherIsIdleAndTemporary) {
    TOAKDatabase* first = NewDatabase("Topics");
    auto* second = new TOAKDatabase(&Form);
    second->SetName("dbSecond");
    // Names compare without regard to case, so "TOPICS" collides with "Topics".
    EXPECT_EQ(ErrorOf([&] { second->SetDatabaseName("TOPICS"); }), "dbSecond: Duplicate database name 'TOPICS'");

    // Sharing is needed on both sides before the second component may take the name.
    first->SetHandleShared(true);
    second->SetHandleShared(true);
    second->SetDatabaseName("TOPICS");
    EXPECT_EQ(second->GetDatabaseName(), "TOPICS");

    // An idle temporary component gives way; one in use does not.
    TOAKDatabase* temporary = DefaultSession()->OpenDatabase("Scratch");
    auto* third = new TOAKDatabase(&Form);
    // The third component has no name of its own, so the message carries no "name: " prefix.
    EXPECT_EQ(ErrorOf([&] { third->SetDatabaseName("Scratch"); }), "Duplicate database name 'Scratch'");
    // Closing brings the use count to 0 but leaves the temporary component in the session, so the
    // pointer is still valid for the next check.
    DefaultSession()->CloseDatabase(temporary);
    ASSERT_EQ(temporary->GetUseCount(), 0);
    // Taking the name frees the temporary component; its pointer must not be used from here on.
    third->SetDatabaseName("Scratch");
    EXPECT_EQ(DefaultSession()->FindDatabase("Scratch"), third);
    EXPECT_EQ(Engine.Live, 0) << "the freed temporary component closed its handle";
}

TEST_F(DatabaseTest, SharedHandlesAreBorrowedAndNeverOutliveTheirLender) {
    TOAKDatabase* lender = NewDatabase();
    lender->SetHandleShared(true);
    auto* borrower = new TOAKDatabase(&Form);
    borrower->SetHandleShared(true);
    // The borrower is given no file name. It can still open, because it takes the handle already
    // open under this name in the session instead of making one.
    borrower->SetDatabaseName("Topics");
    lender->Open();
    borrower->Open();
    // Two components are connected through a single created handle.
    EXPECT_EQ(Engine.Made.size(), 1u);
    EXPECT_EQ(borrower->GetHandle(), lender->GetHandle());
    EXPECT_TRUE(borrower->GetHandleBorrowed());
    // The lookup of a shared handle ignores case as well.
    EXPECT_EQ(DefaultSession()->GetSharedHandle("topics"), lender->GetHandle());

    borrower->Close();
    EXPECT_TRUE(lender->GetConnected()) << "giving back a borrowed handle leaves the lender connected";
    EXPECT_EQ(Engine.Live, 1);
    // Borrowed once more, so that the lender now closes while its handle is in use elsewhere.
    borrower->Open();
    lender->Close();
    EXPECT_FALSE(borrower->GetConnected()) << "the lender's handle goes: its borrowers close first";
    // The borrower drops its pointer too; keeping it would leave it pointing at a handle the
    // lender has destroyed.
    EXPECT_EQ(borrower->GetHandle(), nullptr);
    EXPECT_EQ(Engine.Live, 0);
}

TEST_F(DatabaseTest, AWrongPasswordAsksTheEventAndRetriesUntilRefused) {
    // The fake engine refuses a connect that does not bring this password. The component starts
    // without one, so the first attempt of each case fails.
    Engine.Password = "right";
    const struct {
        const char* name;
        bool silent;
        std::vector<AnsiString> answers;  // passwords the event offers in turn; then it refuses
        bool opens;
        // Attempts expected: one with the component's own password plus one for each answer. With
        // {"wrong", "right"} that is empty, wrong, right: 3.
        int connects;
    } cases[] = {
        {"silent, no event", true, {}, false, 1},
        {"event refuses", false, {}, false, 1},
        {"event gives the password", false, {"right"}, true, 2},
        {"event retries", false, {"wrong", "right"}, true, 3},
        {"event never finds it", false, {"a", "b"}, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The engine lives through all the cases, so its counter starts again for each.
        Engine.Connects = 0;
        // Freed at the end of each pass, which closes its handle and gives back the name "Topics";
        // the next pass could not take that name otherwise.
        auto database = std::unique_ptr<TOAKDatabase>(NewDatabase());
        database->SetSilentMode(c.silent);
        size_t asked = 0;
        if (!c.silent) {
            database->SetOnPassword([&](TObject* sender, bool& goOn) {
                EXPECT_EQ(sender, database.get());
                // The flag arrives false, so a handler that leaves it alone refuses.
                EXPECT_FALSE(goOn);
                // With {"a", "b"} the third call finds asked at 2, offers nothing and leaves goOn
                // false, which ends the retries after 3 connects.
                if (asked < c.answers.size()) {
                    database->SetPassword(c.answers[asked]);
                    goOn = true;
                }
                ++asked;
            });
        }
        std::string error = ErrorOf([&] { database->Open(); });
        EXPECT_EQ(database->GetConnected(), c.opens);
        EXPECT_EQ(Engine.Connects, c.connects);
        // A refusal gives back the engine's own password error, with its native code and without
        // the component's name in front.
        EXPECT_EQ(error, c.opens ? "" : "Cannot open database because incorrect password - Native error: 30445");
        EXPECT_EQ(Engine.Live, c.opens ? 1 : 0);
    }
}

// A factory that returns null instead of raising must still end in an error from the component,
// with a different text for opening and for creating.
TEST_F(DatabaseTest, OtherEngineFailuresPassThroughAndLeaveNoHandle) {
    class TFailingEngine : public TFakeEngine {
        std::unique_ptr<TOAKBaseSession> CreateHandle(const TOAKHandleSettings&) override { return nullptr; }
    } failing;
    SetHandleFactory(&failing);
    TOAKDatabase* database = NewDatabase();
    EXPECT_EQ(ErrorOf([&] { database->Open(); }), "dbTopics: Database open error");
    EXPECT_EQ(ErrorOf([&] { database->CreateDatabase(); }), "dbTopics: Cannot create database");
    EXPECT_FALSE(database->GetConnected());
    // The failing engine is a local object, so the fixture's engine goes back in before it is
    // destroyed.
    SetHandleFactory(&Engine);
}

TEST_F(DatabaseTest, ALeftCommittingFileIsRepairedOnlyWhenTheAnswerIsYes) {
    int rebuilds = 0;
    // Stands in for the copying of tables and runs in the middle of the rebuild, with the damaged
    // file open as source and a new file beside it open as target.
    SetRebuildTableCopier([&](TOAKDatabase& source, TOAKDatabase& target, AnsiString&, bool repairTables) {
        ++rebuilds;
        EXPECT_TRUE(repairTables);
        EXPECT_EQ(target.GetDatabaseFileName(), source.GetDatabaseFileName() + ".tmp");
        EXPECT_TRUE(target.GetConnected());
        EXPECT_TRUE(source.GetConnected());
        EXPECT_TRUE(source.GetExclusive()) << "the damaged file is open to the copy alone";
        EXPECT_EQ(Engine.SettingsByte, 1) << "and marked while it is copied";
        // The text marks the new file, so reading File afterwards shows which of the two is in
        // place.
        WriteFile(target.GetDatabaseFileName(), "rebuilt");
        // The component opens the file again after the rebuild; with the flag still set, that open
        // would find it damaged once more.
        Engine.LeftCommitting = false;
        return true;
    });
    // The columns are name, silent mode, the event's answer, and whether a rebuild is expected.
    const struct {
        const char* name;
        bool silent;
        bool answer;
        bool rebuilt;
    } cases[] = {{"no", false, false, false}, {"yes", false, true, true}, {"silent", true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A finished rebuild clears this flag and replaces the file's content, so both are set
        // again for each case.
        Engine.LeftCommitting = true;
        WriteFile(File, "old");
        rebuilds = 0;
        int asked = 0;
        auto database = std::unique_ptr<TOAKDatabase>(NewDatabase());
        database->SetSilentMode(c.silent);
        database->SetOnNeedRepair([&](TObject*, bool& repair) {
            ++asked;
            repair = c.answer;
        });
        database->Open();
        EXPECT_TRUE(database->GetConnected());
        // The rebuild turns exclusive access on for itself, as the copier sees above; the
        // component's own setting has to come back afterwards.
        EXPECT_FALSE(database->GetExclusive());
        // Fails when a component that was not silent comes out of the repair silent; a case that
        // began silent passes either way.
        EXPECT_FALSE(database->GetSilentMode() && !c.silent);
        EXPECT_EQ(asked, 1) << "a silent component asks its event";
        EXPECT_EQ(rebuilds, c.rebuilt ? 1 : 0);
        // After "no", the damaged file is opened as it is and its content stays untouched.
        EXPECT_EQ(ReadFile(File), c.rebuilt ? "rebuilt" : "old");
        EXPECT_FALSE(FileExists(File + ".tmp"));
        EXPECT_EQ(Engine.SettingsByte, 0);
        // The one live handle is that of the reopened component; the rebuild's source and target
        // handles have been closed.
        EXPECT_EQ(Engine.Live, 1);
        EXPECT_EQ(DefaultSession()->GetDatabaseCount(), 1) << "the rebuild's own component is gone";
    }

    // Silent, with nobody to ask: the damaged file is not opened.
    Engine.LeftCommitting = true;
    WriteFile(File, "old");
    rebuilds = 0;
    // This component has no OnNeedRepair handler, and silent mode rules out asking in another way,
    // so the open ends in an error.
    auto database = std::unique_ptr<TOAKDatabase>(NewDatabase());
    database->SetSilentMode(true);
    EXPECT_EQ(ErrorOf([&] { database->Open(); }),
              "Database file '" + File + "' needs repair: it was not correctly closed last time - Native error: 10498");
    EXPECT_FALSE(database->GetConnected());
    EXPECT_EQ(Engine.Live, 0);
    EXPECT_EQ(rebuilds, 0);
    EXPECT_EQ(ReadFile(File), "old");
}

// Lets the copy fail in three ways, by a reason in its text, by false alone and by an exception,
// and expects the same clean-up and the same outer error after each.
TEST_F(DatabaseTest, ARebuildThatDoesNotFinishFailsTheOpenAndKeepsTheOldFile) {
    Engine.LeftCommitting = true;
    const struct {
        const char* name;
        // Returns what the copier returns and may fill the text with the reason. An empty text
        // becomes "Unknown error"; an exception's message becomes the reason, native code
        // included.
        std::function<bool(AnsiString&)> copy;
        std::string cause;
    } cases[] = {
        {"stopped",
         [](AnsiString& text) {
             text = "The rebuild was stopped";
             return false;
         },
         "The rebuild was stopped"},
        {"failed silently", [](AnsiString&) { return false; }, "Unknown error"},
        {"raises", [](AnsiString&) -> bool { throw EOAKException(20100, "Disk full"); },
         "Disk full - Native error: 20100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(File, "old");
        SetRebuildTableCopier([&](TOAKDatabase&, TOAKDatabase& target, AnsiString& text, bool) {
            // Leaves a partly written target before failing, so the checks below show that it is
            // deleted and not put in the old file's place.
            WriteFile(target.GetDatabaseFileName(), "half");
            return c.copy(text);
        });
        auto database = std::unique_ptr<TOAKDatabase>(NewDatabase());
        int asked = 0;
        database->SetOnNeedRepair([&](TObject*, bool& repair) {
            ++asked;
            repair = true;
        });
        std::vector<TOAKRepairResult> after;
        // The result is copied at each event, because the second attempt replaces what the
        // component holds.
        database->SetAfterRepair([&](TObject*) { after.push_back(database->GetRepairResult()); });
        // Opened twice to show that a failed repair is not remembered as an answer: the file is
        // still marked, so the question comes again.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            // The reason is wrapped in the open's own error. For "raises" the text ends in "Disk
            // full - Native error: 20100 - Native error: 20239": the inner code comes from the
            // copy, the outer one from the failed repair.
            EXPECT_EQ(ErrorOf([&] { database->Open(); }),
                      "Cannot repair database file '" + File + "': " + c.cause + " - Native error: 20239");
            EXPECT_FALSE(database->GetConnected()) << "the damaged file is not opened";
            EXPECT_EQ(Engine.Live, 0);
            EXPECT_EQ(asked, attempt) << "every later open asks again";
        }
        // An assertion, since the next lines index into the vector.
        ASSERT_EQ(after.size(), 2u);
        EXPECT_FALSE(after[0].Succeeded) << "AfterRepair tells the failure";
        EXPECT_EQ(after[0].ErrorText, c.cause);
        EXPECT_EQ(ReadFile(File), "old");
        EXPECT_FALSE(FileExists(File + ".tmp"));
        EXPECT_EQ(Engine.SettingsByte, 0);
        EXPECT_FALSE(database->GetExclusive());
    }
    // Straight calls report why.
    auto database = std::unique_ptr<TOAKDatabase>(NewDatabase());
    SetRebuildTableCopier(nullptr);
    // Filled beforehand to show that the call replaces the text instead of adding to it.
    AnsiString text = "stale";
    EXPECT_FALSE(database->RebuildDatabaseFile(text));
    EXPECT_EQ(text, "Database rebuild is not available");
    // What the copy could not read is told after a rebuild that finished.
    SetRebuildTableCopier([](TOAKDatabase& source, TOAKDatabase&, AnsiString&, bool) {
        // The figures are rows kept and rows lost. Animals lost none and has no message, so it is
        // left out of the text but still counted among the result's tables.
        source.ReportRepairedTable({"Animals", 7, 0}, "");
        source.ReportRepairedTable({"Seasons", 5, 3}, "Record #2 was not read\r\n");
        return true;
    });
    bool succeeded = false;
    database->SetAfterRepair([&](TObject*) { succeeded = database->GetRepairResult().Succeeded; });
    EXPECT_TRUE(database->RebuildDatabaseFile(text));
    EXPECT_TRUE(succeeded);
    // Only Seasons appears: its 5 kept and 3 lost rows make the first line, and the message handed
    // over with it follows unchanged.
    EXPECT_EQ(text, "Table 'Seasons': 5 rows kept, 3 rows lost\r\nRecord #2 was not read\r\n");
    EXPECT_EQ(database->GetRepairResult().Tables.size(), 2u);
    // This copier writes no bytes itself. The content comes from making the target file on the
    // fake engine, which shows that the target took the old file's place.
    EXPECT_EQ(ReadFile(File), "new");
}

TEST_F(DatabaseTest, RepairEventsFrameTheRebuildAndItsProgress) {
    std::vector<std::string> calls;
    auto database = std::unique_ptr<TOAKDatabase>(NewDatabase());
    database->SetBeforeRepair([&](TObject*) { calls.push_back("before"); });
    database->SetAfterRepair([&](TObject*) { calls.push_back("after"); });
    database->SetOnRepairProgress([&](TObject*, int32_t percent, bool& goOn) {
        calls.push_back(std::to_string(percent));
        // Goes on at 0 and stops at 50, so the copier returns before it reports 90.
        goOn = percent < 50;
    });
    SetRebuildTableCopier([&](TOAKDatabase& source, TOAKDatabase&, AnsiString&, bool) {
        // The copier has to pass the stop on: RepairProgress returns false once the handler
        // refuses, and the copier's own false then ends the rebuild.
        for (int32_t percent : {0, 50, 90})
            if (!source.RepairProgress(percent)) return false;
        return true;
    });
    AnsiString text;
    EXPECT_FALSE(database->RebuildDatabaseFile(text)) << "a stopped rebuild is no rebuild";
    // AfterRepair comes even when the rebuild was stopped, so a handler that opened a progress
    // window in BeforeRepair can close it there.
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "0", "50", "after"}));
    EXPECT_EQ(ReadFile(File), "old");

    // A finished copy reports the end.
    calls.clear();
    // This handler leaves the flag alone and the rebuild runs to its end, so here the flag arrives
    // true, unlike the one of the password event.
    database->SetOnRepairProgress([&](TObject*, int32_t percent, bool&) { calls.push_back(std::to_string(percent)); });
    EXPECT_TRUE(database->RebuildDatabaseFile(text));
    // The copier reports 90 at most; the 100 is added by the rebuild once the copy has succeeded.
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "0", "50", "90", "100", "after"}));
}

TEST_F(DatabaseTest, TableNamesAndTableExistence) {
    TOAKDatabase* database = NewDatabase();
    TStringList names;
    // An entry from before must be gone afterwards: the list is replaced, which the count of 2
    // confirms.
    names.Add("stale");
    database->GetTableNames(names);
    EXPECT_EQ(names.GetCount(), 2);
    EXPECT_EQ(names.Get(0), "Animals");
    EXPECT_FALSE(database->GetConnected()) << "a closed database is closed again";
    EXPECT_EQ(Engine.Live, 0);
    database->Open();
    // Already open this time, so the call leaves the connection as it found it.
    database->GetTableNames(names);
    EXPECT_TRUE(database->GetConnected());

    database->Close();
    EXPECT_TRUE(database->TableExists("Seasons"));
    EXPECT_TRUE(database->GetConnected()) << "asking for a table connects for good";
    EXPECT_FALSE(database->TableExists("Weather"));
}

TEST_F(DatabaseTest, TransactionsNeedAnOpenDatabaseAndDoNotNest) {
    TOAKDatabase* database = NewDatabase();
    // The unary plus turns each lambda into a plain function pointer; without it the three would
    // have different types and could not share one list.
    for (auto action : {+[](TOAKDatabase* d) { d->StartTransaction(); }, +[](TOAKDatabase* d) { d->Commit(true); },
                        +[](TOAKDatabase* d) { d->Rollback(); }})
        EXPECT_EQ(ErrorOf([&] { action(database); }), "dbTopics: Cannot perform this operation on a closed database");
    // Asking for the state of a closed database answers false, where the three actions raise an
    // error.
    EXPECT_FALSE(database->GetInTransaction());
    database->Open();
    database->StartTransaction();
    EXPECT_TRUE(database->GetInTransaction());
    // The refused second start leaves the running transaction intact, and the commit below ends
    // it.
    EXPECT_EQ(ErrorOf([&] { database->StartTransaction(); }), "dbTopics: Database already in transaction");
    database->Commit();
    EXPECT_FALSE(database->GetInTransaction());
}

TEST_F(DatabaseTest, CreateAndDeleteWorkOnAClosedDatabaseOnly) {
    TOAKDatabase* database = NewDatabase();
    database->CreateDatabase();
    // The file given to the engine is the component's own. Creating needs a handle for a moment
    // but does not leave the component connected.
    EXPECT_EQ(Engine.Created, std::vector<AnsiString>{File});
    EXPECT_EQ(Engine.Live, 0) << "the creating handle is gone";
    database->Open();
    EXPECT_EQ(ErrorOf([&] { database->DeleteDatabase(); }),
              "dbTopics: Cannot perform this operation on an open database");
    database->Close();
    database->DeleteDatabase();
    EXPECT_FALSE(FileExists(File));
    // The file is already gone, and deleting it again is an error, not a silent success.
    EXPECT_EQ(ErrorOf([&] { database->DeleteDatabase(); }), "dbTopics: Cannot delete database file '" + File + "'");
}

TEST_F(DatabaseTest, KeepConnectionOffClosesAnUnusedDatabase) {
    TOAKDatabase* database = NewDatabase();
    database->Open();
    // No dataset and no OpenDatabase call uses the component, so switching the setting off
    // disconnects at once.
    database->SetKeepConnection(false);
    EXPECT_FALSE(database->GetConnected());
    database->SetKeepConnection(true);
    // Finds the existing component by name, connects it again and counts one use.
    DefaultSession()->OpenDatabase("Topics");
    database->SetKeepConnection(false);
    EXPECT_TRUE(database->GetConnected()) << "an OpenDatabase use holds it";
    // Gives back the last use; with the setting off, that is what closes the connection.
    DefaultSession()->CloseDatabase(database);
    EXPECT_FALSE(database->GetConnected());
}

}  // namespace

// The components over the engine's own local sessions.
class DatabaseOverEngineTest : public ::testing::Test {
protected:
    DatabaseOverEngineTest() {
        // Finalizing first clears sessions and components that an earlier test left in the
        // process; the initialization then starts from an empty state.
        OAKMainFinalization();
        OAKMainInitialization();
    }
    // Runs after the members of a derived fixture are destroyed, so a form's components are freed
    // before the engine's shared state goes.
    ~DatabaseOverEngineTest() override { OAKMainFinalization(); }
};

TEST_F(DatabaseOverEngineTest, SessionsShareTheMemoryDatabaseAndKeepTempApart) {
    TOAKDatabase* memory = DefaultSession()->OpenDatabase("MEMORY");
    // The component exposes the handle by its base type; making tables needs the local session
    // behind it.
    auto* handle = dynamic_cast<TOAKLocalSession*>(memory->GetHandle());
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->IsConnected());
    CreateTopicTable(*handle, "Animals");

    TComponent form(nullptr);
    auto* session = new TOAKSession(&form);
    session->SetSessionName("Planner");
    TOAKDatabase* other = session->OpenDatabase("MEMORY");
    // Each session has its own component for the name, although both reach the same database data.
    ASSERT_NE(other, memory);
    EXPECT_EQ(dynamic_cast<TOAKLocalSession*>(other->GetHandle())->GetDatabaseData(), handle->GetDatabaseData());
    TStringList names;
    other->GetTableNames(names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(names.Get(0), "Animals");
    // The table was made through the first session's handle, so finding it here proves the data is
    // shared and not merely named alike.
    EXPECT_TRUE(other->TableExists("Animals"));

    TOAKDatabase* temp = session->OpenDatabase("TEMP");
    EXPECT_FALSE(temp->TableExists("Animals"));
    // Deactivating the session removes its temporary components, so other and temp must not be
    // used after this line.
    session->SetActive(false);
    EXPECT_EQ(session->GetDatabaseCount(), 0);
    EXPECT_TRUE(memory->GetConnected()) << "the default session's component is untouched";
}

// The child process ends through std::exit, which destroys static objects but not the locals of
// the block, so form and session are still there during teardown. Code 0 shows that the database
// was connected at that moment; 2 would mean it was not, and a crash while closing would end the
// child without the expected code.
TEST_F(DatabaseOverEngineTest, AProgramThatExitsWithSessionsStillOpenClosesThemFirst) {
    // The engine's special databases and the session list are process-wide; exiting with a database component
    // still connected must disconnect it from live database data.
    EXPECT_EXIT(
        {
            TComponent form(nullptr);
            auto* session = new TOAKSession(nullptr);
            session->SetSessionName("Left open");
            TOAKDatabase* memory = session->OpenDatabase("MEMORY");
            CreateTopicTable(*dynamic_cast<TOAKLocalSession*>(memory->GetHandle()), "Animals");
            session->OpenDatabase("TEMP");
            std::exit(memory->GetConnected() ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// A dataset over one table of its database, as the table component makes it.
class TAnimals : public TOAKDataSet {
public:
    using TOAKDataSet::TOAKDataSet;

protected:
    // Builds the cursor on the handle of the dataset's database, which must therefore be connected
    // by now. Session and table name are set before OpenTable uses them. The unique_ptr frees the
    // cursor if opening raises; on success release hands it to the caller.
    TOAKCursor* CreateHandle() override {
        auto cursor = std::make_unique<TOAKLocalCursor>();
        cursor->SetSession(GetDatabase()->GetHandle());
        cursor->SetTableName("Animals");
        cursor->OpenTable(&GetOAKFieldDefs(), &GetOAKIndexDefs(), &GetOAKConstraintDefs());
        return cursor.release();
    }
};

TEST_F(DatabaseOverEngineTest, DatasetsOpenTheirDatabaseThroughTheSessionAndCloseWithIt) {
    TOAKDatabase* setup = DefaultSession()->OpenDatabase("MEMORY");
    CreateTopicTable(*dynamic_cast<TOAKLocalSession*>(setup->GetHandle()), "Animals");
    // Gives back the use taken for the set-up. The component stays in the session with its
    // connection kept, so the datasets below find this same one.
    DefaultSession()->CloseDatabase(setup);

    TComponent form(nullptr);
    auto* first = new TAnimals(&form);
    auto* second = new TAnimals(&form);
    for (TAnimals* dataSet : {first, second}) {
        // The dataset knows its database by name alone; Open has the session turn that into a
        // component.
        dataSet->SetDatabaseName("MEMORY");
        dataSet->Open();
    }
    TOAKDatabase* database = DefaultSession()->FindDatabase("MEMORY");
    ASSERT_EQ(database, setup) << "the session's component of that name serves the datasets";
    EXPECT_EQ(first->GetDatabase(), database);
    // Each open dataset counts as one use, so two datasets give 2.
    EXPECT_EQ(database->GetUseCount(), 2);
    ASSERT_EQ(database->GetDataSetCount(), 2);

    // Closing the database closes its datasets first, since their cursors work on the handle that
    // is about to go.
    database->Close();
    EXPECT_FALSE(first->GetActive());
    EXPECT_FALSE(second->GetActive());
    EXPECT_EQ(database->GetDataSetCount(), 0);
    EXPECT_FALSE(database->GetConnected());

    // Without kept connections, the last dataset to close frees the temporary component.
    database->SetKeepConnection(false);
    first->Open();
    EXPECT_TRUE(database->GetConnected());
    first->Close();
    // The component was freed by the close above, so the database pointer is no longer valid.
    EXPECT_EQ(DefaultSession()->FindDatabase("MEMORY"), nullptr);
}

// Database files made through the components.
class DatabaseFileTest : public DatabaseOverEngineTest {
protected:
    // Several components in one test use the same File; they differ in name, since a session would
    // refuse a duplicate.
    TOAKDatabase* NewDatabase(const char* name, const AnsiString& password = "") {
        auto* database = new TOAKDatabase(&Form);
        database->SetName(AnsiString("db") + name);
        database->SetDatabaseName(name);
        database->SetDatabaseFileName(File);
        database->SetPassword(password);
        return database;
    }
    // Rewrites bytes of the file header (the database starts at the file's beginning).
    void PatchHeader(int64_t offset, const void* bytes, size_t count) {
        // Opening for both input and output keeps the existing content, where output alone would
        // empty the file. The write then replaces just count bytes at the offset.
        std::fstream file(File, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    }

    TTempFolder Folder;
    // Only a path: the file does not exist until a test calls CreateDatabase.
    AnsiString File = Folder.File("file.OAK");
    TComponent Form{nullptr};
};

TEST_F(DatabaseFileTest, AFileIsCreatedAndAFormConnectsToItFromItsStoredProperties) {
    TOAKDatabase* maker = NewDatabase("Maker");
    maker->CreateDatabase();
    ASSERT_TRUE(FileExists(File));
    maker->Open();
    CreateTopicTable(*dynamic_cast<TOAKLocalSession*>(maker->GetHandle()), "Animals");
    // The table was made on this connection; closing it leaves the loaded component to read the
    // file on its own.
    maker->Close();

    auto* loaded = new TOAKDatabase(&Form);
    loaded->SetLoading(true);
    SetOrdProp(loaded, "Connected", 1);
    SetStrProp(loaded, "DatabaseFileName", File);
    SetStrProp(loaded, "DatabaseName", "Topics");
    loaded->Loaded();
    ASSERT_TRUE(loaded->GetConnected());
    TStringList names;
    loaded->GetTableNames(names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(names.Get(0), "Animals");
    EXPECT_EQ(loaded->GetPageSize(), 4096);

    // The engine refuses to create a file this process has open; its error passes unchanged.
    EXPECT_EQ(ErrorOf([&] { maker->CreateDatabase(); }),
              "Cannot create database. Database is already open - Native error: 20092");
    // The refused creation has not disturbed the connection that holds the file.
    EXPECT_TRUE(loaded->GetConnected());
}

TEST_F(DatabaseFileTest, ASecondConnectionToAnOpenProtectedFileGivingAPasswordNeedsTheRightOne) {
    // The pointer is dropped, but the form still owns the component, which is closed and keeps the
    // name "Maker".
    NewDatabase("Maker", "Secret7")->CreateDatabase();
    TOAKDatabase* first = NewDatabase("Topics", "Secret7");
    first->Open();
    TOAKDatabase* second = NewDatabase("Other", "guess");
    // Silent and without an event, so the wrong password raises at once. It is checked even though
    // the first component already has the file open in this process.
    second->SetSilentMode(true);
    EXPECT_EQ(ErrorOf([&] { second->Open(); }),
              "Cannot open database because incorrect password - Native error: 30445");
    EXPECT_FALSE(second->GetConnected());
    TOAKDatabase* third = NewDatabase("Third", "Secret7");
    third->Open();
    EXPECT_TRUE(third->GetConnected());
    EXPECT_TRUE(first->GetConnected());
}

TEST_F(DatabaseFileTest, AProtectedFileOpensWithThePasswordItsEventGives) {
    NewDatabase("Maker", "Secret7")->CreateDatabase();
    TOAKDatabase* database = NewDatabase("Topics", "guess");
    // Stays on for the whole test: the first open fails without asking, the second asks because an
    // event is now assigned.
    database->SetSilentMode(true);
    EXPECT_EQ(ErrorOf([&] { database->Open(); }),
              "Cannot open database because incorrect password - Native error: 30445");
    EXPECT_FALSE(database->GetConnected());

    int asked = 0;
    database->SetOnPassword([&](TObject*, bool& goOn) {
        // The first call gives another wrong password and the second the right one, so the open
        // succeeds with asked at 2.
        database->SetPassword(++asked == 1 ? "still wrong" : "Secret7");
        goOn = true;
    });
    database->Open();
    EXPECT_TRUE(database->GetConnected());
    EXPECT_EQ(asked, 2);
}

TEST_F(DatabaseFileTest, AFileLeftCommittingOrOfTheOldFormatAsksBeforeItIsRebuilt) {
    TOAKDatabase* maker = NewDatabase("Maker");
    maker->CreateDatabase();
    maker->Open();
    CreateTopicTable(*dynamic_cast<TOAKLocalSession*>(maker->GetHandle()), "Old");
    // Closes the file before the header is patched, so that the component cannot write over the
    // changed byte afterwards.
    delete maker;
    const uint8_t committing = 1;
    // Sets the byte that the handle later returns as its settings byte; the copier reads 1 from it
    // below.
    PatchHeader(42, &committing, 1);
    int rebuilds = 0;
    // Captured by reference, so changing it later switches the same copier from a failed copy to a
    // finished one.
    bool finishCopy = false;
    SetRebuildTableCopier([&](TOAKDatabase& source, TOAKDatabase& target, AnsiString&, bool) {
        ++rebuilds;
        EXPECT_EQ(source.GetHandle()->GetSettingsByte(), 1);
        TStringList tables;
        // The marked file can still be read as the source and lists its one table, "Old".
        source.GetTableNames(tables);
        EXPECT_EQ(tables.GetCount(), 1);
        // The target gets a table with another name, so the list of tables tells the new file from
        // the old one.
        CreateTopicTable(*dynamic_cast<TOAKLocalSession*>(target.GetHandle()), "Animals");
        return finishCopy;
    });
    TOAKDatabase* database = NewDatabase("Topics");
    int asked = 0;
    database->SetOnNeedRepair([&](TObject*, bool& repair) {
        ++asked;
        repair = false;
    });
    // The answer is no: the file opens as it is and its mark remains for the next open.
    database->Open();
    EXPECT_TRUE(database->GetConnected());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rebuilds, 0);
    database->Close();

    // An old file is converted without the repair question; a conversion that does not finish keeps it and
    // fails the open.
    const double oldVersion = 2.5;
    // Overwrites eight bytes from offset 18, which leaves the mark at offset 42 as it was.
    PatchHeader(18, &oldVersion, sizeof oldVersion);
    // Taken after both patches, so the comparison below covers the changed header too.
    const AnsiString before = ReadFile(File);
    EXPECT_EQ(ErrorOf([&] { database->Open(); }),
              "Cannot repair database file '" + File + "': Unknown error - Native error: 20239");
    // Still 1 from the earlier open, although the file is also marked as left committing: the
    // conversion goes ahead without the question.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(database->GetConnected());
    EXPECT_EQ(ReadFile(File), before);

    // A finished conversion puts the new file in the old one's place.
    finishCopy = true;
    // The failed attempt changed nothing in the file, so this open starts the conversion anew, now
    // with a copier that finishes.
    database->Open();
    EXPECT_EQ(rebuilds, 2);
    TStringList tables;
    database->GetTableNames(tables);
    ASSERT_EQ(tables.GetCount(), 1);
    EXPECT_EQ(tables.Get(0), "Animals");
    EXPECT_EQ(database->GetHandle()->GetSettingsByte(), 0);
    EXPECT_FALSE(FileExists(File + ".tmp"));
    database->Close();
    database->Open();
    // The count has not moved, so neither the old version nor the mark was carried into the new
    // file.
    EXPECT_EQ(rebuilds, 2) << "the new file is sound";
}

TEST_F(DatabaseFileTest, ARepairedFileKeepsItsTablesAndRows) {
    TOAKDatabase* maker = NewDatabase("Maker", "Secret7");
    maker->CreateDatabase();
    maker->Open();
    // Belongs to maker and is valid until maker is deleted, so the cursor below has its own block
    // and is gone before that.
    auto& handle = *dynamic_cast<TOAKLocalSession*>(maker->GetHandle());
    CreateTopicTable(handle, "Animals");
    // Stays empty, so the repair also has to carry over a table without rows.
    CreateTopicTable(handle, "Seasons");
    {
        TTopicCursor animals(handle, "Animals");
        animals.Open();
        for (const char* activity : {"Frogspawn", "Minibeast hunt", "Bird feeders"})
            ASSERT_EQ(animals.Insert(activity, "KUW"), 0);
        animals.Close();
    }
    delete maker;
    const uint8_t committing = 1;
    PatchHeader(42, &committing, 1);

    // The password is needed to open the damaged file, and the rebuilt file must still ask for it.
    TOAKDatabase* database = NewDatabase("Topics", "Secret7");
    // No copier is set in this test, so real tables and rows go through the rebuild.
    database->SetOnNeedRepair([](TObject*, bool& repair) { repair = true; });
    std::vector<int32_t> progress;
    database->SetOnRepairProgress([&](TObject*, int32_t percent, bool&) { progress.push_back(percent); });
    database->Open();
    ASSERT_TRUE(database->GetConnected());
    EXPECT_FALSE(FileExists(File + ".tmp"));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    TStringList tables;
    database->GetTableNames(tables);
    EXPECT_EQ(tables.GetCount(), 2);
    TTopicCursor animals(*dynamic_cast<TOAKLocalSession*>(database->GetHandle()), "Animals");
    animals.Open();
    // The same three rows come back in the order in which they were inserted.
    EXPECT_EQ(animals.Activities(), (std::vector<std::string>{"Frogspawn", "Minibeast hunt", "Bird feeders"}));
    animals.Close();

    // The rebuilt file is consistent and keeps its password.
    database->Close();
    // Fails the test if it is called at all: the repair must have removed the mark that led to the
    // question.
    database->SetOnNeedRepair([](TObject*, bool&) { ADD_FAILURE() << "asked again"; });
    database->Open();
    database->Close();
    // A wrong password has to be refused by the new file; if the rebuild had dropped the
    // protection, this open would succeed.
    database->SetPassword("guess");
    database->SetSilentMode(true);
    EXPECT_EQ(ErrorOf([&] { database->Open(); }),
              "Cannot open database because incorrect password - Native error: 30445");
}
