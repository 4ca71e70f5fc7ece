// Copying the current value of one dataset field into another (the table copy and restructuring use it).
//
// By the source field's type: a large integer is copied as one; variable bytes are copied raw into a variable
// bytes field; BLOB to BLOB goes stream to stream, leaving out the 8-byte graphic header (word 1, word 0x0100,
// u32 size equal to the stream size less 8) when the source begins with one; a wide string and a BLOB meet as
// the string's UTF-16 code units; any other pair goes through the value as a Variant. A null source makes the
// destination null.
#pragma once

class TField;

// 0 "Nil pointer occured" for a missing field or a BLOB field without a dataset.
void AssignFieldData(TField* source, TField* destination);
