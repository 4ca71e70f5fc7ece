// The block compressor, the block-compressed stream and object records, with damaged input.
#include <gtest/gtest.h>

#include <memory>

#include <cstring>
#include <random>
#include <vector>

#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMStream.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Output can be longer than its input, since a stored block adds a kind byte, so the buffer gets
// ELMCompressSlack bytes extra and is then cut to the returned length.
TBytes Compress(const TBytes& input) {
    TBytes block(input.size() + ELMCompressSlack);
    block.resize(ELMLZRWCompress(input.data(), block.data(), static_cast<uint32_t>(input.size())));
    return block;
}

// The capacity is both the size of the output buffer and the limit given to the decompressor,
// which must refuse a block that would write beyond it.
TBytes Expand(const TBytes& block, uint32_t capacity = ELMBlockSize) {
    TBytes out(capacity);
    out.resize(ELMLZRWDecompress(block.data(), out.data(), static_cast<uint32_t>(block.size()), capacity));
    return out;
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated.
TBytes Random(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    TBytes b(n);
    for (auto& x : b) x = static_cast<uint8_t>(gen());
    return b;
}

// Text-like data that compresses with copies and runs.
TBytes Compressible(size_t n, uint32_t seed) {
    // Three kinds of piece are mixed: runs of 20 to 79 equal bytes, repeats of earlier data, and
    // single letters from a to f.
    std::mt19937 gen(seed);
    TBytes b;
    while (b.size() < n) {
        switch (gen() % 3) {
            case 0: b.insert(b.end(), 20 + gen() % 60, static_cast<uint8_t>(gen())); break;
            case 1:
                if (b.size() > 20) {
                    // The start lies at least 11 bytes before the end, so the 10-byte window read
                    // below stays inside the data. It repeats when the piece is longer than 10
                    // bytes.
                    const size_t from = gen() % (b.size() - 10);
                    for (size_t i = 0; i < 3 + gen() % 30; ++i) b.push_back(b[from + i % 10]);
                }
                break;
            default: b.push_back(static_cast<uint8_t>('a' + gen() % 6));
        }
    }
    // The last piece can overshoot the wanted size, so the surplus is cut off.
    b.resize(n);
    return b;
}

TBytes CompressStream(const TBytes& input) {
    TMemoryStream source, dest;
    if (!input.empty()) source.WriteBuffer(input.data(), static_cast<int32_t>(input.size()));
    // Writing leaves the position at the end, so without this step the compressor would find
    // nothing to read.
    source.SetPosition(0);
    ELMCompressStream(source, dest, source.GetSize());
    const auto* p = static_cast<const uint8_t*>(dest.GetMemory());
    // The bytes are copied out because the memory belongs to dest, which is destroyed on return.
    return TBytes(p, p + dest.GetSize());
}

TBytes DecompressStream(const TBytes& stored) {
    TMemoryStream source, dest;
    if (!stored.empty()) source.WriteBuffer(stored.data(), static_cast<int32_t>(stored.size()));
    source.SetPosition(0);
    ELMDecompressStream(source, dest);
    const auto* p = static_cast<const uint8_t*>(dest.GetMemory());
    return TBytes(p, p + dest.GetSize());
}

// Each byte is widened before its shift; otherwise a high byte of 0x80 or more would be shifted
// into the sign bit of an int. The caller must make sure that four bytes exist from the given
// position.
uint32_t Le32(const TBytes& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

TEST(ELMLZRW, HundredEqualBytesBecomeOneRun) {
    // 0x40 marks a compressed block. The control word 0x8000, read from its top bit, says that the
    // first item is not a literal. An item with offset 0 is a run, whose length is the stored
    // number plus 16: 0x54 is 84, and 84 + 16 = 100.
    const TBytes block = Compress(TBytes(100, 'x'));
    EXPECT_EQ(block, (TBytes{0x40, 0x80, 0x00, 0x00, 0x00, 0x54, 'x'}));
    EXPECT_EQ(Expand(block), TBytes(100, 'x'));
}

TEST(ELMLZRW, RandomDataIsStored) {
    const TBytes input = Random(1000, 7);
    const TBytes block = Compress(input);
    // A block that does not shrink is kept as the kind byte 0x80 followed by the untouched input,
    // so the cost is at most one byte: 1000 + 1.
    ASSERT_EQ(block.size(), 1001u);
    EXPECT_EQ(block[0], 0x80);
    EXPECT_EQ(TBytes(block.begin() + 1, block.end()), input);
    EXPECT_EQ(Expand(block), input);
}

TEST(ELMLZRW, RepeatedTextGivesLiteralsAndOneCopy) {
    const char* text = "abcabcabcabc";
    const TBytes input(text, text + 12);
    // The copy is longer than its offset, so it reads bytes it has just written. Expanding it must
    // go forward byte by byte; a block move of 9 bytes would read output that does not exist yet.
    const TBytes block = Compress(input);
    // Control word 0001 then zeros: three literals and a copy of offset 3, length 9.
    EXPECT_EQ(block, (TBytes{0x40, 0x10, 0x00, 'a', 'b', 'c', 0x00, 0x36}));
    EXPECT_EQ(Expand(block), input);
}

TEST(ELMLZRW, RoundTripsAtEverySizeNearTheEdges) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        // 18 is the longest copy, as its 4-bit length adds 3, and 4111 is the longest run, 4095 +
        // 16. The sizes around 18 and the full block test the switch between item kinds and the
        // last item at the input's end.
        for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(17), size_t(18), size_t(19), size_t(4111),
                         size_t(ELMBlockSize)}) {
            // The three inputs lead to mixed items, to stored blocks and to long runs.
            for (const TBytes& input : {Compressible(n, seed), Random(n, seed), TBytes(n, 0)}) {
                SCOPED_TRACE(n);
                EXPECT_EQ(Expand(Compress(input)), input);
            }
        }
    }
}

