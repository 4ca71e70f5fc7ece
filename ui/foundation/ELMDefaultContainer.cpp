/*
 * Builds a container that owns its four lists and turns a change of any of them into its own
 * Change. ELMDefaultContainer makes one shared instance on first use and publishes its bitmap and
 * image lists as the global ones.
 */
#include "ui/foundation/ELMDefaultContainer.h"

#include <memory>

namespace {

std::unique_ptr<TELMContainer>& DefaultContainer() {
    static std::unique_ptr<TELMContainer> container;
    return container;
}

}  // namespace

TELMContainer::TELMContainer(TComponent* AOwner)
    : TELMBaseController(AOwner),
      FBitmapList(new TELMBitmapList(this)),
      FImageList(new TELMImageList(this)),
      FWaveList(new TELMWaveList(this)),
      FStringList(new TELMStringList(this)) {
    const TNotifyEvent changed = [this](TObject*) { Change(); };
    FBitmapList->SetOnChange(changed);
    FImageList->SetOnChange(changed);
    FWaveList->SetOnChange(changed);
    FStringList->SetOnChange(changed);
}

TELMContainer::~TELMContainer() {
    // The lists go while the container is whole, so that their changes reach nothing freed.
    Destroying();
    DestroyComponents();
}

TELMContainer* ELMDefaultContainer() {
    auto& container = DefaultContainer();
    if (!container) {
        container = std::make_unique<TELMContainer>(nullptr);
        ELMSetGlobalLists(container->GetBitmapList(), container->GetImageList());
    }
    return container.get();
}

void ELMFreeDefaultContainer() {
    // The globals are cleared before the lists they point to are freed with the container.
    ELMSetGlobalLists(nullptr, nullptr);
    DefaultContainer().reset();
}
