// The window tree: creation and destruction, window procedures, sent and posted messages,
// geometry, z-order, visibility and enabling.
#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Backend.h"
#include "platform/gui/WindowState.h"
#include "platform/rtl/Clock.h"

namespace kelbor::gui {

// Keeps the window records in one map keyed by handle, and builds creation, destruction, geometry,
// z-order, visibility and messaging on it. Parents, children and owners are linked by handle, and
// the Children and TopLevels lists give the z-order, topmost first. Find turns a handle into a
// record; a message handler can destroy windows, so handles are often looked up again after a
// send. Geometry runs from Bounds through the insets that WM_NCCALCSIZE yields to the origins and
// visible regions used for painting. Messages go to the window's procedure, or to DefWindowProc
// when it has none.
TWindowState& State() {
    static TWindowState state;
    return state;
}

// A record marked Destroying counts as absent although it is still in the map. Code that must
// reach such a record, like SendMessage and the sweep in DestroyWindow, searches the map directly.
TWindowRec* Find(HWND wnd) {
    auto& windows = State().Windows;
    auto it = windows.find(wnd);
    return it == windows.end() || it->second->Destroying ? nullptr : it->second.get();
}

bool IsTop(const TWindowRec* w) { return w->Parent == 0; }

// The top-level window holding `wnd` (itself when it is one).
HWND TopLevelOf(HWND wnd) {
    // Gives back an unknown handle unchanged, where GetTopLevel returns 0.
    for (TWindowRec* w = Find(wnd); w && w->Parent; w = Find(w->Parent)) wnd = w->Parent;
    return wnd;
}

// Recurses with ClientOrigin up to the top-level window, whose corner is (0, 0) because its image
// starts there, wherever it is on the screen. A child at Left 10 in a top-level window with a left
// inset of 4 gets X 14.
TPoint WindowOrigin(const TWindowRec* w) {
    if (IsTop(w)) return TPoint{0, 0};
    const TWindowRec* parent = Find(w->Parent);
    TPoint p = parent ? ClientOrigin(parent) : TPoint{};
    return TPoint{p.X + w->Bounds.Left, p.Y + w->Bounds.Top};
}

TPoint ClientOrigin(const TWindowRec* w) {
    TPoint p = WindowOrigin(w);
    return TPoint{p.X + w->Insets.Left, p.Y + w->Insets.Top};
}

// Clamped at zero: a window 3 wide with insets of 2 on both sides has a client width of 0, not -1.
TRect ClientRectOf(const TWindowRec* w) {
    return TRect{0, 0, std::max(0, w->Bounds.Width() - w->Insets.Left - w->Insets.Right),
                 std::max(0, w->Bounds.Height() - w->Insets.Top - w->Insets.Bottom)};
}

// A hidden or minimized ancestor hides the window too, even though its own WS_VISIBLE bit stays
// set.
bool IsShown(const TWindowRec* w) {
    if (w->MessageOnly) return false;
    for (const TWindowRec* p = w; p; p = p->Parent ? Find(p->Parent) : nullptr) {
        if (!(p->Style & WS_VISIBLE) || p->Minimized) return false;
    }
    return true;
}

bool IsUsable(const TWindowRec* w) {
    for (const TWindowRec* p = w; p; p = p->Parent ? Find(p->Parent) : nullptr) {
        if (p->Style & WS_DISABLED) return false;
    }
    return true;
}

// Narrows the window's rectangle by its ancestors and by the siblings above it. The window's own
// children are not cut out here; VisibleClientRegion does that.
TRegion VisibleWindowRegion(const TWindowRec* w) {
    TPoint o = WindowOrigin(w);
    TRegion region(Bounds(o.X, o.Y, w->Bounds.Width(), w->Bounds.Height()));
    if (IsTop(w)) return region;
    const TWindowRec* parent = Find(w->Parent);
    if (!parent) return TRegion();
    TPoint po = ClientOrigin(parent);
    TRect pc = ClientRectOf(parent);
    OffsetRect(pc, po.X, po.Y);
    // Uses the parent's window region cut to its client rectangle. VisibleClientRegion of the
    // parent would not do, since it leaves out the children, this window among them.
    region = region.Intersected(VisibleWindowRegion(parent).Intersected(TRegion(pc)));
    // Siblings above leave their area out, unless they are transparent.
    for (HWND s : parent->Children) {
        // Children is topmost first, so entries before the window lie above it and those after it
        // cannot cover it.
        if (s == w->Id) break;
        const TWindowRec* sib = Find(s);
        if (!sib || !(sib->Style & WS_VISIBLE) || (sib->ExStyle & WS_EX_TRANSPARENT)) continue;
        TPoint so = WindowOrigin(sib);
        region = region.Subtracted(TRegion(Bounds(so.X, so.Y, sib->Bounds.Width(), sib->Bounds.Height())));
    }
    return region;
}

// Leaves out opaque visible children, so that a parent painting itself does not draw over them.
TRegion VisibleClientRegion(const TWindowRec* w) {
    TPoint co = ClientOrigin(w);
    TRect cr = ClientRectOf(w);
    OffsetRect(cr, co.X, co.Y);
    TRegion region = VisibleWindowRegion(w).Intersected(TRegion(cr));
    // A transparent child shows what its parent paints beneath it.
    for (HWND c : w->Children) {
        const TWindowRec* child = Find(c);
        if (!child || !(child->Style & WS_VISIBLE) || (child->ExStyle & WS_EX_TRANSPARENT)) continue;
        TPoint o = WindowOrigin(child);
        region = region.Subtracted(TRegion(Bounds(o.X, o.Y, child->Bounds.Width(), child->Bounds.Height())));
    }
    return region;
}

// Hands the handler a copy of Bounds to shrink and keeps the difference as the insets. If Left and
// Right go from 100..300 to 102..298, the left and right insets are 2. A handler that enlarges the
// rectangle gets zero.
void RecalcInsets(TWindowRec* w) {
    TRect r = w->Bounds;
    SendMessage(w->Id, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&r));
    if (!Find(w->Id)) return;
    w->Insets = TRect{std::max(0, r.Left - w->Bounds.Left), std::max(0, r.Top - w->Bounds.Top),
                      std::max(0, w->Bounds.Right - r.Right), std::max(0, w->Bounds.Bottom - r.Bottom)};
}

