// A BLOB stored in an underlying stream as a sequence of independently compressed blocks, or
// plain when no compression algorithm is chosen. Reading or writing a few bytes touches one block.
//
// Descriptor (32 bytes, little-endian; kept by the owner of the BLOB, given to the constructor and
// read back after writing; owners store its first 12 bytes as the BLOB's three header words,
// see TOAKCompressedBLOBDescriptor::StoreHeaderWords):
// | offset | width | field                                                                     |
// |--------|-------|---------------------------------------------------------------------------|
// | 0      | u32   | block size: uncompressed bytes per block (0 = the level's default)        |
// | 4      | i64   | block count                                                               |
// | 12     | i64   | uncompressed size (recomputed from the block headers when opened)         |
// | 20     | i64   | position of the first block record in the underlying stream               |
// | 28     | u8    | compression algorithm (0 = stored plain at the position)                  |
// | 29     | u8    | compression level                                                         |
// | 30     | 2     | not used                                                                  |
//
// Block record, block count times from the descriptor's position, in block order:
// | offset | width           | field                                                       |
// |--------|-----------------|-------------------------------------------------------------|
// | 0      | u32             | compressed size: bytes of compressed data after the header  |
// | 4      | u32             | uncompressed size of the block                               |
// | 8      | u32             | UpdateCRC32 (from 0) of the uncompressed bytes              |
// | 12     | i64             | record length: 20 + compressed size, leads to the next one  |
// | 20     | compressed size | the compressed bytes                                        |
//
// Every block holds block size bytes except the last. When a block's compressed size changes,
// every record after it is moved so that the records stay packed; the underlying stream ends
// with the last record. The underlying stream is not owned and must outlive this stream.
//
// Failures raise EOAKException: 10079, 10080, 10083, 10091, 10094, 10099, 10102, 10103 "Cannot set
// stream position to %d. Position = %d, Size = %d"; 10081, 10082 "Stream size = %d too small.
// Should be at least = %d" (the underlying stream is shorter than the records say); 10085
// "Compress buffer failed. ..."; 10086 "Cannot read from stream. ..." (short block read); 10087
// "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d"; 10088 "Decompress buffer
// failed. UncompSize = %d, Header.UncompSize = %d"; 10089 "Decompress buffer failed. CheckSum =
// %d, Header.Crc32 = %d"; 10090 "Cannot read from stream. ReadSize = %d"; 10092, 10093 "Invalid
// stream size = %d. Should be = %d" (a record length or the underlying size disagrees with the
// records, or a block header claims no bytes); 10097, 10100, 10101 "Cannot write to stream. ..."
// (short write of plain data, a record header, compressed data); 10098 "Invalid extension size.
// NewSize = %d, UncompressedSize = %d, ExtensionSize = %d".
#pragma once

#include <cstdint>
#include <vector>

#include "db/storage/OAKCompression.h"
#include "db/storage/OAKStreams.h"

// The descriptor in memory; only its header words are stored, by the owner.
struct TOAKCompressedBLOBDescriptor {
    uint32_t BlockSize = 0;
    int64_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    int64_t Position = 0;
    TOAKCompressionAlgorithm CompressionAlgorithm = caNONE;
    uint8_t CompressionLevel = 0;

    // The first 12 bytes as owners store them: block size, then the block count's low and high
    // 32 bits.
    void StoreHeaderWords(uint32_t words[3]) const;
    void LoadHeaderWords(const uint32_t words[3]);
};

struct TOAKCompressedBlockHeader {
    static constexpr int32_t StoredSize = 20;

    uint32_t CompressedSize = 0;
    uint32_t UncompressedSize = 0;
    uint32_t Crc32 = 0;
    int64_t RecordLength = 0;

    void Store(uint8_t out[StoredSize]) const;
    void Load(const uint8_t in[StoredSize]);
};

class TOAKCompressedBLOBStream : public TOAKStream {
    KELBOR_CLASS(TOAKCompressedBLOBStream, TOAKStream)
public:
    // newStream: the BLOB is being created and the underlying stream need not hold it yet.
    // truncate: the BLOB starts empty (for compressed BLOBs with the descriptor's block size, or
    // the level's default when that is 0).
    TOAKCompressedBLOBStream(TOAKStream& stream, bool newStream, bool truncate,
                             const TOAKCompressedBLOBDescriptor& descriptor);

    using TOAKStream::Seek;
    int64_t GetSize() override { return FUncompressedSize; }
    void SetSize(int64_t newSize) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;

    // The descriptor as the stored records now stand (block count and size kept current).
    const TOAKCompressedBLOBDescriptor& GetDescriptor() const { return FDescriptor; }
    // (1 - compressed bytes / uncompressed bytes) * 100 over the block headers; 0 when empty.
    double GetCompressionRate() const { return FCompressionRate; }
    int64_t GetCompressedSize() const { return FCompressedSize; }
    TOAKStream& GetUnderlyingStream() const { return FStream; }

private:
    struct TBlock {
        TOAKCompressedBlockHeader Header;
        int64_t RecordPosition;  // of the header in the underlying stream
        int64_t Start;           // uncompressed position of the block's first byte
    };
    // A block whose stored record is to be replaced.
    struct TPendingBlock {
        int64_t Index;
        TOAKCompressedBlockHeader Header;
        std::vector<uint8_t> Data;
    };

    bool Compressed() const { return FAlgorithm != caNONE; }
    void ReadBlockTable();
    int64_t RecordsEnd() const;
    // Index of the block holding the uncompressed position; the block count at or past the end.
    int64_t FindBlock(int64_t position) const;
    // The uncompressed bytes of a block, checked against its header (cached until it changes).
    const std::vector<uint8_t>& LoadBlock(int64_t index);
    TPendingBlock CompressBlock(int64_t index, std::vector<uint8_t>&& plain);
    void WriteRecord(int64_t position, const TOAKCompressedBlockHeader& header, const std::vector<uint8_t>& data);
    // Replaces the records of the pending blocks (ascending indexes), moves every later record
    // to keep them packed, and cuts blocks from newCount on.
    void StoreBlocks(std::vector<TPendingBlock>& pending, int64_t newCount);
    void AppendBlock(const uint8_t* data, uint32_t size);
    void CutUnderlyingStream();
    int32_t WriteCompressed(const uint8_t* buffer, int32_t count);
    // Appends count zero bytes at the end through the stream's own writing.
    void WriteZeros(int64_t count);
    void UpdateTotals();

    TOAKStream& FStream;
    TOAKCompressedBLOBDescriptor FDescriptor;
    TOAKCompressionAlgorithm FAlgorithm;
    uint8_t FLevel;
    uint32_t FBlockSize;
    int64_t FStartPosition;
    int64_t FUncompressedSize = 0;
    int64_t FCompressedSize = 0;
    int64_t FPosition = 0;
    double FCompressionRate = 0.0;
    std::vector<TBlock> FBlocks;
    int64_t FCachedBlock = -1;
    std::vector<uint8_t> FCache;
    std::vector<uint8_t> FPacked;  // compressed bytes of the block read last
};