TEST(ELMLZRW, CompressorReadsOnlyItsInput) {
    // Inputs end exactly at a heap block's end, so a read past them is caught by the sanitizer.
    for (size_t n = 1; n <= 40; ++n) {
        auto input = std::make_unique<uint8_t[]>(n);
        std::memset(input.get(), 'q', n);
        // With a different last byte the run of 'q' has to stop one byte before the end. For one
        // or two bytes the input stays uniform.
        if (n > 2) input[n - 1] = 'r';
        TBytes block(n + ELMCompressSlack);
        const uint32_t length = ELMLZRWCompress(input.get(), block.data(), static_cast<uint32_t>(n));
        block.resize(length);
        EXPECT_EQ(Expand(block), TBytes(input.get(), input.get() + n));
    }
}

TEST(ELMLZRW, DamagedBlocksAreRefused) {
    struct TCase {
        const char* name;
        TBytes block;
        uint32_t capacity;
    };
    // The second block has one literal and then a copy with offset 5, though only one byte has
    // been written. The long run asks for 0x0FFF + 16 = 4111 bytes where 4000 fit. The sixth block
    // has 16 literals, which use up the first control word, and then a single byte of the next.
    // The stored block carries 101 bytes after its kind byte, one more than its room.
    const TCase cases[] = {
        {"unknown kind", {0x41, 0x00, 0x00, 'a'}, 100},
        {"copy before the output's start", {0x40, 0x40, 0x00, 'a', 0x00, 0x50}, 100},
        {"copy item cut off", {0x40, 0x80, 0x00, 0x01}, 100},
        {"run item cut off", {0x40, 0x80, 0x00, 0x00, 0x00, 0x10}, 100},
        {"run beyond the room", {0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 'z'}, 4000},
        {"control word cut off",
         {0x40, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 0x00},
         100},
        {"stored block larger than its room", TBytes(102, 0x80), 100},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(Expand(c.block, c.capacity), ELMECompressError);
    }
    EXPECT_TRUE(Expand(TBytes{0x40, 0x00}).empty());  // a short block that is not stored gives 0
}

