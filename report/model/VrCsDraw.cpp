/*
 * Draws lines, rectangles and ellipses on a report page with a pen and, for the filled shapes, a
 * brush. The property setters only store values; when a shape prints, it first passes its pen and
 * brush to the engine, then converts its page edges with XU2I and YU2I and issues the drawing
 * call. That order matters, because the engine draws with the tools set last. Bounds given as two
 * points pass through ConstrainPoint before the base class stores them. The classes are registered
 * by a procedure that InitVeroCsDraw hands over under a unit name.
 */
#include "report/model/VrCsDraw.h"

#include <cmath>
#include <utility>

#include "platform/gfx/GraphicsObjects.h"
#include "platform/rtl/PropInfo.h"
#include "report/output/VpBase.h"

namespace {
// The names follow the order of the TPenStyle values, so a change to one must be matched in the
// other.
const std::initializer_list<const char*> kPenStyles = {"psSolid",      "psDash",  "psDot",        "psDashDot",
                                                       "psDashDotDot", "psClear", "psInsideFrame"};
const std::initializer_list<const char*> kWidthTypes = {"wtPoints", "wtPixels"};

// Accepts any integer from a property and falls back to a solid pen outside the range, so the cast
// cannot yield an undefined style.
TPenStyle PenStyleOf(int value) {
    return value >= psSolid && value <= psInsideFrame ? static_cast<TPenStyle>(value) : psSolid;
}
}  // namespace

// ---- TVeroGraphicBase ----

TVeroGraphicBase::TVeroGraphicBase(TComponent* AOwner) : TVeroControl(AOwner), FPen(std::make_unique<TPen>()) {}

TVeroGraphicBase::~TVeroGraphicBase() = default;

void TVeroGraphicBase::SetForeColor(uint32_t value) { FPen->SetColor(static_cast<TColor>(value)); }

uint32_t TVeroGraphicBase::GetForeColor() const { return static_cast<uint32_t>(FPen->GetColor()); }

void TVeroGraphicBase::SetLineWidth(double value) {
    FLineWidth = value;
    MakeWideLinesSolid();
}

void TVeroGraphicBase::SetLineWidthType(int value) {
    // Any value other than wtPoints is taken as pixels.
    FLineWidthType = value == wtPoints ? wtPoints : wtPixels;
    MakeWideLinesSolid();
}

void TVeroGraphicBase::SetLineStyle(int value) { FPen->SetStyle(PenStyleOf(value)); }

int TVeroGraphicBase::GetLineStyle() const { return FPen->GetStyle(); }

// Called when the width or its unit changes. Every width in points counts as wide, even 0.5, while
// a pixel width does so only above 1. The pen's style is overwritten, so narrowing the line later
// does not bring a dashed style back.
void TVeroGraphicBase::MakeWideLinesSolid() {
    const bool wide = FLineWidthType == wtPoints || FLineWidth > 1.0;
    if (wide && FPen->GetStyle() != psSolid) FPen->SetStyle(psSolid);
}

void TVeroGraphicBase::ApplyPrintPen(TBaseReport* engine) const {
    if (FLineWidth == 0) {
        // Zero width means no line at all, so a clear pen is set in place of one with width 0.
        engine->SetPen(TColor(0), psClear, 0, pmCopy);
    } else if (FLineWidthType == wtPoints) {
        // Widths in points go to the engine as negative numbers, which sets them apart from pixel
        // widths. They are turned into ten-thousandths of an inch at 72 points to the inch and
        // offset by 10000: 1 point gives 139, hence -10139.
        const auto width = static_cast<int32_t>(-(std::lround(10000.0 * FLineWidth / 72.0) + 10000));
        engine->SetPen(FPen->GetColor(), FPen->GetStyle(), width, FPen->GetMode());
    } else {
        engine->SetPen(FPen->GetColor(), FPen->GetStyle(), static_cast<int32_t>(std::lround(FLineWidth)),
                       FPen->GetMode());
    }
}

// ---- lines ----

TVeroLine::TVeroLine(TComponent* AOwner) : TVeroGraphicBase(AOwner) {
    SetWidth(1.0);
    SetHeight(1.0);
}

