// CastBuffer: conversion of a typed buffer into a new block of another base type.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKVariant.h"
#include "platform/os/CodePage.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Types are grouped by how their value is read and written, so conversions are written per group
// and not per pair of types. Currency is stored as a double but kept apart from Float because its
// text goes through Currency and a logical value cannot become one. bftBytes and bftVarBytes fall
// to None and have no conversion.
enum class TKind { None, Text, Integer, Float, Date, Time, DateTime, Logical, Currency, Blob };

TKind KindOf(uint8_t type) {
    switch (type) {
        case bftChar:
        case bftWideChar:
        case bftString:
        case bftWideString:
        case bftMemo:
        case bftWideMemo: return TKind::Text;
        case bftShortInt:
        case bftSmallInt:
        case bftInteger:
        case bftLargeInt:
        case bftByte:
        case bftWord:
        case bftCardinal: return TKind::Integer;
        case bftSingle:
        case bftFloat:
        case bftExtended: return TKind::Float;
        case bftDate: return TKind::Date;
        case bftTime: return TKind::Time;
        case bftDateTime: return TKind::DateTime;
        case bftLogical: return TKind::Logical;
        case bftCurrency: return TKind::Currency;
        case bftBlob: return TKind::Blob;
        default: return TKind::None;
    }
}

// Answers for differing types; CastBuffer copies equal types before it asks. Each pair allowed
// here needs a branch in the matching From function, because those return without writing anything
// for a kind they do not know, which would end as an empty block.
bool HasConversion(uint8_t sourceType, uint8_t destType) {
    TKind source = KindOf(sourceType);
    TKind dest = KindOf(destType);
    // A blob can be the target of a text but is not converted into anything else.
    if (source == TKind::None || source == TKind::Blob || dest == TKind::None) return false;
    if (destType == bftMemo || destType == bftWideMemo) return false;
    switch (source) {
        case TKind::Text: return true;
        case TKind::Integer:
        case TKind::Float:
        case TKind::Date:
        case TKind::Time:
        case TKind::DateTime: return dest != TKind::Blob;
        case TKind::Logical:
            return dest == TKind::Text || dest == TKind::Integer || dest == TKind::Float || dest == TKind::Logical;
        case TKind::Currency:
            return dest == TKind::Text || dest == TKind::Integer || dest == TKind::Float || dest == TKind::Logical ||
                   dest == TKind::Currency;
        default: return false;
    }
}

bool IsWideText(uint8_t type) { return type == bftWideChar || type == bftWideString || type == bftWideMemo; }

template <class T>
T Load(const void* p) {
    return LoadLE<T>(p);
}

TOAKTimeStamp LoadStamp(const void* p) { return {LoadLE<int32_t>(p), LoadLE<int32_t>(p, 4)}; }

// The source text as single-byte and as wide characters.
struct TSourceText {
    // Both forms are filled whichever way the source is stored. Numbers and dates are parsed from
    // the single-byte form, while a wide source copied to a wide target uses the wide one and so
    // never passes through code page 1252.
    AnsiString single;
    WideString wide;
};

// A size above zero is a limit in bytes; zero or less means that it is unknown and the terminator
// has to end the text.
TSourceText ReadText(const void* source, int32_t sourceSize, uint8_t type) {
    TSourceText text;
    if (IsWideText(type)) {
        const auto* bytes = static_cast<const uint8_t*>(source);
        bool sized = sourceSize > 0;
        // Whole units only: 7 bytes hold 3 characters and the odd byte is ignored.
        size_t limit = sized ? static_cast<size_t>(sourceSize) / 2 : SIZE_MAX;
        size_t n = 0;
        // A memo of known size is taken whole, zero units included; the other wide types stop at
        // the first zero unit or at the limit.
        if (type == bftWideMemo && sized)
            n = limit;
        else
            while (n < limit && LoadLE<char16_t>(bytes + 2 * n) != 0) ++n;
        text.wide.resize(n);
        LoadUtf16LE(bytes, text.wide.data(), n);
        text.single = Utf16ToCp1252(text.wide);
    } else {
        const auto* chars = static_cast<const char*>(source);
        size_t n;
        // The same rule for single-byte text: a sized memo may hold zero bytes, while a string
        // ends at its first one and need not have one if it fills its field.
        if (type == bftMemo && sourceSize > 0)
            n = static_cast<size_t>(sourceSize);
        else
            n = sourceSize > 0 ? strnlen(chars, static_cast<size_t>(sourceSize)) : std::strlen(chars);
        text.single.assign(chars, n);
        text.wide = Cp1252ToUtf16(text.single);
    }
    return text;
}

