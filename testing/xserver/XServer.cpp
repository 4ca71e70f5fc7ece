// Xlib's macros (None, Bool, Status ...) clash with the window system's names: this file includes
// nothing of the forms, and the X headers come last.
#include "testing/xserver/XServer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/os/CodePage.h"

// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// clang-format on

namespace {

// Windows of other clients may go while the tree is walked: their errors are ignored instead of ending
// the process, as Xlib's own handler would.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// Ignores X errors for the length of a scope. Xlib sends requests without waiting, so an error may
// arrive long after the call that caused it; the syncs at both ends tie errors to the right
// handler. The handler belongs to the whole process, not to one display.
class TErrorTrap {
public:
    explicit TErrorTrap(Display* d) : FDisplay(d) {
        // Errors of requests made earlier are delivered now, to the handler that was in force for
        // them.
        XSync(d, False);
        FOld = XSetErrorHandler(IgnoreError);
    }
    ~TErrorTrap() {
        // Waits for the errors of the guarded requests before the old handler returns; without it
        // a late one would reach that handler.
        XSync(FDisplay, False);
        XSetErrorHandler(FOld);
    }

private:
    Display* FDisplay;
    int (*FOld)(Display*, XErrorEvent*) = nullptr;
};

// The window's 32-bit cardinal property, or -1.
long CardinalProperty(Display* d, Window w, Atom property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    // The length is counted in 32-bit units, so 1 asks for a single value. Xlib hands over format
    // 32 items as unsigned long, eight bytes each on 64-bit Linux, hence the cast below.
    if (XGetWindowProperty(d, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        value = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return value;
}

// The window's title in UTF-8: the extended name when set, else the classic one.
std::string Title(Display* d, Window w, Atom netName, Atom utf8) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    // 1024 counts four-byte units, so up to 4096 bytes of the title are read. A property of
    // another type yields no bytes and leads to the classic name below.
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) title = name;
        if (name) XFree(name);
    }
    return title;
}

// Searches depth first for a viewable window with both the process id and the title, and answers 0
// when there is none. The descent is needed because window managers commonly put a client's window
// inside a frame of their own, so it is often no direct child of the root.
Window FindWindow(Display* d, Window parent, const std::string& title, long pid, Atom pidAtom, Atom netName,
                  Atom utf8) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    // Top of the stacking order first.
    for (unsigned int i = count; i-- > 0 && !found;) {
        XWindowAttributes a;
        // A window that is not viewable has no viewable descendants, so its whole subtree can be
        // skipped. The same test passes over windows that vanished since the tree was read.
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        if (CardinalProperty(d, children[i], pidAtom) == pid && Title(d, children[i], netName, utf8) == title)
            found = children[i];
        else
            found = FindWindow(d, children[i], title, pid, pidAtom, netName, utf8);
    }
    if (children) XFree(children);
    return found;
}

KeySym KeySymOf(uint16_t vk) {
    // Letters map to the lower-case symbols, which name the key itself without Shift: 'C' gives
    // XK_c.
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    // Covers F1 to F12; VK_F1 + 3 gives XK_F4.
    if (vk >= VK_F1 && vk <= VK_F1 + 11) return XK_F1 + (vk - VK_F1);
    switch (vk) {
        case VK_SPACE: return XK_space;
        case VK_LEFT: return XK_Left;
        case VK_RIGHT: return XK_Right;
        case VK_UP: return XK_Up;
        case VK_DOWN: return XK_Down;
        case VK_HOME: return XK_Home;
        case VK_END: return XK_End;
        case VK_PRIOR: return XK_Page_Up;
        case VK_NEXT: return XK_Page_Down;
        case VK_RETURN: return XK_Return;
        case VK_ESCAPE: return XK_Escape;
        case VK_TAB: return XK_Tab;
        case VK_BACK: return XK_BackSpace;
        case VK_DELETE: return XK_Delete;
        default: return NoSymbol;
    }
}

