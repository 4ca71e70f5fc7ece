/*
 * Funnels reports through Change; EndUpdate must clear the flag first, or Change stays silent.
 */
#include "ui/foundation/ELMObject.h"

void TELMObject::EndUpdate(bool Notify) {
    FUpdating = false;
    if (Notify) Change();
}

void TELMObject::DoChange(TObject*) { Change(); }

void TELMObject::Change() {
    if (!FUpdating && FOnChange) FOnChange(this);
}
