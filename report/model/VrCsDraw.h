// Lines and filled shapes of a report page: TVeroGraphicBase (pen, line width and its unit),
// TVeroLine with the fixed-direction TVeroHLine and TVeroVLine, and on TVeroSurface (brush)
// TVeroRectangle (square or rounded corners), TVeroSquare, TVeroEllipse and TVeroCircle.
//
// Positions handed to the engine are inches (a run sets the engine's units factor to 1). A line
// wider than one pixel is always solid. FillStyle fsNone paints no fill, as fsClear does.
#pragma once

#include <cstdint>
#include <memory>

#include "report/model/VrClass.h"

class TBrush;
class TPen;

enum TLineWidthType : uint8_t { wtPoints, wtPixels };

class TVeroGraphicBase : public TVeroControl {
    KELBOR_CLASS(TVeroGraphicBase, TVeroControl)
public:
    explicit TVeroGraphicBase(TComponent* AOwner);
    ~TVeroGraphicBase() override;
    static void DeclareProperties(TPropTableBuilder&) {}

    void SetForeColor(uint32_t value) override;
    uint32_t GetForeColor() const override;
    void SetLineWidth(double value) override;
    double GetLineWidth() const override { return FLineWidth; }
    void SetLineWidthType(int value) override;
    int GetLineWidthType() const override { return FLineWidthType; }
    void SetLineStyle(int value) override;
    int GetLineStyle() const override;

    TPen* GetPen() const { return FPen.get(); }
    TLineWidthType GetWidthType() const { return static_cast<TLineWidthType>(FLineWidthType); }
    void SetWidthType(TLineWidthType value) { SetLineWidthType(value); }
    int32_t GetCursor() const { return FCursor; }
    void SetCursor(int32_t value) { FCursor = value; }
    // The engine's pen for this control's line: clear for width 0, else width in pixels or, for
    // points, as the engine's negative inch measure.
    void ApplyPrintPen(TBaseReport* engine) const;
    // Keeps `second` where the class allows it relative to `first` (free by default).
    virtual void ConstrainPoint(const TVeroPoint& first, TVeroPoint& second) const {
        (void)first;
        (void)second;
    }

private:
    void MakeWideLinesSolid();

    double FLineWidth = 1.0;
    uint8_t FLineWidthType = wtPixels;
    std::unique_ptr<TPen> FPen;
    int32_t FCursor = 0;
};

class TVeroLine : public TVeroGraphicBase {
    KELBOR_CLASS(TVeroLine, TVeroGraphicBase)
public:
    explicit TVeroLine(TComponent* AOwner);
    // Published: Color, Cursor, LineStyle, LineWidth, LineWidthType, NESW (bounds inherited).
    static void DeclareProperties(TPropTableBuilder& table);

    void Print(TBaseReport* engine) override;
    // Constrained, ordered by x; NESW when the second point lies above the first.
    void SetBoundsFromPoints(const TVeroPoint& p1, const TVeroPoint& p2) override;

    bool GetNESW() const { return FNESW; }
    void SetNESW(bool value) { FNESW = value; }
    uint32_t GetColor() const { return GetForeColor(); }
    void SetColor(uint32_t value) { SetForeColor(value); }

private:
    bool FNESW = false;
};

class TVeroHLine : public TVeroLine {
    KELBOR_CLASS(TVeroHLine, TVeroLine)
public:
    explicit TVeroHLine(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
    void ConstrainPoint(const TVeroPoint& first, TVeroPoint& second) const override { second.Y = first.Y; }
};

class TVeroVLine : public TVeroLine {
    KELBOR_CLASS(TVeroVLine, TVeroLine)
public:
    explicit TVeroVLine(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
    void ConstrainPoint(const TVeroPoint& first, TVeroPoint& second) const override { second.X = first.X; }
};

class TVeroSurface : public TVeroGraphicBase {
    KELBOR_CLASS(TVeroSurface, TVeroGraphicBase)
public:
    explicit TVeroSurface(TComponent* AOwner);
    ~TVeroSurface() override;
    // Published: BorderColor, BorderStyle, BorderWidth, BorderWidthType, Cursor, FillColor,
    // FillStyle (bounds inherited).
    static void DeclareProperties(TPropTableBuilder& table);

    void SetBackColor(uint32_t value) override;
    uint32_t GetBackColor() const override;
    void SetFillStyle(TVeroFillStyle value) override;
    TVeroFillStyle GetFillStyle() const override { return FFillStyle; }
    TBrush* GetBrush() const { return FBrush.get(); }
    // Sets the engine's pen and brush for the outline and fill.
    void ApplyPrintTools(TBaseReport* engine) const;
    // The bounds from the points the class's constraint allows.
    void SetBoundsFromPoints(const TVeroPoint& p1, const TVeroPoint& p2) override;

private:
    std::unique_ptr<TBrush> FBrush;
    TVeroFillStyle FFillStyle = fsSolid;
};

class TVeroRectangle : public TVeroSurface {
    KELBOR_CLASS(TVeroRectangle, TVeroSurface)
public:
    explicit TVeroRectangle(TComponent* AOwner);
    // Published: HRadius, VRadius.
    static void DeclareProperties(TPropTableBuilder& table);
    // Square corners when either radius is 0.
    void Print(TBaseReport* engine) override;
    TVeroUnits GetHRadius() const { return FHRadius; }
    void SetHRadius(TVeroUnits value) { FHRadius = value; }
    TVeroUnits GetVRadius() const { return FVRadius; }
    void SetVRadius(TVeroUnits value) { FVRadius = value; }

private:
    TVeroUnits FHRadius = 0;
    TVeroUnits FVRadius = 0;
};

// Keeps equal sides: the smaller extent from the first point wins, each keeping its sign.
void VeroConstrainSquare(const TVeroPoint& first, TVeroPoint& second);

class TVeroSquare : public TVeroRectangle {
    KELBOR_CLASS(TVeroSquare, TVeroRectangle)
public:
    explicit TVeroSquare(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
    void ConstrainPoint(const TVeroPoint& first, TVeroPoint& second) const override {
        VeroConstrainSquare(first, second);
    }
};

class TVeroEllipse : public TVeroSurface {
    KELBOR_CLASS(TVeroEllipse, TVeroSurface)
public:
    explicit TVeroEllipse(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
    void Print(TBaseReport* engine) override;
};

class TVeroCircle : public TVeroEllipse {
    KELBOR_CLASS(TVeroCircle, TVeroEllipse)
public:
    explicit TVeroCircle(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder&) {}
    void ConstrainPoint(const TVeroPoint& first, TVeroPoint& second) const override {
        VeroConstrainSquare(first, second);
    }
};

// Registers the line and shape classes, in their order (idempotent).
void RegisterVeroCsDrawClasses();
// Start-up of the unit: adds its registration procedure under "VRCL" (once).
void InitVeroCsDraw();
