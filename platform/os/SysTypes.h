// Basic scalar and string types every layer uses: the original's types in C++ terms.
#pragma once

#include <cstdint>
#include <string>

namespace kelbor {}

// Single-byte text is Windows-1252 bytes; wide text is UTF-16.
using AnsiString = std::string;
using WideString = std::u16string;

// Days since 30 Dec 1899; the fraction is the time of day.
using TDateTime = double;

using Cardinal = uint32_t;
using LongWord = uint32_t;
using Word = uint16_t;
using Byte = uint8_t;
