// The field classes: native forms, conversions and text of each field type.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/os/CodePage.h"
#include "platform/os/Collation.h"
#include "platform/rtl/ScratchBuffer.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A float rounded to an integer, ties to even, or false when it does not fit in 64 bits.
bool RoundToInt64(double value, int64_t& result) {
    // The limits are -2^63 and 2^63. The lower one is itself a valid int64_t and is accepted; the
    // upper one is one too large and is refused, hence `>=`. NaN and infinities are refused first,
    // because llrint has no defined result for values it cannot represent.
    if (!std::isfinite(value) || value < -9.2233720368547758e18 || value >= 9.2233720368547758e18) return false;
    // llrint follows the current rounding mode; in the default mode 2.5 gives 2 and 3.5 gives 4.
    result = std::llrint(value);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TStringField

TStringField::TStringField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftString);
    SetSize(20);
}

// Null reads as empty text. Fixed-char fields lose their trailing blanks here, so a column holding
// "AB" padded to five characters reads as "AB".
AnsiString TStringField::GetAsString() const {
    AnsiString result;
    // Read once per field per record on scans: in place where the dataset keeps the text as it is handed out, else
    // through a copy, where texts of ordinary width stay off the heap.
    if (GetDataSet() == nullptr || !GetDataSet()->GetFieldText(const_cast<TStringField*>(this), result)) {
        const size_t size = static_cast<size_t>(GetSize());
        // One character more than the size leaves room for a terminator after a value of full
        // width.
        TScratchBuffer<256> scratch(size + 1);
        char* buffer = scratch.Chars();
        if (!GetData(buffer)) return AnsiString();
        // strnlen stops at the terminator or at the field size, whichever comes first, so a value
        // that fills the field needs no terminator to be read correctly.
        result.assign(buffer, strnlen(buffer, size));
    }
    // Returned by name so the text is not copied a second time.
    if (FFixedChar) return TrimRight(result);
    return result;
}

// Text longer than the field is cut without an error: "ABCDEF" written to a field of size 4 stores
// "ABCD". Empty text is passed on as a value, whereas the numeric, boolean and date fields below
// call Clear for it.
void TStringField::SetAsString(const AnsiString& value) {
    // Written once per field per record on inserts: texts of ordinary width stay off the heap.
    const size_t size = static_cast<size_t>(GetSize());
    TScratchBuffer<256> scratch(size + 1);
    std::memcpy(scratch.Chars(), value.data(), std::min(value.size(), size));
    SetData(scratch.Chars());
}

// Wide text passes through code page 1252 in both directions, so characters outside that page do
// not survive a round trip.
WideString TStringField::GetAsWideString() const { return Cp1252ToUtf16(GetAsString()); }
void TStringField::SetAsWideString(const WideString& value) { SetAsString(Utf16ToCp1252(value)); }

int32_t TStringField::GetAsInteger() const {
    const int64_t value = GetAsLargeInt();
    // The text was parsed as 64 bits, so "3000000000" gets this far and is refused here instead of
    // wrapping to a negative number.
    if (value < INT32_MIN || value > INT32_MAX) ConvertError(DBConsts::SInvalidIntegerValue, GetAsString());
    return static_cast<int32_t>(value);
}

void TStringField::SetAsInteger(int32_t value) { SetAsString(IntToStr(value)); }

int64_t TStringField::GetAsLargeInt() const {
    const AnsiString text = GetAsString();
    int64_t value = 0;
    // Null and blank text count as 0 rather than as an error; the float, currency, boolean and
    // date readers below treat them alike. Blanks around a number are ignored, so " 42 " gives 42.
    if (Trim(text).empty()) return 0;
    if (!TryStrToInt64(Trim(text), value)) ConvertError(DBConsts::SInvalidIntegerValue, text);
    return value;
}

void TStringField::SetAsLargeInt(int64_t value) { SetAsString(IntToStr(value)); }

