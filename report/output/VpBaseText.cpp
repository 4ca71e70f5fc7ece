// The text side of TBaseReport: text output, tabs, fonts, macros and the line buffer.
#include <cmath>

#include "platform/gfx/Gdi.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpBase.h"
#include "report/output/VpMemo.h"
#include "report/output/VpRTF.h"

namespace {
// The largest gap in inches at which BufferLine still treats two coordinates as equal. It absorbs
// rounding from unit conversions, so segments ending at 2.00003 and starting at 2.0 still join.
constexpr double kLineTolerance = 0.0001;

// The pen of a canvas, saved and put back.
struct TPenState {
    TColor Color;
    TPenStyle Style;
    TPenMode Mode;
    int32_t Width;
    static TPenState Of(TPen* pen) { return {pen->GetColor(), pen->GetStyle(), pen->GetMode(), pen->GetWidth()}; }
    void ApplyTo(TPen* pen) const {
        pen->SetColor(Color);
        pen->SetMode(Mode);
        pen->SetStyle(Style);
        pen->SetWidth(Width);
    }
};
}  // namespace

// ---- text output ----

void TBaseReport::PrintJustify(const AnsiString& text, double pos, uint8_t justify, double margin, double width) {
    CheckPrinting();
    // Arguments arrive in user units, while the Print...Inch routines and the cursor work in
    // inches.
    const double p = XU2I(pos);
    const double m = XU2I(margin);
    const double w = XU2I(width);
    // The anchor depends on the case. With p = 1, w = 2 and m = 0.1, centred text sits around 2.0,
    // right-justified text ends at 2.9 and block text fills 1.1 to 2.9. With zero width and margin
    // the position itself is the anchor, which PrintCenter and PrintRight rely on.
    switch (justify) {
        case pjCenter: PrintCenterInch(text, p + w / 2); break;
        case pjRight: PrintRightInch(text, p + w - m); break;
        case pjBlock: PrintBlockInch(text, p + m, w - 2 * m); break;
        default: {
            double x = p + m;
            const double stop = XU2I(FFixedTabWidth);
            // While this flag is set, PushFont and PopFont answer true without touching the font
            // or its stack. It has to be cleared on both ways out, or later pushes and pops would
            // keep doing nothing.
            FInJustify = true;
            try {
                AnsiString rest = text;
                size_t tab;
                while ((tab = rest.find('\t')) != AnsiString::npos) {
                    PrintLeftInch(rest.substr(0, tab), x);
                    rest.erase(0, tab + 1);
                    // Stops are counted from p, without the margin. With p = 1, stop = 0.5 and
                    // FXPos = 1.7, trunc(1.402) + 1 = 2 puts x at 2.0. The added 0.001 makes text
                    // ending a rounding error short of a stop count as having reached it, so the
                    // next piece goes one stop further.
                    if (stop > 0) x = p + stop * (std::trunc((FXPos - p + 0.001) / stop) + 1);
                }
                PrintLeftInch(rest, x);
            } catch (...) {
                FInJustify = false;
                throw;
            }
            FInJustify = false;
            break;
        }
    }
}

// Continues at the cursor unless Tab has just selected a tab; then the first piece is placed
// inside that tab's box. With a tab list, every tab character in the text moves on through Tab, so
// "a\tb" prints "a", selects the next tab and justifies "b" there.
void TBaseReport::Print(const AnsiString& text) {
    CheckPrinting();
    auto printPiece = [this](const AnsiString& piece) {
        if (FTabPending && FTabList && FCurrentTab >= 0) {
            const TTab& tab = (*FTabList)[size_t(FCurrentTab)];
            // Tab positions are relative to the first column, so later columns shift them by whole
            // column pitches.
            const double offset = (FColumnNum - 1) * FColumnPitch;
            const uint8_t justify = FTabJustify != pjNoOverride ? FTabJustify : uint8_t(tab.Justify);
            PrintJustify(piece, XI2U(offset + tab.Pos), justify, XI2U(tab.Margin), XI2U(tab.Width));
            // Clearing the flag lets further text follow the cursor instead of being justified in
            // the same box again.
            FTabPending = false;
        } else {
            PrintJustify(piece, XI2U(FXPos), pjLeft, 0, 0);
        }
    };
    // Without a tab list, tab characters go to the fixed stops of left-justified text.
    if (!FTabList) {
        printPiece(text);
        return;
    }
    AnsiString rest = text;
    size_t tab;
    while ((tab = rest.find('\t')) != AnsiString::npos) {
        printPiece(rest.substr(0, tab));
        rest.erase(0, tab + 1);
        Tab(kTabDefault, kTabDefault, kTabDefault, kTabDefault, kTabDefault);
    }
    printPiece(rest);
}

