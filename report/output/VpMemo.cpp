/*
 * Holds a memo text and breaks it into lines that are measured, counted or printed on a report.
 * SetData splits the input into plain characters in FBuffer and format blocks in FItems, each tied
 * to an offset. GetLine reads words from FPos, puts the blocks back and moves FPos on, so
 * printing, measuring and searching share one read position. Measuring methods save that position
 * and restore it; printing methods leave it after the last line printed, where the next call goes
 * on. A report has to be assigned before lines are read.
 */
#include "report/output/VpMemo.h"

#include <cmath>

#include "platform/os/Collation.h"
#include "platform/rtl/Streams.h"
#include "report/output/VpBase.h"

namespace {
constexpr size_t kMaxToken = 65520;
constexpr double kMeasureLimit = 99999999;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }

// The justification a formatted line asks for: its first J command, else left when it resets.
int LineJustify(const AnsiString& line) {
    // Returns -1 when the line neither sets a justification nor resets the format, which lets
    // PrintOneLine keep the one in force. Unknown letters after J count as left.
    size_t i = 0;
    bool reset = false;
    while ((i = line.find(kFormatStart, i)) != AnsiString::npos) {
        const size_t end = std::min(line.find(kFormatEnd, i), line.size());
        for (size_t k = i; k < end; ++k) {
            if ((line[k] == kFormatStart || line[k] == kFormatSeparator) && k + 1 < end) {
                const char letter = line[k + 1];
                if (letter == 'J' && k + 2 < end) {
                    switch (line[k + 2]) {
                        case 'C': return pjCenter;
                        case 'R': return pjRight;
                        case 'B': return pjBlock;
                        default: return pjLeft;
                    }
                }
                if (letter == 'R') reset = true;
            }
        }
        i = end;
    }
    return reset ? pjLeft : -1;
}
}  // namespace

TMemoBuf::TMemoBuf() = default;

void TMemoBuf::CheckReport() const {
    if (!FBaseReport) RaiseReportError(MessageText("TMemoBuf.BaseReport not assigned."));
}

void TMemoBuf::SetText(const AnsiString& text) {
    if (text.empty()) {
        FRTF = false;
        FBuffer.clear();
        FItems.clear();
        Reset();
        return;
    }
    SetData(text.data(), text.size());
}

void TMemoBuf::SetRTFText(const AnsiString& text) {
    FRTF = true;
    SetText(text);
}

void TMemoBuf::SetData(const char* data, size_t length) {
    if (FRTF) {
        // Cleared before the recursive call, which must take the converted text as is; left set,
        // the method would call itself without end.
        FRTF = false;
        const AnsiString text = RTFToFormatString(AnsiString(data, length));
        SetData(text.data(), text.size());
        return;
    }
    FBuffer.clear();
    FItems.clear();
    const AnsiString source(data, length);
    if (!FFormatAware || source.find(kFormatStart) == AnsiString::npos) {
        FBuffer = source;
    } else {
        size_t i = 0;
        while (i < source.size()) {
            if (source[i] == kFormatStart) {
                const size_t end = source.find(kFormatEnd, i);
                const size_t stop = end == AnsiString::npos ? source.size() : end + 1;
                AnsiString block = source.substr(i, stop - i);
                // A block without an end mark runs to the end of the text and gets the mark added.
                if (block.back() != kFormatEnd) block += kFormatEnd;
                const int32_t position = int32_t(FBuffer.size());
                // Blocks with no text between them become one item: the end mark of the first
                // turns into a separator and the second follows without its start mark.
                if (!FItems.empty() && FItems.back().Position == position) {
                    AnsiString& merged = FItems.back().FormatText;
                    merged.back() = kFormatSeparator;
                    merged += block.substr(1);
                } else {
                    FItems.push_back({block, position});
                }
                i = stop;
            } else {
                const size_t next = std::min(source.find(kFormatStart, i), source.size());
                FBuffer.append(source, i, next - i);
                i = next;
            }
        }
    }
    Reset();
}

