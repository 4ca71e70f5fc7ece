/*
 * Implements check boxes, radio buttons and group boxes. Mouse, space bar and accelerator input
 * meet in Toggle, through which the check box reaches its state setter. The setters store the new
 * state, repaint and then raise Click, so OnClick also follows changes made by code, except while
 * properties are being read. Both button kinds share one routine for the mark, the caption and the
 * focus rectangle. The group box draws a frame around its children and passes its accelerator's
 * focus on to one of them.
 */
#include "platform/gui/ButtonControls.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/PropInfo.h"

// TButtonControl

TButtonControl::TButtonControl(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 97;
    FHeight = 17;
    FTabStop = true;
    // OnClick follows the state changes, not the mouse.
    FControlStyle = TControlStyle{csSetCaption, csDoubleClicks, csCaptureMouse, csOpaque};
}

void TButtonControl::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        // Handled completely here: a character that does not match leaves Result as it was, and
        // the inherited handler is not called.
        case CM_DIALOGCHAR:
            if (IsAccel(static_cast<uint16_t>(Message.WParam), FText) && CanFocus()) {
                SetFocus();
                Toggle();
                Message.Result = 1;
            }
            return;
        case WM_SETFOCUS:
        // Focus, enabled state and text all show in PaintMark, so each change needs a repaint.
        case WM_KILLFOCUS:
        case CM_ENABLEDCHANGED:
        case CM_TEXTCHANGED: Invalidate(); break;
        default: break;
    }
    TCustomControl::WndProc(Message);
}

void TButtonControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft) {
        if (CanFocus()) SetFocus();
        FPressed = true;
        Invalidate();
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TButtonControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    // The press is taken back before Toggle, because Toggle can run OnClick, which should find the
    // control released. Letting go outside the control cancels the press.
    bool pressed = FPressed;
    FPressed = false;
    if (Button == mbLeft && pressed) {
        Invalidate();
        if (PtInRect(GetClientRect(), TPoint{X, Y})) Toggle();
    }
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TButtonControl::KeyUp(uint16_t& Key, TShiftState Shift) {
    // Reacts to the release, so holding the space bar down does not toggle repeatedly.
    if (Key == VK_SPACE) Toggle();
    TCustomControl::KeyUp(Key, Shift);
}

void TButtonControl::PaintMark(uint32_t kind, bool checked, bool grayed) {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    int32_t box = 13;
    // Centred vertically: at the default height of 17 the 13-pixel mark starts at (17 - 13) / 2 =
    // 2.
    TRect mark = Bounds(0, (r.Height() - box) / 2, box, box);
    // A grayed mark is drawn as checked and inactive together, which gives a tick in a dimmed box.
    uint32_t state =
        kind | (checked || grayed ? DFCS_CHECKED : 0) | (FPressed || grayed || !GetEnabled() ? DFCS_INACTIVE : 0);
    ::DrawFrameControl(c, mark, DFC_BUTTON, state);
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(GetEnabled() ? FFont->GetColor() : clGrayText));
    TRect text{box + 4, 0, r.Right, r.Bottom};
    ::DrawText(c, FText, text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (Focused()) {
        // The text is measured first so that the rectangle hugs the caption. A caption of 40 by 13
        // in a height of 17 gives 16 to 58 across and 1 to 16 down.
        TRect focus = text;
        ::DrawText(c, FText, focus, DT_CALCRECT | DT_SINGLELINE);
        focus = TRect{text.Left - 1, (r.Height() - focus.Height()) / 2 - 1, text.Left + focus.Width() + 1,
                      (r.Height() + focus.Height()) / 2 + 1};
        ::DrawFocusRect(c, focus);
    }
}

// TCheckBox

void TCheckBox::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TCheckBox> d(table);
    d.Bool("AllowGrayed", &TCheckBox::GetAllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
    d.Bool("Checked", &TCheckBox::GetChecked, &TCheckBox::SetChecked).Default(false);
    d.Enum("State", &TCheckBox::GetState, &TCheckBox::SetState, {"cbUnchecked", "cbChecked", "cbGrayed"})
        .Default(cbUnchecked);
}

// Setting the present state again raises no click.
void TCheckBox::SetState(TCheckBoxState value) {
    if (value == FState) return;
    FState = value;
    Invalidate();
    if (!IsReading()) Click();
}

// With AllowGrayed the cycle is unchecked, grayed, checked, unchecked. Without it the grayed step
// is left out, but a state set to grayed by code still moves on to checked.
void TCheckBox::Toggle() {
    switch (FState) {
        case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
        case cbGrayed: SetState(cbChecked); break;
        default: SetState(cbUnchecked); break;
    }
}

void TCheckBox::Paint() { PaintMark(DFCS_BUTTONCHECK, FState == cbChecked, FState == cbGrayed); }

// TRadioButton

void TRadioButton::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TRadioButton> d(table);
    d.Bool("Checked", &TRadioButton::GetChecked, &TRadioButton::SetChecked).Default(false);
}

