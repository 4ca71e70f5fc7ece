// Two processes on one multi-user database file through the table component: the result codes that another
// process's locks and changes leave reach this process as engine errors with their fixed texts. The second process
// is this test executable run again (testing/ChildProcess.h), driving its own table component by the steps below.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKEngineError.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKException.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Clock.h"

namespace {

// What the second process keeps between steps, since each step is a separate call. Members are
// destroyed in reverse order: the form goes first with the components it owns, then the guard,
// then the clock the guard refers to.
struct TOther {
    TMillisecondWaitClock Clock;
    std::unique_ptr<TClockGuard> ClockGuard;
    std::unique_ptr<TComponent> Form;
    TOAKDatabase* Database = nullptr;
    TOAKTable* Table = nullptr;
};

// Built on first use, so the state comes into being only in a process that runs one of the steps.
TOther& Other() {
    static TOther other;
    return other;
}

// Runs a step of the second process; an exception answers its message.
std::string Guarded(const std::function<void()>& step) {
    try {
        step();
    } catch (const Exception& e) {
        return e.GetMessage();
    }
    return "ok";
}

// Both processes set up their database here, so they agree on multi-user mode. It is returned
// closed, belongs to the owner, and must be opened by the caller.
TOAKDatabase* NewDatabase(TComponent* owner, const std::string& fileName) {
    auto* database = new TOAKDatabase(owner);
    database->SetDatabaseName("Topics");
    database->SetDatabaseFileName(fileName);
    database->SetMultiUser(true);
    return database;
}

// Finds its database by the name "Topics", so a component from NewDatabase has to be there before
// the table is opened. The owner frees it.
TOAKTable* NewTable(TComponent* owner) {
    auto* table = new TOAKTable(owner);
    table->SetDatabaseName("Topics");
    table->SetTableName("Topic");
    return table;
}

// The lambda runs while the globals of the executable are initialised. Test process and second
// process are the same executable, so the steps are registered in both before any test or command
// starts. The bool itself carries no information.
const bool kOAKDataSetProcessSteps = [] {
    RegisterOAKChildStep("dataset-open", [](const std::vector<std::string>& args) {
        return Guarded([&] {
            TOther& other = Other();
            // The clock is in place before the database opens, so all later steps of this process
            // run under it as well.
            other.ClockGuard = std::make_unique<TClockGuard>(other.Clock);
            other.Form = std::make_unique<TComponent>(nullptr);
            other.Database = NewDatabase(other.Form.get(), args.at(0));
            other.Database->Open();
            other.Table = NewTable(other.Form.get());
            other.Table->Open();
        });
    });
    RegisterOAKChildStep("dataset-edit", [](const std::vector<std::string>& args) {
        return Guarded([&] {
            Other().Table->Locate("Activity", Variant(args.at(0)), TLocateOptions());
            // The step returns with the record still in edit, which keeps its lock until
            // "dataset-cancel" arrives.
            Other().Table->Edit();
        });
    });
    RegisterOAKChildStep("dataset-cancel",
                         [](const std::vector<std::string>&) { return Guarded([] { Other().Table->Cancel(); }); });
    RegisterOAKChildStep("dataset-insert-in-transaction", [](const std::vector<std::string>& args) {
        return Guarded([&] {
            // The transaction stays open after the step and holds the table until
            // "dataset-commit". The second argument is optional: "Weaving" is stored with area
            // "CD", "Weaving CLL" with area "CLL".
            Other().Database->StartTransaction();
            Other().Table->AppendRecord({Variant(args.at(0)), Variant(args.size() > 1 ? args[1] : "CD")});
        });
    });
    RegisterOAKChildStep("dataset-commit", [](const std::vector<std::string>&) {
        return Guarded([] { Other().Database->Commit(true); });
    });
    // "dataset-lock TYPE" / "dataset-unlock TYPE": takes or gives back a table lock of the type.
    RegisterOAKChildStep("dataset-lock", [](const std::vector<std::string>& args) {
        const auto type = static_cast<uint8_t>(std::stoi(args.at(0)));
        // A refusal is reported by the result here, not by an exception, hence the separate answer
        // "refused".
        return std::string(Other().Table->GetCursor()->LockTable(type, 1, true, 0) ? "ok" : "refused");
    });
    RegisterOAKChildStep("dataset-unlock", [](const std::vector<std::string>& args) {
        const auto type = static_cast<uint8_t>(std::stoi(args.at(0)));
        return std::string(Other().Table->GetCursor()->UnlockTable(type, true) ? "ok" : "refused");
    });
    RegisterOAKChildStep("dataset-delete", [](const std::vector<std::string>& args) {
        return Guarded([&] {
            Other().Table->Locate("Activity", Variant(args.at(0)), TLocateOptions());
            Other().Table->Delete();
        });
    });
    return true;
}();

// This process creates the file, opens it through the component and adds three rows; only then
// does the second process start and open the same file. Each test then alternates between
// Child->Run, which waits for the step's answer, and its own table, so the order of events between
// the processes is fixed.
class OAKDataSetProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        OAKMainInitialization();
        FileName = Folder.File("shared.oak");
        auto creator = NewSession("Topics", FileName);
        creator->CreateDatabase();
        {
            // The block ends this session before the component opens the file.
            auto session = NewSession("Topics", FileName);
            session->SetMultiUser(true);
            session->SetConnected(true);
            CreateTopicTable(*session, "Topic");
        }
        // The pointer need not be kept: the form owns the database, and the table reaches it by
        // name.
        NewDatabase(&Form, FileName)->Open();
        Table = NewTable(&Form);
        Table->Open();
        for (const char* activity : {"Painting", "Counting", "Singing"})
            Table->AppendRecord({Variant(activity), Variant("CD")});
        Child = std::make_unique<TChildProcess>();
        ASSERT_EQ(Child->Run("dataset-open " + FileName), "ok");
    }
    void TearDown() override {
        // SetUp may have stopped before the child was created. The child finishes first, so its
        // locks are gone before this process closes its table.
        if (Child) {
            EXPECT_EQ(Child->Finish(), 0);
        }
        Child.reset();
        Table->Close();
        OAKMainFinalization();
    }
    // The engine error the action raises, as the user sees it.
    std::string EngineErrorOf(const std::function<void()>& action) {
        // The replaced clock lasts only for this action. The second process is not affected, as it
        // has installed a clock of its own.
        TFakeClock clock;
        TClockGuard guard(clock);
        try {
            // Only engine errors are turned into text. Any other exception leaves the method and
            // fails the test, so a wrong exception type cannot pass as "none".
            action();
        } catch (const EOAKEngineError& e) {
            return e.GetMessage();
        }
        return "none";
    }

    TTempFolder Folder;
    std::string FileName;
    TComponent Form{nullptr};
    TOAKTable* Table = nullptr;
    std::unique_ptr<TChildProcess> Child;
};

}  // namespace