// The position of a set bit mask's lowest bit and its width, to take one channel out of a pixel.
void MaskShape(unsigned long mask, int& shift, int& bits) {
    shift = 0;
    bits = 0;
    // Without this check the first loop would never end on an empty mask. For 0x07E0 the loops
    // give shift 5 and 6 bits.
    if (!mask) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

uint32_t Channel8(unsigned long pixel, unsigned long mask) {
    int shift = 0, bits = 0;
    MaskShape(mask, shift, bits);
    if (bits == 0) return 0;
    const unsigned long v = (pixel & mask) >> shift;
    const unsigned long max = (1ul << bits) - 1;
    // Scales the channel to 0..255, with max / 2 added to round to nearest. A five-bit 16 gives
    // (16 * 255 + 15) / 31 = 132, while an eight-bit channel comes out unchanged.
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
}

}  // namespace

// FDisplay is set only after every check has passed; on failure it stays null, FWhy holds the
// reason, and the lookups below answer 0 or false.
TXServer::TXServer() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        FWhy = "no X server: DISPLAY is not set";
        return;
    }
    Display* d = XOpenDisplay(name);
    if (!d) {
        FWhy = std::string("no X server: DISPLAY=") + name + " cannot be opened";
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &error, &major, &minor)) {
        // The destructor closes only FDisplay, which is not set yet, so the connection must be
        // closed here.
        XCloseDisplay(d);
        FWhy = std::string("the X server at DISPLAY=") + name + " has no XTEST extension to send input through";
        return;
    }
    FDisplay = d;
}

TXServer::~TXServer() {
    if (FDisplay) XCloseDisplay(FDisplay);
}

unsigned long TXServer::NativeWindow(HWND wnd) {
    // The window is found by this process's id and its title, so two visible windows with the same
    // title cannot be told apart: the topmost match wins. The title is converted because the
    // search compares UTF-8. A result other than 0 also proves that the display is open, which the
    // callers rely on.
    return wnd ? WindowOf(static_cast<long>(getpid()), Cp1252ToUtf8(GetWindowText(wnd))) : 0;
}

bool TXServer::Origin(HWND wnd, unsigned long& window, TPoint& origin) {
    window = NativeWindow(wnd);
    if (!window) return false;
    TErrorTrap trap(FDisplay);
    int x = 0, y = 0;
    Window child = 0;
    // The window's own position may be relative to a frame, so its corner is translated to root
    // coordinates by the server.
    if (!XTranslateCoordinates(FDisplay, window, DefaultRootWindow(FDisplay), 0, 0, &x, &y, &child)) return false;
    origin = TPoint{x, y};
    return true;
}

bool TXServer::WaitShown(HWND wnd, uint32_t timeoutMs) {
    if (!FDisplay) return false;
    // Each probe walks the server's window tree again, since the window counts as shown only once
    // the server reports it viewable.
    if (!PumpUntil([&] { return NativeWindow(wnd) != 0; }, timeoutMs)) return false;
    // What was shown before the window was mapped is gone: show the whole image again.
    NativeExposed(wnd);
    UpdateAllWindows();
    return true;
}

bool TXServer::ReadBack(HWND wnd, TBitmap& image) {
    unsigned long window = 0;
    TPoint at;
    if (!Origin(wnd, window, at)) return false;
    TErrorTrap trap(FDisplay);
    XWindowAttributes a;
    if (!XGetWindowAttributes(FDisplay, window, &a)) return false;
    // The pixels are taken from the screen at the window's place, so whatever covers the window is
    // in the image too. A window reaching past the screen edge makes this fail.
    return ReadScreen(Bounds(at.X, at.Y, a.width, a.height), image);
}

bool TXServer::ServerOrigin(HWND wnd, TPoint& origin) {
    unsigned long window = 0;
    return Origin(wnd, window, origin);
}

bool TXServer::ReadScreen(TBitmap& image) {
    if (!FDisplay) return false;
    Display* d = FDisplay;
    return ReadScreen(Bounds(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))), image);
}

