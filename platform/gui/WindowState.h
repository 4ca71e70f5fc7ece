// The window manager's own state, shared by its source files (not for other code).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gfx/Regions.h"
#include "platform/gui/Windows.h"

namespace kelbor::gui {

struct TWindowRec {
    HWND Id = 0;
    HWND Parent = 0;
    HWND Owner = 0;
    std::vector<HWND> Children;  // top of the z-order first
    uint32_t Style = 0;
    uint32_t ExStyle = 0;
    uint32_t ClassStyle = 0;
    AnsiString ClassName;
    AnsiString Text;
    TRect Bounds;                         // parent client coordinates (screen for a top-level)
    int32_t MinWidth = 0, MinHeight = 0;  // a top-level's smallest size
    TRect Insets;                         // non-client widths: Left, Top, Right, Bottom
    TWndProc Proc;
    int32_t UserData = 0;
    int32_t ControlId = 0;
    TRegion Invalid;  // client coordinates
    bool Erase = false;
    bool NcInvalid = false;
    bool Minimized = false;
    bool MessageOnly = false;  // never shown: no image, no native window, not in the z-order
    bool Destroying = false;
    bool DrawnCaption = false;  // a top-level window that draws its own caption bar
    bool NcActive = false;      // the caption's state from the last WM_NCACTIVATE
    // A top-level window's image and whether it changed since it was last presented.
    std::unique_ptr<TBitmap> Image;
    bool Dirty = false;
};

struct TTimerRec {
    HWND Wnd = 0;
    uintptr_t Id = 0;
    uint32_t Elapse = 0;
    uint64_t Due = 0;
};

struct TCaretRec {
    HWND Wnd = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    std::unique_ptr<TBitmap> Bitmap;
    TPoint Pos;
    int HideLevel = 1;  // shown while 0
    bool BlinkOn = true;
    uint64_t NextBlink = 0;
};

struct TDragRec {
    HWND Wnd = 0;
    LRESULT Hit = HTNOWHERE;
    TPoint Start;
    TRect StartBounds;
};

struct TWindowState {
    std::map<HWND, std::unique_ptr<TWindowRec>> Windows;
    std::vector<HWND> TopLevels;  // top first
    HWND NextId = 0x100;

    std::mutex QueueLock;
    std::deque<TMsg> Queue;
    bool QuitPosted = false;
    int QuitCode = 0;

    HWND Focus = 0;
    HWND Active = 0;
    HWND Capture = 0;
    bool AppActive = false;
    TPoint Cursor{-1, -1};
    HCURSOR CursorShape = IDC_ARROW;
    bool KeyDown[256] = {};   // as injected (GetAsyncKeyState)
    bool KeyState[256] = {};  // as of the message being handled (GetKeyState)
    TMsg Current;

    // The last press, for double clicks.
    HWND LastDownWnd = 0;
    UINT LastDownMsg = 0;
    uint64_t LastDownTime = 0;
    TPoint LastDownPt;
    bool LastWasDouble = false;

    TDragRec Drag;
    std::vector<TTimerRec> Timers;
    TCaretRec Caret;
    uint32_t BlinkTime = 530;
    std::vector<std::unique_ptr<TCanvas>> Dcs;
};

TWindowState& State();
TWindowRec* Find(HWND wnd);
bool IsTop(const TWindowRec* w);
// Window and client corners in the top-level image's coordinates.
TPoint WindowOrigin(const TWindowRec* w);
TPoint ClientOrigin(const TWindowRec* w);
TRect ClientRectOf(const TWindowRec* w);  // in the window's own client coordinates
// What of the window (or of its client area, children left out) can be seen, in image coordinates.
TRegion VisibleWindowRegion(const TWindowRec* w);
TRegion VisibleClientRegion(const TWindowRec* w);
bool IsShown(const TWindowRec* w);
bool IsUsable(const TWindowRec* w);  // enabled, with every ancestor and its top-level
void MarkDirty(const TWindowRec* w);
void InvalidateAll(TWindowRec* w, bool children);
void InvalidateParentArea(TWindowRec* w);
void RecalcInsets(TWindowRec* w);
// The drawn caption strip of a top-level window in window coordinates (empty without one), and
// its close box (empty without WS_SYSMENU).
TRect DrawnCaptionStrip(const TWindowRec* w);
TRect DrawnCaptionCloseBox(const TWindowRec* w);
int32_t DrawnCaptionHeight(const TWindowRec* w);
// The default look of the drawn caption strip.
void PaintDrawnCaption(const TWindowRec* w, HDC dc);
// Paints pending regions and presents changed images.
void PaintPending();
void PresentDirty();
bool RunDueTimers(TMsg& msg);
// Keeps the key state the handlers see (GetKeyState) with a message taken from the queue, however it is taken.
void TrackKeyState(const TMsg& msg);
void BlinkCaret();
void ForgetWindow(HWND wnd);

}  // namespace kelbor::gui
