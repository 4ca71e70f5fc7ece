// Window-less control base with an image-list reference kept current through a change link and
// an owned bitmap effect object.
#pragma once

#include <memory>

#include "ui/controls/ELMControl.h"
#include "ui/controls/ELMImageReference.h"

class TELMBitmapEffectObject;
class TELMCustomImageList;

class TELMBaseControl : public TELMControl {
    KELBOR_CLASS(TELMBaseControl, TELMControl)
public:
    explicit TELMBaseControl(TComponent* AOwner);
    ~TELMBaseControl() override;

    TELMCustomImageList* GetImageList() const { return FImageRef.GetImageList(); }
    // Not owned; the control follows the list's changes and forgets it when it is freed.
    void SetImageList(TELMCustomImageList* Value) { FImageRef.SetImageList(Value); }
    int32_t GetImageIndex() const { return FImageRef.GetImageIndex(); }
    // Negative values are ignored.
    void SetImageIndex(int32_t Value) { FImageRef.SetImageIndex(Value); }
    int32_t GetListIndex() const { return FImageRef.GetListIndex(); }
    void SetListIndex(int32_t Value) { FImageRef.SetListIndex(Value); }
    TELMBitmapEffectObject* GetBackFX() const { return FBackFX.get(); }

    virtual bool HasTransparentBackground() { return false; }
    virtual void DoChange(TObject* Sender);
    void BackUpdate() override;
    // Both corners from client to screen coordinates.
    TRect ClientRectToScreen(const TRect& R);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    TELMImageReference FImageRef;
    std::unique_ptr<TELMBitmapEffectObject> FBackFX;
};
