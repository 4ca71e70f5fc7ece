/*
 * Passes reads, writes, seeks and size changes on to an inner stream, refusing the changing ones
 * in read mode and noting in FModified whether the value was changed.
 */
#include "db/components/OAKLocalBLOBStream.h"

#include "db/storage/OAKException.h"

TOAKLocalBLOBStream::TOAKLocalBLOBStream(std::unique_ptr<TOAKStream> inner, int32_t fieldNo, uint8_t mode,
                                         void* tableReference, std::shared_ptr<void> companion)
    : FMode(mode),
      FCompanion(std::move(companion)),
      FInner(std::move(inner)),
      FFieldNo(fieldNo),
      FTableReference(tableReference) {
    // The test is on the member because the parameter has been moved from and is null by now.
    if (!FInner) throw EOAKException(20604, SOAKNilPointer);
}

// The inner stream goes before its companion (members are destroyed in reverse order of declaration).
TOAKLocalBLOBStream::~TOAKLocalBLOBStream() = default;

void TOAKLocalBLOBStream::SetSize(int64_t newSize) {
    if (FMode == bomRead) throw EOAKException(10116, "Cannot write to read only stream");
    FInner->SetSize(newSize);
    // Reached only when the inner stream did not throw, so a failed resize does not mark the value
    // as modified.
    FModified = true;
}

int32_t TOAKLocalBLOBStream::Read(void* buffer, int32_t count) { return FInner->Read(buffer, count); }

int32_t TOAKLocalBLOBStream::Write(const void* buffer, int32_t count) {
    if (FMode == bomRead) throw EOAKException(10115, "Cannot write to read only stream");
    const int32_t written = FInner->Write(buffer, count);
    // A write that stores no bytes leaves the flag as it was.
    if (written > 0) FModified = true;
    return written;
}

int64_t TOAKLocalBLOBStream::Seek(int64_t offset, uint16_t origin) { return FInner->Seek(offset, origin); }
