/*
 * Reads and writes binary values, low byte first except in compact integers, and groups them into
 * sections that may be compressed and nested. Reads and writes go to the innermost open stream:
 * the caller's stream at the bottom, with one memory stream above it for each open section. A
 * written section is collected in memory and passed to its parent when closed, whereas a read
 * section is fully expanded when opened. Begin and end calls must therefore pair up in nesting
 * order. Compression itself is done by process-wide hooks.
 */
#include "report/model/VrStream.h"

#include <cstring>

#include "platform/rtl/Extended.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrDefine.h"
#include "report/model/VrLzw.h"

namespace {
// State shared by all helpers. The hook pointers start at the built-in coders, and method 0 marks
// data that is read back without decoding.
struct TCompressionHooks {
    TVeroCompressProc Compress = &VeroCompressHook;
    TVeroCompressProc Decompress = &VeroDecompressHook;
    uint8_t DefaultMethod = 0;
};

// A local static is built on first use, so helpers created during static initialization still find
// it ready.
TCompressionHooks& Hooks() {
    static TCompressionHooks hooks;
    return hooks;
}

// A null hook raises for whichever method was asked for, before anything reaches dest.
void RunHook(TVeroCompressProc hook, uint8_t method, TStream& source, TStream& dest) {
    if (hook == nullptr) RaiseVeroError(Format("Unknown compression method %s", {IntToStr(method)}));
    hook(method, source, dest);
}
}  // namespace

// Replaces both hooks at once for all helpers, including existing ones, because they are looked up
// at each section.
void SetCompressionHooks(TVeroCompressProc compress, TVeroCompressProc decompress) {
    Hooks().Compress = compress;
    Hooks().Decompress = decompress;
}

uint8_t GetDefaultCompressionMethod() { return Hooks().DefaultMethod; }

void SetDefaultCompressionMethod(uint8_t method) { Hooks().DefaultMethod = method; }

// The method is copied here, so a later SetDefaultCompressionMethod affects only helpers created
// afterwards. The caller keeps ownership of the stream.
TStreamHelper::TStreamHelper(TStream& stream) : FCompressionMethod(Hooks().DefaultMethod) {
    FStreams.push_back(&stream);
}

TStreamHelper::~TStreamHelper() = default;

// There is one slot, so a second save overwrites the first. Restore with the same section open,
// since the position belongs to the current stream.
void TStreamHelper::SavePosition() { FSavedPosition = GetStream().GetPosition(); }

void TStreamHelper::RestorePosition() { GetStream().SetPosition(FSavedPosition); }

// Writes a four-byte placeholder and returns its position, which EndSize needs to fill in the
// length.
int64_t TStreamHelper::BeginSize() {
    const int64_t position = GetStream().GetPosition();
    WriteInteger(0);
    return position;
}

void TStreamHelper::EndSize(int64_t position) {
    TStream& s = GetStream();
    const int64_t end = s.GetPosition();
    // The length field doesn't count itself: with the placeholder at 10 and the end at 30, the
    // size is 16.
    const int64_t size = end - position - 4;
    if (size < 0 || size > INT32_MAX) RaiseVeroError("Section too large");
    s.SetPosition(position);
    WriteInteger(static_cast<int32_t>(size));
    // Returns to the end after patching, so that the next write doesn't overwrite the section's
    // content.
    s.Seek(0, soEnd);
}

bool TStreamHelper::AtEnd() const { return Remaining() <= 0; }

int64_t TStreamHelper::Remaining() const {
    TStream& s = GetStream();
    return s.GetSize() - s.GetPosition();
}

// Lengths read from the stream are signed, so a negative count is refused as well as one that is
// too large.
void TStreamHelper::CheckAvailable(int64_t count, const char* what) const {
    if (count < 0 || count > Remaining()) RaiseVeroError(Format("%s beyond the end of the stream", {what}));
}

void TStreamHelper::WriteByte(uint8_t b) { GetStream().WriteBuffer(&b, 1); }

// Built by shifts, so the byte order doesn't depend on the machine: 0x1234 is written as 34 12.
void TStreamHelper::WriteWord(uint16_t w) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    GetStream().WriteBuffer(bytes, 2);
}

