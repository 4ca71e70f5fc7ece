/*
 * Presents a random-access byte stream over a chain of compressed block records, or over a plain
 * byte range when the algorithm is caNONE. Opening walks the record headers into FBlocks, and
 * later lookups go through that table instead of rereading headers. Reads find a block by
 * uncompressed position, decompress it into a one-block cache and copy from there. Writes and size
 * changes rebuild the affected blocks in memory, store their records, then refresh the table and
 * the totals. FPosition, FUncompressedSize, FBlocks and the cache are shared by these paths, so
 * code that changes records must call UpdateTotals before the next lookup by position.
 */
#include "db/storage/OAKCompressedBLOBStream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "db/storage/OAKCRC32.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// Held as int64_t so that adding a 32-bit compressed size is done in 64 bits and cannot wrap.
constexpr int64_t kHeaderSize = TOAKCompressedBlockHeader::StoredSize;

// Several error numbers share one text; the number passed beside it tells which step failed.
const char* const SPositionText = "Cannot set stream position to %d. Position = %d, Size = %d";
const char* const SSizeTooSmall = "Stream size = %d too small. Should be at least = %d";
const char* const SCompressFailed = "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d";
const char* const SReadText =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
const char* const SDecompressFailed = "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d";
const char* const SSizeMismatch = "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d";
const char* const SCrcMismatch = "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d";
const char* const SReadSize = "Cannot read from stream. ReadSize = %d";
const char* const SInvalidSize = "Invalid stream size = %d. Should be = %d";
const char* const SExtension = "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d";

}  // namespace

// The count goes through uint64_t so that the shift works on an unsigned value. A count of
// 0x100000002 gives words[1] = 2 and words[2] = 1.
void TOAKCompressedBLOBDescriptor::StoreHeaderWords(uint32_t words[3]) const {
    words[0] = BlockSize;
    words[1] = static_cast<uint32_t>(static_cast<uint64_t>(BlockCount));
    words[2] = static_cast<uint32_t>(static_cast<uint64_t>(BlockCount) >> 32);
}

// The high word is widened before the shift, because shifting a 32-bit value by 32 is undefined.
void TOAKCompressedBLOBDescriptor::LoadHeaderWords(const uint32_t words[3]) {
    BlockSize = words[0];
    BlockCount = static_cast<int64_t>(words[1] | (static_cast<uint64_t>(words[2]) << 32));
}

void TOAKCompressedBlockHeader::Store(uint8_t out[StoredSize]) const {
    StoreLE32(out, CompressedSize);
    StoreLE32(out + 4, UncompressedSize);
    StoreLE32(out + 8, Crc32);
    StoreLE32(out + 12, static_cast<uint32_t>(static_cast<uint64_t>(RecordLength)));
    StoreLE32(out + 16, static_cast<uint32_t>(static_cast<uint64_t>(RecordLength) >> 32));
}

// Takes the fields as they are; ReadBlockTable checks them against the stream before they enter
// the table.
void TOAKCompressedBlockHeader::Load(const uint8_t in[StoredSize]) {
    CompressedSize = LoadLE32(in);
    UncompressedSize = LoadLE32(in + 4);
    Crc32 = LoadLE32(in + 8);
    RecordLength = static_cast<int64_t>(LoadLE32(in + 12) | (static_cast<uint64_t>(LoadLE32(in + 16)) << 32));
}

