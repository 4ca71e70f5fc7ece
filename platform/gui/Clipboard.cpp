/*
 * Forwards reads and writes to the GUI backend and keeps no text itself; HasFormat knows only
 * CF_TEXT and reports empty text as absent.
 */
#include "platform/gui/Clipboard.h"

#include "platform/gui/Backend.h"

AnsiString TClipboard::GetAsText() const { return Backend().GetClipboardText(); }
void TClipboard::SetAsText(const AnsiString& value) { Backend().SetClipboardText(value); }
bool TClipboard::HasFormat(uint32_t format) const { return format == CF_TEXT && !GetAsText().empty(); }
void TClipboard::Clear() { Backend().SetClipboardText(AnsiString()); }

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}
