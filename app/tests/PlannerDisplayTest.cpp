// The planner under a real X server: the main form shows through the SDL2 backend, a click on an area button and
// the keys that choose a topic in the chooser go in through the server (its test extension), the question that
// follows is answered with Return through the server, and what the server shows of the window is read back and
// matched by pixel statistics against the headless PNG of the same screen after the same input on a fresh copy of
// the sample data. Without a display the case is skipped with the reason (a failure when KELBOR_REQUIRE_DISPLAY is
// set). Set KELBOR_KEEP_PNG to a folder to keep the images for looking at.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/PlannerFixture.h"
#include "platform/data/Fields.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gui/Backend.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/SdlX11.h"
#include "platform/gui/Windows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Thread.h"
#include "testing/TempFolder.h"
#include "testing/gfx/ImageCompare.h"
#include "testing/xserver/XServer.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMCustomComboBox.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMAboutDlg.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMMsg.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMSpeedButton.h"

namespace {

const int kMathematics = 2;  // the area button "Mathematical Development"
const char* const kMathematicsCode = "MD";

// How the user's input reaches the planner and how its window is seen: through the window system's own calls
// headless, through the X server under a display.
class TUser {
public:
    virtual ~TUser() = default;
    // Clicks the middle of `c`, a control of the top-level window `top`.
    virtual bool Click(HWND top, TControl* c) = 0;
    // Presses a key in the focused control of the top-level window `top`.
    virtual bool Press(HWND top, uint16_t vk) = 0;
    // Runs the application until `done` holds; false when it never does.
    virtual bool Until(const std::function<bool()>& done) = 0;
    // What the user sees of the top-level window `top`.
    virtual bool Look(HWND top, TBitmap& image) = 0;

protected:
    static TPoint Center(TControl* c) { return c->ClientToScreen(TPoint{c->GetWidth() / 2, c->GetHeight() / 2}); }
};

class THeadlessUser : public TUser {
public:
    bool Click(HWND, TControl* c) override {
        InjectClick(Center(c));
        return true;
    }
    bool Press(HWND, uint16_t vk) override {
        InjectKeyPress(vk, vk == VK_RETURN ? '\r' : 0);
        return true;
    }
    bool Until(const std::function<bool()>& done) override {
        Application->ProcessMessages();
        return done();
    }
    bool Look(HWND top, TBitmap& image) override {
        UpdateAllWindows();
        return CaptureWindowImage(top, image);
    }
};

class TServerUser : public TUser {
public:
    explicit TServerUser(TXServer& server) : FServer(server) {}
    bool Click(HWND top, TControl* c) override { return FServer.WaitShown(top) && FServer.Click(top, Center(c)); }
    bool Press(HWND top, uint16_t vk) override { return FServer.WaitShown(top) && FServer.PressKey(top, vk); }
    bool Until(const std::function<bool()>& done) override { return PumpUntil(done); }
    // Shows the whole image again first: what a closed window covered may not have been exposed yet.
    bool Look(HWND top, TBitmap& image) override { return FServer.WaitShown(top) && FServer.ReadBack(top, image); }

private:
    TXServer& FServer;
};

// What one walk saw of the "Topic Planner" screen.
struct TScreens {
    TBitmap Before, After;  // at the start, and after the area click and the topic change
    TRect Areas, Grid;      // the area buttons and the activity grid in the window
};

void Keep(const TBitmap& image, const char* name) {
    if (const char* dir = std::getenv("KELBOR_KEEP_PNG")) image.SaveToPNGFile(std::string(dir) + "/" + name);
}

// Sets `moved` to `image` moved right and down by `by` pixels, the uncovered edge white.
void Shift(TBitmap& image, int by, TBitmap& moved) {
    moved.SetSize(image.GetWidth(), image.GetHeight());
    for (int y = 0; y < image.GetHeight(); ++y) {
        const uint32_t* from = image.ScanLine(std::max(0, y - by));
        uint32_t* to = moved.ScanLine(y);
        for (int x = 0; x < image.GetWidth(); ++x) to[x] = y < by || x < by ? 0xFFFFFF : from[x - by];
    }
    moved.Modified();
}

class DisplayServer : public PlannerTest {
protected:
    ELMSBtn::TELMSpecialButton* Area(int i) { return Form->ELMButtonPanel1->GetButtons()->GetItem(i); }

