// The 10-byte extended float of stored files and streams (the x87 80-bit format), read and
// written by bit manipulation alone, whatever the width of long double on this machine.
//
//   bytes 0-7  significand, little-endian, with an explicit integer bit (bit 63)
//   bytes 8-9  little-endian word: bit 15 sign, bits 0-14 exponent biased by 16383
//
//   exponent 0       zero (significand 0) or denormal (value = significand * 2^(-16382-63))
//   exponent 0x7FFF  infinity (significand 0x8000000000000000) or NaN (any other significand)
//   otherwise        value = significand * 2^(exponent-16383-63)
#pragma once

#include <cstdint>

constexpr int ExtendedSize = 10;

// Every double has an exact extended form.
void DoubleToExtended(double value, uint8_t bytes[ExtendedSize]);
// Rounds to nearest, ties to even; values beyond the double range become infinities, those
// below it zeros (with their sign); a NaN stays a NaN and keeps its quiet bit.
double ExtendedToDouble(const uint8_t bytes[ExtendedSize]);

// The same for long double: exact where long double has at least 64 significand bits.
void LongDoubleToExtended(long double value, uint8_t bytes[ExtendedSize]);
long double ExtendedToLongDouble(const uint8_t bytes[ExtendedSize]);
