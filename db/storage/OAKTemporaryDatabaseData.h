// The "TEMP" database: one per process, made at engine start-up and found under "TEMP" in the open-database list.
// Its tables are TOAKTemporaryTableData objects that live until they are deleted or the database data goes; every
// session works as session 0.
#pragma once

#include <cstdint>

#include "db/storage/OAKDatabaseData.h"

class TOAKTemporaryDatabaseData : public TOAKDatabaseData {
public:
    TOAKTemporaryDatabaseData();

    // A new temporary table data named after the cursor's table, added to the table list.
    TOAKTableData* CreateTableData(TOAKCursor* cursor) override;
    int32_t GetNextObjectID() override;

private:
    int32_t FObjectCounter = 0;
};
