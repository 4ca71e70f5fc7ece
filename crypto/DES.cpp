// DES and the two triple-DES ciphers. A DES schedule is 16 rounds of two words (128 bytes):
// the even 6-bit subkey groups 0, 2, 4, 6 at bits 31-26, 23-18, 15-10, 7-2 of the first word,
// the odd groups likewise in the second; T1DESCipher keeps an encryption and a decryption schedule,
// the triple-DES ciphers six: encrypt K1, decrypt K2, encrypt K3, decrypt K3, encrypt K2,
// decrypt K1.
#include <cstring>

#include "crypto/Ciphers.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// Stride between schedules in User, counted in 32-bit words: 16 rounds of two words. Two schedules
// take 2 * 32 * 4 = 256 bytes and six take 768, which are the User sizes the class contexts
// reserve, so the layout and those sizes must change together.
constexpr int kScheduleWords = 32;

// Entry j holds the 1-based input bit, most significant first, that becomes output bit j+1: input
// bit 58 becomes output bit 1. The other permutation tables read the same way.
const uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                         14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                         27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};
const uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                        2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// The first 28 entries fill register C and the last 28 fill D. Bits 8, 16, ... 64 do not occur, so
// the lowest bit of each key byte has no effect on the schedule.
const uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                          35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                          46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                          26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                          51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
const uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is stored as four rows of 16 values, row after row, which is why the lookup index is
// row * 16 + column.
const uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2, 8, 4, 6,  15, 11, 1, 10, 9,  3,  14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7,  4,  12, 5, 6, 11, 0, 14, 9, 2, 7,
     11, 4, 1, 9, 12, 14, 2,  0, 6,  10, 13, 15, 3, 5, 8,  2, 1, 14, 7,  4, 10, 8, 13, 15, 12, 9, 0, 3,  5, 6,  11}};

// Bit i (1-based, most significant first) of a 64-bit value.
inline uint64_t Bit64(int i) { return uint64_t(1) << (64 - i); }

// Expands the bit-level tables once so that a block needs only byte and 6-bit lookups. This works
// because a permutation can be applied to each byte separately and the partial results combined.
struct TDesTables {
    uint64_t IP[8][256], FP[8][256];  // the permutations by byte position and byte value
    uint32_t SP[8][64];               // S-box i followed by P, indexed by the 6-bit input

    TDesTables() {
        uint8_t fp[64];
        // Inverts kIP: since output bit 1 comes from input bit 58, fp[57] becomes 1, which sends
        // bit 1 back to place 58.
        for (int j = 0; j < 64; ++j) fp[kIP[j] - 1] = uint8_t(j + 1);
        for (int pos = 0; pos < 8; ++pos)
            for (int v = 0; v < 256; ++v) {
                // Position 0 is the most significant byte (shift 56), matching the big-endian load
                // in DesBlocks.
                uint64_t in = uint64_t(v) << (56 - 8 * pos), ip = 0, out = 0;
                for (int j = 1; j <= 64; ++j) {
                    if (in & Bit64(kIP[j - 1])) ip |= Bit64(j);
                    if (in & Bit64(fp[j - 1])) out |= Bit64(j);
                }
                IP[pos][v] = ip;
                FP[pos][v] = out;
            }
        for (int box = 0; box < 8; ++box)
            for (int v = 0; v < 64; ++v) {
                // The outer two of the six bits pick the row and the middle four the column. For v
                // = 27 (011011) the row is 1 and the column 13, which gives 5 in the first box.
                int row = ((v >> 4) & 2) | (v & 1), column = (v >> 1) & 15;
                // Box 0 lands in bits 31-28 and box 7 in bits 3-0, the order in which P numbers
                // its input bits.
                uint32_t s = uint32_t(kS[box][row * 16 + column]) << (28 - 4 * box), p = 0;
                for (int j = 1; j <= 32; ++j)
                    if (s & (1u << (32 - kP[j - 1]))) p |= 1u << (32 - j);
                SP[box][v] = p;
            }
    }
};

const TDesTables& Tables() {
    // Built on the first call; the language guarantees a single construction even when several
    // threads arrive together.
    static const TDesTables tables;
    return tables;
}

inline uint64_t Permute(const uint64_t (&table)[8][256], uint64_t x) {
    uint64_t r = 0;
    // The eight entries never share a set bit, because every input bit has its own output bit, so
    // OR joins them without loss.
    for (int pos = 0; pos < 8; ++pos) r |= table[pos][(x >> (56 - 8 * pos)) & 0xFF];
    return r;
}

