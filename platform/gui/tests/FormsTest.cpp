/*
 * Drives the toolkit's forms, timers, messages, hints and windows through injected input, and
 * checks the state they end in. FormsTest gives each test a visible main form with one button on
 * it; a test then adds its own controls, injects clicks, keys or messages, and calls Pump so that
 * queued work is done before it checks. Modal dialogs block their caller, so their input is fed
 * from the idle handler that RunModal installs. Time passes through Advance, which lets timer and
 * hint delays be checked to the millisecond.
 */
#include <unistd.h>

#include "platform/gui/StdCtrls.h"
#include "testing/gui/GuiFixture.h"
#include "platform/os/RunningCopy.h"

namespace {

class FormsTest : public GuiTest {
protected:
    FormsTest() {
        // Makes Main the application's main form, which the centring of dialogs and the end of the
        // program on Main->Close() depend on.
        Application->CreateForm(Main);
        Main->SetBounds(0, 0, 400, 300);
        Behind = new TButton(Main);
        Behind->SetParent(Main);
        Behind->SetBounds(10, 10, 75, 25);
        Behind->SetOnClick([this](TObject*) { ++BehindClicks; });
        Main->Show();
        Pump();
    }

    // A dialog with OK (default) and Cancel buttons.
    TForm* MakeDialog() {
        // Owned by Application and not shown here, so a test can set handlers first and run the
        // same dialog several times.
        auto* dlg = new TForm(Application);
        dlg->SetBounds(0, 0, 200, 100);
        // On the 400x300 main form at the origin, a 200x100 dialog lands at ((400-200)/2,
        // (300-100)/2) = (100, 100).
        dlg->SetPosition(poMainFormCenter);
        auto* ok = new TButton(dlg);
        ok->SetParent(dlg);
        ok->SetBounds(20, 60, 75, 25);
        ok->SetCaption("OK");
        ok->SetDefault(true);
        // A click on a button with a modal result sets that result on its form, which ends
        // ShowModal; no click handler is needed.
        ok->SetModalResult(mrOk);
        auto* cancel = new TButton(dlg);
        cancel->SetParent(dlg);
        cancel->SetBounds(105, 60, 75, 25);
        cancel->SetCaption("&Cancel");
        cancel->SetCancel(true);
        cancel->SetModalResult(mrCancel);
        return dlg;
    }

    // Runs `steps` one per idle turn of the modal loop; gives up with mrAbort after too many turns.
    TModalResult RunModal(TForm* dlg, std::vector<std::function<void()>> steps) {
        size_t turn = 0;
        // ShowModal does not return until the dialog closes, so the steps have to run from inside
        // its loop. With one step, turn 0 runs it, turns 1 to 51 only wait, and turn 52 sets
        // mrAbort, so a dialog that fails to close gives a wrong result instead of a hang.
        Application->SetOnIdle([&, dlg](TObject*, bool&) {
            if (turn < steps.size())
                steps[turn]();
            else if (turn > steps.size() + 50)
                dlg->SetModalResult(mrAbort);
            ++turn;
        });
        TModalResult result = dlg->ShowModal();
        // The handler refers to turn and steps, which die with this call, so it must be removed
        // before returning.
        Application->SetOnIdle(nullptr);
        return result;
    }

