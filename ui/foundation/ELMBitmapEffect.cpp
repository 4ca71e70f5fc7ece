/*
 * Runs a control's background through a chain of pixel effects and can keep the result for later
 * draws. A change in the image list reaches the alpha object through its link, which fetches the
 * image again and reports; the effect object's handler then drops the buffered picture and reports
 * in turn. Setters that alter the picture likewise invalidate the buffer before calling Change, so
 * a handler that repaints at once does not get the old result.
 */
#include "ui/foundation/ELMBitmapEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMFill.h"
#include "ui/foundation/ELMImageList.h"
#include "ui/foundation/ELMPixelOps.h"

// --- TELMAlphaObject ------------------------------------------------------------------------

void TELMAlphaObject::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMAlphaObject> d(table);
    d.Object("FillObject", &TELMAlphaObject::GetFillObject, &TELMAlphaObject::SetFillObject);
    // A global list is not stored as an object reference; DefineProperties writes it under
    // "Internal" by the same test, so the two conditions must stay opposite.
    d.Object("ImageList", &TELMAlphaObject::GetImageList, &TELMAlphaObject::SetImageList).Stored([](const TObject* o) {
        return !ELMIsGlobalList(static_cast<const TELMAlphaObject*>(o)->GetImageList());
    });
    d.Integer("ImageIndex", &TELMAlphaObject::GetImageIndex, &TELMAlphaObject::SetImageIndex).Default(0);
    d.Integer("ListIndex", &TELMAlphaObject::GetListIndex, &TELMAlphaObject::SetListIndex).Default(0);
    // Compares six decimals instead of the float itself: 0.6f is slightly above 0.6, and its
    // product with 1000000 truncates to 600000, so the default counts as unchanged, while 0.5
    // gives 500000 and is stored.
    d.Float("Strength", &TELMAlphaObject::GetStrength, &TELMAlphaObject::SetStrength).Stored([](const TObject* o) {
        return int64_t(static_cast<const TELMAlphaObject*>(o)->GetStrength() * 1000000.0) != 600000;
    });
}

TELMAlphaObject::TELMAlphaObject() : FFillObject(std::make_unique<TELMFillObject>()) {
    // Both handlers capture this; the fill is owned here and the link is a member.
    FFillObject->SetOnChange([this](TObject*) { Change(); });
    FLink.SetOnChange([this](TObject*) { UpdateListBitmap(); });
}

TELMAlphaObject::~TELMAlphaObject() {
    // The list holds a bare pointer to FLink, so the link has to leave it before this object goes.
    // GetImageList skips the call when the list has gone first.
    if (GetImageList()) FImageList->UnRegisterChangeLink(&FLink);
}

TELMCustomImageList* TELMAlphaObject::GetImageList() const {
    // A freed list has dropped the link, so the link tells whether the list is still there.
    return FImageList && FLink.GetSender() == FImageList ? FImageList : nullptr;
}

void TELMAlphaObject::SetImageList(TELMCustomImageList* Value) {
    // Unregistering first keeps the link in the list once, even when the same list is set again; a
    // second entry would run UpdateListBitmap twice per change.
    if (GetImageList()) FImageList->UnRegisterChangeLink(&FLink);
    FImageList = Value;
    if (FImageList) FImageList->RegisterChangeLink(&FLink);
    UpdateListBitmap();
}

void TELMAlphaObject::SetStrength(float Value) {
    if (FStrength == Value) return;
    FStrength = Value;
    Change();
}

void TELMAlphaObject::SetIndex(int Index, int32_t Value) {
    int32_t& field = Index == 0 ? FImageIndex : FListIndex;
    if (field == Value) return;
    field = Value;
    UpdateListBitmap();
}

void TELMAlphaObject::SetFillObject(TELMFillObject* Value) { FFillObject->Assign(Value); }

void TELMAlphaObject::UpdateListBitmap() {
    TELMCustomImageList* list = GetImageList();
    FFillObject->BeginUpdate();
    // A missing list or an index pair outside it clears the fill's list bitmap, so no earlier
    // image stays behind.
    if (list && list->IsValidImage(FListIndex, FImageIndex)) {
        TBitmap image;
        list->GetImage(FListIndex, FImageIndex, &image);
        FFillObject->SetListBitmap(&image);
    } else {
        FFillObject->SetListBitmap(nullptr);
    }
    FFillObject->EndUpdate(false);
    Change();
}

