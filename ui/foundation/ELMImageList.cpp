// Image list items: the strip, its mask, storage and the queries. The drawing is in
// ELMImageListDraw.cpp.
#include "ui/foundation/ELMImageList.h"

#include <algorithm>

#include "platform/gfx/PixelOps.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELMStream.h"

namespace {

const char* const InvalidImageSize = "Invalid image size";
const char* const TooManyImages = "Too many images";

// Copies a W x H area of pixels between bitmaps (both large enough).
void CopyPixels(TBitmap& Dest, int32_t DX, int32_t DY, const TBitmap& Source, int32_t SX, int32_t SY, int32_t W,
                int32_t H) {
    // ScanLine needs a non-const bitmap; the source pixels are only read.
    auto& source = const_cast<TBitmap&>(Source);
    for (int32_t y = 0; y < H; ++y) {
        const uint32_t* from = source.ScanLine(SY + y);
        uint32_t* to = Dest.ScanLine(DY + y);
        // A row that either bitmap cannot supply is skipped, and the others are still copied.
        if (!from || !to) continue;
        std::copy(from + SX, from + SX + W, to + DX);
    }
    Dest.Modified();
}

void FillPixels(TBitmap& Dest, int32_t DX, int32_t W, uint32_t Pixel) {
    for (int32_t y = 0; y < Dest.GetHeight(); ++y) std::fill_n(Dest.ScanLine(y) + DX, W, Pixel);
    Dest.Modified();
}

// A bitmap of W x H holding the left W pixels of Source.
std::unique_ptr<TBitmap> LeftPart(const TBitmap& Source, int32_t W) {
    // Used when saving, to leave out the spare columns that Grow allocates beyond the last image.
    auto part = std::make_unique<TBitmap>(W, Source.GetHeight());
    CopyPixels(*part, 0, 0, Source, 0, 0, W, Source.GetHeight());
    // The new bitmap takes over the source's pixel format, because ELMSavePixelFormatOf and the
    // stream writer consult it.
    part->SetPixelFormat(Source.GetPixelFormat());
    return part;
}

std::unique_ptr<TBitmap> NewMask(int32_t W, int32_t H) {
    auto mask = std::make_unique<TBitmap>(W, H);
    mask->SetMonochrome(true);
    return mask;
}

}  // namespace

// spfDefault, like an unknown value, keeps the format the bitmap has.
TPixelFormat ELMSavePixelFormatOf(TELMSavePixelFormat Format, const TBitmap& Bitmap) {
    switch (Format) {
        case spfMono: return pf1bit;
        case spf4bit: return pf4bit;
        case spf8bit: return pf8bit;
        case spf16bit: return pf16bit;
        default: return Bitmap.GetPixelFormat();
    }
}

// --- TELMImageListItem ----------------------------------------------------------------------

void TELMImageListItem::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMImageListItem> d(table);
    d.String("Description", &TELMImageListItem::GetDescription, &TELMImageListItem::SetDescription);
    d.Integer("AllocBy", &TELMImageListItem::GetAllocBy, &TELMImageListItem::SetAllocBy).Default(4);
    d.Integer("Height", &TELMImageListItem::GetHeight, &TELMImageListItem::SetHeight).Default(16);
    d.Integer("Width", &TELMImageListItem::GetWidth, &TELMImageListItem::SetWidth).Default(16);
    d.Bool("Masked", &TELMImageListItem::GetMasked, &TELMImageListItem::SetMasked).Default(false);
}

// The strip starts with a width of zero, which means no images; its height is set already because
// images are laid side by side in one row. An owning container passes on its default for
// compression.
TELMImageListItem::TELMImageListItem(TComponent* AOwner)
    : TELMListItem(AOwner), FBitmap(std::make_unique<TBitmap>(0, 16)), FMask(std::make_unique<TBitmap>()) {
    if (auto* list = dynamic_cast<TELMCustomContainer*>(AOwner)) SetCompressed(list->GetDefaultCompressed());
}

TELMImageListItem::~TELMImageListItem() = default;

