// The classic frames: DrawEdge, DrawFrameControl and DrawCaption.
#include <algorithm>
#include <cmath>

#include "platform/gfx/Gdi.h"

namespace {

// Paints bevels, buttons, check marks, arrows and title bars on a canvas, almost wholly with solid
// rectangle fills in system colours. DrawEdge picks a colour pair for the outer and the inner
// layer and lays them on a shrinking copy of the rectangle. DrawFrameControl paints a face or box
// first, then a glyph over it; the glyph builders only return rectangle lists, which are coloured
// and shifted later according to the state bits. DrawCaption works from back to front: background,
// icon, text. Canvas settings changed on the way, such as pen, font, text colour and background
// mode, are put back before returning.
struct EdgeColours {
    TColor TopLeft;
    TColor BottomRight;
};

// The tests run in order of precedence: BF_MONO beats BF_FLAT, and both beat raised or sunken. An
// edge without the raised outer bit gets the sunken pair, so callers check that an outer bit is
// set first.
EdgeColours OuterColours(uint32_t edge, uint32_t flags) {
    if (flags & BF_MONO) return {clWindowFrame, clWindowFrame};
    if (flags & BF_FLAT) return {clBtnShadow, clBtnShadow};
    if (edge & BDR_RAISEDOUTER) return {(flags & BF_SOFT) ? clBtnHighlight : cl3DLight, cl3DDkShadow};
    return {(flags & BF_SOFT) ? cl3DDkShadow : clBtnShadow, clBtnHighlight};
}

// BF_SOFT swaps the two light shades between the layers: a raised edge normally has cl3DLight
// outside and clBtnHighlight inside, a soft one the reverse. The dark shades of a sunken edge swap
// in the same way.
EdgeColours InnerColours(uint32_t edge, uint32_t flags) {
    if (flags & BF_MONO) return {clWindow, clWindow};
    if (flags & BF_FLAT) return {clBtnFace, clBtnFace};
    if (edge & BDR_RAISEDINNER) return {(flags & BF_SOFT) ? cl3DLight : clBtnHighlight, clBtnShadow};
    return {(flags & BF_SOFT) ? clBtnShadow : cl3DDkShadow, cl3DLight};
}

// One one-pixel layer on the flagged sides; top-left first, bottom-right over it.
void EdgeLayer(HDC dc, TRect& r, const EdgeColours& c, uint32_t flags) {
    // A rectangle used up by an earlier layer is skipped. One that is 2 pixels wide has width 0
    // after the outer layer, so no inner layer is drawn.
    if (IsRectEmpty(r)) return;
    if (flags & BF_LEFT) dc->FillSolid(TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, c.TopLeft);
    if (flags & BF_TOP) dc->FillSolid(TRect{r.Left, r.Top, r.Right, r.Top + 1}, c.TopLeft);
    // Drawn after the left and top sides, so the top-right and bottom-left corner pixels end up in
    // the bottom-right colour.
    if (flags & BF_RIGHT) dc->FillSolid(TRect{r.Right - 1, r.Top, r.Right, r.Bottom}, c.BottomRight);
    if (flags & BF_BOTTOM) dc->FillSolid(TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, c.BottomRight);
    // Shrinks only the flagged sides, and only after all fills have used the old bounds. With all
    // four sides, 0,0,8,8 becomes 1,1,7,7, where the next layer starts.
    if (flags & BF_LEFT) ++r.Left;
    if (flags & BF_TOP) ++r.Top;
    if (flags & BF_RIGHT) --r.Right;
    if (flags & BF_BOTTOM) --r.Bottom;
}

// Moves a copy of each part, so the same list can be drawn again at another offset, as
// DrawGlyphState does for inactive glyphs.
void Glyph(HDC dc, const std::vector<TRect>& parts, int32_t dx, int32_t dy, TColor color) {
    for (TRect p : parts) {
        OffsetRect(p, dx, dy);
        dc->FillSolid(p, color);
    }
}

// Pixel runs of the check mark in a 7 x 7 cell.
std::vector<TRect> CheckMark(int32_t x, int32_t y) {
    // First row of each column; every column is 3 pixels high. Column 2 starts at row 4 and covers
    // rows 4 to 6, the bottom of the cell.
    static const int top[7] = {2, 3, 4, 3, 2, 1, 0};
    std::vector<TRect> parts;
    for (int c = 0; c < 7; ++c) parts.push_back(TRect{x + c, y + top[c], x + c + 1, y + top[c] + 3});
    return parts;
}

// A triangle pointing in one of four directions (0 up, 1 down, 2 left, 3 right) centred in r.
std::vector<TRect> Arrow(const TRect& r, int direction) {
    // A third of the shorter side, but at least 2. In a 16 x 16 rectangle the size is 5 and the
    // rows, counted from the tip, are 1, 3, 5, 7 and 9 pixels wide.
    const int32_t size = std::max(2, std::min(r.Width(), r.Height()) / 3);
    const int32_t cx = r.Left + r.Width() / 2, cy = r.Top + r.Height() / 2;
    std::vector<TRect> parts;
    for (int32_t i = 0; i < size; ++i) {
        const int32_t half = i;
        switch (direction) {
            case 0: parts.push_back(TRect{cx - half, cy - size / 2 + i, cx + half + 1, cy - size / 2 + i + 1}); break;
            case 1: parts.push_back(TRect{cx - half, cy + size / 2 - i, cx + half + 1, cy + size / 2 - i + 1}); break;
            case 2: parts.push_back(TRect{cx - size / 2 + i, cy - half, cx - size / 2 + i + 1, cy + half + 1}); break;
            default: parts.push_back(TRect{cx + size / 2 - i, cy - half, cx + size / 2 - i + 1, cy + half + 1}); break;
        }
    }
    return parts;
}

// An inactive glyph looks engraved: a highlight copy one pixel down and right, then the shadow
// copy. The shadow must come last to stay whole where the two overlap. A pushed glyph moves by one
// pixel with its button.
void DrawGlyphState(HDC dc, const std::vector<TRect>& parts, uint32_t state) {
    const int32_t shift = (state & DFCS_PUSHED) ? 1 : 0;
    if (state & DFCS_INACTIVE) {
        Glyph(dc, parts, shift + 1, shift + 1, clBtnHighlight);
        Glyph(dc, parts, shift, shift, clBtnShadow);
    } else {
        Glyph(dc, parts, shift, shift, clBtnText);
    }
}

void ButtonFace(HDC dc, TRect r, uint32_t state) {
    // A flat face has no edge at all, so DFCS_PUSHED shows only through the shift of the glyph.
    if (state & DFCS_FLAT) {
        dc->FillSolid(r, clBtnFace);
        return;
    }
    DrawEdge(dc, r, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED,
             BF_RECT | BF_MIDDLE | ((state & DFCS_MONO) ? BF_MONO : 0));
}

std::vector<TRect> CaptionGlyph(const TRect& r, uint32_t kind) {
    // Leaves about 4 pixels around the glyph and never goes below 4. For an 18 x 16 button s is 8,
    // and the glyph starts 5 pixels from the left and 4 from the top.
    const int32_t s = std::max(4, std::min(r.Width(), r.Height()) - 8);
    const int32_t x = r.Left + (r.Width() - s) / 2, y = r.Top + (r.Height() - s) / 2;
    std::vector<TRect> parts;
    switch (kind) {
        case DFCS_CAPTIONCLOSE:
            // Each row adds one run of the falling stroke and one of the rising stroke, both two
            // pixels wide.
            for (int32_t i = 0; i < s; ++i) {
                parts.push_back(TRect{x + i, y + i, x + i + 2, y + i + 1});
                parts.push_back(TRect{x + s - i - 2, y + i, x + s - i, y + i + 1});
            }
            break;
        case DFCS_CAPTIONMIN: parts.push_back(TRect{x, y + s - 2, x + s - 2, y + s}); break;
        case DFCS_CAPTIONMAX:
            parts = {TRect{x, y, x + s, y + 2}, TRect{x, y + s - 1, x + s, y + s}, TRect{x, y, x + 1, y + s},
                     TRect{x + s - 1, y, x + s, y + s}};
            break;
        case DFCS_CAPTIONRESTORE: {
            // Two overlapping windows, each two thirds of the glyph. With s = 8, h is 5: the front
            // window is a full outline at the bottom left, while the rear one shows only its top
            // bar and right side.
            const int32_t h = s * 2 / 3;
            parts = {TRect{x + s - h, y, x + s, y + 2},         TRect{x + s - 1, y, x + s, y + h},
                     TRect{x, y + s - h, x + h, y + s - h + 2}, TRect{x, y + s - 1, x + h, y + s},
                     TRect{x, y + s - h, x + 1, y + s},         TRect{x + h - 1, y + s - h, x + h, y + s}};
            break;
        }
        // Also taken by any kind outside the four cases above.
        default:  // help: a question mark
            parts = {TRect{x + 1, y, x + s - 1, y + 2}, TRect{x + s - 2, y, x + s, y + s / 2},
                     TRect{x + s / 2 - 1, y + s / 2 - 1, x + s - 1, y + s / 2 + 1},
                     TRect{x + s / 2 - 1, y + s / 2, x + s / 2 + 1, y + s - 3},
                     TRect{x + s / 2 - 1, y + s - 2, x + s / 2 + 1, y + s}};
            break;
    }
    return parts;
}

// A radio button in a square `box`: a sunken ring two pixels wide around a round face, and a round dot when
// checked. Pixels outside the ring keep what lies beneath.
void RadioButton(HDC dc, const TRect& box, uint32_t state) {
    const int32_t size = box.Width();
    // Lies between pixels when the size is even, which keeps the circle symmetrical. At size 13 it
    // is 6: pixels farther than 6.5 are left alone, those beyond 5.5 form the outer ring and those
    // beyond 4.5 the inner one.
    const double centre = (size - 1) / 2.0;
    const double dotRadius = size / 6.0 + 0.2;
    const TColor face = (state & (DFCS_INACTIVE | DFCS_PUSHED)) ? clBtnFace : clWindow;
    const TColor mark = (state & DFCS_INACTIVE) ? clGrayText : clWindowText;
    const TColor frame = (state & DFCS_MONO) ? clWindowFrame : clBtnShadow;
    const bool flat = (state & (DFCS_FLAT | DFCS_MONO)) != 0;
    const EdgeColours outer = flat ? EdgeColours{frame, frame} : OuterColours(EDGE_SUNKEN, 0);
    // Giving the inner ring the face colour leaves a flat or mono button with a single one-pixel
    // ring.
    const EdgeColours inner = flat ? EdgeColours{face, face} : InnerColours(EDGE_SUNKEN, 0);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            const double distance = std::hypot(x - centre, y - centre);
            if (distance > centre + 0.5) continue;
            // Splits the ring along the diagonal from bottom left to top right, so the light seems
            // to come from the top left as on square edges.
            const bool topLeft = x + y < 2 * centre;
            TColor colour = (state & DFCS_CHECKED) && distance <= dotRadius ? mark : face;
            if (distance > centre - 0.5)
                colour = topLeft ? outer.TopLeft : outer.BottomRight;
            else if (distance > centre - 1.5)
                colour = topLeft ? inner.TopLeft : inner.BottomRight;
            dc->FillSolid(Bounds(box.Left + x, box.Top + y, 1, 1), colour);
        }
    }
}

}  // namespace

