/*
 * Keeps the sessions and open tables of one database and passes the end of a transaction on to
 * them. A cursor reaches its table through GetTableData, which looks for an open one by name and
 * otherwise has the derived class create it. Commit and Rollback settle the session's pages first
 * and then give the record managers a new generation. The methods nest their lock guards, which
 * works only because the lock is recursive.
 */
#include "db/storage/OAKDatabaseData.h"

#include <algorithm>
#include <mutex>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKPage.h"
#include "db/storage/OAKTableData.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Strings.h"

TOAKDatabaseData::TOAKDatabaseData() = default;

TOAKDatabaseData::~TOAKDatabaseData() {
    // Each table data removes itself from the list as it is destroyed.
    while (!FTables.empty()) {
        // The front is read afresh on each pass because the list shrinks while the loop runs.
        TOAKTableData* first = FTables.front();
        delete first;
        if (!FTables.empty() && FTables.front() == first) FTables.erase(FTables.begin());
    }
}

void TOAKDatabaseData::ConnectSession(TOAKBaseSession* session) {
    std::lock_guard guard(FLock);
    FSessions.push_back(session);
    session->SetSessionID(0);
}

void TOAKDatabaseData::DisconnectSession(TOAKBaseSession* session) {
    std::lock_guard guard(FLock);
    auto it = std::find(FSessions.begin(), FSessions.end(), session);
    if (it != FSessions.end()) FSessions.erase(it);
}

bool TOAKDatabaseData::FreeIfUnused() {
    std::lock_guard guard(FLock);
    return FSessions.empty();
}

void TOAKDatabaseData::GetTableList(TStrings& list) {
    std::lock_guard guard(FLock);
    for (TOAKTableData* table : FTables) list.Add(table->GetTableName());
}

TOAKTableData* TOAKDatabaseData::FindTableData(TOAKCursor* cursor) {
    std::lock_guard guard(FLock);
    // Names equal once upper-cased, compared character by character without upper-cased copies.
    const AnsiString& wanted = cursor->GetTableName();
    const auto sameName = [&wanted](const AnsiString& name) {
        // Comparing lengths first keeps the index valid for both names.
        if (name.size() != wanted.size()) return false;
        for (size_t c = 0; c < name.size(); ++c)
            if (name[c] != wanted[c] && AnsiUpperChar(name[c]) != AnsiUpperChar(wanted[c])) return false;
        return true;
    };
    for (TOAKTableData* table : FTables)
        if (sameName(table->GetTableName())) return table;
    return nullptr;
}

TOAKTableData* TOAKDatabaseData::GetTableData(TOAKCursor* cursor) {
    std::lock_guard guard(FLock);
    // Search and creation happen under one hold of the lock, so two threads cannot both create the
    // same table.
    TOAKTableData* table = FindTableData(cursor);
    return table != nullptr ? table : CreateTableData(cursor);
}

void TOAKDatabaseData::Commit(int32_t sessionID, bool) {
    std::lock_guard guard(FLock);
    // Without a page manager there are no pages to settle, but the generations still advance.
    if (FPageManager != nullptr) FPageManager->ApplyChanges(static_cast<uint32_t>(sessionID));
    SessionChangesEnded();
}

void TOAKDatabaseData::Rollback(int32_t sessionID) {
    std::lock_guard guard(FLock);
    if (FPageManager != nullptr) FPageManager->CancelChanges(static_cast<uint32_t>(sessionID));
    // Tables are told after the page changes are cancelled, and before the new generation is
    // taken.
    for (size_t i = 0; i < FTables.size(); ++i) FTables[i]->AfterRollback(sessionID);
    SessionChangesEnded();
}

void TOAKDatabaseData::SessionChangesEnded() {
    std::lock_guard guard(FLock);
    for (TOAKTableData* table : FTables)
        if (TOAKBaseRecordManager* records = table->GetRecordManager()) records->NewGeneration();
}

bool TOAKDatabaseData::TableExists(const AnsiString& name) {
    std::lock_guard guard(FLock);
    TStringList list;
    GetTableList(list);
    // Equality here is that of the string list, not the comparison in FindTableData.
    return list.IndexOf(name) >= 0;
}

void TOAKDatabaseData::AddTableData(std::unique_ptr<TOAKTableData> tableData) {
    std::lock_guard guard(FLock);
    FTables.push_back(tableData.release());
}

void TOAKDatabaseData::RemoveTableData(TOAKTableData* tableData) {
    std::lock_guard guard(FLock);
    auto it = std::find(FTables.begin(), FTables.end(), tableData);
    // An unknown pointer is ignored, so a table data that was never added can still be destroyed.
    if (it != FTables.end()) FTables.erase(it);
}
