/*
 * Holds table rows as byte images in a vector and serves them through the cursor and dataset
 * interfaces. The current place is kept as a row id in FPosition, and FindRow turns it into an
 * index on each use, so erasing another row does not shift it; FBOF and FEOF override it in
 * GetRecord. ReadRow copies a row into FCurrentRecord, and PostRecord copies that buffer back. The
 * dataset creates the cursor on its first open, parks it when the handle is destroyed and hands
 * the same one out again.
 */
#include "db/components/tests/OAKVectorCursor.h"

#include <cstring>

#include "db/storage/OAKVariant.h"
#include "platform/rtl/Variant.h"

TOAKVectorCursor::TOAKVectorCursor(const std::vector<TColumn>& columns) {
    for (const TColumn& column : columns) {
        TOAKFieldDef* def = FFieldDefs.Add();
        def->SetName(column.Name);
        def->SetFieldType(column.Type, column.Size);
    }
    FOpen = true;
    FBOF = true;
}

void TOAKVectorCursor::ReadTableDefs() {
    UpdateBufferSizes();
    FVisibleFieldDefs.Assign(FFieldDefs);
    for (int32_t i = 0; i < FVisibleFieldDefs.Count(); ++i) FVisibleFieldDefs.GetItem(i)->SetRecordColumnNo(i);
}

void TOAKVectorCursor::InitRecord(uint8_t* buffer, bool) {
    // The null flags lie at the front of the record, so the 0xFF fill must follow the zero fill,
    // which would wipe it.
    std::memset(buffer, 0, static_cast<size_t>(FColumnDataEnd));
    std::memset(buffer, 0xFF, static_cast<size_t>(FFieldDefs.GetNullFlagsSize()));
}

// Runs first in the record operations, so a forced code applies to one operation only and stops a
// post or delete before it touches FRows.
void TOAKVectorCursor::TakeResult() {
    FLastResult = NextResult;
    NextResult = crOK;
}

int TOAKVectorCursor::FindRow(int32_t id) const {
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].ID == id) return static_cast<int>(i);
    return -1;
}

uint8_t TOAKVectorCursor::ReadRow(int index) {
    const TRow& row = FRows[static_cast<size_t>(index)];
    FPosition = TOAKRecordID{row.ID, 0};
    FBOF = false;
    FEOF = false;
    std::memcpy(FCurrentRecord, row.Data.data(), row.Data.size());
    return nrFound;
}

uint8_t TOAKVectorCursor::GetRecord(uint8_t mode) {
    const int current = FindRow(FPosition.PageNo);
    if (mode == 0) return current >= 0 && !FBOF && !FEOF ? ReadRow(current) : nrNotFound;
    if (mode == 1) {
        // From BOF the next row is index 0, and from EOF it is past the end. A position whose row
        // is gone also ends in nrEOF.
        const int next = FBOF ? 0 : FEOF ? static_cast<int>(FRows.size()) : current + 1;
        if (next >= static_cast<int>(FRows.size()) || (!FBOF && current < 0)) {
            FEOF = true;
            return nrEOF;
        }
        return ReadRow(next);
    }
    // With three rows, EOF gives index 2, the last row; BOF or a vanished row gives a negative
    // index and so nrBOF.
    const int prior = FEOF ? static_cast<int>(FRows.size()) - 1 : FBOF ? -1 : current - 1;
    if (prior < 0) {
        FBOF = true;
        return nrBOF;
    }
    return ReadRow(prior);
}

void TOAKVectorCursor::SetRecNo(int64_t recNo) {
    if (recNo >= 1 && recNo <= static_cast<int64_t>(FRows.size())) {
        FPosition = TOAKRecordID{FRows[static_cast<size_t>(recNo - 1)].ID, 0};
        FBOF = false;
        FEOF = false;
    }
}

// Counts from 1; a position whose row is gone gives 0, as FindRow returns -1.
int64_t TOAKVectorCursor::GetRecNo() { return FindRow(FPosition.PageNo) + 1; }

void TOAKVectorCursor::PostRecord(bool inserting) {
    TakeResult();
    if (FLastResult != crOK) return;
    std::vector<uint8_t> data(FCurrentRecord, FCurrentRecord + FColumnDataEnd);
    if (inserting) {
        FRows.push_back({FNextID++, std::move(data)});
        FPosition = TOAKRecordID{FRows.back().ID, 0};
        // The position is stored right behind the column data: with FColumnDataEnd at 20 it starts
        // at byte 20, and byte 26 is set to 3.
        FPosition.Store(FCurrentRecord + FColumnDataEnd);
        FCurrentRecord[FColumnDataEnd + 6] = 3;
        return;
    }
    const int row = FindRow(FPosition.PageNo);
    if (row < 0)
        FLastResult = crUpdateDeleted;
    else
        FRows[static_cast<size_t>(row)].Data = std::move(data);
}

void TOAKVectorCursor::DeleteRecord() {
    TakeResult();
    if (FLastResult != crOK) return;
    const int row = FindRow(FPosition.PageNo);
    if (row < 0) {
        FLastResult = crDeleteDeleted;
        return;
    }
    FRows.erase(FRows.begin() + row);
}

bool TOAKVectorCursor::Locate(const AnsiString& keyFields, const Variant& keyValues, bool, bool) {
    const int32_t column = FFieldDefs.IndexOf(keyFields);
    if (column < 0) return false;
    for (size_t i = 0; i < FRows.size(); ++i) {
        // GetFieldValue reads the current record, so each row is loaded first; a hit therefore
        // stays current.
        ReadRow(static_cast<int>(i));
        TOAKVariant value;
        GetFieldValue(value, column, true);
        if (!value.IsNull() && value.GetAsString() == VarToStr(keyValues)) return true;
    }
    return false;
}

TOAKVectorDataSet::TOAKVectorDataSet(std::vector<TOAKVectorCursor::TColumn> columns)
    : TOAKDataSet(nullptr), FColumns(std::move(columns)) {
    SetDatabaseName("Vector");
}

TOAKVectorDataSet::~TOAKVectorDataSet() {
    try {
        // Closing belongs here because virtual calls reach this class's overrides only until its
        // destructor ends.
        SetActive(false);
    } catch (...) {
    }
}

TOAKCursor* TOAKVectorDataSet::CreateHandle() {
    // release() gives up ownership, so the parked cursor is not deleted twice.
    if (FParked) return FParked.release();
    return new TOAKVectorCursor(FColumns);
}

void TOAKVectorDataSet::DestroyHandle() {
    if (GetCursor() != nullptr) FParked.reset(Vector());
    FKeptCursor = FParked.get();
    TOAKDataSet::DestroyHandle();
    FKeptCursor = nullptr;
}

namespace {
TOAKFakeDatabase* CurrentFake = nullptr;
}

TOAKFakeBinding::TOAKFakeBinding() : FPrevious(GetOAKDatabaseBinding()) {
    CurrentFake = &Database;
    SetOAKDatabaseBinding(
        {[](const AnsiString&, const AnsiString&, TComponent*) -> TOAKDataSetDatabase* { return CurrentFake; },
         [](TOAKDataSetDatabase*) {}});
}

TOAKFakeBinding::~TOAKFakeBinding() {
    SetOAKDatabaseBinding(FPrevious);
    CurrentFake = nullptr;
}