void TStreamHelper::WriteInteger(int32_t i) {
    const uint32_t u = static_cast<uint32_t>(i);
    const uint8_t bytes[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                              static_cast<uint8_t>(u >> 24)};
    GetStream().WriteBuffer(bytes, 4);
}

void TStreamHelper::WriteDouble(double d) {
    uint64_t bits;
    // Copies the bit pattern without converting the value; 1.0 gives six zero bytes, then F0 3F.
    std::memcpy(&bits, &d, 8);
    uint8_t bytes[8];
    for (int k = 0; k < 8; ++k) bytes[k] = static_cast<uint8_t>(bits >> (8 * k));
    GetStream().WriteBuffer(bytes, 8);
}

// Takes ExtendedSize bytes in the stream, whatever size long double has on the host.
void TStreamHelper::WriteExtended(long double e) {
    uint8_t bytes[ExtendedSize];
    LongDoubleToExtended(e, bytes);
    GetStream().WriteBuffer(bytes, ExtendedSize);
}

void TStreamHelper::WriteBuf(const void* buffer, int32_t count) {
    if (count > 0) GetStream().WriteBuffer(buffer, count);
}

// The first byte's high bits tell how many bytes follow, and the value is stored high byte first,
// unlike WriteInteger. Below 0x80 there are none, from 0x80 one, from 0xC0 two, from 0xE0 three.
// Values above 0x1FFFFFFF don't fit and raise before anything is written.
void TStreamHelper::WriteCompactInt(uint32_t v) {
    uint8_t bytes[4];
    int n;
    if (v <= 0x7F) {
        bytes[0] = static_cast<uint8_t>(v);
        n = 1;
    } else if (v <= 0x3FFF) {
        bytes[0] = static_cast<uint8_t>(0x80 + (v >> 8));
        bytes[1] = static_cast<uint8_t>(v);
        n = 2;
    } else if (v <= 0x1FFFFF) {
        bytes[0] = static_cast<uint8_t>(0xC0 + (v >> 16));
        bytes[1] = static_cast<uint8_t>(v >> 8);
        bytes[2] = static_cast<uint8_t>(v);
        n = 3;
    } else if (v <= 0x1FFFFFFF) {
        bytes[0] = static_cast<uint8_t>(0xE0 + (v >> 24));
        bytes[1] = static_cast<uint8_t>(v >> 16);
        bytes[2] = static_cast<uint8_t>(v >> 8);
        bytes[3] = static_cast<uint8_t>(v);
        n = 4;
    } else {
        RaiseVeroError("Compact integer out of range");
    }
    GetStream().WriteBuffer(bytes, n);
}

// The length prefix counts bytes and no terminator is written, so embedded zero bytes survive.
void TStreamHelper::WriteCompactString(const AnsiString& s) {
    WriteCompactInt(static_cast<uint32_t>(s.size()));
    WriteBuf(s.data(), static_cast<int32_t>(s.size()));
}

uint8_t TStreamHelper::ReadByte() {
    uint8_t b;
    GetStream().ReadBuffer(&b, 1);
    return b;
}

