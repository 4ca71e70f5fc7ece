/*
 * Turns mouse, accelerator, enable and group events into one button state, FState, and runs the
 * Click, menu popup, timers and repaint that go with it. Nearly all state changes go through
 * SetState, which filters the request, decides whether a repaint is due and starts or drops the
 * timer that notices the mouse leaving. Grouped buttons keep no list of each other: they broadcast
 * a message to the parent, and each receiver compares group numbers. Click and menu handlers may
 * free the button, so the code that runs them holds a weak alive token and returns once it has
 * expired.
 */
#include "ui/controls/ELMGraphicButton.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMGlyph.h"
#include "ui/foundation/ELMImageList.h"

namespace {

// Tests for a move between two states in either direction, so SetState needs one test for up to
// hot and hot to up.
bool Between(uint8_t From, uint8_t To, uint8_t A, uint8_t B) {
    return (From == A && To == B) || (From == B && To == A);
}

}  // namespace

void TELMBaseGraphicButton::DeclareProperties(TPropTableBuilder& table) {
    using T = TELMBaseGraphicButton;
    // For the values kept as fields of this class, the defaults equal the initial values in the
    // class declaration. Change both together, or a fresh button will no longer hold its declared
    // default.
    TPropDeclarer<T> d(table);
    d.Bool("AllowAllUp", &T::GetAllowAllUp, &T::SetAllowAllUp).Default(false);
    d.Integer("GroupIndex", &T::GetGroupIndex, &T::SetGroupIndex).Default(0);
    d.Bool("Pressed", &T::GetPressed, &T::SetPressed).Default(false);
    d.Bool("MultiLine", &T::GetMultiLine, &T::SetMultiLine).Default(false);
    d.Bool("DropDownCombo", &T::GetDropDownCombo, &T::SetDropDownCombo).Default(false);
    d.Integer("DropDownComboWidth", &T::GetDropDownComboWidth, &T::SetDropDownComboWidth).Default(12);
    d.Object("DropDownMenu", &T::GetDropDownMenu, &T::SetDropDownMenu);
    d.Integer("DropDownIndent", &T::GetDropDownIndent, &T::SetDropDownIndent).Default(0);
    d.Bool("DropDownRight", &T::GetDropDownRight, &T::SetDropDownRight).Default(false);
    d.Integer("EnterColor", &T::GetEnterColor, &T::SetEnterColor).Default(clCaptionText);
    d.Bool("EnterColorChange", &T::GetEnterColorChange, &T::SetEnterColorChange).Default(false);
    d.Bool("RepeatedClick", &T::GetRepeatedClick, &T::SetRepeatedClick).Default(false);
    d.Integer("RepeatingInterval", &T::GetRepeatingInterval, &T::SetRepeatingInterval).Default(100);
    d.Integer("RepeatingDelay", &T::GetRepeatingDelay, &T::SetRepeatingDelay).Default(500);
    d.Bool("UseCaption", &T::GetUseCaption, &T::SetUseCaption).Default(true);
    d.Bool("HideHint", &T::GetHideHint, &T::SetHideHint).Default(true);
    d.Bool("UseGlobalTimer", &T::GetUseGlobalTimer, &T::SetUseGlobalTimer).Default(false);
    d.Integer("NumGlyphs", &T::GetNumGlyphs, &T::SetNumGlyphs).Default(1);
}

TELMBaseGraphicButton::TELMBaseGraphicButton(TComponent* AOwner)
    : TELMBaseControl(AOwner),
      FLayout(std::make_unique<TELMButtonLayout>()),
      FFontFX(std::make_unique<TELMFxCaption>()),
      FGlyph(std::make_unique<TELMGlyph>()) {
    // Clicks and double clicks are the state machine's, not the control's.
    FControlStyle.Exclude(csClickEvents);
    FControlStyle.Exclude(csDoubleClicks);
    // The three callbacks capture this, so they must not outlive the button; the destructor clears
    // them.
    FLayout->SetOnChange([this](TObject*) { InvalidateControl(); });
    FFontFX->SetOnChange([this](TObject*) { FontChanged(); });
    FGlyph->SetOnChange([this](TObject*) { InvalidateControl(); });
    SetBounds(FLeft, FTop, 25, 25);
}

