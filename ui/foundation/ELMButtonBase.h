// Button styles and button-face tables shared by buttons, glyphs and the button face
// controller: the style tests, reading older style names from forms, and the built-in glyph
// bitmap "ELMBMPGLYPH" (a row of 13 x 14 pixel cells).
#pragma once

#include <array>
#include <cstdint>

#include "ui/foundation/ELMGraph.h"

class TBitmap;
class TReader;
class TStream;

// Reads a button style identifier; the older "ubsWinXP" (ubsWin40), "ubsWinXPCombo" (ubsCombo)
// and "ubsWinXPTool" (ubsExplorer) are accepted and set OldStyle. Raises EReadError for an
// unknown name.
TELMUserButtonStyle ELMReadUserButtonStyle(TReader& Reader, bool& OldStyle);
bool ELMIsFlatButtonStyle(TELMUserButtonStyle Style);
// 3 for ubsWin31; 2 for ubsWin40, ubsDelphi, ubsDelphiFlat, ubsNavigator, ubsIntegrated and
// ubsWin40Ext; 1 for the others.
int32_t ELMButtonStyleBorderWidth(TELMUserButtonStyle Style);
// Bitmap becomes cell Kind (1..8) of the built-in glyph strip, 13 pixels wide.
void ELMLoadButtonGlyph(TBitmap* Bitmap, int32_t Kind);

// One entry per button state (0..8): an image index and a list index of an image list.
struct TELMButtonFaceEntry {
    uint16_t ImageIndex = 0;
    uint16_t ListIndex = 0;
    bool operator==(const TELMButtonFaceEntry&) const = default;
};

class TELMButtonFace {
public:
    std::array<TELMButtonFaceEntry, 9> Entries{};

    void Clear() { Entries.fill(TELMButtonFaceEntry{}); }
    void Assign(const TELMButtonFace& Source) { Entries = Source.Entries; }
    bool operator==(const TELMButtonFace&) const = default;
};

// The stored face table "ButtonFaceIndicesNew2", 72 bytes:
//   bytes 0..35   nine 4-byte values, the k-th being the four bytes that start two bytes into
//                 entry k of the table followed by the 4-byte transparent colour (so the last
//                 ends with the colour's low half);
//   bytes 36..71  the entries whole (image index, list index; 16 bits each, little-endian)
//                 from entry 8 down to entry 0.
// Reading takes the table from the second block; a short stream raises EReadError.
void ELMReadButtonFaceIndices(TStream& Stream, TELMButtonFace& Face);
void ELMWriteButtonFaceIndices(TStream& Stream, const TELMButtonFace& Face, TColor TransparentColor);
// The older 64-byte tables ("ButtonFaceIndices", "ButtonFaceIndicesNew"): the first nine 4-byte
// entries are the table.
void ELMReadOldButtonFaceIndices(TStream& Stream, TELMButtonFace& Face);