double TStringField::GetAsFloat() const {
    const AnsiString text = GetAsString();
    double value = 0;
    if (Trim(text).empty()) return 0;
    if (!TryStrToFloat(text, value)) ConvertError(DBConsts::SInvalidFloatValue, text);
    return value;
}

void TStringField::SetAsFloat(double value) { SetAsString(FloatToStr(value)); }

Currency TStringField::GetAsCurrency() const {
    const AnsiString text = GetAsString();
    Currency value;
    if (Trim(text).empty()) return value;
    if (!TryStrToCurr(text, value)) ConvertError(DBConsts::SInvalidFloatValue, text);
    return value;
}

void TStringField::SetAsCurrency(Currency value) { SetAsString(CurrToStr(value)); }

bool TStringField::GetAsBoolean() const {
    const AnsiString text = Trim(GetAsString());
    if (text.empty()) return false;
    // The first letter decides, in either case: "yes" and "True" are true, "no" is false, and "1"
    // raises.
    switch (AnsiUpperChar(text[0])) {
        case 'T':
        case 'Y': return true;
        case 'F':
        case 'N': return false;
        default: ConvertError(DBConsts::SInvalidBoolValue, text);
    }
}

// Writes single letters that GetAsBoolean reads back and that fit a field one character wide.
void TStringField::SetAsBoolean(bool value) { SetAsString(value ? "T" : "F"); }

TDateTime TStringField::GetAsDateTime() const {
    const AnsiString text = GetAsString();
    TDateTime value = 0;
    if (Trim(text).empty()) return 0;
    if (!TryStrToDateTime(text, value)) ConvertError(DBConsts::SInvalidDateValue, text);
    return value;
}

void TStringField::SetAsDateTime(TDateTime value) { SetAsString(DateTimeToStr(value)); }

Variant TStringField::GetAsVariantValue() const { return Variant(GetAsString()); }

TGuidField::TGuidField(TComponent* AOwner) : TStringField(AOwner) {
    SetDataType(ftGuid);
    SetSize(38);
}

// ---------------------------------------------------------------------------------------------
// TWideStringField

TWideStringField::TWideStringField(TComponent* AOwner) : TField(AOwner) {
    SetDataType(ftWideString);
    SetSize(20);
}

WideString TWideStringField::GetAsWideString() const {
    // The size counts UTF-16 units, not bytes, and the extra zero unit ends a value of full width.
    std::vector<char16_t> buffer(static_cast<size_t>(GetSize()) + 1, u'\0');
    if (!GetData(buffer.data())) return WideString();
    size_t length = 0;
    while (length < static_cast<size_t>(GetSize()) && buffer[length] != u'\0') ++length;
    return WideString(buffer.data(), length);
}

void TWideStringField::SetAsWideString(const WideString& value) {
    // The buffer starts out zeroed, so a shorter text is followed by zeros up to the field's
    // width. A longer one is cut to the size on the next line.
    std::vector<char16_t> buffer(static_cast<size_t>(GetSize()) + 1, u'\0');
    const size_t length = std::min(value.size(), static_cast<size_t>(GetSize()));
    std::copy(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(length), buffer.begin());
    SetData(buffer.data());
}

AnsiString TWideStringField::GetAsString() const { return Utf16ToCp1252(GetAsWideString()); }
void TWideStringField::SetAsString(const AnsiString& value) { SetAsWideString(Cp1252ToUtf16(value)); }
Variant TWideStringField::GetAsVariantValue() const { return Variant(GetAsWideString()); }
// Writes the variant as wide text directly; going through SetAsString would squeeze it into code
// page 1252.
void TWideStringField::SetAsVariantValue(const Variant& value) { SetAsWideString(VarToWideStr(value)); }

// ---------------------------------------------------------------------------------------------
// Numbers

TNumericField::TNumericField(TComponent* AOwner) : TField(AOwner) {}

