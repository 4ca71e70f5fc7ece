// TWinControl and TCustomControl: windows of their own, children, alignment, focus and tab
// order, keyboard handling and painting of window-less children.
#include <algorithm>
#include <map>
#include <utility>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/PropInfo.h"

namespace {

// Maps windows to their controls for FindControl. Being a local static, it is built on first use,
// whatever the order in which other globals are set up. MainWndProc or CreateWindowHandle adds an
// entry, and WM_NCDESTROY removes it.
std::map<HWND, TWinControl*>& Registry() {
    static std::map<HWND, TWinControl*> registry;
    return registry;
}

bool IsWinControl(const TControl* c) { return dynamic_cast<const TWinControl*>(c) != nullptr; }

// Set when a shortcut took the last key-down: the character that key makes is dropped, as a
// key taken before translation makes none.
bool gShortCutTookKey = false;

// Runs a key press that is a shortcut of a menu or action list on the control's form, or on a
// form holding that form, nearest first; true when one ran.
bool IsMenuKey(TControl* control, const TMessage& Message) {
    TShortCut shortCut = ShortCut(static_cast<uint16_t>(Message.WParam), KeyDataToShiftState(Message.LParam));
    for (TControl* c = control; c; c = c->GetParent()) {
        if (auto* form = dynamic_cast<TCustomForm*>(c); form && IsFormShortCut(form, shortCut)) return true;
    }
    return false;
}

}  // namespace

TWinControl* FindControl(HWND wnd) {
    auto it = Registry().find(wnd);
    return it == Registry().end() ? nullptr : it->second;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Destroying comes first, so that the removals below do not lay out a control that is on its way
// out. The window goes while the child objects still exist, because their windows go with it and
// send them their last messages.
TWinControl::~TWinControl() {
    Destroying();
    if (FParent) FParent->RemoveControl(this);
    DestroyHandle();
    // Children go with their parent, as the class library does.
    while (!FControls.empty()) {
        TControl* child = FControls.back();
        // Clears the child's FParent, so its destructor does not call back into this list; it also
        // shortens the list, which ends the loop.
        RemoveControl(child);
        delete child;
    }
}

void TWinControl::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TWinControl> d(table);
    d.Bool("Ctl3D", &TWinControl::GetCtl3D, &TWinControl::SetCtl3D).Default(true);
    d.Integer("TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder).Default(-1);
    d.Bool("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(false);
}

// Entry point for the window's messages. The first one arrives while CreateWindowEx is still
// running, so the handle is bound here; otherwise the handlers for creation messages would find
// FHandle at 0.
LRESULT TWinControl::MainWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!FHandle) {
        FHandle = wnd;
        Registry()[wnd] = this;
    }
    TMessage m{msg, wParam, lParam, 0};
    // A handler may delete this control. After the call, members are touched only if the token
    // shows that the object still exists.
    std::weak_ptr<bool> alive = AliveToken();
    try {
        FWindowProc(m);
    } catch (...) {
        // Exceptions go to Application instead of passing out through the window system's call;
        // without an Application they travel on to the caller.
        if (!Application) throw;
        Application->HandleException(alive.expired() ? nullptr : this);
    }
    // The last message a window gets. The handle is compared because the control may be bound to
    // another window by now, whose handle must stay.
    if (msg == WM_NCDESTROY) {
        Registry().erase(wnd);
        if (!alive.expired() && FHandle == wnd) FHandle = 0;
    }
    return m.Result;
}

// Starts from empty parameters, so an override has to call this first and then change what it
// filled in.
void TWinControl::CreateParams(TCreateParams& Params) {
    Params = TCreateParams{};
    Params.Caption = FText;
    Params.Style = WS_CHILD | WS_CLIPSIBLINGS;
    if (FVisible) Params.Style |= WS_VISIBLE;
    if (!FEnabled) Params.Style |= WS_DISABLED;
    if (FTabStop) Params.Style |= WS_TABSTOP;
    Params.X = FLeft;
    Params.Y = FTop;
    Params.Width = FWidth;
    Params.Height = FHeight;
    // GetHandle creates the parent's window when it does not exist yet.
    Params.WndParent = FParent ? FParent->GetHandle() : FParentWindow;
    // With neither a parent control nor a parent window, WS_CHILD would make CreateWnd throw, so
    // the control becomes a popup.
    if (!FParent && !FParentWindow) Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP;
    Params.WindowClassStyle = CS_VREDRAW | CS_HREDRAW;
    if (FControlStyle.Contains(csDoubleClicks)) Params.WindowClassStyle |= CS_DBLCLKS;
    Params.WinClassName = ClassName();
}

