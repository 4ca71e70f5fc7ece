/*
 * Gives the caption bar settings their stored form, their copying and their change reports. Each
 * setter goes through Store in the header, which calls Change only for a new value, while Assign
 * writes the fields directly between BeginUpdate and EndUpdate. DeclareProperties names the same
 * getters and setters for the property table, so values set by way of the table are reported like
 * those set in code.
 */
#include "ui/controls/ELMPanelCaptionObject.h"

#include "platform/rtl/PropInfo.h"

void TELMPanelCaptionObject::DeclareProperties(TPropTableBuilder& table) {
    using T = TELMPanelCaptionObject;
    TPropDeclarer<T> d(table);
    // A default here must equal the field's initial value in the header. A property at its default
    // is left out when stored, so a differing pair would come back with another value after
    // loading.
    d.Bool("Visible", &T::GetVisible, &T::SetVisible).Default(true);
    d.Enum("Position", &T::GetPosition, &T::SetPosition, {"fsBottom", "fsLeft", "fsRight", "fsTop"}).Default(fsTop);
    d.Integer("Height", &T::GetHeight, &T::SetHeight).Default(18);
    d.Integer("ActiveColor", &T::GetActiveColor, &T::SetActiveColor).Default(clActiveCaption);
    d.Enum("PaintMode", &T::GetPaintMode, &T::SetPaintMode, {"pcdWindows", "pcdNormal", "pcdOwnerDraw"})
        .Default(pcdWindows);
    d.Integer("InActiveColor", &T::GetInActiveColor, &T::SetInActiveColor).Default(clInactiveCaption);
    d.Integer("FontSize", &T::GetFontSize, &T::SetFontSize).Default(10);
    d.Integer("FontActiveColor", &T::GetFontActiveColor, &T::SetFontActiveColor).Default(clCaptionText);
    d.Integer("FontInActiveColor", &T::GetFontInActiveColor, &T::SetFontInActiveColor).Default(clInactiveCaptionText);
    // The font name has a test in place of a default: it is stored only when it differs from
    // "Arial", the initial value of FFontName.
    d.String("FontName", &T::GetFontName, &T::SetFontName).Stored([](const TObject* o) {
        return static_cast<const T*>(o)->GetFontName() != "Arial";
    });
    d.Enum("Alignment", &T::GetAlignment, &T::SetAlignment,
           {"agTopLeft", "agTopCenter", "agTopRight", "agCenterLeft", "agCenter", "agCenterRight", "agBottomLeft",
            "agBottomCenter", "agBottomRight"})
        .Default(agCenterLeft);
    // The default is the set as a bit mask: pcsClose is 2, so 1 << 2 gives 4, the close button
    // alone.
    d.Set("Buttons", &T::GetButtons, &T::SetButtons, {"pcsHelp", "pcsMinMax", "pcsClose"}).Default(1 << pcsClose);
    d.Integer("CaptionGap", &T::GetCaptionGap, &T::SetCaptionGap).Default(2);
    d.Integer("ButtonGap", &T::GetButtonGap, &T::SetButtonGap).Default(1);
}

void TELMPanelCaptionObject::Assign(TPersistent* Source) {
    // A null Source or one of another class gives null here and goes to the inherited Assign.
    auto* other = dynamic_cast<TELMPanelCaptionObject*>(Source);
    if (!other) {
        TELMObject::Assign(Source);
        return;
    }
    // FOwnerPanel is not among the copied fields, so this object keeps its own panel.
    BeginUpdate();
    FVisible = other->FVisible;
    FPosition = other->FPosition;
    FHeight = other->FHeight;
    FActiveColor = other->FActiveColor;
    FPaintMode = other->FPaintMode;
    FInActiveColor = other->FInActiveColor;
    FFontSize = other->FFontSize;
    FFontActiveColor = other->FFontActiveColor;
    FFontInActiveColor = other->FFontInActiveColor;
    FFontName = other->FFontName;
    FAlignment = other->FAlignment;
    FButtons = other->FButtons;
    FCaptionGap = other->FCaptionGap;
    FButtonGap = other->FButtonGap;
    EndUpdate(true);
}

void TELMPanelCaptionObject::SetVisible(bool Value) { Store(FVisible, Value); }
void TELMPanelCaptionObject::SetPosition(TELMFrameSide Value) { Store(FPosition, Value); }
void TELMPanelCaptionObject::SetHeight(int32_t Value) { Store(FHeight, Value); }
void TELMPanelCaptionObject::SetActiveColor(TColor Value) { Store(FActiveColor, Value); }
void TELMPanelCaptionObject::SetPaintMode(TELMPanelCaptionDrawMode Value) { Store(FPaintMode, Value); }
void TELMPanelCaptionObject::SetInActiveColor(TColor Value) { Store(FInActiveColor, Value); }
void TELMPanelCaptionObject::SetFontSize(int32_t Value) { Store(FFontSize, Value); }
void TELMPanelCaptionObject::SetFontActiveColor(TColor Value) { Store(FFontActiveColor, Value); }
void TELMPanelCaptionObject::SetFontInActiveColor(TColor Value) { Store(FFontInActiveColor, Value); }
void TELMPanelCaptionObject::SetFontName(const AnsiString& Value) { Store(FFontName, Value); }
void TELMPanelCaptionObject::SetAlignment(TELMAlignment Value) { Store(FAlignment, Value); }
void TELMPanelCaptionObject::SetButtons(TELMPanelCaptionButtons Value) { Store(FButtons, Value); }
void TELMPanelCaptionObject::SetCaptionGap(uint8_t Value) { Store(FCaptionGap, Value); }
void TELMPanelCaptionObject::SetButtonGap(uint8_t Value) { Store(FButtonGap, Value); }
