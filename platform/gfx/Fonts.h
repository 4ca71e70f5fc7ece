// Fonts: a TFont resolved through fontconfig (with the family substitutions below) to an outline
// face, measured with FreeType the way the text metric interface reports it. Instances are cached
// per distinct font and shared; they are immutable once made, so any thread may read them.
//
// Family substitutions (case-insensitive):
//   Arial -> Liberation Sans, Times New Roman -> Liberation Serif, Courier New -> Liberation Mono,
//   Tahoma and MS Sans Serif -> DejaVu Sans Condensed, Comic Sans MS -> Comic Neue.
// The forms were laid out for the narrow UI faces: the condensed face keeps their captions within their controls
// (a face of regular width runs about 15% wider) with the same ascent and descent.
// Height: negative = em height in pixels, positive = cell height (ascent + descent), 0 = 12 pixel em.
// Width: 0 = natural; otherwise the average character width in pixels, the glyphs stretched to it.
// Ascent and descent come from the face's Windows ascent/descent (OS/2 table), else hhea.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/GraphicsObjects.h"
#include "platform/os/SysTypes.h"

typedef struct _cairo_font_face cairo_font_face_t;

class TFontInstance {
public:
    ~TFontInstance();
    TFontInstance(const TFontInstance&) = delete;
    TFontInstance& operator=(const TFontInstance&) = delete;

    const AnsiString& FamilyName() const { return FFamily; }
    double EmPixels() const { return FEmPixels; }
    // Horizontal stretch of the glyphs (1 unless the font asks for an average width).
    double ScaleX() const { return FScaleX; }
    const TTextMetric& Metric() const { return FMetric; }
    // Advance in whole pixels of each Windows-1252 byte.
    int32_t Advance(uint8_t ch) const { return FAdvance[ch]; }
    uint32_t GlyphIndex(uint8_t ch) const { return FGlyph[ch]; }
    // Sum of the advances, plus extra spacing after each character.
    int32_t TextWidth(const char* text, size_t length, int32_t charExtra = 0) const;
    // Offsets below the baseline (positive = down) and thicknesses of the decoration lines.
    int32_t UnderlinePosition() const { return FUnderlinePos; }
    int32_t UnderlineThickness() const { return FUnderlineThickness; }
    int32_t StrikeoutPosition() const { return FStrikeoutPos; }
    int32_t StrikeoutThickness() const { return FStrikeoutThickness; }
    bool Underline() const { return FUnderline; }
    bool Strikeout() const { return FStrikeout; }
    // Escapement in tenths of a degree.
    int32_t Escapement() const { return FEscapement; }
    bool Antialiased() const { return FAntialias; }
    cairo_font_face_t* CairoFace() const { return FCairoFace; }

private:
    friend std::shared_ptr<const TFontInstance> AcquireFont(const TFont& font);
    TFontInstance() = default;
    AnsiString FFamily;
    double FEmPixels = 0;
    double FScaleX = 1.0;
    TTextMetric FMetric;
    std::array<int32_t, 256> FAdvance{};
    std::array<uint32_t, 256> FGlyph{};
    int32_t FUnderlinePos = 1, FUnderlineThickness = 1, FStrikeoutPos = -3, FStrikeoutThickness = 1;
    bool FUnderline = false, FStrikeout = false, FAntialias = true;
    int32_t FEscapement = 0;
    cairo_font_face_t* FCairoFace = nullptr;
};

// The shared instance for a font's name, height, style, pitch, escapement and quality.
std::shared_ptr<const TFontInstance> AcquireFont(const TFont& font);
// The family a requested face name is drawn with.
AnsiString SubstituteFontFamily(const AnsiString& name);
// The installed families, sorted and without duplicates, plus the substituted names.
std::vector<AnsiString> InstalledFontFamilies();