// WndParent has two meanings, told apart by WS_CHILD: the containing window for a child, the owner
// for a top-level window. One of the two fields is thus 0 in every case.
void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
    TWindowCreate c;
    bool child = (Params.Style & WS_CHILD) != 0;
    c.Parent = child ? Params.WndParent : 0;
    c.Owner = child ? 0 : Params.WndParent;
    c.Style = Params.Style;
    c.ExStyle = Params.ExStyle;
    c.ClassStyle = Params.WindowClassStyle;
    c.ClassName = Params.WinClassName;
    c.Text = Params.Caption;
    c.Bounds = Bounds(Params.X, Params.Y, Params.Width, Params.Height);
    // Holds a bare pointer to this control, so the window must not outlive it; the destructor sees
    // to that with DestroyHandle.
    c.Proc = [this](HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) { return MainWndProc(wnd, msg, wParam, lParam); };
    HWND wnd = CreateWindowEx(c);
    // Usually MainWndProc has already bound the handle; this covers a creation during which no
    // message came.
    if (wnd && !FHandle) {
        FHandle = wnd;
        Registry()[wnd] = this;
    }
}

void TWinControl::CreateWnd() {
    TCreateParams params;
    CreateParams(params);
    if ((params.Style & WS_CHILD) && params.WndParent == 0)
        throw EInvalidOperation("Control '" + GetName() + "' has no parent window");
    CreateWindowHandle(params);
    if (!FHandle) throw EOSError("Error creating window");
}

// Creates this window first, then those of the windowed children, and aligns last, when the real
// client area is known. Does nothing if the window exists.
void TWinControl::CreateHandle() {
    if (FHandle) return;
    FControlState.Include(csCreating);
    // A destructor clears csCreating, so the flag also goes when CreateWnd throws.
    struct Done {
        TWinControl* self;
        ~Done() { self->FControlState.Exclude(csCreating); }
    } done{this};
    CreateWnd();
    // Creating a window runs message handlers that may change FControls; looping over a copy keeps
    // the iterators valid.
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (auto* w = dynamic_cast<TWinControl*>(c)) w->HandleNeeded();
    }
    Realign();
}

// Windows are made from the outermost parent inwards. The parent's CreateHandle also creates its
// children's windows, this one among them, hence the second look at FHandle.
void TWinControl::HandleNeeded() {
    if (FHandle) return;
    if (FParent) FParent->HandleNeeded();
    if (!FHandle) CreateHandle();
}

HWND TWinControl::GetHandle() {
    HandleNeeded();
    return FHandle;
}

void TWinControl::DestroyWnd() {
    if (FHandle) ::DestroyWindow(FHandle);
}

// The child windows are destroyed along with this one, and each child clears its own FHandle on
// WM_NCDESTROY. A later CreateHandle therefore builds them all again. FHandle is zeroed here too,
// in case an override of DestroyWnd left it set.
void TWinControl::DestroyHandle() {
    if (!FHandle) return;
    FControlState.Include(csDestroyingHandle);
    DestroyWnd();
    FHandle = 0;
    FControlState.Exclude(csDestroyingHandle);
}

// Goes through a message so that a descendant can step in. Without a window nothing needs doing:
// the next creation reads the current fields anyway.
void TWinControl::RecreateWnd() {
    if (FHandle) Perform(CM_RECREATEWND);
}

void TWinControl::SetParentWindow(HWND value) {
    if (FParentWindow == value) return;
    FParentWindow = value;
    // CreateParams prefers FParent, so the value has no effect on the window while there is a
    // parent control.
    if (!FParent && FHandle) RecreateWnd();
}

