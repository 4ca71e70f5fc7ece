/*
 * Maps a page algorithm id to a cipher and key hash, and codes one page in place with a cipher
 * made for that call. Both directions go through CreatePageCipher, so they share the same key
 * set-up. No state is kept between pages.
 */
#include "crypto/PageCipher.h"

#include <string>

#include "crypto/Ciphers.h"

namespace {

struct TPageAlgorithm {
    const TCipherClass& (*CipherClass)();
    const THashClass& (*HashClass)();
};

// The index is the stored algorithm id, so rows must keep their places: id 6 gives Twofish with
// RIPEMD-256. Functions are stored instead of class objects, which are thus fetched only on
// lookup.
const TPageAlgorithm kPageAlgorithms[PageAlgorithmCount] = {
    {TRijndaelCipher::Class, TRipeMD128Hash::Class}, {TRijndaelCipher::Class, TRipeMD256Hash::Class},
    {T1DESCipher::Class, TRipeMD128Hash::Class},     {T3TDESCipher::Class, TRipeMD128Hash::Class},
    {TBlowfishCipher::Class, TRipeMD256Hash::Class}, {TTwofishCipher::Class, TRipeMD128Hash::Class},
    {TTwofishCipher::Class, TRipeMD256Hash::Class},  {TSquareCipher::Class, TRipeMD128Hash::Class},
};

}  // namespace

bool IsValidPageAlgorithm(int32_t algorithm) { return algorithm >= 0 && algorithm < PageAlgorithmCount; }

std::unique_ptr<TCipher> CreatePageCipher(int32_t algorithm, const AnsiString& passphrase) {
    // Must precede the table access, which has no bounds check.
    if (!IsValidPageAlgorithm(algorithm))
        throw ECipherException("Unknown page encryption algorithm " + std::to_string(algorithm) + ".",
                               errCipherUnknownAlgorithm);
    const TPageAlgorithm& entry = kPageAlgorithms[algorithm];
    // Keying once with the page hash gives the same state as keying with the default hash
    // first and then again, as every key set-up starts from a wiped cipher.
    std::unique_ptr<TCipher> cipher = entry.CipherClass().Create(AnsiString(), nullptr);
    cipher->SetHashClass(&entry.HashClass());
    cipher->InitKey(passphrase, cipher->GetVector());
    return cipher;
}

void EncryptPage(int32_t algorithm, const AnsiString& passphrase, void* page, int32_t size) {
    // The temporary cipher lives until EncodeBuffer returns and is then destroyed.
    CreatePageCipher(algorithm, passphrase)->EncodeBuffer(page, page, size);
}

void DecryptPage(int32_t algorithm, const AnsiString& passphrase, void* page, int32_t size) {
    CreatePageCipher(algorithm, passphrase)->DecodeBuffer(page, page, size);
}