    TForm* Main = nullptr;
    TButton* Behind = nullptr;
    int BehindClicks = 0;
};

TEST_F(FormsTest, ModalDialogReturnsItsResultWhileTheFormBehindGetsNoInput) {
    TForm* dlg = MakeDialog();
    // The first step clicks the disabled form behind, the second presses Enter, which works the
    // default button and so gives mrOk.
    TModalResult result = RunModal(dlg, {
                                            [&] { InjectClick(Center(Behind)); },
                                            [&] { InjectKeyPress(VK_RETURN, '\r'); },
                                        });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(BehindClicks, 0);
    // Closing a modal form hides it without freeing it, so dlg can be run again below.
    EXPECT_FALSE(dlg->GetVisible());
    // The main form was disabled while the dialog ran; it must be enabled and active again once
    // ShowModal has returned.
    EXPECT_TRUE(IsWindowEnabled(Main->GetHandle()));
    EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
    // The dialog was centred on the main form.
    EXPECT_EQ(dlg->GetBoundsRect(), Bounds(100, 100, 200, 100));

    EXPECT_EQ(RunModal(dlg, {[&] { InjectKeyPress(VK_ESCAPE, 0x1B); }}), mrCancel);
    EXPECT_EQ(RunModal(dlg, {[&] {
                           // Alt is held down around the C, so the key is taken as the accelerator
                           // marked in "&Cancel".
                           InjectKey(VK_MENU, true);
                           InjectKeyPress('C', 'c');
                           InjectKey(VK_MENU, false);
                       }}),
              mrCancel);
    // Closing the window without a button counts as cancelling.
    EXPECT_EQ(RunModal(dlg, {[&] { PostMessage(dlg->GetHandle(), WM_CLOSE); }}), mrCancel);

    // After the dialog the form behind answers again.
    InjectClick(Center(Behind));
    Pump();
    EXPECT_EQ(BehindClicks, 1);
}

TEST_F(FormsTest, ModalDialogStaysWhileCloseQueryRefuses) {
    TForm* dlg = MakeDialog();
    int asked = 0;
    // The first question gives 1 > 1, a refusal; the second gives 2 > 1, and the dialog may close.
    dlg->SetOnCloseQuery([&](TObject*, bool& canClose) { canClose = ++asked > 1; });
    TModalResult result = RunModal(dlg, {
                                            [&] { InjectKeyPress(VK_RETURN, '\r'); },
                                            [&] {
                                                // The refused close leaves the modal loop running
                                                // with the dialog on screen, so a second Enter has
                                                // to ask again.
                                                EXPECT_TRUE(dlg->GetVisible());
                                                InjectKeyPress(VK_RETURN, '\r');
                                            },
                                        });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(asked, 2);
    // A form that is already visible cannot be shown modally.
    EXPECT_THROW(
        {
            dlg->Show();
            dlg->ShowModal();
        },
        EInvalidOperation);
}

TEST_F(FormsTest, CloseActionsHideFreeOrKeepAFormAndTheMainFormEndsTheProgram) {
    // What each close action should leave behind: caHide a hidden form, caNone a visible one,
    // caFree none at all.
    struct Case {
        TCloseAction action;
        bool visible, freed;
    } cases[] = {{caHide, false, false}, {caNone, true, false}, {caFree, false, true}};
    for (const Case& c : cases) {
        auto* form = new TForm(Application);
        int shown = 0;
        form->SetOnShow([&](TObject*) { ++shown; });
        form->SetOnClose([&](TObject*, TCloseAction& a) { a = c.action; });
        form->Show();
        EXPECT_EQ(shown, 1);
        // Counted while the form is still listed, so that one form fewer after the close means it
        // was freed. The pointer itself cannot be asked, since it may dangle by then.
        int before = Screen->GetFormCount();
        form->Close();
        // Lets a release that waits in the message queue happen before the forms are counted.
        Pump();
        bool freed = Screen->GetFormCount() == before - 1;
        EXPECT_EQ(freed, c.freed) << c.action;
        // Only a form that still exists may be read or deleted. Deleting it here also keeps it out
        // of the next case's count.
        if (!freed) {
            EXPECT_EQ(form->GetVisible(), c.visible) << c.action;
            delete form;
        }
    }
    // Closing secondary forms leaves the application running; closing the main form is what
    // terminates it.
    EXPECT_FALSE(Application->GetTerminated());
    Main->Close();
    EXPECT_TRUE(Application->GetTerminated());
}

TEST_F(FormsTest, TimersFireOnTheClock) {
    auto* timer = new TTimer(Main);
    timer->SetInterval(100);
    int ticks = 0;
    timer->SetOnTimer([&](TObject*) { ++ticks; });
    // 99 ms is one short of the interval; the next single millisecond reaches 100 and gives the
    // first tick.
    Advance(99);
    EXPECT_EQ(ticks, 0);
    Advance(1);
    EXPECT_EQ(ticks, 1);
    Advance(100);
    Advance(100);
    EXPECT_EQ(ticks, 3);
    Advance(1000);  // a late loop gets one tick, not a burst
    EXPECT_EQ(ticks, 4);
    // A disabled timer ignores the clock: 500 ms would otherwise have been time for more ticks.
    timer->SetEnabled(false);
    Advance(500);
    EXPECT_EQ(ticks, 4);

    // An exception in a tick is shown and the timer keeps running.
    timer->SetOnTimer([&](TObject*) {
        ++ticks;
        throw Exception("tick failed");
    });
    timer->SetEnabled(true);
    Advance(100);
    Advance(100);
    // The two throwing ticks raise the count from 4 to 6, and each leaves one entry in Exceptions.
    // A timer stopped by the first exception would end at 5.
    EXPECT_EQ(ticks, 6);
    EXPECT_EQ(Exceptions.size(), 2u);
}

TEST_F(FormsTest, PostedMessagesArriveAfterSentOnesInOrder) {
    std::vector<UINT> seen;
    // The filter drops the system's own messages, such as those sent while the window is created,
    // so that seen holds just the test's numbers.
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg >= WM_USER) seen.push_back(m.Msg);
    });
    PostMessage(wnd, WM_USER + 1);
    PostMessage(wnd, WM_USER + 2);
    // SendMessage calls the window procedure before it returns, while the two posted messages wait
    // for Pump. Hence +3 is seen first, then +1 and +2 in posting order.
    SendMessage(wnd, WM_USER + 3);
    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 3});
    Pump();
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 3, WM_USER + 1, WM_USER + 2}));
    // The library's own numbers pass through untouched.
    for (UINT id : {0xB0CDu, 10300u, 45057u}) {
        seen.clear();
        SendMessage(wnd, id, 7, 9);
        EXPECT_EQ(seen, std::vector<UINT>{id});
    }
    DeallocateHWnd(wnd);
    // Passes if the post is refused or if the window is gone; either way nothing can reach the
    // handler.
    EXPECT_FALSE(PostMessage(wnd, WM_USER) && IsWindow(wnd));
    Pump();  // a message to a window that is gone is dropped
}

