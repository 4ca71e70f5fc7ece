#include "platform/gfx/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>
extern "C" {
#include <libwmf/api.h>
#include <libwmf/svg.h>
}

#include "platform/gfx/Canvas.h"
#include "platform/rtl/ByteOrder.h"

extern "C" int U_emf_record_safe(const char* record);

namespace {
constexpr uint32_t kEmfHeader = 1, kEmfEnd = 14, kEmfComment = 70;
constexpr uint32_t kEmfExtTextOutA = 83, kEmfExtTextOutW = 84, kEmfPolyTextOutA = 96, kEmfPolyTextOutW = 97;
constexpr size_t kPolyTextFixed = 40, kEmrTextSize = 40;
constexpr uint32_t kTextNoRectangle = 0x100, kTextGlyphIndices = 0x10;
constexpr uint32_t kEmfSignature = 0x464D4520, kEmfPlusSignature = 0x2B464D45;
constexpr uint16_t kEmfPlusHeader = 0x4001, kEmfPlusDual = 0x0001;
constexpr size_t kEmfHeaderSize = 88;
constexpr uint32_t kWmfPlaceableKey = 0x9AC6CDD7;
constexpr size_t kWmfPlaceableSize = 22, kWmfHeaderSize = 18;
constexpr double kPixelsPerInch = 96.0;
constexpr int32_t kNoPicture = 0x808080;
// The largest text size in pixels handed to the SVG renderer: far beyond any picture's text, and far below the
// sizes its text layout cannot hold (it fails on them with an error that is no C++ exception).
constexpr double kLargestTextSize = 4096.0;
// The largest device text size let through, half the size from which the font rasteriser refuses a font (65536
// pixels): the font library fails to make such a font and loses a few hundred bytes each time.
constexpr double kLargestDeviceTextSize = 32768.0;
// The largest text size for each unit of the least a drawing's transform shortens a line by, a tenth of where the
// text layout's boxes for characters no font has get a size it cannot hold.
constexpr double kLargestTextPerShrink = 262144.0;

uint32_t Get32(const std::vector<uint8_t>& d, size_t at) { return LoadLE<uint32_t>(d.data() + at); }
uint16_t Get16(const std::vector<uint8_t>& d, size_t at) { return LoadLE<uint16_t>(d.data() + at); }
int32_t GetI32(const std::vector<uint8_t>& d, size_t at) { return LoadLE<int32_t>(d.data() + at); }
int16_t GetI16(const std::vector<uint8_t>& d, size_t at) { return LoadLE<int16_t>(d.data() + at); }

// An extent in units, `perInch` to the inch, as whole pixels: at least 1, at most the largest int.
int32_t Pixels(int64_t extent, double perInch) {
    const double pixels = std::round(double(extent) * kPixelsPerInch / perInch);
    return int32_t(std::clamp(pixels, 1.0, double(std::numeric_limits<int32_t>::max())));
}

struct TRecognised {
    TMetafileFormat Format = mfNone;
    std::vector<uint8_t> Records;  // what the converter is handed
    int32_t Width = 0, Height = 0;
};

// EMF record types the record checker cannot check and that carry nothing this library draws (reserved types,
// printer escapes, colour management, text justification, OpenGL data): left out of what the converter is handed.
bool EmfRecordCheckable(uint32_t type) {
    static constexpr uint32_t kUnchecked[] = {69, 102, 103, 105, 106, 107, 109, 110, 111, 112, 113, 117, 119, 120, 121};
    return type >= 1 && type <= 122 &&
           std::find(std::begin(kUnchecked), std::end(kUnchecked), type) == std::end(kUnchecked);
}

// Whether the record [at, at + size) is a single-string text record of glyph indices in place of characters.
// Those are left out of what the converter is handed, texts of them drawing as none: the converter looks glyphs
// up by shutting down the process's font configuration, which the text drawing of every other picture still uses.
bool GlyphIndexText(const std::vector<uint8_t>& d, size_t at, size_t size) {
    const uint32_t type = Get32(d, at);
    return (type == kEmfExtTextOutA || type == kEmfExtTextOutW) && size >= 56 &&
           (Get32(d, at + 52) & kTextGlyphIndices) != 0;
}

// A text record of several strings (PolyTextOut, 96 ANSI or 97 wide) [at, at + size) as one single-string text
// record (ExtTextOut, 83 or 84) per non-empty string, appended to `out`, as the converter draws only those; false
// when a string or its spacing lies outside the record, or they add up to more than it holds. Answers the number
// of records appended in `made`.
bool SplitPolyText(const std::vector<uint8_t>& d, size_t at, size_t size, std::vector<uint8_t>& out, uint32_t& made) {
    if (size < kPolyTextFixed) return false;
    const bool wide = Get32(d, at) == kEmfPolyTextOutW;
    const size_t charSize = wide ? 2 : 1;
    const uint64_t strings = Get32(d, at + 36);
    if (strings > (size - kPolyTextFixed) / kEmrTextSize) return false;
    made = 0;
    // The strings and spacings of a sound record do not overlap, so together they fit in it; holding them to that
    // keeps what is handed on a few times the record's size however often entries point at the same bytes.
    uint64_t textBytes = 0;
    for (uint64_t i = 0; i < strings; ++i) {
        const size_t entry = at + kPolyTextFixed + size_t(i) * kEmrTextSize;
        const uint64_t chars = Get32(d, entry + 8), stringAt = Get32(d, entry + 12), dxAt = Get32(d, entry + 36);
        const uint32_t options = Get32(d, entry + 16);
        if (chars == 0) continue;
        if (stringAt < 8 || stringAt > size || chars > (size - stringAt) / charSize) return false;
        if (dxAt < 8 || dxAt > size || chars > (size - dxAt) / 4) return false;
        textBytes += chars * (charSize + 4);
        if (textBytes > size) return false;
        if ((options & kTextGlyphIndices) != 0) continue;  // glyph indices: see GlyphIndexText
        const bool rectangle = (options & kTextNoRectangle) == 0;
        const size_t fixed = 8 + 16 + 12 + 20 + (rectangle ? 16 : 0) + 4;
        const size_t stringBytes = (size_t(chars) * charSize + 3) / 4 * 4;
        const size_t recordSize = fixed + stringBytes + size_t(chars) * 4;
        const size_t start = out.size();
        out.resize(start + recordSize, 0);
        uint8_t* r = out.data() + start;
        StoreLE<uint32_t>(r, wide ? kEmfExtTextOutW : kEmfExtTextOutA);
        StoreLE<uint32_t>(r + 4, uint32_t(recordSize));
        std::copy_n(d.begin() + long(at + 8), 16 + 12, r + 8);  // bounds, graphics mode, scales
        std::copy_n(d.begin() + long(entry), 8 + 4, r + 36);    // reference point, character count
        StoreLE<uint32_t>(r + 48, uint32_t(fixed));             // the string follows the fixed part
        StoreLE<uint32_t>(r + 52, options);
        if (rectangle) std::copy_n(d.begin() + long(entry + 20), 16, r + 56);
        StoreLE<uint32_t>(r + fixed - 4, uint32_t(fixed + stringBytes));  // then the spacing
        std::copy_n(d.begin() + long(at + stringAt), size_t(chars) * charSize, r + fixed);
        std::copy_n(d.begin() + long(at + dxAt), size_t(chars) * 4, r + fixed + stringBytes);
        if (U_emf_record_safe(reinterpret_cast<const char*>(r)) == 0) return false;
        ++made;
    }
    return true;
}

// The EMF+ records of a comment's data [at, end) each lie inside it, and a header among them is of a
// dual-mode file: the converter draws the EMF records only, which a file of EMF+ drawing alone lacks.
bool EmfPlusRecordsUsable(const std::vector<uint8_t>& d, size_t at, size_t end) {
    while (at < end) {
        if (end - at < 12) return false;
        const uint16_t type = Get16(d, at), flags = Get16(d, at + 2);
        const uint32_t size = Get32(d, at + 4), dataSize = Get32(d, at + 8);
        if (size < 12 || size % 4 != 0 || size > end - at || dataSize > size - 12) return false;
        if (type == kEmfPlusHeader && (flags & kEmfPlusDual) == 0) return false;
        at += size;
    }
    return true;
}

TRecognised RecogniseEmf(const std::vector<uint8_t>& d) {
    if (d.size() < kEmfHeaderSize || Get32(d, 0) != kEmfHeader || Get32(d, 40) != kEmfSignature) return {};
    const size_t fileSize = Get32(d, 48);
    if (fileSize > d.size()) return {};
    std::vector<uint8_t> records;
    uint32_t count = 0;
    size_t at = 0;
    bool ended = false;
    while (!ended && fileSize - at >= 8) {
        const uint32_t type = Get32(d, at), size = Get32(d, at + 4);
        if (size < 8 || size % 4 != 0 || size > fileSize - at) return {};
        if ((at == 0) != (type == kEmfHeader) || (at == 0 && size < kEmfHeaderSize)) return {};
        if (type == kEmfPolyTextOutA || type == kEmfPolyTextOutW) {
            uint32_t made = 0;
            if (!SplitPolyText(d, at, size, records, made)) return {};
            count += made;
        } else if (EmfRecordCheckable(type)) {
            if (U_emf_record_safe(reinterpret_cast<const char*>(d.data() + at)) == 0) return {};
            if (type == kEmfComment && size >= 16 && Get32(d, at + 12) == kEmfPlusSignature) {
                const size_t dataSize = Get32(d, at + 8);
                if (dataSize < 4 || dataSize > size - 12 || !EmfPlusRecordsUsable(d, at + 16, at + 12 + dataSize))
                    return {};
            }
            if (!GlyphIndexText(d, at, size)) {
                records.insert(records.end(), d.begin() + long(at), d.begin() + long(at + size));
                ++count;
            }
        }
        at += size;
        ended = type == kEmfEnd;
    }
    const int64_t width = int64_t(GetI32(d, 32)) - GetI32(d, 24), height = int64_t(GetI32(d, 36)) - GetI32(d, 28);
    if (!ended || at != fileSize || width <= 0 || height <= 0) return {};
    // The header's description (UTF-16 characters) lies inside the header; an empty one is handed on with no place,
    // as the converter reads from a description's place up to a terminator when it has no length.
    const uint32_t headerSize = Get32(d, 4), descriptionChars = Get32(d, 60), descriptionAt = Get32(d, 64);
    if (descriptionChars == 0)
        StoreLE<uint32_t>(records.data() + 64, 0);
    else if (descriptionAt < kEmfHeaderSize || descriptionAt > headerSize ||
             descriptionChars > (headerSize - descriptionAt) / 2)
        return {};
    StoreLE<uint32_t>(records.data() + 48, uint32_t(records.size()));
    StoreLE<uint32_t>(records.data() + 52, count);
    return {mfEnhanced, std::move(records), Pixels(width, 2540.0), Pixels(height, 2540.0)};
}

TRecognised RecogniseWmf(const std::vector<uint8_t>& d) {
    if (d.size() < kWmfPlaceableSize + kWmfHeaderSize || Get32(d, 0) != kWmfPlaceableKey) return {};
    uint16_t checksum = 0;
    for (size_t i = 0; i < 10; ++i) checksum = uint16_t(checksum ^ Get16(d, 2 * i));
    const int32_t width = int32_t(GetI16(d, 10)) - GetI16(d, 6), height = int32_t(GetI16(d, 12)) - GetI16(d, 8);
    const uint16_t perInch = Get16(d, 14);
    if (checksum != Get16(d, 20) || perInch == 0 || width <= 0 || height <= 0) return {};
    const size_t base = kWmfPlaceableSize;
    const uint16_t type = Get16(d, base);
    const uint64_t words = Get32(d, base + 6), largest = Get32(d, base + 12);
    if ((type != 1 && type != 2) || Get16(d, base + 2) != kWmfHeaderSize / 2) return {};
    if (words * 2 < kWmfHeaderSize || words * 2 > d.size() - base || largest > words) return {};
    const size_t end = base + size_t(words) * 2;
    size_t at = base + kWmfHeaderSize, length = 0;
    while (length == 0 && end - at >= 6) {
        const uint64_t size = Get32(d, at);
        if (size < 3 || size > largest || size * 2 > end - at) return {};
        const uint16_t function = Get16(d, at + 4);
        at += size_t(size) * 2;
        if (function == 0) length = at;
    }
    if (length == 0) return {};
    return {mfWindows, std::vector<uint8_t>(d.begin(), d.begin() + long(length)), Pixels(width, perInch),
            Pixels(height, perInch)};
}

// The linear part of an SVG transform: a point (x, y) goes to (A x + C y, B x + D y).
struct TLinear {
    double A = 1, B = 0, C = 0, D = 1;
};

TLinear operator*(const TLinear& m, const TLinear& n) {
    return {m.A * n.A + m.C * n.B, m.B * n.A + m.D * n.B, m.A * n.C + m.C * n.D, m.B * n.C + m.D * n.D};
}

// The most the transform lengthens any line (its largest singular value).
double Stretch(const TLinear& m) {
    const double squares = m.A * m.A + m.B * m.B + m.C * m.C + m.D * m.D, det = m.A * m.D - m.B * m.C;
    return std::sqrt((squares + std::sqrt(std::max(0.0, squares * squares - 4 * det * det))) / 2);
}

// The largest text size the renderer draws through the transform `m` without failing, measured: the text layout
// multiplies a size by a stretch s > 1 once more (a text of size t is refused from t s s >= 65536); its box for a
// character no font has is about a third of the text's size, taken through the ratio of the most to the least a
// line is lengthened (refused from 65536), and gets a size it cannot hold (a negative one, or the renderer stops
// the process) for a text of size t shrunk by s from t / s of about 3000000. A transform that flattens or is no
// number draws no text.
double LargestTextSize(const TLinear& m) {
    const double most = Stretch(m), least = std::abs(m.A * m.D - m.B * m.C) / most;
    if (!std::isfinite(most) || !(least > 0)) return 0;
    return std::min({kLargestTextSize, kLargestDeviceTextSize / (most * std::max(most, 1.0)),
                     kLargestDeviceTextSize * least / most, kLargestTextPerShrink * least});
}

// The linear part of a transform attribute's value (`matrix(a b c d e f) rotate(a, x, y) ...`); one the renderer
// would refuse (an unknown function, a wrong count of numbers, a number that is none or not finite) counts as no
// transform, as the renderer then draws the element untransformed.
TLinear ParseTransform(std::string_view text) {
    constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;
    TLinear result;
    size_t at = 0;
    while (true) {
        while (at < text.size() && (text[at] == ' ' || text[at] == ',' || text[at] == '\n' || text[at] == '\t')) ++at;
        if (at == text.size()) return result;
        const size_t open = text.find('(', at), close = text.find(')', at);
        if (open == std::string_view::npos || close == std::string_view::npos || close < open || open == at) return {};
        const std::string_view name = text.substr(at, text.find_last_not_of(' ', open - 1) + 1 - at);
        std::vector<double> n;
        const std::string args(text.substr(open + 1, close - open - 1));
        for (const char* p = args.c_str();;) {
            while (*p == ' ' || *p == ',' || *p == '\n' || *p == '\t') ++p;
            if (*p == '\0') break;
            char* stop = nullptr;
            const double value = std::strtod(p, &stop);
            if (stop == p || !std::isfinite(value)) return {};
            n.push_back(value);
            p = stop;
        }
        TLinear step;
        if (name == "matrix" && n.size() == 6) {
            step = {n[0], n[1], n[2], n[3]};
        } else if (name == "translate" && (n.size() == 1 || n.size() == 2)) {
        } else if (name == "scale" && (n.size() == 1 || n.size() == 2)) {
            step = {n[0], 0, 0, n.size() == 2 ? n[1] : n[0]};
        } else if (name == "rotate" && (n.size() == 1 || n.size() == 3)) {
            const double c = std::cos(n[0] * kRadiansPerDegree), s = std::sin(n[0] * kRadiansPerDegree);
            step = {c, s, -s, c};
        } else if (name == "skewX" && n.size() == 1) {
            step = {1, 0, std::tan(n[0] * kRadiansPerDegree), 1};
        } else if (name == "skewY" && n.size() == 1) {
            step = {1, std::tan(n[0] * kRadiansPerDegree), 0, 1};
        } else {
            return {};
        }
        result = result * step;
        at = close + 1;
    }
}

// The value of the attribute `name` in the tag text (from its '<' to its '>'); empty when the tag has none.
std::string_view Attribute(std::string_view tag, std::string_view name) {
    for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        const size_t after = at + name.size();
        if (tag[at - 1] != ' ' && tag[at - 1] != '\n' && tag[at - 1] != '\t') continue;
        if (after + 1 >= tag.size() || tag[after] != '=' || (tag[after + 1] != '"' && tag[after + 1] != '\'')) continue;
        const size_t end = tag.find(tag[after + 1], after + 2);
        if (end == std::string_view::npos) break;
        return tag.substr(after + 2, end - after - 2);
    }
    return {};
}

