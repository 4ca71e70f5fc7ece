// Window-less control base with Transparent: a transparent control invalidates and is painted
// with its parent; an opaque one paints itself at once.
#pragma once

#include "ui/controls/ELMBaseControl.h"

class TELMBaseGraphicControl : public TELMBaseControl {
    KELBOR_CLASS(TELMBaseGraphicControl, TELMBaseControl)
public:
    explicit TELMBaseGraphicControl(TComponent* AOwner);

    void WndProc(TMessage& Message) override;
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool HasTransparentBackground() override;
    // Nothing while updating, loading or unparented; Invalidate when transparent, else Paint at once.
    void RefreshControl();
    void InvalidateControl() override { RefreshControl(); }
    bool IsBackTransparent() override { return FTransparent; }

protected:
    void Paint() override;

private:
    bool FTransparent = true;
};
