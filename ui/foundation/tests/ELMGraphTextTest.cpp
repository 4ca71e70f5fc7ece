// Measuring and drawing captions with their effects: each 3D style's copies are compared with
// the plain text's pixels moved and coloured as the style places them.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELM3DCaption.h"
#include "ui/foundation/ELMGraph.h"
#include "ui/foundation/tests/ELMGraphTestPage.h"

using elmtest::Page;

namespace {

// Checks caption measuring against the system's own text measurement, and caption drawing against
// pages composed from plain text. TextPixels collects the pixels of an undecorated caption, and
// ExpectCopies stamps them at the offsets and in the colours a style should give, then compares
// whole pages. This works because both sides use UseCrispFont and the same box and flags, so the
// letter shapes are identical. Rotation, tracing, clipping and outlines do not fit that scheme and
// are judged by the extent of their ink and by the canvas state left behind.
constexpr uint32_t kFlags = DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX;
// Ends 10 pixels short of the 70 by 40 page on the right and at the bottom, which leaves room for
// copies moved by up to 3.
const TRect kBox{4, 4, 60, 30};

// Without antialiasing a pixel is either the font colour or untouched, so exact comparison is
// possible. Call it on each page before drawing, or the letter shapes will differ from those in
// TextPixels.
void UseCrispFont(TCanvas* c) {
    c->GetFont()->SetQuality(fqNonAntialiased);
    c->GetFont()->SetHeight(-14);
    c->GetFont()->SetColor(clBlack);
}

// The pixels plain text covers at kBox.
std::set<std::pair<int32_t, int32_t>> TextPixels(const AnsiString& text) {
    Page p(70, 40);
    UseCrispFont(p.C);
    // A solid brush could paint the background behind the letters, and those pixels would then be
    // counted as text.
    p.C->GetBrush()->SetStyle(bsClear);
    // No caption object is passed, so the reference has no effects of its own.
    ELMDrawTextFx(p.C, text, nullptr, kBox, kFlags, ELMTextEnabled, nullptr);
    std::set<std::pair<int32_t, int32_t>> pixels;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 70; ++x)
            if (p.At(x, y) != clFuchsia) pixels.insert({x, y});
    return pixels;
}

// An offset from where the plain text lies, and the colour of the copy stamped there.
struct TTextCopy {
    int32_t dx, dy;
    TColor colour;
};

// The page the copies give, each drawn over the previous ones.
void ExpectCopies(const Page& actual, const AnsiString& text, const std::vector<TTextCopy>& copies, const char* what) {
    Page expected(70, 40);
    const auto pixels = TextPixels(text);
    // Order matters: where copies overlap, the later one covers the earlier, so a table row has to
    // list them from back to front.
    for (const TTextCopy& c : copies)
        for (auto [x, y] : pixels) expected.C->SetPixel(x + c.dx, y + c.dy, c.colour);
    // Counts all differing pixels, but just the first three are reported one by one so that a
    // shifted caption does not flood the log.
    int wrong = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 70; ++x)
            if (actual.At(x, y) != expected.At(x, y) && ++wrong < 4)
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << std::hex << actual.At(x, y) << " not "
                              << expected.At(x, y);
    EXPECT_EQ(wrong, 0) << what;
}

}  // namespace

TEST(ELMMeasureFxText, EmptyAndAmpersandMeasureAsABlankAndMarginsAdd) {
    TFont font;
    TRect blank{0, 0, 100, 100}, empty{0, 0, 100, 100}, amp{0, 0, 100, 100};
    ELMMeasureText(" ", nullptr, blank, &font, false, true, 0, 0);
    ELMMeasureText("", nullptr, empty, &font, false, true, 0, 0);
    ELMMeasureText("&", nullptr, amp, &font, false, true, 0, 0);
    EXPECT_EQ(empty, blank);
    EXPECT_EQ(amp, blank);
    // The measurement adds a fixed 2 pixels, as shown below, so a width above 2 means that a real
    // blank was measured.
    EXPECT_GT(blank.Width(), 2);

    TRect plain{3, 5, 200, 100};
    TCanvas* screen = ScreenCanvas();
    screen->SetFont(font);
    // The reference is the system's own calculation with the same font on the screen canvas; it
    // changes the right and bottom and keeps the corner at (3, 5).
    DrawTextEx(screen->Handle(), "Caption", plain, DT_CALCRECT | DT_EXPANDTABS | DT_NOPREFIX, nullptr);
    TRect m0{3, 5, 200, 100}, m2{3, 5, 200, 100};
    ELMMeasureText("Caption", nullptr, m0, &font, false, false, 0, 0);
    ELMMeasureText("Caption", nullptr, m2, &font, false, false, 2, 0);
    EXPECT_EQ(m0, (TRect{3, 5, plain.Right + 2, plain.Bottom + 2}));
    // A margin counts on both sides: 2 fixed pixels + 2 * 2 = 6.
    EXPECT_EQ(m2, (TRect{3, 5, plain.Right + 6, plain.Bottom + 6}));

    // The 3D depth of the style, and tracing, make the text larger.
    TELM3DCaption caption;
    caption.SetStyle(tdRaisedShadow);
    caption.SetLightDepth(2);
    caption.SetShadowDepth(3);
    TRect deep{3, 5, 200, 100};
    ELMMeasureText("Caption", &caption, deep, &font, false, false, 0, 0);
    // Light depth 2 and shadow depth 3 add 5 to both the width and the height.
    EXPECT_EQ(deep, (TRect{3, 5, m0.Right + 5, m0.Bottom + 5}));
    caption.SetStyle(tdNone);
    caption.SetTracing(3);
    TRect traced{3, 5, 200, 100};
    ELMMeasureText("Caption", &caption, traced, &font, false, false, 0, 0);
    // Tracing is added for each of the seven letters, the last included: 7 * 3 = 21.
    EXPECT_EQ(traced.Width(), m0.Width() + 7 * 3);
    // The screen canvas is shared, so extra spacing left on it would widen whatever is measured
    // next.
    EXPECT_EQ(ScreenCanvas()->GetTextCharacterExtra(), 0);
}

