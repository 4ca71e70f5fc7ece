/*
 * Keeps ordered lists of items and moves them to and from streams and container files. A container
 * creates items through its item class and owns them as components, while a separate pointer list
 * holds their order; an item being destroyed takes itself out of that list. Saving writes the
 * count, an optional position table and the records; loading checks count and table before it
 * creates an item. In a container file the table lets one item be read alone. Components that
 * refer to a container follow it through a change link and a free notification.
 */
#include "ui/foundation/ELMContainer.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMDefaultContainer.h"
#include "ui/foundation/ELMStream.h"

// Indexed by kind, so the order must match the kind enumeration, as must that of FileExts.
const char* const ELMContainerSignatures[ELMNoContainerKind] = {"ELMIML30", "ELMBML30", "ELMWVL30",
                                                                "ELMSLL30", "ELMGLL50", "ELMRTL50"};

namespace {

const char* const FileExts[ELMNoContainerKind] = {"iml", "bmp", "wav", "txt", "*", "rtf"};

// Both pointers are only references and are set together by ELMSetGlobalLists.
TELMCustomContainer* GlobalBitmapList = nullptr;
TELMCustomContainer* GlobalImageList = nullptr;

// A position beyond the end counts as nothing left instead of a negative number.
int64_t BytesLeft(TStream& Stream) { return std::max<int64_t>(0, Stream.GetSize() - Stream.GetPosition()); }

// Reads N and (when Indexed) the position table, checking both against the stream: every
// record takes at least its flags byte, every position lies after the table.
int32_t ReadCountAndTable(TStream& Stream, bool Indexed, std::vector<int64_t>* Positions) {
    const int32_t count = ELMReadInteger(Stream);
    const int64_t left = BytesLeft(Stream);
    // Widened to 64 bits before multiplying, so a huge damaged count cannot overflow and slip past
    // the check. An indexed count of 3 needs 12 table bytes and at least 3 record bytes, so 14
    // bytes left are refused.
    const int64_t tableBytes = Indexed ? int64_t(count) * 4 : 0;
    if (count < 0 || tableBytes + count > left)
        throw EELMContainerError("Container stream is damaged: item count " + IntToStr(count) + " out of range");
    if (!Indexed || count == 0) return count;
    // Positions are absolute, so the lower bound is too: in a container file with two items the
    // table starts at 13 and no record may lie before 21.
    const int64_t tableEnd = Stream.GetPosition() + tableBytes;
    const int64_t size = Stream.GetSize();
    std::vector<int64_t> positions(static_cast<size_t>(count));
    for (int64_t& p : positions) {
        // Going through uint32_t keeps a value with its top bit set from turning negative.
        p = static_cast<uint32_t>(ELMReadInteger(Stream));
        if (p < tableEnd || p >= size)
            throw EELMContainerError("Container stream is damaged: item position out of range");
    }
    // Handed over only when every entry has passed; an empty container leaves the caller's list
    // unchanged.
    if (Positions) *Positions = std::move(positions);
    return count;
}

}  // namespace

AnsiString ELMContainerFileExt(uint8_t Kind, bool WithDot) {
    if (Kind >= ELMNoContainerKind) return AnsiString();
    return (WithDot ? AnsiString(".") : AnsiString()) + FileExts[Kind];
}

// --- TELMListItem ---------------------------------------------------------------------------

TELMListItem::TELMListItem(TComponent* AOwner) : TELMCustomComponent(AOwner) {}

TELMListItem::~TELMListItem() {
    // The owner is still set here, because the base destructors have not run yet.
    if (TELMCustomContainer* container = GetContainer()) container->ItemDestroyed(this);
}

TELMCustomContainer* TELMListItem::GetContainer() const { return dynamic_cast<TELMCustomContainer*>(GetOwner()); }

void TELMListItem::SetDescription(const AnsiString& value) {
    if (FDescription == value) return;
    FDescription = value;
    Change();
}

void TELMListItem::SetIdent(uint16_t value) {
    if (FIdent == value) return;
    FIdent = value;
    Change();
}

// An empty description and an ident of 0 are not stored, since a fresh header already holds those
// values. A compressed item with ident 7 and no description gives 0x01 + 0x04 = 0x05.
uint8_t TELMListItem::GetFlags() const {
    uint8_t flags = 0;
    if (FCompressed) flags |= ELMItemCompressed;
    if (!FDescription.empty()) flags |= ELMItemHasDescription;
    if (FIdent != 0) flags |= ELMItemHasIdent;
    return flags;
}