// At strength 1 the blend returns the background unchanged, so it counts as inactive; at strength
// 0 the fill alone would remain.
bool TELMAlphaObject::IsActive() const { return FFillObject->GetStyle() != sfNone && FStrength != 1.0f; }

AnsiString TELMAlphaObject::DisplayText() const {
    const TELMFillStyle style = FFillObject->GetStyle();
    if (style == sfNone) return "{Disabled}";
    // Styles not named here leave the brackets empty.
    const char* kind = style == sfBrush                             ? "brush"
                       : style == sfBitmap || style == sfBitmapList ? "bmp"
                       : style == sfGradient                        ? "grad"
                                                                    : "";
    char strength[32];
    std::snprintf(strength, sizeof strength, "%.3f", double(FStrength));
    return AnsiString("{Enabled (") + kind + "), strength: " + strength + "}";
}

void TELMAlphaObject::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMAlphaObject*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    BeginUpdate();
    FFillObject->Assign(source->FFillObject.get());
    FFlag = source->FFlag;
    FStrength = source->FStrength;
    FImageIndex = source->FImageIndex;
    FListIndex = source->FListIndex;
    // Has to follow the two indices, because SetImageList fetches the image at once and would
    // otherwise use the old position.
    SetImageList(source->GetImageList());
    EndUpdate(true);
}

void TELMAlphaObject::DefineProperties(TFiler& Filer) {
    TELMObject::DefineProperties(Filer);
    Filer.DefineProperty(
        "Internal",
        [this](TReader& reader) {
            // If what was read does not resolve to an image list, the current one stays.
            if (auto* list = dynamic_cast<TELMCustomImageList*>(ELMReadGlobalListRef(reader))) SetImageList(list);
        },
        [this](TWriter& writer) { ELMWriteGlobalListRef(writer, GetImageList()); }, ELMIsGlobalList(GetImageList()));
}

// --- TELMBitmapEffectObject -----------------------------------------------------------------

void TELMBitmapEffectObject::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMBitmapEffectObject> d(table);
    d.Object("AlphaBlend", &TELMBitmapEffectObject::GetAlphaBlend, &TELMBitmapEffectObject::SetAlphaBlend);
    d.Integer("Brightness", &TELMBitmapEffectObject::GetBrightness, &TELMBitmapEffectObject::SetBrightness).Default(0);
    d.Bool("Buffered", &TELMBitmapEffectObject::GetBuffered, &TELMBitmapEffectObject::SetBuffered).Default(false);
    d.Bool("FlipHorizontal", &TELMBitmapEffectObject::GetFlipHorizontal, &TELMBitmapEffectObject::SetFlipHorizontal)
        .Default(false);
    d.Bool("FlipVertical", &TELMBitmapEffectObject::GetFlipVertical, &TELMBitmapEffectObject::SetFlipVertical)
        .Default(false);
    d.Bool("GrayScale", &TELMBitmapEffectObject::GetGrayScale, &TELMBitmapEffectObject::SetGrayScale).Default(false);
    d.Bool("Invert", &TELMBitmapEffectObject::GetInvert, &TELMBitmapEffectObject::SetInvert).Default(false);
}

TELMBitmapEffectObject::TELMBitmapEffectObject()
    : FAlphaBlend(std::make_unique<TELMAlphaObject>()), FBuffer(std::make_unique<TBitmap>()) {
    FAlphaBlend->SetOnChange([this](TObject*) {
        ResetBuffer();
        Change();
    });
}

TELMBitmapEffectObject::~TELMBitmapEffectObject() = default;

bool TELMBitmapEffectObject::GetFlag(int Index) const {
    switch (Index) {
        case 0: return FFlipVertical;
        case 1: return FFlipHorizontal;
        case 2: return FGrayScale;
        case 3: return FInvert;
        default: return FBuffered;
    }
}

void TELMBitmapEffectObject::SetFlag(int Index, bool Value) {
    // The order must match the cases in GetFlag. The clamp keeps the lookup inside the table.
    bool* fields[] = {&FFlipVertical, &FFlipHorizontal, &FGrayScale, &FInvert, &FBuffered};
    bool& field = *fields[std::clamp(Index, 0, 4)];
    if (field == Value) return;
    field = Value;
    ResetBuffer();
    Change();
}

