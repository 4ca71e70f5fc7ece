/*
 * Runs a block cipher through its chaining, stream and MAC modes, and keeps a process-wide list of
 * cipher classes. Init or InitKey sets up the key and start vector; the coding calls then work
 * from FFeedback, which carries the chain from one call to the next until Done rewinds it to
 * FVector. FBuffer is shared scratch space, so one object cannot code two streams at a time.
 * CodeInit, CodeBuf and CodeDone fit the same coding into TProtection's sequence. The registry at
 * the end is separate state under its own mutex.
 */
#include "crypto/Cipher.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "crypto/Ciphers.h"

namespace {

// Upper bound for FBufSize: the chain array in DecodeBuffer is sized from it, so a cipher with a
// larger block needs this raised first.
constexpr int32_t kMaxBlock = 64;
// Blocks decrypted together in the chaining modes.
constexpr int32_t kDecodeRun = 8;

// XOR of one block, inlined for the per-block loops.
inline void XorBlock(const uint8_t* a, const uint8_t* b, uint8_t* dest, int32_t size) {
    int32_t i = 0;
    // Both words are loaded before the store, so dest may be a or b itself, as the chaining loops
    // need. A 20-byte block takes two words here and its last four bytes in the loop below.
    for (; i + 8 <= size; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        x ^= y;
        std::memcpy(dest + i, &x, 8);
    }
    for (; i < size; ++i) dest[i] = uint8_t(a[i] ^ b[i]);
}

// Drops the first byte, moves the rest down and appends value: 01 02 03 04 with 09 becomes 02 03
// 04 09. Size must be at least 1.
void ShiftIn(uint8_t* reg, int32_t size, uint8_t value) {
    std::memmove(reg, reg + 1, size_t(size - 1));
    reg[size - 1] = value;
}

}  // namespace

// FUser is held in 32-bit words, so UserSize is rounded up: 5 bytes give (5 + 3) / 4 = 2 words.
// The hash object is not made until InitKey needs it.
TCipher::TCipher(const TCipherContext& context, std::shared_ptr<TProtection> protection)
    : TProtection(std::move(protection)),
      FHashClass(&DefaultHashClass()),
      FKeySize(context.KeySize),
      FBufSize(context.BufSize),
      FUserSize(context.UserSize),
      FBuffer(size_t(context.BufSize)),
      FVector(size_t(context.BufSize)),
      FFeedback(size_t(context.BufSize)),
      FUser(size_t(context.UserSize + 3) / 4) {
    Protect();
}

TCipher::~TCipher() { Protect(); }

// An empty passphrase is ignored and leaves the current key state as it is.
void TCipher::KeyFromPassphrase(const AnsiString& passphrase) {
    if (!passphrase.empty()) InitKey(passphrase, nullptr);
}

void TCipher::SetMode(CipherMode value) {
    if (uint8_t(value) > uint8_t(CipherMode::CFB8MAC))
        throw ECipherException("Cipher mode " + std::to_string(int(value)) + " is not supported.",
                               errCipherInvalidMode);
    FMode = value;
}

// Null selects the default class. A real change drops the hash object so that the next InitKey
// creates one of the new class; a key already set up is not touched.
void TCipher::SetHashClass(const THashClass* value) {
    if (!value) value = &DefaultHashClass();
    if (value == FHashClass) return;
    FHash.reset();
    FHashClass = value;
}

// Bit 1 is raised by InitEnd once key and vector are in place, bit 0 by InitKey when the key came
// from a hash. Protect lowers both.
void TCipher::SetFlag(int index, bool value) {
    if (value)
        FFlags |= 1u << index;
    else
        FFlags &= ~(1u << index);
}

