// TVeroFont: the font of report text controls. It stores its size in points (Size) rather than
// in device pixels (Height), so a project prints alike at any resolution.
#pragma once

#include "platform/gfx/GraphicsObjects.h"

class TVeroFont : public TFont {
    KELBOR_CLASS(TVeroFont, TFont)
public:
    // Point sizes convert to pixels and back exactly at 72 pixels per inch.
    TVeroFont() { SetPixelsPerInch(72); }
    // Published: Height (not stored), Size.
    static void DeclareProperties(TPropTableBuilder& table);
};
