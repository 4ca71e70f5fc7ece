// Message digests: the THash base, the MD4 frame with its compression, and RIPEMD-128 and
// RIPEMD-256, which reuse the MD4 frame with their own compression and digest size.
//
// TMD4Hash state:
//   Count   64-bit number of bytes digested since Init
//   Block   64 bytes of input not yet compressed; bytes 56-63 take the bit length at Done
//   Digest  ten 32-bit chaining words; the digest is their first DigestKeySize bytes,
//           little-endian, as they stand after Init or Done
#pragma once

#include <cstdint>
#include <memory>

#include "crypto/Protection.h"

class THash;

// A hash class reference: what a cipher needs to create its key-setup hash.
struct THashClass {
    const char* ClassName;
    int32_t DigestKeySize;
    std::unique_ptr<THash> (*Create)();
};

class THash : public TProtection {
public:
    using TProtection::TProtection;
    const char* ClassName() const override { return "THash"; }
    static const THashClass& Class();

    // Known-answer digest of the class (empty input); the system never checks it.
    virtual const uint8_t* TestVector() const;
    virtual void Init() {}
    virtual void Calc(const void* /*data*/, int64_t /*dataSize*/) {}
    virtual void Done() {}
    // The digest bytes, valid after Done; writable so a key set-up can destroy them.
    virtual uint8_t* DigestKey();
    virtual int32_t DigestKeySize() const { return 0; }

    void CodeInit(TPAction action) override;
    void CodeDone(TPAction action) override;
    void CodeBuf(void* buffer, int32_t size, TPAction action) override;

protected:
    virtual void Transform(const uint8_t* /*block*/) {}
};

class TMD4Hash : public THash {
public:
    using THash::THash;
    ~TMD4Hash() override;
    const char* ClassName() const override { return "TMD4Hash"; }
    static const THashClass& Class();

    const uint8_t* TestVector() const override;
    void Init() override;
    void Calc(const void* data, int64_t dataSize) override;
    void Done() override;
    uint8_t* DigestKey() override { return FDigestBytes; }
    int32_t DigestKeySize() const override { return 16; }

protected:
    void Transform(const uint8_t* block) override;
    // Copies the chaining words into the digest bytes (after Init and Done).
    void PublishDigest();
    uint32_t FDigest[10] = {};

private:
    uint64_t FCount = 0;
    uint8_t FBlock[64] = {};
    uint8_t FDigestBytes[40] = {};
};

class TRipeMD128Hash : public TMD4Hash {
public:
    using TMD4Hash::TMD4Hash;
    const char* ClassName() const override { return "TRipeMD128Hash"; }
    static const THashClass& Class();
    const uint8_t* TestVector() const override;

protected:
    void Transform(const uint8_t* block) override;
};

class TRipeMD256Hash : public TMD4Hash {
public:
    using TMD4Hash::TMD4Hash;
    const char* ClassName() const override { return "TRipeMD256Hash"; }
    static const THashClass& Class();
    const uint8_t* TestVector() const override;
    void Init() override;
    int32_t DigestKeySize() const override { return 32; }

protected:
    void Transform(const uint8_t* block) override;
};

// The hash class that keys ciphers unless another is selected.
const THashClass& DefaultHashClass();
