// The reference drawing shared by the canvas and printer tests: shapes, aligned texts, edges and a
// monochrome glyph, laid out in device pixels scaled from a 96-dpi design.
#pragma once

#include "platform/gfx/Canvas.h"

struct TReferenceLayout {
    int32_t Dpi = 96;
    int32_t S(int32_t v) const { return v * Dpi / 96; }
};

// Draws the page on a canvas whose width is at least S(400) and height at least S(300).
void DrawReferencePage(TCanvas* canvas, const TReferenceLayout& layout);

// Texts the page shows, each drawn once.
inline const char* const kReferenceTexts[] = {"Kelbor reference page", "Left aligned", "Centred text", "Right aligned"};
