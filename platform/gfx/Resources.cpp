// The program's compiled-in pictures, all drawn here in code: the stock icons, the system
// check-box bitmap, the navigator glyph strips (ids 16548 black, 16549 coloured), the button glyph
// strip "ELMBMPGLYPH" and the printer-list symbol "ELMBMPFONT". Bitmaps use silver as their
// background, which is also their automatic transparent colour (the bottom-left pixel).
#include <algorithm>
#include <cctype>

#include "platform/gfx/Gdi.h"
#include "platform/gfx/PixelOps.h"

namespace {

constexpr TColor kBack = clSilver;

void Fill(TCanvas* c, int32_t l, int32_t t, int32_t r, int32_t b, TColor color) {
    // Right and bottom are exclusive, so a one-pixel dot needs r = l + 1 and b = t + 1.
    c->FillSolid(TRect{l, t, r, b}, color);
}

// Sets a one-pixel solid outline and a fill colour for the next Rectangle, Ellipse or Polygon
// call. The settings stay on the canvas until changed.
void Shape(TCanvas* c, TColor pen, TColor brush) {
    c->GetPen()->SetColor(pen);
    c->GetPen()->SetStyle(psSolid);
    c->GetPen()->SetWidth(1);
    c->GetBrush()->SetColor(brush);
}

// Triangles of the navigator: pointing left or right, apex at x, centred on row 6 of a cell.
void Triangle(TCanvas* c, int32_t x, bool right, TColor color) {
    // Draws one-pixel columns from the apex backwards, 1, 3, 5, 7 and 9 pixels high, so the
    // triangle spans rows 2 to 10. With right set and x = 9 it covers columns 9 down to 5.
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t col = right ? x - i : x + i;
        Fill(c, col, 6 - i, col + 1, 7 + i, color);
    }
}

