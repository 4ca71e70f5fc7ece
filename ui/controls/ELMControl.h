// The base of the library's window-less controls: theme flag, mouse enter/exit events,
// notification of bounds changes, an update count and the background provider interface.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/Controls.h"
#include "ui/controls/intfELMBackGround.h"

// Bits of a bounds change.
using TELMBoundsChanges = uint8_t;
constexpr TELMBoundsChanges bcSize = 1, bcPosition = 2;
using TELMBoundsChangeEvent = std::function<void(TObject* Sender, TELMBoundsChanges Changes)>;

// The library's own control messages.
constexpr UINT ELM_TRANSPARENTCHANGED = 0xB0CD, ELM_PARENTBACKCHANGED = 0xB0CE, ELM_AFTERENTER = 0xB0CF,
               ELM_AFTEREXIT = 0xB0D0, ELM_BACKCHANGED = 0xB0D4, ELM_THEMECHANGED = 0xB0D6;

class TELMControl : public TGraphicControl, public IELMBackground {
    KELBOR_CLASS(TELMControl, TGraphicControl)
public:
    explicit TELMControl(TComponent* AOwner);

    void SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) override;
    void WndProc(TMessage& Message) override;

    void BeginUpdate() { ++FUpdateCount; }
    // Counts down (never below 0); at 0 with Repaint, InvalidateControl.
    void EndUpdate(bool Repaint = true);
    bool IsUpdating() const { return FUpdateCount > 0; }
    int32_t GetUpdateCount() const { return FUpdateCount; }

    bool UsesThemes();
    bool GetCtlXP() const { return FCtlXP; }
    void SetCtlXP(bool Value);

    void SetOnMouseEnter(TNotifyEvent Value) { FOnELMMouseEnter = std::move(Value); }
    void SetOnMouseExit(TNotifyEvent Value) { FOnELMMouseExit = std::move(Value); }
    void SetOnBoundsChange(TELMBoundsChangeEvent Value) { FOnBoundsChange = std::move(Value); }

    virtual void DoThemeChanged();
    virtual bool HasThemeSupport() { return false; }
    virtual void DoBoundsChanged(TELMBoundsChanges Changes);
    virtual void DoMouseEnter();
    virtual void DoMouseExit();
    // Invalidate unless updating, loading, reading or destroying.
    virtual void InvalidateControl();

    // IELMBackground.
    TBitmap* GetBackBitmap() override;
    bool BackBitmapCheck() override;
    // Copies the background behind DestRect; answers true even when there is no bitmap.
    bool BackDrawArea(TCanvas* Canvas, const TRect& DestRect, TPoint Offset, uint32_t Flags) override;
    bool IsBackTransparent() override { return false; }
    void BackMapPoint(TPoint P, TPoint& Q) override;
    int32_t BackBitmapFlag() override { return 0; }
    void BackUpdate() override {}
    TControl* GetBackChild(int) override { return nullptr; }
    int GetBackChildCount() override { return 0; }

protected:
    // A black dashed one-pixel frame round the control, shown at design time.
    void DrawDesignFrame();
    // Fills the client rectangle with Color.
    void FillBackground();

    int32_t FUpdateCount = 0;
    bool FCtlXP = false;

private:
    TNotifyEvent FOnELMMouseEnter, FOnELMMouseExit;
    TELMBoundsChangeEvent FOnBoundsChange;
};