void TMemoBuf::LoadFromStream(TStream& stream, int64_t count) {
    int64_t n = stream.GetSize() - stream.GetPosition();
    // A count of zero, or one beyond what is left, reads the rest: with 60 bytes left, 50 reads 50
    // and 80 reads 60.
    if (count > 0 && count < n) n = count;
    AnsiString data(size_t(std::max<int64_t>(n, 0)), '\0');
    if (n > 0) stream.ReadBuffer(data.data(), int32_t(n));
    SetData(data.data(), data.size());
}

void TMemoBuf::Reset() {
    FPos = 0;
    FParaStart = true;
    FFirstWord = true;
}

void TMemoBuf::SaveState() { FSaved = TReadState{FPos, FParaStart, FFirstWord}; }

void TMemoBuf::RestoreState() {
    // The text may have become shorter since the save, hence the limit.
    FPos = std::min(FSaved.Pos, FBuffer.size());
    FParaStart = FSaved.ParaStart;
    FFirstWord = FSaved.FirstWord;
}

// ---- search ----

bool TMemoBuf::SearchFirst(const AnsiString& text, bool caseMatters) {
    FCaseMatters = caseMatters;
    FSearchText = caseMatters ? text : AnsiUpperCase(text);
    const size_t saved = FPos;
    FPos = 0;
    if (!FSearchText.empty()) {
        const AnsiString hay = FCaseMatters ? FBuffer : AnsiUpperCase(FBuffer);
        const size_t at = hay.find(FSearchText);
        if (at != AnsiString::npos) {
            FPos = at;
            return true;
        }
    }
    FPos = saved;
    return false;
}

bool TMemoBuf::SearchNext() {
    if (FSearchText.empty()) return false;
    const AnsiString hay = FCaseMatters ? FBuffer : AnsiUpperCase(FBuffer);
    // Starting one byte on finds overlapping matches: aa in aaa is found at 0, then at 1.
    const size_t at = hay.find(FSearchText, FPos + 1);
    if (at == AnsiString::npos) return false;
    FPos = at;
    return true;
}

void TMemoBuf::ReplaceAll(const AnsiString& searchText, const AnsiString& replaceText, bool caseMatters) {
    if (searchText.empty()) return;
    const size_t saved = FPos;
    const AnsiString needle = caseMatters ? searchText : AnsiUpperCase(searchText);
    size_t from = 0;
    while (true) {
        const AnsiString hay = caseMatters ? FBuffer : AnsiUpperCase(FBuffer);
        const size_t at = hay.find(needle, from);
        if (at == AnsiString::npos) break;
        FBuffer.replace(at, searchText.size(), replaceText);
        const int32_t delta = int32_t(replaceText.size()) - int32_t(searchText.size());
        // Keeps the blocks attached to their text. Replacing cat at offset 4 with horse gives a
        // delta of 2: an item at 7 moves to 9, and one at 5, inside the match, falls back to 4.
        for (TVPTFItem& item : FItems) {
            if (item.Position >= int32_t(at + searchText.size())) {
                item.Position += delta;
            } else if (item.Position > int32_t(at)) {
                item.Position = int32_t(at);
            }
        }
        // Going on behind the inserted text ends the loop even when the replacement contains the
        // search text, as with a to aa.
        from = at + replaceText.size();
    }
    FPos = std::min(saved, FBuffer.size());
}

// ---- lines ----

bool TMemoBuf::ReadWord(AnsiString& blanks, AnsiString& word, bool& paraEnd) {
    // Yields one token: blanks with the word after them, or a paragraph end, for which CR, LF and
    // CR LF each count once. False means the end of the text, and blanks just before that end are
    // used up as well.
    blanks.clear();
    word.clear();
    paraEnd = false;
    while (FPos < FBuffer.size() && IsBlank(FBuffer[FPos]) && blanks.size() < kMaxToken) blanks += FBuffer[FPos++];
    if (FPos >= FBuffer.size()) return false;
    if (IsBreak(FBuffer[FPos])) {
        if (FBuffer[FPos] == '\r' && FPos + 1 < FBuffer.size() && FBuffer[FPos + 1] == '\n') ++FPos;
        ++FPos;
        paraEnd = true;
        return true;
    }
    while (FPos < FBuffer.size() && !IsBlank(FBuffer[FPos]) && !IsBreak(FBuffer[FPos]) && word.size() < kMaxToken) {
        word += FBuffer[FPos++];
    }
    return true;
}

