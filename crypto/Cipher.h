// Block cipher base: work buffers, key set-up from a string through a hash, and the chaining
// modes that code a buffer of any length in place.
//
// Work areas of one cipher (BufSize = block length):
//   Vector    BufSize bytes  initialisation vector
//   Feedback  BufSize bytes  running chaining register (the MAC in the MAC modes)
//   Buffer    BufSize bytes  scratch block; after Done it holds the last chaining value
//   User      UserSize bytes key schedule, laid out by each algorithm
// Protect fills Vector and Feedback with 0xFF and Buffer and User with 0x00.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "crypto/Hash.h"
#include "crypto/Protection.h"

// A cipher failure with its error code.
class ECipherException : public Exception {
public:
    ECipherException(const AnsiString& message, int32_t errorCode) : Exception(message), FErrorCode(errorCode) {}
    const char* ClassName() const override { return "ECipherException"; }
    int32_t GetErrorCode() const { return FErrorCode; }

private:
    int32_t FErrorCode;
};

// Error codes of ECipherException.
constexpr int32_t errCipherInvalidKey = 1;        // a key the algorithm cannot use
constexpr int32_t errCipherNotInitialized = 3;    // coding before a key was set
constexpr int32_t errCipherPartialBlock = 4;      // ECB given a length that is not whole blocks
constexpr int32_t errCipherInvalidMode = 5;       // a mode value outside CipherMode
constexpr int32_t errCipherUnknownAlgorithm = 6;  // a page algorithm id outside 0-7

// Chaining mode (one byte). F is the Feedback register, E/D the block transform.
enum class CipherMode : uint8_t {
    ChainXor = 0,     // C = E(P xor F); F := C xor F
    CBC = 1,          // C = E(P xor F); F := C
    CFB8 = 2,         // byte-wise cipher feedback
    OFB8 = 3,         // byte-wise output feedback
    ECB = 4,          // C = E(P); whole blocks only
    ChainXorMAC = 5,  // data unchanged; F := E(P xor F) xor F
    CBCMAC = 6,       // data unchanged; F := E(P xor F)
    CFB8MAC = 7,      // data unchanged, byte-wise
};

struct TCipherContext {
    int32_t BufSize;   // block length in bytes
    int32_t KeySize;   // longest key in bytes
    int32_t UserSize;  // key schedule area in bytes
};

class TCipher;

// A cipher class reference: its name, sizes and constructor.
struct TCipherClass {
    const char* ClassName;
    TCipherContext Context;
    std::unique_ptr<TCipher> (*Create)(const AnsiString& passphrase, std::shared_ptr<TProtection> protection);
};

class TCipher : public TProtection {
public:
    ~TCipher() override;
    const char* ClassName() const override { return "TCipher"; }

    CipherMode GetMode() const { return FMode; }
    // Raises ECipherException for a value outside CipherMode.
    void SetMode(CipherMode value);
    const THashClass* GetHashClass() const { return FHashClass; }
    // Selects the key-setup hash; nullptr selects the default hash class.
    void SetHashClass(const THashClass* value);
    int32_t GetKeySize() const { return FKeySize; }
    int32_t GetBufSize() const { return FBufSize; }
    int32_t GetUserSize() const { return FUserSize; }
    bool GetInitialized() const { return (FFlags >> 1) & 1; }
    uint8_t* GetVector() { return FVector.data(); }
    const uint8_t* GetFeedback() const { return FFeedback.data(); }
    const uint8_t* GetBuffer() const { return FBuffer.data(); }

    // Keys the cipher from the hash of Key; IVector (BufSize bytes) or, when null, the
    // encryption of the all-0xFF block becomes the initialisation vector.
    void InitKey(const AnsiString& key, const void* iVector);
    // Keys the cipher from Size raw key bytes (cut to KeySize; negative counts as 0).
    void Init(const void* key, int32_t size, const void* iVector);
    // Codes DataSize bytes from Source into Dest (which may be Source) in the current mode; the
    // chaining register runs on from the previous call until Done.
    void EncodeBuffer(const void* source, void* dest, int32_t dataSize);
    void DecodeBuffer(const void* source, void* dest, int32_t dataSize);
    // Ends a run: the last chaining value goes to Buffer, Feedback back to Vector.
    virtual void Done();
    // Wipes the key material; the cipher must be keyed again.
    virtual void Protect();

    // One block in place.
    virtual void Encode(void* /*block*/) {}
    virtual void Decode(void* /*block*/) {}
    // The algorithm's stored known-answer block; the system never checks it.
    virtual const uint8_t* TestVector() const { return nullptr; }

    void CodeInit(TPAction action) override;
    void CodeDone(TPAction action) override;
    void CodeBuf(void* buffer, int32_t size, TPAction action) override;

protected:
    TCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection);
    // Called by the most derived constructor: the first key set-up with the default hash.
    void KeyFromPassphrase(const AnsiString& passphrase);

    void SetFlag(int index, bool value);
    void InitEnd(const void* iVector);
    // Raises when the algorithm cannot be keyed with Size bytes; nothing is changed then.
    virtual void CheckKey(int32_t /*size*/) {}
    // Builds the key schedule into User from Size (0..KeySize) key bytes.
    virtual void SetupKey(const uint8_t* /*key*/, int32_t /*size*/) {}
    // Decrypts Count consecutive blocks in place; algorithms may overlap their work.
    virtual void DecodeBlocks(uint8_t* blocks, int32_t count);

    // The key schedule area, word-aligned.
    uint32_t* UserWords() { return FUser.data(); }

private:
    [[noreturn]] void NotInitialized() const;
    void CheckCoding(int32_t dataSize) const;
    void EncodeData(const uint8_t* source, uint8_t* dest, int32_t dataSize, bool allowECBTail);
    void RunMAC(const uint8_t* source, int32_t dataSize);
    void EncodeTail(const uint8_t* source, uint8_t* dest, int32_t size);

    CipherMode FMode = CipherMode::ChainXor;
    std::unique_ptr<THash> FHash;
    const THashClass* FHashClass;
    int32_t FKeySize, FBufSize, FUserSize;
    std::vector<uint8_t> FBuffer, FVector, FFeedback;
    std::vector<uint32_t> FUser;
    uint32_t FFlags = 0;
};

// Cipher-class registry: entries "Description=Name"; an empty Name becomes the class name
// without its leading "T", anything up to its first "_" and a trailing "Cipher"
// ("TRijndaelCipher" gives "Rijndael"). Registering a class again replaces its entry.
struct TCipherEntry {
    AnsiString Text;
    const TCipherClass* Class;
};
void RegisterCipher(const TCipherClass& cls, const AnsiString& name, const AnsiString& description);
void UnregisterCipher(const TCipherClass& cls);
std::vector<TCipherEntry> RegisteredCiphers();
