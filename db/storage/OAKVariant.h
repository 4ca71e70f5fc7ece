// The engine's value: one value of one of the 24 base types (TOAKBaseFieldType) held in a block of engine memory
// in the type's own layout, with a null flag; plus the shared routines on raw typed buffers: value sizes,
// conversion between base types (CastBuffer), the common type of two operands (GetOperatorResultType) and
// comparison (CompareBuffers).
//
// Value layouts (GetDataTypeValueSize; length = declared characters for strings, bytes for BYTES/VARBYTES):
//
// | id | type       | size             | layout                                                   |
// |----|------------|------------------|----------------------------------------------------------|
// | 1  | CHAR       | length + 1       | single-byte characters, zero terminated                  |
// | 2  | WIDECHAR   | (length + 1) * 2 | UTF-16 code units, zero terminated                       |
// | 3  | STRING     | length + 1       | as CHAR                                                  |
// | 4  | WIDESTRING | (length + 1) * 2 | as WIDECHAR                                              |
// | 5  | SHORTINT   | 1                | i8                                                       |
// | 6  | SMALLINT   | 2                | i16                                                      |
// | 7  | INTEGER    | 4                | i32                                                      |
// | 8  | LARGEINT   | 8                | i64                                                      |
// | 9  | BYTE       | 1                | u8                                                       |
// | 10 | WORD       | 2                | u16                                                      |
// | 11 | CARDINAL   | 4                | u32                                                      |
// | 12 | SINGLE     | 4                | IEEE single                                              |
// | 13 | FLOAT      | 8                | IEEE double                                              |
// | 14 | EXTENDED   | 10               | x87 80-bit extended                                      |
// | 15 | DATE       | 4                | i32 day number (OAKDataTypes.h)                          |
// | 16 | TIME       | 4                | i32 milliseconds                                         |
// | 17 | DATETIME   | 8                | {i32 day number, i32 milliseconds}                       |
// | 18 | BLOB       | 10               | in a value: the BLOB's bytes (10 is the record slot)     |
// | 19 | MEMO       | 10               | in a value: single-byte text without terminator          |
// | 20 | WIDEMEMO   | 10               | in a value: UTF-16 text without terminator               |
// | 21 | LOGICAL    | 2                | u16: 0 false, anything else true; true is written 0xFFFF |
// | 22 | CURRENCY   | 8                | IEEE double                                              |
// | 23 | BYTES      | length           | raw bytes                                                |
// | 24 | VARBYTES   | length           | raw bytes                                                |
//
// Stored form of a value (SaveToStream / LoadFromStream), little-endian:
//
// | offset | width | field                                              | short write / read |
// |--------|-------|----------------------------------------------------|--------------------|
// | 0      | 1     | base type (0-24)                                   | 10179 / 10183      |
// | 1      | 1     | null flag: 0 a value follows, 255 null             | 10180 / 10184      |
// | 2      | 4     | size (i32), only when the flag is 0                | 10181 / 10185      |
// | 6      | size  | value bytes in the type's layout, only when 0      | 10182 / 10186      |
//
// A stored type, flag or size that cannot be right raises 10603 "Invalid stored value (%s)".
#pragma once

#include <cstdint>

#include "db/storage/OAKDataTypes.h"
#include "platform/os/SysTypes.h"

class TStream;
class Variant;

// Value size of a type; 30050 "Unknown DataType: '%s'" for an unknown type, 10604 "Invalid data size %d for
// type '%s'" for a length that gives no sensible size.
int32_t GetDataTypeValueSize(uint8_t baseType, int32_t length);

// A new engine-memory block holding the typed variable at value (an AnsiString for CHAR/STRING, a WideString for
// WIDECHAR/WIDESTRING, otherwise a variable of the type's layout); the caller owns it.
void MakeValueBuffer(uint8_t baseType, const void* value, void*& block, int32_t& size);

// Converts a typed buffer into a new engine-memory block of destType (owned by the caller). sourceSize is used
// for MEMO and WIDEMEMO sources (-1 or 0: up to the first zero). 30052 "Cannot cast from '%s' to '%s'" when the
// pair has no conversion; 30051 with the same text when the conversion fails.
void* CastBuffer(const void* source, int32_t sourceSize, uint8_t sourceType, uint8_t destType, int32_t& destSize);
void* CastBufferSimple(const void* source, int32_t sourceSize, uint8_t sourceType, uint8_t destType);

// The base type in which an operation (comparison false) or a comparison (true) of the two types is carried out;
// 0 when they are incompatible. Not symmetric.
uint8_t GetOperatorResultType(uint8_t left, uint8_t right, bool comparison);
uint8_t GetAdvancedOperatorResultType(uint8_t left, uint8_t right, bool comparison);

