/*
 * Holds one typed database value as a raw memory block with a base type, a byte size, a NULL flag
 * and an ownership flag, and converts, compares and streams it. Typed input passes through
 * SetAsValue, which builds a block in the value's own type and hands it to TakeBlock; typed output
 * passes through GetAsValue, which converts into a temporary block when the types differ. Clear
 * gives an owned block back to the engine's memory manager and merely forgets a borrowed one, so
 * it has to run before a new block is taken over. Narrow and wide text is stored with its
 * terminator, and the size counts that terminator.
 */
#include "db/storage/OAKVariant.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKStreams.h"
#include "platform/rtl/ByteOrder.h"
#include "platform/rtl/Variant.h"

namespace {

// Longest declared length of a sized type: keeps every value size well inside 32 bits.
constexpr int64_t MaxDeclaredLength = 0x3FFFFFF0 / 2;

TOAKMemoryManager& MM() { return OAKMemoryManager(); }

}  // namespace

// Bytes needed to store a value; length matters for the sized types only. Text gets room for its
// terminator: length 10 gives 11 bytes for narrow text and (10 + 1) * 2 = 22 for wide text. An
// unknown type raises 30050.
int32_t GetDataTypeValueSize(uint8_t baseType, int32_t length) {
    bool sized = IsStringType(baseType) || baseType == bftBytes || baseType == bftVarBytes;
    // Checked before the arithmetic below, so that length + 1 and the doubling for wide text stay
    // inside int32: the largest wide size is (536870904 + 1) * 2 = 1073741810.
    if (sized && (length < 0 || length > MaxDeclaredLength))
        throw EOAKException(10604, "Invalid data size %d for type '%s'", {length, BaseTypeToSQLName(baseType)});
    switch (baseType) {
        case bftChar:
        case bftString: return length + 1;
        case bftWideChar:
        case bftWideString: return (length + 1) * 2;
        case bftShortInt:
        case bftByte: return 1;
        case bftSmallInt:
        case bftWord:
        case bftLogical: return 2;
        case bftInteger:
        case bftCardinal:
        case bftSingle:
        case bftDate:
        case bftTime: return 4;
        case bftLargeInt:
        case bftFloat:
        case bftDateTime:
        case bftCurrency: return 8;
        case bftExtended:
        case bftBlob:
        case bftMemo:
        case bftWideMemo: return 10;
        case bftBytes:
        case bftVarBytes: return length;
        default: throw EOAKException(30050, "Unknown DataType: '%s'", {BaseTypeToSQLName(baseType)});
    }
}

// Builds an owned block in the stored form of baseType. For text types value points at an
// AnsiString or WideString object, for the others at the raw bytes. The block passes to the
// caller, who hands it to TakeBlock or must free it.
void MakeValueBuffer(uint8_t baseType, const void* value, void*& block, int32_t& size) {
    if (baseType == bftChar || baseType == bftString) {
        const auto& text = *static_cast<const AnsiString*>(value);
        // The cap keeps a huge length from wrapping in the cast to int32. A capped length is still
        // above the declared maximum, so GetDataTypeValueSize raises 10604 before anything is
        // allocated.
        size = GetDataTypeValueSize(baseType, static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)));
        block = MM().AllocBlock(size);
        std::memcpy(block, text.data(), text.size());
        static_cast<uint8_t*>(block)[text.size()] = 0;
    } else if (baseType == bftWideChar || baseType == bftWideString) {
        const auto& text = *static_cast<const WideString*>(value);
        size = GetDataTypeValueSize(baseType, static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX)));
        block = MM().AllocBlock(size);
        std::memcpy(block, text.data(), text.size() * 2);
        std::memset(static_cast<uint8_t*>(block) + text.size() * 2, 0, 2);
    } else {
        size = GetDataTypeValueSize(baseType, 0);
        block = MM().AllocZeroed(size);
        std::memcpy(block, value, static_cast<size_t>(size));
    }
}