bool DrawEdge(HDC dc, TRect& r, uint32_t edge, uint32_t flags) {
    if (!dc) return false;
    // The layers shrink this copy; the caller's rectangle changes only with BF_ADJUST, which then
    // hands back the area inside the edge.
    TRect work = r;
    const uint32_t sides = flags & BF_RECT;
    if (flags & BF_DIAGONAL) {
        // A diagonal edge: one line across the rectangle in the outer bottom-right colour.
        const EdgeColours c = OuterColours(edge, flags);
        // The pen belongs to the canvas and its user, so it is copied before the change and
        // restored after the line. This branch returns early: BF_MIDDLE and BF_ADJUST have no
        // effect on a diagonal.
        TPen saved;
        saved.Assign(*dc->GetPen());
        dc->GetPen()->SetColor(c.BottomRight);
        dc->GetPen()->SetWidth(1);
        dc->GetPen()->SetStyle(psSolid);
        dc->MoveTo(work.Left, work.Bottom - 1);
        dc->LineTo(work.Right, work.Top - 1);
        dc->GetPen()->Assign(saved);
        return true;
    }
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) EdgeLayer(dc, work, OuterColours(edge, flags), sides);
    if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) EdgeLayer(dc, work, InnerColours(edge, flags), sides);
    // Fills what the layers left over; without BF_MIDDLE the inside keeps its old pixels.
    if (flags & BF_MIDDLE) dc->FillSolid(work, (flags & BF_MONO) ? clWindow : clBtnFace);
    if (flags & BF_ADJUST) r = work;
    return true;
}

