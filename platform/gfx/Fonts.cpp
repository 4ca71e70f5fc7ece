/*
 * Resolves a requested font to an installed outline face, measures it once and shares the result
 * through a process-wide cache. A lookup goes from the requested name through the substitution
 * table to fontconfig, which picks a file. FreeType then opens that file to compute the metrics
 * and per-byte advances, and cairo makes the drawing face from the same fontconfig pattern. One
 * mutex guards both the cache and the FreeType library handle, and finished instances are handed
 * out as shared pointers to const.
 */
#include "platform/gfx/Fonts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "platform/os/CodePage.h"
#include "platform/rtl/Exceptions.h"

namespace {

// The cast to unsigned char matters because tolower is undefined for negative values, which
// accented bytes give where char is signed.
std::string Lower(const std::string& s) {
    std::string r = s;
    for (auto& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

using FontKey = std::tuple<std::string, int32_t, int32_t, uint8_t, int, int32_t, int>;

// The library handle is created lazily by AcquireFont under Lock. On destruction the cached
// instances are released before FreeType is shut down.
struct FontCache {
    std::mutex Lock;
    std::map<FontKey, std::shared_ptr<const TFontInstance>> Entries;
    FT_Library Library = nullptr;
    ~FontCache() {
        Entries.clear();
        if (Library) FT_Done_FreeType(Library);
    }
};

FontCache& Cache() {
    static FontCache cache;
    return cache;
}

struct Matched {
    std::string File;
    int Index = 0;
    std::string Family;
    FcPattern* Pattern = nullptr;  // owned by the caller
};

// Asks fontconfig for the closest face. File stays empty when nothing matches, and a non-null
// Pattern must be destroyed by the caller.
Matched MatchFont(const std::string& family, bool bold, bool italic, bool fixedPitch) {
    FcPattern* pattern = FcPatternCreate();
    const std::string utf8 = Cp1252ToUtf8(family);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
    // A second family is a fallback in order of preference, so a fixed-pitch request still lands
    // on a monospaced face when the named one is absent.
    if (fixedPitch) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Mono"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch, which expects a pattern already completed
    // with configuration rules and defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    Matched m;
    if (!match) return m;
    FcChar8* file = nullptr;
    // The returned string belongs to the pattern, so it is copied.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) m.File = reinterpret_cast<char*>(file);
    FcPatternGetInteger(match, FC_INDEX, 0, &m.Index);
    // A face listed under several families (a condensed width beside its regular one) is named by the family
    // asked for, else by its first.
    FcChar8* fam = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
        const std::string name = reinterpret_cast<char*>(fam);
        if (i == 0 || Lower(name) == Lower(utf8)) m.Family = Utf8ToCp1252(name);
        if (Lower(name) == Lower(utf8)) break;
    }
    m.Pattern = match;
    return m;
}

}  // namespace

// Compares in lower case but returns an unlisted name exactly as given.
AnsiString SubstituteFontFamily(const AnsiString& name) {
    static const std::pair<const char*, const char*> table[] = {
        {"arial", "Liberation Sans"},
        {"times new roman", "Liberation Serif"},
        {"courier new", "Liberation Mono"},
        {"tahoma", "DejaVu Sans Condensed"},
        {"ms sans serif", "DejaVu Sans Condensed"},
        {"comic sans ms", "Comic Neue"},
    };
    std::string key = Lower(name);
    for (auto& [from, to] : table)
        if (key == from) return to;
    return name;
}

TFontInstance::~TFontInstance() {
    if (FCairoFace) cairo_font_face_destroy(FCairoFace);
}

// The extra spacing also follows the last character: advances 5, 6, 5 with charExtra 1 give 19.
// The cast keeps bytes above 0x7F from indexing below the table.
int32_t TFontInstance::TextWidth(const char* text, size_t length, int32_t charExtra) const {
    int32_t width = 0;
    for (size_t i = 0; i < length; ++i) width += FAdvance[static_cast<uint8_t>(text[i])] + charExtra;
    return width;
}

// Returns the cached instance or builds one. The lock is held for the whole build, so two threads
// asking for the same new font do not build it twice or use the FreeType library at once. Failure
// throws and caches nothing.
std::shared_ptr<const TFontInstance> AcquireFont(const TFont& font) {
    auto& cache = Cache();
    const bool bold = font.GetStyle().Contains(fsBold);
    const bool italic = font.GetStyle().Contains(fsItalic);
    FontKey key{Lower(font.GetName()), font.GetHeight(),      font.GetWidth(),       uint8_t(font.GetStyle().ToBits()),
                int(font.GetPitch()),  font.GetOrientation(), int(font.GetQuality())};
    std::lock_guard guard(cache.Lock);
    if (auto it = cache.Entries.find(key); it != cache.Entries.end()) return it->second;

    if (!cache.Library && FT_Init_FreeType(&cache.Library) != 0) throw Exception("Font engine cannot start.");
    const std::string family = SubstituteFontFamily(font.GetName());
    Matched m = MatchFont(family, bold, italic, font.GetPitch() == fpFixed);
    if (m.File.empty()) {
        if (m.Pattern) FcPatternDestroy(m.Pattern);
        throw Exception("No font is installed for \"" + font.GetName() + "\".");
    }
    FT_Face face = nullptr;
    if (FT_New_Face(cache.Library, m.File.c_str(), m.Index, &face) != 0) {
        FcPatternDestroy(m.Pattern);
        throw Exception("The font file \"" + m.File + "\" cannot be read.");
    }
    std::shared_ptr<TFontInstance> inst(new TFontInstance());
    inst->FFamily = m.Family;

    const double upem = face->units_per_EM ? face->units_per_EM : 2048;
    // FreeType gives the descender as a negative number, so it is negated here. All these values
    // are in font units until multiplied by the scale.
    double winAscent = face->ascender, winDescent = -face->descender;
    double lineGap = face->height - (face->ascender - face->descender);
    double strikePos = upem * 0.26, strikeSize = upem * 0.05, avgWidth = 0;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
        if (os2->usWinAscent + os2->usWinDescent > 0) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
        }
        strikePos = os2->yStrikeoutPosition;
        strikeSize = os2->yStrikeoutSize;
        avgWidth = os2->xAvgCharWidth;
    }
    if (winAscent + winDescent <= 0) {
        winAscent = upem * 0.9;
        winDescent = upem * 0.2;
    }
    TTextMetric& tm = inst->FMetric;
    const int32_t height = font.GetHeight() == 0 ? -12 : font.GetHeight();
    // With upem 2048, ascent 1854 and descent 434, height -12 means a 12 pixel em: 10.9 and 2.5
    // round to 11 and 3, a cell of 14. Height 16 is the cell itself: the em becomes 14.3, the
    // ascent 13, and the descent takes the remaining 3 so that the sum stays exact.
    if (height < 0) {
        inst->FEmPixels = -height;
        tm.tmAscent = int32_t(std::lround(winAscent * inst->FEmPixels / upem));
        tm.tmDescent = int32_t(std::lround(winDescent * inst->FEmPixels / upem));
        tm.tmHeight = tm.tmAscent + tm.tmDescent;
    } else {
        inst->FEmPixels = height * upem / (winAscent + winDescent);
        tm.tmHeight = height;
        tm.tmAscent = int32_t(std::lround(winAscent * height / (winAscent + winDescent)));
        tm.tmDescent = height - tm.tmAscent;
    }
    const double scale = inst->FEmPixels / upem;
    tm.tmInternalLeading = std::max(0, tm.tmHeight - int32_t(std::lround(inst->FEmPixels)));
    // The Windows ascent and descent may already cover part of the line gap, so their excess over
    // the face's own is subtracted. A gap of 400 with an excess of 100 leaves 300 units, or 2
    // pixels at a 12 pixel em.
    const double extLead = lineGap - ((winAscent + winDescent) - (face->ascender - face->descender));
    tm.tmExternalLeading = std::max(0, int32_t(std::lround(extLead * scale)));
    tm.tmWeight = bold ? 700 : 400;
    tm.tmItalic = italic;
    tm.tmUnderlined = font.GetStyle().Contains(fsUnderline);
    tm.tmStruckOut = font.GetStyle().Contains(fsStrikeOut);
    const bool fixed = FT_IS_FIXED_WIDTH(face);
    // The TMPF_FIXED_PITCH bit has an inverted meaning in the Windows interface: set means
    // variable pitch.
    tm.tmPitchAndFamily = uint8_t(TMPF_TRUETYPE | (fixed ? 0 : TMPF_FIXED_PITCH) | (fixed ? 0x30 : 0x20));
    tm.tmCharSet = font.GetCharset() == DEFAULT_CHARSET ? ANSI_CHARSET : font.GetCharset();

    // Fontconfig sets this flag when bold has to be synthesised from a regular face. Each
    // character is then measured one pixel wider, and tmOverhang reports the same pixel.
    FcBool embolden = FcFalse;
    FcPatternGetBool(m.Pattern, FC_EMBOLDEN, 0, &embolden);
    const int32_t boldExtra = (bold && embolden) ? 1 : 0;
    // A requested average character width stretches the glyphs horizontally.
    const double naturalAverage = avgWidth > 0 ? avgWidth * scale : inst->FEmPixels / 2;
    // A requested width of 8 against a natural average of 6 gives a stretch of 1.33.
    inst->FScaleX = font.GetWidth() > 0 && naturalAverage > 0 ? font.GetWidth() / naturalAverage : 1.0;
    // Sizes are in 1/64 units, and 72 dpi makes one point equal one pixel, so a 12 pixel em is
    // passed as 768. This must precede the glyph loop, whose advances depend on it.
    FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(inst->FEmPixels * 64)), 72, 72);
    int32_t maxWidth = 0;
    // Advances are unhinted, so rounding to whole pixels happens after the stretch: 427/64 is 6.67
    // and becomes 7. A glyph that fails to load keeps advance 0.
    for (int c = 0; c < 256; ++c) {
        uint32_t glyph = FT_Get_Char_Index(face, Cp1252ToUnicode(uint8_t(c)));
        inst->FGlyph[c] = glyph;
        int32_t advance = 0;
        if (c >= 0x20 && FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0)
            advance = int32_t(std::lround(face->glyph->advance.x * inst->FScaleX / 64.0)) + boldExtra;
        inst->FAdvance[c] = advance;
        maxWidth = std::max(maxWidth, advance);
    }
    // Control characters measure as the default character (a space), never zero.
    for (int c = 0; c < 0x20; ++c) {
        inst->FAdvance[c] = inst->FAdvance[0x20];
        inst->FGlyph[c] = inst->FGlyph[0x20];
    }
    tm.tmMaxCharWidth = std::max(maxWidth, int32_t(std::lround(face->max_advance_width * scale * inst->FScaleX)));
    tm.tmAveCharWidth = avgWidth > 0 ? int32_t(std::lround(avgWidth * scale * inst->FScaleX)) : inst->FAdvance['x'];
    // Keeps the average width at 1 or more even when the face supplies no usable value.
    if (tm.tmAveCharWidth <= 0) tm.tmAveCharWidth = std::max(1, inst->FAdvance['x']);
    tm.tmOverhang = boldExtra;

    // FreeType measures up from the baseline while these offsets count down, so the underline
    // position is negated and the strikeout becomes negative. The clamps keep each line at least
    // one pixel thick and off the baseline.
    inst->FUnderlinePos = std::max(1, int32_t(std::lround(-face->underline_position * scale)));
    inst->FUnderlineThickness = std::max(1, int32_t(std::lround(face->underline_thickness * scale)));
    inst->FStrikeoutPos = -std::max(1, int32_t(std::lround(strikePos * scale)));
    inst->FStrikeoutThickness = std::max(1, int32_t(std::lround(strikeSize * scale)));
    inst->FUnderline = tm.tmUnderlined;
    inst->FStrikeout = tm.tmStruckOut;
    inst->FEscapement = font.GetOrientation();
    inst->FAntialias = font.GetQuality() != fqNonAntialiased && font.GetQuality() != fqDraft;
    FT_Done_Face(face);

    inst->FCairoFace = cairo_ft_font_face_create_for_pattern(m.Pattern);
    FcPatternDestroy(m.Pattern);
    // The whole cache is dropped once it exceeds 512 entries. Instances still held by callers
    // survive through their shared pointers, but a later request for the same font builds a new
    // one.
    if (cache.Entries.size() > 512) cache.Entries.clear();
    cache.Entries.emplace(key, inst);
    return inst;
}

// Starts from the substituted names, so they are listed even if fontconfig returns no set. Sorting
// must come before unique, which removes only adjacent duplicates.
std::vector<AnsiString> InstalledFontFamilies() {
    std::vector<AnsiString> families = {"Arial",         "Comic Sans MS", "Courier New",
                                        "MS Sans Serif", "Tahoma",        "Times New Roman"};
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                families.push_back(Utf8ToCp1252(reinterpret_cast<char*>(family)));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

// The system's fontconfig loses a few bytes while parsing its own configuration files, and the
// print server client library some of its own copies of the printers when a server's answer is
// damaged; the leak checker of sanitizer builds is told to ignore allocations made inside those
// libraries (ours that hold their results are freed and still checked).
extern "C" const char* __lsan_default_suppressions() {
    // The sanitizer runtime finds this function by its exact C name and reads one suppression per
    // line.
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libcups.so\n";
}