// The fields already hold the new bounds, so the WM_WINDOWPOSCHANGED that comes back finds no
// difference and goes straight to the default handling.
void TWinControl::UpdateBoundsWindow() {
    if (FHandle) SetWindowPos(FHandle, 0, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TWinControl::UpdateShowing() {
    if (!FHandle) return;
    // SW_SHOWNA shows the window without activating it, so making a control visible does not take
    // the focus away.
    ShowWindow(FHandle, FVisible ? SW_SHOWNA : SW_HIDE);
}

// Climbs from `control` to the root, so it finds descendants at any depth. The control counts as
// containing itself; null gives false.
bool TWinControl::ContainsControl(TControl* control) const {
    while (control && control != this) control = control->GetParent();
    return control == this;
}

// Searches backwards, because later entries lie on top of earlier ones. `pos` is in client
// coordinates, and CM_HITTEST gets it relative to the child: for a child at (10,20), the point
// (15,25) is asked about as (5,5). A child answering 0 lets the point through to whatever lies
// beneath it.
TControl* TWinControl::ControlAtPos(TPoint pos, bool allowDisabled, bool allowWinControls) {
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = *it;
        if (!allowWinControls && IsWinControl(c)) continue;
        if (!c->GetVisible() || (!allowDisabled && !c->GetEnabled())) continue;
        if (!PtInRect(c->GetBoundsRect(), pos)) continue;
        if (c->Perform(CM_HITTEST, 0, PointToLParam(TPoint{pos.X - c->GetLeft(), pos.Y - c->GetTop()})) == 0) continue;
        return c;
    }
    return nullptr;
}

void TWinControl::InsertControl(TControl* control) {
    FControls.push_back(control);
    // Has to precede HandleNeeded, since the child's CreateParams asks FParent for the window to
    // live in.
    control->FParent = this;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        FTabList.push_back(w);
        if (FHandle) w->HandleNeeded();
    } else if (FHandle) {
        control->Invalidate();
    }
    if (control->GetAlign() != alNone) Realign();
}

// The control is taken out but not deleted. Its window goes first, while the parent links still
// stand; a window-less child has the area it covered repainted instead.
void TWinControl::RemoveControl(TControl* control) {
    auto it = std::find(FControls.begin(), FControls.end(), control);
    if (it == FControls.end()) return;
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        w->DestroyHandle();
        FTabList.erase(std::remove(FTabList.begin(), FTabList.end(), w), FTabList.end());
    } else if (FHandle && control->GetVisible()) {
        TRect r = control->GetBoundsRect();
        InvalidateRect(FHandle, &r, true);
    }
    // The form is told while FParent is still set, so it can still follow the control's parents.
    if (TCustomForm* form = GetParentForm(this)) form->ControlRemoved(control);
    // Searched for again, because the calls above run other code that may have changed the list
    // and made `it` stale.
    FControls.erase(std::find(FControls.begin(), FControls.end(), control));
    control->FParent = nullptr;
    if (control->GetAlign() != alNone && !IsDestroying()) Realign();
}