void TNumericField::SetDisplayFormat(const AnsiString& value) {
    // Stored before PropertyChanged is called, so that whoever reacts to the change already reads
    // the new format.
    FDisplayFormat = value;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const AnsiString& value) {
    FEditFormat = value;
    PropertyChanged(false);
}

TIntegerField::TIntegerField(TComponent* AOwner) : TIntegerField(AOwner, ftInteger, 4, true) {}

// Width and signedness fix the native form for the whole life of the field: ReadValue, CheckRange
// and SetAsLargeInt each switch on FDataSize and have to agree about it.
TIntegerField::TIntegerField(TComponent* AOwner, TFieldType type, int dataSize, bool isSigned)
    : TNumericField(AOwner), FDataSize(dataSize), FSigned(isSigned) {
    SetDataType(type);
}

// Widens the native value to 64 bits and answers false for null. Each case reads into a variable
// of the exact native width, so that the sign is extended correctly: the two bytes FF FF become -1
// when signed and 65535 when unsigned.
bool TIntegerField::ReadValue(int64_t& value) const {
    // Set first, so that callers that ignore the answer, such as GetAsLargeInt, see 0 for null.
    value = 0;
    switch (FDataSize) {
        case 2:
            if (FSigned) {
                int16_t v = 0;
                if (!GetData(&v)) return false;
                value = v;
            } else {
                uint16_t v = 0;
                if (!GetData(&v)) return false;
                value = v;
            }
            return true;
        case 4: {
            int32_t v = 0;
            if (!GetData(&v)) return false;
            value = v;
            return true;
        }
        default: return GetData(&value);
    }
}

void TIntegerField::CheckRange(int64_t value) const {
    int64_t low = FMinValue, high = FMaxValue;
    // Both limits at 0 mean that no range was set, and the range of the native width applies. As
    // soon as one of them is nonzero both are used: with 0 and 100, the values -1 and 101 are
    // refused.
    if (low == 0 && high == 0) {
        switch (FDataSize) {
            case 2:
                low = FSigned ? INT16_MIN : 0;
                high = FSigned ? INT16_MAX : UINT16_MAX;
                break;
            case 4:
                low = INT32_MIN;
                high = INT32_MAX;
                break;
            // Wider fields take the full int64_t range, so there is nothing to check.
            default: return;
        }
    }
    if (value < low || value > high)
        throw EDatabaseError(
            Format(DBConsts::SFieldRangeError, {IntToStr(value), GetDisplayName(), IntToStr(low), IntToStr(high)}));
}

int64_t TIntegerField::GetAsLargeInt() const {
    int64_t value = 0;
    ReadValue(value);
    return value;
}

void TIntegerField::SetAsLargeInt(int64_t value) {
    // Has to come before the casts below: with no limits set, a value such as 70000 for a two-byte
    // field raises here instead of being cut to 4464.
    CheckRange(value);
    switch (FDataSize) {
        case 2: {
            if (FSigned) {
                const int16_t v = static_cast<int16_t>(value);
                SetData(&v);
            } else {
                const uint16_t v = static_cast<uint16_t>(value);
                SetData(&v);
            }
            break;
        }
        case 4: {
            const int32_t v = static_cast<int32_t>(value);
            SetData(&v);
            break;
        }
        default: SetData(&value);
    }
}

int32_t TIntegerField::GetAsInteger() const {
    const int64_t value = GetAsLargeInt();
    // Two- and four-byte values pass this test by their width; it matters for the wider form.
    if (value < INT32_MIN || value > INT32_MAX) AccessError("Integer");
    return static_cast<int32_t>(value);
}

void TIntegerField::SetAsInteger(int32_t value) { SetAsLargeInt(value); }
double TIntegerField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

void TIntegerField::SetAsFloat(double value) {
    int64_t rounded = 0;
    // Rounds before the range check, so 100.4 is accepted by a field whose maximum is 100. NaN,
    // infinities and values beyond 64 bits raise here.
    if (!RoundToInt64(value, rounded)) ConvertError(DBConsts::SInvalidIntegerValue, FloatToStr(value));
    SetAsLargeInt(rounded);
}

