/*
 * Maps the engine's type ids to one another through one table and converts dates and times between
 * stored integers and TDateTime doubles. The id and name lookups scan SQLTypeTable through
 * FindRow, so they all depend on its row order. The predicates test id ranges directly, except
 * IsMemoAdvancedType, which goes through the table. The literal parsers split text into digit
 * groups first and leave the calendar and clock checks to TryEncodeDate and TryEncodeTime. Nothing
 * here keeps state between calls.
 */
#include "db/storage/OAKDataTypes.h"

#include <cmath>

#include "db/storage/OAKException.h"
#include "platform/rtl/DateUtils.h"

// Row order decides every lookup on a value that several rows share. INTEGER stands before
// AUTOINC, so base type 7 gives advanced type 7 and not 12; FLOAT stands before SINGLE, so ftFloat
// gives 21 and not 20. The second FLOAT row is reached only by a search for ftBCD. A new alias
// goes below the row whose name AdvancedTypeToSQLName has to return. The row count must equal
// SQLTypeTableCount: missing rows would be zero-filled and match id 0 with a null name.
const TOAKSQLTypeRow SQLTypeTable[SQLTypeTableCount] = {
    {"CHAR", 1, 1, ftFixedChar},
    {"FIXEDCHAR", 1, 1, ftFixedChar},
    {"STRING", 2, 3, ftString},
    {"VARCHAR", 2, 3, ftString},
    {"VARCHAR2", 2, 3, ftString},
    {"WIDECHAR", 3, 2, ftWideString},
    {"FIXEDWIDECHAR", 3, 2, ftWideString},
    {"WIDESTRING", 4, 4, ftWideString},
    {"WIDEVARCHAR", 4, 4, ftWideString},
    {"SMALLINT", 6, 6, ftSmallint},
    {"SIGNEDINT16", 6, 6, ftSmallint},
    {"SHORTINT", 5, 5, ftSmallint},
    {"SIGNEDINT8", 5, 5, ftSmallint},
    {"INTEGER", 7, 7, ftInteger},
    {"SIGNEDINT32", 7, 7, ftInteger},
    {"LARGEINT", 8, 8, ftLargeint},
    {"INT64", 8, 8, ftLargeint},
    {"SIGNEDINT64", 8, 8, ftLargeint},
    {"WORD", 10, 10, ftWord},
    {"UNSIGNEDINT16", 10, 10, ftWord},
    {"BYTE", 9, 9, ftWord},
    {"UNSIGNEDINT8", 9, 9, ftWord},
    {"CARDINAL", 11, 11, ftLargeint},
    {"UNSIGNEDINT32", 11, 11, ftLargeint},
    {"AUTOINC", 12, 7, ftAutoInc},
    {"AUTOINCSHORTINT", 13, 5, ftAutoInc},
    {"AUTOINCSMALLINT", 14, 6, ftAutoInc},
    {"AUTOINCINTEGER", 15, 7, ftAutoInc},
    {"AUTOINCLARGEINT", 16, 8, ftLargeint},
    {"AUTOINCBYTE", 17, 9, ftAutoInc},
    {"AUTOINCWORD", 18, 10, ftAutoInc},
    {"AUTOINCCARDINAL", 19, 11, ftAutoInc},
    {"FLOAT", 21, 13, ftFloat},
    {"FLOAT", 21, 13, ftBCD},
    {"SINGLE", 20, 12, ftFloat},
    {"DOUBLE", 21, 13, ftFloat},
    {"EXTENDED", 22, 14, ftFloat},
    {"LOGICAL", 23, 21, ftBoolean},
    {"BOOLEAN", 23, 21, ftBoolean},
    {"BOOL", 23, 21, ftBoolean},
    {"BIT", 23, 21, ftBoolean},
    {"CURRENCY", 24, 22, ftCurrency},
    {"MONEY", 24, 22, ftCurrency},
    {"DATE", 25, 15, ftDate},
    {"TIME", 26, 16, ftTime},
    {"DATETIME", 27, 17, ftDateTime},
    {"TIMESTAMP", 28, 17, ftTimeStamp},
    {"BYTES", 29, 23, ftBytes},
    {"VARBYTES", 30, 24, ftVarBytes},
    {"BLOB", 31, 18, ftBlob},
    {"BLOB", 31, 18, ftParadoxOle},
    {"BLOB", 31, 18, ftTypedBinary},
    {"BLOB", 31, 18, ftDBaseOle},
    {"GRAPHIC", 32, 18, ftGraphic},
    {"MEMO", 33, 19, ftMemo},
    {"CLOB", 33, 19, ftMemo},
    {"FORMATTEDMEMO", 34, 19, ftFmtMemo},
    {"WIDEMEMO", 35, 20, ftBlob},
    {"WIDECLOB", 35, 20, ftMemo},
    {"GUID", 36, 1, ftGuid},
};

