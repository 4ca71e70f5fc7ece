/*
 * Runs the windowing layer together with real controls: mouse moves and sizing, the message queue,
 * the caret, borders and captions, calls from other threads, the clipboard, sounds and the
 * clean-up after a destroyed window. Tests start from a form that the fixture has shown and
 * pumped. They inject input or call the window functions, pump the queue so the effects take
 * place, and then compare bounds, log entries or pixels. Mouse input is given in screen
 * coordinates, so the form's origin at 100,100 enters into the expected numbers.
 */
#include <atomic>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Sound.h"
#include "platform/gui/StdCtrls.h"
#include "testing/gui/GuiFixture.h"
#include "platform/rtl/Thread.h"

namespace {

class WindowsTest : public GuiTest {
protected:
    WindowsTest() {
        // Cleared first, so a test does not see entries left from before it.
        Log().clear();
        Form = new TForm(Application);
        Form->SetBounds(100, 100, 300, 200);
        Form->Show();
        // Handles the messages caused by showing the form, so a test begins with a settled window.
        Pump();
    }
    // Captures the window afresh at each call, caret included, and swaps red and blue so that the
    // result compares with ColorToRGB.
    TColorRef ImagePixel(HWND wnd, int32_t x, int32_t y) {
        TBitmap image;
        CaptureWindowImage(wnd, image);
        uint32_t p = image.PixelAt(x, y);
        return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
    }
    TForm* Form;
};

// Answers HTCAPTION over its top 10 pixels and HTRIGHT within 3 pixels of its right edge.
class TMovable : public TTestPanel {
public:
    using TTestPanel::TTestPanel;
    // The hit test position arrives in screen coordinates. The right edge is tested first, so in
    // the top right corner sizing wins over moving. At a width of 100 the sizing zone starts at x
    // 97.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_NCHITTEST) {
            TPoint p = ScreenToClient(PointFromLParam(m.LParam));
            m.Result = p.X >= GetWidth() - 3 ? HTRIGHT : p.Y < 10 ? HTCAPTION : HTCLIENT;
            return;
        }
        TTestPanel::WndProc(m);
    }
};

TEST_F(WindowsTest, HitTestAnswersMoveAndSizeAWindowWithTheMouse) {
    auto* m = new TMovable(Form, "movable", Form, Bounds(20, 20, 100, 60), clTeal);
    Pump();
    // 5 pixels down lies in the caption zone, so the drag of 30,20 takes the panel from 20,20 to
    // 50,40 with its size unchanged.
    TPoint grip = m->ClientToScreen(TPoint{50, 5});
    InjectMouseButton(grip, ibLeft, true);
    InjectMouseMove(TPoint{grip.X + 30, grip.Y + 20});
    InjectMouseButton(TPoint{grip.X + 30, grip.Y + 20}, ibLeft, false);
    Pump();
    EXPECT_EQ(m->GetBoundsRect(), Bounds(50, 40, 100, 60));
    EXPECT_TRUE(Log().empty() || Log().back().rfind("down:", 0) != 0);  // no client press

    // 98 is inside the last 3 pixels. Sizing at the right edge follows the mouse horizontally
    // alone: the width grows by 25 to 125, and the 7 pixels down have no effect.
    TPoint edge = m->ClientToScreen(TPoint{98, 30});
    InjectMouseButton(edge, ibLeft, true);
    InjectMouseMove(TPoint{edge.X + 25, edge.Y + 7});
    InjectMouseButton(TPoint{edge.X + 25, edge.Y + 7}, ibLeft, false);
    Pump();
    EXPECT_EQ(m->GetBoundsRect(), Bounds(50, 40, 125, 60));
    EXPECT_EQ(GetCursor(), IDC_SIZEWE);
}

