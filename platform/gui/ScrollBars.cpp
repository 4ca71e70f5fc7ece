/*
 * Draws scroll bars and turns mouse, key and wheel input into positions, both for a bar that is a
 * control of its own and for containers that scroll their children. Drawing and hit testing share
 * one geometry function, so a press finds the parts where they were painted. Presses, keys and
 * wheel steps are sent by the control to itself as scroll messages, and DoScroll or ScrollMessage
 * turns the code into a position. In a container UpdateScrollBars decides which bars show and how
 * far they reach, SyncPosition moves the children, and FUpdating keeps the alignment this causes
 * from starting another update.
 */
#include "platform/gui/ScrollBars.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"

namespace {

// Coordinates are those of the rectangle given to Geometry, taken along the scrolling direction;
// Arrow is the length of one arrow button.
struct TBarGeometry {
    int32_t Start, End;  // the track along the bar, between the arrows
    int32_t ThumbStart, ThumbLength;
    int32_t Arrow;
};

// Range is the highest position counted from zero, not the size of the content, which is range +
// page. A horizontal bar 100 long and 16 high at 0, with position 50, page 25 and range 100, has
// arrows of 16, a track from 16 to 84, a thumb of 68 * 25 / 125 = 13 and a thumb start of 16 + 55
// * 50 / 100 = 43.
TBarGeometry Geometry(const TRect& r, bool vertical, int32_t position, int32_t page, int32_t range) {
    int32_t along = vertical ? r.Height() : r.Width();
    int32_t across = vertical ? r.Width() : r.Height();
    int32_t from = vertical ? r.Top : r.Left;
    TBarGeometry g{};
    // On a short bar the arrows shrink to half its length so that they don't overlap: 20 long and
    // 16 across gives two arrows of 10 and no track.
    g.Arrow = std::min(across, along / 2);
    g.Start = from + g.Arrow;
    g.End = from + along - g.Arrow;
    int32_t track = g.End - g.Start;
    // Nothing to scroll means no thumb; returning here also keeps the division by range below from
    // dividing by zero.
    if (range <= 0) {
        g.ThumbStart = g.Start;
        g.ThumbLength = 0;
        return g;
    }
    page = std::max(1, page);
    // The thumb is at least 8 pixels long so it can be grabbed, but no longer than the track. The
    // product is taken in 64 bits, as track times page may not fit in 32.
    g.ThumbLength = std::min(track, std::max<int32_t>(8, static_cast<int32_t>(int64_t(track) * page / (range + page))));
    int32_t room = track - g.ThumbLength;
    g.ThumbStart = g.Start + static_cast<int32_t>(int64_t(room) * std::clamp(position, 0, range) / range);
    return g;
}

}  // namespace

void DrawScrollBar(TCanvas* canvas, const TRect& r, bool vertical, int32_t position, int32_t page, int32_t range) {
    TBarGeometry g = Geometry(r, vertical, position, page, range);
    canvas->FillSolid(r, clScrollBar);
    uint32_t inactive = range <= 0 ? DFCS_INACTIVE : 0;
    if (vertical) {
        ::DrawFrameControl(canvas, TRect{r.Left, r.Top, r.Right, g.Start}, DFC_SCROLL, DFCS_SCROLLUP | inactive);
        ::DrawFrameControl(canvas, TRect{r.Left, g.End, r.Right, r.Bottom}, DFC_SCROLL, DFCS_SCROLLDOWN | inactive);
    } else {
        ::DrawFrameControl(canvas, TRect{r.Left, r.Top, g.Start, r.Bottom}, DFC_SCROLL, DFCS_SCROLLLEFT | inactive);
        ::DrawFrameControl(canvas, TRect{g.End, r.Top, r.Right, r.Bottom}, DFC_SCROLL, DFCS_SCROLLRIGHT | inactive);
    }
    // Without a range, or without room between the arrows, just the track and the arrows are
    // drawn.
    if (g.ThumbLength <= 0) return;
    TRect thumb = vertical ? TRect{r.Left, g.ThumbStart, r.Right, g.ThumbStart + g.ThumbLength}
                           : TRect{g.ThumbStart, r.Top, g.ThumbStart + g.ThumbLength, r.Bottom};
    canvas->FillSolid(thumb, clBtnFace);
    ::DrawEdge(canvas, thumb, EDGE_RAISED, BF_RECT);
}

