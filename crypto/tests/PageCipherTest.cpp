// Page encryption as the database engine uses it.
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <random>

#include "crypto/Ciphers.h"
#include "crypto/PageCipher.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The same size and seed give the same bytes, so a failure can be repeated.
Bytes Page(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes page(size);
    for (uint8_t& b : page) b = uint8_t(random());
    return page;
}

// The page is taken by value because EncryptPage codes in place: the caller keeps its plain page
// for comparison.
Bytes Encrypted(int algorithm, const AnsiString& passphrase, Bytes page) {
    EncryptPage(algorithm, passphrase, page.data(), int32_t(page.size()));
    return page;
}

TEST(PageCipherTest, EveryAlgorithmRoundTripsPagesOfAnyLength) {
    // Besides 4096, the sizes leave a tail after the whole blocks, for 8-byte and 16-byte blocks
    // alike: 23 is 16 + 7, 100 is 96 + 4 and 4099 is 4096 + 3. A page of 1 byte has no whole block
    // at all.
    for (int algorithm = 0; algorithm < PageAlgorithmCount; ++algorithm)
        for (size_t size : {size_t(1), size_t(23), size_t(100), size_t(4096), size_t(4099)}) {
            Bytes plain = Page(size, uint32_t(size)), page = Encrypted(algorithm, "pass word", plain);
            // A very short page may encrypt to itself by chance, about once in 256 for a single
            // byte, so a difference is demanded only from 8 bytes on.
            if (size >= 8) {
                EXPECT_NE(page, plain) << algorithm;
            }
            DecryptPage(algorithm, "pass word", page.data(), int32_t(size));
            EXPECT_EQ(page, plain) << "algorithm " << algorithm << " size " << size;
        }
}

TEST(PageCipherTest, EqualPagesEncryptAlikeAndKeysSeparate) {
    const Bytes plain = Page(4096, 1);
    for (int algorithm = 0; algorithm < PageAlgorithmCount; ++algorithm) {
        // Nothing random enters a page: the same algorithm, passphrase and plain bytes must give
        // the same result.
        EXPECT_EQ(Encrypted(algorithm, "alpha", plain), Encrypted(algorithm, "alpha", plain));
        EXPECT_NE(Encrypted(algorithm, "alpha", plain), Encrypted(algorithm, "alphb", plain));
    }
    // These two pairs share a cipher and differ only in the hash, as the table in the next test
    // shows: 0 and 1 are Rijndael, 5 and 6 are Twofish. The hash choice alone must therefore
    // change the page.
    EXPECT_NE(Encrypted(0, "alpha", plain), Encrypted(1, "alpha", plain));
    EXPECT_NE(Encrypted(5, "alpha", plain), Encrypted(6, "alpha", plain));
}

// The engine's own sequence: create keyed with the default hash, select the page hash, key
// again with the cipher's own vector, code, free.
TEST(PageCipherTest, MatchesTheEngineSequence) {
    // The position in the table is the algorithm number, so rows must keep their order. A missing
    // row would leave null class pointers at the end.
    const std::pair<const TCipherClass*, const THashClass*> table[PageAlgorithmCount] = {
        {&TRijndaelCipher::Class(), &TRipeMD128Hash::Class()}, {&TRijndaelCipher::Class(), &TRipeMD256Hash::Class()},
        {&T1DESCipher::Class(), &TRipeMD128Hash::Class()},     {&T3TDESCipher::Class(), &TRipeMD128Hash::Class()},
        {&TBlowfishCipher::Class(), &TRipeMD256Hash::Class()}, {&TTwofishCipher::Class(), &TRipeMD128Hash::Class()},
        {&TTwofishCipher::Class(), &TRipeMD256Hash::Class()},  {&TSquareCipher::Class(), &TRipeMD128Hash::Class()},
    };
    const Bytes plain = Page(4096, 2);
    for (int algorithm = 0; algorithm < PageAlgorithmCount; ++algorithm) {
        std::unique_ptr<TCipher> cipher = table[algorithm].first->Create("the passphrase", nullptr);
        cipher->SetHashClass(table[algorithm].second);
        cipher->InitKey("the passphrase", cipher->GetVector());
        // After keying, the vector must be 0xFF in each of its GetBufSize bytes. The peer test
        // below relies on this when it xors the plain block with 0xFF.
        EXPECT_EQ(Bytes(cipher->GetVector(), cipher->GetVector() + cipher->GetBufSize()),
                  Bytes(size_t(cipher->GetBufSize()), 0xFF));
        Bytes page = plain;
        // Source and destination are the same buffer, so coding must work in place.
        cipher->EncodeBuffer(page.data(), page.data(), 4096);
        EXPECT_EQ(page, Encrypted(algorithm, "the passphrase", plain)) << algorithm;
    }
}

