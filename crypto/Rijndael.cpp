// Rijndael with a 128-bit block. Columns are little-endian words (row 0 in the low byte).
// Schedule area: 15 encryption round keys, then 15 decryption round keys (4 words each).
#include <cstring>

#include "crypto/Ciphers.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// Te folds SubBytes and MixColumns into one lookup per state byte and Td folds their inverses, so
// a round costs four lookups and four XORs per column.
struct TAesTables {
    uint8_t S[256], Si[256];
    uint32_t Te[4][256], Td[4][256];

    TAesTables() {
        auto xtime = [](uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); };
        auto mul = [&](uint8_t a, uint8_t b) {
            uint8_t r = 0;
            for (; b; b >>= 1, a = xtime(a))
                if (b & 1) r ^= a;
            return r;
        };
        // S(x) = affine(x^-1) with the inverse taken through powers of the generator 3.
        uint8_t pow[256], log[256] = {};
        uint8_t x = 1;
        // The powers of 3 run through the 255 nonzero field values once, which fills pow[0] to
        // pow[254]; pow[255] stays unset.
        for (int i = 0; i < 255; ++i) {
            pow[i] = x;
            log[x] = uint8_t(i);
            x = uint8_t(x ^ xtime(x));
        }
        for (int v = 0; v < 256; ++v) {
            // Zero has no inverse and maps to 0. The modulo keeps the index off pow[255]: for v =
            // 1 the log is 0, and 255 % 255 picks pow[0] = 1.
            uint8_t inv = v ? pow[(255 - log[v]) % 255] : 0;
            uint8_t s = inv;
            // XORs in inv rotated left by 1 to 4 bits. For inv = 1 this gives 0x1F, which the
            // constant turns into S[1] = 0x7C.
            for (int r = 1; r <= 4; ++r) s ^= uint8_t((inv << r) | (inv >> (8 - r)));
            s ^= 0x63;
            S[v] = s;
            Si[s] = uint8_t(v);
        }
        for (int v = 0; v < 256; ++v) {
            uint8_t s = S[v], si = Si[v];
            // Products 2, 1, 1, 3 from the low byte up are the first MixColumns column applied to
            // s. For v = 0, s is 0x63 and e is 0xA56363C6.
            uint32_t e = uint32_t(mul(s, 2)) | uint32_t(s) << 8 | uint32_t(s) << 16 | uint32_t(mul(s, 3)) << 24;
            uint32_t d = uint32_t(mul(si, 14)) | uint32_t(mul(si, 9)) << 8 | uint32_t(mul(si, 13)) << 16 |
                         uint32_t(mul(si, 11)) << 24;
            for (int t = 0; t < 4; ++t) {
                // The matrix is circulant, so a byte from row t needs the same products moved t
                // bytes up.
                Te[t][v] = ROL(e, 8 * t);
                Td[t][v] = ROL(d, 8 * t);
            }
        }
    }
};

const TAesTables& Tables() {
    static const TAesTables tables;
    return tables;
}

inline uint32_t SubWord(const TAesTables& t, uint32_t w) {
    return uint32_t(t.S[w & 0xFF]) | uint32_t(t.S[(w >> 8) & 0xFF]) << 8 | uint32_t(t.S[(w >> 16) & 0xFF]) << 16 |
           uint32_t(t.S[w >> 24]) << 24;
}

// Room for 15 round keys. Shorter schedules keep this offset too, so Decode finds its keys without
// consulting FRounds.
constexpr int kRoundKeyWords = 60;

}  // namespace

const TCipherClass& TRijndaelCipher::Class() { return CipherClassOf<TRijndaelCipher>("TRijndaelCipher"); }

const uint8_t* TRijndaelCipher::TestVector() const {
    // AES-128 of 00112233445566778899AABBCCDDEEFF under the key 000102...0F.
    static const uint8_t block[16] = {0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30,
                                      0xD8, 0xCD, 0xB7, 0x80, 0x70, 0xB4, 0xC5, 0x5A};
    return block;
}

