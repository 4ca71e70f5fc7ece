// Facts about the running system for the rest of the library, and the library's string routines.
//
// The Windows facts map once onto this system: it reports itself as the NT family (platform id
// 2, name index 3 "Windows NT", none of the 9x, 2000 or XP flags), with the kernel release as
// major, minor and build number, no service pack, suite mask 0 and product type 1
// (workstation). The Windows and system folders are the settings folder; free system resources
// are always 100 (there is no such limit); the colour depth is 32 bits.
#pragma once

#include <cstdint>

#include "platform/gfx/GdiTypes.h"
#include "platform/os/SystemInfo.h"
#include "platform/os/SysTypes.h"

struct TELMVersionFlags {
    bool IsWin9x = false, IsWin98 = false, IsWinME = false, IsNT = true;
    bool IsWin2000 = false, IsWin2000Server = false;
    bool IsWinXP = false, IsWinXPHome = false, IsWinXPPro = false, IsWinXPServer = false;
    bool SpiFlag = true;
};
const TELMVersionFlags& ELMVersionFlags();

// Operating-system names by index: 0 "Windows 95" ... 6 "Windows .Net Server".
extern const char* const ELMOSNames[7];
int ELMOSNameIndex();

// 0 major, 1 minor, 2 platform id, 3 build number, 4 and 5 service pack, 6 suite mask, 7 product
// type; 0 for any other index.
uint32_t ELMGetVersionField(int Index);
uint32_t ELMGetMajorVersion();
uint32_t ELMGetMinorVersion();

void ELMGetMemoryStatus(TMemoryStatus& Status);
// 0 load, 1 total physical, 2 available physical, 3 total page file, 4 available page file,
// 5 total virtual, 6 available virtual; 0 for any other index.
uint64_t ELMGetMemoryValue(int Index);

// The name of a processor type number: 386 "Intel 386", 486 "Intel 486", 586 "Intel Pentium",
// 21064 "Alpha 21064", 2000/3000/4000 "Mips R" and the number; any other as its number.
AnsiString ELMProcessorTypeName(uint32_t ProcessorType);
void ELMGetProcessorName(AnsiString& S);
// A field of the system's processor and memory description: 0 processor architecture (0 x86,
// 9 x64, 12 ARM64, 0xFFFF other), 1 page size, 5 number of processors, 7 allocation
// granularity (the page size here); 0 for the others.
uint32_t ELMGetSystemInfo(int Index);
int32_t ELMGetFreeSystemResources(int Kind);
// The login and host names, or "Unknown" when they cannot be determined.
void ELMGetUserName(AnsiString& S);
void ELMGetComputerName(AnsiString& S);
int32_t ELMGetColorDepth();
// A string of the program's version block by key ("CompanyName", "FileDescription",
// "ProductName", "ProductVersion", "LegalCopyright", "LegalTradeMarks", "Comments"); empty for
// a key the block does not hold.
AnsiString ELMGetVersionInfo(const AnsiString& Key);

// The thread locale's value of one of 24 items (index 0 to 23: calendar type, currency digits,
// currency position, digits, first day of week, first week of year, leading zero, measure,
// negative currency, negative number, time format, AM, PM, currency symbol, date separator,
// decimal separator, grouping, list separator, long date, money decimal separator, money
// grouping, money thousands separator, negative sign, positive sign), from FormatSettings with
// the English (United Kingdom) conventions; empty for other indexes.
AnsiString ELMGetLocaleString(int Index);

// Window metrics.
int32_t ELMGetCaptionHeight();
int32_t ELMGetBorderWidth();
int32_t ELMGetBorderHeight();
// The window's rectangle less its caption and borders, in screen coordinates: the client area,
// since the system draws the decorations of top-level windows here.
TRect ELMGetWindowBorderRect(uint32_t Window);

// Strings.
bool ELMIsEmptyOrBlank(const AnsiString& S);
AnsiString ELMFillString(char C, int32_t N);
AnsiString ELMTrim(const AnsiString& S);
// Adds "\" unless the text is not blank and already ends with one (registry paths).
AnsiString ELMAddBackslash(const AnsiString& S);
AnsiString ELMRemoveBackslash(const AnsiString& S);

// The keyed byte routine: each byte xor (K >> 8), then K = (c + K) * 64077 + 88505 modulo 65536
// with c the encoded byte. The output has the input's length; decoding with the same key gives
// the input back.
AnsiString ELMKeyEncode(const AnsiString& S, uint16_t Key);
AnsiString ELMKeyDecode(const AnsiString& S, uint16_t Key);
// The printable form: the decimal length, ":", then per 3 bytes (padded with spaces) 4
// characters 48 + each 6 bits, high first ("0" to "o").
AnsiString ELMToPrintable(const AnsiString& S);
// The bytes back; false (and S empty) for text that is not a printable form.
bool ELMFromPrintable(const AnsiString& Text, AnsiString& S);