TELMBaseGraphicButton::~TELMBaseGraphicButton() {
    // Timers go first so that no tick can reach a half-destroyed button. The callbacks are cleared
    // because the layout, font and glyph objects are members and are destroyed only after this
    // body has run.
    FLeaveTimer.reset();
    FRepeatTimer.reset();
    FLayout->SetOnChange(nullptr);
    FFontFX->SetOnChange(nullptr);
    FGlyph->SetOnChange(nullptr);
}

// True when the button sits on a form of style 1 or 2 while the application is inactive. A button
// without a parent form is never held back.
bool TELMBaseGraphicButton::IgnoresInactive() const {
    TCustomForm* form = GetParentForm(const_cast<TELMBaseGraphicButton*>(this));
    if (!form) return false;
    const int style = static_cast<int>(form->GetFormStyle());
    return (style == 1 || style == 2) && !GetApplicationActive();
}

void TELMBaseGraphicButton::SetState(uint8_t NewState, bool Force) {
    if (IgnoresInactive()) {
        // While input is ignored, only a hot request made under FTimerRequest gets through, and it
        // is turned into up. That lets MouseUp settle a button whose Click left the application
        // inactive.
        if (!(FTimerRequest && NewState == gbsHot)) return;
        NewState = gbsUp;
    }
    if (NewState == FState && !Force) return;

    bool repaint = true;
    // Repaints are skipped where both states would look alike. Up and hot differ only with a flat
    // glyph, a hot look, three or more glyph images, or a tracked enter colour; hot and down
    // differ only with three or more images.
    if (AlwaysRepaints())
        repaint = true;
    else if (Between(FState, NewState, gbsUp, gbsHot) &&
             !(FGlyph->GetFlat() || ShowsHotState() || GetNumGlyphs() >= 3 || (FMouseTracking && FEnterColorChange)))
        repaint = false;
    else if (Between(FState, NewState, gbsHot, gbsDown) && GetNumGlyphs() < 3)
        repaint = false;

    const uint8_t old = FState;
    // Remembers whether a hot button came from down. Down (3) to hot (2) stores 3, so MouseDown
    // and DoMouseExit can go back to down; pushed (4) to hot stores 0. While the button is hot,
    // this value is therefore up or down.
    FPrevState = (NewState == gbsHot && old != gbsDown) ? gbsUp : old;
    // Must be set before the repaint, because drawing reads FState.
    FState = NewState;
    if (repaint && GetVisible()) RepaintButton();

    if (FMouseTracking) {
        // The leave timer lives only while the button is hot. It isn't started for a latched
        // button, since CheckMouseLeave does nothing while FPressed is set.
        if (old == gbsHot && NewState != gbsHot) DropTimer(FLeaveTimer);
        if (NewState == gbsHot && old != gbsHot && !FPressed) StartLeaveTimer();
    }
}

void TELMBaseGraphicButton::RepaintButton() {
    if (!GetVisible() || !GetParent() || IsUpdating() || IsLoading() || IsDestroying()) return;
    // A transparent button without a background can't paint over its old image, so it is
    // invalidated to have what lies behind it redrawn. The last branch also invalidates, because
    // without a parent handle there is nothing to paint on yet.
    if (FTransparent && !BackBitmapCheck()) {
        Invalidate();
    } else if (GetParent()->HandleAllocated()) {
        Paint();
    } else {
        Invalidate();
    }
}

// ---- Timers ---------------------------------------------------------------------------------

void TELMBaseGraphicButton::DropTimer(std::unique_ptr<TELMTimer>& Timer) {
    if (!Timer) return;
    // FInTick covers both timers. During a tick the timer's own callback may be on the stack, and
    // freeing the timer would destroy the function being run, so it is disabled and flagged, and
    // the tick method frees it at its end.
    if (FInTick > 0) {
        Timer->SetEnabled(false);
        (&Timer == &FLeaveTimer ? FDropLeave : FDropRepeat) = true;
        return;
    }
    Timer.reset();
}

void TELMBaseGraphicButton::StartLeaveTimer() {
    // Cancels a deferred drop, so a timer dropped and wanted again within the same tick survives
    // and is simply enabled again.
    FDropLeave = false;
    if (FLeaveTimer) {
        FLeaveTimer->SetEnabled(true);
        return;
    }
    FLeaveTimer = std::make_unique<TELMTimer>(100, FUseGlobalTimer, true, [this](TObject*) { LeaveTick(); });
}