// Answers the scroll code for a point, with SB_ENDSCROLL for no hit: outside the bar, or on a
// track without a thumb. On a bar from 0 to 100 with its track from 16 to 84 and the thumb from 43
// to 56, 10 is a line up, 20 a page up, 45 the thumb, 60 a page down and 90 a line down. The
// arrows answer even when there is no range.
uint16_t HitScrollBar(const TRect& r, bool vertical, TPoint p, int32_t position, int32_t page, int32_t range) {
    if (!PtInRect(r, p)) return SB_ENDSCROLL;
    TBarGeometry g = Geometry(r, vertical, position, page, range);
    int32_t v = vertical ? p.Y : p.X;
    if (v < g.Start) return SB_LINEUP;
    if (v >= g.End) return SB_LINEDOWN;
    if (g.ThumbLength <= 0) return SB_ENDSCROLL;
    if (v < g.ThumbStart) return SB_PAGEUP;
    if (v >= g.ThumbStart + g.ThumbLength) return SB_PAGEDOWN;
    return SB_THUMBTRACK;
}

// The reverse of the thumb placement: the position whose thumb would start at this coordinate.
// Track and thumb length don't depend on the position, so Geometry gets 0. Both directions round
// down, so with a track from 16, a room of 55 and a range of 100 the thumb start 43 of position 50
// gives back 2700 / 55 = 49; callers therefore work with differences between two results.
int32_t ScrollBarPositionAt(const TRect& r, bool vertical, int32_t coordinate, int32_t page, int32_t range) {
    TBarGeometry g = Geometry(r, vertical, 0, page, range);
    int32_t room = g.End - g.Start - g.ThumbLength;
    if (room <= 0 || range <= 0) return 0;
    return std::clamp(static_cast<int32_t>(int64_t(coordinate - g.Start) * range / room), 0, range);
}

// TScrollBar

TScrollBar::TScrollBar(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 121;
    FHeight = kScrollBarSize;
    FTabStop = true;
    FControlStyle = TControlStyle{csFramed, csDoubleClicks, csOpaque, csCaptureMouse};
}

void TScrollBar::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TScrollBar> d(table);
    d.Enum("Kind", &TScrollBar::GetKind, &TScrollBar::SetKind, {"sbHorizontal", "sbVertical"}).Default(sbHorizontal);
    d.Integer("LargeChange", &TScrollBar::GetLargeChange, &TScrollBar::SetLargeChange).Default(1);
    d.Integer("Max", &TScrollBar::GetMax, &TScrollBar::SetMax).Default(100);
    d.Integer("Min", &TScrollBar::GetMin, &TScrollBar::SetMin).Default(0);
    d.Integer("PageSize", &TScrollBar::GetPageSize, &TScrollBar::SetPageSize).Default(0);
    d.Integer("Position", &TScrollBar::GetPosition, &TScrollBar::SetPosition).Default(0);
    d.Integer("SmallChange", &TScrollBar::GetSmallChange, &TScrollBar::SetSmallChange).Default(1);
}

// Turns the bar by swapping width and height, so one 121 wide becomes 121 high. While the
// properties are being read the size is left as it is.
void TScrollBar::SetKind(TScrollBarKind value) {
    if (value == FKind) return;
    FKind = value;
    if (!IsReading()) SetBounds(FLeft, FTop, FHeight, FWidth);
    Invalidate();
}

// A negative page counts as zero. The current values go through SetParams again so that the
// position is clamped under the new page.
void TScrollBar::SetPageSize(int32_t value) {
    FPageSize = std::max(0, value);
    SetParams(FPosition, FMin, FMax);
    Invalidate();
}

