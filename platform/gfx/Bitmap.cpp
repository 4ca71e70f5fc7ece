/*
 * Holds an image as a Cairo surface of 32-bit pixels and moves it between memory, streams, files
 * and canvases. Loading gathers the complete bytes first, picks PNG or BMP by their signature,
 * decodes, replaces the surface through Allocate and ends with one change notice. The bitmap owns
 * its surface and its canvas, and the canvas has to be told whenever the surface or the monochrome
 * state changes. Pixel format and monochrome flag mostly matter for saving and drawing, as the
 * storage stays 32 bits wide. TPicture owns one graphic of some kind and swaps it on demand.
 */
#include "platform/gfx/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include <cairo.h>

#include "platform/gfx/BmpFormat.h"
#include "platform/gfx/PixelOps.h"
#include "platform/rtl/Streams.h"

// ---- TGraphic ----

void TGraphic::SetTransparent(bool value) {
    if (FTransparent == value) return;
    FTransparent = value;
    Changed();
}

// The whole file is read before decoding starts, so a file that cannot be read leaves the graphic
// untouched.
void TGraphic::LoadFromFile(const AnsiString& fileName) { LoadFromBytes(ReadFileBytes(fileName)); }

// The bytes are made before the file is opened, so a failed encoding does not empty an existing
// file.
void TGraphic::SaveToFile(const AnsiString& fileName) const { WriteFileBytes(fileName, SaveToBytes()); }

namespace {

// Reads exactly count bytes or raises EInvalidGraphic.
void ReadExactly(TStream& stream, std::vector<uint8_t>& into, size_t count) {
    // What is left in the stream is compared with the request before the buffer grows, so a false
    // length in a damaged image fails here without a huge allocation. The upper limit is there
    // because Read takes a 32-bit count.
    const int64_t left = stream.GetSize() - stream.GetPosition();
    if (count > size_t(INT32_MAX) || left < int64_t(count))
        throw EInvalidGraphic("The image in the stream is truncated.");
    // New bytes go after those already collected, which lets the caller build up an image piece by
    // piece.
    const size_t at = into.size();
    into.resize(at + count);
    if (count && stream.Read(into.data() + at, int32_t(count)) != int32_t(count))
        throw EInvalidGraphic("The image in the stream is truncated.");
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// Takes exactly one image from the current position and leaves the stream just behind it, so other
// data may follow. Two bytes tell the kind, and each format then says how much more to read.
// Decoding starts only when everything is there, so a truncated stream changes nothing.
void TGraphic::LoadFromStream(TStream& stream) {
    std::vector<uint8_t> data;
    ReadExactly(stream, data, 2);
    if (data[0] == 'B' && data[1] == 'M') {
        // The file header gives the size of the whole image.
        ReadExactly(stream, data, 12);
        const uint32_t size =
            uint32_t(data[2]) | uint32_t(data[3]) << 8 | uint32_t(data[4]) << 16 | uint32_t(data[5]) << 24;
        // The smallest valid image has the 14-byte file header and a 12-byte info header, 26 in
        // all. The check also keeps the subtraction below from wrapping round, since the size is
        // unsigned.
        if (size < 26) throw EInvalidGraphic("Bitmap image is not valid: wrong file size.");
        ReadExactly(stream, data, size - 14);
    } else if (data[0] == 0x89 && data[1] == 'P') {
        // Chunks up to and including IEND.
        ReadExactly(stream, data, 6);
        // A PNG chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum. A stream
        // without an IEND chunk ends the loop with the truncation error.
        while (true) {
            ReadExactly(stream, data, 8);
            const uint8_t* header = data.data() + data.size() - 8;
            const uint32_t length = BigEndian32(header);
            // Decided before the next read, because that read may move the buffer and leave the
            // header pointer dangling.
            const bool end = std::memcmp(header + 4, "IEND", 4) == 0;
            // The 4 is for the checksum, which the chunk length does not count.
            ReadExactly(stream, data, size_t(length) + 4);
            if (end) break;
        }
    } else {
        throw EInvalidGraphic("The stream holds no bitmap or PNG image.");
    }
    LoadFromBytes(data);
}

void TGraphic::SaveToStream(TStream& stream) const {
    const std::vector<uint8_t> data = SaveToBytes();
    stream.WriteBuffer(data.data(), int32_t(data.size()));
}

std::vector<uint8_t> ReadFileBytes(const AnsiString& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError("Cannot open file \"" + fileName + "\".");
    // The extra parentheses round the first iterator keep this from being taken as a function
    // declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw EReadError("Cannot read file \"" + fileName + "\".");
    return data;
}

void WriteFileBytes(const AnsiString& fileName, const std::vector<uint8_t>& data) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EFCreateError("Cannot create file \"" + fileName + "\".");
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    // Forces buffered data out now, so that a full disk shows in the check below; an error on
    // closing in the destructor would go unnoticed.
    out.flush();
    if (!out) throw EWriteError("Cannot write file \"" + fileName + "\".");
}

// ---- TBitmap ----

TBitmap::TBitmap() = default;

TBitmap::TBitmap(int32_t width, int32_t height) { SetSize(width, height); }

TBitmap::~TBitmap() {
    // The canvas draws on the surface, so it goes first.
    FCanvas.reset();
    if (FSurface) cairo_surface_destroy(FSurface);
}

// Replaces the surface with one of the given size, keeping the overlapping top left part of the
// old image and filling the rest with white. A side of zero or less leaves no surface at all. It
// sends no change notice, so callers do that once they have finished.
void TBitmap::Allocate(int32_t width, int32_t height) {
    cairo_surface_t* old = FSurface;
    FSurface = nullptr;
    if (width > 0 && height > 0) {
        if (width > kMaxBitmapSide || height > kMaxBitmapSide || int64_t(width) * height > kMaxBitmapPixels)
            throw EInvalidGraphic("Bitmap is too large.");
        FSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
        if (cairo_surface_status(FSurface) != CAIRO_STATUS_SUCCESS) {
            // Cairo returns an object even on failure, and it must be destroyed. With the old
            // surface put back, the bitmap keeps its image and size.
            cairo_surface_destroy(FSurface);
            FSurface = old;
            throw EOutOfMemory("Out of memory for a bitmap.");
        }
        // Cairo requires a flush before its pixels are touched directly and a dirty mark
        // afterwards.
        cairo_surface_flush(FSurface);
        uint8_t* data = cairo_image_surface_get_data(FSurface);
        const int stride = cairo_image_surface_get_stride(FSurface);
        for (int32_t y = 0; y < height; ++y) {
            // The stride is in bytes and can be more than four times the width, so each row is
            // located through it.
            auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
            std::fill(row, row + width, 0xFFFFFFFFu);
            // FWidth and FHeight still hold the old size here. Going from 10 by 10 to 6 by 20,
            // rows 0 to 9 get 6 old pixels each and rows 10 to 19 stay white.
            if (old && y < FHeight) {
                cairo_surface_flush(old);
                const auto* src = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(old) +
                                                                    size_t(y) * cairo_image_surface_get_stride(old));
                std::copy(src, src + std::min(width, FWidth), row);
            }
        }
        cairo_surface_mark_dirty(FSurface);
    }
    if (old) cairo_surface_destroy(old);
    FWidth = FSurface ? width : 0;
    FHeight = FSurface ? height : 0;
    // Callers may hold on to the canvas across a resize, so it is pointed at the new surface, or
    // at null when the bitmap is now empty.
    if (FCanvas) FCanvas->SetSurface(FSurface);
}

