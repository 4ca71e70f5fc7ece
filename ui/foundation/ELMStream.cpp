// The block-compressed stream, object records and scalar stream routines (layouts in ELMProcs.h).
#include <algorithm>
#include <vector>

#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMStream.h"

namespace {

uint32_t ReadUInt32(TStream& stream, const char* what) {
    uint8_t b[4];
    if (stream.Read(b, 4) != 4) throw ELMECompressError(AnsiString("Stream ends inside ") + what);
    // Assembled from single bytes, so the stored order does not depend on the host's byte order.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void WriteUInt32(TStream& stream, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    stream.WriteBuffer(b, 4);
}

// A position beyond the end counts as nothing left rather than a negative amount.
int64_t Remaining(TStream& stream) { return std::max<int64_t>(0, stream.GetSize() - stream.GetPosition()); }

void WriteBytes(TStream& stream, const std::vector<uint8_t>& bytes) {
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The expanded bytes of the block-compressed stream at the source's position.
std::vector<uint8_t> DecompressAll(TStream& source) {
    // Held in 64 bits so that the comparisons and subtractions below stay signed and cannot wrap.
    int64_t total = ReadUInt32(source, "the compressed stream's length");
    if (total > Remaining(source)) throw ELMECompressError("Compressed stream is truncated");
    std::vector<uint8_t> output;
    std::vector<uint8_t> block;
    std::vector<uint8_t> expanded(ELMBlockSize);
    while (total > 0) {
        if (total < 4) throw ELMECompressError("Compressed stream is damaged: block record cut off");
        const uint32_t length = ReadUInt32(source, "a block length");
        // Refusing 0 and anything past the declared total keeps the walk inside this stream's own
        // bytes, so data that follows it is not consumed.
        if (length == 0 || length > 0xFFFF || length > total - 4)
            throw ELMECompressError("Compressed stream is damaged: block length out of range");
        block.resize(length);
        source.ReadBuffer(block.data(), static_cast<int32_t>(length));
        // Passing ELMBlockSize as the capacity matches the size of expanded; a block that would
        // produce more raises an error.
        const uint32_t n = ELMLZRWDecompress(block.data(), expanded.data(), length, ELMBlockSize);
        output.insert(output.end(), expanded.begin(), expanded.begin() + n);
        total -= 4 + int64_t(length);
    }
    return output;
}

}  // namespace

void ELMCompressStream(TStream& Source, TStream& Dest, int64_t Count) {
    const int64_t start = Dest.GetPosition();
    // Reserves the total, which is known only after the last block, so Dest must allow seeking
    // back to start.
    WriteUInt32(Dest, 0);
    std::vector<uint8_t> input(ELMBlockSize);
    std::vector<uint8_t> block(ELMBlockSize + ELMCompressSlack);
    uint64_t total = 0;
    while (Count > 0) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(Count, ELMBlockSize));
        // A short read is fine: the block is made from what arrived, and Count falls by that
        // amount.
        const int32_t got = Source.Read(input.data(), want);
        if (got <= 0) break;
        const uint32_t length = ELMLZRWCompress(input.data(), block.data(), static_cast<uint32_t>(got));
        WriteUInt32(Dest, length);
        Dest.WriteBuffer(block.data(), static_cast<int32_t>(length));
        // Counts the length field too: 100 incompressible bytes make a block of 101 and add 105.
        total += 4 + length;
        Count -= got;
    }
    if (total > 0xFFFFFFFFu) throw EWriteError("Compressed stream too large");
    const int64_t end = Dest.GetPosition();
    Dest.SetPosition(start);
    WriteUInt32(Dest, static_cast<uint32_t>(total));
    // Returns to the end so that the caller's next write follows the stream instead of overwriting
    // its blocks.
    Dest.SetPosition(end);
}

void ELMDecompressStream(TStream& Source, TStream& Dest) { WriteBytes(Dest, DecompressAll(Source)); }