// Sets FRounds and both halves of the schedule, so it must run before Encode or Decode. The size
// must not exceed the 32 bytes of keyBlock.
void TRijndaelCipher::SetupKey(const uint8_t* key, int32_t size) {
    const TAesTables& t = Tables();
    uint8_t keyBlock[32] = {};
    std::memcpy(keyBlock, key, size_t(size));
    // Rounds the key up to 16, 24 or 32 bytes, the gap being zeros: a 20-byte key becomes six
    // words and gets 12 rounds.
    const int nk = size <= 16 ? 4 : size <= 24 ? 6 : 8;
    FRounds = nk + 6;
    uint32_t tk[8];
    for (int i = 0; i < 8; ++i) tk[i] = LoadLE32(keyBlock + 4 * i);
    uint32_t* ek = UserWords();
    const int total = (FRounds + 1) * 4;
    int produced = 0;
    for (int j = 0; j < nk && produced < total; ++j) ek[produced++] = tk[j];
    uint8_t rcon = 1;
    while (produced < total) {
        // tk holds the latest nk words. In little-endian words the standard's one-byte left
        // rotation is a right rotation by 8, and the round constant lands in row 0.
        tk[0] ^= SubWord(t, ROR(tk[nk - 1], 8)) ^ rcon;
        rcon = uint8_t((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
        if (nk == 8) {
            // The 256-bit expansion chains all seven words before the extra SubWord step and
            // chains words 5 to 7 a second time after it.
            for (int j = 1; j < 8; ++j) tk[j] ^= tk[j - 1];
            tk[4] ^= SubWord(t, tk[3]);
            for (int j = 5; j < 8; ++j) tk[j] ^= tk[j - 1];
        } else {
            for (int j = 1; j < nk; ++j) tk[j] ^= tk[j - 1];
        }
        // The bound cuts the last pass short: with nk = 6 the total is 52, so after 48 words just
        // four more are stored. With nk = 8 it also keeps these writes out of dk.
        for (int j = 0; j < nk && produced < total; ++j) ek[produced++] = tk[j];
    }
    // Decryption keys for the equivalent inverse cipher: reversed, inner ones through InvMixColumns.
    uint32_t* dk = ek + kRoundKeyWords;
    for (int r = 0; r <= FRounds; ++r)
        for (int c = 0; c < 4; ++c) {
            uint32_t w = ek[4 * (FRounds - r) + c];
            // Td applies the inverse S-box first, so feeding it S[byte] leaves InvMixColumns
            // alone. The outermost two keys are XORed outside the table rounds and stay unchanged.
            if (r > 0 && r < FRounds)
                w = t.Td[0][t.S[w & 0xFF]] ^ t.Td[1][t.S[(w >> 8) & 0xFF]] ^ t.Td[2][t.S[(w >> 16) & 0xFF]] ^
                    t.Td[3][t.S[w >> 24]];
            dk[4 * r + c] = w;
        }
    WipeBytes(keyBlock, sizeof keyBlock, 0);
    WipeBytes(tk, sizeof tk, 0);
}

void TRijndaelCipher::Encode(void* block) {
    const TAesTables& t = Tables();
    const uint32_t* rk = UserWords();
    auto* b = static_cast<uint8_t*>(block);
    uint32_t s0 = LoadLE32(b) ^ rk[0], s1 = LoadLE32(b + 4) ^ rk[1];
    uint32_t s2 = LoadLE32(b + 8) ^ rk[2], s3 = LoadLE32(b + 12) ^ rk[3];
    const auto& te0 = t.Te[0];
    const auto& te1 = t.Te[1];
    const auto& te2 = t.Te[2];
    const auto& te3 = t.Te[3];
    for (int r = 1; r < FRounds; ++r) {
        rk += 4;
        // ShiftRows lies in the choice of words: row r of column c comes from column c + r modulo
        // 4. Temporaries are needed because each new column reads all four old ones.
        uint32_t t0 = te0[s0 & 0xFF] ^ te1[(s1 >> 8) & 0xFF] ^ te2[(s2 >> 16) & 0xFF] ^ te3[s3 >> 24] ^ rk[0];
        uint32_t t1 = te0[s1 & 0xFF] ^ te1[(s2 >> 8) & 0xFF] ^ te2[(s3 >> 16) & 0xFF] ^ te3[s0 >> 24] ^ rk[1];
        uint32_t t2 = te0[s2 & 0xFF] ^ te1[(s3 >> 8) & 0xFF] ^ te2[(s0 >> 16) & 0xFF] ^ te3[s1 >> 24] ^ rk[2];
        uint32_t t3 = te0[s3 & 0xFF] ^ te1[(s0 >> 8) & 0xFF] ^ te2[(s1 >> 16) & 0xFF] ^ te3[s2 >> 24] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const uint8_t* S = t.S;
    auto last = [S](uint32_t a, uint32_t b1, uint32_t c, uint32_t d) {
        return uint32_t(S[a & 0xFF]) | uint32_t(S[(b1 >> 8) & 0xFF]) << 8 | uint32_t(S[(c >> 16) & 0xFF]) << 16 |
               uint32_t(S[d >> 24]) << 24;
    };
    StoreLE32(b, last(s0, s1, s2, s3) ^ rk[0]);
    StoreLE32(b + 4, last(s1, s2, s3, s0) ^ rk[1]);
    StoreLE32(b + 8, last(s2, s3, s0, s1) ^ rk[2]);
    StoreLE32(b + 12, last(s3, s0, s1, s2) ^ rk[3]);
}

void TRijndaelCipher::Decode(void* block) {
    const TAesTables& t = Tables();
    const uint32_t* rk = UserWords() + kRoundKeyWords;
    auto* b = static_cast<uint8_t*>(block);
    uint32_t s0 = LoadLE32(b) ^ rk[0], s1 = LoadLE32(b + 4) ^ rk[1];
    uint32_t s2 = LoadLE32(b + 8) ^ rk[2], s3 = LoadLE32(b + 12) ^ rk[3];
    const auto& td0 = t.Td[0];
    const auto& td1 = t.Td[1];
    const auto& td2 = t.Td[2];
    const auto& td3 = t.Td[3];
    for (int r = 1; r < FRounds; ++r) {
        rk += 4;
        // Rows shift the other way: row r comes from column c - r modulo 4, hence s0, s3, s2, s1.
        // The transformed inner keys permit the same lookup-then-XOR order as in Encode.
        uint32_t t0 = td0[s0 & 0xFF] ^ td1[(s3 >> 8) & 0xFF] ^ td2[(s2 >> 16) & 0xFF] ^ td3[s1 >> 24] ^ rk[0];
        uint32_t t1 = td0[s1 & 0xFF] ^ td1[(s0 >> 8) & 0xFF] ^ td2[(s3 >> 16) & 0xFF] ^ td3[s2 >> 24] ^ rk[1];
        uint32_t t2 = td0[s2 & 0xFF] ^ td1[(s1 >> 8) & 0xFF] ^ td2[(s0 >> 16) & 0xFF] ^ td3[s3 >> 24] ^ rk[2];
        uint32_t t3 = td0[s3 & 0xFF] ^ td1[(s2 >> 8) & 0xFF] ^ td2[(s1 >> 16) & 0xFF] ^ td3[s0 >> 24] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    rk += 4;
    const uint8_t* Si = t.Si;
    auto last = [Si](uint32_t a, uint32_t b1, uint32_t c, uint32_t d) {
        return uint32_t(Si[a & 0xFF]) | uint32_t(Si[(b1 >> 8) & 0xFF]) << 8 | uint32_t(Si[(c >> 16) & 0xFF]) << 16 |
               uint32_t(Si[d >> 24]) << 24;
    };
    StoreLE32(b, last(s0, s3, s2, s1) ^ rk[0]);
    StoreLE32(b + 4, last(s1, s0, s3, s2) ^ rk[1]);
    StoreLE32(b + 8, last(s2, s1, s0, s3) ^ rk[2]);
    StoreLE32(b + 12, last(s3, s2, s1, s0) ^ rk[3]);
}
