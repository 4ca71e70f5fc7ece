// The block cipher algorithms. Sizes in bytes (GetContext):
//
//   class            block  max key  schedule  algorithm
//   TRijndaelCipher    16      32      480     AES for 16/24-byte keys; own 256-bit expansion
//   TBlowfishCipher     8      56     4168     Blowfish (big-endian block)
//   T1DESCipher         8       8      256     DES
//   T3DESCipher         8      24      768     DES encrypt K1, decrypt K2, encrypt K3
//   T3TDESCipher       24      24      768     triple DES over three interleaved DES blocks
//   TTwofishCipher     16      32     4256     Twofish with its own odd-subkey rule
//   TSquareCipher      16      16      288     Square
//
// Shorter keys are zero-padded to the algorithm's key block (Blowfish takes its key bytes
// cyclically and refuses an empty key).
#pragma once

#include "crypto/Cipher.h"

#define KELBOR_CIPHER_CLASS_MEMBERS(Name, Buf, Key, User)                                                         \
public:                                                                                                           \
    explicit Name(const AnsiString& passphrase = AnsiString(), std::shared_ptr<TProtection> protection = nullptr) \
        : Name(GetContext(), std::move(protection)) {                                                             \
        KeyFromPassphrase(passphrase);                                                                            \
    }                                                                                                             \
    const char* ClassName() const override { return #Name; }                                                      \
    static TCipherContext GetContext() { return {Buf, Key, User}; }                                               \
    static const TCipherClass& Class();

class TRijndaelCipher : public TCipher {
    KELBOR_CIPHER_CLASS_MEMBERS(TRijndaelCipher, 16, 32, 480)
    void Encode(void* block) override;
    void Decode(void* block) override;
    const uint8_t* TestVector() const override;
    int32_t GetRounds() const { return FRounds; }

protected:
    TRijndaelCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection)
        : TCipher(context, std::move(protection)) {}
    void SetupKey(const uint8_t* key, int32_t size) override;

private:
    int32_t FRounds = 0;
};

class TBlowfishCipher : public TCipher {
    KELBOR_CIPHER_CLASS_MEMBERS(TBlowfishCipher, 8, 56, 4168)
    void Encode(void* block) override;
    void Decode(void* block) override;
    const uint8_t* TestVector() const override;

protected:
    TBlowfishCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection)
        : TCipher(context, std::move(protection)) {}
    void CheckKey(int32_t size) override;
    void SetupKey(const uint8_t* key, int32_t size) override;
    void DecodeBlocks(uint8_t* blocks, int32_t count) override;
};

class T1DESCipher : public TCipher {
    KELBOR_CIPHER_CLASS_MEMBERS(T1DESCipher, 8, 8, 256)
    void Encode(void* block) override;
    void Decode(void* block) override;
    const uint8_t* TestVector() const override;

protected:
    T1DESCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection)
        : TCipher(context, std::move(protection)) {}
    void SetupKey(const uint8_t* key, int32_t size) override;
    void DecodeBlocks(uint8_t* blocks, int32_t count) override;
};

class T3DESCipher : public T1DESCipher {
    KELBOR_CIPHER_CLASS_MEMBERS(T3DESCipher, 8, 24, 768)
    void Encode(void* block) override;
    void Decode(void* block) override;
    const uint8_t* TestVector() const override;

protected:
    T3DESCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection)
        : T1DESCipher(context, std::move(protection)) {}
    void SetupKey(const uint8_t* key, int32_t size) override;
    // Each block runs all three stages: back to the block-by-block decryption of the base.
    void DecodeBlocks(uint8_t* blocks, int32_t count) override { TCipher::DecodeBlocks(blocks, count); }
};

class T3TDESCipher : public T3DESCipher {
    KELBOR_CIPHER_CLASS_MEMBERS(T3TDESCipher, 24, 24, 768)
    void Encode(void* block) override;
    void Decode(void* block) override;
    const uint8_t* TestVector() const override;

protected:
    T3TDESCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection)
        : T3DESCipher(context, std::move(protection)) {}
};

class TTwofishCipher : public TCipher {
    KELBOR_CIPHER_CLASS_MEMBERS(TTwofishCipher, 16, 32, 4256)
    void Encode(void* block) override;
    void Decode(void* block) override;
    const uint8_t* TestVector() const override;

protected:
    TTwofishCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection)
        : TCipher(context, std::move(protection)) {}
    void SetupKey(const uint8_t* key, int32_t size) override;
    void DecodeBlocks(uint8_t* blocks, int32_t count) override;
    // The odd subkey from A and B: ROL(A + (B shr 1), 9). Stored pages depend on this rule.
    virtual uint32_t OddSubkey(uint32_t a, uint32_t b) const;
};

class TSquareCipher : public TCipher {
    KELBOR_CIPHER_CLASS_MEMBERS(TSquareCipher, 16, 16, 288)
    void Encode(void* block) override;
    void Decode(void* block) override;
    const uint8_t* TestVector() const override;

protected:
    TSquareCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection)
        : TCipher(context, std::move(protection)) {}
    void SetupKey(const uint8_t* key, int32_t size) override;
};

#undef KELBOR_CIPHER_CLASS_MEMBERS

// The class reference of a cipher class T (used by the classes' Class()).
template <class T>
const TCipherClass& CipherClassOf(const char* className) {
    static const TCipherClass cls{
        className, T::GetContext(),
        [](const AnsiString& passphrase, std::shared_ptr<TProtection> protection) -> std::unique_ptr<TCipher> {
            return std::make_unique<T>(passphrase, std::move(protection));
        }};
    return cls;
}
