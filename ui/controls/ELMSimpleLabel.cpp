/*
 * Draws a caption with 3D text effects and, in a jump mode, opens a target when the label is
 * clicked. AdjustBounds and Paint both take their flags from CaptionFlags, so the measured size
 * fits the drawn text, and both step back while FPainting is set. The jump state lives in the
 * label's own font: SetJumpMode sets its colour and underline, and a left press and release switch
 * it between the active and inactive colours. The mode also decides whether a click opens the
 * target, reaches the base class or does nothing.
 */
#include "ui/controls/ELMSimpleLabel.h"

#include "platform/gfx/Gdi.h"
#include "platform/os/SystemInfo.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"
#include "ui/foundation/ELM3DCaption.h"

TELMCustomSimpleLabel::TELMCustomSimpleLabel(TComponent* AOwner)
    : TELMBaseLabel(AOwner), FFont3D(std::make_unique<TELM3DCaption>()) {
    // The callback captures this, so it must not outlive the label; the destructor detaches it.
    FFont3D->SetOnChange([this](TObject*) { Invalidate(); });
}

// FFont3D is destroyed only after this body has run. Detaching first keeps a late change notice
// from calling Invalidate on a label that is already being torn down.
TELMCustomSimpleLabel::~TELMCustomSimpleLabel() { FFont3D->SetOnChange(nullptr); }

// Passes the settings to the owned object instead of replacing the pointer, so the change callback
// stays attached. Null is ignored.
void TELMCustomSimpleLabel::SetFont3D(TELM3DCaption* Value) {
    if (Value) FFont3D->Assign(Value);
}

// Only stores the colour: the font takes it at the next SetJumpMode, press or release. Every index
// other than 0 sets the inactive colour.
void TELMCustomSimpleLabel::SetJumpColor(int Index, TColor Value) {
    (Index == 0 ? FActiveColor : FInActiveColor) = Value;
}

// Runs in full even when the mode is unchanged, so it also serves to apply the current inactive
// colour to the font. Leaving for jmNone sets the font to black, whatever colour it had before.
void TELMCustomSimpleLabel::SetJumpMode(TELMJumpModes Value) {
    FJumpMode = Value;
    TFont* font = GetFont();
    if (Value == jmNone) {
        if (!IsDesigning()) SetCursor(crDefault);
        font->SetColor(clBlack);
        // The underline is touched only while FJumpUnderline is set; with it off, the font keeps
        // the style it has.
        if (FJumpUnderline) font->SetStyle(font->GetStyle() - TFontStyles{fsUnderline});
    } else {
        if (!IsDesigning()) SetCursor(crHandPoint);
        font->SetColor(FInActiveColor);
        if (FJumpUnderline) font->SetStyle(font->GetStyle() | TFontStyles{fsUnderline});
    }
}

void TELMCustomSimpleLabel::DefineProperties(TFiler& Filer) {
    TELMBaseLabel::DefineProperties(Filer);
    // Written by older versions in place of JumpMode; only read.
    Filer.DefineProperty(
        "UseAsJump", [this](TReader& reader) { FUseAsJump = reader.ReadBoolean(); }, nullptr, false);
}

// The old flag is applied once loading is done, when FInActiveColor has its stored value for
// SetJumpMode to copy. A true flag overrides a stored JumpMode.
void TELMCustomSimpleLabel::Loaded() {
    TELMBaseLabel::Loaded();
    if (FUseAsJump) SetJumpMode(jmInternet);
}

// A caption "a@b" with an empty or blank Jump gives "mailto:a@b" in jmInternet and plain "a@b" in
// jmApplication. A Jump text that holds "@" is returned without the prefix.
AnsiString TELMCustomSimpleLabel::JumpTarget() const {
    if (FJumpMode != jmInternet && FJumpMode != jmApplication) return AnsiString();
    AnsiString target = Trim(FJump);
    if (!target.empty()) return target;
    target = GetCaption();
    if (FJumpMode == jmInternet && target.find('@') != AnsiString::npos) target = "mailto:" + target;
    return target;
}

void TELMCustomSimpleLabel::Click() {
    switch (FJumpMode) {
        case jmInternet:
        case jmApplication:
            // A target that fails to open turns the label into a plain one: SetJumpMode resets the
            // cursor and font, and later clicks do nothing until a mode is set again.
            if (!ShellOpen(JumpTarget())) SetJumpMode(jmNone);
            break;
        case jmCustom: TELMBaseLabel::Click(); break;
        case jmNone: break;
    }
}

void TELMCustomSimpleLabel::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft && FJumpMode != jmNone) {
        GetFont()->SetColor(FActiveColor);
        // Counts left presses in a jump mode, whether or not a click follows.
        ++FClickCount;
    }
    TELMBaseLabel::MouseDown(Button, Shift, X, Y);
}

void TELMCustomSimpleLabel::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
    if (Button == mbLeft && FJumpMode != jmNone) GetFont()->SetColor(FInActiveColor);
    TELMBaseLabel::MouseUp(Button, Shift, X, Y);
}

uint32_t TELMCustomSimpleLabel::CaptionFlags() const {
    uint32_t flags = OptionFlags();
    if (!GetMultiLine()) flags |= DT_SINGLELINE;
    return flags;
}

// Left and top stay fixed, so the label grows to the right and downwards. Nothing is measured
// during loading, when caption and font may still be incomplete.
void TELMCustomSimpleLabel::AdjustBounds() {
    if (FPainting || !GetAutoSize() || IsLoading()) return;
    // Multi-line text is measured from the present width, which is the limit for wrapping; a
    // single line starts from zero. A label 120 wide thus starts with {0, 0, 120, 0} or {0, 0, 0,
    // 0}.
    TRect r{0, 0, GetMultiLine() ? GetWidth() : 0, 0};
    ELMMeasureText(GetCaption(), FFont3D.get(), r, GetFont(), GetMultiLine(), GetShowAccelChar(), 0, CaptionFlags());
    SetBounds(GetLeft(), GetTop(), r.Width(), r.Height());
}

