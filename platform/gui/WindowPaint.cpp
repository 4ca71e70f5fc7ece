// Invalidation, the paint phase (non-client, erase, paint), device contexts on the window images,
// presenting to the backend, and the caret.
#include <algorithm>

#include "platform/gui/Backend.h"
#include "platform/gui/WindowState.h"
#include "platform/rtl/Clock.h"

namespace kelbor::gui {

// Records which parts of each window need painting, paints them into the image of the top-level
// window and hands changed images to the backend. Invalidation only sets state: a client region in
// Invalid and the Erase and NcInvalid flags. The paint pass walks down from a window, moves its
// region into image coordinates, clips it to what is visible, sends the paint messages and sets
// Dirty on the top-level record. Presenting must come after painting, since it clears Dirty and
// passes on the image along with the caret rectangle, which is kept apart from the pixels.
void MarkDirty(const TWindowRec* w) {
    TWindowRec* top = Find(GetTopLevel(w->Id));
    if (top) top->Dirty = true;
}

// Recursion marks hidden descendants too; PaintTree passes them over while they lack WS_VISIBLE.
void InvalidateAll(TWindowRec* w, bool children) {
    w->Invalid = TRegion(ClientRectOf(w));
    w->Erase = true;
    w->NcInvalid = true;
    if (!children) return;
    for (HWND c : w->Children) {
        if (TWindowRec* child = Find(c)) InvalidateAll(child, true);
    }
}

// Works from the window's current Bounds and z-order place, so callers run it before they move,
// unlink or hide the window. A top-level window has no parent image to repair and only needs
// presenting.
void InvalidateParentArea(TWindowRec* w) {
    if (IsTop(w)) {
        MarkDirty(w);
        return;
    }
    TWindowRec* parent = Find(w->Parent);
    if (!parent) return;
    // Bounds and the parent's Invalid share the parent's client coordinates, so no offset is
    // needed. A child at 90..120 in a client area 100 wide adds only 90..100.
    parent->Invalid = parent->Invalid.United(TRegion(w->Bounds)).Intersected(TRegion(ClientRectOf(parent)));
    parent->Erase = true;
    // Siblings below that the window covered show again.
    bool below = false;
    for (HWND s : parent->Children) {
        if (s == w->Id) {
            below = true;
            continue;
        }
        TWindowRec* sib = Find(s);
        if (!below || !sib) continue;
        TRect overlap;
        if (IntersectRect(overlap, sib->Bounds, w->Bounds)) InvalidateAll(sib, true);
    }
}

namespace {

// A canvas on the top-level image at `origin`, clipped to `clip` (image coordinates).
std::unique_ptr<TCanvas> MakeDc(TWindowRec* top, TPoint origin, const TRegion& clip) {
    auto dc = std::make_unique<TCanvas>();
    dc->SetSurface(top->Image->Surface());
    dc->SelectClipRgn(&clip);
    dc->SetOrigin(origin);
    return dc;
}

// Paints frame, background and content, then the children. Handlers may destroy windows, so the
// record is looked up again by handle between these stages.
void PaintTree(TWindowRec* top, HWND wnd) {
    TWindowRec* w = Find(wnd);
    if (!w || !(w->Style & WS_VISIBLE)) return;
    if (w->NcInvalid) {
        // Cleared before the message, so a frame invalidated by the handler stays pending for the
        // next pass.
        w->NcInvalid = false;
        TRegion region = VisibleWindowRegion(w);
        if (w->Insets.Left || w->Insets.Top || w->Insets.Right || w->Insets.Bottom) {
            TPoint co = ClientOrigin(w);
            TRect cr = ClientRectOf(w);
            OffsetRect(cr, co.X, co.Y);
            // Leaves only the ring around the client area: a 100 by 50 window with insets of 2
            // loses its inner 96 by 46.
            region = region.Subtracted(TRegion(cr));
            if (!region.IsEmpty()) {
                // The canvas dies at the end of this block, so the pointer in wParam is good only
                // while the message is being handled.
                auto dc = MakeDc(top, WindowOrigin(w), region);
                SendMessage(wnd, WM_NCPAINT, reinterpret_cast<WPARAM>(dc.get()), 0);
                top->Dirty = true;
            }
        }
    }
    w = Find(wnd);
    if (!w) return;
    if (!w->Invalid.IsEmpty()) {
        TPoint co = ClientOrigin(w);
        TRegion region = w->Invalid;
        region.Offset(co.X, co.Y);
        region = region.Intersected(VisibleClientRegion(w));
        bool erase = w->Erase;
        // Cleared first: what the handlers invalidate while painting is kept for the next pass.
        w->Invalid = TRegion();
        w->Erase = false;
        if (!region.IsEmpty()) {
            if (erase) {
                auto dc = MakeDc(top, co, region);
                SendMessage(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.get()), 0);
            }
            // The erase handler may have destroyed the window. Painting gets a fresh canvas, so
            // nothing selected while erasing carries over.
            if (Find(wnd)) {
                auto dc = MakeDc(top, co, region);
                SendMessage(wnd, WM_PAINT, reinterpret_cast<WPARAM>(dc.get()), 0);
            }
            top->Dirty = true;
        }
    }
    w = Find(wnd);
    if (!w) return;
    // A copy, because handlers may change Children during the walk. It runs backwards, bottom
    // window first, so that transparent siblings paint over what lies beneath them.
    std::vector<HWND> children = w->Children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) PaintTree(top, *it);
}