TEST_F(OAKDataSetProcessTest, ARecordTheOtherProcessEditsIsLocked) {
    ASSERT_EQ(Child->Run("dataset-edit Painting"), "ok");
    ASSERT_TRUE(Table->Locate("Activity", Variant("Painting"), TLocateOptions()));
    EXPECT_EQ(EngineErrorOf([&] { Table->Edit(); }), "Oak Engine Error # -12 Record is locked");
    // A refused edit must not leave the table in edit state; the delete that follows starts from
    // browse.
    EXPECT_EQ(Table->GetState(), dsBrowse);
    EXPECT_EQ(EngineErrorOf([&] { Table->Delete(); }), "Oak Engine Error # -12 Record is locked");
    ASSERT_EQ(Child->Run("dataset-cancel"), "ok");
    // The same edit succeeds once the other process has cancelled. No new Locate is needed,
    // because the refusals left the table on "Painting".
    Table->Edit();
    Table->FieldByName("Aspect")->SetAsString("mine");
    Table->Post();
}

TEST_F(OAKDataSetProcessTest, AnInsertIntoATableTheOtherProcessHoldsIsRefused) {
    // The row is inserted but not committed, and the open transaction alone is enough to keep this
    // process from inserting.
    ASSERT_EQ(Child->Run("dataset-insert-in-transaction Weaving"), "ok");
    EXPECT_EQ(EngineErrorOf([&] {
                  Table->AppendRecord({Variant("Puppets"), Variant("CLL")});
              }),
              "Oak Engine Error # -13 Table is locked");
    // The refused post leaves the new record pending. It has to be cancelled before the second
    // attempt, which builds the record again from its values.
    EXPECT_EQ(Table->GetState(), dsInsert);
    Table->Cancel();
    ASSERT_EQ(Child->Run("dataset-commit"), "ok");
    Table->AppendRecord({Variant("Puppets"), Variant("CLL")});
    // Rereads the table so that the row committed by the other process can be located.
    Table->Refresh();
    EXPECT_TRUE(Table->Locate("Activity", Variant("Weaving"), TLocateOptions()));
}

TEST_F(OAKDataSetProcessTest, ARecordTheOtherProcessDeletedCannotBeEdited) {
    // The row is made current before the other process deletes it, so this process is left
    // standing on a record that no longer exists. Edit has to notice this by itself, as nothing
    // refreshes the table in between.
    ASSERT_TRUE(Table->Locate("Activity", Variant("Counting"), TLocateOptions()));
    ASSERT_EQ(Child->Run("dataset-delete Counting"), "ok");
    EXPECT_EQ(EngineErrorOf([&] { Table->Edit(); }),
              "Oak Engine Error # -6 Error updating record - record was deleted by other process");
}

TEST_F(OAKDataSetProcessTest, AKeySearchSeesTheOtherProcessesRowsAndWaitsWhileItHoldsTheTable) {
    Table->SetIndexName("IndexName");
    EXPECT_FALSE(Table->FindKey({Variant("CLL")}));
    ASSERT_EQ(Child->Run("dataset-insert-in-transaction Weaving CLL"), "ok");
    ASSERT_EQ(Child->Run("dataset-commit"), "ok");
    // The same search failed before the commit. It finds the row now without a Refresh, so the key
    // search itself must take notice of the other process's changes.
    ASSERT_TRUE(Table->FindKey({Variant("CLL")}));
    EXPECT_EQ(Table->FieldByName("Activity")->GetAsString(), "Weaving");

    // A lock taken for a commit keeps readers out: the search gives up, and the row stays current.
    ASSERT_EQ(Child->Run("dataset-lock 4"), "ok");
    // EngineErrorOf does not serve here: the search raises the storage's EOAKException, whose
    // message has another form and carries the native error number.
    std::string refusal;
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        try {
            Table->FindKey({Variant("CD")});
        } catch (const EOAKException& e) {
            refusal = e.GetMessage();
        }
    }
    EXPECT_EQ(refusal, "Table is locked - Native error: 20215");
    EXPECT_EQ(Table->FieldByName("Activity")->GetAsString(), "Weaving");
    ASSERT_EQ(Child->Run("dataset-unlock 4"), "ok");
    // With the lock given back, the search that was refused above now succeeds, so the failure
    // left nothing behind in the table.
    ASSERT_TRUE(Table->FindKey({Variant("CD")}));
    EXPECT_EQ(Table->FieldByName("Area")->GetAsString(), "CD");
}
