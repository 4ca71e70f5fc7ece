// The planner as real processes: the executable without a display or a data folder, a second copy handing over to
// the first, and a copy killed in the middle of a run.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/PlannerFixture.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/Backend.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrDataComm.h"
#include "report/script/RCPUModule.h"
#include "testing/ChildProcess.h"
#include "testing/gui/ModalDriver.h"
#include "testing/xserver/XServer.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELMClass.h"

extern char** environ;

namespace {

struct TRun {
    int ExitCode = -1;
    std::string Output;  // standard output and error together
};

// Runs the planner executable with these changes to the environment (no value: the variable is removed) and
// waits for it to end, a minute at most; `whileRunning`, when given, is called with the process id once it runs.
TRun RunPlanner(const std::vector<std::pair<std::string, std::optional<std::string>>>& changes,
                const std::function<void(pid_t)>& whileRunning = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool changed = false;
        for (const auto& change : changes) changed |= entry.rfind(change.first + "=", 0) == 0;
        if (!changed) env.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value) env.push_back(name + "=" + *value);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    TRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string program = KELBOR2_EXE;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return run;
    }
    if (whileRunning) whileRunning(pid);
    pollfd reader{fds[0], POLLIN, 0};
    char buffer[4096];
    while (poll(&reader, 1, 60000) > 0) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        run.Output.append(buffer, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        run.Output += "<killed after a minute>";
    }
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child process that starts the planner's form on the data folder it inherited and answers the topic it opened.
const bool kStartPlannerStep = RegisterChildStep("start-planner", [](const std::vector<std::string>&) {
    SetBackend(CreateHeadlessBackend());
    InitApplication();
    ELMClassInitialize(UniqueName("kelbor2-child"));
    InitVeroScript();
    SetVeroObjectPrefix(UniqueName("vero-child"));
    std::string asked;
    {
        TUnansweredQuestions unanswered([&](const std::string& text) { asked += " asked " + text; });
        Application->CreateForm(Form1);
    }
    return "started " + CurrentTopic + asked;
});

// A child process that holds the Topic List open, as another program would, until it ends.
const bool kHoldTopicListStep = RegisterChildStep("hold-topic-list", [](const std::vector<std::string>& args) {
    static std::unique_ptr<TDataFileTable> held;
    held = std::make_unique<TDataFileTable>(args.at(0), "temp");
    return std::string("held");
});

// A child process that starts the planner's form on the data folder it inherited while another planner works on
// it, and answers what its Topic List shows: the plan dates, the plans, and whether it can change them.
const bool kStartReadingPlannerStep = RegisterChildStep("start-reading-planner", [](const std::vector<std::string>&) {
    SetBackend(CreateHeadlessBackend());
    InitApplication();
    ELMClassInitialize(UniqueName("kelbor2-reader"));
    InitVeroScript();
    SetVeroObjectPrefix(UniqueName("vero-reader"));
    std::string asked;
    {
        TUnansweredQuestions unanswered([&](const std::string& text) { asked += " asked " + text; });
        Application->CreateForm(Form1);
    }
    std::string answer = std::string(DateToStr(Form1->DateTimePicker1->GetDate())) + " " +
                         std::string(DateToStr(Form1->DateTimePicker2->GetDate())) + " plans";
    for (Form1->OAKTable2->First(); !Form1->OAKTable2->GetEof(); Form1->OAKTable2->Next())
        answer += " " + std::string(Form1->OAKTable2->FieldByName("Activity")->GetAsString());
    return answer + (Form1->OAKTable2->GetCanModify() ? " can change" : " read only") + asked;
});

// Whether the process has the file open.
bool HasOpen(pid_t pid, const std::string& file) {
    const std::string real = std::filesystem::canonical(file);
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (std::filesystem::read_symlink(fd.path(), error) == real) return true;
    return false;
}

// Whether the process still runs (it is not reaped: RunPlanner reaps it).
bool StillRuns(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Calls `until` every 50 ms while the process runs, until it holds; a minute at most.
bool WaitWhileRunning(pid_t pid, const std::function<bool()>& until) {
    for (int i = 0; i < 1200 && StillRuns(pid); ++i) {
        if (until()) return true;
        usleep(50000);
    }
    return until();
}

}  // namespace

