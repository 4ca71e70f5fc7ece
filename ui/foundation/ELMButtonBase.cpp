#include "ui/foundation/ELMButtonBase.h"

#include <algorithm>

#include "platform/gfx/Bitmap.h"
#include "platform/rtl/Filer.h"

namespace {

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
    const int32_t from = (Kind - 1) * GlyphCell;
    if (Kind != 1 && from >= 0 && from + GlyphCell <= Bitmap->GetWidth()) {
        for (int32_t y = 0; y < Bitmap->GetHeight(); ++y) {
            uint32_t* row = Bitmap->ScanLine(y);
            std::copy(row + from, row + from + GlyphCell, row);
        }
        Bitmap->Modified();
    }
    Bitmap->SetWidth(GlyphCell);
}
