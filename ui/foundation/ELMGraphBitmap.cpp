// Bitmaps of the drawing unit: placement, stretching, tiling, transparency by colour, mask or
// brush copy, and the disabled and flat glyph looks.
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMClass.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMGraphInternal.h"
#include "ui/foundation/ELMProcs.h"
#include "ui/foundation/ELMSysInfo.h"

namespace elmgraph {

// With no ELMApplication the option counts as unset, so the palette flag alone decides. With
// option bit 0 set, a depth of 8 gives false and a depth of 16 gives true.
bool UsePalette(uint32_t Flags) {
    if (!(Flags & ELMDrawPalette)) return false;
    const bool skipOnFewColours = ELMApplication && (ELMApplication->GetOptions() & 1);
    return !(skipOnFewColours && ELMGetColorDepth() < 9);
}

// ClipOffset packs the x shift in its low 16 bits and the y shift in its high 16 bits: 0x00050003
// moves the clip by 3 across and 5 down. Intersecting with the clip already on the canvas keeps
// nested drawing inside the outer limits. The canvas must not be null and must outlive the guard.
ClipGuard::ClipGuard(TCanvas* Canvas, TRect R, uint32_t ClipOffset) : FCanvas(Canvas) {
    if (ClipOffset != 0) OffsetRect(R, int32_t(ClipOffset & 0xFFFF), int32_t(ClipOffset >> 16));
    FHadClip = FCanvas->GetClipRegion(FPrevious);
    const TRegion region = FHadClip ? FPrevious.Intersected(TRegion(R)) : TRegion(R);
    FCanvas->SelectClipRgn(&region);
}

// Selecting nullptr removes clipping altogether, which restores a canvas that had no region
// before.
ClipGuard::~ClipGuard() { FCanvas->SelectClipRgn(FHadClip ? &FPrevious : nullptr); }

}  // namespace elmgraph

namespace {

// The mask first (SRCAND), then the image with its see-through pixels black (SRCPAINT).
void DrawMasked(TCanvas* Canvas, const TRect& Box, TCanvas* Image, TCanvas* Mask, const TRect& Src) {
    HDC dc = Canvas->Handle();
    // These colours decide how a one bit mask expands: set bits take the background colour, clear
    // bits the text colour. ANDing white keeps the destination and the black image pixel ORed on
    // top changes nothing, while ANDing black clears the spot so that the image colour lands
    // unmixed.
    const TColorRef oldBack = dc->SetBkColor(0xFFFFFF);
    const TColorRef oldText = dc->SetTextColor(0x000000);
    const uint32_t oldMode = Canvas->GetCopyMode();
    Canvas->SetCopyMode(SRCAND);
    Canvas->CopyRect(Box, Mask, Src);
    Canvas->SetCopyMode(SRCPAINT);
    Canvas->CopyRect(Box, Image, Src);
    Canvas->SetCopyMode(oldMode);
    dc->SetBkColor(oldBack);
    dc->SetTextColor(oldText);
}

}  // namespace

