// String formats: bytes to printable text and back, registered by a numeric format id.
//
//   class          id     name                     alphabet
//   TStringFormat  1      "copy Input to Output"   none (bytes unchanged)
//   THEXFormat     16     "Hexadecimal"            0-9 A-F
//   THEXLFormat    1016   "Hexadecimal lowercase"  0-9 a-f
//   TMIME64Format  4196   "MIME Base 64"           RFC 2045 base64, "=" padding, no line breaks
//   TUUFormat      21845  "UU Coding"              "`" then "!" to "_"; lines of up to 45 bytes
//   TXXFormat      22616  "XX Coding"              "+-0-9A-Za-z"; lines of up to 45 bytes
//
// Id -1 names the default format, MIME64. Formats are stateless.
#pragma once

#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/os/SysTypes.h"

KELBOR_DECLARE_EXCEPTION(EStringFormat, Exception);

class TStringFormat {
public:
    virtual ~TStringFormat() = default;
    // Text (Length characters) of the format to bytes.
    virtual AnsiString DecodeText(const char* text, int32_t length) const;
    // Bytes to text of the format.
    virtual AnsiString EncodeText(const char* bytes, int32_t length) const;
    virtual AnsiString FormatName() const { return "copy Input to Output"; }
    virtual int32_t FormatID() const { return 1; }
    virtual bool IsValidText(const char* text, int32_t length, bool forDecoding) const;
    // The alphabet followed by the characters tolerated in input; nullptr for the copy format.
    virtual const char* CharTable() const { return nullptr; }
};

class THEXFormat : public TStringFormat {
public:
    AnsiString DecodeText(const char* text, int32_t length) const override;
    AnsiString EncodeText(const char* bytes, int32_t length) const override;
    AnsiString FormatName() const override { return "Hexadecimal"; }
    int32_t FormatID() const override { return 16; }
    bool IsValidText(const char* text, int32_t length, bool forDecoding) const override;
    const char* CharTable() const override;
};

class THEXLFormat : public THEXFormat {
public:
    AnsiString FormatName() const override { return "Hexadecimal lowercase"; }
    int32_t FormatID() const override { return 1016; }
    const char* CharTable() const override;
};

class TMIME64Format : public THEXFormat {
public:
    AnsiString DecodeText(const char* text, int32_t length) const override;
    AnsiString EncodeText(const char* bytes, int32_t length) const override;
    AnsiString FormatName() const override { return "MIME Base 64"; }
    int32_t FormatID() const override { return 4196; }
    const char* CharTable() const override;
};

class TUUFormat : public TStringFormat {
public:
    AnsiString DecodeText(const char* text, int32_t length) const override;
    AnsiString EncodeText(const char* bytes, int32_t length) const override;
    AnsiString FormatName() const override { return "UU Coding"; }
    int32_t FormatID() const override { return 21845; }
    bool IsValidText(const char* text, int32_t length, bool forDecoding) const override;
    const char* CharTable() const override;
};

class TXXFormat : public TUUFormat {
public:
    AnsiString FormatName() const override { return "XX Coding"; }
    int32_t FormatID() const override { return 22616; }
    const char* CharTable() const override;
};

// Registry: a format replaces a registered one of the same id; id -1 is never registered.
void RegisterStringFormat(const TStringFormat* format);
void UnregisterStringFormat(const TStringFormat* format);
// The registered format with that id (-1: the default, MIME64), or nullptr.
const TStringFormat* GetStringFormat(int32_t formatID);

// Length < 0 means a zero-terminated input. Raise EStringFormat for an unknown id or input the
// format cannot take.
AnsiString BinToFormat(const char* bytes, int32_t length, int32_t formatID);
AnsiString FormatToBin(const char* text, int32_t length, int32_t formatID);
