// TELMButtonControl: the base of the library's focusable two-state controls (the check box). It
// keeps the glyph strip the control builds or takes from an image list, the glyph/text layout,
// the focus look and the read-only switch; a press on a control that cannot take the focus is
// dropped. TELMButtonActionLink keeps the Checked state of such a control in step with an
// action.
//
// The glyph bitmap is built when a paint needs it and freed at the end of every paint.
#pragma once

#include <memory>

#include "platform/gui/ActnList.h"
#include "ui/controls/ELMCustomPanel.h"
#include "ui/foundation/ELMGraph.h"

class TELMGlyphTextLayout;
class TELM3DCaption;

class TELMButtonControl : public TELMCustomPanel {
    KELBOR_CLASS(TELMButtonControl, TELMCustomPanel)
public:
    explicit TELMButtonControl(TComponent* AOwner);
    ~TELMButtonControl() override;
    static void DeclareProperties(TPropTableBuilder& table);

    void WndProc(TMessage& Message) override;
    void Loaded() override;
    void Click() override;
    // Re-measures AutoSize and paints at once (not while loading).
    void InvalidateControl() override;

    TELMGlyphTextLayout* GetAlignment() const { return FLayout.get(); }
    void SetAlignment(TELMGlyphTextLayout* Value);
    TELM3DCaption* GetFont3D() const { return FFont3D.get(); }
    void SetFont3D(TELM3DCaption* Value);
    bool GetDownGlyph() const { return FDownGlyph; }
    void SetDownGlyph(bool Value);
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    bool GetUseBitmap() const { return FUseBitmap; }
    void SetUseBitmap(bool Value);
    bool GetGlyphFlat() const { return FGlyphFlat; }
    void SetGlyphFlat(bool Value);
    TELMGlyphTextFocusStyle GetFocusStyle() const { return FFocusStyle; }
    void SetFocusStyle(TELMGlyphTextFocusStyle Value);
    TColor GetFocusColor() const { return FFocusColor; }
    void SetFocusColor(TColor Value);
    bool GetUseFocusColor() const { return FUseFocusColor; }
    void SetUseFocusColor(bool Value);
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    uint8_t GetGlyphSize() const { return FGlyphSize; }
    void SetGlyphSize(uint8_t Value);
    TColor GetGlyphTransparentColor() const { return FGlyphTransparentColor; }
    void SetGlyphTransparentColor(TColor Value);
    bool GetGlyphTransparent() const { return FGlyphTransparent; }
    void SetGlyphTransparent(bool Value);

    virtual bool IsReadOnly() { return FReadOnly; }
    virtual bool IsPressed() { return FPressed; }
    virtual bool GetChecked() { return false; }
    virtual void SetChecked(bool) {}
    virtual bool CanToggle() { return !FReadOnly; }
    virtual bool IsDownGlyph() { return FDownGlyph; }
    // Frees the glyph bitmap, creates an empty one and builds it.
    void RebuildGlyph();
    // The glyph bitmap while it exists (between a build and the end of a paint), else null.
    TBitmap* GetGlyphBitmap() const { return FGlyphBitmap.get(); }
    int32_t GetGlyphWidth() const { return FGlyphWidth; }
    int32_t GetGlyphHeight() const { return FGlyphHeight; }
    // The rectangles of the last layout, in client coordinates.
    const TRect& GetTextRect() const { return FTextRect; }
    const TRect& GetGlyphRect() const { return FGlyphRect; }
    const TRect& GetFocusRect() const { return FFocusRect; }
    // Whether themes draw the control: never here, so every path takes the bitmap strip.
    bool ControlUsesThemes() const;

    void SetAction(TBasicAction* Action);

protected:
    void Paint() override;
    void CreateParams(TCreateParams& Params) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
    void DoExit() override;
    void DoMouseEnter() override;
    void DoMouseExit() override;

    virtual void BuildGlyph() {}
    virtual void TextChanged() {}
    virtual void MeasureAutoSize();
    // Lays out and draws glyph and caption on Canvas with the given drawing flags.
    virtual void LayoutAndDraw(TCanvas* Canvas, uint32_t Flags, const TRect& R) = 0;
    // Draws glyph, caption and (with Focus) the focus rectangle; without Focus it only measures.
    virtual void DrawGlyphAndCaption(TCanvas* Canvas, bool Focus) = 0;
    virtual void DrawGlyph(TCanvas* Canvas) = 0;
    // Paints the parent's background (or Color) into R of Canvas.
    void DrawBackgroundRect(TCanvas* Canvas, const TRect& R);
    // Draws the focus rectangle of the focus style around R.
    void DrawFocus(TCanvas* Canvas, const TRect& R);
    void FreeGlyphBitmap();

    std::unique_ptr<TBitmap> FGlyphBitmap;
    int32_t FGlyphWidth = 0, FGlyphHeight = 0;
    uint8_t FGlyphSize = 0;
    TRect FBlockRect, FTextRect, FGlyphRect, FFocusRect;
    bool FClicksDisabled = false;
    bool FPressed = false;

private:
    friend class TELMButtonActionLink;
    void LayoutChanged(TObject*);

    std::unique_ptr<TELMGlyphTextLayout> FLayout;
    bool FDownGlyph = false;
    bool FFreeGlyphAfterPaint = true;
    bool FAutoSize = false;
    bool FUseBitmap = false;
    bool FGlyphFlat = false;
    std::unique_ptr<TELM3DCaption> FFont3D;
    TELMGlyphTextFocusStyle FFocusStyle = fcText;
    TColor FFocusColor = clGray;
    bool FUseFocusColor = false;
    bool FReadOnly = false;
    TColor FGlyphTransparentColor = clOlive;
    bool FGlyphTransparent = false;
    std::unique_ptr<TActionLink> FActionLink;
};

// Keeps a button control's Checked state equal to its action's.
class TELMButtonActionLink : public TActionLink {
public:
    explicit TELMButtonActionLink(TObject* Client);
    // True when the action is linked and the client's Checked already equals the action's.
    bool IsCheckedLinked() const;

protected:
    void SetChecked(bool Value) override;
    void SetCaption(const AnsiString& Value) override;
    void SetEnabled(bool Value) override;
    void SetHint(const AnsiString& Value) override;
    void SetVisible(bool Value) override;

private:
    TELMButtonControl* FClient = nullptr;
};
