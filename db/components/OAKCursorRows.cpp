#include "db/components/OAKCursorRows.h"

#include <algorithm>
#include <cstring>

#include "db/components/OAKDataSet.h"
#include "db/components/OAKEngineError.h"
#include "db/components/OAKLocalBLOBStream.h"
#include "db/components/OAKLocalCursor.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKDefinitions.h"
#include "db/storage/OAKTableData.h"
#include "db/storage/OAKVariant.h"
#include "platform/data/Fields.h"

namespace {

// GetRecord's modes.
constexpr uint8_t kCurrent = 0;
constexpr uint8_t kNext = 1;

// The flag byte after a record's id: the record is a new one.
constexpr uint8_t kInsertedFlag = 3;

}  // namespace

TOAKCursorRows::TOnRow::TOnRow(TOAKCursorRows& rows, bool place)
    : FCursor(rows.FCursor), FSaved(rows.FCursor.GetCurrentRecord()) {
    FCursor.SetCurrentRecord(rows.FRecord);
    if (!place) return;
    FCursor.SetPosition(rows.FID);
    FCursor.SetBOF(false);
    FCursor.SetEOF(false);
}

TOAKCursorRows::TOnRow::~TOnRow() { FCursor.SetCurrentRecord(FSaved); }

namespace {

TOAKCursor& CursorOf(TOAKDataSet& dataSet) {
    TOAKCursor* cursor = dataSet.GetCursor();
    if (cursor == nullptr) throw EOAKException(10048, SOAKNilPointer);
    return *cursor;
}

// Holds the cursor's table data lock for a scope.
class TTableDataLock {
public:
    explicit TTableDataLock(TOAKCursor& cursor) : FCursor(cursor) { FCursor.LockTableData(); }
    ~TTableDataLock() {
        try {
            FCursor.UnlockTableData();
        } catch (...) {
        }
    }
    TTableDataLock(const TTableDataLock&) = delete;
    TTableDataLock& operator=(const TTableDataLock&) = delete;

private:
    TOAKCursor& FCursor;
};

// The cursor's own records can be copied: one process's table (another process may change the records without
// this one seeing the generation move) without BLOB columns (their buffer entries belong to one buffer).
TOAKLocalCursor* CopyableCursor(TOAKCursor& cursor) {
    auto* local = dynamic_cast<TOAKLocalCursor*>(&cursor);
    if (local == nullptr || local->GetTableData() == nullptr || local->GetTableData()->GetRecordManager() == nullptr)
        return nullptr;
    if (cursor.GetSession() != nullptr && cursor.GetSession()->GetMultiUser()) return nullptr;
    const TOAKFieldDefs& columns = cursor.GetFieldDefs();
    for (int32_t i = 0; i < columns.Count(); ++i)
        if (IsBlobBaseType(columns.GetItem(i)->GetBaseType())) return nullptr;
    return local;
}

}  // namespace

TOAKCursorRows::TOAKCursorRows(TOAKDataSet& dataSet, bool forChange) : FDataSet(dataSet), FCursor(CursorOf(dataSet)) {
    FDataSet.CheckBrowseMode();
    if (forChange) FDataSet.CheckCanModify();
    const TOAKFieldDefs& visible = FCursor.GetVisibleFieldDefs();
    const TOAKFieldDefs& columns = FCursor.GetFieldDefs();
    FBlob.resize(static_cast<size_t>(visible.Count()));
    for (int32_t i = 0; i < visible.Count(); ++i) {
        const int32_t column = visible.GetItem(i)->GetRecordColumnNo();
        FBlob[static_cast<size_t>(i)] =
            column >= 0 && column < columns.Count() && IsBlobBaseType(columns.GetItem(column)->GetBaseType());
    }
    for (int32_t i = 0; i < FDataSet.GetFieldCount(); ++i) {
        TField* field = FDataSet.GetFields().GetField(i);
        if (field->GetRequired() && !field->GetReadOnly() && field->GetFieldKind() == fkData && field->GetFieldNo() > 0)
            FRequired.push_back(field->GetFieldNo() - 1);
    }
    FLocal = CopyableCursor(FCursor);
    FRecord = FCursor.AllocRecordBuffer();
}

