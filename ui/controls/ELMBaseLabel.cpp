/*
 * Turns changes of a label's settings, caption and font into repaints and AdjustBounds calls, and
 * answers a matching accelerator key by focusing a linked control. Twinkling runs on one timer:
 * StartTwinkle creates it, each tick flips FTwinkleShown and sets the length of the next phase,
 * and StopTwinkle drops it. Free notifications keep the pointer to the linked control from
 * outliving it.
 */
#include "ui/controls/ELMBaseLabel.h"

#include <algorithm>

#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMClass.h"

TELMBaseLabel::TELMBaseLabel(TComponent* AOwner) : TELMBaseGraphicControl(AOwner) {
    SetTransparent(false);
    SetBounds(GetLeft(), GetTop(), 65, 17);
}

TELMBaseLabel::~TELMBaseLabel() = default;

bool TELMBaseLabel::GetBoolValue(int Index) const {
    switch (Index) {
        case 0: return FAutoSize;
        case 1: return FMultiLine;
        case 2: return FShowAccelChar;
        default: return FTwinkle;
    }
}

void TELMBaseLabel::SetBoolValue(int Index, bool Value) {
    if (GetBoolValue(Index) == Value) return;
    switch (Index) {
        case 0:
            FAutoSize = Value;
            AdjustBounds();
            break;
        case 1:
            FMultiLine = Value;
            Invalidate();
            break;
        case 2:
            FShowAccelChar = Value;
            Invalidate();
            AdjustBounds();
            break;
        // Any index other than 0 to 2 means the twinkle flag, as in GetBoolValue. At design time
        // turning it on only stores the flag and starts no timer.
        default:
            FTwinkle = Value;
            if (Value && !IsDesigning())
                StartTwinkle();
            else if (!Value)
                StopTwinkle();
            break;
    }
}

void TELMBaseLabel::SetAlignment(TELMAlignment Value) {
    if (FAlignment == Value) return;
    FAlignment = Value;
    Invalidate();
}

void TELMBaseLabel::SetOptions(TELMLabelOptions Value) {
    if (FOptions == Value) return;
    FOptions = Value;
    Invalidate();
}

// Leaves a running timer alone: the new length is first used when the next phase of that kind
// begins.
void TELMBaseLabel::SetTwinkleInterval(int Index, uint32_t Value) {
    (Index == 0 ? FTwinkleVisible : FTwinkleInVisible) = Value;
}

void TELMBaseLabel::SetTwinkleColor(TColor Value) {
    if (FTwinkleColor == Value) return;
    FTwinkleColor = Value;
    if (!FTwinkleShown) Invalidate();
}

void TELMBaseLabel::SetFontSmoothing(bool Value) {
    FFontSmoothing = Value;
    const TFontQuality quality = Value ? fqAntialiased : fqDefault;
    if (GetFont()->GetQuality() != quality) GetFont()->SetQuality(quality);
    if (FAutoSize) AdjustBounds();
}

void TELMBaseLabel::SetFocusControl(TWinControl* Value) {
    if (FFocusControl == Value) return;
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = Value;
    if (FFocusControl) FFocusControl->FreeNotification(this);
}

void TELMBaseLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TELMBaseGraphicControl::Notification(AComponent, Operation);
    // The linked control is going away, so the pointer is cleared before an accelerator key could
    // use it.
    if (Operation == opRemove && AComponent && AComponent == FFocusControl) FFocusControl = nullptr;
}

uint32_t TELMBaseLabel::OptionFlags() const {
    uint32_t flags = 0;
    if (FOptions.Contains(loPathEllipsis)) flags |= DT_PATH_ELLIPSIS;
    if (FOptions.Contains(loEndEllipsis)) flags |= DT_END_ELLIPSIS;
    if (FOptions.Contains(loEditControl)) flags |= DT_EDITCONTROL;
    return flags;
}

void TELMBaseLabel::PaintBackground() {
    if (!GetTransparent()) GetCanvas()->FillSolid(GetClientRect(), GetColor());
}

// Empty at this level, so the calls made after a caption, font or setting change resize nothing by
// themselves.
void TELMBaseLabel::AdjustBounds() {}

void TELMBaseLabel::Loaded() {
    TELMBaseGraphicControl::Loaded();
    AdjustBounds();
}

void TELMBaseLabel::StartTwinkle() {
    FTwinkleShown = true;
    // Limited to 65535 before the cast: an FTwinkleVisible of 70000 gives 65535.
    const auto interval = static_cast<TELMTimerInterval>(std::min<uint32_t>(FTwinkleVisible, 0xFFFF));
    FTimer = std::make_unique<TELMTimer>(interval, FUseGlobalTimer, true, [this](TObject*) { TwinkleTick(); });
}

void TELMBaseLabel::StopTwinkle() {
    FTimer.reset();
    // The timer may have stopped in the hidden phase; without this the label would stay in it.
    FTwinkleShown = true;
    Invalidate();
}

void TELMBaseLabel::TwinkleTick() {
    FTwinkleShown = !FTwinkleShown;
    // Each phase lasts its own interval: shown for TwinkleVisible, hidden for TwinkleInVisible.
    const uint32_t next = FTwinkleShown ? FTwinkleVisible : FTwinkleInVisible;
    // With FTwinkleVisible 500 and FTwinkleInVisible 200, the tick that ends a shown phase sets
    // 200 and the one after it 500.
    FTimer->SetInterval(static_cast<TELMTimerInterval>(std::min<uint32_t>(next, 0xFFFF)));
    if (GetVisible()) Invalidate();
}

void TELMBaseLabel::WndProc(TMessage& Message) {
    switch (Message.Msg) {
        case CM_DIALOGCHAR:
            if (FShowAccelChar && FFocusControl && GetEnabled() &&
                IsAccel(static_cast<uint16_t>(Message.WParam), GetCaption())) {
                if (FFocusControl->CanFocus()) FFocusControl->SetFocus();
                // The key counts as handled even when the linked control cannot take the focus,
                // and it does not go on to the base class.
                Message.Result = 1;
                return;
            }
            break;
        case CM_TEXTCHANGED:
        case CM_FONTCHANGED:
            TELMBaseGraphicControl::WndProc(Message);
            AdjustBounds();
            Invalidate();
            return;
        default: break;
    }
    TELMBaseGraphicControl::WndProc(Message);
}
