// What the window manager needs of the machine: native top-level windows that show finished
// images, input, the clipboard, cursors and sounds. Two backends: SDL2 (a display) and headless
// (image surfaces only, a fixed 1024 x 768 screen; tests drive it with the Inject* calls).
// KELBOR_HEADLESS=1 selects the headless one; without it SDL2 is used when a display opens,
// else the headless one. A program that must not fall back silently asks HeadlessRequested and
// CreateSdlBackend itself and installs the backend with SetBackend.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Messages.h"
#include "platform/os/SysTypes.h"

class TGuiBackend {
public:
    virtual ~TGuiBackend() = default;
    virtual bool IsHeadless() const = 0;

    // style and exStyle (WS_*, WS_EX_*) choose the decorations: a window without WS_CAPTION has
    // none, WS_THICKFRAME makes it resizable, WS_EX_NOACTIVATE keeps it from taking the focus.
    virtual void CreateNative(HWND wnd, const TRect& screenBounds, const AnsiString& caption, uint32_t style,
                              uint32_t exStyle) = 0;
    virtual void DestroyNative(HWND wnd) = 0;
    virtual void ShowNative(HWND wnd, bool show, bool activate) = 0;
    virtual void SetNativeBounds(HWND wnd, const TRect& screenBounds) = 0;
    virtual void SetNativeCaption(HWND wnd, const AnsiString& caption) = 0;
    // Shows or hides the native decorations of a window created with WS_CAPTION.
    virtual void SetNativeDecorated(HWND, bool) {}
    virtual void RaiseNative(HWND wnd) = 0;
    // Makes the window the display's active one at the program's own request: raised and given the keyboard.
    // The native system's news of an activation it made itself is never answered with this.
    virtual void ActivateNative(HWND wnd) { RaiseNative(wnd); }
    // Tells the native system, while the top-level window is hidden, that it is the modal dialog of `owner`
    // (0: an ordinary window again), so that a window manager keeps it above its owner.
    virtual void SetNativeModal(HWND, HWND) {}
    // Tells the native system the smallest size the user may give the top-level window.
    virtual void SetNativeMinSize(HWND, int32_t, int32_t) {}
    virtual void MinimizeNative(HWND wnd) = 0;
    virtual void RestoreNative(HWND wnd) = 0;
    // Shows the window's image; `caret` (empty when none) is inverted over it.
    virtual void Present(HWND wnd, const TBitmap& image, const TRect& caret) = 0;

    // Delivers pending native input to the window manager, waiting up to timeoutMs for some.
    virtual void PumpEvents(uint32_t timeoutMs) = 0;
    // Wakes PumpEvents from another thread.
    virtual void Wake() = 0;

    virtual TRect ScreenRect() = 0;
    virtual TRect WorkArea() = 0;
    virtual void SetCursorShape(int32_t cursor) = 0;
    virtual void WarpCursor(TPoint screen) = 0;

    virtual AnsiString GetClipboardText() = 0;
    virtual void SetClipboardText(const AnsiString& text) = 0;

    // Plays a WAV image (copied); false without an audio device or for data that is no WAV.
    virtual bool PlayWave(const std::vector<uint8_t>& wav) = 0;
    virtual void StopWave() = 0;
    virtual uint32_t WaveDeviceCount() = 0;
    virtual void Beep() = 0;
};

// The backend in use (created on first use).
TGuiBackend& Backend();
// Replaces the backend (tests); nullptr goes back to the default choice on next use.
void SetBackend(std::unique_ptr<TGuiBackend> backend);

std::unique_ptr<TGuiBackend> CreateHeadlessBackend();
// Answers nullptr when SDL2 cannot open a display, with the reason in `failure` when given.
std::unique_ptr<TGuiBackend> CreateSdlBackend(AnsiString* failure = nullptr);
// Whether KELBOR_HEADLESS asks for the headless backend (set, not empty and not "0").
bool HeadlessRequested();
