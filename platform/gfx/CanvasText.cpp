// Text output of TCanvas: glyphs placed at whole-pixel advances, so that measuring and drawing
// always agree, on every surface.
#include <cmath>

#include <cairo.h>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/Fonts.h"

namespace {

// Only the width is multiplied by ScaleX: an em of 20 with a scale of 0.5 gives glyphs 10 wide and
// 20 high in em units.
void SetFontMatrix(cairo_t* cr, const TFontInstance& font) {
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, font.EmPixels() * font.ScaleX(), font.EmPixels());
    cairo_set_font_matrix(cr, &m);
}

}  // namespace

std::shared_ptr<const TFontInstance> TCanvas::FontInstance() {
    // Comes before the cache test, so a font changed since the last call is taken up first.
    SyncState();
    if (!FFontInstance) FFontInstance = AcquireFont(FFont);
    return FFontInstance;
}

void TCanvas::GetTextMetrics(TTextMetric& metric) { metric = FontInstance()->Metric(); }

// The height is the font's line height, so an empty string still measures one line high.
TSize TCanvas::TextExtent(const AnsiString& text) {
    auto font = FontInstance();
    return TSize{font->TextWidth(text.data(), text.size(), FCharExtra), font->Metric().tmHeight};
}

void TCanvas::TextOut(int32_t x, int32_t y, const AnsiString& text) {
    ExtTextOut(x, y, 0, nullptr, text);
    // With TA_UPDATECP, ExtTextOut handles the pen position itself, so it must not be set again
    // here.
    if (!(FTextAlign & TA_UPDATECP)) FPenPos = TPoint{x + TextWidth(text), y};
}

void TCanvas::TextRect(const TRect& r, int32_t x, int32_t y, const AnsiString& text) {
    uint32_t options = ETO_CLIPPED;
    // A clear brush leaves what lies behind the text; any other style fills the whole rectangle,
    // not just the text cell.
    if (FBrush.GetStyle() != bsClear) options |= ETO_OPAQUE;
    ExtTextOut(x, y, options, &r, text);
}

// Works out the advances and the alignment offsets first, then either records the glyph outlines
// for an open path or paints background, glyphs and lines in that order.
bool TCanvas::ExtTextOut(int32_t x, int32_t y, uint32_t options, const TRect* r, const AnsiString& text,
                         const int32_t* dx) {
    auto font = FontInstance();
    const TTextMetric& tm = font->Metric();
    if (FTextAlign & TA_UPDATECP) {
        x = FPenPos.X;
        y = FPenPos.Y;
    }
    // Advances of each character and the whole width.
    std::vector<int32_t> advance(text.size());
    int32_t width = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A given dx replaces the advance entirely, without FCharExtra, and needs one entry per
        // character. Without it, advances of 7 and 8 with an extra of 1 add up to 17.
        advance[i] = dx ? dx[i] : font->Advance(static_cast<uint8_t>(text[i])) + FCharExtra;
        width += advance[i];
    }
    // The reference point relative to the start of the baseline, along the escapement.
    double along = 0;
    // TA_CENTER includes the bit of TA_RIGHT, so the masked value is compared as a whole. Halving
    // in integers keeps the start on a whole pixel: a width of 17 gives -8.
    switch (FTextAlign & (TA_CENTER | TA_RIGHT)) {
        case TA_RIGHT: along = -width; break;
        case TA_CENTER: along = -width / 2; break;
        default: break;
    }
    double down = 0;
    // The offset from the reference point down to the baseline: with an ascent of 12, top-aligned
    // text has its baseline 12 below y.
    switch (FTextAlign & TA_BASELINE) {
        case TA_BASELINE: down = 0; break;
        case TA_BOTTOM: down = -tm.tmDescent; break;
        default: down = tm.tmAscent; break;
    }
    if (FTextAlign & TA_UPDATECP) {
        const int32_t horizontal = FTextAlign & (TA_CENTER | TA_RIGHT);
        // At x = 100 and a width of 40 the pen goes to 140 when left-aligned and to 60 when
        // right-aligned; centred text leaves it in place. This also applies inside a path.
        if (horizontal == TA_LEFT)
            FPenPos.X = x + width;
        else if (horizontal == TA_RIGHT)
            FPenPos.X = x - width;
    }
    if (FPathOpen) {
        // Escapement is in tenths of a degree, counter-clockwise, while cairo's positive angles
        // turn clockwise with y pointing down, hence the sign: 900 gives a quarter turn.
        const double angle = -font->Escapement() * M_PI / 1800.0;
        std::vector<uint32_t> glyphs;
        for (char c : text) glyphs.push_back(font->GlyphIndex(static_cast<uint8_t>(c)));
        // Everything is captured by value, including the shared font, because the function runs
        // after this call has returned.
        FPath.push_back([=](cairo_t* cr) {
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_rotate(cr, angle);
            cairo_set_font_face(cr, font->CairoFace());
            SetFontMatrix(cr, *font);
            std::vector<cairo_glyph_t> g(glyphs.size());
            double pos = along;
            for (size_t i = 0; i < glyphs.size(); ++i) {
                g[i] = cairo_glyph_t{glyphs[i], pos, down};
                pos += advance[i];
            }
            cairo_glyph_path(cr, g.data(), int(g.size()));
            cairo_restore(cr);
        });
        return true;
    }
    cairo_t* cr = Begin();
    if (!cr) return false;
    // The clip and the opaque rectangle come before the translation and rotation, so they stay
    // upright when the text is slanted.
    if (r && (options & ETO_CLIPPED)) {
        cairo_rectangle(cr, r->Left, r->Top, r->Width(), r->Height());
        cairo_clip(cr);
    }
    if (r && (options & ETO_OPAQUE) && !IsRectEmpty(*r)) {
        SetSource(cr, FBkColor);
        cairo_rectangle(cr, r->Left, r->Top, r->Width(), r->Height());
        cairo_fill(cr);
    }
    if (!text.empty()) {
        cairo_translate(cr, x, y);
        cairo_rotate(cr, -font->Escapement() * M_PI / 1800.0);
        // The cell is painted after the rotation and so turns with the text. ETO_OPAQUE skips it,
        // since the rectangle then serves as background.
        if (FBkMode == OPAQUE && !(options & ETO_OPAQUE)) {
            SetSource(cr, FBkColor);
            cairo_rectangle(cr, along, down - tm.tmAscent, width, tm.tmHeight);
            cairo_fill(cr);
        }
        cairo_set_font_face(cr, font->CairoFace());
        SetFontMatrix(cr, *font);
        cairo_font_options_t* fo = cairo_font_options_create();
        // Glyph positions come from the advances above, so cairo's own rounding of metrics is
        // turned off.
        cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(fo, font->Antialiased() ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
        cairo_set_font_options(cr, fo);
        cairo_font_options_destroy(fo);
        std::vector<cairo_glyph_t> glyphs(text.size());
        double pos = along;
        for (size_t i = 0; i < text.size(); ++i) {
            glyphs[i] = cairo_glyph_t{font->GlyphIndex(static_cast<uint8_t>(text[i])), pos, down};
            pos += advance[i];
        }
        SetSource(cr, FTextColor);
        cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
        // Both lines join one path that the fill below paints in the text colour; with neither
        // set, the path is empty and nothing is painted.
        if (font->Underline())
            cairo_rectangle(cr, along, down + font->UnderlinePosition(), width, font->UnderlineThickness());
        if (font->Strikeout())
            cairo_rectangle(cr, along, down + font->StrikeoutPosition(), width, font->StrikeoutThickness());
        cairo_fill(cr);
    }
    End(cr);
    return true;
}
