/*
 * Compresses and expands byte buffers by predicting each byte from the bytes before it: a context
 * model assigns every symbol an interval, and a 32-bit range coder turns the intervals into bytes.
 * PPMCompress writes a four-byte header with order and heap size, then codes each byte and an end
 * mark; PPMDecompress reads the header and decodes up to that mark. The model is not stored, so
 * EncodeSymbol and DecodeSymbol must update it by identical steps, including the restarts when its
 * heap runs out. Both directions share one process-wide model under a mutex, and each run starts
 * it afresh.
 */
#include "db/storage/OAKPPM.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

// One unit holds either a context or two 6-byte symbol states.
constexpr uint32_t kUnitSize = 12;
constexpr unsigned kNumIndexes = 38;
constexpr uint32_t kTextAreaSize = 0x30000;
constexpr unsigned kMaxFreq = 124;
constexpr unsigned kPeriodBits = 7;
constexpr unsigned kBinTotalBits = 14;
constexpr uint32_t kBinScale = 1u << kBinTotalBits;
constexpr unsigned kMaxOrder = 16;
// A byte leaves the coder once the top eight bits of both interval ends agree, which is the
// comparison with kTop. Normalize leaves a range of at least kBot, so a total of up to 32768 can
// always divide it.
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBot = 1u << 15;
constexpr uint32_t kVariant = 'G' - 'A';
// FNS2Indx yields rows 0 to 42, and three yes-or-no flags yield columns 0 to 7.
constexpr unsigned kSeeRows = 43;
constexpr unsigned kSeeColumns = 8;
constexpr unsigned kBinRows = 128;
constexpr unsigned kBinColumns = 16;

constexpr uint16_t kInitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                      0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};
// Indexed by the top four bits of a 14-bit binary estimate: the surer the single symbol was, the
// smaller the value for FInitEsc.
constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};

constexpr unsigned kLevelOrder[9] = {2, 3, 4, 5, 7, 8, 10, 13, 16};
constexpr unsigned kLevelMemoryMB[9] = {2, 3, 7, 16, 22, 25, 40, 100, 100};

// Model records live in the heap and are addressed by 32-bit offsets from its start (0 = none).
// A context's single symbol is kept in place of its frequency sum and statistics offset.
struct __attribute__((__may_alias__)) TState {
    uint8_t Symbol;
    uint8_t Freq;
    // The 32-bit offset is split in two halves so that the record needs only 2-byte alignment and
    // stays at 6 bytes.
    uint16_t SuccessorLow;
    uint16_t SuccessorHigh;
};

struct __attribute__((__may_alias__)) TContext {
    // Runs from 1 to 256. At 1, the six bytes of SummFreq and Stats hold the symbol's TState
    // instead.
    uint16_t NumStats;
    uint16_t SummFreq;
    uint32_t Stats;
    // Offset of the context that is one byte shorter; 0 marks order 0.
    uint32_t Suffix;
};

static_assert(sizeof(TState) == 6 && sizeof(TContext) == kUnitSize);

uint32_t Successor(const TState* s) { return s->SuccessorLow | (static_cast<uint32_t>(s->SuccessorHigh) << 16); }

void SetSuccessor(TState* s, uint32_t value) {
    s->SuccessorLow = static_cast<uint16_t>(value);
    s->SuccessorHigh = static_cast<uint16_t>(value >> 16);
}

void SwapStates(TState* a, TState* b) {
    const TState t = *a;
    *a = *b;
    *b = t;
}

// Adaptive escape estimate of a context class.
struct TSee {
    uint16_t Summ = 0;
    uint8_t Shift = 0;
    uint8_t Count = 0;

    // Takes the mean out of the sum and returns it, but at least 1, so that an escape always has
    // an interval. With Summ 80 and Shift 3 it returns 10 and leaves 70; when an escape is then
    // coded, the caller adds the total back.
    uint32_t TakeMean() {
        const unsigned r = Summ >> Shift;
        Summ = static_cast<uint16_t>(Summ - r);
        return r + (r == 0);
    }
    // Called when a symbol was found, not on an escape. Doubling Summ while Shift grows keeps the
    // mean and makes later changes weigh less. From Shift 3 and Count 3, the third call doubles
    // Summ and sets Shift 4 and Count 24; at Shift 7 the growth ends.
    void Update() {
        if (Shift < kPeriodBits && --Count == 0) {
            Summ = static_cast<uint16_t>(Summ << 1);
            Count = static_cast<uint8_t>(3 << Shift++);
        }
    }
};

// Carry-less range coder: 32-bit low and range, bytes leave from the top of low.
class TRangeEncoder {
public:
    explicit TRangeEncoder(std::vector<uint8_t>& out) : FOut(out) {}

    // False when the interval cannot be split for this total (never in a sound model).
    bool Encode(uint32_t start, uint32_t size, uint32_t total) {
        if (size == 0 || total > FRange || start + size > total) return false;
        // Dividing before multiplying keeps the products within 32 bits. The remainder is lost at
        // the top of the interval, and the decoder loses the same amount in GetThreshold.
        FRange /= total;
        FLow += start * FRange;
        FRange *= size;
        Normalize();
        return true;
    }
    void EncodeBit(bool one, uint32_t size0) {
        // Shifting cannot give 0, because Normalize leaves at least 2^15. A zero bit takes the
        // lower size0 parts of the 2^14, a one bit the parts above.
        FRange >>= kBinTotalBits;
        if (one) {
            FLow += size0 * FRange;
            FRange *= kBinScale - size0;
        } else {
            FRange *= size0;
        }
        Normalize();
    }
    // Writes all four bytes of FLow. They match the four bytes the decoder loads ahead, so reading
    // a whole stream takes exactly as many bytes as were written.
    void Flush() {
        for (int i = 0; i < 4; ++i) {
            FOut.push_back(static_cast<uint8_t>(FLow >> 24));
            FLow <<= 8;
        }
    }

private:
    void Normalize() {
        for (;;) {
            if ((FLow ^ (FLow + FRange)) >= kTop) {
                if (FRange >= kBot) break;
                // The interval is small but straddles a multiple of 2^24, so its top byte is not
                // settled. The range is cut to end at that multiple: with FLow 0x12FFFFF0 and
                // FRange 0x100 it becomes 0x10, and 0x12 can leave. No carry can then reach bytes
                // already written.
                FRange = (0u - FLow) & (kBot - 1);
            }
            FOut.push_back(static_cast<uint8_t>(FLow >> 24));
            FRange <<= 8;
            FLow <<= 8;
        }
    }

