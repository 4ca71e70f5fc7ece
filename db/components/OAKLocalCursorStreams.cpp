// The local cursor's BLOB streams: opening a stream on a column of the current record, and closing the streams
// of a column or of the whole cursor (written back when writable).
#include <memory>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalCursorBlobs.h"
#include "db/components/OAKLocalCursorLocks.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTableData.h"

namespace {

constexpr uint8_t ltBlob = 1;

// The table reference of the streams the cursor wraps around an engine's own stream.
int kCursorWrapped;

}  // namespace

TOAKStream* TOAKLocalCursor::OpenBlob(bool inserting, bool editing, bool browsing, uint8_t openMode, int32_t fieldNo) {
    TTableDataLock tableDataLock(*this);
    if (!IsMultiUser()) return OpenBlobStream(openMode, fieldNo);
    // A value read under the same read lock as the record the cursor shows is as current as the record.
    const bool reading = !inserting && !editing && browsing && openMode == bomRead && FBlobStreams.empty();
    if (reading && fieldNo >= 0 && fieldNo < FVisibleFieldDefs.Count() &&
        FTableData->HoldsBlobValue(this, FVisibleFieldDefs.GetItem(fieldNo)->GetRecordColumnNo()))
        return OpenBlobStream(openMode, fieldNo);
    if (!DiskLockTable(ltBlob, true, 40, 2250)) return nullptr;
    TTableLockHold blobLock(*this, ltBlob, false);
    if (!inserting && !editing && browsing && FBlobStreams.empty()) {
        // Another process may have changed or deleted the record since it was read.
        void* saved = SavePosition();
        FBOF = false;
        FEOF = false;
        uint8_t found = nrNotFound;
        try {
            found = FTableData->GetRecord(this, grmCurrent);
        } catch (...) {
            RestorePosition(saved);
            FreePosition(saved);
            throw;
        }
        RestorePosition(saved);
        FreePosition(saved);
        if (found != nrFound) return nullptr;
    }
    return OpenBlobStream(openMode, fieldNo);
}

TOAKStream* TOAKLocalCursor::OpenBlobStream(uint8_t openMode, int32_t fieldNo) {
    const int32_t visibleCount = FVisibleFieldDefs.Count();
    if (fieldNo < 0 || fieldNo >= visibleCount)
        throw EOAKException(10110, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, visibleCount});
    const int32_t recordColumn = FVisibleFieldDefs.GetItem(fieldNo)->GetRecordColumnNo();
    if (openMode != bomRead) {
        for (TOAKStream* entry : FBlobStreams) {
            if (entry == nullptr) throw EOAKException(10114, SOAKNilPointer);
            auto* open = static_cast<TOAKLocalBLOBStream*>(entry);
            if (!open->GetReadOnly() && open->GetFieldNo() == recordColumn)
                throw EOAKException(10115, "BLOB field already opened. FieldNo = %d, FieldName = %s",
                                    {fieldNo, FVisibleFieldDefs.GetItem(fieldNo)->GetName()});
        }
    }
    std::unique_ptr<TOAKStream> made(FTableData->OpenBlob(this, recordColumn, openMode));
    if (!made) throw EOAKException(10113, SOAKNilPointer);
    std::unique_ptr<TOAKLocalBLOBStream> stream;
    if (auto* local = dynamic_cast<TOAKLocalBLOBStream*>(made.get())) {
        made.release();
        stream.reset(local);
    } else {
        // An engine that hands out its own stream gets it back when the stream is written back.
        stream = std::make_unique<TOAKLocalBLOBStream>(std::move(made), recordColumn, openMode, &kCursorWrapped);
    }
    FBlobStreams.push_back(stream.get());
    return stream.release();
}

void TOAKLocalCursor::FinishBlobStream(TOAKLocalBLOBStream& stream) {
    if (FTableData == nullptr) return;
    if (!stream.GetReadOnly()) {
        if (stream.GetTableReference() != &kCursorWrapped)
            FTableData->WriteBlobStream(this, stream.GetFieldNo(), &stream);
        else if (stream.GetModified())
            FTableData->WriteBlobStream(this, stream.GetFieldNo(), stream.GetInnerStream());
    }
    if (IsDiskTable() && !stream.GetModified() && FCurrentRecord != nullptr)
        FTableData->FreeBlob(FCurrentRecord, stream.GetFieldNo());
}

void TOAKLocalCursor::CloseBlob(int32_t fieldNo) {
    TTableDataLock tableDataLock(*this);
    const int32_t visibleCount = FVisibleFieldDefs.Count();
    if (fieldNo < 0 || fieldNo >= visibleCount)
        throw EOAKException(10118, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, visibleCount});
    const int32_t recordColumn = FVisibleFieldDefs.GetItem(fieldNo)->GetRecordColumnNo();
    CloseBlobStreams(
        FBlobStreams, [recordColumn](TOAKLocalBLOBStream& s) { return s.GetFieldNo() == recordColumn; },
        [this](TOAKLocalBLOBStream& s) { FinishBlobStream(s); }, 10120);
}

void TOAKLocalCursor::CloseBlobs(bool onlyWritable) {
    CloseBlobStreams(
        FBlobStreams, [onlyWritable](TOAKLocalBLOBStream& s) { return !onlyWritable || !s.GetReadOnly(); },
        [this](TOAKLocalBLOBStream& s) { FinishBlobStream(s); }, 10121);
}
