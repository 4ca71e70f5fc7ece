// Chaining modes of the cipher base: round trips, the modes' definitions, MACs and errors.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crypto/Ciphers.h"
#include "crypto/tests/CryptoTestUtil.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The round-trip test walks this list, so a cipher class gets that coverage only once it is added
// here.
const TCipherClass* const kAllClasses[] = {
    &TRijndaelCipher::Class(), &TBlowfishCipher::Class(), &T1DESCipher::Class(),  &T3DESCipher::Class(),
    &T3TDESCipher::Class(),    &TTwofishCipher::Class(),  &TSquareCipher::Class()};

// The generator is passed by reference, so each call draws new bytes, while the fixed seeds in the
// tests keep a failure repeatable.
Bytes RandomBytes(std::mt19937& random, size_t size) {
    Bytes out(size);
    for (uint8_t& b : out) b = uint8_t(random());
    return out;
}

// With no vector given, the cipher derives one from its key. Two objects made from the same class
// and passphrase therefore start in the same state, which the tests that compare two ciphers rely
// on.
std::unique_ptr<TCipher> Keyed(const TCipherClass& cls, CipherMode mode, const char* passphrase = "secret") {
    std::unique_ptr<TCipher> cipher = cls.Create(passphrase, nullptr);
    cipher->SetMode(mode);
    return cipher;
}

TEST(CipherModeTest, EveryModeRoundTripsEveryLength) {
    std::mt19937 random(1);
    const CipherMode modes[] = {CipherMode::ChainXor, CipherMode::CBC, CipherMode::CFB8, CipherMode::OFB8,
                                CipherMode::ECB};
    for (const TCipherClass* cls : kAllClasses)
        for (CipherMode mode : modes) {
            SCOPED_TRACE(std::string(cls->ClassName) + " mode " + std::to_string(int(mode)));
            auto cipher = Keyed(*cls, mode);
            const int n = cipher->GetBufSize();
            std::vector<int> lengths;
            // Covers the empty buffer, buffers shorter than a block, exact multiples and trailing
            // partial blocks. ECB takes whole blocks only, so other lengths are left out for it.
            for (int length = 0; length <= 100; ++length)
                if (mode != CipherMode::ECB || length % n == 0) lengths.push_back(length);
            // The long ECB buffer is rounded down to whole blocks: a block of 24 bytes gives 4096
            // - 16 = 4080.
            lengths.push_back(mode == CipherMode::ECB ? 4096 - 4096 % n : 4096);
            for (int length : lengths) {
                Bytes plain = RandomBytes(random, size_t(length)), inPlace = plain, separate(plain.size());
                cipher->EncodeBuffer(inPlace.data(), inPlace.data(), length);
                // Done puts the register back to the vector. Without it the second encoding would
                // go on from where the first stopped, and the two results would differ in the
                // chaining modes.
                cipher->Done();
                cipher->EncodeBuffer(plain.data(), separate.data(), length);
                cipher->Done();
                ASSERT_EQ(inPlace, separate) << length;
                // Very short ciphertexts can equal their plaintext by chance, about once in 256
                // for a single byte, and empty ones always do. From 8 bytes on, such a match is
                // practically impossible.
                if (length >= 8) {
                    ASSERT_NE(inPlace, plain) << length;
                }
                cipher->DecodeBuffer(inPlace.data(), inPlace.data(), length);
                cipher->Done();
                ASSERT_EQ(inPlace, plain) << length;
                // Decoding is checked both in place and into a second buffer, since an in-place
                // decoder overwrites ciphertext that the chaining may still need.
                Bytes back(plain.size());
                cipher->DecodeBuffer(separate.data(), back.data(), length);
                cipher->Done();
                ASSERT_EQ(back, plain) << length;
            }
        }
}