// Stops at a hidden window just as PaintTree does; otherwise invalid children of a hidden window
// would start a walk that paints nothing.
bool HasPending(const TWindowRec* w) {
    if (!(w->Style & WS_VISIBLE)) return false;
    if (!w->Invalid.IsEmpty() || w->NcInvalid) return true;
    for (HWND c : w->Children) {
        const TWindowRec* child = Find(c);
        if (child && HasPending(child)) return true;
    }
    return false;
}

// Empty when the caret is hidden, in its off phase or in another top-level window. With the client
// origin at (10, 30), Pos (5, 2) and size 1 by 16 it covers 15..16 by 32..48, before clipping to
// the visible client area.
TRect CaretRectIn(const TWindowRec* top) {
    auto& c = State().Caret;
    if (!c.Wnd || c.HideLevel > 0 || !c.BlinkOn || GetTopLevel(c.Wnd) != top->Id) return TRect{};
    TWindowRec* w = Find(c.Wnd);
    if (!w || !IsShown(w)) return TRect{};
    TPoint o = ClientOrigin(w);
    TRect r = Bounds(o.X + c.Pos.X, o.Y + c.Pos.Y, c.Width, c.Height);
    TRegion visible = VisibleClientRegion(w).Intersected(TRegion(r));
    return visible.IsEmpty() ? TRect{} : visible.Box();
}

}  // namespace

void PaintPending() {
    // Iterates over a copy, as paint handlers may create, destroy or reorder top-level windows.
    for (HWND t : std::vector<HWND>(State().TopLevels)) {
        TWindowRec* top = Find(t);
        if (!top || !IsShown(top) || !top->Image || !HasPending(top)) continue;
        PaintTree(top, t);
    }
}

void PresentDirty() {
    for (HWND t : std::vector<HWND>(State().TopLevels)) {
        TWindowRec* top = Find(t);
        if (!top || !top->Dirty || !top->Image) continue;
        // A window that is not shown loses the flag without being presented; showing or restoring
        // it invalidates everything, and painting sets the flag again.
        top->Dirty = false;
        if (IsShown(top)) Backend().Present(t, *top->Image, CaretRectIn(top));
    }
}

void BlinkCaret() {
    auto& c = State().Caret;
    if (!c.Wnd || c.HideLevel > 0) return;
    uint64_t now = Clock().TickCount();
    if (now < c.NextBlink) return;
    c.BlinkOn = !c.BlinkOn;
    // Counted from now and not from the missed deadline, so a late call flips the caret once
    // instead of catching up.
    c.NextBlink = now + State().BlinkTime;
    if (TWindowRec* w = Find(c.Wnd)) MarkDirty(w);
}

}  // namespace kelbor::gui

using namespace kelbor::gui;