void TBaseReport::PrintLn(const AnsiString& text) {
    Print(text);
    NewLine();
}

void TBaseReport::PrintLeft(const AnsiString& text, double x) { PrintJustify(text, x, pjLeft, 0, 0); }
void TBaseReport::PrintCenter(const AnsiString& text, double x) { PrintJustify(text, x, pjCenter, 0, 0); }
void TBaseReport::PrintRight(const AnsiString& text, double x) { PrintJustify(text, x, pjRight, 0, 0); }
void TBaseReport::PrintBlock(const AnsiString& text, double x, double width) {
    PrintJustify(text, x, pjBlock, 0, width);
}

// The text goes on the baseline y, since FYPos holds a baseline.
void TBaseReport::PrintXY(double x, double y, const AnsiString& text) {
    SetYPos(y);
    PrintLeft(text, x);
}

void TBaseReport::PrintHeader(const AnsiString& text, uint8_t justify) {
    GotoHeader();
    // The whole section is passed as the box, so centred and right-justified headers refer to the
    // section's edges and not to the page.
    PrintJustify(text, XI2U(FSectionLeft), justify, 0, XI2U(FSectionRight - FSectionLeft));
}

void TBaseReport::PrintFooter(const AnsiString& text, uint8_t justify) {
    GotoFooter();
    PrintJustify(text, XI2U(FSectionLeft), justify, 0, XI2U(FSectionRight - FSectionLeft));
}

// Lines up a column on a character. For "12.50" and '.', "12" ends at x and ".50" starts there;
// text without the character ends at x, so a plain "12" lines up with the whole parts above it.
void TBaseReport::PrintCharJustify(const AnsiString& text, char ch, double x) {
    const size_t at = text.find(ch);
    if (at == AnsiString::npos) {
        PrintRight(text, x);
        return;
    }
    PrintRight(text.substr(0, at), x);
    PrintLeft(text.substr(at), x);
}

void TBaseReport::PrintTab(const AnsiString& text) {
    Tab(kTabDefault, kTabDefault, kTabDefault, kTabDefault, kTabDefault);
    // The text is cut to the box after Tab has run, because TabWidth(0) answers for the tab that
    // is current at that moment.
    Print(TruncateText(text, TabWidth(0)));
}

void TBaseReport::PrintMemo(TBaseMemoBuf& memoBuf, int lines, bool drawTabs) {
    CheckPrinting();
    memoBuf.SetBaseReport(this);
    memoBuf.PrintLines(lines, drawTabs);
}

// This class keeps no such variables: reading gives an empty string and setting is ignored.
AnsiString TBaseReport::PIVar(const AnsiString&) { return AnsiString(); }
void TBaseReport::SetPIVar(const AnsiString&, const AnsiString&) {}

// Measures in pixels with the selected font and converts to inches: 300 pixels at FXDPI 600 and
// FScaleX 100 give 300 * 100 / 60000 = 0.5. Empty text counts as one pixel wide, not zero.
double TBaseReport::PlainWidthInch(const AnsiString& text) {
    if (text.empty()) return 1.0 * FScaleX / (FXDPI * 100.0);
    // The canvas font has to match FFont before the canvas can measure.
    SelectFont();
    const int32_t pixels = GetCanvas()->TextExtent(text).cx;
    return pixels * FScaleX / (FXDPI * 100.0);
}

double TBaseReport::TextWidth(const AnsiString& text) {
    // Text with \x01 carries format runs whose control characters must not be measured as glyphs,
    // so FormatTextWidth supplies the pixel count.
    if (text.find('\x01') != AnsiString::npos) {
        const int32_t pixels = FormatTextWidth(*this, text);
        return XI2U(pixels * FScaleX / (FXDPI * 100.0));
    }
    return XI2U(PlainWidthInch(text));
}

