/*
 * Turns a button bitmap into per-state images held in process-wide strips that glyphs of equal
 * cell size share, and stores the layout settings used to place glyph and caption. Draw asks
 * GetStateImage for a slot; on first use that builds the image, finds or creates the list for its
 * size and adds the image there. A change of bitmap, cell count or style gives the slots back
 * through DropImages, so the next Draw builds them again. FImages and FList go together: without a
 * list, each index is -1. The layout setters write through Store, which reports only real changes.
 */
#include "ui/foundation/ELMGlyph.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/PropInfo.h"

namespace {

// Returns the pointer by reference so that callers can both create the cache and reset it; it is
// null until a glyph first needs a list.
std::unique_ptr<TELMGlyphCache>& ProcessCache() {
    static std::unique_ptr<TELMGlyphCache> cache;
    return cache;
}

// Change runs only when the value differs, so setting a property to its current value causes no
// notification.
template <class T>
void Store(TELMObject& Object, T& Field, T Value) {
    if (Field == Value) return;
    Field = Value;
    Object.Change();
}

// A W x H bitmap holding cell Index of Source.
std::unique_ptr<TBitmap> Cell(TBitmap& Source, int Index, int32_t W, int32_t H) {
    auto cell = std::make_unique<TBitmap>(W, H);
    // The cells lie side by side in one row: for Index 2 and W 16 this copies source columns 32 to
    // 47.
    cell->GetCanvas()->CopyRect(TRect{0, 0, W, H}, Source.GetCanvas(), TRect{Index * W, 0, (Index + 1) * W, H});
    return cell;
}

}  // namespace

// --- Layouts --------------------------------------------------------------------------------

void TELMGlyphTextLayout::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMGlyphTextLayout> d(table);
    // The names must stay in the order of the TELMTextArrange enumerators, and the defaults here
    // agree with the initial values in TELMLayoutSettings.
    d.Enum("AlignText2Glyph", &TELMGlyphTextLayout::GetAlignText2Glyph, &TELMGlyphTextLayout::SetAlignText2Glyph,
           {"taLeft", "taLeftTop", "taRight", "taRightTop", "taTop", "taTopLeft", "taBottom", "taBottomLeft"})
        .Default(taRight);
    d.Integer("OffsetX", &TELMGlyphTextLayout::GetOffsetX, &TELMGlyphTextLayout::SetOffsetX).Default(0);
    d.Integer("OffsetY", &TELMGlyphTextLayout::GetOffsetY, &TELMGlyphTextLayout::SetOffsetY).Default(0);
    d.Integer("Spacing", &TELMGlyphTextLayout::GetSpacing, &TELMGlyphTextLayout::SetSpacing).Default(2);
    d.Enum("Alignment", &TELMGlyphTextLayout::GetAlignment, &TELMGlyphTextLayout::SetAlignment,
           {"agTopLeft", "agTopCenter", "agTopRight", "agCenterLeft", "agCenter", "agCenterRight", "agBottomLeft",
            "agBottomCenter", "agBottomRight"})
        .Default(agTopLeft);
}

void TELMGlyphTextLayout::SetAlignText2Glyph(TELMTextArrange Value) { Store(*this, FSettings.AlignText2Glyph, Value); }
void TELMGlyphTextLayout::SetOffset(int Index, int32_t Value) {
    // Both branches are int32_t fields, so the conditional yields the field itself and Store
    // writes straight into it. Any Index other than 0 means OffsetY.
    Store(*this, Index == 0 ? FSettings.OffsetX : FSettings.OffsetY, Value);
}
void TELMGlyphTextLayout::SetSpacing(int32_t Value) { Store(*this, FSettings.Spacing, Value); }
void TELMGlyphTextLayout::SetAlignment(TELMAlignment Value) { Store(*this, FSettings.Alignment, Value); }