TEST(ELMCompressStream, BlocksOfAStreamOf70000Bytes) {
    // The data is split at 32781 bytes: two full blocks take 65562, and 4438 are left. Each block
    // has a 4-byte length in front, and the stream starts with a 4-byte total that does not count
    // itself.
    const TBytes input = Random(70000, 3);
    const TBytes stored = CompressStream(input);
    // Random blocks are stored: each block is its input + 1.
    ASSERT_EQ(stored.size(), 4u + 3 * 4 + 32782 + 32782 + 4439);
    EXPECT_EQ(Le32(stored, 0), stored.size() - 4);
    EXPECT_EQ(Le32(stored, 4), 32782u);
    // The second length follows the total, the first length and the first block: 4 + 4 + 32782.
    EXPECT_EQ(Le32(stored, 8 + 32782), 32782u);
    EXPECT_EQ(Le32(stored, 12 + 2 * 32782), 4439u);
    EXPECT_EQ(DecompressStream(stored), input);

    // Compressed blocks differ in length, so this part shows that the reader follows the stored
    // lengths and not a fixed step.
    const TBytes text = Compressible(70000, 4);
    const TBytes small = CompressStream(text);
    EXPECT_LT(small.size(), text.size());
    EXPECT_EQ(DecompressStream(small), text);
}

TEST(ELMCompressStream, EmptySourceGivesOnlyTheTotal) {
    EXPECT_EQ(CompressStream({}), (TBytes{0, 0, 0, 0}));
    EXPECT_TRUE(DecompressStream({0, 0, 0, 0}).empty());
}

TEST(ELMCompressStream, ASourceShorterThanCountEnds) {
    TMemoryStream source, dest;
    source.WriteBuffer("abc", 3);
    source.SetPosition(0);
    // The count is an upper limit: the source ends after 3 of the 1000 bytes, and those 3 still
    // form a complete stream.
    ELMCompressStream(source, dest, 1000);
    dest.SetPosition(0);
    TMemoryStream out;
    ELMDecompressStream(dest, out);
    EXPECT_EQ(out.GetSize(), 3);
}

TEST(ELMCompressStream, TruncatedAndCorruptedStreamsAreRestoredOrRefused) {
    const TBytes good = CompressStream(Compressible(40000, 9));
    // Every cut is refused.
    for (size_t cut = 0; cut < good.size(); cut += good.size() / 97 + 1) {
        // The step gives fewer than 100 cuts spread over the stream, starting with an empty one in
        // which even the total is absent.
        TBytes damaged(good.begin(), good.begin() + cut);
        EXPECT_THROW(DecompressStream(damaged), EReadError) << cut;
    }
    // Changed lengths and bytes: a clear error or some output within the block bounds.
    std::mt19937 gen(11);
    for (int round = 0; round < 400; ++round) {
        TBytes damaged = good;
        // The first 16 rounds damage bytes 0 to 15 in turn, which covers the total, the first
        // block's length and the block's beginning. Later rounds pick a place at random.
        const size_t at = round < 16 ? round : gen() % damaged.size();
        // The mask is between 1 and 255, so the byte is sure to change.
        damaged[at] ^= static_cast<uint8_t>(1 + gen() % 255);
        try {
            const TBytes out = DecompressStream(damaged);
            // Damage inside a block can still decode to other bytes, so the content is not
            // compared. 40000 bytes take two blocks, which bounds the output.
            EXPECT_LE(out.size(), 2 * size_t(ELMBlockSize));
        } catch (const EReadError&) {
        }
    }
    // A block length beyond the total, and one beyond 65535.
    TBytes longBlock = good;
    // In little-endian order these bytes make the first block's length 0x01FFFF, which is 131071.
    longBlock[4] = 0xFF;
    longBlock[5] = 0xFF;
    longBlock[6] = 0x01;
    EXPECT_THROW(DecompressStream(longBlock), ELMECompressError);
}

TEST(ELMObjectRecord, PlainAndCompressedRoundTripAndTruncation) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        TMemoryStream stream;
        // Values before and after the record show that reading it consumes exactly its own bytes.
        // They must be read back in the order in which they were written.
        ELMWriteInteger(stream, 77);
        ELMWriteObject(
            stream, [](TStream& s) { s.WriteBuffer("hello, world", 12); }, compressed);
        // A short string has a one-byte length, so of the 300 characters only the first 255 are
        // kept.
        ELMWriteShortString(stream, std::string(300, 'x'));
        ELMWriteBool(stream, true);
        stream.SetPosition(0);
        EXPECT_EQ(ELMReadInteger(stream), 77);
        std::string text;
        ELMReadObject(
            stream,
            [&](TStream& s) {
                // The loader can rely on the size of its stream: it is that of the record, 12, not
                // of the whole stream around it.
                text.resize(static_cast<size_t>(s.GetSize()));
                s.ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
            },
            compressed);
        EXPECT_EQ(text, "hello, world");
        EXPECT_EQ(ELMReadShortString(stream), std::string(255, 'x'));
        EXPECT_TRUE(ELMReadBool(stream));
    }
    // A plain record claiming more than the stream holds.
    TMemoryStream bad;
    // The number is the record's length prefix, and only 3 bytes follow it. The length must be
    // refused before the loader is called.
    ELMWriteInteger(bad, 1000000);
    bad.WriteBuffer("abc", 3);
    bad.SetPosition(0);
    bool loaded = false;
    EXPECT_THROW(ELMReadObject(
                     bad, [&](TStream&) { loaded = true; }, false),
                 ELMECompressError);
    EXPECT_FALSE(loaded);
}

