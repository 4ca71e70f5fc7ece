// DrawText and DrawTextEx: lines, word breaking, tab expansion, accelerator prefixes, ellipses and
// alignment within a rectangle.
#include <algorithm>

#include "platform/gfx/Fonts.h"
#include "platform/gfx/Gdi.h"

namespace {

// Turns a string into placed lines and either measures or draws them. DrawText passes straight to
// DrawTextEx, which sets up a Layout with the font and tab width, lets BreakLines split the text,
// strip prefixes and wrap, then shortens the lines if an ellipsis is asked for. Only after that
// does it compute the size or draw, so both use the same lines. WrapText shares the breaking step
// but returns text instead of drawing.
struct Line {
    AnsiString Text;
    int32_t Underline = -1;  // index in Text of the accelerator character
};

// Font is borrowed: the local `font` of the function that builds the layout must outlive it.
// TabWidth must be at least 1, because Width divides by it; both builders ensure this.
struct Layout {
    HDC Dc;
    const TFontInstance* Font;
    uint32_t Format;
    int32_t TabWidth;
    int32_t Extra;

    // Width of a text with tabs expanded from the start of its line.
    int32_t Width(const AnsiString& s) const {
        int32_t x = 0;
        for (char c : s) {
            if (c == '\t' && (Format & DT_EXPANDTABS)) {
                // Moves to the next stop strictly to the right: with stops every 40 pixels, 35
                // goes to 40 and 40 goes to 80.
                x = (x / TabWidth + 1) * TabWidth;
            } else {
                // The cast keeps characters above 127 from turning negative where char is signed.
                x += Font->Advance(static_cast<uint8_t>(c)) + Extra;
            }
        }
        return x;
    }
};

// Removes accelerator prefixes; answers the index of the underlined character or -1.
int32_t StripPrefix(AnsiString& s, uint32_t format) {
    if (format & DT_NOPREFIX) return -1;
    AnsiString out;
    int32_t underline = -1;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&') {
            // A doubled ampersand stands for one literal character: "A&&B" becomes "A&B" with no
            // underline.
            if (i + 1 < s.size() && s[i + 1] == '&') {
                out += '&';
                ++i;
                continue;
            }
            if (i + 1 < s.size()) {
                // The index counts in the stripped text, so "Save &As" gives 5. The first mark
                // wins; later ones are removed without effect. A lone ampersand at the very end is
                // kept as text.
                if (underline < 0) underline = int32_t(out.size());
                continue;
            }
        }
        out += s[i];
    }
    s = out;
    return underline;
}

// Cuts one character at a time and measures again until the text and the dots fit. If nothing
// fits, the dots alone are returned, even when they are wider than the space.
AnsiString Ellipsize(const Layout& layout, const AnsiString& s, int32_t width, bool path) {
    if (layout.Width(s) <= width) return s;
    const AnsiString dots = "...";
    if (path) {
        // Keeps the last path element whole and shortens what comes before it.
        const size_t slash = s.find_last_of("\\/");
        if (slash != AnsiString::npos && slash > 0) {
            // The tail keeps its separator, so "C:\docs\long\file.txt" may become
            // "C:\do...\file.txt". If the dots and tail are too wide by themselves, the text is
            // cut at its end instead.
            const AnsiString tail = s.substr(slash);
            AnsiString head = s.substr(0, slash);
            while (!head.empty() && layout.Width(head + dots + tail) > width) head.pop_back();
            if (!head.empty() || layout.Width(dots + tail) <= width) return head + dots + tail;
        }
    }
    AnsiString head = s;
    while (!head.empty() && layout.Width(head + dots) > width) head.pop_back();
    return head + dots;
}