    std::vector<uint8_t>& FOut;
    uint32_t FLow = 0;
    uint32_t FRange = 0xFFFFFFFFu;
};

class TRangeDecoder {
public:
    TRangeDecoder(const uint8_t* in, size_t size) : FIn(in), FSize(size) {
        for (int i = 0; i < 4; ++i) FCode = (FCode << 8) | NextByte();
    }

    // The count that selects a symbol under this total; total or more means damaged data.
    uint32_t GetThreshold(uint32_t total) {
        if (total > FRange) return total;
        // FRange stays divided after this call, so Decode must follow exactly once, with a start
        // and size under the same total.
        FRange /= total;
        const uint32_t count = (FCode - FLow) / FRange;
        return count < total ? count : total;
    }
    void Decode(uint32_t start, uint32_t size) {
        FLow += start * FRange;
        FRange *= size;
        Normalize();
    }
    // Returns 0 or 1 for a bit whose zero has probability size0 / 2^14.
    unsigned DecodeBit(uint32_t size0) {
        // Mirrors EncodeBit step by step; size0 must be the estimate the encoder used, before it
        // is adapted.
        FRange >>= kBinTotalBits;
        const uint32_t count = (FCode - FLow) / FRange;
        if (count < size0) {
            FRange *= size0;
            Normalize();
            return 0;
        }
        FLow += size0 * FRange;
        FRange *= kBinScale - size0;
        Normalize();
        return 1;
    }
    // More bytes were asked for than the encoder wrote.
    bool Overrun() const { return FPos > FSize; }

private:
    uint8_t NextByte() {
        // Past the end zeros are delivered and FPos still advances, so decoding goes on without
        // reading outside the buffer until the caller asks Overrun.
        const uint8_t b = FPos < FSize ? FIn[FPos] : 0;
        ++FPos;
        return b;
    }
    // Shifts under the same conditions as the encoder and takes in one byte for each byte the
    // encoder put out.
    void Normalize() {
        for (;;) {
            if ((FLow ^ (FLow + FRange)) >= kTop) {
                if (FRange >= kBot) break;
                FRange = (0u - FLow) & (kBot - 1);
            }
            FCode = (FCode << 8) | NextByte();
            FRange <<= 8;
            FLow <<= 8;
        }
    }

    const uint8_t* FIn;
    size_t FSize;
    size_t FPos = 0;
    uint32_t FLow = 0;
    uint32_t FRange = 0xFFFFFFFFu;
    uint32_t FCode = 0;
};

// The model: contexts of up to the model order previous bytes, each with the symbols seen after
// it, binary contexts for contexts with one symbol, adaptive escape estimates, and a
// sub-allocator of 12-byte units in 38 size classes over one heap.
class TPPMModel {
public:
    TPPMModel();

    // Starts a fresh model in the heap.
    void Start(uint8_t* heap, uint32_t heapSize, unsigned maxOrder);
    // Codes a byte, or -1 for the end of data; false when the coder state is impossible.
    bool EncodeSymbol(TRangeEncoder& rc, int symbol);
    // A byte, -1 at the end of data, -2 for damaged data.
    int DecodeSymbol(TRangeDecoder& rc);

private:
    TContext* Ctx(uint32_t ref) const { return reinterpret_cast<TContext*>(FBase + ref); }
    TState* Stats(const TContext* c) const { return reinterpret_cast<TState*>(FBase + c->Stats); }
    // The state starts at byte 2, over SummFreq and Stats, so neither field may be read while
    // NumStats is 1.
    static TState* OneState(TContext* c) { return reinterpret_cast<TState*>(reinterpret_cast<uint8_t*>(c) + 2); }
    uint32_t Ref(const void* p) const { return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - FBase); }
    // Smallest size class that holds nu units; nu must lie between 1 and 128.
    unsigned U2I(unsigned nu) const { return FUnits2Indx[nu - 1]; }
    unsigned I2U(unsigned indx) const { return FIndx2Units[indx]; }

    void RestartModel();
    void InsertNode(void* node, unsigned indx);
    void* RemoveNode(unsigned indx);
    void SplitBlock(void* ptr, unsigned oldIndx, unsigned newIndx);
    void GlueFreeBlocks();
    void* AllocUnitsRare(unsigned indx);
    void* AllocUnits(unsigned indx);
    TContext* AllocContext();
    void* ShrinkUnits(void* oldPtr, unsigned oldNU, unsigned newNU);

    TContext* CreateSuccessors(bool skip);
    void UpdateModel();
    void Rescale();
    void NextContext();
    void Update1();
    void Update1First();
    void Update2();
    void UpdateBin();
    uint16_t* BinSumm();
    TSee* MakeEscFreq(unsigned numMasked, uint32_t& escFreq);

    uint8_t FIndx2Units[kNumIndexes];
    uint8_t FUnits2Indx[128];
    uint8_t FNS2Indx[256];
    uint8_t FNS2BSIndx[256];

    uint8_t* FBase = nullptr;
    uint32_t FSize = 0;
    unsigned FMaxOrder = 0;
    // Going up the heap come raw text as far as FText, free text space as far as FUnitsStart, and
    // then units. Between FLoUnit and FHiUnit lies the untouched gap: statistics are taken from
    // its bottom, contexts from its top.
    uint8_t* FText = nullptr;
    uint8_t* FUnitsStart = nullptr;
    uint8_t* FLoUnit = nullptr;
    uint8_t* FHiUnit = nullptr;
    uint32_t FFreeList[kNumIndexes] = {};
    // Failed searches still to pass before free blocks are merged again; 0 asks for a merge at the
    // next rare allocation.
    unsigned FGlueCount = 0;

    // FMaxContext is the context in which coding of a symbol began, FMinContext the one reached
    // through its suffixes, where the symbol was found.
    TContext* FMinContext = nullptr;
    TContext* FMaxContext = nullptr;
    TState* FFoundState = nullptr;
    // How many bytes FMinContext is shorter than the model order. Each step to a suffix adds 1,
    // and UpdateModel takes 1 off when the next context is one byte longer.
    unsigned FOrderFall = 0;
    unsigned FInitEsc = 0;
    unsigned FPrevSuccess = 0;
    TSee FSee[kSeeRows][kSeeColumns];
    TSee FDummySee;
    uint16_t FBinSumm[kBinRows][kBinColumns];
    // 0 marks a symbol already ruled out by a longer context during the current escape, 0xFF one
    // that is still possible.
    uint8_t FCharMask[256];
};