AnsiString TIntegerField::GetAsString() const {
    int64_t value = 0;
    // Tells null from zero, which GetAsLargeInt cannot: null gives empty text, 0 gives "0".
    return ReadValue(value) ? IntToStr(value) : AnsiString();
}

void TIntegerField::SetAsString(const AnsiString& value) {
    // Blank input means null, not 0, so emptying an edit control clears the field.
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    int64_t number = 0;
    if (!TryStrToInt64(Trim(value), number)) ConvertError(DBConsts::SInvalidIntegerValue, value);
    SetAsLargeInt(number);
}

// Null is formatted as 0 here, so a caller that wants blank text for null has to test for it
// first.
AnsiString TIntegerField::GetTextValue(bool displayText) const {
    const AnsiString& format = displayText ? GetDisplayFormat() : GetEditFormat();
    const int64_t value = GetAsLargeInt();
    return format.empty() ? IntToStr(value) : FormatFloat(format, static_cast<long double>(value));
}

Variant TIntegerField::GetAsVariantValue() const {
    const int64_t value = GetAsLargeInt();
    switch (GetDataType()) {
        case ftSmallint: return Variant(static_cast<int16_t>(value));
        // Widened to 32 bits because an unsigned 16-bit value such as 65535 does not fit the
        // int16_t used for ftSmallint.
        case ftWord: return Variant(static_cast<int32_t>(value));
        case ftLargeint: return Variant(static_cast<long long>(value));
        default: return Variant(static_cast<int32_t>(value));
    }
}

TFloatField::TFloatField(TComponent* AOwner) : TNumericField(AOwner) { SetDataType(ftFloat); }

double TFloatField::GetAsFloat() const {
    double value = 0;
    return GetData(&value) ? value : 0;
}

void TFloatField::SetAsFloat(double value) {
    // Keeps NaN and infinities out of the record; SetAsString ends up here too, so parsed text
    // gets the same check.
    if (!std::isfinite(value)) ConvertError(DBConsts::SInvalidFloatValue, FloatToStr(value));
    SetData(&value);
}

int32_t TFloatField::GetAsInteger() const {
    int64_t value = 0;
    // The rounding has to succeed before `value` means anything, so the order of these tests
    // matters. The result is rounded, not cut: 2.75 gives 3.
    if (!RoundToInt64(GetAsFloat(), value) || value < INT32_MIN || value > INT32_MAX) AccessError("Integer");
    return static_cast<int32_t>(value);
}

int64_t TFloatField::GetAsLargeInt() const {
    int64_t value = 0;
    if (!RoundToInt64(GetAsFloat(), value)) AccessError("LargeInt");
    return value;
}

AnsiString TFloatField::GetAsString() const {
    double value = 0;
    return GetData(&value) ? FloatToStrF(value, ffGeneral, FPrecision, 0) : AnsiString();
}

void TFloatField::SetAsString(const AnsiString& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    double number = 0;
    if (!TryStrToFloat(value, number)) ConvertError(DBConsts::SInvalidFloatValue, value);
    SetAsFloat(number);
}

// An explicit format wins. Without one, currency style with two decimals is used for display
// alone, and the edit text stays a plain number with FPrecision digits.
AnsiString TFloatField::GetTextValue(bool displayText) const {
    const double value = GetAsFloat();
    const AnsiString& format = displayText ? GetDisplayFormat() : GetEditFormat();
    if (!format.empty()) return FormatFloat(format, value);
    if (displayText && FCurrency) return FloatToStrF(value, ffCurrency, FPrecision, 2);
    return FloatToStrF(value, ffGeneral, FPrecision, 0);
}

