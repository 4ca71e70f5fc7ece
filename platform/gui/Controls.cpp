// TControl, the helpers of the control layer and the window-less controls.
#include "platform/gui/Controls.h"

#include <cctype>

#include "platform/gui/Forms.h"
#include "platform/rtl/PropInfo.h"

namespace {

// Gives controls their common behaviour: message dispatch, bounds, visibility, inherited font and
// colour, mouse capture, and painting without a window. Messages enter through Perform, pass the
// replaceable FWindowProc and arrive in the virtual WndProc, which turns mouse input into clicks
// and events. Setters such as SetColor and SetText store the value and then Perform a CM_ message,
// so descendants react to state that is already in place. A control without a window borrows its
// parent's for invalidation, capture and drawing. The static slot names the window-less control
// holding the mouse; GetCaptureControl checks it against the real capture.
TControl*& CaptureControlSlot() {
    static TControl* control = nullptr;
    return control;
}

}  // namespace

HCURSOR CursorHandle(TCursor cursor) {
    switch (cursor) {
        case crIBeam: return IDC_IBEAM;
        case crCross: return IDC_CROSS;
        case crSizeNESW: return IDC_SIZENESW;
        case crSizeNS:
        case crVSplit: return IDC_SIZENS;
        case crSizeNWSE: return IDC_SIZENWSE;
        case crSizeWE:
        case crHSplit: return IDC_SIZEWE;
        case crUpArrow: return IDC_UPARROW;
        case crHourGlass:
        case crSQLWait: return IDC_WAIT;
        case crNo:
        case crNoDrop: return IDC_NO;
        case crAppStart: return IDC_APPSTARTING;
        case crHelp: return IDC_HELP;
        case crHandPoint: return IDC_HAND;
        case crSizeAll: return IDC_SIZEALL;
        default: return IDC_ARROW;
    }
}

TShiftState KeysToShiftState(uint32_t keys) {
    TShiftState s;
    if (keys & MK_SHIFT) s.Include(ssShift);
    if (keys & MK_CONTROL) s.Include(ssCtrl);
    if (keys & MK_LBUTTON) s.Include(ssLeft);
    if (keys & MK_RBUTTON) s.Include(ssRight);
    if (keys & MK_MBUTTON) s.Include(ssMiddle);
    // Mouse messages carry no flag for Alt, so its state is read from the keyboard.
    if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
    return s;
}

TShiftState KeyDataToShiftState(LPARAM keyData) {
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
    if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
    // Bit 29 of a key message's LParam is set while Alt is down, so Alt needs no keyboard query
    // here.
    if (keyData & 0x20000000) s.Include(ssAlt);
    return s;
}

// The first unpaired & decides and later ones are ignored. In "A&&B&c" the pair at 1 and 2 is
// skipped, the & at 4 is found, and the key is compared with "c". The loop bound keeps a trailing
// & from being read as a mark.
bool IsAccel(uint16_t key, const AnsiString& caption) {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        // The cast matters because toupper is undefined for negative char values, which characters
        // above 127 can be.
        return std::toupper(static_cast<unsigned char>(caption[i + 1])) == std::toupper(key & 0xFF);
    }
    return false;
}

// Drops each & that has a character after it and copies that character unseen, so "&Save && E&xit"
// gives "Save & Exit". A lone & at the end stays.
AnsiString StripHotkey(const AnsiString& caption) {
    AnsiString out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

void AttachCanvas(TCanvas& canvas, HDC dc) {
    canvas.SetSurface(dc ? dc->GetSurface() : nullptr);
    // Without a device context the canvas is left with no surface, and its origin and clipping
    // stay as they were.
    if (!dc) return;
    // The clip below is in device coordinates, so it is selected with the origin at zero; the real
    // origin goes in last. With origin (10, 20), a logical clip of 0,0 to 50,30 becomes 10,20 to
    // 60,50.
    canvas.SetOrigin(TPoint{});
    TRegion clip;
    if (dc->GetClipRegion(clip)) {
        // GetClipRegion answers logical coordinates of the source; make them device ones.
        clip.Offset(dc->GetOrigin().X, dc->GetOrigin().Y);
        canvas.SelectClipRgn(&clip);
    } else {
        canvas.SelectClipRgn(nullptr);
    }
    canvas.SetOrigin(dc->GetOrigin());
}

// The slot counts only while the parent's window exists and still holds the real capture.
// Otherwise it is emptied here, which is how a capture that was taken elsewhere gets noticed.
TControl* GetCaptureControl() {
    TControl* c = CaptureControlSlot();
    if (c && !(c->GetParent() && c->GetParent()->HandleAllocated() && GetCapture() == c->GetParent()->GetHandle()))
        CaptureControlSlot() = c = nullptr;
    return c;
}

void SetCaptureControl(TControl* control) {
    // Cleared first, so the slot stays empty when a windowed control captures: its own window
    // identifies it.
    CaptureControlSlot() = nullptr;
    if (!control) {
        ReleaseCapture();
        return;
    }
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        SetCapture(win->GetHandle());
        return;
    }
    if (control->GetParent()) {
        SetCapture(control->GetParent()->GetHandle());
        // Filled after SetCapture, because GetCaptureControl empties the slot if the parent's
        // window does not hold the capture yet.
        CaptureControlSlot() = control;
    }
}

