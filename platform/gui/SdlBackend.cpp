// The SDL2 backend: one SDL window per top-level window, showing its finished image through the
// window surface; SDL input turned into the window manager's input; clipboard, cursors and WAV
// sounds. Text is Windows-1252 here and UTF-8 in SDL.
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/gui/Backend.h"
#include "platform/gui/SdlX11.h"
#include "platform/gui/WakePipe.h"
#include "platform/gui/Windows.h"
#include "platform/os/CodePage.h"

namespace {

uint16_t VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint16_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint16_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<uint16_t>(VK_F1 + (key - SDLK_F1));
    switch (key) {
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_END: return VK_END;
        case SDLK_HOME: return VK_HOME;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_UP: return VK_UP;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT: return VK_MENU;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_PAUSE: return VK_PAUSE;
        default: return 0;
    }
}

class TSdlBackend : public TGuiBackend {
public:
    TSdlBackend() : FX11(SDL_GetCurrentVideoDriver() && std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        FWakeEvent = SDL_RegisterEvents(1);
    }

    ~TSdlBackend() override {
        StopWave();
        if (FAudio) SDL_CloseAudioDevice(FAudio);
        for (auto& [id, cursor] : FCursors) SDL_FreeCursor(cursor);
        for (auto& [wnd, window] : FWindows) SDL_DestroyWindow(window);
        // Only what this backend started is ended: a backend made before this one was freed (a test's second
        // session) keeps SDL and its hints; the last one out ends SDL.
        if (FAudioReady) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (SDL_WasInit(0) == 0) SDL_Quit();
    }

    bool IsHeadless() const override { return false; }

