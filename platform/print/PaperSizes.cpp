/*
 * Describes paper sheets in one fixed table, measured in tenths of a millimetre, and finds them by
 * number or by media name. Both lookups scan the table in order and answer a pointer into it, or
 * null when nothing matches.
 */
#include <algorithm>

#include "platform/print/Printers.h"

const std::vector<TPaperInfo>& PaperTable() {
    // Built on the first call and never changed, so the pointers the lookups hand out stay valid.
    static const std::vector<TPaperInfo> table = {
        {1, "Letter", "na_letter_8.5x11in", 2159, 2794},
        {3, "Tabloid", "na_ledger_11x17in", 2794, 4318},
        {5, "Legal", "na_legal_8.5x14in", 2159, 3556},
        {6, "Statement", "na_invoice_5.5x8.5in", 1397, 2159},
        {7, "Executive", "na_executive_7.25x10.5in", 1842, 2667},
        {8, "A3", "iso_a3_297x420mm", 2970, 4200},
        {9, "A4", "iso_a4_210x297mm", 2100, 2970},
        {11, "A5", "iso_a5_148x210mm", 1480, 2100},
        {12, "B4 (JIS)", "jis_b4_257x364mm", 2570, 3640},
        {13, "B5 (JIS)", "jis_b5_182x257mm", 1820, 2570},
        {14, "Folio", "na_foolscap_8.5x13in", 2159, 3302},
        {16, "10x14", "na_10x14_10x14in", 2540, 3556},
        {19, "Envelope #9", "na_number-9_3.875x8.875in", 984, 2254},
        {20, "Envelope #10", "na_number-10_4.125x9.5in", 1048, 2413},
        {27, "Envelope DL", "iso_dl_110x220mm", 1100, 2200},
        {28, "Envelope C5", "iso_c5_162x229mm", 1620, 2290},
        {29, "Envelope C3", "iso_c3_324x458mm", 3240, 4580},
        {30, "Envelope C4", "iso_c4_229x324mm", 2290, 3240},
        {31, "Envelope C6", "iso_c6_114x162mm", 1140, 1620},
        {34, "Envelope B5", "iso_b5_176x250mm", 1760, 2500},
        {37, "Envelope Monarch", "na_monarch_3.875x7.5in", 984, 1905},
        {70, "A6", "iso_a6_105x148mm", 1050, 1480},
    };
    return table;
}

const TPaperInfo* FindPaper(int16_t id) {
    // Letter Small, Note and A4 Small are the same sheets as Letter and A4.
    if (id == 2 || id == 18) id = 1;
    if (id == 10) id = 9;
    // Id 17 shares the entry of 3, so the answer carries Id 3, not the one asked for.
    if (id == 17) id = 3;
    for (const auto& p : PaperTable())
        if (p.Id == id) return &p;
    return nullptr;
}

// The whole name must match. On null, SetPrinterIndex falls back to the reported dimensions and
// GetPapers leaves the medium out.
const TPaperInfo* FindPaperByMedia(const AnsiString& media) {
    for (const auto& p : PaperTable())
        if (p.Media == media) return &p;
    return nullptr;
}
