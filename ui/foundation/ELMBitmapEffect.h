// Back effects: TELMBitmapEffectObject flips, greys, inverts, brightens and alpha-blends a
// control's background image before it is shown; TELMAlphaObject describes the blend partner
// (an image-list image or a fill) and its strength. The pixel work is in ELMPixelOps.h.
//
// Effect order: FlipVertical, FlipHorizontal, GrayScale, Invert, Brightness, then the blend with
// the alpha object's fill (background = fill + Strength * (background - fill) per byte). With
// Buffered the result is kept and reused until ResetBuffer.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/foundation/ELMBaseController.h"
#include "ui/foundation/ELMObject.h"

class TBitmap;
class TCanvas;
class TELMCustomImageList;
class TELMFillObject;
struct TRect;

// -255..255.
using TELMBrightness = int16_t;

class TELMAlphaObject : public TELMObject {
    KELBOR_CLASS(TELMAlphaObject, TELMObject)
public:
    TELMAlphaObject();
    ~TELMAlphaObject() override;
    static void DeclareProperties(TPropTableBuilder& table);

    // The list, or null once it was freed.
    TELMCustomImageList* GetImageList() const;
    void SetImageList(TELMCustomImageList* Value);
    float GetStrength() const { return FStrength; }
    void SetStrength(float Value);
    // Index 0 ImageIndex, 1 ListIndex.
    int32_t GetIndex(int Index) const { return Index == 0 ? FImageIndex : FListIndex; }
    void SetIndex(int Index, int32_t Value);
    int32_t GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t Value) { SetIndex(0, Value); }
    int32_t GetListIndex() const { return FListIndex; }
    void SetListIndex(int32_t Value) { SetIndex(1, Value); }
    uint8_t GetFlag() const { return FFlag; }
    void SetFlag(uint8_t Value) { FFlag = Value; }
    TELMFillObject* GetFillObject() const { return FFillObject.get(); }
    void SetFillObject(TELMFillObject* Value);

    // A fill style other than sfNone and a strength other than 1.
    bool IsActive() const;
    // "{Disabled}" or "{Enabled (brush|bmp|grad), strength: 0.600}".
    AnsiString DisplayText() const override;
    void Assign(TPersistent* Source) override;
    // "Internal": the list's name when it is a global default list.
    void DefineProperties(TFiler& Filer) override;

private:
    // The image at (ListIndex, ImageIndex) into the fill's list bitmap, or an empty one.
    void UpdateListBitmap();

    TELMCustomImageList* FImageList = nullptr;  // valid while the link is registered there
    float FStrength = 0.6f;
    int32_t FImageIndex = 0;
    int32_t FListIndex = 0;
    uint8_t FFlag = 0;
    std::unique_ptr<TELMFillObject> FFillObject;
    TELMChangeLink FLink;
};

class TELMBitmapEffectObject : public TELMObject {
    KELBOR_CLASS(TELMBitmapEffectObject, TELMObject)
public:
    TELMBitmapEffectObject();
    ~TELMBitmapEffectObject() override;
    static void DeclareProperties(TPropTableBuilder& table);

    TELMAlphaObject* GetAlphaBlend() const { return FAlphaBlend.get(); }
    void SetAlphaBlend(TELMAlphaObject* Value) { FAlphaBlend->Assign(Value); }
    // Index 0 FlipVertical, 1 FlipHorizontal, 2 GrayScale, 3 Invert, 4 Buffered.
    bool GetFlag(int Index) const;
    void SetFlag(int Index, bool Value);
    bool GetFlipVertical() const { return FFlipVertical; }
    void SetFlipVertical(bool Value) { SetFlag(0, Value); }
    bool GetFlipHorizontal() const { return FFlipHorizontal; }
    void SetFlipHorizontal(bool Value) { SetFlag(1, Value); }
    bool GetGrayScale() const { return FGrayScale; }
    void SetGrayScale(bool Value) { SetFlag(2, Value); }
    bool GetInvert() const { return FInvert; }
    void SetInvert(bool Value) { SetFlag(3, Value); }
    bool GetBuffered() const { return FBuffered; }
    void SetBuffered(bool Value) { SetFlag(4, Value); }
    TELMBrightness GetBrightness() const { return FBrightness; }
    // Clamped to -255..255.
    void SetBrightness(TELMBrightness Value);

    bool HasEffect() const;
    void ResetBuffer() { FBufferValid = false; }
    bool GetBufferValid() const { return FBufferValid; }
    // Applies every effect to Bitmap in place, in the effect order.
    void ApplyEffects(TBitmap& Bitmap) const;
    // The effects applied to a copy of Target in the buffer, then copied back.
    void ChangeBuffer(TBitmap* Target);
    // Draws Background through the effects into R (at R's top-left); with Buffered a valid
    // buffer is drawn instead and Background is not looked at.
    void DrawBuffered(TCanvas* Canvas, const TRect& R, TBitmap* Background);

    void Assign(TPersistent* Source) override;

private:
    std::unique_ptr<TELMAlphaObject> FAlphaBlend;
    bool FBufferValid = false;
    bool FInvert = false;
    bool FBuffered = false;
    bool FGrayScale = false;
    bool FFlipVertical = false;
    bool FReserved = false;
    bool FFlipHorizontal = false;
    std::unique_ptr<TBitmap> FBuffer;
    TELMBrightness FBrightness = 0;
};
