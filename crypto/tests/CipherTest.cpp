// Block transforms: published known answers, the variants' own known answers, and comparison
// with libgcrypt on random keys and data.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "crypto/Ciphers.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace {

// Twofish with the published odd-subkey rule, to compare the rest of the algorithm with a peer.
class TPublishedTwofish : public TTwofishCipher {
protected:
    // Replaces only the halving of b by a doubling; tables, rounds and decoding are inherited.
    // Keys must be set through Init on the finished object, as a virtual call made while the base
    // class is being constructed would not reach this override.
    uint32_t OddSubkey(uint32_t a, uint32_t b) const override { return ROL(a + 2 * b, 9); }
};

// Encodes one block and checks on the way that decoding restores it. The result is saved before
// Decode overwrites the block. plainHex is compared as text with the output of ToHex, so it has to
// be in lower case.
std::string EncodeHex(TCipher& cipher, const std::string& keyHex, const std::string& plainHex) {
    std::vector<uint8_t> key = FromHex(keyHex), block = FromHex(plainHex);
    cipher.Init(key.data(), int32_t(key.size()), nullptr);
    cipher.Encode(block.data());
    std::string result = ToHex(block.data(), block.size());
    cipher.Decode(block.data());
    EXPECT_EQ(ToHex(block.data(), block.size()), plainHex) << cipher.ClassName() << " does not decode";
    return result;
}

