/*
 * Checks the MD4, RIPEMD-128 and RIPEMD-256 classes against fixed digests, and MD4 also against
 * libgcrypt. Most tests go through Digest, which runs the order a hash object needs: Init, Calc,
 * Done, then DigestKey. Because Init starts a fresh message, one object serves many inputs in
 * turn. The remaining tests call Calc several times between Init and Done to show that splitting
 * the input does not change the result.
 */
#include <gcrypt.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "crypto/Hash.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace {

std::string Digest(THash& hash, const std::string& data) {
    hash.Init();
    hash.Calc(data.data(), int64_t(data.size()));
    hash.Done();
    return ToHex(hash.DigestKey(), size_t(hash.DigestKeySize()));
}

struct DigestCase {
    const char* input;
    // Null means the row has no MD4 value, and the test then skips that comparison.
    const char* md4;
    const char* ripemd128;
    const char* ripemd256;
};

const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

TEST(HashTest, PublishedDigests) {
    const DigestCase cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0", "cdf26213a150dc3ecb610f18f6b38b46",
         "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24", "86be7afa339d0fc7cfc785e72f578d33",
         "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d", "c14a12199c66e4ba84636b0f69144c77",
         "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
        {"message digest", "d9130a8164549fe818874806e1c7014b", "9e327b3d6e523062afc1132d7df9d1b8",
         "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9", "fd2aa607f71dc8f510714922b371834e",
         "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
        // 56 bytes: the padding byte lands on byte 56 and forces a second final block.
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", nullptr, "a1aa0689d0fafa2ddc22e88b49133a06",
         "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4",
         "d1e959eb179c911faea4624c60c5c702", "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
    };
    TMD4Hash md4;
    TRipeMD128Hash ripemd128;
    TRipeMD256Hash ripemd256;
    for (const DigestCase& c : cases) {
        // A failed comparison prints only the two digests, so the trace adds the input they belong
        // to.
        SCOPED_TRACE(c.input);
        if (c.md4) {
            EXPECT_EQ(Digest(md4, c.input), c.md4);
        }
        EXPECT_EQ(Digest(ripemd128, c.input), c.ripemd128);
        EXPECT_EQ(Digest(ripemd256, c.input), c.ripemd256);
    }
}

TEST(HashTest, MillionAs) {
    // 1,000,000 bytes are exactly 15,625 blocks of 64, so the padding takes up a whole block of
    // its own.
    std::string data(1000000, 'a');
    TRipeMD128Hash ripemd128;
    TRipeMD256Hash ripemd256;
    EXPECT_EQ(Digest(ripemd128, data), "4a7f5723f954eba1216c9d8f6320431f");
    EXPECT_EQ(Digest(ripemd256, data), "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978");
}

TEST(HashTest, PiecewiseCalcEqualsOneCall) {
    std::string data(164, '\0');
    // The factor 7 is odd, so the 164 bytes all differ and a lost or swapped piece would change
    // the digest.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + 3);
    for (const THashClass* cls : {&TMD4Hash::Class(), &TRipeMD128Hash::Class(), &TRipeMD256Hash::Class()}) {
        std::unique_ptr<THash> hash = cls->Create();
        std::string whole = Digest(*hash, data);
        hash->Init();
        // The pieces leave a block part filled with 1 byte, fill it exactly to 64, then add one
        // whole block and a tail of 36 bytes for Done.
        hash->Calc(data.data(), 1);
        hash->Calc(data.data() + 1, 63);
        hash->Calc(data.data() + 64, 100);
        hash->Done();
        EXPECT_EQ(ToHex(hash->DigestKey(), size_t(hash->DigestKeySize())), whole) << hash->ClassName();
    }
}

TEST(HashTest, MD4MatchesLibgcryptOnRandomInputs) {
    InitLibgcrypt();
    // The fixed seed gives the same 200 inputs on each run. Lengths go from 0 to 299, so the empty
    // message and messages of several blocks can occur.
    std::mt19937 random(7);
    TMD4Hash md4;
    for (int round = 0; round < 200; ++round) {
        std::string data(random() % 300, '\0');
        for (char& c : data) c = char(random());
        unsigned char expected[16];
        gcry_md_hash_buffer(GCRY_MD_MD4, expected, data.data(), data.size());
        EXPECT_EQ(Digest(md4, data), ToHex(expected, 16)) << data.size();
    }
}

// Past 512 MiB the bit length no longer fits in 32 bits.
TEST(HashTest, LongInputMatchesLibgcrypt) {
    InitLibgcrypt();
    std::string chunk(1 << 20, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = char(i * 131 + 7);
    gcry_md_hd_t peer;
    ASSERT_EQ(gcry_md_open(&peer, GCRY_MD_MD4, 0), 0);
    TMD4Hash md4;
    md4.Init();
    // 513 chunks of 1 MiB are 4,303,355,904 bits. Cut to 32 bits this would be 8,388,608, so a
    // lost upper half shows as a wrong digest.
    for (int i = 0; i < 513; ++i) {
        md4.Calc(chunk.data(), int64_t(chunk.size()));
        gcry_md_write(peer, chunk.data(), chunk.size());
    }
    md4.Done();
    // The digest returned by gcry_md_read lives in the handle, so it is converted to text before
    // the handle is closed.
    EXPECT_EQ(ToHex(md4.DigestKey(), 16), ToHex(gcry_md_read(peer, GCRY_MD_MD4), 16));
    gcry_md_close(peer);
}

}  // namespace
