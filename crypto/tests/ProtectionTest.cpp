// The protection base: chains, streams, files, strings, the randomiser and the registries.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "crypto/Ciphers.h"
#include "crypto/StringFormat.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace {

// Records the buffers it is given and marks them, so the order of a chain shows.
class TRecorder : public TProtection {
public:
    explicit TRecorder(char mark = '*') : FMark(mark) {}
    // The size is recorded even when it is 0, but the buffer is touched only when it has a byte.
    // The first byte is read into Seen before the mark overwrites it, so Seen holds what arrived
    // and not what was left behind. The base class is called last and gets the marked buffer.
    void CodeBuf(void* buffer, int32_t size, TPAction action) override {
        Sizes.push_back(size);
        if (size > 0) Seen += static_cast<char*>(buffer)[0];
        if (size > 0) static_cast<char*>(buffer)[0] = FMark;
        TProtection::CodeBuf(buffer, size, action);
    }
    std::vector<int32_t> Sizes;
    std::string Seen;

private:
    char FMark;
};

TEST(ProtectionTest, CircularChainIsRefusedAndTheOldChainStays) {
    auto a = std::make_shared<TRecorder>(), b = std::make_shared<TRecorder>(), c = std::make_shared<TRecorder>();
    a->SetProtection(b);
    b->SetProtection(c);
    try {
        // With a leading to b and b to c, this link would close the ring a, b, c, a.
        c->SetProtection(a);
        FAIL() << "circular chain accepted";
    } catch (const EProtection& e) {
        EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
    }
    EXPECT_EQ(c->GetProtection(), nullptr);
    // Here b already has a successor. The refusal must leave c in place and not clear the link
    // first.
    EXPECT_THROW(b->SetProtection(a), EProtection);
    EXPECT_EQ(b->GetProtection(), c);
    // An object linked to itself is the shortest ring and is refused as well.
    EXPECT_THROW(a->SetProtection(a), EProtection);
}

TEST(ProtectionTest, StreamIsCodedInChunksWithProgress) {
    TRecorder recorder;
    std::vector<std::pair<int64_t, int64_t>> progress;
    SetProgress([&](TProtection* sender, int64_t current, int64_t maximum) {
        EXPECT_EQ(sender, &recorder);
        progress.emplace_back(current, maximum);
    });
    TProtectionMemoryStream stream(std::string(10000, 'a'));
    // The position is moved off the start to show that coding a whole stream begins at offset 0
    // anyway: the expected data has a mark there and the progress maximum is the full 10000.
    stream.SetPosition(777);
    // A null destination writes back into the source, and size -1 takes the whole stream.
    recorder.CodeStream(&stream, nullptr, -1, paEncode);
    // The callback holds references to locals of this test, so it must be removed before they go
    // out of scope.
    SetProgress(nullptr);
    EXPECT_EQ(recorder.Sizes, (std::vector<int32_t>{4096, 4096, 1808}));
    // Progress comes once before the first chunk, once after each of the chunks of 4096, 4096 and
    // 1808 bytes, and ends with the pair 0, 0.
    EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{
                            {0, 10000}, {4096, 10000}, {8192, 10000}, {10000, 10000}, {0, 0}}));
    // Written back in place at the same offsets.
    std::string expected(10000, 'a');
    // The recorder changes only the first byte of each buffer, so the marks stand exactly where
    // the chunks begin.
    expected[0] = expected[4096] = expected[8192] = '*';
    EXPECT_EQ(stream.GetData(), expected);
}

TEST(ProtectionTest, ChainRunsBeforeOnEncodingAndAfterOnDecoding) {
    auto inner = std::make_shared<TRijndaelCipher>("inner");
    TBlowfishCipher outer("outer", inner);
    const std::string text = "A text that is coded by two ciphers in a row.";

    // Encoding passes the text through inner first and outer second, and the binary result is then
    // written as hex. The two stand-alone ciphers below repeat these steps by hand.
    std::string encoded = outer.CodeString(text, paEncode, 16);
    TRijndaelCipher innerAlone("inner");
    TBlowfishCipher outerAlone("outer");
    std::string manual = text;
    innerAlone.CodeBuffer(manual.data(), int32_t(manual.size()), paEncode);
    outerAlone.CodeBuffer(manual.data(), int32_t(manual.size()), paEncode);
    EXPECT_EQ(encoded, BinToFormat(manual.data(), int32_t(manual.size()), 16));
    // Decoding has to undo the steps in reverse, outer first and then inner, or the text would not
    // come back.
    EXPECT_EQ(outer.CodeString(encoded, paDecode, 16), text);

    // A cipher that does not take part in encoding leaves the data to its chain.
    TPActions actions = TPActions::All();
    actions.Exclude(paEncode);
    outer.SetActions(actions);
    std::string innerOnly = text;
    TRijndaelCipher("inner").CodeBuffer(innerOnly.data(), int32_t(innerOnly.size()), paEncode);
    // Format 1 passes bytes through unchanged, so the result can be compared directly with the
    // output of the inner cipher.
    EXPECT_EQ(outer.CodeString(text, paEncode, 1), innerOnly);
}