// Drops each reference the state holds to this handle. Focus and activation are cleared silently,
// without WM_KILLFOCUS or a successor; DestroyWindow picks the next active window itself.
void ForgetWindow(HWND wnd) {
    auto& st = State();
    if (st.Focus == wnd) st.Focus = 0;
    if (st.Capture == wnd) st.Capture = 0;
    if (st.Active == wnd) st.Active = 0;
    if (st.Drag.Wnd == wnd) st.Drag = TDragRec{};
    if (st.Caret.Wnd == wnd) DestroyCaret();
    st.Timers.erase(
        std::remove_if(st.Timers.begin(), st.Timers.end(), [&](const TTimerRec& t) { return t.Wnd == wnd; }),
        st.Timers.end());
}

namespace {

// Finds the list through Parent, so it must run before Parent is changed. A handle that is not in
// the list does no harm.
void Unlink(TWindowRec* w) {
    auto& st = State();
    std::vector<HWND>& list = w->Parent ? Find(w->Parent)->Children : st.TopLevels;
    list.erase(std::remove(list.begin(), list.end(), w->Id), list.end());
}

// Front means top. This knows nothing of top-most windows; PlaceTop applies that rule to top-level
// windows.
void Link(TWindowRec* w, bool atBottom) {
    auto& st = State();
    std::vector<HWND>& list = w->Parent ? Find(w->Parent)->Children : st.TopLevels;
    if (atBottom)
        list.push_back(w->Id);
    else
        list.insert(list.begin(), w->Id);
}

// Raises a window as far as its kind allows. With top-most T1 and T2 ahead of A and B, raising B
// gives T1, T2, B, A.
void PlaceTop(TWindowRec* w) {
    auto& st = State();
    if (w->Parent) {
        Unlink(w);
        Link(w, false);
        return;
    }
    // Top-most windows stay above the rest; owned windows above their owners.
    Unlink(w);
    auto& list = st.TopLevels;
    size_t pos = 0;
    if (!(w->ExStyle & WS_EX_TOPMOST)) {
        while (pos < list.size()) {
            const TWindowRec* o = Find(list[pos]);
            if (!o || !(o->ExStyle & WS_EX_TOPMOST)) break;
            ++pos;
        }
    }
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(pos), w->Id);
    // Each owned window is raised in turn and so lands ahead of its owner when both are top-most
    // or both are not. The copy is needed because the nested calls reorder the list.
    for (HWND owned : std::vector<HWND>(list)) {
        TWindowRec* o = Find(owned);
        if (o && o->Owner == w->Id && o->Id != w->Id) PlaceTop(o);
    }
}

void EnsureImage(TWindowRec* w) {
    if (!IsTop(w)) return;
    // At least 1 by 1, so a window of zero size still has an image to paint into.
    int32_t width = std::max(1, w->Bounds.Width()), height = std::max(1, w->Bounds.Height());
    if (!w->Image)
        w->Image = std::make_unique<TBitmap>(width, height);
    else if (w->Image->GetWidth() != width || w->Image->GetHeight() != height)
        w->Image->SetSize(width, height);
}

// A parent hears WM_DESTROY before its children and WM_NCDESTROY after them, so its children still
// exist during the first message. The record is only marked here; DestroyWindow removes it from
// the map.
void DestroyTree(HWND wnd) {
    TWindowRec* w = Find(wnd);
    if (!w) return;
    SendMessage(wnd, WM_DESTROY);
    w = Find(wnd);
    if (!w) return;
    for (HWND c : std::vector<HWND>(w->Children)) DestroyTree(c);
    w = Find(wnd);
    if (!w) return;
    SendMessage(wnd, WM_NCDESTROY);
    w = Find(wnd);
    if (!w) return;
    // From here on Find no longer returns the record, so it must come after the last message and
    // the last lookup.
    w->Destroying = true;
    ForgetWindow(wnd);
}

// A top-level window with a caption takes its frame from the window manager (or wears our drawn caption); one
// without (a drop-down, a hint) is a bare native window whose border, like a child's, is ours to draw.
bool NativeFrame(const TWindowRec* w) { return IsTop(w) && HasCaptionStyle(w->Style); }

}  // namespace

