/*
 * Connects a control to its image list and effect object, so that a change in either one repaints
 * it.
 */
#include "ui/controls/ELMBaseControl.h"

#include "ui/foundation/ELMBitmapEffect.h"

TELMBaseControl::TELMBaseControl(TComponent* AOwner)
    : TELMControl(AOwner),
      FImageRef(this, [this](TObject* Sender) { DoChange(Sender); }),
      FBackFX(std::make_unique<TELMBitmapEffectObject>()) {
    // Effect changes repaint directly, while image changes pass through the virtual DoChange,
    // which a subclass can override.
    FBackFX->SetOnChange([this](TObject*) { InvalidateControl(); });
}

// Unhooks first, so that the effect object cannot call into a half-destroyed control.
TELMBaseControl::~TELMBaseControl() { FBackFX->SetOnChange(nullptr); }

void TELMBaseControl::DoChange(TObject*) { InvalidateControl(); }

void TELMBaseControl::BackUpdate() {
    // A hidden control keeps its effect buffer as well.
    if (!GetVisible()) return;
    if (!IsLoading() && HasTransparentBackground()) InvalidateControl();
    FBackFX->ResetBuffer();
}

TRect TELMBaseControl::ClientRectToScreen(const TRect& R) {
    const TPoint a = ClientToScreen(TPoint{R.Left, R.Top});
    const TPoint b = ClientToScreen(TPoint{R.Right, R.Bottom});
    return TRect{a.X, a.Y, b.X, b.Y};
}

void TELMBaseControl::Notification(TComponent* AComponent, TOperation Operation) {
    TELMControl::Notification(AComponent, Operation);
    FImageRef.Notification(AComponent, Operation);
}