Variant TFloatField::GetAsVariantValue() const {
    // The currency flag changes the variant's type as well as the text, so TCurrencyField hands
    // out Currency values although it stores a double.
    if (FCurrency) return Variant(Currency::FromDouble(GetAsFloat()));
    return Variant(GetAsFloat());
}

// Differs from TFloatField in type code and currency flag alone; the native form is still a
// double, unlike the scaled integer of TBCDField.
TCurrencyField::TCurrencyField(TComponent* AOwner) : TFloatField(AOwner) {
    SetDataType(ftCurrency);
    SetCurrency(true);
}

TBCDField::TBCDField(TComponent* AOwner) : TNumericField(AOwner) {
    SetDataType(ftBCD);
    SetSize(4);
}

// The native form is the scaled 64-bit integer inside Currency, so a value travels between record
// and program without passing through a double.
Currency TBCDField::GetAsCurrency() const {
    int64_t scaled = 0;
    return GetData(&scaled) ? Currency::FromScaled(scaled) : Currency();
}

void TBCDField::SetAsCurrency(Currency value) {
    const int64_t scaled = value.Scaled();
    SetData(&scaled);
}

int32_t TBCDField::GetAsInteger() const {
    // Trunc drops the fraction, where TFloatField rounds: 2.75 gives 2 here and 3 there.
    const int64_t units = GetAsCurrency().Trunc();
    if (units < INT32_MIN || units > INT32_MAX) AccessError("Integer");
    return static_cast<int32_t>(units);
}

// Null has to be tested first, because GetAsCurrency answers the same default value for null as
// for an empty amount.
AnsiString TBCDField::GetAsString() const { return GetIsNull() ? AnsiString() : CurrToStr(GetAsCurrency()); }

void TBCDField::SetAsString(const AnsiString& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    Currency number;
    if (!TryStrToCurr(value, number)) ConvertError(DBConsts::SInvalidFloatValue, value);
    SetAsCurrency(number);
}

Variant TBCDField::GetAsVariantValue() const { return Variant(GetAsCurrency()); }

// ---------------------------------------------------------------------------------------------
// TBooleanField

TBooleanField::TBooleanField(TComponent* AOwner) : TField(AOwner) { SetDataType(ftBoolean); }

bool TBooleanField::GetAsBoolean() const {
    int16_t value = 0;
    // The native form is a 16-bit integer in which any nonzero value counts as true; null reads as
    // false. Writing stores 1 or 0.
    return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
    const int16_t native = value ? 1 : 0;
    SetData(&native);
}

AnsiString TBooleanField::GetAsString() const {
    int16_t value = 0;
    if (!GetData(&value)) return AnsiString();
    return value != 0 ? FTrueText : FFalseText;
}

// Accepts any beginning of the two display texts, ignoring case. False is tried first and wins
// when both match: with "On;Off", "o" gives false and "on" gives true. Input longer than a text
// does not match it.
void TBooleanField::SetAsString(const AnsiString& value) {
    const AnsiString text = Trim(value);
    if (text.empty()) {
        Clear();
        return;
    }
    const uint32_t length = static_cast<uint32_t>(text.size());
    if (text.size() <= FFalseText.size() && AnsiStrLIComp(text.c_str(), FFalseText.c_str(), length) == 0)
        SetAsBoolean(false);
    else if (text.size() <= FTrueText.size() && AnsiStrLIComp(text.c_str(), FTrueText.c_str(), length) == 0)
        SetAsBoolean(true);
    else
        ConvertError(DBConsts::SInvalidBoolValue, value);
}

// Splits at the first semicolon: "Yes;No" gives "Yes" and "No". Without a semicolon the whole
// value is the true text and false shows as blank. When both parts are empty, the texts become
// "True" and "False", while FDisplayValues keeps the value as given.
void TBooleanField::SetDisplayValues(const AnsiString& value) {
    const size_t split = value.find(';');
    AnsiString trueText = split == AnsiString::npos ? value : value.substr(0, split);
    AnsiString falseText = split == AnsiString::npos ? AnsiString() : value.substr(split + 1);
    if (trueText.empty() && falseText.empty()) {
        trueText = "True";
        falseText = "False";
    }
    FDisplayValues = value;
    FTrueText = trueText;
    FFalseText = falseText;
    PropertyChanged(false);
}

