// Image lists: equally sized small images (tool bar and menu glyphs) kept with their masks and
// drawn by index, transparent where the mask is set, greyed when disabled.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Component.h"

class TCustomImageList : public TComponent {
    KELBOR_CLASS(TCustomImageList, TComponent)
public:
    explicit TCustomImageList(TComponent* AOwner);
    ~TCustomImageList() override;
    static void DeclareProperties(TPropTableBuilder& table);

    int32_t GetWidth() const { return FWidth; }
    // Changing the size clears the list.
    void SetWidth(int32_t value);
    int32_t GetHeight() const { return FHeight; }
    void SetHeight(int32_t value);
    int32_t GetCount() const { return static_cast<int32_t>(FImages.size()); }
    // Adds the image (cut into as many images of the list's width as it holds); the mask marks
    // transparent pixels white (nullptr: none). Answers the index of the first image added.
    int32_t Add(TBitmap* Image, TBitmap* Mask);
    // As Add, with the pixels of MaskColor transparent.
    int32_t AddMasked(TBitmap* Image, TColor MaskColor);
    void Delete(int32_t Index);
    void Clear();
    // Draws image Index with its top-left corner at (X, Y); nothing for an index out of range.
    void Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled = true);
    // Copies image Index into the bitmap (transparent pixels in clBtnFace); false out of range.
    bool GetBitmap(int32_t Index, TBitmap* Image);
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

private:
    struct TEntry {
        std::vector<uint32_t> Pixels;  // 0x00RRGGBB, row after row
        std::vector<bool> Transparent;
    };
    void Changed();
    int32_t AddSlices(TBitmap* image, const std::function<bool(int32_t x, int32_t y)>& transparent);

    int32_t FWidth = 16;
    int32_t FHeight = 16;
    std::vector<TEntry> FImages;
    TNotifyEvent FOnChange;
};

class TImageList : public TCustomImageList {
    KELBOR_CLASS(TImageList, TCustomImageList)
public:
    explicit TImageList(TComponent* AOwner) : TCustomImageList(AOwner) {}
};