TEST_F(PlannerTest, WithoutADisplayOrADataFolderItSaysSoAndEndsNonZero) {
    const std::string missing = DataFolder + "/missing";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::optional<std::string>>> env;
        std::string says;
    } cases[] = {
        {"no display",
         {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"KELBOR_HEADLESS", std::nullopt}},
         "there is no display"},
        {"no data folder", {{"KELBOR_HEADLESS", "1"}, {"KELBOR_DATA", missing}}, "the data folder " + missing},
    };
    const std::string before = FileBytes(DataFile("data2.OAK"));
    for (const Case& c : cases) {
        const TRun run = RunPlanner(c.env);
        EXPECT_NE(run.ExitCode, 0) << c.name;
        EXPECT_NE(run.Output.find(c.says), std::string::npos) << c.name << ": " << run.Output;
    }
    EXPECT_EQ(FileBytes(DataFile("data2.OAK")), before);
}

// A data file the planner cannot use though it is not damaged (a folder in its place, or a file the user may not
// read): the planner itself says which file and why, ends with status 1 and leaves the data folder as it was. Root
// reads a file of any permissions, so there the refusal cannot be made for the executable; the start's own test
// makes it through the file layer's fault hook.
TEST_F(PlannerTest, ADataFileItCannotUseEndsThePlannerSayingWhyAndChangesNothing) {
    namespace fs = std::filesystem;
    const auto contents = [&] {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(DataFolder))
            files[entry.path().string()] = entry.is_directory() ? std::string("<folder>") : FileBytes(entry.path());
        return files;
    };
    for (const char* name : {"data.OAK", "data2.OAK"}) {
        for (const bool folder : {true, false}) {
            SCOPED_TRACE(std::string(name) + (folder ? ": a folder in its place" : ": may not be read"));
            const std::string file = DataFile(name), moved = DataFolder + "/moved";
            if (folder) {
                fs::rename(file, moved);
                fs::create_directory(file);
            } else if (geteuid() == 0) {
                std::cout << "[ SKIPPED  ] " << name << " may not be read: root reads it whatever its permissions\n";
                continue;
            } else {
                fs::permissions(file, fs::perms::none);
            }
            const auto before = contents();
            const TRun run = RunPlanner({{"KELBOR_HEADLESS", "1"}});
            EXPECT_EQ(run.ExitCode, 1) << run.Output;
            EXPECT_NE(run.Output.find(folder ? "holds a folder of that name" : "may not read the data file"),
                      std::string::npos)
                << run.Output;
            EXPECT_NE(run.Output.find("\"" + std::string(name) + "\""), std::string::npos) << run.Output;
            EXPECT_EQ(contents(), before);
            if (folder) {
                fs::remove(file);
                fs::rename(moved, file);
            } else {
                fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
            }
        }
    }
}

// Started from the desktop there is no terminal to read: with a display, a missing data folder is also told in a
// message box, which the user closes with Return.
TEST_F(PlannerTest, WithADisplayAMissingDataFolderIsShownInAMessageBox) {
    TXServer server;
    KELBOR_SKIP_WITHOUT_DISPLAY(server.Available(), server.Why());
    const std::string missing = DataFolder + "/missing";
    bool shown = false, answered = false;
    const TRun run = RunPlanner({{"KELBOR_HEADLESS", std::nullopt}, {"KELBOR_DATA", missing}}, [&](pid_t pid) {
        // Waits for the box as the user does, while the planner runs and a minute at most.
        auto running = [pid] {
            siginfo_t info{};
            return waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        };
        for (int i = 0; i < 1200 && !shown && running(); ++i) {
            shown = server.WindowOf(pid, "Kelbor") != 0;
            if (!shown) usleep(50000);
        }
        answered = shown && server.PressKeyIn(server.WindowOf(pid, "Kelbor"), VK_RETURN);
    });
    EXPECT_TRUE(shown) << run.Output;
    EXPECT_TRUE(answered);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_NE(run.Output.find("the data folder " + missing), std::string::npos) << run.Output;
}

