// Window messages, styles and the small value types of the window system. Message numbers are
// the original platform's, so ids chosen by callers (a library's own 0xB0CD, 10300, 45057 ...)
// pass through SendMessage and PostMessage untouched.
#pragma once

#include <cstdint>

#include "platform/gfx/GdiTypes.h"

// A window handle: an id into the window table, 0 for none. A handle is never reused while the
// process runs, so a message to a destroyed window is dropped instead of reaching another.
using HWND = uint32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

// A message on its way through the WndProc chain. It is passed by reference, so each level can
// read or change the parameters and leave its answer in Result; a level that returns without
// calling its base ends the chain, as TPageControl does for WM_GETDLGCODE.
struct TMessage {
    UINT Msg = 0;
    // WParam and LParam are as wide as a pointer, so a message can carry the address of a
    // structure such as TDrawItemStruct. Storing either in a 32-bit variable would cut such an
    // address on a 64-bit build.
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    // Starts at 0, so a message that no handler answers reports 0 to its sender.
    LRESULT Result = 0;
};

// A queued message as PeekMessage answers it.
struct TMsg {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Thirty-two bits wide, so it wraps. Take the distance between two messages by unsigned
    // subtraction, which stays right across the wrap (5 - 0xFFFFFFFB gives 10), and do not compare
    // the times with < or >.
    uint32_t time = 0;
    // By the platform's convention this is the cursor in screen coordinates, while the LParam of a
    // client mouse message holds a client point; the two must not be mixed without a conversion.
    TPoint pt;
};

