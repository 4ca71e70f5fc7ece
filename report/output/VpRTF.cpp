/*
 * Converts rich text to plain text with embedded format blocks, and turns such blocks back into
 * font and paragraph settings. RTFToFormatText feeds a stream through TRTFReader, whose Emit
 * writes blocks made by FormatDifference, and hands the result to the memo. In the other direction
 * ApplyFormatText parses blocks into a TFormatState, and the measuring functions split a text with
 * Pieces, apply each block's font to the report and put the earlier font back. Both directions
 * share one set of command letters, so a letter written by FormatDifference needs its case in
 * ApplyFormatText.
 */
#include "report/output/VpRTF.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/os/Collation.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/output/VpBase.h"
#include "report/output/VpMemo.h"

namespace {
// Names are cut to this length both when the reader takes one from its font table and when
// FormatDifference writes one.
constexpr size_t kMaxFontName = 40;

// Goes back to 12 point Arial without styles, or to the font's own name and size when these are
// kept. Size is in points and Height in inches (12 / 72 = 0.167), so the two must change together.
// Ascent and Descent carry over in both cases.
void ResetFont(TSaveFont& font, bool keepNameAndSize) {
    const AnsiString name = font.Name;
    const double size = font.Size;
    TSaveFont fresh;
    fresh.Name = "Arial";
    fresh.Size = 12;
    fresh.Height = 12 / 72.0;
    fresh.Color = 0;
    fresh.Pitch = 0;
    fresh.Charset = 1;
    if (keepNameAndSize) {
        fresh.Name = name;
        fresh.Size = size;
        fresh.Height = size / 72.0;
    }
    fresh.Ascent = font.Ascent;
    fresh.Descent = font.Descent;
    font = fresh;
}

AnsiString Number(double value) { return FloatToStr(value); }

// Splits a text into its plain runs (false) and blocks (true), in order.
std::vector<std::pair<bool, AnsiString>> Pieces(const AnsiString& text) {
    std::vector<std::pair<bool, AnsiString>> pieces;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == kFormatStart) {
            const size_t end = text.find(kFormatEnd, i);
            // A block without an end mark runs to the end of the text, so the loop still moves
            // forward and finishes.
            const size_t stop = end == AnsiString::npos ? text.size() : end + 1;
            pieces.emplace_back(true, text.substr(i, stop - i));
            i = stop;
        } else {
            // When no further block follows, find answers npos, the largest size_t, and the
            // minimum turns that into the end of the text.
            const size_t next = std::min(text.find(kFormatStart, i), text.size());
            pieces.emplace_back(false, text.substr(i, next - i));
            i = next;
        }
    }
    return pieces;
}

void AddCommand(AnsiString& commands, const AnsiString& command) {
    if (!commands.empty()) commands += kFormatSeparator;
    commands += command;
}

// Commands are joined by single separators, so two separators mean three commands. Emit uses the
// count to compare the length of two blocks.
size_t CommandCount(const AnsiString& commands) {
    if (commands.empty()) return 0;
    return size_t(std::count(commands.begin(), commands.end(), kFormatSeparator)) + 1;
}
}  // namespace

TFormatState::TFormatState() { ResetFont(Font, false); }

// Lists the commands that lead from one state to the other, and is empty when nothing it compares
// differs. Going from 12 point Arial to bold 10 point Arial gives Z10 and B1. Font names are
// compared without regard to case.
AnsiString FormatDifference(const TFormatState& from, const TFormatState& to) {
    AnsiString c;
    if (from.FirstIndent != to.FirstIndent) AddCommand(c, 'F' + Number(to.FirstIndent));
    if (from.LeftIndent != to.LeftIndent) AddCommand(c, 'L' + Number(to.LeftIndent));
    if (from.RightIndent != to.RightIndent) AddCommand(c, 'G' + Number(to.RightIndent));
    if (!AnsiSameText(from.Font.Name, to.Font.Name)) AddCommand(c, 'N' + to.Font.Name.substr(0, kMaxFontName));
    if (from.Font.Size != to.Font.Size) AddCommand(c, 'Z' + Number(to.Font.Size));
    auto flag = [&c](char letter, bool a, bool b) {
        if (a != b) AddCommand(c, AnsiString(1, letter) + (b ? "1" : "0"));
    };
    flag('B', from.Font.Bold, to.Font.Bold);
    flag('I', from.Font.Italic, to.Font.Italic);
    flag('U', from.Font.Underline, to.Font.Underline);
    flag('K', from.Font.Strikeout, to.Font.Strikeout);
    // The order suits ApplyFormatText, where switching one of the pair on clears the other: from
    // superscript to subscript the commands are S1, P0, and the final state is subscript alone.
    flag('S', from.Font.Subscript, to.Font.Subscript);
    flag('P', from.Font.Superscript, to.Font.Superscript);
    if (from.Font.Color != to.Font.Color) AddCommand(c, 'C' + IntToStr(to.Font.Color));
    if (from.Justify != to.Justify) {
        // Indexed by the enum's value, so the letters must stay in the order of TPrintJustify. The
        // minimum keeps a larger value inside the array.
        static const char letters[] = {'C', 'L', 'R', 'B'};
        AddCommand(c, AnsiString("J") + letters[std::min<int>(to.Justify, 3)]);
    }
    return c;
}