void TELMBaseGraphicButton::StartRepeatTimer() {
    FDropRepeat = false;
    if (!FRepeatTimer)
        FRepeatTimer = std::make_unique<TELMTimer>(FRepeatingDelay, FUseGlobalTimer, false,
                                                   [this](TObject*) { RepeatTimerTick(); });
    // Set on every start because RepeatTick leaves a reused timer at the shorter repeat interval.
    // With the defaults, the first wait is 500 and the later ones are 100.
    FRepeatTimer->SetInterval(FRepeatingDelay);
    FRepeatTimer->SetEnabled(true);
}

void TELMBaseGraphicButton::LeaveTick() {
    ++FInTick;
    // If this moves the button from hot to up, SetState drops the very timer that is ticking.
    // DropTimer only flags it, and the reset below frees it once the count is back at zero.
    CheckMouseLeave();
    if (--FInTick == 0) {
        if (FDropLeave) FLeaveTimer.reset();
        if (FDropRepeat) FRepeatTimer.reset();
        FDropLeave = FDropRepeat = false;
    }
}

void TELMBaseGraphicButton::RepeatTimerTick() {
    std::weak_ptr<bool> alive = AliveToken();
    ++FInTick;
    // Repeats pause while the held mouse is outside, because MouseMove then sets the state to up.
    // The timer keeps running, so they resume when the button is pushed again.
    if (FState == gbsPushed) RepeatTick();
    // Click may have freed the button, in which case FInTick and the flags are gone too and must
    // not be touched.
    if (alive.expired()) return;
    if (--FInTick == 0) {
        if (FDropLeave) FLeaveTimer.reset();
        if (FDropRepeat) FRepeatTimer.reset();
        FDropLeave = FDropRepeat = false;
    }
}

void TELMBaseGraphicButton::RepeatTick() {
    if (FRepeatTimer) FRepeatTimer->SetInterval(FRepeatingInterval);
    Click();
}

void TELMBaseGraphicButton::CheckMouseLeave() {
    TPoint p;
    GetCursorPos(p);
    p = ScreenToClient(p);
    // Polls the real cursor position, so a leave is noticed even when no mouse message arrives. A
    // latched button keeps its state.
    if (GetEnabled() && !FPressed && !IsInside(p.X, p.Y)) {
        FTimerRequest = true;
        SetState(gbsUp);
        FTimerRequest = false;
    }
}

// ---- Properties -----------------------------------------------------------------------------

void TELMBaseGraphicButton::SetPressed(bool Value) {
    // Without a group, a request to press becomes a request to release, which normally ends at the
    // next line.
    if (FGroupIndex == 0) Value = false;
    if (Value == FPressed) return;
    if (!Value && !FAllowAllUp) return;
    FPressed = Value;
    if (Value) {
        // FPressed is already set here because SetState reads it for the leave timer and the other
        // buttons read it in ButtonPressed. The explicit repaint is needed since SetState skips
        // hot to down with fewer than three glyph images.
        SetState(gbsDown);
        RepaintButton();
        NotifyGroup();
    } else {
        SetState(gbsUp);
        RepaintButton();
    }
}

void TELMBaseGraphicButton::NotifyGroup() {
    if (FGroupIndex == 0 || !GetParent()) return;
    // The cast to TObject* before the integer cast matters: ButtonPressed turns LParam back into a
    // TObject* and casts from there. The sender may receive its own message and ignores it.
    TMessage m{CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex),
               reinterpret_cast<LPARAM>(static_cast<TObject*>(this)), 0};
    GetParent()->Broadcast(m);
}

void TELMBaseGraphicButton::SetGroupIndex(int32_t Value) {
    if (FGroupIndex == Value) return;
    FGroupIndex = Value;
    // Leaving for group 0 unlatches directly, since SetPressed would refuse to release without
    // AllowAllUp.
    if (FGroupIndex == 0 && FPressed) {
        FPressed = false;
        SetState(GetEnabled() ? gbsUp : gbsDisabled);
    }
    // Joining a group gives its members this button's AllowAllUp, and if this button is pressed,
    // releases the one latched there.
    NotifyGroup();
}

void TELMBaseGraphicButton::SetAllowAllUp(bool Value) {
    if (FAllowAllUp == Value) return;
    FAllowAllUp = Value;
    NotifyGroup();
}