// The modes as defined, built from single-block encryptions: F starts at the vector; a trailing
// partial block is XORed with E(F) in both directions.
Bytes ModelEncrypt(TCipher& blockCipher, CipherMode mode, const Bytes& vector, const Bytes& plain) {
    const size_t n = vector.size();
    Bytes f = vector, out = plain, e(n);
    // Takes its block by value, so encrypting f yields a new block and leaves the register itself
    // unchanged.
    auto encrypt = [&](Bytes block) {
        blockCipher.Encode(block.data());
        return block;
    };
    size_t i = 0;
    if (mode == CipherMode::ChainXor || mode == CipherMode::CBC) {
        for (; i + n <= plain.size(); i += n) {
            Bytes x(n);
            for (size_t j = 0; j < n; ++j) x[j] = plain[i + j] ^ f[j];
            Bytes c = encrypt(x);
            std::copy(c.begin(), c.end(), out.begin() + long(i));
            // CBC carries the ciphertext forward, while ChainXor also folds in the old register: c
            // = 0x0F and f = 0xF0 give 0x0F for CBC and 0xFF for ChainXor.
            for (size_t j = 0; j < n; ++j) f[j] = mode == CipherMode::ChainXor ? uint8_t(c[j] ^ f[j]) : c[j];
        }
        // With n = 16 and 37 bytes, two blocks are chained above and the last 5 bytes are XORed
        // with e[0] to e[4]. When no bytes remain, the loop below does nothing.
        e = encrypt(f);
        for (size_t j = 0; i + j < plain.size(); ++j) out[i + j] = plain[i + j] ^ e[j];
        return out;
    }
    // Each byte costs one block encryption, of which only e[0] is used. The register then drops
    // its first byte and takes in the ciphertext byte for CFB8 or the keystream byte for OFB8, so
    // the OFB8 keystream does not depend on the data.
    for (; i < plain.size(); ++i) {  // CFB8 and OFB8
        e = encrypt(f);
        out[i] = plain[i] ^ e[0];
        f.erase(f.begin());
        f.push_back(mode == CipherMode::CFB8 ? out[i] : e[0]);
    }
    return out;
}

TEST(CipherModeTest, ModesFollowTheirDefinitions) {
    std::mt19937 random(2);
    for (const TCipherClass* cls : {&TRijndaelCipher::Class(), &T3TDESCipher::Class()})
        for (CipherMode mode : {CipherMode::ChainXor, CipherMode::CBC, CipherMode::CFB8, CipherMode::OFB8}) {
            auto cipher = Keyed(*cls, mode);
            auto blockCipher = Keyed(*cls, CipherMode::ECB);
            const size_t n = size_t(cipher->GetBufSize());
            // The model needs the vector that the cipher derived for itself, so it is copied out
            // before any coding starts.
            Bytes vector(cipher->GetVector(), cipher->GetVector() + n);
            // Lengths 1 and n - 1 use only the partial-block rule, n only the whole-block rule,
            // and 2 * n + 5 uses both in one call.
            for (size_t length : {size_t(1), n - 1, n, 2 * n + 5, size_t(4096)}) {
                Bytes plain = RandomBytes(random, length), ours(length);
                cipher->EncodeBuffer(plain.data(), ours.data(), int32_t(length));
                // Returns to the vector, because the model starts each length from there.
                cipher->Done();
                EXPECT_EQ(ours, ModelEncrypt(*blockCipher, mode, vector, plain))
                    << cls->ClassName << " mode " << int(mode) << " length " << length;
            }
        }
}