TEST_F(WindowsTest, PendingMouseMessagesCanBePurged) {
    auto* p = new TTestPanel(Form, "p", Form, Bounds(0, 0, 100, 100), clWhite);
    Pump();
    // From here to the purge nothing is pumped, so the click stays in the queue.
    Log().clear();
    InjectClick(p->ClientToScreen(TPoint{10, 10}));
    PostMessage(p->GetHandle(), WM_USER);
    TMsg msg;
    int purged = 0;
    while (PeekMessage(msg, 0, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) ++purged;
    // The posted WM_USER lies outside the mouse range and must survive the purge.
    EXPECT_EQ(purged, 3);
    // PM_NOREMOVE leaves the message in place for the Pump below.
    EXPECT_TRUE(PeekMessage(msg, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER);
    Pump();
    // The press was taken out of the queue before the panel could get it, so nothing was logged.
    EXPECT_TRUE(Log().empty());
}

TEST_F(WindowsTest, CaretShowsOverTheImageAndBlinksOnTheClock) {
    auto* p = new TTestPanel(Form, "p", Form, Bounds(10, 10, 100, 50), clWhite);
    Pump();
    HWND wnd = p->GetHandle();
    // The caret will stand at 5,5 in a panel at 10,10, so it covers form columns 15 and 16. Column
    // 16 is its second one, and 17 is just outside.
    TColorRef plain = ImagePixel(Form->GetHandle(), 16, 16);
    ASSERT_TRUE(CreateCaret(wnd, nullptr, 2, 14));
    SetCaretPos(5, 5);
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 16, 16), plain);  // created hidden
    ShowCaret(wnd);
    // The caret inverts the colour beneath it, which is the XOR with 0xFFFFFF.
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 16, 16), plain ^ 0xFFFFFF);
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 17, 16), plain);  // two pixels wide
    // Advance moves the clock by one blink period, which hides the caret; the next one shows it
    // again.
    Advance(GetCaretBlinkTime());
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 16, 16), plain);
    Advance(GetCaretBlinkTime());
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 16, 16), plain ^ 0xFFFFFF);
    HideCaret(wnd);
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 16, 16), plain);
    // The caret never reaches the window's own image.
    ShowCaret(wnd);
    // Unlike the capture, the window's own image has no caret in it. White reads the same in
    // either channel order, so no swap is needed.
    EXPECT_EQ(GetWindowImage(Form->GetHandle())->PixelAt(16, 16) & 0xFFFFFF, ColorToRGB(clWhite) & 0xFFFFFF);

    TBitmap shape(3, 9);
    // Width and height are 0 because the bitmap gives the size. The new caret starts at 0,0 of the
    // panel and covers form columns 10 to 12 and rows 10 to 18, so 12,18 is its last pixel and
    // 13,18 is outside.
    ASSERT_TRUE(CreateCaret(wnd, &shape, 0, 0));
    ShowCaret(wnd);
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 12, 18), plain ^ 0xFFFFFF);
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 13, 18), plain);
    DestroyCaret();
}

TEST_F(WindowsTest, BordersTakeTheNonClientAreaAndArePainted) {
    auto* framed = new TTestPanel(Form, "framed", Form, Bounds(10, 10, 50, 40), clWhite);
    // The border bit is added to the style read back, so the other style bits are kept.
    SetWindowLong(framed->GetHandle(), GWL_STYLE, GetWindowLong(framed->GetHandle(), GWL_STYLE) | WS_BORDER);
    // SWP_FRAMECHANGED has the non-client area worked out again for the new style; the other flags
    // make the call ignore its zero position, size and order.
    SetWindowPos(framed->GetHandle(), 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    Pump();
    // The border takes 1 pixel on each side, so 50 by 40 leaves 48 by 38, and the client origin is
    // at 100 + 10 + 1 on the screen.
    EXPECT_EQ(framed->GetClientRect(), Rect(0, 0, 48, 38));
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 10, 10), ColorToRGB(clWindowFrame));
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 11, 11), ColorToRGB(clWhite));
    TPoint origin = framed->ClientToScreen(TPoint{0, 0});
    EXPECT_EQ(origin, (TPoint{111, 111}));
}

TEST_F(WindowsTest, ADrawnCaptionTakesAStripAboveTheClientAreaThatMovesAndClosesTheWindow) {
    HWND wnd = Form->GetHandle();
    SetWindowLong(wnd, GWL_STYLE, GetWindowLong(wnd, GWL_STYLE) | WS_CAPTION | WS_SYSMENU);
    // Taken before the caption is drawn, to show later that the client area keeps its size.
    const TRect client = Form->GetClientRect();
    TRect r;
    ASSERT_TRUE(GetCaptionRect(wnd, r));
    // The caption style alone gives no strip: the call succeeds with an empty rectangle until
    // SetDrawnCaption turns it on.
    EXPECT_TRUE(IsRectEmpty(r));

    ASSERT_TRUE(SetDrawnCaption(wnd, true));
    SetActiveWindow(wnd);
    Pump();
    const int32_t strip = GetSystemMetrics(SM_CYCAPTION);
    EXPECT_EQ(Form->GetClientRect(), client);
    // The window grows by the strip instead of taking it from the client area.
    EXPECT_EQ(Form->GetHeight(), 200 + strip);
    ASSERT_TRUE(GetCaptionRect(wnd, r));
    // The close box (strip - 4 square, 2 from the edges) and 2 pixels before it are left out.
    EXPECT_EQ(r, Rect(0, 0, 300 - 2 - (strip - 4) - 2, strip));
    EXPECT_EQ(ImagePixel(wnd, 3, 3), ColorToRGB(clActiveCaption));
    // The window's top stays at 100, so the client area moves down by the strip.
    EXPECT_EQ(Form->ClientToScreen(TPoint{0, 0}), (TPoint{100, 100 + strip}));

    SendMessage(wnd, WM_NCACTIVATE, 0, 0);
    Pump();
    EXPECT_EQ(ImagePixel(wnd, 3, 3), ColorToRGB(clInactiveCaption));

    // 5 pixels below the window's top is inside the strip, so dragging by 20,20 takes the form
    // from 100,100 to 120,120.
    InjectMouseButton(TPoint{150, 105}, ibLeft, true);
    InjectMouseMove(TPoint{170, 125});
    InjectMouseButton(TPoint{170, 125}, ibLeft, false);
    Pump();
    EXPECT_EQ(Form->GetLeft(), 120);
    EXPECT_EQ(Form->GetTop(), 120);

    ASSERT_TRUE(SetDrawnCaption(wnd, false));
    Pump();
    EXPECT_EQ(Form->GetHeight(), 200);
    ASSERT_TRUE(GetCaptionRect(wnd, r));
    EXPECT_TRUE(IsRectEmpty(r));

    SetDrawnCaption(wnd, true);
    Pump();
    // The form now stands at 120,120, so this is 4 pixels in from its right edge and halfway down
    // the strip, inside the close box.
    TPoint closeBox{120 + 300 - 4, 120 + strip / 2};
    EXPECT_EQ(SendMessage(wnd, WM_NCHITTEST, 0, PointToLParam(closeBox)), HTCLOSE);
    InjectClick(closeBox);
    Pump();
    EXPECT_FALSE(IsWindowVisible(wnd));
}