TPPMModel::TPPMModel() {
    unsigned k = 0;
    for (unsigned i = 0; i < kNumIndexes; ++i) {
        // The class sizes become 1, 2, 3, 4, then 6, 8, 10, 12, then 15, 18, 21, 24, then 28 and
        // on in steps of 4 up to 128.
        k += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
        FIndx2Units[i] = static_cast<uint8_t>(k);
    }
    for (unsigned nu = 1, i = 0; nu <= 128; ++nu) {
        // Moves on once the class is too small, so 5 units map to the class of 6 and 13 units to
        // the class of 15.
        if (FIndx2Units[i] < nu) ++i;
        FUnits2Indx[nu - 1] = static_cast<uint8_t>(i);
    }
    for (unsigned n = 0; n < 256; ++n) {
        FNS2Indx[n] = static_cast<uint8_t>(n < 4    ? n
                                           : n < 12 ? 4 + (n - 4) / 2
                                           : n < 44 ? 8 + (n - 12) / 4
                                                    : 16 + (n - 44) / 8);
        // Only even values, which leaves the lowest bit of the column for FPrevSuccess.
        FNS2BSIndx[n] = static_cast<uint8_t>(n < 6 ? 2 * n : n < 50 ? 12 : 14);
    }
}

void TPPMModel::Start(uint8_t* heap, uint32_t heapSize, unsigned maxOrder) {
    FBase = heap;
    FSize = heapSize;
    FMaxOrder = maxOrder;
    RestartModel();
}

// Throws away all that was learned and rebuilds the starting model in the same heap. Encoder and
// decoder arrive here after the same symbol, so they stay in step.
void TPPMModel::RestartModel() {
    std::memset(FFreeList, 0, sizeof(FFreeList));
    // Offset 0 stays unused so that it can mean "none".
    FText = FBase + 4;
    FUnitsStart = FBase + kTextAreaSize;
    FLoUnit = FUnitsStart;
    // Rounding down to whole units keeps the gap a multiple of 12 bytes. AllocContext relies on
    // this when it only tests whether the two ends differ.
    FHiUnit = FUnitsStart + (FSize - kTextAreaSize) / kUnitSize * kUnitSize;
    FGlueCount = 0;

    // Order 0: every byte value once.
    FHiUnit -= kUnitSize;
    TContext* root = reinterpret_cast<TContext*>(FHiUnit);
    root->Suffix = 0;
    root->NumStats = 256;
    // The extra 1 is the escape share, which at order 0 can only mean the end of data.
    root->SummFreq = 256 + 1;
    TState* stats = reinterpret_cast<TState*>(FLoUnit);
    // 256 states of 6 bytes fill exactly 128 units.
    FLoUnit += 128 * kUnitSize;
    root->Stats = Ref(stats);
    for (unsigned i = 0; i < 256; ++i) {
        stats[i].Symbol = static_cast<uint8_t>(i);
        stats[i].Freq = 1;
        SetSuccessor(&stats[i], 0);
    }

    // A chain of single-symbol contexts up to the model order, as after a run of zero bytes;
    // the deepest one follows itself.
    TContext* context = root;
    TState* up = &stats[0];
    for (unsigned order = 1; order <= FMaxOrder; ++order) {
        FHiUnit -= kUnitSize;
        TContext* child = reinterpret_cast<TContext*>(FHiUnit);
        child->NumStats = 1;
        child->Suffix = Ref(context);
        TState* one = OneState(child);
        one->Symbol = 0;
        one->Freq = 1;
        SetSuccessor(one, 0);
        SetSuccessor(up, Ref(child));
        context = child;
        up = one;
    }
    // With this link a further zero byte stays in the deepest context, and every state in the
    // chain has a real context as successor.
    SetSuccessor(up, Ref(context));
    FMinContext = FMaxContext = context;
    FFoundState = up;
    FOrderFall = 0;
    FInitEsc = 0;
    FPrevSuccess = 0;

    // Row i serves single symbols of frequency i + 1, and the growing divisor leaves less for the
    // escape. The first entry is 16384 - 15581 / 2 = 8594, a chance of about 52 percent for the
    // symbol.
    for (unsigned i = 0; i < kBinRows; ++i)
        for (unsigned k = 0; k < kBinColumns; ++k)
            FBinSumm[i][k] = static_cast<uint16_t>(kBinScale - kInitBinEsc[k] / (i + 2));
    for (unsigned i = 0; i < kSeeRows; ++i)
        for (unsigned k = 0; k < kSeeColumns; ++k) {
            FSee[i][k].Shift = kPeriodBits - 4;
            // The first mean of row i is 4 * i + 10: 10 for row 0 and 178 for row 42.
            FSee[i][k].Summ = static_cast<uint16_t>((4 * i + 10) << FSee[i][k].Shift);
            FSee[i][k].Count = 3;
        }
    FDummySee.Shift = kPeriodBits;
    FDummySee.Summ = 0;
    FDummySee.Count = 64;
}

// ---- sub-allocator ----

void TPPMModel::InsertNode(void* node, unsigned indx) {
    std::memcpy(node, &FFreeList[indx], sizeof(uint32_t));
    FFreeList[indx] = Ref(node);
}

// The list must not be empty: its head would be 0, and the start of the heap would be handed out
// as a block.
void* TPPMModel::RemoveNode(unsigned indx) {
    uint8_t* node = FBase + FFreeList[indx];
    std::memcpy(&FFreeList[indx], node, sizeof(uint32_t));
    return node;
}

void TPPMModel::SplitBlock(void* ptr, unsigned oldIndx, unsigned newIndx) {
    const unsigned nu = I2U(oldIndx) - I2U(newIndx);
    uint8_t* rest = static_cast<uint8_t*>(ptr) + I2U(newIndx) * kUnitSize;
    unsigned i = U2I(nu);
    // The rest may fit no class exactly. Then the next smaller class takes the front, and the 1 to
    // 3 units left over go to class nu - k - 1, since classes 0 to 3 hold 1 to 4 units. Cutting 1
    // unit from 18 leaves 17, filed as 15 and 2.
    if (I2U(i) != nu) {
        const unsigned k = I2U(--i);
        InsertNode(rest + k * kUnitSize, nu - k - 1);
    }
    InsertNode(rest, i);
}