TEST_F(FormsTest, ApplicationHooksSeeMessagesFirst) {
    std::vector<UINT> hooked;
    // Sees each posted message before it is dispatched. Setting handled for +1 keeps that message
    // from the window, so hooked gets both numbers and reached gets +2 alone.
    Application->SetOnMessage([&](TMsg& msg, bool& handled) {
        hooked.push_back(msg.message);
        handled = msg.message == WM_USER + 1;
    });
    std::vector<UINT> reached;
    HWND wnd = AllocateHWnd([&](TMessage& m) {
        if (m.Msg >= WM_USER) reached.push_back(m.Msg);
    });
    PostMessage(wnd, WM_USER + 1);
    PostMessage(wnd, WM_USER + 2);
    Pump();
    EXPECT_EQ(hooked, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(reached, std::vector<UINT>{WM_USER + 2});
    // The handler refers to the local hooked, so it is taken off as soon as it has been checked.
    Application->SetOnMessage(nullptr);

    int mainHook = 0;
    // A main window hook returns true to claim a message, and its Result then becomes the return
    // value of SendMessage. Returning false lets the message go on as usual.
    int id = Application->HookMainWindow([&](TMessage& m) {
        if (m.Msg != WM_USER + 9) return false;
        ++mainHook;
        m.Result = 42;
        return true;
    });
    EXPECT_EQ(SendMessage(Application->GetHandle(), WM_USER + 9), 42);
    EXPECT_EQ(mainHook, 1);
    // The id from HookMainWindow names the hook to remove; the same message sent again must leave
    // mainHook at 1.
    Application->UnhookMainWindow(id);
    SendMessage(Application->GetHandle(), WM_USER + 9);
    EXPECT_EQ(mainHook, 1);
    DeallocateHWnd(wnd);
}

// A control whose window has a client edge.
class TEdged : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    void CreateParams(TCreateParams& params) override {
        // The base class fills in the parameters first; the edge is added to its styles and does
        // not replace them.
        TCustomControl::CreateParams(params);
        params.ExStyle |= WS_EX_CLIENTEDGE;
    }
};