// The offset in the strip, or -1 for an index out of range. The queries of TELMImageList build on
// that -1.
int32_t TELMImageListItem::ImageOffset(int Index) const {
    if (Index < 0 || Index >= GetCount()) return -1;
    return FEntries[size_t(Index)].X;
}

bool TELMImageListItem::ImageMasked(int Index) const {
    return Index >= 0 && Index < GetCount() && FEntries[size_t(Index)].Masked;
}

// Discards the images and recreates strip and mask for the current size and mask setting. Change
// is left to the callers, which may have more to do first.
void TELMImageListItem::EmptyStrip() {
    FBitmap = std::make_unique<TBitmap>(0, FHeight);
    FMask = FMasked ? NewMask(0, FHeight) : std::make_unique<TBitmap>();
    FEntries.clear();
}

// Images stand edge to edge, so the offset follows from the index alone: with a width of 16, image
// 3 starts at 48.
void TELMImageListItem::RebuildEntries(int Count) {
    FEntries.clear();
    for (int i = 0; i < Count; ++i) FEntries.push_back({static_cast<int16_t>(i * FWidth), FMasked});
}

// Index 0 is the width, anything else the height. A real change throws away the stored images,
// since they no longer fit, so the size has to be set before images are added. Values below 1 and
// the current value are ignored.
void TELMImageListItem::SetSize(int Index, int32_t Value) {
    int32_t& field = Index == 0 ? FWidth : FHeight;
    if (Value < 1 || Value == field) return;
    if (Value > ELMMaxStripWidth) throw EInvalidGraphicOperation(InvalidImageSize);
    field = Value;
    EmptyStrip();
    Change();
}

void TELMImageListItem::SetAllocBy(int32_t Value) {
    if (Value >= 1) FAllocBy = Value;
}

void TELMImageListItem::SetMasked(bool Value) {
    if (FMasked == Value) return;
    FMasked = Value;
    // The new mask spans the whole strip, spare columns included, because Grow and the image
    // copies address both bitmaps with the same offsets.
    FMask = FMasked ? NewMask(FBitmap->GetWidth(), FBitmap->GetHeight()) : std::make_unique<TBitmap>();
    for (TEntry& e : FEntries) e.Masked = FMasked;
    Change();
}

// A strip must have the exact height and hold a whole number of images: with a width of 16, a
// bitmap 48 wide passes as three images and one 40 wide throws. Null throws as well.
void TELMImageListItem::CheckSize(const TBitmap* Bitmap) const {
    if (!Bitmap || Bitmap->GetHeight() != FHeight || Bitmap->GetWidth() == 0 || Bitmap->GetWidth() % FWidth != 0)
        throw EInvalidGraphicOperation(InvalidImageSize);
}

void TELMImageListItem::Grow(int Count) {
    // Computed in 64 bits, so that a huge count reaches the limit check instead of wrapping
    // around.
    const int64_t used = int64_t(GetUsedWidth()) + int64_t(Count) * FWidth;
    // Grows in steps of FAllocBy images, so that single additions do not resize the bitmap every
    // time. With a step of 4, a width of 16 and an empty strip, 5 images need 80 and get 128. The
    // width is not reduced here.
    int64_t width = FBitmap->GetWidth();
    while (width < used) width += int64_t(FAllocBy) * FWidth;
    if (width > ELMMaxStripWidth) {
        // The allocation step may overshoot; a strip that holds exactly the images is enough.
        if (used > ELMMaxStripWidth) throw EInvalidGraphicOperation(TooManyImages);
        width = ELMMaxStripWidth;
    }
    if (width == FBitmap->GetWidth()) return;
    FBitmap->SetSize(static_cast<int32_t>(width), FHeight);
    // The mask must keep the strip's width, or copies into the new columns would miss it.
    if (FMasked) FMask->SetSize(static_cast<int32_t>(width), FHeight);
}

