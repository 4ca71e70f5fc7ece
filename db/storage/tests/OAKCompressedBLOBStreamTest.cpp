/*
 * Tests a stream that keeps a BLOB as separately compressed blocks inside an underlying stream and
 * finds them again through a descriptor. The broadest test applies random seeks, reads, writes and
 * resizes to the stream and to a plain byte vector, and compares the two as it goes. Smaller tests
 * cover a middle block that grows, shrinking to nothing, default block sizes and the compression
 * rate. The damage tests write a good BLOB, alter its bytes, length or descriptor, and expect
 * given native errors. Random data comes from fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "db/storage/OAKCRC32.h"
#include "db/storage/OAKCompressedBLOBStream.h"
#include "db/storage/OAKException.h"
#include "testing/db/OAKTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// BlockCount and UncompressedSize are not set here. A test that opens stored data either takes the
// descriptor from the stream that wrote it or fills in the size itself.
TOAKCompressedBLOBDescriptor Descriptor(TOAKCompressionAlgorithm algorithm, uint8_t level, uint32_t blockSize,
                                        int64_t position = 0) {
    TOAKCompressedBLOBDescriptor d;
    d.BlockSize = blockSize;
    d.Position = position;
    d.CompressionAlgorithm = algorithm;
    d.CompressionLevel = level;
    return d;
}

// Half compressible text, half noise, so blocks change their compressed size when rewritten.
Bytes MixedData(size_t size, std::mt19937& rng) {
    Bytes out(size);
    // One draw decides for the whole buffer, so a write is either all noise or all text. The text
    // has 12 characters, so i % 12 never reaches its terminator.
    const bool noise = rng() % 2 == 0;
    for (size_t i = 0; i < size; ++i)
        out[i] = noise ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>("early years "[i % 12]);
    return out;
}

Bytes ReadStream(TOAKStream& stream) {
    Bytes out(static_cast<size_t>(stream.GetSize()));
    // Reading leaves the position at the end, so a caller that goes on using the stream must set
    // its own position again.
    stream.SetPosition(0);
    if (!out.empty()) {
        EXPECT_EQ(stream.Read(out.data(), static_cast<int32_t>(out.size())), static_cast<int32_t>(out.size()));
    }
    return out;
}

TOAKCompressedBlockHeader HeaderAt(TOAKStream& stream, int64_t position) {
    uint8_t stored[TOAKCompressedBlockHeader::StoredSize];
    stream.SetPosition(position);
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function that returns one.
    EXPECT_EQ(stream.Read(stored, sizeof stored), static_cast<int32_t>(sizeof stored));
    TOAKCompressedBlockHeader header;
    header.Load(stored);
    return header;
}

// Walks the stored records as a reader would: each length must lead to the next header, and the
// last record must end the underlying stream.
void ExpectPackedRecords(TOAKStream& underlying, const TOAKCompressedBLOBDescriptor& d) {
    int64_t position = d.Position;
    int64_t total = 0;
    for (int64_t i = 0; i < d.BlockCount; ++i) {
        const TOAKCompressedBlockHeader h = HeaderAt(underlying, position);
        ASSERT_EQ(h.RecordLength, 20 + static_cast<int64_t>(h.CompressedSize)) << "block " << i;
        // Only the last block may be short: 4500 bytes in blocks of 1000 make four blocks of 1000
        // and one of 500.
        if (i + 1 < d.BlockCount) {
            ASSERT_EQ(h.UncompressedSize, d.BlockSize) << "block " << i;
        }
        total += h.UncompressedSize;
        position += h.RecordLength;
    }
    // The records must end exactly where the stream ends, so bytes left over from longer, older
    // records would show up here.
    EXPECT_EQ(position, underlying.GetSize());
    EXPECT_EQ(total, d.UncompressedSize);
}

// Every operation is applied to the stream and to a plain byte buffer; reads must agree, and a
// stream reopened from the descriptor must hold the same bytes.
void RunDifferential(TOAKCompressionAlgorithm algorithm, uint8_t level, uint32_t blockSize, uint32_t seed,
                     int operations) {
    SCOPED_TRACE(testing::Message() << "algorithm " << int(algorithm) << " block size " << blockSize);
    std::mt19937 rng(seed);
    // The BLOB starts at position 5, behind these bytes. They are compared again at the end to
    // show that nothing was written in front of the descriptor's Position.
    const Bytes prefix = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    TOAKMemoryStream underlying;
    underlying.Write(prefix.data(), static_cast<int32_t>(prefix.size()));
    auto stream = std::make_unique<TOAKCompressedBLOBStream>(underlying, true, true,
                                                             Descriptor(algorithm, level, blockSize, prefix.size()));
    Bytes model;
    int64_t position = 0;
    // Slows growth at 3084 bytes for a block size of 7 and at 15288 for 1024. Seeks and SetSize
    // may still go beyond it, but a write out there is cut to one byte at most.
    const int64_t maxSize = 12 * static_cast<int64_t>(blockSize) + 3000;

    for (int op = 0; op < operations; ++op) {
        const unsigned kind = rng() % 9;
        SCOPED_TRACE(testing::Message() << "operation " << op << " kind " << kind << " position " << position
                                        << " size " << model.size());
        switch (kind) {
            case 0:
            case 1: {  // seek from any origin, also past the end
                const uint16_t origin = static_cast<uint16_t>(rng() % 3);
                const int64_t base = origin == 0 ? 0 : origin == 1 ? position : static_cast<int64_t>(model.size());
                // The target is chosen first and turned into an offset from the origin, which may
                // be negative. With size 100, origin 2 and target 10 the offset is -90.
                const int64_t target = static_cast<int64_t>(rng() % (model.size() + 2 * blockSize + 2));
                const int64_t got = stream->Seek(target - base, origin);
                position = target;
                ASSERT_EQ(got, position);
                break;
            }
            case 2:
            case 3: {
                const auto count = static_cast<int32_t>(rng() % (3 * blockSize + 10));
                // The extra byte keeps the buffer from being empty when count is 0.
                Bytes buffer(static_cast<size_t>(count) + 1, 0xEE);
                const int32_t got = stream->Read(buffer.data(), count);
                // With size 100, a read of 30 bytes at position 90 must return 10. At position 130
                // the difference is -30, which the clamp turns into 0.
                const int64_t expect = std::clamp<int64_t>(static_cast<int64_t>(model.size()) - position, 0, count);
                ASSERT_EQ(got, expect);
                ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, model.begin() + position));
                position += got;
                break;
            }
            case 4:
            case 5:
            case 6: {
                const int64_t room = std::max<int64_t>(1, maxSize - position);
                const auto count = static_cast<int32_t>(std::min<int64_t>(room, rng() % (2 * blockSize + 50)));
                const Bytes data = MixedData(static_cast<size_t>(count), rng);
                // A write past the end must leave zeros in the gap. With size 10, writing 4 bytes
                // at position 15 gives size 19, and bytes 10 to 14 read as 0.
                ASSERT_EQ(stream->Write(data.data(), count), count);
                // Writing nothing does not extend the stream either.
                if (count > 0 && static_cast<int64_t>(model.size()) < position + count)
                    model.resize(static_cast<size_t>(position + count), 0);
                std::copy(data.begin(), data.end(), model.begin() + position);
                position += count;
                break;
            }
            case 7: {
                const int64_t newSize = static_cast<int64_t>(rng() % (model.size() + blockSize + 1));
                // Growing adds zeros. The position is pulled back only if it lies beyond the new
                // size: from 50 it goes to 20 for SetSize(20) but stays put for SetSize(80).
                stream->SetSize(newSize);
                model.resize(static_cast<size_t>(newSize), 0);
                position = std::min<int64_t>(position, newSize);
                ASSERT_EQ(stream->GetPosition(), position);
                break;
            }
            case 8: {  // reopen from what the owner would have stored
                const TOAKCompressedBLOBDescriptor d = stream->GetDescriptor();
                // With caNONE the bytes are stored without block headers, so there are no records
                // to walk.
                if (algorithm != caNONE) ExpectPackedRecords(underlying, d);
                // The following operations go on through this reopened stream, so writing after a
                // reopen is tested as well as reading.
                stream = std::make_unique<TOAKCompressedBLOBStream>(underlying, false, false, d);
                ASSERT_EQ(stream->GetSize(), static_cast<int64_t>(model.size()));
                ASSERT_TRUE(ReadStream(*stream) == model);
                // The full read above moved the position, while the model still expects the one
                // from before the reopen.
                stream->SetPosition(position);
                break;
            }
        }
        // Checked after every kind of operation, since seeks and reads must not change the size
        // either.
        ASSERT_EQ(stream->GetSize(), static_cast<int64_t>(model.size()));
    }
    EXPECT_TRUE(ReadStream(*stream) == model);
    Bytes head(prefix.size());
    underlying.SetPosition(0);
    underlying.Read(head.data(), static_cast<int32_t>(head.size()));
    EXPECT_TRUE(head == prefix);
}

class OAKCompressedBLOBRandomOperations : public testing::TestWithParam<TOAKCompressionAlgorithm> {};

TEST_P(OAKCompressedBLOBRandomOperations, AgreeWithAPlainBuffer) {
    // bzip2 sets up large work buffers for every block, which the sanitizers make slow; the
    // stream's own logic is the same for every algorithm.
    const int operations = GetParam() == caBZIP ? 350 : 1500;
    // With a block size of 7, one write can carry up to 63 bytes and so cover several blocks at
    // once. The seed differs by block size and algorithm but is the same on each run.
    for (uint32_t blockSize : {7u, 256u, 1024u})
        RunDifferential(GetParam(), 1, blockSize, 100 + blockSize + GetParam(), operations);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, OAKCompressedBLOBRandomOperations, testing::Values(caNONE, caZLIB, caBZIP, caPPM));

TEST(OAKCompressedBLOBStream, AMiddleBlockThatGrowsMovesTheRecordsAfterIt) {
    TOAKMemoryStream underlying;
    TOAKCompressedBLOBStream stream(underlying, true, true, Descriptor(caZLIB, 6, 1000));
    // Equal bytes compress to very little, while the noise written later hardly compresses at all.
    // The second record therefore grows, and the three behind it have to move.
    Bytes data(4500, 'a');
    stream.Write(data.data(), static_cast<int32_t>(data.size()));
    std::mt19937 rng(7);
    Bytes noise(1000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    stream.SetPosition(1000);
    stream.Write(noise.data(), 1000);
    std::copy(noise.begin(), noise.end(), data.begin() + 1000);

    const TOAKCompressedBLOBDescriptor d = stream.GetDescriptor();
    EXPECT_EQ(d.BlockCount, 5);
    EXPECT_EQ(d.UncompressedSize, 4500);
    ExpectPackedRecords(underlying, d);
    TOAKCompressedBLOBStream reopened(underlying, false, false, d);
    EXPECT_TRUE(ReadStream(reopened) == data);
    // A read inside a later block finds that block by its uncompressed start.
    uint8_t byte = 0;
    // Position 4321 lies in the fifth block, which starts at 4000, so the byte is at offset 321
    // inside it. The stream is at its end after the full read, so this also goes backwards.
    reopened.SetPosition(4321);
    EXPECT_EQ(reopened.Read(&byte, 1), 1);
    EXPECT_EQ(byte, 'a');
}

TEST(OAKCompressedBLOBStream, RewritingFromEmptyDropsTheOlderRecords) {
    TOAKMemoryStream underlying;
    std::mt19937 rng(11);
    Bytes noise(5000);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    {
        TOAKCompressedBLOBStream older(underlying, true, true, Descriptor(caZLIB, 1, 1000));
        older.Write(noise.data(), static_cast<int32_t>(noise.size()));
    }
    // The descriptor passed here is a fresh one, not the one from the older stream, although five
    // records of noise are still in the underlying stream.
    TOAKCompressedBLOBStream newer(underlying, false, true, Descriptor(caZLIB, 1, 1000));
    const char text[] = "short";
    // sizeof counts the terminator, so 6 bytes are written and a single short record must remain.
    newer.Write(text, sizeof text);
    ExpectPackedRecords(underlying, newer.GetDescriptor());
}

TEST(OAKCompressedBLOBStream, EmptyBlobHasNoRecordsAndLevelDefaultsApply) {
    struct Case {
        uint8_t level;
        uint32_t blockSize;
    };
    // A block size of 0 makes the stream choose one by level: 512 KB at level 1, 1 MB at level 5
    // and 1.5 MB at level 9.
    for (const Case& c : {Case{1, 524288}, Case{5, 1048576}, Case{9, 1572864}}) {
        TOAKMemoryStream underlying;
        TOAKCompressedBLOBStream stream(underlying, true, true, Descriptor(caZLIB, c.level, 0));
        EXPECT_EQ(stream.GetDescriptor().BlockSize, c.blockSize);
        const char text[] = "some text";
        stream.Write(text, sizeof text);
        stream.SetSize(0);
        EXPECT_EQ(stream.GetDescriptor().BlockCount, 0);
        EXPECT_EQ(stream.GetDescriptor().UncompressedSize, 0);
        EXPECT_EQ(underlying.GetSize(), 0);
        uint8_t byte = 0;
        EXPECT_EQ(stream.Read(&byte, 1), 0);
    }
}

TEST(OAKCompressedBLOBStream, ReportsCompressionRateFromTheHeaders) {
    TOAKMemoryStream underlying;
    TOAKCompressedBLOBStream stream(underlying, true, true, Descriptor(caBZIP, 9, 10000));
    const Bytes zeros(25000, 0);
    stream.Write(zeros.data(), static_cast<int32_t>(zeros.size()));
    // For 25000 bytes, a rate above 90 means that fewer than 2500 bytes were stored.
    EXPECT_GT(stream.GetCompressionRate(), 90.0);
    EXPECT_DOUBLE_EQ(stream.GetCompressionRate(),
                     (1.0 - static_cast<double>(stream.GetCompressedSize()) / 25000.0) * 100.0);
}

class OAKCompressedBLOBDamage : public testing::TestWithParam<TOAKCompressionAlgorithm> {
protected:
    void SetUp() override {
        // A third of the bytes are noise and the rest are 'k', so the blocks compress but still
        // hold varied data. The 3000 bytes make three blocks of 1000.
        std::mt19937 rng(3);
        data.resize(3000);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = i % 3 == 0 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>('k');
        TOAKCompressedBLOBStream stream(underlying, true, true, Descriptor(GetParam(), 3, 1000));
        stream.Write(data.data(), static_cast<int32_t>(data.size()));
        descriptor = stream.GetDescriptor();
    }
    int ReadError() {
        // Opening and reading both happen inside the lambda, so an error from either step is
        // returned. A result of 0 means neither failed.
        return NativeErrorOf([&] {
            TOAKCompressedBLOBStream stream(underlying, false, false, descriptor);
            Bytes out(data.size());
            stream.Read(out.data(), static_cast<int32_t>(out.size()));
        });
    }
    void Poke(int64_t position, uint8_t mask) {
        uint8_t b = 0;
        underlying.SetPosition(position);
        underlying.Read(&b, 1);
        // XOR with a nonzero mask is certain to change the byte, whatever it held before.
        b ^= mask;
        underlying.SetPosition(position);
        underlying.Write(&b, 1);
    }

    TOAKMemoryStream underlying;
    TOAKCompressedBLOBDescriptor descriptor;
    Bytes data;
};

TEST_P(OAKCompressedBLOBDamage, AlteredHeaderChecksumIsReported) {
    const TOAKCompressedBlockHeader first = HeaderAt(underlying, 0);
    Poke(first.RecordLength + 8, 0x01);  // CRC of the second block
    EXPECT_EQ(ReadError(), 10089);
}

TEST_P(OAKCompressedBLOBDamage, FlippedDataBytesGiveADecompressionError) {
    const Bytes original = ReadStream(underlying);
    std::vector<int64_t> dataBytes;
    // The offsets are collected while the headers are still intact. Every fifth data byte behind
    // each 20-byte header is taken, and the headers themselves are left alone.
    for (int64_t record = 0; record < underlying.GetSize();) {
        const TOAKCompressedBlockHeader h = HeaderAt(underlying, record);
        for (int64_t at = record + 20; at < record + h.RecordLength; at += 5) dataBytes.push_back(at);
        record += h.RecordLength;
    }
    ASSERT_FALSE(dataBytes.empty());
    for (int64_t at : dataBytes) {
        SCOPED_TRACE(at);
        // Writes the good bytes back first, so that each round has exactly one damaged byte. Poke
        // never changes the length, so overwriting is enough.
        underlying.SetPosition(0);
        underlying.Write(original.data(), static_cast<int32_t>(original.size()));
        Poke(at, 0x40);
        const int error = ReadError();
        if (error == 0) {
            // Only a change the checks cannot see may pass, and then the bytes must be intact.
            TOAKCompressedBLOBStream stream(underlying, false, false, descriptor);
            EXPECT_TRUE(ReadStream(stream) == data);
        } else {
            // The damage may be noticed at different points, depending on the algorithm and the
            // byte hit, so any of these codes will do.
            EXPECT_TRUE(error == 10087 || error == 10088 || error == 10089 || error == 10092) << error;
        }
    }
}

TEST_P(OAKCompressedBLOBDamage, ShortOrInconsistentRecordsAreRefusedWhenOpened) {
    const TOAKCompressedBlockHeader first = HeaderAt(underlying, 0);
    const Bytes original = ReadStream(underlying);
    struct Case {
        std::function<void()> damage;
        int error;
    };
    const Case cases[] = {
        {[&] { underlying.SetSize(original.size() - 1); }, 10082},
        {[&] { underlying.SetSize(first.RecordLength + 10); }, 10082},
        {[&] { Poke(14, 0x01); }, 10092},  // record length beyond the stream
        {[&] {
             // Flips the low 16 bits of the first compressed size, which turns a small size into
             // one close to 65535, far more than the stream holds.
             Poke(0, 0xFF);
             Poke(1, 0xFF);
         },
         10082},  // compressed size beyond the stream
        {[&] {
             // The second block's uncompressed size is 1000, stored as the bytes E8 03. XOR with
             // the same bytes makes it 0, which is wrong for a block that is not the last.
             Poke(first.RecordLength + 4, 0xE8);
             Poke(first.RecordLength + 5, 0x03);
         },
         10092},
        {[&] { descriptor.BlockCount = 4; }, 10082},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const TOAKCompressedBLOBDescriptor saved = descriptor;
        // Some cases cut the stream short, so it is emptied and written again in full. The
        // descriptor is put back after each case because the last one changes it.
        underlying.SetSize(0);
        underlying.Write(original.data(), static_cast<int32_t>(original.size()));
        cases[i].damage();
        // Nothing is read here, so the constructor itself has to find the damage.
        EXPECT_EQ(NativeErrorOf([&] { TOAKCompressedBLOBStream s(underlying, false, false, descriptor); }),
                  cases[i].error);
        descriptor = saved;
    }
}

// caNONE is left out because it stores no block headers that could be damaged.
INSTANTIATE_TEST_SUITE_P(Algorithms, OAKCompressedBLOBDamage, testing::Values(caZLIB, caBZIP, caPPM));

TEST(OAKCompressedBLOBStream, PlainBlobMustFitItsUnderlyingStream) {
    TOAKMemoryStream underlying;
    const Bytes bytes(50, 9);
    underlying.Write(bytes.data(), 50);
    // The BLOB starts at 10 in a stream of 50 bytes, which leaves 40. A size of 41 is one too
    // many, while 40 fits exactly.
    TOAKCompressedBLOBDescriptor d = Descriptor(caNONE, 0, 0, 10);
    d.UncompressedSize = 41;
    EXPECT_EQ(NativeErrorOf([&] { TOAKCompressedBLOBStream s(underlying, false, false, d); }), 10081);
    d.UncompressedSize = 40;
    TOAKCompressedBLOBStream stream(underlying, false, false, d);
    EXPECT_TRUE(ReadStream(stream) == Bytes(40, 9));
    // Growing the plain BLOB by 5 bytes also lengthens the underlying stream, to 10 + 45 = 55, and
    // the added bytes must read as zeros.
    stream.SetSize(45);
    EXPECT_EQ(underlying.GetSize(), 55);
    EXPECT_TRUE(ReadStream(stream) == [] {
        Bytes b(45, 9);
        std::fill(b.begin() + 40, b.end(), 0);
        return b;
    }());
}

}  // namespace
