// A label owned by an edit or combo control as a sub-component ("SubLabel"): its owner places
// it, told by the message ELM_BOUNDLABELCHANGED whenever the label's size changes.
#pragma once

#include "ui/controls/ELMSimpleLabel.h"

// Sent to the owner's window when its bound label needs placing again.
constexpr UINT ELM_BOUNDLABELCHANGED = 0xB0D9;

class TELMBoundLabel : public TELMCustomSimpleLabel {
    KELBOR_CLASS(TELMBoundLabel, TELMCustomSimpleLabel)
public:
    // AOwner is the owning control; the caption starts as its name.
    explicit TELMBoundLabel(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void AdjustBounds() override;

private:
    void NotifyOwner();
};
