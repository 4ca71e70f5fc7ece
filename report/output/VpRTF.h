// The embedded text format and the rich-text reader.
//
// A format block inside a text: byte 1, then commands separated by byte 2, ended by byte 4. A
// command is a letter and its value as text (byte 3 inside a value is ignored):
//
// | letter | meaning                  | value                                          |
// |--------|--------------------------|------------------------------------------------|
// | N      | font name                | the name                                       |
// | H      | pitch (read only)        | "D" default, "V" variable, "F" fixed           |
// | Z      | size in points           | decimal                                        |
// | B I U K S P | bold, italic, underline, strikeout, subscript, superscript | "1" on |
// | C      | colour                   | decimal colour number                          |
// | J      | paragraph justification  | "C", "L", "R", "B"                             |
// | F L G  | first-line, left, right indent | inches, decimal                          |
// | R      | reset font               | Arial 12, no styles, colour 0, default pitch   |
// | r      | reset styles             | as R, keeping name and size                    |
//
// A block writer emits only what differs, in the order F L G N Z B I U K S P C J.
// The RTF reader turns a subset of rich text into plain text with such blocks.
#pragma once

#include <cstdint>

#include "report/output/VpDefine.h"

class TBaseReport;
class TStream;
class TMemoBuf;

constexpr char kFormatStart = '\x01';
constexpr char kFormatSeparator = '\x02';
constexpr char kFormatIgnore = '\x03';
constexpr char kFormatEnd = '\x04';

// The paragraph and character format at one place of a text.
struct TFormatState {
    TSaveFont Font;
    TPrintJustify Justify = pjLeft;
    double FirstIndent = 0;
    double LeftIndent = 0;
    double RightIndent = 0;
    TFormatState();
};

// The commands of a block that turn `from` into `to` (without the start and end bytes; the
// commands separated by byte 2); empty when nothing differs.
AnsiString FormatDifference(const TFormatState& from, const TFormatState& to);
// A whole block (start byte ... end byte) of the given commands; empty for no commands.
AnsiString FormatBlock(const AnsiString& commands);
// Applies the commands of the blocks in `text` to a format state.
void ApplyFormatText(TFormatState& state, const AnsiString& text);

// Applies every command of the blocks in Text to the report's current font and selects it.
void ApplyFormatCommands(TBaseReport& report, const AnsiString& text);
// Width in pixels of a text with blocks, applied as they come; the report's font is kept.
int32_t FormatTextWidth(TBaseReport& report, const AnsiString& text);
// Width in pixels of a text without blocks; tabs advance to multiples of FixedTabWidth from start.
int32_t PlainTextWidth(TBaseReport& report, const AnsiString& text, int32_t start);
// The greatest font height (user units) met while applying the blocks of text.
double FormatTextHeight(TBaseReport& report, const AnsiString& text);

// Reads rich text from the source's position to its end into the memo buffer (text and format items).
void RTFToFormatText(TStream& source, TMemoBuf& memo);
// The same conversion to a string with blocks.
AnsiString RTFToFormatString(const AnsiString& rtf);
