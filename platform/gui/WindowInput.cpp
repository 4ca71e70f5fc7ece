// Input and the message loop's primitives: mouse and key input turned into queued messages,
// double clicks, moving and sizing windows by hit-test answers, focus, activation, capture,
// cursors, timers and waiting for work.
#include <algorithm>
#include <cstdlib>

#include "platform/gui/Backend.h"
#include "platform/gui/WindowState.h"
#include "platform/rtl/Clock.h"

using namespace kelbor::gui;

namespace {

// Reads KeyDown, which changes as input is injected, not KeyState, which follows the message
// queue. InjectMouseButton updates KeyDown first, so a left press with Shift held carries
// MK_LBUTTON | MK_SHIFT, and the matching release carries MK_SHIFT alone.
uint32_t MouseKeys() {
    auto& st = State();
    uint32_t keys = 0;
    if (st.KeyDown[VK_LBUTTON]) keys |= MK_LBUTTON;
    if (st.KeyDown[VK_RBUTTON]) keys |= MK_RBUTTON;
    if (st.KeyDown[VK_MBUTTON]) keys |= MK_MBUTTON;
    if (st.KeyDown[VK_SHIFT]) keys |= MK_SHIFT;
    if (st.KeyDown[VK_CONTROL]) keys |= MK_CONTROL;
    return keys;
}

// Stamps the message with the time and cursor position of the moment it is queued, so a handler
// that runs later still sees where and when the input happened. Takes QueueLock itself, and the
// mutex is not recursive, so the caller must not hold it.
void PostInput(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& st = State();
    std::lock_guard<std::mutex> lock(st.QueueLock);
    TMsg m;
    m.hwnd = wnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = static_cast<uint32_t>(Clock().TickCount());
    m.pt = st.Cursor;
    st.Queue.push_back(m);
}

// The window a mouse event at `screen` goes to, with its hit-test answer.
HWND MouseTarget(TPoint screen, LRESULT& hit) {
    auto& st = State();
    // A capturing window gets the event as client input without being asked for a hit test, so no
    // move, resize or close can start from it. A capture handle that Find no longer knows is
    // passed over.
    if (st.Capture && Find(st.Capture)) {
        hit = HTCLIENT;
        return st.Capture;
    }
    HWND wnd = WindowFromPoint(screen);
    hit = HTNOWHERE;
    // A window answering HTTRANSPARENT hands the event to its parent. The record is looked up only
    // after the send, since the handler may have destroyed the window; the search then ends with
    // 0.
    while (wnd) {
        hit = SendMessage(wnd, WM_NCHITTEST, 0, PointToLParam(screen));
        if (hit != HTTRANSPARENT) break;
        TWindowRec* w = Find(wnd);
        wnd = w ? w->Parent : 0;
    }
    return wnd;
}

// Both the window and its top-level window must be usable, so a child gets no input while its
// top-level window is disabled.
bool Accepts(HWND wnd) {
    TWindowRec* w = Find(wnd);
    if (!w || !IsUsable(w)) return false;
    TWindowRec* top = Find(GetTopLevel(wnd));
    return top && IsUsable(top);
}

// Works from the bounds and cursor position saved at the press, not from the last move, so
// rounding or clamping on the way never adds up. With a start at (100, 100) and the cursor now at
// (130, 90), HTRIGHT widens the window by 30 and ignores the -10. A window destroyed during the
// drag ends it.
void DragTo(TPoint screen) {
    auto& d = State().Drag;
    TWindowRec* w = Find(d.Wnd);
    if (!w) {
        d = TDragRec{};
        return;
    }
    int32_t dx = screen.X - d.Start.X, dy = screen.Y - d.Start.Y;
    TRect r = d.StartBounds;
    switch (d.Hit) {
        case HTCAPTION: OffsetRect(r, dx, dy); break;
        case HTLEFT: r.Left += dx; break;
        case HTRIGHT: r.Right += dx; break;
        case HTTOP: r.Top += dy; break;
        case HTBOTTOM: r.Bottom += dy; break;
        case HTTOPLEFT: r.Left += dx, r.Top += dy; break;
        case HTTOPRIGHT: r.Right += dx, r.Top += dy; break;
        case HTBOTTOMLEFT: r.Left += dx, r.Bottom += dy; break;
        case HTBOTTOMRIGHT: r.Right += dx, r.Bottom += dy; break;
        default: return;
    }
    // Keeps the size at least 1 by 1; a drag past the opposite edge would otherwise give a zero or
    // negative width or height.
    if (r.Right < r.Left + 1) r.Right = r.Left + 1;
    if (r.Bottom < r.Top + 1) r.Bottom = r.Top + 1;
    SetWindowPos(d.Wnd, 0, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT ButtonMessage(TInputButton button, int kind) {  // kind 0 down, 1 up, 2 double
    // The rows are indexed by the TInputButton value and the columns by kind, so the enum has to
    // keep the order left, right, middle, starting at 0.
    static const UINT table[3][3] = {{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK},
                                     {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK},
                                     {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK}};
    return table[button][kind];
}

uint16_t ButtonKey(TInputButton button) {
    return button == ibLeft ? VK_LBUTTON : button == ibRight ? VK_RBUTTON : VK_MBUTTON;
}

// Declared early because NativeActivated needs it before its definition further down.
HWND Activate(HWND wnd, bool ownRequest);

}  // namespace

void InjectMouseMove(TPoint screen) {
    auto& st = State();
    st.Cursor = screen;
    // While a drag runs, moves only shift or size the window; no hit test is made and no mouse
    // message is queued.
    if (st.Drag.Wnd) {
        DragTo(screen);
        return;
    }
    LRESULT hit;
    HWND wnd = MouseTarget(screen, hit);
    if (!wnd) return;
    // Sent before the Accepts check, so a disabled window can still choose its cursor. The handler
    // may destroy the window, which Accepts then notices.
    SendMessage(wnd, WM_SETCURSOR, wnd, MAKELPARAM(static_cast<int32_t>(hit), WM_MOUSEMOVE));
    if (!Accepts(wnd)) return;
    // Client messages carry client coordinates, non-client ones carry screen coordinates with the
    // hit code in wParam.
    if (hit == HTCLIENT) {
        TPoint p = screen;
        ScreenToClient(wnd, p);
        PostInput(wnd, WM_MOUSEMOVE, MouseKeys(), PointToLParam(p));
    } else {
        PostInput(wnd, WM_NCMOUSEMOVE, static_cast<WPARAM>(hit), PointToLParam(screen));
    }
}

void InjectMouseButton(TPoint screen, TInputButton button, bool down) {
    auto& st = State();
    st.Cursor = screen;
    // Must come before the message is built, because MouseKeys reads this state.
    st.KeyDown[ButtonKey(button)] = down;
    // The release makes one last move to the final position and is then swallowed, just as the
    // press that began the drag was never queued.
    if (!down && st.Drag.Wnd) {
        DragTo(screen);
        st.Drag = TDragRec{};
        return;
    }
    LRESULT hit;
    HWND wnd = MouseTarget(screen, hit);
    if (!wnd) return;
    SendMessage(wnd, WM_SETCURSOR, wnd,
                MAKELPARAM(static_cast<int32_t>(hit), static_cast<int32_t>(ButtonMessage(button, down ? 0 : 1))));
    if (!Find(wnd) || !Accepts(wnd)) return;
    HWND top = GetTopLevel(wnd);
    // A press activates the top-level window before the button message is queued. Activation sends
    // messages synchronously, and a handler may destroy the clicked window, hence the second Find.
    if (down && top != st.Active) {
        TWindowRec* t = Find(top);
        if (t && !(t->ExStyle & WS_EX_NOACTIVATE)) SetActiveWindow(top);
        if (!Find(wnd)) return;
    }
    TPoint p = screen;
    ScreenToClient(wnd, p);
    if (hit != HTCLIENT) {
        // The close box acts on the release of the left button, and only by posting SC_CLOSE, so
        // the window procedure still decides what happens.
        if (hit == HTCLOSE) {
            if (!down && button == ibLeft) PostMessage(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            return;
        }
        // A left press on another non-client part starts a drag. Nothing is queued for it; DragTo
        // uses the saved hit code, cursor position and bounds until the button goes up.
        if (down && button == ibLeft && hit != HTNOWHERE && hit != HTBORDER && hit != HTERROR) {
            TRect r;
            TWindowRec* w = Find(wnd);
            r = w->Bounds;
            st.Drag = TDragRec{wnd, hit, screen, r};
            return;
        }
        if (button == ibLeft)
            PostInput(wnd, down ? WM_NCLBUTTONDOWN : WM_NCLBUTTONUP, static_cast<WPARAM>(hit), PointToLParam(screen));
        return;
    }
    int kind = down ? 0 : 1;
    if (down) {
        uint64_t now = Clock().TickCount();
        UINT msg = ButtonMessage(button, 0);
        TWindowRec* w = Find(wnd);
        // A double click needs the same window and button, at most 500 ms and 4 pixels on each
        // axis between presses, and a class with CS_DBLCLKS. LastWasDouble stops a double from
        // starting another: four quick presses give down, double, down, double.
        bool dbl = st.LastDownWnd == wnd && st.LastDownMsg == msg && !st.LastWasDouble &&
                   now - st.LastDownTime <= GetDoubleClickTime() && std::abs(st.LastDownPt.X - screen.X) <= 4 &&
                   std::abs(st.LastDownPt.Y - screen.Y) <= 4 && w && (w->ClassStyle & CS_DBLCLKS);
        if (dbl) kind = 2;
        st.LastWasDouble = dbl;
        st.LastDownWnd = wnd;
        // Stores the plain down message even for a double click, so that the next press compares
        // like with like.
        st.LastDownMsg = msg;
        st.LastDownTime = now;
        st.LastDownPt = screen;
    }
    PostInput(wnd, ButtonMessage(button, kind), MouseKeys(), PointToLParam(p));
}

void InjectMouseWheel(TPoint screen, int32_t delta) {
    auto& st = State();
    st.Cursor = screen;
    // The wheel goes to the focus window, as the keyboard does.
    HWND wnd = st.Focus ? st.Focus : WindowFromPoint(screen);
    if (!wnd || !Accepts(wnd)) return;
    // The cast to 16 bits keeps a negative delta within the high word: -120 becomes 0xFF88, giving
    // 0xFF880000 plus the key flags. The position stays in screen coordinates.
    PostInput(wnd, WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | MouseKeys(),
              PointToLParam(screen));
}

void InjectKey(uint16_t vk, bool down) {
    auto& st = State();
    bool wasDown = st.KeyDown[vk & 0xFF];
    // Recorded even if no window takes the key, so GetAsyncKeyState stays right.
    st.KeyDown[vk & 0xFF] = down;
    HWND wnd = st.Focus ? st.Focus : st.Active;
    if (!wnd || !Accepts(wnd)) return;
    bool alt = st.KeyDown[VK_MENU];
    // Alt makes a system key unless Ctrl is held too; F10 is one by itself.
    bool sys = (alt && !st.KeyDown[VK_CONTROL]) || vk == VK_F10;
    // The low bits hold a repeat count of 1, bit 29 tells that Alt is down, bit 30 that the key
    // was down before and bit 31 that it is going up. A repeated press of a held key gives
    // 0x40000001, a release 0xC0000001.
    LPARAM lp = 1;
    if (alt) lp |= 0x20000000;
    if (down && wasDown) lp |= 0x40000000;
    if (!down) lp |= static_cast<LPARAM>(0xC0000000u);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    PostInput(wnd, msg, vk, lp);
}

void InjectChar(uint8_t ch) {
    auto& st = State();
    HWND wnd = st.Focus ? st.Focus : st.Active;
    if (!wnd || !Accepts(wnd)) return;
    // Ctrl with Alt yields an ordinary WM_CHAR, so characters typed with that combination arrive
    // as text.
    bool alt = st.KeyDown[VK_MENU] && !st.KeyDown[VK_CONTROL];
    PostInput(wnd, alt ? WM_SYSCHAR : WM_CHAR, ch, alt ? 0x20000001 : 1);
}

// Queues key down, character and key up in that order; a `ch` of 0 stands for a key without a
// character.
void InjectKeyPress(uint16_t vk, uint8_t ch) {
    InjectKey(vk, true);
    if (ch) InjectChar(ch);
    InjectKey(vk, false);
}

// Only queues the button messages; handlers see them when the loop takes them. Two calls at one
// spot within the double click time can make a double click.
void InjectClick(TPoint screen, TInputButton button) {
    InjectMouseMove(screen);
    InjectMouseButton(screen, button, true);
    InjectMouseButton(screen, button, false);
}

void NativeCloseRequest(HWND wnd) {
    if (Accepts(wnd)) PostMessage(wnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Changes Bounds directly instead of calling SetWindowPos, since the native window is already
// there. News of a position already held is dropped, so no needless move messages go out.
void NativeMoved(HWND wnd, TPoint screen) {
    TWindowRec* w = Find(wnd);
    if (!w || !IsTop(w) || (w->Bounds.Left == screen.X && w->Bounds.Top == screen.Y)) return;
    OffsetRect(w->Bounds, screen.X - w->Bounds.Left, screen.Y - w->Bounds.Top);
    TWindowPos pos{
        wnd, 0, w->Bounds.Left, w->Bounds.Top, w->Bounds.Width(), w->Bounds.Height(), SWP_NOSIZE | SWP_NOZORDER};
    SendMessage(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    SendMessage(wnd, WM_MOVE, 0, MAKELPARAM(screen.X, screen.Y));
}

void NativeResized(HWND wnd, int32_t width, int32_t height) {
    TWindowRec* w = Find(wnd);
    if (!w || !IsTop(w) || (w->Bounds.Width() == width && w->Bounds.Height() == height)) return;
    // Through SetWindowPos, which resizes the image and tells the window; the native window
    // already has this size.
    SetWindowPos(wnd, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void NativeActivated(HWND wnd, bool active) {
    auto& st = State();
    if (active) {
        // The native system already shows the window active: answering with an activation of our own would raise
        // it again and, with a window manager's news arriving late, make windows take the front in turn. A window
        // that must not take the activation, or that a modal window holds disabled, leaves it where it is.
        TWindowRec* w = Find(wnd);
        if (w && !(w->ExStyle & WS_EX_NOACTIVATE) && IsUsable(w)) Activate(wnd, false);
        return;
    }
    // News that a window lost the activation is ignored if another has become active meanwhile.
    if (st.Active != wnd) return;
    HWND old = st.Active;
    st.Active = 0;
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    SendMessage(old, WM_ACTIVATE, WA_INACTIVE, 0);
    if (st.AppActive) {
        st.AppActive = false;
        // Iterates over a copy, because a handler may create or destroy top-level windows and so
        // change the list.
        for (HWND t : std::vector<HWND>(st.TopLevels)) SendMessage(t, WM_ACTIVATEAPP, 0, 0);
    }
}

void NativeMinimized(HWND wnd, bool minimized) {
    TWindowRec* w = Find(wnd);
    if (!w || !IsTop(w) || w->Minimized == minimized) return;
    // The user minimised or restored the window through the window manager: the window system keeps the state as
    // its own minimise and restore do, so that a later restore (a request to come to the front) brings it back.
    w->Minimized = minimized;
    if (minimized) {
        SendMessage(wnd, WM_SIZE, SIZE_MINIMIZED, 0);
        NativeActivated(wnd, false);
        return;
    }
    const TRect c = ClientRectOf(w);
    SendMessage(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
    InvalidateAll(w, true);
}

void NativeExposed(HWND wnd) {
    if (TWindowRec* w = Find(wnd)) MarkDirty(w);
}

HWND GetFocus() { return State().Focus; }

// Returns the previous focus, or 0 with the focus unchanged if `wnd` is unknown or unusable.
// Passing 0 takes the focus away from the window that has it.
HWND SetFocus(HWND wnd) {
    auto& st = State();
    HWND old = st.Focus;
    if (wnd == old) return old;
    if (wnd) {
        TWindowRec* w = Find(wnd);
        if (!w || !IsUsable(w)) return 0;
        HWND top = GetTopLevel(wnd);
        TWindowRec* t = Find(top);
        if (top != st.Active && t && !(t->ExStyle & WS_EX_NOACTIVATE)) {
            // Activation comes first because its handlers may set the focus themselves. If they
            // chose `wnd` the work is done; otherwise `old` is read again below, so that
            // WM_KILLFOCUS goes to the window that really holds the focus now.
            SetActiveWindow(top);
            if (st.Focus == wnd) return old;
        }
    }
    old = st.Focus;
    st.Focus = wnd;
    if (old && Find(old)) SendMessage(old, WM_KILLFOCUS, wnd, 0);
    // The WM_KILLFOCUS handler may have moved the focus or destroyed `wnd`; the check keeps
    // WM_SETFOCUS from going to a window without the focus.
    if (wnd && Find(wnd) && st.Focus == wnd) SendMessage(wnd, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetActiveWindow() { return State().Active; }

HWND SetActiveWindow(HWND wnd) { return Activate(wnd, true); }

namespace {

// Makes the top-level window of `wnd` the active one; `ownRequest` asks the native system to show it so.
HWND Activate(HWND wnd, bool ownRequest) {
    auto& st = State();
    HWND top = GetTopLevel(wnd);
    HWND old = st.Active;
    if (!top || top == old) return old;
    // Set before any message goes out, so handlers already see the new active window and a nested
    // call for the same one returns at once.
    st.Active = top;
    if (!st.AppActive) {
        st.AppActive = true;
        for (HWND t : std::vector<HWND>(st.TopLevels)) SendMessage(t, WM_ACTIVATEAPP, 1, 0);
    }
    if (old && Find(old)) {
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        SendMessage(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(top));
    }
    // The handlers above may have destroyed `top` or activated another window, in which case the
    // newer activation stands.
    if (Find(top) && st.Active == top) {
        SendMessage(top, WM_NCACTIVATE, 1, 0);
        SendMessage(top, WM_ACTIVATE, WA_ACTIVE, static_cast<LPARAM>(old));
        if (ownRequest && Find(top)) Backend().ActivateNative(top);
    }
    return old;
}

}  // namespace

bool SetForegroundWindow(HWND wnd) {
    if (!Find(wnd)) return false;
    BringWindowToTop(GetTopLevel(wnd));
    SetActiveWindow(wnd);
    return true;
}

HWND GetForegroundWindow() { return State().AppActive ? State().Active : 0; }
bool GetApplicationActive() { return State().AppActive; }

HWND GetCapture() { return State().Capture; }

HWND SetCapture(HWND wnd) {
    auto& st = State();
    HWND old = st.Capture;
    if (!Find(wnd)) return old;
    // The new owner is in place before the old one hears of it, so GetCapture in its handler gives
    // the new window.
    st.Capture = wnd;
    if (old && old != wnd) SendMessage(old, WM_CAPTURECHANGED, 0, static_cast<LPARAM>(wnd));
    return old;
}

bool ReleaseCapture() {
    auto& st = State();
    HWND old = st.Capture;
    // Cleared before the message, so a handler that calls ReleaseCapture again causes no second
    // WM_CAPTURECHANGED.
    st.Capture = 0;
    if (old) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}

// A timer is known by window and id together; setting the same pair again restarts it with the new
// interval instead of adding a second one.
uintptr_t SetTimer(HWND wnd, uintptr_t id, uint32_t elapse) {
    auto& st = State();
    if (wnd && !Find(wnd)) return 0;
    // With an interval of 0 the timer would be due again at once every time, and RunDueTimers
    // would never run dry.
    if (elapse == 0) elapse = 1;
    uint64_t due = Clock().TickCount() + elapse;
    for (auto& t : st.Timers) {
        if (t.Wnd == wnd && t.Id == id) {
            t.Elapse = elapse;
            t.Due = due;
            return id ? id : 1;
        }
    }
    st.Timers.push_back(TTimerRec{wnd, id, elapse, due});
    return id ? id : 1;
}

bool KillTimer(HWND wnd, uintptr_t id) {
    auto& timers = State().Timers;
    auto it =
        std::find_if(timers.begin(), timers.end(), [&](const TTimerRec& t) { return t.Wnd == wnd && t.Id == id; });
    if (it == timers.end()) return false;
    timers.erase(it);
    // A WM_TIMER already queued for it is dropped too.
    auto& st = State();
    std::lock_guard<std::mutex> lock(st.QueueLock);
    st.Queue.erase(
        std::remove_if(st.Queue.begin(), st.Queue.end(),
                       [&](const TMsg& m) { return m.hwnd == wnd && m.message == WM_TIMER && m.wParam == id; }),
        st.Queue.end());
    return true;
}

namespace kelbor::gui {

// Hands out at most one timer message per call, for the timer longest overdue, without going
// through the queue.
bool RunDueTimers(TMsg& msg) {
    auto& st = State();
    uint64_t now = Clock().TickCount();
    TTimerRec* due = nullptr;
    for (auto& t : st.Timers) {
        if (t.Due <= now && (!due || t.Due < due->Due)) due = &t;
    }
    if (!due) return false;
    // Counts from now, not from the missed due time, so late ticks are not made up: a 100 ms timer
    // due at 1000 and seen at 1350 fires once, then at 1450.
    due->Due = now + due->Elapse;
    msg = TMsg{};
    msg.hwnd = due->Wnd;
    msg.message = WM_TIMER;
    msg.wParam = due->Id;
    msg.time = static_cast<uint32_t>(now);
    msg.pt = st.Cursor;
    return true;
}

}  // namespace kelbor::gui

bool GetCursorPos(TPoint& p) {
    p = State().Cursor;
    return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
    Backend().WarpCursor(TPoint{x, y});
    // Injected here so that the stored position and the window under the cursor follow without
    // waiting for a native event.
    InjectMouseMove(TPoint{x, y});
    return true;
}

// Tells the state as of the last message taken, while GetAsyncKeyState tells the latest injected
// one. If a key is pressed and released before the loop runs, the WM_KEYDOWN handler finds it down
// here and up there.
int16_t GetKeyState(int vk) { return State().KeyState[vk & 0xFF] ? static_cast<int16_t>(0x8000) : 0; }
int16_t GetAsyncKeyState(int vk) { return State().KeyDown[vk & 0xFF] ? static_cast<int16_t>(0x8000) : 0; }
uint32_t GetDoubleClickTime() { return 500; }
uint32_t GetMessageTime() { return State().Current.time; }
TPoint GetMessagePos() { return State().Current.pt; }

HCURSOR LoadCursor(HCURSOR id) { return id; }

HCURSOR SetCursor(HCURSOR cursor) {
    auto& st = State();
    HCURSOR old = st.CursorShape;
    // WM_SETCURSOR goes out on each move outside a drag, so the backend is called only when the
    // shape really changes.
    if (cursor != old) {
        st.CursorShape = cursor;
        Backend().SetCursorShape(cursor);
    }
    return old;
}

HCURSOR GetCursor() { return State().CursorShape; }

// The key state the handlers see follows the messages as they are taken from the queue.
void kelbor::gui::TrackKeyState(const TMsg& msg) {
    bool* keys = State().KeyState;
    switch (msg.message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: keys[msg.wParam & 0xFF] = true; break;
        case WM_KEYUP:
        case WM_SYSKEYUP: keys[msg.wParam & 0xFF] = false; break;
        case WM_LBUTTONDOWN:
        // A double click message replaces the down message of the second press, so it must count
        // as a press too.
        case WM_LBUTTONDBLCLK: keys[VK_LBUTTON] = true; break;
        case WM_LBUTTONUP: keys[VK_LBUTTON] = false; break;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK: keys[VK_RBUTTON] = true; break;
        case WM_RBUTTONUP: keys[VK_RBUTTON] = false; break;
        default: break;
    }
}

// Queued messages come first, then painting, then timers; the caret and the screen are brought up
// to date only when there is nothing else to do. False means idle.
bool GetQueuedMessage(TMsg& msg) {
    auto& st = State();
    // The lock is held just for taking one message, so painting and timers run without it and may
    // queue messages of their own.
    auto pop = [&]() {
        std::lock_guard<std::mutex> lock(st.QueueLock);
        if (st.Queue.empty()) return false;
        msg = st.Queue.front();
        st.Queue.pop_front();
        TrackKeyState(msg);
        return true;
    };
    if (pop()) return true;
    PaintPending();
    // Painting may have queued new messages, which go ahead of the timers.
    if (pop()) return true;
    if (RunDueTimers(msg)) return true;
    BlinkCaret();
    PresentDirty();
    return false;
}

LRESULT DispatchMessage(const TMsg& msg) {
    auto& st = State();
    if (!msg.hwnd) return 0;
    TMsg saved = st.Current;
    st.Current = msg;
    // The destructor puts the outer message back even if a handler throws, so after a nested
    // message loop GetMessageTime and GetMessagePos again describe the message being handled.
    struct Restore {
        TMsg& target;
        TMsg value;
        ~Restore() { target = value; }
    } restore{st.Current, saved};
    return SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

void WaitForWork(uint32_t timeoutMs) {
    auto& st = State();
    {
        // The lock ends with this block, before events are pumped, because PostInput needs it to
        // queue input.
        std::lock_guard<std::mutex> lock(st.QueueLock);
        if (!st.Queue.empty() || st.QuitPosted) return;
    }
    if (dynamic_cast<TFakeClock*>(&Clock())) {
        Backend().PumpEvents(0);
        return;
    }
    uint64_t now = Clock().TickCount();
    uint64_t wait = timeoutMs;
    // Shortens the wait to the nearest timer: with a timeout of 100 and a timer due in 30 ms it is
    // 30, and 0 for one overdue. The comparison guards the unsigned subtraction against wrapping.
    for (const auto& t : st.Timers) wait = std::min<uint64_t>(wait, t.Due > now ? t.Due - now : 0);
    if (st.Caret.Wnd && st.Caret.HideLevel == 0)
        wait = std::min<uint64_t>(wait, st.Caret.NextBlink > now ? st.Caret.NextBlink - now : 0);
    // The wait has only been lowered from `timeoutMs`, so it fits in 32 bits.
    Backend().PumpEvents(static_cast<uint32_t>(wait));
}

void WakeMessageLoop() { Backend().Wake(); }
