/*
 * Moves bytes to and from an operating system handle, a growable memory block or a string. The
 * concrete streams answer Read and Write with the count really moved and Seek with the new
 * position or -1; ReadBuffer and WriteBuffer turn a short count into an exception, and CopyFrom
 * and the load and save methods build on them. A handle stream leaves its position to the system,
 * while the other two keep it in FPosition.
 */
#include "platform/rtl/Streams.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "platform/os/Files.h"
#include "platform/os/OSError.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Clamps a requested position into [0, INT64_MAX]; a negative result means a bad seek.
int64_t SeekTarget(int64_t base, int64_t offset) {
    // Written as a subtraction because testing base + offset would itself overflow. The callers
    // pass a base of 0 or more, so adding a negative offset cannot overflow either.
    if (offset > 0 && base > INT64_MAX - offset) return INT64_MAX;
    return base + offset;
}

}  // namespace

// A zero count succeeds without calling Read. On a short read the bytes already received stay in
// the buffer and the position has moved.
void TStream::ReadBuffer(void* buffer, int32_t count) {
    if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
    if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EWriteError("Stream write error");
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    // Zero means the whole source from its start; any other count is copied from the source's
    // current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    // Catches both a negative argument and a negative size from the source.
    if (count < 0) throw EReadError("Stream read error");
    constexpr int32_t kChunk = 61440;
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, kChunk)));
    int64_t left = count;
    while (left > 0) {
        // 100000 bytes travel as 61440 and then 38560, so the buffer never grows beyond one chunk.
        int32_t n = static_cast<int32_t>(std::min<int64_t>(left, kChunk));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

// Finds the size by moving to the end and back, so the position is the same afterwards.
int64_t TStream::GetSize() {
    int64_t position = Seek(0, soCurrent);
    int64_t size = Seek(0, soEnd);
    Seek(position, soBeginning);
    return size;
}

void TStream::SetSize(int64_t) {}

int32_t THandleStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    uint32_t done = 0;
    // A failed read looks like the end of the data; ReadBuffer raises EReadError for either.
    if (!ReadFile(FHandle, buffer, static_cast<uint32_t>(count), &done)) return 0;
    return static_cast<int32_t>(done);
}

int32_t THandleStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    uint32_t done = 0;
    // Failure shows through `done`, which starts at 0 and is compared with the count in
    // WriteBuffer.
    WriteFile(FHandle, buffer, static_cast<uint32_t>(count), &done);
    return static_cast<int32_t>(done);
}

int64_t THandleStream::Seek(int64_t offset, TSeekOrigin origin) {
    uint32_t method = origin == soBeginning ? FILE_BEGIN : origin == soCurrent ? FILE_CURRENT : FILE_END;
    int64_t result = -1;
    if (!SetFilePointerEx(FHandle, offset, &result, method)) return -1;
    return result;
}

void THandleStream::SetSize(int64_t newSize) {
    int64_t position = GetPosition();
    if (newSize < 0 || Seek(newSize, soBeginning) < 0 || !SetEndOfFile(FHandle)) {
        // Taken before the Seek below, which may replace the last error.
        uint32_t code = GetLastError();
        if (position >= 0) Seek(position, soBeginning);
        throw EStreamError("Stream size could not be changed. " + OSErrorMessage(code));
    }
    // Setting the size moved the position, so it is put back, but no further than the new end:
    // position 100 with size 40 becomes 40.
    Seek(std::min(position, newSize), soBeginning);
}

TFileStream::TFileStream(const AnsiString& fileName, uint16_t mode)
    : THandleStream(INVALID_HANDLE_VALUE), FFileName(fileName) {
    if (mode == fmCreate) {
        FHandle = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (FHandle == INVALID_HANDLE_VALUE)
            throw EFCreateError("Cannot create file \"" + fileName + "\". " + OSErrorMessage(GetLastError()));
        return;
    }
    static constexpr uint32_t kAccess[3] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
    static constexpr uint32_t kShare[5] = {0, 0, FILE_SHARE_READ, FILE_SHARE_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
    // The low two bits select the access and bits 4 to 7 the sharing: mode 0x22 gives 2 and 2,
    // which is read and write access with FILE_SHARE_READ.
    unsigned access = mode & 0x3;
    unsigned share = (mode & 0xF0) >> 4;
    // Access 3 and sharing 5 to 15 have no table entry, so they must be refused before the tables
    // are indexed.
    if (access > 2 || share > 4)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + OSErrorMessage(ERROR_INVALID_PARAMETER));
    FHandle = CreateFileA(fileName, kAccess[access], kShare[share], OPEN_EXISTING);
    if (FHandle == INVALID_HANDLE_VALUE)
        throw EFOpenError("Cannot open file \"" + fileName + "\". " + OSErrorMessage(GetLastError()));
}

