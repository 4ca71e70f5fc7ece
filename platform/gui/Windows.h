// The window manager: a tree of windows with the original platform's calls over it.
//
// Top-level windows (no parent) are backed by a native window of the backend (an SDL window, or
// nothing in the headless backend) and own an image the size of the window into which they and
// all their descendants paint (double buffering: the backend only ever shows finished images).
// Child windows live only in our tree: bounds relative to the parent's client area, z-order
// (children[0] is the top), visibility, enabling, client and non-client areas, and an invalid
// region that the paint phase turns into WM_NCPAINT, WM_ERASEBKGND and WM_PAINT. The device
// context of WM_ERASEBKGND, WM_PAINT and WM_NCPAINT arrives in WParam as an HDC (a TCanvas) with
// its origin at the window's client (or, for WM_NCPAINT, window) corner, clipped to what of the
// window can be seen: children and overlapping siblings above are left out.
//
// Messages: SendMessage calls the window procedure at once; PostMessage queues (any thread).
// Input from the backend or from tests (the Inject* calls) becomes queued mouse and key
// messages addressed when injected: to the capture window, else to the window under the point
// (after WM_NCHITTEST), keys to the focus window. Mouse messages to a disabled window, or a
// window inside a disabled top-level, are dropped: that is how a modal window shuts out the
// ones behind it. Timers and the caret blink run on the replaceable clock (platform/rtl Clock).
//
// Everything here belongs to the main thread except PostMessage and WakeMessageLoop.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gui/Messages.h"
#include "platform/os/SysTypes.h"

using HDC = TCanvas*;

// WM_WINDOWPOSCHANGED (LParam points at it) and SetWindowPos.
struct TWindowPos {
    HWND hwnd = 0;
    HWND hwndInsertAfter = 0;
    int32_t x = 0, y = 0, cx = 0, cy = 0;
    uint32_t flags = 0;
};

using TWndProc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// The parent of a message-only window (timers, utility windows): never shown, never painted.
constexpr HWND HWND_MESSAGE = 0xFFFFFFFD;

struct TWindowCreate {
    HWND Parent = 0;          // 0 for a top-level window, HWND_MESSAGE for a message-only one
    HWND Owner = 0;           // a top-level window's owner (stays above it)
    uint32_t Style = 0;       // WS_*
    uint32_t ExStyle = 0;     // WS_EX_*
    uint32_t ClassStyle = 0;  // CS_*
    AnsiString ClassName;
    AnsiString Text;
    TRect Bounds;   // parent client coordinates; screen coordinates for a top-level
    TWndProc Proc;  // DefWindowProc when empty
};

