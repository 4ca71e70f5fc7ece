// Page encryption for the database engine: one fresh cipher per page and direction, keyed from
// the database passphrase through the algorithm's key hash, initialisation vector all 0xFF,
// chaining mode ChainXor, so equal pages under equal passphrases encrypt alike.
//
//   id  cipher            key hash         key used
//   0   TRijndaelCipher   TRipeMD128Hash   16 bytes (AES-128)
//   1   TRijndaelCipher   TRipeMD256Hash   32 bytes (14 rounds, own 256-bit expansion)
//   2   T1DESCipher       TRipeMD128Hash   first 8 digest bytes
//   3   T3TDESCipher      TRipeMD128Hash   16 bytes + 8 zero bytes, 24-byte block
//   4   TBlowfishCipher   TRipeMD256Hash   32 bytes
//   5   TTwofishCipher    TRipeMD128Hash   16 bytes
//   6   TTwofishCipher    TRipeMD256Hash   32 bytes
//   7   TSquareCipher     TRipeMD128Hash   16 bytes
//
// Stored pages depend on every byte of this: never change it.
#pragma once

#include <cstdint>
#include <memory>

#include "crypto/Cipher.h"

constexpr int32_t PageAlgorithmCount = 8;

bool IsValidPageAlgorithm(int32_t algorithm);
// A cipher keyed for one page. Raises ECipherException (errCipherUnknownAlgorithm) for an id
// outside 0-7.
std::unique_ptr<TCipher> CreatePageCipher(int32_t algorithm, const AnsiString& passphrase);
// Encrypt or decrypt Size bytes of a page in place; any length round-trips.
void EncryptPage(int32_t algorithm, const AnsiString& passphrase, void* page, int32_t size);
void DecryptPage(int32_t algorithm, const AnsiString& passphrase, void* page, int32_t size);
