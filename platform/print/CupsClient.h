// The print server seen through libcups: its destinations with what they report, and job
// submission. Every request runs on one connection with short connect and read timeouts, and the
// listing has a deadline over all of it, so an absent, stuck or damaged server costs seconds at
// most. Internal to platform/print.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/os/SysTypes.h"

struct TCupsMedia {
    AnsiString Name;    // "iso_a4_210x297mm"
    int32_t Width = 0;  // hundredths of a millimetre
    int32_t Length = 0;
    int32_t Left = 0, Right = 0, Top = 0, Bottom = 0;  // unprintable margins
};

struct TCupsDestination {
    AnsiString Name;
    AnsiString DeviceUri;
    bool IsDefault = false;
    int32_t Dpi = 300;
    TCupsMedia DefaultMedia;
    std::vector<TCupsMedia> Media;
    std::vector<AnsiString> Sources;
    bool Duplex = false;
    bool Collate = false;
    int32_t MaxCopies = 1;
};

struct TCupsJobOptions {
    int32_t Copies = 1;
    bool Collate = false;
    int Duplex = 0;     // 0 one-sided, 1 long edge, 2 short edge
    AnsiString Media;   // empty = the printer's default
    AnsiString Source;  // empty = automatic
};

// The server's destinations; empty when there is no server or it does not list them in time. A
// destination whose capabilities were not read in time keeps the defaults above.
std::vector<TCupsDestination> CupsDestinations();
// Sends a PDF file as a job; answers the job id, or 0 with `error` set.
int32_t CupsSubmit(const AnsiString& destination, const AnsiString& fileName, const AnsiString& title,
                   const TCupsJobOptions& options, AnsiString& error);
