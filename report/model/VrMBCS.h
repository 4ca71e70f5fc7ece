// Character-wise copying and deletion of single-byte text. The system's text is Windows-1252,
// where every character is one byte, so a character position is a byte position.
#pragma once

#include "platform/os/SysTypes.h"

// The part of text that starts at the 1-based character position index and holds at most count
// characters; empty when index lies beyond the end (or count is not positive).
AnsiString MBCSCopy(const AnsiString& text, int index, int count);
// Removes at most count characters from the 1-based position index; unchanged when index lies
// beyond the end.
void MBCSDelete(AnsiString& text, int index, int count);
