// TStreamHelper: the typed reader and writer of every binary stream of the report engine.
//
// Fixed-width values are little-endian; WriteExtended stores the x87 80-bit form (10 bytes).
//
// Compact integer, 0 <= v <= 0x1FFFFFFF, big-endian after a length-marking first byte:
//
// | range of v            | bytes | first byte        | then                    |
// |-----------------------|-------|-------------------|-------------------------|
// | 0 - 0x7F              | 1     | v                 |                         |
// | 0x80 - 0x3FFF         | 2     | 0x80 + (v >> 8)   | v & 0xFF                |
// | 0x4000 - 0x1FFFFF     | 3     | 0xC0 + (v >> 16)  | bits 8-15, bits 0-7     |
// | 0x200000 - 0x1FFFFFFF | 4     | 0xE0 + (v >> 24)  | bits 16-23, 8-15, 0-7   |
//
// Compact string: compact byte length, then the bytes (no terminator); "" is the byte 00.
//
// Section: 1 byte method, 4-byte little-endian length n of what follows, n bytes of
// method-specific data (method 0: the bytes as they are; method 2: LZW, VrLzw.h). An empty
// section is always written with method 0.
//
// Reading is checked against the stream: a compact length or section length beyond the bytes
// left in the current stream, or sections nested deeper than kMaxSectionDepth, raise
// EVeroException; short fixed-width reads raise the stream's EReadError.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/Streams.h"

// Compression hooks: (method, source from its position, destination). Installed at start-up.
using TVeroCompressProc = void (*)(uint8_t method, TStream& source, TStream& dest);
void SetCompressionHooks(TVeroCompressProc compress, TVeroCompressProc decompress);
// The method new stream helpers write sections with (initially 0, stored).
uint8_t GetDefaultCompressionMethod();
void SetDefaultCompressionMethod(uint8_t method);

class TStreamHelper : public TObject {
    KELBOR_CLASS(TStreamHelper, TObject)
public:
    static constexpr int kMaxSectionDepth = 32;

    // `stream` stays the caller's; the helper frees only the section streams it pushed.
    explicit TStreamHelper(TStream& stream);
    ~TStreamHelper() override;

    TStream& GetStream() const { return *FStreams.back(); }
    uint8_t GetCompressionMethod() const { return FCompressionMethod; }
    void SetCompressionMethod(uint8_t value) { FCompressionMethod = value; }

    void SavePosition();
    void RestorePosition();
    // Writes a 4-byte placeholder; returns its position for EndSize.
    int64_t BeginSize();
    // Patches the placeholder at `position` with the byte count written after it.
    void EndSize(int64_t position);
    bool AtEnd() const;
    // Bytes left in the current stream.
    int64_t Remaining() const;

    void PutByte(uint8_t b) { WriteByte(b); }
    void WriteByte(uint8_t b);
    void WriteWord(uint16_t w);
    void WriteInteger(int32_t i);
    void WriteDouble(double d);
    void WriteExtended(long double e);
    void WriteBuf(const void* buffer, int32_t count);
    // Raises EVeroException for a value above 0x1FFFFFFF.
    void WriteCompactInt(uint32_t v);
    void WriteCompactString(const AnsiString& s);

    uint8_t ReadByte();
    void ReadByteTo(uint8_t& b) { b = ReadByte(); }
    void ReadWord(uint16_t& w);
    void ReadInteger(int32_t& i);
    int32_t ReadInteger();
    void ReadDouble(double& d);
    void ReadExtended(long double& e);
    void ReadBuf(void* buffer, int32_t count);
    uint32_t ReadCompactInt();
    AnsiString ReadCompactString();

    void BeginCompressedSection();
    void EndCompressedSection();
    void BeginReadSection();
    void EndReadSection();
    void SkipSection();
    // Sections open on this helper.
    int SectionDepth() const { return static_cast<int>(FStreams.size()) - 1; }

private:
    void PushSection(std::unique_ptr<TMemoryStream> stream);
    std::unique_ptr<TMemoryStream> PopSection();
    // Raises EVeroException when fewer than `count` bytes are left.
    void CheckAvailable(int64_t count, const char* what) const;

    uint8_t FCompressionMethod;
    int64_t FSavedPosition = 0;
    // The caller's stream at the bottom, then one owned memory stream per open section.
    std::vector<TStream*> FStreams;
    std::vector<std::unique_ptr<TMemoryStream>> FOwned;
};
