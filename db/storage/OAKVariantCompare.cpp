// Operator result types and the comparison of typed buffers.
#include <cmath>
#include <cstring>
#include <string>

#include "db/sql/OAKCaseTables.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKVariant.h"
#include "platform/os/Collation.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// Rows and columns of the result table: the base types that take part in operations.
constexpr uint8_t TableTypes[21] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22};

// Result type of an operation, left type by row, right type by column (in the order of TableTypes).
constexpr uint8_t OperationTable[21][21] = {
    {1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1},
    {2, 2, 2, 4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
    {3, 2, 3, 4, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3},
    {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {1, 2, 3, 4, 5, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 5, 22},
    {1, 2, 3, 4, 6, 6, 7, 8, 6, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 6, 22},
    {1, 2, 3, 4, 7, 7, 7, 8, 7, 7, 8, 12, 13, 14, 15, 16, 17, 0, 0, 7, 22},
    {1, 2, 3, 4, 8, 8, 8, 8, 8, 8, 8, 12, 13, 14, 15, 16, 17, 0, 0, 8, 22},
    {1, 2, 3, 4, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 9, 22},
    {1, 2, 3, 4, 7, 7, 7, 8, 10, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0, 10, 22},
    {1, 2, 3, 4, 8, 8, 8, 8, 11, 11, 11, 12, 13, 14, 15, 16, 17, 0, 0, 11, 22},
    {1, 2, 3, 4, 12, 12, 12, 12, 12, 12, 12, 12, 13, 14, 15, 16, 17, 0, 0, 12, 22},
    {1, 2, 3, 4, 13, 13, 13, 13, 13, 13, 13, 13, 13, 14, 15, 16, 17, 0, 0, 13, 22},
    {1, 2, 3, 4, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 16, 17, 0, 0, 14, 22},
    {1, 2, 3, 4, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 17, 17, 0, 0, 0, 0},
    {1, 2, 3, 4, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 0, 0, 0, 0},
    {1, 2, 3, 4, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 0, 0, 0, 0},
    {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0},
    {2, 2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 21, 0},
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 0, 0, 0, 0, 0, 22},
};

// Searched rather than computed because the type numbers have a gap: 17 sits at index 16, but 19
// at index 17 and 22 at index 20. A type outside the list, such as 18, gives -1, which callers
// must test before they index the table.
int TableIndex(uint8_t type) {
    for (int i = 0; i < 21; ++i)
        if (TableTypes[i] == type) return i;
    return -1;
}

template <class T>
T Load(const void* p) {
    return LoadLE<T>(p);
}

TOAKTimeStamp LoadStamp(const void* p) { return {LoadLE<int32_t>(p), LoadLE<int32_t>(p, 4)}; }

// Needs nothing but operator<, so the same template serves integers, floats and bools. The single
// T makes a call with mixed operand types fail to compile instead of silently converting one side.
template <class T>
uint8_t Order(T a, T b) {
    return a < b ? cmpLess : b < a ? cmpGreater : cmpEqual;
}

// A temporary converted buffer, freed on every path.
struct TTempBlock {
    // Stays null when no cast was needed, so the destructor then hands null to FreeBlock. A copy
    // of this struct would free the same block twice; keep it a plain local.
    void* p = nullptr;
    ~TTempBlock() { OAKMemoryManager().FreeBlock(p); }
};

// CompareString answers 1, 2 or 3 for less, equal or greater and 0 when it fails, so a failed call
// ends in the exception here instead of passing for an order.
uint8_t FromSystemResult(int result) {
    switch (result) {
        case 1: return cmpLess;
        case 2: return cmpEqual;
        case 3: return cmpGreater;
        default: throw EOAKException(30045, "Unknown return code: %d", {result});
    }
}

// Characters of a terminated text, limited to length (-1: no limit).
template <class Char>
int32_t LimitedLength(const Char* text, int32_t length) {
    // The limit is tested before the character is read, so a field filled to its limit without a
    // terminator is not read past. "abcdef" with length 3 gives 3, "ab" with length 5 gives 2.
    int32_t n = 0;
    while ((length < 0 || n < length) && text[n] != 0) ++n;
    return n;
}

// The characters of a terminated wide text at any alignment, limited to length (-1: no limit).
std::u16string LoadWide(const void* text, int32_t length) {
    std::u16string result;
    const auto* bytes = static_cast<const uint8_t*>(text);
    // The length counts characters, not bytes, hence the doubled offset. With -1 the zero unit is
    // the one thing that stops the loop, so such a text must be terminated.
    for (int32_t n = 0; length < 0 || n < length; ++n) {
        const char16_t unit = LoadLE<uint16_t>(bytes + 2 * n);
        if (unit == 0) break;
        result.push_back(unit);
    }
    return result;
}

}  // namespace

