// TOAKBLOBStream: the stream through which the dataset components read and write one BLOB field of the current
// record. It wraps the BLOB stream the cursor opens for the field (the inner stream) and, when it is destroyed,
// closes that BLOB through the dataset; a write through it marks the field modified and tells the dataset.
//
// Ownership: the caller of TOAKDataSet::CreateBlobStream owns the wrapper; the cursor owns the inner stream. When
// the cursor closes the inner stream first (a post writes the BLOBs back, a close frees them), it detaches the
// wrapper, which then reads and writes nothing and closes nothing.
#pragma once

#include <cstdint>

#include "platform/data/DB.h"
#include "platform/rtl/Streams.h"

class TOAKDataSet;
class TOAKStream;
class TField;

class TOAKBLOBStream : public TStream {
    KELBOR_CLASS(TOAKBLOBStream, TStream)
public:
    // A writable mode on a read-only dataset raises 10106 "Dataset is in read only mode". bmWrite empties the
    // value from the current position.
    TOAKBLOBStream(TField* field, TBlobStreamMode mode);
    ~TOAKBLOBStream() override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t newSize) override;

    // Whether the cursor gave a stream for the field.
    bool GetOpened() const { return FInner != nullptr; }
    // The inner stream is gone (closed by the cursor): forget it.
    void Detach() { FInner = nullptr; }

private:
    bool FModified = false;
    TField* FField;
    TOAKDataSet* FDataSet;
    TOAKStream* FInner = nullptr;
};
