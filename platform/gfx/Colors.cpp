/*
 * Turns colour values into plain RGB and into text, and keeps the table of system colours behind
 * them. A colour either carries its RGB in the low three bytes or, with a top byte of 0xFF, names
 * a table entry that ColorToRGB looks up through GetSysColor at the time of the call. A change
 * made with SetSysColor therefore shows in the next lookup, while RGB values resolved earlier stay
 * as they were. One mutex guards the table for readers and writers. Palettes are plain heap
 * objects handed to the caller.
 */
#include "platform/gfx/Colors.h"

#include <array>
#include <cstdio>
#include <mutex>

namespace {

// The classic system colour scheme.
std::array<TColorRef, 31>& SysColorTable() {
    // The position in the list is the system colour index, so entries must not be reordered or
    // removed, not even the unused one. The table is built on first use, which also makes it
    // available to other static initialisers.
    static std::array<TColorRef, 31> table = {
        RGB(212, 208, 200),  // scroll bar
        RGB(58, 110, 165),   // desktop
        RGB(10, 36, 106),    // active caption
        RGB(128, 128, 128),  // inactive caption
        RGB(212, 208, 200),  // menu
        RGB(255, 255, 255),  // window
        RGB(0, 0, 0),        // window frame
        RGB(0, 0, 0),        // menu text
        RGB(0, 0, 0),        // window text
        RGB(255, 255, 255),  // caption text
        RGB(212, 208, 200),  // active border
        RGB(212, 208, 200),  // inactive border
        RGB(128, 128, 128),  // application workspace
        RGB(10, 36, 106),    // highlight
        RGB(255, 255, 255),  // highlight text
        RGB(212, 208, 200),  // button face
        RGB(128, 128, 128),  // button shadow
        RGB(128, 128, 128),  // grey text
        RGB(0, 0, 0),        // button text
        RGB(212, 208, 200),  // inactive caption text
        RGB(255, 255, 255),  // button highlight
        RGB(64, 64, 64),     // 3D dark shadow
        RGB(212, 208, 200),  // 3D light
        RGB(0, 0, 0),        // info text
        RGB(255, 255, 225),  // info background
        RGB(181, 181, 181),  // (unused index 25)
        RGB(0, 0, 128),      // hot light
        RGB(166, 202, 240),  // gradient active caption
        RGB(192, 192, 192),  // gradient inactive caption
        RGB(10, 36, 106),    // menu highlight
        RGB(212, 208, 200),  // menu bar
    };
    return table;
}

// Access to the table goes through a reference, so the lock must be held until the value has been
// read or written, as both accessors do.
std::mutex& SysColorLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

// An index outside the table gives 0, which is black and cannot be told apart from a black entry.
TColorRef GetSysColor(int32_t index) {
    std::lock_guard guard(SysColorLock());
    auto& table = SysColorTable();
    if (index < 0 || index >= int32_t(table.size())) return 0;
    return table[index];
}

void SetSysColor(int32_t index, TColorRef value) {
    std::lock_guard guard(SysColorLock());
    auto& table = SysColorTable();
    // Bad indexes are ignored. Dropping the top byte keeps a stored value from looking like a
    // system colour reference.
    if (index >= 0 && index < int32_t(table.size())) table[index] = value & 0xFFFFFF;
}

TColorRef ColorToRGB(TColor color) {
    // These two stand for no particular colour, so they are caught before the masking below could
    // turn their low bytes into one.
    if (color == clNone || color == clDefault) return 0;
    // 0xFF00000F selects entry 15, the button face, which is RGB(212, 208, 200) unless it was
    // changed.
    if ((uint32_t(color) & 0xFF000000u) == 0xFF000000u) return GetSysColor(color & 0xFF);
    return uint32_t(color) & 0xFFFFFF;
}

// The caller owns the palette and releases it with DeletePalette, which accepts null.
HPALETTE CreatePalette(const std::vector<TPaletteEntry>& entries) { return new TPalette(entries); }

void DeletePalette(HPALETTE palette) { delete palette; }

// Reports that no palette entries had to be mapped.
uint32_t RealizePalette() { return 0; }

AnsiString ColorToString(TColor color) {
    static const struct {
        TColor Value;
        const char* Name;
    } names[] = {
        {clBlack, "clBlack"},
        {clMaroon, "clMaroon"},
        {clGreen, "clGreen"},
        {clOlive, "clOlive"},
        {clNavy, "clNavy"},
        {clPurple, "clPurple"},
        {clTeal, "clTeal"},
        {clGray, "clGray"},
        {clSilver, "clSilver"},
        {clRed, "clRed"},
        {clLime, "clLime"},
        {clYellow, "clYellow"},
        {clBlue, "clBlue"},
        {clFuchsia, "clFuchsia"},
        {clAqua, "clAqua"},
        {clWhite, "clWhite"},
        {clMoneyGreen, "clMoneyGreen"},
        {clSkyBlue, "clSkyBlue"},
        {clCream, "clCream"},
        {clMedGray, "clMedGray"},
        {clNone, "clNone"},
        {clDefault, "clDefault"},
        {clScrollBar, "clScrollBar"},
        {clBackground, "clBackground"},
        {clActiveCaption, "clActiveCaption"},
        {clInactiveCaption, "clInactiveCaption"},
        {clMenu, "clMenu"},
        {clWindow, "clWindow"},
        {clWindowFrame, "clWindowFrame"},
        {clMenuText, "clMenuText"},
        {clWindowText, "clWindowText"},
        {clCaptionText, "clCaptionText"},
        {clActiveBorder, "clActiveBorder"},
        {clInactiveBorder, "clInactiveBorder"},
        {clAppWorkSpace, "clAppWorkSpace"},
        {clHighlight, "clHighlight"},
        {clHighlightText, "clHighlightText"},
        {clBtnFace, "clBtnFace"},
        {clBtnShadow, "clBtnShadow"},
        {clGrayText, "clGrayText"},
        {clBtnText, "clBtnText"},
        {clInactiveCaptionText, "clInactiveCaptionText"},
        {clBtnHighlight, "clBtnHighlight"},
        {cl3DDkShadow, "cl3DDkShadow"},
        {cl3DLight, "cl3DLight"},
        {clInfoText, "clInfoText"},
        {clInfoBk, "clInfoBk"},
        {clHotLight, "clHotLight"},
        {clGradientActiveCaption, "clGradientActiveCaption"},
        {clGradientInactiveCaption, "clGradientInactiveCaption"},
        {clMenuHighlight, "clMenuHighlight"},
        {clMenuBar, "clMenuBar"},
    };
    // The raw value is compared, not the resolved RGB, so clBtnFace and clMenu keep separate names
    // although their default colours are equal. If two constants share a value, the earlier name
    // wins.
    for (const auto& n : names)
        if (n.Value == color) return n.Name;
    // Unnamed values become a dollar sign and eight hex digits, such as $00123456; with the
    // terminator that takes 10 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "$%.8X", static_cast<unsigned>(color));
    return text;
}