AnsiString FormatBlock(const AnsiString& commands) {
    if (commands.empty()) return AnsiString();
    return kFormatStart + commands + kFormatEnd;
}

// Carries out the commands of all blocks in the text, in order, on the given state and skips the
// plain text between them. Settings that no command names stay as they were, so the caller decides
// the starting point.
void ApplyFormatText(TFormatState& state, const AnsiString& text) {
    size_t i = 0;
    while ((i = text.find(kFormatStart, i)) != AnsiString::npos) {
        ++i;
        while (i < text.size() && text[i] != kFormatEnd) {
            // Stray separators and repeated start marks are stepped over, so an empty command has
            // no effect.
            if (text[i] == kFormatSeparator || text[i] == kFormatStart) {
                ++i;
                continue;
            }
            // One letter names the command and the rest, up to the next mark, is its value: Z10
            // splits into Z and 10.
            const char letter = text[i++];
            AnsiString value;
            while (i < text.size() && text[i] != kFormatSeparator && text[i] != kFormatEnd && text[i] != kFormatStart) {
                if (text[i] != kFormatIgnore) value += text[i];
                ++i;
            }
            // Only the exact value 1 switches a style on; B0 and a bare B both switch bold off.
            const bool on = value == "1";
            double number = 0;
            switch (letter) {
                case 'N': state.Font.SetName(value); break;
                case 'H': state.Font.Pitch = value == "V" ? 1 : value == "F" ? 2 : 0; break;
                case 'Z':
                    // A size that cannot be read or is out of range leaves the current size and
                    // height alone.
                    if (TryStrToFloat(value, number) && number > 0 && number < 10000) {
                        state.Font.Size = number;
                        state.Font.Height = number / 72.0;
                    }
                    break;
                case 'B': state.Font.Bold = on; break;
                case 'I': state.Font.Italic = on; break;
                case 'U': state.Font.Underline = on; break;
                case 'K': state.Font.Strikeout = on; break;
                case 'S':
                    state.Font.Subscript = on;
                    if (on) state.Font.Superscript = false;
                    break;
                case 'P':
                    state.Font.Superscript = on;
                    if (on) state.Font.Subscript = false;
                    break;
                case 'C': state.Font.Color = StrToIntDef(value, 0); break;
                case 'J':
                    state.Justify = value == "C" ? pjCenter : value == "R" ? pjRight : value == "B" ? pjBlock : pjLeft;
                    break;
                case 'F':
                    if (TryStrToFloat(value, number)) state.FirstIndent = number;
                    break;
                case 'L':
                    if (TryStrToFloat(value, number)) state.LeftIndent = number;
                    break;
                case 'G':
                    if (TryStrToFloat(value, number)) state.RightIndent = number;
                    break;
                case 'R': ResetFont(state.Font, false); break;
                case 'r': ResetFont(state.Font, true); break;
                default: break;
            }
        }
    }
}

// Starts from the report's present font, so the commands act as changes to it. Only the font part
// of the state reaches the report; indents and justification in the text are parsed and dropped
// here.
void ApplyFormatCommands(TBaseReport& report, const AnsiString& text) {
    TFormatState state;
    state.Font = report.GetBaseFont();
    ApplyFormatText(state, text);
    report.ApplyFont(state.Font);
    report.SelectFont();
}

