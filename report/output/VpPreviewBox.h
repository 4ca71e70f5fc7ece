// What the preview renderer needs of its scroll box, its image control and the screen. A unit of
// its own because the form library's headers and the report engine's name some types alike; the
// renderer sees the controls only through these calls.
#pragma once

#include <cstdint>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Component.h"

class TScrollBox;
class TImage;

struct TPreviewBoxMetrics {
    int32_t Width = 0;  // the box's outer size
    int32_t Height = 0;
    int32_t FrameX = 0;  // outer size less client size with no scroll bar shown
    int32_t FrameY = 0;
    int32_t VertBarWidth = 0;  // how much client width the vertical scroll bar takes
    TColor Color = clWhite;
};

TComponent* PreviewBoxComponent(TScrollBox* box);
TComponent* PreviewImageComponent(TImage* image);
// Measures the box by letting its vertical scroll bar show and hide again; the scroll ranges and
// the image's visibility are as before afterwards.
TPreviewBoxMetrics MeasurePreviewBox(TScrollBox* box, TImage* image);
// A new image control in the box, owned by the box.
TImage* CreatePreviewImage(TScrollBox* box);
// Replaces the image's picture by a new empty bitmap and answers it (owned by the image).
TBitmap* NewPreviewPicture(TImage* image);
// Puts the image, sized to its picture, at (left, top) of the scrolled area whose extent becomes
// rangeX by rangeY.
void PlacePreviewImage(TScrollBox* box, TImage* image, int32_t left, int32_t top, int32_t rangeX, int32_t rangeY);
void FreePreviewImage(TImage* image);
// The hourglass while a page renders; EndPreviewBusy restores the cursor BeginPreviewBusy saved.
int BeginPreviewBusy();
void EndPreviewBusy(int saved);
int32_t ScreenPixelsPerInch();
