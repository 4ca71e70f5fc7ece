// Pens, brushes and fonts: the settings a canvas draws with. Each reports every effective change
// through OnChange, so that a canvas (or a control owning one) can react.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gfx/Colors.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/rtl/Persistent.h"
#include "platform/rtl/Set.h"
#include "platform/os/SysTypes.h"

class TBitmap;

// The base of pens, brushes, fonts and pictures: OnChange fires after every effective change.
class TGraphicsObject : public TPersistent {
    KELBOR_CLASS(TGraphicsObject, TPersistent)
public:
    const TNotifyEvent& GetOnChange() const { return FOnChange; }
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

protected:
    void Changed();

private:
    TNotifyEvent FOnChange;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};

class TPen : public TGraphicsObject {
    KELBOR_CLASS(TPen, TGraphicsObject)
public:
    static void DeclareProperties(TPropTableBuilder& table);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    int32_t GetWidth() const { return FWidth; }
    // Widths below 1 count as 1, as a cosmetic pen.
    void SetWidth(int32_t value);
    TPenStyle GetStyle() const { return FStyle; }
    void SetStyle(TPenStyle value);
    TPenMode GetMode() const { return FMode; }
    void SetMode(TPenMode value);
    void Assign(const TPen& source);
    void Assign(TPersistent* source) override;

private:
    TColor FColor = clBlack;
    int32_t FWidth = 1;
    TPenStyle FStyle = psSolid;
    TPenMode FMode = pmCopy;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBrush : public TGraphicsObject {
    KELBOR_CLASS(TBrush, TGraphicsObject)
public:
    static void DeclareProperties(TPropTableBuilder& table);
    TColor GetColor() const { return FColor; }
    // Setting a colour on a clear brush makes it solid again.
    void SetColor(TColor value);
    TBrushStyle GetStyle() const { return FStyle; }
    void SetStyle(TBrushStyle value);
    // A pattern bitmap (not owned; the caller keeps it alive while it is set) replaces the style.
    TBitmap* GetBitmap() const { return FBitmap; }
    void SetBitmap(TBitmap* value);
    void Assign(const TBrush& source);
    void Assign(TPersistent* source) override;

private:
    TColor FColor = clWhite;
    TBrushStyle FStyle = bsSolid;
    TBitmap* FBitmap = nullptr;
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

using TFontStyles = TSet<TFontStyle, 8>;

enum TFontPitch { fpDefault, fpVariable, fpFixed };
enum TFontQuality { fqDefault, fqDraft, fqProof, fqNonAntialiased, fqAntialiased, fqClearType };

class TFont : public TGraphicsObject {
    KELBOR_CLASS(TFont, TGraphicsObject)
public:
    static void DeclareProperties(TPropTableBuilder& table);
    TFont();
    const AnsiString& GetName() const { return FName; }
    void SetName(const AnsiString& value);
    // Negative: character height (em) in pixels; positive: cell height (ascent + descent).
    int32_t GetHeight() const { return FHeight; }
    void SetHeight(int32_t value);
    // Points at PixelsPerInch: Size = -Height * 72 / PixelsPerInch, rounded.
    int32_t GetSize() const;
    void SetSize(int32_t points);
    // Changing the resolution keeps the height in pixels.
    int32_t GetPixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int32_t value);
    TFontStyles GetStyle() const { return FStyle; }
    void SetStyle(TFontStyles value);
    TColor GetColor() const { return FColor; }
    void SetColor(TColor value);
    TFontPitch GetPitch() const { return FPitch; }
    void SetPitch(TFontPitch value);
    uint8_t GetCharset() const { return FCharset; }
    void SetCharset(uint8_t value);
    // Escapement in tenths of a degree, counter-clockwise.
    int32_t GetOrientation() const { return FOrientation; }
    void SetOrientation(int32_t value);
    TFontQuality GetQuality() const { return FQuality; }
    void SetQuality(TFontQuality value);
    // Average character width in pixels; 0 (the default) keeps the face's own proportions.
    int32_t GetWidth() const { return FWidth; }
    void SetWidth(int32_t value);
    // Every family we resolve to is a scalable outline font.
    bool IsTrueType() const { return true; }
    void Assign(const TFont& source);
    void Assign(TPersistent* source) override;
    bool SameAs(const TFont& other) const;

private:
    AnsiString FName = "MS Sans Serif";
    int32_t FHeight = -11;
    int32_t FPixelsPerInch = 96;
    TFontStyles FStyle;
    TColor FColor = clWindowText;
    TFontPitch FPitch = fpDefault;
    uint8_t FCharset = DEFAULT_CHARSET;
    int32_t FOrientation = 0;
    TFontQuality FQuality = fqDefault;
    int32_t FWidth = 0;
};