void TELMBaseGraphicButton::SetDropDownCombo(bool Value) {
    if (FDropDownCombo == Value) return;
    FDropDownCombo = Value;
    // With the default part of 12, a button 25 wide becomes 37 when the part is switched on, and
    // 25 again when it is switched off.
    if (!IsLoading()) SetWidth(GetWidth() + (Value ? FDropDownComboWidth : -FDropDownComboWidth));
    UpdateComboActive();
    InvalidateControl();
}

void TELMBaseGraphicButton::SetDropDownComboWidth(int32_t Value) {
    if (FDropDownComboWidth == Value) return;
    // Uses the old part width, so it must run before the field is overwritten. Going from 12 to 20
    // takes a button of 37 to 45.
    if (FDropDownCombo && !IsLoading()) SetWidth(GetWidth() + Value - FDropDownComboWidth);
    FDropDownComboWidth = Value;
    InvalidateControl();
}

void TELMBaseGraphicButton::SetDropDownMenu(TPopupMenu* Value) {
    if (FDropDownMenu == Value) return;
    // The free notification must follow the pointer: it is what brings the menu's removal to
    // Notification, which clears FDropDownMenu before it can dangle.
    if (FDropDownMenu) FDropDownMenu->RemoveFreeNotification(this);
    FDropDownMenu = Value;
    if (FDropDownMenu) FDropDownMenu->FreeNotification(this);
    UpdateComboActive();
    InvalidateControl();
}

void TELMBaseGraphicButton::UpdateComboActive() { FComboActive = FDropDownMenu && FDropDownCombo; }

void TELMBaseGraphicButton::SetDropDownIndent(int32_t Value) {
    if (FDropDownIndent == Value) return;
    FDropDownIndent = Value;
    InvalidateControl();
}

void TELMBaseGraphicButton::SetDropDownRight(bool Value) {
    if (FDropDownRight == Value) return;
    FDropDownRight = Value;
    InvalidateControl();
}

void TELMBaseGraphicButton::SetUseCaption(bool Value) {
    if (FUseCaption == Value) return;
    FUseCaption = Value;
    InvalidateControl();
}

void TELMBaseGraphicButton::SetEnterColor(TColor Value) {
    if (FEnterColor == Value) return;
    FEnterColor = Value;
    InvalidateControl();
}

void TELMBaseGraphicButton::SetEnterColorChange(bool Value) {
    if (FEnterColorChange == Value) return;
    FEnterColorChange = Value;
    InvalidateControl();
}

void TELMBaseGraphicButton::SetMultiLine(bool Value) {
    if (FMultiLine == Value) return;
    FMultiLine = Value;
    InvalidateControl();
}

void TELMBaseGraphicButton::SetTransparent(bool Value) {
    if (FTransparent == Value) return;
    FTransparent = Value;
    // csOpaque says that the control fills its whole area, which a transparent button does not.
    if (Value)
        FControlStyle.Exclude(csOpaque);
    else
        FControlStyle.Include(csOpaque);
    InvalidateControl();
}

void TELMBaseGraphicButton::SetButtonLayout(TELMButtonLayout* Value) {
    if (Value) FLayout->Assign(Value);
}

void TELMBaseGraphicButton::SetFontFX(TELMFxCaption* Value) {
    if (Value) FFontFX->Assign(Value);
}

TBitmap* TELMBaseGraphicButton::GetGlyph() const { return FGlyph->GetBitmap(); }

void TELMBaseGraphicButton::SetGlyph(TBitmap* Value) {
    // The list is detached before the bitmap is set, because UpdateImageListGlyph empties the
    // glyph when it finds no list.
    if (GetImageList() && !IsLoading()) SetImageList(nullptr);
    FGlyph->SetBitmap(Value);
}

uint8_t TELMBaseGraphicButton::GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }

void TELMBaseGraphicButton::SetNumGlyphs(uint8_t Value) {
    if (Value != FGlyph->GetNumGlyphs()) FGlyph->SetNumGlyphs(Value);
}

void TELMBaseGraphicButton::UpdateImageListGlyph() {
    TELMCustomImageList* list = GetImageList();
    if (list && list->IsValidImage(GetListIndex(), GetImageIndex())) {
        TBitmap bitmap;
        list->GetImage(GetListIndex(), GetImageIndex(), &bitmap);
        // Writes to the glyph object directly; going through SetGlyph would detach the list the
        // image came from. A missing list or an invalid index clears the glyph.
        FGlyph->SetBitmap(&bitmap);
    } else {
        FGlyph->SetBitmap(nullptr);
    }
}