TEST(ProtectionTest, CodeStringUsesTheDefaultFormat) {
    TSquareCipher cipher("key");
    std::string encoded = cipher.CodeString("hello", paEncode, -1);
    // The cipher keeps the length at 5 bytes, and Base64 writes every started group of 3 as 4
    // characters: two groups give 8.
    EXPECT_EQ(encoded.size(), 8u);
    EXPECT_EQ(cipher.CodeString(encoded, paDecode, -1), "hello");
    EXPECT_EQ(cipher.CodeString("", paEncode, -1), "");
}

class ProtectionFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name make the folder unique, so test runs side by side do
        // not touch each other's files.
        FFolder =
            std::filesystem::temp_directory_path() / ("kelbor-crypto-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FFolder);
    }
    // googletest calls TearDown after a failed assertion too, so the folder does not stay behind.
    void TearDown() override { std::filesystem::remove_all(FFolder); }
    std::string PathOf(const char* name) const { return (FFolder / name).string(); }
    static void Write(const std::string& path, const std::string& data) {
        // The temporary stream is closed at the end of the statement, so the data is in the file
        // before a test reads it. Binary mode keeps line-break bytes as they are.
        std::ofstream(path, std::ios::binary) << data;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path FFolder;
};

TEST_F(ProtectionFileTest, FileIsCodedToAnotherAndBackInPlace) {
    std::string data(9000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 31);
    const std::string source = PathOf("plain.bin"), dest = PathOf("coded.bin");
    Write(source, data);
    Write(dest, std::string(20000, 'x'));  // a longer old file is cut to the new length
    TTwofishCipher cipher("file key");
    cipher.CodeFile(source, dest, paEncode);
    std::string coded = Read(dest);
    // The sizes must match before the contents are worth comparing, so a mismatch ends the test
    // here.
    ASSERT_EQ(coded.size(), data.size());
    EXPECT_NE(coded, data);
    EXPECT_EQ(Read(source), data);
    // This call works in place: dest is both read and written, and holds the plain data
    // afterwards.
    cipher.CodeFile(dest, "", paDecode);
    EXPECT_EQ(Read(dest), data);
}

TEST_F(ProtectionFileTest, HashCalculatesOverAFile) {
    InitLibgcrypt();
    std::string data(5000, 'k');
    const std::string path = PathOf("data.bin");
    Write(path, data);
    TMD4Hash hash;
    // CodeFile leaves a finished digest, so the test calls neither Init nor Done itself. paCalc
    // only reads, and the last check confirms that the file is unchanged.
    hash.CodeFile(path, "", paCalc);
    unsigned char expected[16];
    gcry_md_hash_buffer(GCRY_MD_MD4, expected, data.data(), data.size());
    EXPECT_EQ(ToHex(hash.DigestKey(), 16), ToHex(expected, 16));
    EXPECT_EQ(Read(path), data);
}

// Names that differ only in case are two files: the source stays as it was.
TEST_F(ProtectionFileTest, NamesDifferingInCaseAreDifferentFiles) {
    // This needs a file system that tells upper and lower case apart. On one that does not, both
    // names would open the same file.
    const std::string source = PathOf("Data.bin"), dest = PathOf("data.bin");
    Write(source, "plain text");
    TRijndaelCipher("k").CodeFile(source, dest, paEncode);
    EXPECT_EQ(Read(source), "plain text");
    EXPECT_EQ(Read(dest).size(), 10u);
    EXPECT_NE(Read(dest), "plain text");
}

TEST_F(ProtectionFileTest, MissingFileIsAnError) {
    TRijndaelCipher cipher("k");
    EXPECT_THROW(cipher.CodeFile(PathOf("absent.bin"), PathOf("out.bin"), paEncode), EInOutError);
    // The missing source must be noticed before the destination is created, or an empty output
    // file would be left behind.
    EXPECT_FALSE(std::filesystem::exists(PathOf("out.bin")));
}

