/*
 * Creates temporary table data for cursors, hands its ownership to the table list and numbers
 * objects from a counter.
 */
#include "db/storage/OAKTemporaryDatabaseData.h"

#include <memory>
#include <mutex>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKTemporaryTableData.h"

TOAKTemporaryDatabaseData::TOAKTemporaryDatabaseData() { FDatabaseName = "TEMP"; }

TOAKTableData* TOAKTemporaryDatabaseData::CreateTableData(TOAKCursor* cursor) {
    auto table = std::make_unique<TOAKTemporaryTableData>(this, 1000, 10);
    table->SetTableName(cursor->GetTableName());
    // Taken before the move, which leaves table null.
    TOAKTableData* result = table.get();
    AddTableData(std::move(table));
    return result;
}

int32_t TOAKTemporaryDatabaseData::GetNextObjectID() {
    std::lock_guard guard(FLock);
    // Incrementing under the lock gives concurrent callers different numbers, starting with 1.
    return ++FObjectCounter;
}