// Climbs to the topmost ancestor and tests only that one, so a form nested in another yields the
// outer form. A null control, or a topmost ancestor that is no form, gives nullptr.
TCustomForm* GetParentForm(TControl* control) {
    while (control && control->GetParent()) control = control->GetParent();
    return dynamic_cast<TCustomForm*>(control);
}

TControl* FindDragTarget(TPoint screen, bool allowDisabled) {
    TWinControl* win = FindControl(WindowFromPoint(screen));
    if (!win) return nullptr;
    TPoint p = win->ScreenToClient(screen);
    TControl* c = win->ControlAtPos(p, allowDisabled);
    // A point over no matching child belongs to the window itself.
    return c ? c : win;
}

// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>()) {
    // The lambda calls the virtual WndProc, so messages reach a descendant's override unless a
    // hook replaces FWindowProc.
    FWindowProc = [this](TMessage& m) { WndProc(m); };
    FFont->SetOnChange([this](TObject*) { FontChanged(); });
}

TControl::~TControl() {
    Destroying();
    // GetCaptureControl dereferences the slot, so it must not outlive the control.
    if (CaptureControlSlot() == this) CaptureControlSlot() = nullptr;
    if (Application) Application->ControlDestroyed(this);
    if (FParent) FParent->RemoveControl(this);
}