bool TXServer::WindowManagerRunning() {
    if (!FDisplay) return false;
    TErrorTrap trap(FDisplay);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A window manager that follows the EWMH convention puts this property, holding one window id,
    // on the root window.
    const bool named = XGetWindowProperty(FDisplay, DefaultRootWindow(FDisplay),
                                          XInternAtom(FDisplay, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                          XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                       data && count == 1;
    if (data) XFree(data);
    return named;
}

bool TXServer::ReadScreen(const TRect& area, TBitmap& image) {
    if (!FDisplay) return false;
    Display* d = FDisplay;
    const int screenW = DisplayWidth(d, DefaultScreen(d)), screenH = DisplayHeight(d, DefaultScreen(d));
    // The server answers a request for pixels outside the root window with an error instead of a
    // clipped image, so such areas are refused up front.
    if (area.Left < 0 || area.Top < 0 || area.Right > screenW || area.Bottom > screenH || IsRectEmpty(area))
        return false;
    XSync(d, False);
    XImage* shot = XGetImage(d, DefaultRootWindow(d), area.Left, area.Top, static_cast<unsigned>(area.Width()),
                             static_cast<unsigned>(area.Height()), AllPlanes, ZPixmap);
    if (!shot) return false;
    image.SetSize(area.Width(), area.Height());
    for (int y = 0; y < area.Height(); ++y) {
        uint32_t* row = image.ScanLine(y);
        for (int x = 0; x < area.Width(); ++x) {
            const unsigned long p = XGetPixel(shot, x, y);
            // Packs the channels as 0x00RRGGBB whatever the server's pixel layout: with 5-6-5
            // masks the pixel 0xF800 becomes 0xFF0000.
            row[x] =
                Channel8(p, shot->red_mask) << 16 | Channel8(p, shot->green_mask) << 8 | Channel8(p, shot->blue_mask);
        }
    }
    image.Modified();
    XDestroyImage(shot);
    return true;
}

bool TXServer::Click(HWND wnd, TPoint screen, TInputButton button) {
    unsigned long window = 0;
    TPoint at;
    TRect r;
    if (!Origin(wnd, window, at) || !GetWindowRect(wnd, r)) return false;
    // X numbers the buttons 1 left, 2 middle, 3 right.
    const unsigned int number = button == ibRight ? 3 : button == ibMiddle ? 2 : 1;
    // The point is in the application's screen coordinates, which may differ from the server's, so
    // only its offset within the window is used. With the window at x = 100 for the application
    // and 140 on the server, 110 becomes 150. Screen -1 means the one the pointer is on.
    XTestFakeMotionEvent(FDisplay, -1, at.X + screen.X - r.Left, at.Y + screen.Y - r.Top, CurrentTime);
    XTestFakeButtonEvent(FDisplay, number, True, CurrentTime);
    XTestFakeButtonEvent(FDisplay, number, False, CurrentTime);
    // After this the server has handled the input, but the application must still process its
    // messages before the click has an effect.
    XSync(FDisplay, False);
    return true;
}

unsigned long TXServer::WindowOf(long pid, const std::string& title) {
    if (!FDisplay) return 0;
    Display* d = FDisplay;
    TErrorTrap trap(d);
    return FindWindow(d, DefaultRootWindow(d), title, pid, XInternAtom(d, "_NET_WM_PID", False),
                      XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False));
}

bool TXServer::PressKey(HWND wnd, uint16_t vk) { return PressKeyIn(NativeWindow(wnd), vk); }

bool TXServer::PressKeyIn(unsigned long window, uint16_t vk) {
    const KeySym sym = KeySymOf(vk);
    if (!window || sym == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(FDisplay, sym);
    if (!code) return false;
    // Simulated keys go to the window with the focus, so it is set directly first, without asking
    // a window manager. The window must be viewable, because the server refuses the focus to
    // others with an error and no trap is set here.
    XSetInputFocus(FDisplay, window, RevertToParent, CurrentTime);
    XTestFakeKeyEvent(FDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(FDisplay, code, False, CurrentTime);
    XSync(FDisplay, False);
    return true;
}

bool TXServer::TypeKey(uint16_t vk, bool alt) {
    // The key goes to whichever window has the focus; unlike PressKeyIn, nothing is done to move
    // it.
    const KeySym sym = KeySymOf(vk);
    if (!FDisplay || sym == NoSymbol) return false;
    const KeyCode code = XKeysymToKeycode(FDisplay, sym);
    const KeyCode altCode = alt ? XKeysymToKeycode(FDisplay, XK_Alt_L) : 0;
    // Both key codes are settled before anything is sent, so a missing one cannot leave Alt held
    // down.
    if (!code || (alt && !altCode)) return false;
    if (alt) XTestFakeKeyEvent(FDisplay, altCode, True, CurrentTime);
    XTestFakeKeyEvent(FDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(FDisplay, code, False, CurrentTime);
    // Alt is released last, so that it is down for both the press and the release of the key.
    if (alt) XTestFakeKeyEvent(FDisplay, altCode, False, CurrentTime);
    XSync(FDisplay, False);
    return true;
}

bool TXServer::HasKeyboard(HWND wnd) {
    const unsigned long window = NativeWindow(wnd);
    // Only the focus on exactly this window counts, not on one of its children or on a frame
    // around it.
    return window && Look().Focus == window;
}

bool TXServer::Minimize(HWND wnd) {
    const unsigned long window = NativeWindow(wnd);
    // Xlib passes this on as a request to the window manager, so true means that it was sent, not
    // that the window is already minimized.
    if (!window || !XIconifyWindow(FDisplay, window, DefaultScreen(FDisplay))) return false;
    XSync(FDisplay, False);
    return true;
}

void TXServer::SendClientMessage(unsigned long window) {
    // The event starts out zeroed and its data is left so: the message is of the WM_PROTOCOLS type
    // but names no protocol.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(FDisplay, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(FDisplay, window, False, NoEventMask, &e);
    XSync(FDisplay, False);
}

TXServer::TLook TXServer::Look() {
    TLook look;
    if (!FDisplay) return look;
    TErrorTrap trap(FDisplay);
    Window root = 0, up = 0, *children = nullptr;
    unsigned int count = 0;
    // The server lists the root's children from bottom to top, so the last entry of Stacking is
    // the topmost window. Under a window manager that adds frames these are the frames, not the
    // windows inside. If the query fails, both lists stay empty.
    if (XQueryTree(FDisplay, DefaultRootWindow(FDisplay), &root, &up, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(FDisplay, children[i], &a) && a.map_state == IsViewable) {
                // Stacking and Places are filled in step, so the same index names the same window.
                look.Stacking.push_back(children[i]);
                look.Places.push_back(Bounds(a.x, a.y, a.width, a.height));
            }
        }
    }
    if (children) XFree(children);
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(FDisplay, &focus, &revert);
    // This need not be a window of the stacking list: the focus can lie deeper in the tree, and X
    // also has special values for no window and for the one under the pointer.
    look.Focus = focus;
    return look;
}

::testing::AssertionResult TXServer::ModalDialogOf(HWND wnd, HWND owner) {
    const unsigned long window = NativeWindow(wnd), ownerWindow = NativeWindow(owner);
    if (!window || !ownerWindow) return ::testing::AssertionFailure() << "the windows are not on the server";
    TErrorTrap trap(FDisplay);
    Window transient = 0;
    // Without the hint, transient stays 0 and cannot equal the owner, which was checked above.
    XGetTransientForHint(FDisplay, window, &transient);
    // Reads up to 64 atoms of a property on the dialog's window; a property that is absent gives
    // an empty list, so the checks below simply find nothing.
    auto atoms = [&](const char* property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> list;
        if (XGetWindowProperty(FDisplay, window, XInternAtom(FDisplay, property, False), 0, 64, False, XA_ATOM, &type,
                               &format, &count, &after, &data) == Success &&
            data && format == 32)
            list.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        if (data) XFree(data);
        return list;
    };
    auto has = [&](const std::vector<Atom>& list, const char* name) {
        const Atom atom = XInternAtom(FDisplay, name, False);
        return std::find(list.begin(), list.end(), atom) != list.end();
    };
    const bool dialog = has(atoms("_NET_WM_WINDOW_TYPE"), "_NET_WM_WINDOW_TYPE_DIALOG");
    const bool modal = has(atoms("_NET_WM_STATE"), "_NET_WM_STATE_MODAL");
    // All three signs are required together; otherwise the failure text reports each of them, so a
    // test shows which one is missing.
    if (transient == ownerWindow && dialog && modal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "transient for " << transient << " (the owner is " << ownerWindow
                                         << "), dialog type " << dialog << ", modal state " << modal;
}
