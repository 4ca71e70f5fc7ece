// TIniFile: named values in sections of a text file.
//
// File layout (read leniently, written as below; line ends LF on writing, CR LF or LF on reading):
//
// | line              | meaning                                                              |
// |-------------------|----------------------------------------------------------------------|
// | `[Section]`       | starts a section; names compare ignoring case                        |
// | `Key=Value`       | a value; spaces around key and value are not part of them            |
// | `;...` or `#...`  | a comment, kept as it is when the file is rewritten                  |
// | anything else     | kept as it is, otherwise ignored                                     |
//
// A section name, key or value that a plain line cannot hold (a control byte, spaces at either
// end, a leading double quote, or for keys a "=", or a leading "[", ";" or "#"; for section names
// a "]") is written between double quotes with escapes: \\ \" \= \] \r \n \t and \xHH for other
// control bytes. A quoted value of another writer ("text") reads as its inside.
//
// Every operation works on the file as it is on disk: a change made by another TIniFile or
// process is seen, and every write reaches the disk at once (through a temporary file renamed
// over the old one, so a failed write leaves the old file whole). Writes raise EIniFileException
// "Unable to write to %s" when the file cannot be written. UpdateFile exists for callers that
// expect it; there is nothing left to flush.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

KELBOR_DECLARE_EXCEPTION(EIniFileException, Exception);

class TStrings;
class TStream;

class TIniFile : public TObject {
    KELBOR_CLASS(TIniFile, TObject)
public:
    explicit TIniFile(const AnsiString& fileName);
    ~TIniFile() override;

    const AnsiString& GetFileName() const { return FFileName; }

    bool SectionExists(const AnsiString& section);
    bool ValueExists(const AnsiString& section, const AnsiString& ident);

    AnsiString ReadString(const AnsiString& section, const AnsiString& ident, const AnsiString& defaultValue);
    void WriteString(const AnsiString& section, const AnsiString& ident, const AnsiString& value);
    // Decimal, or hexadecimal written "$FF" or "0xFF"; the default when absent or not a number.
    int32_t ReadInteger(const AnsiString& section, const AnsiString& ident, int32_t defaultValue);
    void WriteInteger(const AnsiString& section, const AnsiString& ident, int32_t value);
    // Any integer other than 0 is true; written "1" or "0".
    bool ReadBool(const AnsiString& section, const AnsiString& ident, bool defaultValue);
    void WriteBool(const AnsiString& section, const AnsiString& ident, bool value);
    // Numbers, dates and times in the text of FormatSettings; the default when unreadable.
    double ReadFloat(const AnsiString& section, const AnsiString& ident, double defaultValue);
    void WriteFloat(const AnsiString& section, const AnsiString& ident, double value);
    TDateTime ReadDate(const AnsiString& section, const AnsiString& ident, TDateTime defaultValue);
    void WriteDate(const AnsiString& section, const AnsiString& ident, TDateTime value);
    TDateTime ReadTime(const AnsiString& section, const AnsiString& ident, TDateTime defaultValue);
    void WriteTime(const AnsiString& section, const AnsiString& ident, TDateTime value);
    TDateTime ReadDateTime(const AnsiString& section, const AnsiString& ident, TDateTime defaultValue);
    void WriteDateTime(const AnsiString& section, const AnsiString& ident, TDateTime value);
    // Bytes as pairs of hexadecimal digits. Reading appends the bytes to `value` at its position
    // and answers their number (0 for an absent or malformed value).
    int32_t ReadBinaryStream(const AnsiString& section, const AnsiString& ident, TStream& value);
    // Writes `value` from its position to its end.
    void WriteBinaryStream(const AnsiString& section, const AnsiString& ident, TStream& value);

    // The keys of a section, the section names, and a section's "key=value" items.
    void ReadSection(const AnsiString& section, TStrings& strings);
    void ReadSections(TStrings& strings);
    void ReadSectionValues(const AnsiString& section, TStrings& strings);
    void EraseSection(const AnsiString& section);
    void DeleteKey(const AnsiString& section, const AnsiString& ident);
    // Writes an empty section when there is none of that name.
    void AddSection(const AnsiString& section);
    void UpdateFile() {}

private:
    struct TLine {
        AnsiString raw;    // the line as read, for comments and unreadable lines
        AnsiString key;    // decoded; empty for raw lines
        AnsiString value;  // decoded
        bool isValue = false;
    };
    struct TSection {
        AnsiString name;    // decoded
        AnsiString header;  // the header line as read ("" for the lines before any section)
        std::vector<TLine> lines;
    };

    // Re-reads the file when it changed on disk since it was last read or written.
    void Refresh();
    void Parse(const AnsiString& text);
    AnsiString Render() const;
    void Save();
    TSection* FindSection(const AnsiString& name);
    TLine* FindValue(TSection* section, const AnsiString& ident);

    AnsiString FFileName;
    std::vector<TSection> FSections;  // [0] holds the lines before the first section
    bool FLoaded = false;
    int64_t FStamp = -1;  // modification time in nanoseconds of the copy in memory
    int64_t FSize = -1;
    uint64_t FInode = 0;
};