void TControl::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TControl> d(table);
    d.Integer("Left", &TControl::GetLeft, &TControl::SetLeft);
    d.Integer("Top", &TControl::GetTop, &TControl::SetTop);
    d.Integer("Width", &TControl::GetWidth, &TControl::SetWidth);
    d.Integer("Height", &TControl::GetHeight, &TControl::SetHeight);
    // The names must stay in the order of the TAlign values.
    d.Enum("Align", &TControl::GetAlign, &TControl::SetAlign,
           {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"})
        .Default(alNone);
    d.String("Caption", &TControl::GetText, &TControl::SetText);
    d.Integer("Color", &TControl::GetColor, &TControl::SetColor);
    d.Integer("Cursor", &TControl::GetCursor, &TControl::SetCursor).Default(crDefault);
    d.Bool("Enabled", &TControl::GetEnabled, &TControl::SetEnabled).Default(true);
    d.String("Hint", &TControl::GetHint, &TControl::SetHint);
    d.Bool("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(true);
    d.Bool("ParentFont", &TControl::GetParentFont, &TControl::SetParentFont).Default(true);
    d.Bool("ParentShowHint", &TControl::GetParentShowHint, &TControl::SetParentShowHint).Default(true);
    d.Bool("ShowHint", &TControl::GetShowHint, &TControl::SetShowHint).Default(false);
    d.Bool("Visible", &TControl::GetVisible, &TControl::SetVisible).Default(true);
}

// Runs synchronously through FWindowProc, so a hook sees these messages too. Result starts at 0,
// which is what the caller gets when nobody sets it.
LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam) {
    TMessage m{msg, wParam, lParam, 0};
    if (FWindowProc) FWindowProc(m);
    return m.Result;
}

// An empty value restores the default route to WndProc. A hook that wants to pass messages on must
// copy the old method first, since GetWindowProc returns a reference to the field overwritten
// here.
void TControl::SetWindowProc(TWndMethod value) {
    FWindowProc = value ? std::move(value) : TWndMethod([this](TMessage& m) { WndProc(m); });
}

void TControl::DefaultHandler(TMessage&) {}

// A left press arms csClicked and a left release turns it into Click, so a release without an
// earlier press here clicks nothing. DblClick runs before MouseDown, and Click before MouseUp. A
// double click arms csClicked as well, so its release can fire Click again.
void TControl::MouseButton(TMessage& Message, TMouseButton button, bool down, bool dbl) {
    TPoint p = PointFromLParam(Message.LParam);
    TShiftState shift = KeysToShiftState(static_cast<uint32_t>(Message.WParam));
    if (dbl) shift.Include(ssDouble);
    if (down) {
        if (button == mbLeft) {
            if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
            if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
            FControlState.Include(csLButtonDown);
            if (dbl && FControlStyle.Contains(csDoubleClicks)) DblClick();
        }
        MouseDown(button, shift, p.X, p.Y);
        return;
    }
    if (button == mbLeft) {
        FControlState.Exclude(csLButtonDown);
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(false);
        if (FControlState.Contains(csClicked)) {
            // Cleared before Click, so a message handled inside the click handler cannot fire the
            // same click again.
            FControlState.Exclude(csClicked);
            // Capture delivers releases from outside the control as well. On an 80 by 25 control,
            // a release at (90, 10) gives MouseUp but no Click.
            if (PtInRect(GetClientRect(), p)) Click();
        }
    }
    MouseUp(button, shift, p.X, p.Y);
}

void TControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_LBUTTONDOWN: MouseButton(Message, mbLeft, true, false); return;
        case WM_LBUTTONDBLCLK: MouseButton(Message, mbLeft, true, true); return;
        case WM_LBUTTONUP: MouseButton(Message, mbLeft, false, false); return;
        case WM_RBUTTONDOWN: MouseButton(Message, mbRight, true, false); return;
        case WM_RBUTTONDBLCLK: MouseButton(Message, mbRight, true, true); return;
        case WM_RBUTTONUP: MouseButton(Message, mbRight, false, false); return;
        case WM_MBUTTONDOWN: MouseButton(Message, mbMiddle, true, false); return;
        case WM_MBUTTONDBLCLK: MouseButton(Message, mbMiddle, true, true); return;
        case WM_MBUTTONUP: MouseButton(Message, mbMiddle, false, false); return;
        case WM_MOUSEMOVE: {
            TPoint p = PointFromLParam(Message.LParam);
            MouseMove(KeysToShiftState(static_cast<uint32_t>(Message.WParam)), p.X, p.Y);
            if (Application) Application->HintMouseMessage(this, Message);
            return;
        }
        // Disarms a pending click, so a later release fires no Click, then goes on to
        // DefaultHandler.
        case WM_CANCELMODE:
            if (GetMouseCapture()) SetMouseCapture(false);
            FControlState.Exclude(csClicked);
            FControlState.Exclude(csLButtonDown);
            break;
        // A non-zero LParam names the child the notice came from; the control then passes it
        // upwards but keeps its own OnMouseEnter quiet. CM_MOUSELEAVE works the same way.
        case CM_MOUSEENTER:
            if (FParent) FParent->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(this));
            if (Message.LParam == 0 && FOnMouseEnter) FOnMouseEnter(this);
            return;
        case CM_MOUSELEAVE:
            if (FParent) FParent->Perform(CM_MOUSELEAVE, 0, reinterpret_cast<LPARAM>(this));
            if (Message.LParam == 0 && FOnMouseLeave) FOnMouseLeave(this);
            return;
        case CM_HITTEST: Message.Result = HTCLIENT; return;
        case CM_PARENTFONTCHANGED:
            if (FParentFont && FParent) {
                FFont->Assign(*FParent->GetFont());
                // Changing the font can run FontChanged, which clears the flag, so it is set
                // again.
                FParentFont = true;
            }
            return;
        case CM_PARENTCOLORCHANGED:
            if (FParentColor && FParent) {
                SetColor(FParent->GetColor());
                // SetColor clears the flag when the colour differs; without this line the control
                // would follow its parent only once.
                FParentColor = true;
            }
            return;
        case CM_PARENTSHOWHINTCHANGED:
            if (FParentShowHint && FParent) {
                // Written directly because SetShowHint would clear FParentShowHint.
                FShowHint = FParent->GetShowHint();
            }
            return;
        case CM_FONTCHANGED:
        case CM_COLORCHANGED:
        case CM_TEXTCHANGED: Invalidate(); return;
        case CM_ENABLEDCHANGED:
        case CM_VISIBLECHANGED: Invalidate(); return;
        default: break;
    }
    DefaultHandler(Message);
}

