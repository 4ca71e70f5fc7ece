// The window-less push button's behaviour: a state machine driven by the mouse, the caption's
// accelerator, enabling and grouping; latched (Pressed) buttons in exclusive groups that share
// AllowAllUp; repeated clicks while held; an optional drop-down menu on the whole button or on a
// combo part at its right edge. Speed buttons and multimedia buttons draw on top of it.
//
// The state codes are shared by every graphic button and handed to the glyph as its image
// selector.
#pragma once

#include <cstdint>
#include <memory>

#include "ui/controls/ELMBaseControl.h"

class TELMButtonLayout;
class TELMFxCaption;
class TELMGlyph;
class TELMTimer;
class TPopupMenu;

constexpr uint8_t gbsUp = 0, gbsDisabled = 1, gbsHot = 2, gbsDown = 3, gbsPushed = 4, gbsMenu = 6, gbsDisabledDown = 7;

class TELMBaseGraphicButton : public TELMBaseControl {
    KELBOR_CLASS(TELMBaseGraphicButton, TELMBaseControl)
public:
    explicit TELMBaseGraphicButton(TComponent* AOwner);
    ~TELMBaseGraphicButton() override;
    static void DeclareProperties(TPropTableBuilder& table);

    uint8_t GetState() const { return FState; }
    uint8_t GetPrevState() const { return FPrevState; }
    // Moves the state machine; Force repaints an unchanged state.
    void SetState(uint8_t NewState, bool Force = false);