void TELMGlyphTextLayout::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMGlyphTextLayout*>(Source);
    // A source of another class is left to the base class.
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    BeginUpdate();
    SetAlignText2Glyph(source->GetAlignText2Glyph());
    SetOffsetX(source->GetOffsetX());
    SetOffsetY(source->GetOffsetY());
    SetSpacing(source->GetSpacing());
    SetAlignment(source->GetAlignment());
    // The arrow fields count only when both sides are button layouts; otherwise this object's
    // arrow settings stay as they are. They are copied directly, without Store, and so make no
    // Change call of their own.
    if (dynamic_cast<TELMButtonLayout*>(this) && dynamic_cast<TELMButtonLayout*>(source)) {
        FSettings.Arrow = source->FSettings.Arrow;
        FSettings.ArrowColor = source->FSettings.ArrowColor;
        FSettings.ArrowIndent = source->FSettings.ArrowIndent;
        FSettings.ArrowPosition = source->FSettings.ArrowPosition;
        FSettings.ArrowSize = source->FSettings.ArrowSize;
    }
    EndUpdate(true);
}

void TELMButtonLayout::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMButtonLayout> d(table);
    // Declared again because a button layout starts centred, while the base declares agTopLeft as
    // default. This default must agree with the constructor.
    d.Enum("Alignment", &TELMButtonLayout::GetAlignment, &TELMButtonLayout::SetAlignment,
           {"agTopLeft", "agTopCenter", "agTopRight", "agCenterLeft", "agCenter", "agCenterRight", "agBottomLeft",
            "agBottomCenter", "agBottomRight"})
        .Default(agCenter);
    d.Bool("Arrow", &TELMButtonLayout::GetArrow, &TELMButtonLayout::SetArrow).Default(false);
    d.Integer("ArrowColor", &TELMButtonLayout::GetArrowColor, &TELMButtonLayout::SetArrowColor).Default(clBlack);
    d.Integer("ArrowIndent", &TELMButtonLayout::GetArrowIndent, &TELMButtonLayout::SetArrowIndent).Default(3);
    d.Enum("ArrowPosition", &TELMButtonLayout::GetArrowPosition, &TELMButtonLayout::SetArrowPosition,
           {"apRightText", "apLeftText", "apRightGlyph", "apLeftGlyph"})
        .Default(apRightText);
    d.Integer("ArrowSize", &TELMButtonLayout::GetArrowSize, &TELMButtonLayout::SetArrowSize).Default(3);
}

TELMButtonLayout::TELMButtonLayout() { FSettings.Alignment = agCenter; }

void TELMButtonLayout::SetArrow(bool Value) { Store(*this, FSettings.Arrow, Value); }
void TELMButtonLayout::SetArrowColor(TColor Value) { Store(*this, FSettings.ArrowColor, Value); }
void TELMButtonLayout::SetArrowIndent(int32_t Value) { Store(*this, FSettings.ArrowIndent, Value); }
void TELMButtonLayout::SetArrowPosition(TELMArrowPosition Value) { Store(*this, FSettings.ArrowPosition, Value); }
void TELMButtonLayout::SetArrowSize(TELMDDArrowSize Value) {
    if (Value >= 2 && Value <= 10) Store(*this, FSettings.ArrowSize, Value);
}

// --- TELMGlyphList and the cache ------------------------------------------------------------

TELMGlyphList::TELMGlyphList(int32_t Width, int32_t Height) : TELMImageListItem(nullptr) {
    SetWidth(Width);
    SetHeight(Height);
    // TELMGlyph::Draw reads the strip's mask bitmap, so the list has to be masked before glyphs
    // are added.
    SetMasked(true);
}

int TELMGlyphList::AddGlyph(TBitmap* Bitmap, TColor TransparentColor) {
    // OpenBit gives the lowest free slot, or the size of the set when all are taken. With slots 0
    // to 2 used and 1 released, the next glyph overwrites 1; with all three used it gets 3, and
    // both strip and set grow.
    const int slot = FUsed.OpenBit();
    if (slot >= GetCount()) Add();
    if (slot >= FUsed.GetSize()) FUsed.SetSize(slot + 1);
    ReplaceMasked(slot, Bitmap, TransparentColor);
    FUsed.SetBit(slot, true);
    ++FUsedCount;
    return slot;
}