// Leaves the old parent before joining the new one, then takes over the font, colour and hint
// setting whose Parent flags are on. With a null value the control is just unlinked and keeps its
// current look.
void TControl::SetParent(TWinControl* value) {
    if (FParent == value) return;
    if (value == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (FParent) FParent->RemoveControl(this);
    if (value) {
        value->InsertControl(this);
        if (FParentFont) FFont->Assign(*value->GetFont()), FParentFont = true;
        // Assigning the field rather than calling SetColor keeps FParentColor on and sends no
        // CM_COLORCHANGED.
        if (FParentColor) FColor = value->GetColor();
        if (FParentShowHint) FShowHint = value->GetShowHint();
    }
}

TComponent* TControl::GetParentComponent() const { return FParent; }

// The rectangle is in the parent's client coordinates. A hidden control invalidates nothing, which
// dictates the order of steps in SetVisible.
void TControl::InvalidateParentArea(const TRect& r) {
    if (FParent && FParent->HandleAllocated() && FVisible) InvalidateRect(FParent->GetHandle(), &r, true);
}

void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    if (AWidth < 0) AWidth = 0;
    if (AHeight < 0) AHeight = 0;
    // Compared after clamping, so a width of -5 on a control already 0 wide is no change. Stopping
    // here also ends the loop in which the parent's Realign sets the same bounds again.
    if (ALeft == FLeft && ATop == FTop && AWidth == FWidth && AHeight == FHeight) return;
    bool sized = AWidth != FWidth || AHeight != FHeight;
    // The old area is invalidated before the fields change and the new one after, so the place the
    // control leaves is repainted too.
    InvalidateParentArea(GetBoundsRect());
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    UpdateBoundsWindow();
    InvalidateParentArea(GetBoundsRect());
    RequestAlign();
    if (sized) {
        // Its own children are laid out before OnResize fires, so the handler sees them in place.
        if (auto* win = dynamic_cast<TWinControl*>(this)) win->Realign();
        Resize();
    }
}

TRect TControl::GetClientRect() const { return TRect{0, 0, FWidth, FHeight}; }

// Adds the frame, the difference between outer and client width, to the wanted value. With Width
// 200 and a client width of 184, asking for 300 sets 300 + 200 - 184 = 316.
void TControl::SetClientWidth(int32_t value) { SetWidth(value + FWidth - GetClientWidth()); }
void TControl::SetClientHeight(int32_t value) { SetHeight(value + FHeight - GetClientHeight()); }

// Adds up positions through the chain of parents: a parent origin of (100, 50) with Left 10 and
// Top 5 gives (110, 55).
TPoint TControl::GetClientOrigin() {
    if (!FParent) return TPoint{FLeft, FTop};
    TPoint p = FParent->GetClientOrigin();
    return TPoint{p.X + FLeft, p.Y + FTop};
}