// Brings the text sizes in one tag of converted SVG (`font-size="12.5"` or `font-size:12.5;`) that are beyond
// `largest`, negative or not a number down to `largest`, as a metafile's font height may be any 32-bit number.
void BoundTagTextSizes(std::string& svg, size_t tagStart, size_t& tagEnd, double largest) {
    static constexpr char kKey[] = "font-size";
    // Written to six places, rounded down.
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", std::floor(largest * 1e6) / 1e6);
    std::string bound = text;
    bound.erase(bound.find_last_not_of('0') + 1);
    if (bound.back() == '.') bound.pop_back();
    for (size_t at = svg.find(kKey, tagStart); at < tagEnd; at = svg.find(kKey, at)) {
        at += sizeof(kKey) - 1;
        while (at < tagEnd && (svg[at] == '=' || svg[at] == ':' || svg[at] == '"' || svg[at] == ' ')) ++at;
        size_t end = at;
        while (end < tagEnd && std::string_view("0123456789+-.eE").find(svg[end]) != std::string_view::npos) ++end;
        const std::string number = svg.substr(at, end - at);
        char* stop = nullptr;
        const double size = std::strtod(number.c_str(), &stop);
        if (!number.empty() && (*stop != '\0' || !(size >= 0.0 && size <= largest))) {
            svg.replace(at, end - at, bound);
            tagEnd = tagEnd + bound.size() - (end - at);
            end = at + bound.size();
        }
        at = end;
    }
}

