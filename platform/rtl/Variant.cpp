/*
 * Implements a tagged value whose type code decides which storage field holds the data: integers,
 * booleans and scaled currency share FInt, floats and dates share FFloat, and narrow and wide text
 * have a string each. AsType dispatches to the As... readers, and the integer targets go through
 * ToInt64 before they are narrowed. An array keeps its element type in FType and its elements in
 * FArray, so FType alone does not tell an array from a single value. Failed conversions leave as
 * EVariantError through CannotConvert or Overflow. The free functions at the end forward to the
 * class, some treating Null and Empty as blank first.
 */
#include "platform/rtl/Variant.h"

#include <cmath>

#include "platform/os/CodePage.h"
#include "platform/os/Collation.h"
#include "platform/rtl/SysUtils.h"

// Items[0] is the element at index Low. The upper bound is not stored but follows from the size of
// Items, so the two cannot disagree.
struct Variant::TArray {
    int Low = 0;
    TVarType ElementType = varVariant;
    std::vector<Variant> Items;
};

namespace {

WideString AnsiToWide(const AnsiString& s) { return Cp1252ToUtf16(s); }
AnsiString WideToAnsi(const WideString& w) { return Utf16ToCp1252(w); }

// True for the types whose plain value sits in FInt. Currency is left out because its FInt is
// scaled by 10000; boolean is included and counts as -1 or 0.
bool IsIntegerType(TVarType t) {
    switch (t) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
        case varBoolean: return true;
        default: return false;
    }
}

bool IsStringType(TVarType t) { return t == varString || t == varOleStr; }

// Rounds half to even, as the class library's Round does.
double RoundEven(double v) {
    const double r = std::round(v);
    // An exact tie goes to the even neighbour: 2.5 gives 2 * round(1.25) = 2 and 3.5 gives 2 *
    // round(1.75) = 4, where std::round alone would turn 2.5 into 3.
    if (std::fabs(v - std::trunc(v)) == 0.5) return 2.0 * std::round(v / 2.0);
    return r;
}

// Whole units of a scaled currency amount, half to even.
int64_t CurrencyUnits(int64_t scaled) {
    int64_t q = scaled / 10000;
    const int64_t r = scaled % 10000;
    const int64_t twice = (r < 0 ? -r : r) * 2;
    // Division truncates toward zero, so q moves away from zero when the remainder is over half,
    // or exactly half with q odd: 25000 stays 2, 35000 becomes 4, -15000 becomes -2. The direction
    // comes from scaled because q can be 0, as for -6000, which gives -1.
    if (twice > 10000 || (twice == 10000 && (q & 1))) q += scaled < 0 ? -1 : 1;
    return q;
}

}  // namespace

AnsiString VarTypeAsText(TVarType type) {
    static const struct {
        TVarType Type;
        const char* Name;
    } names[] = {{varEmpty, "Empty"},     {varNull, "Null"},         {varSmallint, "Smallint"}, {varInteger, "Integer"},
                 {varSingle, "Single"},   {varDouble, "Double"},     {varCurrency, "Currency"}, {varDate, "Date"},
                 {varOleStr, "OleStr"},   {varDispatch, "Dispatch"}, {varError, "Error"},       {varBoolean, "Boolean"},
                 {varVariant, "Variant"}, {varUnknown, "Unknown"},   {varShortInt, "ShortInt"}, {varByte, "Byte"},
                 {varWord, "Word"},       {varLongWord, "LongWord"}, {varInt64, "Int64"},       {varString, "String"}};
    AnsiString prefix = (type & varArray) ? "Array " : "";
    // The mask drops the array and by-reference flags, so 0x200C reads as "Array Variant". A code
    // missing from the table is shown in hex, such as "$00FF".
    const TVarType base = type & varTypeMask;
    for (const auto& n : names)
        if (n.Type == base) return prefix + n.Name;
    return prefix + "$" + IntToHex(int32_t(base), 4);
}

