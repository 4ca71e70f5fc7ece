/*
 * Draws a speed button in the chosen style, with a separate combo part at the right when that is
 * active. The style drives the rest: it sets the glyph's flat look, can force transparency, and
 * decides which states show hot and which theme class is used. Paint works from back to front,
 * through background, combo part, main face and caption, and reads the state in FState without
 * changing it.
 */
#include "ui/controls/ELMSpeedButton.h"

#include "platform/gui/Forms.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/PropInfo.h"
#include "ui/foundation/ELMButtonBase.h"
#include "ui/foundation/ELMGlyph.h"

namespace {

bool IsFlatGlyphStyle(TELMUserButtonStyle Style) {
    return Style == ubsFlatUnColored || Style == ubsNavigator || Style == ubsExplorer;
}

bool IsTransparentStyle(TELMUserButtonStyle Style) {
    return Style == ubsExplorer || Style == ubsExplorerColored || Style == ubsOfficeTransp;
}

}  // namespace

void TELMCustomSpeedButton::DeclareProperties(TPropTableBuilder& table) {
    using T = TELMCustomSpeedButton;
    TPropDeclarer<T> d(table);
    d.Enum("ButtonStyle", &T::GetButtonStyle, &T::SetButtonStyle,
           {"ubsWin31", "ubsWin40", "ubsDelphi", "ubsDelphiFlat", "ubsFlat", "ubsFlatUnColored", "ubsNavigator",
            "ubsExplorer", "ubsExplorerColored", "ubsIntegrated", "ubsCombo", "ubsOffice", "ubsOfficeTransp",
            "ubsWin40Ext"})
        .Default(ubsWin40);
    d.Bool("CtlXP", &T::GetCtlXP, &T::SetCtlXP).Default(true);
}

TELMCustomSpeedButton::TELMCustomSpeedButton(TComponent* AOwner) : TELMBaseGraphicButton(AOwner) {
    FMouseTracking = true;
    FHitTestByControl = false;
    FCtlXP = true;
    SetBounds(FLeft, FTop, 23, 22);
}

bool TELMCustomSpeedButton::ForcesTransparent() const { return IsTransparentStyle(FButtonStyle); }

// The forced state must be read before FButtonStyle changes. Going from ubsWin40 to ubsExplorer
// turns Transparent on, ubsOfficeTransp keeps it on, and ubsFlat turns it off; a change between
// two styles that do not force it leaves the setting alone.
void TELMCustomSpeedButton::SetButtonStyle(TELMUserButtonStyle Value) {
    if (FButtonStyle == Value) return;
    const bool wasForced = ForcesTransparent();
    FButtonStyle = Value;
    FGlyph->SetStyle(IsFlatGlyphStyle(Value));
    if (ForcesTransparent())
        TELMBaseGraphicButton::SetTransparent(true);
    else if (wasForced)
        TELMBaseGraphicButton::SetTransparent(false);
    InvalidateControl();
}

// False takes effect only when neither the style nor the themes demand transparency.
void TELMCustomSpeedButton::SetTransparent(bool Value) {
    TELMBaseGraphicButton::SetTransparent(Value || ForcesTransparent() || UsesThemes());
}

void TELMCustomSpeedButton::DefineProperties(TFiler& Filer) {
    TELMBaseGraphicButton::DefineProperties(Filer);
    // Older forms stored the style as "Style"; its XP names switch CtlXP on.
    Filer.DefineProperty(
        "Style",
        [this](TReader& reader) {
            bool old = false;
            // Going through the setter brings the glyph and transparency in line with the style
            // that was read.
            SetButtonStyle(ELMReadUserButtonStyle(reader, old));
            if (old) SetCtlXP(true);
        },
        nullptr, false);
}

bool TELMCustomSpeedButton::DownShowsHot() {
    return FState == gbsDown && (FButtonStyle == ubsOffice || FButtonStyle == ubsOfficeTransp || UsesThemes());
}

bool TELMCustomSpeedButton::HotWhenReleased() { return FGlyph->GetFlat() || UsesThemes(); }

// The ranges rely on the enum order. Without themes they leave out ubsWin31, ubsWin40, ubsDelphi,
// ubsIntegrated and ubsCombo; a style inserted inside a range joins it silently.
bool TELMCustomSpeedButton::ShowsHotState() {
    return (FButtonStyle >= ubsDelphiFlat && FButtonStyle <= ubsExplorerColored) ||
           (FButtonStyle >= ubsOffice && FButtonStyle <= ubsWin40Ext) || UsesThemes();
}

AnsiString TELMCustomSpeedButton::ThemeClassName() {
    switch (FButtonStyle) {
        case ubsWin31:
        case ubsWin40:
        case ubsDelphi:
        case ubsIntegrated:
        case ubsWin40Ext: return "BUTTON";
        case ubsCombo: return "COMBOBOX";
        default: return "TOOLBAR";
    }
}

void TELMCustomSpeedButton::Paint() {
    TCanvas* canvas = GetCanvas();
    const TRect client = GetClientRect();
    if (!FTransparent) {
        canvas->GetBrush()->SetStyle(bsSolid);
        canvas->GetBrush()->SetColor(GetColor());
        canvas->FillRect(client);
    } else if (BackBitmapCheck()) {
        BackDrawArea(canvas, client, TPoint{0, 0}, 0);
    }

    // The hot look only while the cursor is over this very control.
    TPoint cursor;
    GetCursorPos(cursor);
    // The state alone is not enough: another control lying over the button at the cursor position
    // takes the hot look away.
    const bool over = FindDragTarget(cursor, true) == this;
    const bool hot = over && (FState == gbsHot || (FState == gbsDown && DownShowsHot()));

    TRect main = client;
    if (FComboActive) {
        // With a client width of 100 and a combo width of 12, the combo part spans 88 to 100 and
        // the main part ends at 88, or at 89 for styles after ubsWin40, where the two faces
        // overlap by one column.
        main.Right = client.Right - FDropDownComboWidth + (FButtonStyle > ubsWin40 ? 1 : 0);
        TRect combo{client.Right - FDropDownComboWidth, client.Top, client.Right, client.Bottom};
        uint8_t comboState = FState == gbsMenu ? gbsPushed : (GetEnabled() ? gbsUp : gbsDisabled);
        if (FState == gbsHot) comboState = gbsHot;
        TRect face = combo;
        ELMDrawButtonFace(canvas, face, FButtonStyle, comboState, 0, hot, nullptr, GetColor());
        const int32_t down = comboState == gbsPushed ? 1 : 0;
        ELMDrawArrow(canvas, (combo.Left + combo.Right) / 2 + down, (combo.Top + combo.Bottom) / 2 - 1 + down, 3,
                     GetEnabled() ? GetFont()->GetColor() : clGrayText, true, GetEnabled());
    }
    // While the menu is open only the combo part looks pressed; the main part is drawn as
    // released.
    const uint8_t mainState = (FComboActive && FState == gbsMenu) ? gbsUp : FState;
    TRect face = main;
    ELMDrawButtonFace(canvas, face, FButtonStyle, mainState, 0, hot, nullptr, GetColor());

    TRect content = main;
    const int32_t border = ELMButtonStyleBorderWidth(FButtonStyle);
    InflateRect(content, -border, -border);
    // Shifts the caption one pixel right and down, so that it moves with the pressed face.
    if (mainState == gbsDown || mainState == gbsPushed) OffsetRect(content, 1, 1);
    DrawCaption(canvas, content);
    if (IsDesigning()) DrawDesignFrame();
}