namespace {

// Returns a pointer into the static table, so the result stays valid for the whole run; nullptr
// leaves the fallback value to the caller.
template <class Match>
const TOAKSQLTypeRow* FindRow(Match match) {
    for (const TOAKSQLTypeRow& row : SQLTypeTable)
        if (match(row)) return &row;
    return nullptr;
}

[[noreturn]] void RaiseIntOverflow() { throw EIntOverflow("Integer overflow"); }

}  // namespace

uint8_t AdvancedTypeToBaseType(uint8_t advancedType) {
    const TOAKSQLTypeRow* row = FindRow([&](const TOAKSQLTypeRow& r) { return r.AdvancedType == advancedType; });
    return row ? row->BaseType : 0;
}

// Not a true inverse of AdvancedTypeToBaseType: 36 (GUID) maps to base type 1, which maps back to
// 1 (CHAR).
uint8_t BaseTypeToAdvancedType(uint8_t baseType) {
    const TOAKSQLTypeRow* row = FindRow([&](const TOAKSQLTypeRow& r) { return r.BaseType == baseType; });
    return row ? row->AdvancedType : 0;
}

TFieldType AdvancedTypeToFieldType(uint8_t advancedType) {
    const TOAKSQLTypeRow* row = FindRow([&](const TOAKSQLTypeRow& r) { return r.AdvancedType == advancedType; });
    return row ? row->FieldType : ftUnknown;
}

AnsiString AdvancedTypeToSQLName(uint8_t advancedType) {
    const TOAKSQLTypeRow* row = FindRow([&](const TOAKSQLTypeRow& r) { return r.AdvancedType == advancedType; });
    return row ? row->Name : "Unknown";
}

AnsiString BaseTypeToSQLName(uint8_t baseType) {
    const TOAKSQLTypeRow* row = FindRow([&](const TOAKSQLTypeRow& r) { return r.BaseType == baseType; });
    return row ? row->Name : "Unknown";
}

uint8_t FieldTypeToAdvancedType(TFieldType fieldType) {
    const TOAKSQLTypeRow* row = FindRow([&](const TOAKSQLTypeRow& r) { return r.FieldType == fieldType; });
    // A missing field type raises here, while the other lookups fall back to a default value.
    if (row == nullptr)
        throw EOAKException(30289, "Unknown DataType: '%s'", {std::to_string(static_cast<int>(fieldType))});
    return row->AdvancedType;
}

bool IsBlobAdvancedType(uint8_t t) { return t >= 31 && t <= 35; }
// Ids 33 and 34 share the memo base type and 35 has the wide one; 31 and 32 map to the plain BLOB
// base type and give false.
bool IsMemoAdvancedType(uint8_t t) {
    const uint8_t base = AdvancedTypeToBaseType(t);
    return base == bftMemo || base == bftWideMemo;
}
// Works for base and advanced ids alike, because both numberings keep their strings in 1 to 4.
bool IsStringType(uint8_t t) { return t >= 1 && t <= 4; }
bool IsStringOrGuidAdvancedType(uint8_t t) { return IsStringType(t) || t == 36; }
// Base and advanced ids swap 2 and 3: wide CHAR is 2 as a base type but 3 as an advanced type, so
// the two wide-string tests are not interchangeable.
bool IsWideStringBaseType(uint8_t t) { return t == 2 || t == 4; }
bool IsWideStringAdvancedType(uint8_t t) { return t == 3 || t == 4; }
bool IsBytesAdvancedType(uint8_t t) { return t == 29 || t == 30; }
bool IsAutoincAdvancedType(uint8_t t) { return t >= 12 && t <= 19; }
// Currency (22) lies outside the numeric run 5 to 14 and needs its own test.
bool IsNumericBaseType(uint8_t t) { return (t >= 5 && t <= 14) || t == 22; }
bool IsDateTimeBaseType(uint8_t t) { return t >= 15 && t <= 17; }
bool IsSizedAdvancedType(uint8_t t) { return IsStringType(t) || t == 29 || t == 30 || t == 36; }
// The gap leaves out 29 to 32 (the byte types, BLOB and GRAPHIC); GUID (36) is outside both ranges
// too.
bool IsNonBinaryAdvancedType(uint8_t t) { return (t >= 1 && t <= 28) || (t >= 33 && t <= 35); }