// Drops characters from the end until the text fits the width in user units, measuring again after
// each cut. The result may be empty.
AnsiString TBaseReport::TruncateText(const AnsiString& text, double width) {
    // Text holding a placeholder made by Macro is returned whole, since cutting into it would
    // destroy the marker.
    if (text.find("\xFD$VPC") != AnsiString::npos) return text;
    AnsiString result = text;
    while (!result.empty() && TextWidth(result) > width) {
        // A format run from \x01 to \x04 is removed as a unit, because a partly cut run would
        // leave a start without its end. The character before the run goes too; without any \x01
        // the whole text is dropped.
        if (result.back() == '\x04') {
            const size_t start = result.rfind('\x01');
            result.erase(start == AnsiString::npos ? 0 : start);
            if (!result.empty()) result.pop_back();
        } else {
            result.pop_back();
        }
    }
    return result;
}

// ---- macros ----

AnsiString TBaseReport::GetMacroText(int id) {
    static const char* const patterns[] = {"ddddd", "dddddd", "mm/dd/yy", "dd/mm/yy", "t", "tt", "hh:nn ampm", "hh:nn"};
    // Ids 0 to 7 index the pattern table and format the one stored report time, so repeated macros
    // agree with each other.
    if (id >= 0 && id <= 7) return FormatDateTime(patterns[id], FReportDateTime);
    switch (id) {
        case 8: return IntToStr(FFirstPage);
        case 9: return IntToStr(FLastPage);
        case 10: return IntToStr(FTotalPages);
        case 11: return IntToStr(FCurrentPage);
        case 12: return IntToStr(GetRelativePage());
        case 13: return GetDeviceName();
        case 14: return GetDriverName();
        case 15: return GetPort();
        default: break;
    }
    // Ids 16 to 35 address the user's macro strings 0 to 19; id 18 is string 2. An id past the
    // stored strings, or outside all ranges, gives an empty text.
    if (id >= 16 && id <= 35 && id - 16 < FMacroStrings.GetCount()) return FMacroStrings.Get(id - 16);
    return AnsiString();
}

AnsiString TBaseReport::Macro(int id) {
    // For destination 2 the macro stays a placeholder with a two-digit id, so id 7 ends in "07".
    // Id 12, the relative page, is resolved at once for all destinations.
    if (GetDestination() == 2 && id != 12) return "\xFD$VPCM" + Format("%.2d", {id});
    return GetMacroText(id);
}

// ---- tabs ----

void TBaseReport::SetTab(double pos, uint8_t justify, double width, double margin, uint8_t lines, uint8_t shade) {
    // The first tab creates the list. FTabsReset then makes the first Tab call select tab 0 rather
    // than step past the tab added last.
    if (!FTabList) {
        FTabList.emplace();
        FTabsReset = true;
        FCurrentTab = -1;
    }
    TTab tab;
    // A negative position chains the new tab to the right edge of the current one: after a tab at
    // 1 inch with width 2, the next starts at 3. Without a current tab it starts at the left
    // margin.
    if (pos >= 0) {
        tab.Pos = XU2I(pos);
    } else if (FCurrentTab >= 0) {
        const TTab& current = (*FTabList)[size_t(FCurrentTab)];
        tab.Pos = current.Pos + current.Width;
    } else {
        tab.Pos = FMarginLeftLine;
    }
    tab.Justify = justify <= pjBlock ? TPrintJustify(justify) : pjLeft;
    // Only a tab with a width has a box. The margin comes in hundredths of an inch, unlike pos and
    // width, so 5 means 0.05. Bits 1, 2, 4 and 8 of lines ask for the left, right, top and bottom
    // edge; 5 means left and top.
    if (width > 0) {
        tab.Width = XU2I(width);
        tab.Margin = margin / 100.0;
        tab.Left = lines & 1;
        tab.Right = (lines >> 1) & 1;
        tab.Top = (lines >> 2) & 1;
        tab.Bottom = (lines >> 3) & 1;
        tab.Shade = shade;
    }
    FTabList->push_back(tab);
    // Making the new tab current is what lets the next negative position continue from it.
    FCurrentTab = int(FTabList->size()) - 1;
}