TPoint TControl::ClientToScreen(TPoint p) {
    TPoint o = GetClientOrigin();
    return TPoint{p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) {
    TPoint o = GetClientOrigin();
    return TPoint{p.X - o.X, p.Y - o.Y};
}

void TControl::SetAlign(TAlign value) {
    if (FAlign == value) return;
    FAlign = value;
    RequestAlign();
}

// Does nothing while loading; Loaded makes the request once the properties are in.
void TControl::RequestAlign() {
    if (FParent && !IsLoading()) FParent->Realign();
}

void TControl::BringToFront() {
    if (!FParent) {
        if (auto* win = dynamic_cast<TWinControl*>(this); win && win->HandleAllocated())
            SetWindowPos(win->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        return;
    }
    // The list runs bottom first, so the last index is the top: 2 among three controls.
    FParent->SetChildOrder(this, FParent->GetControlCount() - 1);
}

void TControl::SendToBack() {
    if (FParent) FParent->SetChildOrder(this, 0);
}

void TControl::SetVisible(bool value) {
    if (FVisible == value) return;
    VisibleChanging();
    // Hiding must invalidate while FVisible is still true, and showing only once it is true,
    // because InvalidateParentArea ignores hidden controls.
    if (!value) InvalidateParentArea(GetBoundsRect());
    FVisible = value;
    if (value) InvalidateParentArea(GetBoundsRect());
    Perform(CM_VISIBLECHANGED, value ? 1 : 0);
    RequestAlign();
}

void TControl::SetEnabled(bool value) {
    if (FEnabled == value) return;
    FEnabled = value;
    Perform(CM_ENABLEDCHANGED);
}

bool TControl::GetShowing() const { return FVisible && FParent && FParent->GetShowing(); }

void TControl::SetText(const AnsiString& value) {
    if (FText == value) return;
    FText = value;
    // The window text is updated before CM_TEXTCHANGED, so a handler finds both copies equal.
    if (auto* win = dynamic_cast<TWinControl*>(this); win && win->HandleAllocated())
        ::SetWindowText(win->GetHandle(), value);
    Perform(CM_TEXTCHANGED);
}

void TControl::SetColor(TColor value) {
    if (FColor == value) return;
    FColor = value;
    // A colour of its own ends following the parent. Setting the colour it already has returns
    // earlier and leaves the flag alone.
    FParentColor = false;
    Perform(CM_COLORCHANGED);
}

void TControl::SetParentColor(bool value) {
    if (FParentColor == value) return;
    FParentColor = value;
    if (value && FParent) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetFont(TFont* value) {
    // Copies into the control's own font object, so the change callback stays attached; null is
    // ignored.
    if (value) FFont->Assign(*value);
}

// Runs for changes made directly on the object from GetFont too, so each counts as a font of its
// own. Code copying the parent's font must set FParentFont again afterwards.
void TControl::FontChanged() {
    FParentFont = false;
    Perform(CM_FONTCHANGED);
}

void TControl::SetParentFont(bool value) {
    if (FParentFont == value) return;
    FParentFont = value;
    if (value && FParent) Perform(CM_PARENTFONTCHANGED);
}

void TControl::SetCursor(TCursor value) {
    if (FCursor == value) return;
    FCursor = value;
    Perform(CM_CURSORCHANGED);
}

void TControl::SetShowHint(bool value) {
    FShowHint = value;
    FParentShowHint = false;
}

void TControl::SetParentShowHint(bool value) {
    FParentShowHint = value;
    // Turning the flag off keeps the current value; turning it on reads the parent's at once.
    if (value && FParent) FShowHint = FParent->GetShowHint();
}

void TControl::Invalidate() { InvalidateParentArea(GetBoundsRect()); }

void TControl::Update() {
    if (FParent) FParent->Update();
}

void TControl::Repaint() {
    if (!FVisible || !FParent || !FParent->HandleAllocated()) return;
    Invalidate();
    Update();
}

bool TControl::GetMouseCapture() const {
    // The handle check is needed because FHandle is 0 without a window, and GetCapture also
    // answers 0 when nobody has the mouse.
    if (auto* win = dynamic_cast<const TWinControl*>(this))
        return win->HandleAllocated() && GetCapture() == win->FHandle;
    return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool value) {
    // Also keeps a control that lacks the capture from releasing someone else's.
    if (GetMouseCapture() == value) return;
    SetCaptureControl(value ? this : nullptr);
}

void TControl::Click() {
    if (FOnClick) FOnClick(this);
}

void TControl::DblClick() {
    if (FOnDblClick) FOnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (FOnMouseDown) FOnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (FOnMouseMove) FOnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (FOnMouseUp) FOnMouseUp(this, Button, Shift, X, Y);
}

void TControl::Resize() {
    if (FOnResize) FOnResize(this);
}

void TControl::Loaded() {
    TComponent::Loaded();
    // The parent's font, colour and hint setting may have changed while loading, so inherited
    // values are fetched again.
    if (FParent) {
        if (FParentFont) Perform(CM_PARENTFONTCHANGED);
        if (FParentColor) Perform(CM_PARENTCOLORCHANGED);
        if (FParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED);
    }
    RequestAlign();
}

// TGraphicControl

TGraphicControl::TGraphicControl(TComponent* AOwner) : TControl(AOwner), FCanvas(std::make_unique<TCanvas>()) {
    FControlStyle.Include(csReplicatable);
}

TGraphicControl::~TGraphicControl() = default;

TCanvas* TGraphicControl::GetCanvas() {
    // During painting WM_PAINT has already attached the canvas, and attaching it to the window
    // here would redirect the drawing.
    if (FPainting || !FParent || !FParent->HandleAllocated()) return FCanvas.get();
    // Outside painting: straight onto the parent's window, clipped to the control.
    HWND wnd = FParent->GetHandle();
    HDC dc = GetDC(wnd);
    if (dc) {
        // The origin moves first, so the clip rectangle can be given in the control's own
        // coordinates, starting at 0,0.
        dc->MoveOrigin(FLeft, FTop);
        dc->IntersectClipRect(TRect{0, 0, FWidth, FHeight});
        AttachCanvas(*FCanvas, dc);
        ReleaseDC(wnd, dc);
    }
    return FCanvas.get();
}

void TGraphicControl::WndProc(TMessage& Message) {
    if (Message.Msg == WM_PAINT) {
        auto* dc = reinterpret_cast<TCanvas*>(Message.WParam);
        AttachCanvas(*FCanvas, dc);
        // Each paint starts from the control's font, whatever earlier drawing left on the canvas.
        FCanvas->GetFont()->Assign(*FFont);
        FPainting = true;
        // The destructor resets FPainting even when Paint throws; otherwise GetCanvas would go on
        // returning the canvas without attaching it to the parent's window.
        struct Done {
            TGraphicControl* self;
            ~Done() { self->FPainting = false; }
        } done{this};
        Paint();
        return;
    }
    TControl::WndProc(Message);
}
