#include "db/storage/OAKStreams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/storage/OAKException.h"
#include "db/storage/OAKMemoryManager.h"

namespace {

constexpr const char* SReadText = "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d";
constexpr const char* SWriteText =
    "Cannot write to stream. Position = %d, Stream size = %d, Block size = %d, Bytes Write = %d";

} // namespace

// ---- TOAKStream ----

int64_t TOAKStream::GetSize()
{
    int64_t position = Seek(0, soFromCurrent);
    int64_t size = Seek(0, soFromEnd);
    Seek(position, soFromBeginning);
    return size;
}

void TOAKStream::DoProgress(double percent)
{
    if (FOnProgress)
        FOnProgress(this, percent);
}

void TOAKStream::SaveToStream(TOAKStream& destination)
{
    if (FBlockSize <= 0)
        throw EOAKException(10418, "Stream block size = 0 is not allowed");
    int64_t ownPosition = GetPosition();
    int64_t destPosition = destination.GetPosition();
    SetPosition(0);
    DoProgress(0.0);
    int64_t size = GetSize();
    std::vector<uint8_t> buffer(static_cast<size_t>(FBlockSize));
    int64_t copied = 0;
    while (copied < size) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(FBlockSize, size - copied));
        int64_t before = GetPosition();
        int32_t got = Read(buffer.data(), n);
        if (got != n)
            throw EOAKException(10146, SReadText, {before, size, n, got});
        int32_t put = destination.Write(buffer.data(), n);
        if (put != n)
            throw EOAKException(10147, SWriteText, {destination.GetPosition(), destination.GetSize(), n, put});
        copied += n;
        DoProgress(static_cast<double>(copied) / static_cast<double>(size) * 100.0);
    }
    SetPosition(ownPosition);
    destination.SetPosition(destPosition);
    DoProgress(100.0);
}

void TOAKStream::LoadFromStream(TOAKStream& source)
{
    LoadFromStreamRange(source, source.GetSize(), 0);
}

void TOAKStream::LoadFromStreamRange(TOAKStream& source, int64_t count, int64_t start)
{
    if (FBlockSize <= 0)
        throw EOAKException(10419, "Stream block size = 0 is not allowed");
    int64_t ownPosition = GetPosition();
    int64_t sourcePosition = source.GetPosition();
    source.SetPosition(start);
    SetSize(0);
    SetPosition(0);
    DoProgress(0.0);
    std::vector<uint8_t> buffer(static_cast<size_t>(FBlockSize));
    int64_t end = start + count;
    int64_t position = source.GetPosition();
    while (position < end) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(FBlockSize, end - position));
        int32_t got = source.Read(buffer.data(), n);
        if (got != n)
            throw EOAKException(10148, SReadText, {position, source.GetSize(), n, got});
        int32_t put = Write(buffer.data(), n);
        if (put != n)
            throw EOAKException(10149, SWriteText, {GetPosition(), GetSize(), n, put});
        position = source.GetPosition();
        int64_t sourceSize = source.GetSize();
        DoProgress(sourceSize > 0 ? static_cast<double>(position) / static_cast<double>(sourceSize) * 100.0 : 100.0);
    }
    source.SetPosition(sourcePosition);
    SetPosition(ownPosition);
    DoProgress(100.0);
}

// ---- TOAKMemoryStream ----

TOAKMemoryStream::TOAKMemoryStream(void* existingBlock, int32_t initialCapacity)
{
    if (existingBlock != nullptr) {
        FBuffer = static_cast<uint8_t*>(existingBlock);
        FSize = FCapacity = OAKMemoryManager().GetBlockSize(existingBlock);
    } else if (initialCapacity > 0) {
        FBuffer = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(initialCapacity));
        FCapacity = initialCapacity;
    }
}

TOAKMemoryStream::~TOAKMemoryStream()
{
    try {
        OAKMemoryManager().FreeBlock(FBuffer);
    } catch (const EOAKException&) {
        // A damaged guard is not worth terminating the process over in a destructor.
    }
}

