// TApplication, TScreen, TTimer and the utility windows.
#include <algorithm>
#include <cstdio>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Backend.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/os/FileUtils.h"
#include "platform/os/NamedObjects.h"
#include "platform/os/RunningCopy.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"

// Both are set by InitApplication and are null before it, so code that can run early tests them.
TApplication* Application = nullptr;
TScreen* Screen = nullptr;

namespace {
// Timer ids on the application's own window; WndProc tells the two hint timers apart by them.
constexpr uintptr_t kHintShowTimer = 1;
constexpr uintptr_t kHintHideTimer = 2;
constexpr uint32_t kIdleWaitMs = 250;

// Drops the folder and the extension: a program file "Viewer.exe" gives the title "Viewer".
AnsiString ProgramTitle() {
    AnsiString name = ExtractFileName(GetProgramPath());
    return ChangeFileExt(name, "");
}
}  // namespace

// Creates a message-only window that hands its messages to the method. The method must call
// DefWindowProc itself for messages it does not handle, as nothing does so afterwards; Result
// starts at 0.
HWND AllocateHWnd(TWndMethod method) {
    TWindowCreate c;
    c.Parent = HWND_MESSAGE;
    c.ClassName = "TPUtilWindow";
    c.Proc = [method = std::move(method)](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        TMessage m{msg, wParam, lParam, 0};
        if (!method) return DefWindowProc(wnd, msg, wParam, lParam);
        try {
            method(m);
        } catch (...) {
            // Until the application object exists there is nobody to report to, so the exception
            // goes on to the caller.
            if (!Application) throw;
            Application->HandleException(nullptr);
        }
        return m.Result;
    };
    return CreateWindowEx(c);
}

void DeallocateHWnd(HWND wnd) {
    if (wnd) DestroyWindow(wnd);
}

// Does nothing on a second call. Screen is created before Application, so it already exists when
// the application's constructor runs.
void InitApplication() {
    if (Application) return;
    // The backend starts on the main thread, before any worker can wake the loop.
    TRect screen = Backend().ScreenRect();
    SetScreenSize(screen.Width(), screen.Height());
    Screen = new TScreen(nullptr);
    Application = new TApplication(nullptr);
}

void DoneApplication() {
    // The application destroys its components here, while Screen still exists; the reverse order
    // would leave them without it.
    delete Application;
    Application = nullptr;
    delete Screen;
    Screen = nullptr;
}

// TApplication

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner), FTitle(ProgramTitle()) {
    // The callback captures this, so the window must not outlive the object; the destructor
    // destroys it as its last step.
    FHandle = AllocateHWnd([this](TMessage& m) { m.Result = WndProc(FHandle, m.Msg, m.WParam, m.LParam); });
    SetWakeMainThread([] { WakeMessageLoop(); });
}

TApplication::~TApplication() {
    Destroying();
    CancelHint();
    SetWakeMainThread(nullptr);
    // Forms first, while the application still answers their questions.
    DestroyComponents();
    // The hint window was created with the application as owner, so DestroyComponents has already
    // deleted it.
    FHintWindow = nullptr;
    FWindowHooks.clear();
    if (FFrontEvent) CloseHandle(FFrontEvent);
    DeallocateHWnd(FHandle);
}

LRESULT TApplication::WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    // Works on a copy because a hook may add or remove hooks while it runs. The first one to
    // return true ends the processing with its Result. The switch below uses the original
    // arguments, not changes a hook made to the message.
    for (auto& [id, hook] : std::vector<std::pair<int, TWindowHook>>(FWindowHooks)) {
        if (hook && hook(m)) return m.Result;
    }
    switch (msg) {
        case WM_TIMER:
            if (wParam == kHintShowTimer)
                ShowHintNow();
            else if (wParam == kHintHideTimer)
                HideHint();
            return 0;
        // Deletes a form later, from the message loop. The pointer is compared with the registered
        // forms first, so a form that has left the list in the meantime is not deleted again.
        case CM_RELEASE: {
            auto* form = reinterpret_cast<TCustomForm*>(lParam);
            if (!Screen) return 0;
            for (int i = 0; i < Screen->GetFormCount(); ++i) {
                if (Screen->GetForm(i) == form) {
                    delete form;
                    break;
                }
            }
            return 0;
        }
        case WM_ACTIVATEAPP: ActivateChanged(wParam != 0); return 0;
        default: return DefWindowProc(wnd, msg, wParam, lParam);
    }
}

