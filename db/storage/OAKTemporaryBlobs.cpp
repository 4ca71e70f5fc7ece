#include "db/storage/OAKTemporaryBlobs.h"

#include <cstring>
#include <limits>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKStreams.h"

namespace {

[[noreturn]] void ReadFailed(TOAKStream& stream, int64_t position, int64_t blockSize, int64_t done)
{
    throw EOAKException(10142,
                        "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {position, stream.GetSize(), blockSize, done});
}

}  // namespace

int64_t OAKTemporaryBlob::Append(TOAKStream& stream, const uint32_t words[3], const void* data, int32_t size)
{
    const int64_t end = stream.GetSize();
    const int64_t reached = stream.Seek(end, soFromBeginning);
    if (reached != end)
        throw EOAKException(10507, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {end, reached, stream.GetSize()});
    uint8_t head[OAKTemporaryBlobHeadSize];
    std::memcpy(head, words, 12);
    const int64_t stored = size;
    std::memcpy(head + 12, &stored, 8);
    auto write = [&](const void* bytes, int32_t count) {
        const int32_t done = stream.Write(bytes, count);
        if (done != count)
            throw EOAKException(10508,
                                "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes "
                                "Write = %d",
                                {end, stream.GetSize(), count, done});
    };
    write(head, OAKTemporaryBlobHeadSize);
    if (size > 0)
        write(data, size);
    return end;
}

void OAKTemporaryBlob::Read(TOAKStream& stream, int64_t position, uint32_t words[3], uint8_t*& data, int32_t& size)
{
    const int64_t saved = stream.Seek(0, soFromCurrent);
    const int64_t reached = stream.Seek(position, soFromBeginning);
    if (position < 0 || reached != position)
        throw EOAKException(10141, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {position, reached, stream.GetSize()});
    uint8_t head[OAKTemporaryBlobHeadSize];
    const int32_t done = stream.Read(head, OAKTemporaryBlobHeadSize);
    if (done != OAKTemporaryBlobHeadSize)
        ReadFailed(stream, position, OAKTemporaryBlobHeadSize, done);
    int64_t stored = 0;
    std::memcpy(&stored, head + 12, 8);
    if (stored < 0 || stored > stream.GetSize() - position - OAKTemporaryBlobHeadSize ||
        stored > std::numeric_limits<int32_t>::max())
        ReadFailed(stream, position, stored, 0);
    uint8_t* block = nullptr;
    if (stored > 0) {
        block = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(static_cast<int32_t>(stored)));
        const int32_t got = stream.Read(block, static_cast<int32_t>(stored));
        if (got != stored) {
            OAKMemoryManager().FreeBlock(block);
            ReadFailed(stream, position, stored, got);
        }
    }
    stream.Seek(saved, soFromBeginning);
    std::memcpy(words, head, 12);
    data = block;
    size = static_cast<int32_t>(stored);
}