TOAKCursorRows::~TOAKCursorRows() {
    if (!FFinished) {
        try {
            Finish();
        } catch (...) {
        }
    }
    try {
        FCursor.FreeRecordBuffer(FRecord);
    } catch (...) {
    }
}

void TOAKCursorRows::First() {
    FDataSet.CursorPosChanged();
    FCursor.First();
}

bool TOAKCursorRows::Next() {
    TOnRow on(*this, false);
    FDataSet.CursorPosChanged();
    const uint8_t result = FCursor.GetRecord(kNext);
    if (result == nrBOF || result == nrEOF) return false;
    if (result != nrFound) throw EOAKException(10026, "Cannot retreive record");
    FID = FCursor.GetPosition();
    FID.Store(FRecord + FCursor.GetColumnDataEnd());
    FRecord[FCursor.GetColumnDataEnd() + 6] = 0;
    FInserting = false;
    return true;
}

void TOAKCursorRows::ReadEach(const std::function<void()>& visit) {
    First();
    // Where the cursor shows the table's records in its own order they are read a page at a time.
    const int32_t end = FCursor.GetColumnDataEnd();
    auto* local = dynamic_cast<TOAKLocalCursor*>(&FCursor);
    FInserting = false;
    if (local == nullptr || !local->ReadAllRecords(FRecord, [&](const TOAKRecordID& id) {
            FID = id;
            id.Store(FRecord + end);
            FRecord[end + 6] = 0;
            visit();
        })) {
        while (Next()) visit();
    }
}

bool TOAKCursorRows::Generation(uint64_t& generation) const {
    if (FLocal == nullptr) return false;
    generation = FLocal->GetTableData()->GetRecordManager()->GetGeneration();
    return true;
}

void TOAKCursorRows::CollectPositions(std::vector<TOAKRecordID>& positions, TOAKRecordCopies* copies) {
    uint64_t before = 0;
    // A reader that named its columns may have records filled from index keys alone.
    const bool copying = copies != nullptr && FCursor.GetReadColumns().empty() && Generation(before);
    if (copying) {
        *copies = TOAKRecordCopies();
        copies->FSize = static_cast<size_t>(FCursor.GetRecordBufferSize());
        copies->FPerChunk = std::max<size_t>(1, TOAKRecordCopies::kChunk / copies->FSize);
        copies->FTable = FLocal->GetTableData();
    }
    const auto keep = [&] {
        positions.push_back(FID);
        if (!copying || (copies->FCount + 1) * copies->FSize > TOAKRecordCopies::kBudget) return;
        if (copies->FCount % copies->FPerChunk == 0)
            copies->FChunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(copies->FPerChunk * copies->FSize));
        std::memcpy(copies->Slot(copies->FCount), FRecord, copies->FSize);
        ++copies->FCount;
    };
    ReadEach(keep);
    if (!copying) return;
    uint64_t after = 0;
    copies->FCurrent = Generation(after) && after == before;
    copies->FGeneration = after;
}

void TOAKCursorRows::UseCopies(TOAKRecordCopies& copies) {
    if (FLocal != nullptr && copies.FTable == FLocal->GetTableData() &&
        copies.FSize == static_cast<size_t>(FCursor.GetRecordBufferSize()))
        FCopies = &copies;
}

bool TOAKCursorRows::TakeCopy(const TOAKRecordID& id, size_t n) {
    if (FCopies == nullptr || !FCopies->FCurrent || n >= FCopies->FCount) return false;
    uint64_t generation = 0;
    if (!Generation(generation) || generation != FCopies->FGeneration) {
        FCopies->FCurrent = false;
        return false;
    }
    uint8_t* copy = FCopies->Slot(n);
    if (!(TOAKRecordID::Load(copy + FCursor.GetColumnDataEnd()) == id)) return false;
    std::memcpy(FRecord, copy, FCopies->FSize);
    FID = id;
    FInserting = false;
    FCopied = copy;
    return true;
}

template <typename TChange>
void TOAKCursorRows::ChangeKeepingCopies(TChange change) {
    if (FCopies == nullptr || !FCopies->FCurrent) {
        change(false);
        return;
    }
    // Under the lock no other change of the table comes between the generation read and the change.
    const TTableDataLock lock(FCursor);
    uint64_t generation = 0;
    const bool known = Generation(generation) && generation == FCopies->FGeneration;
    try {
        change(known);
    } catch (...) {
        FCopies->FCurrent = false;
        throw;
    }
    FCopies->FCurrent = known && Generation(generation);
    FCopies->FGeneration = generation;
}