void TELMBitmapEffectObject::SetBrightness(TELMBrightness Value) {
    // Clamped before the comparison, so 300 on top of a stored 255 changes nothing and keeps the
    // buffer.
    Value = std::clamp<TELMBrightness>(Value, -255, 255);
    if (FBrightness == Value) return;
    FBrightness = Value;
    ResetBuffer();
    Change();
}

bool TELMBitmapEffectObject::HasEffect() const {
    // FBuffered is left out, as it decides whether the result is kept, not how it looks.
    return FFlipVertical || FFlipHorizontal || FGrayScale || FInvert || FAlphaBlend->IsActive() || FBrightness != 0;
}

void TELMBitmapEffectObject::ApplyEffects(TBitmap& Bitmap) const {
    const TRect all{0, 0, Bitmap.GetWidth(), Bitmap.GetHeight()};
    const TPoint origin{0, 0};
    // Source and target are the same bitmap throughout, so a step works on the output of the one
    // before it.
    if (FFlipVertical) ELMPixelFlipVertical(Bitmap, all, Bitmap, origin);
    if (FFlipHorizontal) ELMPixelFlipHorizontal(Bitmap, all, Bitmap, origin);
    if (FGrayScale) ELMPixelGrayScale(Bitmap, all, Bitmap, origin);
    if (FInvert) ELMPixelInvert(Bitmap, all, Bitmap, origin);
    if (FBrightness != 0) ELMPixelBrightness(Bitmap, all, Bitmap, origin, FBrightness);
    if (FAlphaBlend->IsActive() && !Bitmap.Empty()) {
        // The fill is painted into a bitmap of the same size to give the blend a partner for each
        // pixel. At strength 0.6, a background byte of 200 over a fill byte of 100 gives 100 + 0.6
        // * 100 = 160.
        TBitmap fill(Bitmap.GetWidth(), Bitmap.GetHeight());
        fill.SetPixelFormat(pf24bit);
        FAlphaBlend->GetFillObject()->FillRect(fill.GetCanvas(), all, clWhite);
        // The blend works on colour bytes, which palette indexes are not.
        if (!ELMIsTrueColor(Bitmap)) Bitmap.SetPixelFormat(pf24bit);
        ELMPixelBlend(Bitmap, fill, Bitmap, FAlphaBlend->GetStrength());
    }
}

void TELMBitmapEffectObject::ChangeBuffer(TBitmap* Target) {
    if (!Target) return;
    // The effects run in the buffer so that the finished picture stays there for DrawBuffered.
    // Target then holds the processed image, and a second call on it applies the effects again.
    FBuffer->Assign(*Target);
    ApplyEffects(*FBuffer);
    FBufferValid = true;
    Target->Assign(*FBuffer);
}

void TELMBitmapEffectObject::DrawBuffered(TCanvas* Canvas, const TRect& R, TBitmap* Background) {
    if (!Canvas) return;
    // Without Buffered the picture is rebuilt on each draw. With it, a caller whose background has
    // changed must call ResetBuffer first, or the old picture is drawn. When a rebuild is needed
    // and Background is null, nothing is drawn.
    if (!(FBuffered && FBufferValid)) {
        if (!Background) return;
        FBuffer->Assign(*Background);
        ApplyEffects(*FBuffer);
        FBufferValid = FBuffered;
    }
    Canvas->Draw(R.Left, R.Top, FBuffer.get());
}

void TELMBitmapEffectObject::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELMBitmapEffectObject*>(Source);
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    BeginUpdate();
    FAlphaBlend->Assign(source->FAlphaBlend.get());
    FFlipVertical = source->FFlipVertical;
    FFlipHorizontal = source->FFlipHorizontal;
    FGrayScale = source->FGrayScale;
    FInvert = source->FInvert;
    FBuffered = source->FBuffered;
    FReserved = source->FReserved;
    FBrightness = source->FBrightness;
    // The source's buffer is not copied, and the pixels held here came from the old settings.
    ResetBuffer();
    EndUpdate(true);
}
