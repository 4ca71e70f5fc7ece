// Data files met damaged at start: the plain name a damaged file is kept aside under, the copy of a damaged file
// kept before a rebuild replaces it, and the record of what a rebuild lost, kept beside the rebuilt file until the
// planner has told it, so that a planner that ends before its message tells it at the next start.
//
// The record is an INI file (platform/rtl/IniFiles.h) named after the data file with ".repair" added
// ("data.OAK.repair"). It is written whole under another name and renamed into place, so it is whole or absent.
//
// | section       | key        | content                                                                      |
// |---------------|------------|------------------------------------------------------------------------------|
// | `[Repair]`    | `KeptAs`   | the file name, beside the data file, of the damaged file kept as it was      |
// |               |            | before the rebuild; empty when it was not kept                               |
// | `[Table <n>]` | `Name`     | a table of the rebuild, n counted from 1 in the rebuild's order (1000 at    |
// |               |            | most are read)                                                               |
// |               | `RowsKept` | the rows it copied (a number; anything else reads as 0)                      |
// |               | `RowsLost` | the rows it could not read (the same)                                        |
// |               | `Damage`   | why the table was lost whole; empty when it was kept                         |
#pragma once

#include "db/components/OAKDatabase.h"

struct TDataFileRepair {
    // The path of the damaged file kept as it was before the rebuild, beside the data file; empty when none.
    AnsiString KeptAs;
    TOAKRepairResult Result;
};

// Whether a rebuild lost a table or rows of one.
bool RepairLostAnything(const TOAKRepairResult& result);

// Copies `file` and its journal, byte for byte, to DamagedFileName(file) (app/sample/DataFolderLayout.h) and answers that path. Raises, leaving no
// part of a copy, when it cannot.
AnsiString KeepDamagedCopy(const AnsiString& file);
// Removes a kept copy and its journal.
void RemoveDamagedCopy(const AnsiString& kept);

AnsiString RepairRecordFileName(const AnsiString& dataFile);
// Raises when the record cannot be written whole; a record written before is then left as it was.
void WriteRepairRecord(const AnsiString& dataFile, const TDataFileRepair& repair);
// False when there is no record (or it is no record of this layout); `repair` is then left empty.
bool ReadRepairRecord(const AnsiString& dataFile, TDataFileRepair& repair);
void RemoveRepairRecord(const AnsiString& dataFile);