// Merges free blocks that lie next to each other and files them again by size.
void TPPMModel::GlueFreeBlocks() {
    // The next merge waits until 255 searches have found no larger free block, because collecting
    // and sorting all lists is costly.
    FGlueCount = 255;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // offset, units
    for (unsigned i = 0; i < kNumIndexes; ++i) {
        while (FFreeList[i] != 0) {
            const uint32_t ref = FFreeList[i];
            RemoveNode(i);
            blocks.emplace_back(ref, I2U(i));
        }
    }
    std::sort(blocks.begin(), blocks.end());
    size_t n = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        // After sorting by offset, a block joins the one before it when that one ends where it
        // begins: 2 units at offset 1200 end at 1224.
        if (n > 0 && blocks[n - 1].first + blocks[n - 1].second * kUnitSize == blocks[i].first)
            blocks[n - 1].second += blocks[i].second;
        else
            blocks[n++] = blocks[i];
    }
    blocks.resize(n);
    for (const auto& [ref, units] : blocks) {
        uint8_t* node = FBase + ref;
        unsigned nu = units;
        // Runs longer than the largest class are cut into blocks of 128 units. The loop stops with
        // 1 to 128 units left, the range U2I accepts.
        for (; nu > 128; nu -= 128, node += 128 * kUnitSize) InsertNode(node, kNumIndexes - 1);
        unsigned i = U2I(nu);
        if (I2U(i) != nu) {
            const unsigned k = I2U(--i);
            InsertNode(node + k * kUnitSize, nu - k - 1);
        }
        InsertNode(node, i);
    }
}

// Last resort, used when the class has no free block and the gap is too small. It merges if due,
// then splits a larger free block, then takes text space; null tells the caller that the heap is
// exhausted.
void* TPPMModel::AllocUnitsRare(unsigned indx) {
    if (FGlueCount == 0) {
        GlueFreeBlocks();
        if (FFreeList[indx] != 0) return RemoveNode(indx);
    }
    unsigned i = indx;
    do {
        if (++i == kNumIndexes) {
            // Take the units from the top of the text area while it has room.
            const uint32_t numBytes = I2U(indx) * kUnitSize;
            --FGlueCount;
            // The strict comparison keeps at least one free byte between the text and the lowest
            // unit.
            if (static_cast<uint32_t>(FUnitsStart - FText) > numBytes) {
                FUnitsStart -= numBytes;
                return FUnitsStart;
            }
            return nullptr;
        }
    } while (FFreeList[i] == 0);
    void* block = RemoveNode(i);
    SplitBlock(block, i, indx);
    return block;
}

void* TPPMModel::AllocUnits(unsigned indx) {
    if (FFreeList[indx] != 0) return RemoveNode(indx);
    const uint32_t numBytes = I2U(indx) * kUnitSize;
    if (numBytes <= static_cast<uint32_t>(FHiUnit - FLoUnit)) {
        void* block = FLoUnit;
        FLoUnit += numBytes;
        return block;
    }
    return AllocUnitsRare(indx);
}

TContext* TPPMModel::AllocContext() {
    // Single units come from the top of the gap first, so contexts and statistics grow towards
    // each other and no size has to be planned for either.
    if (FHiUnit != FLoUnit) {
        FHiUnit -= kUnitSize;
        return reinterpret_cast<TContext*>(FHiUnit);
    }
    if (FFreeList[0] != 0) return static_cast<TContext*>(RemoveNode(0));
    return static_cast<TContext*>(AllocUnitsRare(0));
}

void* TPPMModel::ShrinkUnits(void* oldPtr, unsigned oldNU, unsigned newNU) {
    const unsigned i0 = U2I(oldNU);
    const unsigned i1 = U2I(newNU);
    // Both sizes may round up to the same class, and then the block already fits.
    if (i0 == i1) return oldPtr;
    // Moving into a free block of the right size keeps the old block whole for later large
    // requests; it is split only when there is none. The copy must precede InsertNode, which
    // overwrites the start of the old block.
    if (FFreeList[i1] != 0) {
        void* block = RemoveNode(i1);
        std::memmove(block, oldPtr, newNU * kUnitSize);
        InsertNode(oldPtr, i0);
        return block;
    }
    SplitBlock(oldPtr, i0, i1);
    return oldPtr;
}

// ---- model update ----

// Creates the contexts that follow the found symbol along the suffix chain; null when the heap
// is exhausted.
TContext* TPPMModel::CreateSuccessors(bool skip) {
    TContext* c = FMinContext;
    const uint32_t upBranch = Successor(FFoundState);
    TState* ps[kMaxOrder + 1];
    unsigned numPs = 0;
    // The caller sets skip at the model order, where the found symbol must not get a longer
    // context. It links the found state itself to the context returned for the suffix.
    if (!skip) ps[numPs++] = FFoundState;

    while (c->Suffix != 0) {
        c = Ctx(c->Suffix);
        TState* s;
        if (c->NumStats != 1) {
            // The search needs no end test, because every symbol of a context also occurs in its
            // shorter suffixes.
            for (s = Stats(c); s->Symbol != FFoundState->Symbol; ++s) {
            }
        } else {
            s = OneState(c);
        }
        const uint32_t successor = Successor(s);
        // A successor other than the shared text position is a context that already exists. It
        // becomes the suffix of the shortest new one, or the result if nothing needs creating.
        if (successor != upBranch) {
            c = Ctx(successor);
            if (numPs == 0) return c;
            break;
        }
        ps[numPs++] = s;
    }

    TState upState;
    // The text position names the byte that came next. Each new context starts with that one
    // symbol, whose own successor is the text position one further on.
    upState.Symbol = FBase[upBranch];
    SetSuccessor(&upState, upBranch + 1);
    if (c->NumStats == 1) {
        upState.Freq = OneState(c)->Freq;
    } else {
        TState* s;
        for (s = Stats(c); s->Symbol != upState.Symbol; ++s) {
        }
        // The starting frequency follows the share this symbol has in the shorter context. Freq 6,
        // SummFreq 20 and 5 symbols give cf 5 and s0 10, hence frequency 2; cf 5 with s0 4 gives
        // 21 / 8 = 2, hence frequency 3.
        const uint32_t cf = s->Freq - 1u;
        const uint32_t s0 = c->SummFreq - c->NumStats - cf;
        uint32_t freq;
        if (2 * cf <= s0)
            freq = 5 * cf > s0;
        else
            freq = (2 * cf + 3 * s0 - 1) / (2 * s0);
        upState.Freq = static_cast<uint8_t>(1 + freq);
    }

    // Works from the shortest context to the longest, because each new one needs the previous one
    // as its suffix. A null result leaves the chain half built, which is why callers then restart
    // the model.
    do {
        TContext* c1 = AllocContext();
        if (c1 == nullptr) return nullptr;
        c1->NumStats = 1;
        *OneState(c1) = upState;
        c1->Suffix = Ref(c);
        SetSuccessor(ps[--numPs], Ref(c1));
        c = c1;
    } while (numPs != 0);
    return c;
}

