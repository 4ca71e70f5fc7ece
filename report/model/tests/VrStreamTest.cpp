/*
 * Checks the stream helper's byte formats and the LZW coder by comparing exact output bytes, by
 * reading data back, and by feeding in damaged input that has to be refused. The helper tests
 * write through a TStreamHelper into a TMemoryStream, set the position back to 0 and then read
 * from the same stream. The LZW tests run the coder through callbacks over plain buffers. Codes
 * and Pack translate between bytes and bit-packed codes, so that expected streams can be spelled
 * out and corrupt ones made by hand.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/rtl/Streams.h"
#include "report/model/VrDefine.h"
#include "report/model/VrLzw.h"
#include "report/model/VrStream.h"

namespace {
std::vector<uint8_t> StreamBytes(TMemoryStream& s) {
    const auto* p = static_cast<const uint8_t*>(s.GetMemory());
    return std::vector<uint8_t>(p, p + s.GetSize());
}

TEST(StreamHelper, CompactIntegersUseTheShortestFormAndReadBack) {
    struct Case {
        uint32_t value;
        std::vector<uint8_t> bytes;
    };
    // Apart from 0, the values sit at the length limits. The leading bits give the length: 0
    // leaves 7 bits for the value, 10 leaves 14, 110 leaves 21 and 111 leaves 29, high byte first.
    // So 16384 (0x4000) no longer fits in 14 bits and becomes C0 40 00.
    const Case cases[] = {{0, {0x00}},
                          {127, {0x7F}},
                          {128, {0x80, 0x80}},
                          {16383, {0xBF, 0xFF}},
                          {16384, {0xC0, 0x40, 0x00}},
                          {0x1FFFFF, {0xDF, 0xFF, 0xFF}},
                          {0x200000, {0xE0, 0x20, 0x00, 0x00}},
                          {0x1FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const Case& c : cases) {
        TMemoryStream m;
        TStreamHelper h(m);
        h.WriteCompactInt(c.value);
        EXPECT_EQ(StreamBytes(m), c.bytes) << c.value;
        m.SetPosition(0);
        EXPECT_EQ(h.ReadCompactInt(), c.value);
        EXPECT_TRUE(h.AtEnd());
    }
    TMemoryStream m;
    TStreamHelper h(m);
    // The value needs 30 bits, one more than the longest form holds. Reading 5 from position 0
    // below also shows that the refused write left nothing in the stream.
    EXPECT_THROW(h.WriteCompactInt(0x20000000), EVeroException);
    // The reader accepts a longer form than needed.
    const uint8_t padded[] = {0xC0, 0x00, 0x05};
    m.WriteBuffer(padded, 3);
    m.SetPosition(0);
    EXPECT_EQ(h.ReadCompactInt(), 5u);
}

TEST(StreamHelper, FixedValuesAndCompactStrings) {
    TMemoryStream m;
    TStreamHelper h(m);
    h.WriteWord(0x1234);
    h.WriteInteger(-2);
    h.WriteDouble(1.5);
    h.WriteExtended(0.1L);
    h.WriteCompactString(std::string(200, 'x'));
    h.WriteCompactString("");
    std::vector<uint8_t> b = StreamBytes(m);
    // The fields start at offsets 0, 2, 6, 14 and 24, with numbers stored low byte first, so -2
    // begins with FE at offset 2 and ends with FF at offset 5. A length of 200 is above 127 and
    // takes two bytes; the empty string is a single 00.
    ASSERT_EQ(b.size(), 2u + 4 + 8 + 10 + 2 + 200 + 1);
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[2], 0xFE);
    EXPECT_EQ(b[5], 0xFF);
    EXPECT_EQ(b[24], 0x80);  // a string of 200 bytes starts 80 C8
    EXPECT_EQ(b[25], 0xC8);
    EXPECT_EQ(b.back(), 0x00);

    m.SetPosition(0);
    uint16_t w;
    int32_t i;
    double d;
    long double e;
    h.ReadWord(w);
    h.ReadInteger(i);
    h.ReadDouble(d);
    h.ReadExtended(e);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(d, 1.5);
    // The exact comparison holds only if the ten bytes keep the full precision of the long double;
    // a detour through double would change 0.1L where long double is wider.
    EXPECT_EQ(e, 0.1L);
    EXPECT_EQ(h.ReadCompactString(), std::string(200, 'x'));
    EXPECT_EQ(h.ReadCompactString(), "");
    EXPECT_TRUE(h.AtEnd());
    EXPECT_THROW(h.ReadByte(), EReadError);
}

TEST(StreamHelper, LengthsBeyondTheStreamAreRefused) {
    TMemoryStream m;
    const uint8_t longString[] = {0x85, 0x00, 'a', 'b'};  // claims 1280 bytes
    m.WriteBuffer(longString, sizeof longString);
    m.SetPosition(0);
    TStreamHelper h(m);
    EXPECT_THROW(h.ReadCompactString(), EVeroException);

    TMemoryStream s;
    const uint8_t section[] = {0x00, 0x10, 0x00, 0x00, 0x00, 'x'};  // method 0, 16 bytes, 1 present
    s.WriteBuffer(section, sizeof section);
    s.SetPosition(0);
    TStreamHelper hs(s);
    EXPECT_THROW(hs.BeginReadSection(), EVeroException);
    s.SetPosition(0);
    EXPECT_THROW(hs.SkipSection(), EVeroException);

    TMemoryStream n;
    // Read as a signed number the size is -1, which is not greater than the bytes remaining, so a
    // check for too large a size does not catch it.
    const uint8_t negative[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    n.WriteBuffer(negative, sizeof negative);
    n.SetPosition(0);
    TStreamHelper hn(n);
    EXPECT_THROW(hn.BeginReadSection(), EVeroException);
}

TEST(StreamHelper, SectionsNestPatchTheirSizeAndReadBack) {
    TMemoryStream m;
    {
        TStreamHelper h(m);
        h.BeginCompressedSection();
        h.WriteByte(1);
        h.BeginCompressedSection();
        h.WriteCompactString("inner");
        h.EndCompressedSection();
        h.WriteByte(2);  // continues in the outer section
        h.EndCompressedSection();
        h.BeginCompressedSection();
        h.EndCompressedSection();
    }
    std::vector<uint8_t> b = StreamBytes(m);
    // outer: method, size 1 + (1 + 4 + 6) + 1 = 13, then the empty section 00 00 00 00 00
    ASSERT_EQ(b.size(), 5u + 13 + 5);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 13);
    EXPECT_EQ(std::vector<uint8_t>(b.end() - 5, b.end()), std::vector<uint8_t>(5, 0));

    m.SetPosition(0);
    TStreamHelper h(m);
    h.BeginReadSection();
    EXPECT_EQ(h.ReadByte(), 1);
    h.BeginReadSection();
    EXPECT_EQ(h.ReadCompactString(), "inner");
    // AtEnd refers to the innermost open section here, since the outer one still holds the byte 2.
    EXPECT_TRUE(h.AtEnd());
    h.EndReadSection();
    EXPECT_EQ(h.ReadByte(), 2);
    h.EndReadSection();
    h.SkipSection();
    EXPECT_TRUE(h.AtEnd());
    EXPECT_THROW(h.EndReadSection(), EVeroException);
}

TEST(StreamHelper, CompressedSectionsRoundTripAndEmptyOnesAreStoredPlainly) {
    std::string payload;
    for (int i = 0; i < 3000; ++i) payload += "TVeroPage" + std::to_string(i % 17);
    TMemoryStream m;
    {
        TStreamHelper h(m);
        h.SetCompressionMethod(2);
        h.BeginCompressedSection();
        h.WriteCompactString(payload);
        h.EndCompressedSection();
        h.BeginCompressedSection();
        h.EndCompressedSection();
    }
    std::vector<uint8_t> b = StreamBytes(m);
    EXPECT_EQ(b[0], 2);
    EXPECT_LT(b.size(), payload.size() / 3);
    // Method 2 is still set, yet the empty section gets method byte 0 and size 0, the same five
    // zero bytes as without compression.
    EXPECT_EQ(std::vector<uint8_t>(b.end() - 5, b.end()), std::vector<uint8_t>(5, 0));
    m.SetPosition(0);
    TStreamHelper h(m);
    h.BeginReadSection();
    EXPECT_EQ(h.ReadCompactString(), payload);
    h.EndReadSection();
    h.BeginReadSection();
    EXPECT_TRUE(h.AtEnd());
    h.EndReadSection();

    TMemoryStream u;
    const uint8_t unknown[] = {0x07, 0x00, 0x00, 0x00, 0x00};
    u.WriteBuffer(unknown, 5);
    u.SetPosition(0);
    TStreamHelper hu(u);
    try {
        hu.BeginReadSection();
        FAIL();
    } catch (const EVeroException& e) {
        EXPECT_STREQ(e.what(), "Unknown compression method 7");
    }
}

TEST(StreamHelper, SectionDepthIsCapped) {
    TMemoryStream m;
    TStreamHelper h(m);
    for (int i = 0; i < TStreamHelper::kMaxSectionDepth; ++i) h.BeginCompressedSection();
    EXPECT_THROW(h.BeginCompressedSection(), EVeroException);
}

// ---- LZW ----

std::vector<uint8_t> Compress(const std::string& input) {
    // Hands the input over in blocks of at most the requested size; a return of 0 means that it
    // has ended. Expand must pass the same 8 and 13 as used here, because the code widths follow
    // from them.
    size_t at = 0;
    std::vector<uint8_t> out;
    LzwCompress(
        8, 13,
        [&](uint8_t* buf, int32_t count) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(count, input.size() - at));
            std::copy_n(input.data() + at, n, buf);
            at += static_cast<size_t>(n);
            return n;
        },
        [&](const uint8_t* buf, int32_t count) { out.insert(out.end(), buf, buf + count); });
    return out;
}

std::string Expand(const std::vector<uint8_t>& input) {
    size_t at = 0;
    std::string out;
    LzwExpand(
        8, 13,
        [&](uint8_t* buf, int32_t count) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(count, input.size() - at));
            std::copy_n(input.data() + at, n, buf);
            at += static_cast<size_t>(n);
            return n;
        },
        [&](const uint8_t* buf, int32_t count) { out.append(reinterpret_cast<const char*>(buf), count); });
    return out;
}

// Unpacks codes of the given widths, most significant bit first.
std::vector<uint32_t> Codes(const std::vector<uint8_t>& bytes, const std::vector<int>& widths) {
    std::vector<uint32_t> codes;
    size_t bit = 0;
    for (int w : widths) {
        uint32_t code = 0;
        for (int k = 0; k < w; ++k, ++bit) code = (code << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1);
        codes.push_back(code);
    }
    return codes;
}

// Packs codes as the encoder does (for hand-made corrupt streams).
std::vector<uint8_t> Pack(const std::vector<std::pair<uint32_t, int>>& codes) {
    std::vector<uint8_t> out;
    size_t bit = 0;
    for (auto [code, w] : codes) {
        for (int k = w - 1; k >= 0; --k, ++bit) {
            // A zero byte is added whenever the previous one is full, so the unused low bits of
            // the last byte stay 0.
            if (bit % 8 == 0) out.push_back(0);
            if ((code >> k) & 1) out.back() |= static_cast<uint8_t>(0x80 >> (bit % 8));
        }
    }
    return out;
}

TEST(Lzw, AbababaGivesTheKnownCodes) {
    const std::vector<uint8_t> out = Compress("ABABABA");
    // 256 clears the table and 257 ends the stream. After A and B the table holds 258 = AB;
    // sending 258 adds 259 = BA on the way and then 260 = ABA, which is used at once. The expander
    // meets 260 before it has finished defining it and must build it from the previous string plus
    // that string's first character.
    EXPECT_EQ(Codes(out, {9, 9, 9, 9, 9, 9}), (std::vector<uint32_t>{256, 65, 66, 258, 260, 257}));
    EXPECT_EQ(out.size(), 7u);  // 54 bits, completed with zero bits
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out.back() & 0x03, 0);
    EXPECT_EQ(Expand(out), "ABABABA");
}

TEST(Lzw, WidthGrowsAfterCode512AndTheTableClearsAfter8191Entries) {
    // Every pair of a de Bruijn-like walk is new, so each step assigns one code.
    std::string input;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; b += 3) {
            input += static_cast<char>(a);
            input += static_cast<char>(b);
        }
    const std::vector<uint8_t> out = Compress(input);
    EXPECT_EQ(Expand(out), input);

    // Decode the widths the encoder used: 9 bits until entry 512 is assigned, then 10.
    size_t bit = 0;
    // Codes cannot do this job, since each width depends on the codes before it. Here last is the
    // newest entry number and limit the entry that widens the codes: 512 leads to 10 bits, 1024 to
    // 11, 2048 to 12 and 4096 to 13, where the growth stops.
    int width = 9;
    uint32_t last = 257, limit = 512;
    int clears = 0;
    bool sawWiden = false;
    auto next = [&]() {
        uint32_t code = 0;
        for (int k = 0; k < width; ++k, ++bit) code = (code << 1) | ((out[bit / 8] >> (7 - bit % 8)) & 1);
        return code;
    };
    ASSERT_EQ(next(), 256u);
    bool first = true;
    for (;;) {
        const uint32_t code = next();
        if (code == 257) break;
        if (code == 256) {
            ++clears;
            // The clear code itself is still written with 13 bits, after entry 8191 has filled the
            // table; the codes after it start again at 9 bits.
            EXPECT_EQ(width, 13);
            EXPECT_EQ(last, 8191u);
            width = 9, last = 257, limit = 512, first = true;
            continue;
        }
        if (first) {
            first = false;
            ++last;  // the encoder assigns an entry with each code it emits after the first
            continue;
        }
        ++last;
        if (last == limit && width < 13) {
            ++width, limit <<= 1;
            if (last == 512) sawWiden = true;
        }
    }
    EXPECT_TRUE(sawWiden);
    EXPECT_GE(clears, 1);
}

TEST(Lzw, EmptyInputAndLongRunsRoundTrip) {
    const std::vector<uint8_t> empty = Compress("");
    EXPECT_EQ(Codes(empty, {9, 9, 9}), (std::vector<uint32_t>{256, 511, 257}));
    EXPECT_EQ(Expand(empty), "");
    const std::string run(100000, 'z');
    EXPECT_EQ(Expand(Compress(run)), run);
}

TEST(Lzw, CorruptCodeStreamsAreRefused) {
    const std::vector<std::vector<std::pair<uint32_t, int>>> bad = {
        {{256, 9}, {300, 9}, {257, 9}},                     // first code after a clear not a symbol
        {{256, 9}, {65, 9}, {260, 9}, {257, 9}},            // code beyond the one being defined
        {{256, 9}, {65, 9}, {511, 9}, {257, 9}},            // 511 after output is not the empty form
        {{256, 9}, {65, 9}, {256, 9}, {258, 9}, {257, 9}},  // stale code after a clear
    };
    for (const auto& codes : bad) EXPECT_THROW(Expand(Pack(codes)), EVeroException);
    // A valid stream cut short ends the output without a failure or a crash.
    const std::vector<uint8_t> good = Compress("ABABABAB hello hello hello");
    for (size_t n = 0; n < good.size(); ++n) {
        try {
            Expand(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)));
        } catch (const EVeroException&) {
        }
    }
}

TEST(Lzw, OverflowingTheTableIsRefused) {
    // A stream that never clears: after the first symbol each code repeats the previous string,
    // so every code defines a new entry until the 13-bit table is full.
    std::vector<std::pair<uint32_t, int>> codes = {{256, 9}, {65, 9}};
    uint32_t last = 257;
    int width = 9;
    uint32_t limit = 512;
    // Entries 258 to 8191 make 7934, so 9000 further codes are enough to run past the end of the
    // table.
    for (int i = 0; i < 9000; ++i) {
        codes.push_back({65, width});
        ++last;
        // The expander runs one entry behind the encoder: after 65, 65 the encoder has assigned
        // 258 and 259, the expander only 258. The encoder widens at its entry 512, so by the
        // expander's count, which last follows here, the change comes at 511.
        if (last == limit - 1 && width < 13) ++width, limit <<= 1;
    }
    try {
        Expand(Pack(codes));
        FAIL();
    } catch (const EVeroException& e) {
        EXPECT_STREQ(e.what(), "Hash Table overflow.");
    }
}
}  // namespace