TEST(ELMScalars, TruncatedScalarsRaiseTheLibrarysError) {
    // The stream lives until the end of the full expression that calls this, so the readers can
    // use the dereferenced result directly.
    const auto from = [](const std::string& bytes) {
        auto stream = std::make_unique<TMemoryStream>();
        stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream->SetPosition(0);
        return stream;
    };
    EXPECT_THROW(ELMReadBool(*from("")), ELMECompressError);
    EXPECT_THROW(ELMReadShortString(*from("")), ELMECompressError);
    // The literal is split because a, b and c are hex digits and would be read as part of the \x05
    // escape. The prefix promises 5 characters and 3 follow.
    EXPECT_THROW(ELMReadShortString(*from("\x05"
                                          "abc")),
                 ELMECompressError);
    EXPECT_THROW(ELMReadInteger(*from("\x01\x02\x03")), ELMECompressError);
    EXPECT_EQ(ELMReadShortString(*from("\x03"
                                       "abc")),
              "abc");
}

TEST(ELMObjectRecord, BitmapsKeepTheirPixels) {
    TBitmap bitmap(5, 3);
    // One pixel differs from the rest, so a picture filled with a single colour would not pass.
    bitmap.GetCanvas()->FillSolid(Rect(0, 0, 5, 3), clRed);
    bitmap.GetCanvas()->SetPixel(1, 1, clBlue);
    for (bool compressed : {false, true}) {
        TMemoryStream stream;
        ELMWriteBitmap(stream, bitmap, compressed, pf32bit);
        stream.SetPosition(0);
        TBitmap back;
        ELMReadBitmap(stream, back, compressed);
        ASSERT_EQ(back.GetWidth(), 5);
        ASSERT_EQ(back.GetHeight(), 3);
        EXPECT_EQ(back.PixelAt(1, 1), bitmap.PixelAt(1, 1));
        EXPECT_EQ(back.PixelAt(4, 2), bitmap.PixelAt(4, 2));
    }
}

TEST(ELMProcs, Rectangles) {
    EXPECT_TRUE(ELMRectInRect(Rect(1, 1, 5, 5), Rect(0, 0, 6, 6)));
    EXPECT_FALSE(ELMRectInRect(Rect(1, 1, 6, 6), Rect(0, 0, 6, 6)));  // right and bottom edges are outside
    TRect r;
    // The 200 x 100 source is halved to fit the 100 x 100 area, giving 100 x 50, and is placed at
    // the area's top left corner, not centred.
    ELMFitRect(Rect(0, 0, 200, 100), Rect(10, 10, 110, 110), r);
    EXPECT_EQ(r, Rect(10, 10, 110, 60));
    // A quarter turn swaps 20 x 10 into 10 x 20 and moves the result to the origin, while angle 0
    // returns the rectangle with its position.
    EXPECT_EQ(ELMRotatedRectBounds(Rect(5, 5, 25, 15), 90), Rect(0, 0, 10, 20));
    EXPECT_EQ(ELMRotatedRectBounds(Rect(5, 5, 25, 15), 0), Rect(5, 5, 25, 15));
    TRect e = Rect(10, 10, 20, 20);
    // Each amount is added to its own edge, so negative values move the left and top edges
    // outwards.
    ELMInflateRectExt(e, -1, -2, 3, 4);
    EXPECT_EQ(e, Rect(9, 8, 23, 24));
    EXPECT_EQ(ELMMaxOf({3, 9, -2}), 9);
    EXPECT_EQ(ELMMinOf({3, 9, -2}), -2);
}
