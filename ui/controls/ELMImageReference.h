// The image-list reference the library's controls share: a list (not owned, followed through a
// change link and forgotten when it is freed), an image index and a list index. Every change is
// reported to the owning control.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/Component.h"

class TELMChangeLink;
class TELMCustomImageList;

class TELMImageReference {
public:
    // Owner receives the list's free notification; Changed gets the list's changes (with the list
    // as sender) and the setters' (with null).
    TELMImageReference(TComponent* Owner, std::function<void(TObject* Sender)> Changed);
    ~TELMImageReference();
    TELMImageReference(const TELMImageReference&) = delete;
    TELMImageReference& operator=(const TELMImageReference&) = delete;

    TELMCustomImageList* GetImageList() const { return FImageList; }
    void SetImageList(TELMCustomImageList* Value);
    int32_t GetImageIndex() const { return FImageIndex; }
    // Negative values are ignored; a change is reported only while a list is set.
    void SetImageIndex(int32_t Value);
    int32_t GetListIndex() const { return FListIndex; }
    void SetListIndex(int32_t Value);
    // To be called from the owner's Notification: forgets a freed list.
    void Notification(TComponent* AComponent, TOperation Operation);

private:
    TComponent* FOwner;
    std::function<void(TObject*)> FChanged;
    TELMCustomImageList* FImageList = nullptr;
    int32_t FImageIndex = 0;
    int32_t FListIndex = 0;
    std::unique_ptr<TELMChangeLink> FChangeLink;
};