TEST(ELMMeasureFxText, RotatedBoundsAndTextOrigin) {
    TFont font;
    TCanvas* screen = ScreenCanvas();
    screen->SetFont(font);
    const int32_t tw = screen->TextWidth("Rotated"), th = screen->TextHeight("Rotated");
    TELMFxCaption caption;
    caption.SetAngle(90);
    TRect r{10, 10, 200, 200};
    ELMMeasureText("Rotated", &caption, r, &font, false, false, 0, 0);
    // A quarter turn swaps width and height, and the result starts at (0, 0) although the
    // rectangle passed in started at (10, 10).
    EXPECT_EQ(r, (TRect{0, 0, th + 2, tw + 2}));
    // At 90 degrees the origin is the bottom-left of the upright text box.
    EXPECT_EQ(caption.GetPosX(), th / 2 - th / 2);
    // The halves are taken before adding, so an odd width loses a pixel: 45 gives 22 + 22 = 44.
    // Writing tw here would fail for such widths.
    EXPECT_EQ(caption.GetPosY(), tw / 2 + tw / 2);

    // A flat measurement puts the position back to 0.
    caption.SetAngle(0);
    TRect flat{0, 0, 200, 200};
    ELMMeasureText("Rotated", &caption, flat, &font, false, false, 0, 0);
    EXPECT_EQ(caption.GetPosX(), 0);
    EXPECT_EQ(caption.GetPosY(), 0);
}

