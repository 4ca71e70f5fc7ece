/*
 * Keeps a control's pointer to a shared image list usable and tells the control when something
 * about it changed. The setters call FChanged themselves, while changes inside the list arrive
 * through FChangeLink and end in the same callback. The owner must forward its Notification calls,
 * because that is where a freed list is dropped.
 */
#include "ui/controls/ELMImageReference.h"

#include "ui/foundation/ELMBaseController.h"
#include "ui/foundation/ELMImageList.h"

TELMImageReference::TELMImageReference(TComponent* Owner, std::function<void(TObject*)> Changed)
    : FOwner(Owner), FChanged(std::move(Changed)), FChangeLink(std::make_unique<TELMChangeLink>()) {
    FChangeLink->SetOnChange([this](TObject* Sender) { FChanged(Sender); });
}

TELMImageReference::~TELMImageReference() {
    FChangeLink->SetOnChange(nullptr);
    if (FImageList) FImageList->UnRegisterChangeLink(FChangeLink.get());
}

void TELMImageReference::SetImageList(TELMCustomImageList* Value) {
    // The old list is released first, so setting the same list again leaves just one registration.
    if (FImageList) {
        FImageList->UnRegisterChangeLink(FChangeLink.get());
        FImageList->RemoveFreeNotification(FOwner);
    }
    FImageList = Value;
    if (FImageList) {
        FImageList->RegisterChangeLink(FChangeLink.get());
        FImageList->FreeNotification(FOwner);
    }
    FChanged(nullptr);
}

void TELMImageReference::SetImageIndex(int32_t Value) {
    if (Value < 0) return;
    FImageIndex = Value;
    if (FImageList) FChanged(nullptr);
}

void TELMImageReference::SetListIndex(int32_t Value) {
    if (Value < 0) return;
    FListIndex = Value;
    if (FImageList) FChanged(nullptr);
}

void TELMImageReference::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove && AComponent && AComponent == FImageList) FImageList = nullptr;
}
