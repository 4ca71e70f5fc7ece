// Forms, the application object and the screen.
//
// TCustomForm/TForm: top-level windows (or, with a parent window, shown inside another control)
// with caption, position, border style, active control and focus bookkeeping, key preview,
// modal showing with ModalResult, OnShow/OnHide/OnClose (with a close action)/OnCloseQuery.
// A form is built in code: create it, create its components, set their stored properties in
// stored order, then call Loaded on each in the same order (LoadedInOrder does that last step).
//
// TApplication: the message loop (Run, HandleMessage, ProcessMessages), the application-level
// message hook (OnMessage) and main-window hooks, exception display, title, main form,
// minimise/restore, active state, hints, and the running copy's come-to-the-front request.
// Calls synchronised by worker threads (TThread::Synchronize) run in every loop.
//
// Start-up: InitApplication() creates Application and Screen; DoneApplication() frees them.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/PopupWindow.h"
#include "platform/os/Handles.h"

class TApplication;
class TScreen;
class TTimer;

// Modal results.
using TModalResult = int32_t;
constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7,
                       mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
// Where a form is placed when shown. The type is named TFormPosition so that code using the forms
// may have a TPosition of its own; the values keep their names. poDefault is reached only as
// TFormPosition::poDefault, so that another enumeration may have a value of that name.
namespace FormPositionValues {
enum TFormPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
}  // namespace FormPositionValues
using TFormPosition = FormPositionValues::TFormPosition;
using FormPositionValues::poDefaultPosOnly;
using FormPositionValues::poDefaultSizeOnly;
using FormPositionValues::poDesigned;
using FormPositionValues::poDesktopCenter;
using FormPositionValues::poMainFormCenter;
using FormPositionValues::poOwnerFormCenter;
using FormPositionValues::poScreenCenter;
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormStateItem { fsCreating, fsVisible, fsShowing, fsModal, fsCreatedMDIChild, fsActivated };
using TFormState = TSet<TFormStateItem>;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

class TCustomForm : public TWinControl {
    KELBOR_CLASS(TCustomForm, TWinControl)
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void WndProc(TMessage& Message) override;

    void Show();
    void Hide() { SetVisible(false); }
    TModalResult ShowModal();
    void Close();
    bool CloseQuery();
    // Frees the form once the messages now queued are handled.
    void Release();

    TModalResult GetModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult value) { FModalResult = value; }
    TFormState GetFormState() const { return FFormState; }
    bool GetActive() const { return FActive; }

    TWinControl* GetActiveControl() const { return FActiveControl; }
    void SetActiveControl(TWinControl* control);
    // Gives the focus to a control of this form (or remembers it while the form cannot take it).
    void FocusControl(TWinControl* control);
    // Called when a control of the form received the focus: moves CM_EXIT/CM_ENTER along.
    bool SetFocusedControl(TWinControl* control);
    void DefocusControl(TWinControl* control, bool removing);
    void ControlRemoved(TControl* control);

    bool GetKeyPreview() const { return FKeyPreview; }
    void SetKeyPreview(bool value) { FKeyPreview = value; }
    TFormBorderStyle GetBorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle value);
    TBorderIcons GetBorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons value);
    TFormPosition GetPosition() const { return FPosition; }
    void SetPosition(TFormPosition value) { FPosition = value; }
    TFormStyle GetFormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle value);
    TWindowState GetWindowState() const { return FWindowState; }
    void SetWindowState(TWindowState value);
    // The smallest size of the form's window (0: no limit), for the program and the user alike.
    void SetMinimumSize(int32_t width, int32_t height);

    void SetVisible(bool value) override;
    bool GetShowing() const override;

    void SetOnShow(TNotifyEvent value) { FOnShow = std::move(value); }
    void SetOnHide(TNotifyEvent value) { FOnHide = std::move(value); }
    void SetOnClose(TCloseEvent value) { FOnClose = std::move(value); }
    void SetOnCloseQuery(TCloseQueryEvent value) { FOnCloseQuery = std::move(value); }
    void SetOnActivate(TNotifyEvent value) { FOnActivate = std::move(value); }
    void SetOnDeactivate(TNotifyEvent value) { FOnDeactivate = std::move(value); }
    void SetOnCreate(TNotifyEvent value) { FOnCreate = std::move(value); }
    void SetOnDestroy(TNotifyEvent value) { FOnDestroy = std::move(value); }

    // Runs Loaded on the form's components in creation order, then on the form.
    void LoadedInOrder();

    friend class TWinControl;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    virtual void DoShow();
    virtual void DoHide();
    virtual void DoClose(TCloseAction& Action);
    virtual void Activate();
    virtual void Deactivate();
    void SetActive(bool value);
    void PlaceOnScreen();

    TModalResult FModalResult = mrNone;
    TFormState FFormState;
    bool FActive = false;
    bool FKeyPreview = false;
    bool FPlaced = false;
    TWinControl* FActiveControl = nullptr;
    TWinControl* FFocusedControl = nullptr;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormPosition FPosition = poDesigned;
    TFormStyle FFormStyle = fsNormal;
    TWindowState FWindowState = wsNormal;
    int32_t FMinWidth = 0, FMinHeight = 0;
    TNotifyEvent FOnShow, FOnHide, FOnActivate, FOnDeactivate, FOnCreate, FOnDestroy;
    TCloseEvent FOnClose;
    TCloseQueryEvent FOnCloseQuery;
};