void TBitmap::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The same size again keeps the pixels and sends no notice.
    if (width == FWidth && height == FHeight) return;
    Allocate(width, height);
    Changed();
}

// Made on first use and kept until the bitmap dies, so the pointer stays good when the image is
// resized or loaded anew. The bitmap remains its owner.
TCanvas* TBitmap::GetCanvas() {
    if (!FCanvas) {
        FCanvas = std::make_unique<TCanvas>();
        FCanvas->SetSurface(FSurface);
        FCanvas->SetMonochrome(FMonochrome);
    }
    return FCanvas.get();
}

// Records the format used for saving. Only a change to one bit alters the pixels, by reducing them
// to black and white; going back does not bring the lost colours back.
void TBitmap::SetPixelFormat(TPixelFormat value) {
    FPixelFormat = value;
    if (value == pf1bit && !FMonochrome) SetMonochrome(true);
    if (value != pf1bit && FMonochrome) {
        FMonochrome = false;
        if (FCanvas) FCanvas->SetMonochrome(false);
    }
    Changed();
}

void TBitmap::SetMonochrome(bool value) {
    if (FMonochrome == value) return;
    if (value) {
        // The canvas brush colour counts as background and becomes white, everything else black.
        // With a white brush even a very light grey turns black. The top byte of a pixel is
        // unused, so the comparison leaves it out.
        const uint32_t back = ColorRefToPixel(ColorToRGB(GetCanvas()->GetBrush()->GetColor()));
        for (int32_t y = 0; y < FHeight; ++y) {
            uint32_t* row = ScanLine(y);
            for (int32_t x = 0; x < FWidth; ++x) row[x] = (row[x] & 0xFFFFFF) == back ? 0xFFFFFFFFu : 0xFF000000u;
        }
        FPixelFormat = pf1bit;
    } else if (FPixelFormat == pf1bit) {
        // Left at one bit, the format would still make SaveToBytes write a monochrome image.
        FPixelFormat = pfDevice;
    }
    FMonochrome = value;
    if (FCanvas) FCanvas->SetMonochrome(value);
    Modified();
}