    void CreateNative(HWND wnd, const TRect& r, const AnsiString& caption, uint32_t style, uint32_t exStyle) override {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        if (!HasCaptionStyle(style)) flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR;
        if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
        if (exStyle & WS_EX_TOOLWINDOW) flags |= SDL_WINDOW_SKIP_TASKBAR;
        if (exStyle & WS_EX_NOACTIVATE) flags |= SDL_WINDOW_TOOLTIP;
        if (exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
        SDL_Window* window = SDL_CreateWindow(Cp1252ToUtf8(caption).c_str(), r.Left, r.Top, std::max(1, r.Width()),
                                              std::max(1, r.Height()), flags);
        if (!window) return;
        FWindows[wnd] = window;
        FHandles[SDL_GetWindowID(window)] = wnd;
        if (FX11 && FDisplayFd < 0) FDisplayFd = sdlx11::ConnectionOf(window);
    }

    void DestroyNative(HWND wnd) override {
        auto it = FWindows.find(wnd);
        if (it == FWindows.end()) return;
        const bool focused = KeepsKeyboard(it->second);
        FHandles.erase(SDL_GetWindowID(it->second));
        SDL_DestroyWindow(it->second);
        FWindows.erase(it);
        if (focused) GiveKeyboard(GetActiveWindow());
    }

    void ShowNative(HWND wnd, bool show, bool activate) override {
        SDL_Window* w = Window(wnd);
        if (!w) return;
        if (show) {
            // Without a window manager SDL2 gives every window it shows the keyboard: one that must not take the
            // activation hands it back to the active window.
            SDL_ShowWindow(w);
            if (activate)
                ActivateNative(wnd);
            else if (!sdlx11::WindowManagerRunning(w))
                GiveKeyboard(GetActiveWindow());
        } else {
            const bool focused = KeepsKeyboard(w);
            SDL_HideWindow(w);
            if (focused) GiveKeyboard(GetActiveWindow());
        }
    }
    void SetNativeBounds(HWND wnd, const TRect& r) override {
        if (SDL_Window* w = Window(wnd)) {
            SDL_SetWindowPosition(w, r.Left, r.Top);
            SDL_SetWindowSize(w, std::max(1, r.Width()), std::max(1, r.Height()));
        }
    }
    void SetNativeCaption(HWND wnd, const AnsiString& caption) override {
        if (SDL_Window* w = Window(wnd)) SDL_SetWindowTitle(w, Cp1252ToUtf8(caption).c_str());
    }
    void SetNativeDecorated(HWND wnd, bool decorated) override {
        if (SDL_Window* w = Window(wnd)) SDL_SetWindowBordered(w, decorated ? SDL_TRUE : SDL_FALSE);
    }
    void RaiseNative(HWND wnd) override {
        if (SDL_Window* w = Window(wnd)) SDL_RaiseWindow(w);
    }
    void ActivateNative(HWND wnd) override {
        SDL_Window* w = Window(wnd);
        if (!w) return;
        // A window the native system shows minimised comes back before it is raised: raising alone leaves it so.
        if (SDL_GetWindowFlags(w) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(w);
        SDL_RaiseWindow(w);
        // Without a window manager nothing gives the keyboard to the window raised. A window manager may keep it
        // from a window that was minimised or behind another program's: it is asked to activate the window.
        if (!sdlx11::WindowManagerRunning(w))
            sdlx11::SetInputFocus(w);
        else if (!sdlx11::HasInputFocus(w))
            sdlx11::RequestActivation(w);
    }
    void SetNativeModal(HWND wnd, HWND owner) override {
        if (SDL_Window* w = Window(wnd)) sdlx11::SetModalFor(w, Window(owner));
    }
    void SetNativeMinSize(HWND wnd, int32_t width, int32_t height) override {
        if (SDL_Window* w = Window(wnd)) SDL_SetWindowMinimumSize(w, std::max(1, width), std::max(1, height));
    }
    void MinimizeNative(HWND wnd) override {
        if (SDL_Window* w = Window(wnd)) SDL_MinimizeWindow(w);
    }
    void RestoreNative(HWND wnd) override {
        if (SDL_Window* w = Window(wnd)) SDL_RestoreWindow(w);
    }

    void Present(HWND wnd, const TBitmap& image, const TRect& caret) override {
        SDL_Window* window = Window(wnd);
        if (!window) return;
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (!surface) return;
        auto& bitmap = const_cast<TBitmap&>(image);
        int32_t w = std::min(surface->w, image.GetWidth()), h = std::min(surface->h, image.GetHeight());
        SDL_LockSurface(surface);
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t* src = bitmap.ScanLine(y);
            auto* dst = reinterpret_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
            bool caretRow = y >= caret.Top && y < caret.Bottom;
            for (int32_t x = 0; x < w; ++x) {
                uint32_t p = src[x] & 0xFFFFFF;
                if (caretRow && x >= caret.Left && x < caret.Right) p ^= 0xFFFFFF;
                Uint32 mapped = SDL_MapRGB(surface->format, (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
                std::memcpy(dst + static_cast<ptrdiff_t>(x) * surface->format->BytesPerPixel, &mapped,
                            surface->format->BytesPerPixel);
            }
        }
        SDL_UnlockSurface(surface);
        SDL_UpdateWindowSurface(window);
    }

    void PumpEvents(uint32_t timeoutMs) override {
        SDL_Event e;
        if (!FX11) {
            if (!SDL_WaitEventTimeout(&e, static_cast<int>(timeoutMs))) return;
            Handle(e);
            while (SDL_PollEvent(&e)) Handle(e);
            return;
        }
        // On X11 the wait is this backend's own, on the display's connection and the wake pipe: SDL2's wait would
        // have a wake-up from another thread sent as an event to a window it chose when the wait began, which the
        // main thread may have destroyed by the time the event goes out (an X error that ends the program).
        auto drain = [&] {
            bool handled = false;
            while (SDL_PollEvent(&e)) {
                Handle(e);
                handled = true;
            }
            return handled;
        };
        if (drain() || timeoutMs == 0) return;
        // What the handlers' requests brought into Xlib's queue (and the requests themselves, flushed) first: the
        // connection turns readable only for what is still to come.
        SDL_PumpEvents();
        if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
            drain();
            return;
        }
        // Before the first window there is no connection to wait on: the wait is kept short.
        FWake.Wait(FDisplayFd, FDisplayFd >= 0 ? timeoutMs : std::min<uint32_t>(timeoutMs, 10));
        drain();
    }

    void Wake() override {
        if (FX11) {
            FWake.Wake();
            return;
        }
        SDL_Event e{};
        e.type = FWakeEvent;
        SDL_PushEvent(&e);
    }

    TRect ScreenRect() override {
        SDL_Rect r;
        if (SDL_GetDisplayBounds(0, &r) != 0) return TRect{0, 0, 1024, 768};
        return Bounds(r.x, r.y, r.w, r.h);
    }
    TRect WorkArea() override {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(0, &r) != 0) return ScreenRect();
        return Bounds(r.x, r.y, r.w, r.h);
    }

    void SetCursorShape(int32_t cursor) override {
        SDL_SystemCursor id = SDL_SYSTEM_CURSOR_ARROW;
        switch (cursor) {
            case IDC_IBEAM: id = SDL_SYSTEM_CURSOR_IBEAM; break;
            case IDC_WAIT: id = SDL_SYSTEM_CURSOR_WAIT; break;
            case IDC_CROSS: id = SDL_SYSTEM_CURSOR_CROSSHAIR; break;
            case IDC_SIZENWSE: id = SDL_SYSTEM_CURSOR_SIZENWSE; break;
            case IDC_SIZENESW: id = SDL_SYSTEM_CURSOR_SIZENESW; break;
            case IDC_SIZEWE: id = SDL_SYSTEM_CURSOR_SIZEWE; break;
            case IDC_SIZENS: id = SDL_SYSTEM_CURSOR_SIZENS; break;
            case IDC_SIZEALL: id = SDL_SYSTEM_CURSOR_SIZEALL; break;
            case IDC_NO: id = SDL_SYSTEM_CURSOR_NO; break;
            case IDC_HAND: id = SDL_SYSTEM_CURSOR_HAND; break;
            case IDC_APPSTARTING: id = SDL_SYSTEM_CURSOR_WAITARROW; break;
            default: break;
        }
        SDL_Cursor*& c = FCursors[id];
        if (!c) c = SDL_CreateSystemCursor(id);
        if (c) SDL_SetCursor(c);
    }

    void WarpCursor(TPoint screen) override { SDL_WarpMouseGlobal(screen.X, screen.Y); }

    AnsiString GetClipboardText() override {
        char* text = SDL_GetClipboardText();
        if (!text) return AnsiString();
        AnsiString result = Utf8ToCp1252(text);
        SDL_free(text);
        return result;
    }
    void SetClipboardText(const AnsiString& text) override { SDL_SetClipboardText(Cp1252ToUtf8(text).c_str()); }

    bool PlayWave(const std::vector<uint8_t>& wav) override {
        if (wav.empty() || !OpenAudio()) return false;
        SDL_RWops* rw = SDL_RWFromConstMem(wav.data(), static_cast<int>(wav.size()));
        if (!rw) return false;
        SDL_AudioSpec spec;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) return false;
        SDL_AudioCVT cvt;
        int built =
            SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, FSpec.format, FSpec.channels, FSpec.freq);
        bool ok = built >= 0;
        if (ok) {
            std::vector<Uint8> data(static_cast<size_t>(length) * static_cast<size_t>(std::max(1, cvt.len_mult)));
            std::memcpy(data.data(), buffer, length);
            cvt.buf = data.data();
            cvt.len = static_cast<int>(length);
            if (built > 0) ok = SDL_ConvertAudio(&cvt) == 0;
            if (ok) {
                SDL_ClearQueuedAudio(FAudio);
                ok = SDL_QueueAudio(FAudio, data.data(), static_cast<Uint32>(built > 0 ? cvt.len_cvt : cvt.len)) == 0;
                SDL_PauseAudioDevice(FAudio, 0);
            }
        }
        SDL_FreeWAV(buffer);
        return ok;
    }
    void StopWave() override {
        if (FAudio) SDL_ClearQueuedAudio(FAudio);
    }
    uint32_t WaveDeviceCount() override {
        if (!AudioSubsystem()) return 0;
        int n = SDL_GetNumAudioDevices(0);
        return n > 0 ? static_cast<uint32_t>(n) : 0;
    }
    void Beep() override {
        if (!OpenAudio() || FSpec.format != AUDIO_S16SYS) return;
        // A short square wave.
        int samples = FSpec.freq / 10;
        std::vector<int16_t> tone(static_cast<size_t>(samples) * FSpec.channels);
        for (int i = 0; i < samples; ++i) {
            int16_t v = ((i * 800 * 2 / FSpec.freq) & 1) ? 4000 : -4000;
            for (int c = 0; c < FSpec.channels; ++c) tone[static_cast<size_t>(i) * FSpec.channels + c] = v;
        }
        SDL_QueueAudio(FAudio, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t)));
        SDL_PauseAudioDevice(FAudio, 0);
    }

