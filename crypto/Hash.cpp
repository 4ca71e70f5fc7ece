/*
 * Computes MD4, RIPEMD-128 and RIPEMD-256 digests and lets a digest object code buffers through
 * the TProtection calls. A message runs through Init, Calc and Done: Calc gathers input into
 * 64-byte blocks, the class's Transform folds each block into the chaining words, and Done pads
 * the rest and publishes the words as bytes. Both RIPEMD classes inherit this framing and replace
 * Transform. THash::CodeBuf builds on the same calls to digest a buffer, overwrite it with digests
 * or XOR it with them. Done leaves count and chaining words standing, so a new message needs Init
 * first.
 */
#include "crypto/Hash.h"

#include <cstring>

#include "platform/rtl/ByteOrder.h"

namespace {

// RIPEMD-128 starts from these words too, because it inherits TMD4Hash::Init unchanged.
const uint32_t kMD4Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
// The first four words start the left line and the last four the right line; RIPEMD-256 keeps the
// two halves apart to the end.
const uint32_t kRipeMD256Init[8] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476,
                                    0x76543210, 0xFEDCBA98, 0x89ABCDEF, 0x01234567};

// Message word order and rotations of the four RIPEMD rounds, left and right line.
const uint8_t kRL[64] = {0,  1,  2,  3,  4, 5, 6,  7,  8,  9, 10, 11, 12, 13, 14, 15, 7,  4, 13, 1, 10, 6,
                         15, 3,  12, 0,  9, 5, 2,  14, 11, 8, 3,  10, 14, 4,  9,  15, 8,  1, 2,  7, 0,  6,
                         13, 11, 5,  12, 1, 9, 11, 10, 0,  8, 12, 4,  13, 3,  7,  15, 14, 5, 6,  2};
const uint8_t kRR[64] = {5,  14, 7,  0,  9, 2,  11, 4, 13, 6,  15, 8, 1, 10, 3, 12, 6, 11, 3,  7, 0,  13,
                         5,  10, 14, 15, 8, 12, 4,  9, 1,  2,  15, 5, 1, 3,  7, 14, 6, 9,  11, 8, 12, 2,
                         10, 0,  4,  13, 8, 6,  4,  1, 3,  11, 15, 0, 5, 12, 2, 13, 9, 7,  10, 14};
const uint8_t kSL[64] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6, 7,  9,  8, 7,  6,  8,  13, 11, 9,
                         7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6, 7,  14, 9, 13, 15, 14, 8,  13, 6,
                         5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9, 14, 5,  6, 8,  6,  5,  12};
const uint8_t kSR[64] = {8,  9,  9, 11, 13, 15, 15, 5,  7,  7,  8, 11, 14, 14, 12, 6, 9,  13, 15, 7,  12, 8,
                         9,  11, 7, 7,  12, 7,  6,  15, 13, 11, 9, 7,  15, 11, 8,  6, 6,  14, 12, 13, 5,  14,
                         13, 13, 7, 5,  15, 5,  8,  11, 14, 14, 6, 14, 6,  9,  12, 9, 12, 5,  15, 8};
const uint32_t kKL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
const uint32_t kKR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// Bitwise mixing function for one round. round must be 0 to 3, with 3 taken by the default branch;
// the right line passes 3 - round and so shares this switch.
inline uint32_t RipeF(int round, uint32_t x, uint32_t y, uint32_t z) {
    switch (round) {
        case 0: return x ^ y ^ z;
        case 1: return (x & y) | (~x & z);
        case 2: return (x | ~y) ^ z;
        default: return (x & z) | (y & ~z);
    }
}

// One step of each line: the left line takes the round functions in order, the right line in
// reverse order.
inline void RipeStep(int j, const uint32_t* x, uint32_t* l, uint32_t* r) {
    // Sixteen steps make a round. For j = 37 the round is 2: the left line uses function 2, word
    // 15 and rotation 9, the right line function 1, word 14 and rotation 6.
    int round = j >> 4;
    // t has to be complete before the words move down, since the sum reads all four old values.
    uint32_t t = ROL(l[0] + RipeF(round, l[1], l[2], l[3]) + x[kRL[j]] + kKL[round], kSL[j]);
    l[0] = l[3];
    l[3] = l[2];
    l[2] = l[1];
    l[1] = t;
    t = ROL(r[0] + RipeF(3 - round, r[1], r[2], r[3]) + x[kRR[j]] + kKR[round], kSR[j]);
    r[0] = r[3];
    r[3] = r[2];
    r[2] = r[1];
    r[1] = t;
}