int32_t DrawnCaptionHeight(const TWindowRec* w) {
    return GetSystemMetrics((w->ExStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
}

// The height is the top inset, so the strip is right only after RecalcInsets has run with
// DrawnCaption set.
TRect DrawnCaptionStrip(const TWindowRec* w) {
    if (!IsTop(w) || !w->DrawnCaption || !HasCaptionStyle(w->Style)) return TRect{};
    return TRect{0, 0, w->Bounds.Width(), w->Insets.Top};
}

// A square with a margin of 2: a strip 200 wide and 20 high gives size 16 and a box of 182..198 by
// 2..18.
TRect DrawnCaptionCloseBox(const TWindowRec* w) {
    TRect strip = DrawnCaptionStrip(w);
    if (IsRectEmpty(strip) || !(w->Style & WS_SYSMENU)) return TRect{};
    const int32_t size = std::max(0, strip.Height() - 4);
    return TRect{std::max(0, strip.Right - 2 - size), 2, std::max(0, strip.Right - 2), 2 + size};
}

// The bar is drawn twice, first over the full width without text, then with text over the part
// left of the close box, so a long title does not run beneath the button.
void PaintDrawnCaption(const TWindowRec* w, HDC dc) {
    const TRect strip = DrawnCaptionStrip(w);
    if (!dc || IsRectEmpty(strip)) return;
    uint32_t flags = DC_TEXT;
    if (w->NcActive) flags |= DC_ACTIVE;
    if (w->ExStyle & WS_EX_TOOLWINDOW) flags |= DC_SMALLCAP;
    TRect textArea = strip;
    const TRect box = DrawnCaptionCloseBox(w);
    if (!IsRectEmpty(box)) textArea.Right = std::max(textArea.Left, box.Left - 2);
    ::DrawCaption(dc, strip, "", flags & ~DC_TEXT);
    ::DrawCaption(dc, textArea, w->Text, flags);
    if (!IsRectEmpty(box)) ::DrawFrameControl(dc, box, DFC_CAPTION, DFCS_CAPTIONCLOSE);
}

}  // namespace kelbor::gui

using namespace kelbor::gui;

// Returns 0 when the parent is unknown, when WM_CREATE answers -1 or when a handler destroys the
// window on the way.
HWND CreateWindowEx(const TWindowCreate& params) {
    auto& st = State();
    bool messageOnly = params.Parent == HWND_MESSAGE;
    if (params.Parent && !messageOnly && !Find(params.Parent)) return 0;
    auto rec = std::make_unique<TWindowRec>();
    TWindowRec* w = rec.get();
    w->Id = st.NextId++;
    w->MessageOnly = messageOnly;
    // A message-only window ends up with Parent 0, so IsTop holds for it although it is never
    // linked into TopLevels. Code that touches native windows must check MessageOnly as well.
    w->Parent = messageOnly ? 0 : params.Parent;
    w->Owner = params.Parent ? 0 : params.Owner;
    w->Style = params.Style;
    w->ExStyle = params.ExStyle;
    w->ClassStyle = params.ClassStyle;
    w->ClassName = params.ClassName;
    w->Text = params.Text;
    w->Bounds = params.Bounds;
    w->Proc = params.Proc;
    st.Windows.emplace(w->Id, std::move(rec));
    if (messageOnly) {
        w->Style &= ~WS_VISIBLE;
        HWND id = w->Id;
        SendMessage(id, WM_NCCREATE);
        if (Find(id) && SendMessage(id, WM_CREATE) == -1) DestroyWindow(id);
        return Find(id) ? id : 0;
    }
    // The links, the image and the native window are in place before the first message, so
    // handlers can already use them.
    Link(w, false);
    if (IsTop(w)) {
        PlaceTop(w);
        EnsureImage(w);
        Backend().CreateNative(w->Id, w->Bounds, w->Text, w->Style, w->ExStyle);
    }
    HWND id = w->Id;
    SendMessage(id, WM_NCCREATE);
    if (!Find(id)) return 0;
    // Runs before WM_CREATE, so that its handler finds the final client area.
    RecalcInsets(w);
    if (!Find(id)) return 0;
    if (SendMessage(id, WM_CREATE) == -1) {
        DestroyWindow(id);
        return 0;
    }
    w = Find(id);
    if (!w) return 0;
    if (w->Style & WS_VISIBLE) {
        // The bit is taken off again because ShowWindow returns early when the state does not
        // change; this way it sends WM_SHOWWINDOW, invalidates and shows the native window.
        w->Style &= ~WS_VISIBLE;
        ShowWindow(id, SW_SHOW);
    }
    return id;
}

bool DestroyWindow(HWND wnd) {
    auto& st = State();
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    // Remembered now, because ForgetWindow clears Active during the destruction.
    bool wasActive = st.Active == wnd;
    // Must come first, while the window still has its Bounds and its place among its siblings.
    if (IsShown(w)) InvalidateParentArea(w);
    // Owned top-level windows go first.
    if (IsTop(w)) {
        for (HWND t : std::vector<HWND>(st.TopLevels)) {
            TWindowRec* o = Find(t);
            if (o && o->Owner == wnd) DestroyWindow(t);
        }
    }
    DestroyTree(wnd);
    // Remove the records bottom-up.
    std::vector<HWND> doomed;
    // Collects all marked records, the descendants included, since DestroyTree leaves them in the
    // map.
    for (auto& [id, rec] : st.Windows) {
        if (rec->Destroying) doomed.push_back(id);
    }
    for (HWND id : doomed) {
        auto it = st.Windows.find(id);
        TWindowRec* r = it->second.get();
        std::vector<HWND>* list = &st.TopLevels;
        if (r->Parent) {
            // Looks in the map and not through Find, because the parent may be marked for removal
            // too. If it is already gone, the list stays TopLevels, where nothing matches.
            auto p = st.Windows.find(r->Parent);
            if (p != st.Windows.end()) list = &p->second->Children;
        }
        list->erase(std::remove(list->begin(), list->end(), id), list->end());
        if (r->Parent == 0 && !r->MessageOnly) Backend().DestroyNative(id);
    }
    // Erased in a second loop, so that parents can still be found while their children are being
    // unlinked.
    for (HWND id : doomed) st.Windows.erase(id);
    if (wasActive) {
        for (HWND t : st.TopLevels) {
            TWindowRec* o = Find(t);
            if (o && IsShown(o) && !(o->ExStyle & WS_EX_NOACTIVATE)) {
                SetActiveWindow(t);
                break;
            }
        }
    }
    return true;
}

bool IsWindow(HWND wnd) { return Find(wnd) != nullptr; }

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWindowRec* w = Find(wnd);
    if (!w) return 0;
    switch (msg) {
        case WM_NCCREATE: return 1;
        case WM_NCCALCSIZE: {
            if (lParam == 0) return 0;
            auto* r = reinterpret_cast<TRect*>(lParam);
            // The native frame lies outside Bounds, so the whole rectangle is client area, less
            // the strip when the caption is drawn here.
            if (NativeFrame(w)) {
                if (w->DrawnCaption) r->Top = std::min(r->Bottom, r->Top + DrawnCaptionHeight(w));
                return 0;
            }
            // The edges add up: WS_BORDER with WS_EX_CLIENTEDGE makes 3 on each side, so 100 by 40
            // leaves 94 by 34. WM_NCPAINT must draw the same widths.
            int32_t edge = 0;
            if (w->Style & WS_BORDER) edge += 1;
            if (w->Style & (WS_THICKFRAME | WS_DLGFRAME)) edge += 3;
            if (w->ExStyle & WS_EX_CLIENTEDGE) edge += 2;
            if (w->ExStyle & WS_EX_STATICEDGE) edge += 1;
            InflateRect(*r, -edge, -edge);
            // Keeps the rectangle from turning inside out: width 4 with an edge of 3 gives Left 3
            // and Right 1, and Right is then set to 3.
            if (r->Right < r->Left) r->Right = r->Left;
            if (r->Bottom < r->Top) r->Bottom = r->Top;
            return 0;
        }
        case WM_NCPAINT: {
            auto* dc = reinterpret_cast<TCanvas*>(wParam);
            if (dc && IsTop(w)) PaintDrawnCaption(w, dc);
            if (!dc || NativeFrame(w)) return 0;
            // Window coordinates, matching the origin of the canvas PaintTree passes. The edges
            // are drawn from the outside in, and r shrinks after each so that the next one fits
            // inside.
            TRect r{0, 0, w->Bounds.Width(), w->Bounds.Height()};
            if (w->Style & WS_BORDER) {
                ::FrameRect(dc, r, clWindowFrame);
                InflateRect(r, -1, -1);
            }
            if (w->Style & (WS_THICKFRAME | WS_DLGFRAME)) {
                ::DrawEdge(dc, r, EDGE_RAISED, BF_RECT | BF_ADJUST);
                ::FrameRect(dc, r, clBtnFace);
                InflateRect(r, -1, -1);
            }
            if (w->ExStyle & WS_EX_CLIENTEDGE) ::DrawEdge(dc, r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            if (w->ExStyle & WS_EX_STATICEDGE) ::DrawEdge(dc, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            return 0;
        }
        case WM_NCHITTEST: {
            TPoint p = PointFromLParam(lParam);
            TRect wr;
            GetWindowRect(wnd, wr);
            if (!PtInRect(wr, p)) return HTNOWHERE;
            TPoint inWindow{p.X - wr.Left, p.Y - wr.Top};
            // Tested before the strip, because the close box lies inside it.
            if (PtInRect(DrawnCaptionCloseBox(w), inWindow)) return HTCLOSE;
            if (PtInRect(DrawnCaptionStrip(w), inWindow)) return HTCAPTION;
            TPoint c = p;
            ScreenToClient(wnd, c);
            // What is in the window but outside the client area counts as border, without telling
            // the sides apart.
            return PtInRect(ClientRectOf(w), c) ? HTCLIENT : HTBORDER;
        }
        case WM_SETCURSOR: {
            // The low word holds the hit code; the signed cast keeps negative codes negative.
            LRESULT hit = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
            switch (hit) {
                case HTLEFT:
                case HTRIGHT: SetCursor(IDC_SIZEWE); break;
                case HTTOP:
                case HTBOTTOM: SetCursor(IDC_SIZENS); break;
                case HTTOPLEFT:
                case HTBOTTOMRIGHT: SetCursor(IDC_SIZENWSE); break;
                case HTTOPRIGHT:
                case HTBOTTOMLEFT: SetCursor(IDC_SIZENESW); break;
                default: SetCursor(IDC_ARROW); break;
            }
            return 0;
        }
        case WM_NCACTIVATE:
            w->NcActive = wParam != 0;
            if (!IsRectEmpty(DrawnCaptionStrip(w)) && IsShown(w)) {
                // Draws the caption at once instead of waiting for the next paint pass. A null
                // canvas is harmless, as PaintDrawnCaption and ReleaseDC both accept it.
                HDC dc = GetWindowDC(wnd);
                PaintDrawnCaption(w, dc);
                ReleaseDC(wnd, dc);
            }
            return 1;
        case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->Text.size());
        case WM_GETTEXT: {
            if (wParam == 0 || lParam == 0) return 0;
            // One byte is kept for the terminator: a buffer of 5 with the text "Window" receives
            // "Wind" and a zero, and the result is 4.
            size_t n = std::min<size_t>(wParam - 1, w->Text.size());
            auto* buf = reinterpret_cast<char*>(lParam);
            std::copy_n(w->Text.data(), n, buf);
            buf[n] = 0;
            return static_cast<LRESULT>(n);
        }
        case WM_SETTEXT:
            w->Text = lParam ? AnsiString(reinterpret_cast<const char*>(lParam)) : AnsiString();
            if (IsTop(w)) Backend().SetNativeCaption(wnd, w->Text);
            // The drawn strip shows the text, so the frame has to be painted again; a native
            // caption is updated by the backend.
            if (w->DrawnCaption) w->NcInvalid = true;
            return 1;
        case WM_CLOSE: DestroyWindow(wnd); return 0;
        case WM_SYSCOMMAND:
            // The low four bits of the command are reserved for the system, so they are masked off
            // before comparing.
            switch (wParam & 0xFFF0) {
                case SC_CLOSE: SendMessage(wnd, WM_CLOSE); break;
                case SC_MINIMIZE: ShowWindow(wnd, SW_MINIMIZE); break;
                case SC_RESTORE: ShowWindow(wnd, SW_RESTORE); break;
                default: break;
            }
            return 0;
        // Alt with a character, and F10 alone, ask the top-level window for its menu.
        case WM_SYSCHAR:
            // Bit 29 of lParam is set while Alt is held down; without it the character is not a
            // menu request.
            if (lParam & 0x20000000) SendMessage(TopLevelOf(wnd), WM_SYSCOMMAND, SC_KEYMENU, wParam & 0xFF);
            return 0;
        case WM_SYSKEYDOWN:
            // GetKeyState is negative while a key is down, so these tests demand that Shift, Ctrl
            // and Alt are all up.
            if (wParam == VK_F10 && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 &&
                GetKeyState(VK_MENU) >= 0)
                SendMessage(TopLevelOf(wnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
            return 0;
        // Unhandled wheel messages climb from parent to parent until a procedure deals with them
        // or the top-level window is reached.
        case WM_MOUSEWHEEL: return w->Parent ? SendMessage(w->Parent, msg, wParam, lParam) : 0;
        case WM_MOUSEACTIVATE: return 1;
        case WM_ACTIVATE: {
            // An activated window without a focused descendant takes the focus itself.
            HWND focus = GetFocus();
            // Focus already inside the window is left alone, so activation does not take it from a
            // child.
            if (LOWORD(wParam) != WA_INACTIVE && focus != wnd && !IsChild(wnd, focus)) SetFocus(wnd);
            return 0;
        }
        default: return 0;
    }
}

// Calls the procedure directly on the caller's stack, bypassing the queue. An unknown handle
// yields 0, and a record marked Destroying is reached only by WM_DESTROY and WM_NCDESTROY.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWindowRec* w = Find(wnd);
    if (!w) {
        // A window being destroyed still hears its last messages.
        auto it = State().Windows.find(wnd);
        if (it == State().Windows.end() || !(msg == WM_DESTROY || msg == WM_NCDESTROY)) return 0;
        w = it->second.get();
    }
    TWndProc proc = w->Proc;  // a copy: the procedure may replace itself
    if (!proc) return DefWindowProc(wnd, msg, wParam, lParam);
    return proc(wnd, msg, wParam, lParam);
}

// The handle is not checked, so true means only that the message was queued. The lock ends with
// the inner block, so the loop is woken without it being held.
bool PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto& st = State();
    {
        std::lock_guard<std::mutex> lock(st.QueueLock);
        TMsg m;
        m.hwnd = wnd;
        m.message = msg;
        m.wParam = wParam;
        m.lParam = lParam;
        st.Queue.push_back(m);
    }
    WakeMessageLoop();
    return true;
}

void BroadcastToChildren(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TWindowRec* w = Find(wnd);
    if (!w) return;
    // Goes over a copy because handlers may change the list. Each child hears the message before
    // its own children; one that destroys itself simply ends that branch.
    for (HWND c : std::vector<HWND>(w->Children)) {
        SendMessage(c, msg, wParam, lParam);
        BroadcastToChildren(c, msg, wParam, lParam);
    }
}

// Takes the first match in queue order and leaves skipped messages where they are. With both
// filter bounds zero, every message passes; otherwise the range includes both ends.
bool PeekMessage(TMsg& msg, HWND wnd, UINT filterMin, UINT filterMax, uint32_t remove) {
    auto& st = State();
    std::lock_guard<std::mutex> lock(st.QueueLock);
    for (auto it = st.Queue.begin(); it != st.Queue.end(); ++it) {
        if (wnd && it->hwnd != wnd) continue;
        if ((filterMin || filterMax) && (it->message < filterMin || it->message > filterMax)) continue;
        msg = *it;
        if (remove & PM_REMOVE) {
            st.Queue.erase(it);
            // Runs with QueueLock held, so TrackKeyState must not take that lock: the mutex is not
            // recursive. A message merely looked at leaves the key state alone.
            TrackKeyState(msg);
        }
        return true;
    }
    return false;
}

void PostQuitMessage(int exitCode) {
    auto& st = State();
    std::lock_guard<std::mutex> lock(st.QueueLock);
    // Kept as a flag beside the queue instead of a queued message, so PeekMessage does not return
    // it.
    st.QuitPosted = true;
    st.QuitCode = exitCode;
}

bool QuitRequested(int* exitCode) {
    auto& st = State();
    std::lock_guard<std::mutex> lock(st.QueueLock);
    // Written even when no quit was posted, so callers must go by the return value. ClearQuit
    // resets the flag but leaves the code.
    if (exitCode) *exitCode = st.QuitCode;
    return st.QuitPosted;
}

void ClearQuit() {
    auto& st = State();
    std::lock_guard<std::mutex> lock(st.QueueLock);
    st.QuitPosted = false;
}

TWndProc GetWindowProc(HWND wnd) {
    TWindowRec* w = Find(wnd);
    return w ? w->Proc : TWndProc();
}

// The swap leaves the previous procedure in proc, which is returned so that a caller can chain to
// it through CallWindowProc. Setting an empty one sends messages to DefWindowProc.
TWndProc SetWindowProc(HWND wnd, TWndProc proc) {
    TWindowRec* w = Find(wnd);
    if (!w) return TWndProc();
    std::swap(w->Proc, proc);
    return proc;
}

LRESULT CallWindowProc(const TWndProc& proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(wnd, msg, wParam, lParam) : DefWindowProc(wnd, msg, wParam, lParam);
}

int32_t GetWindowLong(HWND wnd, int index) {
    TWindowRec* w = Find(wnd);
    if (!w) return 0;
    switch (index) {
        case GWL_STYLE: return static_cast<int32_t>(w->Style);
        case GWL_EXSTYLE: return static_cast<int32_t>(w->ExStyle);
        case GWL_USERDATA: return w->UserData;
        case GWL_ID: return w->ControlId;
        default: return 0;
    }
}

int32_t SetWindowLong(HWND wnd, int index, int32_t value) {
    TWindowRec* w = Find(wnd);
    if (!w) return 0;
    int32_t old = GetWindowLong(wnd, index);
    switch (index) {
        case GWL_STYLE: {
            uint32_t v = static_cast<uint32_t>(value);
            bool visible = (v & WS_VISIBLE) != 0;
            // The old visible bit is kept and a change goes through ShowWindow, so that the
            // messages, focus, native window and invalidation follow. Other style changes do not
            // recompute the insets; SetWindowPos with SWP_FRAMECHANGED does.
            w->Style = (v & ~WS_VISIBLE) | (w->Style & WS_VISIBLE);
            if (visible != ((w->Style & WS_VISIBLE) != 0)) ShowWindow(wnd, visible ? SW_SHOWNA : SW_HIDE);
            break;
        }
        case GWL_EXSTYLE: w->ExStyle = static_cast<uint32_t>(value); break;
        case GWL_USERDATA: w->UserData = value; break;
        case GWL_ID: w->ControlId = value; break;
        default: break;
    }
    return old;
}

AnsiString GetClassName(HWND wnd) {
    TWindowRec* w = Find(wnd);
    return w ? w->ClassName : AnsiString();
}

// Asks through messages, so a procedure that keeps its own text can answer.
AnsiString GetWindowText(HWND wnd) {
    TWindowRec* w = Find(wnd);
    if (!w) return AnsiString();
    LRESULT len = SendMessage(wnd, WM_GETTEXTLENGTH);
    if (len <= 0) return AnsiString();
    // One byte more than the length, for the terminator: "abc" needs 4, and the resize then cuts
    // it back to 3. The clamp guards against a handler that reports more than the announced
    // length, or a negative count.
    std::string buf(static_cast<size_t>(len) + 1, '\0');
    LRESULT got = SendMessage(wnd, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()));
    buf.resize(static_cast<size_t>(std::clamp<LRESULT>(got, 0, len)));
    return buf;
}

