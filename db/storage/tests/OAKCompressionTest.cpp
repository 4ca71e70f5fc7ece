/*
 * Checks a CRC-32 routine and the zlib, bzip and PPM buffer compression behind CompressBuffer and
 * DecompressBuffer. Inputs come from two seeded generators, one for repetitive text and one for
 * noise, so repeated runs see the same bytes. The usual path is to pack a buffer, unpack it with
 * the original length as the expected size, and compare. Packed data is also cut, altered or given
 * another header, and decoding must then fail or stay within that size. PPM has further tests for
 * its header, its model memory and concurrent calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/storage/OAKCRC32.h"
#include "db/storage/OAKCompression.h"
#include "db/storage/OAKPPM.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text made of a small vocabulary: compresses well, like memo values.
Bytes TextData(size_t size, uint32_t seed) {
    // The modulus 10 below is the number of entries here, so adding or removing a word means
    // changing both.
    static const char* const words[] = {"topic ",  "activity ", "area ",  "sand ",  "water ",
                                        "story, ", "count ",    "song. ", "paint ", "CLL\n"};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const char* w = words[rng() % 10];
        for (; *w != 0 && out.size() < size; ++w) out.push_back(static_cast<uint8_t>(*w));
    }
    return out;
}

Bytes RandomData(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// Reads the first four bytes as a little-endian word, so b must hold at least four. The top byte
// is made unsigned before the shift because 0x80 shifted by 24 would not fit a signed int.
uint32_t HeaderWord(const Bytes& b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24); }

TEST(OAKCRC32, KnownValuesWithoutInversion) {
    struct Case {
        const char* text;
        uint32_t crc;
    };
    for (const Case& c : {Case{"abc", 0xCA6598D0u}, Case{"123456789", 0x2DFD2D88u}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdateCRC32(0, c.text, std::strlen(c.text)), c.crc);
    }
    // The usual published check value inverts before and after; this routine does not.
    EXPECT_NE(UpdateCRC32(0, "abc", 3), 0x352441C2u);
}

// Long buffers take another routine than short ones: every length, start and starting value agrees with the
// definition computed bit by bit.
TEST(OAKCRC32, EveryLengthAndAlignmentAgreesWithTheBitwiseDefinition) {
    const auto bitwise = [](uint32_t crc, const uint8_t* bytes, size_t length) {
        for (size_t i = 0; i < length; ++i) {
            crc ^= bytes[i];
            // One step of the reflected polynomial: 0u - (crc & 1u) is all ones when the low bit
            // is set and zero otherwise, which mixes the polynomial in without a branch. A crc of
            // 1 becomes 0xEDB88320, a crc of 2 becomes 1.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc;
    };
    const Bytes data = RandomData(9000, 7);
    for (size_t length = 0; length < 300; ++length) {
        // Starts 0, 5, 10 and 15 give four different alignments within 16 bytes; the furthest read
        // ends at 15 + 299 = 314, well inside the buffer.
        for (size_t start = 0; start < 16; start += 5) {
            for (uint32_t seed : {0u, 0xFFFFFFFFu, 0x9E3779B9u}) {
                const uint8_t* bytes = data.data() + start;
                ASSERT_EQ(UpdateCRC32(seed, bytes, static_cast<int64_t>(length)), bitwise(seed, bytes, length))
                    << length << " " << start << " " << seed;
            }
        }
    }
    for (size_t length : {4064u, 4096u, 8191u, 8970u})
        EXPECT_EQ(UpdateCRC32(3, data.data() + 1, static_cast<int64_t>(length)), bitwise(3, data.data() + 1, length))
            << length;
}

TEST(OAKCRC32, ChainsOverPiecesAndIgnoresEmptyInput) {
    const Bytes data = RandomData(10000, 1);
    const uint32_t whole = UpdateCRC32(0, data.data(), data.size());
    const uint32_t first = UpdateCRC32(0, data.data(), 1234);
    // With no inversion at either end, the result for one piece is directly the starting value for
    // the next.
    EXPECT_EQ(UpdateCRC32(first, data.data() + 1234, data.size() - 1234), whole);
    // A null pointer, a zero length and a negative length each hand the starting value back. The
    // length is signed, so -5 must not turn into a huge count.
    EXPECT_EQ(UpdateCRC32(0x12345678u, nullptr, 10), 0x12345678u);
    EXPECT_EQ(UpdateCRC32(0x12345678u, data.data(), 0), 0x12345678u);
    EXPECT_EQ(UpdateCRC32(0x12345678u, data.data(), -5), 0x12345678u);
}

TEST(OAKCompression, AlgorithmFromName) {
    struct Case {
        const char* name;
        TOAKCompressionAlgorithm id;
    };
    // Case does not matter, but the whole name must match: a trailing space, an empty name or an
    // unknown one gives caNONE instead of an error.
    for (const Case& c : {Case{"NONE", caNONE}, Case{"zlib", caZLIB}, Case{"ZLIB", caZLIB}, Case{"Bzip", caBZIP},
                          Case{"ppm", caPPM}, Case{"lzma", caNONE}, Case{"", caNONE}, Case{"ZLIB ", caNONE}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompressionAlgorithmFromName(c.name), c.id);
    }
}

TEST(OAKCompression, RefusesNoAlgorithmEmptyInputAndBadLevels) {
    const Bytes data = TextData(100, 2);
    Bytes out{1, 2, 3};
    struct Case {
        TOAKCompressionAlgorithm algorithm;
        uint8_t level;
        int64_t size;
    };
    for (const Case& c :
         {Case{caNONE, 5, 100}, Case{7, 5, 100}, Case{caZLIB, 5, 0}, Case{caBZIP, 5, 0}, Case{caPPM, 5, 0},
          Case{caPPM, 0, 100}, Case{caPPM, 10, 100}, Case{caBZIP, 0, 100}, Case{caZLIB, 10, 100}}) {
        SCOPED_TRACE(testing::Message() << int(c.algorithm) << "/" << int(c.level) << "/" << c.size);
        // Stale bytes go in before each call, so the empty check proves that a refusal clears the
        // output and does not merely leave it alone.
        out.assign(3, 1);
        EXPECT_FALSE(CompressBuffer(c.algorithm, c.level, data.data(), c.size, out));
        EXPECT_TRUE(out.empty());
    }
    EXPECT_FALSE(DecompressBuffer(caNONE, data.data(), 100, 100, out));
    EXPECT_TRUE(out.empty());
}

TEST(OAKCompression, RoundTripsEveryAlgorithmAndLevel) {
    const Bytes inputs[] = {Bytes{0x41}, RandomData(70000, 3), TextData(2500000, 4)};
    for (TOAKCompressionAlgorithm algorithm : {caZLIB, caBZIP, caPPM}) {
        for (uint8_t level = 1; level <= 9; ++level) {
            for (const Bytes& input : inputs) {
                SCOPED_TRACE(testing::Message()
                             << "algorithm " << int(algorithm) << " level " << int(level) << " size " << input.size());
                Bytes packed, unpacked;
                ASSERT_TRUE(CompressBuffer(algorithm, level, input.data(), input.size(), packed));
                ASSERT_FALSE(packed.empty());
                // Only the text input is this long, and it must pack below 2500000 / 3 = 833333
                // bytes; noise and a single byte cannot be held to a ratio.
                if (input.size() > 1000000) {
                    EXPECT_LT(packed.size(), input.size() / 3);
                }
                ASSERT_TRUE(DecompressBuffer(algorithm, packed.data(), packed.size(), input.size(), unpacked));
                EXPECT_TRUE(unpacked == input);
            }
        }
    }
}

TEST(OAKCompression, PPMHeaderCarriesOrderMemoryAndVariant) {
    const Bytes data = TextData(1000, 5);
    Bytes packed;
    ASSERT_TRUE(CompressBuffer(caPPM, 9, data.data(), data.size(), packed));
    // Three fields are added: 15 in the low four bits, 99 from bit 4 up, and 0x6000 above them.
    // That makes 0x663F for level 9, and 0x6011 for level 1 below.
    EXPECT_EQ(HeaderWord(packed), 0x6000u + (99u << 4) + 15u);
    ASSERT_TRUE(CompressBuffer(caPPM, 1, data.data(), data.size(), packed));
    EXPECT_EQ(HeaderWord(packed), 0x6000u + (1u << 4) + 1u);
}

TEST(OAKCompression, PPMIsDeterministicAcrossHeapReuse) {
    const Bytes data = TextData(300000, 6);
    Bytes first, other, again;
    ASSERT_TRUE(CompressBuffer(caPPM, 3, data.data(), data.size(), first));
    // A run at another level between the two level 3 runs can leave different model contents
    // behind; a dependence on leftover memory would make first and again differ.
    ASSERT_TRUE(CompressBuffer(caPPM, 5, data.data(), data.size(), other));
    ASSERT_TRUE(CompressBuffer(caPPM, 3, data.data(), data.size(), again));
    EXPECT_TRUE(first == again);
    EXPECT_FALSE(first == other);
}

// A small model heap forces restarts of the model while it grows.
TEST(OAKCompression, PPMSurvivesModelRestarts) {
    const Bytes text = TextData(400000, 7);
    Bytes data = RandomData(600000, 8);
    data.insert(data.end(), text.begin(), text.end());
    for (unsigned order : {1u, 16u}) {
        SCOPED_TRACE(order);
        Bytes packed, unpacked;
        ASSERT_TRUE(PPMCompress(data.data(), data.size(), order, 1, packed));
        ASSERT_TRUE(PPMDecompress(packed.data(), packed.size(), data.size(), unpacked));
        EXPECT_TRUE(unpacked == data);
    }
}

TEST(OAKCompression, DecompressIsBoundedByTheExpectedSize) {
    const Bytes data = TextData(50000, 9);
    for (TOAKCompressionAlgorithm algorithm : {caZLIB, caBZIP, caPPM}) {
        SCOPED_TRACE(int(algorithm));
        Bytes packed, unpacked;
        ASSERT_TRUE(CompressBuffer(algorithm, 6, data.data(), data.size(), packed));
        // Less room than the data needs fails; more room returns what the data holds.
        EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), packed.size(), data.size() - 1, unpacked));
        EXPECT_TRUE(unpacked.empty());
        ASSERT_TRUE(DecompressBuffer(algorithm, packed.data(), packed.size(), data.size() + 500, unpacked));
        EXPECT_EQ(unpacked.size(), data.size());
        EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), packed.size(), 0, unpacked));
        // A stored size far beyond the data costs no allocation of that size.
        ASSERT_TRUE(DecompressBuffer(algorithm, packed.data(), packed.size(), 2000000000, unpacked));
        EXPECT_EQ(unpacked.size(), data.size());
    }
}

TEST(OAKCompression, PPMRefusesForeignHeaders) {
    const Bytes data = TextData(5000, 10);
    Bytes packed, unpacked;
    ASSERT_TRUE(CompressBuffer(caPPM, 4, data.data(), data.size(), packed));
    // The first two values change the 6 that accepted headers carry in bits 12 to 15. The third
    // keeps it, since the low 16 bits of 0x16034 are 0x6034, so it is refused only if the bits
    // above those are checked too.
    for (uint32_t header : {0x5000u + 0x34u, 0x7000u + 0x34u, 0x16034u}) {
        Bytes damaged = packed;
        for (int i = 0; i < 4; ++i) damaged[i] = static_cast<uint8_t>(header >> (8 * i));
        EXPECT_FALSE(DecompressBuffer(caPPM, damaged.data(), damaged.size(), data.size(), unpacked))
            << std::hex << header;
    }
}

// Truncated and corrupted data never crashes or runs away: it fails or yields at most the
// expected size.
TEST(OAKCompression, DamagedInputFailsCleanly) {
    const Bytes data = TextData(20000, 11);
    std::mt19937 rng(12);
    for (TOAKCompressionAlgorithm algorithm : {caZLIB, caBZIP, caPPM}) {
        SCOPED_TRACE(int(algorithm));
        Bytes packed, unpacked;
        ASSERT_TRUE(CompressBuffer(algorithm, 2, data.data(), data.size(), packed));
        // The step is larger than packed.size() / 60, so at most 60 cuts are tried, the first of
        // them an empty input.
        for (size_t cut = 0; cut < packed.size(); cut += 1 + packed.size() / 60) {
            // A decoder may report success on a cut stream; what it may not do is report success
            // together with the complete original data.
            EXPECT_FALSE(DecompressBuffer(algorithm, packed.data(), cut, data.size(), unpacked) && unpacked == data)
                << "cut " << cut;
        }
        for (int round = 0; round < 150; ++round) {
            Bytes damaged = packed;
            const size_t at = rng() % damaged.size();
            // The mask lies between 1 and 255, so the chosen byte is certain to change.
            damaged[at] ^= static_cast<uint8_t>(1 + rng() % 255);
            // A changed byte can go unnoticed by the decoder, so success is allowed here and only
            // the length is checked.
            if (DecompressBuffer(algorithm, damaged.data(), damaged.size(), data.size(), unpacked)) {
                EXPECT_LE(unpacked.size(), data.size());
            }
        }
        const Bytes noise = RandomData(3000, 13u + algorithm);
        if (DecompressBuffer(algorithm, noise.data(), noise.size(), data.size(), unpacked)) {
            EXPECT_LE(unpacked.size(), data.size());
        }
    }
}

TEST(OAKCompression, PPMCallsFromTwoThreadsDoNotDisturbEachOther) {
    const Bytes a = TextData(200000, 14);
    const Bytes b = RandomData(100000, 15);
    Bytes expectA, expectB;
    // The reference outputs are made before the threads start, so they come from undisturbed
    // calls.
    ASSERT_TRUE(CompressBuffer(caPPM, 2, a.data(), a.size(), expectA));
    ASSERT_TRUE(CompressBuffer(caPPM, 4, b.data(), b.size(), expectB));
    bool okA = true, okB = true;
    auto worker = [](const Bytes& in, uint8_t level, const Bytes& expect, bool& ok) {
        for (int i = 0; i < 3; ++i) {
            Bytes packed, unpacked;
            // The && chain stops at the first failure, and ok then stays false through the
            // remaining rounds.
            ok = ok && CompressBuffer(caPPM, level, in.data(), in.size(), packed) && packed == expect &&
                 DecompressBuffer(caPPM, packed.data(), packed.size(), in.size(), unpacked) && unpacked == in;
        }
    };
    // std::thread copies its arguments, so the references need cref and ref; without ref the bool&
    // parameter would not bind. Each thread writes its own flag, and the flags are read only after
    // both joins.
    std::thread ta(worker, std::cref(a), 2, std::cref(expectA), std::ref(okA));
    std::thread tb(worker, std::cref(b), 4, std::cref(expectB), std::ref(okB));
    ta.join();
    tb.join();
    EXPECT_TRUE(okA);
    EXPECT_TRUE(okB);
}

}  // namespace