// Widens by the source's own signedness: the byte 0xFF becomes -1 as bftShortInt and 255 as
// bftByte. bftCardinal takes the default branch and fits, since int64_t holds all 32-bit unsigned
// values.
int64_t ReadInteger(const void* p, uint8_t type) {
    switch (type) {
        case bftShortInt: return Load<int8_t>(p);
        case bftSmallInt: return Load<int16_t>(p);
        case bftInteger: return Load<int32_t>(p);
        case bftLargeInt: return Load<int64_t>(p);
        case bftByte: return Load<uint8_t>(p);
        case bftWord: return Load<uint16_t>(p);
        default: return Load<uint32_t>(p);
    }
}

long double ReadFloat(const void* p, uint8_t type) {
    switch (type) {
        case bftSingle: return Load<float>(p);
        case bftExtended: return ExtendedFromBytes(p);
        default: return Load<double>(p);
    }
}

// The result under construction: a byte image of the destination layout.
class TResult {
public:
    explicit TResult(uint8_t destType) : FType(destType) {}

    // Replaces whatever was there, so the result holds exactly the last value written.
    void Bytes(const void* data, size_t size) {
        FBytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }

    void Text(const AnsiString& single) {
        if (FType == bftChar || FType == bftString)
            Bytes(single.c_str(), single.size() + 1);
        else
            Wide(Cp1252ToUtf16(single));
    }

    void WideText(const WideString& wide) {
        if (FType == bftChar || FType == bftString) {
            AnsiString single = Utf16ToCp1252(wide);
            Bytes(single.c_str(), single.size() + 1);
        } else {
            Wide(wide);
        }
    }

    // The text's code units and its terminating zero, little-endian.
    void Wide(const WideString& wide) {
        // Two bytes per unit plus the terminator, so "ab" takes 6 bytes.
        FBytes.resize((wide.size() + 1) * 2);
        StoreUtf16LE(FBytes.data(), wide.c_str(), wide.size() + 1);
    }

    // The value's low bytes in the destination's width.
    void Integer(int64_t value) {
        // The full 64-bit image is written first and then cut to the target's width, without a
        // range check: 300 stored as bftByte leaves 44.
        uint8_t bytes[8];
        StoreLE(bytes, value);
        Bytes(bytes, static_cast<size_t>(GetDataTypeValueSize(FType, 0)));
    }

    // A fixed-width value in its stored byte order.
    template <class T>
    void Value(T value) {
        uint8_t bytes[sizeof(T)];
        StoreLE(bytes, value);
        Bytes(bytes, sizeof(T));
    }

    void Float(long double value) {
        switch (FType) {
            case bftSingle: {
                // Checked before the cast, because a finite value outside float's range has no
                // defined conversion. Infinities and NaN skip the check and are stored as they
                // are.
                if (std::isfinite(value) && std::fabs(value) > FLT_MAX) throw EOverflow("Floating point overflow");
                float f = static_cast<float>(value);
                Value(f);
                break;
            }
            case bftExtended: {
                uint8_t bytes[10];
                ExtendedToBytes(value, bytes);
                Bytes(bytes, 10);
                break;
            }
            // Serves bftFloat and bftCurrency, which are both stored as a double.
            default: {
                if (std::isfinite(value) && std::fabs(value) > DBL_MAX) throw EOverflow("Floating point overflow");
                double d = static_cast<double>(value);
                Value(d);
                break;
            }
        }
    }

    void Logical(bool value) {
        // True is written with all bits set, but readers test for nonzero, so other nonzero words
        // read as true too.
        uint16_t word = value ? 0xFFFF : 0;
        Value(word);
    }

    void Stamp(int32_t day, int32_t ms) {
        uint8_t bytes[8];
        StoreLE(bytes, day);
        StoreLE(bytes, 4, ms);
        Bytes(bytes, 8);
    }

    // The block passes to the caller, who frees it through the memory manager, as TTempBlock does
    // for comparisons.
    void* Finish(int32_t& size) {
        size = static_cast<int32_t>(FBytes.size());
        void* block = OAKMemoryManager().AllocBlock(size);
        std::memcpy(block, FBytes.data(), FBytes.size());
        return block;
    }

private:
    uint8_t FType;
    std::vector<uint8_t> FBytes;
};

