/*
 * Encodes and decodes data-connection messages in a byte buffer supplied by the caller, with all
 * integers little-endian. One cursor in TVeroWire serves both directions: writers ask Need for
 * room, readers go through ReadRaw, which stops at FLimit. A message is built by Reset, which
 * leaves space for the header, then the body writes, then Finish, which fills the header in. The
 * free functions layer hello, column, row and filter records on these primitives. Most items carry
 * no type mark, so a reader must take them in exactly the order and width in which they were
 * written.
 */
#include "report/model/VrDataComm.h"

#include <cstring>

#include "platform/os/RunningCopy.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/StoredBytes.h"
#include "platform/rtl/SysUtils.h"

namespace {
// A function-local static is built on first use, so the prefix can be set even from another unit's
// static initialisation.
AnsiString& Prefix() {
    static AnsiString prefix;
    return prefix;
}

// Goes through uint32_t so that the shifts work on the two's complement bits and not on a signed
// value; -2 is stored as FE FF FF FF.
void PutLE32(uint8_t* p, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

int32_t GetLE32(const uint8_t* p) {
    // Each byte is widened to uint32_t before the shift; as a promoted int, a top byte of 80 hex
    // or more would be shifted into the sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

void SetVeroObjectPrefix(const AnsiString& prefix) { Prefix() = prefix; }

// With prefix "P", name "Row" and scope "7" the result is "PRow.7". The prefix is read at each
// call, so names built before SetVeroObjectPrefix keep the old one.
AnsiString VeroObjectName(const AnsiString& name) { return Prefix() + name + "." + RunningCopyScope(); }

// Inverts VeroDataTypeName by trying each code, which relies on dtString and dtInt64 being the
// first and last codes. On failure `type` keeps its previous value.
bool VeroDataTypeOfName(const AnsiString& name, TVPDataType& type) {
    for (int i = dtString; i <= dtInt64; ++i) {
        if (VeroDataTypeName(static_cast<TVPDataType>(i)) == name) {
            type = static_cast<TVPDataType>(i);
            return true;
        }
    }
    return false;
}

// These widths must match what WriteVeroTypedValue and ReadVeroTypedValue move for the same type;
// 0 marks types for which they move no bytes.
size_t VeroFilterValueSize(TVPDataType type) {
    switch (type) {
        case dtInteger: return 4;
        case dtBoolean: return 1;
        case dtFloat: return 10;
        case dtCurrency:
        case dtBCD:
        case dtDate:
        case dtTime:
        case dtDateTime:
        case dtInt64: return 8;
        default: return 0;
    }
}

// The cursor starts behind the header, which Finish fills once the length is known. A buffer
// smaller than the header leaves the cursor beyond FLimit, so the first read raises.
void TVeroWire::Reset(uint8_t* base, size_t size) {
    FBase = base;
    FSize = size;
    FLimit = size;
    FPos = kVeroHeaderSize;
}

void TVeroWire::SetPosition(size_t pos) {
    if (pos > FSize) Damaged("position past the buffer");
    FPos = pos;
}

void TVeroWire::Damaged(const char* what) const {
    RaiseReportError(AnsiString("Damaged data-connection answer: ") + what + ".");
}

// Comparing count with FSize first keeps FSize - count from wrapping. With size 16 and cursor 12,
// 4 bytes fit and 5 do not. FGrow gets one chance to make room, then the test is repeated; callers
// must use FBase only after this call, since growth may change it.
void TVeroWire::Need(size_t count) {
    if (FBase != nullptr && count <= FSize && FPos <= FSize - count) return;
    if (FGrow) FGrow(count);
    if (FBase == nullptr || count > FSize || FPos > FSize - count) RaiseReportError("Data-connection buffer overflow.");
}

void TVeroWire::WriteRaw(const void* data, size_t size) {
    Need(size);
    // An empty item may come with a null pointer, which memcpy does not allow even for zero bytes.
    if (size > 0) std::memcpy(FBase + FPos, data, size);
    FPos += size;
}

void TVeroWire::WriteInt32(int32_t value) {
    Need(4);
    PutLE32(FBase + FPos, value);
    FPos += 4;
}

void TVeroWire::WriteByte(uint8_t value) { WriteRaw(&value, 1); }

void TVeroWire::WriteInt64(int64_t value) {
    // Low half first, so the two int32 writes together form one little-endian int64.
    WriteInt32(static_cast<int32_t>(static_cast<uint64_t>(value)));
    WriteInt32(static_cast<int32_t>(static_cast<uint64_t>(value) >> 32));
}

void TVeroWire::WriteDouble(double value) {
    int64_t bits;
    std::memcpy(&bits, &value, 8);
    WriteInt64(bits);
}

void TVeroWire::WriteExtended(long double value) {
    uint8_t bytes[ExtendedSize];
    LongDoubleToExtended(value, bytes);
    WriteRaw(bytes, ExtendedSize);
}

void TVeroWire::WriteString(const AnsiString& value) {
    if (value.size() > 0x7FFFFFFF) RaiseReportError("Data-connection buffer overflow.");
    // The 12 bytes are the kind, the length and the closing 0. "AB" takes 14 bytes and an empty
    // string 12. Reserving the whole item first means an overflow raises before any part of it is
    // written.
    Need(12 + value.size());
    WriteInt32(1);
    WriteInt32(static_cast<int32_t>(value.size()));
    WriteRaw(value.data(), value.size());
    WriteInt32(0);
}

void TVeroWire::WriteBytes(const void* data, size_t size) {
    if (size > 0x7FFFFFFF) RaiseReportError("Data-connection buffer overflow.");
    Need(4 + size);
    WriteInt32(static_cast<int32_t>(size));
    WriteRaw(data, size);
}

// Writes at a fixed place without moving the cursor, so a value known only later can be filled in
// behind it.
void TVeroWire::PutInt32At(size_t pos, int32_t value) {
    if (pos > FSize || FSize - pos < 4) Damaged("patch past the buffer");
    PutLE32(FBase + pos, value);
}

// Returns a pointer into the buffer, not a copy, so it holds only as long as the buffer's contents
// do. The cursor test precedes the subtraction to keep FLimit - FPos from wrapping.
const uint8_t* TVeroWire::ReadRaw(size_t count) {
    if (FBase == nullptr || FPos > FLimit || FLimit - FPos < count) Damaged("item past the end");
    const uint8_t* p = FBase + FPos;
    FPos += count;
    return p;
}

int32_t TVeroWire::ReadInt32() { return GetLE32(ReadRaw(4)); }

uint8_t TVeroWire::ReadByte() { return *ReadRaw(1); }

int64_t TVeroWire::ReadInt64() {
    const uint8_t* p = ReadRaw(8);
    // The low half passes through uint32_t so that its top bit is not sign-extended over the high
    // half: FF FF FF FF 00 00 00 00 reads as 4294967295, not -1.
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(GetLE32(p))) |
                                static_cast<uint64_t>(static_cast<uint32_t>(GetLE32(p + 4))) << 32);
}

double TVeroWire::ReadDouble() {
    const int64_t bits = ReadInt64();
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

long double TVeroWire::ReadExtended() { return ExtendedToLongDouble(ReadRaw(ExtendedSize)); }

// Joins all kind-1 chunks, whereas a later chunk in a row's text replaces the earlier one. Other
// non-zero kinds are skipped by their length.
AnsiString TVeroWire::ReadString() {
    AnsiString result;
    for (;;) {
        const int32_t kind = ReadInt32();
        if (kind == 0) return result;
        const int32_t length = ReadInt32();
        if (length < 0) Damaged("negative string length");
        const uint8_t* p = ReadRaw(static_cast<size_t>(length));
        if (kind == 1) result.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
    }
}

AnsiString TVeroWire::ReadBytes() {
    const int32_t length = ReadInt32();
    if (length < 0) Damaged("negative length");
    const uint8_t* p = ReadRaw(static_cast<size_t>(length));
    return AnsiString(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
}

// Call after the last body write: the stored length is the cursor position and so includes the
// header.
void TVeroWire::Finish(int32_t alternate) {
    if (FPos > 0x7FFFFFFF) RaiseReportError("Data-connection buffer overflow.");
    PutInt32At(0, static_cast<int32_t>(FPos));
    PutInt32At(4, alternate);
}

TVeroHeader ReadVeroHeader(const uint8_t* base, size_t size) {
    if (base == nullptr || size < kVeroHeaderSize) RaiseReportError("Damaged data-connection answer: no header.");
    TVeroHeader header{GetLE32(base), GetLE32(base + 4)};
    if (header.Alternate < 0 || header.Alternate > 2)
        RaiseReportError("Damaged data-connection answer: alternate buffer " + IntToStr(header.Alternate) + ".");
    // The length is held against `size` only when alternate is 0; for 1 or 2 it is returned as
    // read, and the caller has to bound it by the buffer it then uses.
    if (header.Alternate == 0 && (header.Length < 0 || static_cast<size_t>(header.Length) > size))
        RaiseReportError("Damaged data-connection answer: length " + IntToStr(header.Length) + ".");
    return header;
}

void WriteVeroHello(TVeroWire& wire, const TVeroHello& hello) {
    wire.WriteString(hello.Name);
    wire.WriteByte(hello.RunTime ? 1 : 0);
    wire.WriteInt32(hello.AppHandle);
    wire.WriteInt32(hello.Identifier);
    wire.WriteInt32(hello.Version);
    // A hello with a lower version ends here; ReadVeroHello makes the same cut, so both must
    // change together.
    if (hello.Version < kVeroProtocolVersion) return;
    wire.WriteInt32(static_cast<int32_t>(hello.Visibility));
    wire.WriteInt32(hello.Features);
}

TVeroHello ReadVeroHello(TVeroWire& wire) {
    TVeroHello hello;
    hello.Name = wire.ReadString();
    hello.RunTime = wire.ReadByte() == 1;
    hello.AppHandle = wire.ReadInt32();
    hello.Identifier = wire.ReadInt32();
    hello.Version = wire.ReadInt32();
    // Stands for peers whose version is too low to send a visibility. A newer peer sending a value
    // outside 0 to 2 gets rtNone instead.
    hello.Visibility = TRuntimeVisibility::rtEndUser;
    if (hello.Version >= kVeroProtocolVersion) {
        const int32_t visibility = wire.ReadInt32();
        hello.Visibility = visibility >= 0 && visibility <= 2 ? static_cast<TRuntimeVisibility>(visibility)
                                                              : TRuntimeVisibility::rtNone;
        // Features is the last item and optional, so a hello that ends after the visibility is
        // still accepted and keeps the default.
        if (wire.Remaining() >= 4) hello.Features = wire.ReadInt32();
    }
    return hello;
}

void WriteVeroTypedValue(TVeroWire& wire, const TVeroTypedValue& value) {
    switch (value.Type) {
        case dtInteger: wire.WriteInt32(value.Int); break;
        case dtBoolean: wire.WriteByte(value.Bool ? 1 : 0); break;
        case dtFloat: wire.WriteExtended(value.Float); break;
        case dtCurrency:
        case dtBCD:
        // Currency and BCD travel as the raw Int64 member; no scaling happens here or in
        // ReadVeroTypedValue.
        case dtInt64: wire.WriteInt64(value.Int64); break;
        case dtDate:
        case dtTime:
        case dtDateTime: wire.WriteDouble(value.DateTime); break;
        default: break;
    }
}

TVeroTypedValue ReadVeroTypedValue(TVeroWire& wire, TVPDataType type) {
    TVeroTypedValue value;
    value.Type = type;
    switch (type) {
        case dtInteger: value.Int = wire.ReadInt32(); break;
        case dtBoolean: value.Bool = wire.ReadByte() != 0; break;
        case dtFloat: value.Float = wire.ReadExtended(); break;
        case dtCurrency:
        case dtBCD:
        case dtInt64: value.Int64 = wire.ReadInt64(); break;
        case dtDate:
        case dtTime:
        case dtDateTime: value.DateTime = wire.ReadDouble(); break;
        default: break;
    }
    return value;
}

std::vector<TVeroDataFieldInfo> ReadVeroColumns(TVeroWire& wire) {
    // Each column record is at least its closing empty tag: 12 bytes.
    constexpr size_t kMinColumnRecord = 12;
    const int32_t count = wire.ReadInt32();
    const size_t left = wire.Remaining();
    // Bounds the count by the bytes that are left before the loop trusts it: 30 bytes allow at
    // most 2 columns.
    if (count < 0 || static_cast<size_t>(count) > left / kMinColumnRecord)
        RaiseReportError("Damaged data-connection answer: column count " + IntToStr(count) + ".");
    std::vector<TVeroDataFieldInfo> columns;
    for (int32_t i = 0; i < count; ++i) {
        TVeroDataFieldInfo info;
        for (;;) {
            const AnsiString tag = wire.ReadString();
            if (tag.empty()) break;
            // The value is read before the tag is examined, so an unknown tag is skipped whole and
            // the next pair stays aligned. A repeated tag overwrites the earlier value.
            const AnsiString value = wire.ReadString();
            if (tag == "N") {
                info.FieldName = value;
            } else if (tag == "T") {
                if (!VeroDataTypeOfName(value, info.DataType))
                    RaiseReportError("Damaged data-connection answer: data type " + StoredBytesText(value) + ".");
            } else if (tag == "W") {
                info.Width = StrToIntDef(value, 0);
            } else if (tag == "L") {
                info.FullName = value;
            } else if (tag == "D") {
                info.Description = value;
            }
        }
        columns.push_back(info);
    }
    return columns;
}

// A leading byte of 0 announces a row; any other value means none, and `row` and `size` stay
// untouched. The row points into the wire's buffer, so it must be used or copied before that
// buffer is refilled.
bool ReadVeroRowAnswer(TVeroWire& wire, const uint8_t*& row, size_t& size) {
    if (wire.ReadByte() != 0) return false;
    const int32_t length = wire.ReadInt32();
    if (length < 0) RaiseReportError("Damaged data-connection answer: row length.");
    size = static_cast<size_t>(length);
    row = wire.ReadRaw(size);
    return true;
}

bool ReadVeroFilterItem(TVeroWire& wire, TVeroFilterItem& item) {
    item.Name = wire.ReadString();
    // An empty name ends the filter list; the item's other members then still hold their earlier
    // contents.
    if (item.Name.empty()) return false;
    item.Operator = wire.ReadString();
    item.ValueText = wire.ReadString();
    const int32_t type = wire.ReadInt32();
    // The code is checked before the cast because it decides how many bytes the value takes; types
    // without a binary form leave just ValueText.
    if (type < dtString || type > dtInt64) RaiseReportError("Damaged data-connection request: filter type.");
    item.Value = ReadVeroTypedValue(wire, static_cast<TVPDataType>(type));
    return true;
}