Variant TBooleanField::GetAsVariantValue() const { return Variant(GetAsBoolean()); }

// ---------------------------------------------------------------------------------------------
// TDateTimeField

TDateTimeField::TDateTimeField(TComponent* AOwner) : TDateTimeField(AOwner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* AOwner, TFieldType type) : TField(AOwner) { SetDataType(type); }

// Has to agree with the native forms used below: a four-byte integer for dates and times, an
// eight-byte double for ftDateTime.
int TDateTimeField::GetDataSize() const { return GetDataType() == ftDateTime ? 8 : 4; }

TDateTime TDateTimeField::GetAsDateTime() const {
    switch (GetDataType()) {
        case ftDate: {
            int32_t days = 0;
            // A day number of 0 is treated like null and gives 0, without a conversion.
            if (!GetData(&days) || days == 0) return 0;
            return TimeStampToDateTime(TTimeStamp{0, days});
        }
        case ftTime: {
            int32_t msecs = 0;
            if (!GetData(&msecs)) return 0;
            // DateDelta is the day number of TDateTime's day zero, so the result holds a time of
            // day alone: 43200000 milliseconds give 0.5, noon.
            return TimeStampToDateTime(TTimeStamp{msecs, DateDelta});
        }
        default: {
            double msecs = 0;
            if (!GetData(&msecs) || msecs == 0) return 0;
            return TimeStampToDateTime(MSecsToTimeStamp(msecs));
        }
    }
}

// The field's type decides what is kept. For 1.5, noon of day 1, a date field stores the day and
// drops the time, a time field stores 43200000 and drops the day, and a date-time field stores
// both as one count of milliseconds.
void TDateTimeField::SetAsDateTime(TDateTime value) {
    const TTimeStamp stamp = DateTimeToTimeStamp(value);
    switch (GetDataType()) {
        case ftDate: SetData(&stamp.Date); break;
        case ftTime: SetData(&stamp.Time); break;
        default: {
            const double msecs = TimeStampToMSecs(stamp);
            SetData(&msecs);
        }
    }
}

// Without the null test, null would be formatted as the date or time of the value 0.
AnsiString TDateTimeField::GetAsString() const { return GetIsNull() ? AnsiString() : GetTextValue(false); }

void TDateTimeField::SetAsString(const AnsiString& value) {
    if (Trim(value).empty()) {
        Clear();
        return;
    }
    TDateTime result = 0;
    bool ok;
    switch (GetDataType()) {
        case ftDate: ok = TryStrToDate(value, result); break;
        case ftTime: ok = TryStrToTime(value, result); break;
        default: ok = TryStrToDateTime(value, result);
    }
    if (!ok) ConvertError(DBConsts::SInvalidDateValue, value);
    SetAsDateTime(result);
}

void TDateTimeField::SetDisplayFormat(const AnsiString& value) {
    FDisplayFormat = value;
    PropertyChanged(false);
}

// DisplayFormat applies to display text alone, so GetAsString, which asks for the edit text, does
// not depend on it. The defaults are the short date, the long time, or both, by field type.
AnsiString TDateTimeField::GetTextValue(bool displayText) const {
    AnsiString format;
    if (displayText && !FDisplayFormat.empty())
        format = FDisplayFormat;
    else if (GetDataType() == ftDate)
        format = "ddddd";
    else if (GetDataType() == ftTime)
        format = "tt";
    else
        format = "c";
    return FormatDateTime(format, GetAsDateTime());
}

// FromDate marks the number as a date, which a plain double in a variant would not show.
Variant TDateTimeField::GetAsVariantValue() const { return Variant::FromDate(GetAsDateTime()); }

