// TELMFormStyler: paints its owner form's caption bar itself through the hooked window
// procedure: a gradient (or an owner-drawn background) and the caption text in the styler's
// font, alignment and colours. While hooked, the form draws its own caption bar (the native
// decorations are hidden), so that the styled caption is the one the user sees; the close box
// stays the system's and keeps working. Without fsUseFormCaption the styler keeps the form's
// caption and the window answers " " to text requests, so that no caption text of the system
// shows. One styler per process: a second raises ELMEOneInstError from its constructor.
#pragma once

#include <functional>
#include <memory>

#include "platform/gui/Alignment.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMWndProcComponent.h"

class TCustomForm;
class TELM3DCaption;

enum TELMPaintMode : uint8_t { pcNone, pcControl, pcOwnerDraw };
using TELMPaintEvent = std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& R)>;

enum TELMFormStyleOption : uint8_t {
    fsAdjustRect,
    fsUseDefaultFont,
    fsUseFontColor,
    fsInactiveGradient,
    fsDrawCaptionEvent,
    fsUseFormCaption,
    fsCheckSystemGradient
};
using TELMFormStyleOptions = TSet<TELMFormStyleOption, 8>;

class TELMFormStyler : public TELMWndProcComponent {
    KELBOR_CLASS(TELMFormStyler, TELMWndProcComponent)
public:
    explicit TELMFormStyler(TComponent* AOwner);
    ~TELMFormStyler() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void HookWindow() override;
    void UnhookWindow() override;
    void WndProc(TMessage& Message) override;

    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    TELMColorCount GetColors() const { return FColors; }
    void SetColors(TELMColorCount value);
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* value);
    TELM3DCaption* GetFont3D() const { return FFont3D.get(); }
    void SetFont3D(TELM3DCaption* value);
    TELMPaintMode GetPaintMode() const { return FPaintMode; }
    void SetPaintMode(TELMPaintMode value);
    TELMFormStyleOptions GetOptions() const { return FOptions; }
    void SetOptions(TELMFormStyleOptions value);
    void SetOnPaint(TELMPaintEvent value) { FOnPaint = std::move(value); }
    void SetOnCaptionPaint(TELMPaintEvent value) { FOnCaptionPaint = std::move(value); }

    // Whether the form's caption is active, from the last activation message.
    bool GetActive() const { return FActive; }
    // The caption text the styler keeps while the form shows " ".
    const AnsiString& GetSavedCaption() const { return FCaption; }

    // Paints the caption bar now (when enabled, hooked and the form is visible).
    void PaintCaption();
    // Has the form repaint its caption bar, through the activation message in its current state.
    void ForceNCPaint();

private:
    HWND FormHandle() const;
    TCustomForm* OwnerAsForm() const;
    void FontChanged(TObject* Sender);
    void Font3DChanged(TObject* Sender);

    TAlignment FAlignment = taLeftJustify;
    TELMColorCount FColors = 32;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TELM3DCaption> FFont3D;
    TELMPaintMode FPaintMode = pcControl;
    TELMFormStyleOptions FOptions = TELMFormStyleOptions::FromBits(99);
    TELMPaintEvent FOnPaint;
    TELMPaintEvent FOnCaptionPaint;
    bool FActive = false;
    AnsiString FCaption;
    bool FCaptionSaved = false;
};