// One 14 x 13 navigator glyph at x0 in the given colour.
void NavGlyph(TCanvas* c, int kind, int32_t x0, TColor color) {
    // Columns are relative to the cell's left edge, rows to the strip's top. Shapes must end by
    // column 12, because the disabled copy is also drawn one pixel to the right and would
    // otherwise leave its 14-pixel cell.
    auto f = [&](int32_t l, int32_t t, int32_t r, int32_t b) { Fill(c, x0 + l, t, x0 + r, b, color); };
    switch (kind) {
        case 0:
            f(3, 2, 5, 11);
            Triangle(c, x0 + 6, false, color);
            break;                                         // first
        case 1: Triangle(c, x0 + 5, false, color); break;  // prior
        case 2: Triangle(c, x0 + 9, true, color); break;   // next
        case 3:
            Triangle(c, x0 + 8, true, color);
            f(9, 2, 11, 11);
            break;  // last
        case 4:
            f(6, 2, 8, 11);
            f(2, 6, 12, 8);
            break;                      // insert
        case 5: f(2, 6, 12, 8); break;  // delete
        case 6:
            // An upward triangle whose rows grow 1, 3, 5, 7 and 9 pixels wide, from row 3 to row
            // 7.
            for (int32_t i = 0; i < 5; ++i) f(7 - i, 3 + i, 8 + i, 4 + i);
            break;  // edit
        case 7:
            for (int32_t i = 0; i < 4; ++i) f(2 + i, 5 + i, 3 + i, 8 + i);  // post: a tick
            // The long stroke starts at column 6, beside the end of the short one at column 5, and
            // climbs one row per column up to column 12.
            for (int32_t i = 0; i < 7; ++i) f(6 + i, 7 - i, 7 + i, 10 - i);
            break;
        case 8:
            for (int32_t i = 0; i < 8; ++i) {
                f(3 + i, 2 + i, 5 + i, 3 + i);
                f(10 - i, 2 + i, 12 - i, 3 + i);
            }  // cancel
            break;
        case 9:
            f(3, 2, 10, 4);
            f(3, 9, 11, 11);
            f(2, 3, 4, 10);
            f(10, 4, 12, 9);
            f(11, 1, 12, 4);
            break;  // refresh
        case 10:
            f(4, 1, 6, 12);
            f(6, 1, 11, 6);
            break;  // set bookmark: a flag
        case 11:
            f(4, 1, 6, 12);
            f(6, 1, 11, 6);
            Triangle(c, x0 + 12, true, color);
            break;  // go to bookmark
        case 12:
            f(4, 1, 6, 12);
            f(6, 1, 11, 6);
            f(2, 10, 12, 11);
            break;  // delete bookmark
        case 13:
            f(3, 1, 8, 2);
            f(3, 6, 8, 7);
            f(2, 2, 3, 6);
            f(8, 2, 9, 6);  // search: a lens
            for (int32_t i = 0; i < 4; ++i) f(8 + i, 7 + i, 10 + i, 8 + i);
            break;
        case 14:
            // The funnel's rows shrink 12, 10, 8, 6 and 4 pixels wide; the two-pixel stem follows
            // below.
            for (int32_t i = 0; i < 5; ++i) f(1 + i, 2 + i, 13 - i, 3 + i);
            f(6, 7, 8, 12);
            break;  // set filter
        case 15:
            for (int32_t i = 0; i < 5; ++i) f(1 + i, 2 + i, 13 - i, 3 + i);
            f(6, 7, 8, 12);
            f(9, 9, 13, 10);
            break;
        case 16:
            f(2, 4, 12, 10);
            // Refilling the inside with the background colour leaves a one-pixel frame. It has to
            // come after the solid block.
            Fill(c, x0 + 3, 5, x0 + 11, 9, kBack);
            break;  // clear
        case 17:
            f(2, 5, 12, 11);
            f(2, 2, 6, 5);
            Fill(c, x0 + 3, 6, x0 + 11, 10, kBack);
            break;                        // open
        case 18: f(2, 3, 12, 11); break;  // close
        default: {                        // find first .. last
            // Kinds 19 to 22 become k = 0 to 3: the first two point left, the last two right. A
            // short tail sits behind the triangle's base, and the outer two, k = 0 and 3, get a
            // stop bar in front of the apex.
            const int k = kind - 19;
            if (k == 0 || k == 1)
                Triangle(c, x0 + 4, false, color);
            else
                Triangle(c, x0 + 10, true, color);
            f(k < 2 ? 9 : 2, 5, k < 2 ? 12 : 5, 8);
            if (k == 0) f(1, 2, 3, 11);
            if (k == 3) f(11, 2, 13, 11);
            break;
        }
    }
}

void BuildNavigatorStrip(TBitmap& bitmap, bool coloured) {
    // A coloured slice holds two 14-pixel images side by side, normal then disabled, so that strip
    // is 23 * 28 = 644 pixels wide against 322 for the black one.
    const int32_t slice = coloured ? 28 : 14;
    bitmap.SetSize(23 * slice, 13);
    TCanvas* c = bitmap.GetCanvas();
    Fill(c, 0, 0, bitmap.GetWidth(), 13, kBack);
    // Indexed by glyph kind, so the entries must stay in the order of the cases in NavGlyph, and a
    // new kind also needs the counts of 23 here raised.
    static const TColor colours[23] = {clNavy,   clNavy, clNavy,   clNavy,   clGreen,  clMaroon, clNavy,  clGreen,
                                       clMaroon, clTeal, clPurple, clPurple, clPurple, clNavy,   clOlive, clOlive,
                                       clMaroon, clTeal, clTeal,   clNavy,   clNavy,   clNavy,   clNavy};
    for (int kind = 0; kind < 23; ++kind) {
        if (coloured) {
            NavGlyph(c, kind, kind * slice, colours[kind]);
            // The second image is the disabled look: an embossed grey copy.
            NavGlyph(c, kind, kind * slice + 14 + 1, clWhite);
            // Grey goes on last, covering the white copy except where that one sticks out by a
            // pixel on the right, which gives the embossed edge.
            NavGlyph(c, kind, kind * slice + 14, clGray);
        } else {
            NavGlyph(c, kind, kind * slice, clBlack);
        }
    }
}