// Width in pixels of a text without blocks. The start is the pixel position on the line where the
// text begins; it matters only for tabs, and is subtracted again from the result.
int32_t PlainTextWidth(TBaseReport& report, const AnsiString& text, int32_t start) {
    if (text.empty()) return 0;
    report.SelectFont();
    TCanvas* canvas = report.GetCanvas();
    const int32_t stop = int32_t(std::lround(report.XU2I(report.GetFixedTabWidth()) * report.GetXDPI()));
    int32_t x = start;
    size_t i = 0;
    while (true) {
        const size_t tab = text.find('\t', i);
        const AnsiString piece = text.substr(i, tab == AnsiString::npos ? AnsiString::npos : tab - i);
        if (!piece.empty()) x += canvas->TextExtent(piece).cx;
        if (tab == AnsiString::npos) break;
        // Moves to the next stop strictly after x: with stops every 50 pixels, 30 goes to 50 and
        // 50 goes to 100. With a stop distance of zero a tab adds no width, which also avoids a
        // division by zero.
        if (stop > 0) x = (x / stop + 1) * stop;
        i = tab + 1;
    }
    return x - start;
}

int32_t FormatTextWidth(TBaseReport& report, const AnsiString& text) {
    if (text.empty()) return 0;
    const TSaveFont saved = report.GetBaseFont();
    int32_t total = 0;
    try {
        for (const auto& piece : Pieces(text)) {
            if (piece.first) {
                ApplyFormatCommands(report, piece.second);
            } else {
                // The width so far is passed as the start, so tab stops are counted from the
                // beginning of the whole text and not from the last block.
                total += PlainTextWidth(report, piece.second, total);
            }
        }
    } catch (...) {
        // The blocks have changed the report's font, so it is put back on the error path too
        // before the exception goes on.
        report.ApplyFont(saved);
        throw;
    }
    report.ApplyFont(saved);
    return total;
}

// The largest font height among the font in force at the start and those set by the blocks. A
// block counts even when no text follows it, and an empty text gives the current font's height.
double FormatTextHeight(TBaseReport& report, const AnsiString& text) {
    const TSaveFont saved = report.GetBaseFont();
    double height = report.GetFontHeight();
    for (const auto& piece : Pieces(text)) {
        if (!piece.first) continue;
        TFormatState state;
        state.Font = report.GetBaseFont();
        ApplyFormatText(state, piece.second);
        report.ApplyFont(state.Font);
        height = std::max(height, report.GetFontHeight());
    }
    report.ApplyFont(saved);
    return height;
}

// ---------------------------------------------------------------------------------------------
// The rich-text reader.

namespace {

// Groups that begin with one of these words are dropped with all they contain, since their content
// is not part of the running text.
const char* const kSkippedDestinations[] = {
    "author",  "buptim",     "comment",  "creatim",  "doccomm", "footer",  "footerf",  "footerl",
    "footerr", "footnote",   "ftncn",    "ftnsep",   "ftnsepc", "header",  "headerf",  "headerl",
    "headerr", "info",       "keywords", "operator", "pict",    "printim", "private1", "revtim",
    "rxe",     "stylesheet", "subject",  "tc",       "title",   "txe",     "xe"};

// Reads the source once from front to back, keeping one TLevel per open group. Control words
// change the top level, and text is written with the settings found there. An object serves for a
// single Convert, as the position and output are not reset.
class TRTFReader {
public:
    explicit TRTFReader(const AnsiString& source) : FSource(source) {}

    AnsiString Convert() {
        // This bottom level is never popped, neither by EndGroup nor by SkipGroup, so
        // FStack.back() is valid throughout, even with surplus closing braces.
        FStack.push_back(TLevel{});
        while (FPos < FSource.size()) {
            const char c = FSource[FPos++];
            if (c == '{') {
                // The new group starts with a copy of the outer settings; popping it at the
                // closing brace undoes whatever was changed inside.
                FStack.push_back(FStack.back());
                FStack.back().GroupStart = true;
                FStack.back().Hidden = false;
            } else if (c == '}') {
                EndGroup();
            } else if (c == '\\') {
                ControlWord();
            } else {
                FStack.back().GroupStart = false;
                // Line breaks in the source merely wrap the markup; paragraph ends come from the
                // par control word.
                if (uint8_t(c) < 32) continue;
                Char(c, false);
            }
        }
        return FOutput;
    }

private:
    enum TDest { dNormal, dFontTable, dColorTable };
    struct TLevel {
        TFormatState State;
        bool Hidden = false;
        bool GroupStart = false;
        TDest Dest = dNormal;
    };