// Creation sends WM_NCCREATE, WM_NCCALCSIZE and WM_CREATE; a WM_CREATE answer of -1 destroys the
// window again and CreateWindowEx answers 0.
HWND CreateWindowEx(const TWindowCreate& params);
// Destroys the window and its descendants (WM_DESTROY parent first, then WM_NCDESTROY).
bool DestroyWindow(HWND wnd);
bool IsWindow(HWND wnd);

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Queues a message (from any thread); false for a window that does not exist. HWND 0 posts a
// thread message that only the application's hook sees.
bool PostMessage(HWND wnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Sends to every child (recursively, parents first).
void BroadcastToChildren(HWND wnd, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
// Answers the first queued message within the filters (0, 0 = all messages; wnd 0 = all
// windows), removing it with PM_REMOVE. Used to purge pending mouse messages.
bool PeekMessage(TMsg& msg, HWND wnd, UINT filterMin, UINT filterMax, uint32_t remove);
void PostQuitMessage(int exitCode);

// The window procedure; replacing it answers the old one.
TWndProc GetWindowProc(HWND wnd);
TWndProc SetWindowProc(HWND wnd, TWndProc proc);
// Calls a saved procedure (DefWindowProc when it is empty).
LRESULT CallWindowProc(const TWndProc& proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
int32_t GetWindowLong(HWND wnd, int index);
int32_t SetWindowLong(HWND wnd, int index, int32_t value);
AnsiString GetClassName(HWND wnd);
AnsiString GetWindowText(HWND wnd);
bool SetWindowText(HWND wnd, const AnsiString& text);

// Tree and geometry.
HWND GetParent(HWND wnd);
HWND SetParent(HWND wnd, HWND newParent);
HWND GetWindowOwner(HWND wnd);
HWND GetTopLevel(HWND wnd);
HWND GetDesktopWindow();
std::vector<HWND> GetChildren(HWND wnd);  // top of the z-order first
std::vector<HWND> GetTopLevelWindows();   // top of the z-order first
bool GetWindowRect(HWND wnd, TRect& r);   // screen coordinates
bool GetClientRect(HWND wnd, TRect& r);   // (0, 0, client width, client height)
bool ClientToScreen(HWND wnd, TPoint& p);
bool ScreenToClient(HWND wnd, TPoint& p);
void MapWindowPoints(HWND from, HWND to, TPoint* points, int count);
bool MoveWindow(HWND wnd, int32_t x, int32_t y, int32_t w, int32_t h, bool repaint = true);
bool SetWindowPos(HWND wnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags);
// The smallest size of the top-level window `wnd` (0: no limit): no resize, the program's or the user's through the
// native system, makes it smaller, and a window smaller now grows to it.
void SetWindowMinSize(HWND wnd, int32_t width, int32_t height);
bool BringWindowToTop(HWND wnd);
bool ShowWindow(HWND wnd, int cmd);
bool IsWindowVisible(HWND wnd);  // visible itself and every ancestor
bool IsWindowEnabled(HWND wnd);
bool EnableWindow(HWND wnd, bool enable);
bool IsIconic(HWND wnd);
bool IsChild(HWND parent, HWND wnd);
// The deepest visible window under a screen point (disabled ones included).
HWND WindowFromPoint(TPoint screen);
HWND ChildWindowFromPoint(HWND parent, TPoint client);

// Painting.
bool InvalidateRect(HWND wnd, const TRect* r, bool erase);
bool ValidateRect(HWND wnd, const TRect* r);
bool UpdateWindow(HWND wnd);
bool RedrawWindow(HWND wnd, const TRect* r, uint32_t flags);
bool GetUpdateRect(HWND wnd, TRect& r);
// Paints every window with an invalid region and presents the changed images.
void UpdateAllWindows();
// A canvas on the window's client area (GetWindowDC: the whole window) for drawing outside the
// paint phase; give it back with ReleaseDC.
HDC GetDC(HWND wnd);
HDC GetWindowDC(HWND wnd);
int ReleaseDC(HWND wnd, HDC dc);
// The image a top-level window paints into (nullptr for others); CaptureWindowImage copies the
// window's area of it, with the caret when it shows.
const TBitmap* GetWindowImage(HWND topLevel);
bool CaptureWindowImage(HWND wnd, TBitmap& image);

// Focus, activation, capture.
HWND GetFocus();
HWND SetFocus(HWND wnd);
HWND GetActiveWindow();
HWND SetActiveWindow(HWND wnd);
bool SetForegroundWindow(HWND wnd);
HWND GetForegroundWindow();
bool GetApplicationActive();
HWND GetCapture();
HWND SetCapture(HWND wnd);
bool ReleaseCapture();

// Timers: WM_TIMER (WParam = id) once per elapse on the clock.
uintptr_t SetTimer(HWND wnd, uintptr_t id, uint32_t elapse);
bool KillTimer(HWND wnd, uintptr_t id);

// The caret (one for the program): an inverted rectangle of the given size (a bitmap caret: the
// bitmap's size) shown over the window's image, never painted into it. It blinks with the blink
// time while shown.
bool CreateCaret(HWND wnd, const TBitmap* bitmap, int32_t width, int32_t height);
bool DestroyCaret();
bool ShowCaret(HWND wnd);
bool HideCaret(HWND wnd);
bool SetCaretPos(int32_t x, int32_t y);
bool GetCaretPos(TPoint& p);
uint32_t GetCaretBlinkTime();
bool SetCaretBlinkTime(uint32_t ms);

// Mouse and keyboard state.
bool GetCursorPos(TPoint& p);
bool SetCursorPos(int32_t x, int32_t y);
int16_t GetKeyState(int vk);  // high bit set while down
int16_t GetAsyncKeyState(int vk);
uint32_t GetDoubleClickTime();
uint32_t GetMessageTime();
TPoint GetMessagePos();

// Cursors by the original's ids (IDC_*), shown by the backend.
using HCURSOR = int32_t;
constexpr HCURSOR IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_UPARROW = 32516,
                  IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645,
                  IDC_SIZEALL = 32646, IDC_NO = 32648, IDC_HAND = 32649, IDC_APPSTARTING = 32650, IDC_HELP = 32651;
HCURSOR LoadCursor(HCURSOR id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

// Screen, work area and the caption query. Captions of top-level windows are drawn by the
// system's decorations, unless the window draws its own caption bar (SetDrawnCaption): a
// top-level window with WS_CAPTION then has a non-client strip at its top, SM_CYCAPTION high
// (SM_CYSMCAPTION with WS_EX_TOOLWINDOW), and the native window loses its decorations. The
// window's height grows or shrinks by the strip so that its client area keeps its size.
// DefWindowProc paints the strip on WM_NCPAINT (DrawCaption in the state of the last
// WM_NCACTIVATE, with a close box at the right under WS_SYSMENU), repaints it on WM_NCACTIVATE
// and answers HTCAPTION (moving the window) and HTCLOSE (closing it on release) for it.
// GetCaptionRect answers the strip left of the close box, in window coordinates; empty for a
// window without a drawn caption.
TRect GetScreenRect();
TRect GetWorkArea();
bool GetCaptionRect(HWND wnd, TRect& r);
bool SetDrawnCaption(HWND wnd, bool drawn);
bool HasDrawnCaption(HWND wnd);

// Input, as the backend (or a test) delivers it; positions in screen coordinates.
enum TInputButton { ibLeft, ibRight, ibMiddle };
void InjectMouseMove(TPoint screen);
void InjectMouseButton(TPoint screen, TInputButton button, bool down);
void InjectMouseWheel(TPoint screen, int32_t delta);
void InjectKey(uint16_t vk, bool down);
void InjectChar(uint8_t ch);
// Key down, the character (when given) and key up.
void InjectKeyPress(uint16_t vk, uint8_t ch = 0);
void InjectClick(TPoint screen, TInputButton button = ibLeft);
// A native window was closed, moved, resized, (de)activated, minimised or restored by the system.
void NativeCloseRequest(HWND wnd);
void NativeMoved(HWND wnd, TPoint screen);
void NativeResized(HWND wnd, int32_t width, int32_t height);
void NativeActivated(HWND wnd, bool active);
void NativeMinimized(HWND wnd, bool minimized);
void NativeExposed(HWND wnd);

// The message loop's low-level step: takes the next queued message (after any due timers and
// paints), answering false when none is waiting. ProcessQueuedMessage dispatches it.
bool GetQueuedMessage(TMsg& msg);
LRESULT DispatchMessage(const TMsg& msg);
// Waits until a message, a timer, a synchronised call or native input may be ready, at most
// timeoutMs (on the real clock; with a fake clock the wait returns at once).
void WaitForWork(uint32_t timeoutMs);
// Wakes WaitForWork from another thread.
void WakeMessageLoop();
bool QuitRequested(int* exitCode = nullptr);
void ClearQuit();

// Tears every window down (tests call it between cases).
void ResetWindowSystem();
