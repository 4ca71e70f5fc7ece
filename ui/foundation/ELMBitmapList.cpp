/*
 * Keeps one bitmap per list item, moves it to and from a stream with its save format, and answers
 * the image-list queries from it. The queries reach a bitmap through Find, which asks the item for
 * it; an item that is still empty tries to fill itself at that moment by the container's storage
 * mode. In a stream, the header's flag byte tells whether a bitmap record follows and which pixel
 * format was chosen, so GetFlags and FormatFromFlags must stay exact inverses.
 */
#include "ui/foundation/ELMBitmapList.h"

#include "platform/gfx/PixelOps.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMStream.h"

namespace {

// Undoes the shift made in GetFlags: 0x40 equals 0x08 << 3 and gives spf8bit. No format bit gives
// spfDefault; with several set, the highest wins.
TELMSavePixelFormat FormatFromFlags(uint8_t Flags) {
    TELMSavePixelFormat format = spfDefault;
    for (uint8_t f = spfMono; f <= spf16bit; ++f)
        if (Flags & (0x08 << f)) format = TELMSavePixelFormat(f);
    return format;
}

}  // namespace

TELMBitmapListItem::TELMBitmapListItem(TComponent* AOwner)
    : TELMListItem(AOwner), FBitmap(std::make_unique<TBitmap>()) {
    // An item made without a bitmap list as owner, such as the temporary one in LoadByStorageMode,
    // keeps spfDefault.
    if (auto* list = dynamic_cast<TELMBitmapList*>(AOwner)) {
        SetCompressed(list->GetDefaultCompressed());
        FPixelFormat = list->GetDefaultPixelFormat();
    }
}

TELMBitmapListItem::~TELMBitmapListItem() = default;

TBitmap* TELMBitmapListItem::GetBitmap() {
    // No failed attempt is remembered, so an item that stays empty tries to load again on the next
    // call.
    if (FBitmap->Empty() && !IsLoading() && !IsDesigning()) LoadByStorageMode();
    return FBitmap.get();
}

void TELMBitmapListItem::LoadByStorageMode() {
    TELMCustomContainer* list = GetContainer();
    if (!list || list->GetStorageMode() == 0 || list->GetStorageMode() == 3) return;
    const AnsiString fileName = list->GetFileName();
    AnsiString folder;
    if (list->GetPathPrefix() == ppFixed)
        folder = ExtractFilePath(fileName);
    else
        ELMGetPrefixPath(TELMPathPrefix(list->GetPathPrefix()), true, folder);
    const AnsiString name = ExtractFileName(fileName);
    // Each way out of the switch, an exception included, must pair this with one EndUpdate.
    list->BeginUpdate();
    try {
        switch (list->GetStorageMode()) {
            case 1: {
                // The record is read into an ownerless temporary item and only its bitmap is taken
                // over, so this item's own pixel format stays as it was.
                TELMBitmapListItem loaded(nullptr);
                ELMLoadContainerItem(folder + name, ELMBitmapListKind, nullptr, GetIdent(), &loaded);
                FBitmap->Assign(*loaded.FBitmap);
                break;
            }
            case 2: FBitmap->LoadFromResourceID(GetIdent()); break;
            // With the file name "Icons.dat" and Ident 12 this loads "Ico12.bmp" from the folder.
            case 4: FBitmap->LoadFromFile(folder + name.substr(0, 3) + IntToStr(GetIdent()) + ".bmp"); break;
            default: break;
        }
    } catch (...) {
        list->EndUpdate(false);
        throw;
    }
    list->EndUpdate(false);
}

// FBitmap must never be null, because GetBitmap and GetFlags use it unchecked; a null Value
// therefore installs a new empty bitmap. That replaces the object, so pointers obtained earlier
// from GetBitmap are no longer valid.
void TELMBitmapListItem::SetBitmap(TBitmap* Value) {
    if (Value)
        FBitmap->Assign(*Value);
    else
        FBitmap = std::make_unique<TBitmap>();
    Change();
}

void TELMBitmapListItem::Clear() { FBitmap = std::make_unique<TBitmap>(); }

uint8_t TELMBitmapListItem::GetFlags() const {
    uint8_t flags = TELMListItem::GetFlags();
    // spf4bit gives 0x08 << 2 = 0x20. spfDefault has to be left out: shifted by 0 it would set bit
    // 3, which marks that bitmap data follows.
    if (FPixelFormat != spfDefault) flags |= uint8_t(0x08 << FPixelFormat);
    if (!FBitmap->Empty()) flags |= ELMItemHasData;
    return flags;
}

void TELMBitmapListItem::SaveToStream(TStream& Stream) {
    // The same flags value goes into the header and decides whether a record is written, so the
    // two cannot disagree.
    const uint8_t flags = GetFlags();
    WriteHeader(Stream, flags);
    if (flags & ELMItemHasData)
        ELMWriteBitmap(Stream, *FBitmap, GetCompressed(), ELMSavePixelFormatOf(FPixelFormat, *FBitmap));
}

