/*
 * Holds the settings for drawing caption text and publishes them as named properties with
 * defaults. Nearly all setters go through one helper that stores a value and calls Change() only
 * if it differs, so observers hear of real changes alone. Assign instead copies the fields
 * directly and notifies once at the end. The derived caption adds an angle and a position and
 * builds its Assign and display text on those of its base.
 */
#include "ui/foundation/ELM3DCaption.h"

#include "platform/rtl/PropInfo.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Stores value into field and reports the change, unless it is unchanged.
template <class T>
void Store(TELMObject& object, T& field, T value) {
    // Setting the same value again ends here, which keeps repeated assignments from causing
    // needless notifications.
    if (field == value) return;
    field = value;
    object.Change();
}

}  // namespace

void TELM3DCaption::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELM3DCaption> d(table);
    // The defaults declared here repeat the field initialisers in the class, so both must be
    // changed together or a new object would no longer match its declared defaults.
    d.Enum("DisabledStyle", &TELM3DCaption::GetDisabledStyle, &TELM3DCaption::SetDisabledStyle,
           {"dsAuto", "dsStandard", "ds3d", "dsNone"})
        .Default(dsAuto);
    d.Integer("LightDepth", &TELM3DCaption::GetLightDepth, &TELM3DCaption::SetLightDepth).Default(1);
    d.Integer("ShadowDepth", &TELM3DCaption::GetShadowDepth, &TELM3DCaption::SetShadowDepth).Default(1);
    d.Integer("LightColor", &TELM3DCaption::GetLightColor, &TELM3DCaption::SetLightColor).Default(clBtnHighlight);
    d.Integer("ShadowColor", &TELM3DCaption::GetShadowColor, &TELM3DCaption::SetShadowColor).Default(clBtnShadow);
    d.Enum("Style", &TELM3DCaption::GetStyle, &TELM3DCaption::SetStyle,
           {"tdNone", "tdSunken", "tdRaised", "tdSunkenShadow", "tdRaisedShadow", "tdPColorSunken", "tdPColorRaised",
            "tdShadow", "tdOutline", "tdExtrude", "tdExtrudeEnh"})
        .Default(tdNone);
    d.Enum("Orientation", &TELM3DCaption::GetOrientation, &TELM3DCaption::SetOrientation,
           {"toBottomLeft", "toBottomRight", "toTopLeft", "toTopRight"})
        .Default(toTopLeft);
    d.Integer("Tracing", &TELM3DCaption::GetTracing, &TELM3DCaption::SetTracing).Default(0);
}

void TELM3DCaption::SetDisabledStyle(TELMDisabledStyle value) { Store(*this, FDisabledStyle, value); }
// Index 0 selects the light value and any other index the shadow value.
void TELM3DCaption::SetDepth(int Index, uint8_t value) { Store(*this, Index == 0 ? FLightDepth : FShadowDepth, value); }
void TELM3DCaption::SetColor(int Index, TColor value) { Store(*this, Index == 0 ? FLightColor : FShadowColor, value); }
void TELM3DCaption::SetStyle(TELMThreeDStyle value) { Store(*this, FStyle, value); }
void TELM3DCaption::SetOrientation(TELMThreeDOrientation value) { Store(*this, FOrientation, value); }
void TELM3DCaption::SetTracing(int32_t value) { Store(*this, FTracing, value); }

void TELM3DCaption::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TELM3DCaption*>(Source);
    // Any other kind of source, including null, is left to the base class.
    if (!source) {
        TELMObject::Assign(Source);
        return;
    }
    FDisabledStyle = source->FDisabledStyle;
    FLightDepth = source->FLightDepth;
    FShadowDepth = source->FShadowDepth;
    FLightColor = source->FLightColor;
    FShadowColor = source->FShadowColor;
    FStyle = source->FStyle;
    FOrientation = source->FOrientation;
    FTracing = source->FTracing;
    // One notification after all fields are in place, sent even if the source held the same
    // values.
    Change();
}

AnsiString TELM3DCaption::DisplayText() const {
    // Indexed by the style's value, so the order must follow the enum. A value beyond tdExtrudeEnh
    // falls back to entry 0.
    static const char* const names[] = {"Disabled",      "sunken",        "raised",     "sunken shadow",
                                        "raised shadow", "PColor sunken", "",           "shadow",
                                        "outline",       "extrude",       "extrude enh"};
    return AnsiString("{") + names[FStyle <= tdExtrudeEnh ? FStyle : 0] + "}";
}

void TELMFxCaption::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TELMFxCaption> d(table);
    d.Integer("Angle", &TELMFxCaption::GetAngle, &TELMFxCaption::SetAngle).Default(0);
    d.Integer("PosX", &TELMFxCaption::GetPosX, &TELMFxCaption::SetPosX).Default(0);
    d.Integer("PosY", &TELMFxCaption::GetPosY, &TELMFxCaption::SetPosY).Default(0);
}

void TELMFxCaption::SetAngle(TELMAngle value) {
    if (value > 360) return;
    // The value is reduced before it is compared, so setting 360 on an angle of 0 counts as no
    // change.
    Store(*this, FAngle, static_cast<TELMAngle>(value == 360 ? 0 : value));
}

void TELMFxCaption::SetPosXY(int Index, uint16_t value) { Store(*this, Index == 0 ? FPosX : FPosY, value); }

void TELMFxCaption::SetPos(uint16_t X, uint16_t Y) {
    // Each setter would notify on its own; the bracket holds that back and ends with false so that
    // nothing is sent afterwards.
    BeginUpdate();
    SetPosX(X);
    SetPosY(Y);
    EndUpdate(false);
}

void TELMFxCaption::Assign(TPersistent* Source) {
    // The own fields are copied before the base call, because that call ends in Change() and
    // observers must then see the new angle and position too.
    if (auto* source = dynamic_cast<TELMFxCaption*>(Source)) {
        FAngle = source->FAngle;
        FPosX = source->FPosX;
        FPosY = source->FPosY;
    }
    TELM3DCaption::Assign(Source);
}

AnsiString TELMFxCaption::DisplayText() const {
    AnsiString text = TELM3DCaption::DisplayText();
    if (FAngle == 0) return text;
    // The closing brace is replaced so that the angle can follow: "{sunken}" at 90 becomes
    // "{sunken, rot: 90}", and "{Disabled}" becomes "{ rot: 90}".
    if (text == "{Disabled}")
        text = "{";
    else
        text.back() = ',';
    return text + " rot: " + IntToStr(FAngle) + "}";
}