// Decodes the 10-byte extended format by arithmetic, so the result does not depend on how the
// platform lays out long double. Bytes 0 to 7 are the mantissa, bytes 8 and 9 the sign and the
// exponent biased by 16383. For 1.0 the mantissa is 2^63 and the exponent 16383, which gives 2^63
// * 2^(16383 - 16383 - 63) = 1.
long double ExtendedFromBytes(const void* bytes) {
    const auto* b = static_cast<const uint8_t*>(bytes);
    const uint64_t mantissa = LoadLE<uint64_t>(b);
    uint16_t signExponent = static_cast<uint16_t>(b[8] | (b[9] << 8));
    bool negative = (signExponent & 0x8000) != 0;
    int exponent = signExponent & 0x7FFF;
    long double value;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit integer bit; if no fraction bits are left the value is
        // infinity, otherwise it is a NaN.
        value = (mantissa << 1) == 0 ? HUGE_VALL : NAN;
    } else {
        // The explicit integer bit is part of the mantissa; denormals have exponent 0 and count as 1 - 16383.
        value = std::ldexp(static_cast<long double>(mantissa), (exponent == 0 ? 1 : exponent) - 16383 - 63);
    }
    return negative ? -value : value;
}

void ExtendedToBytes(long double value, void* bytes) {
    auto* b = static_cast<uint8_t*>(bytes);
    uint64_t mantissa = 0;
    uint16_t signExponent = std::signbit(value) ? 0x8000 : 0;
    if (std::isnan(value)) {
        mantissa = 0xC000000000000000ull;
        signExponent |= 0x7FFF;
    } else if (std::isinf(value)) {
        mantissa = 0x8000000000000000ull;
        signExponent |= 0x7FFF;
    } else if (value != 0) {
        int exponent;
        long double fraction = std::frexp(std::fabs(value), &exponent);  // [0.5, 1)
        // frexp returns a fraction in [0.5, 1) while the format wants [1, 2), hence the - 1. For
        // 1.0 it returns 0.5 and exponent 1, so biased is 16383 and the mantissa is 0.5 * 2^64 =
        // 2^63.
        int biased = exponent - 1 + 16383;
        if (biased <= 0) {
            // Too small for a normal exponent: the mantissa is scaled by the fixed denormal
            // factor, the exact inverse of the 1 - 16383 - 63 used when reading exponent 0.
            mantissa = static_cast<uint64_t>(std::ldexp(std::fabs(value), 16382 + 63));
            biased = 0;
        } else if (biased >= 0x7FFF) {
            mantissa = 0x8000000000000000ull;
            biased = 0x7FFF;
        } else {
            mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
        }
        signExponent |= static_cast<uint16_t>(biased);
    }
    StoreLE(b, mantissa);
    b[8] = static_cast<uint8_t>(signExponent & 0xFF);
    b[9] = static_cast<uint8_t>(signExponent >> 8);
}

// ---- TOAKVariant ----

TOAKVariant::TOAKVariant(uint8_t baseType) : FBaseType(baseType) {}

TOAKVariant::~TOAKVariant() {
    try {
        Clear(0);
    } catch (const EOAKException&) {
        // A damaged guard found while freeing is not worth ending the process for.
    }
}

// Makes the value a NULL of newType. The fields are reset before the block is freed, so if
// FreeBlock throws, the value is already a consistent NULL and no longer points at the block.
void TOAKVariant::Clear(uint8_t newType) {
    uint8_t* data = FData;
    bool owned = !FNotOwned;
    FData = nullptr;
    FSize = 0;
    FNotOwned = false;
    FNull = true;
    FBaseType = newType;
    if (owned && data != nullptr) MM().FreeBlock(data);
}

void TOAKVariant::CheckNotNull() const {
    if (IsNull()) throw EOAKException(30016, "Value is Null");
}

// Takes ownership of a block from the memory manager. It neither frees a block held before nor
// sets the type, so callers clear the value first.
void TOAKVariant::TakeBlock(void* block, int32_t size) {
    FData = static_cast<uint8_t*>(block);
    FSize = size;
    FNotOwned = false;
    FNull = FData == nullptr;
}

// With copy false the value only borrows buffer, which must outlive that use and is not freed
// here. With copy true the bytes go into a block the value owns.
void TOAKVariant::SetData(const void* buffer, int32_t size, bool copy, uint8_t baseType) {
    if (!copy) {
        Clear(baseType);
        FData = static_cast<uint8_t*>(const_cast<void*>(buffer));
        FSize = FData != nullptr ? size : 0;
        FNotOwned = true;
        FNull = FData == nullptr;
        return;
    }
    // A block of the right size is reused without a new allocation; memmove allows buffer to
    // overlap that block.
    if (FData != nullptr && !FNotOwned && FSize == size && size > 0) {
        std::memmove(FData, buffer, static_cast<size_t>(size));
        FBaseType = baseType;
        FNull = false;
        return;
    }
    Clear(baseType);
    if (size <= 0 || buffer == nullptr) return;
    void* block = MM().AllocBlock(size);
    std::memcpy(block, buffer, static_cast<size_t>(size));
    TakeBlock(block, size);
}

