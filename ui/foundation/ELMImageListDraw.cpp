// The drawing of image lists and bitmap lists.
#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "platform/gfx/PixelOps.h"
#include "ui/foundation/ELMBitmapList.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/ELMImageList.h"

// Packs the offset into one 32-bit word, X in the low half and Y in the high half: (3, 5) gives
// 0x00050003. The mask on X keeps the sign bits of a negative value out of Y's half, so (-1, 2)
// gives 0x0002FFFF. Only the low 16 bits of either coordinate survive.
uint32_t ELMPackClipOffset(TPoint ClipOffset) {
    return (uint32_t(ClipOffset.X) & 0xFFFF) | uint32_t(ClipOffset.Y) << 16;
}

// --- TELMImageListItem ----------------------------------------------------------------------

void TELMImageListItem::MaskedCopy(TCanvas* Canvas, int32_t X, int32_t Y, int Index) const {
    // A negative offset means that Index has no cell to draw; the canvas is then left untouched.
    const int32_t x = ImageOffset(Index);
    if (!Canvas || x < 0) return;
    const uint32_t copyMode = Canvas->GetCopyMode();
    // The monochrome mask keeps the canvas where it is white and blackens it where it is black.
    const TColorRef back = Canvas->SetBkColor(0xFFFFFF), text = Canvas->SetTextColor(0);
    const TRect dest{X, Y, X + FWidth, Y + FHeight}, cell{x, 0, x + FWidth, FHeight};
    // The AND pass has to come first: it blackens the shape of the cell, and the OR pass then
    // fills the image in. Under a black mask pixel the result is 0 | image. Under a white one it
    // is canvas | image, so the image must be black there for the canvas to show through
    // unchanged.
    Canvas->SetCopyMode(SRCAND);
    Canvas->CopyRect(dest, FMask->GetCanvas(), cell);
    Canvas->SetCopyMode(SRCPAINT);
    Canvas->CopyRect(dest, FBitmap->GetCanvas(), cell);
    Canvas->SetCopyMode(copyMode);
    Canvas->SetBkColor(back);
    Canvas->SetTextColor(text);
}

// Paints FDitherColor over part of the pixels. In each 2 by 2 block the checkerboard takes the two
// pixels whose x and y differ in parity; the other pattern takes three and spares only the one
// where both are odd.
void TELMImageListItem::DitherImage(TBitmap* Bitmap, bool Checkerboard) const {
    if (!Bitmap || Bitmap->Empty() || FDitherColor == clNone) return;
    const uint32_t pixel = 0xFF000000u | ColorRefToPixel(ColorToRGB(FDitherColor));
    for (int32_t y = 0; y < Bitmap->GetHeight(); ++y) {
        uint32_t* row = Bitmap->ScanLine(y);
        for (int32_t x = 0; x < Bitmap->GetWidth(); ++x) {
            const bool xOdd = x & 1, yOdd = y & 1;
            if (Checkerboard ? xOdd != yOdd : !(xOdd && yOdd)) row[x] = pixel;
        }
    }
    Bitmap->Modified();
}

// Without a mask the cell is copied as it is and FDrawStyle plays no part. With a mask, style 3,
// or style 2 without a background colour, draws straight onto the canvas, and styles above 3 draw
// nothing.
void TELMImageListItem::DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int Index) {
    const int32_t x = ImageOffset(Index);
    if (!Canvas || x < 0) return;
    if (!FMasked) {
        Canvas->CopyRect(TRect{X, Y, X + FWidth, Y + FHeight}, FBitmap->GetCanvas(), TRect{x, 0, x + FWidth, FHeight});
        return;
    }
    if (FDrawStyle == 3 || (FDrawStyle == 2 && FBkColor == clNone)) {
        MaskedCopy(Canvas, X, Y, Index);
        return;
    }
    if (FDrawStyle > 2) return;
    // Background, image and dither are put together off screen, so the dither touches this cell
    // alone and the canvas gets one opaque copy. Style 0 dithers three pixels of four, style 1
    // every other one, style 2 none.
    TBitmap cell;
    ELMFillBitmap(&cell, TRect{0, 0, FWidth, FHeight}, FBkColor);
    MaskedCopy(cell.GetCanvas(), 0, 0, Index);
    if (FDrawStyle != 2) DitherImage(&cell, FDrawStyle == 1);
    Canvas->CopyRect(TRect{X, Y, X + FWidth, Y + FHeight}, cell.GetCanvas(), TRect{0, 0, FWidth, FHeight});
}

