/*
 * Publishes Height and Size but stores Size alone, so a single measure fixes the height.
 */
#include "report/model/VrFont.h"

#include "platform/rtl/PropInfo.h"

void TVeroFont::DeclareProperties(TPropTableBuilder& table) {
    TPropDeclarer<TVeroFont> d(table);
    d.Integer("Height", &TFont::GetHeight, &TFont::SetHeight).Stored(false);
    d.Integer("Size", &TFont::GetSize, &TFont::SetSize).Stored(true);
}