// Works out one or more target boxes first, then draws them all in one of four ways, tried in this
// order: brush copy, supplied mask, colour key, plain copy. DrawnRect is cleared before the
// checks, so a call that draws nothing reports an empty rectangle.
void ELMDrawBitmapTransparent(TCanvas* Canvas, const TRect& DestRect, TCanvas* SrcCanvas, const TRect& SrcRect,
                              uint16_t Flags, TColor TransparentColor, HPALETTE Palette, TBitmap* Bitmap, TCanvas* Mask,
                              TRect& DrawnRect) {
    DrawnRect = TRect{};
    if (!Canvas || IsRectEmpty(DestRect)) return;
    const int32_t sw = SrcRect.Width(), sh = SrcRect.Height();
    const int32_t dw = DestRect.Width(), dh = DestRect.Height();
    // An empty source has nothing to place (and no size to scale by).
    if (sw <= 0 || sh <= 0) return;
    // Brush copy reads from Bitmap, so SrcCanvas may be null for it. If the flag is set without a
    // Bitmap, the other ways apply and need SrcCanvas.
    const bool brushCopy = (Flags & ELMDrawBrushCopy) && Bitmap;
    if (!brushCopy && !SrcCanvas) return;

    TRect box = Bounds(DestRect.Left, DestRect.Top, sw, sh);
    std::vector<TRect> boxes;
    // A source larger than the target gives a negative shift and hangs over on both sides: width
    // 20 in 10 starts 5 pixels to the left.
    if (Flags & ELMDrawCenter) box = Bounds(DestRect.Left + (dw - sw) / 2, DestRect.Top + (dh - sh) / 2, sw, sh);
    // Stretching replaces the box, so it overrides centring. COLORONCOLOR drops pixels instead of
    // blending them, which would smear the edges of a mask.
    if (Flags & ELMDrawStretch) {
        Canvas->SetStretchBltMode(COLORONCOLOR);
        box = DestRect;
        // The aspect constant serves as the mask for the switch, so the width and height cases
        // match only while their bits lie inside it.
        switch (Flags & ELMDrawKeepAspect) {
            case ELMDrawKeepAspect:
                ELMFitRect(SrcRect, DestRect, box);
                // Just the fitted size is kept; the picture is anchored at the top left of
                // DestRect.
                box = Bounds(DestRect.Left, DestRect.Top, box.Width(), box.Height());
                break;
            case ELMDrawKeepWidth:
                // The width is filled and the height follows, even past the bottom of DestRect: a
                // 40 x 20 source in a width of 100 becomes 100 x 50.
                box = Bounds(DestRect.Left, DestRect.Top, dw, elmgraph::Round(double(sh) * dw / sw));
                break;
            case ELMDrawKeepHeight:
                box = Bounds(DestRect.Left, DestRect.Top, elmgraph::Round(double(sw) * dh / sh), dh);
                break;
            default: break;
        }
    }
    if (Flags & ELMDrawTile) {
        // The counts round up generously so that partial tiles are covered: height 50 with tiles
        // of 20 gives rows 0 to 3, 80 pixels in all. The overhang is cut only if a clip is active.
        // Tiles keep the source size even when stretching is also asked for.
        for (int32_t r = 0; r <= dh / sh + 1; ++r)
            for (int32_t c = 0; c <= dw / sw + 1; ++c)
                boxes.push_back(Bounds(DestRect.Left + c * sw, DestRect.Top + r * sh, sw, sh));
        box = DestRect;
    } else {
        boxes.push_back(box);
    }
    // A box can shrink to nothing by rounding, for instance height 1 scaled from width 400 to 10;
    // DestRect is reported then.
    DrawnRect = IsRectEmpty(box) ? DestRect : box;

    if (brushCopy) {
        // Here TransparentColor is the colour painted in place of the see-through pixels, while
        // the key to look for comes from the bitmap itself.
        Canvas->GetBrush()->SetColor(TransparentColor);
        const TColor own = Bitmap->GetTransparentColor();
        for (const TRect& b : boxes) Canvas->BrushCopy(b, Bitmap, SrcRect, own);
    } else if ((Flags & ELMDrawMasked) && Mask) {
        for (const TRect& b : boxes) DrawMasked(Canvas, b, SrcCanvas, Mask, SrcRect);
    } else if (Flags & ELMDrawTransparent) {
        TBitmap image, mask;
        // The split is done once and reused for each box, which matters when tiling. Its results
        // start at 0, 0, hence the local rectangle instead of SrcRect.
        ELMSplitMask(SrcCanvas, SrcRect, &mask, &image, TransparentColor);
        if (Palette) image.SetPalette(Palette);
        const TRect local{0, 0, sw, sh};
        for (const TRect& b : boxes) DrawMasked(Canvas, b, image.GetCanvas(), mask.GetCanvas(), local);
    } else {
        for (const TRect& b : boxes) Canvas->CopyRect(b, SrcCanvas, SrcRect);
    }
}

void ELMDrawBitmapTransparentClipped(TCanvas* Canvas, const TRect& DestRect, TCanvas* SrcCanvas, const TRect& SrcRect,
                                     uint16_t Flags, uint32_t ClipOffset, TColor TransparentColor, HPALETTE Palette,
                                     TBitmap* Bitmap, TCanvas* Mask, TRect& DrawnRect) {
    // A null canvas must take this path because the guard dereferences it; the callee then returns
    // with DrawnRect empty.
    if (!(Flags & ELMDrawClip) || !Canvas) {
        ELMDrawBitmapTransparent(Canvas, DestRect, SrcCanvas, SrcRect, Flags, TransparentColor, Palette, Bitmap, Mask,
                                 DrawnRect);
        return;
    }
    // The guard holds until the function returns. ClipOffset shifts the clip region but not the
    // drawing.
    elmgraph::ClipGuard clip(Canvas, DestRect, ClipOffset);
    ELMDrawBitmapTransparent(Canvas, DestRect, SrcCanvas, SrcRect, Flags, TransparentColor, Palette, Bitmap, Mask,
                             DrawnRect);
}