// 13 x 14 cells: 1 drop-down arrow, 2 ellipsis, 3 up, 4 left, 5 right, 6 plus, 7 minus, 8 cross.
void BuildButtonGlyphs(TBitmap& bitmap) {
    bitmap.SetSize(8 * 13, 14);
    TCanvas* c = bitmap.GetCanvas();
    Fill(c, 0, 0, bitmap.GetWidth(), 14, kBack);
    for (int kind = 1; kind <= 8; ++kind) {
        // Kinds count from 1 but cells from 0: the ellipsis, kind 2, starts at x = 13.
        const int32_t x = (kind - 1) * 13;
        auto f = [&](int32_t l, int32_t t, int32_t r, int32_t b) { Fill(c, x + l, t, x + r, b, clBlack); };
        switch (kind) {
            case 1:
                // Rows narrow from 7 pixels to 1 going down; the up arrow below uses the same
                // widths with the rows running upwards.
                for (int32_t i = 0; i < 4; ++i) f(3 + i, 5 + i, 10 - i, 6 + i);
                break;
            case 2:
                f(2, 9, 4, 11);
                f(6, 9, 8, 11);
                f(10, 9, 12, 11);
                break;
            case 3:
                for (int32_t i = 0; i < 4; ++i) f(3 + i, 8 - i, 10 - i, 9 - i);
                break;
            case 4:
                // Columns grow 1, 3, 5 and 7 pixels high away from the apex at column 5; the right
                // arrow mirrors this from column 8.
                for (int32_t i = 0; i < 4; ++i) f(5 + i, 7 - i, 6 + i, 8 + i);
                break;
            case 5:
                for (int32_t i = 0; i < 4; ++i) f(8 - i, 7 - i, 9 - i, 8 + i);
                break;
            case 6:
                f(6, 3, 8, 12);
                f(2, 6, 12, 8);
                break;
            case 7: f(2, 6, 12, 8); break;
            default:
                // Two strokes, each two pixels wide, run towards each other and meet at columns 6
                // and 7 when i = 3.
                for (int32_t i = 0; i < 7; ++i) {
                    f(3 + i, 4 + i, 5 + i, 5 + i);
                    f(9 - i, 4 + i, 11 - i, 5 + i);
                }
                break;
        }
    }
}

void BuildFontSymbol(TBitmap& bitmap) {
    bitmap.SetSize(12, 12);
    TCanvas* c = bitmap.GetCanvas();
    Fill(c, 0, 0, 12, 12, kBack);
    Fill(c, 1, 1, 11, 3, clNavy);
    // The stem joins the top bar and the foot into a letter T. The foot ends at row 10, so the
    // bottom-left pixel keeps the background colour.
    Fill(c, 5, 1, 7, 11, clNavy);
    Fill(c, 3, 10, 9, 11, clNavy);
}

void BuildCheckBoxes(TBitmap& bitmap) {
    bitmap.SetSize(4 * 13, 3 * 13);
    TCanvas* c = bitmap.GetCanvas();
    Fill(c, 0, 0, bitmap.GetWidth(), bitmap.GetHeight(), clBtnFace);
    static const uint32_t kinds[3] = {DFCS_BUTTONCHECK, DFCS_BUTTONRADIO, DFCS_BUTTON3STATE};
    // Rows pick the kind of box and columns its state, so the pushed and checked radio button is
    // row 1, column 3, at (39, 13). Code that cuts out cells depends on this order.
    static const uint32_t states[4] = {0, DFCS_CHECKED, DFCS_PUSHED, DFCS_PUSHED | DFCS_CHECKED};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            DrawFrameControl(c, Bounds(col * 13, row * 13, 13, 13), DFC_BUTTON, kinds[row] | states[col]);
}