class TForm : public TCustomForm {
    KELBOR_CLASS(TForm, TCustomForm)
public:
    explicit TForm(TComponent* AOwner);
};

// The small window that shows a hint.
class THintWindow : public TPopupWindow<TCustomControl> {
    KELBOR_CLASS(THintWindow, TCustomControl)
public:
    explicit THintWindow(TComponent* AOwner);
    // Shows the hint at a screen rectangle without taking the activation.
    void ActivateHint(TRect rect, const AnsiString& hint);
    TRect CalcHintRect(int32_t maxWidth, const AnsiString& hint);
    void ReleaseHandle() { DestroyHandle(); }

protected:
    void Paint() override;
};

using TMessageEvent = std::function<void(TMsg& Msg, bool& Handled)>;
using TExceptionEvent = std::function<void(TObject* Sender, const Exception& E)>;
using TWindowHook = std::function<bool(TMessage& Message)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;

class TApplication : public TComponent {
    KELBOR_CLASS(TApplication, TComponent)
public:
    explicit TApplication(TComponent* AOwner);
    ~TApplication() override;

    void Initialize() {}
    // Creates a form owned by the application; the first one becomes the main form.
    template <class T>
    void CreateForm(T*& reference) {
        reference = new T(this);
        if (!FMainForm) FMainForm = reference;
    }
    void Run();
    void HandleMessage();
    void ProcessMessages();
    void Terminate();
    bool GetTerminated() const { return FTerminated; }
    void ResetTerminated() { FTerminated = false; }

    // The hidden window of the application: receives WM_ACTIVATEAPP and what the main-window
    // hooks see.
    HWND GetHandle() const { return FHandle; }
    // Main-window hooks see the application window's messages first; a hook answering true
    // has handled the message. HookMainWindow answers the id that UnhookMainWindow takes.
    int HookMainWindow(TWindowHook hook);
    void UnhookMainWindow(int id);

    AnsiString GetTitle() const { return FTitle; }
    void SetTitle(const AnsiString& value) { FTitle = value; }
    TCustomForm* GetMainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm* form) { FMainForm = form; }
    bool GetActive() const;

    // Exceptions: HandleException is called inside a catch block; EAbort is silent; OnException
    // replaces the display.
    void HandleException(TObject* Sender);
    void ShowException(const Exception& E);
    void SetOnException(TExceptionEvent value) { FOnException = std::move(value); }
    void SetOnMessage(TMessageEvent value) { FOnMessage = std::move(value); }
    void SetOnIdle(TIdleEvent value) { FOnIdle = std::move(value); }
    const TIdleEvent& GetOnIdle() const { return FOnIdle; }
    void SetOnActivate(TNotifyEvent value) { FOnActivate = std::move(value); }
    void SetOnDeactivate(TNotifyEvent value) { FOnDeactivate = std::move(value); }
    void SetOnMinimize(TNotifyEvent value) { FOnMinimize = std::move(value); }
    void SetOnRestore(TNotifyEvent value) { FOnRestore = std::move(value); }
    const TNotifyEvent& GetOnMinimize() const { return FOnMinimize; }
    const TNotifyEvent& GetOnRestore() const { return FOnRestore; }

    void Minimize();
    void Restore();
    // Restores and raises the main form.
    void BringToFront();

    // Hints.
    bool GetShowHint() const { return FShowHint; }
    void SetShowHint(bool value);
    uint32_t GetHintPause() const { return FHintPause; }
    void SetHintPause(uint32_t value) { FHintPause = value; }
    uint32_t GetHintHidePause() const { return FHintHidePause; }
    void SetHintHidePause(uint32_t value) { FHintHidePause = value; }
    void HideHint();
    void CancelHint();
    THintWindow* GetHintWindow() const { return FHintWindow; }

    // The running copy listens for requests of later copies to come to the front.
    void ListenForFrontRequests(const AnsiString& programName);

    // For the control layer.
    void ControlDestroyed(TControl* control);
    void HintMouseMessage(TControl* control, TMessage& Message);
    void ActivateChanged(bool active);
    // Sends CM_MOUSELEAVE/CM_MOUSEENTER when the control under the mouse changed.
    void DoMouseIdle();

    int32_t ModalLevel() const { return FModalLevel; }
    void ModalStarted() { ++FModalLevel; }
    void ModalFinished() { --FModalLevel; }