TEST(ELMDrawTextFx, CopiesPerStyle) {
    // Different depths, so that a copy moved by the light depth cannot be mistaken for one moved
    // by the shadow depth; moved by both it lands at 3.
    const int32_t L = 1, S = 2;
    const TColor F = clBlack, light = clYellow, shadow = clBlue;
    // The text itself comes last in each row, in the font colour F. In tdSunken it stays in place
    // and the light copy moves; in tdRaised the light copy stays and the text moves.
    struct Case {
        TELMThreeDStyle style;
        std::vector<TTextCopy> copies;
    } cases[] = {
        {tdNone, {{0, 0, F}}},
        {tdSunken, {{L, L, light}, {0, 0, F}}},
        {tdRaised, {{0, 0, light}, {L, L, F}}},
        {tdSunkenShadow, {{0, 0, shadow}, {L + S, L + S, light}, {S, S, F}}},
        {tdRaisedShadow, {{L + S, L + S, shadow}, {0, 0, light}, {L, L, F}}},
        {tdShadow, {{S, S, shadow}, {0, 0, F}}},
        {tdExtrude, {{0, 0, shadow}, {1, 1, shadow}, {2, 2, F}}},
        // k = 2 then 1 steps left: half-way to the light colour, then the shadow colour.
        {tdExtrudeEnh, {{0, 0, TColor(RGB(127, 127, 127))}, {1, 1, shadow}, {2, 2, F}}},
    };
    for (const Case& c : cases) {
        TELM3DCaption caption;
        caption.SetStyle(c.style);
        caption.SetLightDepth(L);
        caption.SetShadowDepth(S);
        caption.SetLightColor(light);
        caption.SetShadowColor(shadow);
        // With this orientation the extrusion runs from (0, 0) to (2, 2), as its table row
        // expects.
        caption.SetOrientation(toTopLeft);
        Page p(70, 40);
        UseCrispFont(p.C);
        ELMDrawTextFx(p.C, "Hi", &caption, kBox, kFlags, ELMTextEnabled, nullptr);
        ExpectCopies(p, "Hi", c.copies, caption.DisplayText().c_str());
        // The copies are drawn in other colours and without background, so the font colour and the
        // brush style have to be put back afterwards.
        EXPECT_EQ(p.C->GetFont()->GetColor(), clBlack);
        EXPECT_EQ(p.C->GetBrush()->GetStyle(), bsSolid);
    }
    // The extrusion's start and direction by orientation: the text ends S steps from the start.
    struct Orient {
        TELMThreeDOrientation o;
        std::vector<TTextCopy> copies;
    } orients[] = {
        {toBottomLeft, {{0, 3, shadow}, {1, 2, shadow}, {2, 1, F}}},
        {toBottomRight, {{3, 3, shadow}, {2, 2, shadow}, {1, 1, F}}},
        {toTopRight, {{3, 0, shadow}, {2, 1, shadow}, {1, 2, F}}},
    };
    for (const Orient& c : orients) {
        TELM3DCaption caption;
        caption.SetStyle(tdExtrude);
        caption.SetShadowDepth(S);
        caption.SetShadowColor(shadow);
        caption.SetOrientation(c.o);
        Page p(70, 40);
        UseCrispFont(p.C);
        ELMDrawTextFx(p.C, "Hi", &caption, kBox, kFlags, ELMTextEnabled, nullptr);
        ExpectCopies(p, "Hi", c.copies, "extrude orientation");
    }
    // The paper-colour styles take the canvas's brush colour for the text.
    TELM3DCaption caption;
    caption.SetStyle(tdPColorSunken);
    caption.SetLightDepth(L);
    caption.SetShadowDepth(S);
    caption.SetLightColor(light);
    caption.SetShadowColor(shadow);
    Page p(70, 40);
    UseCrispFont(p.C);
    // Lime is neither the font colour nor one of the caption's colours, so lime letters can come
    // from the brush alone. The offsets equal those of tdSunkenShadow.
    p.C->GetBrush()->SetColor(clLime);
    ELMDrawTextFx(p.C, "Hi", &caption, kBox, kFlags, ELMTextEnabled, nullptr);
    ExpectCopies(p, "Hi", {{0, 0, shadow}, {L + S, L + S, light}, {S, S, clLime}}, "PColor sunken");
    EXPECT_EQ(p.C->GetBrush()->GetColor(), clLime);
}

TEST(ELMDrawTextFx, DisabledLooks) {
    const TColor light = clYellow;
    // None of the option values includes ELMTextEnabled, so all rows are drawn disabled. dsAuto
    // follows ELMTextDisabledSunken, dsStandard keeps the shadow even with that option, and dsNone
    // keeps the font colour as well.
    struct Case {
        TELMDisabledStyle ds;
        uint32_t options;
        std::vector<TTextCopy> copies;
    } cases[] = {
        {ds3d, 0, {{1, 1, light}, {0, 0, Sys(clGrayText)}}},
        {dsAuto, ELMTextDisabledSunken, {{1, 1, light}, {0, 0, Sys(clGrayText)}}},
        {dsAuto, 0, {{3, 3, clBlue}, {0, 0, Sys(clGrayText)}}},  // keeps its shadow style
        {dsStandard, ELMTextDisabledSunken, {{3, 3, clBlue}, {0, 0, Sys(clGrayText)}}},
        {dsNone, 0, {{3, 3, clBlue}, {0, 0, clBlack}}},
    };
    for (const Case& c : cases) {
        TELM3DCaption caption;
        // A blue shadow at 3 cannot be confused with the yellow copy at 1 of the sunken look, so
        // the pixels tell which look was chosen.
        caption.SetStyle(tdShadow);
        caption.SetShadowDepth(3);
        caption.SetShadowColor(clBlue);
        caption.SetLightColor(light);
        caption.SetDisabledStyle(c.ds);
        Page p(70, 40);
        UseCrispFont(p.C);
        ELMDrawTextFx(p.C, "Hi", &caption, kBox, kFlags, c.options, nullptr);
        ExpectCopies(p, "Hi", c.copies, "disabled");
    }
}

