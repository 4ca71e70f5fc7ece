// Names shared by the seed generator and the targets that read what it writes.
#pragma once

// The database component name and the password of the encrypted seed database.
inline constexpr const char* kFuzzDatabaseName = "FuzzData";
inline constexpr const char* kFuzzDatabasePassword = "fuzz-password";
