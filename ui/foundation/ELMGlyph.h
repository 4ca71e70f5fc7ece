// Glyphs: the small bitmap beside a button's caption, cut into one image per button state
// (0..8), and the process-wide cache of masked image strips (one per glyph size) that holds the
// state images of every glyph. Also the layout settings that tell ELMDrawGlyphAndText where
// glyph, text and drop-down arrow go.
//
// State images are made on first use: state 7 counts as 1; any other state that is not below
// NumGlyphs falls back to cell 0 (with the flat-style flag: state 6 to 4, others to 2). A state
// below NumGlyphs shows its cell (flat style, state 0: the flat look of cell 0); state 1 beyond
// the cells the embossed disabled look of cell 0; states 2, 3 and 4 beyond the cells cell 0.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Bits.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMObject.h"

class TELM3DCaption;

class TELMGlyphTextLayout : public TELMObject {
    KELBOR_CLASS(TELMGlyphTextLayout, TELMObject)
public:
    TELMGlyphTextLayout() = default;
    static void DeclareProperties(TPropTableBuilder& table);

    TELMTextArrange GetAlignText2Glyph() const { return FSettings.AlignText2Glyph; }
    void SetAlignText2Glyph(TELMTextArrange Value);
    // Index 0 OffsetX, 1 OffsetY.
    int32_t GetOffset(int Index) const { return Index == 0 ? FSettings.OffsetX : FSettings.OffsetY; }
    void SetOffset(int Index, int32_t Value);
    int32_t GetOffsetX() const { return FSettings.OffsetX; }
    void SetOffsetX(int32_t Value) { SetOffset(0, Value); }
    int32_t GetOffsetY() const { return FSettings.OffsetY; }
    void SetOffsetY(int32_t Value) { SetOffset(1, Value); }
    int32_t GetSpacing() const { return FSettings.Spacing; }
    void SetSpacing(int32_t Value);
    TELMAlignment GetAlignment() const { return FSettings.Alignment; }
    void SetAlignment(TELMAlignment Value);

    // Copies the layout's fields within one update; a button layout's arrow fields too.
    void Assign(TPersistent* Source) override;
    // What ELMDrawGlyphAndText reads.
    const TELMLayoutSettings& GetSettings() const { return FSettings; }

protected:
    TELMLayoutSettings FSettings;
};

class TELMButtonLayout : public TELMGlyphTextLayout {
    KELBOR_CLASS(TELMButtonLayout, TELMGlyphTextLayout)
public:
    TELMButtonLayout();
    static void DeclareProperties(TPropTableBuilder& table);

    bool GetArrow() const { return FSettings.Arrow; }
    void SetArrow(bool Value);
    TColor GetArrowColor() const { return FSettings.ArrowColor; }
    void SetArrowColor(TColor Value);
    int32_t GetArrowIndent() const { return FSettings.ArrowIndent; }
    void SetArrowIndent(int32_t Value);
    TELMArrowPosition GetArrowPosition() const { return FSettings.ArrowPosition; }
    void SetArrowPosition(TELMArrowPosition Value);
    // 2..10; other values are ignored.
    TELMDDArrowSize GetArrowSize() const { return FSettings.ArrowSize; }
    void SetArrowSize(TELMDDArrowSize Value);
};

// A masked strip of glyph images of one size with a set of used slots; freed slots are reused
// before the strip grows.
class TELMGlyphList : public TELMImageListItem {
    KELBOR_CLASS(TELMGlyphList, TELMImageListItem)
public:
    TELMGlyphList(int32_t Width, int32_t Height);

    // Stores Bitmap (Width x Height) in the first free slot as a masked image by the
    // transparent colour; answers the slot.
    int AddGlyph(TBitmap* Bitmap, TColor TransparentColor);
    // Frees a used slot; its image stays for reuse.
    void ReleaseGlyph(int Index);
    int32_t GetUsedCount() const { return FUsedCount; }

private:
    int32_t FUsedCount = 0;
    TBits FUsed;
};

// The process's glyph lists, one per glyph size.
class TELMGlyphCache : public TObject {
    KELBOR_CLASS(TELMGlyphCache, TObject)
public:
    TELMGlyphCache() = default;
    // The list of that size, made when there is none.
    TELMGlyphList* GetList(int32_t Width, int32_t Height);
    // Frees the list when no glyph uses it.
    void ReleaseList(TELMGlyphList* List);
    bool IsEmpty() const { return FLists.empty(); }
    int GetCount() const { return static_cast<int>(FLists.size()); }

private:
    std::vector<std::unique_ptr<TELMGlyphList>> FLists;
};

// The process's glyph cache: made by the first glyph that needs a list, freed by a glyph
// destroyed while it is empty. Null when there is none.
TELMGlyphCache* ELMGlyphCache();

class TELMGlyph : public TObject {
    KELBOR_CLASS(TELMGlyph, TObject)
public:
    TELMGlyph();
    ~TELMGlyph() override;

    TBitmap* GetBitmap() const { return FBitmap.get(); }
    // Copies Value (null empties); a whole number of square cells sets NumGlyphs (1 for more
    // than 5).
    void SetBitmap(TBitmap* Value);
    uint8_t GetNumGlyphs() const { return FNumGlyphs; }
    // 0 and the current value are ignored.
    void SetNumGlyphs(uint8_t Value);
    bool GetFlat() const { return FFlat; }
    // The flat-style flag: set by buttons of the styles ubsFlatUnColored, ubsNavigator and
    // ubsExplorer.
    void SetStyle(bool Flat);
    TColor GetTransparentColor() const { return FTransparentColor; }
    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

    // The glyph list slot of the state's image, made on first use; -1 for none.
    int GetStateImage(uint8_t State);
    // The list holding this glyph's images, or null.
    TELMGlyphList* GetGlyphList() const { return FList; }

    // Lays out and draws the glyph's image for State with the caption in Client.
    void Draw(TCanvas* Canvas, const TRect& Client, const AnsiString& Caption, const TELMGlyphTextLayout& Layout,
              TELM3DCaption* Caption3D, uint8_t State, bool WordWrap, bool ShowAccelChar, uint32_t DrawFlags,
              uint32_t TextFlags, TELMGlyphTextRects* Rects);

private:
    void BitmapChanged();
    // Releases the nine images and forgets the list (freed with its last image).
    void DropImages();

    std::unique_ptr<TBitmap> FBitmap;
    int FImages[9];
    TELMGlyphList* FList = nullptr;  // owned by the cache
    uint8_t FNumGlyphs = 1;
    TNotifyEvent FOnChange;
    bool FFlat = false;
    TColor FTransparentColor = clNone;
};
