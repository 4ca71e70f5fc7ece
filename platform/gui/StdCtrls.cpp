/*
 * Draws a text label, a push button and a bevelled panel, and turns messages into their behaviour.
 * Setters that alter the look store the value and invalidate; Paint then works the picture out
 * from the fields. Keys arrive as CM_DIALOGKEY and CM_DIALOGCHAR, passed from control to control
 * until one sets Result to 1, so a control that does not want the key must leave Result alone.
 * CM_FOCUSCHANGED reaches the buttons the same way, and each decides for itself whether it is the
 * active one. A panel's bevels are reckoned in two places, AdjustClientRect for its children and
 * Paint for its own drawing, and the two must agree.
 */
#include "platform/gui/StdCtrls.h"

#include "platform/gfx/Gdi.h"
#include "platform/gui/Forms.h"
#include "platform/rtl/PropInfo.h"

using enum TBevelCut;

namespace {

uint32_t AlignmentFlags(TAlignment a) {
    switch (a) {
        case taRightJustify: return DT_RIGHT;
        case taCenter: return DT_CENTER;
        default: return DT_LEFT;
    }
}

// Takes `width` rings of one pixel off `r`, so that the caller is left with the area inside.
// BF_ADJUST makes DrawEdge shrink the rectangle itself; bvSpace shrinks it without drawing. A
// bvSpace cut of width 2 turns (0,0,185,41) into (2,2,183,39).
void Bevel(TCanvas* c, TRect& r, TBevelCut cut, int32_t width) {
    if (cut == bvNone) return;
    for (int32_t i = 0; i < width; ++i) {
        if (cut == bvSpace) {
            InflateRect(r, -1, -1);
            continue;
        }
        ::DrawEdge(c, r, cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    }
}

}  // namespace

// TLabel

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
    FWidth = 65;
    FHeight = 17;
    // Goes with FTransparent starting as false: Paint then fills the whole client area.
    FControlStyle.Include(csOpaque);
}

// Each default equals the initial value of its field in the class, so change the two together.
void TLabel::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TLabel> d(table);
    d.Enum("Alignment", &TLabel::GetAlignment, &TLabel::SetAlignment, {"taLeftJustify", "taRightJustify", "taCenter"})
        .Default(taLeftJustify);
    d.Bool("ShowAccelChar", &TLabel::GetShowAccelChar, &TLabel::SetShowAccelChar).Default(true);
    d.Bool("Transparent", &TLabel::GetTransparent, &TLabel::SetTransparent).Default(false);
    d.Bool("WordWrap", &TLabel::GetWordWrap, &TLabel::SetWordWrap).Default(false);
}

void TLabel::SetAlignment(TAlignment value) {
    FAlignment = value;
    Invalidate();
}

// Keeps csOpaque the opposite of FTransparent. The flag promises that the whole area gets painted,
// which Paint does only while it fills the background.
void TLabel::SetTransparent(bool value) {
    FTransparent = value;
    if (value)
        FControlStyle.Exclude(csOpaque);
    else
        FControlStyle.Include(csOpaque);
    Invalidate();
}

void TLabel::SetWordWrap(bool value) {
    FWordWrap = value;
    Invalidate();
}

void TLabel::SetShowAccelChar(bool value) {
    FShowAccelChar = value;
    Invalidate();
}

// Asks the new target to report its destruction and withdraws that request from the former one.
// Notification then clears the pointer, so the accelerator does not reach for a control that is
// gone. Setting the same target again changes nothing.
void TLabel::SetFocusControl(TWinControl* value) {
    if (FFocusControl == value) return;
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = value;
    if (value) value->FreeNotification(this);
}

void TLabel::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == FFocusControl) FFocusControl = nullptr;
}

// A label has no focus to take, so its accelerator passes the focus on to FFocusControl. When any
// condition fails, Result stays as it was and the search goes on to the next control.
void TLabel::WndProc(TMessage& Message) {
    if (Message.Msg == CM_DIALOGCHAR) {
        if (FFocusControl && FShowAccelChar && GetEnabled() && IsAccel(static_cast<uint16_t>(Message.WParam), FText) &&
            FFocusControl->CanFocus()) {
            FFocusControl->SetFocus();
            Message.Result = 1;
        }
        return;
    }
    TGraphicControl::WndProc(Message);
}