void TELMBitmapListItem::LoadFromStream(TStream& Stream) {
    const THeader header = ReadHeader(Stream);
    // Reading goes into a local bitmap, and the header is taken over only afterwards, so an
    // exception from ELMReadBitmap leaves the item's bitmap and format unchanged.
    auto bitmap = std::make_unique<TBitmap>();
    if (header.Flags & ELMItemHasData) ELMReadBitmap(Stream, *bitmap, header.Flags & ELMItemCompressed);
    TakeHeader(header);
    FPixelFormat = FormatFromFlags(header.Flags);
    FBitmap = std::move(bitmap);
    Change();
}

void TELMBitmapListItem::Assign(TPersistent* Source) {
    if (auto* item = dynamic_cast<TELMBitmapListItem*>(Source)) {
        // Takes the source's stored bitmap directly, without GetBitmap, so assigning does not
        // trigger a load in the source.
        FBitmap->Assign(*item->FBitmap);
        FPixelFormat = item->FPixelFormat;
        TELMListItem::Assign(Source);
        return;
    }
    TELMListItem::Assign(Source);
}

// --- TELMBitmapList -------------------------------------------------------------------------

void TELMBitmapList::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMBitmapList> d(table);
    d.Bool("DefaultCompressed", &TELMBitmapList::GetDefaultCompressed, &TELMBitmapList::SetDefaultCompressed)
        .Default(false);
    d.Enum("DefaultPixelFormat", &TELMBitmapList::GetDefaultPixelFormat, &TELMBitmapList::SetDefaultPixelFormat,
           {"spfDefault", "spfMono", "spf4bit", "spf8bit", "spf16bit"})
        .Default(spfDefault);
}

TELMBitmapList::TELMBitmapList(TComponent* AOwner) : TELMCustomImageList(AOwner) {
    // GetItem casts to TELMBitmapListItem without a check, so the items must be of this class or a
    // descendant.
    FItemClass = TELMBitmapListItem::StaticClass();
    FKind = ELMBitmapListKind;
}

void TELMBitmapList::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TELMBitmapList*>(Source)) FDefaultPixelFormat = source->FDefaultPixelFormat;
    TELMCustomImageList::Assign(Source);
}

TBitmap* TELMBitmapList::Find(int ListIndex) const {
    // Null means only that the index is out of range; an item that could load nothing still
    // returns its empty bitmap, which callers test separately. With three items, 0 to 2 are
    // accepted.
    return ListIndex >= 0 && ListIndex < Count() ? GetItem(ListIndex)->GetBitmap() : nullptr;
}

TCanvas* TELMBitmapList::GetListCanvas(int ListIndex) {
    TBitmap* bitmap = Find(ListIndex);
    return bitmap ? bitmap->GetCanvas() : nullptr;
}

void TELMBitmapList::GetImageRect(int ListIndex, int, TRect& R) {
    TBitmap* bitmap = Find(ListIndex);
    R = bitmap ? TRect{0, 0, bitmap->GetWidth(), bitmap->GetHeight()} : TRect{0, 0, 0, 0};
}

int32_t TELMBitmapList::GetDimension(int ListIndex, int Which) {
    TBitmap* bitmap = Find(ListIndex);
    if (!bitmap) return 0;
    return Which == 0 ? bitmap->GetWidth() : bitmap->GetHeight();
}

// Gives -1 for an index out of range, 0 for an item still empty after the load attempt, and 1
// otherwise.
int32_t TELMBitmapList::GetImageCount(int ListIndex) {
    TBitmap* bitmap = Find(ListIndex);
    if (!bitmap) return -1;
    return bitmap->Empty() ? 0 : 1;
}

bool TELMBitmapList::IsValidImage(int ListIndex, int) {
    TBitmap* bitmap = Find(ListIndex);
    return bitmap && !bitmap->Empty();
}

void TELMBitmapList::GetImage(int ListIndex, int, TBitmap* Target) {
    TBitmap* bitmap = Find(ListIndex);
    // Out of range, Target keeps its old content.
    if (bitmap && Target) Target->Assign(*bitmap);
}

HPALETTE TELMBitmapList::GetPalette(int ListIndex) {
    TBitmap* bitmap = Find(ListIndex);
    return bitmap ? bitmap->GetPalette() : HPALETTE{};
}

TColor TELMBitmapList::GetTransparentColor(int ListIndex, int) {
    TBitmap* bitmap = Find(ListIndex);
    return bitmap ? bitmap->GetTransparentColor() : clWhite;
}

TColor TELMBitmapList::GetPixelColor(int ListIndex, TPoint P, int) {
    TBitmap* bitmap = Find(ListIndex);
    return bitmap ? TColor(PixelToColorRef(bitmap->PixelAt(P.X, P.Y))) : clWhite;
}
