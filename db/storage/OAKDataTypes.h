// The engine's type ids and their names: base types (the value layout), advanced types (what a column
// definition stores), the dataset field types of the data-access layer, the SQL type-name table that ties them
// together, predicates on type ids, the stored DATE/TIME/DATETIME encodings, the SQL date and time literal
// parsers and LIKE matching.
//
// Stored encodings (little-endian):
//   DATE      i32 day number, day 1 = 1 January of year 1 (30 December 1899 = 693594)
//   TIME      i32 milliseconds since midnight (0 .. 86,399,999 for a time of day)
//   DATETIME  {i32 DATE day number, i32 TIME milliseconds}, 8 bytes
#pragma once

#include <climits>
#include <cstdint>

#include "platform/data/DB.h"
#include "platform/os/SysTypes.h"

enum TOAKBaseFieldType : uint8_t {
    bftUnknown = 0,
    bftChar = 1,
    bftWideChar = 2,
    bftString = 3,
    bftWideString = 4,
    bftShortInt = 5,
    bftSmallInt = 6,
    bftInteger = 7,
    bftLargeInt = 8,
    bftByte = 9,
    bftWord = 10,
    bftCardinal = 11,
    bftSingle = 12,
    bftFloat = 13,
    bftExtended = 14,
    bftDate = 15,
    bftTime = 16,
    bftDateTime = 17,
    bftBlob = 18,
    bftMemo = 19,
    bftWideMemo = 20,
    bftLogical = 21,
    bftCurrency = 22,
    bftBytes = 23,
    bftVarBytes = 24,
};

enum TOAKAdvancedFieldType : uint8_t {
    aftUnknown = 0,
    aftChar = 1,
    aftString = 2,
    aftWideChar = 3,
    aftWideString = 4,
    aftShortInt = 5,
    aftSmallInt = 6,
    aftInteger = 7,
    aftLargeInt = 8,
    aftByte = 9,
    aftWord = 10,
    aftCardinal = 11,
    aftAutoInc = 12,
    aftAutoIncShortInt = 13,
    aftAutoIncSmallInt = 14,
    aftAutoIncInteger = 15,
    aftAutoIncLargeInt = 16,
    aftAutoIncByte = 17,
    aftAutoIncWord = 18,
    aftAutoIncCardinal = 19,
    aftSingle = 20,
    aftFloat = 21,
    aftExtended = 22,
    aftLogical = 23,
    aftCurrency = 24,
    aftDate = 25,
    aftTime = 26,
    aftDateTime = 27,
    aftTimeStamp = 28,
    aftBytes = 29,
    aftVarBytes = 30,
    aftBlob = 31,
    aftGraphic = 32,
    aftMemo = 33,
    aftFormattedMemo = 34,
    aftWideMemo = 35,
    aftGuid = 36,
};

// TFieldType is the dataset framework's field type (platform/data/DB.h).

// One row of the SQL type table; the 60 rows are searched first to last and the first match wins.
struct TOAKSQLTypeRow {
    const char* Name;
    uint8_t AdvancedType;
    uint8_t BaseType;
    TFieldType FieldType;
};
inline constexpr int SQLTypeTableCount = 60;
extern const TOAKSQLTypeRow SQLTypeTable[SQLTypeTableCount];

// 0 (or ftUnknown, or "Unknown") when no row matches.
uint8_t AdvancedTypeToBaseType(uint8_t advancedType);
uint8_t BaseTypeToAdvancedType(uint8_t baseType);
TFieldType AdvancedTypeToFieldType(uint8_t advancedType);
AnsiString AdvancedTypeToSQLName(uint8_t advancedType);
AnsiString BaseTypeToSQLName(uint8_t baseType);
// Raises 30289 "Unknown DataType: '%s'" (the field type's number) when no row carries the field type.
uint8_t FieldTypeToAdvancedType(TFieldType fieldType);

// BLOB, MEMO and wide MEMO (asked of every column of every row written, hence inline).
inline bool IsBlobBaseType(uint8_t baseType) { return baseType >= bftBlob && baseType <= bftWideMemo; }
bool IsBlobAdvancedType(uint8_t advancedType);
// A MEMO or wide MEMO: a BLOB that holds text.
bool IsMemoAdvancedType(uint8_t advancedType);
bool IsStringType(uint8_t type);
bool IsStringOrGuidAdvancedType(uint8_t advancedType);
bool IsWideStringBaseType(uint8_t baseType);
bool IsWideStringAdvancedType(uint8_t advancedType);
bool IsBytesAdvancedType(uint8_t advancedType);
bool IsAutoincAdvancedType(uint8_t advancedType);
bool IsNumericBaseType(uint8_t baseType);
bool IsDateTimeBaseType(uint8_t baseType);
bool IsSizedAdvancedType(uint8_t advancedType);
bool IsNonBinaryAdvancedType(uint8_t advancedType);

// The stored DATETIME pair.
struct TOAKTimeStamp {
    int32_t Date;
    int32_t Time;
};
static_assert(sizeof(TOAKTimeStamp) == 8);

inline constexpr int32_t OAKDateDelta = 693594;
inline constexpr int32_t OAKMSecsPerDay = 86400000;
// The day number that means "no date".
inline constexpr int32_t OAKNoDate = INT32_MIN;

// Day numbers that do not fit 32 bits raise the runtime's EIntOverflow.
TDateTime EngineDateToDateTime(int32_t day);
int32_t DateTimeToEngineDate(TDateTime value);
TDateTime EngineTimeToDateTime(int32_t milliseconds);
int32_t DateTimeToEngineTime(TDateTime value);
TDateTime EngineTimeStampToDateTime(const TOAKTimeStamp& stamp);
TOAKTimeStamp DateTimeToEngineTimeStamp(TDateTime value);

// SQL literals: "yyyy?mm?dd", "hh?nn?ss", "yyyy?mm?dd?hh?nn?ss" with any single separators and at most one
// trailing character. Malformed digit groups and impossible dates or times (month 13, 10:60:00) give false.
bool SQLStrToDate(const AnsiString& text, TDateTime& value);
bool SQLStrToTime(const AnsiString& text, TDateTime& value);
bool SQLStrToDateTime(const AnsiString& text, TDateTime& value);

// LIKE: '%' any run, '_' any one character, the escape character makes the next pattern character literal.
// A '%' that is not the pattern's last character never matches an empty rest of the text.
bool LikeMatchAnsi(const char* text, const char* pattern, bool useEscape, bool caseInsensitive, char escapeChar);
bool LikeMatchWide(const char16_t* text, const char16_t* pattern, bool useEscape, bool caseInsensitive,
                   char16_t escapeChar);
