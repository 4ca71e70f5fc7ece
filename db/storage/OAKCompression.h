// Buffer-level compression of the engine: one call compresses or decompresses a whole buffer
// with zlib, bzip2 or the engine's own PPM coder, chosen by a one-byte algorithm id and a level.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os/SysTypes.h"

using TOAKCompressionAlgorithm = uint8_t;

constexpr TOAKCompressionAlgorithm caNONE = 0;
constexpr TOAKCompressionAlgorithm caZLIB = 1;
constexpr TOAKCompressionAlgorithm caBZIP = 2;
constexpr TOAKCompressionAlgorithm caPPM = 3;

// "NONE", "ZLIB", "BZIP", "PPM" in any case give 0-3; any other name gives caNONE.
TOAKCompressionAlgorithm CompressionAlgorithmFromName(const AnsiString& name);

// Uncompressed bytes per block of a compressed BLOB stream created with block size 0:
// level 0 102,400; 1-3 524,288; 4-6 1,048,576; 7 and above 1,572,864.
uint32_t DefaultCompressedBlockSize(uint8_t level);

// Compresses inputSize bytes with the algorithm at the level (1-9). False, with an empty output,
// for algorithm caNONE or an unknown one, for an empty input, and whenever the algorithm fails
// or yields no bytes. Never throws.
bool CompressBuffer(TOAKCompressionAlgorithm algorithm, uint8_t level, const void* input, int64_t inputSize,
                    std::vector<uint8_t>& output);

// Decompresses inputSize bytes. expectedSize is the size the caller expects (the stored
// uncompressed size) and bounds the output: data that would decode to more than that many bytes
// fails, so a damaged block can never make the decoder run away; a shorter result is returned as
// produced and the caller compares its size. Same failure rules as CompressBuffer.
bool DecompressBuffer(TOAKCompressionAlgorithm algorithm, const void* input, int64_t inputSize, int64_t expectedSize,
                      std::vector<uint8_t>& output);