void TELMImageListItem::DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int Index, TRect& Drawn) {
    // Cleared before the first return, so a call that draws nothing reports an empty rectangle.
    Drawn = TRect{0, 0, 0, 0};
    const int32_t x = ImageOffset(Index);
    if (!Canvas || x < 0) return;
    const TRect cell{x, 0, x + FWidth, FHeight};
    if (FMasked) {
        ELMDrawBitmapTransparent(Canvas, R, FBitmap->GetCanvas(), cell, Flags | ELMDrawMasked, clNone,
                                 FBitmap->GetPalette(), nullptr, FMask->GetCanvas(), Drawn);
        return;
    }
    // Without a mask the cell's own bottom left pixel names the transparent colour. The high byte
    // 2 makes it a palette-relative COLORREF.
    const TColor bottomLeft = TColor(PixelToColorRef(FBitmap->PixelAt(x, FHeight - 1)) | 0x02000000);
    ELMDrawBitmapTransparent(Canvas, R, FBitmap->GetCanvas(), cell, Flags, bottomLeft, FBitmap->GetPalette(), nullptr,
                             nullptr, Drawn);
}

void TELMImageListItem::DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset,
                                         TColor TransparentColor, int Index) {
    const int32_t x = ImageOffset(Index);
    if (!Canvas || x < 0) return;
    const TRect cell{x, 0, x + FWidth, FHeight};
    TRect drawn;
    if (FMasked)
        ELMDrawBitmapTransparentClipped(Canvas, R, FBitmap->GetCanvas(), cell, Flags | ELMDrawMasked,
                                        ELMPackClipOffset(ClipOffset), clNone, FBitmap->GetPalette(), nullptr,
                                        FMask->GetCanvas(), drawn);
    else
        ELMDrawBitmapTransparentClipped(Canvas, R, FBitmap->GetCanvas(), cell, Flags, ELMPackClipOffset(ClipOffset),
                                        TransparentColor, FBitmap->GetPalette(), nullptr, nullptr, drawn);
}

// Splits the top left FWidth by FHeight part of Bitmap into image and mask, so anything beyond one
// cell is ignored. An unmasked list takes the bitmap whole and TransparentColor has no effect.
// Mind the argument order: ELMSplitMask takes the mask first, ReplaceImage the image.
void TELMImageListItem::ReplaceMasked(int Index, TBitmap* Bitmap, TColor TransparentColor) {
    if (!FMasked || !Bitmap) {
        ReplaceImage(Index, Bitmap, nullptr);
        return;
    }
    TBitmap image, mask;
    ELMSplitMask(Bitmap->GetCanvas(), TRect{0, 0, FWidth, FHeight}, &mask, &image, TransparentColor);
    ReplaceImage(Index, &image, &mask);
}

// --- TELMImageList --------------------------------------------------------------------------

void TELMImageList::DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int ListIndex, int ImageIndex) {
    if (TELMImageListItem* item = Find(ListIndex)) item->DrawImage(Canvas, X, Y, ImageIndex);
}

void TELMImageList::DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int ListIndex, int ImageIndex,
                                  TRect& Drawn) {
    Drawn = TRect{0, 0, 0, 0};
    if (TELMImageListItem* item = Find(ListIndex)) item->DrawImageRect(Canvas, R, Flags, ImageIndex, Drawn);
}

void TELMImageList::DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset,
                                     TColor TransparentColor, int ListIndex, int ImageIndex) {
    if (TELMImageListItem* item = Find(ListIndex))
        item->DrawImageRectExt(Canvas, R, Flags, ClipOffset, TransparentColor, ImageIndex);
}

// --- TELMBitmapList -------------------------------------------------------------------------

void TELMBitmapList::DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int ListIndex, int) {
    TBitmap* bitmap = Find(ListIndex);
    if (!Canvas || !bitmap || bitmap->Empty()) return;
    TRect drawn;
    // Draws at the bitmap's own size and passes clNone as the transparent colour, whereas
    // DrawImageRect passes the bitmap's own and DrawImageRectExt the caller's.
    ELMDrawBitmapExt(Canvas, TRect{X, Y, X + bitmap->GetWidth(), Y + bitmap->GetHeight()}, bitmap, 0, clNone, drawn);
}

void TELMBitmapList::DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int ListIndex, int, TRect& Drawn) {
    Drawn = TRect{0, 0, 0, 0};
    TBitmap* bitmap = Find(ListIndex);
    if (!Canvas || !bitmap || bitmap->Empty()) return;
    ELMDrawBitmapExt(Canvas, R, bitmap, Flags, bitmap->GetTransparentColor(), Drawn);
}

void TELMBitmapList::DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset,
                                      TColor TransparentColor, int ListIndex, int) {
    TBitmap* bitmap = Find(ListIndex);
    if (!Canvas || !bitmap || bitmap->Empty()) return;
    ELMDrawBitmapClipped(Canvas, R, bitmap, Flags, ELMPackClipOffset(ClipOffset), TransparentColor);
}
