// The local cursor's navigation and searches: records and record numbers, the current index, filters, Locate,
// key searches, autoincrement values, batch updates and constraint checks.
#include <memory>

#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalCursorLocks.h"
#include "db/components/OAKLocalSession.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTableData.h"
#include "platform/rtl/Strings.h"

void TOAKLocalCursor::ResetRecordBitmap() {
    if (FRecordBitmap) FRecordBitmap->Reset();
    // The records read ahead were picked by what the bitmap held.
    DropRecordBatch();
}

int64_t TOAKLocalCursor::GetRecordCount() {
    TTableDataLock lock(*this);
    return FTableData->GetCursorRecordCount(this);
}

uint8_t TOAKLocalCursor::GetRecord(uint8_t mode) {
    // The table data takes its lock for the step.
    if (FTableData == nullptr) throw EOAKException(10260, SOAKNilPointer);
    return FTableData->GetRecord(this, mode);
}

bool TOAKLocalCursor::ReadAllRecords(uint8_t* buffer, const std::function<void(const TOAKRecordID&)>& visit) {
    if (FTableData == nullptr || FTableData->GetRecordManager() == nullptr) throw EOAKException(10260, SOAKNilPointer);
    // Another process's changes and the read lock would need the steps' own work.
    if (IsMultiUser() || IsRestricted() || HasIndex()) return false;
    TTableDataLock lock(*this);
    // The session id the steps read with: -2, the system session, without a session.
    FTableData->GetRecordManager()->ReadAllRecords(FSession != nullptr ? FSession->GetSessionID() : -2, buffer, visit);
    return true;
}

void TOAKLocalCursor::SetRecNo(int64_t recNo) {
    TTableDataLock lock(*this);
    FTableData->SetRecNo(this, recNo);
}

int64_t TOAKLocalCursor::GetRecNo() {
    TTableDataLock lock(*this);
    return FTableData->GetRecNo(this);
}

void TOAKLocalCursor::First() {
    FBOF = true;
    FEOF = false;
}

void TOAKLocalCursor::Last() {
    FBOF = false;
    FEOF = true;
}

void TOAKLocalCursor::SetIndex(const TStrings& names, const TStrings& descending, const TStrings& caseInsensitive) {
    TTableDataLock lock(*this);
    if (names.GetCount() == 0) {
        // No columns: physical order.
        SetIndexName(AnsiString());
        FIndexKeyFieldCount = 0;
    } else {
        AnsiString indexName;
        bool created = false;
        GetIndexNameForFields(names, descending, caseInsensitive, indexName, created);
        SetIndexName(indexName);
        FIndexKeyFieldCount = names.GetCount();
    }
    ResetRecordBitmap();
}

void TOAKLocalCursor::SetFilter(const AnsiString& text, bool caseInsensitive, bool partialCompare) {
    SetOwnedFilterExpression(nullptr);
    ResetRecordBitmap();
    auto expression = std::make_unique<TOAKExpression>();
    expression->ParseFilter(this, text, partialCompare, caseInsensitive);
    FFilterCaseInsensitive = caseInsensitive;
    FFilterPartialCompare = partialCompare;
    SetOwnedFilterExpression(std::move(expression));
    ResetRecordBitmap();
}

void TOAKLocalCursor::CancelFilter() {
    SetOwnedFilterExpression(nullptr);
    ResetRecordBitmap();
}

bool TOAKLocalCursor::Locate(const AnsiString& keyFields, const Variant& keyValues, bool caseInsensitive,
                             bool partialKey) {
    TTableDataLock lock(*this);
    TOAKExpression expression;
    expression.BuildLocateCondition(this, keyFields, partialKey, caseInsensitive, keyValues);
    return FTableData->FindByExpression(this, &expression);
}

bool TOAKLocalCursor::LocateByField(const AnsiString& fieldName, TOAKExprOperator comparisonOperator,
                                    const TOAKVariant& value) {
    TTableDataLock lock(*this);
    TOAKExpression expression;
    expression.BuildFieldComparison(this, fieldName, value, comparisonOperator);
    return FTableData->FindByExpression(this, &expression);
}

bool TOAKLocalCursor::FindKey(uint8_t comparisonOperator) {
    TTableDataLock lock(*this);
    const TOAKRecordID position = FPosition;
    const bool bof = FBOF, eof = FEOF;
    if (FTableData->FindKey(this, comparisonOperator)) return true;
    FPosition = position;
    FBOF = bof;
    FEOF = eof;
    return false;
}

int64_t TOAKLocalCursor::GetLastAutoincValue(int32_t fieldNo) {
    TTableDataLock lock(*this);
    if (IsTemporaryTable()) return 0;
    return FTableData->GetFieldManager()->GetLastSequenceValue(FSession, fieldNo);
}

void TOAKLocalCursor::GetAutoincCounters(std::vector<int64_t>& counters) {
    TTableDataLock lock(*this);
    counters.clear();
    if (FTableData != nullptr && !IsTemporaryTable()) FTableData->GetAutoincCounters(this, counters);
}

void TOAKLocalCursor::GiveBackAutoincCounters(const std::vector<int64_t>& before, const std::vector<int64_t>& left) {
    TTableDataLock lock(*this);
    if (FTableData != nullptr && !IsTemporaryTable()) FTableData->GiveBackAutoincCounters(this, before, left);
}

void TOAKLocalCursor::BeginBatchUpdate() {
    if (!InTransaction()) FBatchUpdate = true;
}

void TOAKLocalCursor::ApplyBatchUpdate() {
    if (InTransaction() || !FBatchUpdate) return;
    FBatchUpdate = false;
    if (!IsDiskTable()) return;
    TTableDataLock lock(*this);
    try {
        FTableData->ApplyChanges(SessionID(), false);
    } catch (...) {
        // The commit is absent: the batch's changes go with it.
        try {
            DropBatchChanges();
        } catch (const EOAKException&) {
            // The commit's own error is the one to report.
        }
        throw;
    }
}

void TOAKLocalCursor::DropBatchChanges() {
    FTableData->CancelChanges(SessionID(), false);
    // The table's counters and temporary indexes were those of the changes given up: they are read again, as after
    // a rollback.
    FTableData->AfterRollback(SessionID());
}

bool TOAKLocalCursor::CheckConstraints(bool flag) {
    TTableDataLock lock(*this);
    TOAKBaseConstraintManager* constraints = FTableData->GetConstraintManager();
    if (constraints == nullptr) return true;
    return constraints->CheckConstraints(FSession, FCurrentRecord, false, FPosition, flag, nullptr);
}