// Bounds the text sizes of converted SVG for drawing through `device` (the drawing's own transform): each text's
// size is brought within the largest the renderer draws through the group transforms around it, its own transform
// and `device`.
void BoundTextSizes(std::string& svg, const TLinear& device) {
    std::vector<TLinear> groups{device};  // the transform of each open group, outermost first
    for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at)) {
        const std::string_view rest = std::string_view(svg).substr(at);
        if (rest.substr(0, 9) == "<![CDATA[" || rest.substr(0, 4) == "<!--") {
            const size_t end = svg.find(rest[2] == '[' ? "]]>" : "-->", at);
            if (end == std::string::npos) return;
            at = end + 3;
            continue;
        }
        // The tag ends at the first '>' outside a quoted attribute value.
        size_t end = at + 1;
        for (char quote = 0; end < svg.size() && (quote != 0 || svg[end] != '>'); ++end) {
            if (quote == 0 && (svg[end] == '"' || svg[end] == '\'')) {
                quote = svg[end];
            } else if (svg[end] == quote) {
                quote = 0;
            }
        }
        if (end == svg.size()) return;
        const std::string_view tag = std::string_view(svg).substr(at, end + 1 - at);
        const auto named = [&](std::string_view name) {
            return tag.size() > name.size() + 1 && tag.substr(1, name.size()) == name &&
                   std::string_view(" \n\t/>").find(tag[name.size() + 1]) != std::string_view::npos;
        };
        if (tag.substr(0, 3) == "</g" && groups.size() > 1) {
            groups.pop_back();
        } else if (named("g") && tag[tag.size() - 2] != '/') {
            groups.push_back(groups.back() * ParseTransform(Attribute(tag, "transform")));
        } else if (!named("svg") && tag[1] != '/' && tag[1] != '?' && tag[1] != '!') {
            BoundTagTextSizes(svg, at, end,
                              LargestTextSize(groups.back() * ParseTransform(Attribute(tag, "transform"))));
        }
        at = end + 1;
    }
}