TEST_F(WindowsTest, DrawingOutsidePaintLandsInTheWindowImage) {
    auto* p = new TTestPanel(Form, "p", Form, Bounds(0, 0, 100, 100), clWhite);
    Pump();
    TCanvas* c = p->GetCanvas();
    // The panel has already painted itself in the Pump above, so that first painting cannot cover
    // the square; the Pump below must leave it alone too.
    c->FillSolid(Rect(10, 10, 20, 20), clMaroon);
    Pump();
    EXPECT_EQ(ImagePixel(Form->GetHandle(), 15, 15), ColorToRGB(clMaroon));
}

// Runs one call through Synchronize, which hands it to the main thread and holds this thread until
// it is done.
class TSyncThread : public TThread {
public:
    explicit TSyncThread(std::function<void()> call) : FCall(std::move(call)) {}
    // Waits here, before FCall is destroyed, so Execute cannot still be using it.
    ~TSyncThread() override {
        Terminate();
        WaitFor();
    }

protected:
    void Execute() override { Synchronize(FCall); }

private:
    std::function<void()> FCall;
};

TEST_F(WindowsTest, CallsSynchronisedByThreadsRunInProcessMessagesAndModalLoops) {
    // Declared outside the block so that it outlives the thread whose call writes to it.
    std::atomic<bool> ran{false};
    {
        TSyncThread thread([&] { ran = true; });
        thread.Start();
        while (!ran) Application->ProcessMessages();
    }
    auto* dlg = new TForm(Application);
    TSyncThread thread([&] { dlg->SetModalResult(mrRetry); });
    // Started once the dialog shows, so the call arrives during ShowModal. That loop has to run
    // it, and the result it sets ends the loop.
    dlg->SetOnShow([&](TObject*) { thread.Start(); });
    EXPECT_EQ(dlg->ShowModal(), mrRetry);
}

TEST_F(WindowsTest, ClipboardHoldsTextAndSoundsWithoutADeviceAreQuiet) {
    // A byte above 127 checks that the text comes back unchanged.
    Clipboard()->SetAsText("Kelbor \xA3 2");
    EXPECT_EQ(Clipboard()->GetAsText(), "Kelbor \xA3 2");
    EXPECT_TRUE(Clipboard()->HasFormat(CF_TEXT));
    Clipboard()->Clear();
    EXPECT_FALSE(Clipboard()->HasFormat(CF_TEXT));

    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    // Six bytes are less than a RIFF header, so this must be refused as a sound.
    const uint8_t notWave[] = {'R', 'I', 'F', 'F', 0, 0};
    EXPECT_FALSE(sndPlaySound(notWave, sizeof notWave, SND_ASYNC | SND_MEMORY));
    EXPECT_FALSE(sndPlaySound(AnsiString("/nonexistent/ding.wav"), SND_ASYNC));
    // A beep reports success even with no device to play it.
    EXPECT_TRUE(MessageBeep(MB_OK));
}

TEST_F(WindowsTest, DestroyedWindowsDropTheirMessagesAndFreeTheirState) {
    auto* p = new TTestPanel(Form, "p", Form, Bounds(0, 0, 100, 100), clWhite);
    p->SetTabStop(true);
    p->SetFocus();
    // The handle is kept because the checks below need it after the panel is gone. Focus, a timer,
    // the mouse capture and a queued message are all tied to it at the moment of deletion.
    HWND wnd = p->GetHandle();
    SetTimer(wnd, 7, 10);
    SetCapture(wnd);
    PostMessage(wnd, WM_USER);
    delete p;
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_EQ(GetFocus(), 0u);
    EXPECT_EQ(GetCapture(), 0u);
    EXPECT_EQ(Form->GetActiveControl(), nullptr);
    // Ten periods of the timer set above pass, and none may reach the destroyed window.
    Advance(100);
    EXPECT_EQ(SendMessage(wnd, WM_USER), 0);
}

}  // namespace
