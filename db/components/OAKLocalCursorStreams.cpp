// The local cursor's BLOB streams: opening a stream on a column of the current record, and closing the streams
// of a column or of the whole cursor (written back when writable).
#include <algorithm>
#include <memory>
#include <optional>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalCursorBlobs.h"
#include "db/components/OAKLocalCursorLocks.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTableData.h"

namespace {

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
    if (!DiskLockTable(ltRead, true, 40, 2250)) return nullptr;
    TTableLockHold blobLock(*this, ltRead, false);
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

void TOAKLocalCursor::ReadRecordBlob(const uint8_t* record, int32_t recordColumn, AnsiString& bytes) {
    TTableDataLock tableDataLock(*this);
    bytes.clear();
    const int32_t columnCount = FFieldDefs.Count();
    if (record == nullptr || recordColumn < 0 || recordColumn >= columnCount)
        throw EOAKException(10110, "Invalid field number - FieldNo = %d, FieldCount = %d", {recordColumn, columnCount});
    // Other processes change BLOB values under the BLOB lock, unless the value was read with the current record.
    const bool held = record == FCurrentRecord && FTableData->HoldsBlobValue(this, recordColumn);
    std::optional<TTableLockHold> blobLock;
    if (IsMultiUser() && !held) {
        if (!DiskLockTable(ltRead, true, 40, 2250)) throw EOAKException(20225, "Table is locked");
        blobLock.emplace(*this, ltRead, false);
    }
    std::unique_ptr<TOAKStream> stream(FTableData->OpenRecordBlob(this, record, recordColumn, bomRead));
    if (!stream) throw EOAKException(10113, SOAKNilPointer);
    const int64_t size = stream->GetSize();
    bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
    stream->Seek(0, soFromBeginning);
    int64_t done = 0;
    while (done < size) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(size - done, 1 << 20));
        const int32_t read = stream->Read(bytes.data() + done, chunk);
        if (read <= 0) break;
        done += read;
    }
    if (done < size) throw EOAKException(20162, "Cannot read BLOB field value");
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
    // Every post asks: with no stream open there is nothing to select from.
    if (FBlobStreams.empty()) return;
    CloseBlobStreams(
        FBlobStreams, [onlyWritable](TOAKLocalBLOBStream& s) { return !onlyWritable || !s.GetReadOnly(); },
        [this](TOAKLocalBLOBStream& s) { FinishBlobStream(s); }, 10121);
}