// The SVG of checked EMF bytes; empty when the library refuses them.
std::string EmfToSvg(const std::vector<uint8_t>& records) {
    std::vector<char> copy(records.begin(), records.end());  // the library takes a writable buffer
    char nameSpace[] = "";
    generatorOptions options{};
    options.nameSpace = nameSpace;
    options.emfplus = false;  // the converter draws no EMF+ records; dual-mode files draw through their EMF ones
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t outLength = 0;
    const int converted = emf2svg(copy.data(), copy.size(), &out, &outLength, &options);
    std::string svg;
    if (converted != 0 && out != nullptr) svg.assign(out, outLength);
    std::free(out);
    return svg;
}

// The SVG of checked placeable WMF bytes; empty when the library refuses them.
std::string WmfToSvg(const std::vector<uint8_t>& records) {
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api != nullptr) wmf_api_destroy(api);
        return {};
    }
    std::vector<unsigned char> copy(records.begin(), records.end());  // the library takes a writable buffer
    std::string svg;
    wmfD_Rect box{};
    unsigned int width = 0, height = 0;
    if (wmf_mem_open(api, copy.data(), long(copy.size())) == wmf_E_None) {
        if (wmf_scan(api, 0, &box) == wmf_E_None &&
            wmf_display_size(api, &width, &height, kPixelsPerInch, kPixelsPerInch) == wmf_E_None && width > 0 &&
            height > 0) {
            wmf_svg_t* device = WMF_SVG_GetData(api);
            device->out = wmf_stream_create(api, nullptr);
            device->bbox = box;
            device->width = width;
            device->height = height;
            device->flags |= WMF_SVG_INLINE_IMAGES;
            const bool played = device->out != nullptr && wmf_play(api, 0, &box) == wmf_E_None;
            char* buffer = nullptr;
            unsigned long size = 0;
            if (device->out != nullptr) wmf_stream_destroy(api, device->out, &buffer, &size);
            if (played && buffer != nullptr) svg.assign(buffer, size);
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return svg;
}

void DrawCrossedBox(TCanvas* canvas, const TRect& r) {
    TPen pen;
    TBrush brush;
    pen.Assign(*canvas->GetPen());
    brush.Assign(*canvas->GetBrush());
    const TPoint position = canvas->GetPenPos();
    canvas->GetPen()->SetColor(TColor(kNoPicture));
    canvas->GetPen()->SetStyle(psSolid);
    canvas->GetPen()->SetWidth(1);
    canvas->GetPen()->SetMode(pmCopy);
    canvas->GetBrush()->SetStyle(bsClear);
    canvas->Rectangle(r);
    canvas->MoveTo(r.Left, r.Top);
    canvas->LineTo(r.Right, r.Bottom);
    canvas->MoveTo(r.Left, r.Bottom);
    canvas->LineTo(r.Right, r.Top);
    canvas->SetPen(pen);
    canvas->SetBrush(brush);
    canvas->SetPenPos(position);
}
}  // namespace