bool SetWindowText(HWND wnd, const AnsiString& text) {
    if (!Find(wnd)) return false;
    // The pointer is only good during the call, so a handler must copy the text, as DefWindowProc
    // does.
    SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    return true;
}

HWND GetParent(HWND wnd) {
    TWindowRec* w = Find(wnd);
    if (!w) return 0;
    // Falls back to the owner for a top-level window. Code walking the tree must use the Parent
    // field instead, which never names an owner.
    return w->Parent ? w->Parent : w->Owner;
}

HWND SetParent(HWND wnd, HWND newParent) {
    auto& st = State();
    TWindowRec* w = Find(wnd);
    // Refuses the window itself and its descendants as the new parent: that would close a loop,
    // and the walks up the Parent chain would not end. A result of 0 can also mean that the window
    // was top-level before.
    if (!w || (newParent && !Find(newParent)) || newParent == wnd || (newParent && IsChild(wnd, newParent))) return 0;
    HWND old = w->Parent;
    if (old == newParent) return old;
    bool shown = IsShown(w);
    if (shown) InvalidateParentArea(w);
    TRect screen;
    // Taken while the old chain of parents still gives the position; it becomes Bounds if the
    // window turns top-level.
    GetWindowRect(wnd, screen);
    Unlink(w);
    // Parent still holds the old value here, so this asks whether the window was top-level until
    // now. Its native window and image go, because a child paints into the image of its top-level
    // window.
    if (IsTop(w)) {
        Backend().DestroyNative(wnd);
        w->Image.reset();
    }
    w->Parent = newParent;
    if (newParent) {
        // Bounds keep their numbers, now in the new parent's client coordinates.
        w->Style |= WS_CHILD;
        w->Style &= ~WS_POPUP;
        Link(w, false);
    } else {
        w->Bounds = screen;
        w->Style &= ~WS_CHILD;
        w->Style |= WS_POPUP;
        // PlaceTop unlinks the window again and puts it behind the top-most ones, which Link alone
        // would not do.
        Link(w, false);
        PlaceTop(w);
        EnsureImage(w);
        Backend().CreateNative(wnd, w->Bounds, w->Text, w->Style, w->ExStyle);
        if (w->Style & WS_VISIBLE) Backend().ShowNative(wnd, true, false);
    }
    // Focus inside a window that moved to another top-level stays where it is.
    (void)st;
    // Frame widths depend on being top-level, since a native frame has no insets of its own, so
    // they are recomputed after the change.
    RecalcInsets(w);
    InvalidateAll(w, true);
    return old;
}

