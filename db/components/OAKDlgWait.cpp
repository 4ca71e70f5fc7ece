/*
 * Keeps a long operation company with a window that lives on pumped messages: timer ticks and
 * button clicks reach it when the operation reports progress or one of the handlers pumps. Start
 * arms a timer whose handler decides once whether to show the form. Showing hooks the application
 * and disables its other windows, and hiding undoes both. Abort and a user's close only set a flag
 * that Progress returns, so the operation itself must stop and call Finish.
 */
#include "db/components/OAKDlgWait.h"

#include "platform/gfx/Gdi.h"
#include "platform/gui/Dialogs.h"

namespace {

constexpr uint32_t kShowDelayMs = 500;
// At this much progress when the show timer fires, the operation is nearly done: no window.
constexpr int32_t kNearlyDonePercent = 51;

// A word-wrapped label whose text block is centred vertically as well as horizontally.
class TCentredLabel : public TLabel {
public:
    using TLabel::TLabel;

protected:
    void Paint() override {
        TCanvas* c = GetCanvas();
        TRect r = GetClientRect();
        if (!GetTransparent()) c->FillSolid(r, GetColor());
        c->SetBkMode(TRANSPARENT);
        c->SetTextColor(ColorToRGB(GetFont()->GetColor()));
        uint32_t flags = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX;
        // Measuring with DT_CALCRECT writes the needed size into its rectangle and draws nothing,
        // so it works on a copy and r keeps the full client area.
        TRect measured = r;
        int32_t height = ::DrawText(c, GetCaption(), measured, flags | DT_CALCRECT);
        // A 13-pixel text in a label 49 high starts 18 pixels down. Text as tall as the label or
        // taller starts at the top, so its first lines stay visible.
        if (height < r.Height()) r.Top += (r.Height() - height) / 2;
        ::DrawText(c, GetCaption(), r, flags);
    }
};

bool MainFormMinimised() {
    TCustomForm* main = Application ? Application->GetMainForm() : nullptr;
    return main && main->HandleAllocated() && IsIconic(main->GetHandle());
}

}  // namespace

TfrmWait::TfrmWait(TComponent* AOwner) : TForm(AOwner) {
    // The form and its components are marked as loading before their properties are set, and
    // LoadedInOrder comes after the last property.
    SetLoading(true);
    lMessage = new TCentredLabel(this);
    lMessage->SetLoading(true);
    pb = new TProgressBar(this);
    pb->SetLoading(true);
    btnCancel = new TButton(this);
    btnCancel->SetLoading(true);
    btnBgMode = new TButton(this);
    btnBgMode->SetLoading(true);
    ShowTimer = new TTimer(this);
    ShowTimer->SetLoading(true);

    SetBorderIcons(TBorderIcons{});
    SetBorderStyle(bsDialog);
    SetCaption("Please Wait...");
    SetClientHeight(118);
    SetClientWidth(312);
    SetCursor(crHourGlass);
    GetFont()->SetName("MS Sans Serif");
    GetFont()->SetHeight(-11);
    SetFormStyle(fsStayOnTop);
    SetPosition(poDesktopCenter);
    SetOnClose([this](TObject* sender, TCloseAction& action) { FormClose(sender, action); });
    SetOnHide([this](TObject* sender) { FormHide(sender); });
    SetOnShow([this](TObject* sender) { FormShow(sender); });

    lMessage->SetName("lMessage");
    lMessage->SetParent(this);
    lMessage->SetBounds(0, 0, 312, 49);
    lMessage->SetAlignment(taCenter);
    lMessage->SetCaption("Wait...");
    lMessage->SetWordWrap(true);

    pb->SetName("pb");
    pb->SetParent(this);
    pb->SetBounds(8, 56, 296, 16);
    pb->SetMin(0);
    pb->SetMax(100);
    pb->SetSmooth(true);
    pb->SetStep(1);
    pb->SetTabOrder(2);

    btnCancel->SetName("btnCancel");
    btnCancel->SetParent(this);
    btnCancel->SetBounds(62, 84, 75, 25);
    // With Cancel and Default both set, Escape and Enter each press Abort.
    btnCancel->SetCancel(true);
    btnCancel->SetCaption("Abort");
    btnCancel->SetDefault(true);
    btnCancel->SetTabOrder(0);
    btnCancel->SetOnClick([this](TObject* sender) { btnCancelClick(sender); });

    btnBgMode->SetName("btnBgMode");
    btnBgMode->SetParent(this);
    btnBgMode->SetBounds(145, 84, 105, 25);
    btnBgMode->SetCaption("Background Mode");
    btnBgMode->SetTabOrder(1);
    btnBgMode->SetOnClick([this](TObject* sender) { btnBgModeClick(sender); });

    ShowTimer->SetName("ShowTimer");
    ShowTimer->SetEnabled(false);
    ShowTimer->SetInterval(kShowDelayMs);
    ShowTimer->SetOnTimer([this](TObject* sender) { ShowFormOnTimer(sender); });

    LoadedInOrder();
}