std::string Upper(std::string s) {
    // The cast matters because toupper is undefined for negative char values other than EOF, which
    // bytes above 127 can become.
    for (auto& ch : s) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

}  // namespace

bool LoadBitmapResource(TBitmap& bitmap, int32_t id) {
    switch (id) {
        case 16548: BuildNavigatorStrip(bitmap, false); return true;
        case 16549: BuildNavigatorStrip(bitmap, true); return true;
        case OBM_CHECKBOXES: BuildCheckBoxes(bitmap); return true;
        // An unknown id answers false before anything is drawn, so the bitmap keeps its contents.
        default: return false;
    }
}

bool LoadBitmapResource(TBitmap& bitmap, const AnsiString& name) {
    // Names match in any letter case, as the key is compared in capitals.
    const std::string key = Upper(name);
    if (key == "ELMBMPGLYPH")
        BuildButtonGlyphs(bitmap);
    else if (key == "ELMBMPFONT")
        BuildFontSymbol(bitmap);
    else
        return false;
    return true;
}

void TBitmap::LoadFromResourceID(int32_t id) {
    // The loader reports a missing picture by its result; here that becomes an exception, with
    // this bitmap left as it was.
    if (!LoadBitmapResource(*this, id)) throw EInvalidGraphic("Resource " + std::to_string(id) + " not found.");
}

void TBitmap::LoadFromResourceName(const AnsiString& name) {
    if (!LoadBitmapResource(*this, name)) throw EInvalidGraphic("Resource " + name + " not found.");
}

// ---- TIcon ----

TIcon::TIcon() = default;

void TIcon::SetImage(const TBitmap& image, const TBitmap& mask) {
    FImage.Assign(image);
    FMask.Assign(mask);
    FMask.SetMonochrome(false);
    // Draw and SaveToBytes read the mask at the image's coordinates, so both must have the same
    // size.
    if (FMask.GetWidth() != FImage.GetWidth() || FMask.GetHeight() != FImage.GetHeight())
        FMask.SetSize(FImage.GetWidth(), FImage.GetHeight());
    FMask.GetCanvas()->SetMonochrome(true);
    Changed();
}

bool TIcon::LoadStandard(int32_t id) {
    // The key colour marks see-through pixels, so no shape below may be painted in it.
    constexpr TColor key = clFuchsia;
    TBitmap image(32, 32);
    TCanvas* c = image.GetCanvas();
    Fill(c, 0, 0, 32, 32, key);
    switch (id) {
        case IDI_APPLICATION:
            Shape(c, clBlack, clWhite);
            c->Rectangle(2, 4, 30, 28);
            // The title bar starts one pixel inside the rectangle, so the black outline stays
            // visible.
            Fill(c, 3, 5, 29, 10, clNavy);
            break;
        case IDI_HAND:
            Shape(c, clMaroon, clRed);
            c->Ellipse(1, 1, 31, 31);
            // Two strokes, three pixels wide, cross over rows 9 to 20, one running right and the
            // other left.
            for (int32_t i = 0; i < 12; ++i) {
                Fill(c, 9 + i, 9 + i, 12 + i, 10 + i, clWhite);
                Fill(c, 20 - i, 9 + i, 23 - i, 10 + i, clWhite);
            }
            break;
        case IDI_QUESTION:
            Shape(c, clNavy, clBlue);
            c->Ellipse(1, 1, 31, 31);
            // The hook is built from overlapping bars: top, right side, step to the left, then
            // stem. Two empty rows separate the stem from the dot.
            Fill(c, 11, 7, 21, 10, clWhite);
            Fill(c, 18, 9, 21, 16, clWhite);
            Fill(c, 14, 15, 19, 18, clWhite);
            Fill(c, 14, 17, 17, 20, clWhite);
            Fill(c, 14, 22, 17, 25, clWhite);
            break;
        case IDI_EXCLAMATION: {
            Shape(c, clBlack, clYellow);
            c->Polygon({TPoint{16, 1}, TPoint{31, 29}, TPoint{1, 29}});
            Fill(c, 15, 9, 18, 21, clBlack);
            Fill(c, 15, 23, 18, 26, clBlack);
            break;
        }
        case IDI_ASTERISK:
            Shape(c, clNavy, clWhite);
            c->Ellipse(1, 1, 31, 31);
            Fill(c, 14, 7, 18, 11, clBlue);
            Fill(c, 14, 13, 18, 25, clBlue);
            Fill(c, 12, 13, 14, 15, clBlue);
            Fill(c, 12, 23, 20, 25, clBlue);
            break;
        // Leaves before SetImage, so an unknown id keeps the icon's present picture.
        default: return false;
    }
    TBitmap mask;
    // The mask is made from a copy, because the image must keep its colours for drawing.
    mask.Assign(image);
    mask.Mask(key);
    SetImage(image, mask);
    return true;
}