// Order 0 is the bottom. The child is taken out before the clamp, so the limit is the shortened
// list: with three children, order 5 becomes 2 and the child ends up last, on top.
void TWinControl::SetChildOrder(TControl* child, int order) {
    auto it = std::find(FControls.begin(), FControls.end(), child);
    if (it == FControls.end()) return;
    FControls.erase(it);
    order = std::clamp(order, 0, static_cast<int>(FControls.size()));
    FControls.insert(FControls.begin() + order, child);
    if (FHandle) {
        // Raising each window in list order leaves the last one topmost, which matches the order
        // ControlAtPos searches in.
        for (TControl* c : FControls) {
            if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FHandle)
                SetWindowPos(w->FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        child->Invalidate();
    }
}

void TWinControl::DisableAlign() { ++FAlignLevel; }

// Calls nest and have to pair with DisableAlign. The layout runs when the count is back at 0, and
// then only if a Realign was asked for meanwhile.
void TWinControl::EnableAlign() {
    if (--FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

// Lays the children out now, or notes the wish in csAlignmentNeeded when it cannot be done yet.
// Loaded makes up for requests put off during loading.
void TWinControl::Realign() {
    if (FAlignLevel > 0 || IsLoading() || IsDestroying()) {
        FControlState.Include(csAlignmentNeeded);
        return;
    }
    FControlState.Exclude(csAlignmentNeeded);
    // SetBounds on the children can lead back here; with the level raised such a call just sets
    // the flag instead of recursing. The level is later lowered directly, not through EnableAlign,
    // so that flag does not start another pass at once.
    ++FAlignLevel;
    struct Done {
        TWinControl* self;
        ~Done() { --self->FAlignLevel; }
    } done{this};
    TRect r = GetClientRect();
    AlignControls(nullptr, r);
}

// Places the visible children of one alignment, each taking its strip off `rect` for those after
// it.
void TWinControl::AlignList(TAlign align, TRect& rect, TControl* AControl) {
    std::vector<TControl*> list;
    for (TControl* c : FControls) {
        if (c->GetAlign() == align && c->GetVisible()) list.push_back(c);
    }
    // Sorts by present position, counted from the edge the children are docked to, so the layout
    // keeps their order. For alBottom, lower edges at 100 and 80 give the keys -100 and -80, and
    // the child at 100 stays outermost.
    auto key = [align](TControl* c) {
        switch (align) {
            case alTop: return c->GetTop();
            case alBottom: return -(c->GetTop() + c->GetHeight());
            case alLeft: return c->GetLeft();
            case alRight: return -(c->GetLeft() + c->GetWidth());
            default: return 0;
        }
    };
    std::stable_sort(list.begin(), list.end(), [&](TControl* a, TControl* b) {
        // On equal keys, the control that the alignment is about goes first.
        if (key(a) == key(b)) return a == AControl && b != AControl;
        return key(a) < key(b);
    });
    for (TControl* c : list) {
        int32_t w = c->GetWidth(), h = c->GetHeight();
        switch (align) {
            case alTop:
                c->SetBounds(rect.Left, rect.Top, rect.Width(), h);
                // Reads the height back instead of using `h`, as SetBounds may have settled on
                // another one.
                rect.Top += c->GetHeight();
                break;
            case alBottom:
                c->SetBounds(rect.Left, rect.Bottom - h, rect.Width(), h);
                rect.Bottom -= c->GetHeight();
                break;
            case alLeft:
                c->SetBounds(rect.Left, rect.Top, w, rect.Height());
                rect.Left += c->GetWidth();
                break;
            case alRight:
                c->SetBounds(rect.Right - w, rect.Top, w, rect.Height());
                rect.Right -= c->GetWidth();
                break;
            case alClient:
                // These children do not shrink `rect`, so several of them share the same area. The
                // docked strips may have used up more than there was, hence the limit at 0.
                c->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));
                break;
            default: break;
        }
    }
}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
    AdjustClientRect(Rect);
    // The order shapes the layout: top and bottom strips get the full width, left and right ones
    // the height between them, and alClient the rest. In 200 by 100, a top strip of 20 and a left
    // one of 50 leave (50,20,200,100).
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient}) AlignList(a, Rect, AControl);
}

// One hidden or disabled link on the way up to and including the form is enough to refuse. Parents
// beyond the form are not asked; without a form the walk goes to the root.
bool TWinControl::CanFocus() {
    TCustomForm* form = GetParentForm(this);
    for (TControl* c = this; c; c = c->GetParent()) {
        if (!c->GetVisible() || !c->GetEnabled()) return false;
        if (c == form) break;
    }
    return true;
}

bool TWinControl::Focused() { return FHandle && GetFocus() == FHandle; }

void TWinControl::SetFocus() {
    // Inside a form, the form moves the focus so that it can keep track of its active control. The
    // form itself, or a control without one, sets it directly.
    if (TCustomForm* form = GetParentForm(this); form && form != this) {
        form->FocusControl(this);
        return;
    }
    ::SetFocus(GetHandle());
}