// A plain BLOB takes its size from the descriptor, while a compressed one derives it from the
// block headers, so UpdateTotals runs last in both cases and overwrites the descriptor's figures.
TOAKCompressedBLOBStream::TOAKCompressedBLOBStream(TOAKStream& stream, bool newStream, bool truncate,
                                                   const TOAKCompressedBLOBDescriptor& descriptor)
    : FStream(stream),
      FDescriptor(descriptor),
      FAlgorithm(descriptor.CompressionAlgorithm),
      FLevel(descriptor.CompressionLevel),
      FBlockSize(descriptor.BlockSize),
      FStartPosition(descriptor.Position) {
    if (FStartPosition < 0)
        throw EOAKException(10103, SPositionText, {FStartPosition, stream.GetPosition(), stream.GetSize()});
    SetStreamPosition(FStream, 10103, FStartPosition);
    if (!Compressed()) {
        FUncompressedSize = truncate ? 0 : descriptor.UncompressedSize;
        const int64_t streamSize = FStream.GetSize();
        // The room is compared by subtraction, so a huge size cannot overflow the test. With a
        // stream of 100 bytes, a start of 40 and a size of 61, only 60 bytes are there and the
        // error reports 101 as needed. The sum for the message is capped at INT64_MAX for the same
        // reason.
        if (FUncompressedSize < 0 || (!newStream && streamSize - FStartPosition < FUncompressedSize))
            throw EOAKException(
                10081, SSizeTooSmall,
                {streamSize,
                 FUncompressedSize > INT64_MAX - FStartPosition ? INT64_MAX : FStartPosition + FUncompressedSize});
    } else {
        // The default must be settled before UpdateTotals, which copies FBlockSize back into the
        // descriptor.
        if (FBlockSize == 0) FBlockSize = DefaultCompressedBlockSize(FLevel);
        if (FBlockSize <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
            SetBlockSize(static_cast<int32_t>(FBlockSize));
        // With truncate the table stays empty, so the block count becomes 0 and the first write
        // lands at the start position. Old records stay in the underlying stream until that write
        // or a shrink cuts them off.
        if (!truncate) ReadBlockTable();
    }
    UpdateTotals();
}

// Follows the chain from record to record, since a record's position is known only from the
// lengths before it. An error leaves through the constructor, so no stream object with a partial
// table results.
void TOAKCompressedBLOBStream::ReadBlockTable() {
    const int64_t streamSize = FStream.GetSize();
    const int64_t count = FDescriptor.BlockCount;
    if (count < 0) throw EOAKException(10082, SSizeTooSmall, {streamSize, FStartPosition + kHeaderSize});
    int64_t position = FStartPosition;
    int64_t start = 0;
    for (int64_t i = 0; i < count; ++i) {
        // This also catches a start position beyond the end of the stream, where the difference is
        // negative.
        if (streamSize - position < kHeaderSize)
            throw EOAKException(10082, SSizeTooSmall, {streamSize, position + kHeaderSize});
        SetStreamPosition(FStream, i == 0 ? 10080 : 10083, position);
        uint8_t stored[kHeaderSize];
        ReadBufferFromStream(stored, kHeaderSize, FStream, 10082);
        TOAKCompressedBlockHeader header;
        header.Load(stored);
        const int64_t needed = kHeaderSize + header.CompressedSize;
        if (streamSize - position < needed) throw EOAKException(10082, SSizeTooSmall, {streamSize, position + needed});
        // A record must cover its own header and data and end within the stream. With 100
        // compressed bytes the length must be at least 120; a larger one is accepted and leaves a
        // gap, which StoreBlocks closes when it lays that record out again. The lower bound also
        // guarantees that the walk moves forward.
        if (header.RecordLength < needed || header.RecordLength > streamSize - position)
            throw EOAKException(10092, SInvalidSize, {header.RecordLength, needed});
        // An empty block cannot be told apart from its neighbours by position.
        if (header.UncompressedSize == 0) throw EOAKException(10092, SInvalidSize, {0, FBlockSize});
        // Start is the running sum of uncompressed sizes: blocks of 1000, 1000 and 300 bytes start
        // at 0, 1000 and 2000.
        FBlocks.push_back(TBlock{header, position, start});
        start += header.UncompressedSize;
        position += header.RecordLength;
    }
}

int64_t TOAKCompressedBLOBStream::RecordsEnd() const {
    if (FBlocks.empty()) return FStartPosition;
    const TBlock& last = FBlocks.back();
    return last.RecordPosition + last.Header.RecordLength;
}

// The search finds the first block starting after the position, and the one before it holds the
// position. With starts 0, 1000 and 2000, position 1000 finds the third block and returns index 1.
// It needs strictly rising starts and an up-to-date FUncompressedSize.
int64_t TOAKCompressedBLOBStream::FindBlock(int64_t position) const {
    if (position >= FUncompressedSize) return static_cast<int64_t>(FBlocks.size());
    const auto it = std::upper_bound(FBlocks.begin(), FBlocks.end(), position,
                                     [](int64_t p, const TBlock& b) { return p < b.Start; });
    return std::max<int64_t>(0, (it - FBlocks.begin()) - 1);
}

// The result refers to FCache itself, so it holds only until another block is loaded or a write
// replaces the cache; callers copy what they need first.
const std::vector<uint8_t>& TOAKCompressedBLOBStream::LoadBlock(int64_t index) {
    if (FCachedBlock == index) return FCache;
    // The mark is dropped before FCache is overwritten and set again only after all checks pass,
    // so an exception in between cannot leave damaged bytes marked as a valid block.
    FCachedBlock = -1;
    const TBlock& block = FBlocks[static_cast<size_t>(index)];
    const TOAKCompressedBlockHeader& header = block.Header;
    const int64_t dataPosition = block.RecordPosition + kHeaderSize;
    if (header.CompressedSize > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        throw EOAKException(10086, SReadText, {dataPosition, FStream.GetSize(), header.CompressedSize, 0});
    // The buffer only grows, so reading block after block neither reallocates nor clears it.
    if (FPacked.size() < header.CompressedSize) FPacked.resize(header.CompressedSize);
    SetStreamPosition(FStream, 10079, dataPosition);
    const auto wanted = static_cast<int32_t>(header.CompressedSize);
    const int32_t got = FStream.Read(FPacked.data(), wanted);
    if (got != wanted) throw EOAKException(10086, SReadText, {dataPosition, FStream.GetSize(), wanted, got});
    // FPacked may be longer than this block, left over from a bigger one, so the length passed is
    // wanted and not the buffer's size.
    if (!DecompressBuffer(FAlgorithm, FPacked.data(), wanted, header.UncompressedSize, FCache))
        throw EOAKException(10087, SDecompressFailed, {FAlgorithm, wanted, header.UncompressedSize});
    if (FCache.size() != header.UncompressedSize)
        throw EOAKException(10088, SSizeMismatch, {FCache.size(), header.UncompressedSize});
    // The checksum covers the uncompressed bytes and starts from 0, exactly as CompressBlock
    // computes it; changing one side alone would make stored blocks unreadable.
    const uint32_t crc = UpdateCRC32(0, FCache.data(), static_cast<int64_t>(FCache.size()));
    if (crc != header.Crc32) throw EOAKException(10089, SCrcMismatch, {crc, header.Crc32});
    FCachedBlock = index;
    return FCache;
}

// Works in memory only, so a failure here leaves the records and the table as they were.
TOAKCompressedBLOBStream::TPendingBlock TOAKCompressedBLOBStream::CompressBlock(int64_t index,
                                                                                std::vector<uint8_t>&& plain) {
    TPendingBlock pending{index, {}, {}};
    // The compressed size must fit int32_t, because WriteRecord and LoadBlock pass it to stream
    // calls as a 32-bit signed count.
    if (!CompressBuffer(FAlgorithm, FLevel, plain.data(), static_cast<int64_t>(plain.size()), pending.Data) ||
        pending.Data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EOAKException(10085, SCompressFailed, {FAlgorithm, FLevel, plain.size(), pending.Data.size()});
    pending.Header.CompressedSize = static_cast<uint32_t>(pending.Data.size());
    pending.Header.UncompressedSize = static_cast<uint32_t>(plain.size());
    pending.Header.Crc32 = UpdateCRC32(0, plain.data(), static_cast<int64_t>(plain.size()));
    pending.Header.RecordLength = kHeaderSize + pending.Header.CompressedSize;
    return pending;
}

// Leaves FBlocks alone; the caller must enter the new position and header there. The data needs no
// seek of its own, as it follows the header directly.
void TOAKCompressedBLOBStream::WriteRecord(int64_t position, const TOAKCompressedBlockHeader& header,
                                           const std::vector<uint8_t>& data) {
    uint8_t stored[kHeaderSize];
    header.Store(stored);
    SetStreamPosition(FStream, 10099, position);
    WriteBufferToStream(stored, kHeaderSize, FStream, 10100);
    WriteBufferToStream(data.data(), static_cast<int32_t>(data.size()), FStream, 10101);
}

// Runs in three steps: plan positions, write records, then update the table. It expects newCount
// to be no more than the current block count and pending indexes to lie below it. Blocks before
// the first pending one are not touched, and the totals are left to the caller.
void TOAKCompressedBLOBStream::StoreBlocks(std::vector<TPendingBlock>& pending, int64_t newCount) {
    // With nothing pending, first equals newCount, the plan stays empty and only the tail is cut;
    // SetSize uses this when the new end falls on a block boundary.
    const int64_t first = pending.empty() ? newCount : pending.front().Index;
    int64_t position = first == 0 ? FStartPosition
                                  : FBlocks[static_cast<size_t>(first - 1)].RecordPosition +
                                        FBlocks[static_cast<size_t>(first - 1)].Header.RecordLength;
    // Plan the packed layout; records that keep their bytes but move are read before anything
    // is written, since the new layout may overlap them.
    struct TPlanned {
        TOAKCompressedBlockHeader Header;
        int64_t Position;
        const std::vector<uint8_t>* Data;  // null: the record stays where it is
    };
    std::vector<TPlanned> plan;
    std::vector<TPendingBlock> moved;
    // The reservation is required, not just faster: the plan keeps pointers to the Data members in
    // this vector, and a reallocation would leave them dangling.
    moved.reserve(static_cast<size_t>(newCount - first));
    size_t next = 0;
    for (int64_t i = first; i < newCount; ++i) {
        const TBlock& block = FBlocks[static_cast<size_t>(i)];
        if (next < pending.size() && pending[next].Index == i) {
            plan.push_back(TPlanned{pending[next].Header, position, &pending[next].Data});
            ++next;
        } else {
            TOAKCompressedBlockHeader header = block.Header;
            // Recomputing the length drops any gap behind the data: a stored length of 150 with
            // 100 compressed bytes becomes 120, and the next record moves 30 bytes down.
            header.RecordLength = kHeaderSize + header.CompressedSize;
            // Both tests are needed. A record at the right place whose length was shortened must
            // still have its header rewritten, or the next opening would follow the old length.
            if (position == block.RecordPosition && header.RecordLength == block.Header.RecordLength) {
                plan.push_back(TPlanned{header, position, nullptr});
            } else {
                TPendingBlock copy{i, header, std::vector<uint8_t>(header.CompressedSize)};
                SetStreamPosition(FStream, 10094, block.RecordPosition + kHeaderSize);
                // The compressed bytes are copied as they are; size and checksum in the header
                // stay valid, so moving a block needs no decompression.
                ReadBufferFromStream(copy.Data.data(), static_cast<int32_t>(header.CompressedSize), FStream, 10086);
                moved.push_back(std::move(copy));
                plan.push_back(TPlanned{header, position, &moved.back().Data});
            }
        }
        position += plan.back().Header.RecordLength;
    }

    // By now every byte that moves is in memory. Say records of 120, 100 and 80 bytes lie at 0,
    // 120 and 220, and the second grows to 130: writing it covers 120 to 250, over the start of
    // the third, which then goes to 250.
    for (const TPlanned& record : plan)
        if (record.Data != nullptr) WriteRecord(record.Position, record.Header, *record.Data);

    FBlocks.resize(static_cast<size_t>(newCount));
    for (size_t k = 0; k < plan.size(); ++k) {
        TBlock& block = FBlocks[static_cast<size_t>(first) + k];
        block.Header = plan[k].Header;
        block.RecordPosition = plan[k].Position;
    }
    // Block 0 keeps its start of 0, so the sums begin at index 1 at the earliest.
    for (size_t i = static_cast<size_t>(std::max<int64_t>(first, 1)); i < FBlocks.size(); ++i)
        FBlocks[i].Start = FBlocks[i - 1].Start + FBlocks[i - 1].Header.UncompressedSize;
    // Cached contents of a block before first are still right; from first on they may be replaced
    // or cut.
    if (FCachedBlock >= first) FCachedBlock = -1;
    // Must follow the table update, because the cut position comes from the last entry in FBlocks.
    CutUnderlyingStream();
}

// The record is written before its table entry is added, so a failed write leaves the table
// without it. FUncompressedSize is not updated here; WriteCompressed does that once after its last
// block.
void TOAKCompressedBLOBStream::AppendBlock(const uint8_t* data, uint32_t size) {
    const int64_t index = static_cast<int64_t>(FBlocks.size());
    TPendingBlock pending = CompressBlock(index, std::vector<uint8_t>(data, data + size));
    const int64_t position = RecordsEnd();
    WriteRecord(position, pending.Header, pending.Data);
    const int64_t start = FBlocks.empty() ? 0 : FBlocks.back().Start + FBlocks.back().Header.UncompressedSize;
    FBlocks.push_back(TBlock{pending.Header, position, start});
}

// The BLOB owns the rest of its underlying stream: it ends with the last record.
void TOAKCompressedBLOBStream::CutUnderlyingStream() {
    const int64_t end = RecordsEnd();
    if (FStream.GetSize() <= end) return;
    // The size is read back afterwards so that a cut that did not take effect raises an error
    // instead of leaving old bytes behind the records.
    FStream.SetSize(end);
    const int64_t size = FStream.GetSize();
    if (size != end) throw EOAKException(10093, SInvalidSize, {size, end});
}

void TOAKCompressedBLOBStream::UpdateTotals() {
    if (Compressed()) {
        FUncompressedSize = 0;
        FCompressedSize = 0;
        for (const TBlock& block : FBlocks) {
            FUncompressedSize += block.Header.UncompressedSize;
            FCompressedSize += block.Header.CompressedSize;
        }
        FDescriptor.BlockSize = FBlockSize;
        FDescriptor.BlockCount = static_cast<int64_t>(FBlocks.size());
        // The 20-byte headers are not counted. 1000 bytes stored as 250 give 75, and data that
        // grows in compression gives a negative rate.
        FCompressionRate =
            FUncompressedSize > 0
                ? (1.0 - static_cast<double>(FCompressedSize) / static_cast<double>(FUncompressedSize)) * 100.0
                : 0.0;
    } else {
        FCompressedSize = FUncompressedSize;
        FCompressionRate = 0.0;
    }
    FDescriptor.UncompressedSize = FUncompressedSize;
}

// Returns fewer bytes than asked at the end of the BLOB, and 0 when the position is at or past it.
int32_t TOAKCompressedBLOBStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || FPosition >= FUncompressedSize) return 0;
    const auto n = static_cast<int32_t>(std::min<int64_t>(count, FUncompressedSize - FPosition));
    if (!Compressed()) {
        SetStreamPosition(FStream, 10079, FStartPosition + FPosition);
        const int32_t got = std::max(0, FStream.Read(buffer, n));
        FPosition += got;
        return got;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    // Each pass copies from one block. With blocks of 1000 bytes, reading 300 from position 900
    // takes 100 bytes from block 0 and 200 from block 1. FPosition moves with each pass, so if a
    // later block fails it stays after the bytes already copied.
    while (done < n) {
        const int64_t index = FindBlock(FPosition);
        if (index >= static_cast<int64_t>(FBlocks.size())) throw EOAKException(10090, SReadSize, {n});
        const std::vector<uint8_t>& plain = LoadBlock(index);
        const int64_t offset = FPosition - FBlocks[static_cast<size_t>(index)].Start;
        const int64_t k = std::min<int64_t>(n - done, static_cast<int64_t>(plain.size()) - offset);
        if (k <= 0) throw EOAKException(10090, SReadSize, {n});
        std::memcpy(out + done, plain.data() + offset, static_cast<size_t>(k));
        done += static_cast<int32_t>(k);
        FPosition += k;
    }
    return n;
}

int32_t TOAKCompressedBLOBStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // Writing past the end first fills the gap: size 10 and position 15 add five zero bytes.
    // WriteZeros changes FPosition, hence the saved copy. It writes from the end itself, so the
    // nested Write does not come back into this branch.
    if (FPosition > FUncompressedSize) {
        const int64_t position = FPosition;
        WriteZeros(position - FUncompressedSize);
        FPosition = position;
    }
    if (Compressed()) return WriteCompressed(static_cast<const uint8_t*>(buffer), count);
    SetStreamPosition(FStream, 10091, FStartPosition + FPosition);
    WriteBufferToStream(buffer, count, FStream, 10097);
    FPosition += count;
    FUncompressedSize = std::max(FUncompressedSize, FPosition);
    UpdateTotals();
    return count;
}

// Existing blocks are changed first and stored together, then the rest is appended. With a block
// size of 1000 and blocks of 1000 and 400 bytes, writing 900 at position 1200 fills block 1 to
// 1000 with the first 800 bytes and appends a block of 100.
int32_t TOAKCompressedBLOBStream::WriteCompressed(const uint8_t* buffer, int32_t count) {
    const auto blockCount = static_cast<int64_t>(FBlocks.size());
    const uint8_t* source = buffer;
    int64_t remaining = count;
    int64_t position = FPosition;
    int64_t index = FindBlock(position);
    // Appending continues the last block while it has room.
    if (index == blockCount && blockCount > 0 && FBlocks.back().Header.UncompressedSize < FBlockSize)
        index = blockCount - 1;

    std::vector<TPendingBlock> pending;
    std::vector<uint8_t> lastPlain;
    for (; remaining > 0 && index < blockCount; ++index) {
        const TBlock& block = FBlocks[static_cast<size_t>(index)];
        const int64_t size = block.Header.UncompressedSize;
        // Only the last block may grow, up to the block size; growing an earlier one would shift
        // the uncompressed positions of all that follow. The maximum covers a last block already
        // stored larger than the block size.
        const int64_t capacity = index == blockCount - 1 ? std::max<int64_t>(FBlockSize, size) : size;
        const int64_t offset = position - block.Start;
        const int64_t k = std::min(remaining, capacity - offset);
        if (k <= 0) break;
        std::vector<uint8_t> plain;
        // A block that is wholly overwritten need not be read or decompressed; this includes a
        // last block that grows at the same time.
        if (offset == 0 && k >= size) {
            plain.assign(source, source + k);  // the whole block is replaced
        } else {
            plain = LoadBlock(index);
            if (offset + k > static_cast<int64_t>(plain.size())) plain.resize(static_cast<size_t>(offset + k));
            std::memcpy(plain.data() + offset, source, static_cast<size_t>(k));
        }
        source += k;
        remaining -= k;
        position += k;
        lastPlain = plain;
        // All changed blocks are compressed before StoreBlocks writes the first one, so a
        // compression error in this loop leaves the stored records intact.
        pending.push_back(CompressBlock(index, std::move(plain)));
    }
    int64_t cacheIndex = pending.empty() ? -1 : pending.back().Index;
    if (!pending.empty()) StoreBlocks(pending, blockCount);

    while (remaining > 0) {
        const auto n = static_cast<uint32_t>(std::min<int64_t>(remaining, FBlockSize));
        AppendBlock(source, n);
        lastPlain.assign(source, source + n);
        cacheIndex = static_cast<int64_t>(FBlocks.size()) - 1;
        source += n;
        remaining -= n;
        position += n;
    }
    // Records of an older, longer value may still follow the new ones.
    CutUnderlyingStream();
    FPosition = position;
    UpdateTotals();
    // The block written last is the one a following read or write most likely needs.
    FCache = std::move(lastPlain);
    // The index must name the block whose bytes were just put into FCache, since LoadBlock trusts
    // this match without checking again.
    FCachedBlock = cacheIndex;
    return count;
}

// Leaves FPosition at the new end; both callers put back the position they need.
void TOAKCompressedBLOBStream::WriteZeros(int64_t count) {
    // Whole blocks at a time where the block size allows, so each block is compressed once.
    const int64_t chunk = std::min<int64_t>({count, Compressed() ? FBlockSize : 1048576, 16 << 20});
    const std::vector<uint8_t> zeros(static_cast<size_t>(std::max<int64_t>(chunk, 0)));
    // Starting exactly at the end makes each Write append.
    FPosition = FUncompressedSize;
    while (count > 0) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, chunk));
        Write(zeros.data(), n);
        count -= n;
    }
}