    // A control's rectangle in the main form's window.
    TRect InWindow(TControl* c) {
        const TPoint at = c->ClientToScreen(TPoint{0, 0});
        TRect window;
        GetWindowRect(Form->GetHandle(), window);
        return Bounds(at.X - window.Left, at.Y - window.Top, c->GetWidth(), c->GetHeight());
    }

    // The activities of `topic` in `area`, in index order, read from the data file.
    std::vector<std::string> ActivitiesOf(const std::string& topic, const char* area) {
        TDataFileTable table(DataFile("data.OAK"), topic.c_str());
        std::vector<std::string> names;
        for (table->First(); !table->GetEof(); table->Next())
            if (table->FieldByName("Area")->GetAsString() == area)
                names.push_back(table->FieldByName("Activity")->GetAsString());
        return names;
    }
    // The rows of the activity grid, in order; the grid's current row stays where it was.
    std::vector<std::string> GridRows() {
        TOAKTable* table = Form->OAKTable1;
        const TBookmark current = table->GetBookmark();
        table->DisableControls();
        std::vector<std::string> names;
        for (table->First(); !table->GetEof(); table->Next())
            names.push_back(table->FieldByName("Activity")->GetAsString());
        table->GotoBookmark(current);
        table->FreeBookmark(current);
        table->EnableControls();
        return names;
    }

    // Starts the planner on the sample data, clicks "Mathematical Development", chooses the next topic with the
    // keyboard in the topic chooser and confirms "This will delete current Topic List" with Return, checking after
    // each step that the planner answered as a user sees it.
    void Walk(TUser& user, TScreens& screens) {
        Questions.clear();
        ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
        const HWND top = Form->GetHandle();
        TELMLabeledListComboBox* chooser = Form->ELMLabeledListComboBox1;
        const std::string first = CurrentTopic;
        const int at = chooser->GetItems()->IndexOf(first.c_str());
        ASSERT_GE(at, 0);
        ASSERT_LT(at + 1, chooser->GetItems()->GetCount());
        const std::string next = chooser->GetItems()->Get(at + 1);
        chooser->SetFocus();
        screens.Areas = InWindow(Form->ELMButtonPanel1);
        screens.Grid = InWindow(Form->DBGrid1);
        ASSERT_TRUE(user.Look(top, screens.Before));

        ASSERT_TRUE(user.Click(top, Area(kMathematics)->GetButton()));
        ASSERT_TRUE(user.Until([&] { return Area(kMathematics)->GetPressed(); })) << "the click never arrived";
        EXPECT_FALSE(Area(6)->GetPressed());
        EXPECT_EQ(Form->DBGrid1->GetColumns()->GetItem(0)->GetTitle()->GetCaption(), kMathematicsCode);
        const std::vector<std::string> mathematics = ActivitiesOf(first, kMathematicsCode);
        EXPECT_FALSE(mathematics.empty());
        EXPECT_EQ(GridRows(), mathematics);

        // Down drops the list down, Down again marks the next topic, Return takes it.
        ASSERT_TRUE(user.Press(top, VK_DOWN));
        ASSERT_TRUE(user.Until([&] { return chooser->GetDroppedDown(); })) << "the chooser never dropped down";
        ASSERT_TRUE(user.Press(top, VK_DOWN));
        ASSERT_TRUE(user.Until([&] { return chooser->GetListBox()->GetItemIndex() == at + 1; }));
        // The question is a modal box: it is answered from the application's idle turns while it runs.
        bool asked = false;
        Application->SetOnIdle([&](TObject*, bool&) {
            TCustomForm* box = Screen->GetActiveForm();
            if (asked || !box || box == Form || !box->GetFormState().Contains(fsModal)) return;
            asked = true;
            if (auto* message = dynamic_cast<TControl*>(box->FindComponent("MessageLabel")))
                Questions.push_back(message->GetCaption());
            const bool answered =
                user.Press(box->GetHandle(), VK_RETURN) && user.Until([&] { return box->GetModalResult() != mrNone; });
            EXPECT_TRUE(answered) << "Return never reached the question";
            if (!answered) box->SetModalResult(mrAbort);
        });
        const bool pressed = user.Press(top, VK_RETURN);
        const bool changed = pressed && user.Until([&] { return CurrentTopic == next; });
        Application->SetOnIdle(nullptr);
        ASSERT_TRUE(pressed);
        ASSERT_TRUE(changed) << "the topic stayed " << CurrentTopic;
        EXPECT_EQ(Questions, std::vector<std::string>{"This will delete current Topic List"});
        EXPECT_EQ(chooser->GetText(), next);
        EXPECT_EQ(Form->OAKTable1->GetTableName(), next);
        EXPECT_TRUE(Area(kMathematics)->GetPressed());
        EXPECT_EQ(GridRows(), ActivitiesOf(next, kMathematicsCode));
        EXPECT_NE(GridRows(), mathematics);

        ASSERT_TRUE(user.Look(top, screens.After));
    }