void ELMWriteObject(TStream& Stream, const std::function<void(TStream&)>& Save, bool Compressed) {
    if (Compressed) {
        // Compression needs the object's bytes as a readable source of known size, so Save first
        // writes into memory.
        TMemoryStream temp;
        Save(temp);
        temp.SetPosition(0);
        ELMCompressStream(temp, Stream, temp.GetSize());
        return;
    }
    const int64_t start = Stream.GetPosition();
    WriteUInt32(Stream, 0);
    Save(Stream);
    const int64_t end = Stream.GetPosition();
    // The length excludes its own 4 bytes, and the limit is the one ELMReadObject accepts.
    if (end - start - 4 > 0x7FFFFFFF) throw EWriteError("Object too large for its record");
    Stream.SetPosition(start);
    WriteUInt32(Stream, static_cast<uint32_t>(end - start - 4));
    Stream.SetPosition(end);
}

// Load works on a private copy of the record, so it cannot run into the data behind it. Stream
// ends up just after the record however much Load consumes.
void ELMReadObject(TStream& Stream, const std::function<void(TStream&)>& Load, bool Compressed) {
    TMemoryStream temp;
    if (Compressed) {
        ELMDecompressStream(Stream, temp);
    } else {
        const uint32_t n = ReadUInt32(Stream, "an object record's length");
        // Checked before any copying, so a damaged length is refused before memory is filled.
        if (n > 0x7FFFFFFF || n > Remaining(Stream)) throw ELMECompressError("Object record is truncated");
        if (n) temp.CopyFrom(Stream, n);
    }
    temp.SetPosition(0);
    Load(temp);
}

void ELMWriteBitmap(TStream& Stream, const TBitmap& Bitmap, bool Compressed, TPixelFormat PixelFormat) {
    // The pixel format is changed on a copy, leaving the caller's bitmap as it was.
    TBitmap copy;
    copy.Assign(Bitmap);
    // The cases are exclusive and their order matters: monochrome wins over the requested format,
    // and a device format raised to 32 bits is not lowered to 24 again.
    TPixelFormat format = PixelFormat;
    if (Bitmap.GetMonochrome())
        format = pf1bit;
    else if (format == pf15bit || format == pf16bit || format == pf32bit)
        format = pf24bit;
    else if (format == pfDevice || format == pfCustom)
        format = pf32bit;
    copy.SetPixelFormat(format);
    ELMWriteObject(
        Stream, [&](TStream& s) { copy.SaveToStream(s); }, Compressed);
}

void ELMReadBitmap(TStream& Stream, TBitmap& Bitmap, bool Compressed) {
    ELMReadObject(
        Stream, [&](TStream& s) { Bitmap.LoadFromStream(s); }, Compressed);
}

// The sign survives the unsigned round trip: -1 is written as FF FF FF FF.
void ELMWriteInteger(TStream& Stream, int32_t Value) { WriteUInt32(Stream, static_cast<uint32_t>(Value)); }

int32_t ELMReadInteger(TStream& Stream) { return static_cast<int32_t>(ReadUInt32(Stream, "an integer")); }

void ELMWriteBool(TStream& Stream, bool Value) {
    const uint8_t b = Value ? 1 : 0;
    Stream.WriteBuffer(&b, 1);
}

bool ELMReadBool(TStream& Stream) {
    uint8_t b = 0;
    if (Stream.Read(&b, 1) != 1) throw ELMECompressError("Stream ends inside a Boolean");
    // Any nonzero byte reads as true, although the writer stores just 0 or 1.
    return b != 0;
}

void ELMWriteShortString(TStream& Stream, const AnsiString& Value) {
    // Cut before narrowing; a length of 300 would otherwise wrap to 44.
    const uint8_t n = static_cast<uint8_t>(std::min<size_t>(Value.size(), 255));
    Stream.WriteBuffer(&n, 1);
    if (n) Stream.WriteBuffer(Value.data(), n);
}

AnsiString ELMReadShortString(TStream& Stream) {
    uint8_t n = 0;
    // The length byte is already consumed here, so Remaining counts the characters alone. The
    // string is allocated after this check.
    if (Stream.Read(&n, 1) != 1 || n > Remaining(Stream)) throw ELMECompressError("Stream ends inside a string");
    AnsiString s(n, '\0');
    if (n) Stream.ReadBuffer(s.data(), n);
    return s;
}