int64_t TruncToInt64(long double value) {
    long double whole = std::trunc(value);
    // The upper bound is exclusive because 2^63 itself does not fit, while -2^63 does. Written as
    // a negated range so that NaN, which fails both comparisons, is refused as well. Within range
    // the fraction is dropped towards zero: -3.7 gives -3.
    if (!(whole >= -9223372036854775808.0L && whole < 9223372036854775808.0L))
        throw EInvalidOp("Invalid floating point operation");
    return static_cast<int64_t>(whole);
}

TFormatSettings DotSettings() {
    // A copy is changed, so the shared settings keep their own separator while the text of a
    // number is read with a point whatever they say.
    TFormatSettings settings = FormatSettings();
    settings.DecimalSeparator = '.';
    return settings;
}

void FromText(const TSourceText& text, uint8_t sourceType, TResult& result, uint8_t destType) {
    // The SQL forms of dates and times below are tried for bftChar and bftString alone; wide text
    // and memos go straight to the general parsers.
    bool plainSingle = sourceType == bftChar || sourceType == bftString;
    switch (KindOf(destType)) {
        case TKind::Text:
            if (IsWideText(sourceType))
                result.WideText(text.wide);
            else
                result.Text(text.single);
            return;
        case TKind::Integer:
            if (destType == bftLargeInt && (plainSingle || sourceType == bftWideChar || sourceType == bftWideString))
                result.Integer(StrToInt64(text.single));
            else
                result.Integer(StrToInt(text.single));
            return;
        case TKind::Float: result.Float(StrToFloat(text.single, DotSettings())); return;
        case TKind::Currency: result.Float(StrToCurr(text.single).ToDouble()); return;
        case TKind::Logical: {
            // Either "1" or "true" in any case is true; all other text, "yes" and the empty text
            // among it, is false and raises no error.
            AnsiString upper = UpperCase(text.single);
            result.Logical(upper == "1" || upper == "TRUE");
            return;
        }
        // The blob receives the characters with their terminator: "ab" becomes 3 bytes, or 6 from
        // a wide source.
        case TKind::Blob:
            if (IsWideText(sourceType))
                result.Wide(text.wide);
            else
                result.Bytes(text.single.c_str(), text.single.size() + 1);
            return;
        case TKind::Date: {
            TDateTime value;
            // The form with a time is tried before the plain date, and StrToDate only if both
            // fail. The order matters because each success fills value and ends the chain.
            if (!(plainSingle && (SQLStrToDateTime(text.single, value) || SQLStrToDate(text.single, value))))
                value = StrToDate(text.single);
            int32_t day = DateTimeToEngineDate(value);
            result.Value(day);
            return;
        }
        case TKind::Time: {
            TDateTime value;
            if (!(plainSingle && SQLStrToTime(text.single, value))) value = StrToTime(text.single);
            int32_t ms = DateTimeToEngineTime(value);
            result.Value(ms);
            return;
        }
        case TKind::DateTime: {
            TDateTime value;
            if (!(plainSingle && (SQLStrToDateTime(text.single, value) || SQLStrToDate(text.single, value))))
                value = StrToDateTime(text.single);
            TOAKTimeStamp stamp = DateTimeToEngineTimeStamp(value);
            result.Stamp(stamp.Date, stamp.Time);
            return;
        }
        default: return;
    }
}

void FromInteger(int64_t value, uint8_t sourceType, TResult& result, uint8_t destType) {
    switch (KindOf(destType)) {
        case TKind::Text:
            // A cardinal is printed as unsigned, in line with how ReadInteger widened it.
            result.Text(sourceType == bftCardinal ? UIntToStr(static_cast<uint32_t>(value)) : IntToStr(value));
            return;
        case TKind::Integer: result.Integer(value); return;
        case TKind::Float:
        case TKind::Currency: result.Float(static_cast<long double>(value)); return;
        case TKind::Date:
        case TKind::Time: {
            // The number is taken as the stored day or millisecond count itself, cut to its low 32
            // bits: 4294967297 becomes 1.
            int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value));
            result.Value(low);
            return;
        }
        // The integer supplies the day, and the time of day is zero.
        case TKind::DateTime: result.Stamp(static_cast<int32_t>(static_cast<uint32_t>(value)), 0); return;
        case TKind::Logical: result.Logical(value != 0); return;
        default: return;
    }
}