// The register runs on between calls and Done returns it to the initialisation vector.
TEST(CipherModeTest, CallsContinueTheChainUntilDone) {
    std::mt19937 random(3);
    auto cipher = Keyed(TRijndaelCipher::Class(), CipherMode::ChainXor);
    Bytes plain = RandomBytes(random, 32), whole(32), pieces(32);
    cipher->EncodeBuffer(plain.data(), whole.data(), 32);
    cipher->Done();
    // The split falls on a block boundary on purpose. A piece ending inside a block would have its
    // tail coded by the partial-block rule and could not match the single call.
    cipher->EncodeBuffer(plain.data(), pieces.data(), 16);
    cipher->EncodeBuffer(plain.data() + 16, pieces.data() + 16, 16);
    EXPECT_EQ(pieces, whole);
    cipher->Done();
    Bytes again(32);
    cipher->EncodeBuffer(plain.data(), again.data(), 32);
    EXPECT_EQ(again, whole);

    Bytes untouched = plain;
    cipher->EncodeBuffer(untouched.data(), untouched.data(), 0);
    EXPECT_EQ(untouched, plain);
}

// A MAC mode leaves the data alone; its MAC (in Buffer after Done) is the chaining register the
// matching encryption mode ends with.
TEST(CipherModeTest, MacModesLeaveDataAndEqualTheChainingRegister) {
    std::mt19937 random(4);
    const std::pair<CipherMode, CipherMode> pairs[] = {{CipherMode::ChainXorMAC, CipherMode::ChainXor},
                                                       {CipherMode::CBCMAC, CipherMode::CBC},
                                                       {CipherMode::CFB8MAC, CipherMode::CFB8}};
    for (auto [macMode, plainMode] : pairs)
        for (int length : {16, 45, 4096}) {
            auto mac = Keyed(TTwofishCipher::Class(), macMode);
            auto chain = Keyed(TTwofishCipher::Class(), plainMode);
            // The 0xEE filler shows that dest stays unwritten; a MAC mode that copied its input
            // there would be caught.
            Bytes data = RandomBytes(random, size_t(length)), copy = data, dest(size_t(length), 0xEE);
            mac->EncodeBuffer(data.data(), dest.data(), length);
            EXPECT_EQ(data, copy);
            EXPECT_EQ(dest, Bytes(size_t(length), 0xEE));
            // Must be read before Done, which resets the register and leaves the MAC in Buffer
            // instead.
            Bytes feedback(mac->GetFeedback(), mac->GetFeedback() + 16);
            mac->Done();
            EXPECT_EQ(Bytes(mac->GetBuffer(), mac->GetBuffer() + 16), feedback);

            chain->EncodeBuffer(copy.data(), copy.data(), length);
            // chain has not had its Done call yet, so its register still holds the final chaining
            // value.
            EXPECT_EQ(Bytes(chain->GetFeedback(), chain->GetFeedback() + 16), feedback)
                << "mode " << int(macMode) << " length " << length;
            // Decoding computes the same MAC.
            auto again = Keyed(TTwofishCipher::Class(), macMode);
            again->DecodeBuffer(data.data(), data.data(), length);
            EXPECT_EQ(Bytes(again->GetFeedback(), again->GetFeedback() + 16), feedback);
        }
}

TEST(CipherModeTest, EcbRefusesAPartialBlockAndChangesNothing) {
    auto cipher = Keyed(TRijndaelCipher::Class(), CipherMode::ECB);
    // 20 bytes are one whole block and 4 more. The untouched dest proves that the length is
    // checked before the first block is coded, not when the tail is reached.
    Bytes data(20, 0x11), dest(20, 0x22);
    for (bool decode : {false, true}) {
        try {
            if (decode)
                cipher->DecodeBuffer(data.data(), dest.data(), 20);
            else
                cipher->EncodeBuffer(data.data(), dest.data(), 20);
            FAIL() << "partial ECB block accepted";
        } catch (const ECipherException& e) {
            EXPECT_EQ(e.GetErrorCode(), errCipherPartialBlock);
        }
        EXPECT_EQ(data, Bytes(20, 0x11));
        EXPECT_EQ(dest, Bytes(20, 0x22));
    }
}

