// The base of the library's windowed controls: transparency over a background provider, a face
// controller that may swap the appearance while the mouse is over the control, mouse enter/exit,
// an update count, run-time moving and sizing with the mouse, an image-list reference and an
// owned bitmap effect object. Themes are never active here, so every painter takes its plain path.
#pragma once

#include <memory>

#include "platform/gui/Controls.h"
#include "ui/controls/ELMControl.h"
#include "ui/controls/ELMImageReference.h"
#include "ui/controls/intfELMBackGround.h"
#include "ui/foundation/ELMFaceController.h"

class TELMBevel;
class TELMBitmapEffectObject;
class TELMCustomImageList;
class TELMFillObject;
class TELM3DCaption;

class TELMCustomControl : public TCustomControl, public IELMBackground, public IELMFaceControl {
    KELBOR_CLASS(TELMCustomControl, TCustomControl)
public:
    explicit TELMCustomControl(TComponent* AOwner);
    ~TELMCustomControl() override;

    void WndProc(TMessage& Message) override;

    void BeginUpdate() { ++FUpdateCount; }
    // Counts down (never below 0); at 0 with Repaint, InvalidateControl.
    virtual void EndUpdate(bool Repaint = true);
    bool IsUpdating() const { return FUpdateCount > 0; }
    int32_t GetUpdateCount() const { return FUpdateCount; }

    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    bool GetFlat() const { return FFlat; }
    void SetFlat(bool Value) { FFlat = Value; }
    bool GetCtlXP() const { return FCtlXP; }
    void SetCtlXP(bool Value) { FCtlXP = Value; }
    bool GetRepaintEnabled() const { return FRepaintEnabled; }
    void SetRepaintEnabled(bool Value) { FRepaintEnabled = Value; }
    TELMCustomImageList* GetImageList() const { return FImageRef.GetImageList(); }
    // Not owned; the control follows the list's changes and forgets it when it is freed.
    void SetImageList(TELMCustomImageList* Value) { FImageRef.SetImageList(Value); }
    int32_t GetImageIndex() const { return FImageRef.GetImageIndex(); }
    // Negative values are ignored.
    void SetImageIndex(int32_t Value) { FImageRef.SetImageIndex(Value); }
    int32_t GetListIndex() const { return FImageRef.GetListIndex(); }
    void SetListIndex(int32_t Value) { FImageRef.SetListIndex(Value); }
    TELMFaceController* GetFaceController() const { return FFaceController; }
    // Not owned; the control registers with the controller.
    void SetFaceController(TELMFaceController* Value);
    TELMBitmapEffectObject* GetBackFX() const { return FBackFX.get(); }

    bool GetAllowMoving() const { return FAllowMoving; }
    void SetAllowMoving(bool Value) { FAllowMoving = Value; }
    bool GetAllowSizing() const { return FAllowSizing; }
    void SetAllowSizing(bool Value) { FAllowSizing = Value; }
    bool GetSizeGrip() const { return FSizeGrip; }
    void SetSizeGrip(bool Value);
    bool GetControlLocked() const { return FControlLocked; }
    void SetControlLocked(bool Value) { FControlLocked = Value; }
    bool GetAutoBringToFront() const { return FAutoBringToFront; }
    void SetAutoBringToFront(bool Value) { FAutoBringToFront = Value; }
    // When set, a press over a child control does not start a move.
    void SetChildHitCheck(bool Value) { FChildHitCheck = Value; }

    void SetOnMove(TNotifyEvent Value) { FOnMove = std::move(Value); }
    void SetOnAfterEnter(TNotifyEvent Value) { FOnAfterEnter = std::move(Value); }
    void SetOnAfterExit(TNotifyEvent Value) { FOnAfterExit = std::move(Value); }
    void SetOnMouseEnter(TNotifyEvent Value) { FOnELMMouseEnter = std::move(Value); }
    void SetOnMouseExit(TNotifyEvent Value) { FOnELMMouseExit = std::move(Value); }

    virtual void DoMove();
    // The area in which a press starts a move, and the grip area used with SizeGrip.
    virtual TRect GetDragRect() { return GetClientRect(); }
    virtual TRect GetSizeGripRect() { return GetClientRect(); }
    virtual bool IsMouseAbove() { return FMouseAbove; }

    // Face-aware getters: the face controller's value for the current state, else the own one.
    TFont* GetFaceFont();
    TELM3DCaption* GetFaceFont3D();
    bool GetFaceTransparent();
    bool GetFaceCtlXP();
    bool GetFaceCtl3D();
    TColor GetFaceColor();
    TELMFillObject* GetFaceFillObject();
    TELMBitmapEffectObject* GetFaceBackFX();
    TELMBevel* GetFaceBevel();

    virtual bool HasTransparentBackground();
    virtual void DrawBackground();
    // Invalidate while repainting is enabled.
    virtual void InvalidateControl();
    virtual bool ShowDesignFrame() { return true; }
    virtual void DoChange(TObject* Sender);
    virtual void DoMouseEnter();
    virtual void DoMouseExit();

    // IELMBackground.
    TBitmap* GetBackBitmap() override;
    bool BackBitmapCheck() override { return ELMBackBitmapCheck(this); }
    bool BackDrawArea(TCanvas*, const TRect&, TPoint, uint32_t) override { return false; }
    bool IsBackTransparent() override { return FTransparent; }
    void BackMapPoint(TPoint P, TPoint& Q) override { Q = P; }
    int32_t BackBitmapFlag() override { return ELMBackBitmapFlag(this); }
    void BackUpdate() override;
    TControl* GetBackChild(int Index) override { return GetControl(Index); }
    int GetBackChildCount() override { return GetControlCount(); }

    // IELMFaceControl.
    bool FaceIsFocused() override { return FHasFocus; }
    bool FaceIsMouseAbove() override { return FMouseAbove; }
    bool FaceOwnTransparent() override { return FTransparent; }
    bool FaceOwnCtlXPStyle() override { return FCtlXP; }
    bool FaceOwnCtlXP() override { return FCtlXP; }
    bool FaceOwnCtl3D() override { return GetCtl3D(); }
    bool FaceIsEnabled() override { return GetEnabled(); }
    TColor FaceOwnColor() override { return GetColor(); }

protected:
    void Paint() override;
    void CreateParams(TCreateParams& Params) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void DrawDesignFrame();

    int32_t FUpdateCount = 0;

private:
    void HitTest(TMessage& Message);
    void RaiseWindow();

    bool FAutoBringToFront = true, FHotFace = false, FMouseAbove = false, FHasFocus = false, FFlat = false,
         FTransparent = false, FRepaintEnabled = true;
    TELMImageReference FImageRef;
    TNotifyEvent FOnAfterEnter, FOnAfterExit, FOnELMMouseEnter, FOnELMMouseExit, FOnMove;
    bool FAllowMoving = false, FAllowSizing = false, FSizeGrip = false, FMoving = false, FChildHitCheck = false,
         FControlLocked = false;
    uint8_t FSizingBorder = 4;
    TELMFaceController* FFaceController = nullptr;
    std::unique_ptr<TELMBitmapEffectObject> FBackFX;
    bool FCtlXP = true;
};