void ELMSplitMask(TCanvas* SrcCanvas, const TRect& SrcRect, TBitmap* MaskBitmap, TBitmap* ImageBitmap,
                  TColor TransparentColor) {
    if (!MaskBitmap || !ImageBitmap || !SrcCanvas) return;
    // Negative sizes become 0, and both bitmaps are still resized, so an empty source does not
    // leave an earlier picture in them.
    const int32_t w = SrcRect.Width() > 0 ? SrcRect.Width() : 0, h = SrcRect.Height() > 0 ? SrcRect.Height() : 0;
    ImageBitmap->SetSize(w, h);
    // The mask begins as a colour copy because Mask has to compare real colours. A bitmap still
    // monochrome from an earlier split would lose them in the copy.
    MaskBitmap->SetMonochrome(false);
    MaskBitmap->SetSize(w, h);
    if (w == 0 || h == 0) return;
    ImageBitmap->GetCanvas()->BitBlt(0, 0, w, h, SrcCanvas, SrcRect.Left, SrcRect.Top, SRCCOPY);
    MaskBitmap->GetCanvas()->BitBlt(0, 0, w, h, ImageBitmap->GetCanvas(), 0, 0, SRCCOPY);
    // ColorToRGB resolves system colours to real values before the comparison. Matching pixels
    // become white in the mask, the rest black.
    MaskBitmap->Mask(TColor(ColorToRGB(TransparentColor)));
    HDC dc = ImageBitmap->GetCanvas()->Handle();
    // The reverse of the colours in DrawMasked: set mask bits now expand to black and wipe the
    // see-through pixels, clear bits expand to white and keep the image. DrawMasked relies on that
    // black for its SRCPAINT step.
    dc->SetBkColor(0x000000);
    dc->SetTextColor(0xFFFFFF);
    dc->BitBlt(0, 0, w, h, MaskBitmap->GetCanvas(), 0, 0, SRCAND);
}

void ELMSplitBitmapMask(TBitmap* Bitmap, TBitmap* MaskBitmap, TBitmap* ImageBitmap, TColor TransparentColor) {
    if (!Bitmap) return;
    ELMSplitMask(Bitmap->GetCanvas(), TRect{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()}, MaskBitmap, ImageBitmap,
                 TransparentColor);
}

void ELMDrawBitmapExt(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, uint16_t Flags, TColor TransparentColor,
                      TRect& DrawnRect) {
    DrawnRect = TRect{};
    // A bitmap whose canvas pen stands at X -1 is skipped as well, so that position must not be
    // left on a bitmap meant to be drawn.
    if (!Bitmap || Bitmap->GetCanvas()->GetPenPos().X == -1) return;
    bool realised = false;
    if (elmgraph::UsePalette(Flags)) {
        RealizePalette();
        realised = true;
    }
    const TRect src{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()};
    if (Flags & ELMDrawBrushCopy) {
        ELMDrawBitmapTransparent(Canvas, DestRect, nullptr, src, Flags, TransparentColor, nullptr, Bitmap, nullptr,
                                 DrawnRect);
    } else {
        // The palette is handed on just for colour key drawing, the one branch of
        // ELMDrawBitmapTransparent that uses it.
        HPALETTE palette = (realised && (Flags & ELMDrawTransparent)) ? Bitmap->GetPalette() : nullptr;
        ELMDrawBitmapTransparent(Canvas, DestRect, Bitmap->GetCanvas(), src, Flags, TransparentColor, palette, nullptr,
                                 nullptr, DrawnRect);
    }
}

void ELMDrawBitmapClipped(TCanvas* Canvas, const TRect& DestRect, TBitmap* Bitmap, uint16_t Flags, uint32_t ClipOffset,
                          TColor TransparentColor) {
    if (!Bitmap || Bitmap->GetCanvas()->GetPenPos().X == -1) return;
    if (elmgraph::UsePalette(Flags)) RealizePalette();
    const TRect src{0, 0, Bitmap->GetWidth(), Bitmap->GetHeight()};
    TRect drawn;
    if (Flags & ELMDrawBrushCopy)
        ELMDrawBitmapTransparentClipped(Canvas, DestRect, nullptr, src, Flags, ClipOffset, TransparentColor, nullptr,
                                        Bitmap, nullptr, drawn);
    else
        ELMDrawBitmapTransparentClipped(Canvas, DestRect, Bitmap->GetCanvas(), src, Flags, ClipOffset, TransparentColor,
                                        nullptr, nullptr, nullptr, drawn);
}