// Turns the bitmap itself into a mask, white where the given colour was and black elsewhere. The
// picture is lost, so Draw applies this to a copy.
void TBitmap::Mask(TColor transparentColor) {
    const uint32_t key = ColorRefToPixel(ColorToRGB(transparentColor));
    for (int32_t y = 0; y < FHeight; ++y) {
        uint32_t* row = ScanLine(y);
        for (int32_t x = 0; x < FWidth; ++x) row[x] = (row[x] & 0xFFFFFF) == key ? 0xFFFFFFFFu : 0xFF000000u;
    }
    // The flag is set directly because the pixels are already two-coloured; SetMonochrome would
    // sort them again by the brush colour.
    FMonochrome = true;
    FPixelFormat = pf1bit;
    if (FCanvas) FCanvas->SetMonochrome(true);
    Modified();
}

TColor TBitmap::GetTransparentColor() const {
    // A fixed mode without a colour falls through to the automatic rule.
    if (FTransparentMode == tmFixed && FTransparentColor != clDefault) return FTransparentColor;
    if (Empty()) return clDefault;
    // The automatic colour is that of the bottom left pixel: in a bitmap 16 high, the one at x 0,
    // y 15.
    return TColor(PixelToColorRef(PixelAt(0, FHeight - 1)));
}

void TBitmap::SetTransparentColor(TColor value) {
    FTransparentColor = value;
    // The mode follows the colour: the default colour means automatic, any other means fixed.
    FTransparentMode = value == clDefault ? tmAuto : tmFixed;
    Changed();
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
    // Automatic mode drops a colour set earlier, so a later return to fixed mode does not revive
    // it.
    if (value == tmAuto) FTransparentColor = clDefault;
    FTransparentMode = value;
    Changed();
}

void TBitmap::SetPalette(const TPalette* palette) {
    // Stores a copy, so the caller keeps its own palette. The copy is complete before the old one
    // is released.
    FPalette = palette ? std::make_unique<TPalette>(*palette) : nullptr;
}

// Gives direct access to a row, or null for a row outside the bitmap. The pointer is good until
// the surface is replaced, and whoever writes through it must call Modified afterwards, or Cairo
// may not notice the new pixels.
uint32_t* TBitmap::ScanLine(int32_t y) {
    if (!FSurface || y < 0 || y >= FHeight) return nullptr;
    cairo_surface_flush(FSurface);
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(FSurface) +
                                       size_t(y) * cairo_image_surface_get_stride(FSurface));
}

uint32_t TBitmap::PixelAt(int32_t x, int32_t y) const {
    // Outside the bitmap the answer is 0, the same as for a black pixel.
    if (!FSurface || x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
    cairo_surface_flush(FSurface);
    return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(FSurface) +
                                             size_t(y) * cairo_image_surface_get_stride(FSurface))[x] &
           0xFFFFFF;
}

void TBitmap::Modified() {
    // The surface is marked before the notice goes out, so a listener that redraws sees the new
    // pixels.
    if (FSurface) cairo_surface_mark_dirty(FSurface);
    Changed();
}

// Makes a full copy of pixels, format, transparency and palette. The canvas is not copied: an
// existing one stays and is only told the new state. The single notice comes last, when all fields
// agree.
void TBitmap::Assign(const TBitmap& source) {
    if (&source == this) return;
    Allocate(source.FWidth, source.FHeight);
    for (int32_t y = 0; y < FHeight; ++y) {
        uint32_t* row = ScanLine(y);
        for (int32_t x = 0; x < FWidth; ++x) row[x] = source.PixelAt(x, y) | 0xFF000000u;
    }
    FPixelFormat = source.FPixelFormat;
    FMonochrome = source.FMonochrome;
    if (FCanvas) FCanvas->SetMonochrome(FMonochrome);
    FTransparent = source.FTransparent;
    FTransparentColor = source.FTransparentColor;
    FTransparentMode = source.FTransparentMode;
    SetPalette(source.GetPalette());
    Modified();
}

