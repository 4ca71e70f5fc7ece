// The engine's own PPM coder: a context-mixing model of up to 16 previous bytes driving a
// carry-less range coder.
//
// Stored block layout (little-endian):
// | offset | width | field                                                                   |
// |--------|-------|-------------------------------------------------------------------------|
// | 0      | u32   | bits 0-3 model order - 1, bits 4-11 model memory in MB - 1,             |
// |        |       | bits 12-15 the variant 6; bits 16-31 zero                               |
// | 4      | ...   | the range coder's output, ending with 4 flushed bytes                   |
//
// The model is restarted for every block, so equal input and parameters always give equal
// output. The model heap is process-wide and kept between calls; a lock serialises the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Model order and memory (MB) of a compression level 1-9; false for any other level.
bool PPMLevelParameters(uint8_t level, unsigned& order, unsigned& memoryMB);

// Compresses size bytes into output (header included). False when the parameters are out of
// range or memory for the model cannot be had.
bool PPMCompress(const uint8_t* input, size_t size, unsigned order, unsigned memoryMB, std::vector<uint8_t>& output);

// Decodes a stored block into output. The result may hold at most maxSize bytes: data that
// decodes to more, a damaged header, an impossible coder state or input that runs out fail.
bool PPMDecompress(const uint8_t* input, size_t size, size_t maxSize, std::vector<uint8_t>& output);