void TELMBaseGraphicButton::DoChange(TObject* Sender) {
    if (!IsLoading()) UpdateImageListGlyph();
    TELMBaseControl::DoChange(Sender);
}

void TELMBaseGraphicButton::Loaded() {
    TELMBaseControl::Loaded();
    UpdateComboActive();
    // Catches up on the updates DoChange skipped during loading. The test for a list keeps a glyph
    // loaded without one from being cleared.
    if (GetImageList()) UpdateImageListGlyph();
}

void TELMBaseGraphicButton::Notification(TComponent* AComponent, TOperation Operation) {
    TELMBaseControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FDropDownMenu) {
        FDropDownMenu = nullptr;
        UpdateComboActive();
    }
}

// ---- Tests ----------------------------------------------------------------------------------

bool TELMBaseGraphicButton::HotWhenReleased() { return FGlyph->GetFlat(); }

bool TELMBaseGraphicButton::HitTest(int32_t X, int32_t Y) {
    return X >= 0 && X <= GetWidth() && Y >= 0 && Y <= GetHeight();
}

bool TELMBaseGraphicButton::IsInside(int32_t X, int32_t Y) {
    auto test = [&](int32_t x, int32_t y) {
        if (FHitTestByControl) return HitTest(x, y);
        return x >= 0 && x <= GetClientWidth() && y >= 0 && y <= GetClientHeight();
    };
    if (test(X, Y)) return true;
    // A pushed button may be drawn shifted, so the shifted area counts as well as the normal one.
    // With FCaptionDown at 2 the shift is 1, and point (26, 26) of a 25 by 25 button is tested as
    // (25, 25).
    if (FShiftedHitTest && FState == gbsPushed) {
        const int32_t shift = FCaptionDown - 1;
        return test(X - shift, Y - shift);
    }
    return false;
}

// ---- Messages -------------------------------------------------------------------------------

void TELMBaseGraphicButton::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case CM_BUTTONPRESSED: ButtonPressed(Message); return;
        case CM_DIALOGCHAR: DialogChar(Message); return;
        case WM_LBUTTONDBLCLK:
            TELMBaseControl::WndProc(Message);
            // A double click is passed on only for a latched button.
            if (FPressed) DblClick();
            return;
        case CM_ENABLEDCHANGED:
            TELMBaseControl::WndProc(Message);
            EnabledChanged();
            return;
        default: TELMBaseControl::WndProc(Message);
    }
}

void TELMBaseGraphicButton::ButtonPressed(TMessage& Message) {
    if (static_cast<int32_t>(Message.WParam) != FGroupIndex) return;
    auto* sender = dynamic_cast<TELMBaseGraphicButton*>(reinterpret_cast<TObject*>(Message.LParam));
    if (!sender || sender == this) return;
    // Only one button of a group stays latched, so this one gives way even when AllowAllUp is
    // false; that is why it bypasses SetPressed.
    if (sender->FPressed && FPressed) {
        FPressed = false;
        SetState(FState == gbsHot && HotWhenReleased() ? gbsHot : gbsUp);
        RepaintButton();
    }
    // Written to the field rather than through the setter, which would broadcast again from each
    // receiver.
    FAllowAllUp = sender->FAllowAllUp;
}

void TELMBaseGraphicButton::DialogChar(TMessage& Message) {
    TWinControl* parent = GetParent();
    // The accelerator counts only if the button and its parent could be used with the mouse.
    // Otherwise the message goes on to the base class with its result untouched.
    if (!(IsAccel(static_cast<uint16_t>(Message.WParam), GetCaption()) && GetEnabled() && GetVisible() && parent &&
          parent->GetEnabled() && parent->GetShowing())) {
        TELMBaseControl::WndProc(Message);
        return;
    }
    Message.Result = 1;
    if (FDropDownMenu) {
        if (FState == gbsMenu)
            SetState(gbsHot);
        else
            ShowDropDownMenu();
        return;
    }
    if (FGroupIndex == 0) {
        Click();
        return;
    }
    // A latched button in a group that must keep one down swallows the key without change.
    // Otherwise the key toggles the latch, and Click follows only when the button tracks the mouse
    // and has just gone down.
    if (FPressed && !FAllowAllUp) return;
    SetPressed(!FPressed);
    if (!FMouseTracking) return;
    if (!FPressed) {
        SetState(gbsUp);
    } else {
        SetState(gbsDown);
        Click();
    }
}

