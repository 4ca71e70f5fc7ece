// Several processes on one multi-user database file: each extra process is this test executable run again
// (testing/ChildProcess.h) and drives its own session and cursor by the steps registered here.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "db/components/OAKOpenDatabases.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKLockManager.h"
#include "db/storage/OAKBTreeIndex.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Clock.h"

namespace {

const char* const kTopicAreas[] = {"CD", "CLL", "MD", "PSED", "PD", "KUW"};

// The state of a second process: one session and cursor on the shared file, and a worker thread.
struct TChild {
    TMillisecondWaitClock Clock;
    std::unique_ptr<TClockGuard> ClockGuard;
    std::unique_ptr<TOAKLocalSession> Session;
    std::unique_ptr<TTopicCursor> Topics;
    std::thread Worker;
    std::string Result;
    // The endless inserter stops after its current insert when asked to hold, and says when it has.
    std::atomic<bool> Hold{false};
    std::atomic<bool> Holding{false};
};

TChild& Child() {
    static TChild child;
    return child;
}

std::string Code(int32_t result) { return std::to_string(result); }

int32_t PostNew(TTopicCursor& topics, const std::string& activity, const std::string& area, const std::string& aspect) {
    topics->InitRecord(topics->GetCurrentRecord(), true);
    topics.SetText(tcActivity, activity);
    topics.SetText(tcArea, area);
    topics.SetText(tcAspect, aspect);
    topics->PostRecord(true);
    return topics->GetLastResult();
}

// Mixed inserts, updates and deletes of this process's own rows; every committed change is logged (flushed)
// after the engine has answered it.
std::string MixedWork(int32_t process, int32_t count, const std::string& logName) {
    TTopicCursor& topics = *Child().Topics;
    std::ofstream log(logName);
    std::mt19937 random(static_cast<uint32_t>(process) * 7919u + 1u);
    struct TOwn {
        std::string Name;
        void* Bookmark;
    };
    std::vector<TOwn> own;
    int32_t refused = 0;
    auto goTo = [&](const TOwn& row) {
        topics->RestorePosition(row.Bookmark);
        if (topics->GetRecord(grmCurrent) != nrFound || topics.Text(tcActivity) != row.Name)
            throw std::runtime_error("own row " + row.Name + " lost");
    };
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t choice = random() % 10;
        const std::string area = kTopicAreas[random() % 6];
        const std::string version = "v" + std::to_string(i);
        if (own.empty() || choice < 5) {
            const std::string name = "p" + std::to_string(process) + "-" + std::to_string(i);
            const int32_t result = PostNew(topics, name, area, version);
            if (result != crOK) {
                ++refused;
                continue;
            }
            own.push_back({name, topics->SavePosition()});
            log << "I " << name << ' ' << area << ' ' << version << std::endl;
        } else if (choice < 8) {
            const TOwn& row = own[random() % own.size()];
            goTo(row);
            int32_t result = topics.Edit();
            if (result == crOK) {
                topics.SetText(tcArea, area);
                topics.SetText(tcAspect, version);
                result = topics.Post();
                if (result != crOK) topics.Cancel();
            }
            if (result != crOK) {
                ++refused;
                continue;
            }
            log << "U " << row.Name << ' ' << area << ' ' << version << std::endl;
        } else {
            const size_t at = random() % own.size();
            goTo(own[at]);
            if (topics.Delete() != crOK) {
                ++refused;
                continue;
            }
            log << "D " << own[at].Name << std::endl;
            topics->FreePosition(own[at].Bookmark);
            own.erase(own.begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    for (TOwn& row : own) topics->FreePosition(row.Bookmark);
    return "done " + std::to_string(refused);
}

const bool kOAKLocalMultiUserSteps = [] {
    RegisterOAKChildStep("local-open", [](const std::vector<std::string>& args) {
        TChild& child = Child();
        child.ClockGuard = std::make_unique<TClockGuard>(child.Clock);
        child.Session = NewSession("Topics", args.at(0));
        child.Session->SetMultiUser(args.size() < 2 || args[1] != "single");
        child.Session->SetConnected(true);
        child.Topics = std::make_unique<TTopicCursor>(*child.Session, "Topic");
        child.Topics->Open();
        return std::string("ok");
    });
    RegisterOAKChildStep("local-edit", [](const std::vector<std::string>& args) {
        TTopicCursor& topics = *Child().Topics;
        return topics.Find(args.at(0)) ? Code(topics.Edit()) : std::string("missing");
    });
    RegisterOAKChildStep("local-post", [](const std::vector<std::string>& args) {
        TTopicCursor& topics = *Child().Topics;
        topics.SetText(tcAspect, args.at(0));
        return Code(topics.Post());
    });
    RegisterOAKChildStep("local-ping", [](const std::vector<std::string>&) { return std::string("ok"); });
    RegisterOAKChildStep("local-insert", [](const std::vector<std::string>& args) {
        return Code(PostNew(*Child().Topics, args.at(0), "CD", ""));
    });
    RegisterOAKChildStep("local-start", [](const std::vector<std::string>&) {
        Child().Session->StartTransaction();
        return std::string("ok");
    });
    RegisterOAKChildStep("local-commit", [](const std::vector<std::string>&) {
        Child().Session->Commit(true);
        return std::string("ok");
    });
    RegisterOAKChildStep("local-cancel",
                         [](const std::vector<std::string>&) { return Code(Child().Topics->Cancel()); });
    RegisterOAKChildStep("local-delete", [](const std::vector<std::string>& args) {
        TTopicCursor& topics = *Child().Topics;
        return topics.Find(args.at(0)) ? Code(topics.Delete()) : std::string("missing");
    });
    RegisterOAKChildStep("local-mix", [](const std::vector<std::string>& args) {
        const int32_t process = std::stoi(args.at(0)), count = std::stoi(args.at(1));
        const std::string logName = args.at(2);
        Child().Worker = std::thread([=] {
            try {
                Child().Result = MixedWork(process, count, logName);
            } catch (const std::exception& e) {
                Child().Result = std::string("failed ") + e.what();
            }
        });
        return std::string("started");
    });
    RegisterOAKChildStep("local-join", [](const std::vector<std::string>&) {
        Child().Worker.join();
        return Child().Result;
    });
    // Inserts rows one by one, each logged once committed: the first ones before answering, the rest until the
    // process is killed.
    RegisterOAKChildStep("local-insert-forever", [](const std::vector<std::string>& args) {
        auto log = std::make_shared<std::ofstream>(args.at(0), std::ios::app);
        auto insert = [log](int32_t i) {
            const std::string name = "k" + std::to_string(i);
            if (PostNew(*Child().Topics, name, kTopicAreas[i % 6], "v") == crOK) *log << name << std::endl;
        };
        for (int32_t i = 0; i < 20; ++i) insert(i);
        Child().Worker = std::thread([insert] {
            for (int32_t i = 20; !Child().Hold; ++i) insert(i);
            Child().Holding = true;
        });
        Child().Worker.detach();
        return std::string("started");
    });
    RegisterOAKChildStep("local-hold", [](const std::vector<std::string>&) {
        Child().Hold = true;
        while (!Child().Holding) std::this_thread::yield();
        return std::string("held");
    });
    return true;
}();

std::vector<std::string> ReadLines(const std::string& fileName) {
    std::vector<std::string> lines;
    std::ifstream in(fileName);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// A database file with the topic table and five rows, opened by this process through a multi-user session.
class LocalMultiUser : public ::testing::Test {
protected:
    void SetUp() override {
        fileName = folder.File("shared.oak");
        auto creator = NewSession("Topics", fileName);
        creator->CreateDatabase();
        session = NewSession("Topics", fileName);
        session->SetMultiUser(true);
        session->SetConnected(true);
        CreateTopicTable(*session, "Topic");
        topics = std::make_unique<TTopicCursor>(*session, "Topic");
        topics->Open();
        for (const char* activity : {"Painting", "Counting", "Singing", "Stories", "Collage"})
            ASSERT_EQ(topics->Insert(activity, "CD"), crOK);
    }
    void TearDown() override {
        topics.reset();
        session.reset();
    }
    std::unique_ptr<TChildProcess> StartChild() {
        auto child = std::make_unique<TChildProcess>();
        EXPECT_EQ(child->Run("local-open " + fileName), "ok");
        return child;
    }

    TTempFolder folder;
    std::string fileName;
    std::unique_ptr<TOAKLocalSession> session;
    std::unique_ptr<TTopicCursor> topics;
};

TEST_F(LocalMultiUser, EditOfARecordAnotherProcessHoldsAnswersRecordLockedAfterItsRetries) {
    auto child = StartChild();
    ASSERT_EQ(child->Run("local-edit Painting"), "0");
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        ASSERT_TRUE(topics->Find("Painting"));
        EXPECT_EQ(topics->Edit(), crRecordLocked);
        // Fifteen attempts, 100 ms apart.
        EXPECT_GE(clock.SleptMilliseconds(), 1400u);
        EXPECT_EQ(topics->Delete(), crRecordLocked);
    }
    ASSERT_EQ(child->Run("local-cancel"), "0");
    ASSERT_EQ(topics->Edit(), crOK);
    topics->SetText(tcAspect, "mine");
    EXPECT_EQ(topics->Post(), crOK);
    EXPECT_EQ(child->Finish(), 0);
}

TEST_F(LocalMultiUser, PostsAndDeletesGiveUpOnATableAnotherProcessKeepsLocked) {
    auto child = StartChild();
    ASSERT_EQ(child->Run("local-start"), "ok");
    ASSERT_EQ(child->Run("local-insert Weaving"), "0");
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        EXPECT_EQ(topics->Insert("Puppets", "CLL"), crTableLocked);
        // 2,250 passes, 40 ms apart.
        EXPECT_GE(clock.SleptMilliseconds(), 2249u * 40u);
        ASSERT_TRUE(topics->Find("Painting"));
        EXPECT_EQ(topics->Delete(), crTableLocked);
    }
    ASSERT_EQ(child->Run("local-commit"), "ok");
    EXPECT_EQ(topics->Insert("Puppets", "CLL"), crOK);
    EXPECT_TRUE(topics->Find("Weaving"));
    EXPECT_EQ(child->Finish(), 0);
}

TEST_F(LocalMultiUser, ChangesOfAnotherProcessGiveTheirResultCodesWithTheBufferRestored) {
    auto child = StartChild();
    ASSERT_TRUE(topics->Find("Counting"));
    ASSERT_EQ(child->Run("local-edit Counting"), "0");
    ASSERT_EQ(child->Run("local-post theirs"), "0");
    EXPECT_EQ(topics->Edit(), crUpdateModified);
    EXPECT_EQ(topics->Text(tcAspect), "");
    EXPECT_EQ(topics->Delete(), crDeleteModified);

    ASSERT_TRUE(topics->Find("Counting"));
    EXPECT_EQ(topics->Text(tcAspect), "theirs");
    ASSERT_EQ(child->Run("local-delete Counting"), "0");
    EXPECT_EQ(topics->Edit(), crUpdateDeleted);
    EXPECT_EQ(topics->Text(tcActivity), "Counting");
    EXPECT_EQ(topics->Delete(), crDeleteDeleted);
    EXPECT_FALSE(topics->Find("Counting"));
    EXPECT_EQ(child->Finish(), 0);
}

// An edit made in a transaction keeps another process from editing the table until the commit, and its record
// from editing that record until its post, also when the commit comes first; an edit the other process began
// before the transaction keeps its record from this one.
TEST_F(LocalMultiUser, EditsInATransactionAndEditsOfAnotherProcessExcludeEachOther) {
    auto child = StartChild();
    TFakeClock clock;
    TClockGuard guard(clock);
    ASSERT_EQ(child->Run("local-edit Painting"), "0");
    session->StartTransaction();
    ASSERT_TRUE(topics->Find("Painting"));
    EXPECT_EQ(topics->Edit(), crRecordLocked);
    ASSERT_TRUE(topics->Find("Counting"));
    ASSERT_EQ(topics->Edit(), crOK);
    topics->SetText(tcAspect, "mine");
    ASSERT_EQ(topics->Post(), crOK);
    ASSERT_EQ(child->Run("local-cancel"), "0");
    session->Commit(true);

    session->StartTransaction();
    ASSERT_TRUE(topics->Find("Singing"));
    ASSERT_EQ(topics->Edit(), crOK);
    EXPECT_EQ(child->Run("local-edit Singing"), std::to_string(crTableLocked));
    EXPECT_EQ(child->Run("local-edit Stories"), std::to_string(crTableLocked));
    session->Commit(true);
    EXPECT_EQ(child->Run("local-edit Singing"), std::to_string(crRecordLocked));
    topics->SetText(tcAspect, "mine");
    ASSERT_EQ(topics->Post(), crOK);
    ASSERT_EQ(child->Run("local-edit Singing"), "0");
    ASSERT_EQ(child->Run("local-post theirs"), "0");
    ASSERT_TRUE(topics->Find("Singing"));
    EXPECT_EQ(topics->Text(tcAspect), "theirs");
    EXPECT_EQ(topics->Edit(), crOK);
    EXPECT_EQ(topics->Cancel(), crOK);
    EXPECT_EQ(child->Finish(), 0);
}

// Through a transaction this process reads the table from its cache unchecked, as its locks keep other processes
// from committing the table; once the commit or rollback has released them, what another process changes is
// seen by the next read and the next change.
TEST_F(LocalMultiUser, ChangesOfAnotherProcessAreSeenOnceATransactionEnds) {
    auto child = StartChild();
    for (const bool commit : {true, false}) {
        const std::string mine = commit ? "committed" : "rolledback";
        SCOPED_TRACE(mine);
        session->StartTransaction();
        ASSERT_TRUE(topics->Find("Counting"));
        ASSERT_EQ(topics->Edit(), crOK);
        topics->SetText(tcAspect, mine);
        ASSERT_EQ(topics->Post(), crOK);
        ASSERT_TRUE(topics->Find("Stories"));
        ASSERT_EQ(topics->Edit(), crOK);
        topics->SetText(tcAspect, mine);
        ASSERT_EQ(topics->Post(), crOK);
        if (commit)
            session->Commit(true);
        else
            session->Rollback();

        ASSERT_EQ(child->Run("local-edit Counting"), "0");
        ASSERT_EQ(child->Run("local-post theirs-" + mine), "0");
        ASSERT_EQ(child->Run("local-insert Weaving-" + mine), "0");
        ASSERT_TRUE(topics->Find("Counting"));
        EXPECT_EQ(topics->Text(tcAspect), "theirs-" + mine);
        EXPECT_TRUE(topics->Find("Weaving-" + mine));
        ASSERT_TRUE(topics->Find("Stories"));
        ASSERT_EQ(child->Run("local-edit Stories"), "0");
        ASSERT_EQ(child->Run("local-post theirs-" + mine), "0");
        EXPECT_EQ(topics->Delete(), crDeleteModified);
    }
    EXPECT_EQ(child->Finish(), 0);
}

// An edit's locks end with its post or cancel, or with the commit where the edit was made in a transaction; a
// transaction started during an edit leaves the edit's own lock to its post or cancel. Then the session holds
// only the lock of its open table.
TEST_F(LocalMultiUser, AnEditsLocksEndWithItsPostCancelOrCommit) {
    auto* data = dynamic_cast<TOAKDiskDatabaseData*>(session->GetDatabaseData());
    ASSERT_TRUE(data != nullptr && data->GetTableLockManager() != nullptr);
    TOAKTableLockList& locks = data->GetTableLockManager()->GetLockList(session->GetSessionID());
    struct TEditCase {
        bool EditInTransaction, EndInTransaction, Post;
    };
    for (const TEditCase& c :
         {TEditCase{false, false, true}, TEditCase{false, false, false}, TEditCase{true, true, true},
          TEditCase{true, true, false}, TEditCase{false, true, true}, TEditCase{false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.EditInTransaction) + std::to_string(c.EndInTransaction) + std::to_string(c.Post));
        if (c.EditInTransaction) session->StartTransaction();
        ASSERT_TRUE(topics->Find("Counting"));
        ASSERT_EQ(topics->Edit(), crOK);
        if (!c.EditInTransaction && c.EndInTransaction) session->StartTransaction();
        topics->SetText(tcAspect, "changed");
        EXPECT_EQ(c.Post ? topics->Post() : topics->Cancel(), crOK);
        if (c.EndInTransaction) session->Commit(true);
        ASSERT_EQ(locks.GetEntries().size(), 1u);
        EXPECT_EQ(locks.GetEntries()[0].LockType, 0);
    }
}

// Rows another process adds and deletes between two steps of a filtered walk show and go from the walk's next
// batch on; the batch being walked keeps the rows as it read them.
TEST_F(LocalMultiUser, FilteredWalkSeesRowsAnotherProcessChangedBetweenItsSteps) {
    auto child = StartChild();
    (*topics)->SetFilter("Area = 'CD'", false, false);
    ASSERT_TRUE(topics->First());
    ASSERT_TRUE(topics->Next());
    EXPECT_EQ(topics->Text(tcActivity), "Counting");
    ASSERT_EQ(child->Run("local-insert Weaving"), "0");
    ASSERT_EQ(child->Run("local-delete Stories"), "0");
    ASSERT_TRUE(topics->Next());
    EXPECT_EQ(topics->Text(tcActivity), "Singing");
    (*topics)->DropRecordBatch();
    std::vector<std::string> rest;
    while (topics->Next()) rest.push_back(topics->Text(tcActivity));
    EXPECT_EQ(rest, (std::vector<std::string>{"Collage", "Weaving"}));
    EXPECT_EQ(child->Finish(), 0);
}

// A filtered count reads the rows as another process left them, not as this process last saw them.
TEST_F(LocalMultiUser, FilteredCountSeesRowsAnotherProcessChanged) {
    auto child = StartChild();
    (*topics)->SetFilter("Area = 'CD'", false, false);
    EXPECT_EQ((*topics)->GetRecordCount(), 5);
    ASSERT_EQ(child->Run("local-insert Weaving"), "0");
    EXPECT_EQ((*topics)->GetRecordCount(), 6);
    ASSERT_EQ(child->Run("local-delete Stories"), "0");
    ASSERT_EQ(child->Run("local-delete Collage"), "0");
    EXPECT_EQ((*topics)->GetRecordCount(), 4);
    EXPECT_EQ(child->Finish(), 0);
}

TEST_F(LocalMultiUser, LocksOfAKilledProcessAreFreed) {
    auto child = StartChild();
    ASSERT_EQ(child->Run("local-edit Singing"), "0");
    ASSERT_TRUE(topics->Find("Singing"));
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        ASSERT_EQ(topics->Edit(), crRecordLocked);
    }
    child.reset();  // SIGKILL
    ASSERT_EQ(topics->Edit(), crOK);
    topics->SetText(tcAspect, "after");
    EXPECT_EQ(topics->Post(), crOK);
    ASSERT_TRUE(topics->Find("Singing"));
    EXPECT_EQ(topics->Text(tcAspect), "after");
}

TEST_F(LocalMultiUser, KillingAProcessBetweenCommitsKeepsEveryCommittedRow) {
    topics.reset();
    session->SetConnected(false);
    const std::string logName = folder.File("inserted.log");
    {
        auto child = StartChild();
        ASSERT_EQ(child->Run("local-insert-forever " + logName), "started");
        for (int32_t i = 0; i < 200 && ReadLines(logName).size() < 40; ++i) ASSERT_EQ(child->Run("local-ping"), "ok");
        // The kill lands between two inserts, each committed on its own, with the file and its locks held.
        ASSERT_EQ(child->Run("local-hold"), "held");
    }
    const std::vector<std::string> committed = ReadLines(logName);
    ASSERT_GE(committed.size(), 20u);
    session->SetConnected(true);
    topics = std::make_unique<TTopicCursor>(*session, "Topic");
    topics->Open();
    std::multiset<std::string> present;
    for (const std::string& activity : topics->Activities()) present.insert(activity);
    for (const std::string& name : committed) EXPECT_EQ(present.count(name), 1u) << name;
    topics->UseIndex("Area");
    EXPECT_EQ(topics->Activities().size(), present.size());
}

TEST_F(LocalMultiUser, FourProcessesOfMixedChangesLoseAndDuplicateNothing) {
    constexpr int32_t kProcesses = 4;
    // Every change is a commit of its own, flushed to disk, and the four processes take turns at the table's
    // write lock: the run time is the sum of their commits, so the work is kept to what still mixes inserts,
    // updates and deletes of all four under contention.
    constexpr int32_t kOperations = 500;
    std::vector<std::unique_ptr<TChildProcess>> children;
    for (int32_t p = 0; p < kProcesses; ++p) children.push_back(StartChild());
    for (int32_t p = 0; p < kProcesses; ++p)
        ASSERT_EQ(children[p]->Run("local-mix " + std::to_string(p) + " " + std::to_string(kOperations) + " " +
                                   folder.File("p" + std::to_string(p) + ".log")),
                  "started");
    for (int32_t p = 0; p < kProcesses; ++p) {
        // Four sanitizer builds committing side by side take a minute on a busy machine.
        const std::string answer = children[p]->Run("local-join", 5 * TChildProcess::kAnswerWaitMs / 2);
        ASSERT_EQ(answer.rfind("done ", 0), 0u) << answer;
        // Lock waits may refuse a change now and then, more often on a loaded machine; most of the work must
        // still be done for the check below to mean something.
        EXPECT_LE(std::stoi(answer.substr(5)), kOperations / 4) << answer;
        EXPECT_EQ(children[p]->Finish(), 0);
    }

    // What the logs say the table holds: activity -> area and aspect.
    std::map<std::string, std::pair<std::string, std::string>> expected;
    for (const char* activity : {"Painting", "Counting", "Singing", "Stories", "Collage"})
        expected[activity] = {"CD", ""};
    for (int32_t p = 0; p < kProcesses; ++p) {
        for (const std::string& line : ReadLines(folder.File("p" + std::to_string(p) + ".log"))) {
            std::istringstream words(line);
            std::string kind, name, area, aspect;
            words >> kind >> name >> area >> aspect;
            if (kind == "I")
                EXPECT_TRUE(expected.emplace(name, std::make_pair(area, aspect)).second) << line;
            else if (kind == "U")
                expected[name] = {area, aspect};
            else
                EXPECT_EQ(expected.erase(name), 1u) << line;
        }
    }

    std::map<std::string, std::pair<std::string, std::string>> stored;
    for (bool more = topics->First(); more; more = topics->Next())
        EXPECT_TRUE(
            stored.emplace(topics->Text(tcActivity), std::make_pair(topics->Text(tcArea), topics->Text(tcAspect)))
                .second)
            << "duplicate " << topics->Text(tcActivity);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ((*topics)->GetRecordCount(), static_cast<int64_t>(expected.size()));

    // The index holds every row once, in area order.
    topics->UseIndex("Area");
    std::vector<std::string> areas;
    std::multiset<std::string> indexed;
    for (bool more = topics->First(); more; more = topics->Next()) {
        areas.push_back(topics->Text(tcArea));
        indexed.insert(topics->Text(tcActivity));
    }
    EXPECT_TRUE(std::is_sorted(areas.begin(), areas.end()));
    EXPECT_EQ(indexed.size(), expected.size());
    for (const auto& [name, row] : expected) EXPECT_EQ(indexed.count(name), 1u) << name;
    (*topics)->SetFilter("Area = 'CD'", false, false);
    size_t cd = 0;
    for (const auto& [name, row] : expected) cd += row.first == "CD" ? 1 : 0;
    EXPECT_EQ(topics->Activities().size(), cd);
}

}  // namespace

