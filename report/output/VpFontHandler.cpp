/*
 * FontTextWidth turns a font's height into points and asks the process-wide manager for that
 * font's handler. The manager builds a handler on first request, choosing its type by the measured
 * pitch, and keeps it in a map under the font key. Handlers store plain widths, so later calls
 * need no font instance.
 */
#include "report/output/VpFontHandler.h"

#include <cmath>

#include "platform/gfx/Fonts.h"
#include "platform/rtl/SysUtils.h"

namespace {
// The font at a 600-pixel character height.
std::shared_ptr<const TFontInstance> Measured(const TFont& font) {
    TFont big;
    big.Assign(font);
    // Rotation and height are overwritten here, which is why FontKey can leave both out.
    big.SetOrientation(0);
    big.SetHeight(-600);
    return AcquireFont(big);
}

int32_t Scale(int64_t sum, int32_t dpi, double size) {
    // A sum of 600 at 96 dpi and 10 points gives 600 * 10 * 96 / 43200 = 13.33, so 13. Rounding
    // once on the whole sum keeps per-character errors from adding up.
    return int32_t(std::lround(double(sum) * size * dpi / 43200.0));
}
}  // namespace

TVPTrueTypeFontHandler::TVPTrueTypeFontHandler(const TFont& font) {
    const auto instance = Measured(font);
    for (int ch = 0; ch < 256; ++ch) FWidths[size_t(ch)] = instance->Advance(uint8_t(ch));
}

int32_t TVPTrueTypeFontHandler::TextWidth(const AnsiString& text, int32_t dpi, double size) const {
    int64_t sum = 0;
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    for (char c : text) sum += FWidths[uint8_t(c)];
    return Scale(sum, dpi, size);
}

TVPNonProportionalFontHandler::TVPNonProportionalFontHandler(const TFont& font) {
    FWidth = Measured(font)->Advance('A');
}

int32_t TVPNonProportionalFontHandler::TextWidth(const AnsiString& text, int32_t dpi, double size) const {
    return Scale(int64_t(text.size()) * FWidth, dpi, size);
}

TVPFontManager& TVPFontManager::Instance() {
    static TVPFontManager manager;
    return manager;
}

AnsiString TVPFontManager::FontKey(const TFont& font) {
    AnsiString key = IntToStr(font.GetCharset()) + "|" + font.GetName();
    if (font.GetStyle().Contains(fsBold)) key += "|B";
    if (font.GetStyle().Contains(fsItalic)) key += "|I";
    if (font.GetPitch() == fpVariable) key += "|V";
    if (font.GetPitch() == fpFixed) key += "|F";
    return key;
}

const TVPBaseFontHandler& TVPFontManager::GetHandler(const TFont& font) {
    const AnsiString key = FontKey(font);
    // Held while measuring too, so two threads cannot both build a handler for one key.
    std::lock_guard<std::mutex> guard(FLock);
    auto found = FHandlers.find(key);
    if (found != FHandlers.end()) return *found->second;
    // The text metric's pitch bit set means a variable-pitch font.
    const bool variable = (Measured(font)->Metric().tmPitchAndFamily & TMPF_FIXED_PITCH) != 0;
    std::unique_ptr<TVPBaseFontHandler> handler;
    if (variable) {
        handler = std::make_unique<TVPTrueTypeFontHandler>(font);
    } else {
        handler = std::make_unique<TVPNonProportionalFontHandler>(font);
    }
    return *FHandlers.emplace(key, std::move(handler)).first->second;
}

size_t TVPFontManager::Count() {
    std::lock_guard<std::mutex> guard(FLock);
    return FHandlers.size();
}

int32_t FontTextWidth(const TFont& font, const AnsiString& text) {
    const int32_t ppi = font.GetPixelsPerInch() > 0 ? font.GetPixelsPerInch() : 96;
    // The sign of the height is dropped: -13 at 96 pixels per inch gives 9.75 points.
    const double size = std::abs(font.GetHeight()) * 72.0 / ppi;
    return TVPFontManager::Instance().GetHandler(font).TextWidth(text, ppi, size);
}
