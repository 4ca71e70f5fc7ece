/*
 * Moves bytes between memory, files and other streams behind one interface of read, write, seek
 * and resize. The base class copies whole streams or ranges block by block through those calls, so
 * it works for each kind of storage. A temporary stream forwards to the memory or file stream it
 * currently holds and uses the same copying to change from one to the other. Reads and writes
 * report short transfers by their count; the copy loops and the checked routines at the end turn
 * such counts into exceptions.
 */
#include "db/storage/OAKStreams.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"
#include "platform/os/FileUtils.h"
#include "platform/os/Files.h"
#include "platform/os/OSError.h"

namespace {

constexpr const char* SReadText =
    "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr const char* SWriteText =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";

}  // namespace

// ---- TOAKStream ----

int64_t TOAKStream::GetSize() {
    // The size is found by seeking to the end and back, so the position moves for a moment even
    // though this only asks a question. File streams use this version.
    int64_t position = Seek(0, soFromCurrent);
    int64_t size = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return size;
}

void TOAKStream::DoProgress(double percent) {
    if (FOnProgress) FOnProgress(this, percent);
}

void TOAKStream::SaveToStream(TStream& destination) {
    if (FBlockSize <= 0) throw EOAKException(10418, "Stream block size = 0 is not allowed");
    // The bytes land at the destination's current position, while this stream is read from its
    // start whatever its own position is.
    int64_t ownPosition = GetPosition();
    int64_t destPosition = destination.GetPosition();
    SetPosition(0);
    DoProgress(0.0);
    int64_t size = GetSize();
    std::vector<uint8_t> buffer(static_cast<size_t>(FBlockSize));
    int64_t copied = 0;
    while (copied < size) {
        // The smaller value is chosen in 64 bits before narrowing, as the rest may not fit 32
        // bits. With blocks of 102,400, a stream of 250,000 bytes goes in pieces of 102,400,
        // 102,400 and 45,200.
        int32_t n = static_cast<int32_t>(std::min<int64_t>(FBlockSize, size - copied));
        int64_t before = GetPosition();
        int32_t got = Read(buffer.data(), n);
        if (got != n) throw EOAKException(10146, SReadText, {before, size, n, got});
        int32_t put = destination.Write(buffer.data(), n);
        if (put != n)
            throw EOAKException(10147, SWriteText, {destination.GetPosition(), destination.GetSize(), n, put});
        copied += n;
        DoProgress(static_cast<double>(copied) / static_cast<double>(size) * 100.0);
    }
    SetPosition(ownPosition);
    // The destination ends up at the start of the copied bytes, not behind them, so a caller that
    // wants to append more has to move forward first.
    destination.SetPosition(destPosition);
    DoProgress(100.0);
}

void TOAKStream::LoadFromStream(TStream& source) { LoadFromStreamRange(source, source.GetSize(), 0); }

void TOAKStream::LoadFromStreamRange(TStream& source, int64_t count, int64_t start) {
    if (FBlockSize <= 0) throw EOAKException(10419, "Stream block size = 0 is not allowed");
    int64_t ownPosition = GetPosition();
    int64_t sourcePosition = source.GetPosition();
    source.SetPosition(start);
    // The old content is dropped before the first byte is read, so a failure later in the copy
    // leaves only what had arrived by then. A count of zero or less simply leaves the stream
    // empty.
    SetSize(0);
    SetPosition(0);
    DoProgress(0.0);
    std::vector<uint8_t> buffer(static_cast<size_t>(FBlockSize));
    int64_t end = start + count;
    int64_t position = source.GetPosition();
    while (position < end) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(FBlockSize, end - position));
        int32_t got = source.Read(buffer.data(), n);
        if (got != n) throw EOAKException(10148, SReadText, {position, source.GetSize(), n, got});
        int32_t put = Write(buffer.data(), n);
        if (put != n) throw EOAKException(10149, SWriteText, {GetPosition(), GetSize(), n, put});
        // The loop follows the source's real position rather than a count of its own.
        position = source.GetPosition();
        int64_t sourceSize = source.GetSize();
        // The percentage is of the whole source, not of the range: loading the first 50 of 100
        // bytes reports 50 here, and the call after the loop then reports 100.
        DoProgress(sourceSize > 0 ? static_cast<double>(position) / static_cast<double>(sourceSize) * 100.0 : 100.0);
    }
    source.SetPosition(sourcePosition);
    SetPosition(ownPosition);
    DoProgress(100.0);
}

