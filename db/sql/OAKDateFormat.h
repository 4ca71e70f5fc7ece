// TDateFormater: a date/time format pattern of the SQL dialect (TODATE, TOSTRING), split into
// tokens once; formats date-time values, parses text, estimates the output length and tells
// which kind of value the pattern describes.
//
// Pattern words (token type = index; 26 is literal text), longest match first, any case:
//   0 YYYY  1 YY  2 YEAR  3 Q  4 MONTH  5 MON  6 MM  7 M  8 RM  9 DDD  10 DD  11 DAY  12 DY
//   13 DW  14 D  15 HH12  16 HH24  17 HH  18 H12  19 H24  20 H  21 NN  22 N  23 SS  24 S  25 AMPM
// Text in single or double quotes is literal.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os/SysTypes.h"

enum TDateFormatTokenType : uint8_t {
    dftYYYY,
    dftYY,
    dftYEAR,
    dftQ,
    dftMONTH,
    dftMON,
    dftMM,
    dftM,
    dftRM,
    dftDDD,
    dftDD,
    dftDAY,
    dftDY,
    dftDW,
    dftD,
    dftHH12,
    dftHH24,
    dftHH,
    dftH12,
    dftH24,
    dftH,
    dftNN,
    dftN,
    dftSS,
    dftS,
    dftAMPM,
    dftLiteral
};

struct TDateFormatToken {
    TDateFormatTokenType TokenType = dftLiteral;
    AnsiString Text;
};

class TDateFormater {
public:
    explicit TDateFormater(const AnsiString& pattern);

    // Parses text laid out by the pattern. Raises EOAKException 30129 for a bad AM/PM word and
    // EConvertError for digits that are missing or no number and for an impossible date or time.
    TDateTime StrToDateTime(const AnsiString& text) const;
    AnsiString DateTimeToStr(TDateTime value) const;
    // The longest text DateTimeToStr can produce.
    int32_t GetMaxLength() const;
    // Advanced type: 25 DATE (only date words), 26 TIME (only time words), 27 DATETIME.
    uint8_t GetDataType() const;

    const std::vector<TDateFormatToken>& GetTokens() const { return FTokens; }

private:
    std::vector<TDateFormatToken> FTokens;
};
