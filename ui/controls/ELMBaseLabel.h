// The base of the library's text labels: caption options and alignment, auto size, a blinking
// caption on a timer of the library's pool, and an accelerator that focuses another control.
#pragma once

#include <memory>

#include "ui/controls/ELMBaseGraphicControl.h"
#include "ui/foundation/ELMGraph.h"

class TELMTimer;

enum TELMLabelOption : uint8_t { loPathEllipsis, loEndEllipsis, loEditControl };
using TELMLabelOptions = TSet<TELMLabelOption, 8>;

// The colour value that means "no colour" (the hidden blink phase then draws nothing).
constexpr TColor ELMNoColor = 0x1FFFFFFF;

class TELMBaseLabel : public TELMBaseGraphicControl {
    KELBOR_CLASS(TELMBaseLabel, TELMBaseGraphicControl)
public:
    explicit TELMBaseLabel(TComponent* AOwner);
    ~TELMBaseLabel() override;

    void WndProc(TMessage& Message) override;
    void Loaded() override;

    // Index 0 AutoSize, 1 MultiLine, 2 ShowAccelChar, 3 Twinkle.
    bool GetBoolValue(int Index) const;
    void SetBoolValue(int Index, bool Value);
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value) { SetBoolValue(0, Value); }
    bool GetMultiLine() const { return FMultiLine; }
    void SetMultiLine(bool Value) { SetBoolValue(1, Value); }
    bool GetShowAccelChar() const { return FShowAccelChar; }
    void SetShowAccelChar(bool Value) { SetBoolValue(2, Value); }
    bool GetTwinkle() const { return FTwinkle; }
    void SetTwinkle(bool Value) { SetBoolValue(3, Value); }

    TELMAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TELMAlignment Value);
    TELMLabelOptions GetOptions() const { return FOptions; }
    void SetOptions(TELMLabelOptions Value);
    // Index 0 TwinkleVisible, 1 TwinkleInVisible (milliseconds each phase lasts).
    uint32_t GetTwinkleInterval(int Index) const { return Index == 0 ? FTwinkleVisible : FTwinkleInVisible; }
    void SetTwinkleInterval(int Index, uint32_t Value);
    uint32_t GetTwinkleVisible() const { return FTwinkleVisible; }
    void SetTwinkleVisible(uint32_t Value) { SetTwinkleInterval(0, Value); }
    uint32_t GetTwinkleInVisible() const { return FTwinkleInVisible; }
    void SetTwinkleInVisible(uint32_t Value) { SetTwinkleInterval(1, Value); }
    // The colour of the caption in the hidden phase; ELMNoColor draws nothing then.
    TColor GetTwinkleColor() const { return FTwinkleColor; }
    void SetTwinkleColor(TColor Value);
    bool GetFontSmoothing() const { return FFontSmoothing; }
    void SetFontSmoothing(bool Value);
    bool GetUseGlobalTimer() const { return FUseGlobalTimer; }
    void SetUseGlobalTimer(bool Value) { FUseGlobalTimer = Value; }
    TWinControl* GetFocusControl() const { return FFocusControl; }
    void SetFocusControl(TWinControl* Value);
    // True while the caption is in its shown blink phase.
    bool GetTwinkleShown() const { return FTwinkleShown; }

    // Resizes the label to its caption (when AutoSize is on and it is neither painting nor loading).
    virtual void AdjustBounds();

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // The DrawText flags of Options.
    uint32_t OptionFlags() const;
    // Fills the client area with Color unless the label is transparent.
    void PaintBackground();

    bool FPainting = false;

private:
    void TwinkleTick();
    void StartTwinkle();
    void StopTwinkle();

    bool FShowAccelChar = true, FMultiLine = false, FTwinkle = false;
    TELMAlignment FAlignment = agTopLeft;
    TELMLabelOptions FOptions;
    std::unique_ptr<TELMTimer> FTimer;
    uint32_t FTwinkleVisible = 700, FTwinkleInVisible = 700;
    TColor FTwinkleColor = ELMNoColor;
    bool FFontSmoothing = false, FUseGlobalTimer = false;
    TWinControl* FFocusControl = nullptr;
    bool FAutoSize = true;
    bool FTwinkleShown = true;
};