void TCipher::Protect() {
    SetFlag(0, false);
    SetFlag(1, false);
    for (uint8_t fill : {uint8_t(0xAA), uint8_t(0x55)}) {
        WipeBytes(FVector.data(), FVector.size(), fill);
        WipeBytes(FFeedback.data(), FFeedback.size(), fill);
        WipeBytes(FBuffer.data(), FBuffer.size(), fill);
        WipeBytes(FUser.data(), FUser.size() * 4, fill);
    }
    // The last fill of FVector matters beyond wiping: InitEnd encrypts these 0xFF bytes to get the
    // default start vector, so another value would change what is coded without an explicit one.
    WipeBytes(FVector.data(), FVector.size(), 0xFF);
    WipeBytes(FFeedback.data(), FFeedback.size(), 0xFF);
    WipeBytes(FBuffer.data(), FBuffer.size(), 0x00);
    WipeBytes(FUser.data(), FUser.size() * 4, 0x00);
}

// Needs the key set up already, because the default vector is made with Encode. A given iVector
// must supply FBufSize bytes. FVector then stays fixed so that Done can return to it.
void TCipher::InitEnd(const void* iVector) {
    if (iVector)
        std::memmove(FVector.data(), iVector, size_t(FBufSize));
    else
        Encode(FVector.data());
    std::memcpy(FFeedback.data(), FVector.data(), size_t(FBufSize));
    SetFlag(1, true);
}

// A null key or negative size counts as an empty key, and a key longer than FKeySize is cut
// without an error.
void TCipher::Init(const void* key, int32_t size, const void* iVector) {
    static const uint8_t noKey[1] = {};
    if (size < 0 || !key) size = 0;
    if (size == 0) key = noKey;
    if (size > FKeySize) size = FKeySize;
    // Runs before anything is wiped, so an exception here leaves the earlier key state intact.
    CheckKey(size);
    SetFlag(1, false);
    // Must precede SetupKey: it wipes FUser and would erase whatever the key set-up stored there.
    Protect();
    SetupKey(static_cast<const uint8_t*>(key), size);
    InitEnd(iVector);
}

// The key is the digest cut to FKeySize: a 20-byte digest with a 16-byte FKeySize gives its first
// 16 bytes. The in-place coding still spans all 20, and goes to EncodeData directly because
// EncodeBuffer refuses such a length in ECB mode with 16-byte blocks.
void TCipher::InitKey(const AnsiString& key, const void* iVector) {
    if (!FHash) FHash = FHashClass->Create();
    FHash->Init();
    FHash->Calc(key.data(), int64_t(key.size()));
    FHash->Done();
    const int32_t digestSize = FHash->DigestKeySize();
    Init(FHash->DigestKey(), digestSize < FKeySize ? digestSize : FKeySize, iVector);
    // Coding the digest in place destroys the copy of the key the hash object holds.
    EncodeData(FHash->DigestKey(), FHash->DigestKey(), digestSize, true);
    // Coding the digest may have moved the feedback; real data has to start from the vector.
    Done();
    SetFlag(0, true);
}

void TCipher::DecodeBlocks(uint8_t* blocks, int32_t count) {
    for (int32_t j = 0; j < count; ++j) Decode(blocks + j * FBufSize);
}

// Rewinds the chain for the next message. The final feedback, which in the MAC modes is the
// result, is kept in FBuffer until the next use of that scratch block. If the feedback never
// moved, FBuffer is left alone.
void TCipher::Done() {
    if (std::memcmp(FVector.data(), FFeedback.data(), size_t(FBufSize)) != 0) {
        std::memcpy(FBuffer.data(), FFeedback.data(), size_t(FBufSize));
        std::memcpy(FFeedback.data(), FVector.data(), size_t(FBufSize));
    }
}

void TCipher::NotInitialized() const {
    AnsiString message = AnsiString(ClassName()) + " is not initialized call Init() or InitKey() before.";
    throw ECipherException(message, errCipherNotInitialized);
}