// ---- TOAKMemoryStream ----

TOAKMemoryStream::TOAKMemoryStream(void* existingBlock, int32_t initialCapacity) {
    if (existingBlock != nullptr) {
        FBuffer = static_cast<uint8_t*>(existingBlock);
        FSize = FCapacity = OAKMemoryManager().GetBlockSize(existingBlock);
    } else if (initialCapacity > 0) {
        // Only the capacity is set; the size stays 0, so the reserved bytes cannot be read until a
        // write or resize brings them in.
        FBuffer = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(initialCapacity));
        FCapacity = initialCapacity;
    }
}

TOAKMemoryStream::~TOAKMemoryStream() {
    try {
        OAKMemoryManager().FreeBlock(FBuffer);
    } catch (const EOAKException&) {
        // A damaged guard is not worth terminating the process over in a destructor.
    }
}

void TOAKMemoryStream::SetSize(int64_t newSize) {
    // Zero or less gives the block back, while shrinking to a positive size keeps the block and
    // its capacity for later growth.
    if (newSize <= 0) {
        OAKMemoryManager().FreeBlock(FBuffer);
        FSize = FCapacity = 0;
    } else {
        // The block size is 32-bit; leave room for the manager's overhead.
        constexpr int64_t largest = INT32_MAX - 64;
        if (newSize > largest) throw EOAKException(10600, "Out of memory (%d bytes requested)", {newSize});
        int32_t n = static_cast<int32_t>(newSize);
        // The old size, not the capacity, marks where zeroing starts: after shrinking from 100 to
        // 40 and growing to 60, bytes 40 to 59 still hold old data and must be cleared.
        int32_t oldSize = FSize;
        if (FBuffer != nullptr) {
            if (n > FCapacity) {
                // Doubling keeps many small writes from reallocating each time: growing from a
                // capacity of 100 to a size of 150 reserves 300. It is computed in 64 bits and
                // capped, since twice a large size would overflow 32 bits.
                int32_t capacity = static_cast<int32_t>(std::min<int64_t>(2 * newSize, largest));
                OAKMemoryManager().ReallocBlock(FBuffer, capacity, false);
                FCapacity = capacity;
            }
            FSize = n;
        } else {
            FBuffer = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(n));
            FSize = FCapacity = n;
            oldSize = 0;
        }
        // Bytes a stream grows by (a seek past the end and a write leave such a gap) read as zeros.
        if (n > oldSize) std::memset(FBuffer + oldSize, 0, static_cast<size_t>(n - oldSize));
    }
    // Shrinking can leave the position behind the end, so it is pulled back. In a write the new
    // size covers the position, so the write still goes where it was aimed.
    if (FPosition > FSize) FPosition = FSize;
}