TfrmWait::~TfrmWait() {
    // The form's own teardown must not call back into this half-destroyed window.
    SetOnShow(nullptr);
    SetOnHide(nullptr);
    SetOnClose(nullptr);
    // From here on this serves a window freed without Finish. Both calls below test a flag first,
    // so after a regular Finish they find nothing left to undo.
    ShowTimer->SetEnabled(false);
    ReleaseApplication();
    PutRestoreHandlerBack();
}

TfrmWait* TfrmWait::Open(const AnsiString& message) {
    if (!Application) return nullptr;
    auto* wait = new TfrmWait(Application);
    wait->pb->SetPosition(0);
    wait->Start(message);
    return wait;
}

// The window must be hidden when this is called: it clears FShown, without which
// ReleaseApplication would not enable the other windows again.
void TfrmWait::Start(const AnsiString& message) {
    lMessage->SetCaption(message);
    FCancelled = false;
    SetActiveControl(btnCancel);
    FShown = false;
    FFinished = false;
    ShowTimer->SetEnabled(true);
}

bool TfrmWait::Progress(int32_t percentDone) {
    pb->SetPosition(percentDone);
    // Pumping comes before the flag is read, so a click on Abort that was waiting in the queue
    // already counts in this call.
    PumpMessages();
    return !FCancelled;
}

void TfrmWait::Finish() {
    // The restore handler goes back before Restore below; otherwise AppRestore would run and arm
    // the show timer for an operation that has ended.
    PutRestoreHandlerBack();
    Hide();
    if (MainFormMinimised()) Application->Restore();
    // Must be set before Close, because FormClose frees the window only when it sees this flag and
    // otherwise takes the close for an abort.
    FFinished = true;
    Close();
}

void TfrmWait::ShowFormOnTimer(TObject*) {
    ShowTimer->SetEnabled(false);
    // At 50 percent the window shows, at 51 it does not, and the question is not asked again until
    // Start arms the timer anew.
    if (!FFinished && pb->GetPosition() < kNearlyDonePercent) Show();
    PumpMessages();
}

void TfrmWait::FormShow(TObject*) {
    ShowTimer->SetEnabled(false);
    FActiveWindow = GetActiveWindow();
    if (Application) FHookId = Application->HookMainWindow([](TMessage&) { return false; });
    FDisabledWindows = DisableTaskWindows(GetHandle());
    // Tells FormHide and ReleaseApplication that there is a hook and a list of disabled windows to
    // undo.
    FShown = true;
}

void TfrmWait::FormHide(TObject*) {
    ShowTimer->SetEnabled(false);
    if (!FShown) return;
    ReleaseApplication();
    // The other windows are enabled again by now. The remembered one may have been destroyed or
    // hidden while the operation ran, hence the tests.
    if (FActiveWindow && IsWindow(FActiveWindow) && IsWindowVisible(FActiveWindow)) SetActiveWindow(FActiveWindow);
    FActiveWindow = 0;
}

void TfrmWait::FormClose(TObject*, TCloseAction& Action) {
    if (FFinished) {
        Action = caFree;
        return;
    }
    // Closed by the user while the operation runs: that is a request to abort, and the operation
    // still holds this window until it finishes.
    FCancelled = true;
    Action = caNone;
}

void TfrmWait::btnCancelClick(TObject*) { FCancelled = true; }

void TfrmWait::btnBgModeClick(TObject*) {
    if (!Application) return;
    // Saving twice would store this window's own handler as the one to put back, so the flag lets
    // only the first click save.
    if (!FRestoreInstalled) {
        FSavedRestore = Application->GetOnRestore();
        Application->SetOnRestore([this](TObject* sender) { AppRestore(sender); });
        FRestoreInstalled = true;
    }
    Hide();
    Application->Minimize();
    PumpMessages();
}

void TfrmWait::AppRestore(TObject*) {
    PutRestoreHandlerBack();
    // Restoring does not show the window at once: the timer runs a full period again and the
    // progress test decides.
    Start(lMessage->GetCaption());
    PumpMessages();
}

void TfrmWait::PumpMessages() {
    if (Application) Application->ProcessMessages();
}

void TfrmWait::PutRestoreHandlerBack() {
    if (!FRestoreInstalled) return;
    FRestoreInstalled = false;
    if (Application) Application->SetOnRestore(std::move(FSavedRestore));
    FSavedRestore = nullptr;
}

void TfrmWait::ReleaseApplication() {
    if (!FShown) return;
    FShown = false;
    if (Application && FHookId) Application->UnhookMainWindow(FHookId);
    FHookId = 0;
    EnableTaskWindows(FDisabledWindows);
    FDisabledWindows.clear();
}