// Drops the active list but leaves the saved slots and the tab stack alone.
void TBaseReport::ClearTabs() {
    FTabList.reset();
    ResetTabs();
}

void TBaseReport::ClearAllTabs() {
    ClearTabs();
    for (auto& slot : FTabSlots) slot.reset();
}

// Forgets the current tab. FTabsReset tells the next Tab call to select the first tab; without it
// a current tab of -1 would stay at -1.
void TBaseReport::ResetTabs() {
    FCurrentTab = -1;
    FTabPending = false;
    FTabsReset = true;
}

// Slots are numbered 1 to 10 and hold copies, so later changes to the active list don't reach
// them. Answers false for a bad number or when there is no list.
bool TBaseReport::SaveTabs(int n) {
    if (n < 1 || n > 10 || !FTabList) return false;
    FTabSlots[size_t(n - 1)] = *FTabList;
    return true;
}

bool TBaseReport::RestoreTabs(int n) {
    if (n < 1 || n > 10 || !FTabSlots[size_t(n - 1)]) return false;
    FTabList = *FTabSlots[size_t(n - 1)];
    ResetTabs();
    return true;
}

bool TBaseReport::PushTabs() {
    if (!FTabList) return false;
    FTabStack.push_back(*FTabList);
    return true;
}

// Replaces the active list with the one pushed last; on an empty stack the active list stays as it
// is.
bool TBaseReport::PopTabs() {
    if (FTabStack.empty()) return false;
    FTabList = std::move(FTabStack.back());
    FTabStack.pop_back();
    ResetTabs();
    // Set after ResetTabs, which would overwrite it. TabStart(0) and its companions now answer for
    // the first tab, while FTabsReset still makes the next Tab call select that same tab.
    FCurrentTab = FTabList->empty() ? -1 : 0;
    return true;
}

// Here n = 0 means the current tab and 1 upwards the tabs in order; an unknown tab answers 0. The
// margin counts inwards on both sides: position 1, width 2 and margin 0.05 give start 1.05, end
// 2.95 and width 1.9 from the three functions.
double TBaseReport::TabStart(int n) const {
    const int index = n == 0 ? FCurrentTab : n - 1;
    if (!FTabList || index < 0 || index >= int(FTabList->size())) return 0;
    const TTab& t = (*FTabList)[size_t(index)];
    return XI2U(t.Pos + t.Margin);
}

double TBaseReport::TabEnd(int n) const {
    const int index = n == 0 ? FCurrentTab : n - 1;
    if (!FTabList || index < 0 || index >= int(FTabList->size())) return 0;
    const TTab& t = (*FTabList)[size_t(index)];
    return XI2U(t.Pos + t.Width - t.Margin);
}

double TBaseReport::TabWidth(int n) const {
    const int index = n == 0 ? FCurrentTab : n - 1;
    if (!FTabList || index < 0 || index >= int(FTabList->size())) return 0;
    const TTab& t = (*FTabList)[size_t(index)];
    return XI2U(t.Width - 2 * t.Margin);
}

void TBaseReport::FinishTabBox(int32_t width) {
    // Tab returns without moving on when the output is invalid, so the loop below needs this check
    // to come to an end.
    if (!FPrinting || GetOutputInvalid()) return;
    ResetTabs();
    FTabPending = true;
    // The test follows the call because ResetTabs leaves the current tab at -1; the first Tab call
    // selects tab 0 and the one after the last tab sets -1 again. Only the top edge has a width.
    do {
        Tab(0, 0, width, 0, 0);
    } while (FCurrentTab >= 0);
    ResetTabs();
}