// Returns the index of the first image added. The size checks and Grow come before any entry is
// added, so when one of them throws, the image count is unchanged.
int TELMImageListItem::Add(TBitmap* Bitmap, TBitmap* Mask) {
    const int first = GetCount();
    // Without a bitmap, one slot is reserved and its pixels are not written.
    if (!Bitmap) {
        Grow(1);
        FEntries.push_back({static_cast<int16_t>(first * FWidth), FMasked});
        Change();
        return first;
    }
    CheckSize(Bitmap);
    if (FMasked && Mask && (Mask->GetWidth() != Bitmap->GetWidth() || Mask->GetHeight() != FHeight))
        throw EInvalidGraphicOperation(InvalidImageSize);
    // A wide bitmap is cut into several images, left to right: 96 pixels at a width of 16 add six.
    const int count = Bitmap->GetWidth() / FWidth;
    Grow(count);
    for (int i = 0; i < count; ++i) {
        const int32_t x = (first + i) * FWidth;
        CopyPixels(*FBitmap, x, 0, *Bitmap, i * FWidth, 0, FWidth, FHeight);
        if (FMasked) {
            if (Mask) {
                // The conversion to monochrome is done on a copy, so the caller's mask keeps its
                // format.
                TBitmap mono;
                mono.Assign(*Mask);
                mono.SetMonochrome(true);
                CopyPixels(*FMask, x, 0, mono, i * FWidth, 0, FWidth, FHeight);
            } else {
                // These columns may still hold the mask of a deleted image, because Delete leaves
                // old pixels behind in the freed tail; they must be overwritten.
                FillPixels(*FMask, x, FWidth, 0xFF000000u);
            }
        }
        // An image added without a mask is marked unmasked even in a masked list.
        FEntries.push_back({static_cast<int16_t>(x), FMasked && Mask});
    }
    Change();
    return first;
}

// A bad index or a null target is ignored here, whereas ReplaceImage and Delete throw for a bad
// index. Target is resized to one image.
void TELMImageListItem::GetImage(int Index, TBitmap* Target) const {
    if (!Target || Index < 0 || Index >= GetCount()) return;
    Target->SetSize(FWidth, FHeight);
    CopyPixels(*Target, 0, 0, *FBitmap, FEntries[size_t(Index)].X, 0, FWidth, FHeight);
}

