// Image sources chosen by a list index and an image index. TELMCustomImageList defines the
// access for every kind of source; TELMImageList holds image strips (TELMImageListItem: equal
// cells side by side, with an optional monochrome mask of the same layout).
//
// Image list item payload (after the item record header of ELMContainer.h; the header's bits
// 4-7 carry the save pixel format: bit 4 spfMono, 5 spf4bit, 6 spf8bit, 7 spf16bit, none
// spfDefault), little-endian:
//
// | bytes | field                                                                     |
// |-------|---------------------------------------------------------------------------|
// | 4     | Height (1..32767)                                                         |
// | 4     | Width (1..32767)                                                          |
// | 4     | AllocBy (at least 1)                                                      |
// | 1     | Masked                                                                    |
// | 4     | image count N (N * Width at most ELMMaxStripWidth)                        |
// | N > 0 | the strip, N * Width by Height, as a bitmap record (ELMStream.h)          |
// | masked| the mask, the same size, as a 1-bit bitmap record                         |
//
// Reading checks every field and the bitmaps' sizes before the item changes; a damaged record
// raises EELMContainerError (or the stream's read error) and leaves the item.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMGraph.h"

// The pixel format a bitmap of Bitmap's kind is written in for Format.
TPixelFormat ELMSavePixelFormatOf(TELMSavePixelFormat Format, const TBitmap& Bitmap);

// The widest strip of an image list item: the widest bitmap there is.
constexpr int32_t ELMMaxStripWidth = kMaxBitmapSide;

class TELMCustomImageList : public TELMCustomContainer {
    KELBOR_CLASS(TELMCustomImageList, TELMCustomContainer)
public:
    explicit TELMCustomImageList(TComponent* AOwner) : TELMCustomContainer(AOwner) {}

    // The canvas of the list's strip (null when there is none).
    virtual TCanvas* GetListCanvas(int ListIndex) = 0;
    virtual void GetImageRect(int ListIndex, int ImageIndex, TRect& R) = 0;
    // Which: 0 width, 1 height.
    virtual int32_t GetDimension(int ListIndex, int Which) = 0;
    // -1 for a list index out of range.
    virtual int32_t GetImageCount(int ListIndex) = 0;
    virtual bool IsValidImage(int ListIndex, int ImageIndex) = 0;
    // Copies the image into Target (nothing without one).
    virtual void GetImage(int ListIndex, int ImageIndex, TBitmap* Target) = 0;
    virtual bool GetMasked(int ListIndex) = 0;
    virtual HPALETTE GetPalette(int ListIndex) = 0;
    // clWhite for a list index out of range.
    virtual TColor GetTransparentColor(int ListIndex, int ImageIndex) = 0;
    virtual TColor GetPixelColor(int ListIndex, TPoint P, int ImageIndex) = 0;
    // Draws the image at its own size with its top-left corner at (X, Y).
    virtual void DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int ListIndex, int ImageIndex) = 0;
    // Draws into R by the bitmap drawing flags of ELMGraph.h; Drawn receives the rectangle used.
    virtual void DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int ListIndex, int ImageIndex,
                               TRect& Drawn) = 0;
    // As DrawImageRect, clipped to R moved by ClipOffset when Flags has ELMDrawClip.
    virtual void DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset,
                                  TColor TransparentColor, int ListIndex, int ImageIndex) = 0;
};

// A clip offset packed for the drawing procedures: x in the low 16 bits, y in the high ones.
uint32_t ELMPackClipOffset(TPoint ClipOffset);

// One image strip.
class TELMImageListItem : public TELMListItem {
    KELBOR_CLASS(TELMImageListItem, TELMListItem)
public:
    explicit TELMImageListItem(TComponent* AOwner);
    ~TELMImageListItem() override;
    static void DeclareProperties(TPropTableBuilder& table);

