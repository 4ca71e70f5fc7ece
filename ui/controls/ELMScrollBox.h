// The library's scroll box: the standard scroll box framed by a bevel drawn in the non-client
// area (in the Windows mode the window's own client edge is the frame), optionally transparent
// over its parent's background, repainting and telling its children after scrolling.
#pragma once

#include <memory>

#include "platform/gui/ScrollBars.h"
#include "ui/controls/intfELMBackGround.h"
#include "ui/foundation/ELMBevel.h"

// The scroll box's bevel: the Windows mode by default, its frame being the window's border.
class TELMScrollBoxBevel : public TELMBevel {
    KELBOR_CLASS(TELMScrollBoxBevel, TELMBevel)
public:
    TELMScrollBoxBevel();
};

class TELMCustomScrollBox : public TScrollBox, public IELMBackground {
    KELBOR_CLASS(TELMCustomScrollBox, TScrollBox)
public:
    explicit TELMCustomScrollBox(TComponent* AOwner);
    ~TELMCustomScrollBox() override;

    void WndProc(TMessage& Message) override;

    TELMScrollBoxBevel* GetBevel() const { return FBevel.get(); }
    // Copies the settings and sends ELM_BEVELCHANGED to the box.
    void SetBevel(TELMBevel* Value);
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool GetInstantUpdate() const { return FInstantUpdate; }
    void SetInstantUpdate(bool Value) { FInstantUpdate = Value; }
    bool GetCtlXP() const { return FCtlXP; }
    void SetCtlXP(bool Value) { FCtlXP = Value; }
    bool GetFullRepaint() const { return FFullRepaint; }
    void SetFullRepaint(bool Value) { FFullRepaint = Value; }
    // Keeps windows only for the windowed children in view: set, and after every scroll, the
    // children inside the client area get their windows and those outside lose them.
    bool GetSaveResources() const { return FSaveResources; }
    void SetSaveResources(bool Value);
    void SetOnScroll(TNotifyEvent Value) { FOnScroll = std::move(Value); }

    // IELMBackground: the parent's background behind the box, for transparent children.
    TBitmap* GetBackBitmap() override;
    bool BackBitmapCheck() override { return ELMBackBitmapCheck(this); }
    bool BackDrawArea(TCanvas*, const TRect&, TPoint, uint32_t) override { return false; }
    bool IsBackTransparent() override { return FTransparent; }
    void BackMapPoint(TPoint P, TPoint& Q) override { ELMBackMapPoint(this, P, Q); }
    int32_t BackBitmapFlag() override { return ELMBackBitmapFlag(this); }
    void BackUpdate() override;
    TControl* GetBackChild(int Index) override { return GetControl(Index); }
    int GetBackChildCount() override { return GetControlCount(); }

protected:
    void CreateParams(TCreateParams& Params) override;

private:
    void BevelChanged();
    void Scrolled(TMessage& Message);
    void SaveResourcesPass();

    std::unique_ptr<TELMScrollBoxBevel> FBevel;
    bool FTransparent = false, FInstantUpdate = true, FCtlXP = true, FFullRepaint = false, FSaveResources = false;
    bool FInSaveResources = false;
    // Every FScrollInterval-th scroll message repaints with InstantUpdate.
    uint8_t FScrollInterval = 1, FScrollCount = 0;
    TNotifyEvent FOnScroll;
};

class TELMScrollBox : public TELMCustomScrollBox {
    KELBOR_CLASS(TELMScrollBox, TELMCustomScrollBox)
public:
    explicit TELMScrollBox(TComponent* AOwner) : TELMCustomScrollBox(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
};