// Learns the symbol just coded: raises it in the next shorter context, adds it to the longer
// contexts that lacked it, and selects the context for the next symbol. Where an allocation fails
// or the text area is full, the model restarts and the rest is dropped.
void TPPMModel::UpdateModel() {
    uint32_t fSuccessor = Successor(FFoundState);
    const uint8_t symbol = FFoundState->Symbol;

    if (FFoundState->Freq < kMaxFreq / 4 && FMinContext->Suffix != 0) {
        TContext* c = Ctx(FMinContext->Suffix);
        if (c->NumStats == 1) {
            TState* s = OneState(c);
            if (s->Freq < 32) ++s->Freq;
        } else {
            TState* s = Stats(c);
            if (s->Symbol != symbol) {
                do {
                    ++s;
                } while (s->Symbol != symbol);
                // One swap with the neighbour is enough to keep frequent symbols near the front,
                // where the linear searches find them sooner.
                if (s[0].Freq >= s[-1].Freq) {
                    SwapStates(&s[0], &s[-1]);
                    --s;
                }
            }
            if (s->Freq < kMaxFreq - 9) {
                s->Freq += 2;
                c->SummFreq += 2;
            }
        }
    }

    // At the model order no longer context is missing the symbol, so only the next context has to
    // be created.
    if (FOrderFall == 0) {
        FMinContext = FMaxContext = CreateSuccessors(true);
        if (FMinContext == nullptr) {
            RestartModel();
            return;
        }
        SetSuccessor(FFoundState, Ref(FMinContext));
        return;
    }

    *FText++ = symbol;
    // Position just behind the new symbol, where the following byte will be written. It serves as
    // a raw successor until the state is met again.
    uint32_t successor = Ref(FText);
    if (FText >= FUnitsStart) {
        RestartModel();
        return;
    }

    if (fSuccessor != 0) {
        // A successor inside the text area is raw text: turn it into contexts.
        if (fSuccessor <= successor) {
            TContext* cs = CreateSuccessors(false);
            if (cs == nullptr) {
                RestartModel();
                return;
            }
            fSuccessor = Ref(cs);
        }
        if (--FOrderFall == 0) {
            // The next context has the full order, so the states added below can point straight at
            // it, and with longer contexts to extend the text byte is given back.
            successor = fSuccessor;
            FText -= (FMaxContext != FMinContext);
        }
    } else {
        // Only order 0 states start without a successor. The next context is then order 0 again,
        // so FOrderFall stays as it is.
        SetSuccessor(FFoundState, successor);
        fSuccessor = Ref(FMinContext);
    }

    const unsigned ns = FMinContext->NumStats;
    const uint32_t s0 = FMinContext->SummFreq - ns - (FFoundState->Freq - 1u);
    const unsigned foundFreq = FFoundState->Freq;

    for (TContext* c = FMaxContext; c != FMinContext; c = Ctx(c->Suffix)) {
        const unsigned ns1 = c->NumStats;
        if (ns1 != 1) {
            if ((ns1 & 1) == 0) {
                // The statistics fill their units: move them to one unit more.
                const unsigned oldNU = ns1 >> 1;
                const unsigned i = U2I(oldNU);
                // With 8 symbols the 4 units are full and 5 units need the next class, so the
                // block moves. With 10 symbols, 5 units already sit in a block of 6, and nothing
                // is allocated.
                if (i != U2I(oldNU + 1)) {
                    void* block = AllocUnits(i + 1);
                    if (block == nullptr) {
                        RestartModel();
                        return;
                    }
                    void* oldPtr = Stats(c);
                    std::memcpy(block, oldPtr, oldNU * kUnitSize);
                    InsertNode(oldPtr, i);
                    c->Stats = Ref(block);
                }
            }
            c->SummFreq =
                static_cast<uint16_t>(c->SummFreq + (2 * ns1 < ns) + 2 * ((4 * ns1 <= ns) & (c->SummFreq <= 8 * ns1)));
        } else {
            TState* s = static_cast<TState*>(AllocUnits(0));
            if (s == nullptr) {
                RestartModel();
                return;
            }
            *s = *OneState(c);
            // Must come after the copy above, as the single state occupies the same bytes as Stats
            // and SummFreq.
            c->Stats = Ref(s);
            if (s->Freq < kMaxFreq / 4 - 1)
                s->Freq = static_cast<uint8_t>(s->Freq << 1);
            else
                s->Freq = kMaxFreq - 4;
            c->SummFreq = static_cast<uint16_t>(s->Freq + FInitEsc + (ns > 3));
        }
        // Estimates a frequency for the new symbol from its weight in the shorter context. With
        // foundFreq 5, s0 20 and SummFreq 14, cf is 200 and sf 34; 200 is below 204, so the symbol
        // gets 1 + 1 + 1 = 3 and SummFreq becomes 17.
        uint32_t cf = 2 * foundFreq * (c->SummFreq + 6u);
        const uint32_t sf = s0 + c->SummFreq;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf) + (cf >= 4 * sf);
            c->SummFreq = static_cast<uint16_t>(c->SummFreq + 3);
        } else {
            cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
            c->SummFreq = static_cast<uint16_t>(c->SummFreq + cf);
        }
        TState* s = Stats(c) + ns1;
        SetSuccessor(s, successor);
        s->Symbol = symbol;
        s->Freq = static_cast<uint8_t>(cf);
        c->NumStats = static_cast<uint16_t>(ns1 + 1);
    }
    FMaxContext = FMinContext = Ctx(fSuccessor);
}