void TELMGlyphList::ReleaseGlyph(int Index) {
    // Ignoring a slot that is already free keeps FUsedCount equal to the number of set bits, which
    // decides when the list may be freed.
    if (Index < 0 || Index >= FUsed.GetSize() || !FUsed[Index]) return;
    FUsed.SetBit(Index, false);
    --FUsedCount;
}

TELMGlyphList* TELMGlyphCache::GetList(int32_t Width, int32_t Height) {
    for (auto& list : FLists)
        if (list->GetWidth() == Width && list->GetHeight() == Height) return list.get();
    // The lists are held by pointer, so the addresses kept by glyphs stay valid when the vector
    // grows.
    FLists.push_back(std::make_unique<TELMGlyphList>(Width, Height));
    return FLists.back().get();
}

void TELMGlyphCache::ReleaseList(TELMGlyphList* List) {
    // A list still in use is kept, because other glyphs of the same size may hold slots in it.
    if (!List || List->GetUsedCount() != 0) return;
    FLists.erase(std::remove_if(FLists.begin(), FLists.end(), [&](const auto& l) { return l.get() == List; }),
                 FLists.end());
}

TELMGlyphCache* ELMGlyphCache() { return ProcessCache().get(); }

// --- TELMGlyph ------------------------------------------------------------------------------

TELMGlyph::TELMGlyph() : FBitmap(std::make_unique<TBitmap>()) {
    // -1 marks a state whose image has not been made.
    std::fill(std::begin(FImages), std::end(FImages), -1);
    // Catches edits made directly to the bitmap returned by GetBitmap, which would otherwise leave
    // outdated state images in the list.
    FBitmap->SetOnChange([this](TObject*) { BitmapChanged(); });
}

TELMGlyph::~TELMGlyph() {
    // The handler is detached first so that freeing the bitmap cannot call back into this object
    // or its owner. The images go before the cache test, since dropping them may remove the last
    // list.
    FBitmap->SetOnChange(nullptr);
    FBitmap.reset();
    DropImages();
    if (ProcessCache() && ProcessCache()->IsEmpty()) ProcessCache().reset();
}

void TELMGlyph::BitmapChanged() {
    // The colour is read again with each change because it is what masks the images when they are
    // next added.
    FTransparentColor = FBitmap->Empty() ? clNone : FBitmap->GetTransparentColor();
    DropImages();
    if (FOnChange) FOnChange(this);
}

void TELMGlyph::SetBitmap(TBitmap* Value) {
    DropImages();
    if (Value)
        FBitmap->Assign(*Value);
    else
        FBitmap->SetSize(0, 0);
    const int32_t w = FBitmap->GetWidth(), h = FBitmap->GetHeight();
    if (h > 0) {
        FTransparentColor = FBitmap->GetTransparentColor();
        // Only a width that is a multiple of the height sets the count: 64 x 16 gives 4 cells, 96
        // x 16 gives 6 and so 1, and 40 x 16 keeps the current count. A width of 0 gives 0, which
        // SetNumGlyphs ignores.
        if (w % h == 0) {
            const int32_t cells = w / h;
            SetNumGlyphs(uint8_t(cells > 5 ? 1 : cells));
        }
    }
}

void TELMGlyph::SetNumGlyphs(uint8_t Value) {
    // Refusing 0 also protects the division by FNumGlyphs in GetStateImage.
    if (Value == 0 || Value == FNumGlyphs) return;
    DropImages();
    FNumGlyphs = Value;
}

void TELMGlyph::SetStyle(bool Flat) {
    // The flag changes both the look of state 0 and the fallback for states beyond the cells, so a
    // real change drops the images.
    if (FFlat == Flat) return;
    DropImages();
    FFlat = Flat;
}