private:
    bool ProcessMessage(TMsg& msg);
    void Idle();
    LRESULT WndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
    void ShowHintNow();

    HWND FHandle = 0;
    AnsiString FTitle;
    TCustomForm* FMainForm = nullptr;
    bool FTerminated = false;
    bool FShowHint = true;
    uint32_t FHintPause = 500;
    uint32_t FHintHidePause = 2500;
    THintWindow* FHintWindow = nullptr;
    TControl* FHintControl = nullptr;
    TControl* FMouseControl = nullptr;
    bool FHintTimerRunning = false;
    bool FHintShown = false;
    int32_t FModalLevel = 0;
    THandle FFrontEvent = 0;
    std::vector<std::pair<int, TWindowHook>> FWindowHooks;
    int FNextHookId = 1;
    TExceptionEvent FOnException;
    TMessageEvent FOnMessage;
    TIdleEvent FOnIdle;
    TNotifyEvent FOnActivate, FOnDeactivate, FOnMinimize, FOnRestore;
};

class TScreen : public TComponent {
    KELBOR_CLASS(TScreen, TComponent)
public:
    explicit TScreen(TComponent* AOwner);

    int GetFormCount() const { return static_cast<int>(FForms.size()); }
    TCustomForm* GetForm(int index) const { return FForms.at(static_cast<size_t>(index)); }
    TCustomForm* GetActiveForm() const { return FActiveForm; }
    TCustomForm* GetActiveCustomForm() const { return FActiveForm; }
    TWinControl* GetActiveControl() const { return FActiveControl; }
    TCursor GetCursor() const { return FCursor; }
    // A cursor other than crDefault overrides every control's until it is set back.
    void SetCursor(TCursor value);
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    TRect GetDesktopRect() const;
    TRect GetWorkAreaRect() const;
    int32_t GetWorkAreaLeft() const { return GetWorkAreaRect().Left; }
    int32_t GetWorkAreaTop() const { return GetWorkAreaRect().Top; }
    int32_t GetWorkAreaWidth() const { return GetWorkAreaRect().Width(); }
    int32_t GetWorkAreaHeight() const { return GetWorkAreaRect().Height(); }
    int32_t GetPixelsPerInch() const { return 96; }
    TFont* GetHintFont() const { return FHintFont.get(); }

    void AddForm(TCustomForm* form);
    void RemoveForm(TCustomForm* form);
    void SetActiveForm(TCustomForm* form);
    void SetActiveControl(TWinControl* control) { FActiveControl = control; }

private:
    std::vector<TCustomForm*> FForms;
    TCustomForm* FActiveForm = nullptr;
    TWinControl* FActiveControl = nullptr;
    TCursor FCursor = crDefault;
    std::unique_ptr<TFont> FHintFont;
};

// A component that fires OnTimer every Interval milliseconds while Enabled.
class TTimer : public TComponent {
    KELBOR_CLASS(TTimer, TComponent)
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    static void DeclareProperties(TPropTableBuilder& table);
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool value);
    uint32_t GetInterval() const { return FInterval; }
    void SetInterval(uint32_t value);
    const TNotifyEvent& GetOnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent value);

private:
    void UpdateTimer();
    bool FEnabled = true;
    uint32_t FInterval = 1000;
    TNotifyEvent FOnTimer;
    HWND FWindow = 0;
};

// A hidden window whose messages go to `method` (timers, utility windows).
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);

extern TApplication* Application;
extern TScreen* Screen;
void InitApplication();
void DoneApplication();