TEST_F(PlannerTest, ASecondCopyHandsOverToTheFirstAndTouchesNoDataFile) {
    // This process is the first copy, holding the running-copy lock of the planner's executable.
    TTempFolder runtime;
    TEnvGuard runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
    ELMClassFinalize();
    ELMClassInitialize(ExtractFileName(KELBOR2_EXE));
    ASSERT_FALSE(ELMApplication->GetPrevInstance());
    ASSERT_NE(StartForm(), nullptr);
    int restored = 0;
    Application->SetOnRestore([&](TObject*) { ++restored; });
    Application->Minimize();
    ASSERT_TRUE(IsIconic(Form->GetHandle()));
    const std::string data = FileBytes(DataFile("data.OAK")), list = FileBytes(DataFile("data2.OAK"));

    const TRun second = RunPlanner({{"KELBOR_HEADLESS", "1"}});
    EXPECT_EQ(second.ExitCode, 0) << second.Output;
    EXPECT_NE(
        second.Output.find("kelbor2: the planner already runs on this display with the data folder " + DataFolder),
        std::string::npos)
        << second.Output;
    EXPECT_EQ(FileBytes(DataFile("data.OAK")), data);
    EXPECT_EQ(FileBytes(DataFile("data2.OAK")), list);

    // The request is taken up by the message loop, and the restore and activation it starts may take further
    // turns: the loop turns until the form is in front, ten seconds at most.
    const auto inFront = [&] {
        return restored > 0 && !IsIconic(Form->GetHandle()) && GetActiveWindow() == Form->GetHandle() &&
               GetForegroundWindow() == Form->GetHandle();
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (Pump(); !inFront() && std::chrono::steady_clock::now() < deadline; Pump())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(restored, 1);
    EXPECT_FALSE(IsIconic(Form->GetHandle()));
    EXPECT_EQ(GetActiveWindow(), Form->GetHandle());
    EXPECT_EQ(GetForegroundWindow(), Form->GetHandle());
}

// The hand-over covers one display and one data folder: a start on another display or on another data folder runs
// on its own and leaves the running copy where it is.
TEST_F(PlannerTest, ACopyOnAnotherDisplayOrDataFolderRunsOnItsOwn) {
    TTempFolder runtime, otherData;
    TEnvGuard runtimeDir("XDG_RUNTIME_DIR", runtime.Path());
    TEnvGuard display("DISPLAY", ":71");
    std::filesystem::copy(DataFolder, otherData.Path(), std::filesystem::copy_options::recursive);
    ELMClassFinalize();
    ELMClassInitialize(ExtractFileName(KELBOR2_EXE));
    ASSERT_FALSE(ELMApplication->GetPrevInstance());
    ASSERT_NE(StartForm(), nullptr);
    int restored = 0;
    Application->SetOnRestore([&](TObject*) { ++restored; });
    Application->Minimize();

    const struct {
        const char* name;
        std::pair<std::string, std::optional<std::string>> change;
        std::string dataFile;
    } cases[] = {
        {"another display", {"DISPLAY", ":72"}, DataFile("data.OAK")},
        {"another data folder", {"KELBOR_DATA", otherData.Path()}, otherData.File("data.OAK")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ranOnItsOwn = false;
        const TRun run = RunPlanner({{"KELBOR_HEADLESS", "1"}, c.change}, [&](pid_t pid) {
            // It runs on its own once it has its data file open; then it is asked to end as a desktop would.
            const std::string file = std::filesystem::canonical(c.dataFile);
            const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
            for (int i = 0; i < 1200 && !ranOnItsOwn && kill(pid, 0) == 0; ++i) {
                std::error_code error;
                for (const auto& fd : std::filesystem::directory_iterator(fds, error))
                    ranOnItsOwn |= std::filesystem::read_symlink(fd.path(), error) == file;
                if (!ranOnItsOwn) usleep(50000);
            }
            if (ranOnItsOwn) kill(pid, SIGTERM);
        });
        EXPECT_TRUE(ranOnItsOwn) << run.Output;
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output.find("already runs"), std::string::npos) << run.Output;
    }
    for (int i = 0; i < 10; ++i) Pump();
    EXPECT_EQ(restored, 0);
    EXPECT_TRUE(IsIconic(Form->GetHandle()));
}

// Asked to end while the start asks about a damaged data file, the planner ends as it does at work, the question
// as not answered: the file stays as it was, with nothing kept aside or rebuilt.
TEST_F(PlannerTest, AskedToEndWhileTheStartAsksItEndsAndWritesNothing) {
    namespace fs = std::filesystem;
    fs::resize_file(DataFile("data2.OAK"), fs::file_size(DataFile("data2.OAK")) / 2);
    const std::string data = FileBytes(DataFile("data.OAK")), list = FileBytes(DataFile("data2.OAK"));
    TTempFolder runtime;
    const TRun run = RunPlanner({{"KELBOR_HEADLESS", "1"}, {"XDG_RUNTIME_DIR", runtime.Path()}}, [&](pid_t pid) {
        // Both data files are open once the start has met them; the question follows at once.
        ASSERT_TRUE(WaitWhileRunning(
            pid, [&] { return HasOpen(pid, DataFile("data.OAK")) && HasOpen(pid, DataFile("data2.OAK")); }));
        usleep(500000);
        EXPECT_TRUE(StillRuns(pid)) << "the start asks before it goes on";
        kill(pid, SIGTERM);
    });
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(FileBytes(DataFile("data.OAK")), data);
    EXPECT_EQ(FileBytes(DataFile("data2.OAK")), list);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(DataFolder)) files.push_back(entry.path().filename().string());
    EXPECT_EQ(std::count_if(files.begin(), files.end(),
                            [](const std::string& f) { return f.find("damaged") != std::string::npos; }),
              0);
}

