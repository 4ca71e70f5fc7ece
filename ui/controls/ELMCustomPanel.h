// The root of the panel family: a windowed container that accepts child controls, is opaque in
// the button-face colour, and serves as background provider to its transparent children.
#pragma once

#include "ui/controls/ELMCustomControl.h"

// Sent by a panel to itself when its bevel changed (the inner area moved), and to its children
// when the background it gives them changed.
constexpr UINT ELM_BEVELCHANGED = 0xB0D1, ELM_PANELBACKCHANGED = 0xB00D;

class TELMCustomPanel : public TELMCustomControl {
    KELBOR_CLASS(TELMCustomPanel, TELMCustomControl)
public:
    explicit TELMCustomPanel(TComponent* AOwner);

    void WndProc(TMessage& Message) override;

    // Background provider: the background behind the panel, copied at the child's offset.
    bool BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t Flags) override;
    // A child point in background coordinates: shifted by half the room the window border takes.
    void BackMapPoint(TPoint P, TPoint& Q) override;

    // Sends Msg to every direct child control.
    void NotifyChildren(UINT Msg);
};