// Zero means that the two types do not go together, either because one has no row or because the
// table holds 0. Left picks the row and right the column, and the order matters: left 5 with right
// 10 gives 10, but left 10 with right 5 gives 7.
uint8_t GetOperatorResultType(uint8_t left, uint8_t right, bool comparison) {
    int row = TableIndex(left);
    int column = TableIndex(right);
    if (row < 0 || column < 0) return 0;
    if (comparison) {
        // In a comparison a text is judged as the date or time it meets, on whichever side it
        // stands, so the order is that of time and not of letters. Other operations take the
        // table's answer.
        if (IsStringType(left) && IsDateTimeBaseType(right)) return right;
        if (IsDateTimeBaseType(left) && IsStringType(right)) return left;
    }
    return OperationTable[row][column];
}

uint8_t GetAdvancedOperatorResultType(uint8_t left, uint8_t right, bool comparison) {
    uint8_t leftBase = AdvancedTypeToBaseType(left);
    uint8_t rightBase = AdvancedTypeToBaseType(right);
    uint8_t result = GetOperatorResultType(leftBase, rightBase, comparison);
    // An operand whose base type already is the result keeps its own advanced type, the left one
    // first. Going back through BaseTypeToAdvancedType would lose it if several advanced types
    // share one base type.
    if (result == leftBase) return left;
    if (result == rightBase) return right;
    return BaseTypeToAdvancedType(result);
}

// Settles nulls, then finds one common type, casts the operand that differs and compares both as
// that type. The length limits text and byte values, while the two sizes feed the casts and the
// byte comparison. Nulls come first, so a null beside an incompatible type still gives a result
// instead of error 30044.
uint8_t CompareBuffers(const void* first, const void* second, uint8_t firstType, uint8_t secondType, bool firstNull,
                       bool secondNull, int32_t length, bool caseInsensitive, uint32_t locale, int32_t firstSize,
                       int32_t secondSize) {
    if (firstNull || secondNull)
        return firstNull && secondNull ? cmpBothNull : firstNull ? cmpFirstNull : cmpSecondNull;
    // Equal types skip the table, except memos: the switch below has no case for them, so the
    // table has to name a type that can be compared.
    uint8_t t = firstType;
    if (firstType != secondType || firstType == bftMemo || firstType == bftWideMemo)
        t = GetOperatorResultType(firstType, secondType, true);
    if (t == 0)
        throw EOAKException(30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'",
                            {BaseTypeToSQLName(firstType), BaseTypeToSQLName(secondType)});
    // Both holders exist before the first cast, so a failing second cast still frees the first
    // block. They must live until the comparison is done, because first and second are pointed
    // into them.
    TTempBlock firstTemp, secondTemp;
    if (first == nullptr || second == nullptr) throw EOAKException(30140, "Value is Null");
    if (firstType != t) {
        // The new block's size is not kept. Sizes are read again just for byte values, and
        // CastBuffer has no conversion to those, so the original sizes still fit there.
        firstTemp.p = CastBufferSimple(first, firstSize, firstType, t);
        first = firstTemp.p;
    }
    if (secondType != t) {
        secondTemp.p = CastBufferSimple(second, secondSize, secondType, t);
        second = secondTemp.p;
    }
    switch (t) {
        case bftChar:
        case bftString: {
            const auto* a = static_cast<const char*>(first);
            const auto* b = static_cast<const char*>(second);
            // SORT_STRINGSORT gives hyphen and apostrophe the weight of other symbols; the default
            // word sort would nearly ignore them and order "co-op" beside "coop".
            uint32_t flags = SORT_STRINGSORT | (caseInsensitive ? NORM_IGNORECASE : 0);
            return FromSystemResult(
                CompareStringA(locale, flags, a, LimitedLength(a, length), b, LimitedLength(b, length)));
        }
        case bftWideChar:
        case bftWideString: {
            // Values may sit at odd offsets of a record: the characters are copied out before use.
            const std::u16string a = LoadWide(first, length);
            const std::u16string b = LoadWide(second, length);
            uint32_t flags = OAK_SORT_STRINGSORT | (caseInsensitive ? OAK_NORM_IGNORECASE : 0);
            int result = CompareStringWProc(locale, flags, a.data(), static_cast<int32_t>(a.size()), b.data(),
                                            static_cast<int32_t>(b.size()));
            // Tested ahead of FromSystemResult, so a missing wide comparison is reported with its
            // own message and not as an unknown return code.
            if (result < 1 || result > 3)
                throw EOAKException(30046,
                                    "Wide text cannot be compared: this system has no wide-string comparison. "
                                    "Install the Unicode layer library \"unicows.dll\" beside the application");
            return FromSystemResult(result);
        }
        case bftExtended: return Order(ExtendedFromBytes(first), ExtendedFromBytes(second));
        case bftBytes:
        case bftVarBytes: {
            // Unsigned bytes over the given length, else over the shorter of the two sizes, the shorter first.
            int32_t n = length;
            if (n < 0 && firstSize >= 0 && secondSize >= 0) n = firstSize < secondSize ? firstSize : secondSize;
            if (n < 0) throw EOAKException(30047, "Unknown DataType: '%s'", {BaseTypeToSQLName(t)});
            const int c = n > 0 ? std::memcmp(first, second, static_cast<size_t>(n)) : 0;
            if (c != 0) return c < 0 ? cmpLess : cmpGreater;
            // With a given length equal bytes mean equal values whatever the sizes. Without one
            // the sizes break the tie: 3 and 5 bytes that agree in the first three give cmpLess.
            return length >= 0 ? cmpEqual : Order(firstSize, secondSize);
        }
        default:
            if (IsFixedCompareType(t)) return CompareFixedValues(t, first, second);
            throw EOAKException(30047, "Unknown DataType: '%s'", {BaseTypeToSQLName(t)});
    }
}