// ---------------------------------------------------------------------------------------------
// Binary

TBinaryField::TBinaryField(TComponent* AOwner) : TField(AOwner) {}

AnsiString TBinaryField::GetAsString() const {
    std::vector<char> buffer(static_cast<size_t>(GetDataSize()), '\0');
    if (!GetData(buffer.data())) return AnsiString();
    // Plain bytes are returned at full width, zero padding included: three bytes written to a
    // 16-byte field read back as 16. Variable ones start with a two-byte length and return that
    // many bytes.
    if (GetDataType() != ftVarBytes) return AnsiString(buffer.data(), buffer.size());
    // A buffer too small for its length prefix, or a stored length beyond the buffer, is damage: never read past it.
    if (buffer.size() < 2) return AnsiString();
    uint16_t length = 0;
    std::memcpy(&length, buffer.data(), 2);
    // The smallest of three limits is used: a stored length of 500 in a field of size 16 with an
    // 18-byte buffer yields 16 bytes. A negative size counts as 0.
    const size_t bytes = std::min<size_t>({length, size_t(std::max(GetSize(), 0)), buffer.size() - 2});
    return AnsiString(buffer.data() + 2, bytes);
}

void TBinaryField::SetAsString(const AnsiString& value) {
    std::vector<char> buffer(static_cast<size_t>(GetDataSize()), '\0');
    // Longer values are cut to the field's size; after shorter ones the rest of the buffer stays
    // zero. For ftVarBytes the shortened length is what gets stored in front.
    const size_t length = std::min(value.size(), static_cast<size_t>(GetSize()));
    if (GetDataType() == ftVarBytes) {
        const uint16_t stored = static_cast<uint16_t>(length);
        std::memcpy(buffer.data(), &stored, 2);
        std::memcpy(buffer.data() + 2, value.data(), length);
    } else {
        std::memcpy(buffer.data(), value.data(), length);
    }
    SetData(buffer.data());
}

Variant TBinaryField::GetAsVariantValue() const {
    const AnsiString bytes = GetAsString();
    // An empty value gives bounds 0 and -1, an array without elements.
    Variant result = Variant::CreateArray(0, static_cast<int>(bytes.size()) - 1, varByte);
    // The cast to uint8_t keeps bytes above 127 positive: C8 becomes 200, not -56 where char is
    // signed.
    for (size_t i = 0; i < bytes.size(); ++i) result[static_cast<int>(i)] = Variant(static_cast<uint8_t>(bytes[i]));
    return result;
}

void TBinaryField::SetAsVariantValue(const Variant& value) {
    if (!value.IsArray()) {
        SetAsString(value.AsString());
        return;
    }
    AnsiString bytes;
    // Runs from the array's own lower bound, so arrays that start at 1 work as well; each element
    // is reduced to one byte.
    for (int i = value.LowBound(); i <= value.HighBound(); ++i)
        bytes.push_back(static_cast<char>(value[i].AsInteger()));
    SetAsString(bytes);
}

AnsiString TBinaryField::GetTextValue(bool) const { return GetDataType() == ftVarBytes ? "(VarBytes)" : "(Bytes)"; }

TBytesField::TBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftBytes);
    SetSize(16);
}

TVarBytesField::TVarBytesField(TComponent* AOwner) : TBinaryField(AOwner) {
    SetDataType(ftVarBytes);
    SetSize(16);
}

// ---------------------------------------------------------------------------------------------
// BLOBs

TBlobField::TBlobField(TComponent* AOwner) : TBlobField(AOwner, ftBlob) {}

TBlobField::TBlobField(TComponent* AOwner, TFieldType type) : TField(AOwner) { SetDataType(type); }

