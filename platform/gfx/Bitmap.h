// Graphics: TGraphic (the drawable picture kinds), TBitmap (32-bit image surface with a pixel
// format tag, monochrome mode, masks and a transparent colour; BMP and PNG files), TIcon (the
// application icon and the message-box icons, drawn here) and TPicture (holds any of them).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Colors.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/GraphicsObjects.h"
#include "platform/rtl/Exceptions.h"

class TStream;

KELBOR_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
// Raised by image strips: "Invalid image size" for an image of the wrong size, "Too many
// images" for a strip that would grow beyond its largest width.
KELBOR_DECLARE_EXCEPTION(EInvalidGraphicOperation, Exception);

class TGraphic : public TGraphicsObject {
public:
    virtual bool Empty() const = 0;
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetWidth(int32_t value) = 0;
    virtual void SetHeight(int32_t value) = 0;
    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool value);
    // Draws the graphic scaled into r.
    virtual void Draw(TCanvas* canvas, const TRect& r) = 0;
    virtual void LoadFromBytes(const std::vector<uint8_t>& data) = 0;
    virtual std::vector<uint8_t> SaveToBytes() const = 0;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;
    // Reads one BMP or PNG image from the stream's position, consuming exactly its bytes; a
    // damaged or truncated image raises EInvalidGraphic.
    void LoadFromStream(TStream& stream);
    // Writes the image as SaveToBytes gives it.
    void SaveToStream(TStream& stream) const;

protected:
    bool FTransparent = false;
};

// The largest bitmap: sides up to 32767 pixels and at most 64 Mi pixels in all.
constexpr int32_t kMaxBitmapSide = 32767;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int32_t width, int32_t height);
    ~TBitmap() override;

    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    int32_t GetWidth() const override { return FWidth; }
    int32_t GetHeight() const override { return FHeight; }
    void SetWidth(int32_t value) override { SetSize(value, FHeight); }
    void SetHeight(int32_t value) override { SetSize(FWidth, value); }
    // Keeps the overlapping top-left part; new pixels are white. Raises EInvalidGraphic beyond
    // the largest bitmap.
    void SetSize(int32_t width, int32_t height);
    TCanvas* GetCanvas();

    TPixelFormat GetPixelFormat() const { return FPixelFormat; }
    // A tag for saving and pixel-format checks; pf1bit also makes the bitmap monochrome.
    void SetPixelFormat(TPixelFormat value);
    bool GetMonochrome() const { return FMonochrome; }
    // Turning monochrome maps pixels of the canvas brush colour to white and the rest to black.
    void SetMonochrome(bool value);
    // Turns the bitmap into a monochrome mask: white where the pixel is `transparentColor`.
    void Mask(TColor transparentColor);
    // tmAuto: the bottom-left pixel; tmFixed: the colour set.
    TColor GetTransparentColor() const;
    void SetTransparentColor(TColor value);
    TTransparentMode GetTransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode value);
    // Kept for callers that select and realise it; drawing never needs it.
    HPALETTE GetPalette() const { return FPalette.get(); }
    void SetPalette(const TPalette* palette);

    // Row y as 32-bit 0x00RRGGBB pixels (also for pf24bit-tagged bitmaps); nullptr out of range.
    // Call Modified() after writing.
    uint32_t* ScanLine(int32_t y);
    uint32_t PixelAt(int32_t x, int32_t y) const;
    void Modified();
    void Assign(const TBitmap& source);
    void Dormant() {}

    void Draw(TCanvas* canvas, const TRect& r) override;
    // BMP (1, 4, 8, 16, 24, 32 bits, uncompressed or bit fields) or PNG, by content.
    void LoadFromBytes(const std::vector<uint8_t>& data) override;
    // BMP at the bit depth of the pixel format (4 and 8 bits with fixed palettes).
    std::vector<uint8_t> SaveToBytes() const override;
    std::unique_ptr<TGraphic> Clone() const override;
    void LoadFromPNGBytes(const std::vector<uint8_t>& data);
    std::vector<uint8_t> SaveToPNGBytes() const;
    void SaveToPNGFile(const AnsiString& fileName) const;
    // The program's compiled-in bitmaps (see Resources.h).
    void LoadFromResourceID(int32_t id);
    void LoadFromResourceName(const AnsiString& name);

    cairo_surface_t* Surface() const { return FSurface; }

private:
    void Allocate(int32_t width, int32_t height);
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    cairo_surface_t* FSurface = nullptr;
    std::unique_ptr<TCanvas> FCanvas;
    TPixelFormat FPixelFormat = pfDevice;
    bool FMonochrome = false;
    TColor FTransparentColor = clDefault;
    TTransparentMode FTransparentMode = tmAuto;
    std::unique_ptr<TPalette> FPalette;
};

// Stock icon identifiers.
constexpr int32_t IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514, IDI_EXCLAMATION = 32515,
                  IDI_ASTERISK = 32516;
constexpr int32_t IDI_ERROR = IDI_HAND, IDI_WARNING = IDI_EXCLAMATION, IDI_INFORMATION = IDI_ASTERISK;

class TIcon : public TGraphic {
public:
    TIcon();
    bool Empty() const override { return FImage.Empty(); }
    int32_t GetWidth() const override { return FImage.GetWidth(); }
    int32_t GetHeight() const override { return FImage.GetHeight(); }
    void SetWidth(int32_t) override {}
    void SetHeight(int32_t) override {}
    // One of the stock icons (IDI_*), 32 x 32, drawn here; false for an unknown id.
    bool LoadStandard(int32_t id);
    // Takes an image and the mask that marks its transparent pixels (white = transparent).
    void SetImage(const TBitmap& image, const TBitmap& mask);
    const TBitmap& Image() const { return FImage; }
    const TBitmap& MaskBitmap() const { return FMask; }
    void Draw(TCanvas* canvas, const TRect& r) override;
    // Icons travel as a PNG of the image with the masked pixels in the transparent colour.
    void LoadFromBytes(const std::vector<uint8_t>& data) override;
    std::vector<uint8_t> SaveToBytes() const override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    TBitmap FImage;
    TBitmap FMask;
};

class TPicture : public TGraphicsObject {
public:
    TGraphic* GetGraphic() const { return FGraphic.get(); }
    // Keeps a copy of the graphic (nullptr clears).
    void SetGraphic(const TGraphic* graphic);
    // The bitmap held, replacing any other graphic by an empty bitmap.
    TBitmap* GetBitmap();
    TIcon* GetIcon();
    int32_t GetWidth() const { return FGraphic ? FGraphic->GetWidth() : 0; }
    int32_t GetHeight() const { return FGraphic ? FGraphic->GetHeight() : 0; }
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;
    void Assign(const TPicture& source) { SetGraphic(source.GetGraphic()); }

private:
    std::unique_ptr<TGraphic> FGraphic;
};

// Reads a whole file; raises EFOpenError when it cannot.
std::vector<uint8_t> ReadFileBytes(const AnsiString& fileName);
void WriteFileBytes(const AnsiString& fileName, const std::vector<uint8_t>& data);