struct TMetafile::TRendered {
    std::string Svg;  // as converted
    double Width = 0, Height = 0;
    // The renderer's picture of the SVG with the text sizes bounded for some drawing transform, and that SVG.
    RsvgHandle* Handle = nullptr;
    std::string Bounded;

    ~TRendered() {
        if (Handle != nullptr) g_object_unref(Handle);
    }

    // The renderer's picture to draw through `device`; nullptr when the renderer refuses it. Made again only when
    // the text sizes bounded for `device` differ from the ones of the last.
    RsvgHandle* HandleFor(const TLinear& device) {
        std::string bounded = Svg;
        BoundTextSizes(bounded, device);
        if (Handle != nullptr && bounded == Bounded) return Handle;
        if (Handle != nullptr) g_object_unref(Handle);
        Bounded = std::move(bounded);
        Handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Bounded.data()), Bounded.size(), nullptr);
        return Handle;
    }
};

TMetafile::TMetafile() = default;

TMetafile::~TMetafile() = default;

void TMetafile::LoadFromBytes(const std::vector<uint8_t>& data) {
    FBytes = data;
    TRecognised recognised = RecogniseEmf(FBytes);
    if (recognised.Format == mfNone) recognised = RecogniseWmf(FBytes);
    FFormat = recognised.Format;
    FRecords = std::move(recognised.Records);
    FWidth = recognised.Width;
    FHeight = recognised.Height;
    FRendered.reset();
    FRenderTried = false;
    Changed();
}