// A position past the end is allowed: Read then returns 0, and Write fills the gap with zeros. An
// unknown origin leaves the position as it was.
int64_t TOAKCompressedBLOBStream::Seek(int64_t offset, uint16_t origin) {
    int64_t base;
    switch (origin) {
        case soFromBeginning: base = 0; break;
        case soFromCurrent: base = FPosition; break;
        case soFromEnd: base = FUncompressedSize; break;
        default: return FPosition;
    }
    int64_t position;
    // The base is never negative, so only a positive offset can overflow, and the result is then
    // set to half the int64_t range.
    if (__builtin_add_overflow(base, offset, &position))
        position = offset < 0 ? 0 : std::numeric_limits<int64_t>::max() / 2;
    FPosition = std::max<int64_t>(0, position);
    if (!Compressed()) SetStreamPosition(FStream, 10102, FStartPosition + FPosition);
    return FPosition;
}

// Growth writes real zero bytes. Shrinking cuts a plain BLOB directly, while a compressed one
// recompresses the block at the new end and drops the later ones. A negative size counts as 0.
void TOAKCompressedBLOBStream::SetSize(int64_t newSize) {
    newSize = std::max<int64_t>(0, newSize);
    const int64_t oldSize = FUncompressedSize;
    if (newSize > oldSize) {
        const int64_t position = FPosition;
        WriteZeros(newSize - oldSize);
        FPosition = position;
        if (FUncompressedSize != newSize)
            throw EOAKException(10098, SExtension, {newSize, FUncompressedSize, newSize - oldSize});
        if (!Compressed()) FStream.SetSize(FStartPosition + newSize);
    } else if (newSize < oldSize) {
        if (!Compressed()) {
            FStream.SetSize(FStartPosition + newSize);
            FUncompressedSize = newSize;
        } else {
            std::vector<TPendingBlock> pending;
            int64_t keep = 0;
            if (newSize > 0) {
                // Looks up the last byte kept, not the new end. With blocks of 1000, 1000 and 300,
                // a size of 1500 finds block 1 and recompresses its first 500 bytes; a size of
                // 2000 also finds block 1 but keeps it whole. Both keep two blocks.
                const int64_t index = FindBlock(newSize - 1);
                const TBlock& block = FBlocks[static_cast<size_t>(index)];
                const int64_t kept = newSize - block.Start;
                if (kept < block.Header.UncompressedSize) {
                    const std::vector<uint8_t>& whole = LoadBlock(index);
                    pending.push_back(CompressBlock(index, std::vector<uint8_t>(whole.begin(), whole.begin() + kept)));
                }
                keep = index + 1;
            }
            // For a size of 0 nothing is pending and keep is 0, so all records go and the stream
            // ends at the start position.
            StoreBlocks(pending, keep);
            // CutUnderlyingStream accepts a stream shorter than the records; this comparison
            // catches that case too.
            if (FStream.GetSize() != RecordsEnd())
                throw EOAKException(10093, SInvalidSize, {FStream.GetSize(), RecordsEnd()});
        }
    }
    UpdateTotals();
    // Applies after growth as well: a position still beyond the new size is pulled back to the
    // end.
    if (FPosition > FUncompressedSize) FPosition = FUncompressedSize;
}
