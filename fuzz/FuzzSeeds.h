// Names shared by the seed generator and the targets that read what it writes.
#pragma once

// The database component name and the password of the encrypted seed database.
inline constexpr const char* kFuzzDatabaseName = "FuzzData";
inline constexpr const char* kFuzzDatabasePassword = "fuzz-password";
// Separates the print server's answers in an input of the printserver target.
inline constexpr const char* kFuzzAnswerSeparator = "\n--answer--\n";
// The IPP operations the printserver target's answers belong to, in input order: the printer list, the default
// printer, a printer's attributes, a job's creation, its document; 0 ends the list (its answer serves any other).
inline constexpr int kFuzzAnswerOperations[] = {0x4002, 0x4001, 0x000B, 0x0005, 0x0006, 0};
