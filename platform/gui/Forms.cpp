// TCustomForm, TForm and THintWindow.
#include "platform/gui/Forms.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/gui/Backend.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/PropInfo.h"

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
    // A form starts hidden, unlike the controls on it, and appears through SetVisible, which
    // places it first.
    FVisible = false;
    FColor = clBtnFace;
    FParentColor = false;
    FParentFont = false;
    FWidth = 320;
    FHeight = 240;
    FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
    if (Screen) Screen->AddForm(this);
}

TCustomForm::~TCustomForm() {
    Destroying();
    // OnDestroy runs while the window and the controls still exist. Its exceptions are caught here
    // because one leaving a destructor would end the program.
    if (FOnDestroy) {
        try {
            FOnDestroy(this);
        } catch (...) {
            if (Application) Application->HandleException(this);
        }
    }
    // Screen and Application must forget the form before it is gone, or they would keep a dangling
    // pointer.
    if (Screen) Screen->RemoveForm(this);
    if (Application && Application->GetMainForm() == this) Application->SetMainForm(nullptr);
    DestroyHandle();
}

void TCustomForm::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TCustomForm> d(table);
    d.Set("BorderIcons", &TCustomForm::GetBorderIcons, &TCustomForm::SetBorderIcons,
          {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"})
        .Default(TBorderIcons{biSystemMenu, biMinimize, biMaximize}.ToBits());
    d.Enum("BorderStyle", &TCustomForm::GetBorderStyle, &TCustomForm::SetBorderStyle,
           {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow", "bsSizeToolWin"})
        .Default(bsSizeable);
    d.Integer("ClientHeight", &TCustomForm::GetClientHeight, &TCustomForm::SetClientHeight);
    d.Integer("ClientWidth", &TCustomForm::GetClientWidth, &TCustomForm::SetClientWidth);
    d.Enum("FormStyle", &TCustomForm::GetFormStyle, &TCustomForm::SetFormStyle,
           {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"})
        .Default(fsNormal);
    d.Bool("KeyPreview", &TCustomForm::GetKeyPreview, &TCustomForm::SetKeyPreview).Default(false);
    d.Enum("Position", &TCustomForm::GetPosition, &TCustomForm::SetPosition,
           {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly", "poScreenCenter", "poDesktopCenter",
            "poMainFormCenter", "poOwnerFormCenter"})
        .Default(poDesigned);
    d.Enum("WindowState", &TCustomForm::GetWindowState, &TCustomForm::SetWindowState,
           {"wsNormal", "wsMinimized", "wsMaximized"})
        .Default(wsNormal);
}

void TCustomForm::SetMinimumSize(int32_t width, int32_t height) {
    FMinWidth = width;
    FMinHeight = height;
    // Without a window the values are only stored, and CreateWnd applies them. It does so again
    // whenever the window is recreated.
    if (HandleAllocated()) SetWindowMinSize(GetHandle(), FMinWidth, FMinHeight);
}

void TCustomForm::CreateWnd() {
    TWinControl::CreateWnd();
    if (FMinWidth > 0 || FMinHeight > 0) SetWindowMinSize(GetHandle(), FMinWidth, FMinHeight);
}

void TCustomForm::CreateParams(TCreateParams& Params) {
    TWinControl::CreateParams(Params);
    // A form inside another control or a foreign window becomes a plain child: border style, icons
    // and owner do not apply to it.
    if (FParent || FParentWindow) {
        Params.Style |= WS_CHILD | WS_CLIPCHILDREN;
        Params.Style &= ~WS_POPUP;
        if (!FParent) Params.WndParent = FParentWindow;
        return;
    }
    // The window is created hidden, so SetVisible can position it and run OnShow before anything
    // is seen.
    Params.Style &= ~(WS_CHILD | WS_VISIBLE);
    Params.Style |= WS_CLIPCHILDREN;
    switch (FBorderStyle) {
        case bsNone: Params.Style |= WS_POPUP; break;
        case bsSingle:
        case bsToolWindow: Params.Style |= WS_CAPTION | WS_BORDER; break;
        case bsSizeable:
        case bsSizeToolWin: Params.Style |= WS_CAPTION | WS_THICKFRAME; break;
        case bsDialog:
            Params.Style |= WS_POPUP | WS_CAPTION;
            Params.ExStyle |= WS_EX_DLGMODALFRAME;
            break;
    }
    if (FBorderStyle != bsNone && FBorderIcons.Contains(biSystemMenu)) Params.Style |= WS_SYSMENU;
    // Dialogs and borderless forms get no minimize or maximize button, even if BorderIcons
    // contains them.
    if (FBorderStyle != bsDialog && FBorderStyle != bsNone) {
        if (FBorderIcons.Contains(biMinimize)) Params.Style |= WS_MINIMIZEBOX;
        if (FBorderIcons.Contains(biMaximize)) Params.Style |= WS_MAXIMIZEBOX;
    }
    if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) Params.ExStyle |= WS_EX_TOOLWINDOW;
    if (FFormStyle == fsStayOnTop) Params.ExStyle |= WS_EX_TOPMOST;
    // Other forms stay above the main form.
    Params.WndParent = 0;
    // The owner is taken only if the main form already has a window, so creating this one does not
    // force the other into being. The main form itself gets no owner.
    if (Application && Application->GetMainForm() && Application->GetMainForm() != this &&
        Application->GetMainForm()->HandleAllocated())
        Params.WndParent = Application->GetMainForm()->GetHandle();
}

void TCustomForm::SetBorderStyle(TFormBorderStyle value) {
    if (FBorderStyle == value) return;
    FBorderStyle = value;
    // CreateParams turns the border into window styles at creation, so the window has to be made
    // anew.
    RecreateWnd();
}

void TCustomForm::SetBorderIcons(TBorderIcons value) {
    if (FBorderIcons == value) return;
    FBorderIcons = value;
    RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle value) {
    if (FFormStyle == value) return;
    FFormStyle = value;
    // Staying on top can be switched on the living window. Without one, CreateParams sets
    // WS_EX_TOPMOST later.
    if (FHandle && !FParent) {
        SetWindowPos(FHandle, value == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void TCustomForm::SetWindowState(TWindowState value) {
    if (FWindowState == value) return;
    FWindowState = value;
    // For a hidden form the state is only remembered; SetVisible applies it when the form is
    // shown.
    if (!FHandle || !FVisible) return;
    switch (value) {
        case wsMinimized: ShowWindow(FHandle, SW_MINIMIZE); break;
        case wsNormal: ShowWindow(FHandle, SW_RESTORE); break;
        // Maximizing means filling the work area through the form's bounds, not asking the window
        // system for it.
        case wsMaximized: SetBoundsRect(GetWorkArea()); break;
    }
}

bool TCustomForm::GetShowing() const {
    if (FParent) return TWinControl::GetShowing();
    // For a top-level form FVisible is not enough: the window must exist and be visible as well.
    return FVisible && FHandle && IsWindowVisible(FHandle);
}

void TCustomForm::PlaceOnScreen() {
    // Placement happens once, at the first showing; later ones keep the position the form then
    // has.
    if (FPlaced) return;
    FPlaced = true;
    TRect area;
    switch (FPosition) {
        case poScreenCenter:
        case poDesktopCenter: area = GetWorkArea(); break;
        case poMainFormCenter:
        case poOwnerFormCenter: {
            TCustomForm* around = FPosition == poOwnerFormCenter ? dynamic_cast<TCustomForm*>(GetOwner()) : nullptr;
            // An owner that is not a form falls back to the main form. If that is missing or is
            // this form, the work area is used.
            if (!around && Application) around = Application->GetMainForm();
            area = around && around != this ? around->GetBoundsRect() : GetWorkArea();
            break;
        }
        // The remaining positions leave the bounds as designed.
        default: return;
    }
    // Centred, then moved as little as needed to lie inside the work area (its top-left corner first).
    const TRect work = GetWorkArea();
    // A form 400 wide centred on an area from 900 to 1100 would start at 800; in a work area from
    // 0 to 1000 it is moved to 600. One 1200 wide would get -200, and the final max puts it at 0,
    // so the caption stays reachable.
    int32_t left = area.Left + (area.Width() - FWidth) / 2, top = area.Top + (area.Height() - FHeight) / 2;
    left = std::max(std::min(left, work.Right - FWidth), work.Left);
    top = std::max(std::min(top, work.Bottom - FHeight), work.Top);
    SetBounds(left, top, FWidth, FHeight);
}

void TCustomForm::SetVisible(bool value) {
    if (FParent || FParentWindow) {
        // The old state is kept because OnShow and OnHide may run only on a real change.
        bool was = FVisible;
        TWinControl::SetVisible(value);
        if (value && !was) DoShow();
        if (!value && was) DoHide();
        return;
    }
    if (FVisible == value) return;
    if (value) {
        // The guard removes fsShowing on each way out, including the early return below and an
        // exception from OnShow.
        FFormState.Include(fsShowing);
        struct Done {
            TCustomForm* self;
            ~Done() { self->FFormState.Exclude(fsShowing); }
        } done{this};
        HandleNeeded();
        // Before DoShow and ShowWindow, so that OnShow finds the final position and the form does
        // not jump on screen.
        PlaceOnScreen();
        FVisible = true;
        DoShow();
        // OnShow may have hidden the form again or destroyed its window; there is nothing left to
        // show then.
        if (!FVisible || !FHandle) return;
        if (FWindowState == wsMaximized) SetBoundsRect(GetWorkArea());
        ShowWindow(FHandle, FWindowState == wsMinimized ? SW_SHOWMINIMIZED : SW_SHOW);
    } else {
        FVisible = false;
        DoHide();
        if (FHandle) ShowWindow(FHandle, SW_HIDE);
    }
    Perform(CM_VISIBLECHANGED, value ? 1 : 0);
}

void TCustomForm::Show() {
    SetVisible(true);
    // SetVisible returns at once for a form that is already visible, so raising it is done
    // separately. Embedded forms keep their place.
    if (FHandle && !FParent && !FParentWindow) SetWindowPos(FHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TCustomForm::DoShow() {
    if (FOnShow) FOnShow(this);
}

void TCustomForm::DoHide() {
    if (FOnHide) FOnHide(this);
}

void TCustomForm::DoClose(TCloseAction& Action) {
    if (FOnClose) FOnClose(this, Action);
}

bool TCustomForm::CloseQuery() {
    bool canClose = true;
    if (FOnCloseQuery) FOnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close() {
    // Only the result is set here. The loop in ShowModal notices it and does the asking and the
    // OnClose call, so these do not run twice.
    if (FFormState.Contains(fsModal)) {
        FModalResult = mrCancel;
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // Closing the main form ends the application, whichever action other than caNone OnClose
    // chose.
    if (Application && Application->GetMainForm() == this) {
        Application->Terminate();
        return;
    }
    switch (action) {
        case caHide: Hide(); break;
        case caMinimize: SetWindowState(wsMinimized); break;
        case caFree: Release(); break;
        default: break;
    }
}

void TCustomForm::Release() {
    // Posted, not done at once, so that handlers of this form still on the call stack can return
    // first.
    if (Application) PostMessage(Application->GetHandle(), CM_RELEASE, 0, reinterpret_cast<LPARAM>(this));
}

TModalResult TCustomForm::ShowModal() {
    // The form must be hidden, enabled and not already modal, as the code below shows it and
    // undoes exactly that.
    if (FVisible || !FEnabled || FFormState.Contains(fsModal) || FFormStyle == fsMDIChild)
        throw EInvalidOperation("Cannot make a visible window modal");
    // A control holding the mouse, such as one in the middle of a drag, would otherwise go on
    // receiving the mouse input meant for the modal form.
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE);
    ReleaseCapture();
    FFormState.Include(fsModal);
    // Asked before the other windows are disabled, since that may change which one is active.
    HWND activeWindow = GetActiveWindow();
    std::vector<HWND> disabled = DisableTaskWindows(GetHandle());
    if (Application) Application->ModalStarted();
    // A handler may destroy the form during the loop. The token tells so without touching the
    // object.
    std::weak_ptr<bool> alive = AliveToken();
    struct Finish {
        TCustomForm* self;
        std::weak_ptr<bool>& alive;
        std::vector<HWND>& disabled;
        HWND activeWindow;
        // Runs on every way out, exceptions included, and touches the form only if it still
        // exists. The windows are enabled before the old one is activated, because a disabled
        // window should not receive the activation.
        ~Finish() {
            if (!alive.expired()) {
                self->Hide();
                self->FFormState.Exclude(fsModal);
                if (self->FHandle) Backend().SetNativeModal(self->FHandle, 0);
            }
            EnableTaskWindows(disabled);
            if (activeWindow && IsWindow(activeWindow) && IsWindowVisible(activeWindow)) SetActiveWindow(activeWindow);
            if (Application) Application->ModalFinished();
        }
    } finish{this, alive, disabled, activeWindow};
    // The window manager keeps a modal window above the window it belongs to and gives it the keyboard.
    HWND owner = activeWindow;
    // Without an active window the main form's window serves as the owner, provided it exists and
    // is not this form.
    if (!owner && Application && Application->GetMainForm() && Application->GetMainForm() != this &&
        Application->GetMainForm()->HandleAllocated())
        owner = Application->GetMainForm()->GetHandle();
    if (owner && owner != FHandle && IsWindowVisible(owner)) Backend().SetNativeModal(FHandle, owner);
    Show();
    SendMessage(FHandle, CM_ACTIVATE);
    FModalResult = mrNone;
    do {
        Application->HandleMessage();
        // Must directly follow the message: once the form is gone, no member may be read, not even
        // FModalResult.
        if (alive.expired()) return mrCancel;
        if (Application->GetTerminated()) {
            // A terminating application ends the loop without asking CloseQuery, so a form cannot
            // hold it up here.
            FModalResult = mrCancel;
        } else if (FModalResult != mrNone) {
            // A result such as mrOk is only a request. If CloseQuery refuses, or OnClose sets
            // caNone, it is reset to mrNone and the loop goes on. Hiding for caHide is left to the
            // guard.
            bool canClose = CloseQuery();
            TCloseAction action = canClose ? caHide : caNone;
            if (canClose) DoClose(action);
            if (action == caNone)
                FModalResult = mrNone;
            else if (action == caFree)
                Release();
        }
    } while (FModalResult == mrNone);
    SendMessage(FHandle, CM_DEACTIVATE);
    return FModalResult;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    if (FActiveControl == control) return;
    // The control has to lie inside this form and cannot be the form itself; nullptr clears the
    // choice.
    if (control && (!ContainsControl(control) || control == this)) throw EInvalidOperation("Invalid active control");
    FActiveControl = control;
    // Only an active form moves the keyboard focus at once. Otherwise the control is remembered
    // and SetActive focuses it later.
    if (FActive && control && control->CanFocus()) ::SetFocus(control->GetHandle());
}

void TCustomForm::FocusControl(TWinControl* control) {
    if (!control->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (GetShowing() && IsWindowEnabled(FHandle)) {
        ::SetFocus(control->GetHandle());
        // If the focus did not arrive, or the form cannot take it now, the control is just
        // remembered for the next activation.
        if (GetFocus() == control->GetHandle()) return;
    }
    FActiveControl = control;
}

bool TCustomForm::SetFocusedControl(TWinControl* control) {
    // Focus on the form's own window counts as no focused control. FActiveControl is kept in that
    // case, so the form can return to it.
    if (control == this) control = nullptr;
    TWinControl* old = FFocusedControl;
    if (control) FActiveControl = control;
    if (old == control) return true;
    FFocusedControl = control;
    if (Screen) Screen->SetActiveControl(control);
    // The nearest container holding both.
    TWinControl* common = control ? control->GetParent() : nullptr;
    while (common && old && !common->ContainsControl(old)) common = common->GetParent();
    // With no previous control there is nothing shared, so the containers up to the form all
    // receive CM_ENTER.
    if (!old) common = nullptr;
    // Leaves from the inside out, up to the shared container. From A in panel P to B in panel Q on
    // the same form, A and P get CM_EXIT, then Q and B get CM_ENTER; within one panel only the two
    // controls do.
    for (TWinControl* c = old; c && c != common && c != this; c = c->GetParent()) {
        std::weak_ptr<bool> alive = c->AliveToken();
        c->Perform(CM_EXIT);
        // The exit handler may have destroyed the control, and its parent can then no longer be
        // read.
        if (alive.expired()) break;
    }
    std::vector<TWinControl*> path;
    for (TWinControl* c = control; c && c != common && c != this; c = c->GetParent()) path.push_back(c);
    // The path was collected from the inside out, so it is walked backwards to enter outer
    // containers first.
    for (auto it = path.rbegin(); it != path.rend(); ++it) (*it)->Perform(CM_ENTER);
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    return true;
}

void TCustomForm::DefocusControl(TWinControl* control, bool removing) {
    // When a control is being removed, the focus record moves to its parent, so that it does not
    // point into the removed part.
    if (removing && control->ContainsControl(FFocusedControl)) FFocusedControl = control->GetParent();
    if (control->ContainsControl(FActiveControl)) FActiveControl = nullptr;
}

void TCustomForm::ControlRemoved(TControl* control) {
    auto* win = dynamic_cast<TWinControl*>(control);
    if (!win) return;
    // Checks the whole branch, because the focused control may sit deep inside the removed one. A
    // pointer left behind would dangle.
    if (win->ContainsControl(FActiveControl)) FActiveControl = nullptr;
    if (win->ContainsControl(FFocusedControl)) FFocusedControl = nullptr;
    if (Screen && win->ContainsControl(Screen->GetActiveControl())) Screen->SetActiveControl(nullptr);
}

void TCustomForm::SetActive(bool value) {
    FActive = value;
    if (!value) {
        Deactivate();
        return;
    }
    if (Screen) Screen->SetActiveForm(this);
    // Without a remembered control the search starts from the beginning and takes the first tab
    // stop, nested ones included.
    if (!FActiveControl) FActiveControl = FindNextControl(nullptr, true, true, false);
    // If that control cannot take the focus, the form's window gets it, so keys still reach the
    // form. OnActivate runs after this.
    if (FActiveControl && FActiveControl->CanFocus() && FActiveControl->GetShowing())
        ::SetFocus(FActiveControl->GetHandle());
    else if (FHandle)
        ::SetFocus(FHandle);
    Activate();
}

void TCustomForm::Activate() {
    if (FOnActivate) FOnActivate(this);
}

void TCustomForm::Deactivate() {
    if (FOnDeactivate) FOnDeactivate(this);
}

void TCustomForm::LoadedInOrder() {
    // The components come first, so the form's own Loaded finds them ready.
    for (int i = 0; i < GetComponentCount(); ++i) GetComponent(i)->Loaded();
    Loaded();
}

void TCustomForm::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_CLOSE: Close(); return;
        case WM_ACTIVATE:
            if (!FParent && !FParentWindow) SetActive(LOWORD(Message.WParam) != WA_INACTIVE);
            return;
        case WM_ACTIVATEAPP:
            // Only the main form passes this on, or whichever form receives it if there is no main
            // form, so the application does not hear of it once per form.
            if (Application && (Application->GetMainForm() == this || !Application->GetMainForm()))
                Application->ActivateChanged(Message.WParam != 0);
            return;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of the command itself, so they are masked off.
            // Minimizing the main form minimizes the application.
            if ((Message.WParam & 0xFFF0) == SC_MINIMIZE && Application && Application->GetMainForm() == this) {
                Application->Minimize();
                return;
            }
            // If no menu opens for the key, the message goes on to the default handling.
            if ((Message.WParam & 0xFFF0) == SC_KEYMENU &&
                OpenFormMenuFromKeys(this, static_cast<uint16_t>(Message.LParam)))
                return;
            break;
        case WM_SIZE:
            // Follows changes made from outside, such as by the window manager. Only wsMinimized
            // returns to wsNormal, so an ordinary resize does not lose wsMaximized.
            if (!FParent) {
                if (Message.WParam == SIZE_MINIMIZED)
                    FWindowState = wsMinimized;
                else if (FWindowState == wsMinimized)
                    FWindowState = wsNormal;
            }
            break;
        case CM_DIALOGKEY:
            // A negative key state means the key is down, so combinations with Alt are left to the
            // base class, as is Ctrl+Tab below.
            if (GetKeyState(VK_MENU) >= 0) {
                switch (Message.WParam) {
                    case VK_TAB:
                        if (GetKeyState(VK_CONTROL) >= 0) {
                            // Shift reverses the direction. A result of 1 marks the key as used.
                            SelectNext(FActiveControl, GetKeyState(VK_SHIFT) >= 0, true);
                            Message.Result = 1;
                            return;
                        }
                        break;
                    case VK_LEFT:
                    case VK_RIGHT:
                    case VK_UP:
                    case VK_DOWN:
                        // Arrows move among the controls of the active control's parent, right and
                        // down forwards, and need no tab stop to land on.
                        if (FActiveControl && FActiveControl->GetParent()) {
                            FActiveControl->GetParent()->SelectNext(
                                FActiveControl, Message.WParam == VK_RIGHT || Message.WParam == VK_DOWN, false);
                            Message.Result = 1;
                            return;
                        }
                        break;
                    default: break;
                }
            }
            break;
        default: break;
    }
    TWinControl::WndProc(Message);
}

TForm::TForm(TComponent* AOwner) : TCustomForm(AOwner) {}

// THintWindow

THintWindow::THintWindow(TComponent* AOwner) : TPopupWindow(AOwner) {
    FColor = clInfoBk;
    FParentColor = false;
    FParentFont = false;
    if (Screen) FFont->Assign(*Screen->GetHintFont());
}

TRect THintWindow::CalcHintRect(int32_t maxWidth, const AnsiString& hint) {
    // Measuring needs only a canvas with the hint's font, so it works before the hint window
    // exists.
    TBitmap measure(1, 1);
    TCanvas* c = measure.GetCanvas();
    c->GetFont()->Assign(*FFont);
    TRect r{0, 0, maxWidth, 0};
    ::DrawText(c, hint, r, DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
    // Room around the measured text: 100 by 13 becomes 106 by 17. Paint starts 2 to the right and
    // 1 down within it.
    r.Right += 6;
    r.Bottom += 4;
    return r;
}

void THintWindow::ActivateHint(TRect rect, const AnsiString& hint) {
    // Set before the popup is shown, so its first painting already has the new text.
    FText = hint;
    ShowPopup(rect, false);
}

void THintWindow::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    // These offsets must stay below what CalcHintRect adds, or the text wraps differently than
    // measured or is cut off.
    r.Left += 2;
    r.Top += 1;
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(clInfoText));
    ::DrawText(c, FText, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}
