/*
 * Keeps the drawing settings of pens, brushes and fonts, and tells one listener per object when
 * they change. A setter normalises its value where needed, returns early if nothing would differ,
 * and otherwise stores it and calls Changed. Assign copies the fields directly instead of going
 * through the setters, so a whole copy raises one notification. The DeclareProperties functions
 * bind names to the same getters and setters, so a write through a property follows these rules
 * too.
 */
#include "platform/gfx/GraphicsObjects.h"

#include <cmath>

#include "platform/rtl/PropInfo.h"

// Runs the handler synchronously, so callers store all their fields first and the handler reads
// the new state.
void TGraphicsObject::Changed() {
    if (FOnChange) FOnChange(this);
}

void TPen::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TPen> d(table);
    d.Integer("Color", &TPen::GetColor, &TPen::SetColor).Default(clBlack);
    // The names follow the order of TPenMode, so a new enumerator needs its name at the same
    // position.
    d.Enum("Mode", &TPen::GetMode, &TPen::SetMode,
           {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy", "pmMergePenNot", "pmMaskPenNot",
            "pmMergeNotPen", "pmMaskNotPen", "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"})
        .Default(pmCopy);
    d.Enum("Style", &TPen::GetStyle, &TPen::SetStyle,
           {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"})
        .Default(psSolid);
    d.Integer("Width", &TPen::GetWidth, &TPen::SetWidth).Default(1);
}

// The cast yields null for a null source or another class, which leaves the outcome to the base
// class.
void TPen::Assign(TPersistent* source) {
    if (auto* pen = dynamic_cast<TPen*>(source))
        Assign(*pen);
    else
        TGraphicsObject::Assign(source);
}

void TPen::SetColor(TColor value) {
    if (FColor == value) return;
    FColor = value;
    Changed();
}

void TPen::SetWidth(int32_t value) {
    // Clamping comes before the comparison, so setting 0 on a pen of width 1 notifies nobody.
    if (value < 1) value = 1;
    if (FWidth == value) return;
    FWidth = value;
    Changed();
}

void TPen::SetStyle(TPenStyle value) {
    if (FStyle == value) return;
    FStyle = value;
    Changed();
}

void TPen::SetMode(TPenMode value) {
    if (FMode == value) return;
    FMode = value;
    Changed();
}

// Notifies even if both pens were already equal; the target keeps its own OnChange handler.
void TPen::Assign(const TPen& source) {
    if (&source == this) return;
    FColor = source.FColor;
    FWidth = source.FWidth;
    FStyle = source.FStyle;
    FMode = source.FMode;
    Changed();
}

void TBrush::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TBrush> d(table);
    d.Integer("Color", &TBrush::GetColor, &TBrush::SetColor).Default(clWhite);
    d.Enum("Style", &TBrush::GetStyle, &TBrush::SetStyle,
           {"bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"})
        .Default(bsSolid);
}

void TBrush::Assign(TPersistent* source) {
    if (auto* brush = dynamic_cast<TBrush*>(source))
        Assign(*brush);
    else
        TGraphicsObject::Assign(source);
}

void TBrush::SetColor(TColor value) {
    // A clear brush goes on even with an unchanged colour, because it still has to turn solid.
    if (FColor == value && FStyle != bsClear) return;
    FColor = value;
    if (FStyle == bsClear) FStyle = bsSolid;
    Changed();
}

void TBrush::SetStyle(TBrushStyle value) {
    // With a bitmap set, even the current style counts as a change, since it removes the bitmap.
    if (FStyle == value && FBitmap == nullptr) return;
    FStyle = value;
    FBitmap = nullptr;
    Changed();
}

void TBrush::SetBitmap(TBitmap* value) {
    // Compares pointers only, so setting the same bitmap again after editing its pixels does not
    // notify.
    if (FBitmap == value) return;
    FBitmap = value;
    Changed();
}

void TBrush::Assign(const TBrush& source) {
    if (&source == this) return;
    FColor = source.FColor;
    FStyle = source.FStyle;
    // Both brushes now point at one bitmap, which must outlive its use in either.
    FBitmap = source.FBitmap;
    Changed();
}

