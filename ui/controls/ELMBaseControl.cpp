#include "ui/controls/ELMBaseControl.h"

#include "ui/foundation/ELMBaseController.h"
#include "ui/foundation/ELMBitmapEffect.h"
#include "ui/foundation/ELMImageList.h"

TELMBaseControl::TELMBaseControl(TComponent* AOwner)
    : TELMControl(AOwner),
      FChangeLink(std::make_unique<TELMChangeLink>()),
      FBackFX(std::make_unique<TELMBitmapEffectObject>()) {
    FChangeLink->SetOnChange([this](TObject* Sender) { DoChange(Sender); });
    FBackFX->SetOnChange([this](TObject*) { InvalidateControl(); });
}

TELMBaseControl::~TELMBaseControl() {
    FBackFX->SetOnChange(nullptr);
    FChangeLink->SetOnChange(nullptr);
    if (FImageList) FImageList->UnRegisterChangeLink(FChangeLink.get());
}

void TELMBaseControl::SetImageList(TELMCustomImageList* Value) {
    if (FImageList) {
        FImageList->UnRegisterChangeLink(FChangeLink.get());
        FImageList->RemoveFreeNotification(this);
    }
    FImageList = Value;
    if (FImageList) {
        FImageList->RegisterChangeLink(FChangeLink.get());
        FImageList->FreeNotification(this);
    }
    DoChange(nullptr);
}

void TELMBaseControl::SetImageIndex(int32_t Value) {
    if (Value < 0) return;
    FImageIndex = Value;
    if (FImageList) DoChange(nullptr);
}

void TELMBaseControl::SetListIndex(int32_t Value) {
    if (Value < 0) return;
    FListIndex = Value;
    if (FImageList) DoChange(nullptr);
}

void TELMBaseControl::DoChange(TObject*) { InvalidateControl(); }

void TELMBaseControl::BackUpdate() {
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
    if (Operation == opRemove && AComponent == FImageList) FImageList = nullptr;
}
