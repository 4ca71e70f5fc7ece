// Variant: the class library's tagged value with its type codes and conversions.
//
// Conversions follow the class library: Empty reads as 0, "" or false; Null cannot be read as a
// number, date or boolean (EVariantError) and reads as "" only through VarToStr; strings convert
// to numbers through the runtime's parsers (an integer target also accepts a float text and rounds
// it, ties to even); floats round to integers ties to even and raise EVariantError when out of
// range; true is -1 as an integer and "True" as text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/rtl/Currency.h"
#include "platform/os/SysTypes.h"

using TVarType = uint16_t;

enum : TVarType {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varDispatch = 0x0009,
    varError = 0x000A,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varUnknown = 0x000D,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varString = 0x0100,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
    varByRef = 0x4000,
};

enum TVariantRelationship { vrEqual, vrLessThan, vrGreaterThan, vrNotEqual };

class Variant {
public:
    Variant() = default;  // Empty
    Variant(int8_t v) : FType(varShortInt), FInt(v) {}
    Variant(uint8_t v) : FType(varByte), FInt(v) {}
    Variant(int16_t v) : FType(varSmallint), FInt(v) {}
    Variant(uint16_t v) : FType(varWord), FInt(v) {}
    Variant(int32_t v) : FType(varInteger), FInt(v) {}
    Variant(uint32_t v) : FType(varLongWord), FInt(v) {}
    Variant(long v) : FType(varInt64), FInt(v) {}
    Variant(long long v) : FType(varInt64), FInt(v) {}
    Variant(float v) : FType(varSingle), FFloat(v) {}
    Variant(double v) : FType(varDouble), FFloat(v) {}
    Variant(bool v) : FType(varBoolean), FInt(v ? -1 : 0) {}
    Variant(Currency v) : FType(varCurrency), FInt(v.Scaled()) {}
    Variant(const char* v) : FType(varString), FString(v ? v : "") {}
    Variant(const AnsiString& v) : FType(varString), FString(v) {}
    Variant(const char16_t* v) : FType(varOleStr), FWide(v ? v : u"") {}
    Variant(const WideString& v) : FType(varOleStr), FWide(v) {}

    Variant(const Variant& other);
    Variant(Variant&& other) noexcept = default;
    Variant& operator=(const Variant& other);
    Variant& operator=(Variant&& other) noexcept = default;
    ~Variant();

    static Variant Null();
    static Variant FromDate(TDateTime value);
    // A one-dimensional array [lowBound, highBound] of elements of `elementType` (varVariant for
    // mixed elements), each starting as that type's zero (Empty for varVariant).
    static Variant CreateArray(int lowBound, int highBound, TVarType elementType);
    // A varVariant array holding the values, bounds [0, n-1].
    static Variant ArrayOf(std::initializer_list<Variant> values);
    static Variant ArrayOf(const std::vector<Variant>& values);

    TVarType VarType() const;
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    bool IsArray() const { return FArray != nullptr; }
    void Clear();

    // Conversions; EVariantError when the value cannot be read as the type.
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsDouble() const;
    Currency AsCurrency() const;
    TDateTime AsDate() const;
    bool AsBoolean() const;
    AnsiString AsString() const;
    WideString AsWideString() const;
    // The value converted to another type code (varEmpty and varNull give those values).
    Variant AsType(TVarType type) const;

    // Arrays: the bounds and elements of the first (only) dimension; EVariantError for a
    // non-array or an index outside the bounds.
    int LowBound() const;
    int HighBound() const;
    Variant& operator[](int index);
    const Variant& operator[](int index) const;

    // Numbers compare by value, strings by the fixed collation (platform/os/Collation.h; only
    // identical texts are equal), a string against a number by the
    // string's numeric value (EVariantError when it has none); Empty counts as the other side's
    // zero or ""; Null equals only Null and sorts before everything else; arrays are vrNotEqual.
    TVariantRelationship Compare(const Variant& other) const;
    friend bool operator==(const Variant& a, const Variant& b) { return a.Compare(b) == vrEqual; }

private:
    struct TArray;
    int64_t ToInt64(TVarType target) const;

    TVarType FType = varEmpty;
    int64_t FInt = 0;   // integer types, boolean (-1/0), currency (scaled)
    double FFloat = 0;  // single, double, date
    AnsiString FString;
    WideString FWide;
    std::shared_ptr<TArray> FArray;  // owned alone: copies deep-copy the elements
};

// Names of the original's free routines.
Variant Null();
Variant Unassigned();
TVarType VarType(const Variant& v);
bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
// Null or Empty.
bool VarIsClear(const Variant& v);
bool VarIsArray(const Variant& v);
bool VarIsNumeric(const Variant& v);
bool VarIsStr(const Variant& v);
// "" for Null and Empty, else the value as text.
AnsiString VarToStr(const Variant& v);
AnsiString VarToStrDef(const Variant& v, const AnsiString& defaultValue);
WideString VarToWideStr(const Variant& v);
Variant VarAsType(const Variant& v, TVarType type);
Variant VarArrayCreate(int lowBound, int highBound, TVarType elementType);
Variant VarArrayOf(std::initializer_list<Variant> values);
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
int VarArrayDimCount(const Variant& v);
TVariantRelationship VarCompareValue(const Variant& a, const Variant& b);
// The type's name as the class library's messages show it ("Integer", "String" ...).
AnsiString VarTypeAsText(TVarType type);