void TFont::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TFont> d(table);
    d.Integer("Charset", &TFont::GetCharset, &TFont::SetCharset).Default(DEFAULT_CHARSET);
    d.Integer("Color", &TFont::GetColor, &TFont::SetColor).Default(clWindowText);
    d.Integer("Height", &TFont::GetHeight, &TFont::SetHeight);
    d.String("Name", &TFont::GetName, &TFont::SetName);
    d.Enum("Pitch", &TFont::GetPitch, &TFont::SetPitch, {"fpDefault", "fpVariable", "fpFixed"}).Default(fpDefault);
    // Computed from Height and written back through it, so Size has no state of its own.
    d.Integer("Size", &TFont::GetSize, &TFont::SetSize).Stored(false);
    d.Set("Style", &TFont::GetStyle, &TFont::SetStyle, {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}).Default(0);
}

TFont::TFont() = default;

void TFont::Assign(TPersistent* source) {
    if (auto* font = dynamic_cast<TFont*>(source))
        Assign(*font);
    else
        TGraphicsObject::Assign(source);
}

void TFont::SetName(const AnsiString& value) {
    // An empty name is ignored and the current one stays.
    if (value.empty() || FName == value) return;
    FName = value;
    Changed();
}

void TFont::SetHeight(int32_t value) {
    if (FHeight == value) return;
    FHeight = value;
    Changed();
}

// Height -11 at 96 pixels per inch gives 8.25, so 8 points; a positive height gives a negative
// size.
int32_t TFont::GetSize() const { return int32_t(std::lround(-double(FHeight) * 72.0 / FPixelsPerInch)); }

// 8 points at 96 pixels per inch make 10.67, stored as height -11.
void TFont::SetSize(int32_t points) { SetHeight(-int32_t(std::lround(double(points) * FPixelsPerInch / 72.0))); }

void TFont::SetPixelsPerInch(int32_t value) {
    // Raises no notification, although GetSize may now differ: height -11 reads as 8 points at 96
    // but 6 at 144. Rejecting zero keeps the divisions by this field valid.
    if (value > 0) FPixelsPerInch = value;
}

void TFont::SetStyle(TFontStyles value) {
    if (FStyle == value) return;
    FStyle = value;
    Changed();
}

void TFont::SetColor(TColor value) {
    if (FColor == value) return;
    FColor = value;
    Changed();
}

void TFont::SetPitch(TFontPitch value) {
    if (FPitch == value) return;
    FPitch = value;
    Changed();
}

void TFont::SetCharset(uint8_t value) {
    if (FCharset == value) return;
    FCharset = value;
    Changed();
}

void TFont::SetOrientation(int32_t value) {
    if (FOrientation == value) return;
    FOrientation = value;
    Changed();
}

void TFont::SetQuality(TFontQuality value) {
    if (FQuality == value) return;
    FQuality = value;
    Changed();
}

void TFont::SetWidth(int32_t value) {
    if (value < 0) value = 0;
    if (FWidth == value) return;
    FWidth = value;
    Changed();
}

// The target keeps its own resolution: height -11 at 96 becomes -17 in a font at 144.
void TFont::Assign(const TFont& source) {
    if (&source == this) return;
    FName = source.FName;
    // The height in pixels follows the size in points at this font's own resolution.
    FHeight = source.FPixelsPerInch == FPixelsPerInch
                  ? source.FHeight
                  : int32_t(std::lround(double(source.FHeight) * FPixelsPerInch / source.FPixelsPerInch));
    FStyle = source.FStyle;
    FColor = source.FColor;
    FPitch = source.FPitch;
    FCharset = source.FCharset;
    FOrientation = source.FOrientation;
    FQuality = source.FQuality;
    FWidth = source.FWidth;
    Changed();
}

// Resolution is left out, so fonts that compare equal can still report different sizes in points.
bool TFont::SameAs(const TFont& other) const {
    return FName == other.FName && FHeight == other.FHeight && FStyle == other.FStyle && FColor == other.FColor &&
           FPitch == other.FPitch && FCharset == other.FCharset && FOrientation == other.FOrientation &&
           FQuality == other.FQuality && FWidth == other.FWidth;
}