// The returned id is what UnhookMainWindow needs, because function objects cannot be compared.
int TApplication::HookMainWindow(TWindowHook hook) {
    FWindowHooks.emplace_back(FNextHookId, std::move(hook));
    return FNextHookId++;
}

void TApplication::UnhookMainWindow(int id) {
    FWindowHooks.erase(
        std::remove_if(FWindowHooks.begin(), FWindowHooks.end(), [id](const auto& entry) { return entry.first == id; }),
        FWindowHooks.end());
}

bool TApplication::GetActive() const { return GetApplicationActive(); }

void TApplication::ActivateChanged(bool active) {
    if (active) {
        if (FOnActivate) FOnActivate(this);
    } else {
        CancelHint();
        if (FOnDeactivate) FOnDeactivate(this);
    }
}

// Ends on termination, or when there is no main form and the last form has gone. An exception is
// reported and the loop goes on.
void TApplication::Run() {
    if (FMainForm) FMainForm->Show();
    while (!FTerminated) {
        try {
            HandleMessage();
        } catch (...) {
            HandleException(this);
        }
        if (FMainForm == nullptr && Screen && Screen->GetFormCount() == 0) break;
    }
}

// Returns true when a message was taken from the queue, even if OnMessage swallowed it. False
// means an empty queue or a quit request, which is checked ahead of waiting messages and passed on
// as FTerminated.
bool TApplication::ProcessMessage(TMsg& msg) {
    if (QuitRequested()) {
        FTerminated = true;
        ClearQuit();
        return false;
    }
    if (!GetQueuedMessage(msg)) return false;
    bool handled = false;
    if (FOnMessage) FOnMessage(msg, handled);
    if (handled) return true;
    bool mouse = msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST;
    // The range covers presses, releases and double clicks of the left, right and middle buttons;
    // moves lie just below it and the wheel just above, so neither cancels the hint here.
    if ((msg.message >= WM_LBUTTONDOWN && msg.message <= WM_MBUTTONDBLCLK) || msg.message == WM_KEYDOWN ||
        msg.message == WM_SYSKEYDOWN)
        CancelHint();
    // Catching here lets the mouse tracking below run after a failed handler and keeps the
    // exception out of the code that called ProcessMessages.
    try {
        DispatchMessage(msg);
    } catch (...) {
        HandleException(this);
    }
    if (mouse) DoMouseIdle();
    return true;
}

void TApplication::HandleMessage() {
    TMsg msg;
    if (!ProcessMessage(msg)) Idle();
}

// For long operations that must stay responsive: handles what is waiting and returns without
// blocking or calling OnIdle.
void TApplication::ProcessMessages() {
    Backend().PumpEvents(0);
    CheckSynchronize(0);
    if (FFrontEvent && WaitForSingleObject(FFrontEvent, 0) == WAIT_OBJECT_0) BringToFront();
    TMsg msg;
    while (ProcessMessage(msg)) {
    }
    DoMouseIdle();
}

void TApplication::Idle() {
    DoMouseIdle();
    if (FFrontEvent && WaitForSingleObject(FFrontEvent, 0) == WAIT_OBJECT_0) BringToFront();
    // Stays true unless OnIdle clears it; a handler with more work sets it to false to be called
    // again without the wait.
    bool done = true;
    if (FOnIdle) {
        try {
            FOnIdle(this, done);
        } catch (...) {
            HandleException(this);
        }
    }
    // Calls run for other threads may have left new work, so the loop looks again before it waits.
    if (CheckSynchronize(0)) return;
    if (done) WaitForWork(kIdleWaitMs);
}

void TApplication::Terminate() {
    FTerminated = true;
    // The loop may be waiting in Idle and would otherwise notice the flag only later.
    WakeMessageLoop();
}

// Must be called from a catch block, since it rethrows the current exception to find its type;
// with none active it returns. EAbort is dropped silently, standard exceptions are wrapped in
// Exception, and unknown types are shown with an empty message.
void TApplication::HandleException(TObject* Sender) {
    std::exception_ptr ep = std::current_exception();
    if (!ep) return;
    auto show = [&](const Exception& e) {
        if (FOnException)
            FOnException(Sender, e);
        else
            ShowException(e);
    };
    try {
        std::rethrow_exception(ep);
    } catch (const EAbort&) {
    } catch (const Exception& e) {
        show(e);
    } catch (const std::exception& e) {
        show(Exception(e.what()));
    } catch (...) {
        show(Exception(""));
    }
}

