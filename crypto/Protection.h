// Protection base shared by the ciphers and hashes: an object that codes buffers, streams,
// files and strings in place, optionally chained to a second protection object, plus the
// byte-buffer utilities the algorithms share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/os/SysTypes.h"

KELBOR_DECLARE_EXCEPTION(EProtection, Exception);

// What a protection run does with its data.
enum TPAction : uint8_t { paEncode = 0, paDecode = 1, paScramble = 2, paCalc = 3, paWipe = 4 };

// A set of protection actions, one bit per action.
class TPActions {
public:
    constexpr TPActions() = default;
    static constexpr TPActions All() { return TPActions(0x1F); }
    constexpr bool Contains(TPAction action) const { return (FBits >> action) & 1; }
    void Include(TPAction action) { FBits = uint8_t(FBits | (1u << action)); }
    void Exclude(TPAction action) { FBits = uint8_t(FBits & ~(1u << action)); }
    constexpr bool operator==(const TPActions&) const = default;

private:
    constexpr explicit TPActions(uint8_t bits) : FBits(bits) {}
    uint8_t FBits = 0;
};

// The byte stream CodeStream works on: a position, a size, reads and writes at the position.
// Short reads mean the end of the data.
class TProtectionStream {
public:
    virtual ~TProtectionStream() = default;
    virtual int64_t GetSize() const = 0;
    virtual void SetSize(int64_t size) = 0;
    virtual int64_t GetPosition() const = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
};

// A growable stream in memory.
class TProtectionMemoryStream : public TProtectionStream {
public:
    TProtectionMemoryStream() = default;
    explicit TProtectionMemoryStream(AnsiString data) : FData(std::move(data)) {}
    int64_t GetSize() const override { return int64_t(FData.size()); }
    void SetSize(int64_t size) override;
    int64_t GetPosition() const override { return FPosition; }
    void SetPosition(int64_t position) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    const AnsiString& GetData() const { return FData; }

private:
    AnsiString FData;
    int64_t FPosition = 0;
};

class TProtection {
public:
    // Chains Protection (shared ownership) and takes part in every action.
    explicit TProtection(std::shared_ptr<TProtection> protection = nullptr);
    virtual ~TProtection();
    TProtection(const TProtection&) = delete;
    TProtection& operator=(const TProtection&) = delete;

    virtual const char* ClassName() const { return "TProtection"; }

    const std::shared_ptr<TProtection>& GetProtection() const { return FProtection; }
    // Raises EProtection and keeps the old chain when the new chain would lead back here.
    void SetProtection(std::shared_ptr<TProtection> value);
    TPActions GetActions() const { return FActions; }
    void SetActions(TPActions value) { FActions = value; }

    virtual void CodeInit(TPAction action);
    virtual void CodeDone(TPAction action);
    virtual void CodeBuf(void* buffer, int32_t size, TPAction action);
    // Codes DataSize bytes (all of Source from its start when negative) in chunks of 4096;
    // Dest defaults to Source, whose read and write positions are kept apart.
    virtual void CodeStream(TProtectionStream* source, TProtectionStream* dest, int64_t dataSize, TPAction action);
    // Codes a file into another, or in place when the names are equal or DestFile is empty
    // (calculating only reads). File errors raise EInOutError.
    virtual void CodeFile(const AnsiString& sourceFile, const AnsiString& destFile, TPAction action);
    // Decoding reads Source in the string format FormatID; other actions write the result in it.
    virtual AnsiString CodeString(const AnsiString& source, TPAction action, int32_t formatID);
    virtual int32_t CodeBuffer(void* buffer, int32_t size, TPAction action);

private:
    std::shared_ptr<TProtection> FProtection;
    TPActions FActions = TPActions::All();
};

// Progress of CodeStream: (protection, done, maximum); (0, 0) marks the end of a run.
using TProgressEvent = std::function<void(TProtection* sender, int64_t current, int64_t maximum)>;
void SetProgress(TProgressEvent event);

// Dest := Source1 xor Source2 over Size bytes; the buffers may coincide.
void XORBuffers(const void* source1, const void* source2, size_t size, void* dest);
// 0 when equal, else the first differing byte of A minus that of B (unsigned bytes).
int32_t CompareBuffers(const void* a, const void* b, size_t size);
inline uint32_t ROL(uint32_t value, int shift) {
    shift &= 31;
    return shift ? (value << shift) | (value >> (32 - shift)) : value;
}
inline uint32_t ROR(uint32_t value, int shift) {
    shift &= 31;
    return shift ? (value >> shift) | (value << (32 - shift)) : value;
}
inline uint32_t SwapInteger(uint32_t value) { return __builtin_bswap32(value); }
// Reverses the byte order of Count words from Source into Dest (which may be Source).
void SwapIntegerBuffer(const uint32_t* source, uint32_t* dest, int32_t count);
// Overwrites each byte with the top byte of a linear congruential sequence fed by the bytes;
// returns the final seed.
uint32_t RndXORBuffer(uint32_t seed, void* buffer, int32_t size);
// Milliseconds of the UTC day mixed with the high-resolution counter.
uint32_t RndTimeSeed();
// Processor family as the identification leaf reports it (3 and 4 for processors without it).
int32_t GetProcessorType();

// Fills Size bytes with Value in a way the optimiser keeps (wiping key material).
void WipeBytes(void* buffer, size_t size, uint8_t value);
