// TELMBevel: the frame of a control: a custom pair of outer and inner bevels with border rings,
// a standard border style, a system edge on chosen sides, or the window's own border. Owners
// read its extents to lay out their client area and paint it first.
#pragma once

#include "platform/gfx/Colors.h"
#include "platform/gfx/GdiTypes.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMObject.h"

class TCanvas;

class TELMBevel : public TELMObject {
    KELBOR_CLASS(TELMBevel, TELMObject)
public:
    TELMBevel() = default;
    static void DeclareProperties(TPropTableBuilder& table);

    // Recomputes the extents, then reports the change.
    void Change() override;
    // Every setting but the extents.
    void Assign(TPersistent* Source) override;
    // "{Custom style}", "{Standard style}", "{Edged style}" or "{Windows style}".
    AnsiString DisplayText() const override;

    // Setting either style to bvShadow sets the other too; leaving bvShadow sets the other to bvNone.
    TELMBevelStyle GetStyleInner() const { return FStyleInner; }
    void SetStyleInner(TELMBevelStyle value);
    TELMBevelStyle GetStyleOuter() const { return FStyleOuter; }
    void SetStyleOuter(TELMBevelStyle value);
    TELMBevelWidth GetWidthInner() const { return FWidthInner; }
    void SetWidthInner(TELMBevelWidth value);
    TELMBevelWidth GetWidthOuter() const { return FWidthOuter; }
    void SetWidthOuter(TELMBevelWidth value);
    // Index 0 BorderColor, 1 LightColor, 2 ShadowColor.
    TColor GetColor(int Index) const { return Index == 0 ? FBorderColor : Index == 1 ? FLightColor : FShadowColor; }
    void SetColor(int Index, TColor value);
    TColor GetBorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor value) { SetColor(0, value); }
    TColor GetLightColor() const { return FLightColor; }
    void SetLightColor(TColor value) { SetColor(1, value); }
    TColor GetShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor value) { SetColor(2, value); }
    TELMBorderWidth GetBorderInnerWidth() const { return FBorderInnerWidth; }
    void SetBorderInnerWidth(TELMBorderWidth value);
    TELMBorderWidth GetBorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(TELMBorderWidth value);
    TELMFrameSides GetBorderSides() const { return FBorderSides; }
    void SetBorderSides(TELMFrameSides value);
    TELMEdgeStyle GetEdgeStyle() const { return FEdgeStyle; }
    void SetEdgeStyle(TELMEdgeStyle value);
    TELMBevelMode GetMode() const { return FMode; }
    void SetMode(TELMBevelMode value);
    // Stored always; reported only in bmStandard.
    TELMBorderStyle GetStandardStyle() const { return FStandardStyle; }
    void SetStandardStyle(TELMBorderStyle value);
    // Set by windowed owners whose own window border is the frame of bmWindows.
    bool GetWindowsBorderByOwner() const { return FWindowsBorderByOwner; }
    void SetWindowsBorderByOwner(bool value);

    // The width the bevel takes on the left and top (and, but for the shadow, on every side),
    // and on the right and bottom.
    int32_t GetBevelExtent() const { return FBevelExtent; }
    int32_t GetBevelMaxExtent() const { return FBevelMaxExtent; }

    // Paints the frame into Rect; InnerRect receives the area inside it. Transparent paints only
    // the bevel lines (no rings, shadow corners or clearing band); the area shrinks the same.
    void DrawBevel(TCanvas* Canvas, const TRect& Rect, TRect& InnerRect, bool Transparent);
    // The area inside the bevel, without painting.
    TRect GetClientRect(const TRect& Rect) const;

private:
    void UpdateExtents();
    bool IsShadow() const { return FMode == bmCustom && FStyleInner == bvShadow; }

    TELMBevelStyle FStyleInner = bvNone;
    TELMBevelStyle FStyleOuter = bvNone;
    TELMBevelWidth FWidthInner = 1;
    TELMBevelWidth FWidthOuter = 1;
    TColor FBorderColor = clBtnFace;
    TELMBorderWidth FBorderInnerWidth = 0;
    TELMBorderWidth FBorderWidth = 0;
    TELMFrameSides FBorderSides{fsBottom, fsLeft, fsRight, fsTop};
    TELMEdgeStyle FEdgeStyle = etEtched;
    int32_t FBevelExtent = 0;
    int32_t FBevelMaxExtent = 0;
    TColor FLightColor = clBtnHighlight;
    TELMBevelMode FMode = bmCustom;
    TColor FShadowColor = clBtnShadow;
    TELMBorderStyle FStandardStyle = lsSingleLowered;
    bool FWindowsBorderByOwner = false;
};
