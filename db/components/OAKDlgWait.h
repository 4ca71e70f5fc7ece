// The engine's wait window: a message, a progress bar, "Abort" and "Background Mode".
//
// Long table and database operations start it with a message, report their progress through it
// (which pumps the application's messages) and stop when Progress answers false. The window
// shows only when the operation still runs one timer period (500 ms on the replaceable clock)
// after the start and is then less than 51 % done, so short or nearly finished operations never
// show it. While shown it disables the application's other windows. "Background Mode" hides it
// and minimises the application; restoring the application starts it again.
//
//     TfrmWait* wait = TfrmWait::Open("Copy Table...");   // nullptr without an application
//     for (...) if (wait && !wait->Progress(percent)) break;
//     if (wait) wait->Finish();                           // the window frees itself
//
// Ownership: the window belongs to its owner (the application for Open); Finish closes it and it
// is freed once the messages then queued are handled, so the caller forgets it after Finish.
// Freeing it earlier (an operation that failed) gives the application back its windows, hook
// and restore handler.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/ComCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TfrmWait : public TForm {
    KELBOR_CLASS(TfrmWait, TForm)
public:
    // Builds the window as its form resource would: components, stored properties, Loaded.
    explicit TfrmWait(TComponent* AOwner);
    ~TfrmWait() override;

    // A wait window owned by the application, its bar at 0, started with `message`; nullptr when
    // the program has no application object and so nothing to show.
    static TfrmWait* Open(const AnsiString& message);

    // Sets the message, clears the cancel request and runs the show timer afresh.
    void Start(const AnsiString& message);
    // Moves the bar to `percentDone`, pumps messages and answers whether to go on (false once
    // "Abort" was pressed).
    bool Progress(int32_t percentDone);
    // Hides the window, gives the application back and closes (frees) the window.
    void Finish();

    bool GetCancelled() const { return FCancelled; }
    bool GetShown() const { return FShown; }
    bool GetFinished() const { return FFinished; }

    // Event handlers of the form and its components.
    void ShowFormOnTimer(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void btnCancelClick(TObject* Sender);
    void btnBgModeClick(TObject* Sender);
    // The application's restore handler while the window is in background mode.
    void AppRestore(TObject* Sender);

    // The form's components, owned by the form.
    TLabel* lMessage = nullptr;
    TProgressBar* pb = nullptr;
    TButton* btnCancel = nullptr;
    TButton* btnBgMode = nullptr;
    TTimer* ShowTimer = nullptr;

private:
    void PumpMessages();
    void PutRestoreHandlerBack();
    void ReleaseApplication();

    HWND FActiveWindow = 0;
    std::vector<HWND> FDisabledWindows;
    int FHookId = 0;
    TNotifyEvent FSavedRestore;
    bool FRestoreInstalled = false;  // AppRestore is the application's restore handler
    bool FShown = false;
    bool FFinished = false;
    bool FCancelled = false;
};