    int32_t GetWidth() const { return FWidth; }
    int32_t GetHeight() const { return FHeight; }
    // Index 0 width, 1 height; values below 1 and the current value are ignored. A change
    // empties the strip (and the mask).
    void SetSize(int Index, int32_t Value);
    void SetWidth(int32_t Value) { SetSize(0, Value); }
    void SetHeight(int32_t Value) { SetSize(1, Value); }
    int32_t GetAllocBy() const { return FAllocBy; }
    // Values below 1 are ignored.
    void SetAllocBy(int32_t Value);
    bool GetMasked() const { return FMasked; }
    void SetMasked(bool Value);
    TELMSavePixelFormat GetPixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TELMSavePixelFormat Value) { FPixelFormat = Value; }
    TColor GetBkColor() const { return FBkColor; }
    void SetBkColor(TColor Value) { FBkColor = Value; }
    TColor GetDitherColor() const { return FDitherColor; }
    void SetDitherColor(TColor Value) { FDitherColor = Value; }
    // 0 to 3; see DrawImage.
    uint8_t GetDrawStyle() const { return FDrawStyle; }
    void SetDrawStyle(uint8_t Value) { FDrawStyle = Value; }

    int32_t GetCount() const { return static_cast<int32_t>(FEntries.size()); }
    // The part of the strip the images occupy.
    int32_t GetUsedWidth() const { return GetCount() * FWidth; }
    TBitmap* GetBitmap() const { return FBitmap.get(); }
    TBitmap* GetMaskBitmap() const { return FMask.get(); }
    // X offset of image Index in the strip; -1 out of range.
    int32_t ImageOffset(int Index) const;
    bool ImageMasked(int Index) const;

    // Without a bitmap appends one empty image. Otherwise Bitmap must be Height high and a
    // multiple of Width wide (Mask likewise when masked); each of its images is appended.
    // Answers the index of the first image added. Raises EInvalidGraphicOperation "Invalid image
    // size" for a wrong size and "Too many images" beyond the widest strip; the item is then
    // unchanged.
    int Add(TBitmap* Bitmap = nullptr, TBitmap* Mask = nullptr);
    // Target becomes Width x Height holding image Index.
    void GetImage(int Index, TBitmap* Target) const;
    // Copies the first cell of Bitmap (sized as for Add) into image Index; a masked item takes
    // Mask (made monochrome) into the mask cell, or fills the mask cell black without one.
    void ReplaceImage(int Index, TBitmap* Bitmap, TBitmap* Mask);
    // Removes image Index; the images after it move one cell left.
    void Delete(int Index);

    void Clear() override;
    bool IsEmpty() const override { return FEntries.empty(); }
    uint8_t GetFlags() const override;
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    // Copies the header fields, sizes, AllocBy, colours, drawing style, Masked and the images.
    void Assign(TPersistent* Source) override;
    // "Bitmap": the strip's used part as a bitmap file image.
    void DefineProperties(TFiler& Filer) override;
    void Loaded() override;

    // Drawing (ELMImageListDraw.cpp). DrawImage by the drawing style, for a masked item: 3 the
    // masked copy onto the canvas; 2 the same without a background colour, else as 0 without
    // dithering; 0 and 1 a cell filled with the background colour, the masked copy onto it,
    // dithered (1 a checkerboard, 0 three pixels in four), then copied; other styles draw
    // nothing. An unmasked item copies its cell by the canvas's copy mode.
    void DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int Index);
    void DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int Index, TRect& Drawn);
    void DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset, TColor TransparentColor,
                          int Index);
    // Paints the dither colour over Bitmap: with Checkerboard where exactly one of x and y is
    // odd, else everywhere but where both are odd. Nothing without a dither colour.
    void DitherImage(TBitmap* Bitmap, bool Checkerboard) const;
    // A masked item splits Bitmap (sized as for ReplaceImage) into an image and a mask by the
    // transparent colour; an unmasked one stores Bitmap alone.
    void ReplaceMasked(int Index, TBitmap* Bitmap, TColor TransparentColor);
    // Mask cell with SRCAND, then image cell with SRCPAINT, at (X, Y); the copy mode is kept.
    void MaskedCopy(TCanvas* Canvas, int32_t X, int32_t Y, int Index) const;

private:
    struct TEntry {
        int16_t X;
        bool Masked;
    };
    void CheckSize(const TBitmap* Bitmap) const;
    // Makes room for Count more images, widening by AllocBy images at a time.
    void Grow(int Count);
    void EmptyStrip();
    void RebuildEntries(int Count);

    int32_t FAllocBy = 4;
    int32_t FHeight = 16;
    int32_t FWidth = 16;
    TELMSavePixelFormat FPixelFormat = spfDefault;
    TColor FBkColor = 0x1FFFFFFF;
    TColor FDitherColor = 0x1FFFFFFF;
    uint8_t FDrawStyle = 2;
    std::unique_ptr<TBitmap> FBitmap;
    std::unique_ptr<TBitmap> FMask;
    std::vector<TEntry> FEntries;
    bool FMasked = false;
    std::unique_ptr<TBitmap> FPendingStrip;  // "Bitmap" read from a form, taken at Loaded
};

class TELMImageList : public TELMCustomImageList {
    KELBOR_CLASS(TELMImageList, TELMCustomImageList)
public:
    explicit TELMImageList(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    TELMImageListItem* GetItem(int Index) const override {
        return static_cast<TELMImageListItem*>(TELMCustomContainer::GetItem(Index));
    }
    // A new item of Width x Height with the list's defaults.
    TELMImageListItem* AddList(int32_t Width, int32_t Height, bool Masked);

    TELMSavePixelFormat GetDefaultPixelFormat() const { return FDefaultPixelFormat; }
    void SetDefaultPixelFormat(TELMSavePixelFormat value) { FDefaultPixelFormat = value; }
    void Assign(TPersistent* Source) override;

    TCanvas* GetListCanvas(int ListIndex) override;
    void GetImageRect(int ListIndex, int ImageIndex, TRect& R) override;
    int32_t GetDimension(int ListIndex, int Which) override;
    int32_t GetImageCount(int ListIndex) override;
    bool IsValidImage(int ListIndex, int ImageIndex) override;
    void GetImage(int ListIndex, int ImageIndex, TBitmap* Target) override;
    bool GetMasked(int ListIndex) override;
    HPALETTE GetPalette(int ListIndex) override;
    TColor GetTransparentColor(int ListIndex, int ImageIndex) override;
    TColor GetPixelColor(int ListIndex, TPoint P, int ImageIndex) override;
    void DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int ListIndex, int ImageIndex) override;
    void DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int ListIndex, int ImageIndex,
                       TRect& Drawn) override;
    void DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset, TColor TransparentColor,
                          int ListIndex, int ImageIndex) override;

private:
    // The item at ListIndex, or null out of range.
    TELMImageListItem* Find(int ListIndex) const;

    TELMSavePixelFormat FDefaultPixelFormat = spfDefault;
};
