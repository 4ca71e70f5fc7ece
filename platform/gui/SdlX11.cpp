// Xlib's macros (None, Bool, Status ...) clash with the window system's names: this file includes nothing of it.
#include "platform/gui/SdlX11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdio>
#include <mutex>
#include <vector>

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

namespace sdlx11 {

namespace {

// A window's X11 connection and id. It tests false when either is missing, and that is how the
// functions below skip a null window or one that SDL shows through another system.
struct TX11Window {
    Display* Dpy = nullptr;
    Window Id = 0;
    explicit operator bool() const { return Dpy && Id; }
};

TX11Window X11Of(SDL_Window* window) {
    if (!window) return {};
    SDL_SysWMinfo info;
    // SDL reads the version the caller fills in here before it writes the structure, so this must
    // come before the query.
    SDL_VERSION(&info.version);
    // The subsystem is checked first because info.info is a union: its x11 member means something
    // only for an X11 window.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

// The atoms of a window's 32-bit atom-list property.
std::vector<Atom> AtomList(Display* d, Window w, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    // Asks for at most 64 atoms. Xlib hands 32-bit items over as an array of longs, the size of
    // Atom, so the cast also holds where a long has 64 bits. An absent property comes back with
    // format 0 and gives an empty list.
    if (XGetWindowProperty(d, w, property, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data && format == 32)
        atoms.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    if (data) XFree(data);
    return atoms;
}

// Replaces the whole property, so a caller that wants to keep entries must read them first, as
// SetModalFor does.
void SetAtomList(Display* d, Window w, Atom property, const std::vector<Atom>& atoms) {
    XChangeProperty(d, w, property, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
}

std::mutex& ErrorsLock() {
    static std::mutex lock;
    return lock;
}

// The reference is to shared state: hold ErrorsLock for as long as it is used.
TErrors& Errors() {
    static TErrors errors;
    return errors;
}

// The core protocol's names of its error codes, by code.
const char* ErrorName(int code) {
    static const char* const names[] = {"Success",   "BadRequest", "BadValue",         "BadWindow", "BadPixmap",
                                        "BadAtom",   "BadCursor",  "BadFont",          "BadMatch",  "BadDrawable",
                                        "BadAccess", "BadAlloc",   "BadColor",         "BadGC",     "BadIDChoice",
                                        "BadName",   "BadLength",  "BadImplementation"};
    // The table covers codes 0 to 17: 3 gives "BadWindow", while 128 lies past the end and gets
    // the general text.
    return code >= 0 && code < int(sizeof names / sizeof names[0]) ? names[code] : "an extension's error";
}

// The names of the requests this program and SDL2 make about windows; others go by number.
const char* RequestName(int code) {
    switch (code) {
        case 2: return "X_ChangeWindowAttributes";
        case 3: return "X_GetWindowAttributes";
        case 4: return "X_DestroyWindow";
        case 8: return "X_MapWindow";
        case 10: return "X_UnmapWindow";
        case 12: return "X_ConfigureWindow";
        case 15: return "X_QueryTree";
        case 18: return "X_ChangeProperty";
        case 19: return "X_DeleteProperty";
        case 20: return "X_GetProperty";
        case 25: return "X_SendEvent";
        case 42: return "X_SetInputFocus";
        case 72: return "X_PutImage";
        default: return "";
    }
}

// Xlib calls it on the thread whose request failed; it must make no request itself.
int OnError(Display*, XErrorEvent* error) {
    RecordError(error->error_code, error->request_code, error->resourceid);
    // Returning lets the program go on, where Xlib's default handler would end it. Xlib ignores
    // the value.
    return 0;
}

}  // namespace

int ConnectionOf(SDL_Window* window) {
    const TX11Window x = X11Of(window);
    // The backend takes a negative result as having no connection to wait on yet.
    return x ? ConnectionNumber(x.Dpy) : -1;
}

void InstallErrorHandler() { XSetErrorHandler(OnError); }

// Returns a copy made under the lock, so the caller can read it while further errors are recorded.
TErrors RecordedErrors() {
    std::lock_guard<std::mutex> hold(ErrorsLock());
    return Errors();
}

void RecordError(int errorCode, int requestCode, unsigned long resource) {
    char text[200];
    const char* request = RequestName(requestCode);
    // Error 3 of request 42 reads "X error BadWindow (3) of request X_SetInputFocus (42) about
    // resource ...". A request without a name, such as 130, shows as the bare number.
    std::snprintf(text, sizeof text, "X error %s (%d) of request %s%s%d%s about resource 0x%lx", ErrorName(errorCode),
                  errorCode, request, *request ? " (" : "", requestCode, *request ? ")" : "", resource);
    std::lock_guard<std::mutex> hold(ErrorsLock());
    TErrors& errors = Errors();
    ++errors.Count;
    errors.Last = text;
    // Errors after the twentieth are still counted and kept as the last one, but no longer
    // printed, so a repeating error cannot flood stderr.
    if (errors.Count <= 20) std::fprintf(stderr, "%s: ignored, the program goes on\n", text);
}

// A null owner undoes the modal state: the else branch removes the owner hint and makes the window
// a normal one again.
void SetModalFor(SDL_Window* window, SDL_Window* owner) {
    const TX11Window x = X11Of(window);
    if (!x) return;
    const TX11Window o = X11Of(owner);
    Display* d = x.Dpy;
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom modal = XInternAtom(d, "_NET_WM_STATE_MODAL", False);
    std::vector<Atom> states = AtomList(d, x.Id, state);
    // The other states are kept. Taking the modal atom out first means a second call with an owner
    // does not list it twice.
    std::erase(states, modal);
    if (o) {
        XSetTransientForHint(d, x.Id, o.Id);
        SetAtomList(d, x.Id, type, {XInternAtom(d, "_NET_WM_WINDOW_TYPE_DIALOG", False)});
        states.push_back(modal);
    } else {
        XDeleteProperty(d, x.Id, XA_WM_TRANSIENT_FOR);
        SetAtomList(d, x.Id, type, {XInternAtom(d, "_NET_WM_WINDOW_TYPE_NORMAL", False)});
    }
    SetAtomList(d, x.Id, state, states);
    // Xlib buffers requests; the flush sends them now instead of at some later call.
    XFlush(d);
}

// Also false for a window that is not on X11. Callers then reach SetInputFocus, which does nothing
// for such a window.
bool WindowManagerRunning(SDL_Window* window) {
    const TX11Window x = X11Of(window);
    if (!x) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool named =
        XGetWindowProperty(x.Dpy, DefaultRootWindow(x.Dpy), XInternAtom(x.Dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        data && format == 32 && count == 1;
    if (data) XFree(data);
    return named;
}

bool HasInputFocus(SDL_Window* window) {
    const TX11Window x = X11Of(window);
    if (!x) return false;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x.Dpy, &focus, &revert);
    // When no window has the focus, the server reports a special value that matches no window's
    // id.
    return focus == x.Id;
}

void SetInputFocus(SDL_Window* window) {
    const TX11Window x = X11Of(window);
    if (!x) return;
    // Focusing a window that is not viewable is an X protocol error.
    XWindowAttributes attributes;
    // A window that was just shown may not be viewable yet; the call then leaves the focus where
    // it is.
    if (!XGetWindowAttributes(x.Dpy, x.Id, &attributes) || attributes.map_state != IsViewable) return;
    XSetInputFocus(x.Dpy, x.Id, RevertToParent, CurrentTime);
    XFlush(x.Dpy);
}

void RequestActivation(SDL_Window* window) {
    const TX11Window x = X11Of(window);
    if (!x) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = x.Id;
    e.xclient.message_type = XInternAtom(x.Dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // source indication: on the user's behalf
    e.xclient.data.l[1] = CurrentTime;
    // The message goes to the root window with the masks a window manager listens on there; the
    // manager decides whether to activate the window.
    XSendEvent(x.Dpy, DefaultRootWindow(x.Dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(x.Dpy);
}

}  // namespace sdlx11
