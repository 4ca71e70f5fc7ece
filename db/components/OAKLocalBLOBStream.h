// The stream through which a BLOB column of a cursor's current record is read and written: a thin guard over
// an inner stream that holds the value's bytes. Read-only streams refuse writes and size changes.
//
// Ownership: the stream owns its inner stream and the inner stream's companion object; the dataset's wrapper
// (TOAKBLOBStream) and the table data's reference are plain links.
#pragma once

#include <cstdint>
#include <memory>

#include "db/storage/OAKStreams.h"

class TOAKBLOBStream;

// Open modes: 0 writes a value that starts empty, 1 reads only, 2 reads and writes the stored value.
inline constexpr uint8_t bomWrite = 0;
inline constexpr uint8_t bomRead = 1;
inline constexpr uint8_t bomReadWrite = 2;

class TOAKLocalBLOBStream : public TOAKStream {
public:
    // companion: an object the inner stream depends on, freed after it.
    TOAKLocalBLOBStream(std::unique_ptr<TOAKStream> inner, int32_t fieldNo, uint8_t mode, void* tableReference,
                        std::shared_ptr<void> companion = nullptr);
    ~TOAKLocalBLOBStream() override;

    // 10116 on a read-only stream.
    void SetSize(int64_t newSize) override;
    int32_t Read(void* buffer, int32_t count) override;
    // 10115 on a read-only stream.
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, uint16_t origin) override;

    uint8_t GetMode() const { return FMode; }
    bool GetReadOnly() const { return FMode == bomRead; }
    bool GetModified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    int32_t GetFieldNo() const { return FFieldNo; }
    void* GetTableReference() const { return FTableReference; }
    TOAKStream* GetInnerStream() const { return FInner.get(); }
    TOAKBLOBStream* GetBLOBStream() const { return FBLOBStream; }
    void SetBLOBStream(TOAKBLOBStream* value) { FBLOBStream = value; }

private:
    uint8_t FMode;
    std::shared_ptr<void> FCompanion;
    std::unique_ptr<TOAKStream> FInner;
    TOAKBLOBStream* FBLOBStream = nullptr;
    int32_t FFieldNo;
    void* FTableReference;
    bool FModified = false;
};
