/*
 * Checks how fonts are chosen and measured and how text is drawn, aligned, wrapped and clipped.
 * The font tests acquire a face for a TFont and compare its metrics and widths with the height,
 * width and style asked for. The drawing tests put black text on a white TextPage, take the
 * bounding box of what changed with InkBox, and compare it with positions worked out from the text
 * metrics. The DrawText tests mostly measure with DT_CALCRECT, which changes the rectangle and
 * leaves the page blank. Each test makes its own fonts and pages, so no settings carry over
 * between tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Fonts.h"
#include "platform/gfx/Gdi.h"

namespace {

// Finds the smallest box around the pixels that are not white, so a painted background counts as
// ink too. Right and Bottom lie one past the last ink: a single pixel at (3, 4) gives {3, 4, 4,
// 5}. On a blank page the extreme starting values remain, so something must be drawn before the
// box is used for arithmetic.
TRect InkBox(TBitmap& b) {
    TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = 0; y < b.GetHeight(); ++y)
        for (int32_t x = 0; x < b.GetWidth(); ++x)
            if (b.PixelAt(x, y) != 0xFFFFFF) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

// A white page with a canvas set up for black Arial. C points to the canvas of this page's own
// Bitmap, and Bitmap must stay declared first because members are initialised in that order.
struct TextPage {
    TBitmap Bitmap{200, 100};
    TCanvas* C = Bitmap.GetCanvas();
    TextPage() {
        C->FillSolid(TRect{0, 0, 200, 100}, clWhite);
        C->GetFont()->SetName("Arial");
        C->GetFont()->SetHeight(-20);
        C->GetFont()->SetColor(clBlack);
        // Smoothed edges would leave grey pixels, which InkBox counts as ink and which blur the
        // exact edges and colours the tests compare.
        C->GetFont()->SetQuality(fqNonAntialiased);
        // Keeps the cell behind the text unpainted, so the ink box is that of the glyphs.
        C->SetBkMode(TRANSPARENT);
    }
};

}  // namespace

TEST(Fonts, EverySubstitutedFamilyHasSaneMetrics) {
    const struct {
        const char* Name;
        const char* Family;
    } families[] = {{"Arial", "Liberation Sans"},
                    {"Times New Roman", "Liberation Serif"},
                    {"Courier New", "Liberation Mono"},
                    {"Tahoma", "DejaVu Sans Condensed"},
                    {"MS Sans Serif", "DejaVu Sans Condensed"},
                    {"Comic Sans MS", "Comic Neue"}};
    for (const auto& f : families) {
        SCOPED_TRACE(f.Name);
        TFont font;
        font.SetName(f.Name);
        font.SetHeight(24);  // cell height
        auto cell = AcquireFont(font);
        EXPECT_EQ(cell->FamilyName(), f.Family);
        // A positive height asks for the whole cell, ascent and descent together.
        EXPECT_EQ(cell->Metric().tmAscent + cell->Metric().tmDescent, 24);
        EXPECT_EQ(cell->Metric().tmHeight, 24);
        EXPECT_GT(cell->Metric().tmInternalLeading, 0);

        font.SetHeight(-20);  // em height
        auto em = AcquireFont(font);
        EXPECT_EQ(em->Metric().tmHeight, em->Metric().tmAscent + em->Metric().tmDescent);
        // A negative height asks for the em, which is the cell without its internal leading. The
        // cell itself comes out taller than 20 by that leading.
        EXPECT_EQ(em->Metric().tmHeight - em->Metric().tmInternalLeading, 20);
        for (int c = 0x20; c < 0x7F; ++c) EXPECT_GT(em->Advance(uint8_t(c)), 0) << c;
        EXPECT_GT(em->Advance(0x80), 0);  // the euro sign

        TFont bold;
        // The copy takes over the family and the height of -20, so the two widths differ by weight
        // alone.
        bold.Assign(font);
        bold.SetStyle(TFontStyles{fsBold});
        const AnsiString sample = "Bold is wider than regular";
        // Bold is wider, except in a fixed-pitch face, where every cell keeps its width.
        const bool fixed = !(em->Metric().tmPitchAndFamily & TMPF_FIXED_PITCH);
        const int32_t boldWidth = AcquireFont(bold)->TextWidth(sample.data(), sample.size());
        const int32_t regularWidth = em->TextWidth(sample.data(), sample.size());
        if (fixed)
            EXPECT_EQ(boldWidth, regularWidth);
        else
            EXPECT_GT(boldWidth, regularWidth);
        EXPECT_EQ(AcquireFont(bold)->Metric().tmWeight, 700);
    }
}

TEST(Fonts, FixedPitchAndSizes) {
    TFont font;
    font.SetName("Courier New");
    font.SetSize(12);
    // 12 * 96 / 72 = 16, negative because a point size gives the em height.
    EXPECT_EQ(font.GetHeight(), -16);  // 12 points at 96 pixels per inch
    font.SetPixelsPerInch(300);
    // Keeping the point size instead would have given 12 * 300 / 72 = 50 pixels.
    EXPECT_EQ(font.GetHeight(), -16);  // the height in pixels is kept
    auto mono = AcquireFont(font);
    EXPECT_EQ(mono->TextWidth("iii", 3), mono->TextWidth("WWW", 3));
    EXPECT_EQ(mono->Metric().tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
    font.SetName("Arial");
    EXPECT_NE(AcquireFont(font)->Metric().tmPitchAndFamily & TMPF_FIXED_PITCH, 0);
}

TEST(Fonts, AnAverageWidthStretchesTheGlyphs) {
    TFont font;
    font.SetName("Arial");
    font.SetHeight(-20);
    const AnsiString sample = "Stretched text";
    auto natural = AcquireFont(font);
    // Twice the natural average width asks for glyphs stretched to double width at the same
    // height.
    font.SetWidth(natural->Metric().tmAveCharWidth * 2);
    auto wide = AcquireFont(font);
    EXPECT_EQ(wide->Metric().tmAveCharWidth, natural->Metric().tmAveCharWidth * 2);
    // Each advance may be rounded by itself, so the tolerance is one pixel for each of the 14
    // characters.
    EXPECT_NEAR(wide->TextWidth(sample.data(), sample.size()), 2 * natural->TextWidth(sample.data(), sample.size()),
                sample.size());
    EXPECT_EQ(wide->Metric().tmHeight, natural->Metric().tmHeight);

    TextPage p;
    // The page's font is also Arial at -20, so the width measured above doubles its glyphs as
    // well.
    p.C->GetFont()->SetWidth(wide->Metric().tmAveCharWidth);
    p.C->TextOut(0, 0, "HHHH");
    TextPage q;
    q.C->TextOut(0, 0, "HHHH");
    // The ink leaves out the blank margins at both ends, so it need not be exactly twice as wide;
    // half as wide again is enough to show the stretch.
    EXPECT_GT(InkBox(p.Bitmap).Width(), InkBox(q.Bitmap).Width() * 3 / 2);
}

TEST(Fonts, ChangesAreNotified) {
    TFont font;
    int changes = 0;
    font.SetOnChange([&](TObject*) { ++changes; });
    font.SetName("Arial");
    font.SetName("Arial");
    font.SetStyle(TFontStyles{fsItalic});
    font.SetColor(clRed);
    // There are four calls but three changes: setting the same name again does not notify.
    EXPECT_EQ(changes, 3);

    // Assignment through the persistent base, and its refusal across kinds.
    TFont copy;
    // The cast selects the assignment that takes any persistent object, where the kind has to be
    // found at run time. A font accepts a font this way, and a pen refuses one.
    copy.Assign(static_cast<TPersistent*>(&font));
    EXPECT_TRUE(copy.SameAs(font));
    TPen pen;
    EXPECT_THROW(pen.Assign(static_cast<TPersistent*>(&font)), EConvertError);
}

TEST(Text, SitsOnItsBaselineWithEachAlignment) {
    const int32_t x = 100, y = 50;
    struct Case {
        uint32_t Align;
    } cases[] = {{TA_BASELINE | TA_LEFT},
                 {TA_BASELINE | TA_CENTER},
                 {TA_BASELINE | TA_RIGHT},
                 {TA_TOP | TA_LEFT},
                 {TA_BOTTOM | TA_LEFT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Align);
        TextPage p;
        TTextMetric tm;
        p.C->GetTextMetrics(tm);
        const int32_t width = p.C->TextWidth("HHH");
        p.C->SetTextAlign(c.Align);
        p.C->TextOut(x, y, "HHH");
        const TRect ink = InkBox(p.Bitmap);
        // "H" has no descender: its ink ends on the row above the baseline.
        int32_t baseline = y;
        // TA_BASELINE (24) contains the bit of TA_BOTTOM (8), and TA_TOP is 0. The vertical part
        // must therefore be masked with TA_BASELINE and compared as a whole; testing the TA_BOTTOM
        // bit would also match baseline text.
        if ((c.Align & TA_BASELINE) == TA_TOP) baseline = y + tm.tmAscent;
        if ((c.Align & TA_BASELINE) == TA_BOTTOM) baseline = y - tm.tmDescent;
        EXPECT_EQ(ink.Bottom, baseline);
        EXPECT_LT(ink.Top, baseline - 10);
        int32_t left = x;
        // TA_CENTER (6) contains the bit of TA_RIGHT (2), so centring has to be tested first and
        // by equality.
        if ((c.Align & TA_CENTER) == TA_CENTER)
            left = x - width / 2;
        else if (c.Align & TA_RIGHT)
            left = x - width;
        // The ink starts a little after the text's origin because of the blank margin at the left
        // of the "H".
        EXPECT_NEAR(ink.Left, left, 3);
        EXPECT_LE(ink.Right, left + width);
        EXPECT_GT(ink.Right, left + width - 5);
    }
}

TEST(Text, OpaqueBackgroundFillsTheCell) {
    TextPage p;
    p.C->SetBkMode(OPAQUE);
    p.C->SetBkColor(ColorToRGB(clYellow));
    TTextMetric tm;
    p.C->GetTextMetrics(tm);
    const int32_t w = p.C->TextWidth("Hi");
    p.C->TextOut(10, 10, "Hi");
    // The yellow background counts as ink, so the box is the full text cell: the measured width by
    // the font's height.
    EXPECT_EQ(InkBox(p.Bitmap), (TRect{10, 10, 10 + w, 10 + tm.tmHeight}));
    // The last column of the cell, at its top row, is above and beside the letters, so it shows
    // the background colour.
    EXPECT_EQ(p.C->GetPixel(10 + w - 1, 10), clYellow);
}

TEST(Text, ExtraSpacingWidensDrawingAndMeasuring) {
    TextPage p;
    const int32_t plain = p.C->TextWidth("abcd");
    p.C->SetTextCharacterExtra(3);
    // Three extra pixels follow each of the four characters, the last one included, which makes
    // 12.
    EXPECT_EQ(p.C->TextWidth("abcd"), plain + 12);
    p.C->TextOut(0, 0, "abcd");
    TextPage q;
    q.C->TextOut(0, 0, "abcd");
    // Only the three gaps before the last letter move its ink, so the edge shifts by 9; one pixel
    // is left for rounding.
    EXPECT_GE(InkBox(p.Bitmap).Right - InkBox(q.Bitmap).Right, 8);
}

TEST(Text, ClippedExtTextOutStaysInItsRectangle) {
    TextPage p;
    p.C->SetBkColor(ColorToRGB(clAqua));
    const TRect r{10, 10, 30, 40};
    // The page's background mode is TRANSPARENT, yet ETO_OPAQUE still fills the rectangle. The
    // fill makes the ink reach all four edges, and the clipping stops the eight wide letters from
    // passing them.
    p.C->ExtTextOut(10, 10, ETO_CLIPPED | ETO_OPAQUE, &r, "WWWWWWWW");
    EXPECT_EQ(InkBox(p.Bitmap), r);
}

TEST(Text, OutlinedTextIsStrokedThroughAPath) {
    TextPage p;
    p.C->GetFont()->SetHeight(-60);
    // Between BeginPath and EndPath the text adds its outline to the path instead of being
    // painted. StrokePath then draws that outline with the pen, so the red comes from the pen and
    // not from the font.
    p.C->BeginPath();
    p.C->TextOut(10, 10, "O");
    p.C->EndPath();
    p.C->GetPen()->SetColor(clRed);
    p.C->StrokePath();
    const TRect ink = InkBox(p.Bitmap);
    // Makes sure that a letter was drawn before the points below are worked out from its box.
    ASSERT_GT(ink.Width(), 20);
    // The middle of the letter stays white: only the outline is drawn.
    EXPECT_EQ(p.C->GetPixel((ink.Left + ink.Right) / 2, (ink.Top + ink.Bottom) / 2), clWhite);
    EXPECT_EQ(p.C->GetPixel((ink.Left + ink.Right) / 2, ink.Top), clRed);
}

TEST(DrawText, MeasuresWrapsAndAligns) {
    TextPage p;
    TTextMetric tm;
    p.C->GetTextMetrics(tm);
    TRect calc{0, 0, 1000, 0};
    EXPECT_EQ(DrawText(p.C, "Hello", calc, DT_CALCRECT | DT_SINGLELINE), tm.tmHeight);
    EXPECT_EQ(calc.Right, p.C->TextWidth("Hello"));

    // Leaves room for "Hello" and 5 pixels more, so "world" has to go to a second line.
    TRect wrap{0, 0, p.C->TextWidth("Hello") + 5, 0};
    DrawText(p.C, "Hello world", wrap, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(wrap.Bottom, 2 * tm.tmHeight);

    TRect lines{0, 0, 100, 0};
    // The pair \r\n counts as one line break, so the text has three lines and not four.
    DrawText(p.C, "a\r\nb\nc", lines, DT_CALCRECT);
    EXPECT_EQ(lines.Bottom, 3 * tm.tmHeight);

    // Centred both ways on a single line.
    TRect box{0, 0, 200, 100};
    DrawText(p.C, "H", box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    // The calls above only measured, so the "H" is the sole ink on the page.
    const TRect ink = InkBox(p.Bitmap);
    EXPECT_NEAR((ink.Left + ink.Right) / 2, 100, 2);
    // The line is centred by its full cell height: a cell of 22 would start at row 39. The "H"
    // then ends at the baseline, which is the ascent below that row.
    const int32_t top = (100 - tm.tmHeight) / 2;
    EXPECT_EQ(ink.Bottom, top + tm.tmAscent);
}

// Wrapping for a width: at spaces; a word wider than the line stays whole unless edit-control breaking is asked
// for, which breaks it after its last path separator that fits, else after its last character that fits.
TEST(DrawText, WrapsAtSpacesAndBreaksALongWordOnlyAsAnEditControl) {
    TextPage p;
    const AnsiString path = "/home/practitioner/.local/share/Murvale/Kelbor2_5/Data/Loaded/Autumn.OAK";
    const AnsiString text = "The topic file could not be imported: Cannot Read from file: '" + path + "'";
    // The width is taken from the beginning of the path up to a separator, so the whole path
    // cannot fit on one line.
    const int32_t width = p.C->TextWidth("/home/practitioner/.local/share/");
    // Splits the wrapped text at its line feeds. The result has at least one entry, so back() is
    // valid even for an empty text.
    auto lines = [](const AnsiString& wrapped) {
        std::vector<std::string> out(1);
        for (char c : wrapped) {
            if (c == '\n')
                out.emplace_back();
            else
                out.back().push_back(c);
        }
        return out;
    };
    const std::vector<std::string> words = lines(WrapText(p.C, text, width, DT_WORDBREAK));
    EXPECT_EQ(words.back(), "'" + path + "'") << "the path stays whole";
    const std::vector<std::string> broken = lines(WrapText(p.C, text, width, DT_WORDBREAK | DT_EDITCONTROL));
    std::string joined;
    for (const std::string& line : broken) {
        EXPECT_LE(p.C->TextWidth(line), width) << line;
        // The lines are joined with nothing between them. The path holds no spaces, so it
        // reappears in one piece if the breaks neither dropped nor added a character inside it.
        joined += line;
    }
    EXPECT_NE(joined.find(path), std::string::npos) << "nothing of the path is lost";
    EXPECT_TRUE(std::any_of(broken.begin(), broken.end(), [](const std::string& line) {
        return line.size() > 1 && line.back() == '/';
    })) << "the path breaks after a separator";
    // A word without separators breaks between characters; a width too small for one character still gives one.
    EXPECT_EQ(lines(WrapText(p.C, "wwwwwwww", p.C->TextWidth("www"), DT_WORDBREAK | DT_EDITCONTROL)),
              (std::vector<std::string>{"www", "www", "ww"}));
    EXPECT_EQ(lines(WrapText(p.C, "ab", 1, DT_WORDBREAK | DT_EDITCONTROL)), (std::vector<std::string>{"a", "b"}));
}

TEST(DrawText, PrefixesEllipsesAndTabs) {
    TextPage p;
    TRect r{0, 0, 1000, 0};
    DrawText(p.C, "&File", r, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(r.Right, p.C->TextWidth("File"));
    // The measuring call above changed the rectangle, so it is set again before the next one.
    r = TRect{0, 0, 1000, 0};
    DrawText(p.C, "&File", r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(r.Right, p.C->TextWidth("&File"));

    // The accelerator is underlined below the baseline.
    TRect box{0, 0, 200, 100};
    TTextMetric tm;
    p.C->GetTextMetrics(tm);
    DrawText(p.C, "&F", box, DT_SINGLELINE);
    // "F" has no descender, so ink below the ascent can only be the underline.
    EXPECT_GT(InkBox(p.Bitmap).Bottom, tm.tmAscent);

    TextPage q;
    TRect narrow{0, 0, 60, 30};
    DrawText(q.C, "A rather long caption", narrow, DT_SINGLELINE | DT_END_ELLIPSIS);
    EXPECT_LE(InkBox(q.Bitmap).Right, 60);

    TRect tabbed{0, 0, 1000, 0};
    DrawText(q.C, "a\tb", tabbed, DT_CALCRECT | DT_SINGLELINE | DT_EXPANDTABS);
    // The tab moves to the first stop, eight average character widths from the left, whatever the
    // width of "a". The metrics come from the first page, which has the same font.
    EXPECT_EQ(tabbed.Right, 8 * tm.tmAveCharWidth + q.C->TextWidth("b"));
}

TEST(Text, ContextStateFollowsTheLastChange) {
    TextPage p;
    TCanvas* c = p.C;
    // A brush change selects its background; a later explicit mode holds.
    c->GetBrush()->SetColor(clYellow);
    EXPECT_EQ(c->GetBkMode(), OPAQUE);
    EXPECT_EQ(c->GetBkColor(), ColorToRGB(clYellow));
    c->SetBkMode(TRANSPARENT);
    // Drawing must not bring back the brush's opaque mode, so the mode is checked again after it.
    c->TextOut(0, 0, "x");
    EXPECT_EQ(c->GetBkMode(), TRANSPARENT);
    c->GetBrush()->SetStyle(bsClear);
    EXPECT_EQ(c->GetBkMode(), TRANSPARENT);
    c->GetBrush()->SetColor(clLime);  // solid again
    EXPECT_EQ(c->GetBkMode(), OPAQUE);

    // The font colour becomes the text colour only when it changes.
    c->SetTextColor(ColorToRGB(clRed));
    EXPECT_EQ(c->GetTextColor(), ColorToRGB(clRed));
    // The explicit red holds until the font's colour changes; then the later change wins.
    c->GetFont()->SetColor(clBlue);
    EXPECT_EQ(c->GetTextColor(), ColorToRGB(clBlue));

    // A change handler of the caller's own does not keep the canvas from seeing font changes.
    int calls = 0;
    c->GetFont()->SetOnChange([&](TObject*) { ++calls; });
    const int32_t small = c->TextWidth("Width");
    c->GetFont()->SetHeight(-40);
    // The wider result shows that the canvas measured with the new height, while the count below
    // shows that the caller's handler ran as well.
    EXPECT_GT(c->TextWidth("Width"), small);
    EXPECT_EQ(calls, 1);
}