// The order is the place in the parent's list and is not stored, so it shifts as siblings come, go
// or move.
int32_t TWinControl::GetTabOrder() const {
    if (!FParent) return -1;
    auto& list = FParent->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

void TWinControl::SetTabOrder(int32_t value) {
    if (!FParent) return;
    auto& list = FParent->FTabList;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the removal, so the largest value means last; a negative one puts the control
    // first.
    value = std::clamp<int32_t>(value, 0, static_cast<int32_t>(list.size()));
    list.insert(list.begin() + value, this);
}

void TWinControl::SetTabStop(bool value) {
    if (FTabStop == value) return;
    FTabStop = value;
    if (FHandle) {
        uint32_t style = static_cast<uint32_t>(GetWindowLong(FHandle, GWL_STYLE));
        SetWindowLong(FHandle, GWL_STYLE, static_cast<int32_t>(value ? style | WS_TABSTOP : style & ~WS_TABSTOP));
    }
}

// Lists each control directly before its own descendants, so tabbing goes through a container's
// contents before moving on to its next sibling.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) {
    for (TWinControl* c : FTabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

// Walks round the tab order once from `current`, wrapping at the ends, and gives null when no
// other control fits. checkParent limits the choice to direct children.
TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop, bool checkParent) {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    int n = static_cast<int>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    // An unknown `current` starts one step outside, so the first step lands on an end. With 4
    // controls, forward goes from 3 to (3+1)%4 = 0 and backward from 0 to (0+3)%4 = 3.
    int start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<int>(it - list.begin());
    int i = start;
    for (int step = 0; step < n; ++step) {
        i = goForward ? (i + 1) % n : (i + n - 1) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        if (c == current) break;
        if ((!checkTabStop || c->FTabStop) && (!checkParent || c->FParent == this) && c->CanFocus()) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    // When tab stops are ignored, the search is kept to direct children, so it does not wander
    // into nested containers.
    if (TWinControl* c = FindNextControl(current, goForward, checkTabStop, !checkTabStop)) c->SetFocus();
}

// Offers the message to the children in turn until one leaves a non-zero Result. Windowed children
// that do not handle a dialog message themselves broadcast it further, so it gets through the
// whole tree.
void TWinControl::Broadcast(TMessage& Message) {
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (!ContainsControl(c)) continue;
        c->GetWindowProc()(Message);
        if (Message.Result != 0) return;
    }
}

void TWinControl::SetCtl3D(bool value) {
    if (FCtl3D == value) return;
    FCtl3D = value;
    Perform(CM_CTL3DCHANGED);
}

TRect TWinControl::GetClientRect() const {
    if (FHandle) {
        TRect r;
        ::GetClientRect(FHandle, r);
        return r;
    }
    return TControl::GetClientRect();
}

TPoint TWinControl::GetClientOrigin() {
    if (FHandle) {
        TPoint p{0, 0};
        ::ClientToScreen(FHandle, p);
        return p;
    }
    return TControl::GetClientOrigin();
}

// The answer hangs on the whole chain: each parent has to be visible, and the outermost one needs
// a window that is really on screen.
bool TWinControl::GetShowing() const {
    if (!FVisible) return false;
    if (FParent) return FParent->GetShowing();
    return FHandle && IsWindowVisible(FHandle);
}

void TWinControl::SetVisible(bool value) {
    if (FVisible == value) return;
    TControl::SetVisible(value);
    UpdateShowing();
}

void TWinControl::SetEnabled(bool value) {
    if (FEnabled == value) return;
    TControl::SetEnabled(value);
    if (FHandle) EnableWindow(FHandle, value);
}

void TWinControl::Invalidate() {
    // An opaque control paints its whole area, so erasing the background first would merely
    // flicker.
    if (FHandle) InvalidateRect(FHandle, nullptr, !FControlStyle.Contains(csOpaque));
}

void TWinControl::Update() {
    if (FHandle) UpdateWindow(FHandle);
}

void TWinControl::Repaint() {
    Invalidate();
    Update();
}

// Draws the control and its visible windowed children onto a foreign canvas with (x, y) as the
// origin. Window-less children are drawn as part of WM_PAINT. Offsets add up through the
// recursion, and each level puts back the origin it found.
void TWinControl::PaintTo(TCanvas* canvas, int32_t x, int32_t y) {
    TPoint saved = canvas->GetOrigin();
    canvas->MoveOrigin(x, y);
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas));
    Perform(WM_PAINT, reinterpret_cast<WPARAM>(canvas));
    for (TControl* c : FControls) {
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->GetVisible())
            w->PaintTo(canvas, w->GetLeft(), w->GetTop());
    }
    canvas->SetOrigin(saved);
}

void TWinControl::PaintWindow(HDC) {}

// WParam carries the canvas to paint on; without one nothing is drawn. The control's own surface
// comes first, so that the window-less children lie over it.
void TWinControl::PaintHandler(TMessage& Message) {
    auto* dc = reinterpret_cast<TCanvas*>(Message.WParam);
    if (!dc) return;
    PaintWindow(dc);
    PaintControls(dc, nullptr);
}