TFormatState TMemoBuf::FormatAt(size_t pos) const {
    // Replays every block up to and including pos on a default state, since a block holds changes
    // and not the full format.
    TFormatState state;
    for (const TVPTFItem& item : FItems) {
        if (size_t(item.Position) > pos) break;
        ApplyFormatText(state, item.FormatText);
    }
    return state;
}

AnsiString TMemoBuf::WithBlocks(size_t from, size_t to) const {
    AnsiString result;
    size_t pos = from;
    for (const TVPTFItem& item : FItems) {
        const size_t p = size_t(item.Position);
        // The range excludes its end, so a block at offset 3 belongs to the piece starting at 3
        // and not to the one ending there. Joined pieces therefore hold each block once.
        if (p < from || p >= to) continue;
        result.append(FBuffer, pos, p - pos);
        result += item.FormatText;
        pos = p;
    }
    result.append(FBuffer, pos, to - pos);
    return result;
}

int32_t TMemoBuf::LineWidthPixels(const AnsiString& text) {
    if (text.find(kFormatStart) != AnsiString::npos) return FormatTextWidth(*FBaseReport, text);
    return PlainTextWidth(*FBaseReport, text, 0);
}

AnsiString TMemoBuf::GetLine(bool& endOfParagraph) {
    CheckReport();
    const int32_t available = FBaseReport->XU2D(FPrintEnd) - FBaseReport->XU2D(FPrintStart) + 1;
    return GetLineWidth(endOfParagraph, available);
}

AnsiString TMemoBuf::GetLineWidth(bool& endOfParagraph, int32_t available) {
    endOfParagraph = false;
    const size_t lineStart = FPos;
    AnsiString line;
    if (HasFormat()) {
        FFormat = FormatAt(lineStart);
        // Each formatted line opens with a reset followed by the whole format in force, so it can
        // be measured and printed without the lines before it.
        AnsiString reset = "R";
        const AnsiString diff = FormatDifference(TFormatState(), FFormat);
        if (!diff.empty()) reset += kFormatSeparator + diff;
        line = FormatBlock(reset);
        FLineLeftIndent = FParaStart ? FFormat.FirstIndent + FFormat.LeftIndent : FFormat.LeftIndent;
        FLineRightIndent = FFormat.RightIndent;
        const int32_t dpi = FBaseReport->GetXDPI();
        available -= int32_t(std::lround((FLineLeftIndent + FLineRightIndent) * dpi));
        // Indents can never squeeze the line below one inch. At 300 dpi, 600 pixels less 1.5
        // inches of indents leaves 150, which is raised to 300.
        if (available < dpi) available = dpi;
    } else {
        FLineLeftIndent = FLineRightIndent = 0;
    }
    // Items exactly at the line start are already in the line's opening block.
    auto segment = [&](size_t from, size_t to) {
        AnsiString text = WithBlocks(from, to);
        if (from == lineStart && HasFormat()) {
            for (const TVPTFItem& item : FItems) {
                if (size_t(item.Position) == from) {
                    const size_t at = text.find(item.FormatText);
                    if (at == 0) text.erase(0, item.FormatText.size());
                }
            }
        }
        return text;
    };
    bool visible = false;
    bool firstWord = true;
    size_t segmentStart = lineStart;
    while (true) {
        const size_t before = FPos;
        AnsiString blanks, word;
        bool paraEnd = false;
        const bool token = ReadWord(blanks, word, paraEnd);
        if (!token) {
            // The last line of the text counts as a paragraph end, which keeps PrintOneLine from
            // stretching it.
            endOfParagraph = true;
            break;
        }
        if (paraEnd) {
            FParaStart = true;
            endOfParagraph = true;
            break;
        }
        size_t from = segmentStart;
        // A line that continues a paragraph drops the blanks at the break, while the first line of
        // a paragraph keeps them as typed.
        if (firstWord && !FParaStart) from = before + blanks.size();
        const AnsiString candidate = line + segment(from, FPos);
        const int32_t width = LineWidthPixels(candidate);
        if (width <= available) {
            line = candidate;
            visible = true;
            firstWord = false;
            FParaStart = false;
            segmentStart = FPos;
            if (width == available) {
                // A paragraph end right after a full line belongs to it.
                const size_t save = FPos;
                AnsiString b, w;
                bool pe = false;
                // Without this look ahead a break right after an exactly full line would come back
                // as an extra empty line.
                if (ReadWord(b, w, pe) && pe) {
                    FParaStart = true;
                    endOfParagraph = true;
                } else {
                    FPos = save;
                }
                break;
            }
            continue;
        }
        if (visible) {
            // The word goes back together with its blanks, and the next call drops those blanks.
            FPos = before;
            break;
        }
        // Not even the first word fits: break it at the last byte that fits.
        size_t start = from;
        while (start < FPos && FBuffer[start] == ' ') ++start;
        const size_t wordEnd = FPos;
        size_t end = start;
        while (end < wordEnd) {
            const AnsiString next = line + segment(start, end + 1);
            // At least one byte is taken even when it is too wide; otherwise FPos would stand
            // still and callers would loop forever. If 7 bytes of a 10-byte word fit, the other 3
            // open the next line.
            if (end > start && LineWidthPixels(next) > available) break;
            ++end;
        }
        line += segment(start, end);
        FPos = end;
        FParaStart = false;
        break;
    }
    FFirstWord = true;
    return line;
}