void TCipher::CheckCoding(int32_t dataSize) const {
    if (!GetInitialized()) NotInitialized();
    // A partial ECB block cannot be decrypted again, so it is refused rather than garbled.
    if (FMode == CipherMode::ECB && dataSize > 0 && dataSize % FBufSize != 0)
        throw ECipherException("ECB mode needs whole blocks: " + std::to_string(dataSize) +
                                   " bytes is not a multiple of the " + std::to_string(FBufSize) + "-byte block.",
                               errCipherPartialBlock);
}

// Codes fewer than FBufSize bytes by XOR with the encrypted feedback, so the same call also
// decodes them. The feedback changes too, so data coded in several calls must be decoded with the
// same splits unless each piece before the last is whole blocks.
void TCipher::EncodeTail(const uint8_t* source, uint8_t* dest, int32_t size) {
    uint8_t* buffer = FBuffer.data();
    uint8_t* feedback = FFeedback.data();
    std::memcpy(buffer, feedback, size_t(FBufSize));
    Encode(buffer);
    XORBuffers(source, buffer, size_t(size), dest);
    XORBuffers(feedback, buffer, size_t(FBufSize), feedback);
}

// Writes no output: the result builds up in the feedback, and Done moves it to FBuffer.
void TCipher::RunMAC(const uint8_t* source, int32_t dataSize) {
    const int32_t n = FBufSize;
    uint8_t* buffer = FBuffer.data();
    uint8_t* feedback = FFeedback.data();
    if (FMode == CipherMode::CFB8MAC) {
        for (int32_t i = 0; i < dataSize; ++i) {
            std::memcpy(buffer, feedback, size_t(n));
            Encode(buffer);
            ShiftIn(feedback, n, uint8_t(source[i] ^ buffer[0]));
        }
        return;
    }
    int32_t i = 0;
    for (; i + n <= dataSize; i += n) {
        XorBlock(source + i, feedback, buffer, n);
        Encode(buffer);
        if (FMode == CipherMode::ChainXorMAC)
            XorBlock(buffer, feedback, feedback, n);
        else
            std::memcpy(feedback, buffer, size_t(n));
    }
    if (i < dataSize) {
        std::memcpy(buffer, feedback, size_t(n));
        Encode(buffer);
        XORBuffers(feedback, buffer, size_t(n), feedback);
    }
}

void TCipher::EncodeData(const uint8_t* source, uint8_t* dest, int32_t dataSize, bool allowECBTail) {
    if (dataSize <= 0) return;
    const int32_t n = FBufSize;
    uint8_t* buffer = FBuffer.data();
    uint8_t* feedback = FFeedback.data();
    int32_t i = 0;
    switch (FMode) {
        case CipherMode::ChainXor:
        case CipherMode::CBC:
            for (; i + n <= dataSize; i += n) {
                XorBlock(source + i, feedback, dest + i, n);
                Encode(dest + i);
                // CBC carries the cipher block forward; ChainXor carries the cipher block XORed
                // with the previous feedback.
                if (FMode == CipherMode::ChainXor)
                    XorBlock(dest + i, feedback, feedback, n);
                else
                    std::memcpy(feedback, dest + i, size_t(n));
            }
            if (i < dataSize) EncodeTail(source + i, dest + i, dataSize - i);
            break;
        case CipherMode::CFB8:
            // One Encode per byte, of which only the first output byte is used. The cipher byte is
            // shifted in, so the decoder can rebuild the same feedback.
            for (; i < dataSize; ++i) {
                std::memcpy(buffer, feedback, size_t(n));
                Encode(buffer);
                dest[i] = uint8_t(source[i] ^ buffer[0]);
                ShiftIn(feedback, n, dest[i]);
            }
            break;
        case CipherMode::OFB8:
            // The key stream byte itself is shifted in, so the stream does not depend on the data
            // and coding twice restores it.
            for (; i < dataSize; ++i) {
                std::memcpy(buffer, feedback, size_t(n));
                Encode(buffer);
                dest[i] = uint8_t(source[i] ^ buffer[0]);
                ShiftIn(feedback, n, buffer[0]);
            }
            break;
        case CipherMode::ECB:
            if (source != dest) std::memmove(dest, source, size_t(dataSize));
            for (; i + n <= dataSize; i += n) Encode(dest + i);
            // Only the key set-up codes a partial block here, to scrub the digest.
            if (i < dataSize && allowECBTail) {
                // With 20 bytes and 16-byte blocks, the last 4 go through here. The rest of the
                // buffer holds earlier contents and only 4 output bytes are kept, so this cannot
                // be reversed.
                std::memcpy(buffer, dest + i, size_t(dataSize - i));
                Encode(buffer);
                std::memcpy(dest + i, buffer, size_t(dataSize - i));
            }
            break;
        case CipherMode::ChainXorMAC:
        case CipherMode::CBCMAC:
        case CipherMode::CFB8MAC: RunMAC(source, dataSize); break;
    }
}