TEST(CipherTest, KnownAnswers) {
    // One object per cipher serves several cases, so the table also checks that a new Init fully
    // replaces the earlier key, even one of another length.
    TRijndaelCipher rijndael;
    T1DESCipher des;
    T3DESCipher tripleDes;
    TBlowfishCipher blowfish;
    TTwofishCipher twofish;
    TPublishedTwofish publishedTwofish;
    TSquareCipher square;
    struct Case {
        TCipher* cipher;
        const char* key;
        const char* plain;
        const char* expected;
    } cases[] = {
        // AES-128 and AES-192 examples of FIPS-197.
        {&rijndael, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
         "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {&rijndael, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
         "dda97ca4864cdfe06eaf70a0ec0d7191"},
        // The 256-bit key expansion of this cipher: not the published AES-256 result.
        {&rijndael, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "7db8ca4ebc1555cd9b4e8c321b572299"},
        {&des, "133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {&des, "0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
        {&tripleDes, "0123456789abcdef23456789abcdef01456789abcdef0123", "5468652071756663", "a826fd8ce53b855f"},
        {&tripleDes, "133457799bbcdff1133457799bbcdff1133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
        {&blowfish, "0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {&blowfish, "ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {&blowfish, "3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        // The odd-subkey rule of this cipher versus the published Twofish.
        {&twofish, "00000000000000000000000000000000", "00000000000000000000000000000000",
         "9ccca731b3d900d85d912173155ba26d"},
        {&publishedTwofish, "00000000000000000000000000000000", "00000000000000000000000000000000",
         "9f589f5cf6122c32b6bfec2f2ae8c35a"},
        {&square, "000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f",
         "7c3491d94994e70f0ec2e7a5ccb5a14f"},
    };
    // A mismatch does not stop the loop, so a single run reports each failing case.
    for (const Case& c : cases)
        EXPECT_EQ(EncodeHex(*c.cipher, c.key, c.plain), c.expected) << c.cipher->ClassName() << " key " << c.key;
}

TEST(CipherTest, TripleDesThreeKeyMessage) {
    T3DESCipher cipher;
    std::vector<uint8_t> key = FromHex("0123456789abcdef23456789abcdef01456789abcdef0123");
    cipher.Init(key.data(), 24, nullptr);
    // ECB codes the 24 bytes as three separate 8-byte blocks. The first, \"The qufc\", must
    // therefore give the same a826fd8ce53b855f as the single-block case in KnownAnswers.
    cipher.SetMode(CipherMode::ECB);
    std::string text = "The qufck brown fox jump";
    cipher.EncodeBuffer(text.data(), text.data(), 24);
    EXPECT_EQ(ToHex(text.data(), 24), "a826fd8ce53b855fcce21c8112256fe668d5c05dd9b6b900");
}

TEST(CipherTest, RijndaelRoundsFollowKeyLength) {
    TRijndaelCipher cipher;
    uint8_t key[32] = {1, 2, 3};
    // Sizes between the steps round up, so 17 bytes already get the 12 rounds of a 24-byte key.
    // Size 0 counts as the shortest key and 40 as the longest; as the array has 32 bytes, the last
    // case relies on Init cutting the size to the key size.
    for (auto [size, rounds] :
         {std::pair{0, 10}, {16, 10}, {17, 12}, {20, 12}, {24, 12}, {25, 14}, {32, 14}, {40, 14}}) {
        cipher.Init(key, size, nullptr);
        EXPECT_EQ(cipher.GetRounds(), rounds) << size;
    }
}

// A key of Size 0 is a key block of zeros (Blowfish refuses it instead).
TEST(CipherTest, EmptyKeyIsZeroKey) {
    const uint8_t zeros[32] = {};
    for (const TCipherClass* cls : {&TRijndaelCipher::Class(), &T1DESCipher::Class(), &T3DESCipher::Class(),
                                    &T3TDESCipher::Class(), &TTwofishCipher::Class(), &TSquareCipher::Class()}) {
        auto empty = cls->Create("", nullptr), zero = cls->Create("", nullptr);
        empty->Init(nullptr, 0, nullptr);
        // Single DES has only 8 key bytes, so it gets 8 zeros. The others get 16, the shortest
        // step for ciphers whose schedule depends on the length; a size of 0 must select that same
        // step.
        zero->Init(zeros, cls->Context.KeySize < 16 ? cls->Context.KeySize : 16, nullptr);
        std::vector<uint8_t> a(size_t(cls->Context.BufSize), 0x5A), b = a;
        empty->Encode(a.data());
        zero->Encode(b.data());
        EXPECT_EQ(a, b) << cls->ClassName;
    }
}

TEST(CipherTest, BlowfishRefusesEmptyKeyAndKeepsItsKey) {
    TBlowfishCipher cipher;
    uint8_t key[4] = {1, 2, 3, 4}, block[8] = {}, before[8] = {};
    cipher.Init(key, 4, nullptr);
    // Records what the good key produces, to be compared with the output after the refused Init.
    cipher.Encode(before);
    try {
        cipher.Init(key, 0, nullptr);
        FAIL() << "empty key accepted";
    } catch (const ECipherException& e) {
        EXPECT_EQ(e.GetErrorCode(), errCipherInvalidKey);
    }
    // The refusal must come before the old schedule is touched. The flag alone would not show
    // that, so the block is encrypted again and compared.
    EXPECT_TRUE(cipher.GetInitialized());
    cipher.Encode(block);
    EXPECT_EQ(ToHex(block, 8), ToHex(before, 8));
}

TEST(CipherTest, TripleDesWithEqualKeysIsSingleDes) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        uint8_t key[24], block[8], single[8];
        for (uint8_t& b : key) b = uint8_t(random());
        // With three equal keys the middle stage, a decryption, cancels the first one, and what
        // remains is a single encryption by the third stage.
        std::memcpy(key + 8, key, 8);
        std::memcpy(key + 16, key, 8);
        for (uint8_t& b : block) b = uint8_t(random());
        std::memcpy(single, block, 8);
        T3DESCipher triple;
        T1DESCipher des;
        triple.Init(key, 24, nullptr);
        des.Init(key, 8, nullptr);
        triple.Encode(block);
        des.Encode(single);
        EXPECT_EQ(ToHex(block, 8), ToHex(single, 8));
    }
}

TEST(CipherTest, WideTripleDesInterleavesItsThreeBlocks) {
    std::mt19937 random(5);
    uint8_t key[24];
    for (uint8_t& b : key) b = uint8_t(random());
    T3TDESCipher wide;
    T3DESCipher narrow;
    wide.Init(key, 24, nullptr);
    narrow.Init(key, 24, nullptr);
    for (int round = 0; round < 20; ++round) {
        uint8_t block[24], separate[24];
        for (uint8_t& b : block) b = uint8_t(random());
        std::memcpy(separate, block, 24);
        const std::string plain = ToHex(block, 24);
        wide.Encode(block);
        // Encodes the same 24 bytes as three unconnected blocks. The wide cipher has to differ
        // from this, because it exchanges bytes between blocks from stage to stage.
        for (int i = 0; i < 3; ++i) narrow.Encode(separate + 8 * i);
        EXPECT_NE(ToHex(block, 24), ToHex(separate, 24));
        wide.Decode(block);
        EXPECT_EQ(ToHex(block, 24), plain);
    }
    // The layout built by hand: three DES stages with bytes 4-7 and 8-11 exchanged between them.
    uint8_t block[24];
    // Every byte holds its own position, so no two are alike and a wrong exchange cannot go
    // unnoticed.
    for (int i = 0; i < 24; ++i) block[i] = uint8_t(i);
    uint8_t model[24];
    std::memcpy(model, block, 24);
    T1DESCipher k1, k2, k3;
    k1.Init(key, 8, nullptr);
    k2.Init(key + 8, 8, nullptr);
    k3.Init(key + 16, 8, nullptr);
    // Swaps the second half of the first block with the first half of the second; bytes 12 to 23
    // stay where they are. The swap is its own inverse, so decoding can use the same one.
    auto exchange = [](uint8_t* b) {
        for (int i = 0; i < 4; ++i) std::swap(b[4 + i], b[8 + i]);
    };
    // The stages run as encrypt, decrypt, encrypt with the three key parts. An exchange follows
    // the first and the second stage but not the third, and moving or adding one would change the
    // result.
    for (int i = 0; i < 3; ++i) k1.Encode(model + 8 * i);
    exchange(model);
    for (int i = 0; i < 3; ++i) k2.Decode(model + 8 * i);
    exchange(model);
    for (int i = 0; i < 3; ++i) k3.Encode(model + 8 * i);
    wide.Encode(block);
    EXPECT_EQ(ToHex(block, 24), ToHex(model, 24));
}

// --- comparison with libgcrypt ---------------------------------------------------------------

struct PeerCase {
    const char* name;
    // A factory and not an object, so each round starts with a fresh cipher that carries no state
    // over from the last one.
    std::function<std::unique_ptr<TCipher>()> create;
    int algorithm;
    // Number of random key bytes given to this cipher. Where it is below peerKeySize, the
    // remaining bytes are zero: 20 of 24 leaves bytes 20 to 23 at zero on the peer's side.
    int keySize;
    int peerKeySize;  // key length libgcrypt gets (the cipher's zero-padded key block)
};

TEST(CipherTest, MatchesLibgcryptInCbcOnRandomKeysAndData) {
    InitLibgcrypt();
    // The argument only carries a type, so a typed null pointer is enough and is never
    // dereferenced. The returned lambda creates a new object of that type.
    auto make = [](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        return [] { return std::unique_ptr<TCipher>(new T); };
    };
    const PeerCase cases[] = {
        {"AES-128", make((TRijndaelCipher*)nullptr), GCRY_CIPHER_AES128, 16, 16},
        {"AES-192", make((TRijndaelCipher*)nullptr), GCRY_CIPHER_AES192, 24, 24},
        {"AES-192 from 20 bytes", make((TRijndaelCipher*)nullptr), GCRY_CIPHER_AES192, 20, 24},
        {"DES", make((T1DESCipher*)nullptr), GCRY_CIPHER_DES, 8, 8},
        {"3DES", make((T3DESCipher*)nullptr), GCRY_CIPHER_3DES, 24, 24},
        {"Blowfish-16", make((TBlowfishCipher*)nullptr), GCRY_CIPHER_BLOWFISH, 16, 16},
        {"Blowfish-32", make((TBlowfishCipher*)nullptr), GCRY_CIPHER_BLOWFISH, 32, 32},
        {"Twofish-128", make((TPublishedTwofish*)nullptr), GCRY_CIPHER_TWOFISH128, 16, 16},
        {"Twofish-256", make((TPublishedTwofish*)nullptr), GCRY_CIPHER_TWOFISH, 32, 32},
        {"Twofish-256 from 28 bytes", make((TPublishedTwofish*)nullptr), GCRY_CIPHER_TWOFISH, 28, 32},
    };
    std::mt19937 random(2024);
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 25; ++round) {
            std::unique_ptr<TCipher> cipher = c.create();
            const int n = cipher->GetBufSize();
            // The key buffer starts as 32 zeros, which provides the padding for the shorter keys.
            // The data is 1 to 8 whole blocks, since libgcrypt's plain CBC mode does not accept a
            // partial last block.
            std::vector<uint8_t> key(32, 0), iv(static_cast<size_t>(n)), data(size_t(n) * (1 + random() % 8));
            for (int i = 0; i < c.keySize; ++i) key[size_t(i)] = uint8_t(random());
            for (uint8_t& b : iv) b = uint8_t(random());
            for (uint8_t& b : data) b = uint8_t(random());
            // The same explicit vector goes to both sides; the default one derived from the key
            // would be unknown to the peer.
            cipher->Init(key.data(), c.keySize, iv.data());
            cipher->SetMode(CipherMode::CBC);
            std::vector<uint8_t> ours(data.size()), theirs(data.size());
            cipher->EncodeBuffer(data.data(), ours.data(), int32_t(data.size()));

            gcry_cipher_hd_t peer;
            ASSERT_EQ(gcry_cipher_open(&peer, c.algorithm, GCRY_CIPHER_MODE_CBC, 0), 0);
            // The peer gets the padded length and this cipher the short one, so equal output shows
            // that the cipher pads with zeros by itself.
            ASSERT_EQ(gcry_cipher_setkey(peer, key.data(), size_t(c.peerKeySize)), 0);
            ASSERT_EQ(gcry_cipher_setiv(peer, iv.data(), iv.size()), 0);
            ASSERT_EQ(gcry_cipher_encrypt(peer, theirs.data(), theirs.size(), data.data(), data.size()), 0);
            gcry_cipher_close(peer);
            ASSERT_EQ(ToHex(ours.data(), ours.size()), ToHex(theirs.data(), theirs.size()));

            // The register must be back at the initial vector before decoding, or the first block
            // would come out wrong.
            cipher->Done();
            cipher->DecodeBuffer(ours.data(), ours.data(), int32_t(ours.size()));
            ASSERT_EQ(ours, data);
        }
    }
}