void FromFloat(long double value, TResult& result, uint8_t destType) {
    switch (KindOf(destType)) {
        case TKind::Text: result.Text(FloatToStr(value)); return;
        case TKind::Integer: result.Integer(TruncToInt64(value)); return;
        case TKind::Float:
        case TKind::Currency: result.Float(value); return;
        case TKind::Date: {
            int32_t day = static_cast<int32_t>(static_cast<uint64_t>(TruncToInt64(value)));
            result.Value(day);
            return;
        }
        case TKind::Time: {
            // Whole days are dropped, so OAKMSecsPerDay + 5 gives 5 milliseconds.
            int32_t ms = static_cast<int32_t>(TruncToInt64(value) % OAKMSecsPerDay);
            result.Value(ms);
            return;
        }
        case TKind::DateTime: {
            int64_t whole = TruncToInt64(value);
            // The whole part is the day and the fraction its share of a day: 2.5 becomes day 2 and
            // half of OAKMSecsPerDay.
            long double fraction = value - static_cast<long double>(whole);
            result.Stamp(static_cast<int32_t>(static_cast<uint64_t>(whole)),
                         static_cast<int32_t>(TruncToInt64(fraction * OAKMSecsPerDay)));
            return;
        }
        case TKind::Logical: result.Logical(value != 0.0L); return;
        default: return;
    }
}

// Serves dates, times and stamps alike; CastBuffer passes 0 for the half that the source lacks.
// The source type therefore has to be tested before day or ms is trusted to carry a value.
void FromDateParts(uint8_t sourceType, int32_t day, int32_t ms, TResult& result, uint8_t destType) {
    // Days with the time as a fraction. OAKNoDate is a marker, not a day to count with, so it adds
    // nothing.
    long double sum =
        (day == OAKNoDate ? 0.0L : static_cast<long double>(day)) + static_cast<long double>(ms) / OAKMSecsPerDay;
    switch (KindOf(destType)) {
        case TKind::Text:
            // Values that stand for nothing print as empty text: OAKNoDate for a date, 0 for a
            // time, and both together for a stamp.
            if (sourceType == bftDate)
                result.Text(day == OAKNoDate ? AnsiString() : DateToStr(EngineDateToDateTime(day)));
            else if (sourceType == bftTime)
                result.Text(ms == 0 ? AnsiString() : TimeToStr(EngineTimeToDateTime(ms)));
            else
                result.Text(day == OAKNoDate && ms == 0 ? AnsiString()
                                                        : DateTimeToStr(EngineTimeStampToDateTime({day, ms})));
            return;
        case TKind::Integer: result.Integer(sourceType == bftTime ? ms : day); return;
        // A date gives its day number and a time its raw milliseconds; a stamp alone uses the sum
        // with a day fraction.
        case TKind::Float: result.Float(sourceType == bftDate ? day : sourceType == bftTime ? ms : sum); return;
        case TKind::Currency:
            if (sourceType == bftDateTime)
                result.Float(std::round(sum * 10000.0L) / 10000.0L);
            else
                result.Float(sourceType == bftDate ? day : ms);
            return;
        case TKind::Date: {
            int32_t value = sourceType == bftTime ? ms : day;
            result.Value(value);
            return;
        }
        case TKind::Time: {
            int32_t value = sourceType == bftDate ? day % OAKMSecsPerDay : ms;
            result.Value(value);
            return;
        }
        case TKind::DateTime:
            if (sourceType == bftDate)
                result.Stamp(day, 0);
            else if (sourceType == bftTime)
                result.Stamp(OAKNoDate, ms);
            else
                result.Stamp(day, ms);
            return;
        case TKind::Logical:
            if (sourceType == bftDate)
                result.Logical(day != OAKNoDate);
            else if (sourceType == bftTime)
                result.Logical(ms != 0);
            else
                result.Logical(!(day == OAKNoDate && ms == 0));
            return;
        default: return;
    }
}

void FromLogical(bool value, TResult& result, uint8_t destType) {
    switch (KindOf(destType)) {
        // FromText reads both words back to the same value, since it compares in upper case.
        case TKind::Text: result.Text(value ? "True" : "False"); return;
        case TKind::Integer: result.Integer(value ? 1 : 0); return;
        case TKind::Float: result.Float(value ? 1.0L : 0.0L); return;
        case TKind::Logical: result.Logical(value); return;
        default: return;
    }
}

void FromCurrency(double value, TResult& result, uint8_t destType) {
    switch (KindOf(destType)) {
        case TKind::Text: result.Text(CurrToStr(Currency::FromDouble(value))); return;
        case TKind::Integer: result.Integer(TruncToInt64(value)); return;
        case TKind::Float:
        case TKind::Currency: result.Float(value); return;
        case TKind::Logical: result.Logical(value != 0.0); return;
        default: return;
    }
}

