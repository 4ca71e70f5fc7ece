// Text of the drawing unit: alignment, measuring captions with their effects, and drawing them
// with 3D copies, rotation, tracing and outlines.
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMGraphInternal.h"

TRect ELMAlignRect(TSize Size, const TRect& R, TELMAlignment Alignment) {
    const int32_t column = Alignment % 3, row = Alignment / 3;
    const int32_t freeX = R.Width() - Size.cx, freeY = R.Height() - Size.cy;
    const int32_t x = R.Left + (column == 0 ? 0 : column == 1 ? freeX / 2 : freeX);
    const int32_t y = R.Top + (row == 0 ? 0 : row == 1 ? freeY / 2 : freeY);
    return Bounds(x, y, Size.cx, Size.cy);
}