TEST(ProtectionTest, HashActionsOnBuffers) {
    TRipeMD128Hash hash;
    // Scramble replaces each 16-byte piece by the first bytes of a digest.
    std::string data(40, 'z'), scrambled = data;
    // 40 bytes are two pieces of 16 and a last one of 8, so the shorter last piece is checked
    // separately below.
    hash.CodeBuffer(scrambled.data(), 40, paScramble);
    EXPECT_NE(scrambled.substr(0, 16), data.substr(0, 16));
    EXPECT_NE(scrambled.substr(32), data.substr(32));
    // Encoding is a keystream of iterated digests, so decoding restores the data.
    std::string coded = data;
    hash.CodeBuffer(coded.data(), 40, paEncode);
    EXPECT_NE(coded, data);
    // The same object encodes and then decodes, so the keystream has to start afresh with each
    // call. If it ran on, the second pass would not cancel the first.
    hash.CodeBuffer(coded.data(), 40, paDecode);
    EXPECT_EQ(coded, data);
    // The base hash has no digest: the piecewise actions end at once instead of looping.
    THash none;
    std::string untouched = data;
    none.CodeBuffer(untouched.data(), 40, paScramble);
    none.CodeBuffer(untouched.data(), 40, paEncode);
    EXPECT_EQ(untouched, data);
}

TEST(ProtectionTest, Utilities) {
    // Xoring into zeros leaves the keystream itself in the buffer, where the checks can read it.
    uint8_t zeros[4] = {};
    EXPECT_EQ(RndXORBuffer(0, zeros, 4) != 0, true);
    EXPECT_EQ(zeros[0], 0x00);  // Seed becomes 1
    // Each step computes Seed * 134775813 + 1 and uses the top byte. Seed 0 becomes 1, with top
    // byte 0x00; then 134775814, which is 0x08088406, gives 0x08.
    EXPECT_EQ(zeros[1], 0x08);  // top byte of 134775814
    // A null buffer is accepted and the seed comes back unchanged.
    EXPECT_EQ(RndXORBuffer(5, nullptr, 4), 5u);

    uint8_t a[7] = {1, 2, 3, 4, 5, 6, 7}, b[7] = {7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(CompareBuffers(a, a, 7), 0);
    // The result is the difference at the first position where the buffers differ: 1 and 7 at
    // index 0 give -6. The last position would have given 6.
    EXPECT_EQ(CompareBuffers(a, b, 7), 1 - 7);
    const uint8_t original[7] = {1, 2, 3, 4, 5, 6, 7};
    // The destination is also the first source. Xoring with b a second time restores the original
    // bytes.
    XORBuffers(a, b, 7, a);
    EXPECT_EQ(a[6], 7 ^ 1);
    XORBuffers(a, b, 7, a);
    EXPECT_EQ(CompareBuffers(a, original, 7), 0);

    uint32_t words[2] = {0x11223344, 0xA1B2C3D4};
    // The count is in 32-bit words, not bytes, and the swap works in place.
    SwapIntegerBuffer(words, words, 2);
    EXPECT_EQ(words[0], 0x44332211u);
    EXPECT_EQ(words[1], 0xD4C3B2A1u);
    // The top bit wraps round to bit 0 while the old bit 0 moves to bit 1, which gives 3. ROR
    // reverses this.
    EXPECT_EQ(ROL(0x80000001u, 1), 0x00000003u);
    EXPECT_EQ(ROR(0x00000003u, 1), 0x80000001u);
    EXPECT_GE(GetProcessorType(), 3);
}

TEST(ProtectionTest, CipherRegistryNamesItsEntries) {
    auto entryOf = [](const TCipherClass& cls) {
        for (const TCipherEntry& entry : RegisteredCiphers())
            if (entry.Class == &cls) return entry.Text;
        return std::string("(none)");
    };
    EXPECT_EQ(entryOf(TRijndaelCipher::Class()), "=Rijndael");
    RegisterCipher(TBlowfishCipher::Class(), "", "Fast cipher");
    // An entry reads as description, equals sign, name. Registering the class again changes the
    // text that is found, here from Blowfish to BF.
    EXPECT_EQ(entryOf(TBlowfishCipher::Class()), "Fast cipher=Blowfish");
    RegisterCipher(TBlowfishCipher::Class(), "BF", "Fast cipher");
    EXPECT_EQ(entryOf(TBlowfishCipher::Class()), "Fast cipher=BF");
    UnregisterCipher(TBlowfishCipher::Class());
    // Two registrations came before, so this also shows that a single call leaves no entry of the
    // class behind.
    EXPECT_EQ(entryOf(TBlowfishCipher::Class()), "(none)");
}

}  // namespace