bool DrawFrameControl(HDC dc, const TRect& r, uint32_t type, uint32_t state) {
    if (!dc || IsRectEmpty(r)) return false;
    // The low byte says which control to draw; the state bits start at 0x100. Button kinds are
    // tested as bits, caption and scroll kinds as numbers.
    const uint32_t kind = state & 0xFF;
    switch (type) {
        case DFC_BUTTON: {
            if (kind & DFCS_BUTTONPUSH) {
                ButtonFace(dc, r, state);
                return true;
            }
            // Check boxes and radio buttons fill a square, centred, at most 13 pixels.
            const int32_t size = std::min({r.Width(), r.Height(), int32_t(13)});
            TRect box = Bounds(r.Left + (r.Width() - size) / 2, r.Top + (r.Height() - size) / 2, size, size);
            // With both the radio and the three-state bit set, the control is drawn as a check
            // box.
            if ((kind & DFCS_BUTTONRADIO) && !(kind & DFCS_BUTTON3STATE)) {
                RadioButton(dc, box, state);
                return true;
            }
            const TColor face = (state & (DFCS_INACTIVE | DFCS_PUSHED)) ? clBtnFace : clWindow;
            if (state & (DFCS_FLAT | DFCS_MONO)) {
                FrameRect(dc, box, (state & DFCS_MONO) ? clWindowFrame : clBtnShadow);
                // Leaves 11 x 11 of a 13 pixel box, where the sunken edge's two layers leave 9 x
                // 9. The centred 7 x 7 mark lands 3 pixels inside the box either way.
                InflateRect(box, -1, -1);
            } else {
                DrawEdge(dc, box, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            }
            dc->FillSolid(box, face);
            if (state & DFCS_CHECKED) {
                const TColor mark = (state & DFCS_INACTIVE) ? clGrayText : clWindowText;
                // A three-state box has a grey mark even when it is active.
                Glyph(dc, CheckMark(box.Left + (box.Width() - 7) / 2, box.Top + (box.Height() - 7) / 2), 0, 0,
                      (kind & DFCS_BUTTON3STATE) ? clGrayText : mark);
            }
            return true;
        }
        case DFC_CAPTION:
            ButtonFace(dc, r, state);
            DrawGlyphState(dc, CaptionGlyph(r, kind), state);
            return true;
        case DFC_SCROLL:
            if (kind == DFCS_SCROLLSIZEGRIP) {
                dc->FillSolid(r, clBtnFace);
                // Three ridges across the bottom-right corner: two shadow lines below a highlight line.
                for (int32_t k = 0; k < 3; ++k) {
                    // The lines are j pixels long: 2, 3, 4, then 6, 7, 8, then 10, 11, 12. The
                    // skipped lengths 5 and 9 let the face show between the ridges.
                    for (int32_t j = 4 * k + 2; j <= 4 * k + 4; ++j) {
                        const TColor colour = j == 4 * k + 4 ? clBtnHighlight : clBtnShadow;
                        for (int32_t t = 0; t < j; ++t) {
                            // Climbs from the bottom row to the right-hand column; the test below
                            // keeps the lines inside a rectangle smaller than 12 pixels.
                            const int32_t x = r.Right - j + t, y = r.Bottom - 1 - t;
                            if (x >= r.Left && y >= r.Top) dc->FillSolid(TRect{x, y, x + 1, y + 1}, colour);
                        }
                    }
                }
                return true;
            }
            ButtonFace(dc, r, state);
            // The scroll kinds 0 to 3 match Arrow's direction numbers; a combo box button points
            // down.
            DrawGlyphState(dc, Arrow(r, kind == DFCS_SCROLLCOMBOBOX ? 1 : int(kind & 3)), state);
            return true;
        case DFC_MENU:
            // Draws the mark alone, with no background, whatever the kind. The pushed bit is
            // cleared so that the mark stays in place.
            DrawGlyphState(dc, CheckMark(r.Left + (r.Width() - 7) / 2, r.Top + (r.Height() - 7) / 2),
                           state & ~DFCS_PUSHED);
            return true;
        default: return false;
    }
}

void GetCaptionFont(TFont& font, bool smallCaption) {
    font.SetName("Tahoma");
    font.SetStyle(TFontStyles{fsBold});
    font.SetHeight(smallCaption ? -10 : -11);
}

bool DrawCaption(HDC dc, const TRect& r, const AnsiString& text, uint32_t flags, TIcon* icon) {
    if (!dc || IsRectEmpty(r)) return false;
    const bool active = flags & DC_ACTIVE;
    TColor textColour;
    // A caption inside a button uses button colours, so DC_ACTIVE and DC_GRADIENT are not looked
    // at for its background.
    if (flags & DC_INBUTTON) {
        dc->FillSolid(r, clBtnFace);
        textColour = clBtnText;
    } else {
        const TColorRef from = ColorToRGB(active ? clActiveCaption : clInactiveCaption);
        const TColorRef to = ColorToRGB(active ? clGradientActiveCaption : clGradientInactiveCaption);
        if (flags & DC_GRADIENT) {
            const int32_t w = r.Width();
            // One fill per column. The first column is exactly `from` and the last exactly `to`;
            // the difference is signed, so a channel can fall as well as rise. From 0 to 255 over
            // 101 columns, column 50 gets 127. The max keeps a one-column caption from dividing by
            // zero.
            for (int32_t x = 0; x < w; ++x) {
                auto mix = [&](uint8_t a, uint8_t b) {
                    return uint8_t(a + (int(b) - int(a)) * x / std::max(1, w - 1));
                };
                const TColorRef c = RGB(mix(GetRValue(from), GetRValue(to)), mix(GetGValue(from), GetGValue(to)),
                                        mix(GetBValue(from), GetBValue(to)));
                dc->FillSolid(TRect{r.Left + x, r.Top, r.Left + x + 1, r.Bottom}, TColor(c));
            }
        } else {
            dc->FillSolid(r, TColor(from));
        }
        textColour = active ? clCaptionText : clInactiveCaptionText;
    }
    int32_t x = r.Left + 2;
    if ((flags & DC_ICON) && icon && !icon->Empty()) {
        // The icon is a square with one pixel free above and below. At a height of 18 it is 16
        // pixels wide, and the text moves from Left + 2 to Left + 20.
        const int32_t s = std::max(0, r.Height() - 2);
        icon->Draw(dc, Bounds(x, r.Top + 1, s, s));
        x += s + 2;
    }
    if (flags & DC_TEXT) {
        TFont saved;
        saved.Assign(*dc->GetFont());
        GetCaptionFont(*dc->GetFont(), (flags & DC_SMALLCAP) != 0);
        // Transparent, so the fill or gradient stays visible behind the letters.
        const int oldMode = dc->SetBkMode(TRANSPARENT);
        const TColorRef oldText = dc->SetTextColor(ColorToRGB(textColour));
        TRect tr{x, r.Top, r.Right - 2, r.Bottom};
        // DT_NOPREFIX shows an ampersand in a title as it is, and a title too long for the bar
        // ends in dots.
        DrawText(dc, text, tr, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
        dc->GetFont()->Assign(saved);
        dc->SetBkMode(oldMode);
        dc->SetTextColor(oldText);
    }
    return true;
}