// CheckSize also lets a bitmap of several images through; only its first image is used.
void TELMImageListItem::ReplaceImage(int Index, TBitmap* Bitmap, TBitmap* Mask) {
    if (Index < 0 || Index >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    CheckSize(Bitmap);
    TEntry& entry = FEntries[size_t(Index)];
    CopyPixels(*FBitmap, entry.X, 0, *Bitmap, 0, 0, FWidth, FHeight);
    if (FMasked) {
        if (Mask) {
            TBitmap mono;
            mono.Assign(*Mask);
            mono.SetMonochrome(true);
            CopyPixels(*FMask, entry.X, 0, mono, 0, 0, FWidth, FHeight);
        } else {
            FillPixels(*FMask, entry.X, FWidth, 0xFF000000u);
        }
        // The flag follows the new mask, so replacing without one turns a masked image into an
        // unmasked one.
        entry.Masked = Mask != nullptr;
    }
    Change();
}

void TELMImageListItem::Delete(int Index) {
    if (Index < 0 || Index >= GetCount()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
    const int32_t x = FEntries[size_t(Index)].X;
    // The pixels to the right of the deleted image. With four images of 16, deleting index 1 gives
    // 64 - 16 - 16 = 32, and columns 32 to 63 move to 16 to 47.
    const int32_t rest = GetUsedWidth() - x - FWidth;
    if (rest > 0) {
        // The move goes through a temporary bitmap because source and target ranges can overlap.
        // The same bitmap then serves for the mask.
        TBitmap tail(rest, FHeight);
        CopyPixels(tail, 0, 0, *FBitmap, x + FWidth, 0, rest, FHeight);
        CopyPixels(*FBitmap, x, 0, tail, 0, 0, rest, FHeight);
        if (FMasked) {
            CopyPixels(tail, 0, 0, *FMask, x + FWidth, 0, rest, FHeight);
            CopyPixels(*FMask, x, 0, tail, 0, 0, rest, FHeight);
        }
    }
    FEntries.erase(FEntries.begin() + Index);
    // The entries behind the gap shift with the pixels. The strip keeps its width, and the freed
    // columns serve the next Add.
    for (size_t i = size_t(Index); i < FEntries.size(); ++i) FEntries[i].X = static_cast<int16_t>(i * FWidth);
    Change();
}

void TELMImageListItem::Clear() {
    EmptyStrip();
    Change();
}

uint8_t TELMImageListItem::GetFlags() const {
    uint8_t flags = TELMListItem::GetFlags();
    // Each format other than the default has its own bit: a value of 2 sets 0x20. LoadFromStream
    // reverses this with the same shift.
    if (FPixelFormat != spfDefault) flags |= uint8_t(0x08 << FPixelFormat);
    // The record always carries the sizes, so the payload bit is always set.
    return flags | ELMItemHasData;
}

// The order of the fields is the storage format and must match LoadFromStream: height, width,
// allocation step, mask setting, count, then strip and mask. An empty list ends after the count.
void TELMImageListItem::SaveToStream(TStream& Stream) {
    WriteHeader(Stream, GetFlags());
    ELMWriteInteger(Stream, FHeight);
    ELMWriteInteger(Stream, FWidth);
    ELMWriteInteger(Stream, FAllocBy);
    ELMWriteBool(Stream, FMasked);
    const int32_t count = GetCount();
    ELMWriteInteger(Stream, count);
    if (count == 0) return;
    const int32_t used = GetUsedWidth();
    ELMWriteBitmap(Stream, *LeftPart(*FBitmap, used), GetCompressed(), ELMSavePixelFormatOf(FPixelFormat, *FBitmap));
    if (FMasked) ELMWriteBitmap(Stream, *LeftPart(*FMask, used), GetCompressed(), pf1bit);
}

// Everything is read into local variables and checked before the item is touched, so a damaged
// record throws and leaves the old images in place.
void TELMImageListItem::LoadFromStream(TStream& Stream) {
    const THeader header = ReadHeader(Stream);
    TELMSavePixelFormat format = spfDefault;
    for (uint8_t f = spfMono; f <= spf16bit; ++f)
        if (header.Flags & (0x08 << f)) format = TELMSavePixelFormat(f);
    // Such a record has nothing after its header: the images are dropped and the current sizes
    // stay.
    if (!(header.Flags & ELMItemHasData)) {
        TakeHeader(header);
        FPixelFormat = format;
        Clear();
        return;
    }
    const bool compressed = header.Flags & ELMItemCompressed;
    const int32_t height = ELMReadInteger(Stream);
    const int32_t width = ELMReadInteger(Stream);
    const int32_t allocBy = ELMReadInteger(Stream);
    const bool masked = ELMReadBool(Stream);
    const int32_t count = ELMReadInteger(Stream);
    // The product is taken in 64 bits, so that a damaged count cannot wrap around and pass. The
    // check also bounds count * width for the comparison further down.
    if (height < 1 || height > ELMMaxStripWidth || width < 1 || width > ELMMaxStripWidth || allocBy < 1 || count < 0 ||
        int64_t(count) * width > ELMMaxStripWidth)
        throw EELMContainerError("Image list record is damaged: sizes out of range");
    auto strip = std::make_unique<TBitmap>(0, height);
    auto mask = masked ? NewMask(0, height) : std::make_unique<TBitmap>();
    if (count > 0) {
        ELMReadBitmap(Stream, *strip, compressed);
        // A strip wider than its images is accepted, a narrower one is not, since entries would
        // point past its end.
        if (strip->GetHeight() != height || strip->GetWidth() < count * width)
            throw EELMContainerError("Image list record is damaged: the strip does not hold its images");
        if (masked) {
            ELMReadBitmap(Stream, *mask, compressed);
            // The mask must match the strip exactly, because both are addressed by the same
            // offsets.
            if (mask->GetHeight() != height || mask->GetWidth() != strip->GetWidth())
                throw EELMContainerError("Image list record is damaged: the mask does not match the strip");
            mask->SetMonochrome(true);
        }
    }
    // From here on the new state is taken over; RebuildEntries needs the width and mask setting
    // assigned first.
    TakeHeader(header);
    FPixelFormat = format;
    FHeight = height;
    FWidth = width;
    FAllocBy = allocBy;
    FMasked = masked;
    FBitmap = std::move(strip);
    FMask = std::move(mask);
    RebuildEntries(count);
    Change();
}

void TELMImageListItem::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMImageListItem*>(Source);
    if (!source) {
        TELMListItem::Assign(Source);
        return;
    }
    // The assignments below are bracketed as one update, which ends with EndUpdate(true).
    BeginUpdate();
    TELMListItem::Assign(Source);
    FPixelFormat = source->FPixelFormat;
    FHeight = source->FHeight;
    FWidth = source->FWidth;
    FAllocBy = source->FAllocBy;
    FBkColor = source->FBkColor;
    FDitherColor = source->FDitherColor;
    FDrawStyle = source->FDrawStyle;
    FMasked = source->FMasked;
    // Comes after the sizes and the mask setting, which it uses to create new bitmaps for the
    // copies that follow.
    EmptyStrip();
    FBitmap->Assign(*source->FBitmap);
    FMask->Assign(*source->FMask);
    // The offsets remain valid because the strip was copied with its layout unchanged.
    FEntries = source->FEntries;
    EndUpdate(true);
}

void TELMImageListItem::DefineProperties(TFiler& Filer) {
    TELMListItem::DefineProperties(Filer);
    // Written only when there are images, and without the spare columns. On reading, the strip is
    // merely parked in FPendingStrip, because setting the width or height afterwards would empty
    // the strip; Loaded takes it over once the sizes are known.
    Filer.DefineBinaryProperty(
        "Bitmap",
        [this](TStream& s) {
            auto strip = std::make_unique<TBitmap>();
            strip->LoadFromStream(s);
            FPendingStrip = std::move(strip);
        },
        [this](TStream& s) { LeftPart(*FBitmap, GetUsedWidth())->SaveToStream(s); }, GetCount() > 0);
}

void TELMImageListItem::Loaded() {
    TELMListItem::Loaded();
    if (!FPendingStrip) return;
    // Moved out first, so that a strip rejected below is released as well and not tried again.
    std::unique_ptr<TBitmap> strip = std::move(FPendingStrip);
    // A strip of another height or width than the stored sizes is not taken.
    if (strip->GetHeight() != FHeight || strip->GetWidth() % FWidth != 0 || strip->GetWidth() > ELMMaxStripWidth)
        return;
    // No count is stored with the property; it follows from the width, which the writer trimmed to
    // whole images.
    const int count = strip->GetWidth() / FWidth;
    FBitmap = std::move(strip);
    FMask = FMasked ? NewMask(FBitmap->GetWidth(), FHeight) : std::make_unique<TBitmap>();
    RebuildEntries(count);
}

// --- TELMImageList --------------------------------------------------------------------------

void TELMImageList::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMImageList> d(table);
    d.Bool("DefaultCompressed", &TELMImageList::GetDefaultCompressed, &TELMImageList::SetDefaultCompressed)
        .Default(false);
    d.Enum("DefaultPixelFormat", &TELMImageList::GetDefaultPixelFormat, &TELMImageList::SetDefaultPixelFormat,
           {"spfDefault", "spfMono", "spf4bit", "spf8bit", "spf16bit"})
        .Default(spfDefault);
}