    // ---- pop-ups and questions under the server (see the case below) ----
    // The pop-up `popup` has dropped from `control`: it lies along the control's lower (or upper) edge, and the
    // server shows its image right there. The whole screen is kept as <name>.png.
    void ExpectAtControl(TXServer& server, TControl* control, TWinControl* popup, const char* name) {
        SCOPED_TRACE(name);
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(popup->GetHandle()); }));
        TRect shown;
        GetWindowRect(popup->GetHandle(), shown);
        const TPoint corner = control->ClientToScreen(TPoint{0, 0});
        EXPECT_LE(std::abs(shown.Left - corner.X), 4);
        const bool below = std::abs(shown.Top - (corner.Y + control->GetHeight())) <= 4;
        const bool above = std::abs(shown.Bottom - corner.Y) <= 4;
        EXPECT_TRUE(below || above) << shown.Top << " against " << corner.Y << " + " << control->GetHeight();

        TBitmap screen;
        EXPECT_TRUE(ShownInPlace(server, Form->GetHandle(), popup->GetHandle(), &screen));
        Keep(screen, (std::string(name) + ".png").c_str());
    }

    TTempFolder FShots;
};

}  // namespace

TEST_F(DisplayServer, PlannerAnswersInputThroughTheServerAndShowsAsHeadless) {
    TXServer server;
    KELBOR_SKIP_WITHOUT_DISPLAY(server.Available(), server.Why());
    std::unique_ptr<TGuiBackend> sdl = CreateDisplayBackend();
    KELBOR_SKIP_WITHOUT_DISPLAY(sdl != nullptr, "the SDL2 backend cannot open the display");

    // Headless first (the fixture starts on the headless backend); its screen is kept as a PNG.
    THeadlessUser headlessUser;
    TScreens headless;
    Walk(headlessUser, headless);
    if (HasFatalFailure()) return;
    const std::string png = FShots.File("topic-planner-headless.png");
    headless.After.SaveToPNGFile(png.c_str());
    Keep(headless.After, "topic-planner-headless.png");

    // The same walk on a fresh copy of the sample data through the SDL2 backend and the X server.
    TearDown();
    SetUpOn(std::move(sdl));
    ASSERT_FALSE(Backend().IsHeadless());
    TServerUser serverUser(server);
    TScreens shown;
    Walk(serverUser, shown);
    if (HasFatalFailure()) return;
    Keep(shown.After, "topic-planner-shown.png");

    TBitmap expected;
    expected.LoadFromFile(png.c_str());
    EXPECT_TRUE(ImagesAlike(expected, shown.After));
    // The screen differs enough from a blank or shifted window for the comparison to tell them apart.
    TBitmap blank;
    blank.SetSize(expected.GetWidth(), expected.GetHeight());
    blank.GetCanvas()->GetBrush()->SetColor(clWhite);
    blank.GetCanvas()->FillRect(Rect(0, 0, expected.GetWidth(), expected.GetHeight()));
    EXPECT_FALSE(ImagesAlike(expected, blank));
    TBitmap shifted;
    Shift(shown.After, 2, shifted);
    EXPECT_FALSE(ImagesAlike(expected, shifted));

    // The pressed area button and the other topic's rows as the server shows them are the headless ones, not
    // those of the start.
    for (const TRect& area : {headless.Areas, headless.Grid}) {
        TBitmap before, after, seen;
        Crop(headless.Before, area, before);
        Crop(expected, area, after);
        Crop(shown.After, area, seen);
        EXPECT_TRUE(ImagesAlike(after, seen));
        EXPECT_FALSE(ImagesAlike(before, seen));
    }
}

