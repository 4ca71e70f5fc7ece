// A container of string lists: each item holds a TStringList. Item payload (after the item
// record header of ELMContainer.h, flag bit 3 set when the item has strings): the strings as an
// object record (ELMStream.h), block-compressed when the item is compressed.
#pragma once

#include <memory>

#include "platform/rtl/Strings.h"
#include "ui/foundation/ELMContainer.h"

class TELMStringListItem : public TELMListItem {
    KELBOR_CLASS(TELMStringListItem, TELMListItem)
public:
    explicit TELMStringListItem(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    TStringList* GetItems() const { return FItems.get(); }
    // Copies the strings of Value.
    void SetItems(TStringList* Value);

    void Clear() override;
    bool IsEmpty() const override { return FItems->GetCount() == 0; }
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    // From TStrings copies the strings; from another string list item the header fields too.
    void Assign(TPersistent* Source) override;

private:
    std::unique_ptr<TStringList> FItems;
};

class TELMStringList : public TELMCustomContainer {
    KELBOR_CLASS(TELMStringList, TELMCustomContainer)
public:
    explicit TELMStringList(TComponent* AOwner);
    TELMStringListItem* GetItem(int Index) const override {
        return static_cast<TELMStringListItem*>(TELMCustomContainer::GetItem(Index));
    }
};