TEST_F(PlannerTest, ACopyKilledInTheMiddleOfARunLosesNoPlan) {
    const std::vector<TPlanRow> plans = {{"Bug hunt", "KUW", "Garden", "Living things"},
                                         {"Leaf prints", "CD", "Art table", "Exploring media"}};
    AppendTopicListRows(plans);
    {
        TChildProcess child;
        EXPECT_EQ(child.Run("start-planner"), "started All About Me");
        child.Kill();
    }
    // The killed copy left the header as it found it, and the plans.
    std::vector<TPlanRow> kept = plans;
    kept.push_back({"ZZZ", "07/09/2026", "All About Me", "16/10/2026"});
    EXPECT_EQ(TopicListRows(), kept);

    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_EQ(CurrentTopic, "All About Me");
    EXPECT_EQ(Form->DateTimePicker1->GetDate(), EncodeDate(2026, 9, 7));
    std::vector<std::string> listed;
    for (Form->OAKTable2->First(); !Form->OAKTable2->GetEof(); Form->OAKTable2->Next())
        listed.push_back(Form->OAKTable2->FieldByName("Activity")->GetAsString());
    EXPECT_EQ(listed, (std::vector<std::string>{"Bug hunt", "Leaf prints"}));
}

// Two planners of one user, on other data folders: while this one has its Topic Plan preview open (its report holds
// the report engine's data system), the other prints a short-term plan at once, without waiting or asking.
TEST_F(PlannerTest, APlannerPrintsWhileAnotherHasItsTopicPlanPreviewOpen) {
    TPdfPrinter pdf;
    TTempFolder otherData, otherOutput;
    std::filesystem::copy(DataFolder, otherData.Path(), std::filesystem::copy_options::recursive);
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    TChildProcess child;
    std::string printed;
    bool previewed = false;
    Application->SetOnIdle([&](TObject*, bool&) {
        TCustomForm* modal = Screen->GetActiveForm();
        if (!modal || !modal->GetFormState().Contains(fsModal) || !modal->FindComponent("ZoomEdit")) return;
        if (!previewed) {
            previewed = true;
            printed = PrintShortTermPlanInAnotherPlanner(child, VeroPrefix, otherData.Path(), otherOutput.Path());
        }
        modal->SetModalResult(mrCancel);
    });
    Form->PrintTopicPlan();
    Application->SetOnIdle(nullptr);
    EXPECT_TRUE(previewed);
    // A planner kept waiting for the data system is asked whether to wait again, which the answer would list.
    EXPECT_EQ(printed, "printed 1");
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
}

