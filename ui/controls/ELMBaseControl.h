// Window-less control base with an image-list reference kept current through a change link and
// an owned bitmap effect object.
#pragma once

#include <memory>

#include "ui/controls/ELMControl.h"

class TELMBitmapEffectObject;
class TELMChangeLink;
class TELMCustomImageList;

class TELMBaseControl : public TELMControl {
    KELBOR_CLASS(TELMBaseControl, TELMControl)
public:
    explicit TELMBaseControl(TComponent* AOwner);
    ~TELMBaseControl() override;

    TELMCustomImageList* GetImageList() const { return FImageList; }
    // Not owned; the control follows the list's changes and forgets it when it is freed.
    void SetImageList(TELMCustomImageList* Value);
    int32_t GetImageIndex() const { return FImageIndex; }
    // Negative values are ignored.
    void SetImageIndex(int32_t Value);
    int32_t GetListIndex() const { return FListIndex; }
    void SetListIndex(int32_t Value);
    TELMBitmapEffectObject* GetBackFX() const { return FBackFX.get(); }

    virtual bool HasTransparentBackground() { return false; }
    virtual void DoChange(TObject* Sender);
    void BackUpdate() override;
    // Both corners from client to screen coordinates.
    TRect ClientRectToScreen(const TRect& R);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TELMCustomImageList* FImageList = nullptr;
    int32_t FImageIndex = 0;
    int32_t FListIndex = 0;
    std::unique_ptr<TELMChangeLink> FChangeLink;
    std::unique_ptr<TELMBitmapEffectObject> FBackFX;
};