void TApplication::ShowException(const Exception& E) {
    AnsiString msg = E.GetMessage();
    // Adds a full stop after characters that sort above '.', such as letters and digits: "File not
    // found" becomes "File not found." while a final '.', '!' or ')' stays as it is. The cast
    // keeps bytes over 0x7F from counting as negative.
    if (!msg.empty() && static_cast<unsigned char>(msg.back()) > '.') msg += '.';
    MessageBox(0, msg, FTitle, MB_OK | MB_ICONHAND);
}

void TApplication::Minimize() {
    if (FMainForm && FMainForm->HandleAllocated()) ShowWindow(FMainForm->GetHandle(), SW_MINIMIZE);
    if (FOnMinimize) FOnMinimize(this);
}

void TApplication::Restore() {
    if (FMainForm && FMainForm->HandleAllocated() && IsIconic(FMainForm->GetHandle()))
        ShowWindow(FMainForm->GetHandle(), SW_RESTORE);
    if (FOnRestore) FOnRestore(this);
}

void TApplication::BringToFront() {
    if (!FMainForm || !FMainForm->HandleAllocated()) return;
    HWND wnd = FMainForm->GetHandle();
    // Goes through Restore rather than ShowWindow so that OnRestore fires too.
    if (IsIconic(wnd)) Restore();
    if (!IsWindowVisible(wnd)) FMainForm->Show();
    // A modal window above the main form keeps the front.
    HWND target = wnd;
    if (!IsWindowEnabled(wnd)) {
        for (HWND t : GetTopLevelWindows()) {
            if (IsWindowVisible(t) && IsWindowEnabled(t)) {
                target = t;
                break;
            }
        }
    }
    SetForegroundWindow(target);
}

// The event is polled in Idle and ProcessMessages, which bring the program to the front when it is
// signalled.
void TApplication::ListenForFrontRequests(const AnsiString& programName) {
    if (FFrontEvent) CloseHandle(FFrontEvent);
    FFrontEvent = CreateFrontRequestEvent(programName);
}

void TApplication::SetShowHint(bool value) {
    FShowHint = value;
    if (!value) CancelHint();
}

// Drops the plain pointers to a control that is going away, so that later timer messages and mouse
// tracking do not use it.
void TApplication::ControlDestroyed(TControl* control) {
    if (FHintControl == control) CancelHint();
    if (FMouseControl == control) FMouseControl = nullptr;
    if (FHintWindow == control) FHintWindow = nullptr;
}

// Moves within the same control are ignored, so a hint that timed out does not return until the
// pointer has visited another control or CancelHint has run. The control is remembered even if it
// has no hint, which ends the previous control's hint.
void TApplication::HintMouseMessage(TControl* control, TMessage& Message) {
    if (Message.Msg != WM_MOUSEMOVE || control == FHintControl) return;
    if (FHintControl && !FHintShown) KillTimer(FHandle, kHintShowTimer);
    HideHint();
    FHintControl = control;
    if (!FShowHint || !control || !control->GetShowHint() || control->GetHint().empty()) return;
    SetTimer(FHandle, kHintShowTimer, FHintPause);
}

void TApplication::ShowHintNow() {
    // Window timers repeat, so it is stopped to make this a single shot.
    KillTimer(FHandle, kHintShowTimer);
    if (!FHintControl || !FShowHint) return;
    TPoint p;
    GetCursorPos(p);
    // The pointer may have left the control during the pause without a move message reaching
    // another one.
    if (FindDragTarget(p, true) != FHintControl) return;
    if (!FHintWindow) FHintWindow = new THintWindow(this);
    AnsiString hint = FHintControl->GetHint();
    // A hint may carry a long part after "|"; only the short one shows.
    if (auto bar = hint.find('|'); bar != AnsiString::npos) hint = hint.substr(0, bar);
    TRect r = FHintWindow->CalcHintRect(300, hint);
    // Places the hint 20 pixels below the pointer position: at (100, 50) the rectangle shifts by
    // 100 and 70.
    OffsetRect(r, p.X, p.Y + 20);
    FHintWindow->ActivateHint(r, hint);
    FHintShown = true;
    SetTimer(FHandle, kHintHideTimer, FHintHidePause);
}

// Keeps FHintControl, so the same control does not start its hint again; CancelHint forgets it too
// and the next move may start over.
void TApplication::HideHint() {
    KillTimer(FHandle, kHintHideTimer);
    if (FHintWindow && FHintShown) FHintWindow->ReleaseHandle();
    FHintShown = false;
}

void TApplication::CancelHint() {
    HideHint();
    if (FHandle) KillTimer(FHandle, kHintShowTimer);
    FHintControl = nullptr;
}

