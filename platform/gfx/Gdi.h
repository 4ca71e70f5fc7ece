// GDI-style functions over TCanvas: device capabilities, system metrics, DrawText(Ex), DrawEdge,
// DrawFrameControl, DrawCaption, focus rectangles, block transfers and device-independent bitmaps.
// A device context is a canvas: HDC = TCanvas*. Everything is drawn in the classic look.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/gfx/Regions.h"

using HDC = TCanvas*;

// GetDeviceCaps indexes.
constexpr int DRIVERVERSION = 0, TECHNOLOGY = 2, HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12,
              PLANES = 14, NUMCOLORS = 24, RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104,
              PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113;
constexpr int DT_RASDISPLAY = 1, DT_RASPRINTER = 2;
constexpr int RC_BITBLT = 1, RC_PALETTE = 0x100, RC_DIBTODEV = 0x200, RC_STRETCHBLT = 0x800, RC_STRETCHDIB = 0x2000;
int GetDeviceCaps(HDC dc, int index);

// GetSystemMetrics indexes.
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4, SM_CXBORDER = 5,
              SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11,
              SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15, SM_CXFULLSCREEN = 16,
              SM_CYFULLSCREEN = 17, SM_MOUSEPRESENT = 19, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_SWAPBUTTON = 23,
              SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33,
              SM_CXMINTRACK = 34, SM_CYMINTRACK = 35, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CMOUSEBUTTONS = 43,
              SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXSMICON = 49, SM_CYSMICON = 50, SM_CYSMCAPTION = 51, SM_CXSMSIZE = 52,
              SM_CYSMSIZE = 53, SM_CXMENUSIZE = 54, SM_CYMENUSIZE = 55, SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62,
              SM_CXDRAG = 68, SM_CYDRAG = 69, SM_CXMENUCHECK = 71, SM_CYMENUCHECK = 72, SM_CXVIRTUALSCREEN = 78,
              SM_CYVIRTUALSCREEN = 79, SM_CMONITORS = 80;
int GetSystemMetrics(int index);
// The window system reports the screen size here (1024 x 768 until it does).
void SetScreenSize(int32_t width, int32_t height);

// Device-context state, as on the canvas.
TColorRef SetTextColor(HDC dc, TColorRef color);
TColorRef GetTextColor(HDC dc);
TColorRef SetBkColor(HDC dc, TColorRef color);
TColorRef GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
uint32_t SetTextAlign(HDC dc, uint32_t align);
int32_t SetTextCharacterExtra(HDC dc, int32_t extra);
int SetStretchBltMode(HDC dc, int mode);
int SelectClipRgn(HDC dc, HRGN region);
int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
int ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool GetTextMetrics(HDC dc, TTextMetric& metric);
bool GetTextExtentPoint32(HDC dc, const AnsiString& text, TSize& size);

// Text.
bool ExtTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* r, const AnsiString& text,
                const int32_t* dx = nullptr);
// Answers the height of the text drawn (or measured with DT_CALCRECT, which also sets r's right
// and bottom); 0 on failure.
int DrawText(HDC dc, const AnsiString& text, TRect& r, uint32_t format);
int DrawTextEx(HDC dc, const AnsiString& text, TRect& r, uint32_t format, TDrawTextParams* params);
// The lines DrawText makes of a text in a rectangle `width` pixels wide with these flags (DT_WORDBREAK to break at
// spaces, DT_EDITCONTROL besides to break a word wider than the line), joined by line feeds.
AnsiString WrapText(HDC dc, const AnsiString& text, int32_t width, uint32_t format);

// Classic frames.
bool DrawEdge(HDC dc, TRect& r, uint32_t edge, uint32_t flags);
bool DrawFrameControl(HDC dc, const TRect& r, uint32_t type, uint32_t state);
// The system's caption font (bold), or its small caption font for tool windows.
void GetCaptionFont(TFont& font, bool smallCaption);
bool DrawCaption(HDC dc, const TRect& r, const AnsiString& text, uint32_t flags, TIcon* icon = nullptr);
bool DrawFocusRect(HDC dc, const TRect& r);
bool FillRect(HDC dc, const TRect& r, TColor color);
bool FrameRect(HDC dc, const TRect& r, TColor color);

// Block transfers.
bool BitBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, uint32_t rop);
bool StretchBlt(HDC dest, int32_t x, int32_t y, int32_t w, int32_t h, HDC source, int32_t sx, int32_t sy, int32_t sw,
                int32_t sh, uint32_t rop);
bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop);

// Device-independent bitmaps: a BITMAPINFOHEADER (40 bytes layout of BmpFormat.h) followed by
// the palette, and separate pixel bits.
struct TBitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: bottom-up rows
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 32;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 3780;
    int32_t biYPelsPerMeter = 3780;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
struct TBitmapInfo {
    TBitmapInfoHeader bmiHeader;
    std::vector<uint32_t> bmiColors;  // 0x00RRGGBB entries for 1-8 bit DIBs
};
constexpr uint32_t DIB_RGB_COLORS = 0, DIB_PAL_COLORS = 1;

// The header and pixel bits of a bitmap as a 32-bit bottom-up DIB.
void GetDIB(const TBitmap& bitmap, TBitmapInfo& info, std::vector<uint8_t>& bits);
// Answers the number of scan lines drawn, 0 on bad input (sizes are checked against bitsSize).
int StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                  const void* bits, size_t bitsSize, const TBitmapInfo& info, uint32_t usage, uint32_t rop);

// The program's compiled-in bitmaps (see Resources.cpp): false when there is none of that id/name.
constexpr int32_t OBM_CHECKBOXES = 32759;
bool LoadBitmapResource(TBitmap& bitmap, int32_t id);
bool LoadBitmapResource(TBitmap& bitmap, const AnsiString& name);
