// The published bevel panel.
#pragma once

#include "ui/controls/ELMCustomBevelPanel.h"

class TELMSimplePanel : public TELMCustomBevelPanel {
    KELBOR_CLASS(TELMSimplePanel, TELMCustomBevelPanel)
public:
    explicit TELMSimplePanel(TComponent* AOwner) : TELMCustomBevelPanel(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);

    bool HasThemeSupport() const { return true; }
    // With a size grip the bottom 16 pixels stay free for it.
    void AlignControls(TControl* AControl, TRect& Rect) override;
};