// Copies the raw bytes out. False means that buffer was left untouched: the value is NULL, or it
// is text shorter than 2 bytes, such as an empty narrow string that holds just its terminator. A
// maxSize of -1 turns the size check off, and the caller must then have room for the whole value.
bool TOAKVariant::GetData(void* buffer, int32_t maxSize) const {
    if (IsNull()) return false;
    if (IsStringType(FBaseType) && FSize < 2) return false;
    if (maxSize != -1 && FSize > maxSize) throw EOAKException(20056, "Buffer size exceeded");
    std::memcpy(buffer, FData, static_cast<size_t>(FSize));
    return true;
}

void TOAKVariant::Assign(const TOAKVariant& source, bool copy) {
    if (&source == this) return;
    // A copy of the size of the block the value owns goes into that block.
    if (copy && source.FData != nullptr && source.FSize > 0 && FData != nullptr && !FNotOwned &&
        FSize == source.FSize) {
        std::memmove(FData, source.FData, static_cast<size_t>(FSize));
        FBaseType = source.FBaseType;
        FNull = source.FNull;
        return;
    }
    Clear(source.FBaseType);
    if (source.FData == nullptr) {
        FNull = true;
        return;
    }
    if (copy && source.FSize > 0) {
        void* block = MM().AllocBlock(source.FSize);
        std::memcpy(block, source.FData, static_cast<size_t>(source.FSize));
        TakeBlock(block, source.FSize);
    } else {
        // Shares the source's block without owning it, so that block must stay alive as long as
        // this value refers to it.
        FData = source.FData;
        FSize = source.FSize;
        FNotOwned = true;
    }
    // The source's flag has the last word, because TakeBlock derives the flag from the pointer
    // alone.
    FNull = source.FNull;
}

// A value that is present is converted. A NULL that still holds a block drops it, since its bytes
// belong to the old type; otherwise only the type changes.
void TOAKVariant::SetDataType(uint8_t newType) {
    if (!IsNull())
        CastTo(newType);
    else if (FData != nullptr)
        Clear(newType);
    else
        FBaseType = newType;
}

void TOAKVariant::CastTo(uint8_t newType) {
    if (FBaseType == newType) return;
    if (IsNull()) {
        Clear(newType);
        return;
    }
    // Memo bytes are copied and a terminator is added, as string blocks need one: a 3-byte memo
    // becomes a 4-byte string.
    if (FBaseType == bftMemo && newType == bftString) {
        void* block = MM().AllocBlock(FSize + 1);
        std::memcpy(block, FData, static_cast<size_t>(FSize));
        static_cast<uint8_t*>(block)[FSize] = 0;
        int32_t size = FSize + 1;
        Clear(newType);
        TakeBlock(block, size);
        return;
    }
    int32_t size = 0;
    // The new block is made while the old one still exists, because the conversion reads from it.
    // If the conversion throws, the value keeps its old type and data.
    void* block = CastBuffer(FData, FSize, FBaseType, newType, size);
    Clear(newType);
    TakeBlock(block, size);
}

// Stores a value given in sourceType. The variant keeps its own type and converts the input to it;
// only a variant of type 0 takes over sourceType. For text types value points at a string object,
// for the others at raw bytes.
void TOAKVariant::SetAsValue(const void* value, uint8_t sourceType) {
    // A fixed-size value of the same type overwrites the owned block in place, so repeated
    // assignments do not allocate. Text is excluded because its length varies, and borrowed memory
    // because it must not be written through.
    if (FBaseType == sourceType && FData != nullptr && !IsStringType(sourceType) && !FNotOwned &&
        FSize == GetDataTypeValueSize(sourceType, 0)) {
        std::memcpy(FData, value, static_cast<size_t>(FSize));
        FNull = false;
        return;
    }
    // Clearing with the current type frees the old data but keeps the type the input is to be
    // converted to.
    if (FData != nullptr) Clear(FBaseType);
    if (FBaseType == 0) FBaseType = sourceType;
    if (sourceType == bftChar || sourceType == bftString) {
        // Empty text stores no block: after the clear above, the value is a NULL of its type and
        // not an empty string.
        if (value == nullptr || static_cast<const AnsiString*>(value)->empty()) return;
    } else if (sourceType == bftWideChar || sourceType == bftWideString) {
        if (value == nullptr || static_cast<const WideString*>(value)->empty()) return;
    }
    void* block = nullptr;
    int32_t size = 0;
    if (FBaseType == sourceType) {
        MakeValueBuffer(sourceType, value, block, size);
    } else {
        const void* source = value;
        // CastBuffer reads characters, as it does from a stored block, so it is given the string's
        // text and not the string object.
        if (sourceType == bftChar || sourceType == bftString)
            source = static_cast<const AnsiString*>(value)->c_str();
        else if (sourceType == bftWideChar || sourceType == bftWideString)
            source = static_cast<const WideString*>(value)->c_str();
        block = CastBuffer(source, -1, sourceType, FBaseType, size);
    }
    TakeBlock(block, size);
}

