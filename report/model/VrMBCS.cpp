/*
 * Copies or deletes by 1-based position; a position below 1 counts as 1, and a count past the end
 * stops there.
 */
#include "report/model/VrMBCS.h"

AnsiString MBCSCopy(const AnsiString& text, int index, int count) {
    if (index < 1) index = 1;
    if (count <= 0 || size_t(index) > text.size()) return AnsiString();
    return text.substr(size_t(index - 1), size_t(count));
}

void MBCSDelete(AnsiString& text, int index, int count) {
    if (index < 1) index = 1;
    if (count <= 0 || size_t(index) > text.size()) return;
    text.erase(size_t(index - 1), size_t(count));
}