// Selects the next tab and draws its shading and edges on the current line; Print places the text
// afterwards. For each edge kTabDefault takes the tab's own setting, 0 draws nothing and another
// value is a pen width.
void TBaseReport::Tab(int32_t leftWidth, int32_t rightWidth, int32_t topWidth, int32_t bottomWidth, int32_t shade) {
    CheckPrinting();
    if (GetOutputInvalid()) return;
    if (!FTabList) {
        FCurrentTab = -1;
    } else if (FTabsReset) {
        FCurrentTab = FTabList->empty() ? -1 : 0;
        // Past the last tab the current tab becomes -1 and stays there on further calls until
        // ResetTabs sets the flag again.
        FTabsReset = false;
    } else if (FCurrentTab >= 0) {
        FCurrentTab = FCurrentTab + 1 < int(FTabList->size()) ? FCurrentTab + 1 : -1;
    }
    if (FCurrentTab < 0) {
        FTabPending = false;
        return;
    }
    FTabPending = true;
    const TTab tab = (*FTabList)[size_t(FCurrentTab)];
    if (tab.Width <= 0) return;
    ResetLineHeight();
    const double x1 = (FColumnNum - 1) * FColumnPitch + tab.Pos;
    const double x2 = x1 + tab.Width;
    // The box spans one line height around the baseline: with FYPos 2.0, descent 0.05 and line
    // height 0.2 it runs from 1.85 to 2.05.
    const double bottom = FYPos + FDescentHeight;
    const double top = bottom - FLineHeight;
    TCanvas* canvas = GetCanvas();

    int32_t shadeValue = shade;
    // The tab's own shade replaces kTabDefault. A result of 0 then falls back to FTabShade, even
    // when the caller passed the 0.
    if (shadeValue == kTabDefault) shadeValue = tab.Shade;
    if (shadeValue == 0 && FTabShade > 0) shadeValue = FTabShade;
    if (shadeValue != 0) {
        TBrush* brush = canvas->GetBrush();
        const TColor oldBrushColor = brush->GetColor();
        const TBrushStyle oldBrushStyle = brush->GetStyle();
        TBitmap* oldBitmap = brush->GetBitmap();
        const TPenState oldPen = TPenState::Of(canvas->GetPen());
        const TBKMode oldMode = FTextBKMode;
        // The fill is drawn before the edges so that it can't cover them. The clear pen keeps the
        // rectangle from getting an outline of its own.
        SetBrush(ShadeColor(FTabColor, uint8_t(std::clamp(shadeValue, 0, 255))), bsSolid, nullptr);
        SetPen(FBoxLineColor, psClear, oldPen.Width, oldPen.Mode);
        if (oldMode != bkTransparent) SetTextBKMode(bkTransparent);
        TabRectangle(XI2U(x1), YI2U(top), XI2U(x2), YI2U(bottom));
        if (oldMode != bkTransparent) SetTextBKMode(oldMode);
        brush->SetBitmap(nullptr);
        SetBrush(oldBrushColor, oldBrushStyle, oldBitmap);
        oldPen.ApplyTo(canvas->GetPen());
    }

    // Taken after the shading has put the pen back, so edges drawn by default use the caller's
    // pen.
    const TPenState callPen = TPenState::Of(canvas->GetPen());
    auto edge = [&](int32_t widthArg, uint8_t flag, double ax, double ay, double bx, double by) {
        if (widthArg == kTabDefault && !flag) return;
        if (widthArg == 0) return;
        // The pen is set for every edge, so an explicit width on one edge doesn't carry over to a
        // default edge after it.
        if (widthArg == kTabDefault) {
            callPen.ApplyTo(canvas->GetPen());
        } else {
            SetPen(clBlack, psSolid, widthArg, pmCopy);
        }
        MoveTo(XI2U(ax), YI2U(ay));
        LineTo(XI2U(bx), YI2U(by));
    };
    edge(leftWidth, tab.Left, x1, bottom, x1, bottom - FLineHeight);
    edge(rightWidth, tab.Right, x2, top, x2, top + FLineHeight);
    edge(topWidth, tab.Top, x1, top, x2, top);
    edge(bottomWidth, tab.Bottom, x2, bottom, x1, bottom);
    callPen.ApplyTo(canvas->GetPen());
}

// ---- fonts ----

void TBaseReport::SetFont(const AnsiString& name, double size) {
    // Written this way the test also rejects NaN, which size <= 0 would let through.
    if (!(size > 0)) return;
    // Starting from a fresh record resets bold, rotation and the other attributes to their
    // defaults, unlike the single setters below.
    TSaveFont font;
    font.SetName(name);
    font.Color = clBlack;
    font.Pitch = 0;
    font.Charset = 1;
    font.Size = size;
    font.Height = size / 72.0;
    ApplyFont(font);
}

