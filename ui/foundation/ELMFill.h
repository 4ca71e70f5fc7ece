// How a rectangular area is filled: TELMGradient (a colour ramp with a style), TELMShapeFill (a
// fill style choosing among brush, bitmap, list bitmap and gradient, with a tile mode) and
// TELMFillObject (adds an own brush, the placement of an untiled bitmap, options, and paints).
// Every owned sub-object reports its changes to its owner, which raises its own change.
#pragma once

#include <memory>

#include "platform/gfx/Colors.h"
#include "platform/gfx/GraphicsObjects.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMObject.h"

class TBitmap;
class TCanvas;

class TELMGradient : public TELMObject {
    KELBOR_CLASS(TELMGradient, TELMObject)
public:
    TELMGradient();
    ~TELMGradient() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // Rebuilds the colour table, then reports the change.
    void Change() override;
    void Assign(TPersistent* Source) override;
    // The stops of the multi-colour mode as "ColorList", written only when there are any.
    void DefineProperties(TFiler& Filer) override;
    // "vertical, Col: 16, 2 col mode".
    AnsiString DisplayText() const override;

    TELMColorCount GetColorCount() const { return FColorCount; }
    // Kept within 2..236.
    void SetColorCount(TELMColorCount value);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    TColor GetEndColor() const { return FEndColor; }
    void SetEndColor(TColor value);
    bool GetPaletteRealize() const { return FPaletteRealize; }
    void SetPaletteRealize(bool value);
    TELMGradientStyle GetStyle() const { return FStyle; }
    void SetStyle(TELMGradientStyle value);
    bool GetTwoColors() const { return FTwoColors; }
    void SetTwoColors(bool value);
    const TELMColorList& GetColorList() const { return FColorList; }
    void SetColorList(const TELMColorList& value);

    // The computed ramp (RGB values) and its palette (nullptr unless PaletteRealize).
    const TELMColorList& GetColorTable() const { return FColorTable; }
    HPALETTE GetPalette() const { return FPalette.get(); }

private:
    void RebuildTable();
    struct PaletteDeleter {
        void operator()(TPalette* p) const;
    };

    TELMColorCount FColorCount = 16;
    TColor FColor = clBlue;
    TELMColorList FColorTable;
    TColor FEndColor = clBlack;
    bool FPaletteRealize = false;
    std::unique_ptr<TPalette, PaletteDeleter> FPalette;
    TELMGradientStyle FStyle = gstVertical;
    TELMColorList FColorList;
    bool FTwoColors = true;
};

class TELMShapeFill : public TELMObject {
    KELBOR_CLASS(TELMShapeFill, TELMObject)
public:
    TELMShapeFill();
    ~TELMShapeFill() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void Assign(TPersistent* Source) override;
    // "{Brush}", "{Gradient}" ... by Style.
    AnsiString DisplayText() const override;

    TBitmap* GetBitmap() const { return FBitmap.get(); }
    // Assigns the picture into the owned bitmap (nullptr empties it).
    void SetBitmap(TBitmap* value);
    TELMGradient* GetGradient() const { return FGradient.get(); }
    void SetGradient(TELMGradient* value);
    TELMFillStyle GetStyle() const { return FStyle; }
    void SetStyle(TELMFillStyle value);
    TELMTileMode GetTileMode() const { return FTileMode; }
    void SetTileMode(TELMTileMode value);
    // The picture of style sfBitmapList, put in by the control that owns the fill.
    TBitmap* GetListBitmap() const { return FListBitmap.get(); }
    void SetListBitmap(TBitmap* value);

    // True for sfNone, and for an empty picture of sfBitmap or sfBitmapList.
    bool IsEmptyFill() const;
    // The palette to realise for the fill, or nullptr.
    HPALETTE GetPalette() const;

private:
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TELMGradient> FGradient;
    TELMFillStyle FStyle = sfBrush;
    TELMTileMode FTileMode = tmTile;
    std::unique_ptr<TBitmap> FListBitmap;
};

class TELMFillObject : public TELMShapeFill {
    KELBOR_CLASS(TELMFillObject, TELMShapeFill)
public:
    TELMFillObject();
    ~TELMFillObject() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // From another fill object everything but Alignment, OffsetX and OffsetY.
    void Assign(TPersistent* Source) override;

    TELMAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TELMAlignment value);
    // Index 0 OffsetX, 1 OffsetY.
    int32_t GetOffset(int Index) const { return Index == 0 ? FOffsetX : FOffsetY; }
    void SetOffset(int Index, int32_t value);
    int32_t GetOffsetX() const { return FOffsetX; }
    void SetOffsetX(int32_t value) { SetOffset(0, value); }
    int32_t GetOffsetY() const { return FOffsetY; }
    void SetOffsetY(int32_t value) { SetOffset(1, value); }
    TBrush* GetBrush() const { return FBrush.get(); }
    void SetBrush(TBrush* value);
    TELMFillOptions GetOptions() const { return FOptions; }
    void SetOptions(TELMFillOptions value);

    // Paints Rect by the settings; Color is the owner's background. False when the caller must
    // paint the area itself (sfNone, an empty picture).
    bool FillRect(TCanvas* Canvas, const TRect& Rect, TColor Color);

private:
    // Alignment and offsets matter only for an untiled picture.
    bool PlacementShows() const;

    TELMAlignment FAlignment = agTopLeft;
    int32_t FOffsetX = 0;
    int32_t FOffsetY = 0;
    std::unique_ptr<TBrush> FBrush;
    TELMFillOptions FOptions{foFillInner, foGrUseBitmap};
};
