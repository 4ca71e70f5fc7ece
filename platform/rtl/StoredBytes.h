// Stored bytes as an error message shows them, so that a damaged file or a foreign answer never puts raw bytes in
// front of the user.
#pragma once

#include <cstddef>

#include "platform/os/SysTypes.h"

// At most `limit` of the bytes, printable ASCII as it is and any other byte (the backslash too) as "\xHH", with
// "..." when more follow: "SQL\x00..." for a signature.
AnsiString StoredBytesText(const AnsiString& bytes, size_t limit = 32);
