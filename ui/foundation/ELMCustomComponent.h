// TELMCustomComponent: the base of the library's non-visual components, with the same change
// rules as TELMObject (an updating flag and OnChange).
#pragma once

#include "platform/rtl/Component.h"
#include "ui/foundation/ELMObject.h"

class TELMCustomComponent : public TComponent {
    KELBOR_CLASS(TELMCustomComponent, TComponent)
public:
    explicit TELMCustomComponent(TComponent* AOwner) : TComponent(AOwner) {}

    void BeginUpdate() { FUpdating = true; }
    void EndUpdate(bool Notify);
    bool GetUpdating() const { return FUpdating; }

    virtual void DoChange(TObject* Sender);
    virtual void Change();

    const TELMAboutVar& GetAbout() const { return FAbout; }
    void SetAbout(const TELMAboutVar& value) { FAbout = value; }
    const TNotifyEvent& GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

private:
    TELMAboutVar FAbout;
    TNotifyEvent FOnChange;
    bool FUpdating = false;
};