TEST(CipherModeTest, CodingBeforeAKeyIsRefused) {
    TSquareCipher cipher;
    Bytes data(16, 0x33);
    // The fresh object has to come first: once InitKey has run, the same object can no longer show
    // the state of never having had a key. The second pass shows that Protect brings the refusal
    // back.
    for (bool afterProtect : {false, true}) {
        if (afterProtect) {
            cipher.InitKey("key", nullptr);
            cipher.Protect();
        }
        for (bool decode : {false, true}) {
            try {
                if (decode)
                    cipher.DecodeBuffer(data.data(), data.data(), 16);
                else
                    cipher.EncodeBuffer(data.data(), data.data(), 16);
                FAIL() << "coded without a key";
            } catch (const ECipherException& e) {
                EXPECT_EQ(e.GetErrorCode(), errCipherNotInitialized);
                EXPECT_STREQ(e.what(), "TSquareCipher is not initialized call Init() or InitKey() before.");
            }
            // The buffer is both source and destination, so this also shows that the refusal comes
            // before anything is written.
            EXPECT_EQ(data, Bytes(16, 0x33));
        }
    }
}

TEST(CipherModeTest, InvalidModeIsRefused) {
    TRijndaelCipher cipher("key");
    // The cast gets a value past the type system that is not a usable mode. The check after it
    // shows that a refused change leaves the previous mode in force.
    EXPECT_THROW(cipher.SetMode(CipherMode(8)), ECipherException);
    EXPECT_EQ(cipher.GetMode(), CipherMode::ChainXor);
}

// InitKey digests the key string; the digest is cut to the key size (8 of 16 bytes for DES).
TEST(CipherModeTest, InitKeyUsesTheDigestCutToTheKeySize) {
    TRipeMD128Hash hash;
    const std::string passphrase = "correct horse";
    hash.Init();
    hash.Calc(passphrase.data(), int64_t(passphrase.size()));
    hash.Done();
    // Copies the digest out of the hash object, so the keys below are made from bytes the test
    // owns.
    Bytes digest(hash.DigestKey(), hash.DigestKey() + 16);

    T1DESCipher fromString, fromDigest, fromHalf;
    fromString.SetHashClass(&TRipeMD128Hash::Class());
    fromString.InitKey(passphrase, nullptr);
    // Passes 16 bytes to a cipher that uses 8. Agreement with fromHalf shows that the extra bytes
    // are dropped and not mixed in.
    fromDigest.Init(digest.data(), 16, nullptr);
    fromHalf.Init(digest.data(), 8, nullptr);
    // Equal keys also give equal default vectors, so the three ciphertexts match over all 40 bytes
    // only if the keys agree.
    Bytes a(40, 7), b(40, 7), c(40, 7);
    fromString.EncodeBuffer(a.data(), a.data(), 40);
    fromDigest.EncodeBuffer(b.data(), b.data(), 40);
    fromHalf.EncodeBuffer(c.data(), c.data(), 40);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(fromString.GetHashClass(), &TRipeMD128Hash::Class());
    // Null selects the default hash class; it does not leave the cipher without one.
    fromString.SetHashClass(nullptr);
    EXPECT_EQ(fromString.GetHashClass(), &TRipeMD256Hash::Class());
}

// Without a vector the initialisation vector is the encryption of the all-0xFF block.
TEST(CipherModeTest, DefaultVectorIsTheEncryptedFFBlock) {
    TRijndaelCipher cipher;
    uint8_t key[16] = {9, 8, 7};
    cipher.Init(key, 16, nullptr);
    Bytes expected(16, 0xFF);
    // Encode is the bare block transform and ignores the register, so it can recompute the vector
    // after Init has set the key.
    cipher.Encode(expected.data());
    EXPECT_EQ(Bytes(cipher.GetVector(), cipher.GetVector() + 16), expected);
    Bytes iv(16, 0x42);
    cipher.Init(key, 16, iv.data());
    // A vector given by the caller is loaded into the register as it is, without the encryption
    // used for the default.
    EXPECT_EQ(Bytes(cipher.GetFeedback(), cipher.GetFeedback() + 16), iv);
}

}  // namespace