// Comparison result codes.
inline constexpr uint8_t cmpEqual = 0;
inline constexpr uint8_t cmpLess = 1;
inline constexpr uint8_t cmpGreater = 2;
inline constexpr uint8_t cmpFirstNull = 3;
inline constexpr uint8_t cmpSecondNull = 4;
inline constexpr uint8_t cmpBothNull = 5;

// Compares two typed buffers: 0 equal, 1 less, 2 greater, 3 first null, 4 second null, 5 both null. length
// limits string comparisons to that many characters (-1: whole text). The sizes matter only for MEMO and
// WIDEMEMO buffers, which carry no terminator (-1: up to the first zero).
uint8_t CompareBuffers(const void* first, const void* second, uint8_t firstType, uint8_t secondType, bool firstNull,
                       bool secondNull, int32_t length, bool caseInsensitive, uint32_t locale, int32_t firstSize = -1,
                       int32_t secondSize = -1);
// -1 for codes 1 and 3, 1 for 2 and 4, 0 for 0 and 5: a null sorts before every value.
int32_t CompareBuffersInt(const void* first, const void* second, uint8_t firstType, uint8_t secondType, bool firstNull,
                          bool secondNull, int32_t length, bool caseInsensitive, uint32_t locale);

// Whether a type's values are fixed-width numbers, dates, times or logicals ordered by CompareFixedValues.
bool IsFixedCompareType(uint8_t type);
// Orders two non-null values of one such type as CompareBuffers does: cmpLess, cmpEqual or cmpGreater.
uint8_t CompareFixedValues(uint8_t type, const void* first, const void* second);

// Loads and stores the 10-byte x87 extended layout.
long double ExtendedFromBytes(const void* bytes);
void ExtendedToBytes(long double value, void* bytes);

class TOAKVariant {
public:
    explicit TOAKVariant(uint8_t baseType = 0);
    virtual ~TOAKVariant();
    TOAKVariant(const TOAKVariant&) = delete;
    TOAKVariant& operator=(const TOAKVariant&) = delete;

    // Frees an owned block; the value becomes null, owned, of newType.
    void Clear(uint8_t newType);
    // Sets the null flag only; block and type stay.
    void SetNull() { FNull = true; }
    bool IsNull() const { return FNull || FData == nullptr; }
    // 30016 "Value is Null".
    void CheckNotNull() const;

    // With copy false the value points at the caller's bytes (which must outlive it) without owning them. A size
    // of 0 leaves the value null.
    void SetData(const void* buffer, int32_t size, bool copy, uint8_t baseType);
    // False when null or a string of fewer than 2 bytes; 20056 "Buffer size exceeded" when maxSize (not -1) is
    // too small.
    bool GetData(void* buffer, int32_t maxSize) const;
    void Assign(const TOAKVariant& source, bool copy);
    void SetDataType(uint8_t newType);
    void CastTo(uint8_t newType);

    uint8_t GetBaseType() const { return FBaseType; }
    int32_t GetSize() const { return FSize; }
    const uint8_t* GetDataPointer() const { return FData; }
    bool GetOwned() const { return !FNotOwned; }

    // value points at an AnsiString (types 1, 3), a WideString (2, 4) or a variable of the type's layout.
    void SetAsValue(const void* value, uint8_t sourceType);
    void GetAsValue(void* value, uint8_t wantedType) const;