// The planner under a real X server, with or without a window manager: the main window is where the window system
// believes it is, and each pop-up (the topic list, a date calendar, the printer list) shows on the server right at
// its control, as its own image read back from the screen there tells; the question that a topic change asks opens
// centred on the screen. Each screen is kept (KELBOR_KEEP_PNG) as a user would see it.
TEST_F(DisplayServer, PopUpsOpenAtTheirControlsAndQuestionsCentredWhereTheServerShowsThem) {
    TXServer server;
    KELBOR_SKIP_WITHOUT_DISPLAY(server.Available(), server.Why());
    std::unique_ptr<TGuiBackend> sdl = CreateDisplayBackend();
    KELBOR_SKIP_WITHOUT_DISPLAY(sdl != nullptr, "the SDL2 backend cannot open the display");
    TearDown();
    SetUpOn(std::move(sdl));
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    const HWND top = Form->GetHandle();
    ASSERT_TRUE(server.WaitShown(top));
    // A window manager may move the window as it frames it: the window system hears of it.
    ASSERT_TRUE(ShownWhereBelieved(server, top));
    TRect form;
    GetWindowRect(top, form);
    const TRect work = GetWorkArea();
    if (!server.WindowManagerRunning()) {
        // Asked to open centred on the desktop, it is.
        EXPECT_LE(std::abs(form.Left - (work.Left + work.Right - form.Width()) / 2), 1);
        EXPECT_LE(std::abs(form.Top - (work.Top + work.Bottom - form.Height()) / 2), 1);
    }
    {
        TBitmap screen;
        ASSERT_TRUE(server.WaitShown(top) && server.ReadScreen(screen));
        Keep(screen, "display-first-start.png");
    }

    // The topic list, dropped by a click on the chooser's button through the server.
    TELMLabeledListComboBox* chooser = Form->ELMLabeledListComboBox1;
    {
        const TRect b = chooser->GetCustomButton(0)->GetBoundsRect();
        ASSERT_TRUE(server.Click(top, chooser->ClientToScreen(TPoint{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2})));
    }
    ASSERT_TRUE(PumpUntil([&] { return chooser->GetDroppedDown(); })) << "the chooser never dropped down";
    ExpectAtControl(server, chooser, chooser->GetDropDownControl(), "display-topic-list");

    // Another topic, clicked in the list, asks its question: a box centred on the screen where the server shows it.
    auto* list = dynamic_cast<TCustomListBox*>(chooser->GetDropDownControl());
    ASSERT_NE(list, nullptr);
    const int at = chooser->GetItems()->IndexOf(CurrentTopic.c_str());
    const int other = at + 1 < chooser->GetItems()->GetCount() ? at + 1 : 0;
    const std::string next = chooser->GetItems()->Get(other);
    bool asked = false;
    Application->SetOnIdle([&](TObject*, bool&) {
        TCustomForm* box = Screen->GetActiveForm();
        if (asked || !box || box == Form || !box->GetFormState().Contains(fsModal)) return;
        asked = true;
        const HWND boxWnd = box->GetHandle();
        EXPECT_TRUE(server.WaitShown(boxWnd) && ShownWhereBelieved(server, boxWnd));
        TRect r;
        GetWindowRect(boxWnd, r);
        // A window manager's frame may shift it by its border and title bar.
        const int slack = server.WindowManagerRunning() ? 40 : 1;
        const TRect screenRect = GetScreenRect();
        EXPECT_LE(std::abs(r.Left - (screenRect.Left + screenRect.Right - r.Width()) / 2), slack);
        EXPECT_LE(std::abs(r.Top - (screenRect.Top + screenRect.Bottom - r.Height()) / 2), slack);
        TBitmap screen;
        if (server.ReadScreen(screen)) Keep(screen, "display-topic-question.png");
        const bool answered =
            server.PressKey(boxWnd, VK_RETURN) && PumpUntil([&] { return box->GetModalResult() != mrNone; });
        EXPECT_TRUE(answered) << "Return never reached the question";
        if (!answered) box->SetModalResult(mrAbort);
    });
    const TRect row = list->ItemRect(other);
    const bool clicked = server.Click(top, list->ClientToScreen(TPoint{row.Left + 20, (row.Top + row.Bottom) / 2}));
    const bool changed = clicked && PumpUntil([&] { return CurrentTopic == next; });
    Application->SetOnIdle(nullptr);
    EXPECT_TRUE(changed) << "the topic stayed " << CurrentTopic;
    EXPECT_TRUE(asked);
    {
        TBitmap screen;
        if (server.WaitShown(top) && server.ReadScreen(screen)) Keep(screen, "display-topic-changed.png");
    }

    // On the Topic List page: the start date's calendar and the printer list.
    Form->ELMPageControl1->SetActivePage(Form->ELMTabSheet2);
    ASSERT_TRUE(server.WaitShown(top));
    TDateTimePicker* picker = Form->DateTimePicker1;
    ASSERT_TRUE(server.Click(top, picker->ClientToScreen(TPoint{picker->GetWidth() - 8, picker->GetHeight() / 2})));
    ASSERT_TRUE(PumpUntil([&] { return picker->GetDroppedDown(); })) << "the calendar never dropped down";
    ExpectAtControl(server, picker, picker->GetCalendar(), "display-date-calendar");
    picker->SetDroppedDown(false);

    TELMPrinterComboBox* printers = Form->ELMPrinterComboBox1;
    ASSERT_TRUE(
        server.Click(top, printers->ClientToScreen(TPoint{printers->GetWidth() - 8, printers->GetHeight() / 2})));
    ASSERT_TRUE(PumpUntil([&] { return printers->GetDroppedDown(); })) << "the printer list never dropped down";
    ExpectAtControl(server, printers, printers->GetListBox(), "display-printer-list");
    printers->SetDroppedDown(false);
}