void TStreamHelper::ReadWord(uint16_t& w) {
    uint8_t bytes[2];
    GetStream().ReadBuffer(bytes, 2);
    w = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

void TStreamHelper::ReadInteger(int32_t& i) {
    uint8_t bytes[4];
    GetStream().ReadBuffer(bytes, 4);
    // The bytes are widened to unsigned before shifting, so a top byte of 0x80 or more can't
    // overflow a signed int.
    i = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                             (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

int32_t TStreamHelper::ReadInteger() {
    int32_t i;
    ReadInteger(i);
    return i;
}

void TStreamHelper::ReadDouble(double& d) {
    uint8_t bytes[8];
    GetStream().ReadBuffer(bytes, 8);
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(bytes[k]) << (8 * k);
    std::memcpy(&d, &bits, 8);
}

void TStreamHelper::ReadExtended(long double& e) {
    uint8_t bytes[ExtendedSize];
    GetStream().ReadBuffer(bytes, ExtendedSize);
    e = ExtendedToLongDouble(bytes);
}

void TStreamHelper::ReadBuf(void* buffer, int32_t count) {
    if (count > 0) GetStream().ReadBuffer(buffer, count);
}

uint32_t TStreamHelper::ReadCompactInt() {
    const uint8_t b = ReadByte();
    if (b < 0x80) return b;
    int follow;
    uint32_t v;
    if (b < 0xC0) {
        follow = 1;
        v = b - 0x80u;
    } else if (b < 0xE0) {
        follow = 2;
        v = b - 0xC0u;
    } else {
        follow = 3;
        v = b - 0xE0u;
    }
    uint8_t bytes[3];
    GetStream().ReadBuffer(bytes, follow);
    // Appends the following bytes below the bits left from the first: 0x81 0x2C starts with v = 1
    // and gives 256 + 44 = 300.
    for (int k = 0; k < follow; ++k) v = (v << 8) | bytes[k];
    return v;
}

AnsiString TStreamHelper::ReadCompactString() {
    const uint32_t length = ReadCompactInt();
    if (length == 0) return AnsiString();
    // Checked before the string is allocated, so a damaged length raises instead of reserving up
    // to half a gigabyte.
    CheckAvailable(length, "String");
    AnsiString s(length, '\0');
    GetStream().ReadBuffer(s.data(), static_cast<int32_t>(length));
    return s;
}

// FStreams holds one entry more than FOwned, the caller's stream at the bottom; both must grow and
// shrink together. The rewind lets a section filled by a decoder be read from its start.
void TStreamHelper::PushSection(std::unique_ptr<TMemoryStream> stream) {
    if (SectionDepth() >= kMaxSectionDepth) RaiseVeroError("Sections nested too deeply");
    stream->SetPosition(0);
    // The raw pointer has to be taken before the next line moves the stream away.
    FStreams.push_back(stream.get());
    FOwned.push_back(std::move(stream));
}

std::unique_ptr<TMemoryStream> TStreamHelper::PopSection() {
    // Testing FOwned, not FStreams, keeps the caller's stream from ever being popped.
    if (FOwned.empty()) RaiseVeroError("No open section");
    std::unique_ptr<TMemoryStream> top = std::move(FOwned.back());
    FOwned.pop_back();
    FStreams.pop_back();
    return top;
}

void TStreamHelper::BeginCompressedSection() { PushSection(std::make_unique<TMemoryStream>()); }

// Emits the method byte, a four-byte length and the data. The pop comes first, so these land in
// the parent, which may itself be a section still being collected.
void TStreamHelper::EndCompressedSection() {
    std::unique_ptr<TMemoryStream> data = PopSection();
    // An empty section is stored plainly: the LZW coder has no form for empty input.
    const uint8_t method = data->GetSize() == 0 ? 0 : FCompressionMethod;
    WriteByte(method);
    const int64_t sizeAt = BeginSize();
    // Writing left the position at the end, where the hook would find nothing to read.
    data->SetPosition(0);
    // Method 0 passes through the hook too, so a replacement must copy such data unchanged:
    // BeginReadSection takes it as it stands.
    RunHook(Hooks().Compress, method, *data, GetStream());
    EndSize(sizeAt);
}

void TStreamHelper::BeginReadSection() {
    const uint8_t method = ReadByte();
    const int32_t length = ReadInteger();
    CheckAvailable(length, "Section");
    auto copy = std::make_unique<TMemoryStream>();
    // Copying the exact length moves the parent past the section at once and keeps the decoder
    // from reading into what follows.
    if (length > 0) copy->CopyFrom(GetStream(), length);
    copy->SetPosition(0);
    if (method == 0) {
        PushSection(std::move(copy));
        return;
    }
    auto expanded = std::make_unique<TMemoryStream>();
    RunHook(Hooks().Decompress, method, *copy, *expanded);
    PushSection(std::move(expanded));
}

// Discards the section with any unread bytes; the parent already stands behind it.
void TStreamHelper::EndReadSection() { PopSection(); }

void TStreamHelper::SkipSection() {
    ReadCompactInt();
    const int32_t length = ReadInteger();
    CheckAvailable(length, "Section");
    // Jumps over the content without decoding it or opening a section, so no EndReadSection
    // follows.
    GetStream().Seek(length, soCurrent);
}
