// The parts of the planner's data folder and how a part that is missing, or a report project that cannot be read,
// is made anew from the program's own copy:
//
// | part           | made when                                 | made from                                   |
// |----------------|-------------------------------------------|---------------------------------------------|
// | "data.OAK"     | absent                                    | the sample topics built in (SampleTopics.h) |
// | "data2.OAK"    | absent                                    | an empty Topic List, table "temp"           |
// | "Loaded"       | absent                                    | an empty folder                             |
// | "Project1.vro" | absent, empty, or the report engine's     | built in code (ReportProjects.h)            |
// | "Project2.vro" | reader refuses it (loaded whole, as the   |                                             |
// | "Kelbo.vro"    | planner loads it to print)                |                                             |
//
// A report project that cannot be read is first kept aside, as it was, under a plain name beside it
// ("Project1 (damaged).vro"). A data file present is never touched here: its start meets it. Nothing of another
// kind in a part's place (a folder where a file belongs, a file where "Loaded" belongs) is moved or made.
#pragma once

#include <vector>

#include "platform/os/SysTypes.h"

enum class TLayoutAction {
    Made,      // it was missing and has been made
    Replaced,  // it could not be read: kept aside and made anew
    Failed     // it is missing or cannot be read, and could not be made
};

struct TLayoutStep {
    AnsiString Name;  // the part's name in the data folder
    TLayoutAction Action;
    AnsiString Aside;  // the name the old file is kept under, when it was moved aside
    AnsiString Cause;  // Replaced: why it could not be read; Failed: why it could not be made
};

// Makes what `folder` lacks, part by part in the order of the table above; answers a step for each part made or
// not made, none for a part in order.
std::vector<TLayoutStep> CompleteDataFolder(const AnsiString& folder);

// Whether the report engine's reader loads the project `fileName` whole; else why not.
bool ReportProjectReads(const AnsiString& fileName, AnsiString& cause);

// The plain name beside `file` under which a damaged file is kept: "<name> (damaged).<ext>", numbered from 2
// ("<name> (damaged 2).<ext>") when that name or its journal is taken.
AnsiString DamagedFileName(const AnsiString& file);