// Compares the control under the pointer with the last one and sends the leave message before the
// enter message. It runs after mouse messages and when idle, so it also notices controls that
// moved or vanished under a still pointer.
void TApplication::DoMouseIdle() {
    TPoint p;
    GetCursorPos(p);
    TControl* target = FindDragTarget(p, true);
    if (target) {
        TCustomForm* form = GetParentForm(target);
        HWND top = form && form->HandleAllocated() ? GetTopLevel(form->GetHandle()) : 0;
        // A disabled top-level window, as under a modal dialog, counts as having no control under
        // the pointer.
        if (top && !IsWindowEnabled(top)) target = nullptr;
    }
    TControl* capture = GetCaptureControl();
    if (!capture) capture = FindControl(GetCapture());
    if (FMouseControl == target) return;
    // While the mouse is captured, only the capturing control hears of leaving and entering,
    // though FMouseControl still follows the pointer.
    if (FMouseControl && (!capture || FMouseControl == capture)) {
        std::weak_ptr<bool> alive = FMouseControl->AliveToken();
        FMouseControl->Perform(CM_MOUSELEAVE);
        if (alive.expired()) FMouseControl = nullptr;
    }
    FMouseControl = target;
    if (FMouseControl && (!capture || FMouseControl == capture)) FMouseControl->Perform(CM_MOUSEENTER);
}

// TScreen

TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner), FHintFont(std::make_unique<TFont>()) {
    FHintFont->SetName("Tahoma");
    FHintFont->SetHeight(-11);
    FHintFont->SetColor(clInfoText);
}

void TScreen::SetCursor(TCursor value) {
    FCursor = value;
    ::SetCursor(CursorHandle(value));
}

int32_t TScreen::GetWidth() const { return GetScreenRect().Width(); }
int32_t TScreen::GetHeight() const { return GetScreenRect().Height(); }
TRect TScreen::GetDesktopRect() const { return GetScreenRect(); }
TRect TScreen::GetWorkAreaRect() const { return GetWorkArea(); }

void TScreen::AddForm(TCustomForm* form) { FForms.push_back(form); }

// Calls into the form to see whether it holds the active control, so the form must still be
// intact.
void TScreen::RemoveForm(TCustomForm* form) {
    FForms.erase(std::remove(FForms.begin(), FForms.end(), form), FForms.end());
    if (FActiveForm == form) FActiveForm = nullptr;
    if (FActiveControl && form->ContainsControl(FActiveControl)) FActiveControl = nullptr;
}

void TScreen::SetActiveForm(TCustomForm* form) {
    FActiveForm = form;
    // The active form moves to the front of the list, as the class library keeps it.
    auto it = std::find(FForms.begin(), FForms.end(), form);
    // With forms A, B, C, activating C gives C, A, B. A null or unregistered form becomes the
    // active value but leaves the list unchanged.
    if (it != FForms.end()) {
        FForms.erase(it);
        FForms.insert(FForms.begin(), form);
    }
}

// TTimer

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) {
    // A window per timer means the fixed timer id 1 cannot clash with another TTimer.
    FWindow = AllocateHWnd([this](TMessage& m) {
        if (m.Msg == WM_TIMER) {
            // A tick may already be queued when the timer is disabled, so the state is tested
            // again on arrival.
            if (FEnabled && FOnTimer) FOnTimer(this);
        } else {
            m.Result = DefWindowProc(FWindow, m.Msg, m.WParam, m.LParam);
        }
    });
}

TTimer::~TTimer() {
    FEnabled = false;
    DeallocateHWnd(FWindow);
}

void TTimer::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TTimer> d(table);
    d.Bool("Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled).Default(true);
    d.Integer("Interval", &TTimer::GetInterval, &TTimer::SetInterval).Default(1000);
}

// Stops the timer before deciding whether to start it, so a change of interval, state or handler
// begins a full new interval. An interval of 0 or a missing handler keeps it stopped even while
// Enabled is true.
void TTimer::UpdateTimer() {
    KillTimer(FWindow, 1);
    if (FEnabled && FInterval != 0 && FOnTimer) SetTimer(FWindow, 1, FInterval);
}

void TTimer::SetEnabled(bool value) {
    if (FEnabled == value) return;
    FEnabled = value;
    UpdateTimer();
}

void TTimer::SetInterval(uint32_t value) {
    if (FInterval == value) return;
    FInterval = value;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent value) {
    FOnTimer = std::move(value);
    UpdateTimer();
}