void TMemoBuf::PrintOneLine(const AnsiString& line, bool endOfParagraph) {
    TBaseReport& report = *FBaseReport;
    if (HasFormat()) {
        const int j = LineJustify(line);
        // The choice outlives the line, so later lines without a justification command follow it.
        if (j >= 0) FJustify = TPrintJustify(j);
    }
    TPrintJustify justify = FJustify;
    if (justify == pjBlock && endOfParagraph) justify = pjLeft;
    // PrintStart and PrintEnd are given for the first column. With the section at 1 and the
    // current column at 4, the line shifts right by 3.
    const double columnOffset = report.GetColumnStart() - report.GetSectionLeft();
    const double x = FPrintStart + report.XI2U(FLineLeftIndent) + columnOffset;
    const double width = FPrintEnd - FPrintStart - report.XI2U(FLineLeftIndent + FLineRightIndent);
    report.PrintJustify(line, x, justify, 0, width);
}

double TMemoBuf::PrintLines(int lines, bool drawTabs) {
    // A positive count prints that many lines, with blank ones once the text is used up; zero
    // prints the rest of the text.
    if (lines < 0) return 0;
    CheckReport();
    if (!(FPrintEnd > FPrintStart)) {
        RaiseReportError(MessageText("TMemoBuf.PrintEnd must be greater than TMemoBuf.PrintStart"));
    }
    TBaseReport& report = *FBaseReport;
    AnsiString tabs;
    if (drawTabs && report.GetTabList()) tabs.assign(std::min<size_t>(report.GetTabList()->size(), 60), '\t');
    const bool budgetActive = FHeightBudget > 0;
    double result = 0;
    bool first = true;
    int count = 0;
    while (lines > 0 ? count < lines : FPos < FBuffer.size()) {
        SaveState();
        const TSaveFont font = report.GetBaseFont();
        report.SelectFont();
        bool endOfParagraph = false;
        const AnsiString line = GetLine(endOfParagraph);
        report.ApplyFont(font);
        const bool formatted = HasFormat() && report.GetLineHeightMethod() == lhmFont;
        double h = 0;
        if (formatted) {
            h = FormatTextHeight(report, line);
            if (budgetActive) {
                // A line costs 1.2 times its font height, with 0.001 allowed for rounding. A
                // budget of 1 takes two lines of height 0.3 at 0.36 each; the third would end at
                // -0.08, so it is put back for the next call.
                FHeightBudget -= 1.2 * h;
                if (FHeightBudget + 0.001 < 0) {
                    RestoreState();
                    break;
                }
            }
        }
        if (!first) {
            if (FParaStart) {
                report.NewLine();
            } else {
                report.SoftLine();
            }
        }
        first = false;
        if (formatted) {
            report.SetFontHeight(h);
            result += h;
            report.AdjustLine();
        } else {
            result += report.GetLineHeight();
        }
        if (!tabs.empty()) report.Print(tabs);
        PrintOneLine(line, endOfParagraph);
        ++count;
    }
    if (FParaStart || FPos >= FBuffer.size()) {
        report.NewLine();
    } else {
        report.SoftLine();
    }
    return result;
}

