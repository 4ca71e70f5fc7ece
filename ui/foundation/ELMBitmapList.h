// A container of bitmaps, one image per item, each stored in the form or loaded on first use
// by the container's storage mode.
//
// Bitmap list item payload (after the item record header of ELMContainer.h; bits 4-7 of the
// header carry the save pixel format as for image lists; bit 3 set when the bitmap is not
// empty): the bitmap as a bitmap record (ELMStream.h), compressed by the item's flag.
#pragma once

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "ui/foundation/ELMImageList.h"

class TELMBitmapListItem : public TELMListItem {
    KELBOR_CLASS(TELMBitmapListItem, TELMListItem)
public:
    explicit TELMBitmapListItem(TComponent* AOwner);
    ~TELMBitmapListItem() override;

    // Loads the bitmap on first use (when empty, not loading and not designing) by the
    // container's storage mode: 1 the item at position Ident of the container file, 2 the
    // program's bitmap resource Ident, 4 the file <first three characters of the file name>
    // <Ident>.bmp; 0 and 3 load nothing. The folder is the container's path-prefix folder, or
    // the file name's own folder for a fixed prefix.
    TBitmap* GetBitmap();
    void SetBitmap(TBitmap* Value);
    // The bitmap as it is, without loading.
    TBitmap* GetStoredBitmap() const { return FBitmap.get(); }
    TELMSavePixelFormat GetPixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TELMSavePixelFormat Value) { FPixelFormat = Value; }

    void Clear() override;
    bool IsEmpty() const override { return FBitmap->Empty(); }
    uint8_t GetFlags() const override;
    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;
    void Assign(TPersistent* Source) override;

private:
    void LoadByStorageMode();

    std::unique_ptr<TBitmap> FBitmap;
    TELMSavePixelFormat FPixelFormat = spfDefault;
};

class TELMBitmapList : public TELMCustomImageList {
    KELBOR_CLASS(TELMBitmapList, TELMCustomImageList)
public:
    explicit TELMBitmapList(TComponent* AOwner);
    static void DeclareProperties(TPropTableBuilder& table);

    TELMBitmapListItem* GetItem(int Index) const override {
        return static_cast<TELMBitmapListItem*>(TELMCustomContainer::GetItem(Index));
    }
    TELMSavePixelFormat GetDefaultPixelFormat() const { return FDefaultPixelFormat; }
    void SetDefaultPixelFormat(TELMSavePixelFormat value) { FDefaultPixelFormat = value; }
    void Assign(TPersistent* Source) override;

    // One image per item (its bitmap); the image index is not used.
    TCanvas* GetListCanvas(int ListIndex) override;
    void GetImageRect(int ListIndex, int ImageIndex, TRect& R) override;
    int32_t GetDimension(int ListIndex, int Which) override;
    int32_t GetImageCount(int ListIndex) override;
    bool IsValidImage(int ListIndex, int ImageIndex) override;
    void GetImage(int ListIndex, int ImageIndex, TBitmap* Target) override;
    bool GetMasked(int) override { return false; }
    HPALETTE GetPalette(int ListIndex) override;
    TColor GetTransparentColor(int ListIndex, int ImageIndex) override;
    TColor GetPixelColor(int ListIndex, TPoint P, int ImageIndex) override;
    // The bitmap at its own size at (X, Y), a plain copy.
    void DrawImage(TCanvas* Canvas, int32_t X, int32_t Y, int ListIndex, int ImageIndex) override;
    // By the caller's flags with the bitmap's own transparent colour.
    void DrawImageRect(TCanvas* Canvas, const TRect& R, uint16_t Flags, int ListIndex, int ImageIndex,
                       TRect& Drawn) override;
    void DrawImageRectExt(TCanvas* Canvas, const TRect& R, uint16_t Flags, TPoint ClipOffset, TColor TransparentColor,
                          int ListIndex, int ImageIndex) override;

private:
    // The item's bitmap (loaded on demand), or null out of range.
    TBitmap* Find(int ListIndex) const;

    TELMSavePixelFormat FDefaultPixelFormat = spfDefault;
};