void TOAKCursorRows::Read(const TOAKRecordID& id, size_t n) {
    FDataSet.CursorPosChanged();
    FCopied = nullptr;
    // A change that comes right after the copy is taken is as one right after the record is read.
    if (n != SIZE_MAX && TakeCopy(id, n)) return;
    FID = id;
    TOnRow on(*this);
    if (FCursor.GetRecord(kCurrent) != nrFound) throw EOAKException(10026, "Cannot retreive record");
    id.Store(FRecord + FCursor.GetColumnDataEnd());
    FRecord[FCursor.GetColumnDataEnd() + 6] = 0;
    FInserting = false;
}

void TOAKCursorRows::New() {
    FCursor.InitRecord(FRecord, true);
    const int32_t end = FCursor.GetColumnDataEnd();
    std::memset(FRecord + end, 0xFF, 6);
    FRecord[end + 6] = kInsertedFlag;
    FCursor.InsertRecord();
    FID = TOAKRecordID::Load(FRecord + end);
    FInserting = true;
}

void TOAKCursorRows::GetValue(int32_t fieldIndex, TOAKVariant& value, bool copy) {
    if (fieldIndex >= 0 && static_cast<size_t>(fieldIndex) < FBlob.size() && FBlob[static_cast<size_t>(fieldIndex)]) {
        ReadBlob(fieldIndex, value);
        return;
    }
    TOnRow on(*this, false);
    if (!copy) {
        FCursor.GetFieldValue(value, fieldIndex, false);
        return;
    }
    // The cursor's value shares the buffer's bytes; the caller's keeps a copy of its own.
    TOAKVariant shared;
    FCursor.GetFieldValue(shared, fieldIndex, false);
    value.Assign(shared, true);
}

void TOAKCursorRows::SetValue(int32_t fieldIndex, const TOAKVariant& value) {
    if (!value.IsNull() && fieldIndex >= 0 && static_cast<size_t>(fieldIndex) < FBlob.size() &&
        FBlob[static_cast<size_t>(fieldIndex)]) {
        WriteBlob(fieldIndex, value);
        return;
    }
    FCursor.SetFieldValue(value, fieldIndex, FRecord, false);
}

void TOAKCursorRows::ReadBlob(int32_t fieldIndex, TOAKVariant& value) {
    const uint8_t baseType = FCursor.GetFieldDefs()
                                 .GetItem(FCursor.GetVisibleFieldDefs().GetItem(fieldIndex)->GetRecordColumnNo())
                                 ->GetBaseType();
    TOnRow on(*this);
    TOAKStream* stream = FCursor.OpenBlob(false, false, true, bomRead, fieldIndex);
    if (stream == nullptr) {
        value.Clear(baseType);
        return;
    }
    struct TClose {
        TOAKCursor& Cursor;
        int32_t FieldNo;
        ~TClose() {
            try {
                Cursor.CloseBlob(FieldNo);
            } catch (...) {
            }
        }
    } close{FCursor, fieldIndex};
    const int64_t size = stream->GetSize();
    if (size <= 0) {
        value.Clear(baseType);
        return;
    }
    if (size > INT32_MAX)
        throw EOAKException(10315, "Invalid data size %d for type '%s'",
                            {static_cast<int32_t>(INT32_MAX), AnsiString("BLOB")});
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream->Seek(0, soFromBeginning);
    if (stream->Read(bytes.data(), static_cast<int32_t>(size)) != static_cast<int32_t>(size))
        throw EOAKException(10315, "Invalid data size %d for type '%s'",
                            {static_cast<int32_t>(size), AnsiString("BLOB")});
    value.SetData(bytes.data(), static_cast<int32_t>(size), true, baseType);
}

