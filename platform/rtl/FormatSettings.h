// Locale formats of the runtime: separators, date and time patterns, month and day names and the
// currency layout. The defaults are English (United Kingdom) whatever the machine's locale.
#pragma once

#include <array>

#include "platform/os/SysTypes.h"

struct TFormatSettings {
    // Position of the currency string: 0 "£1", 1 "1£", 2 "£ 1", 3 "1 £".
    uint8_t CurrencyFormat = 0;
    // Negative layouts 0-15 of the class library: 0 "(£1)", 1 "-£1", 2 "£-1", 3 "£1-", 4 "(1£)",
    // 5 "-1£", 6 "1-£", 7 "1£-", 8 "-1 £", 9 "-£ 1", 10 "1 £-", 11 "£ 1-", 12 "£ -1", 13 "1- £",
    // 14 "(£ 1)", 15 "(1 £)".
    uint8_t NegCurrFormat = 1;
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    uint8_t CurrencyDecimals = 2;
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    AnsiString CurrencyString = "\xA3";  // the pound sign in Windows-1252
    AnsiString ShortDateFormat = "dd/mm/yyyy";
    AnsiString LongDateFormat = "dd mmmm yyyy";
    AnsiString TimeAMString = "AM";
    AnsiString TimePMString = "PM";
    AnsiString ShortTimeFormat = "hh:nn";
    AnsiString LongTimeFormat = "hh:nn:ss";
    std::array<AnsiString, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<AnsiString, 12> LongMonthNames{"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    // Index 0 is Sunday.
    std::array<AnsiString, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<AnsiString, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                           "Thursday", "Friday", "Saturday"};
    // Two-digit years are placed within the century that ends this many years after the current
    // year; 0 places them in the current century.
    uint16_t TwoDigitYearCenturyWindow = 50;
};

// The process-wide settings every routine without an explicit TFormatSettings uses. Changing them
// is not synchronised: set them at start-up, and pass explicit settings from worker code.
TFormatSettings& FormatSettings();

// A fresh copy of the English (United Kingdom) defaults, independent of FormatSettings().
TFormatSettings DefaultFormatSettings();
