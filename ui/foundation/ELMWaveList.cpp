/*
 * Keeps sounds as container items: an item owns one TELMWave, passes the wave's changes on as its
 * own and adds the wave's bytes to the common item record.
 */
#include "ui/foundation/ELMWaveList.h"

#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMStream.h"

TELMWaveListItem::TELMWaveListItem(TComponent* AOwner) : TELMListItem(AOwner), FWave(std::make_unique<TELMWave>()) {
    FWave->SetOnChange([this](TObject*) { Change(); });
}

void TELMWaveListItem::Clear() { FWave->SetData(nullptr); }

void TELMWaveListItem::SaveToStream(TStream& Stream) {
    uint8_t flags = GetFlags();
    // This bit tells LoadFromStream whether an object record follows the header.
    if (!IsEmpty()) flags |= ELMItemHasData;
    WriteHeader(Stream, flags);
    if (flags & ELMItemHasData)
        ELMWriteObject(
            Stream, [this](TStream& s) { FWave->SaveToStream(s); }, GetCompressed());
}

void TELMWaveListItem::LoadFromStream(TStream& Stream) {
    const THeader header = ReadHeader(Stream);
    // Read into a local wave first: if the data is cut short or is no wave, the exception leaves
    // the item's header and sound as they were.
    TELMWave wave;
    if (header.Flags & ELMItemHasData)
        ELMReadObject(
            Stream, [&](TStream& s) { wave.LoadFromStream(s); }, header.Flags & ELMItemCompressed);
    TakeHeader(header);
    FWave->Assign(&wave);
}

void TELMWaveListItem::Assign(TPersistent* Source) {
    if (auto* item = dynamic_cast<TELMWaveListItem*>(Source)) {
        FWave->Assign(item->FWave.get());
        TELMListItem::Assign(Source);
        return;
    }
    if (auto* wave = dynamic_cast<TELMWave*>(Source)) {
        // A bare wave replaces the sound and leaves the item's other properties alone.
        FWave->Assign(wave);
        return;
    }
    TELMListItem::Assign(Source);
}

TELMWaveList::TELMWaveList(TComponent* AOwner) : TELMCustomContainer(AOwner) {
    FItemClass = TELMWaveListItem::StaticClass();
    FKind = ELMWaveListKind;
}