    void EndGroup() {
        if (FStack.size() <= 1) return;
        const TDest dest = FStack.back().Dest;
        const TDest outer = FStack[FStack.size() - 2].Dest;
        // The whole font table ends here. The default font's number usually comes before the
        // table, so its name can be looked up only now, and after the pop, so that it is set on
        // the level that goes on and not on the one being closed.
        if (dest == dFontTable && outer != dFontTable) {
            StoreFontEntry();
            if (FFonts.empty()) FFonts.push_back("Arial");
            FStack.pop_back();
            SetFontEntry(FDefaultFont);
            return;
        }
        // An entry in its own group inside the table may end without a semicolon. If a semicolon
        // has already stored it, the name is empty and this call changes nothing.
        if (dest == dFontTable) StoreFontEntry();
        FStack.pop_back();
        FStack.back().Hidden = false;
    }

    // Called with the opening brace already read, hence the depth of 1. It also consumes the
    // matching closing brace, which EndGroup therefore never sees, so the level has to be popped
    // here.
    void SkipGroup() {
        int depth = 1;
        while (FPos < FSource.size() && depth > 0) {
            const char c = FSource[FPos++];
            if (c == '\\' && FPos < FSource.size()) {
                // Steps over the character after a backslash, so an escaped brace does not change
                // the depth.
                ++FPos;
            } else if (c == '{') {
                ++depth;
            } else if (c == '}') {
                --depth;
            }
        }
        if (FStack.size() > 1) FStack.pop_back();
        FStack.back().Hidden = false;
    }

    // Sends a character where the current group's destination wants it: into the font name being
    // collected, to the colour table, or to the output.
    void Char(char c, bool fromControl) {
        TLevel& level = FStack.back();
        if (level.Dest == dFontTable) {
            if (c == ';') {
                StoreFontEntry();
            } else {
                FFontName += c;
            }
            return;
        }
        if (level.Dest == dColorTable) {
            if (c == ';') {
                // Each semicolon closes one colour entry, an empty one included. A table that
                // opens with a bare semicolon followed by red255 and a second semicolon gives
                // entry 0 the value 0 and entry 1 red, which keeps the numbers used by cf in step.
                FColors.push_back(FColorSet ? TColor(RGB(uint8_t(FRed), uint8_t(FGreen), uint8_t(FBlue))) : 0);
                FRed = FGreen = FBlue = 0;
                FColorSet = false;
            }
            return;
        }
        if (level.Hidden && !fromControl) return;
        Emit(AnsiString(1, c));
    }

    // Formatting is written only when text follows. Several control words in a row therefore end
    // up in one block, and a group that closes without text leaves no trace in the output.
    void Emit(const AnsiString& text) {
        const TFormatState& current = FStack.back().State;
        const AnsiString diff = FormatDifference(FLast, current);
        AnsiString reset = "R";
        const AnsiString fromDefault = FormatDifference(TFormatState(), current);
        if (!fromDefault.empty()) reset += kFormatSeparator + fromDefault;
        // The first block takes the reset form whatever the counts, so the opening font does not
        // depend on the font in force where the text is used.
        if (!FWritten || CommandCount(reset) < CommandCount(diff)) {
            FOutput += FormatBlock(reset);
        } else if (!diff.empty()) {
            FOutput += FormatBlock(diff);
        }
        FWritten = true;
        FLast = current;
        FOutput += text;
    }

    // Stores the collected name under the current index. Clearing the name at the end makes
    // repeated calls harmless, which the callers rely on.
    void StoreFontEntry() {
        AnsiString name = Trim(FFontName);
        if (!name.empty() && name.back() == ';') name.pop_back();
        name = Trim(name);
        // The upper limit stops a huge font number in the input from growing the table without
        // bound. Numbers may have gaps: if 3 comes first, entries 0 to 2 are left empty and
        // SetFontEntry passes over them.
        if (FFontIndex >= 0 && FFontIndex < 4096 && !name.empty()) {
            if (FFonts.size() <= size_t(FFontIndex)) FFonts.resize(size_t(FFontIndex) + 1);
            FFonts[size_t(FFontIndex)] = name;
        }
        FFontName.clear();
    }

    // An unknown number or an empty entry keeps the font that is already set.
    void SetFontEntry(int index) {
        if (index < 0 || size_t(index) >= FFonts.size() || FFonts[size_t(index)].empty()) return;
        FStack.back().State.Font.SetName(FFonts[size_t(index)].substr(0, kMaxFontName));
    }