// Halves the frequencies of the current context, keeps them sorted and drops emptied symbols.
void TPPMModel::Rescale() {
    TState* stats = Stats(FMinContext);
    TState* s = FFoundState;
    // The found symbol goes to the front and the others move back one place, keeping their order.
    if (s != stats) {
        const TState tmp = *s;
        do s[0] = s[-1];
        while (--s != stats);
        *s = tmp;
    }
    // Once every other frequency is subtracted in the loop below, this is the share of the escape
    // alone.
    unsigned escFreq = FMinContext->SummFreq - s->Freq;
    s->Freq += 4;
    // Below the model order the added 1 rounds up, so no frequency falls to 0. Symbols can
    // therefore vanish only from contexts of full order, which are nobody's suffix; the searches
    // without an end test depend on this.
    const unsigned adder = FOrderFall != 0;
    s->Freq = static_cast<uint8_t>((s->Freq + adder) >> 1);
    unsigned sumFreq = s->Freq;

    unsigned i = FMinContext->NumStats - 1;
    do {
        escFreq -= (++s)->Freq;
        s->Freq = static_cast<uint8_t>((s->Freq + adder) >> 1);
        sumFreq += s->Freq;
        if (s[0].Freq > s[-1].Freq) {
            TState* s1 = s;
            const TState tmp = *s1;
            do s1[0] = s1[-1];
            while (--s1 != stats && tmp.Freq > s1[-1].Freq);
            *s1 = tmp;
        }
    } while (--i);

    // The list is sorted in descending order, so emptied symbols stand at its end, and looking at
    // the last one tells whether there are any.
    if (s->Freq == 0) {
        const unsigned numStats = FMinContext->NumStats;
        do {
            ++i;
        } while ((--s)->Freq == 0);
        // Each dropped symbol adds 1 to the escape share, since it would now have to be coded by
        // an escape.
        escFreq += i;
        FMinContext->NumStats = static_cast<uint16_t>(FMinContext->NumStats - i);
        if (FMinContext->NumStats == 1) {
            // The state is copied first: InsertNode overwrites the start of the statistics, and
            // the single state then takes the place of Stats and SummFreq in the context.
            TState tmp = *stats;
            do {
                tmp.Freq = static_cast<uint8_t>(tmp.Freq - (tmp.Freq >> 1));
                escFreq >>= 1;
            } while (escFreq > 1);
            InsertNode(stats, U2I((numStats + 1) >> 1));
            *(FFoundState = OneState(FMinContext)) = tmp;
            return;
        }
        const unsigned n0 = (numStats + 1) >> 1;
        const unsigned n1 = (FMinContext->NumStats + 1) >> 1;
        if (n0 != n1) FMinContext->Stats = Ref(ShrinkUnits(stats, n0, n1));
    }
    // The escape share is halved too, rounding up, so 7 becomes 4 and it never reaches 0 from a
    // positive value.
    FMinContext->SummFreq = static_cast<uint16_t>(sumFreq + escFreq - (escFreq >> 1));
    FFoundState = Stats(FMinContext);
}

// At full order, with a successor that is already a context, nothing has to be learned beyond the
// counts, so the model just moves on. Otherwise UpdateModel does the work.
void TPPMModel::NextContext() {
    const uint32_t successor = Successor(FFoundState);
    if (FOrderFall == 0 && successor > Ref(FText))
        FMinContext = FMaxContext = Ctx(successor);
    else
        UpdateModel();
}

void TPPMModel::Update1() {
    TState* s = FFoundState;
    s->Freq += 4;
    FMinContext->SummFreq += 4;
    if (s[0].Freq > s[-1].Freq) {
        SwapStates(&s[0], &s[-1]);
        FFoundState = --s;
        // Tested only after a swap: a state that stays put is no larger than the one before it,
        // which is within kMaxFreq already.
        if (s->Freq > kMaxFreq) Rescale();
    }
    NextContext();
}

void TPPMModel::Update1First() {
    // Taken before the counts are raised: it is 1 when the symbol held more than half of the
    // total, such as 10 of 19.
    FPrevSuccess = 2u * FFoundState->Freq > FMinContext->SummFreq;
    FMinContext->SummFreq += 4;
    if ((FFoundState->Freq += 4) > kMaxFreq) Rescale();
    NextContext();
}

void TPPMModel::Update2() {
    FFoundState->Freq += 4;
    FMinContext->SummFreq += 4;
    if (FFoundState->Freq > kMaxFreq) Rescale();
    // Reached after an escape, so FOrderFall is above 0 and the shortcut in NextContext cannot
    // apply.
    UpdateModel();
}

void TPPMModel::UpdateBin() {
    // The limit of 128 keeps Freq - 1 within the 128 rows of FBinSumm.
    if (FFoundState->Freq < 128) ++FFoundState->Freq;
    FPrevSuccess = 1;
    NextContext();
}

uint16_t* TPPMModel::BinSumm() {
    const TState* one = OneState(FMinContext);
    // The suffix exists, because order 0 keeps all 256 symbols and so is never a single-symbol
    // context.
    const unsigned suffixStats = Ctx(FMinContext->Suffix)->NumStats;
    return &FBinSumm[one->Freq - 1u][FPrevSuccess + FNS2BSIndx[suffixStats - 1]];
}

TSee* TPPMModel::MakeEscFreq(unsigned numMasked, uint32_t& escFreq) {
    const unsigned numStats = FMinContext->NumStats;
    // Order 0 leaves here, so the code below can rely on a suffix.
    if (numStats == 256) {
        escFreq = 1;
        return &FDummySee;
    }
    const unsigned nonMasked = numStats - numMasked;
    // Picks the estimate by the count of symbols still possible and three flags. With 10 symbols,
    // 3 of them masked, 30 in the suffix and SummFreq 90, 7 remain: row 5, and flags 1 and 2 make
    // column 3.
    TSee* see = FSee[FNS2Indx[nonMasked - 1]] + (nonMasked < Ctx(FMinContext->Suffix)->NumStats - numStats) +
                2 * (FMinContext->SummFreq < 11 * numStats) + 4 * (numMasked > nonMasked);
    escFreq = see->TakeMean();
    return see;
}