// A planner started on the data folder that a planner on another display works on says so and ends without touching
// a data file; on a display it says it in a message box too, which the user closes with Return. The first planner
// goes on, and ends on SIGTERM writing back its topic and dates.
struct TTwoPlannersOnOneDataFolder {
    TTwoPlannersOnOneDataFolder(std::string dataFolder, std::function<std::vector<TPlanRow>()> rows)
        : DataFolder(std::move(dataFolder)), TopicListRows(std::move(rows)) {}
    std::string DataFolder;
    std::function<std::vector<TPlanRow>()> TopicListRows;
    TTempFolder Runtime;
    TRun First;
    bool EndedByItself = false;
    bool SecondOpenedData = false;

    // Runs the first planner (headless, on display :71) and, once it has its data open, `second`; then asks the
    // first to end as a desktop does.
    void WithTheFirstRunning(const std::function<void()>& second) {
        const std::vector<TPlanRow> before = TopicListRows();
        ASSERT_FALSE(before.empty());
        First = RunPlanner(
            {{"KELBOR_HEADLESS", "1"}, {"DISPLAY", ":71"}, {"XDG_RUNTIME_DIR", Runtime.Path()}}, [&](pid_t pid) {
                ASSERT_TRUE(WaitWhileRunning(pid, [&] { return HasOpen(pid, DataFolder + "/data2.OAK"); }));
                second();
                EXPECT_FALSE(SecondOpenedData) << "the second planner opened a data file";
                EXPECT_TRUE(StillRuns(pid));
                kill(pid, SIGTERM);
            });
        EXPECT_EQ(First.ExitCode, 0) << First.Output;
        EXPECT_EQ(First.Output.find("kelbor2:"), std::string::npos) << First.Output;
        // The first planner wrote back the header it took at its start.
        EXPECT_EQ(TopicListRows(), before);
    }
    // Runs the second planner with these changes; ends it if it has not ended by itself in 20 s.
    TRun RunSecond(std::vector<std::pair<std::string, std::optional<std::string>>> changes,
                   const std::function<void(pid_t)>& whileRunning = {}) {
        changes.push_back({"XDG_RUNTIME_DIR", Runtime.Path()});
        return RunPlanner(changes, [&](pid_t pid) {
            if (whileRunning) whileRunning(pid);
            for (int i = 0; i < 400 && StillRuns(pid); ++i) {
                SecondOpenedData |= HasOpen(pid, DataFolder + "/data.OAK") || HasOpen(pid, DataFolder + "/data2.OAK");
                usleep(50000);
            }
            EndedByItself = !StillRuns(pid);
            if (!EndedByItself) kill(pid, SIGTERM);
        });
    }
};

TEST_F(PlannerTest, ASecondPlannerOnTheSameDataFolderFromAnotherDisplaySaysSoAndEnds) {
    TTwoPlannersOnOneDataFolder planners(DataFolder, [this] { return TopicListRows(); });
    planners.WithTheFirstRunning([&] {
        const TRun second = planners.RunSecond({{"KELBOR_HEADLESS", "1"}, {"DISPLAY", ":72"}});
        EXPECT_TRUE(planners.EndedByItself) << second.Output;
        EXPECT_EQ(second.ExitCode, 0) << second.Output;
        EXPECT_NE(second.Output.find("kelbor2: the planner already runs on display :71 with the data folder " +
                                     DataFolder + "; only one copy can work on a data folder, so this one ends"),
                  std::string::npos)
            << second.Output;
    });
}

TEST_F(PlannerTest, WithADisplayASecondPlannerOnTheSameDataFolderSaysSoInAMessageBox) {
    TXServer server;
    KELBOR_SKIP_WITHOUT_DISPLAY(server.Available(), server.Why());
    TTwoPlannersOnOneDataFolder planners(DataFolder, [this] { return TopicListRows(); });
    bool shown = false, answered = false;
    planners.WithTheFirstRunning([&] {
        const TRun second = planners.RunSecond({{"KELBOR_HEADLESS", std::nullopt}}, [&](pid_t pid) {
            shown = WaitWhileRunning(pid, [&] { return server.WindowOf(pid, "Kelbor") != 0; });
            // For looking at: the screen once the box is drawn (the middle of the screen no longer black).
            if (const char* keep = std::getenv("KELBOR_KEEP_PNG"); keep && shown) {
                TBitmap screen;
                WaitWhileRunning(pid, [&] {
                    return server.ReadScreen(screen) &&
                           (screen.ScanLine(screen.GetHeight() / 2)[screen.GetWidth() / 2] & 0xFFFFFF) != 0;
                });
                screen.SaveToPNGFile(std::string(keep) + "/data-folder-in-use.png");
            }
            answered = shown && server.PressKeyIn(server.WindowOf(pid, "Kelbor"), VK_RETURN);
        });
        EXPECT_TRUE(planners.EndedByItself) << second.Output;
        EXPECT_EQ(second.ExitCode, 0) << second.Output;
        EXPECT_NE(second.Output.find("already runs on display :71"), std::string::npos) << second.Output;
    });
    EXPECT_TRUE(shown);
    EXPECT_TRUE(answered);
}

