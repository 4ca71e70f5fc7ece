/*
 * Tells the owning control when its label has to be placed again. Resizes are reported from
 * SetBounds, and AdjustBounds covers the loading phase, when SetBounds stays silent.
 */
#include "ui/controls/ELMBoundLabel.h"

#include "platform/gui/Windows.h"
#include "platform/rtl/PropInfo.h"

TELMBoundLabel::TELMBoundLabel(TComponent* AOwner) : TELMCustomSimpleLabel(AOwner) {
    SetName("SubLabel");
    SetComponentStyle(GetComponentStyle() | TComponentStyle{csSubComponent});
    SetAlignment(agCenterLeft);
    if (AOwner) SetCaption(AOwner->GetName());
}

void TELMBoundLabel::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMBoundLabel> d(table);
    // The default repeats the alignment set in the constructor; change both together.
    d.Enum("Alignment", &TELMBoundLabel::GetAlignment, &TELMBoundLabel::SetAlignment,
           {"agTopLeft", "agTopCenter", "agTopRight", "agCenterLeft", "agCenter", "agCenterRight", "agBottomLeft",
            "agBottomCenter", "agBottomRight"})
        .Default(agCenterLeft);
}

void TELMBoundLabel::NotifyOwner() {
    // An owner that is no window control, or has no window yet, is not told.
    auto* owner = dynamic_cast<TWinControl*>(GetOwner());
    if (owner && owner->HandleAllocated()) SendMessage(owner->GetHandle(), ELM_BOUNDLABELCHANGED);
}

void TELMBoundLabel::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
    // Compared before the base call overwrites the old size. A pure move sends nothing, so an
    // owner that only repositions the label gets no further message.
    const bool resized = AWidth != GetWidth() || AHeight != GetHeight();
    TELMCustomSimpleLabel::SetBounds(ALeft, ATop, AWidth, AHeight);
    // Also for sizes set by AutoSize: the owner must place the label again whenever it grows.
    if (resized && !IsLoading() && !IsReading()) NotifyOwner();
}

void TELMBoundLabel::AdjustBounds() {
    TELMCustomSimpleLabel::AdjustBounds();
    if (IsLoading() || IsReading()) NotifyOwner();
}
