/*
 * Keeps a list of equally sized images as plain pixel arrays, each with a per-pixel transparency
 * flag, and paints them onto a canvas. Both ways of adding a bitmap go through AddSlices and
 * differ just in the test that decides which pixels are transparent. Pixels are stored with red in
 * the high byte, so colours are byte-swapped on the way to and from TColor. Changes to the list
 * end in Changed, which calls FOnChange.
 */
#include "platform/gui/ImgList.h"

#include <algorithm>

#include "platform/rtl/PropInfo.h"

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner) {}

TCustomImageList::~TCustomImageList() = default;

void TCustomImageList::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TCustomImageList> d(table);
    d.Integer("Height", &TCustomImageList::GetHeight, &TCustomImageList::SetHeight).Default(16);
    d.Integer("Width", &TCustomImageList::GetWidth, &TCustomImageList::SetWidth).Default(16);
}

void TCustomImageList::Changed() {
    if (FOnChange) FOnChange(this);
}

void TCustomImageList::SetWidth(int32_t value) {
    value = std::clamp(value, 1, 256);
    if (value == FWidth) return;
    FWidth = value;
    // Stored entries are indexed as y * FWidth + x, so they cannot outlive a size change; set the
    // size before adding images.
    Clear();
}

void TCustomImageList::SetHeight(int32_t value) {
    value = std::clamp(value, 1, 256);
    if (value == FHeight) return;
    FHeight = value;
    Clear();
}

// Cuts a strip into cells and returns the index of the first, or -1 for a null or empty bitmap.
// With FWidth 16, a 40-pixel strip gives two images and drops the last 8 columns; a 10-pixel one
// gives a single image whose uncovered part stays transparent.
int32_t TCustomImageList::AddSlices(TBitmap* image, const std::function<bool(int32_t, int32_t)>& transparent) {
    if (!image || image->Empty()) return -1;
    auto first = static_cast<int32_t>(FImages.size());
    int32_t slices = std::max(1, image->GetWidth() / FWidth);
    for (int32_t s = 0; s < slices; ++s) {
        TEntry e;
        e.Pixels.assign(static_cast<size_t>(FWidth * FHeight), 0);
        e.Transparent.assign(static_cast<size_t>(FWidth * FHeight), true);
        for (int32_t y = 0; y < std::min(FHeight, image->GetHeight()); ++y) {
            for (int32_t x = 0; x < FWidth && s * FWidth + x < image->GetWidth(); ++x) {
                size_t i = static_cast<size_t>(y * FWidth + x);
                e.Pixels[i] = image->PixelAt(s * FWidth + x, y) & 0xFFFFFF;
                e.Transparent[i] = transparent(s * FWidth + x, y);
            }
        }
        FImages.push_back(std::move(e));
    }
    Changed();
    return first;
}

int32_t TCustomImageList::Add(TBitmap* Image, TBitmap* Mask) {
    return AddSlices(Image, [Mask](int32_t x, int32_t y) {
        // White mask pixels are transparent; without a mask, or beyond its edges, the image is
        // opaque.
        return Mask && x < Mask->GetWidth() && y < Mask->GetHeight() && (Mask->PixelAt(x, y) & 0xFFFFFF) == 0xFFFFFF;
    });
}

int32_t TCustomImageList::AddMasked(TBitmap* Image, TColor MaskColor) {
    TColorRef c = ColorToRGB(MaskColor);
    // Swaps red and blue to match PixelAt: 0x0000FF becomes 0xFF0000.
    uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    return AddSlices(Image, [Image, rgb](int32_t x, int32_t y) { return (Image->PixelAt(x, y) & 0xFFFFFF) == rgb; });
}

void TCustomImageList::Delete(int32_t Index) {
    if (Index < 0 || Index >= GetCount()) return;
    // Later images move down one index.
    FImages.erase(FImages.begin() + Index);
    Changed();
}

void TCustomImageList::Clear() {
    FImages.clear();
    Changed();
}

void TCustomImageList::Draw(TCanvas* Canvas, int32_t X, int32_t Y, int32_t Index, bool Enabled) {
    if (!Canvas || Index < 0 || Index >= GetCount()) return;
    const TEntry& e = FImages[static_cast<size_t>(Index)];
    auto rgb = [](uint32_t p) { return static_cast<TColor>(((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF)); };
    for (int32_t y = 0; y < FHeight; ++y) {
        for (int32_t x = 0; x < FWidth; ++x) {
            size_t i = static_cast<size_t>(y * FWidth + x);
            if (e.Transparent[i]) continue;
            if (Enabled) {
                Canvas->SetPixel(X + x, Y + y, rgb(e.Pixels[i]));
                continue;
            }
            // Disabled: dark pixels become an etched shape.
            uint32_t p = e.Pixels[i];
            // Weighted brightness from 0 to 255; 0xC0C0C0 gives 192 and is left out.
            int32_t lum = static_cast<int32_t>(((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
            if (lum < 192) {
                // The highlight may fall one pixel outside the cell. It goes first so that the
                // shadow of a later dark pixel covers it.
                Canvas->SetPixel(X + x + 1, Y + y + 1, ColorToRGB(clBtnHighlight));
                Canvas->SetPixel(X + x, Y + y, ColorToRGB(clBtnShadow));
            }
        }
    }
}

bool TCustomImageList::GetBitmap(int32_t Index, TBitmap* Image) {
    if (!Image || Index < 0 || Index >= GetCount()) return false;
    Image->SetSize(FWidth, FHeight);
    // Transparent pixels are skipped by Draw, so they keep this button-face colour.
    Image->GetCanvas()->FillSolid(TRect{0, 0, FWidth, FHeight}, clBtnFace);
    Draw(Image->GetCanvas(), 0, 0, Index);
    return true;
}
