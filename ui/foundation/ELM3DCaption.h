// How a caption is drawn beyond its font: TELM3DCaption (3D style, light and shadow colours and
// depths, orientation, the look of disabled text) and TELMFxCaption (adds a rotation angle and
// a fixed text position). The text procedures draw with them; these objects hold the settings.
#pragma once

#include "platform/gfx/Colors.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMObject.h"

class TELM3DCaption : public TELMObject {
    KELBOR_CLASS(TELM3DCaption, TELMObject)
public:
    TELM3DCaption() = default;
    static void DeclareProperties(TPropTableBuilder& table);

    void Assign(TPersistent* Source) override;
    // "{sunken}", "{raised}" ... by Style; "{Disabled}" for tdNone.
    AnsiString DisplayText() const override;

    TELMDisabledStyle GetDisabledStyle() const { return FDisabledStyle; }
    void SetDisabledStyle(TELMDisabledStyle value);
    // Index 0 light, 1 shadow.
    uint8_t GetDepth(int Index) const { return Index == 0 ? FLightDepth : FShadowDepth; }
    void SetDepth(int Index, uint8_t value);
    uint8_t GetLightDepth() const { return FLightDepth; }
    void SetLightDepth(uint8_t value) { SetDepth(0, value); }
    uint8_t GetShadowDepth() const { return FShadowDepth; }
    void SetShadowDepth(uint8_t value) { SetDepth(1, value); }
    TColor GetColor(int Index) const { return Index == 0 ? FLightColor : FShadowColor; }
    void SetColor(int Index, TColor value);
    TColor GetLightColor() const { return FLightColor; }
    void SetLightColor(TColor value) { SetColor(0, value); }
    TColor GetShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor value) { SetColor(1, value); }
    TELMThreeDStyle GetStyle() const { return FStyle; }
    void SetStyle(TELMThreeDStyle value);
    TELMThreeDOrientation GetOrientation() const { return FOrientation; }
    void SetOrientation(TELMThreeDOrientation value);
    int32_t GetTracing() const { return FTracing; }
    void SetTracing(int32_t value);

private:
    TELMDisabledStyle FDisabledStyle = dsAuto;
    uint8_t FLightDepth = 1;
    uint8_t FShadowDepth = 1;
    TColor FLightColor = clBtnHighlight;
    TColor FShadowColor = clBtnShadow;
    TELMThreeDStyle FStyle = tdNone;
    TELMThreeDOrientation FOrientation = toTopLeft;
    int32_t FTracing = 0;
};

class TELMFxCaption : public TELM3DCaption {
    KELBOR_CLASS(TELMFxCaption, TELM3DCaption)
public:
    TELMFxCaption() = default;
    static void DeclareProperties(TPropTableBuilder& table);

    // From another effect caption all fields; from a 3D caption only the 3D fields.
    void Assign(TPersistent* Source) override;
    // The 3D caption's text with " rot: <angle>" inside the braces when Angle is not 0.
    AnsiString DisplayText() const override;

    TELMAngle GetAngle() const { return FAngle; }
    // 360 is stored as 0; values above 360 are refused.
    void SetAngle(TELMAngle value);
    // Index 0 X, 1 Y.
    uint16_t GetPosXY(int Index) const { return Index == 0 ? FPosX : FPosY; }
    void SetPosXY(int Index, uint16_t value);
    uint16_t GetPosX() const { return FPosX; }
    void SetPosX(uint16_t value) { SetPosXY(0, value); }
    uint16_t GetPosY() const { return FPosY; }
    void SetPosY(uint16_t value) { SetPosXY(1, value); }
    // Sets both positions without a change notification.
    void SetPos(uint16_t X, uint16_t Y);

private:
    TELMAngle FAngle = 0;
    uint16_t FPosX = 0;
    uint16_t FPosY = 0;
};