// End to end against a peer: the first block of an algorithm-0 page is AES-128 under the
// RIPEMD-128 digest of the passphrase of (plain xor FF..FF); algorithm 2 likewise with DES and
// the first 8 digest bytes.
TEST(PageCipherTest, FirstBlockIsThePeerCipherOfPlainXorFF) {
    InitLibgcrypt();
    const AnsiString passphrase = "Kelbor page key";
    TRipeMD128Hash hash;
    hash.Init();
    hash.Calc(passphrase.data(), int64_t(passphrase.size()));
    hash.Done();
    const Bytes digest(hash.DigestKey(), hash.DigestKey() + 16);
    const Bytes plain = Page(64, 3);
    for (auto [algorithm, peerAlgorithm, keySize, block] :
         {std::tuple{0, GCRY_CIPHER_AES128, 16, 16}, std::tuple{2, GCRY_CIPHER_DES, 8, 8}}) {
        // One block is enough here: it depends only on the key and the starting vector, while
        // later blocks would also need the chaining rebuilt.
        Bytes expected(plain.begin(), plain.begin() + block);
        for (uint8_t& b : expected) b ^= 0xFF;
        gcry_cipher_hd_t peer;
        // ECB on a single block is the bare cipher, so the xor above is the only place where the
        // vector enters.
        ASSERT_EQ(gcry_cipher_open(&peer, peerAlgorithm, GCRY_CIPHER_MODE_ECB, 0), 0);
        gcry_cipher_setkey(peer, digest.data(), size_t(keySize));
        gcry_cipher_encrypt(peer, expected.data(), expected.size(), nullptr, 0);
        gcry_cipher_close(peer);
        Bytes page = Encrypted(algorithm, passphrase, plain);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + block), expected) << algorithm;
    }
}

// Stored pages depend on these bytes: the RIPEMD-128 digest of a fixed 100-byte page (six or
// more whole blocks and a tail) encrypted under each algorithm.
TEST(PageCipherTest, StoredFormatIsStable) {
    // 100 bytes are six 16-byte blocks or twelve 8-byte blocks, each time with a tail of 4 bytes,
    // so the handling of the tail is fixed here too.
    Bytes plain(100);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i);
    const char* expected[PageAlgorithmCount] = {
        "d5f105cd8d3ba06e4558b972d8cf24f0", "b58f1d65345236f97a888ad1b7280d06", "a6f96139025f9a79cd2c5a83e7be3d22",
        "e9971bb1f868ac363df59dc6e81ab36f", "7dac1cee6f3e69bb192707e4eeb79853", "adc90e75661eb7a75bc47e21c9febba1",
        "e0ad3e7ef1c92f7902e0bf0c8598a7f2", "b7e4a26a47e0b23be0dcc9ce54903364",
    };
    for (int algorithm = 0; algorithm < PageAlgorithmCount; ++algorithm) {
        Bytes page = Encrypted(algorithm, "Kelbor", plain);
        TRipeMD128Hash hash;
        hash.Init();
        hash.Calc(page.data(), int64_t(page.size()));
        hash.Done();
        EXPECT_EQ(ToHex(hash.DigestKey(), 16), expected[algorithm]) << algorithm;
    }
}

TEST(PageCipherTest, UnknownAlgorithmIsRefused) {
    Bytes page(4096, 0x5C);
    // -1 and 8 lie just outside the valid range 0 to 7.
    for (int algorithm : {-1, 8, 100}) {
        try {
            EncryptPage(algorithm, "x", page.data(), int32_t(page.size()));
            FAIL() << algorithm;
        } catch (const ECipherException& e) {
            EXPECT_EQ(e.GetErrorCode(), errCipherUnknownAlgorithm);
        }
    }
    // The refusal must come before any byte of the page is changed.
    EXPECT_EQ(page, Bytes(4096, 0x5C));
    EXPECT_FALSE(IsValidPageAlgorithm(8));
    EXPECT_TRUE(IsValidPageAlgorithm(7));
}

}  // namespace