double TMemoBuf::PrintHeight(double height, bool drawTabs) {
    CheckReport();
    TBaseReport& report = *FBaseReport;
    report.AdjustLine();
    if (HasFormat() && report.GetLineHeightMethod() == lhmFont) {
        FHeightBudget = height;
        double result = 0;
        try {
            result = PrintLines(0, drawTabs);
        } catch (...) {
            // A budget left over from a failed print would limit later PrintLines calls.
            FHeightBudget = 0;
            throw;
        }
        FHeightBudget = 0;
        return result;
    }
    const double lineHeight = report.GetLineHeight();
    // The small addition rescues exact multiples: 0.6 / 0.2 comes out just below 3 in floating
    // point and would truncate to 2.
    const int lines = lineHeight > 0 ? int(std::trunc(height / lineHeight + 0.00001)) : 0;
    // Less than one line of room prints nothing (a count of 0 would mean the whole rest).
    if (lines <= 0) return 0;
    return PrintLines(lines, drawTabs);
}

int TMemoBuf::MemoLinesLeft() {
    CheckReport();
    SaveState();
    const TReadState saved = FSaved;
    const TSaveFont font = FBaseReport->GetBaseFont();
    FBaseReport->SelectFont();
    int count = 0;
    try {
        // Counts by really breaking the remaining text into lines, so the result matches what
        // PrintLines would do with the same width and font.
        while (FPos < FBuffer.size()) {
            bool endOfParagraph = false;
            GetLine(endOfParagraph);
            ++count;
        }
    } catch (...) {
        FBaseReport->ApplyFont(font);
        FSaved = saved;
        RestoreState();
        throw;
    }
    FBaseReport->ApplyFont(font);
    FSaved = saved;
    RestoreState();
    return count;
}

double TMemoBuf::MemoHeightLeft() {
    CheckReport();
    TBaseReport& report = *FBaseReport;
    if (HasFormat() && report.GetLineHeightMethod() == lhmFont) {
        SaveState();
        const TReadState saved = FSaved;
        const TSaveFont font = report.GetBaseFont();
        report.SelectFont();
        double total = 0;
        while (FPos < FBuffer.size()) {
            bool endOfParagraph = false;
            const AnsiString line = GetLine(endOfParagraph);
            // Uses the same factor of 1.2 as the budget in PrintLines, so the total tells what
            // PrintHeight will need.
            const double h = 1.2 * FormatTextHeight(report, line);
            if (total + h > kMeasureLimit) break;
            total += h;
        }
        report.ApplyFont(font);
        FSaved = saved;
        RestoreState();
        return total;
    }
    const double lineHeight = report.GetLineHeight();
    double height = MemoLinesLeft() * lineHeight;
    if (height > kMeasureLimit && lineHeight > 0) height = std::trunc(kMeasureLimit / lineHeight) * lineHeight;
    return height;
}
