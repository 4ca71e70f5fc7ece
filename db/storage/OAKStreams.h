// The engine's streams: the base TOAKStream (lock, copy block size, progress event), a growable stream in engine
// memory, a file stream (or a temporary file that has no name, gone with the stream or the process), and a temporary
// stream that starts in memory and moves to a temporary file once it would grow past 1,048,576 bytes. Also the three checked
// routines through which every stored structure is read and written.
//
// Positions and sizes are 64-bit; Seek origins: 0 from the beginning, 1 from the current position, 2 from the end.
//
// Failures (EOAKException): 10418/10419 "Stream block size = 0 is not allowed"; 10146/10148 short read and
// 10147/10149 short write in SaveToStream/LoadFromStreamRange; 10104 "Cannot create file. FileName = %s" (a
// temporary file is named "<temporary folder>/OAK*.tmp");
// 10105 "Cannot open file. FileName = %s, Mode = %d"; the checked routines raise the caller's own code.
//
// A stream is used by one thread at a time; Lock/Unlock let callers that share one serialise their use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/os/Handles.h"
#include "platform/rtl/Streams.h"
#include "platform/os/SysTypes.h"

class TOAKStream;

using TOAKStreamProgressEvent = std::function<void(TOAKStream* sender, double percent)>;

// Seek origins of the engine's streams (the values of TSeekOrigin); open modes are those of TFileStream
// (platform/rtl/Streams.h: fmCreate, fmOpenRead ... fmShareDenyNone).
inline constexpr uint16_t soFromBeginning = 0;
inline constexpr uint16_t soFromCurrent = 1;
inline constexpr uint16_t soFromEnd = 2;

// The engine-wide default copy block size.
inline constexpr int32_t OAKDefaultStreamBlockSize = 102400;

// The engine's stream base (abstract). Descendants implement Seek with a numeric origin (soFromBeginning, soFromCurrent,
// soFromEnd); the runtime's TSeekOrigin form forwards to it, so every engine stream is also a TStream.
class TOAKStream : public TStream {
    KELBOR_CLASS(TOAKStream, TStream)
public:
    TOAKStream() = default;

    int64_t GetSize() override;
    void SetSize(int64_t newSize) override = 0;
    // Returns the number of bytes moved; never raises for a short transfer.
    int32_t Read(void* buffer, int32_t count) override = 0;
    int32_t Write(const void* buffer, int32_t count) override = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t offset, uint16_t origin) = 0;
    int64_t Seek(int64_t offset, TSeekOrigin origin) final { return Seek(offset, static_cast<uint16_t>(origin)); }
    virtual void Lock() { FLock.lock(); }
    virtual void Unlock() { FLock.unlock(); }

    // Copies the whole stream to the destination's current position; both positions are kept.
    void SaveToStream(TStream& destination);
    // Replaces the content with the whole source.
    void LoadFromStream(TStream& source);
    // Replaces the content with count bytes of the source from start; both positions are kept.
    void LoadFromStreamRange(TStream& source, int64_t count, int64_t start);

    int32_t GetBlockSize() const { return FBlockSize; }
    void SetBlockSize(int32_t value) { FBlockSize = value; }
    void SetOnProgress(TOAKStreamProgressEvent handler) { FOnProgress = std::move(handler); }

protected:
    void DoProgress(double percent);

private:
    std::recursive_mutex FLock;
    int32_t FBlockSize = OAKDefaultStreamBlockSize;
    TOAKStreamProgressEvent FOnProgress;
};

// A growable block of engine memory (TOAKMemoryManager). Growing past the capacity doubles the new size.
class TOAKMemoryStream : public TOAKStream {
public:
    // With an existing engine-memory block the stream takes it over (size = capacity = its block size); otherwise
    // a positive initialCapacity is allocated up front.
    explicit TOAKMemoryStream(void* existingBlock = nullptr, int32_t initialCapacity = 0);
    ~TOAKMemoryStream() override;

    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t newSize) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;

    // The block (nullptr while empty); it stays owned by the stream.
    uint8_t* GetMemory() const { return FBuffer; }
    int32_t GetCapacity() const { return FCapacity; }

private:
    uint8_t* FBuffer = nullptr;
    int32_t FSize = 0;
    int32_t FCapacity = 0;
    int64_t FPosition = 0;
};

class TOAKFileStream : public TOAKStream {
public:
    // mode fmCreate creates (or truncates) the file for reading and writing, denying others. Other modes open the
    // existing file with that access and share mode.
    TOAKFileStream(const AnsiString& fileName, uint16_t mode);
    // A new temporary file in the temporary folder that nothing can open again: it has no name on the disk, and
    // goes when the stream is destroyed or the process ends, however it ends (platform/os/Files.h CreateTempFile).
    static std::unique_ptr<TOAKFileStream> CreateTemporary();
    ~TOAKFileStream() override;

    void SetSize(int64_t newSize) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;

    const AnsiString& GetFileName() const { return FFileName; }
    THandle GetHandle() const { return FHandle; }

private:
    TOAKFileStream(THandle handle, const AnsiString& fileName);

    THandle FHandle = INVALID_HANDLE_VALUE;
    AnsiString FFileName;
};

// Memory first; the first write that would take the memory stream's size past the threshold moves the content to
// a temporary file (keeping the position), unless the stream was created memory only. It never moves back.
class TOAKTemporaryStream : public TOAKStream {
public:
    static constexpr int32_t Threshold = 1048576;

    explicit TOAKTemporaryStream(bool memoryOnly);
    ~TOAKTemporaryStream() override;

    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;

    bool GetInMemory() const { return FInMemory; }

private:
    TOAKStream& Current();
    void MoveToFile();

    std::unique_ptr<TOAKMemoryStream> FMemoryStream;
    std::unique_ptr<TOAKFileStream> FFileStream;
    bool FInMemory = true;
    bool FMemoryOnly;
};

// One Write of size bytes; fewer bytes written raise errorCode with the stream's position and size.
int32_t WriteBufferToStream(const void* buffer, int32_t size, TStream& stream, int32_t errorCode);
// One Read of size bytes; fewer bytes read raise errorCode.
void ReadBufferFromStream(void* buffer, int32_t size, TStream& stream, int32_t errorCode);
// Moves to position; a different resulting position raises errorCode.
void SetStreamPosition(TStream& stream, int32_t errorCode, int64_t position);