namespace {

// The text ends at the first zero byte, or at size if the block has none, so nothing past the
// block is read.
AnsiString TerminatedText(const uint8_t* data, int32_t size) {
    const auto* chars = reinterpret_cast<const char*>(data);
    return AnsiString(chars, strnlen(chars, static_cast<size_t>(size)));
}

// Copies bytewise, so data need not be aligned for 16-bit access. An odd last byte is ignored: 7
// bytes give 3 units, which are then cut at the first zero unit.
WideString TerminatedWideText(const uint8_t* data, int32_t size) {
    size_t units = static_cast<size_t>(size) / 2;
    WideString text(units, u'\0');
    std::memcpy(text.data(), data, units * 2);
    size_t end = text.find(u'\0');
    if (end != WideString::npos) text.resize(end);
    return text;
}

}  // namespace

// Reads the value as wantedType. For text types value points at a string object that is assigned;
// for fixed-size types it points at storage large enough for that type.
void TOAKVariant::GetAsValue(void* value, uint8_t wantedType) const {
    bool singleText = wantedType == bftChar || wantedType == bftString;
    bool wideText = wantedType == bftWideChar || wantedType == bftWideString;
    if (IsNull()) {
        if (singleText)
            static_cast<AnsiString*>(value)->clear();
        else if (wideText)
            static_cast<WideString*>(value)->clear();
        else
            CheckNotNull();
        return;
    }
    if (FBaseType != wantedType) {
        int32_t size = 0;
        uint8_t* block = static_cast<uint8_t*>(CastBuffer(FData, FSize, FBaseType, wantedType, size));
        // Frees the converted block on every way out, also when assigning the string throws.
        struct TFree {
            uint8_t*& p;
            ~TFree() { OAKMemoryManager().FreeBlock(p); }
        } guard{block};
        if (singleText)
            *static_cast<AnsiString*>(value) = TerminatedText(block, size);
        else if (wideText)
            *static_cast<WideString*>(value) = TerminatedWideText(block, size);
        else
            std::memcpy(value, block, static_cast<size_t>(size));
        return;
    }
    if (singleText)
        *static_cast<AnsiString*>(value) = TerminatedText(FData, FSize);
    else if (wideText)
        *static_cast<WideString*>(value) = TerminatedWideText(FData, FSize);
    else if (wantedType == bftBlob)
        *static_cast<AnsiString*>(value) = AnsiString(reinterpret_cast<const char*>(FData), FSize > 0 ? FSize - 1 : 0);
    else
        GetData(value, -1);
}

AnsiString TOAKVariant::GetAsString() const {
    AnsiString text;
    GetAsValue(&text, bftString);
    return text;
}

WideString TOAKVariant::GetAsWideString() const {
    WideString text;
    GetAsValue(&text, bftWideString);
    return text;
}

// Goes through the 10-byte stored form, because the size and layout of long double differ between
// platforms.
void TOAKVariant::SetAsExtended(long double v) {
    uint8_t bytes[10];
    ExtendedToBytes(v, bytes);
    SetAsValue(bytes, bftExtended);
}

long double TOAKVariant::GetAsExtended() const {
    uint8_t bytes[10] = {};
    GetAsValue(bytes, bftExtended);
    return ExtendedFromBytes(bytes);
}

// True is stored as a 16-bit word with all bits set, false as 0.
void TOAKVariant::SetAsBoolean(bool v) {
    uint16_t word = v ? 0xFFFF : 0;
    SetAsValue(&word, bftLogical);
}