TELMImageList::TELMImageList(TComponent* AOwner) : TELMCustomImageList(AOwner) {
    // AddList relies on this class when it casts the result of CreateItem without a check.
    FItemClass = TELMImageListItem::StaticClass();
    FKind = ELMImageListKind;
}

// The item is set up completely before it joins the list. Setting the size here costs nothing, as
// a new item has no images to lose.
TELMImageListItem* TELMImageList::AddList(int32_t Width, int32_t Height, bool Masked) {
    auto* item = static_cast<TELMImageListItem*>(CreateItem());
    item->SetPixelFormat(FDefaultPixelFormat);
    item->SetWidth(Width);
    item->SetHeight(Height);
    item->SetMasked(Masked);
    Add(item);
    return item;
}

void TELMImageList::Assign(TPersistent* Source) {
    if (auto* source = dynamic_cast<TELMImageList*>(Source)) FDefaultPixelFormat = source->FDefaultPixelFormat;
    TELMCustomImageList::Assign(Source);
}

// Returns null for an index out of range, which the queries below turn into their own fallback
// values.
TELMImageListItem* TELMImageList::Find(int ListIndex) const {
    return ListIndex >= 0 && ListIndex < Count() ? GetItem(ListIndex) : nullptr;
}

TCanvas* TELMImageList::GetListCanvas(int ListIndex) {
    TELMImageListItem* item = Find(ListIndex);
    return item ? item->GetBitmap()->GetCanvas() : nullptr;
}