    bool GetPressed() const { return FPressed; }
    // Only a grouped button can be pressed; a pressed one is released only with AllowAllUp.
    void SetPressed(bool Value);
    int32_t GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int32_t Value);
    bool GetAllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);
    bool GetRepeatedClick() const { return FRepeatedClick; }
    void SetRepeatedClick(bool Value) { FRepeatedClick = Value; }
    uint16_t GetRepeatingDelay() const { return FRepeatingDelay; }
    void SetRepeatingDelay(uint16_t Value) { FRepeatingDelay = Value; }
    uint16_t GetRepeatingInterval() const { return FRepeatingInterval; }
    void SetRepeatingInterval(uint16_t Value) { FRepeatingInterval = Value; }
    bool GetDropDownCombo() const { return FDropDownCombo; }
    // Widens or narrows the button by DropDownComboWidth (not while loading).
    void SetDropDownCombo(bool Value);
    int32_t GetDropDownComboWidth() const { return FDropDownComboWidth; }
    void SetDropDownComboWidth(int32_t Value);
    TPopupMenu* GetDropDownMenu() const { return FDropDownMenu; }
    // Not owned; forgotten when the menu is freed.
    void SetDropDownMenu(TPopupMenu* Value);
    int32_t GetDropDownIndent() const { return FDropDownIndent; }
    void SetDropDownIndent(int32_t Value);
    bool GetDropDownRight() const { return FDropDownRight; }
    void SetDropDownRight(bool Value);
    bool GetHideHint() const { return FHideHint; }
    void SetHideHint(bool Value) { FHideHint = Value; }
    bool GetUseCaption() const { return FUseCaption; }
    void SetUseCaption(bool Value);
    TColor GetEnterColor() const { return FEnterColor; }
    void SetEnterColor(TColor Value);
    bool GetEnterColorChange() const { return FEnterColorChange; }
    void SetEnterColorChange(bool Value);
    bool GetMultiLine() const { return FMultiLine; }
    void SetMultiLine(bool Value);
    bool GetUseGlobalTimer() const { return FUseGlobalTimer; }
    void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }
    bool GetTransparent() const { return FTransparent; }
    virtual void SetTransparent(bool Value);
    bool GetAllowMouseOver() const { return FMouseTracking; }
    void SetAllowMouseOver(bool Value) { FMouseTracking = Value; }
    // Whether a menu sits on a separate combo part.
    bool GetComboActive() const { return FComboActive; }

    TELMButtonLayout* GetButtonLayout() const { return FLayout.get(); }
    void SetButtonLayout(TELMButtonLayout* Value);
    TELMFxCaption* GetFontFX() const { return FFontFX.get(); }
    void SetFontFX(TELMFxCaption* Value);
    TBitmap* GetGlyph() const;
    // Detaches the image list first (not while loading).
    void SetGlyph(TBitmap* Value);
    uint8_t GetNumGlyphs() const;
    void SetNumGlyphs(uint8_t Value);
    TELMGlyph* GetGlyphObject() const { return FGlyph.get(); }

    void SetOnDropDown(TNotifyEvent Value) { FOnDropDown = std::move(Value); }

    void Loaded() override;
    void WndProc(TMessage& Message) override;
    void DoMouseEnter() override;
    void DoMouseExit() override;
    void DoChange(TObject* Sender) override;
    // Opens the drop-down menu below the button (or right of it) and waits for it to close.
    void ShowDropDownMenu();
    // The button's point test: 0..Width and 0..Height with both ends included.
    virtual bool HitTest(int32_t X, int32_t Y);

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;
    void FontChanged() override;

    virtual bool HasImageListTest() { return GetImageList() != nullptr; }
    // The down state is drawn with the hot look when the mouse is over the button.
    virtual bool DownShowsHot() { return false; }
    // A released button goes back to hot rather than up.
    virtual bool HotWhenReleased();
    virtual bool ShowsHotState() { return false; }
    // Whether every state change repaints (multimedia buttons).
    virtual bool AlwaysRepaints() { return false; }
    virtual void RepeatTick();
    // Draws caption and glyph for the current state in R.
    virtual void DrawCaption(TCanvas* Canvas, const TRect& R);
    virtual void CheckMouseLeave();
    virtual AnsiString ThemeClassName() { return ""; }
    // Inside by HitTest when testing by control, else inside the client rectangle (edges included).
    bool IsInside(int32_t X, int32_t Y);
    // Step 5 of a state change: invalidate a transparent button without a background, else paint now.
    void RepaintButton();
    // Broadcasts the group message to the parent's controls.
    void NotifyGroup();
    void UpdateComboActive();
    void UpdateImageListGlyph();

    bool FRepeatedClick = false;
    bool FMouseTracking = false;
    bool FShiftedHitTest = false;
    std::unique_ptr<TELMButtonLayout> FLayout;
    std::unique_ptr<TELMFxCaption> FFontFX;
    uint16_t FRepeatingDelay = 500;
    uint16_t FRepeatingInterval = 100;
    bool FDropDownCombo = false;
    int32_t FDropDownComboWidth = 12;
    TNotifyEvent FOnDropDown;
    bool FHideHint = true;
    bool FUseCaption = true;
    TPopupMenu* FDropDownMenu = nullptr;
    TColor FEnterColor = clCaptionText;
    int32_t FDropDownIndent = 0;
    int32_t FGroupIndex = 0;
    bool FDrawEnabled = true;
    bool FDropDownRight = false;
    bool FEnterColorChange = false;
    bool FMultiLine = false;
    bool FPressed = false;
    bool FHeld = false;
    bool FTimerRequest = false;
    bool FUseGlobalTimer = false;
    uint8_t FCaptionDown = 0;
    uint8_t FState = gbsUp;
    uint8_t FPrevState = gbsUp;
    bool FAllowAllUp = false;
    bool FHitTestByControl = true;
    bool FComboActive = false;
    bool FTransparent = false;
    std::unique_ptr<TELMGlyph> FGlyph;

private:
    void StartLeaveTimer();
    void StartRepeatTimer();
    // Frees a timer, or only stops it while its own tick runs (freed when the tick ends).
    void DropTimer(std::unique_ptr<TELMTimer>& Timer);
    void LeaveTick();
    void RepeatTimerTick();
    void DialogChar(TMessage& Message);
    void ButtonPressed(TMessage& Message);
    void EnabledChanged();
    bool IgnoresInactive() const;

    std::unique_ptr<TELMTimer> FLeaveTimer;
    std::unique_ptr<TELMTimer> FRepeatTimer;
    int FInTick = 0;
    bool FDropLeave = false, FDropRepeat = false;
};
