// The library's push buttons: TELMCustomButton is the class library's TButton drawn by the
// library itself (owner-drawn through CN_DRAWITEM) in one of the button styles, with a glyph,
// a glyph/text layout and caption effects, repeated clicks while held down and a drop-down
// menu. TELMButton publishes the drop-down settings.
//
// A click of a button with a drop-down menu fires OnClick and then opens the menu below the
// button (or to its right); the modal result is not applied then. A double click counts as a
// second press.
#pragma once

#include <memory>

#include "platform/gui/StdCtrls.h"
#include "ui/controls/intfELMBackGround.h"
#include "ui/foundation/ELMGraph.h"

class TELMButtonLayout;
class TELMChangeLink;
class TELMCustomImageList;
class TELMFxCaption;
class TELMGlyph;
class TELMTimer;
class TPopupMenu;

// The TrueType face the library switches a rotated caption to.
extern const char* const ELMDefaultTrueTypeFontName;

class TELMCustomButton : public TButton, public IELMBackground {
    KELBOR_CLASS(TELMCustomButton, TButton)
public:
    explicit TELMCustomButton(TComponent* AOwner);
    ~TELMCustomButton() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void WndProc(TMessage& Message) override;
    void Click() override;
    void Loaded() override;
    void SetVisible(bool value) override;
    void DefineProperties(TFiler& Filer) override;

    TELMButtonLayout* GetButtonLayout() const { return FButtonLayout.get(); }
    void SetButtonLayout(TELMButtonLayout* Value);
    TELMUserButtonStyle GetButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TELMUserButtonStyle Value);
    bool GetCtlXP() const { return FCtlXP; }
    void SetCtlXP(bool Value);
    TELMFxCaption* GetFontFX() const { return FFontFX.get(); }
    void SetFontFX(TELMFxCaption* Value);
    TBitmap* GetGlyph() const;
    // Detaches an assigned image list first (not while loading).
    void SetGlyph(TBitmap* Value);
    uint8_t GetNumGlyphs() const;
    void SetNumGlyphs(uint8_t Value);
    bool GetHideHint() const { return FHideHint; }
    void SetHideHint(bool Value) { FHideHint = Value; }
    bool GetUseCaption() const { return FUseCaption; }
    void SetUseCaption(bool Value);
    bool GetMultiLine() const { return FMultiLine; }
    void SetMultiLine(bool Value);
    // Not owned; the glyph is fetched from the list (cleared when it holds no image there).
    TELMCustomImageList* GetImageList() const { return FImageList; }
    void SetImageList(TELMCustomImageList* Value);
    int32_t GetImageIndex() const { return FImageIndex; }
    // Negative indexes are ignored.
    void SetImageIndex(int32_t Value);
    int32_t GetListIndex() const { return FListIndex; }
    void SetListIndex(int32_t Value);
    bool GetRepeatedClick() const { return FRepeatedClick; }
    void SetRepeatedClick(bool Value) { FRepeatedClick = Value; }
    uint16_t GetRepeatingDelay() const { return FRepeatingDelay; }
    void SetRepeatingDelay(uint16_t Value) { FRepeatingDelay = Value; }
    uint16_t GetRepeatingInterval() const { return FRepeatingInterval; }
    void SetRepeatingInterval(uint16_t Value) { FRepeatingInterval = Value; }
    bool GetUseGlobalTimer() const { return FUseGlobalTimer; }
    void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }

    // Not owned; a free notification clears it.
    TPopupMenu* GetDropDownMenu() const { return FDropDownMenu; }
    void SetDropDownMenu(TPopupMenu* Value);
    int32_t GetDropDownIndent() const { return FDropDownIndent; }
    void SetDropDownIndent(int32_t Value) { FDropDownIndent = Value; }
    bool GetDropDownRight() const { return FDropDownRight; }
    void SetDropDownRight(bool Value) { FDropDownRight = Value; }
    void SetOnDropDown(TNotifyEvent Value) { FOnDropDown = std::move(Value); }
    // Fired on entering when the button is in its normal state, and on leaving.
    void SetOnELMMouseEnter(TNotifyEvent Value) { FOnELMMouseEnter = std::move(Value); }
    void SetOnELMMouseExit(TNotifyEvent Value) { FOnELMMouseExit = std::move(Value); }

    bool GetMouseOver() const { return FMouseOver; }
    // 0 normal, 1 disabled, 2 mouse over, 4 pushed: the state the last owner drawing used.
    uint8_t GetDrawState() const { return FDrawState; }
    bool IsRepeating() const { return FRepeatTimer != nullptr; }
    bool IsMenuShowing() const { return FMenuShowing; }
    // The transparent look: the parent's background shows through the face.
    bool HasTransparentLook() const;

    // IELMBackground.
    TBitmap* GetBackBitmap() override;
    bool BackBitmapCheck() override;
    bool BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t Flags) override;
    bool IsBackTransparent() override { return HasTransparentLook(); }
    void BackMapPoint(TPoint P, TPoint& Q) override;
    int32_t BackBitmapFlag() override;
    void BackUpdate() override { Invalidate(); }
    TControl* GetBackChild(int) override { return nullptr; }
    int GetBackChildCount() override { return 0; }

protected:
    void CreateParams(TCreateParams& Params) override;
    void SetButtonStyle(bool ADefault) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void FontChanged() override;
    // Draws the face, glyph and caption of an owner-draw request.
    virtual void DrawItem(const TDrawItemStruct& Item);
    virtual void DrawGlyphAndCaption(TCanvas* Canvas, const TRect& R, uint8_t State);
    virtual void RepeatTick();
    void ShowDropDownMenu();

private:
    void FetchImage();
    void StopRepeat();
    void LayoutChanged(TObject* Sender);
    void FontFXChanged(TObject* Sender);
    void CaptionFontChanged(bool FromFontFX);
    void ReadStyle(TReader& Reader);
    void ReadExtStyle(TReader& Reader);

    std::unique_ptr<TELMButtonLayout> FButtonLayout;
    TPopupMenu* FDropDownMenu = nullptr;
    int32_t FDropDownIndent = 0;
    bool FDropDownRight = false;
    bool FMenuShowing = false;
    std::unique_ptr<TELMFxCaption> FFontFX;
    bool FNoFocusOnDropDown = false;
    bool FRepeatedClick = false;
    uint16_t FRepeatingDelay = 500;
    uint16_t FRepeatingInterval = 100;
    bool FUseGlobalTimer = false;
    bool FPushedLook = false;
    bool FActiveDefault = false;
    bool FMouseOver = false;
    uint8_t FDrawState = 0;
    std::unique_ptr<TELMTimer> FRepeatTimer;
    TELMUserButtonStyle FButtonStyle = ubsWin40;
    bool FUseCaption = true;
    bool FHideHint = true;
    bool FMultiLine = false;
    bool FCtlXP = true;
    bool FInFontChange = false;
    TELMCustomImageList* FImageList = nullptr;
    std::unique_ptr<TELMChangeLink> FImageChangeLink;
    int32_t FImageIndex = 0;
    int32_t FListIndex = 0;
    std::unique_ptr<TELMGlyph> FGlyph;
    TNotifyEvent FOnDropDown, FOnELMMouseEnter, FOnELMMouseExit;
};

class TELMButton : public TELMCustomButton {
    KELBOR_CLASS(TELMButton, TELMCustomButton)
public:
    explicit TELMButton(TComponent* AOwner) : TELMCustomButton(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
};
