/*
 * Runs the open and close cycle of an edit with a drop-down window. Requests from the button and
 * the keyboard meet in DropDown, which creates the window on first use, places it and shows it;
 * endings go through CloseUp, which calls the accept or cancel hook before hiding it. FDroppedDown
 * routes keys to the window while it is open, and FSkipNext keeps the click that closed the window
 * from opening it again.
 */
#include "ui/controls/ELMExtCombo.h"

#include "ui/controls/ELMSBtn.h"
#include "ui/foundation/ELMGlyph.h"

TELMCustomExtCombo::TELMCustomExtCombo(TComponent* AOwner) : TELMCustomMaskEdit(AOwner) {
    SetCustomButtonsStyle(ubsCombo);
    SetCustomButtonCount(1);
    ELMSBtn::TELMSpecialButton* button = GetCustomButtons()->GetItem(0);
    button->SetCtlXP(GetCtlXP());
    button->GetLayout()->SetArrow(true);
    button->GetLayout()->SetArrowSize(4);
    button->GetLayout()->SetArrowIndent(0);
}

bool TELMCustomExtCombo::AllowDropDown() {
    // Without a handler dropping is allowed; a handler gets the flag by reference and can veto.
    bool allow = true;
    if (FOnAllowDropDown) FOnAllowDropDown(this, allow);
    return allow;
}

void TELMCustomExtCombo::DoBeforeDropDown() {
    if (FOnBeforeDropDown) FOnBeforeDropDown(this);
}

void TELMCustomExtCombo::DoDropDownCancel() {
    if (FOnDropDownCancel) FOnDropDownCancel(this);
}

void TELMCustomExtCombo::DoDropDownAccept() {
    if (FOnDropDownAccept) FOnDropDownAccept(this);
}

void TELMCustomExtCombo::EnsureDropDownControl() {
    // Created once and then reused. If the factory returns null the pointer stays null, so the
    // next request tries again.
    if (FDropDownControl) return;
    FDropDownControl = CreateDropDownControl();
    if (!FDropDownControl) return;
    FDropDownControl->SetVisible(false);
    AfterCreateDropDown();
}

void TELMCustomExtCombo::DropDown() {
    if (!AllowDropDown()) return;
    // A press on the button closes an open window in CustomButtonDown, and the click that follows
    // arrives here. The flag swallows that click once; without it the window would reopen at once.
    if (FSkipNext) {
        FSkipNext = false;
        return;
    }
    if (FDroppedDown) {
        CloseUp(false);
        return;
    }
    if (!Focused() && CanFocus()) SetFocus();
    DoBeforeDropDown();
    EnsureDropDownControl();
    if (!FDropDownControl) return;
    FDroppedDown = true;
    SizeDropDown();

    TWinControl* window = FDropDownControl;
    int32_t height = window->GetHeight();
    if (height < 5) height = TextHeight("Wq") + 2;
    TPoint at = ClientToScreen(TPoint{0, FHeight - 2});
    // Flips above the edit when the bottom would be cut off. With the edit's top at 750, FHeight
    // 21, height 100 and screen bottom 800, at.Y is 769 and 869 exceeds 800, so it becomes 769 -
    // 21 + 2 - 100 = 650 and the window ends at 750.
    if (at.Y + height > GetScreenRect().Bottom) at.Y = at.Y - FHeight + 2 - height;
    window->SetBounds(at.X, at.Y, window->GetWidth(), height);

    if (FOnDropDown) FOnDropDown(this);
    window->HandleNeeded();
    SetWindowPos(window->GetHandle(), HWND_TOPMOST, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    window->SetVisible(true);
    AfterDropDown();
}

void TELMCustomExtCombo::CloseUp(bool Accept) {
    if (!FDroppedDown) return;
    // Set before the hooks run. Callers that cancel without a button click to follow must clear it
    // again, as KeyPress and DoExitFocus do.
    if (!Accept) FSkipNext = true;
    if (!Focused() && CanFocus()) SetFocus();
    if (Accept)
        AcceptDropDown();
    else
        CancelDropDown();
    if (FDropDownControl && FDropDownControl->HandleAllocated())
        SetWindowPos(FDropDownControl->GetHandle(), 0, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (FDropDownControl) FDropDownControl->SetVisible(false);
    FDroppedDown = false;
    if (HandleAllocated() && GetCapture() == GetHandle()) ReleaseCapture();
}

void TELMCustomExtCombo::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (FDroppedDown && FDropDownControl) {
        // Shift, Ctrl and Alt are neither forwarded nor cleared; other keys go to the window and
        // are zeroed so the edit does not act on them.
        if (Key != VK_SHIFT && Key != VK_CONTROL && Key != VK_MENU) {
            FDropDownControl->Perform(WM_KEYDOWN, Key, 0);
            Key = 0;
        }
        return;
    }
    if (Key == VK_DOWN || Key == VK_F4) {
        DropDown();
        Key = 0;
        return;
    }
    if (Key == VK_UP) {
        PreviousItem();
        Key = 0;
        return;
    }
    TELMCustomMaskEdit::KeyDown(Key, Shift);
}

void TELMCustomExtCombo::KeyPress(char& Key) {
    if (FDroppedDown && FDropDownControl) {
        // The window sees the character before Enter or Escape is tested, so it can react before
        // the close.
        FDropDownControl->Perform(WM_CHAR, static_cast<uint8_t>(Key));
        if (Key == '\r') {
            CloseUp(true);
            Key = 0;
            return;
        }
        if (Key == 27 || Key == 3) {
            CloseUp(false);
            FSkipNext = false;
            Key = 0;
            return;
        }
    }
    TELMCustomMaskEdit::KeyPress(Key);
}

void TELMCustomExtCombo::DoExitFocus() {
    if (FDroppedDown) {
        CloseUp(false);
        FSkipNext = false;
    }
    TELMCustomMaskEdit::DoExitFocus();
}

void TELMCustomExtCombo::CustomButtonDown(int32_t Index) {
    if (Index == 0 && FDroppedDown) CloseUp(false);
    TELMCustomMaskEdit::CustomButtonDown(Index);
}

void TELMCustomExtCombo::CustomButtonClick(int32_t Index) {
    if (Index == 0)
        DropDown();
    else
        TELMCustomMaskEdit::CustomButtonClick(Index);
}

void TELMCustomExtCombo::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case WM_GETDLGCODE:
            TELMCustomMaskEdit::WndProc(Message);
            // Added after the inherited call, which would otherwise overwrite the result.
            Message.Result |= DLGC_WANTALLKEYS;
            return;
        case WM_CANCELMODE: CloseUp(false); break;
        default: break;
    }
    TELMCustomMaskEdit::WndProc(Message);
}
