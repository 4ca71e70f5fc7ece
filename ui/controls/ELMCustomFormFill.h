// Non-visual components that fill their owner form's client background: the base paints through
// OnPaint in the owner-draw mode; TELMBack tiles an image-list entry. They watch the form's
// messages through the window-procedure hook and offer the background interface to the form's
// children.
#pragma once

#include <memory>

#include "ui/controls/ELMFormStyler.h"
#include "ui/controls/intfELMBackGround.h"
#include "ui/foundation/ELMWndProcComponent.h"

class TBitmap;
class TCustomForm;
class TELMChangeLink;
class TELMCustomImageList;

class TELMCustomFormFill : public TELMWndProcComponent, public IELMBackground {
    KELBOR_CLASS(TELMCustomFormFill, TELMWndProcComponent)
public:
    explicit TELMCustomFormFill(TComponent* AOwner);
    ~TELMCustomFormFill() override;

    void WndProc(TMessage& Message) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;

    bool GetDefaultFill() const { return FDefaultFill; }
    void SetDefaultFill(bool Value);
    TELMPaintMode GetPaintMode() const { return FPaintMode; }
    void SetPaintMode(TELMPaintMode Value);
    TELMCustomImageList* GetImageList() const { return FImageList; }
    // Not owned; followed through a change link and forgotten when it is freed.
    void SetImageList(TELMCustomImageList* Value);
    // Index 0 ImageIndex, 1 ListIndex; negative values are ignored.
    int32_t GetIndex(int Index) const { return Index == 0 ? FImageIndex : FListIndex; }
    void SetIndex(int Index, int32_t Value);
    int32_t GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int32_t Value) { SetIndex(0, Value); }
    int32_t GetListIndex() const { return FListIndex; }
    void SetListIndex(int32_t Value) { SetIndex(1, Value); }
    void SetOnPaint(TELMPaintEvent Value) { FOnPaint = std::move(Value); }
    // Whether a resize invalidates the form with erasing (at least 1) or without.
    int32_t GetEraseOnSize() const { return FEraseOnSize; }
    void SetEraseOnSize(int32_t Value) { FEraseOnSize = Value; }
    bool GetSizeChanged() const { return FSizeChanged; }

    // Paints the form's background on DC; answers whether it drew.
    virtual bool Erase(HDC DC);

    // IELMBackground: only a background bitmap of the form (none is ever made here) serves.
    TBitmap* GetBackBitmap() override { return FBackground.get(); }
    bool BackBitmapCheck() override { return FBackground != nullptr; }
    bool BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t Flags) override;
    bool IsBackTransparent() override { return false; }
    void BackMapPoint(TPoint P, TPoint& Q) override { Q = P; }
    int32_t BackBitmapFlag() override;
    void BackUpdate() override;
    TControl* GetBackChild(int Index) override;
    int GetBackChildCount() override;

protected:
    TCustomForm* OwnerForm() const;
    // The image changed: repaint the form.
    void ImageChanged();

private:
    bool FDefaultFill = true;
    TELMPaintMode FPaintMode = pcControl;
    TELMCustomImageList* FImageList = nullptr;
    std::unique_ptr<TELMChangeLink> FChangeLink;
    int32_t FImageIndex = 0, FListIndex = 0;
    TELMPaintEvent FOnPaint;
    bool FSizeChanged = false;
    int32_t FEraseOnSize = 0;
    std::unique_ptr<TBitmap> FBackground;
};