const uint8_t kEmptyDigest[32] = {};

std::unique_ptr<THash> CreateNothing() { return std::make_unique<THash>(); }
std::unique_ptr<THash> CreateMD4() { return std::make_unique<TMD4Hash>(); }
std::unique_ptr<THash> CreateRipeMD128() { return std::make_unique<TRipeMD128Hash>(); }
std::unique_ptr<THash> CreateRipeMD256() { return std::make_unique<TRipeMD256Hash>(); }

}  // namespace

// --- THash -----------------------------------------------------------------------------------

const THashClass& THash::Class() {
    // The size given here must equal what DigestKeySize() returns for the class, as callers can
    // read it without creating a hash.
    static const THashClass cls{"THash", 0, CreateNothing};
    return cls;
}

const uint8_t* THash::TestVector() const { return kEmptyDigest; }

uint8_t* THash::DigestKey() {
    // One buffer shared by all plain THash objects. With DigestKeySize() at 0, CodeBuf neither
    // reads nor writes it.
    static uint8_t empty[32] = {};
    return empty;
}

void THash::CodeInit(TPAction action) {
    Init();
    if (action == paWipe) RndXORBuffer(RndTimeSeed(), DigestKey(), DigestKeySize());
    TProtection::CodeInit(action);
}

// The chained object finishes first. After paCalc the digest is completed and left readable in
// DigestKey(); the other actions have already called Done for each piece, so the state just
// returns to its start.
void THash::CodeDone(TPAction action) {
    TProtection::CodeDone(action);
    if (action == paCalc)
        Done();
    else
        Init();
}

// Encoding passes the buffer down the chain before this object's own step and decoding after it,
// so decoding undoes the layers in reverse order. Buffers that are null or empty, and actions not
// in GetActions(), skip only the own step.
void THash::CodeBuf(void* buffer, int32_t size, TPAction action) {
    if (action != paDecode) TProtection::CodeBuf(buffer, size, action);
    const int32_t n = DigestKeySize();
    if (GetActions().Contains(action) && buffer && size > 0) {
        auto* bytes = static_cast<uint8_t*>(buffer);
        if (action == paCalc) {
            Calc(buffer, size);
        } else if (n > 0 && (action == paScramble || action == paWipe)) {
            // Each piece becomes the digest of all input so far, since Done does not restart the
            // chain. With size 40 and n 16 the pieces are 16, 16 and 8 bytes, the last taking just
            // the first 8 digest bytes. The n > 0 test above also keeps this loop from standing
            // still.
            for (int32_t offset = 0; offset < size; offset += n) {
                int32_t piece = size - offset < n ? size - offset : n;
                Calc(bytes + offset, piece);
                Done();
                std::memcpy(bytes + offset, DigestKey(), size_t(piece));
            }
        } else if (n > 0) {
            // The digest is fed back into the hash to give the next XOR pad, so the pads depend on
            // the state left by Init and the number of pieces, not on the data. Encoding and
            // decoding therefore share this branch, provided CodeInit ran before each.
            for (int32_t offset = 0; offset < size; offset += n) {
                int32_t piece = size - offset < n ? size - offset : n;
                Calc(DigestKey(), n);
                Done();
                XORBuffers(bytes + offset, DigestKey(), size_t(piece), bytes + offset);
            }
        }
    }
    if (action == paDecode) TProtection::CodeBuf(buffer, size, action);
}

// --- TMD4Hash frame --------------------------------------------------------------------------

const THashClass& TMD4Hash::Class() {
    static const THashClass cls{"TMD4Hash", 16, CreateMD4};
    return cls;
}