void TLabel::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    if (!FTransparent) c->FillSolid(r, FColor);
    c->SetBkMode(TRANSPARENT);
    uint32_t flags = AlignmentFlags(FAlignment) | (FWordWrap ? DT_WORDBREAK : 0);
    // Without this flag an ampersand would be taken as the accelerator mark instead of being
    // drawn.
    if (!FShowAccelChar) flags |= DT_NOPREFIX;
    if (!GetEnabled()) {
        // Disabled text looks engraved: a light copy one pixel down and to the right, then the
        // dark text over it. The order matters, since the dark copy has to lie on top.
        c->SetTextColor(ColorToRGB(clBtnHighlight));
        TRect shifted = r;
        OffsetRect(shifted, 1, 1);
        ::DrawText(c, FText, shifted, flags);
        c->SetTextColor(ColorToRGB(clBtnShadow));
    } else {
        c->SetTextColor(ColorToRGB(FFont->GetColor()));
    }
    ::DrawText(c, FText, r, flags);
}

// TButton

TButton::TButton(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 75;
    FHeight = 25;
    FTabStop = true;
    FColor = clBtnFace;
    FParentColor = false;
    // Assigns the whole set, so flags put in by the base constructors do not survive unless listed
    // here.
    FControlStyle = TControlStyle{csSetCaption, csDoubleClicks, csOpaque, csClickEvents, csCaptureMouse};
}

void TButton::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TButton> d(table);
    d.Bool("Cancel", &TButton::GetCancel, &TButton::SetCancel).Default(false);
    d.Bool("Default", &TButton::GetDefault, &TButton::SetDefault).Default(false);
    d.Integer("ModalResult", &TButton::GetModalResult, &TButton::SetModalResult).Default(0);
}

void TButton::SetDefault(bool value) {
    FDefault = value;
    // The buttons of the form work out again which of them is the active default one.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->GetActiveControl()));
    else if (FActive != FDefault) {
        // Without a form there is no focused control to weigh, so the Default mark alone decides.
        FActive = FDefault;
        SetButtonStyle(FActive);
    }
}

void TButton::SetButtonStyle(bool) { Invalidate(); }

// The form gets the modal result before the inherited Click runs, so code called from there finds
// it set and can still change it. A result of 0 leaves the form's own value untouched.
void TButton::Click() {
    if (FModalResult != 0) {
        if (TCustomForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
    }
    TCustomControl::Click();
}

// Reads the style from the live window, so a button without a handle counts as not owner-drawn.
// The button kind is a number in the low bits rather than a single flag, hence the comparison
// under BS_TYPEMASK.
bool TButton::IsOwnerDraw() {
    return FHandle && (static_cast<uint32_t>(GetWindowLong(FHandle, GWL_STYLE)) & BS_TYPEMASK) == BS_OWNERDRAW;
}

void TButton::SetPushed(bool value) {
    if (FDown == value) return;
    FDown = value;
    Invalidate();
}

void TButton::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETDLGCODE:
            Message.Result = static_cast<LRESULT>(FActive ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON) | DLGC_BUTTON;
            return;
        case BM_GETSTATE:
            Message.Result = static_cast<LRESULT>((FDown ? BST_PUSHED : 0) | (Focused() ? BST_FOCUS : 0));
            return;
        case BM_SETSTATE:
            SetPushed(Message.WParam != 0);
            Message.Result = 0;
            return;
        case CM_FOCUSCHANGED: {
            auto* focused = reinterpret_cast<TControl*>(Message.LParam);
            // A focused button wins over the Default mark. With OK marked Default, focus on Cancel
            // makes Cancel active and OK inactive; focus on an edit field, or none at all, makes
            // OK active again. Result is not set, so the message goes on to the remaining buttons.
            bool active = dynamic_cast<TButton*>(focused) ? focused == this : FDefault;
            if (active != FActive) {
                FActive = active;
                SetButtonStyle(active);
            }
            return;
        }
        case CM_DIALOGKEY:
            // GetKeyState is negative while a key is down, so Alt+Enter and Alt+Escape do not
            // click.
            if (((Message.WParam == VK_RETURN && FActive) || (Message.WParam == VK_ESCAPE && FCancel)) &&
                GetKeyState(VK_MENU) >= 0 && GetEnabled() && GetShowing()) {
                Click();
                Message.Result = 1;
            }
            return;
        case CM_DIALOGCHAR:
            if (IsAccel(static_cast<uint16_t>(Message.WParam), FText) && CanFocus()) {
                Click();
                Message.Result = 1;
            }
            return;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        // Leaves the switch instead of returning, because the base class has work of its own for
        // these messages.
        case CM_ENABLEDCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(Message);
}

void TButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        if (CanFocus()) SetFocus();
        SetPushed(true);
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) SetPushed(false);
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

// Space clicks on release, not on press, so holding the key down does not repeat the click.
void TButton::KeyUp(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_SPACE) Click();
    TCustomControl::KeyUp(Key, Shift);
}

void TButton::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    bool focused = Focused();
    // Perform returns after the drawing is done, so the item can live on the stack. The parent's
    // WndProc finds this button through HwndItem and sends the item back as CN_DRAWITEM; without a
    // parent the button sends that to itself.
    if (IsOwnerDraw()) {
        TDrawItemStruct item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<uint32_t>(GetWindowLong(FHandle, GWL_ID));
        item.ItemAction = ODA_DRAWENTIRE;
        item.ItemState = (FDown ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0) | (GetEnabled() ? 0 : ODS_DISABLED);
        item.HwndItem = FHandle;
        item.DC = c;
        item.RcItem = r;
        auto lp = reinterpret_cast<LPARAM>(&item);
        if (FParent)
            FParent->Perform(WM_DRAWITEM, item.CtlID, lp);
        else
            Perform(CN_DRAWITEM, item.CtlID, lp);
        return;
    }
    c->FillSolid(r, FColor);
    if (FActive) {
        ::FrameRect(c, r, clWindowFrame);
        // The button face moves in by a pixel so that it does not cover the frame just drawn.
        InflateRect(r, -1, -1);
    }
    ::DrawFrameControl(c, r, DFC_BUTTON,
                       DFCS_BUTTONPUSH | (FDown ? DFCS_PUSHED : 0) | (GetEnabled() ? 0 : DFCS_INACTIVE));
    TRect text = r;
    // The caption moves with the pushed face, while `r` stays put for the focus rectangle.
    if (FDown) OffsetRect(text, 1, 1);
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(GetEnabled() ? FFont->GetColor() : clGrayText));
    ::DrawText(c, FText, text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (focused) {
        InflateRect(r, -3, -3);
        ::DrawFocusRect(c, r);
    }
}

// TPanel

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 185;
    FHeight = 41;
    FColor = clBtnFace;
    FParentColor = false;
    FControlStyle = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                  csOpaque,          csDoubleClicks, csReplicatable};
}

void TPanel::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TPanel> d(table);
    d.Enum("Alignment", &TPanel::GetAlignment, &TPanel::SetAlignment, {"taLeftJustify", "taRightJustify", "taCenter"})
        .Default(taCenter);
    // The names stand in the order of TBevelCut's values; keep both lists in step.
    d.Enum("BevelInner", &TPanel::GetBevelInner, &TPanel::SetBevelInner, {"bvNone", "bvLowered", "bvRaised", "bvSpace"})
        .Default(bvNone);
    d.Enum("BevelOuter", &TPanel::GetBevelOuter, &TPanel::SetBevelOuter, {"bvNone", "bvLowered", "bvRaised", "bvSpace"})
        .Default(bvRaised);
    d.Integer("BevelWidth", &TPanel::GetBevelWidth, &TPanel::SetBevelWidth).Default(1);
}

void TPanel::SetBevelOuter(TBevelCut value) {
    FBevelOuter = value;
    // The bevels narrow the room left for aligned children, so those are laid out again as well.
    Realign();
    Invalidate();
}

void TPanel::SetBevelInner(TBevelCut value) {
    FBevelInner = value;
    Realign();
    Invalidate();
}

void TPanel::SetBevelWidth(int32_t value) {
    // At least 1: a bevel is turned off with bvNone, not with a width of 0.
    FBevelWidth = std::max(1, value);
    Realign();
    Invalidate();
}

void TPanel::SetAlignment(TAlignment value) {
    FAlignment = value;
    Invalidate();
}

// Takes off the same border that Paint draws, so aligned children do not cover the bevels. With
// both bevels on and a width of 2, w is 4, and a client area of 185 by 41 leaves 177 by 33.
void TPanel::AdjustClientRect(TRect& Rect) {
    int32_t w = (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
    InflateRect(Rect, -w, -w);
}

void TPanel::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    // Each call shrinks `r`, so the outer bevel has to come first and the inner one falls inside
    // it.
    Bevel(c, r, FBevelOuter, FBevelWidth);
    Bevel(c, r, FBevelInner, FBevelWidth);
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(FFont->GetColor()));
    InflateRect(r, -2, 0);
    ::DrawText(c, FText, r, AlignmentFlags(FAlignment) | DT_VCENTER | DT_SINGLELINE);
}
