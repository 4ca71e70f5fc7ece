// The one-instance guard: in this process, and between two real processes of this executable.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ui/controls/ELMOneInstance.h"
#include "testing/ui/ELMTestSupport.h"

extern char** environ;

namespace {

constexpr const char* kChildProgram = "ELM_ONE_INSTANCE_PROGRAM";
constexpr const char* kChildDir = "ELM_ONE_INSTANCE_DIR";

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A main form as the planner's is built: the guard is created with its stored settings and
// loaded; then the form's own start-up writes a file (as the planner changes its database).
class TGuardedForm : public TForm {
public:
    TGuardedForm(TComponent* owner, const std::string& startUpFile, bool guardEnabled) : TForm(owner) {
        SetLoading(true);
        auto* guard = new TELMOneInstance(this);
        guard->SetLoading(true);
        guard->SetName("ELMOneInstance1");
        guard->SetEnabled(guardEnabled);
        LoadedInOrder();
        std::ofstream(startUpFile) << "started";
    }
};

// Runs this executable's child test with the program name and folder; answers its exit status.
int RunSecondCopy(const std::string& program, const std::string& dir) {
    TEnvGuard p(kChildProgram, program);
    TEnvGuard d(kChildDir, dir);
    std::string exe = "/proc/self/exe";
    std::string filter = "--gtest_filter=ELMOneInstanceChild.SecondCopy";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// The second copy's side: start-up as the planner's, then a report of what it saw.
TEST(ELMOneInstanceChild, SecondCopy) {
    const char* program = std::getenv(kChildProgram);
    const char* dir = std::getenv(kChildDir);
    if (!program || !dir) GTEST_SKIP() << "runs only as the second process of another test";
    SetBackend(CreateHeadlessBackend());
    InitApplication();
    Application->SetTitle("Kelbor");
    ELMClassInitialize(program);
    const bool prev = ELMApplication->GetPrevInstance();
    TGuardedForm* form = nullptr;
    try {
        form = new TGuardedForm(Application, std::string(dir) + "/started", true);
    } catch (...) {
        Application->HandleException(nullptr);
    }
    if (!Application->GetTerminated()) Application->Run();
    int windows = 0;
    for (HWND w : GetTopLevelWindows())
        if (IsWindowVisible(w)) ++windows;
    std::ofstream(std::string(dir) + "/report") << "prev=" << prev << " form=" << (form != nullptr)
                                               << " terminated=" << Application->GetTerminated()
                                               << " windows=" << windows;
    ELMClassFinalize();
    DoneApplication();
}

class ELMOneInstanceTest : public ELMTest {};

TEST_F(ELMOneInstanceTest, FirstCopyRunsOnAndASecondGuardIsRefused) {
    auto* form = new TGuardedForm(Application, FDir.File("started"), true);
    EXPECT_TRUE(FileExists(FDir.File("started")));
    EXPECT_FALSE(Application->GetTerminated());
    EXPECT_FALSE(ELMCheckOwnerForm(form, TELMOneInstance::StaticClass(), false));
    try {
        TELMOneInstance second(form);
        ADD_FAILURE();
    } catch (const ELMEOneInstError& e) {
        EXPECT_STREQ(e.what(), "TELMOneInstance:\rAlready one TELMOneInstance control in this project!");
    }
    EXPECT_EQ(form->GetComponentCount(), 1);
    delete form;
    // With the first guard gone, a new one is accepted.
    TELMOneInstance again(nullptr);
}

TEST_F(ELMOneInstanceTest, InASecondCopyTheFormsStartUpNeverRunsUnlessTheGuardIsDisabled) {
    const AnsiString name = UniqueProgramName("guard");
    TELMApplication first(nullptr, name);
    ELMClassFinalize();
    ELMClassInitialize(name);
    ASSERT_TRUE(ELMApplication->GetPrevInstance());

    auto* kept = new TGuardedForm(Application, FDir.File("kept"), false);
    EXPECT_TRUE(FileExists(FDir.File("kept")));
    EXPECT_FALSE(Application->GetTerminated());
    delete kept;

    EXPECT_THROW(new TGuardedForm(Application, FDir.File("started"), true), EAbort);
    EXPECT_FALSE(FileExists(FDir.File("started")));
    EXPECT_TRUE(Application->GetTerminated());
    EXPECT_EQ(Application->GetComponentCount(), 0);

    Application->ResetTerminated();
    int custom = 0;
    auto* form = new TForm(Application);
    auto* guard = new TELMOneInstance(form);
    guard->SetMode(oiCustom);
    guard->SetOnCustom([&](TObject* s) { custom += s == guard; });
    EXPECT_THROW(guard->Loaded(), EAbort);
    EXPECT_EQ(custom, 1);

    // The default message names the program, then the first copy is asked to the front.
    Application->ResetTerminated();
    guard->SetMode(oiDefaultMessage);
    AnsiString shown;
    Application->SetOnIdle([&](TObject*, bool&) {
        TCustomForm* box = Screen->GetActiveForm();
        if (!box || !box->GetFormState().Contains(fsModal)) return;
        if (auto* text = dynamic_cast<TControl*>(box->FindComponent("Message"))) shown = text->GetCaption();
        box->SetModalResult(mrOk);
    });
    EXPECT_THROW(guard->Loaded(), EAbort);
    Application->SetOnIdle(nullptr);
    EXPECT_EQ(shown, "\"Kelbor\" was already started...");
    EXPECT_TRUE(Application->GetTerminated());
    delete form;
}

TEST_F(ELMOneInstanceTest, ASecondProcessHandsOverToTheFirstAndEnds) {
    TForm* main = nullptr;
    Application->CreateForm(main);
    main->Show();
    Application->Minimize();
    ASSERT_TRUE(IsIconic(main->GetHandle()));

    const AnsiString program = ELMApplication->GetRunningCopyName();
    EXPECT_EQ(RunSecondCopy(program, FDir.Path()), 0);
    EXPECT_EQ(ReadFile(FDir.File("report")), "prev=1 form=0 terminated=1 windows=0");
    EXPECT_FALSE(FileExists(FDir.File("started")));
    Application->ProcessMessages();
    EXPECT_FALSE(IsIconic(main->GetHandle()));

    // Not minimised: the main form is raised over another window.
    auto* other = new TForm(Application);
    other->Show();
    SetForegroundWindow(other->GetHandle());
    ASSERT_NE(GetForegroundWindow(), main->GetHandle());
    EXPECT_EQ(RunSecondCopy(program, FDir.Path()), 0);
    Application->ProcessMessages();
    EXPECT_EQ(GetForegroundWindow(), main->GetHandle());
}