    void Plain(bool keepSize) {
        TSaveFont& f = FStack.back().State.Font;
        const double size = f.Size;
        ResetFont(f, false);
        f.Name = FFonts.empty() || FFonts[0].empty() ? AnsiString("Arial") : FFonts[0].substr(0, kMaxFontName);
        // The reset has put Height back as well, so it is worked out again from the kept size.
        if (keepSize) {
            f.Size = size;
            f.Height = size / 72.0;
        }
    }

    // Entered just after a backslash. What follows is a hex byte, a single symbol, or a word with
    // an optional number; the first two are finished here, and words go on to Apply.
    void ControlWord() {
        if (FPos >= FSource.size()) return;
        const char first = FSource[FPos];
        if (first == '\'') {
            ++FPos;
            const AnsiString hex = FSource.substr(FPos, 2);
            FPos += hex.size();
            int value = 0;
            // Both characters must be hex digits: e9 gives 14 * 16 + 9 = 233. Anything else is
            // consumed without producing a character.
            bool ok = hex.size() == 2;
            for (char h : hex) {
                const int d = std::isdigit(uint8_t(h)) ? h - '0'
                              : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                              : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                                       : -1;
                if (d < 0) ok = false;
                value = value * 16 + d;
            }
            FStack.back().GroupStart = false;
            if (ok) Char(char(value), false);
            return;
        }
        if (!std::isalpha(uint8_t(first))) {
            ++FPos;
            // A star at the start of a group marks a destination that readers may ignore if they
            // do not know it; here every such group is skipped.
            if (first == '*' && FStack.back().GroupStart) {
                SkipGroup();
                return;
            }
            FStack.back().GroupStart = false;
            if (first == '\\' || first == '{' || first == '}') Char(first, false);
            return;
        }
        AnsiString word;
        while (FPos < FSource.size() && std::isalpha(uint8_t(FSource[FPos])) && word.size() < 32)
            word += FSource[FPos++];
        bool hasParam = false;
        AnsiString digits;
        if (FPos < FSource.size() && (FSource[FPos] == '-' || std::isdigit(uint8_t(FSource[FPos])))) {
            digits += FSource[FPos++];
            // The limit counts the sign too, so digits holds at most ten characters. Further
            // digits are left in the source and read as text.
            while (FPos < FSource.size() && std::isdigit(uint8_t(FSource[FPos])) && digits.size() < 10) {
                digits += FSource[FPos++];
            }
            hasParam = true;
        }
        // One space after a control word only ends it and is not text; a second space would be
        // printed.
        if (FPos < FSource.size() && FSource[FPos] == ' ') ++FPos;
        const long param = hasParam ? std::strtol(digits.c_str(), nullptr, 10) : 0;
        // Copied before the flag is cleared, because a destination is recognised only as the first
        // control word of its group.
        const bool groupStart = FStack.back().GroupStart;
        FStack.back().GroupStart = false;
        if (groupStart) {
            for (const char* d : kSkippedDestinations) {
                if (word == d) {
                    SkipGroup();
                    return;
                }
            }
        }
        Apply(word, hasParam, param, digits);
    }

