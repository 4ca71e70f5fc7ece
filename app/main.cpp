// Start-up of the planner: the window system, the process-wide objects of the libraries, the main form and the
// message loop. A second copy on the same display and data folder hands over to the running one and ends at once,
// touching no data file; a second copy on the same data folder from another display says so and ends too.
#include <csignal>
#include <cstdio>

#include "app/Unit1.h"
#include "platform/gui/Backend.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Windows.h"
#include "platform/os/FileUtils.h"
#include "platform/os/RunningCopy.h"
#include "platform/rtl/SysUtils.h"
#include "report/script/RCPUModule.h"
#include "ui/controls/ELMOneInstance.h"
#include "ui/foundation/ELMClass.h"

namespace {

void SayPlainly(const AnsiString& text) { std::fprintf(stderr, "kelbor2: %s\n", text.c_str()); }

// Headless, nobody can answer a message box: failures go to the standard error instead.
void ShowFailure(const Exception& e) {
    if (Backend().IsHeadless())
        SayPlainly(e.GetMessage());
    else
        Application->ShowException(e);
}

// Asked to end from outside, the planner closes its main form as the user would, so the header record is written.
volatile std::sig_atomic_t EndRequested = 0;

void RequestEnd(int) { EndRequested = 1; }

// The display a desktop session names, as the user knows it (":1"); empty when the session is not known.
AnsiString DisplayOf(const AnsiString& session) {
    const size_t colon = session.find(':');
    return colon == AnsiString::npos ? AnsiString() : session.substr(colon + 1);
}

// Another copy of the planner works on this data folder from another display: this one would only be able to read
// the plans, and what the user did in it would be lost, so it says so and ends.
void SayDataFolderInUse(const AnsiString& dataFolder, const AnsiString& holderSession) {
    const AnsiString display = DisplayOf(holderSession);
    const AnsiString where = display.empty() ? AnsiString("another display") : "display " + display;
    SayPlainly("the planner already runs on " + where + " with the data folder " + dataFolder +
               "; only one copy can work on a data folder, so this one ends");
    if (Backend().IsHeadless()) return;
    const AnsiString screen = display.empty() ? AnsiString("another screen") : "another screen (" + display + ")";
    MessageBox(0,
               "Kelbor is already open on " + screen +
                   " with the same planner data.\n\nOnly one Kelbor at a time can work on the topics and plans, so "
                   "that nothing you change is lost. Kelbor will close here: close it on the other screen first, then "
                   "start it here again.",
               "Kelbor", MB_OK | MB_ICONINFORMATION);
}

bool ChooseBackend() {
    if (HeadlessRequested()) {
        SetBackend(CreateHeadlessBackend());
        return true;
    }
    AnsiString why;
    std::unique_ptr<TGuiBackend> sdl = CreateSdlBackend(&why);
    if (!sdl) {
        SayPlainly("there is no display to open the window on (" + why + "); set KELBOR_HEADLESS=1 to run without one");
        return false;
    }
    SetBackend(std::move(sdl));
    return true;
}

}  // namespace

int WinMain() {
    if (!ChooseBackend()) return 1;
    const AnsiString dataFolder = GetDataFolder();
    if (!DirectoryExists(dataFolder)) {
        const AnsiString missing =
            "data folder " + dataFolder + " does not exist; set KELBOR_DATA to the folder that holds data.OAK";
        SayPlainly("the " + missing);
        // A start from the desktop has no terminal to read standard error on: with a display the box says it too.
        if (!Backend().IsHeadless()) {
            InitApplication();
            Application->SetTitle("Kelbor");
            Application->ShowException(Exception("The " + missing));
            DoneApplication();
        }
        return 1;
    }

    InitApplication();
    ELMClassInitialize();
    InitVeroScript();
    Application->SetTitle("Kelbor");
    if (ELMApplication->GetPrevInstance()) {
        SayPlainly("the planner already runs on this display with the data folder " + dataFolder +
                   "; that copy is brought to the front and this one ends");
        ELMActivatePrevInstance();
        ELMClassFinalize();
        DoneApplication();
        return 0;
    }
    bool dataFolderInUse = false;
    AnsiString holderSession;
    const THandle dataFolderLock = CreateDataFolderLock(dataFolderInUse, holderSession);
    if (dataFolderInUse) {
        SayDataFolderInUse(dataFolder, holderSession);
        CloseHandle(dataFolderLock);
        ELMClassFinalize();
        DoneApplication();
        return 0;
    }
    if (Backend().IsHeadless())
        Application->SetOnException([](TObject*, const Exception& e) { SayPlainly(e.GetMessage()); });
    std::signal(SIGTERM, RequestEnd);
    std::signal(SIGINT, RequestEnd);
    // The loop may sleep until the next event, so a timer looks at the request.
    auto* endWatch = new TTimer(Application);
    endWatch->SetInterval(200);
    endWatch->SetOnTimer([](TObject*) {
        if (!EndRequested) return;
        EndRequested = 0;
        // At work the planner closes as the user closes it. During start-up the start ends: a question it has up
        // counts as not answered, and the start writes nothing more.
        if (Form1)
            Form1->Close();
        else
            Application->Terminate();
    });

    int result = 0;
    try {
        Application->CreateForm(Form1);
        if (!Application->GetTerminated()) Application->Run();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        ShowFailure(e);
        result = 1;
    } catch (const std::exception& e) {
        ShowFailure(Exception(e.what()));
        result = 1;
    } catch (...) {
        ShowFailure(Exception(""));
        result = 1;
    }
    ELMClassFinalize();
    DoneApplication();
    if (dataFolderLock) CloseHandle(dataFolderLock);
    return result;
}

int main() { return WinMain(); }
