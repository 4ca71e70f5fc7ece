// TELMContainer: one list of each kind (bitmaps, images, waves, strings), and the process's
// default container whose bitmap list and image list are the two global default lists that
// forms refer to by name ("ELMBML30", "ELMIML30").
#pragma once

#include "ui/foundation/ELMBitmapList.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMStringList.h"
#include "ui/foundation/ELMWaveList.h"

class TELMContainer : public TELMBaseController {
    KELBOR_CLASS(TELMContainer, TELMBaseController)
public:
    // The four lists are owned components; a change of any of them is the container's change.
    explicit TELMContainer(TComponent* AOwner);
    ~TELMContainer() override;

    TELMBitmapList* GetBitmapList() const { return FBitmapList; }
    TELMImageList* GetImageList() const { return FImageList; }
    TELMWaveList* GetWaveList() const { return FWaveList; }
    TELMStringList* GetStringList() const { return FStringList; }

private:
    TELMBitmapList* FBitmapList;
    TELMImageList* FImageList;
    TELMWaveList* FWaveList;
    TELMStringList* FStringList;
};

// The default container, created on first use.
TELMContainer* ELMDefaultContainer();
// Frees the default container (at shut-down); the next use creates a new one.
void ELMFreeDefaultContainer();