void TCipher::EncodeBuffer(const void* source, void* dest, int32_t dataSize) {
    CheckCoding(dataSize);
    EncodeData(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(dest), dataSize, false);
}

void TCipher::DecodeBuffer(const void* sourcePtr, void* destPtr, int32_t dataSize) {
    CheckCoding(dataSize);
    if (dataSize <= 0) return;
    const auto* source = static_cast<const uint8_t*>(sourcePtr);
    auto* dest = static_cast<uint8_t*>(destPtr);
    const int32_t n = FBufSize;
    uint8_t* buffer = FBuffer.data();
    uint8_t* feedback = FFeedback.data();
    int32_t i = 0;
    switch (FMode) {
        case CipherMode::ChainXor:
        case CipherMode::CBC: {
            if (source != dest) std::memmove(dest, source, size_t(dataSize));
            // The chaining values follow from the cipher text alone, so a run of blocks is chained
            // first and decrypted together.
            uint8_t chain[(kDecodeRun + 1) * kMaxBlock];
            while (i + n <= dataSize) {
                // For 200 bytes of 16-byte blocks the runs are 8 and 4 blocks, leaving 8 bytes for
                // EncodeTail.
                const int32_t count = std::min(kDecodeRun, (dataSize - i) / n);
                std::memcpy(chain, feedback, size_t(n));
                // Entry j of chain is the feedback that block j was coded with. All of them must
                // be saved before DecodeBlocks, which overwrites the cipher text in place.
                for (int32_t j = 0; j < count; ++j) {
                    uint8_t* next = chain + (j + 1) * n;
                    if (FMode == CipherMode::ChainXor)
                        XorBlock(dest + i + j * n, chain + j * n, next, n);
                    else
                        std::memcpy(next, dest + i + j * n, size_t(n));
                }
                DecodeBlocks(dest + i, count);
                for (int32_t j = 0; j < count; ++j) XorBlock(dest + i + j * n, chain + j * n, dest + i + j * n, n);
                // The entry after the last block starts the next run, or the next call.
                std::memcpy(feedback, chain + count * n, size_t(n));
                i += count * n;
            }
            if (i < dataSize) EncodeTail(dest + i, dest + i, dataSize - i);
            break;
        }
        case CipherMode::CFB8:
            for (; i < dataSize; ++i) {
                std::memcpy(buffer, feedback, size_t(n));
                Encode(buffer);
                // Saved first because dest may be the same buffer as source, and the feedback
                // needs the cipher byte.
                uint8_t in = source[i];
                ShiftIn(feedback, n, in);
                dest[i] = uint8_t(in ^ buffer[0]);
            }
            break;
        case CipherMode::ECB:
            if (source != dest) std::memmove(dest, source, size_t(dataSize));
            for (; i + n <= dataSize; i += n) Decode(dest + i);
            break;
        case CipherMode::OFB8:
        case CipherMode::ChainXorMAC:
        case CipherMode::CBCMAC:
        case CipherMode::CFB8MAC: EncodeData(source, dest, dataSize, false); break;
    }
}