// The result is unsigned, so a negative coordinate does not survive: -5 packed into the low word
// reads back as 65531. Use PointFromLParam for positions.
inline uint16_t LOWORD(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
// Takes bits 16 to 31 only. On a 64-bit build the upper half of the value is dropped, including
// the copies of the sign bit that MAKELPARAM leaves there.
inline uint16_t HIWORD(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
// Packs two 16-bit halves, lo below hi, and keeps just the low 16 bits of each argument.
inline LPARAM MAKELPARAM(int32_t lo, int32_t hi) {
    // Both halves are masked first, since a negative lo would otherwise fill the high word with
    // ones: lo -1 and hi 2 give 0x2FFFF. The shift is done unsigned to stay clear of signed
    // overflow, and the step through int32_t extends the sign to pointer width, so lo 0 and hi -1
    // give -65536, as on a 32-bit system.
    return static_cast<LPARAM>(
        static_cast<int32_t>((static_cast<uint32_t>(hi & 0xFFFF) << 16) | static_cast<uint32_t>(lo & 0xFFFF)));
}
// The signed client point packed into a mouse message's LParam.
inline TPoint PointFromLParam(LPARAM lp) {
    // The casts to int16_t bring the sign back: a low word of 0xFFFB becomes -5. This matters
    // while the mouse is captured, when the pointer can be left of or above the client area.
    return TPoint{static_cast<int16_t>(lp & 0xFFFF), static_cast<int16_t>((lp >> 16) & 0xFFFF)};
}
// The inverse of PointFromLParam for coordinates from -32768 to 32767. Anything outside wraps: an
// X of 40000 comes back as -25536.
inline LPARAM PointToLParam(TPoint p) { return MAKELPARAM(p.X, p.Y); }

// Window messages.
constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
               WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
               WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E,
               WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
               WM_SYSCOLORCHANGE = 0x0015, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F,
               WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C,
               WM_WINDOWPOSCHANGING = 0x0046, WM_WINDOWPOSCHANGED = 0x0047, WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082,
               WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086,
               WM_GETDLGCODE = 0x0087, WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2,
               WM_NCLBUTTONDBLCLK = 0x00A3, WM_KEYFIRST = 0x0100, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101,
               WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_KEYLAST = 0x0108,
               WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
               WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_MOUSEFIRST = 0x0200, WM_MOUSEMOVE = 0x0200,
               WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
               WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
               WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_MOUSELAST = 0x020A, WM_CAPTURECHANGED = 0x0215,
               WM_NEXTDLGCTL = 0x0028, WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303,
               WM_UNDO = 0x0304, WM_MOUSEHOVER = 0x02A1, WM_MOUSELEAVE = 0x02A3, WM_THEMECHANGED = 0x031A,
               WM_PRINTCLIENT = 0x0318, WM_USER = 0x0400, WM_APP = 0x8000;

// The class library's notifications (CM_BASE = 0xB000) and reflected control notifications.
constexpr UINT CM_BASE = 0xB000;
// The offsets run without a gap from 0 to 55, then jump to 59 and 67, so the list ends at 0xB043.
// The numbers are spelled out instead of counted, which keeps the others fixed when an entry is
// added or removed.
constexpr UINT CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1, CM_GOTFOCUS = CM_BASE + 2,
               CM_LOSTFOCUS = CM_BASE + 3, CM_CANCELMODE = CM_BASE + 4, CM_DIALOGKEY = CM_BASE + 5,
               CM_DIALOGCHAR = CM_BASE + 6, CM_FOCUSCHANGED = CM_BASE + 7, CM_PARENTFONTCHANGED = CM_BASE + 8,
               CM_PARENTCOLORCHANGED = CM_BASE + 9, CM_HITTEST = CM_BASE + 10, CM_VISIBLECHANGED = CM_BASE + 11,
               CM_ENABLEDCHANGED = CM_BASE + 12, CM_COLORCHANGED = CM_BASE + 13, CM_FONTCHANGED = CM_BASE + 14,
               CM_CURSORCHANGED = CM_BASE + 15, CM_CTL3DCHANGED = CM_BASE + 16, CM_PARENTCTL3DCHANGED = CM_BASE + 17,
               CM_TEXTCHANGED = CM_BASE + 18, CM_MOUSEENTER = CM_BASE + 19, CM_MOUSELEAVE = CM_BASE + 20,
               CM_MENUCHANGED = CM_BASE + 21, CM_APPKEYDOWN = CM_BASE + 22, CM_APPSYSCOMMAND = CM_BASE + 23,
               CM_BUTTONPRESSED = CM_BASE + 24, CM_SHOWINGCHANGED = CM_BASE + 25, CM_ENTER = CM_BASE + 26,
               CM_EXIT = CM_BASE + 27, CM_DESIGNHITTEST = CM_BASE + 28, CM_ICONCHANGED = CM_BASE + 29,
               CM_WANTSPECIALKEY = CM_BASE + 30, CM_INVOKEHELP = CM_BASE + 31, CM_WINDOWHOOK = CM_BASE + 32,
               CM_RELEASE = CM_BASE + 33, CM_SHOWHINTCHANGED = CM_BASE + 34, CM_PARENTSHOWHINTCHANGED = CM_BASE + 35,
               CM_SYSCOLORCHANGE = CM_BASE + 36, CM_WININICHANGE = CM_BASE + 37, CM_FONTCHANGE = CM_BASE + 38,
               CM_TIMECHANGE = CM_BASE + 39, CM_TABSTOPCHANGED = CM_BASE + 40, CM_UIACTIVATE = CM_BASE + 41,
               CM_UIDEACTIVATE = CM_BASE + 42, CM_DOCWINDOWACTIVATE = CM_BASE + 43, CM_CONTROLLISTCHANGE = CM_BASE + 44,
               CM_GETDATALINK = CM_BASE + 45, CM_CHILDKEY = CM_BASE + 46, CM_DRAG = CM_BASE + 47,
               CM_HINTSHOW = CM_BASE + 48, CM_DIALOGHANDLE = CM_BASE + 49, CM_ISTOOLCONTROL = CM_BASE + 50,
               CM_RECREATEWND = CM_BASE + 51, CM_INVALIDATE = CM_BASE + 52, CM_SYSFONTCHANGED = CM_BASE + 53,
               CM_CONTROLCHANGE = CM_BASE + 54, CM_CHANGED = CM_BASE + 55, CM_BORDERCHANGED = CM_BASE + 59,
               CM_MOUSEWHEEL = CM_BASE + 67;
// A reflected notification is this base plus the number of the original message, so the control
// can tell what its parent passed back from a message sent to it directly. The base lies above the
// CM_ range, and the sums below stay clear of it.
constexpr UINT CN_BASE = 0xBC00;
// For example CN_COMMAND is 0xBC00 + 0x0111 = 0xBD11, and CN_KEYDOWN is 0xBD00. Subtracting
// CN_BASE gives the original message again, so a new reflected message should be formed by the
// same sum.
constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND, CN_DRAWITEM = CN_BASE + WM_DRAWITEM,
               CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM, CN_KEYDOWN = CN_BASE + WM_KEYDOWN,
               CN_KEYUP = CN_BASE + WM_KEYUP, CN_CHAR = CN_BASE + WM_CHAR, CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN,
               CN_SYSCHAR = CN_BASE + WM_SYSCHAR;

// The system edit control's messages.
constexpr UINT EM_GETSEL = 0xB0, EM_SETSEL = 0xB1, EM_GETRECT = 0xB2, EM_SETRECT = 0xB3, EM_SETRECTNP = 0xB4,
               EM_SCROLL = 0xB5, EM_LINESCROLL = 0xB6, EM_SCROLLCARET = 0xB7, EM_GETMODIFY = 0xB8, EM_SETMODIFY = 0xB9,
               EM_GETLINECOUNT = 0xBA, EM_LINEINDEX = 0xBB, EM_SETHANDLE = 0xBC, EM_GETHANDLE = 0xBD,
               EM_GETTHUMB = 0xBE, EM_LINELENGTH = 0xC1, EM_REPLACESEL = 0xC2, EM_GETLINE = 0xC4, EM_LIMITTEXT = 0xC5,
               EM_CANUNDO = 0xC6, EM_UNDO = 0xC7, EM_FMTLINES = 0xC8, EM_LINEFROMCHAR = 0xC9, EM_SETTABSTOPS = 0xCB,
               EM_SETPASSWORDCHAR = 0xCC, EM_EMPTYUNDOBUFFER = 0xCD, EM_GETFIRSTVISIBLELINE = 0xCE,
               EM_SETREADONLY = 0xCF, EM_SETWORDBREAKPROC = 0xD0, EM_GETWORDBREAKPROC = 0xD1, EM_GETPASSWORDCHAR = 0xD2,
               EM_SETMARGINS = 0xD3, EM_GETMARGINS = 0xD4, EM_GETLIMITTEXT = 0xD5, EM_POSFROMCHAR = 0xD6,
               EM_CHARFROMPOS = 0xD7;

// Window styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000,
                   WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000, WS_CLIPSIBLINGS = 0x04000000,
                   WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000,
                   WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000, WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000,
                   WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                   WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000;
// These belong to the extended style word (GWL_EXSTYLE), which is separate from the WS_ word
// (GWL_STYLE). The same bits mean different things in the two: 0x10000 is WS_EX_CONTROLPARENT here
// but WS_TABSTOP there, so a flag must not be put in the wrong word.
constexpr uint32_t WS_EX_DLGMODALFRAME = 0x1, WS_EX_TOPMOST = 0x8, WS_EX_TRANSPARENT = 0x20, WS_EX_TOOLWINDOW = 0x80,
                   WS_EX_WINDOWEDGE = 0x100, WS_EX_CLIENTEDGE = 0x200, WS_EX_CONTROLPARENT = 0x10000,
                   WS_EX_STATICEDGE = 0x20000, WS_EX_APPWINDOW = 0x40000, WS_EX_LAYERED = 0x80000,
                   WS_EX_NOACTIVATE = 0x08000000;
// WS_CAPTION is two bits: a border (WS_BORDER) or a dialog frame (WS_DLGFRAME) alone is no caption.
constexpr bool HasCaptionStyle(uint32_t style) { return (style & WS_CAPTION) == WS_CAPTION; }

// Button styles (the low four bits of a button's window style), messages and states.
constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_OWNERDRAW = 0xB, BS_TYPEMASK = 0xF;
// By the platform's convention BM_GETSTATE answers a combination of the BST_ bits below, and
// BM_SETSTATE changes the pressed look without producing a click.
constexpr UINT BM_GETSTATE = 0x00F2, BM_SETSTATE = 0x00F3;
// Separate bits: a pressed button that has the focus is 0xC. Test them with &, not with ==.
constexpr uint32_t BST_PUSHED = 0x4, BST_FOCUS = 0x8;

// Owner drawing: WM_DRAWITEM carries a TDrawItemStruct* in LParam (WParam is the control's id);
// the parent reflects it to the control as CN_DRAWITEM. The canvas is lent for the call only.
constexpr uint32_t ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4;
// Why the item is being drawn, as bits: the whole item, a change of selection or a change of
// focus.
constexpr uint32_t ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4;
// How the item is to look, as bits that can occur together: a selected item with the focus is
// 0x11.
constexpr uint32_t ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
                   ODS_DEFAULT = 0x20;
// Declared only, since the structure below holds just a pointer to it; this header then needs no
// canvas header, and code that draws has to include it.
class TCanvas;
// One request to draw one item. It travels by address in LParam, so sender and painter have to
// agree on this layout, and a painter must not keep the address after the message returns.
struct TDrawItemStruct {
    // One of the ODT_ kinds. Look at it first, because it tells what sort of thing ItemID and
    // ItemData refer to.
    uint32_t CtlType = 0;
    uint32_t CtlID = 0;
    uint32_t ItemID = 0;
    // Holds ODA_ bits, the reason for drawing, while ItemState holds ODS_ bits, the look. The
    // values overlap (0x1 is ODA_DRAWENTIRE in one and ODS_SELECTED in the other), so mixing the
    // fields compiles but draws wrongly.
    uint32_t ItemAction = 0;
    uint32_t ItemState = 0;
    HWND HwndItem = 0;
    // A canvas object instead of the platform's device context handle, so a painter draws through
    // it directly and must not free it.
    TCanvas* DC = nullptr;
    TRect RcItem;
    // Wide enough to hold a pointer that the application attached to the item.
    uintptr_t ItemData = 0;
};

// Window class styles.
constexpr uint32_t CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_SAVEBITS = 0x800;

// GetWindowLong indexes.
constexpr int GWL_WNDPROC = -4, GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_USERDATA = -21, GWL_ID = -12;

// Hit-test answers.
constexpr LRESULT HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3,
                  HTGROWBOX = 4, HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9,
                  HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15,
                  HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18, HTCLOSE = 20;

// Mouse key state in a mouse message's WParam.
constexpr uint32_t MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;

// WM_GETDLGCODE answers.
constexpr uint32_t DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_WANTMESSAGE = 0x4,
                   DLGC_HASSETSEL = 0x8, DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20,
                   DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80, DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000;

// Virtual keys.
constexpr uint16_t VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_BACK = 0x08,
                   VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
                   VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21,
                   VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
                   VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72,
                   VK_F4 = 0x73, VK_F5 = 0x74, VK_F10 = 0x79, VK_F12 = 0x7B;

// SetWindowPos flags and the z-order places.
constexpr uint32_t SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8, SWP_NOACTIVATE = 0x10,
                   SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80, SWP_NOOWNERZORDER = 0x200;
// The four places below share the number space of window handles, and this one equals the 0 that
// elsewhere means no window. They have their meaning only as the insert-after argument of
// SetWindowPos.
constexpr HWND HWND_TOP = 0;
constexpr HWND HWND_BOTTOM = 1;
// HWND is unsigned and 32 bits wide, so the platform's -1 and -2 are written as 0xFFFFFFFF and
// 0xFFFFFFFE; comparing a handle with a 64-bit -1 would not match.
constexpr HWND HWND_TOPMOST = 0xFFFFFFFF;
constexpr HWND HWND_NOTOPMOST = 0xFFFFFFFE;

// ShowWindow commands.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
              SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9;

// WM_SIZE kinds, WM_ACTIVATE states, WM_SYSCOMMAND commands.
constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// By the platform's convention the state is in the low word of WParam and the high word tells
// whether the window is minimized, so compare LOWORD(WParam) with these.
constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// On the platform the low four bits of a WM_SYSCOMMAND WParam are used by the system, for example
// for the edge being dragged. Mask before comparing: 0xF002 & 0xFFF0 gives 0xF000, which is
// SC_SIZE.
constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060,
                 SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120;

// RedrawWindow flags.
constexpr uint32_t RDW_INVALIDATE = 0x1, RDW_INTERNALPAINT = 0x2, RDW_ERASE = 0x4, RDW_VALIDATE = 0x8,
                   RDW_ALLCHILDREN = 0x80, RDW_NOCHILDREN = 0x40, RDW_UPDATENOW = 0x100, RDW_ERASENOW = 0x200,
                   RDW_FRAME = 0x400;

// PeekMessage options.
constexpr uint32_t PM_NOREMOVE = 0, PM_REMOVE = 1;

// Mouse wheel step.
constexpr int WHEEL_DELTA = 120;

// Message-box types (also the sounds of MessageBeep) and answers.
constexpr uint32_t MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                   MB_RETRYCANCEL = 0x5, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20,
                   MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40, MB_ICONINFORMATION = 0x40,
                   MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200;
// The answers start at 1, which leaves 0 free to mean that no button was chosen. IDYES is 6, the
// same number as the modal result of the Yes button in the message dialogs.
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