// ---- coding ----

bool TPPMModel::EncodeSymbol(TRangeEncoder& rc, int symbol) {
    if (FMinContext->NumStats != 1) {
        TState* s = Stats(FMinContext);
        const uint32_t total = FMinContext->SummFreq;
        if (s->Symbol == symbol) {
            if (!rc.Encode(0, s->Freq, total)) return false;
            FFoundState = s;
            Update1First();
            return true;
        }
        FPrevSuccess = 0;
        uint32_t sum = s->Freq;
        unsigned i = FMinContext->NumStats - 1;
        do {
            if ((++s)->Symbol == symbol) {
                if (!rc.Encode(sum, s->Freq, total)) return false;
                FFoundState = s;
                Update1();
                return true;
            }
            sum += s->Freq;
        } while (--i);
        std::memset(FCharMask, 0xFF, sizeof(FCharMask));
        FCharMask[s->Symbol] = 0;
        i = FMinContext->NumStats - 1;
        do {
            FCharMask[(--s)->Symbol] = 0;
        } while (--i);
        // What the frequencies leave of the total is the interval of the escape.
        if (sum >= total || !rc.Encode(sum, total - sum, total)) return false;
    } else {
        uint16_t* prob = BinSumm();
        TState* s = OneState(FMinContext);
        if (s->Symbol == symbol) {
            // The estimate is used first and adapted afterwards. Its steps shrink near the ends
            // and keep it between 95 and 16352, so both bit values always retain an interval.
            rc.EncodeBit(false, *prob);
            *prob = static_cast<uint16_t>(*prob + (1u << kPeriodBits) - ((*prob + 32u) >> 7));
            FFoundState = s;
            UpdateBin();
            return true;
        }
        rc.EncodeBit(true, *prob);
        *prob = static_cast<uint16_t>(*prob - ((*prob + 32u) >> 7));
        FInitEsc = kExpEscape[*prob >> 10];
        std::memset(FCharMask, 0xFF, sizeof(FCharMask));
        FCharMask[s->Symbol] = 0;
        FPrevSuccess = 0;
    }

    for (;;) {
        const unsigned numMasked = FMinContext->NumStats;
        do {
            ++FOrderFall;
            if (FMinContext->Suffix == 0) return symbol < 0;  // only the end of data escapes past order 0
            // A suffix with the same number of symbols holds just those already ruled out, so it
            // is passed over without coding anything. FOrderFall counts it all the same.
            FMinContext = Ctx(FMinContext->Suffix);
        } while (FMinContext->NumStats == numMasked);

        uint32_t escFreq;
        TSee* see = MakeEscFreq(numMasked, escFreq);
        TState* s = Stats(FMinContext);
        uint32_t sum = 0;
        unsigned i = FMinContext->NumStats;
        TState* found = nullptr;
        uint32_t low = 0;
        // Runs to the end even after a match, because the total needs the frequencies of all
        // symbols still possible. Masking them on the way prepares the next escape.
        do {
            if (FCharMask[s->Symbol]) {
                if (s->Symbol == symbol) {
                    found = s;
                    low = sum;
                }
                sum += s->Freq;
                FCharMask[s->Symbol] = 0;
            }
            ++s;
        } while (--i);
        // Keep every total within what the coder's range can split.
        escFreq = std::min<uint32_t>(escFreq, kBot - sum);
        const uint32_t total = sum + escFreq;
        if (found != nullptr) {
            if (!rc.Encode(low, found->Freq, total)) return false;
            see->Update();
            FFoundState = found;
            Update2();
            return true;
        }
        if (!rc.Encode(sum, escFreq, total)) return false;
        // Adding the total after an escape raises the mean, so escapes in this class become
        // cheaper.
        see->Summ = static_cast<uint16_t>(see->Summ + total);
    }
}

// Follows EncodeSymbol with the same totals, masks and updates in the same order. Any change to
// one of the two has to be made in the other.
int TPPMModel::DecodeSymbol(TRangeDecoder& rc) {
    if (FMinContext->NumStats != 1) {
        TState* s = Stats(FMinContext);
        const uint32_t total = FMinContext->SummFreq;
        const uint32_t count = rc.GetThreshold(total);
        if (count >= total) return -2;
        uint32_t hiCnt = s->Freq;
        if (count < hiCnt) {
            rc.Decode(0, s->Freq);
            FFoundState = s;
            // Read before the update, which may swap, move or rescale the states and leave s on
            // another symbol.
            const uint8_t symbol = s->Symbol;
            Update1First();
            return symbol;
        }
        FPrevSuccess = 0;
        unsigned i = FMinContext->NumStats - 1;
        do {
            if ((hiCnt += (++s)->Freq) > count) {
                rc.Decode(hiCnt - s->Freq, s->Freq);
                FFoundState = s;
                const uint8_t symbol = s->Symbol;
                Update1();
                return symbol;
            }
        } while (--i);
        // The count lies above all symbols, so this is an escape, and it needs some room left in
        // the total.
        if (hiCnt >= total) return -2;
        rc.Decode(hiCnt, total - hiCnt);
        std::memset(FCharMask, 0xFF, sizeof(FCharMask));
        FCharMask[s->Symbol] = 0;
        i = FMinContext->NumStats - 1;
        do {
            FCharMask[(--s)->Symbol] = 0;
        } while (--i);
    } else {
        uint16_t* prob = BinSumm();
        TState* s = OneState(FMinContext);
        if (rc.DecodeBit(*prob) == 0) {
            *prob = static_cast<uint16_t>(*prob + (1u << kPeriodBits) - ((*prob + 32u) >> 7));
            FFoundState = s;
            const uint8_t symbol = s->Symbol;
            UpdateBin();
            return symbol;
        }
        *prob = static_cast<uint16_t>(*prob - ((*prob + 32u) >> 7));
        FInitEsc = kExpEscape[*prob >> 10];
        std::memset(FCharMask, 0xFF, sizeof(FCharMask));
        FCharMask[s->Symbol] = 0;
        FPrevSuccess = 0;
    }

    TState* ps[256];
    for (;;) {
        const unsigned numMasked = FMinContext->NumStats;
        do {
            ++FOrderFall;
            // An escape from order 0 is the end mark.
            if (FMinContext->Suffix == 0) return -1;
            FMinContext = Ctx(FMinContext->Suffix);
        } while (FMinContext->NumStats == numMasked);

        uint32_t escFreq;
        TSee* see = MakeEscFreq(numMasked, escFreq);
        TState* s = Stats(FMinContext);
        uint32_t sum = 0;
        unsigned n = 0;
        for (unsigned i = FMinContext->NumStats; i != 0; --i, ++s) {
            if (FCharMask[s->Symbol]) {
                sum += s->Freq;
                // The candidates are kept in list order, so the second scan needs no masks, which
                // are cleared by now.
                ps[n++] = s;
                FCharMask[s->Symbol] = 0;
            }
        }
        escFreq = std::min<uint32_t>(escFreq, kBot - sum);
        const uint32_t total = sum + escFreq;
        const uint32_t count = rc.GetThreshold(total);
        if (count >= total) return -2;
        // A count below sum selects a candidate: frequencies 3, 2 and 4 with count 4 give running
        // sums 3 and 5, so the second one is meant. Any other count is an escape.
        if (count < sum) {
            uint32_t hiCnt = 0;
            TState** pps = ps;
            while ((hiCnt += (*pps)->Freq) <= count) ++pps;
            s = *pps;
            rc.Decode(hiCnt - s->Freq, s->Freq);
            see->Update();
            FFoundState = s;
            const uint8_t symbol = s->Symbol;
            Update2();
            return symbol;
        }
        rc.Decode(sum, escFreq);
        see->Summ = static_cast<uint16_t>(see->Summ + total);
    }
}