void TVeroLine::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroLine> d(table);
    d.Integer("Color", &TVeroLine::GetColor, &TVeroLine::SetColor).Default(0);
    d.Integer("Cursor", &TVeroLine::GetCursor, &TVeroLine::SetCursor).Default(0);
    d.Enum("LineStyle", &TVeroLine::GetLineStyle, &TVeroLine::SetLineStyle, kPenStyles).Default(psSolid);
    d.Float("LineWidth", &TVeroLine::GetLineWidth, &TVeroLine::SetLineWidth);
    d.Enum("LineWidthType", &TVeroLine::GetWidthType, &TVeroLine::SetWidthType, kWidthTypes).Default(wtPixels);
    d.Bool("NESW", &TVeroLine::GetNESW, &TVeroLine::SetNESW).Default(false);
}

void TVeroLine::Print(TBaseReport* engine) {
    if (!IsVisible() || engine == nullptr) return;
    ApplyPrintPen(engine);
    const double left = XU2I(PageLeft()), top = YU2I(PageTop()), right = XU2I(PageRight()), bottom = YU2I(PageBottom());
    // The bounds alone do not tell which diagonal is meant, so the flag chooses between bottom
    // left to top right and top left to bottom right.
    if (FNESW) {
        engine->MoveTo(left, bottom);
        engine->LineTo(right, top);
    } else {
        engine->MoveTo(left, top);
        engine->LineTo(right, bottom);
    }
}

// Stores the line as a box plus a direction. The points are constrained while the first is still
// the anchor, then ordered from left to right, which the test for NESW relies on. From (3, 1) to
// (1, 2) the swap gives (1, 2) and (3, 1); the right end has the smaller Y, so the line rises and
// NESW is set.
void TVeroLine::SetBoundsFromPoints(const TVeroPoint& p1, const TVeroPoint& p2) {
    TVeroPoint first = p1, second = p2;
    ConstrainPoint(first, second);
    if (second.X < first.X) std::swap(first, second);
    FNESW = second.Y < first.Y;
    TVeroGraphicBase::SetBoundsFromPoints(first, second);
}

// With no height, top and bottom coincide and both diagonals give the same horizontal line.
TVeroHLine::TVeroHLine(TComponent* AOwner) : TVeroLine(AOwner) { SetHeight(0); }

TVeroVLine::TVeroVLine(TComponent* AOwner) : TVeroLine(AOwner) { SetWidth(0); }

// ---- filled shapes ----

TVeroSurface::TVeroSurface(TComponent* AOwner) : TVeroGraphicBase(AOwner), FBrush(std::make_unique<TBrush>()) {
    // Black border and white fill agree with the defaults declared for BorderColor and FillColor,
    // and must be changed together with them.
    GetPen()->SetColor(TColor(0));
    FBrush->SetColor(TColor(0xFFFFFF));
}

TVeroSurface::~TVeroSurface() = default;

void TVeroSurface::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroSurface> d(table);
    d.Integer("BorderColor", &TVeroSurface::GetForeColor, &TVeroSurface::SetForeColor).Default(0);
    d.Enum("BorderStyle", &TVeroSurface::GetLineStyle, &TVeroSurface::SetLineStyle, kPenStyles).Default(psSolid);
    d.Float("BorderWidth", &TVeroSurface::GetLineWidth, &TVeroSurface::SetLineWidth);
    d.Enum("BorderWidthType", &TVeroSurface::GetWidthType, &TVeroSurface::SetWidthType, kWidthTypes).Default(wtPixels);
    d.Integer("Cursor", &TVeroSurface::GetCursor, &TVeroSurface::SetCursor).Default(0);
    d.Integer("FillColor", &TVeroSurface::GetBackColor, &TVeroSurface::SetBackColor).Default(0xFFFFFF);
    d.Enum("FillStyle", &TVeroSurface::GetFillStyle, &TVeroSurface::SetFillStyle,
           {"fsSolid", "fsClear", "fsHorizontal", "fsVertical", "fsFDiagonal", "fsBDiagonal", "fsCross", "fsDiagCross",
            "fsNone"})
        .Default(fsSolid);
}

void TVeroSurface::SetBackColor(uint32_t value) {
    // The brush turns a clear style solid when given a colour; the fill style is kept apart.
    FBrush->SetColor(static_cast<TColor>(value));
}

uint32_t TVeroSurface::GetBackColor() const { return static_cast<uint32_t>(FBrush->GetColor()); }

void TVeroSurface::SetFillStyle(TVeroFillStyle value) { FFillStyle = value <= fsNone ? value : fsSolid; }