HWND GetWindowOwner(HWND wnd) {
    TWindowRec* w = Find(wnd);
    return w ? w->Owner : 0;
}

HWND GetTopLevel(HWND wnd) {
    TWindowRec* w = Find(wnd);
    while (w && w->Parent) w = Find(w->Parent);
    return w ? w->Id : 0;
}

HWND GetDesktopWindow() { return 0; }

std::vector<HWND> GetChildren(HWND wnd) {
    TWindowRec* w = Find(wnd);
    return w ? w->Children : std::vector<HWND>();
}

std::vector<HWND> GetTopLevelWindows() { return State().TopLevels; }

// Adds up positions and insets from the top-level window down, in screen coordinates. A top-level
// window at Left 100 with an inset of 4 puts a child at Left 10 at 114.
bool GetWindowRect(HWND wnd, TRect& r) {
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    if (IsTop(w)) {
        r = w->Bounds;
        return true;
    }
    TRect parent;
    GetWindowRect(w->Parent, parent);
    const TWindowRec* p = Find(w->Parent);
    r = w->Bounds;
    OffsetRect(r, parent.Left + p->Insets.Left, parent.Top + p->Insets.Top);
    return true;
}

bool GetClientRect(HWND wnd, TRect& r) {
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    r = ClientRectOf(w);
    return true;
}