std::vector<Line> BreakLines(const Layout& layout, const AnsiString& text, int32_t width) {
    std::vector<AnsiString> paragraphs;
    if (layout.Format & DT_SINGLELINE) {
        AnsiString one;
        for (char c : text)
            if (c != '\r' && c != '\n') one += c;
        paragraphs.push_back(one);
    } else {
        AnsiString current;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r' || text[i] == '\n') {
                paragraphs.push_back(current);
                current.clear();
                // A carriage return and line feed together count as one break. A break at the end
                // of the text still gives an empty last line, and an empty text gives one empty
                // line.
                if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                current += text[i];
            }
        }
        paragraphs.push_back(current);
    }
    std::vector<Line> lines;
    for (auto& paragraph : paragraphs) {
        Line whole;
        whole.Text = paragraph;
        // Strips before measuring, so that the widths and the underline index refer to the
        // characters that are drawn. Each paragraph can have its own underline.
        whole.Underline = StripPrefix(whole.Text, layout.Format);
        if (!(layout.Format & DT_WORDBREAK) || (layout.Format & DT_SINGLELINE) || layout.Width(whole.Text) <= width) {
            lines.push_back(whole);
            continue;
        }
        // Breaks at spaces; a word longer than the line stays whole on its own line.
        size_t start = 0;
        const AnsiString& s = whole.Text;
        while (start < s.size()) {
            // Tries ever longer pieces that end at a space and remembers the last that fits; the
            // first word is accepted whatever its width. With room for 7 equal characters, "one
            // two three" gives "one two" and "three".
            size_t end = start, lastFit = AnsiString::npos;
            while (end < s.size()) {
                size_t next = s.find(' ', end);
                if (next == AnsiString::npos) next = s.size();
                if (layout.Width(s.substr(start, next - start)) > width && lastFit != AnsiString::npos) break;
                lastFit = next;
                end = next + 1;
                if (next == s.size()) break;
            }
            if (lastFit == AnsiString::npos) lastFit = s.size();
            // As in an edit control, a word wider than the line is broken: after the last path separator that
            // fits, else after the last character that fits.
            if ((layout.Format & DT_EDITCONTROL) && layout.Width(s.substr(start, lastFit - start)) > width) {
                // Starts with one character already taken, so the loop moves forward even when the
                // width is less than a single character.
                size_t fits = start + 1;
                while (fits < lastFit && layout.Width(s.substr(start, fits + 1 - start)) <= width) ++fits;
                // With room for 6 equal characters, "ab/cdefgh" breaks into "ab/" and "cdefgh". A
                // separator at the start of the line is ignored, as it would stand there alone.
                const size_t separator = s.find_last_of("/\\", fits - 1);
                lastFit =
                    separator != AnsiString::npos && separator > start && separator + 1 < fits ? separator + 1 : fits;
            }
            Line line;
            line.Text = s.substr(start, lastFit - start);
            // The underline goes to the line that holds its character, counted from that line's
            // start. The value -1 never passes this test.
            if (whole.Underline >= int32_t(start) && whole.Underline < int32_t(lastFit))
                line.Underline = whole.Underline - int32_t(start);
            lines.push_back(line);
            // Spaces at the break belong to neither line. Skipping them also ensures progress when
            // the text begins with a space and the piece before it is empty.
            start = lastFit;
            while (start < s.size() && s[start] == ' ') ++start;
        }
    }
    return lines;
}

}  // namespace

AnsiString WrapText(HDC dc, const AnsiString& text, int32_t width, uint32_t format) {
    if (!dc) return text;
    auto font = dc->FontInstance();
    // DT_NOPREFIX keeps ampersands in the result, since the caller gets text back and not a
    // drawing.
    Layout layout{dc, font.get(), format | DT_NOPREFIX, std::max(1, 8 * font->Metric().tmAveCharWidth),
                  dc->GetTextCharacterExtra()};
    AnsiString wrapped;
    for (const Line& line : BreakLines(layout, text, width)) {
        if (!wrapped.empty()) wrapped += '\n';
        wrapped += line.Text;
    }
    return wrapped;
}