// Chaining words, published digest and buffered input can all reveal the message or a key made
// from it, hence the wipe of all three.
TMD4Hash::~TMD4Hash() {
    WipeBytes(FDigestBytes, sizeof FDigestBytes, 0);
    WipeBytes(FDigest, sizeof FDigest, 0);
    WipeBytes(FBlock, sizeof FBlock, 0);
}

void TMD4Hash::Init() {
    std::memset(FBlock, 0, sizeof FBlock);
    FCount = 0;
    // All ten words are cleared first because PublishDigest copies all ten, while MD4 and
    // RIPEMD-128 set and use only four.
    std::memset(FDigest, 0, sizeof FDigest);
    std::memcpy(FDigest, kMD4Init, sizeof kMD4Init);
    PublishDigest();
}

// Takes input in portions of any length; how it is split does not change the digest. Between calls
// FBlock holds FCount % 64 waiting bytes, never a full block. With 60 bytes waiting and 10
// arriving, 4 complete the block, which is compressed, and 6 go to the front of FBlock.
void TMD4Hash::Calc(const void* data, int64_t dataSize) {
    if (dataSize <= 0 || !data) return;
    const auto* in = static_cast<const uint8_t*>(data);
    uint32_t used = uint32_t(FCount % 64);
    FCount += uint64_t(dataSize);
    if (used > 0) {
        uint32_t room = 64 - used;
        // Strictly greater: input that exactly fills the block must go on to Transform, or the
        // next call would see used = 0 and overwrite it.
        if (int64_t(room) > dataSize) {
            std::memcpy(FBlock + used, in, size_t(dataSize));
            return;
        }
        std::memcpy(FBlock + used, in, room);
        Transform(FBlock);
        in += room;
        dataSize -= room;
    }
    // Whole blocks are compressed straight from the caller's memory without passing through
    // FBlock.
    for (; dataSize >= 64; dataSize -= 64, in += 64) Transform(in);
    if (dataSize > 0) std::memcpy(FBlock, in, size_t(dataSize));
}

// Appends the 0x80 marker, zeros and the bit length, then compresses and publishes. There is room
// for the marker because at most 63 bytes are waiting.
void TMD4Hash::Done() {
    uint32_t used = uint32_t(FCount % 64);
    FBlock[used++] = 0x80;
    // The length needs bytes 56 to 63. With 55 bytes waiting, used is now 56 and it still fits;
    // with 56 waiting, used is 57 and the length moves to an extra block.
    if (used > 56) {
        std::memset(FBlock + used, 0, 64 - used);
        Transform(FBlock);
        used = 0;
    }
    // Clears what earlier input left behind the marker; those stale bytes would otherwise enter
    // the digest.
    std::memset(FBlock + used, 0, 64 - used);
    // The bit length is kept in 64 bits so digests of large inputs stay right.
    uint64_t bits = FCount * 8;
    StoreLE32(FBlock + 56, uint32_t(bits));
    StoreLE32(FBlock + 60, uint32_t(bits >> 32));
    Transform(FBlock);
    std::memset(FBlock, 0, sizeof FBlock);
    PublishDigest();
}

void TMD4Hash::PublishDigest() {
    for (int i = 0; i < 10; ++i) StoreLE32(FDigestBytes + 4 * i, FDigest[i]);
}

const uint8_t* TMD4Hash::TestVector() const {
    static const uint8_t digest[16] = {0x31, 0xD6, 0xCF, 0xE0, 0xD1, 0x6A, 0xE9, 0x31,
                                       0xB7, 0x3C, 0x59, 0xD7, 0xE0, 0xC0, 0x89, 0xC0};
    return digest;
}