TDateTime EngineDateToDateTime(int32_t day) {
    // Widened to 64 bits so that the subtraction cannot wrap. Only the lower bound can be crossed,
    // as the delta is positive: day 693595 gives 1.0, while OAKNoDate raises and has to be handled
    // before the call.
    int64_t result = static_cast<int64_t>(day) - OAKDateDelta;
    if (result < INT32_MIN) RaiseIntOverflow();
    return static_cast<TDateTime>(result);
}

int32_t DateTimeToEngineDate(TDateTime value) {
    double whole = std::trunc(value);
    // Written as a negated range test so that NaN, which fails both comparisons, raises as well.
    // It must precede the cast, since converting an out-of-range double to an integer is
    // undefined. For 36526.5 the whole part 36526 gives day 730120.
    if (!(whole >= static_cast<double>(INT32_MIN) && whole <= static_cast<double>(INT32_MAX))) RaiseIntOverflow();
    int64_t result = static_cast<int64_t>(whole) + OAKDateDelta;
    if (result > INT32_MAX) RaiseIntOverflow();
    return static_cast<int32_t>(result);
}

TDateTime EngineTimeToDateTime(int32_t milliseconds) {
    double days = static_cast<double>(milliseconds) / OAKMSecsPerDay;
    // Drops whole days, so 90,000,000 ms (25 hours) comes back as one hour.
    return days - std::trunc(days);
}

int32_t DateTimeToEngineTime(TDateTime value) {
    if (!std::isfinite(value)) RaiseIntOverflow();
    // The fraction keeps the sign of the value: -1.25 gives -0.25 and so -21,600,000 ms.
    double fraction = value - std::trunc(value);
    // Rounds to the nearest millisecond because most times have no exact binary day fraction;
    // truncation could lose one.
    return static_cast<int32_t>(std::nearbyint(fraction * OAKMSecsPerDay));
}

TDateTime EngineTimeStampToDateTime(const TOAKTimeStamp& stamp) {
    return EngineDateToDateTime(stamp.Date) + EngineTimeToDateTime(stamp.Time);
}

TOAKTimeStamp DateTimeToEngineTimeStamp(TDateTime value) {
    return {DateTimeToEngineDate(value), DateTimeToEngineTime(value)};
}

namespace {

// Reads the digit groups of an SQL literal; each group must have exactly its width and the text may hold at
// most one character after the last group.
bool ReadDigitGroups(const AnsiString& text, const int* widths, int count, int* values) {
    size_t position = 0;
    for (int g = 0; g < count; ++g) {
        int digits = 0;
        int value = 0;
        while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
            // Accumulation stops after nine digits, which keeps the int from overflowing; digits
            // goes on counting, so an overlong group still fails the width test.
            if (digits < 9) value = value * 10 + (text[position] - '0');
            ++digits;
            ++position;
        }
        if (digits != widths[g]) return false;
        values[g] = value;
        // Steps over the separator without looking at it. After the last group of "2024-01-15"
        // position becomes 11, which accepts a text of 10 or 11 characters and refuses 12.
        ++position;
    }
    return position >= text.size();
}

}  // namespace

bool SQLStrToDate(const AnsiString& text, TDateTime& value) {
    static const int widths[3] = {4, 2, 2};
    int v[3];
    if (!ReadDigitGroups(text, widths, 3, v)) return false;
    return TryEncodeDate(static_cast<Word>(v[0]), static_cast<Word>(v[1]), static_cast<Word>(v[2]), value);
}

bool SQLStrToTime(const AnsiString& text, TDateTime& value) {
    static const int widths[3] = {2, 2, 2};
    int v[3];
    if (!ReadDigitGroups(text, widths, 3, v)) return false;
    return TryEncodeTime(static_cast<Word>(v[0]), static_cast<Word>(v[1]), static_cast<Word>(v[2]), 0, value);
}

bool SQLStrToDateTime(const AnsiString& text, TDateTime& value) {
    static const int widths[6] = {4, 2, 2, 2, 2, 2};
    int v[6];
    if (!ReadDigitGroups(text, widths, 6, v)) return false;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(static_cast<Word>(v[0]), static_cast<Word>(v[1]), static_cast<Word>(v[2]), date) ||
        !TryEncodeTime(static_cast<Word>(v[3]), static_cast<Word>(v[4]), static_cast<Word>(v[5]), 0, time))
        return false;
    // A TDateTime before 30 December 1899 counts its time away from zero: date -1 at 06:00 is
    // -1.25, not -0.75. The output is written only once both parts are valid.
    value = date < 0 ? date - time : date + time;
    return true;
}