// Another program holds the Topic List, so the planner can only read it: it starts on the saved topic and dates, and
// closing it (as SIGTERM does) shows no error and changes nothing.
TEST_F(PlannerTest, AReadOnlyTopicListShowsTheSavedDatesAndClosesWithoutAnError) {
    const TPlanRow plan{"Bug hunt", "KUW", "Garden", "Living things"};
    AppendTopicListRows({plan});
    const std::vector<TPlanRow> before = TopicListRows();
    const std::string journal = DataFile("data2.OAK") + ".journal";
    TChildProcess holder;
    ASSERT_EQ(holder.Run("hold-topic-list " + DataFile("data2.OAK")), "held");
    const std::string bytes = FileBytes(DataFile("data2.OAK"));
    const std::string journalBytes = FileBytes(journal);
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    EXPECT_FALSE(Form->OAKTable2->GetCanModify());
    EXPECT_EQ(Form->DateTimePicker1->GetDate(), EncodeDate(2026, 9, 7));
    EXPECT_EQ(Form->DateTimePicker2->GetDate(), EncodeDate(2026, 10, 16));
    // Only the plan shows, and nothing that would change the list can be used.
    EXPECT_EQ(Form->OAKTable2->GetRecordCount(), 1);
    EXPECT_EQ(Form->OAKTable2->FieldByName("Activity")->GetAsString(), plan.Activity);
    Form->ELMTabSheet2->Show();
    Form->UpdateTopicListButtons();
    EXPECT_TRUE(Form->ELMSpeedButton2->GetEnabled()) << "printing only reads";
    EXPECT_FALSE(Form->ELMDBNavigator1->GetCustomButtons()->GetItem(0)->GetEnabled()) << "Clear Data";
    EXPECT_FALSE(Form->ELMButtonPanel1->GetButtons()->GetItem(7)->GetEnabled()) << "Send to Short term Plans";
    EXPECT_TRUE(Form->DBGrid2->GetReadOnly());
    // Another topic would empty the list: it is refused, saying why.
    ChooseTopic("Weather");
    EXPECT_EQ(CurrentTopic, "All About Me");
    ASSERT_EQ(Exceptions.size(), 1u);
    EXPECT_NE(Exceptions[0].find("can only be read"), std::string::npos) << Exceptions[0];
    Exceptions.clear();
    CloseForm();
    EXPECT_TRUE(Exceptions.empty()) << Exceptions[0];
    EXPECT_EQ(FileBytes(journal), journalBytes);
    EXPECT_EQ(FileBytes(DataFile("data2.OAK")), bytes);
    EXPECT_EQ(holder.Finish(), 0);
    EXPECT_EQ(TopicListRows(), before);
}

// A planner that can only read the Topic List because another planner works on it finds the saved topic plan dates
// and the plans, not today's dates and not the header: the planner at work keeps the header in the file.
TEST_F(PlannerTest, ASecondPlannerReadingTheTopicListFindsTheSavedDatesAndOnlyThePlans) {
    AppendTopicListRows({{"Bug hunt", "KUW", "Garden", "Living things"}});
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    ASSERT_TRUE(Form->OAKTable2->GetCanModify());
    TChildProcess reader;
    EXPECT_EQ(reader.Run("start-reading-planner"), "07/09/2026 16/10/2026 plans Bug hunt read only");
    EXPECT_EQ(reader.Finish(), 0);
}