// Wiping disturbs the feedback instead of rewinding it, paCalc continues from where it stands, and
// other actions start at the vector.
void TCipher::CodeInit(TPAction action) {
    if (!GetInitialized()) NotInitialized();
    if (action == paWipe)
        RndXORBuffer(RndTimeSeed(), FFeedback.data(), FBufSize);
    else if (action != paCalc)
        Done();
    TProtection::CodeInit(action);
}

void TCipher::CodeDone(TPAction action) {
    TProtection::CodeDone(action);
    if (!GetInitialized()) NotInitialized();
    if (action == paWipe)
        RndXORBuffer(RndTimeSeed(), FFeedback.data(), FBufSize);
    else if (action != paCalc)
        Done();
}

// Encoding runs the base class first and this cipher last; decoding reverses that, so layers come
// off in the opposite order. Without the action in GetActions, only the base step runs.
void TCipher::CodeBuf(void* buffer, int32_t size, TPAction action) {
    if (action == paDecode) {
        if (GetActions().Contains(action)) DecodeBuffer(buffer, buffer, size);
        TProtection::CodeBuf(buffer, size, action);
        return;
    }
    TProtection::CodeBuf(buffer, size, action);
    if (GetActions().Contains(action)) EncodeBuffer(buffer, buffer, size);
}

// --- cipher-class registry -------------------------------------------------------------------

namespace {

// Entries keep the address of the class object, which also serves as its identity, so that object
// must outlive its registration.
struct TCipherRegistry {
    std::mutex Lock;
    std::vector<TCipherEntry> Entries;
};

// Without a name, one is derived from ClassName: "TFoo_BarCipher" becomes "Foo_BarCipher", then
// "BarCipher", then "Bar". A class already listed gets its text replaced and keeps its place.
// Callers hold the lock, except during seeding.
void AddEntry(TCipherRegistry& registry, const TCipherClass& cls, const AnsiString& name,
              const AnsiString& description) {
    AnsiString shown = name;
    if (shown.empty()) {
        shown = cls.ClassName;
        if (!shown.empty() && shown[0] == 'T') shown.erase(0, 1);
        if (size_t underscore = shown.find('_'); underscore != AnsiString::npos) shown.erase(0, underscore + 1);
        const AnsiString suffix = "Cipher";
        if (shown.size() > suffix.size() && shown.compare(shown.size() - suffix.size(), suffix.size(), suffix) == 0)
            shown.erase(shown.size() - suffix.size());
    }
    AnsiString text = description + "=" + shown;
    for (TCipherEntry& entry : registry.Entries)
        if (entry.Class == &cls) {
            entry.Text = text;
            return;
        }
    registry.Entries.push_back({text, &cls});
}

// Created on first use with the Rijndael cipher registered.
TCipherRegistry& Registry() {
    static TCipherRegistry registry;
    // Static initialization runs this once, before a caller can get the reference, so it needs no
    // lock. An unregistered Rijndael is therefore not added again.
    static const bool seeded = [] {
        AddEntry(registry, TRijndaelCipher::Class(), "", "");
        return true;
    }();
    (void)seeded;
    return registry;
}

}  // namespace

void RegisterCipher(const TCipherClass& cls, const AnsiString& name, const AnsiString& description) {
    TCipherRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    AddEntry(registry, cls, name, description);
}

// A class that is not listed is ignored.
void UnregisterCipher(const TCipherClass& cls) {
    TCipherRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    std::erase_if(registry.Entries, [&](const TCipherEntry& entry) { return entry.Class == &cls; });
}

// Returns a copy made under the lock, so callers can walk it while others register.
std::vector<TCipherEntry> RegisteredCiphers() {
    TCipherRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    return registry.Entries;
}
