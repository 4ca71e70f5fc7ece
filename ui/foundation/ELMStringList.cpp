/*
 * Keeps string lists as the items of a container. An item owns one TStringList and saves it as the
 * item header followed, when there are strings, by an object record. Loading reads them back in
 * that order, with the header's flags telling whether a record follows and whether it is
 * compressed.
 */
#include "ui/foundation/ELMStringList.h"

#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMStream.h"

void TELMStringListItem::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMStringListItem> d(table);
    d.String("Description", &TELMStringListItem::GetDescription, &TELMStringListItem::SetDescription);
    d.Integer("Ident", &TELMStringListItem::GetIdent, &TELMStringListItem::SetIdent).Default(0);
    d.Object("Items", &TELMStringListItem::GetItems, &TELMStringListItem::SetItems);
}

TELMStringListItem::TELMStringListItem(TComponent* AOwner)
    : TELMListItem(AOwner), FItems(std::make_unique<TStringList>()) {}

void TELMStringListItem::SetItems(TStringList* Value) {
    // Refills the owned list instead of replacing it, so pointers obtained from GetItems stay
    // valid.
    FItems->Assign(Value);
    Change();
}

void TELMStringListItem::Clear() { FItems->Clear(); }

void TELMStringListItem::SaveToStream(TStream& Stream) {
    uint8_t flags = GetFlags();
    if (!IsEmpty()) flags |= ELMItemHasData;
    WriteHeader(Stream, flags);
    if (flags & ELMItemHasData)
        ELMWriteObject(
            Stream, [this](TStream& s) { FItems->SaveToStream(s); }, GetCompressed());
}

void TELMStringListItem::LoadFromStream(TStream& Stream) {
    const THeader header = ReadHeader(Stream);
    // Filled locally first: a damaged record raises before the item's header or strings change.
    TStringList strings;
    if (header.Flags & ELMItemHasData)
        ELMReadObject(
            Stream, [&](TStream& s) { strings.LoadFromStream(s); }, header.Flags & ELMItemCompressed);
    TakeHeader(header);
    FItems->Assign(&strings);
}

void TELMStringListItem::Assign(TPersistent* Source) {
    if (auto* item = dynamic_cast<TELMStringListItem*>(Source)) {
        FItems->Assign(item->FItems.get());
        TELMListItem::Assign(Source);
        return;
    }
    if (auto* strings = dynamic_cast<TStrings*>(Source)) {
        FItems->Assign(strings);
        Change();
        return;
    }
    TELMListItem::Assign(Source);
}

TELMStringList::TELMStringList(TComponent* AOwner) : TELMCustomContainer(AOwner) {
    // GetItem casts to TELMStringListItem without a check, so this has to name that class or a
    // descendant.
    FItemClass = TELMStringListItem::StaticClass();
    FKind = ELMStringListKind;
}
