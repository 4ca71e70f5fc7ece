// Helpers shared by the sources of the drawing unit; not for other units.
#pragma once

#include <cmath>

#include "platform/gfx/Canvas.h"
#include "ui/foundation/ELMGraph.h"

namespace elmgraph {

// The class library's Round: halves to the even neighbour.
inline int32_t Round(double value) { return int32_t(std::nearbyint(value)); }

// A one-pixel frame on R's edges in Color, leaving pen and brush alone.
void FrameSolid(TCanvas* Canvas, const TRect& R, TColor Color);
// True when the palette flag is to be honoured: not when the application object asks to skip
// palettes on a display of fewer than 9 bits per pixel.
bool UsePalette(uint32_t Flags);
// A clip region of R moved by the packed offset (within the canvas's own clip), selected for the
// life of the guard; the canvas's own clip comes back afterwards.
class ClipGuard {
public:
    ClipGuard(TCanvas* Canvas, TRect R, uint32_t ClipOffset);
    ~ClipGuard();
    ClipGuard(const ClipGuard&) = delete;
    ClipGuard& operator=(const ClipGuard&) = delete;

private:
    TCanvas* FCanvas;
    TRegion FPrevious;
    bool FHadClip = false;
};

}  // namespace elmgraph
