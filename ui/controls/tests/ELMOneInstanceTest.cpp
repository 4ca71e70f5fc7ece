// The one-instance guard: in this process, and between two real processes of this executable.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/ChildProcess.h"
#include "testing/ui/ELMTestSupport.h"
#include "ui/controls/ELMOneInstance.h"

namespace {

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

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

// The second copy, run as a child process: start-up as the planner's, then a report of what it saw.
const bool kSecondCopyStep = RegisterChildStep("second-copy", [](const std::vector<std::string>& args) {
    const std::string& program = args.at(0);
    const std::string& dir = args.at(1);
    SetBackend(CreateHeadlessBackend());
    InitApplication();
    Application->SetTitle("Kelbor");
    ELMClassInitialize(program);
    const bool prev = ELMApplication->GetPrevInstance();
    TGuardedForm* form = nullptr;
    try {
        form = new TGuardedForm(Application, dir + "/started", true);
    } catch (...) {
        Application->HandleException(nullptr);
    }
    if (!Application->GetTerminated()) Application->Run();
    int windows = 0;
    for (HWND w : GetTopLevelWindows())
        if (IsWindowVisible(w)) ++windows;
    std::ostringstream report;
    report << "prev=" << prev << " form=" << (form != nullptr) << " terminated=" << Application->GetTerminated()
           << " windows=" << windows;
    ELMClassFinalize();
    DoneApplication();
    return report.str();
});

// Runs the second copy in another process; answers its report.
std::string RunSecondCopy(const std::string& program, const std::string& dir) {
    TChildProcess child;
    std::string report = child.Run("second-copy " + program + " " + dir);
    EXPECT_EQ(child.Finish(), 0);
    return report;
}

}  // namespace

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
    const AnsiString name = UniqueName("guard");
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
    EXPECT_EQ(RunSecondCopy(program, FDir.Path()), "prev=1 form=0 terminated=1 windows=0");
    EXPECT_FALSE(FileExists(FDir.File("started")));
    Application->ProcessMessages();
    EXPECT_FALSE(IsIconic(main->GetHandle()));

    // Not minimised: the main form is raised over another window.
    auto* other = new TForm(Application);
    other->Show();
    SetForegroundWindow(other->GetHandle());
    ASSERT_NE(GetForegroundWindow(), main->GetHandle());
    EXPECT_EQ(RunSecondCopy(program, FDir.Path()), "prev=1 form=0 terminated=1 windows=0");
    Application->ProcessMessages();
    EXPECT_EQ(GetForegroundWindow(), main->GetHandle());
}