// Bytes a same-type copy takes.
int32_t SameTypeSize(const void* source, int32_t sourceSize, uint8_t type) {
    switch (type) {
        case bftChar:
        case bftString:
            // One byte of the size is kept for the terminator: with size 5, "abcdef" counts 4
            // characters and gives 5. Without a size the terminator has to be there.
            return static_cast<int32_t>(sourceSize > 0 ? strnlen(static_cast<const char*>(source), sourceSize - 1)
                                                       : std::strlen(static_cast<const char*>(source))) +
                   1;
        case bftWideChar:
        case bftWideString: return static_cast<int32_t>(ReadText(source, sourceSize, type).wide.size() + 1) * 2;
        case bftBlob:
        case bftMemo:
        case bftWideMemo:
        case bftBytes:
        case bftVarBytes:
            if (sourceSize > 0) return sourceSize;
            if (type == bftMemo) return static_cast<int32_t>(std::strlen(static_cast<const char*>(source)));
            if (type == bftWideMemo) return static_cast<int32_t>(ReadText(source, sourceSize, type).wide.size()) * 2;
            // Nothing marks the end of a blob, so without a size its length cannot be known;
            // CastBuffer turns the -1 into error 30052.
            return -1;
        default: return GetDataTypeValueSize(type, 0);
    }
}

// Code 30052 stands for a pair of types without a conversion or a source without a usable size,
// 30051 for a conversion that was tried and failed on the value.
[[noreturn]] void RaiseCast(int32_t code, uint8_t sourceType, uint8_t destType) {
    throw EOAKException(code, "Cannot cast from '%s' to '%s'",
                        {BaseTypeToSQLName(sourceType), BaseTypeToSQLName(destType)});
}

}  // namespace

// Reads the source by its kind, lets the matching From function write the target's bytes into a
// TResult, and returns them as a new block with its size in destSize. The caller owns the block.
// The source is not changed.
void* CastBuffer(const void* source, int32_t sourceSize, uint8_t sourceType, uint8_t destType, int32_t& destSize) {
    if (source == nullptr) throw EOAKException(30140, "Value is Null");
    // Types without a kind, such as bftBytes, skip the copy and are refused below, even when
    // source and target are the same.
    if (sourceType == destType && KindOf(sourceType) != TKind::None) {
        int32_t size = SameTypeSize(source, sourceSize, sourceType);
        if (size <= 0) RaiseCast(30052, sourceType, destType);
        TResult result(destType);
        if (IsStringType(sourceType)) {
            // String types are rebuilt and not copied byte for byte, so the result ends at the
            // source's terminator and has its own even if the source filled its field.
            TSourceText text = ReadText(source, sourceSize, sourceType);
            FromText(text, sourceType, result, destType);
        } else {
            result.Bytes(source, static_cast<size_t>(size));
        }
        return result.Finish(destSize);
    }
    // Raised outside the try block, or the catch below would turn 30052 into 30051.
    if (!HasConversion(sourceType, destType)) RaiseCast(30052, sourceType, destType);
    try {
        TResult result(destType);
        switch (KindOf(sourceType)) {
            case TKind::Text: FromText(ReadText(source, sourceSize, sourceType), sourceType, result, destType); break;
            case TKind::Integer: FromInteger(ReadInteger(source, sourceType), sourceType, result, destType); break;
            case TKind::Float: FromFloat(ReadFloat(source, sourceType), result, destType); break;
            case TKind::Date: FromDateParts(sourceType, Load<int32_t>(source), 0, result, destType); break;
            case TKind::Time: FromDateParts(sourceType, 0, Load<int32_t>(source), result, destType); break;
            case TKind::DateTime: {
                auto stamp = LoadStamp(source);
                FromDateParts(sourceType, stamp.Date, stamp.Time, result, destType);
                break;
            }
            case TKind::Logical: FromLogical(Load<uint16_t>(source) != 0, result, destType); break;
            case TKind::Currency: FromCurrency(Load<double>(source), result, destType); break;
            default: RaiseCast(30052, sourceType, destType);
        }
        return result.Finish(destSize);
    } catch (...) {
        // Parse errors, overflows and failed allocations all leave as one error that names both
        // types, so callers need to expect a single exception type from a failed conversion.
        RaiseCast(30051, sourceType, destType);
    }
}

// For callers that can tell the result's length from its type or its terminator. The returned
// block must still be freed.
void* CastBufferSimple(const void* source, int32_t sourceSize, uint8_t sourceType, uint8_t destType) {
    int32_t size = 0;
    return CastBuffer(source, sourceSize, sourceType, destType, size);
}