// The contents come through a stream from the dataset, not from the record by GetData, so a field
// without a dataset raises. A missing stream reads as empty text.
AnsiString TBlobField::GetAsString() const {
    TDataSet* dataset = GetDataSet();
    if (!dataset) DatabaseErrorFmt(DBConsts::SDataSetMissing, GetDisplayName());
    std::unique_ptr<TStream> stream = dataset->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    if (!stream) return AnsiString();
    const int64_t size = stream->GetSize();
    if (size < 0 || size > INT32_MAX) DatabaseErrorFmt("BLOB of field '%s' is too large", GetDisplayName());
    // Grows with the bytes actually read, so a damaged stored size cannot make a large allocation up front.
    constexpr int64_t kChunk = 1 << 16;
    AnsiString result;
    stream->SetPosition(0);
    for (int64_t done = 0; done < size;) {
        const int64_t want = std::min(kChunk, size - done);
        // Grows before each read, and data() is taken afterwards because resizing may move the
        // text. A BLOB of 150000 bytes is read in steps of 65536, 65536 and 18928.
        result.resize(static_cast<size_t>(done + want));
        stream->ReadBuffer(result.data() + done, static_cast<int32_t>(want));
        done += want;
    }
    return result;
}

void TBlobField::SetAsString(const AnsiString& value) {
    TDataSet* dataset = GetDataSet();
    if (!dataset) DatabaseErrorFmt(DBConsts::SDataSetMissing, GetDisplayName());
    // The stream takes a 32-bit count; checking first keeps the cast below from changing the
    // length. It also runs before the write stream is opened.
    if (value.size() > INT32_MAX) DatabaseErrorFmt("BLOB of field '%s' is too large", GetDisplayName());
    std::unique_ptr<TStream> stream = dataset->CreateBlobStream(this, bmWrite);
    // A dataset that gives no stream for writing is reported as a read-only field.
    if (!stream) DatabaseErrorFmt(DBConsts::SFieldReadOnly, GetDisplayName(), dataset);
    if (!value.empty()) stream->WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
    // Set after the write, so a write that raises does not mark the field as modified.
    FModified = true;
}

int64_t TBlobField::GetBlobSize() const {
    TDataSet* dataset = GetDataSet();
    // A field without a dataset has size 0 here, while reading or writing its contents raises.
    if (!dataset) return 0;
    std::unique_ptr<TStream> stream = dataset->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    return stream ? stream->GetSize() : 0;
}

void TBlobField::LoadFromStream(TStream& source) {
    TDataSet* dataset = GetDataSet();
    if (!dataset) DatabaseErrorFmt(DBConsts::SDataSetMissing, GetDisplayName());
    std::unique_ptr<TStream> stream = dataset->CreateBlobStream(this, bmWrite);
    if (!stream) DatabaseErrorFmt(DBConsts::SFieldReadOnly, GetDisplayName(), dataset);
    // The whole source is loaded, wherever its position stood; callers cannot use that position to
    // skip a header, and it is moved by the call.
    source.SetPosition(0);
    stream->CopyFrom(source, 0);
    FModified = true;
}

void TBlobField::SaveToStream(TStream& dest) const {
    TDataSet* dataset = GetDataSet();
    if (!dataset) DatabaseErrorFmt(DBConsts::SDataSetMissing, GetDisplayName());
    std::unique_ptr<TStream> stream = dataset->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
    // A missing or empty BLOB leaves `dest` untouched; nothing is cleared there, so the caller has
    // to empty a reused stream.
    if (stream && stream->GetSize() > 0) dest.CopyFrom(*stream, 0);
}

Variant TBlobField::GetAsVariantValue() const { return Variant(GetAsString()); }

// Grids and controls get a placeholder, which avoids opening a stream just to show the field.
AnsiString TBlobField::GetTextValue(bool) const { return GetDataType() == ftGraphic ? "(GRAPHIC)" : "(BLOB)"; }

// Display text is a placeholder, but the edit text is the full memo and reads the whole BLOB on
// each call.
AnsiString TMemoField::GetTextValue(bool displayText) const {
    return displayText ? AnsiString("(MEMO)") : GetAsString();
}