void TELMCustomSimpleLabel::Paint() {
    if (FPainting || IsLoading()) return;
    FPainting = true;
    // Clears the flag on every way out, including an exception; a flag left set would stop all
    // later painting and sizing.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FPainting};
    PaintBackground();
    TCanvas* canvas = GetCanvas();
    TRect r = GetClientRect();
    uint32_t flags = CaptionFlags();
    const TELMAlignment alignment = GetAlignment();
    // The comparison relies on the enum order, in which the three top alignments come first.
    if (GetMultiLine() && alignment > agTopRight) {
        // DrawText places only single lines vertically: the block is placed first.
        TRect placed;
        ELMAlignTextRect(alignment, GetCaption(), FFont3D.get(), r, GetFont(), true, GetShowAccelChar(), flags, placed);
        // Only the vertical placement is taken over; the left and right edges stay those of the
        // client area, and the text flags align the lines within them.
        r.Top = placed.Top;
        r.Bottom = placed.Bottom;
    }
    flags |= ELMAlignmentTextFlags(alignment) | DT_WORDBREAK | DT_EXPANDTABS;
    if (!GetShowAccelChar()) flags |= DT_NOPREFIX;
    canvas->GetBrush()->SetColor(GetColor());
    canvas->SetFont(*GetFont());
    canvas->GetFont()->SetColor(GetFont()->GetColor());
    canvas->GetBrush()->SetStyle(bsClear);
    const uint32_t options = GetEnabled() ? ELMTextEnabled : 0;
    // In the hidden phase of twinkling the text is drawn flat in TwinkleColor, without the 3D
    // settings; with ELMNoColor only the background remains.
    if (GetTwinkleShown()) {
        ELMDrawTextFx(canvas, GetCaption(), FFont3D.get(), r, flags, options, nullptr);
    } else if (GetTwinkleColor() != ELMNoColor) {
        canvas->GetFont()->SetColor(GetTwinkleColor());
        ELMDrawTextFx(canvas, GetCaption(), nullptr, r, flags, options, nullptr);
    }
    if (IsDesigning()) DrawDesignFrame();
}

void TELMSimpleLabel::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMSimpleLabel> d(table);
    d.Integer("ActiveColor", &TELMSimpleLabel::GetActiveColor, &TELMSimpleLabel::SetActiveColor).Default(clPurple);
    d.Enum("Alignment", &TELMSimpleLabel::GetAlignment, &TELMSimpleLabel::SetAlignment,
           {"agTopLeft", "agTopCenter", "agTopRight", "agCenterLeft", "agCenter", "agCenterRight", "agBottomLeft",
            "agBottomCenter", "agBottomRight"})
        .Default(agTopLeft);
    d.Bool("AutoSize", &TELMSimpleLabel::GetAutoSize, &TELMSimpleLabel::SetAutoSize).Default(true);
    d.Object("Font3D", &TELMSimpleLabel::GetFont3D, &TELMSimpleLabel::SetFont3D);
    d.Bool("FontSmoothing", &TELMSimpleLabel::GetFontSmoothing, &TELMSimpleLabel::SetFontSmoothing).Default(false);
    d.Integer("InActiveColor", &TELMSimpleLabel::GetInActiveColor, &TELMSimpleLabel::SetInActiveColor).Default(clBlue);
    d.String("Jump", &TELMSimpleLabel::GetJump, &TELMSimpleLabel::SetJump);
    // The names stand in the order of TELMJumpModes, because an enum value is matched to its name
    // by position.
    d.Enum("JumpMode", &TELMSimpleLabel::GetJumpMode, &TELMSimpleLabel::SetJumpMode,
           {"jmInternet", "jmApplication", "jmNone", "jmCustom"})
        .Default(jmNone);
    d.Bool("JumpUnderline", &TELMSimpleLabel::GetJumpUnderline, &TELMSimpleLabel::SetJumpUnderline).Default(true);
    d.Bool("MultiLine", &TELMSimpleLabel::GetMultiLine, &TELMSimpleLabel::SetMultiLine).Default(false);
    d.Set("Options", &TELMSimpleLabel::GetOptions, &TELMSimpleLabel::SetOptions,
          {"loPathEllipsis", "loEndEllipsis", "loEditControl"});
    d.Bool("ShowAccelChar", &TELMSimpleLabel::GetShowAccelChar, &TELMSimpleLabel::SetShowAccelChar).Default(true);
    d.Bool("Transparent", &TELMSimpleLabel::GetTransparent, &TELMSimpleLabel::SetTransparent).Default(false);
    d.Bool("Twinkle", &TELMSimpleLabel::GetTwinkle, &TELMSimpleLabel::SetTwinkle).Default(false);
    d.Integer("TwinkleColor", &TELMSimpleLabel::GetTwinkleColor, &TELMSimpleLabel::SetTwinkleColor).Default(ELMNoColor);
    d.Integer("TwinkleInVisible", &TELMSimpleLabel::GetTwinkleInVisible, &TELMSimpleLabel::SetTwinkleInVisible)
        .Default(700);
    d.Integer("TwinkleVisible", &TELMSimpleLabel::GetTwinkleVisible, &TELMSimpleLabel::SetTwinkleVisible).Default(700);
    d.Bool("UseGlobalTimer", &TELMSimpleLabel::GetUseGlobalTimer, &TELMSimpleLabel::SetUseGlobalTimer).Default(false);
}