// Questions and the about box open and close on the display while other threads wake the planner without end, as
// the report engine's threads do while it prints: no wake-up reaches a window already gone, so the server reports no
// error. Then messages sent to the windows of those closed boxes meet "BadWindow": each is recorded, and the planner
// goes on answering input through the server.
TEST_F(DisplayServer, QuestionsClosedWhileThreadsWakeThePlannerLeaveNoErrorAndAGoneWindowEndsNothing) {
    TXServer server;
    KELBOR_SKIP_WITHOUT_DISPLAY(server.Available(), server.Why());
    std::unique_ptr<TGuiBackend> sdl = CreateDisplayBackend();
    KELBOR_SKIP_WITHOUT_DISPLAY(sdl != nullptr, "the SDL2 backend cannot open the display");
    TearDown();
    SetUpOn(std::move(sdl));
    ASSERT_NE(StartForm(), nullptr) << (Exceptions.empty() ? "" : Exceptions[0]);
    const HWND top = Form->GetHandle();
    ASSERT_TRUE(server.WaitShown(top));
    const uint64_t errorsBefore = sdlx11::RecordedErrors().Count;

    std::atomic<bool> stop{false};
    std::atomic<int> served{0}, ended{0};
    std::thread waker([&] {
        while (!stop) WakeMessageLoop();
        ++ended;
    });
    std::thread synchronizer([&] {
        while (!stop) TThread::Synchronize(nullptr, [&] { ++served; });
        ++ended;
    });
    std::vector<unsigned long> gone;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool stalled = false;
    // Each box is closed once the server shows it.
    Application->SetOnIdle([&](TObject*, bool&) {
        TCustomForm* box = Screen->GetActiveForm();
        if (!box || box == Form || !box->GetFormState().Contains(fsModal) || box->GetModalResult() != mrNone) return;
        if (std::chrono::steady_clock::now() > deadline) stalled = true;
        const unsigned long window = server.NativeWindow(box->GetHandle());
        if (!window && !stalled) return;
        if (window) gone.push_back(window);
        box->SetModalResult(mrOk);
    });
    for (int round = 0; round < 30 && !stalled; ++round) {
        if (round % 3 == 2)
            Form->ELMAboutDlg1->Execute(Form);
        else
            ELMMessageDlg("Question " + IntToStr(round), mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}, 0);
        PumpUntil([] { return false; }, 30);
    }
    Application->SetOnIdle(nullptr);
    PumpUntil([] { return false; }, 200);
    stop = true;
    // The synchronised call under way waits for the main thread.
    EXPECT_TRUE(PumpUntil([&] { return ended == 2; }));
    waker.join();
    synchronizer.join();
    EXPECT_FALSE(stalled) << "a box never showed on the server";
    EXPECT_GT(served.load(), 0);
    EXPECT_EQ(sdlx11::RecordedErrors().Count, errorsBefore) << sdlx11::RecordedErrors().Last;
    ASSERT_GE(gone.size(), 20u);

    for (unsigned long window : gone) server.SendClientMessage(window);
    const sdlx11::TErrors after = sdlx11::RecordedErrors();
    EXPECT_EQ(after.Count, errorsBefore + gone.size());
    EXPECT_EQ(after.Last.find("X error BadWindow (3) of request X_SendEvent (25)"), 0u) << after.Last;

    // The planner still answers the user.
    ASSERT_TRUE(server.Click(top, Center(Area(kMathematics)->GetButton())));
    EXPECT_TRUE(PumpUntil([&] { return Area(kMathematics)->GetPressed(); })) << "the click never arrived";
}