void TBaseReport::SetFontName(const AnsiString& value) {
    FFont.SetName(value);
    FontChanged();
}
void TBaseReport::SetFontColor(TColor value) {
    FFont.Color = value;
    FontChanged();
}
void TBaseReport::SetFontPitch(int32_t value) {
    FFont.Pitch = value;
    FontChanged();
}
void TBaseReport::SetFontCharset(int32_t value) {
    FFont.Charset = value;
    FontChanged();
}
// Size in points and Height in inches describe the same thing and are kept in step: 18 points is
// 0.25 inch.
void TBaseReport::SetFontSize(double points) {
    FFont.Size = points;
    FFont.Height = points / 72.0;
    FontChanged();
}
void TBaseReport::SetFontHeight(double height) {
    FFont.Height = YU2I(height);
    FFont.Size = FFont.Height * 72.0;
    FontChanged();
}
void TBaseReport::SetBold(bool value) {
    FFont.Bold = value;
    FontChanged();
}
void TBaseReport::SetUnderline(bool value) {
    FFont.Underline = value;
    FontChanged();
}
void TBaseReport::SetItalic(bool value) {
    FFont.Italic = value;
    FontChanged();
}
void TBaseReport::SetStrikeout(bool value) {
    FFont.Strikeout = value;
    FontChanged();
}
// Superscript and subscript exclude each other; turning one on turns the other off, while turning
// one off leaves the other alone.
void TBaseReport::SetSuperscript(bool value) {
    if (value) FFont.Subscript = false;
    FFont.Superscript = value;
    FontChanged();
}
void TBaseReport::SetSubscript(bool value) {
    if (value) FFont.Superscript = false;
    FFont.Subscript = value;
    FontChanged();
}
void TBaseReport::SetFontRotation(int32_t value) {
    // The remainder keeps its sign: 450 becomes 90 and -90 stays -90. The result fits the 16-bit
    // field.
    FFont.Rotation = int16_t(value % 360);
    FontChanged();
}
void TBaseReport::SetFontAlign(uint8_t value) {
    FFont.Align = value;
    FontChanged();
}
void TBaseReport::SetFontWidth(double value) {
    FFont.Width = value;
    FontChanged();
}

void TBaseReport::AssignFont(const TFont& font) {
    // Starting from the current font keeps fields not set below, such as Align and Width.
    TSaveFont f = FFont;
    f.SetName(font.GetName());
    f.Color = font.GetColor();
    f.Pitch = font.GetPitch();
    f.Charset = font.GetCharset();
    const int32_t ppi = font.GetPixelsPerInch() > 0 ? font.GetPixelsPerInch() : 96;
    const int32_t h = font.GetHeight();
    // A negative height is the character height in pixels: -16 at 96 pixels per inch gives 12
    // points. Otherwise the font's own size is used.
    f.Size = h < 0 ? -h * 72.0 / ppi : font.GetSize();
    f.Height = f.Size / 72.0;
    const TFontStyles style = font.GetStyle();
    f.Bold = style.Contains(fsBold);
    f.Underline = style.Contains(fsUnderline);
    f.Italic = style.Contains(fsItalic);
    f.Strikeout = style.Contains(fsStrikeOut);
    f.Subscript = f.Superscript = false;
    f.Rotation = 0;
    ApplyFont(f);
}

// Takes over all attributes but keeps the present metrics. Those in the given record may stem from
// another resolution or zoom, or be mere defaults; SelectFont measures new ones.
void TBaseReport::ApplyFont(const TSaveFont& font) {
    const double ascent = FFont.Ascent, descent = FFont.Descent, leading = FFont.InternalLeading;
    FFont.Assign(font);
    FFont.Ascent = ascent;
    FFont.Descent = descent;
    FFont.InternalLeading = leading;
    FontChanged();
}

bool TBaseReport::PushFont() {
    // Answering true without pushing keeps pairs balanced during left-justified output, as PopFont
    // skips its part under the same flag.
    if (FInJustify) return true;
    FFontStack.push_back(FFont);
    return true;
}