void TOAKCursorRows::WriteBlob(int32_t fieldIndex, const TOAKVariant& value) {
    TOnRow on(*this);
    TOAKStream* stream = FCursor.OpenBlob(FInserting, !FInserting, false, bomWrite, fieldIndex);
    // Only a multi-user file's BLOB lock refuses a stream.
    if (stream == nullptr) RaiseEngineError(crTableLocked);
    auto* local = dynamic_cast<TOAKLocalBLOBStream*>(stream);
    // Closing the stream writes the value into the row buffer; a failure to write drops it.
    try {
        stream->SetSize(stream->Seek(0, soFromCurrent));
        const int32_t size = BlobTextSize(value);
        if (size > 0) {
            if (stream->Write(value.GetDataPointer(), size) != size)
                throw EOAKException(10315, "Invalid data size %d for type '%s'", {size, AnsiString("BLOB")});
            if (local != nullptr) local->SetModified(true);
        }
    } catch (...) {
        try {
            FCursor.CloseBlob(fieldIndex);
        } catch (...) {
        }
        throw;
    }
    FCursor.CloseBlob(fieldIndex);
}

void TOAKCursorRows::CheckResult() const { CheckEngineResult(FCursor.GetLastResult()); }

void TOAKCursorRows::CheckRequired() {
    if (FRequired.empty()) return;
    TOAKVariant shared;
    for (int32_t fieldIndex : FRequired) {
        FCursor.GetFieldValue(shared, fieldIndex, false);
        if (shared.IsNull())
            DatabaseErrorFmt(DBConsts::SFieldRequired, FDataSet.FieldByNumber(fieldIndex + 1)->GetDisplayName(),
                             &FDataSet);
    }
}

void TOAKCursorRows::Edit() {
    TOnRow on(*this);
    FFormer.assign(FRecord, FRecord + FCursor.GetRecordBufferSize());
    // Its id included, so that a copy of another row never passes.
    FFormerIsCopy = FCopied != nullptr && std::memcmp(FRecord, FCopied, FCopies->FSize) == 0;
    FCursor.EditRecord();
    CheckResult();
}

void TOAKCursorRows::Update() {
    TOnRow on(*this);
    // The row's copy is out of date once the row changes (or fails to): it is not to serve a reading again.
    uint8_t* const copy = FCopied;
    const bool formerIsCopy = FFormerIsCopy;
    FCopied = nullptr;
    FFormerIsCopy = false;
    // No record has the id of page -1, so TakeCopy passes the copy by.
    if (copy != nullptr) TOAKRecordID().Store(copy + FCursor.GetColumnDataEnd());
    ChangeKeepingCopies([&](bool current) {
        try {
            CheckRequired();
            // A former row that is its copy, with nothing else changed since the copies were taken, is the record
            // as stored: the update takes the old keys from it.
            if (current && formerIsCopy)
                FLocal->PostHeldEditedRecord(FFormer.data());
            else
                FCursor.PostEditedRecord(FFormer.data());
            CheckResult();
        } catch (...) {
            CancelQuietly();
            throw;
        }
    });
}

void TOAKCursorRows::Cancel() {
    TOnRow on(*this, !FInserting);
    FCursor.CancelRecord(FInserting);
    CheckResult();
}

void TOAKCursorRows::CancelQuietly() {
    // The failure that ended the change is the one to report.
    try {
        Cancel();
    } catch (...) {
    }
}

TOAKRecordID TOAKCursorRows::Insert() {
    TOnRow on(*this, false);
    try {
        CheckRequired();
        FCursor.PostRecord(true);
        CheckResult();
    } catch (...) {
        CancelQuietly();
        throw;
    }
    FID = FCursor.GetPosition();
    FInserting = false;
    return FID;
}

void TOAKCursorRows::Delete(const TOAKRecordID& id, size_t n) {
    TOnRow on(*this, false);
    FDataSet.CursorPosChanged();
    ChangeKeepingCopies([&](bool) {
        // The buffer holds the copy as stored, seen current under the lock the delete runs under.
        if (n != SIZE_MAX && TakeCopy(id, n))
            FLocal->DeleteHeldRecordAt(id);
        else
            FCursor.DeleteRecordAt(id);
        CheckResult();
    });
    // The buffer holds a deleted row, for no edit.
    FCopied = nullptr;
}

bool TOAKCursorRows::DeleteAll(int64_t& deleted) {
    FDataSet.CursorPosChanged();
    if (!FCursor.DeleteAllRecords(deleted)) return false;
    CheckResult();
    return true;
}

void TOAKCursorRows::Finish() {
    FFinished = true;
    FDataSet.CursorPosChanged();
    FDataSet.First();
}
