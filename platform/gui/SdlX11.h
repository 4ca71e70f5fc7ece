// What the SDL2 backend needs of an X11 display beyond what SDL2 offers: telling the window manager that a
// window is another's modal dialog, asking it to activate a window, and moving the keyboard focus where no window
// manager does. Every call does
// nothing for a window that is not on X11.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Window;

namespace sdlx11 {

// The file descriptor of the connection to the display `window` is on (-1 when not X11): it turns readable when
// the display sends anything.
int ConnectionOf(SDL_Window* window);

// Makes every X error of the process recorded instead of ending it, as Xlib's own handler (and SDL2's, which
// passes on to it) would: a request about a window already gone, above all, is no reason to end the program.
// Call it after SDL2 has opened the display (SDL2 sets a handler of its own then).
void InstallErrorHandler();

// The X errors recorded so far, and the words of the last.
struct TErrors {
    uint64_t Count = 0;
    std::string Last;
};
TErrors RecordedErrors();

// Records one X error, as the handler does with each: counted, kept as the last, and told on standard error (the
// first few of a run; then only counted).
void RecordError(int errorCode, int requestCode, unsigned long resource);

// Marks `window` as the modal dialog of `owner` (WM_TRANSIENT_FOR, _NET_WM_WINDOW_TYPE_DIALOG,
// _NET_WM_STATE_MODAL), or, with no owner, as an ordinary window again. Window managers read these when the
// window is mapped: call it while the window is hidden.
void SetModalFor(SDL_Window* window, SDL_Window* owner);

// Whether a window manager runs on the window's display (it names itself on the root window).
bool WindowManagerRunning(SDL_Window* window);

// Whether the keyboard focus of the window's display is on `window`.
bool HasInputFocus(SDL_Window* window);

// Gives `window` the keyboard focus of its display; it goes back to the root window should `window` go.
void SetInputFocus(SDL_Window* window);

// Asks the window manager to make `window` the active one (_NET_ACTIVE_WINDOW): restored when minimised, raised and
// given the keyboard. The request says it comes on the user's behalf, which window managers that keep programs from
// taking the focus by themselves still follow.
void RequestActivation(SDL_Window* window);

}  // namespace sdlx11
