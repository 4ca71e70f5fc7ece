/*
 * Keeps BLOB values as entries in one shared stream: a fixed 20-byte head followed by the payload.
 * Both append calls go through AppendHead, so an entry's position is the stream's size just before
 * the write. Both read calls go through ReadHead, which validates the stored size before any
 * payload is allocated or copied. Payloads travel in bounded chunks, and a short read or write
 * raises an exception. Appends leave the stream at its end, while reads put the old position back
 * once they succeed.
 */
#include "db/storage/OAKTemporaryBlobs.h"

#include <algorithm>
#include <cstring>

#include "db/storage/OAKException.h"
#include "db/storage/OAKStreams.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// Stream reads and writes take 32-bit counts while entry sizes are 64-bit, so each chunk size cut
// to this bound fits an int32_t. The type is int64_t so that std::min accepts it next to a 64-bit
// count.
constexpr int64_t CopyChunk = 65536;

const char* const SWriteText =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";

[[noreturn]] void ReadFailed(TOAKStream& stream, int64_t position, int64_t blockSize, int64_t done) {
    throw EOAKException(10142,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {position, stream.GetSize(), blockSize, done});
}

void WriteChecked(TOAKStream& stream, const void* bytes, int32_t count, int32_t errorCode) {
    // Taken before the write, so the error reports where the block began, not where a short write
    // stopped.
    const int64_t position = stream.Seek(0, soFromCurrent);
    const int32_t done = stream.Write(bytes, count);
    if (done != count) throw EOAKException(errorCode, SWriteText, {position, stream.GetSize(), count, done});
}

// Positions the stream at its end and writes the entry head there; answers the entry's position.
int64_t AppendHead(TOAKStream& stream, const uint32_t words[3], int64_t size, const TOAKTemporaryBlobErrors& errors) {
    const int64_t end = stream.GetSize();
    const int64_t reached = stream.Seek(end, soFromBeginning);
    // The position is the entry's only name, so a seek that lands elsewhere must stop the append
    // before anything is written.
    if (reached != end)
        throw EOAKException(errors.Seek, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {end, reached, stream.GetSize()});
    uint8_t head[OAKTemporaryBlobHeadSize];
    // Fills bytes 0, 4 and 8 with the words; the 64-bit size then takes bytes 12 to 19, which
    // completes the 20.
    for (int i = 0; i < 3; ++i) StoreLE(head, 4 * i, words[i]);
    StoreLE(head + 12, size);
    WriteChecked(stream, head, OAKTemporaryBlobHeadSize, errors.Write);
    return end;
}

// Reads the head of the entry at the position; answers its stored size, checked against the stream, and leaves
// the stream just past the head.
int64_t ReadHead(TOAKStream& stream, int64_t position, uint32_t words[3]) {
    const int64_t reached = stream.Seek(position, soFromBeginning);
    // The sign is tested separately, so a negative position is refused even if Seek echoes it
    // back.
    if (position < 0 || reached != position)
        throw EOAKException(10141, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {position, reached, stream.GetSize()});
    uint8_t head[OAKTemporaryBlobHeadSize];
    const int32_t done = stream.Read(head, OAKTemporaryBlobHeadSize);
    if (done != OAKTemporaryBlobHeadSize) ReadFailed(stream, position, OAKTemporaryBlobHeadSize, done);
    const int64_t stored = LoadLE<int64_t>(head + 12);
    // Subtracting from the stream size avoids the overflow that position + stored could hit with a
    // damaged size. With a 120-byte stream and an entry at 50, at most 120 - 50 - 20 = 50 bytes
    // are accepted. Zero is valid.
    if (stored < 0 || stored > stream.GetSize() - position - OAKTemporaryBlobHeadSize)
        ReadFailed(stream, position, stored, 0);
    // Filled only after the size check, so a rejected entry leaves the caller's words unchanged.
    for (int i = 0; i < 3; ++i) words[i] = LoadLE<uint32_t>(head, 4 * i);
    return stored;
}

// Moves count bytes from source to target, each at its current position.
void Copy(TOAKStream& source, TOAKStream& target, int64_t count, int32_t writeError) {
    // A count of zero gives an empty chunk and skips the loop. Source and target must be different
    // streams, because each turn relies on both positions advancing independently.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min(count, CopyChunk)));
    while (count > 0) {
        const int32_t n = static_cast<int32_t>(std::min(count, CopyChunk));
        const int64_t at = source.Seek(0, soFromCurrent);
        const int32_t got = source.Read(chunk.data(), n);
        if (got != n) ReadFailed(source, at, n, got);
        WriteChecked(target, chunk.data(), n, writeError);
        count -= n;
    }
}

}  // namespace

int64_t OAKTemporaryBlob::Append(TOAKStream& stream, const uint32_t words[3], const void* data, int64_t size,
                                 const TOAKTemporaryBlobErrors& errors) {
    const int64_t position = AppendHead(stream, words, size, errors);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // 150000 bytes go out as 65536, 65536 and 18928. With a size of 0 only the head is written and
    // data is not read.
    for (int64_t written = 0; written < size;) {
        const int32_t n = static_cast<int32_t>(std::min(size - written, CopyChunk));
        WriteChecked(stream, bytes + written, n, errors.Write);
        written += n;
    }
    return position;
}

int64_t OAKTemporaryBlob::AppendStream(TOAKStream& stream, const uint32_t words[3], TOAKStream& source,
                                       const TOAKTemporaryBlobErrors& errors) {
    // Measured first because the head, which carries the size, precedes the payload. If source
    // then delivers fewer bytes, Copy raises the read error.
    const int64_t size = source.GetSize();
    const int64_t position = AppendHead(stream, words, size, errors);
    if (source.Seek(0, soFromBeginning) != 0) ReadFailed(source, 0, size, 0);
    Copy(source, stream, size, errors.Write);
    return position;
}

void OAKTemporaryBlob::Read(TOAKStream& stream, int64_t position, uint32_t words[3], std::vector<uint8_t>& data) {
    const int64_t saved = stream.Seek(0, soFromCurrent);
    const int64_t stored = ReadHead(stream, position, words);
    // ReadHead has bounded stored by the stream's size, so a damaged head cannot demand a larger
    // buffer. Earlier contents of data are replaced.
    data.resize(static_cast<size_t>(stored));
    for (int64_t done = 0; done < stored;) {
        const int32_t n = static_cast<int32_t>(std::min(stored - done, CopyChunk));
        const int32_t got = stream.Read(data.data() + done, n);
        // A negative result from Read counts as zero, so the reported total is never less than
        // what was already read.
        if (got != n) ReadFailed(stream, position, stored, done + std::max(got, 0));
        done += n;
    }
    stream.Seek(saved, soFromBeginning);
}

int64_t OAKTemporaryBlob::CopyTo(TOAKStream& stream, int64_t position, uint32_t words[3], TOAKStream& target) {
    const int64_t saved = stream.Seek(0, soFromCurrent);
    const int64_t stored = ReadHead(stream, position, words);
    // The code applies to target only; a failed read of stream still raises 10142.
    Copy(stream, target, stored, 10143);
    stream.Seek(saved, soFromBeginning);
    return stored;
}