TFileStream::~TFileStream() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    // Seek may leave the position beyond the end, where there is nothing to read.
    if (count <= 0 || FPosition >= FSize) return 0;
    int64_t n = std::min<int64_t>(count, FSize - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<int32_t>(n);
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    // Keeps the sum on the next line from overflowing.
    if (count <= 0 || FPosition > INT64_MAX - count) return 0;
    int64_t end = FPosition + count;
    // After a seek beyond the end this also brings in the gap, which reads as zeros.
    if (end > FSize) SetSize(end);
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FSize;
    int64_t target = SeekTarget(base, offset);
    if (target < 0) return -1;
    FPosition = target;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError("Stream size could not be changed");
    try {
        // FData.size() is the room available and FSize the logical length. Growing from 100 to 101
        // bytes makes room for max(101, 150) = 150.
        if (static_cast<uint64_t>(newSize) > FData.size()) {
            // Grow geometrically so that many small writes stay linear.
            size_t capacity = std::max<size_t>(static_cast<size_t>(newSize), FData.size() + FData.size() / 2);
            FData.resize(capacity);
        }
    } catch (const std::bad_alloc&) {
        throw EStreamError("Out of memory while expanding memory stream");
    } catch (const std::length_error&) {
        throw EStreamError("Out of memory while expanding memory stream");
    }
    // Clears the cut-off bytes while FSize still holds the old length, so that growing again shows
    // zeros rather than old data.
    if (newSize < FSize) std::fill(FData.begin() + newSize, FData.begin() + FSize, 0);
    FSize = newSize;
    if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::Clear() {
    FData.clear();
    FData.shrink_to_fit();
    FSize = 0;
    FPosition = 0;
}

// Replaces the contents with the whole source, whatever its position, and ends with this stream at
// 0. The loop is needed because ReadBuffer takes a 32-bit count.
void TMemoryStream::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    int64_t size = stream.GetSize();
    SetSize(size);
    FPosition = 0;
    int64_t done = 0;
    while (done < size) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(size - done, INT32_MAX));
        stream.ReadBuffer(FData.data() + done, n);
        done += n;
    }
}

// Writes everything from the first byte, without using or moving FPosition.
void TMemoryStream::SaveToStream(TStream& stream) {
    int64_t done = 0;
    while (done < FSize) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(FSize - done, INT32_MAX));
        stream.WriteBuffer(FData.data() + done, n);
        done += n;
    }
}

int32_t TStringStream::Read(void* buffer, int32_t count) {
    int64_t size = GetSize();
    if (count <= 0 || FPosition >= size) return 0;
    int64_t n = std::min<int64_t>(count, size - FPosition);
    std::memcpy(buffer, FDataString.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return static_cast<int32_t>(n);
}

int32_t TStringStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // Overwrites first and extends only as needed: with 5 bytes, position 3 and count 4, the end
    // is 7 and two bytes are added.
    size_t end = static_cast<size_t>(FPosition) + static_cast<size_t>(count);
    if (end > FDataString.size()) FDataString.resize(end, '\0');
    std::memcpy(FDataString.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = static_cast<int64_t>(end);
    return count;
}

int64_t TStringStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : GetSize();
    int64_t target = SeekTarget(base, offset);
    if (target < 0) return -1;
    // Stops at the end of the string, unlike TMemoryStream, where the position may pass it.
    FPosition = std::min(target, GetSize());
    return FPosition;
}

void TStringStream::SetSize(int64_t newSize) {
    if (newSize < 0) throw EStreamError("Stream size could not be changed");
    FDataString.resize(static_cast<size_t>(newSize), '\0');
    if (FPosition > newSize) FPosition = newSize;
}

// Returns what is left when fewer than `count` bytes remain, instead of raising.
AnsiString TStringStream::ReadString(int32_t count) {
    int64_t size = GetSize();
    if (count <= 0 || FPosition >= size) return AnsiString();
    int64_t n = std::min<int64_t>(count, size - FPosition);
    AnsiString result = FDataString.substr(static_cast<size_t>(FPosition), static_cast<size_t>(n));
    FPosition += n;
    return result;
}

void TStringStream::WriteString(const AnsiString& value) {
    WriteBuffer(value.data(), static_cast<int32_t>(value.size()));
}

void TMemoryStream::LoadFromFile(const AnsiString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void TMemoryStream::SaveToFile(const AnsiString& fileName) {
    // An existing file is emptied here, before the contents are written.
    TFileStream stream(fileName, fmCreate);
    SaveToStream(stream);
}
