/*
 * Keeps a window-less control's opacity style in step with its Transparent flag and turns a change
 * of that flag, sent as a message, into a repaint.
 */
#include "ui/controls/ELMBaseGraphicControl.h"

TELMBaseGraphicControl::TELMBaseGraphicControl(TComponent* AOwner) : TELMBaseControl(AOwner) {
    FControlStyle.Exclude(csOpaque);
    FControlStyle.Include(csReplicatable);
    SetBounds(FLeft, FTop, 30, 30);
}

void TELMBaseGraphicControl::WndProc(TMessage& Message) {
    if (Message.Msg == ELM_TRANSPARENTCHANGED) {
        if (GetVisible()) RefreshControl();
        return;
    }
    TELMBaseControl::WndProc(Message);
}

void TELMBaseGraphicControl::SetTransparent(bool Value) {
    FTransparent = Value;
    if (Value)
        FControlStyle.Exclude(csOpaque);
    else
        FControlStyle.Include(csOpaque);
    // Sent last because the handler ends in RefreshControl, which reads FTransparent to choose how
    // to repaint; setting the same value again still sends it.
    Perform(ELM_TRANSPARENTCHANGED);
}

bool TELMBaseGraphicControl::HasTransparentBackground() { return FTransparent && ELMBackBitmapCheck(this); }

void TELMBaseGraphicControl::RefreshControl() {
    if (IsUpdating() || IsLoading() || IsDestroying() || !GetParent()) return;
    if (FTransparent) {
        Invalidate();
    } else {
        Paint();
    }
}

void TELMBaseGraphicControl::Paint() {
    if (IsDesigning()) DrawDesignFrame();
}
