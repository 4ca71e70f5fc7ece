// Helpers shared by the crypto tests: hex conversion and libgcrypt start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string ToHex(const void* data, size_t size);
std::vector<uint8_t> FromHex(const std::string& hex);
// Initialises libgcrypt once (software only, no secure memory).
void InitLibgcrypt();