void TVeroSurface::ApplyPrintTools(TBaseReport* engine) const {
    ApplyPrintPen(engine);
    // Apart from fsNone, the fill styles are cast straight to brush styles, so both enumerations
    // must keep the same order. fsNone has no brush style of its own and is drawn clear.
    const TBrushStyle style = FFillStyle == fsNone ? bsClear : static_cast<TBrushStyle>(FFillStyle);
    engine->SetBrush(FBrush->GetColor(), style, nullptr);
}

void TVeroSurface::SetBoundsFromPoints(const TVeroPoint& p1, const TVeroPoint& p2) {
    TVeroPoint second = p2;
    ConstrainPoint(p1, second);
    TVeroGraphicBase::SetBoundsFromPoints(p1, second);
}

TVeroRectangle::TVeroRectangle(TComponent* AOwner) : TVeroSurface(AOwner) { SetBoundsRect(MakeRect(0, 0, 2.0, 1.0)); }

void TVeroRectangle::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroRectangle> d(table);
    d.Float("HRadius", &TVeroRectangle::GetHRadius, &TVeroRectangle::SetHRadius);
    d.Float("VRadius", &TVeroRectangle::GetVRadius, &TVeroRectangle::SetVRadius);
}

void TVeroRectangle::Print(TBaseReport* engine) {
    if (!IsVisible() || engine == nullptr) return;
    ApplyPrintTools(engine);
    const double left = XU2I(PageLeft()), top = YU2I(PageTop()), right = XU2I(PageRight()), bottom = YU2I(PageBottom());
    // One zero radius is enough for square corners. RoundRect takes the full width and height of
    // the corner ellipse, hence the doubled radii: a radius of 0.25 is passed as the converted
    // 0.25 times 2.
    if (FHRadius == 0 || FVRadius == 0)
        engine->Rectangle(left, top, right, bottom);
    else
        engine->RoundRect(left, top, right, bottom, 2 * XU2I(FHRadius), 2 * YU2I(FVRadius));
}

// Moves the second point so that both sides equal the shorter one, keeping the direction from the
// first. From (1, 1) to (4, -1) the differences are 3 and -2, the side is 2, and the second point
// becomes (3, -1). If either difference is 0, the points coincide.
void VeroConstrainSquare(const TVeroPoint& first, TVeroPoint& second) {
    const double dx = second.X - first.X, dy = second.Y - first.Y;
    const double side = std::fmin(std::fabs(dx), std::fabs(dy));
    second.X = first.X + std::copysign(side, dx);
    second.Y = first.Y + std::copysign(side, dy);
}

// The rectangle constructor has already set 2 by 1, so narrowing the width to 1 makes the sides
// equal.
TVeroSquare::TVeroSquare(TComponent* AOwner) : TVeroRectangle(AOwner) { SetWidth(1.0); }

TVeroEllipse::TVeroEllipse(TComponent* AOwner) : TVeroSurface(AOwner) { SetBoundsRect(MakeRect(0, 0, 2.0, 1.0)); }

void TVeroEllipse::Print(TBaseReport* engine) {
    if (!IsVisible() || engine == nullptr) return;
    ApplyPrintTools(engine);
    engine->Ellipse(XU2I(PageLeft()), YU2I(PageTop()), XU2I(PageRight()), YU2I(PageBottom()));
}

TVeroCircle::TVeroCircle(TComponent* AOwner) : TVeroEllipse(AOwner) { SetWidth(1.0); }

// ---- registration ----

void RegisterVeroCsDrawClasses() {
    // The static initialiser runs its body on the first call only, so repeated calls do not
    // register the classes twice.
    static const bool done = [] {
        RegisterVeroClasses("VrCsDraw", {TVeroLine::StaticClass(), TVeroHLine::StaticClass(), TVeroVLine::StaticClass(),
                                         TVeroRectangle::StaticClass(), TVeroSquare::StaticClass(),
                                         TVeroEllipse::StaticClass(), TVeroCircle::StaticClass()});
        return true;
    }();
    (void)done;
}

void InitVeroCsDraw() {
    static const bool done = [] {
        // Only the procedure is handed over here; the classes themselves are registered when it is
        // called.
        RegisterUnitProc("VRCL", &RegisterVeroCsDrawClasses);
        return true;
    }();
    (void)done;
}
