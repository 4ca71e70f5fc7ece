// The tests' own connection to the X server named by DISPLAY, beside the one the SDL2 backend uses:
// it finds the server's window of one of this process's top-level windows, reads back what the server
// shows in it, and sends clicks and keys through the server's test extension as a user's would arrive.
// Points are in the window system's screen coordinates (as ClientToScreen answers); they are turned
// into the server's by the window's offset, so a window manager placing the window elsewhere is no matter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Backend.h"
#include "platform/gui/Windows.h"

class TXServer {
public:
    // Connects to DISPLAY; Available() answers false and Why() says why when there is no server to reach
    // or it lacks the test extension.
    TXServer();
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    bool Available() const { return FDisplay != nullptr; }
    const std::string& Why() const { return FWhy; }

    // The server's window showing the top-level window `wnd`: a mapped window of this process whose
    // title is the window's caption. 0 while there is none.
    unsigned long NativeWindow(HWND wnd);
    // Runs the application until `wnd` shows on the server and has been painted; false after timeoutMs.
    bool WaitShown(HWND wnd, uint32_t timeoutMs = 5000);
    // What the server shows in the area of `wnd` (read from the root window, so anything above it counts).
    bool ReadBack(HWND wnd, TBitmap& image);
    // Where the server shows the top-left corner of `wnd`'s image, in the server's screen coordinates.
    bool ServerOrigin(HWND wnd, TPoint& origin);
    // What the server shows on the whole screen, or in `area` of it, in the server's screen coordinates.
    bool ReadScreen(TBitmap& image);
    bool ReadScreen(const TRect& area, TBitmap& image);
    // Whether a window manager runs on the server (it names itself on the root window).
    bool WindowManagerRunning();
    // Moves the pointer to `screen` over `wnd` and presses and releases the button.
    bool Click(HWND wnd, TPoint screen, TInputButton button = ibLeft);
    // Gives `wnd` the keyboard focus and presses and releases the key of the virtual-key code (letters,
    // digits, space, the arrows, Home, End, Page Up/Down, Return, Escape, Tab, Backspace, Delete, F1-F12).
    bool PressKey(HWND wnd, uint16_t vk);
    // A window of another process: the server's mapped window of process `pid` titled `title` (UTF-8), 0 while
    // there is none; and a key pressed in it as in PressKey.
    unsigned long WindowOf(long pid, const std::string& title);
    bool PressKeyIn(unsigned long window, uint16_t vk);
    // Presses and releases the key of the virtual-key code wherever the server's keyboard focus is, as a user
    // types; with `alt`, while holding the left Alt key.
    bool TypeKey(uint16_t vk, bool alt = false);
    // Whether the server's keyboard focus is on the server's window of `wnd`.
    bool HasKeyboard(HWND wnd);
    // Asks the window manager to minimise the server's window of `wnd`, as its title bar's button does (without a
    // window manager nothing answers the request).
    bool Minimize(HWND wnd);
    // Sends a client message to the server's window `window` on this connection and waits for the server's
    // answer; an error about it (a window already gone) goes to the process's X error handler, no trap between.
    void SendClientMessage(unsigned long window);

    // How the screen's windows stand: the top-level windows bottom first (a window manager's frames among them),
    // their places, and where the keyboard focus is. Two looks differ when any window was raised, lowered, mapped,
    // moved, resized or focused.
    struct TLook {
        std::vector<unsigned long> Stacking;
        std::vector<TRect> Places;
        unsigned long Focus = 0;
        bool operator==(const TLook&) const = default;
    };
    TLook Look();

    // What the window manager is told of the window of `wnd`: the server's window of `owner` as the one it is a
    // transient of, the dialog window type and the modal state.
    ::testing::AssertionResult ModalDialogOf(HWND wnd, HWND owner);

private:
    bool Origin(HWND wnd, unsigned long& window, TPoint& origin);

    struct _XDisplay* FDisplay = nullptr;
    std::string FWhy;
};

// The SDL2 backend for the cases under a display, as the program makes it, or nullptr when SDL2 cannot open one.
std::unique_ptr<TGuiBackend> CreateDisplayBackend();

// Runs the SDL2 backend's native events and the application's messages until `done` answers true;
// false when timeoutMs passes first. Waits only for events, never sleeps.
bool PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs = 5000);

// Runs the SDL2 backend's native events (a window moved by a window manager among them) until `done` answers
// true, without running the application's messages, so that a step of a modal driver run from the application's
// idle turns may wait; false when timeoutMs passes first.
bool WaitNative(const std::function<bool()>& done, uint32_t timeoutMs = 3000);

// Whether the server shows the top-left corner of the top-level window `wnd` where the window system believes it
// is, waiting up to timeoutMs (as WaitNative does) for the news of a window manager that moved it.
::testing::AssertionResult ShownWhereBelieved(TXServer& server, HWND wnd, uint32_t timeoutMs = 3000);

// Whether the server shows the top-level window `wnd` (a pop-up or a dialog among them) where the window system
// placed it, going by where the server shows the main window `main`: what the screen shows there is compared with
// the window's own image, for up to timeoutMs while it arrives (waiting as WaitNative does). When `screenshot` is
// given it receives the screen.
::testing::AssertionResult ShownInPlace(TXServer& server, HWND main, HWND wnd, TBitmap* screenshot = nullptr,
                                        uint32_t timeoutMs = 3000);

// Whether a missing display is a failure rather than a reason to skip (KELBOR_REQUIRE_DISPLAY set, as the
// continuous integration does under its virtual X server).
bool DisplayRequired();

// Ends the current test when there is no display to run on: skipped with the reason, or failed when a
// display is required.
#define KELBOR_SKIP_WITHOUT_DISPLAY(available, why)                              \
    do {                                                                         \
        if (!(available)) {                                                      \
            if (DisplayRequired()) FAIL() << "a display is required: " << (why); \
            GTEST_SKIP() << (why);                                               \
        }                                                                        \
    } while (false)