bool ClientToScreen(HWND wnd, TPoint& p) {
    TWindowRec* w = Find(wnd);
    TRect wr;
    if (!w || !GetWindowRect(wnd, wr)) return false;
    p.X += wr.Left + w->Insets.Left;
    p.Y += wr.Top + w->Insets.Top;
    return true;
}

bool ScreenToClient(HWND wnd, TPoint& p) {
    TWindowRec* w = Find(wnd);
    TRect wr;
    if (!w || !GetWindowRect(wnd, wr)) return false;
    p.X -= wr.Left + w->Insets.Left;
    p.Y -= wr.Top + w->Insets.Top;
    return true;
}

// Goes by way of the screen; a zero handle on either side means that end is already in screen
// coordinates.
void MapWindowPoints(HWND from, HWND to, TPoint* points, int count) {
    for (int i = 0; i < count; ++i) {
        if (from) ClientToScreen(from, points[i]);
        if (to) ScreenToClient(to, points[i]);
    }
}

bool MoveWindow(HWND wnd, int32_t x, int32_t y, int32_t w, int32_t h, bool repaint) {
    return SetWindowPos(wnd, 0, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

void SetWindowMinSize(HWND wnd, int32_t width, int32_t height) {
    TWindowRec* w = Find(wnd);
    if (!w || !IsTop(w)) return;
    w->MinWidth = std::max(0, width);
    w->MinHeight = std::max(0, height);
    Backend().SetNativeMinSize(wnd, w->MinWidth, w->MinHeight);
    // Passes the current size on purpose: SetWindowPos raises it to the new minimum.
    if (w->Bounds.Width() < w->MinWidth || w->Bounds.Height() < w->MinHeight)
        SetWindowPos(wnd, 0, 0, 0, w->Bounds.Width(), w->Bounds.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The order matters: the old area is invalidated first, then z-order, Bounds, insets, image and
// native window are brought up to date, and only then do the handlers hear of it.
bool SetWindowPos(HWND wnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy, uint32_t flags) {
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    TRect old = w->Bounds;
    TRect now = old;
    if (!(flags & SWP_NOMOVE)) now = Bounds(x, y, old.Width(), old.Height());
    if (!(flags & SWP_NOSIZE)) {
        // The minimum applies to top-level windows only: with MinWidth 200, a cx of 150 becomes
        // 200.
        if (IsTop(w)) cx = std::max(cx, w->MinWidth), cy = std::max(cy, w->MinHeight);
        now.Right = now.Left + std::max(0, cx), now.Bottom = now.Top + std::max(0, cy);
    }
    bool moved = now.Left != old.Left || now.Top != old.Top;
    bool sized = now.Width() != old.Width() || now.Height() != old.Height();
    bool shown = IsShown(w);
    if (moved || sized || !(flags & SWP_NOZORDER)) {
        // Bounds still holds the old place, so this uncovers what the window leaves behind. The
        // new place is covered by InvalidateAll further down.
        if (shown && !(flags & SWP_NOREDRAW)) InvalidateParentArea(w);
    }
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) w->ExStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) w->ExStyle &= ~WS_EX_TOPMOST;
        if (insertAfter == HWND_BOTTOM) {
            Unlink(w);
            Link(w, true);
        } else if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
            PlaceTop(w);
        } else if (Find(insertAfter)) {
            Unlink(w);
            std::vector<HWND>& list = w->Parent ? Find(w->Parent)->Children : State().TopLevels;
            // Searched only after Unlink, since that shifts the list. The window goes right after
            // insertAfter, which is directly beneath it.
            auto it = std::find(list.begin(), list.end(), insertAfter);
            list.insert(it == list.end() ? list.end() : it + 1, w->Id);
        }
        if (IsTop(w) && shown) Backend().RaiseNative(wnd);
    }
    // Set before RecalcInsets, which passes Bounds to the WM_NCCALCSIZE handler.
    w->Bounds = now;
    if (sized || (flags & SWP_FRAMECHANGED)) RecalcInsets(w);
    if (!Find(wnd)) return false;
    if (IsTop(w) && (moved || sized)) {
        EnsureImage(w);
        Backend().SetNativeBounds(wnd, w->Bounds);
    }
    if ((moved || sized || (flags & SWP_FRAMECHANGED) || !(flags & SWP_NOZORDER)) && !(flags & SWP_NOREDRAW))
        InvalidateAll(w, true);
    if (flags & SWP_SHOWWINDOW) ShowWindow(wnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW) ShowWindow(wnd, SW_HIDE);
    if (moved || sized || (flags & SWP_FRAMECHANGED)) {
        TWindowPos pos{wnd, insertAfter, now.Left, now.Top, now.Width(), now.Height(), flags};
        SendMessage(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
        if (!Find(wnd)) return true;
        // Taken before WM_MOVE, so WM_SIZE reports the size reached by this call even if that
        // handler resizes the window again.
        TRect client = ClientRectOf(w);
        if (moved) SendMessage(wnd, WM_MOVE, 0, MAKELPARAM(now.Left + w->Insets.Left, now.Top + w->Insets.Top));
        if (sized && Find(wnd)) SendMessage(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
    }
    // shown is the state from before the call; a window made visible by SWP_SHOWWINDOW is
    // activated by ShowWindow instead.
    if (!(flags & SWP_NOACTIVATE) && IsTop(w) && !(flags & SWP_NOZORDER) && shown && !(w->ExStyle & WS_EX_NOACTIVATE))
        SetActiveWindow(wnd);
    return true;
}

bool BringWindowToTop(HWND wnd) { return SetWindowPos(wnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE); }

// Returns whether the window's visible bit was set before the call, not whether the call
// succeeded.
bool ShowWindow(HWND wnd, int cmd) {
    auto& st = State();
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    bool was = (w->Style & WS_VISIBLE) != 0;
    if (w->MessageOnly) return false;
    if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) {
        if (IsTop(w) && !w->Minimized) {
            w->Minimized = true;
            // A minimized window keeps WS_VISIBLE; IsShown reports it as hidden because of
            // Minimized.
            w->Style |= WS_VISIBLE;
            Backend().MinimizeNative(wnd);
            SendMessage(wnd, WM_SIZE, SIZE_MINIMIZED, 0);
            if (st.Active == wnd) NativeActivated(wnd, false);
        }
        return was;
    }
    // Does not return here: the code below goes on to activate the window, or to show it if its
    // visible bit was off.
    if (cmd == SW_RESTORE && w->Minimized) {
        w->Minimized = false;
        Backend().RestoreNative(wnd);
        TRect c = ClientRectOf(w);
        SendMessage(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.Width(), c.Height()));
        InvalidateAll(w, true);
    }
    bool show = cmd != SW_HIDE;
    if (show == was) {
        if (show && IsTop(w) && cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && !(w->ExStyle & WS_EX_NOACTIVATE))
            SetActiveWindow(wnd);
        return was;
    }
    // Sent before the bit changes, so the handler still sees the old state. It may destroy the
    // window, hence the new lookup.
    SendMessage(wnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    w = Find(wnd);
    if (!w) return was;
    if (show) {
        w->Style |= WS_VISIBLE;
        InvalidateAll(w, true);
        if (IsTop(w)) {
            bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && !(w->ExStyle & WS_EX_NOACTIVATE);
            PlaceTop(w);
            Backend().ShowNative(wnd, true, activate);
            if (activate) SetActiveWindow(wnd);
        }
    } else {
        InvalidateParentArea(w);
        w->Style &= ~WS_VISIBLE;
        if (st.Focus && (st.Focus == wnd || IsChild(wnd, st.Focus))) {
            HWND old = st.Focus;
            // Cleared before WM_KILLFOCUS, so the handler finds no window in focus. The focus is
            // not passed on to another window.
            st.Focus = 0;
            SendMessage(old, WM_KILLFOCUS, 0, 0);
        }
        if (st.Capture && (st.Capture == wnd || IsChild(wnd, st.Capture))) ReleaseCapture();
        if (IsTop(w)) {
            Backend().ShowNative(wnd, false, false);
            if (st.Active == wnd) {
                // Activation goes to the owner if it is shown, otherwise to the topmost window
                // that is shown, enabled and willing to be activated. With no candidate the
                // application loses activation.
                HWND next = 0;
                if (w->Owner && Find(w->Owner) && IsShown(Find(w->Owner))) next = w->Owner;
                for (HWND t : st.TopLevels) {
                    if (next) break;
                    TWindowRec* o = Find(t);
                    if (o && o->Id != wnd && IsShown(o) && !(o->ExStyle & WS_EX_NOACTIVATE) && IsUsable(o)) next = t;
                }
                if (next)
                    SetActiveWindow(next);
                else
                    NativeActivated(wnd, false);
            }
        }
    }
    return was;
}

bool IsWindowVisible(HWND wnd) {
    TWindowRec* w = Find(wnd);
    return w && IsShown(w);
}

bool IsWindowEnabled(HWND wnd) {
    TWindowRec* w = Find(wnd);
    return w && !(w->Style & WS_DISABLED);
}

bool EnableWindow(HWND wnd, bool enable) {
    auto& st = State();
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    bool wasDisabled = (w->Style & WS_DISABLED) != 0;
    // Nothing to change: for a disabled window and enable false, both sides are true. As in Win32,
    // the result says whether the window was disabled before, not whether the call worked.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable)
        w->Style &= ~WS_DISABLED;
    else {
        w->Style |= WS_DISABLED;
        if (st.Focus && (st.Focus == wnd || IsChild(wnd, st.Focus))) {
            HWND old = st.Focus;
            st.Focus = 0;
            SendMessage(old, WM_KILLFOCUS, 0, 0);
        }
        if (st.Capture && (st.Capture == wnd || IsChild(wnd, st.Capture))) ReleaseCapture();
    }
    SendMessage(wnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsIconic(HWND wnd) {
    TWindowRec* w = Find(wnd);
    return w && w->Minimized;
}

// True for descendants at any depth, but not for the window itself.
bool IsChild(HWND parent, HWND wnd) {
    TWindowRec* w = Find(wnd);
    while (w && w->Parent) {
        if (w->Parent == parent) return true;
        w = Find(w->Parent);
    }
    return false;
}

namespace {
// Children is topmost first, so the first visible child holding the point wins and the search goes
// down into it without trying the siblings beneath. Disabled and transparent windows are hit as
// well.
HWND DeepestAt(TWindowRec* w, TPoint screen) {
    for (HWND c : w->Children) {
        TWindowRec* child = Find(c);
        if (!child || !(child->Style & WS_VISIBLE)) continue;
        TRect r;
        GetWindowRect(c, r);
        if (PtInRect(r, screen)) return DeepestAt(child, screen);
    }
    return w->Id;
}
}  // namespace

HWND WindowFromPoint(TPoint screen) {
    for (HWND t : State().TopLevels) {
        TWindowRec* w = Find(t);
        if (!w || !IsShown(w)) continue;
        if (PtInRect(w->Bounds, screen)) return DeepestAt(w, screen);
    }
    return 0;
}

// Looks at direct children only, unlike WindowFromPoint. Their Bounds are in the parent's client
// coordinates, so the point needs no conversion.
HWND ChildWindowFromPoint(HWND parent, TPoint client) {
    TWindowRec* w = Find(parent);
    if (!w) return 0;
    for (HWND c : w->Children) {
        TWindowRec* child = Find(c);
        if (child && (child->Style & WS_VISIBLE) && PtInRect(child->Bounds, client)) return c;
    }
    return PtInRect(ClientRectOf(w), client) ? parent : 0;
}

TRect GetScreenRect() { return Backend().ScreenRect(); }
TRect GetWorkArea() { return Backend().WorkArea(); }

bool GetCaptionRect(HWND wnd, TRect& r) {
    r = TRect{};
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    r = DrawnCaptionStrip(w);
    TRect box = DrawnCaptionCloseBox(w);
    // The same limit PaintDrawnCaption sets for its text, 2 short of the close box. Without a
    // drawn caption the rectangle is empty, yet the result is true.
    if (!IsRectEmpty(box)) r.Right = std::max(r.Left, box.Left - 2);
    return true;
}

// Keeps the client height when the caption changes hands. If the top inset goes from 0 to 20, a
// height of 300 becomes 320 and the client area stays 300; switching back takes the 20 off again.
bool SetDrawnCaption(HWND wnd, bool drawn) {
    TWindowRec* w = Find(wnd);
    if (!w || !IsTop(w) || w->MessageOnly) return false;
    if (w->DrawnCaption == drawn) return true;
    const int32_t oldTop = w->Insets.Top;
    w->DrawnCaption = drawn;
    RecalcInsets(w);
    if (!Find(wnd)) return false;
    const int32_t grow = w->Insets.Top - oldTop;
    if (HasCaptionStyle(w->Style)) Backend().SetNativeDecorated(wnd, !drawn);
    w->NcInvalid = true;
    SetWindowPos(wnd, 0, 0, 0, w->Bounds.Width(), std::max(0, w->Bounds.Height() + grow),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

bool HasDrawnCaption(HWND wnd) {
    TWindowRec* w = Find(wnd);
    return w && w->DrawnCaption;
}

void ResetWindowSystem() {
    auto& st = State();
    // Works on a copy; a window already destroyed along with its owner is simply not found.
    // Handlers still run here, so the queue, timers and input state are cleared afterwards.
    for (HWND t : std::vector<HWND>(st.TopLevels)) DestroyWindow(t);
    {
        std::lock_guard<std::mutex> lock(st.QueueLock);
        st.Queue.clear();
        st.QuitPosted = false;
    }
    st.Timers.clear();
    st.Focus = st.Active = st.Capture = 0;
    st.AppActive = false;
    std::fill(std::begin(st.KeyDown), std::end(st.KeyDown), false);
    std::fill(std::begin(st.KeyState), std::end(st.KeyState), false);
    st.Cursor = TPoint{-1, -1};
    st.Drag = TDragRec{};
    st.LastDownWnd = 0;
    st.Dcs.clear();
    DestroyCaret();
    st.CursorShape = IDC_ARROW;
}
