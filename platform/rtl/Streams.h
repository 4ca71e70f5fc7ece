// The stream family: TStream (abstract), THandleStream over an open file descriptor, TFileStream
// (opens a file with an access mode and a share mode through the OS layer), TMemoryStream and
// TStringStream.
//
// Positions and sizes are 64-bit; one transfer moves at most 2^31-1 bytes. Read and Write move
// what they can and return the count; ReadBuffer and WriteBuffer insist on the whole count and
// raise EReadError "Stream read error" / EWriteError "Stream write error" otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/os/Handles.h"
#include "platform/rtl/Object.h"

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// Open modes and share modes of TFileStream, combined with `|` ("fmOpenRead | fmShareDenyWrite").
constexpr uint16_t fmCreate = 0xFFFF;
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

class TStream : public TObject {
    KELBOR_CLASS(TStream, TObject)
public:
    // Moves up to `count` bytes; returns the number moved (0 at the end).
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;
    // Returns the new position.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    // Raise EReadError / EWriteError when fewer than `count` bytes move.
    void ReadBuffer(void* buffer, int32_t count);
    void WriteBuffer(const void* buffer, int32_t count);
    // Copies `count` bytes from `source`'s position; a count of 0 copies the whole of `source`
    // from its start. Returns the number copied; raises EReadError on a short source.
    int64_t CopyFrom(TStream& source, int64_t count);

    int64_t GetPosition() { return Seek(0, soCurrent); }
    void SetPosition(int64_t value) { Seek(value, soBeginning); }
    virtual int64_t GetSize();
    // Streams that cannot change size ignore it.
    virtual void SetSize(int64_t newSize);
};

// A stream over an open file handle of the OS layer. It does not own the handle.
class THandleStream : public TStream {
    KELBOR_CLASS(THandleStream, TStream)
public:
    explicit THandleStream(THandle handle) : FHandle(handle) {}
    THandle GetHandle() const { return FHandle; }

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    // Raises EStreamError when the file cannot be resized.
    void SetSize(int64_t newSize) override;

protected:
    THandle FHandle;
};

// A file opened by name. fmCreate creates or empties the file and holds it exclusively; the open
// modes take a share mode (fmShareCompat and fmShareExclusive both deny every other open).
// Raises EFCreateError "Cannot create file "%s". <reason>" or EFOpenError "Cannot open file
// "%s". <reason>"; a share-mode conflict with another open of the same file (in this or another
// process) is such a failure. Closes the file when freed.
class TFileStream : public THandleStream {
    KELBOR_CLASS(TFileStream, THandleStream)
public:
    TFileStream(const AnsiString& fileName, uint16_t mode);
    ~TFileStream() override;
    const AnsiString& GetFileName() const { return FFileName; }

private:
    AnsiString FFileName;
};

// A stream over a block of memory it owns; writing past the end grows it (the gap is zeros).
class TMemoryStream : public TStream {
    KELBOR_CLASS(TMemoryStream, TStream)
public:
    TMemoryStream() = default;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return FSize; }
    void SetSize(int64_t newSize) override;

    void* GetMemory() { return FData.data(); }
    const void* GetMemory() const { return FData.data(); }
    void Clear();
    // Replace the contents with the whole of `stream` (from its start) or of a file; the
    // position becomes 0.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const AnsiString& fileName);
    // Write the whole contents, whatever the position.
    void SaveToStream(TStream& stream);
    void SaveToFile(const AnsiString& fileName);

private:
    std::vector<uint8_t> FData;  // capacity >= FSize
    int64_t FSize = 0;
    int64_t FPosition = 0;
};

// A stream over a byte string.
class TStringStream : public TStream {
    KELBOR_CLASS(TStringStream, TStream)
public:
    explicit TStringStream(AnsiString data = AnsiString()) : FDataString(std::move(data)) {}

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override { return static_cast<int64_t>(FDataString.size()); }
    void SetSize(int64_t newSize) override;

    const AnsiString& GetDataString() const { return FDataString; }
    // Up to `count` bytes from the position.
    AnsiString ReadString(int32_t count);
    void WriteString(const AnsiString& value);

private:
    AnsiString FDataString;
    int64_t FPosition = 0;
};