// Builds the 16 round subkeys of an 8-byte key; Decrypt reverses their order.
void MakeSchedule(const uint8_t* key, bool decrypt, uint32_t* schedule) {
    // Key byte 0 ends up most significant, so that Bit64 numbers the key bits as kPC1 expects.
    uint64_t k = 0;
    for (int i = 0; i < 8; ++i) k = k << 8 | key[i];
    uint32_t c = 0, d = 0;
    for (int j = 0; j < 28; ++j) {
        c = c << 1 | uint32_t((k & Bit64(kPC1[j])) != 0);
        d = d << 1 | uint32_t((k & Bit64(kPC1[28 + j])) != 0);
    }
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kShifts[round]; ++s) {
            // C and D are 28-bit registers in 32-bit words: the shift by 27 brings the top bit
            // round to the bottom, and the mask drops its old copy. For example, 0x8000000 becomes
            // 1.
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        uint64_t cd = uint64_t(c) << 28 | d;  // 56 bits, bit 1 most significant
        // For decryption round 0 is written to slot 15 and round 15 to slot 0, so DesBlocks can
        // walk either schedule forwards.
        uint32_t* sub = schedule + 2 * (decrypt ? 15 - round : round);
        sub[0] = sub[1] = 0;
        for (int group = 0; group < 8; ++group) {
            uint32_t v = 0;
            for (int b = 0; b < 6; ++b) v = v << 1 | uint32_t((cd >> (56 - kPC2[6 * group + b])) & 1);
            // Group 5, for example, goes to the second word shifted left by 10, bits 15-10,
            // exactly where DesBlocks extracts it for box 5. The two unused bits between groups
            // stay zero.
            sub[group & 1] |= v << (26 - 8 * (group >> 1));
        }
    }
}

// One DES pass over N consecutive 8-byte blocks in place; the blocks run side by side so
// their rounds overlap in the processor.
template <int N>
void DesBlocks(const uint32_t* schedule, uint8_t* blocks) {
    const TDesTables& t = Tables();
    uint32_t l[N], r[N];
#pragma GCC unroll 3
    for (int k = 0; k < N; ++k) {
        // Loading big-endian makes the result independent of the host byte order.
        uint64_t x = uint64_t(LoadBE32(blocks + 8 * k)) << 32 | LoadBE32(blocks + 8 * k + 4);
        x = Permute(t.IP, x);
        l[k] = uint32_t(x >> 32);
        r[k] = uint32_t(x);
    }
    for (int round = 0; round < 16; ++round, schedule += 2) {
#pragma GCC unroll 3
        for (int k = 0; k < N; ++k) {
            // Group i of the expansion takes input bits 4i-1 .. 4i+4 (circularly): the even
            // groups lie 8 bits apart in R rotated right by 1, the odd ones in R rotated left by 3.
            uint32_t even = ROR(r[k], 1) ^ schedule[0], odd = ROL(r[k], 3) ^ schedule[1];
            // Each lookup has S-box and P already merged. The top group needs no mask because the
            // shift by 26 leaves just six bits; the masks on the others remove the neighbouring
            // groups.
            uint32_t f = t.SP[0][even >> 26] ^ t.SP[2][(even >> 18) & 63] ^ t.SP[4][(even >> 10) & 63] ^
                         t.SP[6][(even >> 2) & 63] ^ t.SP[1][odd >> 26] ^ t.SP[3][(odd >> 18) & 63] ^
                         t.SP[5][(odd >> 10) & 63] ^ t.SP[7][(odd >> 2) & 63];
            uint32_t next = l[k] ^ f;
            l[k] = r[k];
            r[k] = next;
        }
    }
#pragma GCC unroll 3
    for (int k = 0; k < N; ++k) {
        // The halves go in as R then L, cancelling the swap made by the last round. This is what
        // lets the same routine decrypt when given the reversed schedule.
        uint64_t x = Permute(t.FP, uint64_t(r[k]) << 32 | l[k]);
        StoreBE32(blocks + 8 * k, uint32_t(x >> 32));
        StoreBE32(blocks + 8 * k + 4, uint32_t(x));
    }
}

void DesBlock(const uint32_t* schedule, uint8_t* block) { DesBlocks<1>(schedule, block); }

// Runs the three stages of a triple-DES direction (schedules a, b, c) on one 8-byte block.
void TripleBlock(const uint32_t* user, int a, int b, int c, uint8_t* block) {
    // Each stage works on the previous stage's output in place, so the order of a, b and c
    // matters.
    DesBlock(user + a * kScheduleWords, block);
    DesBlock(user + b * kScheduleWords, block);
    DesBlock(user + c * kScheduleWords, block);
}

}  // namespace

// --- single DES ------------------------------------------------------------------------------

const TCipherClass& T1DESCipher::Class() { return CipherClassOf<T1DESCipher>("T1DESCipher"); }