TEST_F(FormsTest, RecreatingAWindowKeepsTheReplacedMessageMethodAndStyles) {
    auto* edged = new TEdged(Main);
    edged->SetParent(Main);
    edged->SetBounds(50, 50, 100, 60);
    // The client edge takes 2 pixels on each side, so 100x60 outside leaves 96x56 inside.
    EXPECT_EQ(edged->GetClientRect(), Rect(0, 0, 96, 56));
    int hooked = 0;
    TWndMethod saved = edged->GetWindowProc();
    // The replacement counts one message and passes every message on to the saved method, without
    // which the control would stop working.
    edged->SetWindowProc([&](TMessage& m) {
        if (m.Msg == WM_USER + 5) ++hooked;
        saved(m);
    });
    HWND before = edged->GetHandle();
    // Destroys the window and makes a new one for the same control. The replaced method belongs to
    // the control, so it must also answer for the new handle, and CreateParams must supply the
    // edge again.
    edged->RecreateWnd();
    HWND after = edged->GetHandle();
    EXPECT_NE(before, after);
    EXPECT_FALSE(IsWindow(before));
    SendMessage(after, WM_USER + 5);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(GetWindowLong(after, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, static_cast<int32_t>(WS_EX_CLIENTEDGE));
    EXPECT_EQ(edged->GetClientRect(), Rect(0, 0, 96, 56));
    EXPECT_TRUE(IsWindowVisible(after));
    // The control is owned by Main and outlives this test body, so the method that refers to its
    // locals must not stay installed.
    edged->SetWindowProc(saved);
}

TEST_F(FormsTest, AFormShownInsideAControlIsAChildWindow) {
    auto* host = new TPanel(Main);
    host->SetParent(Main);
    host->SetBounds(100, 50, 200, 150);
    auto* inner = new TForm(Main);
    inner->SetBorderStyle(bsNone);
    inner->SetParent(host);
    inner->SetAlign(alClient);
    inner->Show();
    Pump();
    EXPECT_TRUE(IsChild(host->GetHandle(), inner->GetHandle()));
    EXPECT_TRUE(IsWindowVisible(inner->GetHandle()));
    EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
    // The panel's bevel takes 1 pixel on each side: of 200x150 the aligned form gets 198x148,
    // starting at (1, 1).
    EXPECT_EQ(inner->GetBoundsRect(), Bounds(1, 1, 198, 148));
}

TEST_F(FormsTest, AChildTurnedIntoATopMostToolWindowLeavesFocusAndActivationAlone) {
    auto* edit = new TButton(Main);
    edit->SetParent(Main);
    edit->SetBounds(10, 60, 100, 20);
    auto* list = new TPanel(Main);
    list->SetParent(Main);
    list->SetBounds(10, 80, 100, 80);
    int listClicks = 0;
    list->SetOnClick([&](TObject*) { ++listClicks; });
    edit->SetFocus();
    Pump();
    HWND wnd = list->GetHandle();
    // Detaches the window from Main through the window functions alone, as a drop-down list does;
    // the TPanel still handles its messages.
    SetParent(wnd, 0);
    SetWindowLong(wnd, GWL_EXSTYLE, static_cast<int32_t>(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE));
    // The new place lies outside the 400x300 main form, so a click at its centre, (500+50,
    // 400+40), can only hit this window.
    SetWindowPos(wnd, HWND_TOPMOST, 500, 400, 100, 80, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Pump();
    EXPECT_EQ(GetTopLevelWindows().front(), wnd);
    InjectClick(TPoint{550, 440});
    Pump();
    EXPECT_EQ(listClicks, 1);
    // The click reached the list, yet focus stays on edit and Main stays active, because the
    // window was marked not to be activated.
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
}

TEST_F(FormsTest, HintShowsAfterThePauseAndHidesOnClick) {
    // The part before the bar is the short hint shown in the hint window; the rest is the long
    // one.
    Behind->SetHint("Press me|Long help");
    Behind->SetShowHint(true);
    InjectMouseMove(Center(Behind));
    Pump();
    Advance(400);
    // The hint window may not exist yet at 400 ms, or may exist hidden; both count as not shown.
    // Another 100 ms completes the pause of 500.
    EXPECT_TRUE(!Application->GetHintWindow() || !IsWindowVisible(Application->GetHintWindow()->GetHandle()));
    Advance(100);
    THintWindow* hint = Application->GetHintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(IsWindowVisible(hint->GetHandle()));
    EXPECT_EQ(hint->GetCaption(), "Press me");
    EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
    InjectClick(Center(Behind));
    Pump();
    // Asks for HandleAllocated first, because GetHandle would create a window just to be tested.
    EXPECT_FALSE(hint->HandleAllocated() && IsWindowVisible(hint->GetHandle()));
}

TEST_F(FormsTest, MinimiseRestoreAndTheRunningCopysFrontRequest) {
    int minimised = 0, restored = 0;
    Application->SetOnMinimize([&](TObject*) { ++minimised; });
    Application->SetOnRestore([&](TObject*) { ++restored; });
    Application->Minimize();
    EXPECT_TRUE(IsIconic(Main->GetHandle()));
    EXPECT_EQ(minimised, 1);

    // The process id keeps test runs at the same time from answering each other's requests.
    AnsiString name = "kelbor-gui-test-" + std::to_string(getpid());
    Application->ListenForFrontRequests(name);
    ASSERT_TRUE(AskRunningCopyToFront(name));
    // The request is only acted on when messages are handled; until then the form stays minimised.
    Pump();
    EXPECT_FALSE(IsIconic(Main->GetHandle()));
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
}

TEST_F(FormsTest, RunEndsWhenTheMainFormCloses) {
    // Posted before Run, which returns only after the application terminates; the message waits in
    // the queue for the loop to find it.
    PostMessage(Main->GetHandle(), WM_CLOSE);
    Application->Run();
    EXPECT_TRUE(Application->GetTerminated());
}

TEST_F(FormsTest, AFormBuiltInCodeAlignsOnceLoaded) {
    auto* form = new TForm(Application);
    form->SetLoading(true);
    auto* header = new TPanel(form);
    header->SetLoading(true);
    auto* body = new TPanel(form);
    body->SetLoading(true);
    // Stored properties, in stored order.
    form->SetBounds(0, 0, 300, 200);
    header->SetParent(form);
    header->SetAlign(alTop);
    header->SetHeight(30);
    body->SetParent(form);
    body->SetAlign(alClient);
    // 185x41 is a panel's default size: setting parent and alignment has not moved it yet.
    EXPECT_EQ(body->GetBoundsRect(), Bounds(0, 0, 185, 41));  // nothing laid out while loading
    // Ends loading and lets alignment happen: the header takes the full width and its 30 pixels,
    // and the body gets the remaining 200 - 30 = 170 below it.
    form->LoadedInOrder();
    EXPECT_FALSE(form->IsLoading());
    EXPECT_FALSE(body->IsLoading());
    EXPECT_EQ(header->GetBoundsRect(), Bounds(0, 0, 300, 30));
    EXPECT_EQ(body->GetBoundsRect(), Bounds(0, 30, 300, 170));
}

TEST_F(FormsTest, ScreenReportsTheFixedHeadlessDesktop) {
    EXPECT_EQ(Screen->GetWidth(), 1024);
    EXPECT_EQ(Screen->GetHeight(), 768);
    EXPECT_EQ(Screen->GetWorkAreaRect(), Rect(0, 0, 1024, 740));
    TRect caption;
    EXPECT_TRUE(GetCaptionRect(Main->GetHandle(), caption));
    EXPECT_TRUE(IsRectEmpty(caption));
    auto* centred = new TForm(Application);
    centred->SetBounds(0, 0, 200, 100);
    centred->SetPosition(poScreenCenter);
    centred->Show();
    // Centred in the work area, not the full screen: (1024-200)/2 = 412 and (740-100)/2 = 320. The
    // full height of 768 would give 334.
    EXPECT_EQ(centred->GetBoundsRect(), Bounds(412, 320, 200, 100));
    EXPECT_EQ(Screen->GetActiveForm(), centred);
}

// A form centred on a main window near the screen's corner that is smaller than it stays inside the work area.
TEST_F(FormsTest, AFormCentredOnTheMainWindowStaysInsideTheWorkArea) {
    Main->SetBounds(900, 10, 100, 80);
    auto* large = new TForm(Application);
    large->SetBounds(0, 0, 400, 300);
    large->SetPosition(poMainFormCenter);
    large->Show();
    // Main's centre is (950, 50), so plain centring would give (750, -100). The right edge would
    // then be at 1150, so the form is moved left to 624 and down to 0.
    EXPECT_EQ(large->GetBoundsRect(), Bounds(1024 - 400, 0, 400, 300));
    auto* small = new TForm(Application);
    small->SetBounds(0, 0, 40, 20);
    small->SetPosition(poMainFormCenter);
    small->Show();
    // The small form fits, so it keeps the centred place: 950-20 = 930 and 50-10 = 40.
    EXPECT_EQ(small->GetBoundsRect(), Bounds(930, 40, 40, 20));
}

}  // namespace