void TIcon::Draw(TCanvas* canvas, const TRect& r) {
    if (Empty() || !canvas) return;
    // Works on a copy, since the see-through pixels are blackened below and FImage must not
    // change.
    TBitmap image;
    image.Assign(FImage);
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        uint32_t* row = image.ScanLine(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            if (FMask.PixelAt(x, y)) row[x] = 0xFF000000u;
    }
    image.Modified();
    TCanvas* maskCanvas = const_cast<TBitmap&>(FMask).GetCanvas();
    // With black text on a white background the mask turns see-through pixels white and opaque
    // ones black. ANDing it first clears a hole, then ORing the image fills it. Over 0xC0C0C0, a
    // see-through pixel stays 0xC0C0C0, while an opaque red one becomes 0 and then 0xFF0000. The
    // order must not be swapped.
    const TColorRef oldText = canvas->SetTextColor(0), oldBack = canvas->SetBkColor(0xFFFFFF);
    canvas->StretchBlt(r.Left, r.Top, r.Width(), r.Height(), maskCanvas, 0, 0, FMask.GetWidth(), FMask.GetHeight(),
                       SRCAND);
    canvas->StretchBlt(r.Left, r.Top, r.Width(), r.Height(), image.GetCanvas(), 0, 0, image.GetWidth(),
                       image.GetHeight(), SRCPAINT);
    // Puts back the caller's colours, which were changed only for the mask.
    canvas->SetTextColor(oldText);
    canvas->SetBkColor(oldBack);
}

void TIcon::LoadFromBytes(const std::vector<uint8_t>& data) {
    TBitmap image;
    image.LoadFromBytes(data);
    TBitmap mask;
    mask.Assign(image);
    // The picture's transparent colour decides which pixels are see-through. SetImage comes last,
    // so if loading throws, the icon keeps its old picture.
    mask.Mask(image.GetTransparentColor());
    SetImage(image, mask);
}

std::vector<uint8_t> TIcon::SaveToBytes() const {
    TBitmap image;
    image.Assign(FImage);
    // The mask is not stored separately: see-through pixels are painted opaque fuchsia in a copy,
    // giving the pixel value 0xFFFF00FF, and that copy is written as PNG.
    for (int32_t y = 0; y < image.GetHeight(); ++y) {
        uint32_t* row = image.ScanLine(y);
        for (int32_t x = 0; x < image.GetWidth(); ++x)
            if (FMask.PixelAt(x, y)) row[x] = 0xFF000000u | ColorRefToPixel(ColorToRGB(clFuchsia));
    }
    image.Modified();
    return image.SaveToPNGBytes();
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
    auto copy = std::make_unique<TIcon>();
    // Going through SetImage gives the copy its mask set up in the same way as any other icon's.
    copy->SetImage(FImage, FMask);
    return copy;
}