const uint8_t* T1DESCipher::TestVector() const {
    // DES of 0123456789ABCDEF under the key 133457799BBCDFF1.
    static const uint8_t block[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    return block;
}

// Relies on size being 0 to 8, as the base class promises; nothing here checks it. A 5-byte key
// leaves bytes 5-7 zero.
void T1DESCipher::SetupKey(const uint8_t* key, int32_t size) {
    uint8_t keyBlock[8] = {};
    std::memcpy(keyBlock, key, size_t(size));
    MakeSchedule(keyBlock, false, UserWords());
    MakeSchedule(keyBlock, true, UserWords() + kScheduleWords);
    // The padded copy holds key bytes, so it is overwritten, but only after both schedules have
    // been built from it.
    WipeBytes(keyBlock, sizeof keyBlock, 0);
}

void T1DESCipher::Encode(void* block) { DesBlock(UserWords(), static_cast<uint8_t*>(block)); }

void T1DESCipher::Decode(void* block) { DesBlock(UserWords() + kScheduleWords, static_cast<uint8_t*>(block)); }

// Gives the same bytes as calling Decode on each block. Seven blocks run as two groups of three
// and one single; a count of zero does nothing.
void T1DESCipher::DecodeBlocks(uint8_t* blocks, int32_t count) {
    const uint32_t* schedule = UserWords() + kScheduleWords;
    int32_t j = 0;
    for (; j + 3 <= count; j += 3) DesBlocks<3>(schedule, blocks + 8 * j);
    for (; j < count; ++j) DesBlock(schedule, blocks + 8 * j);
}

// --- triple DES ------------------------------------------------------------------------------

const TCipherClass& T3DESCipher::Class() { return CipherClassOf<T3DESCipher>("T3DESCipher"); }

// The single-DES answer also holds here when K1, K2 and K3 are equal, since the decrypt stage then
// cancels the first encrypt stage.
const uint8_t* T3DESCipher::TestVector() const { return T1DESCipher::TestVector(); }

// Size must be 0 to 24. A 16-byte key leaves K3 as eight zero bytes; K1 is not repeated in its
// place.
void T3DESCipher::SetupKey(const uint8_t* key, int32_t size) {
    uint8_t keyBlock[24] = {};
    std::memcpy(keyBlock, key, size_t(size));
    uint32_t* user = UserWords();
    MakeSchedule(keyBlock, false, user + 0 * kScheduleWords);
    MakeSchedule(keyBlock + 8, true, user + 1 * kScheduleWords);
    MakeSchedule(keyBlock + 16, false, user + 2 * kScheduleWords);
    // Slots 3 to 5 undo slots 2, 1 and 0 in that order, so Decode can run them forwards.
    // T3TDESCipher inherits this layout and depends on the same slot numbers.
    MakeSchedule(keyBlock + 16, true, user + 3 * kScheduleWords);
    MakeSchedule(keyBlock + 8, false, user + 4 * kScheduleWords);
    MakeSchedule(keyBlock, true, user + 5 * kScheduleWords);
    WipeBytes(keyBlock, sizeof keyBlock, 0);
}

void T3DESCipher::Encode(void* block) { TripleBlock(UserWords(), 0, 1, 2, static_cast<uint8_t*>(block)); }

void T3DESCipher::Decode(void* block) { TripleBlock(UserWords(), 3, 4, 5, static_cast<uint8_t*>(block)); }

// --- triple DES over a 24-byte block ---------------------------------------------------------

namespace {

// Between the stages bytes 4-7 and 8-11 change places; bytes 12-19 stay.
void ExchangeHalves(uint8_t* block) {
    uint8_t t[4];
    std::memcpy(t, block + 4, 4);
    std::memcpy(block + 4, block + 8, 4);
    std::memcpy(block + 8, t, 4);
}

// Each stage codes the three 8-byte parts of the block under one schedule.
void TripleWideBlock(const uint32_t* user, int a, int b, int c, uint8_t* block) {
    const int stages[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        const uint32_t* schedule = user + stages[i] * kScheduleWords;
        DesBlocks<3>(schedule, block);
        // The exchange stands only between stages. With slots 3, 4, 5 the sequence is then the
        // exact mirror of 0, 1, 2; another exchange after the last stage would stop Decode from
        // reversing Encode.
        if (i < 2) ExchangeHalves(block);
    }
}

}  // namespace

const TCipherClass& T3TDESCipher::Class() { return CipherClassOf<T3TDESCipher>("T3TDESCipher"); }

// Overridden because the inherited answer is 8 bytes long while this cipher's block is 24. Callers
// must be ready for null.
const uint8_t* T3TDESCipher::TestVector() const { return nullptr; }

void T3TDESCipher::Encode(void* block) { TripleWideBlock(UserWords(), 0, 1, 2, static_cast<uint8_t*>(block)); }

void T3TDESCipher::Decode(void* block) { TripleWideBlock(UserWords(), 3, 4, 5, static_cast<uint8_t*>(block)); }
