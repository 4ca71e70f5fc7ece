// The display backend of the cases, and running the application while waiting for what the X server sends.
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/gui/Backend.h"
#include "platform/gui/Forms.h"
#include "testing/gfx/ImageCompare.h"
#include "testing/xserver/XServer.h"

std::unique_ptr<TGuiBackend> CreateDisplayBackend() { return CreateSdlBackend(); }

bool PumpUntil(const std::function<bool()>& done, uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Application->ProcessMessages();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Backend().PumpEvents(20);
    }
}

bool WaitNative(const std::function<bool()>& done, uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        UpdateAllWindows();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Backend().PumpEvents(20);
    }
}

bool DisplayRequired() {
    const char* v = std::getenv("KELBOR_REQUIRE_DISPLAY");
    return v && *v && std::strcmp(v, "0") != 0;
}

::testing::AssertionResult ShownWhereBelieved(TXServer& server, HWND wnd, uint32_t timeoutMs) {
    TPoint origin{-1, -1};
    TRect believed;
    if (WaitNative(
            [&] {
                GetWindowRect(wnd, believed);
                return server.ServerOrigin(wnd, origin) && origin.X == believed.Left && origin.Y == believed.Top;
            },
            timeoutMs))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the server shows the window at " << origin.X << "," << origin.Y
                                         << ", the window system has it at " << believed.Left << "," << believed.Top;
}

::testing::AssertionResult ShownInPlace(TXServer& server, HWND main, HWND wnd, TBitmap* screenshot,
                                        uint32_t timeoutMs) {
    // Where the server shows the window by the window system's account, taken anew on each turn: a window manager
    // moving the window as it frames it tells the window system while this waits.
    TRect rect;
    auto place = [&] {
        TPoint origin;
        TRect mainRect;
        if (!server.ServerOrigin(main, origin) || !GetWindowRect(main, mainRect) || !GetWindowRect(wnd, rect))
            return false;
        OffsetRect(rect, origin.X - mainRect.Left, origin.Y - mainRect.Top);
        return true;
    };
    // What was shown before the window was mapped is gone: its whole image is shown again.
    NativeExposed(wnd);
    UpdateAllWindows();
    TBitmap own, seen;
    if (!CaptureWindowImage(wnd, own)) return ::testing::AssertionFailure() << "the window has no image";
    const bool alike = WaitNative(
        [&] { return place() && server.ReadScreen(rect, seen) && static_cast<bool>(ImagesAlike(own, seen)); },
        timeoutMs);
    if (screenshot) server.ReadScreen(*screenshot);
    if (alike) return ::testing::AssertionSuccess();
    if (!place()) return ::testing::AssertionFailure() << "the server does not show the main window";
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the server shows something else at " << rect.Left << "," << rect.Top << " (" << rect.Width() << "x"
            << rect.Height() << "): ";
    if (server.ReadScreen(rect, seen))
        failure << ImagesAlike(own, seen).message();
    else
        failure << "that is off the screen";
    return failure;
}
