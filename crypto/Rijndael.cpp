// Rijndael with a 128-bit block. Columns are little-endian words (row 0 in the low byte).
// Schedule area: 15 encryption round keys, then 15 decryption round keys (4 words each).
#include <cstring>

#include "crypto/ByteOrder.h"
#include "crypto/Ciphers.h"

namespace {

struct TAesTables {
    uint8_t S[256], Si[256];
    uint32_t Te[4][256], Td[4][256];

    TAesTables() {
        auto xtime = [](uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); };
        auto mul = [&](uint8_t a, uint8_t b) {
            uint8_t r = 0;
            for (; b; b >>= 1, a = xtime(a))
                if (b & 1)
                    r ^= a;
            return r;
        };
        // S(x) = affine(x^-1) with the inverse taken through powers of the generator 3.
        uint8_t pow[256], log[256] = {};
        uint8_t x = 1;
        for (int i = 0; i < 255; ++i) {
            pow[i] = x;
            log[x] = uint8_t(i);
            x = uint8_t(x ^ xtime(x));
        }
        for (int v = 0; v < 256; ++v) {
            uint8_t inv = v ? pow[(255 - log[v]) % 255] : 0;
            uint8_t s = inv;
            for (int r = 1; r <= 4; ++r)
                s ^= uint8_t((inv << r) | (inv >> (8 - r)));
            s ^= 0x63;
            S[v] = s;
            Si[s] = uint8_t(v);
        }
        for (int v = 0; v < 256; ++v) {
            uint8_t s = S[v], si = Si[v];
            uint32_t e = uint32_t(mul(s, 2)) | uint32_t(s) << 8 | uint32_t(s) << 16 | uint32_t(mul(s, 3)) << 24;
            uint32_t d = uint32_t(mul(si, 14)) | uint32_t(mul(si, 9)) << 8 | uint32_t(mul(si, 13)) << 16 |
                         uint32_t(mul(si, 11)) << 24;
            for (int t = 0; t < 4; ++t) {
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
    return uint32_t(t.S[w & 0xFF]) | uint32_t(t.S[(w >> 8) & 0xFF]) << 8 |
           uint32_t(t.S[(w >> 16) & 0xFF]) << 16 | uint32_t(t.S[w >> 24]) << 24;
}

constexpr int kRoundKeyWords = 60;

}  // namespace

const TCipherClass& TRijndaelCipher::Class() { return CipherClassOf<TRijndaelCipher>("TRijndaelCipher"); }

const uint8_t* TRijndaelCipher::TestVector() const {
    // AES-128 of 00112233445566778899AABBCCDDEEFF under the key 000102...0F.
    static const uint8_t block[16] = {0x69, 0xC4, 0xE0, 0xD8, 0x6A, 0x7B, 0x04, 0x30,
                                      0xD8, 0xCD, 0xB7, 0x80, 0x70, 0xB4, 0xC5, 0x5A};
    return block;
}

void TRijndaelCipher::SetupKey(const uint8_t* key, int32_t size) {
    const TAesTables& t = Tables();
    uint8_t keyBlock[32] = {};
    std::memcpy(keyBlock, key, size_t(size));
    const int nk = size <= 16 ? 4 : size <= 24 ? 6 : 8;
    FRounds = nk + 6;
    uint32_t tk[8];
    for (int i = 0; i < 8; ++i)
        tk[i] = LoadLE32(keyBlock + 4 * i);
    uint32_t* ek = UserWords();
    const int total = (FRounds + 1) * 4;
    int produced = 0;
    for (int j = 0; j < nk && produced < total; ++j)
        ek[produced++] = tk[j];
    uint8_t rcon = 1;
    while (produced < total) {
        tk[0] ^= SubWord(t, ROR(tk[nk - 1], 8)) ^ rcon;
        rcon = uint8_t((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
        if (nk == 8) {
            // The 256-bit expansion chains all seven words before the extra SubWord step and
            // chains words 5 to 7 a second time after it.
            for (int j = 1; j < 8; ++j)
                tk[j] ^= tk[j - 1];
            tk[4] ^= SubWord(t, tk[3]);
            for (int j = 5; j < 8; ++j)
                tk[j] ^= tk[j - 1];
        } else {
            for (int j = 1; j < nk; ++j)
                tk[j] ^= tk[j - 1];
        }
        for (int j = 0; j < nk && produced < total; ++j)
            ek[produced++] = tk[j];
    }
    // Decryption keys for the equivalent inverse cipher: reversed, inner ones through InvMixColumns.
    uint32_t* dk = ek + kRoundKeyWords;
    for (int r = 0; r <= FRounds; ++r)
        for (int c = 0; c < 4; ++c) {
            uint32_t w = ek[4 * (FRounds - r) + c];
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
    uint32_t s[4], n[4];
    for (int c = 0; c < 4; ++c)
        s[c] = LoadLE32(b + 4 * c) ^ rk[c];
    for (int r = 1; r < FRounds; ++r) {
        rk += 4;
        for (int c = 0; c < 4; ++c)
            n[c] = t.Te[0][s[c] & 0xFF] ^ t.Te[1][(s[(c + 1) & 3] >> 8) & 0xFF] ^
                   t.Te[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ t.Te[3][s[(c + 3) & 3] >> 24] ^ rk[c];
        std::memcpy(s, n, sizeof s);
    }
    rk += 4;
    for (int c = 0; c < 4; ++c) {
        n[c] = (uint32_t(t.S[s[c] & 0xFF]) | uint32_t(t.S[(s[(c + 1) & 3] >> 8) & 0xFF]) << 8 |
                uint32_t(t.S[(s[(c + 2) & 3] >> 16) & 0xFF]) << 16 | uint32_t(t.S[s[(c + 3) & 3] >> 24]) << 24) ^
               rk[c];
        StoreLE32(b + 4 * c, n[c]);
    }
}

void TRijndaelCipher::Decode(void* block) {
    const TAesTables& t = Tables();
    const uint32_t* rk = UserWords() + kRoundKeyWords;
    auto* b = static_cast<uint8_t*>(block);
    uint32_t s[4], n[4];
    for (int c = 0; c < 4; ++c)
        s[c] = LoadLE32(b + 4 * c) ^ rk[c];
    for (int r = 1; r < FRounds; ++r) {
        rk += 4;
        for (int c = 0; c < 4; ++c)
            n[c] = t.Td[0][s[c] & 0xFF] ^ t.Td[1][(s[(c + 3) & 3] >> 8) & 0xFF] ^
                   t.Td[2][(s[(c + 2) & 3] >> 16) & 0xFF] ^ t.Td[3][s[(c + 1) & 3] >> 24] ^ rk[c];
        std::memcpy(s, n, sizeof s);
    }
    rk += 4;
    for (int c = 0; c < 4; ++c) {
        n[c] = (uint32_t(t.Si[s[c] & 0xFF]) | uint32_t(t.Si[(s[(c + 3) & 3] >> 8) & 0xFF]) << 8 |
                uint32_t(t.Si[(s[(c + 2) & 3] >> 16) & 0xFF]) << 16 | uint32_t(t.Si[s[(c + 1) & 3] >> 24]) << 24) ^
               rk[c];
        StoreLE32(b + 4 * c, n[c]);
    }
}