bool TBaseReport::PopFont() {
    if (FInJustify) return true;
    if (FFontStack.empty()) return false;
    const TSaveFont font = FFontStack.back();
    FFontStack.pop_back();
    ApplyFont(font);
    return true;
}

bool TBaseReport::SaveFont(int n) {
    if (n < 1 || n > 10) return false;
    FFontSlots[size_t(n - 1)] = FFont;
    return true;
}

bool TBaseReport::RestoreFont(int n) {
    if (n < 1 || n > 10) return false;
    // Unlike RestoreTabs, this doesn't test whether anything was saved in the slot.
    ApplyFont(FFontSlots[size_t(n - 1)]);
    return true;
}

void TBaseReport::SelectFont() {
    TCanvas* canvas = GetCanvas();
    TFont* font = canvas->GetFont();
    // Height in device pixels: 12 points at FYDPI 600 and zoom 100 give 600 * 0.1667 = 100, and
    // about 60 for subscript or superscript.
    double px = FYDPI * FFont.Height * FZoom / 100.0;
    if (FFont.Subscript || FFont.Superscript) px /= 1.667;
    int32_t height = int32_t(std::nearbyint(px));
    // A font height of 0 would ask GDI for its default size, so tiny text stays at one pixel. The
    // negative sign below means character height without internal leading.
    if (height < 1) height = 1;
    if (font->GetPixelsPerInch() != FYDPI) font->SetPixelsPerInch(FYDPI);
    font->SetName(FFont.Name);
    font->SetHeight(-height);
    font->SetColor(FFont.Color);
    font->SetPitch(TFontPitch(std::clamp(FFont.Pitch, 0, 2)));
    font->SetCharset(LocaleCharset(FFont.Charset));
    // Orientation is given in tenths of a degree.
    font->SetOrientation(FFont.Rotation * 10);
    TFontStyles style;
    if (FFont.Bold) style.Include(fsBold);
    if (FFont.Italic) style.Include(fsItalic);
    if (FFont.Underline) style.Include(fsUnderline);
    if (FFont.Strikeout) style.Include(fsStrikeOut);
    font->SetStyle(style);
    // The canvas font is set on each call, but the metrics are measured only after a change.
    if (!FFontDirty) return;
    FFontDirty = false;
    TTextMetric tm;
    canvas->GetTextMetrics(tm);
    // Turns pixels into inches with zoom and scale taken out: at FYDPI 600, scale 100 and zoom
    // 100, 90 pixels become 0.15.
    const double factor = 10000.0 / (FYDPI * FScaleY * FZoom);
    FFont.Ascent = tm.tmAscent * factor;
    FFont.Descent = tm.tmDescent * factor;
    FFont.InternalLeading = tm.tmInternalLeading * factor;
    if (FFont.Subscript || FFont.Superscript) {
        FFont.Ascent /= 2;
        FFont.Descent /= 2;
        FFont.InternalLeading /= 2;
    }
}

// FYPos is a baseline, so this and the setters below convert from another reference height.
// ResetLineHeight comes first because the conversion reads the ascent, descent or line height.
void TBaseReport::SetFontTop(double v) {
    ResetLineHeight();
    FYPos = YU2I(v) + FAscentHeight;
}
void TBaseReport::SetFontBaseline(double v) {
    ResetLineHeight();
    FYPos = YU2I(v);
}
void TBaseReport::SetFontBottom(double v) {
    ResetLineHeight();
    FYPos = YU2I(v) - FDescentHeight;
}
void TBaseReport::SetLineBottom(double v) { SetFontBottom(v); }
void TBaseReport::SetLineTop(double v) {
    ResetLineHeight();
    FYPos = YU2I(v) + FLineHeight - FDescentHeight;
}
void TBaseReport::SetLineMiddle(double v) {
    ResetLineHeight();
    // With v = 1, line height 0.2 and descent 0.05 the baseline is 1.05, and the line runs from
    // 0.9 to 1.1.
    FYPos = YU2I(v) + FLineHeight / 2 - FDescentHeight;
}

