/*
 * Forwards changes to OnChange, staying silent between BeginUpdate and EndUpdate; the flag does
 * not nest.
 */
#include "ui/foundation/ELMCustomComponent.h"

void TELMCustomComponent::EndUpdate(bool Notify) {
    FUpdating = false;
    if (Notify) Change();
}

void TELMCustomComponent::DoChange(TObject*) { Change(); }

void TELMCustomComponent::Change() {
    if (!FUpdating && FOnChange) FOnChange(this);
}