private:
    SDL_Window* Window(HWND wnd) {
        auto it = FWindows.find(wnd);
        return it == FWindows.end() ? nullptr : it->second;
    }

    // Whether the window holds the display's keyboard focus without a window manager to move it on when the
    // window goes: the focus would stay on a window that is gone and the keys be lost.
    static bool KeepsKeyboard(SDL_Window* w) { return sdlx11::HasInputFocus(w) && !sdlx11::WindowManagerRunning(w); }

    void GiveKeyboard(HWND wnd) {
        if (SDL_Window* w = Window(wnd)) sdlx11::SetInputFocus(w);
    }

    HWND Handle(Uint32 windowId) {
        auto it = FHandles.find(windowId);
        return it == FHandles.end() ? 0 : it->second;
    }

    TPoint ScreenPoint(Uint32 windowId, int x, int y) {
        auto it = FHandles.find(windowId);
        if (it == FHandles.end()) return TPoint{x, y};
        TRect r;
        GetWindowRect(it->second, r);
        return TPoint{r.Left + x, r.Top + y};
    }

    bool AudioSubsystem() {
        if (!FAudioTried) {
            FAudioTried = true;
            FAudioReady = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        }
        return FAudioReady;
    }

    bool OpenAudio() {
        if (FAudio) return true;
        if (!AudioSubsystem() || SDL_GetNumAudioDevices(0) <= 0) return false;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        FAudio = SDL_OpenAudioDevice(nullptr, 0, &want, &FSpec, 0);
        return FAudio != 0;
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_MOUSEMOTION: InjectMouseMove(ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y)); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                TInputButton b = e.button.button == SDL_BUTTON_RIGHT    ? ibRight
                                 : e.button.button == SDL_BUTTON_MIDDLE ? ibMiddle
                                                                        : ibLeft;
                InjectMouseButton(ScreenPoint(e.button.windowID, e.button.x, e.button.y), b,
                                  e.type == SDL_MOUSEBUTTONDOWN);
                break;
            }
            case SDL_MOUSEWHEEL: {
                TPoint p;
                GetCursorPos(p);
                InjectMouseWheel(p, e.wheel.y * WHEEL_DELTA);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                uint16_t vk = VirtualKey(e.key.keysym.sym);
                if (vk) InjectKey(vk, e.type == SDL_KEYDOWN);
                // Keys that make control characters have no text input event.
                if (e.type == SDL_KEYDOWN) {
                    if (vk == VK_RETURN)
                        InjectChar('\r');
                    else if (vk == VK_BACK)
                        InjectChar('\b');
                    else if (vk == VK_ESCAPE)
                        InjectChar(0x1B);
                    else if (vk == VK_TAB)
                        InjectChar('\t');
                    else if ((e.key.keysym.mod & KMOD_CTRL) && vk >= 'A' && vk <= 'Z')
                        InjectChar(static_cast<uint8_t>(vk - 'A' + 1));
                    else if ((e.key.keysym.mod & KMOD_ALT) && ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')))
                        InjectChar(static_cast<uint8_t>(std::tolower(vk)));
                }
                break;
            }
            case SDL_TEXTINPUT: {
                for (char c : Utf8ToCp1252(e.text.text)) InjectChar(static_cast<uint8_t>(c));
                break;
            }
            case SDL_WINDOWEVENT: {
                HWND wnd = Handle(e.window.windowID);
                if (!wnd) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: NativeCloseRequest(wnd); break;
                    case SDL_WINDOWEVENT_MOVED: NativeMoved(wnd, TPoint{e.window.data1, e.window.data2}); break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED: NativeResized(wnd, e.window.data1, e.window.data2); break;
                    case SDL_WINDOWEVENT_EXPOSED: NativeExposed(wnd); break;
                    case SDL_WINDOWEVENT_MINIMIZED: NativeMinimized(wnd, true); break;
                    case SDL_WINDOWEVENT_RESTORED: NativeMinimized(wnd, false); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: NativeActivated(wnd, true); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: NativeActivated(wnd, false); break;
                    case SDL_WINDOWEVENT_LEAVE: InjectMouseMove(TPoint{-32000, -32000}); break;
                    default: break;
                }
                break;
            }
            default: break;
        }
    }

    // Whether SDL2 shows the windows on X11: then PumpEvents waits on FDisplayFd and FWake.
    const bool FX11;
    int FDisplayFd = -1;
    TWakePipe FWake;
    Uint32 FWakeEvent = 0;
    std::map<HWND, SDL_Window*> FWindows;
    std::map<Uint32, HWND> FHandles;
    std::map<int, SDL_Cursor*> FCursors;
    bool FAudioTried = false;
    bool FAudioReady = false;
    SDL_AudioDeviceID FAudio = 0;
    SDL_AudioSpec FSpec{};
};

}  // namespace

std::unique_ptr<TGuiBackend> CreateSdlBackend(AnsiString* failure) {
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    if ((!x || !*x) && (!wl || !*wl)) {
        if (failure) *failure = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return nullptr;
    }
    // Windows show their images through the plain X11 framebuffer. An accelerated one would recreate each window
    // on its first image at the place it was created, while SDL and the window tree keep the place it was moved to
    // since: the main window would sit in the corner and every pop-up be placed from where it was asked to be.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A click that makes a window the focused one acts on it too: SDL2 would drop a click coming within moments of
    // the focus, which is the very click a window manager focuses the window with, and the button would do nothing.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (failure) *failure = AnsiString("the display could not be opened: ") + SDL_GetError();
        return nullptr;
    }
    SDL_StartTextInput();
    sdlx11::InstallErrorHandler();
    return std::make_unique<TSdlBackend>();
}