// A maximum below the minimum is raised to it: 10 to 5 becomes 10 to 10. The limits are stored
// before MaxPosition is asked, and Change runs after the new position is stored and just when it
// differs, so a handler reads the new value and setting the same one again is silent.
void TScrollBar::SetParams(int32_t APosition, int32_t AMin, int32_t AMax) {
    if (AMax < AMin) AMax = AMin;
    FMin = AMin;
    FMax = AMax;
    int32_t position = std::clamp(APosition, FMin, MaxPosition());
    Invalidate();
    if (position == FPosition) return;
    FPosition = position;
    Change();
}

void TScrollBar::Change() {
    if (FOnChange) FOnChange(this);
}

// The position is passed by reference, so a handler can alter it before DoScroll applies it.
void TScrollBar::Scroll(TScrollCode ScrollCode, int32_t& ScrollPos) {
    if (FOnScroll) FOnScroll(this, ScrollCode, ScrollPos);
}

// Carries out one scroll code: new position, clamp, OnScroll, then SetPosition. SB_ENDSCROLL falls
// to the default and leaves the position alone, but the handler still hears of it.
void TScrollBar::DoScroll(uint16_t code, int32_t thumb) {
    int32_t pos = FPosition;
    switch (code) {
        case SB_LINEUP: pos -= FSmallChange; break;
        case SB_LINEDOWN: pos += FSmallChange; break;
        case SB_PAGEUP: pos -= FLargeChange; break;
        case SB_PAGEDOWN: pos += FLargeChange; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: pos = thumb; break;
        case SB_TOP: pos = FMin; break;
        // FMax may lie beyond MaxPosition; the clamp below brings it back.
        case SB_BOTTOM: pos = FMax; break;
        default: break;
    }
    pos = std::clamp(pos, FMin, MaxPosition());
    Scroll(static_cast<TScrollCode>(code), pos);
    SetPosition(pos);
}

void TScrollBar::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case CN_BASE + WM_HSCROLL:
        case CN_BASE + WM_VSCROLL:
            // The thumb position travels in the high word. The signed cast is needed because Min
            // may be negative: -5 is sent as 0xFFFB and would otherwise arrive as 65531.
            DoScroll(LOWORD(Message.WParam), static_cast<int16_t>(HIWORD(Message.WParam)));
            return;
        // Asks dialog navigation to leave the arrow keys to the bar, so that KeyDown gets them
        // instead of the focus moving on.
        case WM_GETDLGCODE: Message.Result = DLGC_WANTARROWS; return;
        case CM_ENABLEDCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(Message);
}

void TScrollBar::Paint() {
    int32_t range = MaxPosition() - FMin;
    // Without a page size the thumb stands for a tenth of the range, at least 1: 0 to 100 gives
    // 10. MouseDown and MouseMove use the same fallback and must keep to it, or the thumb would be
    // hit elsewhere than it is drawn.
    int32_t page = FPageSize > 0 ? FPageSize : std::max(1, (FMax - FMin) / 10);
    DrawScrollBar(GetCanvas(), GetClientRect(), FKind == sbVertical, FPosition - FMin, page, range);
}