void TELMBaseGraphicButton::EnabledChanged() {
    if (!GetEnabled()) {
        // Disabling ends a press in progress, so the later mouse release does not click. FPressed
        // is kept: a latched button shows disabled-down and returns to down when enabled.
        FHeld = false;
        DropTimer(FRepeatTimer);
    }
    if (GetEnabled())
        SetState(FPressed ? gbsDown : gbsUp);
    else
        SetState(FPressed ? gbsDisabledDown : gbsDisabled);
}

void TELMBaseGraphicButton::FontChanged() {
    TELMBaseControl::FontChanged();
    InvalidateControl();
}

// ---- Mouse ----------------------------------------------------------------------------------

void TELMBaseGraphicButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    std::weak_ptr<bool> alive = AliveToken();
    TELMBaseControl::MouseDown(Button, Shift, X, Y);
    if (alive.expired()) return;
    if (FHitTestByControl && !HitTest(X, Y)) return;
    if (!GetEnabled() || Button != mbLeft) return;
    if (FDropDownMenu) {
        if (FState == gbsMenu) {
            SetState(gbsHot);
            return;
        }
        // With a button 37 wide and a part of 12, X below 25 is the main part and acts as a plain
        // button. Without an active combo part, the whole surface opens the menu.
        const bool onMain = FComboActive && X < GetClientWidth() - FDropDownComboWidth;
        if (!onMain) {
            ShowDropDownMenu();
            return;
        }
    }
    // Set only after the menu cases have returned, so MouseUp ignores the release that follows a
    // menu press.
    FHeld = true;
    uint8_t next = FState;
    if (FPrevState == gbsDown && FState == gbsHot && FGroupIndex != 0) {
        next = gbsDown;
    } else if (!FPressed) {
        next = gbsPushed;
        if (FRepeatedClick) {
            // The first click comes at once on the press. The timer is started afterwards so that
            // its long first delay replaces the interval RepeatTick may have set.
            RepeatTick();
            if (alive.expired()) return;
            StartRepeatTimer();
        }
    }
    SetState(next);
}

void TELMBaseGraphicButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
    if (FState == gbsMenu) return;
    TELMBaseControl::MouseMove(Shift, X, Y);
    if (!GetEnabled()) return;
    const bool inside = IsInside(X, Y);
    uint8_t next = FState;
    // Hovering must not lift a latched button, so down stays down. A held mouse overrides this
    // choice below: dragging out releases the look, dragging back in pushes it again, and no click
    // happens until the release.
    if (FMouseTracking && inside) next = (FGroupIndex != 0 && FState == gbsDown) ? gbsDown : gbsHot;
    if (FHeld) {
        if (!inside) {
            if (FGroupIndex == 0 || FState == gbsPushed) next = gbsUp;
        } else {
            next = FPressed ? gbsDown : gbsPushed;
        }
    }
    SetState(next);
    if (inside && FState == gbsUp && FMouseTracking) SetState(gbsHot);
}

void TELMBaseGraphicButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (FState == gbsMenu) return;
    std::weak_ptr<bool> alive = AliveToken();
    TELMBaseControl::MouseUp(Button, Shift, X, Y);
    if (alive.expired() || !FHeld || Button != mbLeft) return;
    FHeld = false;
    if (FRepeatedClick) DropTimer(FRepeatTimer);
    const bool inside = IsInside(X, Y);
    uint8_t result = (FState == gbsDisabled || FState == gbsDisabledDown) ? FState : gbsUp;
    bool toggledSet = false;
    if (FGroupIndex == 0) {
        if (inside && FMouseTracking) result = gbsHot;
    } else if (!inside) {
        if (FPressed) result = gbsDown;
    } else {
        // Clicking the latched button of a group that must keep one down changes nothing and
        // raises no Click.
        if (FState == gbsDown && !FAllowAllUp) return;
        SetPressed(!FPressed);
        result = FPressed ? FState : gbsUp;
        toggledSet = !FMouseTracking;
    }
    // Buttons with few images and no flat glyph settle before Click. The others, when released
    // inside, keep their look during Click and settle afterwards, where the cursor is read again
    // because a handler may have taken time or moved things.
    if (!inside || (GetNumGlyphs() < 3 && !FGlyph->GetFlat())) SetState(result);
    if (inside && !FRepeatedClick) {
        Click();
        if (alive.expired()) return;
    }
    if ((GetNumGlyphs() >= 3 || HotWhenReleased()) && !toggledSet && GetEnabled()) {
        TPoint p;
        GetCursorPos(p);
        p = ScreenToClient(p);
        if (IsInside(p.X, p.Y)) {
            // The flag lets this hot request pass SetState's inactive check, where it becomes up.
            // Without it the button could stay pushed after a Click that left the application
            // inactive.
            FTimerRequest = true;
            SetState(result == gbsUp ? gbsHot : result);
            FTimerRequest = false;
        } else {
            SetState(result);
        }
    }
}