TEST(ELMDrawTextFx, ClipRotationTracingAndOutline) {
    TELM3DCaption plain;
    {
        // Option 8 clips to the clip rectangle, which is removed afterwards.
        Page p(70, 40);
        UseCrispFont(p.C);
        const TRect clip{4, 4, 12, 30};
        ELMDrawTextFx(p.C, "Hi there", &plain, kBox, kFlags, ELMTextEnabled | ELMTextClip, &clip);
        // The caption is wider than the 8-pixel clip, so the right limit is put to the test; the
        // next check makes sure that something was drawn at all.
        EXPECT_LE(p.Ink().Right, 12);
        EXPECT_GT(p.Ink().Right, 4);
        EXPECT_FALSE(p.C->HasClipRegion());
    }
    {
        TELMFxCaption rotated;
        rotated.SetAngle(90);
        Page p(70, 80);
        UseCrispFont(p.C);
        TRect r{0, 0, 60, 70};
        // Measure before drawing: this call stores the rotated text's origin in the caption, the
        // position the rotation test above reads back.
        ELMMeasureFxText(p.C, "Turn", &rotated, r, nullptr, false, false, 0, 0);
        ELMDrawTextFx(p.C, "Turn", &rotated, TRect{10, 5, 60, 75}, kFlags, ELMTextEnabled, nullptr);
        const TRect ink = p.Ink();
        // Turned by 90 degrees, the word is taller than it is wide, and its ink must not start
        // left of or above the box.
        EXPECT_GT(ink.Height(), ink.Width());
        EXPECT_GE(ink.Left, 10);
        EXPECT_GE(ink.Top, 5);
        EXPECT_EQ(p.C->GetFont()->GetOrientation(), 0);
    }
    {
        TELM3DCaption traced;
        traced.SetTracing(4);
        Page a(120, 40), b(120, 40);
        UseCrispFont(a.C);
        UseCrispFont(b.C);
        ELMDrawTextFx(a.C, "Hi there", &plain, TRect{4, 4, 120, 30}, kFlags, ELMTextEnabled, nullptr);
        ELMDrawTextFx(b.C, "Hi there", &traced, TRect{4, 4, 120, 30}, kFlags, ELMTextEnabled, nullptr);
        // Eight characters have seven gaps, so the ink grows by 28. The space after the last
        // letter leaves no ink, although measuring does count it.
        EXPECT_EQ(b.Ink().Width(), a.Ink().Width() + 7 * 4);
        EXPECT_EQ(b.C->GetTextCharacterExtra(), 0);
    }
    {
        TELM3DCaption outline;
        outline.SetStyle(tdOutline);
        outline.SetShadowDepth(2);
        Page p(70, 40);
        UseCrispFont(p.C);
        p.C->GetFont()->SetColor(clRed);
        ELMDrawTextFx(p.C, "O", &outline, kBox, kFlags, ELMTextEnabled, nullptr);
        EXPECT_FALSE(IsRectEmpty(p.InkIn(clRed)));
        // The two boxes agree when no other colour reaches beyond the red outline, so the outline
        // takes the font's colour.
        EXPECT_EQ(p.Ink(), p.InkIn(clRed));
        // The shadow depth of 2 must not remain on the canvas as a pen width.
        EXPECT_EQ(p.C->GetPen()->GetWidth(), 1);
    }
    {
        // Nothing for an empty text or rectangle.
        Page p(70, 40);
        ELMDrawTextFx(p.C, "", &plain, kBox, kFlags, ELMTextEnabled, nullptr);
        // The second call has text but a box of zero width, the first a valid box but no text;
        // either is enough to draw nothing.
        ELMDrawTextFx(p.C, "Hi", &plain, TRect{4, 4, 4, 30}, kFlags, ELMTextEnabled, nullptr);
        EXPECT_EQ(p.Ink(), TRect{});
    }
}

TEST(ELMAlignTextRect, MeasuredCaptionPlacedByAlignment) {
    TFont font;
    TRect measured{0, 0, 99, 50};
    ELMMeasureText("Label", nullptr, measured, &font, false, true, 0, 0);
    // The expected positions use the measured size, so the test holds for whatever default font is
    // installed.
    const TSize size{measured.Width(), measured.Height()};
    const TRect box{10, 20, 110, 70};
    TRect r;
    ELMAlignTextRect(agTopLeft, "Label", nullptr, box, &font, false, true, 0, r);
    EXPECT_EQ(r, Bounds(10, 20, size.cx, size.cy));
    ELMAlignTextRect(agBottomRight, "Label", nullptr, box, &font, false, true, 0, r);
    // The far edges of the box less the size: a caption 40 wide starts at 110 - 40 = 70.
    EXPECT_EQ(r, Bounds(110 - size.cx, 70 - size.cy, size.cx, size.cy));
    ELMAlignTextRect(agCenter, "Label", nullptr, box, &font, false, true, 0, r);
    // Half the free space goes before the caption: 40 wide in a box of 100 starts at 10 + 30 = 40.
    EXPECT_EQ(r, Bounds(10 + (100 - size.cx) / 2, 20 + (50 - size.cy) / 2, size.cx, size.cy));
}