// ---- line buffer ----

bool TBaseReport::BufferLine(double x1, double y1, double x2, double y2) {
    // Answers false when the line is not taken into the buffer: buffering is off or the line is
    // slanted. True means it is stored or already covered by a stored line.
    if (FNoBufferLine) return false;
    const bool horizontal = std::fabs(y1 - y2) < kLineTolerance;
    const bool vertical = std::fabs(x1 - x2) < kLineTolerance;
    if (!horizontal && !vertical) return false;
    TPen* pen = GetCanvas()->GetPen();
    TLineList line;
    line.Fixed = horizontal ? y1 : x1;
    line.Start = horizontal ? std::min(x1, x2) : std::min(y1, y2);
    line.End = horizontal ? std::max(x1, x2) : std::max(y1, y2);
    line.Color = pen->GetColor();
    line.Mode = uint8_t(pen->GetMode());
    line.Style = uint8_t(pen->GetStyle());
    line.Width = pen->GetWidth();
    std::vector<TLineList>& list = horizontal ? FHorzLines : FVertLines;
    // Going backwards lets entries be erased without disturbing those still to be visited. The
    // search goes on after a merge, as one line can bridge several: with 1 to 2 and 3 to 4 stored,
    // adding 2 to 3 leaves a single line from 1 to 4.
    for (size_t i = list.size(); i-- > 0;) {
        TLineList& old = list[i];
        // Lines merge only at the same position and with an identical pen, since the result is
        // drawn with one pen.
        if (std::fabs(old.Fixed - line.Fixed) > kLineTolerance || old.Color != line.Color || old.Mode != line.Mode ||
            old.Style != line.Style || old.Width != line.Width) {
            continue;
        }
        const bool startIn = line.Start >= old.Start - kLineTolerance && line.Start <= old.End + kLineTolerance;
        const bool endIn = line.End >= old.Start - kLineTolerance && line.End <= old.End + kLineTolerance;
        if (startIn && endIn) return true;
        // Overlapping, touching or fully covered entries are absorbed into the new line, which
        // then replaces them.
        if (startIn || endIn || (old.Start >= line.Start && old.End <= line.End)) {
            line.Start = std::min(line.Start, old.Start);
            line.End = std::max(line.End, old.End);
            list.erase(list.begin() + long(i));
        }
    }
    list.push_back(line);
    return true;
}

void TBaseReport::FlushLineBuffers() {
    if (FHorzLines.empty() && FVertLines.empty()) return;
    TCanvas* canvas = GetCanvas();
    const TPenState saved = TPenState::Of(canvas->GetPen());
    const bool noBuffer = FNoBufferLine;
    const double originX = FOriginX, originY = FOriginY;
    // With buffering off BufferLine refuses lines, so those drawn here can't go back into the
    // buffer. The origin is zeroed so that the stored coordinates are used as they are.
    FNoBufferLine = true;
    FOriginX = FOriginY = 0;
    std::vector<TLineList> horz, vert;
    // Emptying the member lists first means the loops run over local lists that nothing else can
    // change.
    horz.swap(FHorzLines);
    vert.swap(FVertLines);
    try {
        auto draw = [&](const TLineList& l, bool horizontal) {
            TPen* pen = canvas->GetPen();
            pen->SetColor(l.Color);
            pen->SetMode(TPenMode(l.Mode));
            pen->SetStyle(TPenStyle(l.Style));
            pen->SetWidth(l.Width);
            if (horizontal) {
                MoveTo(XI2U(l.Start), YI2U(l.Fixed));
                LineTo(XI2U(l.End), YI2U(l.Fixed));
            } else {
                MoveTo(XI2U(l.Fixed), YI2U(l.Start));
                LineTo(XI2U(l.Fixed), YI2U(l.End));
            }
        };
        for (const TLineList& l : horz) draw(l, true);
        for (const TLineList& l : vert) draw(l, false);
    } catch (...) {
        FNoBufferLine = noBuffer;
        FOriginX = originX;
        FOriginY = originY;
        throw;
    }
    FNoBufferLine = noBuffer;
    FOriginX = originX;
    FOriginY = originY;
    saved.ApplyTo(canvas->GetPen());
}