bool InvalidateRect(HWND wnd, const TRect* r, bool erase) {
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    TRect area = ClientRectOf(w);
    if (r) IntersectRect(area, area, *r);
    if (!IsRectEmpty(area)) w->Invalid = w->Invalid.United(TRegion(area));
    // A request to erase sticks until PaintTree takes it, even if later calls pass false.
    w->Erase = w->Erase || erase;
    // Beneath a transparent window its parent paints first.
    if ((w->ExStyle & WS_EX_TRANSPARENT) && !IsTop(w) && !IsRectEmpty(area)) {
        TRect inParent = area;
        // From client to parent client coordinates: with Bounds.Left 20 and a left inset of 2, x 5
        // becomes 27. The call climbs on while the parents are transparent too.
        OffsetRect(inParent, w->Bounds.Left + w->Insets.Left, w->Bounds.Top + w->Insets.Top);
        InvalidateRect(w->Parent, &inParent, true);
    }
    return true;
}

bool ValidateRect(HWND wnd, const TRect* r) {
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    w->Invalid = r ? w->Invalid.Subtracted(TRegion(*r)) : TRegion();
    return true;
}

bool UpdateWindow(HWND wnd) {
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    TWindowRec* top = Find(GetTopLevel(wnd));
    // Paints only this window and its descendants, while PresentDirty below covers all top-level
    // windows.
    if (top && top->Image && IsShown(w)) PaintTree(top, wnd);
    PresentDirty();
    return true;
}

bool RedrawWindow(HWND wnd, const TRect* r, uint32_t flags) {
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    if (flags & RDW_INVALIDATE) {
        // This path already sets Erase and NcInvalid on the whole subtree, so RDW_ERASE and
        // RDW_FRAME add nothing to it.
        if (flags & RDW_ALLCHILDREN && !r)
            InvalidateAll(w, true);
        else
            InvalidateRect(wnd, r, (flags & RDW_ERASE) != 0);
        if (flags & RDW_FRAME) w->NcInvalid = true;
    }
    if (flags & RDW_VALIDATE) ValidateRect(wnd, r);
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(wnd);
    return true;
}

bool GetUpdateRect(HWND wnd, TRect& r) {
    TWindowRec* w = Find(wnd);
    r = TRect{};
    if (!w || w->Invalid.IsEmpty()) return false;
    r = w->Invalid.Box();
    return true;
}

void UpdateAllWindows() {
    PaintPending();
    PresentDirty();
}

// The canvas belongs to State().Dcs until ReleaseDC frees it. A window that is not shown gets an
// empty clip region.
HDC GetDC(HWND wnd) {
    TWindowRec* w = Find(wnd);
    if (!w) return nullptr;
    TWindowRec* top = Find(GetTopLevel(wnd));
    if (!top || !top->Image) return nullptr;
    TRegion clip = IsShown(w) ? VisibleClientRegion(w) : TRegion();
    auto dc = std::make_unique<TCanvas>();
    dc->SetSurface(top->Image->Surface());
    dc->SelectClipRgn(&clip);
    dc->SetOrigin(ClientOrigin(w));
    // Set in advance, as nothing here sees the drawing that follows.
    top->Dirty = true;
    HDC result = dc.get();
    State().Dcs.push_back(std::move(dc));
    return result;
}

HDC GetWindowDC(HWND wnd) {
    TWindowRec* w = Find(wnd);
    if (!w) return nullptr;
    TWindowRec* top = Find(GetTopLevel(wnd));
    if (!top || !top->Image) return nullptr;
    TRegion clip = IsShown(w) ? VisibleWindowRegion(w) : TRegion();
    // VisibleWindowRegion does not cut out the window's own children, so it is done here, for
    // transparent ones as well.
    for (HWND c : w->Children) {
        const TWindowRec* child = Find(c);
        if (!child || !(child->Style & WS_VISIBLE)) continue;
        TPoint o = WindowOrigin(child);
        clip = clip.Subtracted(TRegion(Bounds(o.X, o.Y, child->Bounds.Width(), child->Bounds.Height())));
    }
    auto dc = std::make_unique<TCanvas>();
    dc->SetSurface(top->Image->Surface());
    dc->SelectClipRgn(&clip);
    dc->SetOrigin(WindowOrigin(w));
    top->Dirty = true;
    HDC result = dc.get();
    State().Dcs.push_back(std::move(dc));
    return result;
}

