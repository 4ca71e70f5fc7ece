// What the window system asks of the native one about activation and modal windows: it answers the native
// system's news of an activation without asking for another, and tells it which window a modal one belongs to.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "testing/gui/GuiFixture.h"

namespace {

// The headless backend, noting the calls that move native windows to the front or mark them modal.
class TRecordingBackend : public TGuiBackend {
public:
    explicit TRecordingBackend(std::shared_ptr<std::vector<std::string>> log) : FLog(std::move(log)) {}

    bool IsHeadless() const override { return true; }
    void CreateNative(HWND w, const TRect& r, const AnsiString& c, uint32_t s, uint32_t x) override {
        FInner->CreateNative(w, r, c, s, x);
    }
    void DestroyNative(HWND w) override { FInner->DestroyNative(w); }
    void ShowNative(HWND w, bool show, bool activate) override {
        if (show) Note("show", w, activate);
    }
    void SetNativeBounds(HWND w, const TRect& r) override { FInner->SetNativeBounds(w, r); }
    void SetNativeCaption(HWND w, const AnsiString& c) override { FInner->SetNativeCaption(w, c); }
    void RaiseNative(HWND w) override { Note("raise", w); }
    void ActivateNative(HWND w) override { Note("activate", w); }
    void SetNativeModal(HWND w, HWND owner) override { Note("modal", w, owner); }
    void MinimizeNative(HWND w) override { FInner->MinimizeNative(w); }
    void RestoreNative(HWND w) override {
        Note("restore", w);
        FInner->RestoreNative(w);
    }
    void Present(HWND w, const TBitmap& image, const TRect& caret) override { FInner->Present(w, image, caret); }
    void PumpEvents(uint32_t timeoutMs) override { FInner->PumpEvents(timeoutMs); }
    void Wake() override { FInner->Wake(); }
    TRect ScreenRect() override { return FInner->ScreenRect(); }
    TRect WorkArea() override { return FInner->WorkArea(); }
    void SetCursorShape(int32_t c) override { FInner->SetCursorShape(c); }
    void WarpCursor(TPoint p) override { FInner->WarpCursor(p); }
    AnsiString GetClipboardText() override { return FInner->GetClipboardText(); }
    void SetClipboardText(const AnsiString& t) override { FInner->SetClipboardText(t); }
    bool PlayWave(const std::vector<uint8_t>& wav) override { return FInner->PlayWave(wav); }
    void StopWave() override { FInner->StopWave(); }
    uint32_t WaveDeviceCount() override { return FInner->WaveDeviceCount(); }
    void Beep() override { FInner->Beep(); }

    // Names the windows in the log.
    std::vector<std::pair<HWND, std::string>> Names;

private:
    std::string Name(HWND w) const {
        for (const auto& [wnd, name] : Names)
            if (wnd == w) return name;
        return w ? "?" : "0";
    }
    void Note(const char* what, HWND w, bool flag) {
        FLog->push_back(std::string(what) + " " + Name(w) + (flag ? "!" : ""));
    }
    void Note(const char* what, HWND w) { Note(what, w, false); }
    void Note(const char* what, HWND w, HWND other) {
        FLog->push_back(std::string(what) + " " + Name(w) + " " + Name(other));
    }

    std::unique_ptr<TGuiBackend> FInner = CreateHeadlessBackend();
    // Shared with the test, which ends before the window system does.
    std::shared_ptr<std::vector<std::string>> FLog;
};

class NativeWindowsTest : public GuiTest {
protected:
    NativeWindowsTest() {
        auto backend = std::make_unique<TRecordingBackend>(Shared);
        Recorder = backend.get();
        SetBackend(std::move(backend));
        Main = new TForm(Application);
        Main->SetBounds(100, 100, 300, 200);
        Other = new TForm(Application);
        Other->SetBounds(500, 100, 200, 100);
        Recorder->Names = {{Main->GetHandle(), "main"}, {Other->GetHandle(), "other"}};
        Main->Show();
        Other->Show();
        Pump();
        Calls.clear();
    }

    std::shared_ptr<std::vector<std::string>> Shared = std::make_shared<std::vector<std::string>>();
    std::vector<std::string>& Calls = *Shared;
    TRecordingBackend* Recorder = nullptr;
    TForm* Main = nullptr;
    TForm* Other = nullptr;
};

TEST_F(NativeWindowsTest, TheNativeSystemsNewsOfAnActivationIsTakenWithoutAskingForAnother) {
    ASSERT_EQ(GetActiveWindow(), Other->GetHandle());
    // A window manager focused the main window: it becomes the active one, and nothing is raised or activated back.
    NativeActivated(Main->GetHandle(), true);
    Pump();
    EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
    EXPECT_EQ(Calls, std::vector<std::string>{});
    // The program's own activation asks the native system to show it.
    SetActiveWindow(Other->GetHandle());
    EXPECT_EQ(Calls, std::vector<std::string>{"activate other"});
    // A window a modal one holds disabled does not take the activation from it.
    Calls.clear();
    EnableWindow(Main->GetHandle(), false);
    NativeActivated(Main->GetHandle(), true);
    Pump();
    EXPECT_EQ(GetActiveWindow(), Other->GetHandle());
    EXPECT_EQ(Calls, std::vector<std::string>{});
    EnableWindow(Main->GetHandle(), true);
}

// The user minimised a window through the window manager: the window system keeps it minimised, so that asking
// the application to the front restores it before activating it; the news of its restore changes nothing more.
TEST_F(NativeWindowsTest, AWindowTheNativeSystemMinimisedIsRestoredWhenAskedToTheFront) {
    Application->SetMainForm(Main);
    SetActiveWindow(Main->GetHandle());
    Calls.clear();
    NativeMinimized(Main->GetHandle(), true);
    EXPECT_TRUE(IsIconic(Main->GetHandle()));
    EXPECT_NE(GetActiveWindow(), Main->GetHandle());
    Application->BringToFront();
    EXPECT_FALSE(IsIconic(Main->GetHandle()));
    EXPECT_EQ(GetActiveWindow(), Main->GetHandle());
    EXPECT_EQ(Calls, (std::vector<std::string>{"restore main", "activate main", "raise main"}));
    Calls.clear();
    NativeMinimized(Main->GetHandle(), false);
    EXPECT_EQ(Calls, std::vector<std::string>{});
}

TEST_F(NativeWindowsTest, AModalFormIsMarkedAsTheDialogOfTheActiveWindowWhileItShows) {
    SetActiveWindow(Main->GetHandle());
    auto* dialog = new TForm(Application);
    dialog->SetBounds(150, 150, 120, 80);
    Recorder->Names.push_back({dialog->GetHandle(), "dialog"});
    Calls.clear();
    std::vector<std::string> whileShown;
    WithSteps([&] { dialog->ShowModal(); }, {[&] {
                  whileShown = Calls;
                  dialog->SetModalResult(mrOk);
              }});
    ASSERT_GE(whileShown.size(), 2u);
    EXPECT_EQ(whileShown[0], "modal dialog main");
    EXPECT_EQ(whileShown[1], "show dialog!");
    EXPECT_EQ(Calls.back(), "activate main");
    EXPECT_NE(std::find(Calls.begin() + whileShown.size(), Calls.end(), "modal dialog 0"), Calls.end());
    delete dialog;
}

}  // namespace