// Must name the same types as the cases of CompareFixedValues, because CompareBuffers sends a type
// there on this answer alone. bftExtended is left out since CompareBuffers handles it itself.
bool IsFixedCompareType(uint8_t type) {
    switch (type) {
        case bftShortInt:
        case bftSmallInt:
        case bftInteger:
        case bftDate:
        case bftTime:
        case bftLargeInt:
        case bftByte:
        case bftWord:
        case bftCardinal:
        case bftSingle:
        case bftFloat:
        case bftCurrency:
        case bftDateTime:
        case bftLogical: return true;
        default: return false;
    }
}

uint8_t CompareFixedValues(uint8_t type, const void* first, const void* second) {
    switch (type) {
        case bftShortInt: return Order(Load<int8_t>(first), Load<int8_t>(second));
        case bftSmallInt: return Order(Load<int16_t>(first), Load<int16_t>(second));
        case bftInteger:
        case bftDate:
        case bftTime: return Order(Load<int32_t>(first), Load<int32_t>(second));
        case bftLargeInt: return Order(Load<int64_t>(first), Load<int64_t>(second));
        case bftByte: return Order(Load<uint8_t>(first), Load<uint8_t>(second));
        case bftWord: return Order(Load<uint16_t>(first), Load<uint16_t>(second));
        case bftCardinal: return Order(Load<uint32_t>(first), Load<uint32_t>(second));
        case bftSingle: return Order(Load<float>(first), Load<float>(second));
        case bftFloat:
        case bftCurrency: return Order(Load<double>(first), Load<double>(second));
        case bftDateTime: {
            auto a = LoadStamp(first);
            auto b = LoadStamp(second);
            // The time decides just between equal days: day 5 at 0 ms is greater than day 4 at any
            // time.
            uint8_t days = Order(a.Date, b.Date);
            return days != cmpEqual ? days : Order(a.Time, b.Time);
        }
        // Any nonzero word counts as true, so 1 and 0xFFFF compare equal, and false comes before
        // true.
        case bftLogical: return Order(Load<uint16_t>(first) != 0, Load<uint16_t>(second) != 0);
        default: throw EOAKException(30047, "Unknown DataType: '%s'", {BaseTypeToSQLName(type)});
    }
}

// Reduces the result to a sign for sorting. A null on one side comes first, and two nulls fall
// into the default branch as equal.
int32_t CompareBuffersInt(const void* first, const void* second, uint8_t firstType, uint8_t secondType, bool firstNull,
                          bool secondNull, int32_t length, bool caseInsensitive, uint32_t locale) {
    switch (
        CompareBuffers(first, second, firstType, secondType, firstNull, secondNull, length, caseInsensitive, locale)) {
        case cmpLess:
        case cmpFirstNull: return -1;
        case cmpGreater:
        case cmpSecondNull: return 1;
        default: return 0;
    }
}