// Length in characters without the terminator: wide "abc" takes 8 bytes, and 8 / 2 - 1 = 3. NULL
// and non-text values give -1.
int32_t TOAKVariant::GetStringLength() const {
    if (IsNull() || !IsString()) return -1;
    return IsWideString() ? FSize / 2 - 1 : FSize - 1;
}

uint8_t TOAKVariant::Compare(const TOAKVariant& other, bool rawCode, bool limitToShorter, bool caseInsensitive) const {
    int32_t length = -1;
    // Compares only as many characters as the shorter text has, so "abc" matches "abcdef" over 3
    // characters. If either side is NULL or not text, the minimum is -1, the same value that is
    // passed when no limit is asked for.
    if (limitToShorter) length = std::min(GetStringLength(), other.GetStringLength());
    uint8_t code = CompareBuffers(FData, other.FData, FBaseType, other.FBaseType, IsNull(), other.IsNull(), length,
                                  caseInsensitive, 0x400, FSize, other.FSize);
    if (rawCode) return code;
    // Without rawCode the NULL results are folded into an ordering: NULL comes before every value,
    // and two NULLs are equal.
    switch (code) {
        case cmpFirstNull: return cmpLess;
        case cmpSecondNull: return cmpGreater;
        case cmpBothNull: return cmpEqual;
        default: return code;
    }
}

// A shortcut for two narrow texts of the same type. The return value tells whether it applies;
// equal is set only when it returns true, otherwise the caller has to use another comparison.
bool TOAKVariant::EqualTextBytes(const TOAKVariant& other, bool& equal) const {
    if (FBaseType != other.FBaseType || (FBaseType != bftString && FBaseType != bftChar) || IsNull() ||
        other.IsNull() || FData == nullptr || other.FData == nullptr)
        return false;
    const auto* a = reinterpret_cast<const char*>(FData);
    const auto* b = reinterpret_cast<const char*>(other.FData);
    // Lengths are measured up to the terminator, so equal texts in blocks of different sizes still
    // match. The comparison is bytewise and therefore case-sensitive.
    const size_t n = strnlen(a, static_cast<size_t>(std::max(FSize, 0)));
    equal = n == strnlen(b, static_cast<size_t>(std::max(other.FSize, 0))) && std::memcmp(a, b, n) == 0;
    return true;
}

// Writes the type byte, a NULL flag (0 or 255), a little-endian 4-byte size and the data. A NULL
// ends after the flag, so it takes 2 bytes, while a 4-byte integer takes 1 + 1 + 4 + 4 = 10.
// LoadFromStream relies on this order.
void TOAKVariant::SaveToStream(TStream& stream) const {
    uint8_t type = FBaseType;
    WriteBufferToStream(&type, 1, stream, 10179);
    uint8_t flag = IsNull() ? 255 : 0;
    WriteBufferToStream(&flag, 1, stream, 10180);
    if (flag != 0) return;
    uint8_t size[4];
    StoreLE(size, FSize);
    WriteBufferToStream(size, 4, stream, 10181);
    WriteBufferToStream(FData, FSize, stream, 10182);
}

void TOAKVariant::LoadFromStream(TStream& stream) {
    // The old value is dropped first, so a failed load leaves a NULL and not the previous
    // contents.
    Clear(0);
    uint8_t type = 0;
    ReadBufferFromStream(&type, 1, stream, 10183);
    if (type > bftVarBytes) throw EOAKException(10603, "Invalid stored value (%s)", {"type " + std::to_string(type)});
    uint8_t flag = 0;
    ReadBufferFromStream(&flag, 1, stream, 10184);
    if (flag != 0 && flag != 255)
        throw EOAKException(10603, "Invalid stored value (%s)", {"null flag " + std::to_string(flag)});
    FBaseType = type;
    if (flag == 255) return;
    uint8_t sizeBytes[4];
    ReadBufferFromStream(sizeBytes, 4, stream, 10185);
    const int32_t size = LoadLE<int32_t>(sizeBytes);
    // The stored size is compared with the data left in the stream before it is used, so a damaged
    // size raises 10603 instead of causing a huge allocation.
    int64_t remaining = stream.GetSize() - stream.GetPosition();
    if (size < 0 || size > remaining)
        throw EOAKException(10603, "Invalid stored value (%s)", {"size " + std::to_string(size)});
    // A size of 0 leaves the value NULL with its type set, even though the flag said it was not
    // NULL.
    if (size == 0) return;
    void* block = MM().AllocBlock(size);
    try {
        ReadBufferFromStream(block, size, stream, 10186);
    } catch (...) {
        // The value does not own the block until TakeBlock, so a failed read has to free it here.
        MM().FreeBlock(block);
        throw;
    }
    TakeBlock(block, size);
}