void TELMGlyph::DropImages() {
    if (!FList) return;
    for (int& index : FImages) {
        if (index >= 0) FList->ReleaseGlyph(index);
        index = -1;
    }
    // Must follow the releases above, as the list is freed only at a used count of 0. FList is
    // cleared either way, because it may now point to a freed list.
    if (FList->GetUsedCount() == 0 && ProcessCache()) ProcessCache()->ReleaseList(FList);
    FList = nullptr;
}

int TELMGlyph::GetStateImage(uint8_t State) {
    if (State > 8) return -1;
    uint8_t s = State == 7 ? 1 : State;
    // With one cell, state 5 becomes 0, or 2 when flat, and state 6 becomes 4 when flat. State 1
    // is exempt because it has a disabled look of its own.
    if (s != 1 && s >= FNumGlyphs) s = FFlat ? (s == 6 ? 4 : 2) : 0;
    // Tested after the mapping, so states that fall back to the same one share a single slot.
    if (FImages[s] >= 0) return FImages[s];
    if (FBitmap->Empty()) return -1;
    // Columns left over are ignored: width 50 with 4 cells gives 12 each and leaves 2 unused. A
    // bitmap narrower than its cell count gives 0 and has no image.
    const int32_t w = FBitmap->GetWidth() / FNumGlyphs, h = FBitmap->GetHeight();
    if (w < 1) return -1;
    std::unique_ptr<TBitmap> image;
    if (s < FNumGlyphs && !(s == 0 && FFlat)) {
        image = Cell(*FBitmap, s, w, h);
    } else if (s == 1) {
        auto cell = Cell(*FBitmap, 0, w, h);
        // CopyRect brings over only pixels, so the cell is told its transparent colour before the
        // disabled look is made from it.
        cell->SetTransparentColor(FTransparentColor);
        image = std::make_unique<TBitmap>(w, h);
        ELMMakeDisabledGlyph(image.get(), cell.get(), 0, 0);
    } else if (s >= 2 && s <= 4) {
        image = Cell(*FBitmap, 0, w, h);
    } else if (s == 0 && FFlat) {
        auto cell = Cell(*FBitmap, 0, w, h);
        image = std::make_unique<TBitmap>(w, h);
        ELMMakeFlatGlyph(image.get(), cell.get());
    } else {
        return -1;
    }
    // The list is fetched only once an image exists, so a state without one never creates a cache.
    // It fits all later images too, since whatever alters the cell size drops the images first.
    if (!FList) {
        if (!ProcessCache()) ProcessCache() = std::make_unique<TELMGlyphCache>();
        FList = ProcessCache()->GetList(w, h);
    }
    FImages[s] = FList->AddGlyph(image.get(), FTransparentColor);
    return FImages[s];
}

void TELMGlyph::Draw(TCanvas* Canvas, const TRect& Client, const AnsiString& Caption, const TELMGlyphTextLayout& Layout,
                     TELM3DCaption* Caption3D, uint8_t State, bool WordWrap, bool ShowAccelChar, uint32_t DrawFlags,
                     uint32_t TextFlags, TELMGlyphTextRects* Rects) {
    // Must come first: it may create FList or grow the strip whose canvases are read below.
    const int index = GetStateImage(State);
    TELMGlyphImage glyph;
    glyph.TransparentColor = FTransparentColor;
    if (index >= 0) {
        const int32_t x = FList->ImageOffset(index);
        glyph.Image = FList->GetBitmap()->GetCanvas();
        glyph.Mask = FList->GetMaskBitmap()->GetCanvas();
        glyph.SourceRect = TRect{x, 0, x + FList->GetWidth(), FList->GetHeight()};
    }
    // Without an image the glyph pointer is null, and the caption is laid out alone.
    ELMDrawGlyphAndText(Canvas, Client, Caption, Caption3D, Layout.GetSettings(), index >= 0 ? &glyph : nullptr,
                        WordWrap, ShowAccelChar, DrawFlags, TextFlags, Rects);
}