void TELMImageList::GetImageRect(int ListIndex, int ImageIndex, TRect& R) {
    TELMImageListItem* item = Find(ListIndex);
    // A missing list and a missing image both end up as -1, so the test on x also keeps the null
    // item from being used.
    const int32_t x = item ? item->ImageOffset(ImageIndex) : -1;
    R = x < 0 ? TRect{0, 0, 0, 0} : TRect{x, 0, x + item->GetWidth(), item->GetHeight()};
}

// Which selects the width with 0 and the height with anything else; a missing list gives 0.
int32_t TELMImageList::GetDimension(int ListIndex, int Which) {
    TELMImageListItem* item = Find(ListIndex);
    if (!item) return 0;
    return Which == 0 ? item->GetWidth() : item->GetHeight();
}

int32_t TELMImageList::GetImageCount(int ListIndex) {
    TELMImageListItem* item = Find(ListIndex);
    // -1 means there is no such list, while 0 means the list is empty.
    return item ? item->GetCount() : -1;
}

bool TELMImageList::IsValidImage(int ListIndex, int ImageIndex) {
    TELMImageListItem* item = Find(ListIndex);
    return item && ImageIndex >= 0 && ImageIndex < item->GetCount();
}

void TELMImageList::GetImage(int ListIndex, int ImageIndex, TBitmap* Target) {
    if (TELMImageListItem* item = Find(ListIndex)) item->GetImage(ImageIndex, Target);
}

bool TELMImageList::GetMasked(int ListIndex) {
    TELMImageListItem* item = Find(ListIndex);
    return item && item->GetMasked();
}

HPALETTE TELMImageList::GetPalette(int ListIndex) {
    TELMImageListItem* item = Find(ListIndex);
    return item ? item->GetBitmap()->GetPalette() : HPALETTE{};
}

// The bottom-left pixel of the image serves as its transparent colour. For a missing image the
// offset falls back to 0, the start of the strip; a missing list gives white.
TColor TELMImageList::GetTransparentColor(int ListIndex, int ImageIndex) {
    TELMImageListItem* item = Find(ListIndex);
    if (!item) return clWhite;
    const int32_t x = std::max(item->ImageOffset(ImageIndex), 0);
    return TColor(PixelToColorRef(item->GetBitmap()->PixelAt(x, item->GetHeight() - 1)));
}

TColor TELMImageList::GetPixelColor(int ListIndex, TPoint P, int ImageIndex) {
    TELMImageListItem* item = Find(ListIndex);
    if (!item) return clWhite;
    // P counts from the image's own corner, so the offset is added across. As above, an unknown
    // image index falls back to the start of the strip.
    const int32_t x = std::max(item->ImageOffset(ImageIndex), 0);
    return TColor(PixelToColorRef(item->GetBitmap()->PixelAt(x + P.X, P.Y)));
}