void TOAKMemoryStream::SetSize(int64_t newSize)
{
    if (newSize <= 0) {
        OAKMemoryManager().FreeBlock(FBuffer);
        FSize = FCapacity = 0;
    } else {
        // The block size is 32-bit; leave room for the manager's overhead.
        constexpr int64_t largest = INT32_MAX - 64;
        if (newSize > largest)
            throw EOAKException(10600, "Out of memory (%d bytes requested)", {newSize});
        int32_t n = static_cast<int32_t>(newSize);
        if (FBuffer != nullptr) {
            if (n > FCapacity) {
                int32_t capacity = static_cast<int32_t>(std::min<int64_t>(2 * newSize, largest));
                OAKMemoryManager().ReallocBlock(FBuffer, capacity, false);
                FCapacity = capacity;
            }
            FSize = n;
        } else {
            FBuffer = static_cast<uint8_t*>(OAKMemoryManager().AllocBlock(n));
            FSize = FCapacity = n;
        }
    }
    if (FPosition > FSize)
        FPosition = FSize;
}

int32_t TOAKMemoryStream::Read(void* buffer, int32_t count)
{
    if (FPosition < 0 || FPosition >= FSize || count < 1)
        return 0;
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, FSize - FPosition));
    std::memcpy(buffer, FBuffer + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int32_t TOAKMemoryStream::Write(const void* buffer, int32_t count)
{
    // A position before the start (Seek does not check bounds) takes no bytes.
    if (count < 1 || FPosition < 0)
        return 0;
    if (FPosition + count > FSize)
        SetSize(FPosition + count);
    std::memcpy(FBuffer + FPosition, buffer, static_cast<size_t>(count));
    FPosition += count;
    return count;
}

int64_t TOAKMemoryStream::Seek(int64_t offset, uint16_t origin)
{
    switch (origin) {
    case soFromBeginning:
        FPosition = offset;
        break;
    case soFromCurrent:
        FPosition += offset;
        break;
    case soFromEnd:
        FPosition = FSize + offset;
        break;
    default:
        FPosition = 0;
        break;
    }
    return FPosition;
}

// ---- TOAKFileStream ----

TOAKFileStream::TOAKFileStream(const AnsiString& fileName, bool temporary, uint16_t mode)
    : FFileName(fileName), FMode(mode), FTemporary(temporary)
{
    if (mode == fmCreate) {
        FHandle = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (FHandle >= 0 && ::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
            ::close(FHandle);
            FHandle = -1;
        }
        if (FHandle < 0)
            throw EOAKException(10104, "Cannot create file. FileName = %s", {fileName});
        return;
    }
    int access = O_RDONLY;
    if ((mode & 3) == fmOpenWrite)
        access = O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        access = O_RDWR;
    FHandle = ::open(fileName.c_str(), access | O_CLOEXEC);
    if (FHandle >= 0) {
        int share = mode & 0xF0;
        int lockType = share == fmShareExclusive || share == fmShareDenyRead ? LOCK_EX
                       : share == fmShareDenyWrite                          ? LOCK_SH
                                                                            : 0;
        if (lockType != 0 && ::flock(FHandle, lockType | LOCK_NB) != 0) {
            ::close(FHandle);
            FHandle = -1;
        }
    }
    if (FHandle < 0)
        throw EOAKException(10105, "Cannot open file. FileName = %s, Mode = %d", {fileName, static_cast<int>(mode)});
}

TOAKFileStream::~TOAKFileStream()
{
    if (FHandle >= 0) {
        ::close(FHandle);
        if (FTemporary)
            ::unlink(FFileName.c_str());
    }
}

void TOAKFileStream::SetSize(int64_t newSize)
{
    int64_t position = Seek(0, soFromCurrent);
    if (::ftruncate(FHandle, newSize) != 0)
        throw EOSError(AnsiString("System Error.  Code: ") + std::to_string(errno) + ".\n" + std::strerror(errno));
    Seek(std::min(position, newSize), soFromBeginning);
}

int32_t TOAKFileStream::Read(void* buffer, int32_t count)
{
    if (count < 1)
        return 0;
    int32_t total = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (total < count) {
        ssize_t n = ::read(FHandle, bytes + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<int32_t>(n);
    }
    return total;
}

int32_t TOAKFileStream::Write(const void* buffer, int32_t count)
{
    if (count < 1)
        return 0;
    int32_t total = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (total < count) {
        ssize_t n = ::write(FHandle, bytes + total, static_cast<size_t>(count - total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += static_cast<int32_t>(n);
    }
    return total;
}

int64_t TOAKFileStream::Seek(int64_t offset, uint16_t origin)
{
    int whence = origin == soFromCurrent ? SEEK_CUR : origin == soFromEnd ? SEEK_END : SEEK_SET;
    off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

// ---- TOAKTemporaryStream ----

TOAKTemporaryStream::TOAKTemporaryStream(bool memoryOnly)
    : FMemoryStream(std::make_unique<TOAKMemoryStream>()), FMemoryOnly(memoryOnly)
{
}

TOAKTemporaryStream::~TOAKTemporaryStream() = default;

TOAKStream& TOAKTemporaryStream::Current()
{
    if (FInMemory)
        return *FMemoryStream;
    return *FFileStream;
}

void TOAKTemporaryStream::MoveToFile()
{
    AnsiString name = GetTempFileName();
    auto file = std::make_unique<TOAKFileStream>(name, true, fmCreate);
    file->LoadFromStream(*FMemoryStream);
    file->SetPosition(FMemoryStream->GetPosition());
    FFileStream = std::move(file);
    FTempFileName = name;
    FMemoryStream.reset();
    FInMemory = false;
}

int64_t TOAKTemporaryStream::GetSize() { return Current().GetSize(); }
void TOAKTemporaryStream::SetSize(int64_t newSize) { Current().SetSize(newSize); }
int32_t TOAKTemporaryStream::Read(void* buffer, int32_t count) { return Current().Read(buffer, count); }
int64_t TOAKTemporaryStream::Seek(int64_t offset, uint16_t origin) { return Current().Seek(offset, origin); }

int32_t TOAKTemporaryStream::Write(const void* buffer, int32_t count)
{
    if (FInMemory && !FMemoryOnly && FMemoryStream->GetSize() + count > Threshold)
        MoveToFile();
    return Current().Write(buffer, count);
}

// ---- checked routines ----

int32_t WriteBufferToStream(const void* buffer, int32_t size, TOAKStream& stream, int32_t errorCode)
{
    int64_t position = stream.GetPosition();
    int32_t written = stream.Write(buffer, size);
    if (written != size)
        throw EOAKException(errorCode, SWriteText, {position, stream.GetSize(), size, written});
    return written;
}

void ReadBufferFromStream(void* buffer, int32_t size, TOAKStream& stream, int32_t errorCode)
{
    int64_t position = stream.GetPosition();
    int32_t got = stream.Read(buffer, size);
    if (got != size)
        throw EOAKException(errorCode, SReadText, {position, stream.GetSize(), size, got});
}

void SetStreamPosition(TOAKStream& stream, int32_t errorCode, int64_t position)
{
    int64_t reached = stream.Seek(position, soFromBeginning);
    if (reached != position)
        throw EOAKException(errorCode, "Cannot set stream position to %d. Position = %d, Size = %d",
                            {position, reached, stream.GetSize()});
}

AnsiString GetTempFileName()
{
    const char* dir = std::getenv("TMPDIR");
    AnsiString folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    std::string pattern = folder + "OAKXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw EOAKException(10104, "Cannot create file. FileName = %s", {pattern});
    ::close(fd);
    return AnsiString(name.data());
}
