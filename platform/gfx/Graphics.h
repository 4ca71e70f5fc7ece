// The drawing layer in one include: colours, pens, brushes, fonts, canvases, regions, bitmaps,
// icons, pictures and the GDI-style functions.
#pragma once

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Gdi.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/GraphicsObjects.h"
#include "platform/gfx/Regions.h"
