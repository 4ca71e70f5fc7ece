/*
 * Turns style names from forms into style values, answers questions about styles, cuts one cell
 * out of the built-in glyph strip, and stores the table of nine image references of a button face.
 * The table functions work on fixed-size byte blocks with the low byte first, so the stored form
 * does not depend on the machine's byte order.
 */
#include "ui/foundation/ELMButtonBase.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"

namespace {

// The position of a name is cast straight to TELMUserButtonStyle, so the order here must match the
// enum.
const char* const StyleNames[] = {
    "ubsWin31",         "ubsWin40",     "ubsDelphi",       "ubsDelphiFlat",      "ubsFlat",
    "ubsFlatUnColored", "ubsNavigator", "ubsExplorer",     "ubsExplorerColored", "ubsIntegrated",
    "ubsCombo",         "ubsOffice",    "ubsOfficeTransp", "ubsWin40Ext"};

constexpr int32_t GlyphCell = 13;

}  // namespace

TELMUserButtonStyle ELMReadUserButtonStyle(TReader& Reader, bool& OldStyle) {
    const AnsiString name = Reader.ReadIdent();
    for (size_t i = 0; i < std::size(StyleNames); ++i)
        if (name == StyleNames[i]) return TELMUserButtonStyle(i);
    const struct {
        const char* Name;
        TELMUserButtonStyle Style;
    } older[] = {{"ubsWinXP", ubsWin40}, {"ubsWinXPCombo", ubsCombo}, {"ubsWinXPTool", ubsExplorer}};
    for (const auto& o : older)
        if (name == o.Name) {
            // OldStyle is only ever set, never reset, so the caller must initialise it to false.
            OldStyle = true;
            return o.Style;
        }
    throw EReadError("Invalid property value");
}

bool ELMIsFlatButtonStyle(TELMUserButtonStyle Style) {
    switch (Style) {
        case ubsDelphi:
        case ubsDelphiFlat:
        case ubsFlat:
        case ubsNavigator:
        case ubsExplorer:
        case ubsExplorerColored:
        case ubsOffice:
        case ubsOfficeTransp: return true;
        default: return false;
    }
}

int32_t ELMButtonStyleBorderWidth(TELMUserButtonStyle Style) {
    switch (Style) {
        case ubsWin31: return 3;
        case ubsWin40:
        case ubsDelphi:
        case ubsDelphiFlat:
        case ubsNavigator:
        case ubsIntegrated:
        case ubsWin40Ext: return 2;
        default: return 1;
    }
}

void ELMLoadButtonGlyph(TBitmap* Bitmap, int32_t Kind) {
    if (!Bitmap) return;
    Bitmap->LoadFromResourceName("ELMBMPGLYPH");
    // Kind 3 starts at column 26, and columns 26 to 38 move to 0 to 12.
    const int32_t from = (Kind - 1) * GlyphCell;
    // Kind 1 is already at the left edge; a Kind outside the strip moves nothing either and so
    // yields the first cell.
    if (Kind != 1 && from >= 0 && from + GlyphCell <= Bitmap->GetWidth()) {
        for (int32_t y = 0; y < Bitmap->GetHeight(); ++y) {
            uint32_t* row = Bitmap->ScanLine(y);
            std::copy(row + from, row + from + GlyphCell, row);
        }
        Bitmap->Modified();
    }
    // Narrowing must come after the copy, as it cuts off the columns the copy reads from.
    Bitmap->SetWidth(GlyphCell);
}

namespace {

// Bytes 05 01 02 00 give image index 261 and list index 2.
TELMButtonFaceEntry EntryAt(const uint8_t* e) { return {uint16_t(e[0] | e[1] << 8), uint16_t(e[2] | e[3] << 8)}; }

}  // namespace

void ELMReadButtonFaceIndices(TStream& Stream, TELMButtonFace& Face) {
    uint8_t bytes[72];
    Stream.ReadBuffer(bytes, 72);
    // Entry 8 comes from bytes 36 to 39 and entry 0 from bytes 68 to 71; the first 36 bytes are
    // read but not used.
    for (int i = 0; i < 9; ++i) Face.Entries[size_t(i)] = EntryAt(bytes + 36 + 4 * (8 - i));
}

void ELMWriteButtonFaceIndices(TStream& Stream, const TELMButtonFace& Face, TColor TransparentColor) {
    uint8_t image[40];
    for (int i = 0; i < 9; ++i) {
        const TELMButtonFaceEntry& e = Face.Entries[size_t(i)];
        const uint8_t entry[4] = {uint8_t(e.ImageIndex), uint8_t(e.ImageIndex >> 8), uint8_t(e.ListIndex),
                                  uint8_t(e.ListIndex >> 8)};
        std::memcpy(image + 4 * i, entry, 4);
    }
    const uint32_t colour = static_cast<uint32_t>(TransparentColor);
    const uint8_t c[4] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)};
    std::memcpy(image + 36, c, 4);
    // Sends bytes 2 to 37 of the image, leaving out entry 0's image index and the colour's high
    // half. The whole entries follow in the loop below.
    Stream.WriteBuffer(image + 2, 36);
    for (int i = 8; i >= 0; --i) Stream.WriteBuffer(image + 4 * i, 4);
}

void ELMReadOldButtonFaceIndices(TStream& Stream, TELMButtonFace& Face) {
    uint8_t bytes[64];
    // All 64 bytes are consumed although only the first 36 are used, so the stream ends up behind
    // the table.
    Stream.ReadBuffer(bytes, 64);
    for (int i = 0; i < 9; ++i) Face.Entries[size_t(i)] = EntryAt(bytes + 4 * i);
}