// Stretches the whole bitmap into the rectangle. An opaque one goes across in a single step with
// the canvas's own copy mode; a transparent one takes two steps that leave the target showing
// wherever the transparent colour was.
void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
    if (Empty() || !canvas) return;
    TCanvas* source = GetCanvas();
    if (!FTransparent) {
        canvas->StretchBlt(r.Left, r.Top, r.Width(), r.Height(), source, 0, 0, FWidth, FHeight, canvas->GetCopyMode());
        return;
    }
    // Transparent: a mask of the transparent colour, then the image with those pixels black.
    TBitmap mask, image;
    mask.Assign(*this);
    mask.Mask(GetTransparentColor());
    image.Assign(*this);
    const uint32_t key = ColorRefToPixel(ColorToRGB(GetTransparentColor()));
    for (int32_t y = 0; y < FHeight; ++y) {
        uint32_t* row = image.ScanLine(y);
        for (int32_t x = 0; x < FWidth; ++x)
            if ((row[x] & 0xFFFFFF) == key) row[x] = 0xFF000000u;
    }
    image.Modified();
    // A monochrome source is painted in the target's text and background colours. Black and white
    // keep the mask as it is; both colours are put back at the end.
    const TColorRef oldText = canvas->SetTextColor(0), oldBack = canvas->SetBkColor(0xFFFFFF);
    // Where the mask is white, AND keeps the target and the OR below adds black, which changes
    // nothing. Where the mask is black, AND clears the target and OR puts the image pixel there.
    canvas->StretchBlt(r.Left, r.Top, r.Width(), r.Height(), mask.GetCanvas(), 0, 0, FWidth, FHeight, SRCAND);
    canvas->StretchBlt(r.Left, r.Top, r.Width(), r.Height(), image.GetCanvas(), 0, 0, FWidth, FHeight, SRCPAINT);
    canvas->SetTextColor(oldText);
    canvas->SetBkColor(oldBack);
}

void TBitmap::LoadFromBytes(const std::vector<uint8_t>& data) {
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // All eight signature bytes must match for PNG; anything else is handed to the BMP decoder.
    if (data.size() >= 8 && std::memcmp(data.data(), pngSignature, 8) == 0) {
        LoadFromPNGBytes(data);
        return;
    }
    // Decoded before the surface is replaced, so bad data leaves the old image in place.
    TDecodedBmp bmp = DecodeBmp(data);
    Allocate(bmp.Width, bmp.Height);
    for (int32_t y = 0; y < FHeight; ++y) {
        uint32_t* row = ScanLine(y);
        // Decoded rows lie end to end without padding: at width 3, row 2 covers the elements from
        // 6 up to 9. The surface rows may be padded, hence the copy row by row.
        std::copy(bmp.Pixels.begin() + size_t(y) * bmp.Width, bmp.Pixels.begin() + size_t(y + 1) * bmp.Width, row);
    }
    FPixelFormat = bmp.Format;
    FMonochrome = bmp.Monochrome;
    if (FCanvas) FCanvas->SetMonochrome(FMonochrome);
    Modified();
}

std::vector<uint8_t> TBitmap::SaveToBytes() const {
    std::vector<uint32_t> pixels(size_t(FWidth) * FHeight);
    for (int32_t y = 0; y < FHeight; ++y) {
        cairo_surface_flush(FSurface);
        const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(FSurface) +
                                                            size_t(y) * cairo_image_surface_get_stride(FSurface));
        // Packs the rows tightly, without the surface's padding, for the encoder.
        std::copy(row, row + FWidth, pixels.begin() + size_t(y) * FWidth);
    }
    // The monochrome flag overrides the recorded format.
    TPixelFormat format = FMonochrome ? pf1bit : FPixelFormat;
    return EncodeBmp(FWidth, FHeight, pixels, format);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const {
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(*this);
    return copy;
}

