// TVeroFont: the font of report text controls. It stores its size in points (Size) rather than
// in device pixels (Height), so a project prints alike at any resolution.
#pragma once

#include "platform/gfx/GraphicsObjects.h"

class TVeroFont : public TFont {
    KELBOR_CLASS(TVeroFont, TFont)
public:
    TVeroFont() = default;
    // Published: Height (not stored), Size.
    static void DeclareProperties(TPropTableBuilder& table);
};
