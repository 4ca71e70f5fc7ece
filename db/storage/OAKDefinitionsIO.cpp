/*
 * Turns bytes, integers and short strings into the byte layout of the stored definitions and back,
 * with integers stored least significant byte first. The string routines build on the integer ones
 * and pass the caller's codes down to the stream transfers. The stream carries no type marks, so a
 * reader must be called in the same order and with the same prefix width as its writer.
 */
#include "db/storage/OAKDefinitionsIO.h"

#include "db/storage/OAKException.h"
#include "db/storage/OAKStreams.h"
#include "platform/rtl/ByteOrder.h"

namespace oakdefs {

void WriteU8(TStream& stream, uint8_t value, int32_t code) { WriteBufferToStream(&value, 1, stream, code); }

uint8_t ReadU8(TStream& stream, int32_t code) {
    uint8_t value = 0;
    ReadBufferFromStream(&value, 1, stream, code);
    return value;
}

void WriteI32(TStream& stream, int32_t value, int32_t code) {
    uint8_t bytes[4];
    StoreLE(bytes, value);
    WriteBufferToStream(bytes, 4, stream, code);
}

int32_t ReadI32(TStream& stream, int32_t code) {
    uint8_t bytes[4];
    ReadBufferFromStream(bytes, 4, stream, code);
    return LoadLE<int32_t>(bytes);
}

void WriteI64(TStream& stream, int64_t value, int32_t code) {
    uint8_t bytes[8];
    StoreLE(bytes, value);
    WriteBufferToStream(bytes, 8, stream, code);
}

int64_t ReadI64(TStream& stream, int32_t code) {
    uint8_t bytes[8];
    ReadBufferFromStream(bytes, 8, stream, code);
    return LoadLE<int64_t>(bytes);
}

void WriteShortString(TStream& stream, const AnsiString& text, int32_t lengthCode, int32_t bytesCode) {
    // One byte counts the characters, so a text of 300 is stored as its first 255 without an
    // error; WritePrefixedShortString throws instead.
    uint8_t length = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
    WriteU8(stream, length, lengthCode);
    if (length > 0) WriteBufferToStream(text.data(), length, stream, bytesCode);
}

AnsiString ReadShortString(TStream& stream, int32_t lengthCode, int32_t bytesCode) {
    uint8_t length = ReadU8(stream, lengthCode);
    AnsiString text(length, '\0');
    if (length > 0) ReadBufferFromStream(text.data(), length, stream, bytesCode);
    return text;
}

void WritePrefixedShortString(TStream& stream, const AnsiString& text, bool wordPrefix, int32_t lengthCode,
                              int32_t bytesCode) {
    // The prefix holds the length plus one: one byte leaves room for 254 characters (254 + 1 =
    // 255), while with four bytes the inner length byte sets the limit of 255.
    size_t limit = wordPrefix ? 255 : 254;
    if (text.size() > limit) throw EOAKException(10602, "Name too long to be stored: '%s'", {text});
    // With a one-byte prefix, "abc" is stored as 4, 3, a, b, c.
    int32_t total = static_cast<int32_t>(text.size()) + 1;
    if (wordPrefix)
        WriteI32(stream, total, lengthCode);
    else
        WriteU8(stream, static_cast<uint8_t>(total), lengthCode);
    AnsiString bytes(1, static_cast<char>(text.size()));
    bytes += text;
    WriteBufferToStream(bytes.data(), total, stream, bytesCode);
}

AnsiString ReadPrefixedShortString(TStream& stream, bool wordPrefix, int32_t lengthCode, int32_t bytesCode) {
    int32_t total = wordPrefix ? ReadI32(stream, lengthCode) : ReadU8(stream, lengthCode);
    // The total includes the length byte, so 1 is an empty name and 256 the longest (1 + 255). The
    // check comes before the buffer is sized from it.
    if (total < 1 || total > 256) throw EOAKException(10601, "Invalid stored name length %d", {total});
    AnsiString bytes(static_cast<size_t>(total), '\0');
    ReadBufferFromStream(bytes.data(), total, stream, bytesCode);
    if (static_cast<uint8_t>(bytes[0]) != total - 1)
        throw EOAKException(10601, "Invalid stored name length %d",
                            {static_cast<int32_t>(static_cast<uint8_t>(bytes[0]))});
    return bytes.substr(1);
}

int32_t CheckCount(TStream& stream, int32_t count, int32_t minItemSize) {
    int64_t remaining = stream.GetSize() - stream.GetPosition();
    // The product is taken in 64 bits so that a huge count cannot wrap round and pass. With 100
    // bytes left and 12 per item, 8 is accepted (96) and 9 refused (108).
    if (count < 0 || static_cast<int64_t>(count) * minItemSize > remaining)
        throw EOAKException(10605, "Invalid stored count %d", {count});
    return count;
}

}  // namespace oakdefs