namespace {

// Marked noreturn so that value-returning callers can end a branch with it and need no dummy
// return.
[[noreturn]] void CannotConvert(TVarType from, TVarType to) {
    throw EVariantError("Could not convert variant of type (" + VarTypeAsText(from) + ") into type (" +
                        VarTypeAsText(to) + ")");
}

[[noreturn]] void Overflow(TVarType from, TVarType to) {
    throw EVariantError("Overflow while converting variant of type (" + VarTypeAsText(from) + ") into type (" +
                        VarTypeAsText(to) + ")");
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Variant::Variant(const Variant& other)
    : FType(other.FType),
      FInt(other.FInt),
      FFloat(other.FFloat),
      FString(other.FString),
      FWide(other.FWide),
      FArray(other.FArray ? std::make_shared<TArray>(*other.FArray) : nullptr) {}

Variant& Variant::operator=(const Variant& other) {
    // The copy is complete before this value changes, so a failed allocation leaves it as it was.
    // It also makes v = v[0] work: the element is copied out before the move releases the array
    // that holds it.
    if (this != &other) {
        Variant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Variant::~Variant() = default;

Variant Variant::Null() {
    Variant v;
    v.FType = varNull;
    return v;
}

Variant Variant::FromDate(TDateTime value) {
    Variant v(value);
    // No constructor sets varDate, so the tag is put on afterwards; without it the value would
    // convert to text as a number.
    v.FType = varDate;
    return v;
}

Variant Variant::CreateArray(int lowBound, int highBound, TVarType elementType) {
    // A high bound one below the low bound is allowed and means an empty array. The span is
    // computed in 64 bits because the difference of two ints can overflow, and it is capped at
    // 2^26 elements.
    if (highBound < lowBound - 1 || int64_t(highBound) - lowBound >= (1 << 26))
        throw EVariantError("Invalid variant array bounds");
    Variant v;
    v.FType = elementType & varTypeMask;
    v.FArray = std::make_shared<TArray>();
    v.FArray->Low = lowBound;
    v.FArray->ElementType = v.FType;
    // The starting element is integer 0 converted to the element type, so a type that AsType
    // cannot produce, such as varDispatch, raises EVariantError here.
    const Variant zero = v.FType == varVariant ? Variant() : Variant(int32_t(0)).AsType(v.FType);
    v.FArray->Items.assign(size_t(int64_t(highBound) - lowBound + 1), zero);
    return v;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> values) { return ArrayOf(std::vector<Variant>(values)); }

Variant Variant::ArrayOf(const std::vector<Variant>& values) {
    // An empty list asks for bounds 0 to -1, which CreateArray accepts. The Empty placeholders it
    // makes are then replaced by copies of the values.
    Variant v = CreateArray(0, int(values.size()) - 1, varVariant);
    v.FArray->Items = values;
    return v;
}

// The array flag is added only here: an array of varVariant has FType 0x000C and answers 0x200C.
TVarType Variant::VarType() const { return FArray ? TVarType(varArray | FType) : FType; }

void Variant::Clear() { *this = Variant(); }

int64_t Variant::AsInt64() const { return ToInt64(varInt64); }

// Shared reader behind the integer conversions. The target only names the type in error messages;
// narrowing to its range is the caller's job. Null matches no case and raises from the default
// branch.
int64_t Variant::ToInt64(TVarType target) const {
    if (FArray) CannotConvert(VarType(), target);
    switch (FType) {
        case varEmpty: return 0;
        case varCurrency: return CurrencyUnits(FInt);
        case varSingle:
        case varDouble:
        case varDate: {
            const double r = RoundEven(FFloat);
            // The upper test is strict because 2^63 itself does not fit in int64_t. Writing it as
            // a negated range also catches NaN, for which both comparisons are false.
            if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) Overflow(FType, target);
            return int64_t(r);
        }
        case varString:
        case varOleStr: {
            const AnsiString text = FType == varString ? FString : WideToAnsi(FWide);
            int64_t i;
            // The integer parse comes first so that long whole numbers keep every digit; a double
            // cannot hold 9007199254740993 exactly. Text such as "2.5" falls through to the float
            // parse and gives 2.
            if (TryStrToInt64(text, i)) return i;
            double d;
            if (TryStrToFloat(text, d)) {
                const double r = RoundEven(d);
                if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) Overflow(FType, target);
                return int64_t(r);
            }
            CannotConvert(FType, target);
        }
        default:
            if (IsIntegerType(FType)) return FInt;
            CannotConvert(FType, target);
    }
}

int32_t Variant::AsInteger() const {
    const int64_t v = ToInt64(varInteger);
    // The 64-bit result is checked before the cast, so a LongWord of 4294967295 raises instead of
    // turning into -1.
    if (v < INT32_MIN || v > INT32_MAX) Overflow(FType, varInteger);
    return int32_t(v);
}

double Variant::AsDouble() const {
    if (FArray) CannotConvert(VarType(), varDouble);
    if (IsIntegerType(FType)) return double(FInt);
    switch (FType) {
        case varEmpty: return 0;
        case varSingle:
        case varDouble:
        case varDate: return FFloat;
        case varCurrency: return double(FInt) / 10000.0;
        case varString:
        case varOleStr: {
            double d;
            if (TryStrToFloat(FType == varString ? FString : WideToAnsi(FWide), d)) return d;
            CannotConvert(FType, varDouble);
        }
        default: CannotConvert(FType, varDouble);
    }
}

Currency Variant::AsCurrency() const {
    if (FArray) CannotConvert(VarType(), varCurrency);
    if (FType == varCurrency) return Currency::FromScaled(FInt);
    if (IsIntegerType(FType)) {
        // Checked before multiplying, since signed overflow is undefined. The largest whole amount
        // that passes is 922337203685477.
        if (FInt > INT64_MAX / 10000 || FInt < INT64_MIN / 10000) Overflow(FType, varCurrency);
        return Currency::FromScaled(FInt * 10000);
    }
    if (FType == varString || FType == varOleStr) {
        Currency c;
        if (TryStrToCurr(FType == varString ? FString : WideToAnsi(FWide), c)) return c;
        CannotConvert(FType, varCurrency);
    }
    // Only floats, dates, Empty and the unreadable types get this far. An EOverflow from the
    // currency conversion is turned into EVariantError, so callers have one exception type to
    // handle.
    const double d = AsDouble();
    try {
        return Currency::FromDouble(d);
    } catch (const EOverflow&) {
        Overflow(FType, varCurrency);
    }
}

TDateTime Variant::AsDate() const {
    if (FType == varString || FType == varOleStr) {
        TDateTime d;
        if (TryStrToDateTime(FType == varString ? FString : WideToAnsi(FWide), d)) return d;
        CannotConvert(FType, varDate);
    }
    // Null is refused here rather than in AsDouble so that the message names Date as the target.
    // Other numbers are taken directly as a date value.
    if (FArray || FType == varNull) CannotConvert(VarType(), varDate);
    return AsDouble();
}

bool Variant::AsBoolean() const {
    if (FArray) CannotConvert(VarType(), varBoolean);
    // Currency can be tested unconverted because scaling keeps zero at zero; even 0.0001, stored
    // as 1, is true.
    if (IsIntegerType(FType) || FType == varCurrency) return FInt != 0;
    switch (FType) {
        case varEmpty: return false;
        case varSingle:
        case varDouble:
        case varDate: return FFloat != 0;
        case varString:
        case varOleStr: {
            bool b;
            if (TryStrToBool(FType == varString ? FString : WideToAnsi(FWide), b)) return b;
            CannotConvert(FType, varBoolean);
        }
        default: CannotConvert(FType, varBoolean);
    }
}

AnsiString Variant::AsString() const {
    if (FArray) CannotConvert(VarType(), varString);
    switch (FType) {
        case varEmpty: return AnsiString();
        case varString: return FString;
        case varOleStr: return WideToAnsi(FWide);
        // Boolean needs its own case ahead of the default branch, where it would count as an
        // integer and print as -1.
        case varBoolean: return FInt ? "True" : "False";
        // FFloat holds the single widened to double, so 0.1f is really 0.100000001490116. Seven
        // significant digits hide that tail.
        case varSingle: return FloatToStrF(FFloat, ffGeneral, 7, 0);
        case varDouble: return FloatToStr(FFloat);
        case varDate: return DateTimeToStr(FFloat);
        case varCurrency: return CurrToStr(Currency::FromScaled(FInt));
        default:
            if (FType == varLongWord) return UIntToStr(uint32_t(FInt));
            if (IsIntegerType(FType)) return IntToStr(FInt);
            CannotConvert(FType, varString);
    }
}

WideString Variant::AsWideString() const {
    // Wide text is returned directly. Going through AsString would squeeze it into code page 1252
    // and lose the characters that page lacks.
    if (FType == varOleStr && !FArray) return FWide;
    if (FArray || FType == varNull) CannotConvert(VarType(), varOleStr);
    return AnsiToWide(AsString());
}

Variant Variant::AsType(TVarType type) const {
    // Array and by-reference flags in the request are ignored. Empty and Null are then produced
    // from any value, arrays included, while a value already of the requested type is returned as
    // a copy.
    type &= varTypeMask;
    if (type == varEmpty) return Variant();
    if (type == varNull) return Null();
    if (FType == type && !FArray) return *this;
    // Checks the range before the narrowing casts below, which would otherwise wrap: 300 as a Byte
    // raises instead of becoming 44.
    auto ranged = [&](int64_t low, int64_t high) {
        const int64_t v = ToInt64(type);
        if (v < low || v > high) Overflow(FType, type);
        return v;
    };
    switch (type) {
        case varSmallint: return Variant(int16_t(ranged(INT16_MIN, INT16_MAX)));
        case varInteger: return Variant(int32_t(ranged(INT32_MIN, INT32_MAX)));
        case varShortInt: return Variant(int8_t(ranged(INT8_MIN, INT8_MAX)));
        case varByte: return Variant(uint8_t(ranged(0, UINT8_MAX)));
        case varWord: return Variant(uint16_t(ranged(0, UINT16_MAX)));
        case varLongWord: return Variant(uint32_t(ranged(0, UINT32_MAX)));
        case varInt64: return Variant((long long)AsInt64());
        case varSingle: {
            const double d = AsDouble();
            // The constant is the largest finite float. Infinities and NaN skip the test because a
            // float can represent them.
            if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) Overflow(FType, type);
            return Variant(float(d));
        }
        case varDouble: return Variant(AsDouble());
        case varDate: return FromDate(AsDate());
        case varCurrency: return Variant(AsCurrency());
        case varBoolean: return Variant(AsBoolean());
        case varString: return Variant(AsString());
        case varOleStr: return Variant(AsWideString());
        default: CannotConvert(VarType(), type);
    }
}

int Variant::LowBound() const {
    if (!FArray) throw EVariantError("Variant is not an array");
    return FArray->Low;
}

int Variant::HighBound() const {
    if (!FArray) throw EVariantError("Variant is not an array");
    // With Low 1 and three items this gives 3; an empty array gives Low - 1, so a loop from low to
    // high runs zero times.
    return FArray->Low + int(FArray->Items.size()) - 1;
}

// Reuses the const overload so that the bounds check exists once. Casting const away is valid
// because this object is not const here. The reference lasts only as long as the array it points
// into.
Variant& Variant::operator[](int index) { return const_cast<Variant&>(static_cast<const Variant&>(*this)[index]); }

const Variant& Variant::operator[](int index) const {
    if (!FArray) throw EVariantError("Variant is not an array");
    // Widened first because index minus Low can overflow an int. With Low 1, index 0 gives -1 and
    // is rejected.
    const int64_t offset = int64_t(index) - FArray->Low;
    if (offset < 0 || offset >= int64_t(FArray->Items.size()))
        throw EVariantError("Variant or safe array index out of bounds");
    return FArray->Items[size_t(offset)];
}

// Tries the exact comparisons first and falls back to doubles last. Since arrays are unequal to
// everything, an array does not even equal itself.
TVariantRelationship Variant::Compare(const Variant& other) const {
    if (FArray || other.FArray) return vrNotEqual;
    const TVarType a = FType, b = other.FType;
    // Null has to be settled before any conversion, because the readers below raise for it.
    if (a == varNull || b == varNull) {
        if (a == b) return vrEqual;
        return a == varNull ? vrLessThan : vrGreaterThan;
    }
    auto order = [](auto x, auto y) { return x < y ? vrLessThan : (y < x ? vrGreaterThan : vrEqual); };
    if (a == varEmpty && b == varEmpty) return vrEqual;
    if (IsStringType(a) || IsStringType(b)) {
        // Only text against text or Empty is collated. Text against a number falls through to
        // AsDouble, so "10" ranks above 9, and text with no numeric value raises.
        if ((IsStringType(a) || a == varEmpty) && (IsStringType(b) || b == varEmpty)) {
            // Single-byte and wide text compare alike: as the characters they stand for.
            const WideString x = AsWideString(), y = other.AsWideString();
            const int c = CompareStringW(LOCALE_USER_DEFAULT, 0, x.data(), int(x.size()), y.data(), int(y.size()));
            return c == CSTR_LESS_THAN ? vrLessThan : (c == CSTR_GREATER_THAN ? vrGreaterThan : vrEqual);
        }
    }
    // Compared as 64-bit integers, since doubles would make 2^53 and 2^53 + 1 equal.
    if ((IsIntegerType(a) || a == varEmpty) && (IsIntegerType(b) || b == varEmpty))
        return order(AsInt64(), other.AsInt64());
    if ((a == varCurrency || IsIntegerType(a) || a == varEmpty) &&
        (b == varCurrency || IsIntegerType(b) || b == varEmpty) && (a == varCurrency || b == varCurrency)) {
        // Exact in ten-thousandths, so a currency of 0.1 is not disturbed by binary fractions.
        return order(AsCurrency(), other.AsCurrency());
    }
    const double x = AsDouble(), y = other.AsDouble();
    // NaN is neither less nor greater than anything, so order would report it as equal without
    // this test.
    if (std::isnan(x) || std::isnan(y)) return vrNotEqual;
    return order(x, y);
}

// ---------------------------------------------------------------------------------------------

Variant Null() { return Variant::Null(); }
Variant Unassigned() { return Variant(); }
TVarType VarType(const Variant& v) { return v.VarType(); }
bool VarIsNull(const Variant& v) { return v.IsNull(); }
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsClear(const Variant& v) { return v.IsNull() || v.IsEmpty(); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }

// Booleans count as numeric and dates do not. Arrays fail too, because VarType carries the array
// flag and then matches none of these codes.
bool VarIsNumeric(const Variant& v) {
    const TVarType t = v.VarType();
    return IsIntegerType(t) || t == varSingle || t == varDouble || t == varCurrency;
}

bool VarIsStr(const Variant& v) { return IsStringType(v.VarType()); }

AnsiString VarToStr(const Variant& v) { return VarToStrDef(v, AnsiString()); }

AnsiString VarToStrDef(const Variant& v, const AnsiString& defaultValue) {
    // The blank test comes first because AsString raises for Null. An array of integers, say,
    // still raises.
    return VarIsClear(v) ? defaultValue : v.AsString();
}

WideString VarToWideStr(const Variant& v) { return VarIsClear(v) ? WideString() : v.AsWideString(); }
Variant VarAsType(const Variant& v, TVarType type) { return v.AsType(type); }
Variant VarArrayCreate(int lowBound, int highBound, TVarType elementType) {
    return Variant::CreateArray(lowBound, highBound, elementType);
}
Variant VarArrayOf(std::initializer_list<Variant> values) { return Variant::ArrayOf(values); }

int VarArrayDimCount(const Variant& v) { return v.IsArray() ? 1 : 0; }

int VarArrayLowBound(const Variant& v, int dim) {
    // Dimensions are numbered from 1, and an array here has just one.
    if (dim != 1) throw EVariantError("Variant or safe array index out of bounds");
    return v.LowBound();
}

int VarArrayHighBound(const Variant& v, int dim) {
    if (dim != 1) throw EVariantError("Variant or safe array index out of bounds");
    return v.HighBound();
}

TVariantRelationship VarCompareValue(const Variant& a, const Variant& b) { return a.Compare(b); }