int DrawTextEx(HDC dc, const AnsiString& text, TRect& r, uint32_t format, TDrawTextParams* params) {
    if (!dc) return 0;
    auto font = dc->FontInstance();
    const TTextMetric& tm = font->Metric();
    int32_t tabChars = 8;
    if (format & DT_TABSTOP) tabChars = int32_t((format >> 8) & 0xFF);
    if (params && params->iTabLength > 0) tabChars = params->iTabLength;
    // The tab count shares bits 8 to 15 with other flags, so it is read and then cleared. A format
    // of 0x480 means 4 characters per tab; left in place, the 0x400 would be taken for
    // DT_CALCRECT.
    if (format & DT_TABSTOP) format &= 0xFFFF00FFu | DT_TABSTOP;
    Layout layout{dc, font.get(), format, std::max(1, tabChars * tm.tmAveCharWidth), dc->GetTextCharacterExtra()};
    const int32_t leftMargin = params ? params->iLeftMargin : 0;
    const int32_t rightMargin = params ? params->iRightMargin : 0;
    const int32_t left = r.Left + leftMargin, right = r.Right - rightMargin;
    const int32_t width = right - left;
    const int32_t lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);

    std::vector<Line> lines = BreakLines(layout, text, width);
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (auto& line : lines) {
            const AnsiString shortened = Ellipsize(layout, line.Text, width, format & DT_PATH_ELLIPSIS);
            // In "Hello..." the dots start at index 5, so an underline at 5 or later has lost its
            // character and is dropped.
            if (shortened != line.Text && line.Underline >= int32_t(shortened.size()) - 3) line.Underline = -1;
            line.Text = shortened;
        }
    const int32_t total = lineHeight * int32_t(lines.size());
    if (params) params->uiLengthDrawn = uint32_t(text.size());

    // Measuring returns before the clip region or text alignment is touched. The margins are added
    // back: Left 10, margins 2 and 3 and a widest line of 50 give Right 65. An empty text measures
    // 0 high, although it has one empty line.
    if (format & DT_CALCRECT) {
        int32_t widest = 0;
        for (const auto& line : lines) widest = std::max(widest, layout.Width(line.Text));
        if (text.empty()) widest = 0;
        r.Right = r.Left + leftMargin + widest + rightMargin;
        r.Bottom = r.Top + (text.empty() ? 0 : total);
        return text.empty() ? 0 : total;
    }

    int32_t top = r.Top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            top = r.Top + (r.Height() - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = r.Bottom - lineHeight;
    }
    // The clip region and alignment are canvas state, restored after the loop. If there was no
    // clip region before, a null one is selected again.
    TRegion savedClip;
    const bool hadClip = dc->GetClipRegion(savedClip);
    if (!(format & DT_NOCLIP)) dc->IntersectClipRect(r);
    // The positions below are the top-left corners of the runs, so another alignment set by the
    // caller would shift them.
    const uint32_t oldAlign = dc->SetTextAlign(TA_LEFT | TA_TOP);
    int32_t y = top;
    for (const auto& line : lines) {
        const int32_t lineWidth = layout.Width(line.Text);
        int32_t x = left;
        if (format & DT_CENTER)
            x = left + (width - lineWidth) / 2;
        else if (format & DT_RIGHT)
            x = right - lineWidth;
        // Tabs: each run between tabs is drawn at its expanded position.
        int32_t runX = x;
        size_t runStart = 0;
        // Runs one step past the end so that the last run is drawn too.
        for (size_t i = 0; i <= line.Text.size(); ++i) {
            const bool tab = i < line.Text.size() && line.Text[i] == '\t' && (format & DT_EXPANDTABS);
            if (i == line.Text.size() || tab) {
                const AnsiString run = line.Text.substr(runStart, i - runStart);
                if (!(format & DT_PREFIXONLY) && !run.empty()) dc->ExtTextOut(runX, y, 0, nullptr, run);
                runX += layout.Width(run);
                // Stops count from the start of the line, as in Layout::Width, so drawn and
                // measured positions agree.
                if (tab) runX = x + ((runX - x) / layout.TabWidth + 1) * layout.TabWidth;
                runStart = i + 1;
            }
        }
        // Drawn separately from the text, so DT_PREFIXONLY can leave the letters out and still
        // show the underline.
        if (line.Underline >= 0 && !(format & DT_HIDEPREFIX)) {
            const int32_t ux = x + layout.Width(line.Text.substr(0, size_t(line.Underline)));
            const int32_t uw = font->Advance(static_cast<uint8_t>(line.Text[size_t(line.Underline)]));
            const int32_t uy = y + tm.tmAscent + font->UnderlinePosition();
            dc->FillSolid(TRect{ux, uy, ux + uw, uy + font->UnderlineThickness()}, TColor(dc->GetTextColor()));
        }
        y += lineHeight;
    }
    dc->SetTextAlign(oldAlign);
    dc->SelectClipRgn(hadClip ? &savedClip : nullptr);
    // Includes the gap above the text: a 13 pixel line centred in a height of 20 starts at 3 and
    // gives 16.
    if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return top - r.Top + total;
    return total;
}

// The rectangle is changed only when DT_CALCRECT is set.
int DrawText(HDC dc, const AnsiString& text, TRect& r, uint32_t format) {
    return DrawTextEx(dc, text, r, format, nullptr);
}