// Paints the window-less children in list order, bottom to top, beginning with `First` or, if that
// is null, with the first child. Those outside the clip area are skipped.
void TWinControl::PaintControls(HDC DC, TControl* First) {
    TRect clip = DC->GetClipRect();
    bool started = First == nullptr;
    for (TControl* c : std::vector<TControl*>(FControls)) {
        if (!started) {
            if (c != First) continue;
            started = true;
        }
        if (IsWinControl(c) || !c->GetVisible() || !ContainsControl(c)) continue;
        TRect r;
        if (!IntersectRect(r, c->GetBoundsRect(), clip)) continue;
        // Each child gets a canvas object of its own, moved to its corner and clipped to its size,
        // so it draws from (0,0) and its settings do not carry over to the next child.
        TCanvas sub;
        AttachCanvas(sub, DC);
        sub.MoveOrigin(c->GetLeft(), c->GetTop());
        sub.IntersectClipRect(TRect{0, 0, c->GetWidth(), c->GetHeight()});
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(&sub));
    }
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (FOnKeyDown) FOnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (FOnKeyUp) FOnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
    if (FOnKeyPress) FOnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
    if (FOnEnter) FOnEnter(this);
}

void TWinControl::DoExit() {
    if (FOnExit) FOnExit(this);
}

bool TWinControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
    bool handled = false;
    if (FOnMouseWheel) FOnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
    return handled;
}

// A form with key preview sees the key before the control does. A handler swallows the key by
// setting it to 0, which makes this return true; a changed key goes back into WParam, so the rest
// of WndProc works with the new one.
bool TWinControl::DoKeyDown(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->GetKeyPreview() && form->DoKeyDown(Message)) return true;
    uint16_t key = static_cast<uint16_t>(Message.WParam);
    if (key != 0 && !FControlStyle.Contains(csNoStdEvents)) KeyDown(key, KeyDataToShiftState(Message.LParam));
    Message.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->GetKeyPreview() && form->DoKeyUp(Message)) return true;
    uint16_t key = static_cast<uint16_t>(Message.WParam);
    if (key != 0 && !FControlStyle.Contains(csNoStdEvents)) KeyUp(key, KeyDataToShiftState(Message.LParam));
    Message.WParam = key;
    return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
    TCustomForm* form = GetParentForm(this);
    if (form && form != this && form->GetKeyPreview() && form->DoKeyPress(Message)) return true;
    char ch = static_cast<char>(Message.WParam & 0xFF);
    if (ch != 0 && !FControlStyle.Contains(csNoStdEvents)) KeyPress(ch);
    // Goes through uint8_t because char may be signed: 0xE9 stays 233 instead of becoming a huge
    // sign-extended value.
    Message.WParam = static_cast<uint8_t>(ch);
    return ch == 0;
}

void TWinControl::FontChanged() { TControl::FontChanged(); }

// Passes a mouse message on to a window-less child, which has no window to receive it, with the
// point made relative to the child. False means that this control should handle the message
// itself.
bool TWinControl::IsControlMouseMsg(TMessage& Message) {
    TPoint p = PointFromLParam(Message.LParam);
    TControl* control = nullptr;
    // During a capture the capturing child gets the message wherever the pointer is, so its
    // coordinates may be negative or beyond its size.
    if (FHandle && GetCapture() == FHandle) {
        control = GetCaptureControl();
        if (control && control->GetParent() != this) control = nullptr;
    } else {
        control = ControlAtPos(p, false);
    }
    if (!control) return false;
    TPoint local{p.X - control->GetLeft(), p.Y - control->GetTop()};
    Message.Result = control->Perform(Message.Msg, Message.WParam, PointToLParam(local));
    return true;
}

void TWinControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_PAINT: PaintHandler(Message); return;
        case WM_ERASEBKGND: {
            auto* dc = reinterpret_cast<TCanvas*>(Message.WParam);
            if (dc) dc->FillSolid(GetClientRect(), FColor);
            Message.Result = 1;
            return;
        }
        case WM_SETFOCUS:
            // The form may refuse the focus, for which it answers false; the default handling is
            // then left out.
            if (TCustomForm* form = GetParentForm(this); form && form != this && !form->SetFocusedControl(this)) return;
            DefaultHandler(Message);
            return;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            // Shortcuts come before the control and its form's key preview see the key.
            gShortCutTookKey = IsMenuKey(this, Message);
            if (gShortCutTookKey) return;
            if (DoKeyDown(Message)) return;
            // Read again, since a handler may have replaced the key.
            uint16_t key = static_cast<uint16_t>(Message.WParam);
            uint32_t mask = 0;
            switch (key) {
                case VK_TAB: mask = DLGC_WANTTAB; break;
                case VK_LEFT:
                case VK_RIGHT:
                case VK_UP:
                case VK_DOWN: mask = DLGC_WANTARROWS; break;
                case VK_RETURN:
                case VK_ESCAPE:
                case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
                default: break;
            }
            // Navigation keys go to the form unless the control wants them, which it can say
            // through CM_WANTSPECIALKEY or its dialog code. A control answering DLGC_WANTTAB thus
            // keeps Tab for itself. From the form, CM_DIALOGKEY can reach the default and cancel
            // buttons.
            if (mask && Perform(CM_WANTSPECIALKEY, key, Message.LParam) == 0 &&
                (static_cast<uint32_t>(Perform(WM_GETDLGCODE)) & mask) == 0) {
                TCustomForm* form = GetParentForm(this);
                TControl* target = form ? static_cast<TControl*>(form) : this;
                if (target->Perform(CM_DIALOGKEY, key, Message.LParam) != 0) return;
            }
            DefaultHandler(Message);
            return;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // Some shortcut keys make no character; without this reset the flag would swallow the
            // next one typed.
            gShortCutTookKey = false;
            if (DoKeyUp(Message)) return;
            DefaultHandler(Message);
            return;
        case WM_CHAR: {
            // Reading the flag also clears it, so one shortcut drops one character.
            if (std::exchange(gShortCutTookKey, false)) return;
            if (DoKeyPress(Message)) return;
            auto ch = static_cast<uint8_t>(Message.WParam);
            // Plain characters work as accelerators only where the focused control does not take
            // text. Codes below 32 are control characters and are not looked up.
            if (ch >= 32 && !(static_cast<uint32_t>(Perform(WM_GETDLGCODE)) & DLGC_WANTCHARS)) {
                TCustomForm* form = GetParentForm(this);
                TControl* target = form ? static_cast<TControl*>(form) : this;
                if (target->Perform(CM_DIALOGCHAR, ch, Message.LParam) != 0) return;
            }
            DefaultHandler(Message);
            return;
        }
        // Characters typed with Alt go to the accelerators without asking for the dialog code, so
        // they work even from a control that takes text.
        case WM_SYSCHAR: {
            if (std::exchange(gShortCutTookKey, false)) return;
            TCustomForm* form = GetParentForm(this);
            TControl* target = form ? static_cast<TControl*>(form) : this;
            if (target->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0) return;
            DefaultHandler(Message);
            return;
        }
        case CM_DIALOGKEY:
        case CM_DIALOGCHAR:
        case CM_FOCUSCHANGED: Broadcast(Message); return;
        case WM_DRAWITEM: {
            // An owner-drawn child paints itself: the request goes back to it as CN_DRAWITEM.
            auto* item = reinterpret_cast<TDrawItemStruct*>(Message.LParam);
            TWinControl* child = item ? FindControl(item->HwndItem) : nullptr;
            if (child && child != this) {
                Message.Result = child->Perform(CN_DRAWITEM, Message.WParam, Message.LParam);
                return;
            }
            DefaultHandler(Message);
            return;
        }
        case CM_ENTER: DoEnter(); return;
        case CM_EXIT: DoExit(); return;
        case WM_MOUSEWHEEL: {
            TShiftState shift = KeysToShiftState(LOWORD(Message.WParam));
            // The wheel delta is a signed 16-bit number: 0xFF88 has to be read as -120, not 65416.
            auto delta = static_cast<int16_t>(HIWORD(Message.WParam));
            if (DoMouseWheel(shift, delta, PointFromLParam(Message.LParam))) {
                Message.Result = 1;
                return;
            }
            // A wheel turn that no handler took climbs to the parent, so a container can scroll
            // while the pointer or focus is on a child.
            if (FParent) {
                Message.Result = FParent->Perform(WM_MOUSEWHEEL, Message.WParam, Message.LParam);
                return;
            }
            return;
        }
        case WM_SETCURSOR: {
            auto hit = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(Message.LParam)));
            if (hit == HTCLIENT) {
                // The screen-wide cursor comes first, then that of the child under the pointer,
                // then this control's own. If all are crDefault, the default handling chooses.
                TCursor cursor = Screen ? Screen->GetCursor() : crDefault;
                if (cursor == crDefault) {
                    TPoint p;
                    GetCursorPos(p);
                    TControl* c = ControlAtPos(ScreenToClient(p), true);
                    if (c && c->GetCursor() != crDefault)
                        cursor = c->GetCursor();
                    else
                        cursor = FCursor;
                }
                if (cursor != crDefault) {
                    ::SetCursor(CursorHandle(cursor));
                    Message.Result = 1;
                    return;
                }
            }
            DefaultHandler(Message);
            return;
        }
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<TWindowPos*>(Message.LParam);
            if (pos && !(pos->flags & SWP_NOMOVE && pos->flags & SWP_NOSIZE)) {
                bool sized = pos->cx != FWidth || pos->cy != FHeight;
                if (pos->x != FLeft || pos->y != FTop || sized) {
                    // The window has already moved, so the fields are set directly; going through
                    // SetBounds would move it again.
                    FLeft = pos->x;
                    FTop = pos->y;
                    FWidth = pos->cx;
                    FHeight = pos->cy;
                    if (sized) {
                        Realign();
                        Resize();
                    }
                }
            }
            DefaultHandler(Message);
            return;
        }
        case WM_SIZE:
            // A minimised window has next to no client area; aligning to that would squash the
            // children.
            if (Message.WParam != SIZE_MINIMIZED) Realign();
            DefaultHandler(Message);
            return;
        case CM_FONTCHANGED:
        case CM_COLORCHANGED: {
            TMessage m{Message.Msg == CM_FONTCHANGED ? CM_PARENTFONTCHANGED : CM_PARENTCOLORCHANGED, 0, 0, 0};
            // The children are told that their parent's font or colour changed; what they make of
            // it is up to them.
            for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(m.Msg);
            Invalidate();
            return;
        }
        case CM_SHOWHINTCHANGED:
            for (TControl* c : std::vector<TControl*>(FControls)) c->Perform(CM_PARENTSHOWHINTCHANGED);
            return;
        case CM_RECREATEWND: {
            // Focus and visibility have to be read before DestroyHandle, since they belong to the
            // old window.
            bool focused = Focused();
            bool wasVisible = FHandle && IsWindowVisible(FHandle);
            DestroyHandle();
            if (!IsDestroying()) {
                HandleNeeded();
                if (!FParent && wasVisible && FHandle) ShowWindow(FHandle, SW_SHOWNA);
                if (focused && FHandle) ::SetFocus(FHandle);
            }
            return;
        }
        case WM_NCHITTEST: DefaultHandler(Message); return;
        default: break;
    }
    // The range ends before the wheel messages, which are dealt with above. A mouse message goes
    // to this control's own handling only when no window-less child took it.
    if (Message.Msg >= WM_MOUSEFIRST && Message.Msg <= WM_MBUTTONDBLCLK && IsControlMouseMsg(Message)) return;
    TControl::WndProc(Message);
}