// Radio buttons with the same parent form one group. The others are cleared before Click, so
// OnClick finds exactly this one checked. A cleared button returns before the loop and raises no
// click.
void TRadioButton::SetChecked(bool value) {
    if (value == FChecked) return;
    FChecked = value;
    // Only the checked button is a tab stop, so Tab enters the group there.
    FTabStop = value;
    Invalidate();
    if (!value) return;
    if (FParent) {
        for (int i = 0; i < FParent->GetControlCount(); ++i) {
            auto* other = dynamic_cast<TRadioButton*>(FParent->GetControl(i));
            if (other && other != this) other->SetChecked(false);
        }
    }
    if (!IsReading()) Click();
}

// GetKeyState is negative while a key is down. Focus that comes with the mouse button or space bar
// held does not check the button here; that is left to the release.
void TRadioButton::WndProc(TMessage& Message) {
    // Arrow keys move among the group's buttons and check the one reached.
    if (Message.Msg == WM_SETFOCUS && !FChecked && GetKeyState(VK_LBUTTON) >= 0 && GetKeyState(VK_SPACE) >= 0) {
        TButtonControl::WndProc(Message);
        SetChecked(true);
        return;
    }
    TButtonControl::WndProc(Message);
}

void TRadioButton::Paint() { PaintMark(DFCS_BUTTONRADIO, FChecked, false); }

// TGroupBox

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
    FWidth = 185;
    FHeight = 105;
    FControlStyle =
        TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks, csOpaque};
}

// Keeps children below the caption and inside the frame: with text 13 high, the top moves down by
// 13 + 2 = 15 and the other sides move in by 2.
void TGroupBox::AdjustClientRect(TRect& Rect) {
    TBitmap measure(1, 1);
    measure.GetCanvas()->GetFont()->Assign(*FFont);
    Rect.Top += measure.GetCanvas()->TextHeight("0");
    InflateRect(Rect, -2, -2);
}

void TGroupBox::WndProc(TMessage& Message) {
    if (Message.Msg == CM_DIALOGCHAR) {
        if (IsAccel(static_cast<uint16_t>(Message.WParam), FText) && CanFocus()) {
            // The box gives the focus to a control inside it instead of keeping it.
            SelectNext(nullptr, true, true);
            Message.Result = 1;
        } else {
            TCustomControl::WndProc(Message);
        }
        return;
    }
    if (Message.Msg == CM_TEXTCHANGED) Invalidate();
    TCustomControl::WndProc(Message);
}

void TGroupBox::Paint() {
    TCanvas* c = GetCanvas();
    TRect r = GetClientRect();
    c->FillSolid(r, FColor);
    int32_t h = c->TextHeight("0");
    // The frame's top edge runs through the middle of the caption line, at 6 for a text height of
    // 13.
    TRect frame{r.Left, r.Top + h / 2, r.Right, r.Bottom};
    ::DrawEdge(c, frame, EDGE_ETCHED, BF_RECT);
    if (FText.empty()) return;
    TRect measure{0, 0, 0, 0};
    ::DrawText(c, FText, measure, DT_CALCRECT | DT_SINGLELINE);
    // This filled strip interrupts the frame behind the caption. A caption 40 wide gives 6 to 50
    // with the text starting at 8; a long one is cut off 6 pixels before the right edge.
    TRect text{6, 0, std::min(6 + measure.Width() + 4, r.Right - 6), h};
    c->FillSolid(text, FColor);
    c->SetBkMode(TRANSPARENT);
    c->SetTextColor(ColorToRGB(GetEnabled() ? FFont->GetColor() : clGrayText));
    TRect draw{text.Left + 2, 0, text.Right, h};
    ::DrawText(c, FText, draw, DT_LEFT | DT_SINGLELINE);
}