// Only the size of R counts, not its position: {10, 10, 30, 20} gives a 20 x 10 bitmap. An empty R
// leaves the bitmap untouched.
void ELMFillBitmap(TBitmap* Bitmap, const TRect& R, TColor Color) {
    if (!Bitmap || IsRectEmpty(R)) return;
    Bitmap->SetSize(R.Width(), R.Height());
    TCanvas* c = Bitmap->GetCanvas();
    c->GetBrush()->SetStyle(bsSolid);
    c->GetBrush()->SetColor(Color);
    c->FillRect(TRect{0, 0, R.Width(), R.Height()});
}

void ELMDrawGraphicOnColor(TBitmap* Bitmap, TGraphic* Graphic, TColor Color) {
    if (!Bitmap || !Graphic || Graphic->Empty()) return;
    ELMFillBitmap(Bitmap, TRect{0, 0, Graphic->GetWidth(), Graphic->GetHeight()}, Color);
    Bitmap->GetCanvas()->Draw(0, 0, Graphic);
}

// Turns the source into one bit and stamps its black shape twice, giving an engraved look. Target
// is not resized, so the caller must size it beforehand with room for the extra pixel right and
// down.
void ELMMakeDisabledGlyph(TBitmap* Target, TBitmap* Source, int32_t X, int32_t Y) {
    if (!Target || !Source || Source->Empty()) return;
    const int32_t w = Source->GetWidth(), h = Source->GetHeight();
    TBitmap mono;
    mono.Assign(*Source);
    mono.GetCanvas()->GetBrush()->SetColor(clBlack);
    mono.SetMonochrome(true);
    TCanvas* t = Target->GetCanvas();
    t->FillSolid(TRect{0, 0, Target->GetWidth(), Target->GetHeight()}, Source->GetTransparentColor());
    auto emboss = [&](int32_t x, int32_t y, TColor brush) {
        t->GetBrush()->SetColor(brush);
        HDC dc = t->Handle();  // selects the brush before the colours are set
        dc->SetTextColor(0x000000);
        dc->SetBkColor(0xFFFFFF);
        // The raster operation paints the brush where the expanded source is black and keeps the
        // target where it is white.
        dc->BitBlt(x, y, w, h, mono.GetCanvas(), 0, 0, ROP_PSDPxax);
    };
    // The highlight goes first, one pixel off, so that the shadow stamped afterwards covers the
    // overlap and leaves just a light rim.
    emboss(X + 1, Y + 1, clBtnHighlight);
    emboss(X, Y, clBtnShadow);
}

void ELMMakeFlatGlyph(TBitmap* Target, TBitmap* Source) {
    if (!Target || !Source) return;
    Target->Assign(*Source);
    if (Source->Empty()) return;
    const int32_t w = Source->GetWidth(), h = Source->GetHeight();
    // The top left pixel defines the background; pixels of that colour are left out of the average
    // and stay as copied.
    const uint32_t key = Source->PixelAt(0, 0) & 0xFFFFFF;
    auto brightness = [](uint32_t p) {
        return int32_t((p >> 16) & 0xFF) + int32_t((p >> 8) & 0xFF) + int32_t(p & 0xFF);
    };
    int64_t sum = 0, count = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = Source->PixelAt(x, y) & 0xFFFFFF;
            if (p == key) continue;
            sum += brightness(p);
            ++count;
        }
    if (count == 0) return;
    // The thresholds move with the mean brightness, on a scale of 0 to 765. A mean of 300 gives k
    // = 100: above 650 is white, above 350 light, above 150 shadow, the rest black.
    const int32_t k = elmgraph::Round(double(sum) / double(count) - 200.0);
    auto pixel = [](TColor c) {
        const TColorRef rgb = ColorToRGB(c);
        // A TColorRef keeps red in its low byte, whereas the bitmap rows keep blue there, so the
        // channels are reassembled: 0x030201 becomes 0xFF010203.
        return 0xFF000000u | (uint32_t(GetRValue(rgb)) << 16) | (uint32_t(GetGValue(rgb)) << 8) | GetBValue(rgb);
    };
    const uint32_t white = 0xFFFFFFFFu, light = pixel(clBtnHighlight), shadow = pixel(clBtnShadow), black = 0xFF000000u;
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = Target->ScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = Source->PixelAt(x, y) & 0xFFFFFF;
            if (p == key) continue;
            const int32_t s = brightness(p);
            row[x] = s > k + 550 ? white : s > k + 250 ? light : s > k + 50 ? shadow : black;
        }
    }
    // Writing through ScanLine bypasses the canvas, so the bitmap has to be told that its pixels
    // changed.
    Target->Modified();
}