// The caller passes the flags so that an item class can add its own bits to those of GetFlags. The
// order of the fields must stay the same as in ReadHeader.
void TELMListItem::WriteHeader(TStream& Stream, uint8_t Flags) const {
    Stream.WriteBuffer(&Flags, 1);
    if (Flags & ELMItemHasDescription) ELMWriteShortString(Stream, FDescription);
    if (Flags & ELMItemHasIdent) ELMWriteInteger(Stream, FIdent);
}

TELMListItem::THeader TELMListItem::ReadHeader(TStream& Stream) {
    THeader header;
    if (Stream.Read(&header.Flags, 1) != 1) throw EELMContainerError("Stream ends inside an item record");
    if (header.Flags & ELMItemHasDescription) header.Description = ELMReadShortString(Stream);
    // Ident takes four bytes in the stream, but only the low 16 bits are kept.
    if (header.Flags & ELMItemHasIdent) header.Ident = static_cast<uint16_t>(ELMReadInteger(Stream));
    return header;
}

// Sets the fields directly, without the Change call that the setters make.
void TELMListItem::TakeHeader(const THeader& Header) {
    FCompressed = (Header.Flags & ELMItemCompressed) != 0;
    FDescription = Header.Description;
    FIdent = Header.Ident;
}

void TELMListItem::LoadFromStream(TStream& Stream) {
    const THeader header = ReadHeader(Stream);
    TakeHeader(header);
    // A record without payload must empty an item that held data before. Reading a payload is left
    // to the item classes, as this method stops after the header.
    if (!(header.Flags & ELMItemHasData)) Clear();
}

void TELMListItem::SaveToStream(TStream& Stream) { WriteHeader(Stream, GetFlags()); }

void TELMListItem::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMListItem*>(Source);
    if (!source) {
        TELMCustomComponent::Assign(Source);
        return;
    }
    FDescription = source->FDescription;
    FIdent = source->FIdent;
    FCompressed = source->FCompressed;
    Change();
}

void TELMListItem::ReadState(TReader& Reader) {
    TELMCustomComponent::ReadState(Reader);
    TELMCustomContainer* container = GetContainer();
    // The list check keeps an item from being entered twice.
    if (container && container->IndexOf(this) < 0) container->FItems.push_back(this);
}

// --- TELMCustomContainer --------------------------------------------------------------------

TELMCustomContainer::TELMCustomContainer(TComponent* AOwner)
    : TELMBaseController(AOwner), FItemClass(TELMListItem::StaticClass()) {}

// The loop ends because each deleted item erases itself through ItemDestroyed. Left to the base
// destructors, the items would no longer find a TELMCustomContainer as their owner.
TELMCustomContainer::~TELMCustomContainer() {
    // The items go first, while the container is still whole for their destructors.
    while (!FItems.empty()) delete FItems.back();
}

TELMListItem* TELMCustomContainer::GetItem(int Index) const {
    if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    return FItems[static_cast<size_t>(Index)];
}