TEST(CipherTest, CFB8MatchesLibgcrypt) {
    InitLibgcrypt();
    std::mt19937 random(99);
    uint8_t key[16], iv[16];
    for (uint8_t& b : key) b = uint8_t(random());
    for (uint8_t& b : iv) b = uint8_t(random());
    // 77 bytes are not a multiple of the 16-byte block. CFB8 works byte by byte, so both sides
    // must take this length without padding.
    std::vector<uint8_t> data(77), ours(77), theirs(77);
    for (uint8_t& b : data) b = uint8_t(random());
    TRijndaelCipher cipher;
    cipher.Init(key, 16, iv);
    // Has to match GCRY_CIPHER_MODE_CFB8 below: one byte is fed back per step, whereas CFB with
    // full-block feedback would differ from the second byte on.
    cipher.SetMode(CipherMode::CFB8);
    cipher.EncodeBuffer(data.data(), ours.data(), 77);
    gcry_cipher_hd_t peer;
    ASSERT_EQ(gcry_cipher_open(&peer, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CFB8, 0), 0);
    gcry_cipher_setkey(peer, key, 16);
    gcry_cipher_setiv(peer, iv, 16);
    gcry_cipher_encrypt(peer, theirs.data(), 77, data.data(), 77);
    gcry_cipher_close(peer);
    EXPECT_EQ(ours, theirs);
}

}  // namespace
