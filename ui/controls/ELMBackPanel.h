// The published parent panel: an image background tiled behind its children.
#pragma once

#include "ui/controls/ELMCustomParentPanel.h"

class TELMBackPanel : public TELMCustomParentPanel {
    KELBOR_CLASS(TELMBackPanel, TELMCustomParentPanel)
public:
    explicit TELMBackPanel(TComponent* AOwner) : TELMCustomParentPanel(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
};