namespace {

// Keeps the place in a byte buffer between Cairo's read calls. It only borrows the buffer, which
// must outlive the decoding.
struct ReadCursor {
    const std::vector<uint8_t>* Data;
    size_t Pos = 0;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    // Cairo expects exactly the length it asks for, so running short is an error and not a partial
    // read.
    if (cursor->Pos + length > cursor->Data->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, cursor->Data->data() + cursor->Pos, length);
    cursor->Pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Cairo delivers the file in pieces; each is added at the end of the vector passed as closure.
cairo_status_t WritePng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(), data,
                                                        data + length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void TBitmap::LoadFromPNGBytes(const std::vector<uint8_t>& data) {
    // The size in the header is checked before anything is decoded.
    if (data.size() < 24 || std::memcmp(data.data() + 12, "IHDR", 4) != 0)
        throw EInvalidGraphic("The PNG image is damaged or not supported.");
    auto be32 = [&](size_t p) {
        return uint32_t(data[p]) << 24 | uint32_t(data[p + 1]) << 16 | uint32_t(data[p + 2]) << 8 | data[p + 3];
    };
    // After the 8-byte signature come the length and type of the first chunk, then the width at
    // offset 16 and the height at 20, which is why at least 24 bytes are needed. Both are compared
    // unsigned, so a huge value cannot pass as a negative one.
    const uint32_t headerWidth = be32(16), headerHeight = be32(20);
    if (headerWidth == 0 || headerHeight == 0 || headerWidth > uint32_t(kMaxBitmapSide) ||
        headerHeight > uint32_t(kMaxBitmapSide) || int64_t(headerWidth) * headerHeight > kMaxBitmapPixels)
        throw EInvalidGraphic("Bitmap is too large.");
    ReadCursor cursor{&data, 0};
    cairo_surface_t* png = cairo_image_surface_create_from_png_stream(ReadPng, &cursor);
    // Cairo reports a failed decoding through the status of the surface it returns, and that
    // surface needs destroying too.
    if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(png);
        throw EInvalidGraphic("The PNG image is damaged or not supported.");
    }
    const int32_t w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    try {
        Allocate(w, h);
    } catch (...) {
        // The decoded surface is a plain pointer, so it has to be released by hand before the
        // error goes on.
        cairo_surface_destroy(png);
        throw;
    }
    // Translucent pixels are composed over white: a bitmap has no alpha of its own.
    cairo_t* cr = cairo_create(FSurface);
    // The white paint also removes what Allocate carried over from the previous image, which would
    // otherwise show through.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_surface(cr, png, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(png);
    FPixelFormat = pf24bit;
    FMonochrome = false;
    if (FCanvas) FCanvas->SetMonochrome(false);
    Modified();
}

std::vector<uint8_t> TBitmap::SaveToPNGBytes() const {
    std::vector<uint8_t> out;
    // Without a surface there is nothing to encode, and the error comes before any file is opened
    // when called from SaveToPNGFile.
    if (!FSurface) throw EInvalidGraphic("An empty bitmap cannot be saved as PNG.");
    cairo_surface_flush(FSurface);
    if (cairo_surface_write_to_png_stream(FSurface, WritePng, &out) != CAIRO_STATUS_SUCCESS)
        throw EInvalidGraphic("The PNG image cannot be written.");
    return out;
}

void TBitmap::SaveToPNGFile(const AnsiString& fileName) const { WriteFileBytes(fileName, SaveToPNGBytes()); }

// ---- TPicture ----

void TPicture::SetGraphic(const TGraphic* graphic) {
    // Keeps its own copy, made before the old graphic is released, so even the picture's own
    // graphic may be passed. Null empties the picture.
    FGraphic = graphic ? graphic->Clone() : nullptr;
    Changed();
}

// Answers the bitmap held, or replaces whatever else is there with a new empty one. Asking a
// picture that holds an icon therefore discards the icon, and a notice is sent. The picture stays
// the owner, and the pointer is good only until the graphic is replaced.
TBitmap* TPicture::GetBitmap() {
    auto* bitmap = dynamic_cast<TBitmap*>(FGraphic.get());
    if (!bitmap) {
        FGraphic = std::make_unique<TBitmap>();
        bitmap = static_cast<TBitmap*>(FGraphic.get());
        Changed();
    }
    return bitmap;
}

// The mirror image for icons: a bitmap held until now is discarded.
TIcon* TPicture::GetIcon() {
    auto* icon = dynamic_cast<TIcon*>(FGraphic.get());
    if (!icon) {
        FGraphic = std::make_unique<TIcon>();
        icon = static_cast<TIcon*>(FGraphic.get());
        Changed();
    }
    return icon;
}

void TPicture::LoadFromFile(const AnsiString& fileName) {
    // Loads into a separate bitmap first, so that a failed load leaves the current graphic in
    // place.
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->LoadFromFile(fileName);
    FGraphic = std::move(bitmap);
    Changed();
}

void TPicture::SaveToFile(const AnsiString& fileName) const {
    // An empty picture writes nothing and creates no file.
    if (FGraphic) FGraphic->SaveToFile(fileName);
}