// Without a window there is no default procedure to ask, and Result keeps its value.
void TWinControl::DefaultHandler(TMessage& Message) {
    if (FHandle) Message.Result = ::DefWindowProc(FHandle, Message.Msg, Message.WParam, Message.LParam);
}

void TWinControl::Loaded() {
    TControl::Loaded();
    Realign();
}

// TCustomControl

TCustomControl::TCustomControl(TComponent* AOwner) : TWinControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {}

TCustomControl::~TCustomControl() = default;

TCanvas* TCustomControl::GetCanvas() {
    // During a paint the canvas is already attached to the context being painted on and must not
    // be switched to another.
    if (FPainting || !FHandle) return FCanvas.get();
    HDC dc = GetDC(FHandle);
    if (dc) {
        AttachCanvas(*FCanvas, dc);
        ReleaseDC(FHandle, dc);
    }
    return FCanvas.get();
}

// The canvas outlives a single paint, so the control's font and colour are set anew each time and
// changes made by an earlier Paint do not linger there.
void TCustomControl::PaintWindow(HDC DC) {
    AttachCanvas(*FCanvas, DC);
    FCanvas->GetFont()->Assign(*FFont);
    FCanvas->GetBrush()->SetColor(FColor);
    FPainting = true;
    // Clears FPainting on the way out even when Paint throws; otherwise GetCanvas would go on
    // handing out the canvas of a finished paint.
    struct Done {
        TCustomControl* self;
        ~Done() { self->FPainting = false; }
    } done{this};
    Paint();
}
