/*
 * Offers Windows GDI-style free functions over the device context object behind an HDC. Most calls
 * check the handle and forward to the method of the same name, so a null handle yields 0, false or
 * RGN_ERROR instead of a crash. System metrics come from fixed values plus a settable screen size,
 * which is kept in atomics. Bitmaps are exported as 32-bit DIBs, and incoming DIBs are decoded
 * through the BMP reader before being drawn.
 */
#include "platform/gfx/Gdi.h"

#include <atomic>
#include <cstring>

#include "platform/gfx/BmpFormat.h"

namespace {
std::atomic<int32_t> gScreenWidth{1024};
std::atomic<int32_t> gScreenHeight{768};
}  // namespace

// A dimension that is zero or negative is left as it was: SetScreenSize(1280, 0) changes only the
// width.
void SetScreenSize(int32_t width, int32_t height) {
    if (width > 0) gScreenWidth = width;
    if (height > 0) gScreenHeight = height;
}

// Only the screen-sized metrics follow SetScreenSize; the rest are constants in pixels. An unknown
// index gives 0.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
        case SM_CXVIRTUALSCREEN:
        case SM_CXMAXIMIZED: return gScreenWidth;
        case SM_CYSCREEN:
        case SM_CYVIRTUALSCREEN:
        case SM_CYMAXIMIZED: return gScreenHeight;
        // The screen less one caption, so 768 gives 749. The 19 must stay equal to the
        // SM_CYCAPTION value below.
        case SM_CYFULLSCREEN: return gScreenHeight - 19;
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB: return 16;
        case SM_CYCAPTION: return 19;
        case SM_CXBORDER:
        case SM_CYBORDER: return 1;
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME: return 3;
        case SM_CXFRAME:
        case SM_CYFRAME: return 4;
        case SM_CXEDGE:
        case SM_CYEDGE: return 2;
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR: return 32;
        case SM_CXSMICON:
        case SM_CYSMICON: return 16;
        case SM_CYMENU: return 19;
        case SM_CYSMCAPTION: return 15;
        case SM_CXSIZE:
        case SM_CYSIZE:
        case SM_CXMENUSIZE:
        case SM_CYMENUSIZE: return 18;
        case SM_CXSMSIZE:
        case SM_CYSMSIZE: return 12;
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK: return 13;
        case SM_CXMIN:
        case SM_CXMINTRACK: return 112;
        case SM_CYMIN:
        case SM_CYMINTRACK: return 27;
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG: return 4;
        case SM_MOUSEPRESENT:
        case SM_CMONITORS: return 1;
        case SM_CMOUSEBUTTONS: return 3;
        case SM_SWAPBUTTON: return 0;
        default: return 0;
    }
}

int GetDeviceCaps(HDC dc, int index) {
    if (!dc) return 0;
    const TDeviceCaps& caps = dc->GetDeviceCaps();
    switch (index) {
        case DRIVERVERSION: return 0x400;
        case TECHNOLOGY: return caps.Printer ? DT_RASPRINTER : DT_RASDISPLAY;
        // Millimetres, computed as pixels * 25.4 / dpi in integers and truncated: 1024 pixels at
        // 96 dpi give 260096 / 960 = 270. A zero resolution returns 0 rather than dividing by it.
        case HORZSIZE: return caps.LogPixelsX ? int(caps.HorzRes * 254 / (caps.LogPixelsX * 10)) : 0;
        case VERTSIZE: return caps.LogPixelsY ? int(caps.VertRes * 254 / (caps.LogPixelsY * 10)) : 0;
        case HORZRES: return caps.HorzRes;
        case VERTRES: return caps.VertRes;
        case BITSPIXEL: return caps.BitsPixel;
        case PLANES: return 1;
        // -1 is the Windows convention for devices with more than 8 bits per pixel, which have no
        // countable colour table.
        case NUMCOLORS: return -1;
        case RASTERCAPS: return RC_BITBLT | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
        case LOGPIXELSX: return caps.LogPixelsX;
        case LOGPIXELSY: return caps.LogPixelsY;
        case SIZEPALETTE: return 0;
        // The physical page size and offsets apply to printers only; a display context reports 0
        // for them.
        case PHYSICALWIDTH: return caps.Printer ? caps.PhysicalWidth : 0;
        case PHYSICALHEIGHT: return caps.Printer ? caps.PhysicalHeight : 0;
        case PHYSICALOFFSETX: return caps.Printer ? caps.PhysicalOffsetX : 0;
        case PHYSICALOFFSETY: return caps.Printer ? caps.PhysicalOffsetY : 0;
        default: return 0;
    }
}