namespace {

// A post that raises gives back the write lock it took, and the edit keeps its own locks until it is cancelled:
// another session of the process sees exactly that.
TEST_F(LocalMultiUser, ARaisingPostReleasesItsWriteLockAndLeavesTheEditsLocks) {
    CreateCodeTable(*session, "Codes");
    TTopicCursor codes(*session, "Codes");
    codes.Open();
    for (const char* code : {"A", "B"}) {
        codes->InitRecord(codes->GetCurrentRecord(), true);
        codes.SetText(0, code);
        codes->PostRecord(true);
        ASSERT_EQ(codes->GetLastResult(), crOK);
    }
    auto otherSession = NewSession("Topics", fileName);
    otherSession->SetMultiUser(true);
    otherSession->SetConnected(true);
    TTopicCursor other(*otherSession, "Codes");
    other.Open();
    TFakeClock clock;
    TClockGuard guard(clock);

    codes->InitRecord(codes->GetCurrentRecord(), true);
    codes.SetText(0, "A");
    EXPECT_EQ(NativeErrorOf([&] { codes->PostRecord(true); }), 30320);
    other->InitRecord(other->GetCurrentRecord(), true);
    other.SetText(0, "C");
    other->PostRecord(true);
    EXPECT_EQ(other->GetLastResult(), crOK);

    ASSERT_TRUE(codes.Find("B"));
    ASSERT_EQ(codes.Edit(), crOK);
    codes.SetText(0, "A");
    EXPECT_EQ(NativeErrorOf([&] { codes->PostRecord(false); }), 30320);
    ASSERT_TRUE(other.Find("B"));
    EXPECT_EQ(other.Edit(), crRecordLocked);
    ASSERT_TRUE(other.Find("C"));
    ASSERT_EQ(other.Edit(), crOK);
    other.SetText(0, "D");
    EXPECT_EQ(other.Post(), crOK);
    EXPECT_EQ(codes.Cancel(), crOK);
    ASSERT_TRUE(other.Find("B"));
    EXPECT_EQ(other.Edit(), crOK);
    EXPECT_EQ(other.Cancel(), crOK);
}

}  // namespace
