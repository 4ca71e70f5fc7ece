// The library's check box: a glyph from a strip of images (built from the system's check-box
// frames, or taken from an image list) beside its caption, with an optional third (grayed)
// state, a flat look that changes with the mouse and the focus, and a read-only switch that
// keeps clicks, Space and the accelerator from changing the state.
//
// Glyph strip: one block holds, for cbUnchecked, cbChecked and cbGrayed in this order, an
// enabled and a disabled image. A built strip has one block (two with Flat, the second equal to
// the first) of GlyphSize x GlyphSize images; an image-list strip has one block, two with Flat
// or DownGlyph, three with both.
#pragma once

#include "platform/gui/ButtonControls.h"
#include "ui/controls/ELMButtonControl.h"

class TELMCustomCheckBox : public TELMButtonControl {
    KELBOR_CLASS(TELMCustomCheckBox, TELMButtonControl)
public:
    explicit TELMCustomCheckBox(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    void WndProc(TMessage& Message) override;
    void Click() override;

    bool GetAllowGrayed() const { return FAllowGrayed; }
    void SetAllowGrayed(bool Value) { FAllowGrayed = Value; }
    virtual TCheckBoxState GetState() const { return FState; }
    void SetState(TCheckBoxState Value);
    bool GetChecked() override { return FState == cbChecked; }
    void SetChecked(bool Value) override;
    uint8_t GetGlyphNumber() const { return FGlyphNumber; }
    // 0 counts as 1.
    void SetGlyphNumber(uint8_t Value);
    void SetOnChange(TNotifyEvent Value) { FOnChange = std::move(Value); }

    // cbUnchecked to cbGrayed (with AllowGrayed) or cbChecked; cbChecked to cbUnchecked;
    // cbGrayed to cbChecked.
    virtual void Toggle();
    // The strip image shown now (see the header comment for the strip's layout).
    int32_t GlyphImageIndex();
    // Whether an image list holds a valid image for the glyph.
    bool HasListGlyph();

protected:
    void BuildGlyph() override;
    void LayoutAndDraw(TCanvas* Canvas, uint32_t Flags, const TRect& R) override;
    void DrawGlyphAndCaption(TCanvas* Canvas, bool Focus) override;
    void DrawGlyph(TCanvas* Canvas) override;
    void DoEnter() override;
    void DoChange(TObject* Sender) override;

private:
    TRect GlyphSourceRect();

    bool FAllowGrayed = false;
    TCheckBoxState FState = cbUnchecked;
    uint8_t FGlyphCount = 3;
    uint8_t FGlyphNumber = 3;
    TNotifyEvent FOnChange;
};

class TELMCheckBox : public TELMCustomCheckBox {
    KELBOR_CLASS(TELMCheckBox, TELMCustomCheckBox)
public:
    explicit TELMCheckBox(TComponent* AOwner) : TELMCustomCheckBox(AOwner) {}
    static void DeclareProperties(TPropTableBuilder& table);
};

// The theme state of a themed check-box image index, or -1 when the index draws no glyph.
int32_t ELMCheckBoxThemeState(int32_t Index);