void TELMBaseGraphicButton::DoMouseEnter() {
    TELMBaseControl::DoMouseEnter();
    // When HitTest decides what is inside, entering the control is not yet entering the button, so
    // MouseMove makes it hot instead.
    if (FHitTestByControl || !FMouseTracking || !GetEnabled()) return;
    if (FState == gbsUp)
        SetState(gbsHot);
    else if (FState == gbsDown && DownShowsHot())
        SetState(gbsDown, true);
}

void TELMBaseGraphicButton::DoMouseExit() {
    TELMBaseControl::DoMouseExit();
    if (FState == gbsHot)
        SetState(FPrevState);
    else if (FState == gbsDown && DownShowsHot())
        SetState(gbsDown, true);
    if (FHideHint && Application) Application->HideHint();
}

// ---- Drop-down menu -------------------------------------------------------------------------

void TELMBaseGraphicButton::ShowDropDownMenu() {
    if (FState == gbsMenu || !FDropDownMenu) return;
    std::weak_ptr<bool> alive = AliveToken();
    // Set before the handler runs: it blocks a second opening and makes MouseMove and MouseUp
    // ignore the mouse until the menu has closed.
    SetState(gbsMenu);
    if (FOnDropDown) FOnDropDown(this);
    // The handler may free the button or take its menu away.
    if (alive.expired() || !FDropDownMenu) return;
    // For a 25 by 25 button with no indent, the menu opens at client point (0, 25), or at (25, 0)
    // when DropDownRight is set.
    const TPoint p = FDropDownRight ? ClientToScreen(TPoint{GetWidth(), FDropDownIndent})
                                    : ClientToScreen(TPoint{FDropDownIndent, GetHeight()});
    FDropDownMenu->SetPopupComponent(this);
    FDropDownMenu->Popup(p.X, p.Y);
    if (alive.expired()) return;
    TMsg pending;
    // Discards queued mouse input while the state is still menu. A click that closed the menu
    // could otherwise reach MouseDown after the change to hot and open it again.
    while (PeekMessage(pending, 0, WM_MOUSEFIRST, 522, PM_REMOVE)) {
    }
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE);
    // Goes to hot wherever the cursor is. With mouse tracking on and the button not latched, the
    // leave timer started here brings it back to up if the mouse is elsewhere.
    SetState(gbsHot);
}

// ---- Painting -------------------------------------------------------------------------------

void TELMBaseGraphicButton::DrawCaption(TCanvas* Canvas, const TRect& R) {
    // Works on the canvas's font, so the enter colour below never changes the control's own font.
    // That colour applies to states 2 to 6; up (0) and both disabled states (1 and 7) keep the
    // normal one.
    Canvas->GetFont()->Assign(*GetFont());
    if (FState >= gbsHot && FState <= 6 && FMouseTracking && FEnterColorChange)
        Canvas->GetFont()->SetColor(FEnterColor);
    const AnsiString text = FUseCaption ? GetCaption() : AnsiString();
    // The disabled look needs both a disabled button and FDrawEnabled; with FDrawEnabled off, a
    // disabled button is drawn as enabled.
    const uint32_t flags = (GetEnabled() || !FDrawEnabled) ? ELMGTEnabled : 0;
    Canvas->GetBrush()->SetStyle(bsClear);
    FGlyph->Draw(Canvas, R, text, *FLayout, FFontFX.get(), FState, FMultiLine, true, flags, 0, nullptr);
}

void TELMBaseGraphicButton::Paint() {
    // Draws no caption or glyph itself; a derived button overrides this and can call DrawCaption
    // for them.
    if (IsDesigning()) DrawDesignFrame();
}