    void SetAsShortInt(int8_t v) { SetAsValue(&v, bftShortInt); }
    int8_t GetAsShortInt() const { return Get<int8_t>(bftShortInt); }
    void SetAsSmallInt(int16_t v) { SetAsValue(&v, bftSmallInt); }
    int16_t GetAsSmallInt() const { return Get<int16_t>(bftSmallInt); }
    void SetAsInteger(int32_t v) { SetAsValue(&v, bftInteger); }
    int32_t GetAsInteger() const { return Get<int32_t>(bftInteger); }
    void SetAsInt64(int64_t v) { SetAsValue(&v, bftLargeInt); }
    int64_t GetAsInt64() const { return Get<int64_t>(bftLargeInt); }
    void SetAsByte(uint8_t v) { SetAsValue(&v, bftByte); }
    uint8_t GetAsByte() const { return Get<uint8_t>(bftByte); }
    void SetAsWord(uint16_t v) { SetAsValue(&v, bftWord); }
    uint16_t GetAsWord() const { return Get<uint16_t>(bftWord); }
    void SetAsCardinal(uint32_t v) { SetAsValue(&v, bftCardinal); }
    uint32_t GetAsCardinal() const { return Get<uint32_t>(bftCardinal); }
    void SetAsString(const AnsiString& v) { SetAsValue(&v, bftString); }
    AnsiString GetAsString() const;
    void SetAsWideString(const WideString& v) { SetAsValue(&v, bftWideString); }
    WideString GetAsWideString() const;
    void SetAsSingle(float v) { SetAsValue(&v, bftSingle); }
    float GetAsSingle() const { return Get<float>(bftSingle); }
    void SetAsDouble(double v) { SetAsValue(&v, bftFloat); }
    double GetAsDouble() const { return Get<double>(bftFloat); }
    void SetAsExtended(long double v);
    long double GetAsExtended() const;
    void SetAsEngineDate(int32_t v) { SetAsValue(&v, bftDate); }
    int32_t GetAsEngineDate() const { return Get<int32_t>(bftDate); }
    void SetAsDate(TDateTime v) { SetAsEngineDate(DateTimeToEngineDate(v)); }
    TDateTime GetAsDate() const { return EngineDateToDateTime(GetAsEngineDate()); }
    void SetAsEngineTime(int32_t v) { SetAsValue(&v, bftTime); }
    int32_t GetAsEngineTime() const { return Get<int32_t>(bftTime); }
    void SetAsTime(TDateTime v) { SetAsEngineTime(DateTimeToEngineTime(v)); }
    TDateTime GetAsTime() const { return EngineTimeToDateTime(GetAsEngineTime()); }
    void SetAsEngineTimeStamp(const TOAKTimeStamp& v) { SetAsValue(&v, bftDateTime); }
    TOAKTimeStamp GetAsEngineTimeStamp() const { return Get<TOAKTimeStamp>(bftDateTime); }
    void SetAsDateTime(TDateTime v) { SetAsEngineTimeStamp(DateTimeToEngineTimeStamp(v)); }
    TDateTime GetAsDateTime() const { return EngineTimeStampToDateTime(GetAsEngineTimeStamp()); }
    void SetAsBoolean(bool v);
    bool GetAsBoolean() const { return Get<uint16_t>(bftLogical) != 0; }
    void SetAsCurrency(double v) { SetAsValue(&v, bftCurrency); }
    double GetAsCurrency() const { return Get<double>(bftCurrency); }

    // Exchange with the runtime's Variant. 30113 / 30114 "Unsupported Variant Type %s" for a variant type code
    // or a base type (19, 20, 23, 24) that has no counterpart.
    void SetAsVariant(const Variant& v);
    Variant GetAsVariant() const;

    bool IsNumeric() const { return IsNumericBaseType(FBaseType); }
    bool IsString() const { return IsStringType(FBaseType); }
    bool IsWideString() const { return IsWideStringBaseType(FBaseType); }
    bool IsBlob() const { return IsBlobBaseType(FBaseType); }
    bool IsDateTime() const { return IsDateTimeBaseType(FBaseType); }
    // Characters without the terminator; -1 for a null or non-string value.
    int32_t GetStringLength() const;

    // CompareBuffers of the two values (locale 0x400). limitToShorter compares strings over the shorter length;
    // without rawCode the null codes fold: 3 to 1, 4 to 2, 5 to 0.
    uint8_t Compare(const TOAKVariant& other, bool rawCode, bool limitToShorter, bool caseInsensitive) const;
    // Case-sensitive equality of two non-null single-byte texts of one type, from their bytes alone: that
    // collation makes only identical texts equal. False when the values are not such a pair.
    bool EqualTextBytes(const TOAKVariant& other, bool& equal) const;

    void Negate();
    void Add(const TOAKVariant& other);
    void Multiply(const TOAKVariant& other);
    void Divide(const TOAKVariant& other);

    void LoadFromStream(TStream& stream);
    void SaveToStream(TStream& stream) const;

private:
    template <class T>
    T Get(uint8_t type) const {
        T value{};
        GetAsValue(&value, type);
        return value;
    }
    void TakeBlock(void* block, int32_t size);
    void Arithmetic(const TOAKVariant& other, char op);
    // Arithmetic of two values of base type Type (held as T), where the result keeps the type; false when it
    // does not apply.
    template <class T, uint8_t Type>
    bool SameTypeArithmetic(const TOAKVariant& other, char op);

    uint8_t FBaseType = 0;
    int32_t FSize = 0;
    uint8_t* FData = nullptr;
    bool FNotOwned = false;
    bool FNull = true;
};

// The bytes of a value a BLOB column takes: a string's characters up to its terminator. A string read from a text
// column spans the column's whole size, its text followed by zero bytes (characters for a wide string).
int32_t BlobTextSize(const TOAKVariant& value);