int TELMCustomContainer::IndexOf(const TELMListItem* Item) const {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TELMListItem* TELMCustomContainer::CreateItem() {
    // Passing the container as owner means the new item belongs to it even before it is listed.
    TObject* object = FItemClass->Create(this);
    auto* item = dynamic_cast<TELMListItem*>(object);
    if (!item) {
        delete object;
        throw EELMContainerError(AnsiString("Not a list item class: ") + FItemClass->ClassName());
    }
    return item;
}

TELMListItem* TELMCustomContainer::Add(TELMListItem* Item) { return Insert(Count(), Item); }

TELMListItem* TELMCustomContainer::Insert(int Index, TELMListItem* Item) {
    // Index may equal Count, which appends.
    if (Index < 0 || Index > Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    if (!Item)
        Item = CreateItem();
    else if (Item->GetOwner() != this)
        InsertComponent(Item);
    // An item already in the list keeps its place, whatever Index says.
    if (IndexOf(Item) < 0) FItems.insert(FItems.begin() + Index, Item);
    Change();
    return Item;
}

// Erases only the pointer, since the item is already being destroyed. An item that was created but
// never listed is simply not found.
void TELMCustomContainer::ItemDestroyed(TELMListItem* Item) {
    auto it = std::find(FItems.begin(), FItems.end(), Item);
    if (it != FItems.end()) FItems.erase(it);
}

void TELMCustomContainer::Clear() {
    while (!FItems.empty()) delete FItems.back();
    Change();
}

void TELMCustomContainer::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMCustomContainer*>(Source);
    // The source must be of this container's class or a descendant; anything else goes to the
    // inherited method.
    if (!source || !source->InheritsFrom(ClassType())) {
        TELMBaseController::Assign(Source);
        return;
    }
    BeginUpdate();
    try {
        Clear();
        FDefaultCompressed = source->FDefaultCompressed;
        for (TELMListItem* from : source->FItems) {
            TELMListItem* item = CreateItem();
            FItems.push_back(item);
            item->Assign(from);
        }
    } catch (...) {
        // Closes the update before the exception goes on, so that BeginUpdate stays paired.
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

void TELMCustomContainer::ForEach(const std::function<void(TELMListItem*, void*)>& Proc, void* Data) {
    // Indexing with a fresh size each turn lets Proc append items, which are then visited too. If
    // Proc frees the current item, the next one moves into its place and is skipped.
    for (size_t i = 0; i < FItems.size(); ++i) Proc(FItems[i], Data);
}

void TELMCustomContainer::SaveToStream(TStream& Stream, bool Indexed) {
    const int32_t count = Count();
    ELMWriteInteger(Stream, count);
    if (!Indexed) {
        for (TELMListItem* item : FItems) item->SaveToStream(Stream);
        return;
    }
    const int64_t table = Stream.GetPosition();
    // Reserves the table with zeros, because the positions are known only after the records are
    // written. The stream must therefore allow seeking back.
    for (int32_t i = 0; i < count; ++i) ELMWriteInteger(Stream, 0);
    std::vector<int64_t> positions;
    for (TELMListItem* item : FItems) {
        // Absolute in this stream, so an indexed container must be read back at the offset where
        // it was written. With two items in a container file the first record starts at 21; if it
        // takes 5 bytes, the second position is 26.
        positions.push_back(Stream.GetPosition());
        item->SaveToStream(Stream);
    }
    const int64_t end = Stream.GetPosition();
    // Table entries are written as signed 32-bit integers, so the end is checked before any
    // position is narrowed.
    if (end > 0x7FFFFFFF) throw EWriteError("Container stream too large for its position table");
    Stream.SetPosition(table);
    for (int64_t p : positions) ELMWriteInteger(Stream, static_cast<int32_t>(p));
    // Returns to the end so that whatever the caller writes next follows the records.
    Stream.SetPosition(end);
}

void TELMCustomContainer::LoadFromStream(TStream& Stream, bool Indexed) {
    // The table is read and checked but not used for seeking, as the records are taken one after
    // another.
    const int32_t count = ReadCountAndTable(Stream, Indexed, nullptr);
    // The items are read aside; the container changes only once all of them are whole.
    std::vector<std::unique_ptr<TELMListItem>> loaded;
    for (int32_t i = 0; i < count; ++i) {
        // The unique_ptr frees the items read so far if a later one fails.
        loaded.emplace_back(CreateItem());
        loaded.back()->LoadFromStream(Stream);
    }
    BeginUpdate();
    while (!FItems.empty()) delete FItems.back();
    // Release leaves the item to the container, which already owns it as a component.
    for (auto& item : loaded) FItems.push_back(item.release());
    EndUpdate(true);
}

// --- Container files ------------------------------------------------------------------------

uint8_t ELMReadContainerFileHeader(const AnsiString& FileName, int32_t& Count, std::vector<int64_t>* Positions) {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    uint8_t signature[9];
    file.ReadBuffer(signature, 9);
    uint8_t kind = ELMNoContainerKind;
    // The length byte must be 8 and all eight characters must match; the matching index is the
    // kind.
    for (uint8_t k = 0; k < ELMNoContainerKind; ++k)
        if (signature[0] == 8 && std::memcmp(signature + 1, ELMContainerSignatures[k], 8) == 0) kind = k;
    if (kind == ELMNoContainerKind) {
        Count = ELMReadInteger(file);
        return kind;
    }
    std::vector<int64_t> positions;
    Count = ReadCountAndTable(file, true, &positions);
    if (Positions) *Positions = std::move(positions);
    return kind;
}

bool ELMLoadContainerItem(const AnsiString& FileName, uint8_t ExpectedKind, const std::vector<int64_t>* Positions,
                          int Index, TELMListItem* Item) {
    std::vector<int64_t> own;
    if (!Positions) {
        int32_t count = 0;
        // ExpectedKind is compared only on this path; a caller that passes Positions must have
        // checked the kind already.
        if (ELMReadContainerFileHeader(FileName, count, &own) != ExpectedKind)
            throw EFOpenError(Format("%s: %s", {AnsiString("Cannot open file"), FileName}));
        Positions = &own;
    }
    if (Index < 0 || Index >= static_cast<int>(Positions->size()))
        throw EELMContainerError("Container file " + FileName + " has no item " + IntToStr(Index));
    // Comes after the index check, so a call without an item still raises for a bad index.
    if (!Item) return false;
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    file.SetPosition((*Positions)[static_cast<size_t>(Index)]);
    Item->LoadFromStream(file);
    return true;
}

// --- Global lists ---------------------------------------------------------------------------

void ELMSetGlobalLists(TELMCustomContainer* BitmapList, TELMCustomContainer* ImageList) {
    GlobalBitmapList = BitmapList;
    GlobalImageList = ImageList;
}

bool ELMIsGlobalList(const TELMCustomContainer* List) {
    // The test for null matters while no global lists are set, when a null List would otherwise
    // equal both pointers.
    return List && (List == GlobalBitmapList || List == GlobalImageList);
}

// Any list other than the bitmap list is written as the image list, so call this only when
// ELMIsGlobalList holds.
void ELMWriteGlobalListRef(TWriter& Writer, const TELMCustomContainer* List) {
    Writer.WriteString(List == GlobalBitmapList ? ELMContainerSignatures[ELMBitmapListKind]
                                                : ELMContainerSignatures[ELMImageListKind]);
}

TELMCustomContainer* ELMReadGlobalListRef(TReader& Reader) {
    const AnsiString name = Reader.ReadString();
    // Called for its effect: creating the default container registers the global lists.
    if (!GlobalBitmapList) ELMDefaultContainer();
    if (name == ELMContainerSignatures[ELMBitmapListKind]) return GlobalBitmapList;
    if (name == ELMContainerSignatures[ELMImageListKind]) return GlobalImageList;
    return nullptr;
}

// --- TELMContainerComponent -----------------------------------------------------------------

void TELMContainerComponent::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMContainerComponent> d(table);
    // A global list is not stored here but under the name "Internal" by DefineProperties, so just
    // one of the two forms is written.
    d.Object("Container", &TELMContainerComponent::GetContainer, &TELMContainerComponent::SetContainer)
        .Stored([](const TObject* o) {
            return !ELMIsGlobalList(static_cast<const TELMContainerComponent*>(o)->GetContainer());
        });
    d.Integer("ListIndex", &TELMContainerComponent::GetListIndex, &TELMContainerComponent::SetListIndex).Default(0);
    d.Integer("ItemIndex", &TELMContainerComponent::GetItemIndex, &TELMContainerComponent::SetItemIndex).Default(0);
}

TELMContainerComponent::TELMContainerComponent(TComponent* AOwner) : TELMCustomComponent(AOwner) {
    FLink.SetOnChange([this](TObject*) { ContainerChanged(); });
}

TELMContainerComponent::~TELMContainerComponent() {
    // Without this the container would keep a pointer to a link that dies with this component.
    if (FContainer) FContainer->UnRegisterChangeLink(&FLink);
}

void TELMContainerComponent::SetContainer(TELMCustomContainer* Value) {
    if (FContainer == Value) return;
    // The link leaves the old container before it joins the new one. FreeNotification makes the
    // new container's destruction reach Notification, which clears the pointer.
    if (FContainer) FContainer->UnRegisterChangeLink(&FLink);
    FContainer = Value;
    if (FContainer) {
        FContainer->RegisterChangeLink(&FLink);
        FContainer->FreeNotification(this);
    }
    ContainerChanged();
}

void TELMContainerComponent::SetIndex(int Index, int32_t Value) {
    if (Value < 0) return;
    (Index == 0 ? FListIndex : FItemIndex) = Value;
    // Reported even when the value is unchanged; without a container there is nothing to refresh.
    if (FContainer) ContainerChanged();
}

void TELMContainerComponent::Notification(TComponent* AComponent, TOperation Operation) {
    TELMCustomComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FContainer) {
        // A container being freed has already dropped its links.
        if (FLink.GetSender()) FContainer->UnRegisterChangeLink(&FLink);
        FContainer = nullptr;
    }
}

// The reader goes through SetContainer, so a list restored by name gets its link and free
// notification as well.
void TELMContainerComponent::DefineProperties(TFiler& Filer) {
    TELMCustomComponent::DefineProperties(Filer);
    Filer.DefineProperty(
        "Internal", [this](TReader& reader) { SetContainer(ELMReadGlobalListRef(reader)); },
        [this](TWriter& writer) { ELMWriteGlobalListRef(writer, FContainer); }, ELMIsGlobalList(FContainer));
}
