// Square: a 16-byte block of four rows of four bytes, each row a little-endian word.
// Schedule area: nine encryption round keys, then nine decryption round keys (4 words each).
#include <cstring>

#include "crypto/Ciphers.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// The field is GF(2^8) modulo x^8+x^7+x^6+x^5+x^4+x^2+1; theta multiplies each row by
// c(x) = 2 + x + x^2 + 3x^3 modulo x^4+1, and its inverse by 0E + 09x + 0Dx^2 + 0Bx^3.
constexpr uint16_t kPoly = 0x1F5;
const uint8_t kTheta[4] = {0x02, 0x01, 0x01, 0x03};
const uint8_t kThetaInverse[4] = {0x0E, 0x09, 0x0D, 0x0B};
// Columns of the affine map that follows inversion in the S-box, and its constant.
const uint8_t kAffine[8] = {0x7F, 0xDA, 0xBC, 0x78, 0xF0, 0x60, 0xC0, 0x80};
constexpr uint8_t kAffineConstant = 0xB1;

uint8_t Mul(uint8_t a, uint8_t b) {
    uint16_t x = a;
    uint8_t r = 0;
    for (; b; b >>= 1) {
        if (b & 1) r ^= uint8_t(x);
        x <<= 1;
        if (x & 0x100) x ^= kPoly;
    }
    return r;
}

// Row word times a coefficient polynomial: out_k = sum of in_i * c_(k-i).
uint32_t MulRow(uint32_t row, const uint8_t (&c)[4]) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        uint8_t v = 0;
        for (int i = 0; i < 4; ++i) v ^= Mul(uint8_t(row >> (8 * i)), c[(k - i + 4) & 3]);
        out |= uint32_t(v) << (8 * k);
    }
    return out;
}

struct TSquareTables {
    uint8_t Se[256], Sd[256];
    uint32_t Te[4][256], Td[4][256];  // S-box of row j's byte, then theta (or its inverse)

    TSquareTables() {
        for (int v = 0; v < 256; ++v) {
            uint8_t inv = 0;
            for (int w = 1; v && w < 256; ++w)
                if (Mul(uint8_t(v), uint8_t(w)) == 1) {
                    inv = uint8_t(w);
                    break;
                }
            uint8_t s = kAffineConstant;
            for (int bit = 0; bit < 8; ++bit)
                if (inv & (1 << bit)) s ^= kAffine[bit];
            Se[v] = s;
            Sd[s] = uint8_t(v);
        }
        for (int j = 0; j < 4; ++j)
            for (int v = 0; v < 256; ++v) {
                Te[j][v] = MulRow(uint32_t(Se[v]) << (8 * j), kTheta);
                Td[j][v] = MulRow(uint32_t(Sd[v]) << (8 * j), kThetaInverse);
            }
    }
};

const TSquareTables& Tables() {
    static const TSquareTables tables;
    return tables;
}

inline uint8_t Byte(uint32_t w, int i) { return uint8_t(w >> (8 * i)); }

// Rounds 1-7: row i of the next state takes byte i of every row (the transposition), through
// the S-box and theta, plus the round key. The last round has no theta.
void Crypt(const uint8_t (&s)[256], const uint32_t (&tab)[4][256], const uint32_t* rk, uint8_t* block) {
    uint32_t x0 = LoadLE32(block) ^ rk[0], x1 = LoadLE32(block + 4) ^ rk[1];
    uint32_t x2 = LoadLE32(block + 8) ^ rk[2], x3 = LoadLE32(block + 12) ^ rk[3];
    const auto& t0 = tab[0];
    const auto& t1 = tab[1];
    const auto& t2 = tab[2];
    const auto& t3 = tab[3];
    auto row = [&](int i) { return t0[Byte(x0, i)] ^ t1[Byte(x1, i)] ^ t2[Byte(x2, i)] ^ t3[Byte(x3, i)]; };
    for (int round = 1; round < 8; ++round) {
        rk += 4;
        uint32_t n0 = row(0) ^ rk[0], n1 = row(1) ^ rk[1], n2 = row(2) ^ rk[2], n3 = row(3) ^ rk[3];
        x0 = n0;
        x1 = n1;
        x2 = n2;
        x3 = n3;
    }
    rk += 4;
    for (int i = 0; i < 4; ++i) {
        uint32_t out = uint32_t(s[Byte(x0, i)]) | uint32_t(s[Byte(x1, i)]) << 8 | uint32_t(s[Byte(x2, i)]) << 16 |
                       uint32_t(s[Byte(x3, i)]) << 24;
        StoreLE32(block + 4 * i, out ^ rk[i]);
    }
}

}  // namespace

const TCipherClass& TSquareCipher::Class() { return CipherClassOf<TSquareCipher>("TSquareCipher"); }

const uint8_t* TSquareCipher::TestVector() const {
    // 000102...0F under the key 000102...0F.
    static const uint8_t block[16] = {0x7C, 0x34, 0x91, 0xD9, 0x49, 0x94, 0xE7, 0x0F,
                                      0x0E, 0xC2, 0xE7, 0xA5, 0xCC, 0xB5, 0xA1, 0x4F};
    return block;
}

void TSquareCipher::SetupKey(const uint8_t* key, int32_t size) {
    uint32_t* ek = UserWords();
    uint32_t* dk = ek + 36;
    // The key goes straight into k0, which Protect has zeroed.
    std::memcpy(ek, key, size_t(size));
    uint32_t k[9][4];
    for (int i = 0; i < 4; ++i) k[0][i] = LoadLE32(reinterpret_cast<const uint8_t*>(ek) + 4 * i);
    for (int r = 1; r <= 8; ++r) {
        k[r][0] = k[r - 1][0] ^ ROR(k[r - 1][3], 8) ^ (1u << (r - 1));
        for (int j = 1; j < 4; ++j) k[r][j] = k[r - 1][j] ^ k[r][j - 1];
    }
    for (int r = 0; r <= 8; ++r)
        for (int i = 0; i < 4; ++i) {
            ek[4 * r + i] = r < 8 ? MulRow(k[r][i], kTheta) : k[r][i];
            dk[4 * r + i] = r < 8 ? k[8 - r][i] : MulRow(k[0][i], kTheta);
        }
    WipeBytes(k, sizeof k, 0);
}

void TSquareCipher::Encode(void* block) {
    const TSquareTables& t = Tables();
    Crypt(t.Se, t.Te, UserWords(), static_cast<uint8_t*>(block));
}

void TSquareCipher::Decode(void* block) {
    const TSquareTables& t = Tables();
    Crypt(t.Sd, t.Td, UserWords() + 36, static_cast<uint8_t*>(block));
}