void TOAKVariant::SetAsVariant(const Variant& v) {
    TVarType type = v.VarType();
    switch (type) {
        case varEmpty:
        case varNull: SetNull(); break;
        case varSmallint: SetAsSmallInt(static_cast<int16_t>(v.AsInteger())); break;
        case varInteger: SetAsInteger(v.AsInteger()); break;
        case varSingle: SetAsSingle(static_cast<float>(v.AsDouble())); break;
        case varDouble: SetAsDouble(v.AsDouble()); break;
        case varCurrency: SetAsCurrency(v.AsCurrency().ToDouble()); break;
        case varDate: SetAsDateTime(v.AsDate()); break;
        case varOleStr: SetAsWideString(v.AsWideString()); break;
        case varBoolean: SetAsBoolean(v.AsBoolean()); break;
        case varShortInt: SetAsShortInt(static_cast<int8_t>(v.AsInteger())); break;
        case varByte: SetAsByte(static_cast<uint8_t>(v.AsInteger())); break;
        case varWord: SetAsWord(static_cast<uint16_t>(v.AsInteger())); break;
        // Read through 64 bits, because an unsigned value such as 4000000000 does not fit a signed
        // 32-bit integer.
        case varLongWord: SetAsCardinal(static_cast<uint32_t>(v.AsInt64())); break;
        case varInt64: SetAsInt64(v.AsInt64()); break;
        default:
            // Type codes from 256 to 287 are all read as narrow text; any other code not listed
            // above raises 30113.
            if (type >= 256 && type <= 287) {
                SetAsString(v.AsString());
                break;
            }
            throw EOAKException(30113, "Unsupported Variant Type %s", {std::to_string(type)});
    }
}

// The result follows the stored type, and NULL becomes a Null variant. Types without a case, such
// as memos and byte arrays, raise 30114.
Variant TOAKVariant::GetAsVariant() const {
    if (IsNull()) return Variant::Null();
    switch (FBaseType) {
        case bftChar:
        case bftString: return Variant(GetAsString());
        case bftBlob: {
            AnsiString bytes;
            GetAsValue(&bytes, bftBlob);
            return Variant(bytes);
        }
        case bftWideChar:
        case bftWideString: return Variant(GetAsWideString());
        case bftShortInt: return Variant(GetAsShortInt());
        case bftSmallInt: return Variant(GetAsSmallInt());
        case bftInteger: return Variant(GetAsInteger());
        case bftLargeInt: return Variant(static_cast<long long>(GetAsInt64()));
        case bftByte: return Variant(GetAsByte());
        case bftWord: return Variant(GetAsWord());
        case bftCardinal: return Variant(GetAsCardinal());
        // All three floating types come back as double, so an extended value is rounded to double
        // precision.
        case bftSingle:
        case bftFloat:
        case bftExtended: return Variant(GetAsDouble());
        case bftDate: return Variant(GetAsDate());
        case bftTime: return Variant(GetAsTime());
        case bftDateTime: return Variant::FromDate(GetAsDateTime());
        case bftLogical: return Variant(GetAsBoolean());
        case bftCurrency: return Variant(GetAsCurrency());
        default: throw EOAKException(30114, "Unsupported Variant Type %s", {BaseTypeToSQLName(FBaseType)});
    }
}

// Number of content bytes, not characters, without the terminator for the two string types. Other
// types count their whole size, and a value without data gives 0.
int32_t BlobTextSize(const TOAKVariant& value) {
    const int32_t size = std::max(value.GetSize(), 0);
    const uint8_t* data = value.GetDataPointer();
    if (data == nullptr) return 0;
    if (value.GetBaseType() == bftString) return static_cast<int32_t>(std::find(data, data + size, uint8_t{0}) - data);
    // Steps by whole 16-bit units, because a single zero byte is often just the high half of a
    // character: "ab" is stored as 61 00 62 00 00 00 and gives 4.
    if (value.GetBaseType() == bftWideString) {
        int32_t end = 0;
        while (end + 1 < size && (data[end] != 0 || data[end + 1] != 0)) end += 2;
        return end;
    }
    return size;
}
