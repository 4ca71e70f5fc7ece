// Twofish with key-dependent tables. Schedule area: 40 round subkeys, then four 256-word
// tables that fold the key-dependent S-boxes and the MDS matrix together (g function).
#include <cstring>

#include "crypto/Ciphers.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// A view of the schedule area: 40 subkeys, then the four g tables.
struct TTwofishKey {
    // The view owns nothing: user must stay alive while it is used and must hold 40 + 4 * 256 =
    // 1064 words. G points to rows of 256, so G[i][x] is word 40 + 256 * i + x of the same area.
    explicit TTwofishKey(uint32_t* user) : K(user), G(reinterpret_cast<uint32_t (*)[256]>(user + 40)) {}
    uint32_t* K;
    uint32_t (*G)[256];
};

// The 4-bit tables that build the permutations q0 and q1.
const uint8_t kQT[2][4][16] = {{{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
                                {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
                                {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
                                {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
                               {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
                                {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
                                {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
                                {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

// Column i multiplies the output of S-box i. These products are reduced by 0x169, while the RS
// matrix below uses 0x14D; the two fields must not be mixed.
const uint8_t kMDS[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
const uint8_t kRS[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                           {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                           {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                           {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Multiplies in GF(2^8) by shift and XOR, taking b from its low bit up. poly includes the bit for
// x^8, so reducing also clears bit 8 and brings x back to a byte: GfMul(0x80, 2, 0x169) doubles
// 0x80 to 0x100, XORs it to 0x69 and returns that.
uint8_t GfMul(uint8_t a, uint8_t b, uint16_t poly) {
    uint16_t x = a;
    uint8_t r = 0;
    for (; b; b >>= 1) {
        if (b & 1) r ^= uint8_t(x);
        x <<= 1;
        if (x & 0x100) x ^= poly;
    }
    return r;
}

// Nothing here depends on a key, so one instance serves all key setups; the keyed tables are
// derived from it in SetupKey.
struct TTwofishTables {
    uint8_t Q[2][256];
    uint32_t M[4][256];  // MDS column i times a byte

    TTwofishTables() {
        // Rotates a 4-bit value right by one; the mask drops what x << 3 pushes above the nibble,
        // so 1 becomes 8.
        auto ror4 = [](uint8_t x) { return uint8_t(((x >> 1) | (x << 3)) & 0xF); };
        for (int q = 0; q < 2; ++q)
            for (int x = 0; x < 256; ++x) {
                // Each q entry takes two rounds of nibble mixing and table lookup. For q = 0 and x
                // = 0: a2 = 8 and b2 = 0xE, then a3 = 6 and b3 = 8 ^ 7 = 0xF, which look up 9 and
                // 0xA and give 0xA9, because the b half becomes the high nibble.
                uint8_t a = uint8_t(x >> 4), b = uint8_t(x & 0xF);
                uint8_t a1 = a ^ b, b1 = uint8_t(a ^ ror4(b) ^ ((8 * a) & 0xF));
                uint8_t a2 = kQT[q][0][a1], b2 = kQT[q][1][b1];
                uint8_t a3 = a2 ^ b2, b3 = uint8_t(a2 ^ ror4(b2) ^ ((8 * a2) & 0xF));
                Q[q][x] = uint8_t(kQT[q][3][b3] << 4 | kQT[q][2][a3]);
            }
        for (int i = 0; i < 4; ++i)
            for (int x = 0; x < 256; ++x) {
                uint32_t w = 0;
                // Row 0 goes into the low byte, so M[0][1] is 0xEFEF5B01. A whole matrix product
                // is then the XOR of four lookups, one for each input byte.
                for (int row = 0; row < 4; ++row) w |= uint32_t(GfMul(kMDS[row][i], uint8_t(x), 0x169)) << (8 * row);
                M[i][x] = w;
            }
    }
};

// Built on the first call; C++ makes concurrent first calls wait for the one that builds it, and
// later calls only read.
const TTwofishTables& Tables() {
    static const TTwofishTables tables;
    return tables;
}

inline uint8_t Byte(uint32_t w, int i) { return uint8_t(w >> (8 * i)); }

// The key-dependent S-box chain of byte position i: q layers keyed by L[k-1] .. L[0].
uint8_t SBox(const TTwofishTables& t, int i, uint8_t y, const uint32_t* l, int k) {
    // The q permutation of each layer per byte position, outermost layer first.
    static const uint8_t kLayer[5][4] = {{1, 0, 0, 1}, {1, 1, 0, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}};
    // Shorter keys enter the chain further in: k = 2 skips this line and the next and starts with
    // l[1]. Each key word thus keeps its own layer whatever the key length.
    if (k == 4) y = t.Q[kLayer[0][i]][y] ^ Byte(l[3], i);
    if (k >= 3) y = t.Q[kLayer[1][i]][y] ^ Byte(l[2], i);
    y = t.Q[kLayer[2][i]][y] ^ Byte(l[1], i);
    y = t.Q[kLayer[3][i]][y] ^ Byte(l[0], i);
    return t.Q[kLayer[4][i]][y];
}

// All four byte positions get the same x, as the subkey inputs are one counter byte repeated
// across the word. Only the layers and key bytes differ between positions.
uint32_t H(const TTwofishTables& t, uint8_t x, const uint32_t* l, int k) {
    uint32_t z = 0;
    for (int i = 0; i < 4; ++i) z ^= t.M[i][SBox(t, i, x, l, k)];
    return z;
}

inline uint32_t G(const TTwofishKey& key, uint32_t x) {
    return key.G[0][Byte(x, 0)] ^ key.G[1][Byte(x, 1)] ^ key.G[2][Byte(x, 2)] ^ key.G[3][Byte(x, 3)];
}

}  // namespace

const TCipherClass& TTwofishCipher::Class() { return CipherClassOf<TTwofishCipher>("TTwofishCipher"); }

// This block depends on the OddSubkey rule below; a subclass that overrides the rule encrypts the
// zero block to something else.
const uint8_t* TTwofishCipher::TestVector() const {
    // The zero block under the 128-bit zero key.
    static const uint8_t block[16] = {0x9C, 0xCC, 0xA7, 0x31, 0xB3, 0xD9, 0x00, 0xD8,
                                      0x5D, 0x91, 0x21, 0x73, 0x15, 0x5B, 0xA2, 0x6D};
    return block;
}

// Virtual so that a subclass can swap this one rule. Here b is halved, where the published cipher
// doubles it: a = 0 and b = 4 give ROL(2, 9) = 1024 instead of ROL(8, 9) = 4096.
uint32_t TTwofishCipher::OddSubkey(uint32_t a, uint32_t b) const { return ROL(a + (b >> 1), 9); }

void TTwofishCipher::SetupKey(const uint8_t* key, int32_t size) {
    const TTwofishTables& t = Tables();
    // The zero fill pads short keys, so a 20-byte key acts as a 24-byte key ending in four zeros.
    // size must lie in 0 to 32, the room in this block.
    uint8_t keyBlock[32] = {};
    std::memcpy(keyBlock, key, size_t(size));
    const int k = size <= 16 ? 2 : size <= 24 ? 3 : 4;  // key length in 64-bit words
    uint32_t even[4], odd[4], sbox[4];
    for (int i = 0; i < k; ++i) {
        even[i] = LoadLE32(keyBlock + 8 * i);
        odd[i] = LoadLE32(keyBlock + 8 * i + 4);
        // S-box key word i from the RS code of key bytes 8i .. 8i+7, used in reverse order.
        uint32_t s = 0;
        for (int row = 0; row < 4; ++row) {
            uint8_t v = 0;
            for (int c = 0; c < 8; ++c) v ^= GfMul(kRS[row][c], keyBlock[8 * i + c], 0x14D);
            s |= uint32_t(v) << (8 * row);
        }
        // The reversal makes the first eight key bytes act first in SBox: with k = 2 their word
        // lands in sbox[1], which is applied before sbox[0].
        sbox[k - 1 - i] = s;
    }
    TTwofishKey ks(UserWords());
    for (int i = 0; i < 20; ++i) {
        // Each pass makes one subkey pair from the counter bytes 2i and 2i + 1, up to 38 and 39.
        // The even key words feed a and the odd ones b; the sums are meant to wrap at 32 bits.
        uint32_t a = H(t, uint8_t(2 * i), even, k);
        uint32_t b = ROL(H(t, uint8_t(2 * i + 1), odd, k), 8);
        ks.K[2 * i] = a + b;
        ks.K[2 * i + 1] = OddSubkey(a, b);
    }
    // Runs the whole S-box chain and MDS column ahead of time for each byte value. Key setup pays
    // for 1024 chains so that G needs just four lookups per call, whatever the key length.
    for (int i = 0; i < 4; ++i)
        for (int x = 0; x < 256; ++x) ks.G[i][x] = t.M[i][SBox(t, i, uint8_t(x), sbox, k)];
    WipeBytes(keyBlock, sizeof keyBlock, 0);
    WipeBytes(even, sizeof even, 0);
    WipeBytes(odd, sizeof odd, 0);
    WipeBytes(sbox, sizeof sbox, 0);
}

void TTwofishCipher::Encode(void* block) {
    const TTwofishKey ks(UserWords());
    auto* b = static_cast<uint8_t*>(block);
    uint32_t r0 = LoadLE32(b) ^ ks.K[0], r1 = LoadLE32(b + 4) ^ ks.K[1];
    uint32_t r2 = LoadLE32(b + 8) ^ ks.K[2], r3 = LoadLE32(b + 12) ^ ks.K[3];
    // Each pass does two rounds with the halves in exchanged roles, which saves swapping them.
    // Round keys run from K[8..11] at round 0 to K[36..39] at round 14; K[0..7] are kept for the
    // XORs before and after.
    for (int round = 0; round < 16; round += 2) {
        uint32_t t0 = G(ks, r0), t1 = G(ks, ROL(r1, 8));
        r2 = ROR(r2 ^ (t0 + t1 + ks.K[2 * round + 8]), 1);
        r3 = ROL(r3, 1) ^ (t0 + 2 * t1 + ks.K[2 * round + 9]);
        t0 = G(ks, r2);
        t1 = G(ks, ROL(r3, 8));
        r0 = ROR(r0 ^ (t0 + t1 + ks.K[2 * round + 10]), 1);
        r1 = ROL(r1, 1) ^ (t0 + 2 * t1 + ks.K[2 * round + 11]);
    }
    // The halves leave crossed, r2 and r3 first, and DecryptBlocks loads them crossed in the same
    // way.
    StoreLE32(b, r2 ^ ks.K[4]);
    StoreLE32(b + 4, r3 ^ ks.K[5]);
    StoreLE32(b + 8, r0 ^ ks.K[6]);
    StoreLE32(b + 12, r1 ^ ks.K[7]);
}

namespace {

// Decrypts N consecutive blocks side by side, so their rounds overlap in the processor.
template <int N>
void DecryptBlocks(const TTwofishKey& ks, uint8_t* blocks) {
    uint32_t r0[N], r1[N], r2[N], r3[N];
    for (int k = 0; k < N; ++k) {
        const uint8_t* b = blocks + 16 * k;
        r2[k] = LoadLE32(b) ^ ks.K[4];
        r3[k] = LoadLE32(b + 4) ^ ks.K[5];
        r0[k] = LoadLE32(b + 8) ^ ks.K[6];
        r1[k] = LoadLE32(b + 12) ^ ks.K[7];
    }
    // Undoes the rounds from last to first, so the second round of each pair comes before the
    // first. The rotations are mirrored as well: ROR(r ^ x, 1) in Encode is undone by ROL(r, 1) ^
    // x.
    for (int round = 14; round >= 0; round -= 2) {
#pragma GCC unroll 2
        for (int k = 0; k < N; ++k) {
            uint32_t t0 = G(ks, r2[k]), t1 = G(ks, ROL(r3[k], 8));
            r0[k] = ROL(r0[k], 1) ^ (t0 + t1 + ks.K[2 * round + 10]);
            r1[k] = ROR(r1[k] ^ (t0 + 2 * t1 + ks.K[2 * round + 11]), 1);
        }
#pragma GCC unroll 2
        for (int k = 0; k < N; ++k) {
            uint32_t t0 = G(ks, r0[k]), t1 = G(ks, ROL(r1[k], 8));
            r2[k] = ROL(r2[k], 1) ^ (t0 + t1 + ks.K[2 * round + 8]);
            r3[k] = ROR(r3[k] ^ (t0 + 2 * t1 + ks.K[2 * round + 9]), 1);
        }
    }
    for (int k = 0; k < N; ++k) {
        uint8_t* b = blocks + 16 * k;
        StoreLE32(b, r0[k] ^ ks.K[0]);
        StoreLE32(b + 4, r1[k] ^ ks.K[1]);
        StoreLE32(b + 8, r2[k] ^ ks.K[2]);
        StoreLE32(b + 12, r3[k] ^ ks.K[3]);
    }
}

}  // namespace

void TTwofishCipher::Decode(void* block) { DecryptBlocks<1>(TTwofishKey(UserWords()), static_cast<uint8_t*>(block)); }

void TTwofishCipher::DecodeBlocks(uint8_t* blocks, int32_t count) {
    const TTwofishKey ks(UserWords());
    int32_t j = 0;
    // Takes pairs while two blocks remain; with count = 5 they start at blocks 0 and 2, and block
    // 4 is done alone below. A count of 0 touches nothing.
    for (; j + 2 <= count; j += 2) DecryptBlocks<2>(ks, blocks + 16 * j);
    if (j < count) DecryptBlocks<1>(ks, blocks + 16 * j);
}