    void Apply(const AnsiString& word, bool hasParam, long p, const AnsiString& digits) {
        TLevel& level = FStack.back();
        TFormatState& s = level.State;
        // A style word without a number switches on, as in b, and b0 switches off.
        const bool on = !hasParam || digits != "0";
        if (word == "fonttbl") {
            level.Dest = dFontTable;
            // With no valid index yet, text that comes before the first font number is not stored.
            FFontIndex = -1;
        } else if (word == "colortbl") {
            level.Dest = dColorTable;
        } else if (word == "f") {
            if (level.Dest == dFontTable) {
                // A new font number also ends the entry before it, which must be stored while
                // FFontIndex still holds the old number.
                StoreFontEntry();
                FFontIndex = int(p);
            } else {
                SetFontEntry(int(p));
            }
        } else if (word == "deff") {
            FDefaultFont = int(p);
        } else if (word == "red" || word == "green" || word == "blue") {
            // Char later cuts each part to a byte; without the clamp 300 would become 44 instead
            // of 255.
            const long v = std::clamp<long>(p, 0, 255);
            (word == "red" ? FRed : word == "green" ? FGreen : FBlue) = int(v);
            FColorSet = true;
        } else if (level.Dest != dNormal) {
            // Inside a font or colour table the words below have no effect. Those needed by the
            // tables themselves must therefore be tested above this branch.
            return;
        } else if (word == "b") {
            s.Font.Bold = on;
        } else if (word == "i") {
            s.Font.Italic = on;
        } else if (word == "ul") {
            s.Font.Underline = on;
        } else if (word == "ulnone") {
            s.Font.Underline = false;
        } else if (word == "strike") {
            s.Font.Strikeout = on;
        } else if (word == "v") {
            level.Hidden = on;
        } else if (word == "sub") {
            s.Font.Subscript = true;
            s.Font.Superscript = false;
        } else if (word == "super") {
            s.Font.Superscript = true;
            s.Font.Subscript = false;
        } else if (word == "nosupersub") {
            s.Font.Subscript = s.Font.Superscript = false;
        } else if (word == "fs") {
            if (p > 0 && p < 20000) {
                // The number is in half points: 24 gives 12 points. The limit above keeps sizes
                // below 10000, the range ApplyFormatText accepts.
                s.Font.Size = p / 2.0;
                s.Font.Height = s.Font.Size / 72.0;
            }
        } else if (word == "cf") {
            // The colour is looked up at once, so the table must already have been read; a number
            // outside it gives 0.
            s.Font.Color = (p >= 0 && size_t(p) < FColors.size()) ? FColors[size_t(p)] : 0;
        } else if (word == "plain") {
            Plain(false);
        } else if (word == "pntext") {
            Plain(true);
        } else if (word == "pard") {
            s.Justify = pjLeft;
            // Only paragraph settings are reset; the character formatting carries on.
            s.FirstIndent = s.LeftIndent = s.RightIndent = 0;
        } else if (word == "ql") {
            s.Justify = pjLeft;
        } else if (word == "qc") {
            s.Justify = pjCenter;
        } else if (word == "qr") {
            s.Justify = pjRight;
        } else if (word == "qj") {
            s.Justify = pjBlock;
        } else if (word == "fi") {
            // Indents come in twips, 1440 to the inch, and are kept in inches: 720 becomes 0.5.
            s.FirstIndent = p / 1440.0;
        } else if (word == "li") {
            s.LeftIndent = p / 1440.0;
        } else if (word == "ri") {
            s.RightIndent = p / 1440.0;
        } else if (word == "par") {
            // Passing the break through Emit puts any pending format change in front of it, so the
            // change already applies at the paragraph's end.
            Emit("\r\n");
        } else if (word == "tab") {
            Emit("\t");
        } else if (word == "bullet") {
            // Bullets, dashes and typographic quotes are written as single bytes of Windows code
            // page 1252.
            Emit("\x95");
        } else if (word == "endash") {
            Emit("\x96");
        } else if (word == "emdash") {
            Emit("\x97");
        } else if (word == "lquote") {
            Emit("\x91");
        } else if (word == "rquote") {
            Emit("\x92");
        } else if (word == "ldblquote") {
            Emit("\x93");
        } else if (word == "rdblquote") {
            Emit("\x94");
        }
    }

    // Held by reference, so the source string must outlive the reader.
    const AnsiString& FSource;
    size_t FPos = 0;
    std::vector<TLevel> FStack;
    AnsiString FOutput;
    // The formatting in force at the end of FOutput, which differs from the top level's state
    // until the next Emit.
    TFormatState FLast;
    bool FWritten = false;
    std::vector<AnsiString> FFonts;
    AnsiString FFontName;
    int FFontIndex = -1;
    int FDefaultFont = 0;
    std::vector<TColor> FColors;
    int FRed = 0, FGreen = 0, FBlue = 0;
    bool FColorSet = false;
};

}  // namespace

AnsiString RTFToFormatString(const AnsiString& rtf) { return TRTFReader(rtf).Convert(); }

void RTFToFormatText(TStream& source, TMemoBuf& memo) {
    const int64_t size = source.GetSize() - source.GetPosition();
    // A stream already at its end gives an empty string, and the read is skipped.
    AnsiString data(size_t(std::max<int64_t>(size, 0)), '\0');
    if (size > 0) source.ReadBuffer(data.data(), int32_t(size));
    const AnsiString text = RTFToFormatString(data);
    // The text passed on still contains its format blocks.
    memo.SetData(text.data(), text.size());
}