// The process-wide model and its heap, kept between calls and used by one call at a time.
struct TPPMCoder {
    std::mutex Lock;
    std::unique_ptr<uint8_t[]> Heap;
    uint32_t HeapSize = 0;
    TPPMModel Model;

    // The old heap is released before the new one is requested, so the two never exist together.
    // If the request fails, Heap is null and HeapSize 0, and the next call tries again.
    bool PrepareHeap(unsigned memoryMB) {
        const uint32_t size = memoryMB * 1048576u;
        if (Heap && HeapSize == size) return true;
        Heap.reset();
        HeapSize = 0;
        Heap.reset(new (std::nothrow) uint8_t[size]);
        if (!Heap) return false;
        HeapSize = size;
        return true;
    }
};

// The language runs the initialization of a local static once, even when several threads make the
// first call together.
TPPMCoder& Coder() {
    static TPPMCoder coder;
    return coder;
}

// The limits fit the header, which keeps order - 1 in 4 bits and memoryMB - 1 in 8 bits.
bool ValidParameters(unsigned order, unsigned memoryMB) {
    return order >= 1 && order <= kMaxOrder && memoryMB >= 1 && memoryMB <= 256;
}

}  // namespace

// Level 5 gives order 7 and 22 MB. Any level outside 1 to 9 returns false and leaves both results
// untouched.
bool PPMLevelParameters(uint8_t level, unsigned& order, unsigned& memoryMB) {
    if (level < 1 || level > 9) return false;
    order = kLevelOrder[level - 1];
    memoryMB = kLevelMemoryMB[level - 1];
    return true;
}

bool PPMCompress(const uint8_t* input, size_t size, unsigned order, unsigned memoryMB, std::vector<uint8_t>& output) {
    output.clear();
    if (!ValidParameters(order, memoryMB) || (input == nullptr && size > 0)) return false;
    // Order 7 with 22 MB gives 6 + 21 * 16 + 6 * 4096 = 0x6156, stored from the lowest byte up as
    // 56 61 00 00.
    const uint32_t header = (order - 1) | ((memoryMB - 1) << 4) | (kVariant << 12);
    // The usual bound; the buffer still grows when data does not compress.
    output.reserve(size + size / 20 + 50);
    for (int i = 0; i < 4; ++i) output.push_back(static_cast<uint8_t>(header >> (8 * i)));

    TPPMCoder& coder = Coder();
    std::lock_guard<std::mutex> guard(coder.Lock);
    if (!coder.PrepareHeap(memoryMB)) return false;
    coder.Model.Start(coder.Heap.get(), coder.HeapSize, order);
    TRangeEncoder rc(output);
    for (size_t i = 0; i < size; ++i) {
        if (!coder.Model.EncodeSymbol(rc, input[i])) {
            output.clear();
            return false;
        }
    }
    // The end mark is coded even for empty input. It is how the decoder learns where to stop, as
    // the header carries no length.
    if (!coder.Model.EncodeSymbol(rc, -1)) {
        output.clear();
        return false;
    }
    rc.Flush();
    return true;
}

bool PPMDecompress(const uint8_t* input, size_t size, size_t maxSize, std::vector<uint8_t>& output) {
    output.clear();
    // The shortest stream is the four header bytes and the four bytes written by Flush.
    if (input == nullptr || size < 8) return false;
    const uint32_t header = input[0] | (input[1] << 8) | (input[2] << 16) | (static_cast<uint32_t>(input[3]) << 24);
    // All 20 upper bits are compared, so a header with anything set above the variant is rejected
    // too.
    if ((header >> 12) != kVariant) return false;
    const unsigned order = (header & 0x0F) + 1;
    const unsigned memoryMB = ((header >> 4) & 0xFF) + 1;
    if (!ValidParameters(order, memoryMB)) return false;
    // The reservation stops at 16 MB, so a large maxSize alone does not claim memory; the buffer
    // grows as data arrives.
    output.reserve(std::min<size_t>(maxSize, 16u << 20));

    TPPMCoder& coder = Coder();
    std::lock_guard<std::mutex> guard(coder.Lock);
    if (!coder.PrepareHeap(memoryMB)) return false;
    coder.Model.Start(coder.Heap.get(), coder.HeapSize, order);
    TRangeDecoder rc(input + 4, size - 4);
    for (;;) {
        const int symbol = coder.Model.DecodeSymbol(rc);
        if (symbol == -1) break;
        // The end mark is tested before the size, so data of exactly maxSize bytes is accepted and
        // one byte more fails.
        if (symbol < 0 || output.size() >= maxSize || rc.Overrun()) {
            output.clear();
            return false;
        }
        output.push_back(static_cast<uint8_t>(symbol));
    }
    // An end mark decoded from the zeros delivered past the input does not count, so a truncated
    // stream fails here.
    if (rc.Overrun()) {
        output.clear();
        return false;
    }
    return true;
}
