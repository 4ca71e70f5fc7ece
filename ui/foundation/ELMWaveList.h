// A container of wave sounds. Item payload (after the item record header of ELMContainer.h,
// flag bit 3 set when the wave has data): the wave file image as an object record
// (ELMStream.h), block-compressed when the item is compressed.
#pragma once

#include <memory>

#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMWave.h"

class TELMWaveListItem : public TELMListItem {
    KELBOR_CLASS(TELMWaveListItem, TELMListItem)
public:
    explicit TELMWaveListItem(TComponent* AOwner);

    TELMWave* GetWave() const { return FWave.get(); }
    void SetWave(TELMWave* Value) { FWave->Assign(Value); }

    void Clear() override;
    bool IsEmpty() const override { return FWave->Empty(); }
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void Assign(TPersistent* Source) override;

private:
    std::unique_ptr<TELMWave> FWave;
};

class TELMWaveList : public TELMCustomContainer {
    KELBOR_CLASS(TELMWaveList, TELMCustomContainer)
public:
    explicit TELMWaveList(TComponent* AOwner);
    TELMWaveListItem* GetItem(int Index) const override {
        return static_cast<TELMWaveListItem*>(TELMCustomContainer::GetItem(Index));
    }
};
