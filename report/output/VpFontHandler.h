// Font width handlers: text widths without the output device. Each distinct font is measured once
// per process at a 600-pixel character height; a width at any size and resolution is then a table
// sum scaled by size * dpi / 43200 (600 pixels * 72 points per inch).
//
// Font key: charset in decimal, "|", name, then "|B" when bold, "|I" when italic, "|V" for variable
// or "|F" for fixed pitch (nothing for default pitch).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gfx/GraphicsObjects.h"
#include "report/output/VpDefine.h"

class TVPBaseFontHandler {
public:
    virtual ~TVPBaseFontHandler() = default;
    // Width in pixels of text at `size` points on a device of `dpi` pixels per inch.
    virtual int32_t TextWidth(const AnsiString& text, int32_t dpi, double size) const = 0;
};

// Proportional fonts: one width per byte value, at a 600-pixel character height.
class TVPTrueTypeFontHandler : public TVPBaseFontHandler {
public:
    explicit TVPTrueTypeFontHandler(const TFont& font);
    int32_t TextWidth(const AnsiString& text, int32_t dpi, double size) const override;
    int32_t CharWidth(uint8_t ch) const { return FWidths[ch]; }
    // For tests and callers that already know the widths.
    explicit TVPTrueTypeFontHandler(const std::array<int32_t, 256>& widths) : FWidths(widths) {}

private:
    std::array<int32_t, 256> FWidths{};
};

// Fixed-pitch fonts: one width for every character.
class TVPNonProportionalFontHandler : public TVPBaseFontHandler {
public:
    explicit TVPNonProportionalFontHandler(const TFont& font);
    int32_t TextWidth(const AnsiString& text, int32_t dpi, double size) const override;

private:
    int32_t FWidth = 0;
};

class TVPFontManager {
public:
    static TVPFontManager& Instance();
    static AnsiString FontKey(const TFont& font);
    // The handler of the font, measured on first use. Thread-safe.
    const TVPBaseFontHandler& GetHandler(const TFont& font);
    size_t Count();

private:
    std::mutex FLock;
    std::map<AnsiString, std::unique_ptr<TVPBaseFontHandler>> FHandlers;
};

// Width in pixels of text in the font at the font's own resolution and size.
int32_t FontTextWidth(const TFont& font, const AnsiString& text);