// In these colour calls 0 is also black, so the result alone does not tell a null handle from a
// black colour.
TColorRef SetTextColor(HDC dc, TColorRef color) { return dc ? dc->SetTextColor(color) : 0; }
TColorRef GetTextColor(HDC dc) { return dc ? dc->GetTextColor() : 0; }
TColorRef SetBkColor(HDC dc, TColorRef color) { return dc ? dc->SetBkColor(color) : 0; }
TColorRef GetBkColor(HDC dc) { return dc ? dc->GetBkColor() : 0; }
int SetBkMode(HDC dc, int mode) { return dc ? dc->SetBkMode(mode) : 0; }
int GetBkMode(HDC dc) { return dc ? dc->GetBkMode() : 0; }
uint32_t SetTextAlign(HDC dc, uint32_t align) { return dc ? dc->SetTextAlign(align) : 0; }
int32_t SetTextCharacterExtra(HDC dc, int32_t extra) { return dc ? dc->SetTextCharacterExtra(extra) : 0; }
int SetStretchBltMode(HDC dc, int mode) { return dc ? dc->SetStretchBltMode(mode) : 0; }
int SelectClipRgn(HDC dc, HRGN region) { return dc ? dc->SelectClipRgn(region) : RGN_ERROR; }

int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return dc ? dc->IntersectClipRect(TRect{left, top, right, bottom}) : RGN_ERROR;
}

int ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return dc ? dc->ExcludeClipRect(TRect{left, top, right, bottom}) : RGN_ERROR;
}

// On a null handle the output argument is left untouched, so callers must test the result before
// reading it. GetTextExtentPoint32 behaves the same way.
bool GetTextMetrics(HDC dc, TTextMetric& metric) {
    if (!dc) return false;
    dc->GetTextMetrics(metric);
    return true;
}

bool GetTextExtentPoint32(HDC dc, const AnsiString& text, TSize& size) {
    if (!dc) return false;
    size = dc->TextExtent(text);
    return true;
}

bool ExtTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* r, const AnsiString& text,
                const int32_t* dx) {
    return dc && dc->ExtTextOut(x, y, options, r, text, dx);
}

bool DrawFocusRect(HDC dc, const TRect& r) {
    if (!dc) return false;
    dc->DrawFocusRect(r);
    return true;
}

bool FillRect(HDC dc, const TRect& r, TColor color) {
    if (!dc) return false;
    dc->FillSolid(r, color);
    return true;
}

// Draws a one-pixel border inside the rectangle. The side strips stop short of the top and bottom
// rows, so corners are not painted twice: for (0,0,10,5) the rows are 0 and 4 and the sides cover
// rows 1 to 3. An empty rectangle returns false.
bool FrameRect(HDC dc, const TRect& r, TColor color) {
    if (!dc || IsRectEmpty(r)) return false;
    dc->FillSolid(TRect{r.Left, r.Top, r.Right, r.Top + 1}, color);
    dc->FillSolid(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, color);
    dc->FillSolid(TRect{r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, color);
    dc->FillSolid(TRect{r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, color);
    return true;
}

bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, uint32_t rop) {
    return dest && dest->BitBlt(x, y, w, h, source, sx, sy, rop);
}

bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t rop) {
    return dest && dest->StretchBlt(x, y, w, h, source, sx, sy, sw, sh, rop);
}

bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
    return dc && dc->PatBlt(x, y, w, h, rop);
}

// Replaces both outputs. The positive height marks a bottom-up image, so the last row is written
// first. At four bytes per pixel the rows need no padding: a 2x2 bitmap gives 16 bytes, starting
// with pixel (0,1).
void GetDIB(const TBitmap& bitmap, TBitmapInfo& info, std::vector<uint8_t>& bits) {
    info = TBitmapInfo{};
    info.bmiHeader.biWidth = bitmap.GetWidth();
    info.bmiHeader.biHeight = bitmap.GetHeight();
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biSizeImage = uint32_t(bitmap.GetWidth()) * bitmap.GetHeight() * 4;
    bits.resize(info.bmiHeader.biSizeImage);
    size_t pos = 0;
    for (int32_t y = bitmap.GetHeight() - 1; y >= 0; --y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            const uint32_t p = bitmap.PixelAt(x, y);
            // Low byte first gives the blue, green, red, unused order of a 32-bit DIB: 0x00112233
            // is stored as 33 22 11 00.
            bits[pos++] = uint8_t(p);
            bits[pos++] = uint8_t(p >> 8);
            bits[pos++] = uint8_t(p >> 16);
            bits[pos++] = 0;
        }
}

// Returns the full height of the DIB on success, not the number of rows taken from the source
// rectangle. A null argument, an unusable colour table, undecodable data or a failed stretch
// returns 0.
int StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  const void* bits, size_t bitsSize, const TBitmapInfo& info, uint32_t /*usage*/, uint32_t rop) {
    if (!dc || !bits) return 0;
    const TBitmapInfoHeader& hdr = info.bmiHeader;
    // The DIB is checked and decoded as the BMP file it would be.
    std::vector<uint8_t> file;
    // BMP fields are little-endian; writing them by shifts gives the same bytes on any host.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(v >> (8 * i)));
    };
    auto put16 = [&](uint16_t v) {
        file.push_back(uint8_t(v));
        file.push_back(uint8_t(v >> 8));
    };
    // The count comes from the table actually supplied. Images of 8 bits or fewer need 1 to 256
    // entries, while deeper ones are written with none.
    const uint32_t colors = hdr.biBitCount <= 8 ? uint32_t(info.bmiColors.size()) : 0;
    if (hdr.biBitCount <= 8 && (colors == 0 || colors > 256)) return 0;
    // File header, info header, then four bytes per colour: 54 for a 24-bit image, 1078 with 256
    // colours.
    const uint32_t offBits = 14 + 40 + colors * 4;
    file.push_back('B');
    file.push_back('M');
    put32(uint32_t(offBits + bitsSize));
    put32(0);
    put32(offBits);
    put32(40);
    put32(uint32_t(hdr.biWidth));
    // The cast keeps the bits of a negative height, which marks a top-down image in the BMP
    // format.
    put32(uint32_t(hdr.biHeight));
    put16(1);
    put16(hdr.biBitCount);
    put32(hdr.biCompression);
    put32(hdr.biSizeImage);
    put32(0);
    put32(0);
    put32(colors);
    put32(0);
    // The top byte of a colour table entry is reserved, so it is cleared.
    for (uint32_t i = 0; i < colors; ++i) put32(info.bmiColors[i] & 0xFFFFFF);
    const auto* b = static_cast<const uint8_t*>(bits);
    file.insert(file.end(), b, b + bitsSize);
    TDecodedBmp dib;
    // Only EInvalidGraphic becomes a 0 result; other exceptions reach the caller.
    try {
        dib = DecodeBmp(file);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    if (!dc->StretchPixels(x, y, w, h, dib.Pixels.data(), dib.Width, dib.Height, sx, sy, sw, sh, rop)) return 0;
    return dib.Height;
}