int32_t TOAKMemoryStream::Read(void* buffer, int32_t count) {
    // At or past the end this returns 0; nearer than count bytes to the end, the read is shortened
    // to what is left.
    if (FPosition < 0 || FPosition >= FSize || count < 1) return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, FSize - FPosition));
    std::memcpy(buffer, FBuffer + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int32_t TOAKMemoryStream::Write(const void* buffer, int32_t count) {
    // A position before the start (Seek does not check bounds) takes no bytes.
    if (count < 1 || FPosition < 0) return 0;
    // The resize may move the block, so the target address is worked out only afterwards. Writing
    // 5 bytes at position 10 of an empty stream makes its size 15, with bytes 0 to 9 zero.
    if (FPosition + count > FSize) SetSize(FPosition + count);
    std::memcpy(FBuffer + FPosition, buffer, static_cast<size_t>(count));
    FPosition += count;
    return count;
}

int64_t TOAKMemoryStream::Seek(int64_t offset, uint16_t origin) {
    // Positions past the end are accepted and matter only at the next read or write. An unknown
    // origin goes to the start.
    switch (origin) {
        case soFromBeginning: FPosition = offset; break;
        case soFromCurrent: FPosition += offset; break;
        case soFromEnd: FPosition = FSize + offset; break;
        default: FPosition = 0; break;
    }
    return FPosition;
}

// ---- TOAKFileStream ----

namespace {

// The class library's file-open access and share modes in terms of the OS layer.
uint32_t AccessOf(uint16_t mode) {
    // The low two bits hold the access; a value that is neither write nor read-write opens for
    // reading.
    switch (mode & 3) {
        case fmOpenWrite: return GENERIC_WRITE;
        case fmOpenReadWrite: return GENERIC_READ | GENERIC_WRITE;
        default: return GENERIC_READ;
    }
}

uint32_t ShareOf(uint16_t mode) {
    // The mode names what others are denied, while the system call wants what they are still
    // allowed, so denying writes becomes sharing reads. Other values share nothing.
    switch (mode & 0xF0) {
        case fmShareDenyWrite: return FILE_SHARE_READ;
        case fmShareDenyRead: return FILE_SHARE_WRITE;
        case fmShareDenyNone: return FILE_SHARE_READ | FILE_SHARE_WRITE;
        default: return 0;
    }
}

}  // namespace

TOAKFileStream::TOAKFileStream(const AnsiString& fileName, uint16_t mode) : FFileName(fileName) {
    // Compared as a whole value before the mode is split into access and share bits, because
    // creating uses fixed ones: read and write, shared with nobody.
    if (mode == fmCreate) {
        FHandle = CreateFileA(fileName, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
        if (FHandle == INVALID_HANDLE_VALUE)
            throw EOAKException(10104, "Cannot create file. FileName = %s", {fileName});
        return;
    }
    FHandle = CreateFileA(fileName, AccessOf(mode), ShareOf(mode), OPEN_EXISTING);
    if (FHandle == INVALID_HANDLE_VALUE)
        throw EOAKException(10105, "Cannot open file. FileName = %s, Mode = %d", {fileName, static_cast<int>(mode)});
}

// Takes over an open handle, which the destructor closes.
TOAKFileStream::TOAKFileStream(THandle handle, const AnsiString& fileName) : FHandle(handle), FFileName(fileName) {}

std::unique_ptr<TOAKFileStream> TOAKFileStream::CreateTemporary() {
    const AnsiString prefix = "OAK";
    const THandle handle = CreateTempFile(prefix);
    // This name is a pattern for messages and GetFileName; it cannot be used to open the file.
    const AnsiString name = GetTempPath() + prefix + "*.tmp";
    if (handle == INVALID_HANDLE_VALUE) throw EOAKException(10104, "Cannot create file. FileName = %s", {name});
    return std::unique_ptr<TOAKFileStream>(new TOAKFileStream(handle, name));
}

TOAKFileStream::~TOAKFileStream() {
    if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
}

void TOAKFileStream::SetSize(int64_t newSize) {
    int64_t position = Seek(0, soFromCurrent);
    // The file is cut or extended at its current pointer, so the pointer has to move to the new
    // size first.
    if (!SetFilePointerEx(FHandle, newSize, nullptr, FILE_BEGIN) || !SetEndOfFile(FHandle)) {
        // The error code is fetched before seeking back, since that seek is a system call which
        // could replace it.
        uint32_t code = GetLastError();
        Seek(position, soFromBeginning);
        throw EOSError("System Error.  Code: " + std::to_string(code) + ".\n" + OSErrorMessage(code));
    }
    // The position is kept if it still lies inside the file: at 500 with a new size of 200 it
    // becomes 200.
    Seek(std::min(position, newSize), soFromBeginning);
}

int32_t TOAKFileStream::Read(void* buffer, int32_t count) {
    uint32_t done = 0;
    // A failed read returns 0, just like the end of the file, so a caller that needs all its bytes
    // must compare the count.
    if (count < 1 || !ReadFile(FHandle, buffer, static_cast<uint32_t>(count), &done)) return 0;
    return static_cast<int32_t>(done);
}

int32_t TOAKFileStream::Write(const void* buffer, int32_t count) {
    uint32_t done = 0;
    if (count < 1 || !WriteFile(FHandle, buffer, static_cast<uint32_t>(count), &done)) return 0;
    return static_cast<int32_t>(done);
}

int64_t TOAKFileStream::Seek(int64_t offset, uint16_t origin) {
    int64_t position = -1;
    uint32_t method = origin == soFromCurrent ? FILE_CURRENT : origin == soFromEnd ? FILE_END : FILE_BEGIN;
    // A failed seek returns -1, which SetStreamPosition then sees as a position other than the one
    // asked for.
    if (!SetFilePointerEx(FHandle, offset, &position, method)) return -1;
    return position;
}

// ---- TOAKTemporaryStream ----

TOAKTemporaryStream::TOAKTemporaryStream(bool memoryOnly)
    : FMemoryStream(std::make_unique<TOAKMemoryStream>()), FMemoryOnly(memoryOnly) {}

TOAKTemporaryStream::~TOAKTemporaryStream() = default;

TOAKStream& TOAKTemporaryStream::Current() {
    // The flag and the two pointers change together in MoveToFile, so the stream chosen here
    // exists.
    if (FInMemory) return *FMemoryStream;
    return *FFileStream;
}

void TOAKTemporaryStream::MoveToFile() {
    // The file is filled while held in a local variable. If creating or copying throws, the memory
    // stream is still in place and this object goes on in memory.
    std::unique_ptr<TOAKFileStream> file = TOAKFileStream::CreateTemporary();
    file->LoadFromStream(*FMemoryStream);
    // Loading leaves the new file at its own former position, the start, so the memory stream's
    // position is carried over for the pending write to land correctly.
    file->SetPosition(FMemoryStream->GetPosition());
    FFileStream = std::move(file);
    FMemoryStream.reset();
    FInMemory = false;
}

int64_t TOAKTemporaryStream::GetSize() { return Current().GetSize(); }
// Resizing does not look at the threshold: a stream set to 2,000,000 bytes stays in memory until
// the next write moves it.
void TOAKTemporaryStream::SetSize(int64_t newSize) { Current().SetSize(newSize); }
int32_t TOAKTemporaryStream::Read(void* buffer, int32_t count) { return Current().Read(buffer, count); }
int64_t TOAKTemporaryStream::Seek(int64_t offset, uint16_t origin) { return Current().Seek(offset, origin); }

int32_t TOAKTemporaryStream::Write(const void* buffer, int32_t count) {
    // The test adds count to the size, not to the position, so overwriting counts as growth: 100
    // bytes written at the start of 1,048,500 give 1,048,600 and cause the move. A sum of exactly
    // 1,048,576 stays in memory.
    if (FInMemory && !FMemoryOnly && FMemoryStream->GetSize() + count > Threshold) MoveToFile();
    return Current().Write(buffer, count);
}

// ---- checked routines ----

int32_t WriteBufferToStream(const void* buffer, int32_t size, TStream& stream, int32_t errorCode) {
    // Noted before the write moves it, so that the message tells where the failed block began.
    int64_t position = stream.GetPosition();
    int32_t written = stream.Write(buffer, size);
    if (written != size) throw EOAKException(errorCode, SWriteText, {position, stream.GetSize(), size, written});
    return written;
}

void ReadBufferFromStream(void* buffer, int32_t size, TStream& stream, int32_t errorCode) {
    int64_t position = stream.GetPosition();
    int32_t got = stream.Read(buffer, size);
    if (got != size) throw EOAKException(errorCode, SReadText, {position, stream.GetSize(), size, got});
}

void SetStreamPosition(TStream& stream, int32_t errorCode, int64_t position) {
    // A memory stream accepts a position past its end, so success here does not mean that there
    // are bytes to read.
    int64_t reached = stream.Seek(position, soBeginning);
    if (reached != position)
        throw EOAKException(errorCode, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {position, reached, stream.GetSize()});
}