void TScrollBar::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        if (CanFocus()) SetFocus();
        int32_t range = MaxPosition() - FMin;
        int32_t page = FPageSize > 0 ? FPageSize : std::max(1, (FMax - FMin) / 10);
        bool vertical = FKind == sbVertical;
        uint16_t code = HitScrollBar(GetClientRect(), vertical, TPoint{X, Y}, FPosition - FMin, page, range);
        // A press on the thumb starts a drag. FGrab is the distance, in positions, between the one
        // under the mouse and the current one, so the thumb doesn't jump: at position 30 with 34
        // under the mouse it is 4, and moving on to 54 gives 50.
        if (code == SB_THUMBTRACK) {
            FTracking = true;
            TRect r = GetClientRect();
            int32_t thumbAt = ScrollBarPositionAt(r, vertical, vertical ? Y : X, page, range);
            FGrab = thumbAt - (FPosition - FMin);
        } else if (code != SB_ENDSCROLL) {
            // An arrow or the track scrolls one step per press, closed by SB_ENDSCROLL so that a
            // handler knows the action is over.
            Perform(CN_BASE + (vertical ? WM_VSCROLL : WM_HSCROLL), code);
            Perform(CN_BASE + (vertical ? WM_VSCROLL : WM_HSCROLL), SB_ENDSCROLL);
        }
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TScrollBar::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (FTracking) {
        bool vertical = FKind == sbVertical;
        int32_t page = FPageSize > 0 ? FPageSize : std::max(1, (FMax - FMin) / 10);
        int32_t at = ScrollBarPositionAt(GetClientRect(), vertical, vertical ? Y : X, page, MaxPosition() - FMin);
        // Positions from ScrollBarPositionAt start at zero, so FMin is added back here.
        int32_t pos = std::clamp(FMin + at - FGrab, FMin, MaxPosition());
        Perform(CN_BASE + (vertical ? WM_VSCROLL : WM_HSCROLL), MAKELPARAM(SB_THUMBTRACK, pos));
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

void TScrollBar::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (FTracking && Button == mbLeft) {
        // Cleared before the messages go out, so a mouse move that arrives while handlers run no
        // longer drags. The handlers get the position reached and then the end of the scroll.
        FTracking = false;
        UINT msg = CN_BASE + (FKind == sbVertical ? WM_VSCROLL : WM_HSCROLL);
        Perform(msg, MAKELPARAM(SB_THUMBPOSITION, FPosition));
        Perform(msg, SB_ENDSCROLL);
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

// The inherited method runs first, so a handler can replace the key or set it to zero, which then
// matches no case. Both pairs of arrow keys work for either kind of bar, and a key used here is
// zeroed to mark it as handled.
void TScrollBar::KeyDown(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyDown(Key, Shift);
    uint16_t code;
    switch (Key) {
        case VK_UP:
        case VK_LEFT: code = SB_LINEUP; break;
        case VK_DOWN:
        case VK_RIGHT: code = SB_LINEDOWN; break;
        case VK_PRIOR: code = SB_PAGEUP; break;
        case VK_NEXT: code = SB_PAGEDOWN; break;
        case VK_HOME: code = SB_TOP; break;
        case VK_END: code = SB_BOTTOM; break;
        default: return;
    }
    UINT msg = CN_BASE + (FKind == sbVertical ? WM_VSCROLL : WM_HSCROLL);
    Perform(msg, code);
    Perform(msg, SB_ENDSCROLL);
    Key = 0;
}

// TControlScrollBar

int32_t TControlScrollBar::MaxPosition() const { return FShown ? std::max(0, FExtent - FPage) : 0; }

// The bar doesn't store the value itself, because the children have to move along with it.
void TControlScrollBar::SetPosition(int32_t value) { FControl->SyncPosition(this, value); }

// The range is the least extent to scroll over; whether a bar appears for it is decided in
// UpdateScrollBars.
void TControlScrollBar::SetRange(int32_t value) {
    FRange = std::max(0, value);
    FControl->UpdateScrollBars();
}

// FVisible permits the bar, while FShown tells whether it is there: a permitted bar still stays
// away while the content fits.
void TControlScrollBar::SetVisible(bool value) {
    FVisible = value;
    FControl->UpdateScrollBars();
}

// TScrollingWinControl

TScrollingWinControl::TScrollingWinControl(TComponent* AOwner)
    : TWinControl(AOwner),
      FHorzScrollBar(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      FVertScrollBar(std::make_unique<TControlScrollBar>(this, sbVertical)) {
    FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
}

TScrollingWinControl::~TScrollingWinControl() = default;

void TScrollingWinControl::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // Keeps the container's own painting out of the areas of its child windows.
    Params.Style |= WS_CLIPCHILDREN;
}

// With AutoScroll off the extent is the ranges alone, so bars called for by children can go and
// the position comes back to the start.
void TScrollingWinControl::SetAutoScroll(bool value) {
    FAutoScroll = value;
    UpdateScrollBars();
}

// Moves a bar and the children together. The limit is extent minus page, so 500 and 200 allow 0 to
// 300, and it is 0 for a bar that isn't shown. The children move against the position: going from
// 0 to 30 gives a delta of -30 and takes a child from 50 to 20.
void TScrollingWinControl::SyncPosition(TControlScrollBar* bar, int32_t position) {
    position = std::clamp(position, 0, bar->MaxPosition());
    int32_t delta = bar->FPosition - position;
    if (delta == 0) return;
    bar->FPosition = position;
    if (bar->FKind == sbHorizontal)
        ScrollBy(delta, 0);
    else
        ScrollBy(0, delta);
    // The bars lie outside the client area, so invalidating the client alone would leave the thumb
    // where it was.
    if (HandleAllocated()) RedrawWindow(FHandle, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// Shifts all children, aligned ones too, with alignment held back so that they aren't laid out
// again one by one. FUpdating keeps AlignControls from measuring children that are half moved.
void TScrollingWinControl::ScrollBy(int32_t dx, int32_t dy) {
    DisableAlign();
    FUpdating = true;
    for (TControl* c : FControls) c->SetBounds(c->GetLeft() + dx, c->GetTop() + dy, c->GetWidth(), c->GetHeight());
    FUpdating = false;
    EnableAlign();
    Invalidate();
}

// Scrolls just far enough to show a direct child; for other controls it does nothing. Child bounds
// are already scrolled, so the overlap is added to the position: a child from 180 to 250 in a
// client 200 wide, at position 40, gives 40 + 250 - 200 = 90 and then ends at 200.
void TScrollingWinControl::ScrollInView(TControl* control) {
    if (!control || control->GetParent() != this) return;
    TRect client = GetClientRect();
    TRect r = control->GetBoundsRect();
    if (r.Left < 0)
        FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition + r.Left);
    else if (r.Right > client.Right)
        FHorzScrollBar->SetPosition(FHorzScrollBar->FPosition + r.Right - client.Right);
    // The rectangle was read before the horizontal scroll, which leaves top and bottom unchanged.
    if (r.Top < 0)
        FVertScrollBar->SetPosition(FVertScrollBar->FPosition + r.Top);
    else if (r.Bottom > client.Bottom)
        FVertScrollBar->SetPosition(FVertScrollBar->FPosition + r.Bottom - client.Bottom);
}

// The base class places the children first, as the bars are measured from their new bounds.
void TScrollingWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    TWinControl::AlignControls(AControl, Rect);
    if (!FUpdating) UpdateScrollBars();
}

// Works out extents, bars and pages, then the frame, then the positions. Changing the frame can
// bring alignment and WM_SIZE back here, and FUpdating ends such a nested call at once.
void TScrollingWinControl::UpdateScrollBars() {
    if (FUpdating) return;
    FUpdating = true;
    // The scrolled extent: the ranges, or with AutoScroll the children's far edges in the
    // unscrolled area when they reach further.
    int32_t extentX = FHorzScrollBar->FRange, extentY = FVertScrollBar->FRange;
    if (FAutoScroll) {
        for (TControl* c : FControls) {
            // Aligned children are left out because they are fitted to the client area rather than
            // adding to what is scrolled.
            if (!c->GetVisible() || c->GetAlign() != alNone) continue;
            // Adding the position undoes the scrolling: a child at -30, 100 wide, at position 30
            // reaches to 100. Without it the extent would shrink while scrolling.
            extentX = std::max(extentX, c->GetLeft() + c->GetWidth() + FHorzScrollBar->FPosition);
            extentY = std::max(extentY, c->GetTop() + c->GetHeight() + FVertScrollBar->FPosition);
        }
    }
    // The room inside the frame, and which bars it needs (one bar can call for the other).
    int32_t frameX = 0, frameY = 0;
    if (HandleAllocated()) {
        TRect wr, cr;
        GetWindowRect(FHandle, wr);
        ::GetClientRect(FHandle, cr);
        // What the client area lacks is border plus the bars shown so far; taking those off leaves
        // the border alone. This needs the old FShown values, which are replaced further down.
        frameX = wr.Width() - cr.Width() - (FVertScrollBar->FShown ? kScrollBarSize : 0);
        frameY = wr.Height() - cr.Height() - (FHorzScrollBar->FShown ? kScrollBarSize : 0);
    }
    int32_t roomX = FWidth - frameX, roomY = FHeight - frameY;
    bool showH = false, showV = false;
    // The second pass tests the vertical bar again once the horizontal one is known. With bars of,
    // say, 16 pixels, a room of 200 by 100 and an extent of 210 by 95, the first pass wants just
    // the horizontal bar; the height left is then 84, so the second wants both.
    for (int pass = 0; pass < 2; ++pass) {
        showV = FVertScrollBar->FVisible && extentY > roomY - (showH ? kScrollBarSize : 0);
        showH = FHorzScrollBar->FVisible && extentX > roomX - (showV ? kScrollBarSize : 0);
    }
    bool changed = showH != FHorzScrollBar->FShown || showV != FVertScrollBar->FShown;
    FHorzScrollBar->FShown = showH;
    FVertScrollBar->FShown = showV;
    FHorzScrollBar->FExtent = extentX;
    FVertScrollBar->FExtent = extentY;
    FHorzScrollBar->FPage = std::max(0, roomX - (showV ? kScrollBarSize : 0));
    FVertScrollBar->FPage = std::max(0, roomY - (showH ? kScrollBarSize : 0));
    // Makes Windows send WM_NCCALCSIZE again, where room for the bars is cut from the client area;
    // FShown must be set by then.
    if (changed && HandleAllocated())
        SetWindowPos(FHandle, 0, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    FUpdating = false;
    // Positions beyond the new ends come back.
    SyncPosition(FHorzScrollBar.get(), FHorzScrollBar->FPosition);
    // For a bar that has just gone the limit is 0, so this also brings the children back to their
    // unscrolled places.
    SyncPosition(FVertScrollBar.get(), FVertScrollBar->FPosition);
    if (HandleAllocated()) RedrawWindow(FHandle, nullptr, RDW_FRAME | RDW_INVALIDATE);
}

// An empty rectangle stands for a bar that isn't shown or a control without a window; painting and
// hit testing rely on that to skip it.
TRect TScrollingWinControl::BarRect(TScrollBarKind kind) {
    // In window coordinates: inside the frame, along the right or bottom edge.
    TRect wr, cr;
    if (!HandleAllocated() || !GetWindowRect(FHandle, wr)) return TRect{};
    TPoint origin{0, 0};
    ::ClientToScreen(FHandle, origin);
    ::GetClientRect(FHandle, cr);
    int32_t left = origin.X - wr.Left, top = origin.Y - wr.Top;
    if (kind == sbVertical)
        return FVertScrollBar->FShown
                   ? TRect{left + cr.Width(), top, left + cr.Width() + kScrollBarSize, top + cr.Height()}
                   : TRect{};
    return FHorzScrollBar->FShown
               ? TRect{left, top + cr.Height(), left + cr.Width(), top + cr.Height() + kScrollBarSize}
               : TRect{};
}

void TScrollingWinControl::PaintBars() {
    // The client's own canvas would not reach the bars, so they are drawn through the DC of the
    // whole window.
    HDC dc = GetWindowDC(FHandle);
    if (!dc) return;
    TRect v = BarRect(sbVertical), h = BarRect(sbHorizontal);
    if (v.Width() > 0)
        DrawScrollBar(dc, v, true, FVertScrollBar->FPosition, FVertScrollBar->FPage, FVertScrollBar->MaxPosition());
    if (h.Width() > 0)
        DrawScrollBar(dc, h, false, FHorzScrollBar->FPosition, FHorzScrollBar->FPage, FHorzScrollBar->MaxPosition());
    // Where both bars show, the corner between them belongs to neither and is filled here.
    if (v.Width() > 0 && h.Width() > 0) dc->FillSolid(TRect{v.Left, h.Top, v.Right, h.Bottom}, clBtnFace);
    ReleaseDC(FHandle, dc);
}

void TScrollingWinControl::NcMouseDown(TPoint screen) {
    TRect wr;
    GetWindowRect(FHandle, wr);
    // BarRect answers in window coordinates, so the screen point is brought to the same origin.
    TPoint p{screen.X - wr.Left, screen.Y - wr.Top};
    for (TControlScrollBar* bar : {FVertScrollBar.get(), FHorzScrollBar.get()}) {
        bool vertical = bar->FKind == sbVertical;
        TRect r = BarRect(bar->FKind);
        if (!PtInRect(r, p)) continue;
        uint16_t code = HitScrollBar(r, vertical, p, bar->FPosition, bar->FPage, bar->MaxPosition());
        UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
        if (code == SB_THUMBTRACK) {
            FTrackBar = bar;
            // Here FGrab holds the mouse coordinate in pixels, not a position. The capture brings
            // the following moves and the release to this window even when the mouse leaves the
            // bar.
            FGrab = (vertical ? p.Y : p.X);
            SetCapture(FHandle);
            return;
        }
        if (code == SB_ENDSCROLL) return;
        Perform(msg, code);
        Perform(msg, SB_ENDSCROLL);
        return;
    }
}

void TScrollingWinControl::ScrollMessage(TControlScrollBar* bar, uint16_t code, int32_t thumb) {
    int32_t pos = bar->FPosition;
    // A page step keeps a tenth of the old view in sight, so a page of 200 scrolls by 180; the
    // minimum of 1 keeps a tiny window scrolling.
    int32_t page = std::max(1, bar->FPage * 9 / 10);
    switch (code) {
        case SB_LINEUP: pos -= bar->FIncrement; break;
        case SB_LINEDOWN: pos += bar->FIncrement; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_THUMBPOSITION: pos = thumb; break;
        case SB_THUMBTRACK:
            if (!bar->FTracking) return;
            pos = thumb;
            break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = bar->MaxPosition(); break;
        default: return;
    }
    // Steps past either end need no check above, as SyncPosition clamps them.
    bar->SetPosition(pos);
}

void TScrollingWinControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_NCCALCSIZE:
            TWinControl::WndProc(Message);
            if (auto* r = reinterpret_cast<TRect*>(Message.LParam)) {
                // The base class has taken off the border by now; the shown bars come off what is
                // left. The cast fits both forms of the message, since the larger structure begins
                // with the same rectangle. The limit keeps a window smaller than a bar from
                // getting an inverted client area.
                if (FVertScrollBar->FShown) r->Right = std::max(r->Left, r->Right - kScrollBarSize);
                if (FHorzScrollBar->FShown) r->Bottom = std::max(r->Top, r->Bottom - kScrollBarSize);
            }
            return;
        case WM_NCPAINT:
            TWinControl::WndProc(Message);
            // The bars go on after the frame, so that the inherited painting doesn't cover them.
            PaintBars();
            return;
        // The scroll bars lie where the window answers HTBORDER, so a press on them arrives here.
        case WM_NCLBUTTONDOWN: NcMouseDown(PointFromLParam(Message.LParam)); return;
        case WM_MOUSEMOVE:
            if (FTrackBar) {
                TRect wr;
                GetWindowRect(FHandle, wr);
                // Captured moves arrive in client coordinates, while FGrab was taken in window
                // coordinates.
                TPoint screen = ClientToScreen(PointFromLParam(Message.LParam));
                TPoint p{screen.X - wr.Left, screen.Y - wr.Top};
                bool vertical = FTrackBar->FKind == sbVertical;
                int32_t moved = (vertical ? p.Y : p.X) - FGrab;
                TRect r = BarRect(FTrackBar->FKind);
                int32_t along = vertical ? r.Height() : r.Width();
                int32_t room = std::max(1, along - 2 * kScrollBarSize);
                // Scales pixels on the track to pixels of content: with an extent of 1000 and a
                // track of 200, moving by 5 scrolls by 25.
                int32_t pos = FTrackBar->FPosition + static_cast<int32_t>(int64_t(moved) * (FTrackBar->FExtent) / room);
                if (pos != FTrackBar->FPosition) {
                    // FGrab moves on just when the position changes, so small moves add up: with
                    // an extent of 100 on a track of 200, one pixel gives 0 and the second one
                    // gives 1.
                    FGrab = vertical ? p.Y : p.X;
                    Perform(vertical ? WM_VSCROLL : WM_HSCROLL, MAKELPARAM(SB_THUMBTRACK, std::clamp(pos, 0, 0x7FFF)));
                    if (!FTrackBar->FTracking) FTrackBar->SetPosition(pos);
                }
                return;
            }
            break;
        case WM_LBUTTONUP:
            if (FTrackBar) {
                TControlScrollBar* bar = FTrackBar;
                // Cleared before the capture is released, so that messages this sets off find no
                // drag going on.
                FTrackBar = nullptr;
                ReleaseCapture();
                UINT msg = bar->FKind == sbVertical ? WM_VSCROLL : WM_HSCROLL;
                Perform(msg, MAKELPARAM(SB_THUMBPOSITION, bar->FPosition));
                Perform(msg, SB_ENDSCROLL);
                return;
            }
            break;
        case WM_HSCROLL:
            ScrollMessage(FHorzScrollBar.get(), LOWORD(Message.WParam), static_cast<int16_t>(HIWORD(Message.WParam)));
            return;
        case WM_VSCROLL:
            ScrollMessage(FVertScrollBar.get(), LOWORD(Message.WParam), static_cast<int16_t>(HIWORD(Message.WParam)));
            return;
        case WM_SIZE:
            TWinControl::WndProc(Message);
            // The base class handles the new size first; then the bars are worked out for the
            // changed room.
            UpdateScrollBars();
            return;
        default: break;
    }
    TWinControl::WndProc(Message);
}

// The inherited handling goes first and can use up the wheel. Otherwise the vertical bar scrolls
// if it is shown, else the horizontal one, by three line steps whatever the size of the delta: an
// increment of 8 gives 24 pixels. With no bar shown the answer is false.
bool TScrollingWinControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    if (TWinControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
    TControlScrollBar* bar = FVertScrollBar->FShown ? FVertScrollBar.get() : FHorzScrollBar.get();
    if (!bar->FShown) return false;
    UINT msg = bar == FVertScrollBar.get() ? WM_VSCROLL : WM_HSCROLL;
    uint16_t code = WheelDelta > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (int i = 0; i < 3; ++i) Perform(msg, code);
    Perform(msg, SB_ENDSCROLL);
    return true;
}

// TScrollBox

TScrollBox::TScrollBox(TComponent* AOwner) : TScrollingWinControl(AOwner) {
    FWidth = 185;
    FHeight = 41;
    FTabStop = false;
    FControlStyle.Include(csOpaque);
}

// The border is a window style set in CreateParams, so an existing window is made anew; without
// one the next creation picks the value up.
void TScrollBox::SetBorderStyle(TFormBorderStyle value) {
    if (value == FBorderStyle) return;
    FBorderStyle = value;
    if (HandleAllocated()) RecreateWnd();
}

void TScrollBox::CreateParams(TCreateParams& Params) {
    TScrollingWinControl::CreateParams(Params);
    // Just bsSingle gives a border, sunken with FCtl3D and a thin line without. UpdateScrollBars
    // measures its thickness from the window, so nothing else has to know the choice.
    if (FBorderStyle == bsSingle) {
        if (FCtl3D)
            Params.ExStyle |= WS_EX_CLIENTEDGE;
        else
            Params.Style |= WS_BORDER;
    }
}
