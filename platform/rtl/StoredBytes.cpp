/*
 * Turns stored bytes into printable text, stopping at the limit.
 */
#include "platform/rtl/StoredBytes.h"

AnsiString StoredBytesText(const AnsiString& bytes, size_t limit) {
    static const char kHex[] = "0123456789ABCDEF";
    AnsiString text;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        // Unsigned, since a negative char would index kHex out of range; 0x9C gives '9' and 'C'.
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += kHex[c >> 4];
            text += kHex[c & 15];
        }
    }
    if (bytes.size() > limit) text += "...";
    return text;
}
