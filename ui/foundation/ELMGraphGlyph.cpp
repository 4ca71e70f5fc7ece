// Glyph-and-text layout: measures the caption, places caption, glyph and drop-down arrow as a
// block in the drawing rectangle and draws them.
#include <algorithm>
#include <cstdlib>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Gdi.h"
#include "ui/foundation/ELMGraph.h"

namespace {

// The DrawText alignment of agTopLeft .. agBottomRight.
constexpr uint32_t kAlignmentFlags[9] = {DT_LEFT | DT_TOP,     DT_CENTER | DT_TOP,     DT_RIGHT | DT_TOP,
                                         DT_LEFT | DT_VCENTER, DT_CENTER | DT_VCENTER, DT_RIGHT | DT_VCENTER,
                                         DT_LEFT | DT_BOTTOM,  DT_CENTER | DT_BOTTOM,  DT_RIGHT | DT_BOTTOM};

}  // namespace

// Values past agBottomRight read the agTopLeft entry instead of running off the nine-entry table.
uint32_t ELMAlignmentTextFlags(TELMAlignment Alignment) {
    return kAlignmentFlags[Alignment <= agBottomRight ? Alignment : agTopLeft];
}

// Works in three stages: it measures the parts and lays them out relative to a block at (0, 0),
// moves the block into R and applies the offsets, then reports the rectangles and draws. The order
// matters because the arrow and the focus rectangle are derived from the final text and glyph
// rectangles. With a null Canvas it returns at once and leaves Rects untouched.
void ELMDrawGlyphAndText(TCanvas* Canvas, const TRect& R, const AnsiString& Text, TELM3DCaption* Caption3D,
                         const TELMLayoutSettings& Layout, const TELMGlyphImage* Glyph, bool WordWrap,
                         bool ShowAccelChar, uint32_t DrawFlags, uint32_t TextFlags, TELMGlyphTextRects* Rects) {
    if (!Canvas) return;
    // An image with an empty source rectangle counts as no glyph, so its size and the spacing drop
    // to zero.
    const bool hasGlyph = Glyph && Glyph->Image && !IsRectEmpty(Glyph->SourceRect);
    int32_t gw = hasGlyph ? Glyph->SourceRect.Width() : 0, gh = hasGlyph ? Glyph->SourceRect.Height() : 0;
    const bool hasText = !Text.empty();
    // Spacing separates two parts. With only one of them present it is zero, so a lone caption or
    // glyph is aligned without a stray gap.
    const int32_t s = hasGlyph && hasText ? Layout.Spacing : 0;

    // The caption measured beside the glyph (so that wrapping fits), with the measuring margin.
    int32_t tw = 0, th = 0;
    if (hasText) {
        // In a rectangle 100 wide with a glyph of 16 and a spacing of 4, the caption is measured
        // for a width of 80.
        TRect measured{0, 0, std::abs(R.Width() - s - gw), R.Height()};
        // A margin of 0 still adds 2 pixels to the width and height, because ELMMeasureFxText adds
        // 2 * (Margin + 1). The shift by 1 further down puts the text inside that border.
        ELMMeasureText(Text, Caption3D, measured, Canvas->GetFont(), WordWrap, ShowAccelChar, 0, TextFlags);
        tw = measured.Width();
        th = measured.Height();
    }

    const int32_t arrowSize = Layout.ArrowSize;
    const int32_t arrowSpan = arrowSize * 2 - 1;  // the arrow's own width
    // The room the arrow needs, gap included: size 4 and indent 3 give 7 + 3 = 10.
    const int32_t a = Layout.Arrow ? arrowSpan + Layout.ArrowIndent : 0;
    const bool glyphArrow = Layout.ArrowPosition == apRightGlyph || Layout.ArrowPosition == apLeftGlyph;
    // The part that carries the arrow is widened before the layout, so block sizes and centring
    // below include the arrow without further cases.
    if (Layout.Arrow) (glyphArrow ? gw : tw) += a;

    TSize block;
    TPoint text, glyph;
    // The outer switch separates side-by-side from stacked layouts, and the inner ones choose
    // which part comes first and whether the glyph is centred or held at the edge. Unknown values
    // are laid out like taLeft.
    switch (Layout.AlignText2Glyph) {
        case taLeft:
        case taLeftTop:
        case taRight:
        case taRightTop:
        default: {
            const int32_t m = std::max(th, gh);
            // The smaller part is centred against the larger one, so at most one of the two shifts
            // is non-zero. A caption 13 high beside a glyph 16 high gives dT = 1 and dG = 0.
            const int32_t dG = th >= gh ? (m - gh) / 2 : 0, dT = th >= gh ? 0 : (m - th) / 2;
            block = TSize{tw + s + gw, m};
            switch (Layout.AlignText2Glyph) {
                case taLeftTop:
                    text = Point(0, dT);
                    glyph = Point(tw + s, 0);
                    break;
                case taRight:
                    text = Point(gw + s, dT);
                    glyph = Point(0, dG);
                    break;
                case taRightTop:
                    text = Point(gw + s, dT);
                    glyph = Point(0, 1);
                    break;
                default:
                    text = Point(0, dT);
                    glyph = Point(tw + s, dG);
                    break;
            }
            break;
        }
        case taTop:
        case taTopLeft:
        case taBottom:
        case taBottomLeft: {
            const int32_t n = std::max(tw, gw);
            // The same centring across the width: a caption 60 wide and a glyph 16 wide give dG =
            // 22 and dT = 0.
            const int32_t dG = tw >= gw ? (n - gw) / 2 : 0, dT = tw >= gw ? 0 : (n - tw) / 2;
            block = TSize{n, th + s + gh};
            switch (Layout.AlignText2Glyph) {
                case taTop:
                    text = Point(dT, 0);
                    glyph = Point(dG, th + s);
                    break;
                case taTopLeft:
                    text = Point(dT, 0);
                    glyph = Point(0, th + s);
                    break;
                case taBottom:
                    text = Point(dT, gh + s);
                    glyph = Point(dG, 0);
                    break;
                default:
                    text = Point(dT, gh + s);
                    glyph = Point(0, 0);
                    break;
            }
            break;
        }
    }

    // Both rectangles are still relative to the block's corner here.
    TRect textRect = Bounds(text.X, text.Y, tw, th);
    TRect glyphRect = Bounds(glyph.X, glyph.Y, gw, gh);
    // With ELMGTKeepBlock the block stays at the origin and Layout.Alignment has no effect on its
    // place; R then only supplies the wrapping width and the limits for ELMGTLimitText.
    if (!(DrawFlags & ELMGTKeepBlock)) {
        const TRect placed = ELMAlignRect(block, R, Layout.Alignment);
        OffsetRect(glyphRect, placed.Left, placed.Top);
        OffsetRect(textRect, placed.Left + 1, placed.Top + 1);
    }
    // The arrow takes the first a pixels of the caption's share, so the text moves right by that
    // much. This happens before the limit below, which must see the final position.
    if (Layout.Arrow && Layout.ArrowPosition == apLeftText) OffsetRect(textRect, a, 0);
    OffsetRect(textRect, Layout.OffsetX, Layout.OffsetY);
    OffsetRect(glyphRect, Layout.OffsetX, Layout.OffsetY);
    // Only the right and bottom edges are cut. A caption pushed wholly outside R gets an empty
    // rectangle, which ELMDrawTextFx skips.
    if (DrawFlags & ELMGTLimitText) {
        textRect.Right = std::min(textRect.Right, R.Right);
        textRect.Bottom = std::min(textRect.Bottom, R.Bottom);
    }
    if (Layout.Arrow && Layout.ArrowPosition == apLeftGlyph) OffsetRect(glyphRect, a, 0);

    TPoint arrow;
    if (Layout.Arrow) {
        const TRect& around = glyphArrow ? glyphRect : textRect;
        // Centred on the part it belongs to: a top of 10, a height of 17 and an arrow size of 4
        // give 10 + 8 - 2 = 16.
        arrow.Y = around.Top + (around.Bottom - around.Top) / 2 - arrowSize / 2;
        switch (Layout.ArrowPosition) {
            case apRightText:
                arrow.X = WordWrap ? textRect.Right - (arrowSize + 1) : textRect.Right - arrowSpan - 1;
                break;
            case apLeftText: arrow.X = textRect.Left - a; break;
            // The indent is left between picture and arrow. A glyph 16 wide widened by 10 is 26
            // wide, so an arrow spanning 7 starts at 19, which is 3 past the picture.
            case apRightGlyph: arrow.X = glyphRect.Right - arrowSpan; break;
            case apLeftGlyph: arrow.X = glyphRect.Left - a; break;
        }
    }

    // The first flag set wins, in the order text, glyph, both.
    TRect focus;
    if (DrawFlags & ELMGTFocusText) {
        focus = textRect;
        InflateRect(focus, 1, 1);
    } else if (DrawFlags & ELMGTFocusGlyph) {
        focus = glyphRect;
    } else if (DrawFlags & ELMGTFocusBoth) {
        UnionRect(focus, textRect, glyphRect);
        InflateRect(focus, 1, 1);
    }

    // Filled in before the ELMGTNoDraw exit, so a caller can use that flag to get the layout
    // without painting.
    if (Rects) *Rects = TELMGlyphTextRects{textRect, glyphRect, focus, arrow};
    if (DrawFlags & ELMGTNoDraw) return;

    if (hasText) {
        // Tabs, prefix and word-break flags must match those ELMMeasureFxText adds, or the text
        // would not fit the rectangle measured for it.
        uint32_t format = TextFlags | DT_EXPANDTABS;
        if (!ShowAccelChar) format |= DT_NOPREFIX;
        // Only wrapped text takes its line alignment from the layout; otherwise TextFlags alone
        // decides it.
        if (WordWrap)
            format |= DT_WORDBREAK | kAlignmentFlags[Layout.Alignment <= agBottomRight ? Layout.Alignment : 0];
        // The style is changed on the canvas's own brush, so a full copy is kept to put back after
        // the text.
        TBrush saved;
        saved.Assign(*Canvas->GetBrush());
        Canvas->GetBrush()->SetStyle(bsClear);
        ELMDrawTextFx(Canvas, Text, Caption3D, textRect, format, (DrawFlags & ELMGTEnabled) ? ELMTextEnabled : 0,
                      nullptr);
        Canvas->SetBrush(saved);
    }
    if (hasGlyph) {
        uint16_t flags = 0;
        // A mask takes precedence over the transparent colour; an opaque glyph passes no flag at
        // all.
        if (Glyph->Transparent) flags = Glyph->Mask ? ELMDrawMasked : ELMDrawTransparent;
        TRect drawn;
        ELMDrawBitmapTransparent(Canvas, glyphRect, Glyph->Image, Glyph->SourceRect, flags, Glyph->TransparentColor,
                                 nullptr, nullptr, Glyph->Mask, drawn);
    }
    if (Layout.Arrow)
        ELMDrawArrow(Canvas, arrow.X, arrow.Y, arrowSize, Layout.ArrowColor, true, (DrawFlags & ELMGTEnabled) != 0);
    // Drawn last so that neither glyph nor text covers the frame.
    if (!IsRectEmpty(focus)) ELMDrawFocusRectangle(Canvas, focus, 0, clBlack);
}

// Wraps the whole bitmap as a glyph image that lives on the stack for this call only. A null or
// empty bitmap passes no glyph, so just the caption and arrow are laid out.
void ELMDrawBitmapGlyphAndText(TCanvas* Canvas, const TRect& R, const AnsiString& Text, TELM3DCaption* Caption3D,
                               const TELMLayoutSettings& Layout, TBitmap* Glyph, TColor TransparentColor, bool WordWrap,
                               bool ShowAccelChar, uint32_t DrawFlags, uint32_t TextFlags, TELMGlyphTextRects* Rects) {
    TELMGlyphImage image;
    if (Glyph && !Glyph->Empty()) {
        image.Image = Glyph->GetCanvas();
        image.SourceRect = TRect{0, 0, Glyph->GetWidth(), Glyph->GetHeight()};
        image.TransparentColor = TransparentColor;
    }
    ELMDrawGlyphAndText(Canvas, R, Text, Caption3D, Layout, image.Image ? &image : nullptr, WordWrap, ShowAccelChar,
                        DrawFlags, TextFlags, Rects);
}