// Runs three rounds of 16 steps over one block. The variables shift by one place per step, so
// after 48 steps, a multiple of four, each is back in its own position for the final addition.
void TMD4Hash::Transform(const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    uint32_t a = FDigest[0], b = FDigest[1], c = FDigest[2], d = FDigest[3];
    static const uint8_t s1[4] = {3, 7, 11, 19}, s2[4] = {3, 5, 9, 13}, s3[4] = {3, 9, 11, 15};
    static const uint8_t o2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    static const uint8_t o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = ROL(a + ((b & c) | (~b & d)) + x[i], s1[i & 3]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
    for (int i = 0; i < 16; ++i) {
        // The majority function: a result bit is set when at least two of b, c and d have it set.
        // Words are taken in the order of o2, so step 1 reads x[4].
        uint32_t t = ROL(a + ((b & c) | (b & d) | (c & d)) + x[o2[i]] + 0x5A827999u, s2[i & 3]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
    for (int i = 0; i < 16; ++i) {
        uint32_t t = ROL(a + (b ^ c ^ d) + x[o3[i]] + 0x6ED9EBA1u, s3[i & 3]);
        a = d;
        d = c;
        c = b;
        b = t;
    }
    // Adding to the old chaining words, rather than replacing them, links this block to all
    // earlier ones.
    FDigest[0] += a;
    FDigest[1] += b;
    FDigest[2] += c;
    FDigest[3] += d;
}

// --- RIPEMD-128 ------------------------------------------------------------------------------

const THashClass& TRipeMD128Hash::Class() {
    static const THashClass cls{"TRipeMD128Hash", 16, CreateRipeMD128};
    return cls;
}

const uint8_t* TRipeMD128Hash::TestVector() const {
    static const uint8_t digest[16] = {0xCD, 0xF2, 0x62, 0x13, 0xA1, 0x50, 0xDC, 0x3E,
                                       0xCB, 0x61, 0x0F, 0x18, 0xF6, 0xB3, 0x8B, 0x46};
    return digest;
}

void TRipeMD128Hash::Transform(const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    // Both lines start from the same four words and differ only in word order, rotations,
    // functions and constants.
    uint32_t l[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    uint32_t r[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    for (int j = 0; j < 64; ++j) RipeStep(j, x, l, r);
    // Each new word adds one old word and one from each line, all from different positions. t
    // holds the new word 0 until the end because FDigest[3] still needs the old FDigest[0].
    uint32_t t = FDigest[1] + l[2] + r[3];
    FDigest[1] = FDigest[2] + l[3] + r[0];
    FDigest[2] = FDigest[3] + l[0] + r[1];
    FDigest[3] = FDigest[0] + l[1] + r[2];
    FDigest[0] = t;
}

// --- RIPEMD-256 ------------------------------------------------------------------------------

const THashClass& TRipeMD256Hash::Class() {
    static const THashClass cls{"TRipeMD256Hash", 32, CreateRipeMD256};
    return cls;
}

const uint8_t* TRipeMD256Hash::TestVector() const {
    static const uint8_t digest[32] = {0x02, 0xBA, 0x4C, 0x4E, 0x5F, 0x8E, 0xCD, 0x18, 0x77, 0xFC, 0x52,
                                       0xD6, 0x4D, 0x30, 0xE3, 0x7A, 0x2D, 0x97, 0x74, 0xFB, 0x1E, 0x5D,
                                       0x02, 0x63, 0x80, 0xAE, 0x01, 0x68, 0xE3, 0xC5, 0x52, 0x2D};
    return digest;
}

void TRipeMD256Hash::Init() {
    // The base call resets the count and block and sets the four MD4 words; the eight starting
    // words then replace them, and publishing again brings the digest bytes into line.
    TMD4Hash::Init();
    std::memcpy(FDigest, kRipeMD256Init, sizeof kRipeMD256Init);
    PublishDigest();
}

void TRipeMD256Hash::Transform(const uint8_t* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    uint32_t l[4] = {FDigest[0], FDigest[1], FDigest[2], FDigest[3]};
    uint32_t r[4] = {FDigest[4], FDigest[5], FDigest[6], FDigest[7]};
    // After each round the lines exchange one chaining word: A, then B, then C, then D.
    for (int round = 0; round < 4; ++round) {
        for (int j = round * 16; j < round * 16 + 16; ++j) RipeStep(j, x, l, r);
        uint32_t t = l[round];
        // Without this exchange the two halves would run as independent 128-bit computations.
        // Round 1, for example, covers steps 16 to 31 and then swaps l[1] with r[1].
        l[round] = r[round];
        r[round] = t;
    }
    for (int i = 0; i < 4; ++i) {
        FDigest[i] += l[i];
        FDigest[4 + i] += r[i];
    }
}

const THashClass& DefaultHashClass() { return TRipeMD256Hash::Class(); }