int ReleaseDC(HWND, HDC dc) {
    auto& dcs = State().Dcs;
    // Matched by pointer alone; the window argument is ignored, and a null or unknown canvas
    // yields 0.
    auto it = std::find_if(dcs.begin(), dcs.end(), [&](const auto& p) { return p.get() == dc; });
    if (it == dcs.end()) return 0;
    dcs.erase(it);
    return 1;
}

const TBitmap* GetWindowImage(HWND topLevel) {
    TWindowRec* w = Find(topLevel);
    return w && IsTop(w) ? w->Image.get() : nullptr;
}

// Copies what was last painted, without painting pending regions first. The caret is not in the
// image, so it is inverted into the copy.
bool CaptureWindowImage(HWND wnd, TBitmap& image) {
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    TWindowRec* top = Find(GetTopLevel(wnd));
    if (!top || !top->Image) return false;
    TPoint o = WindowOrigin(w);
    image.SetSize(w->Bounds.Width(), w->Bounds.Height());
    image.GetCanvas()->BitBlt(0, 0, w->Bounds.Width(), w->Bounds.Height(), top->Image->GetCanvas(), o.X, o.Y, SRCCOPY);
    TRect caret = CaretRectIn(top);
    if (!IsRectEmpty(caret)) {
        OffsetRect(caret, -o.X, -o.Y);
        image.GetCanvas()->PatBlt(caret.Left, caret.Top, caret.Width(), caret.Height(), DSTINVERT);
    }
    return true;
}

bool CreateCaret(HWND wnd, const TBitmap* bitmap, int32_t width, int32_t height) {
    auto& c = State().Caret;
    if (!Find(wnd)) return false;
    // Marks the old caret's window dirty before its state is lost, so the old caret disappears
    // from the screen.
    DestroyCaret();
    c.Wnd = wnd;
    c.Bitmap.reset();
    if (bitmap) {
        c.Bitmap = std::make_unique<TBitmap>();
        c.Bitmap->Assign(*bitmap);
        width = bitmap->GetWidth();
        height = bitmap->GetHeight();
    }
    c.Width = width > 0 ? width : 1;
    c.Height = height > 0 ? height : 16;
    c.Pos = TPoint{};
    // A new caret starts hidden and needs one ShowCaret call.
    c.HideLevel = 1;
    c.BlinkOn = true;
    return true;
}

bool DestroyCaret() {
    auto& c = State().Caret;
    if (!c.Wnd) return false;
    if (TWindowRec* w = Find(c.Wnd)) MarkDirty(w);
    c = TCaretRec{};
    return true;
}

// Undoes one HideCaret: after two hides, two shows are needed. The level stops at 0, so surplus
// shows are not saved up. A zero handle stands for whichever window has the caret.
bool ShowCaret(HWND wnd) {
    auto& c = State().Caret;
    if (!c.Wnd || (wnd && wnd != c.Wnd)) return false;
    if (c.HideLevel > 0) --c.HideLevel;
    if (c.HideLevel == 0) {
        c.BlinkOn = true;
        c.NextBlink = Clock().TickCount() + State().BlinkTime;
        if (TWindowRec* w = Find(c.Wnd)) MarkDirty(w);
    }
    return true;
}

bool HideCaret(HWND wnd) {
    auto& c = State().Caret;
    if (!c.Wnd || (wnd && wnd != c.Wnd)) return false;
    ++c.HideLevel;
    if (TWindowRec* w = Find(c.Wnd)) MarkDirty(w);
    return true;
}

bool SetCaretPos(int32_t x, int32_t y) {
    auto& c = State().Caret;
    if (!c.Wnd) return false;
    c.Pos = TPoint{x, y};
    // Restarts the blink in its visible phase, so the caret stays in sight while it moves.
    c.BlinkOn = true;
    c.NextBlink = Clock().TickCount() + State().BlinkTime;
    if (TWindowRec* w = Find(c.Wnd)) MarkDirty(w);
    return true;
}

bool GetCaretPos(TPoint& p) {
    auto& c = State().Caret;
    if (!c.Wnd) return false;
    p = c.Pos;
    return true;
}

uint32_t GetCaretBlinkTime() { return State().BlinkTime; }

bool SetCaretBlinkTime(uint32_t ms) {
    State().BlinkTime = ms > 0 ? ms : 530;
    return true;
}