std::unique_ptr<TGraphic> TMetafile::Clone() const {
    auto copy = std::make_unique<TMetafile>();
    copy->LoadFromBytes(FBytes);
    return copy;
}

TMetafile::TRendered* TMetafile::Rendered() {
    if (FRenderTried) return FRendered.get();
    FRenderTried = true;
    if (FFormat == mfNone) return nullptr;
    auto rendered = std::make_unique<TRendered>();
    rendered->Svg = FFormat == mfEnhanced ? EmfToSvg(FRecords) : WmfToSvg(FRecords);
    if (rendered->Svg.empty()) return nullptr;
    RsvgHandle* handle = rendered->HandleFor(TLinear{});
    if (handle == nullptr) return nullptr;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &rendered->Width, &rendered->Height) ||
        !(rendered->Width > 0) || !(rendered->Height > 0) || !std::isfinite(rendered->Width) ||
        !std::isfinite(rendered->Height))
        return nullptr;
    FRendered = std::move(rendered);
    return FRendered.get();
}

void TMetafile::Draw(TCanvas* canvas, const TRect& r) {
    if (canvas == nullptr || r.Width() == 0 || r.Height() == 0) return;
    bool drawn = false;
    try {
        if (TRendered* picture = Rendered()) {
            canvas->PaintCairo([&](cairo_t* cr) {
                cairo_rectangle(cr, r.Left, r.Top, r.Width(), r.Height());
                cairo_clip(cr);
                cairo_translate(cr, r.Left, r.Top);
                cairo_scale(cr, r.Width() / picture->Width, r.Height() / picture->Height);
                cairo_matrix_t device;
                cairo_get_matrix(cr, &device);
                RsvgHandle* handle = picture->HandleFor(TLinear{device.xx, device.yx, device.xy, device.yy});
                const RsvgRectangle viewport{0, 0, picture->Width, picture->Height};
                drawn = handle != nullptr && rsvg_handle_render_document(handle, cr, &viewport, nullptr) != FALSE;
            });
        }
    } catch (const std::exception&) {
        // A picture that cannot be made (out of memory) draws as none.
    }
    if (!drawn) DrawCrossedBox(canvas, r);
}
