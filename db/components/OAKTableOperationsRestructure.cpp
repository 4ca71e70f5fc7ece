// TOAKTable: restructuring a table into the structure its second advanced definitions describe.
//
// The records go into a new table under a unique name first; only a complete copy swaps the two (old table
// renamed aside, new table renamed to the name, old table deleted). A failure or a stop before the swap drops the
// new table and leaves the old one untouched under its name.
#include <memory>

#include "db/components/OAKTable.h"
#include "db/components/OAKTableOperationsSteps.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKTypes.h"
#include "platform/rtl/SysUtils.h"

namespace {

void DropQuietly(TOAKTable& table) {
    try {
        table.Close();
        if (table.GetExists()) table.DeleteTable();
    } catch (...) {
    }
}

}  // namespace

bool TOAKTable::RestructureTable(AnsiString& log) {
    CheckInactive();
    CheckTableName();
    {
        TDBFlagHold hold(*this, dbfTableOperation);
        TOAKBaseSession* session = GetDatabase() != nullptr ? GetDatabase()->GetHandle() : nullptr;
        if (session != nullptr && session->GetInTransaction())
            throw EOAKException(20180, "Cannot perform '%s' operation on a database in transaction",
                                {AnsiString("RestructureTable")});
    }
    const AnsiString name = FTableName;
    TOAKAdvFieldDefs newFields;
    newFields.Assign(GetSavedAdvFieldDefs());
    TOAKAdvIndexDefs newIndexes;
    newIndexes.Assign(GetSavedAdvIndexDefs(), true);

    auto newTable = std::make_unique<TOAKTable>(nullptr);
    newTable->SetInMemory(GetInMemory());
    newTable->SetTemporary(GetTemporary());
    newTable->SetDatabaseName(GetDatabaseName());
    newTable->SetSessionName(GetSessionName());
    newTable->SetTableName(MakeUniqueName("NEW_" + name + "_"));
    newTable->GetAdvFieldDefs().Assign(newFields);
    newTable->GetAdvIndexDefs().Assign(newIndexes);
    try {
        newTable->CreateTable();
        newTable->Open();
    } catch (const Exception& e) {
        log += Format("Error restructuring table. Cannot create table due to error: %s\r\n", {e.GetMessage()});
        DropQuietly(*newTable);
        return false;
    }

    bool complete = false;
    {
        TOperationProgress progress(*this, GetEvents().Restructure, "Restructure Table...");
        try {
            Open();
            // Opening read the old structure into both lists; the second one is the new structure again.
            GetSavedAdvFieldDefs().Assign(newFields);
            progress.Start();
            bool goOn = true;
            complete = CopyRecords(*this, *newTable, 99, 0, &progress, true, TOAKCopyErrors::Raise, goOn, log);
        } catch (const Exception& e) {
            log += Format("Error restructuring table. Cannot copy data due to error: %s\r\n", {e.GetMessage()});
        }
        progress.Finish();
    }
    Close();
    GetSavedAdvFieldDefs().Assign(newFields);
    GetSavedAdvIndexDefs().Assign(newIndexes);
    if (!complete) {
        DropQuietly(*newTable);
        return false;
    }

    newTable->Close();
    const AnsiString asideName = MakeUniqueName("OLD_" + name + "_");
    try {
        RenameTable(asideName);
    } catch (const Exception& e) {
        log += Format("Error restructuring table. Cannot rename table due to error: %s\r\n", {e.GetMessage()});
        DropQuietly(*newTable);
        return false;
    }
    try {
        newTable->RenameTable(name);
    } catch (const Exception& e) {
        log += Format("Error restructuring table. Cannot rename table due to error: %s\r\n", {e.GetMessage()});
        try {
            RenameTable(name);
        } catch (...) {
            // The old table keeps its records under the aside name.
            log += Format("The table's records are kept in table '%s'\r\n", {asideName});
            return false;
        }
        DropQuietly(*newTable);
        return false;
    }
    bool result = true;
    try {
        DeleteTable();
    } catch (const Exception& e) {
        log += Format("Error restructuring table. Cannot delete table due to error: %s\r\n", {e.GetMessage()});
        result = false;
    }
    SetTableName(name);
    GetFieldDefs()->SetUpdated(false);
    GetIndexDefs()->SetUpdated(false);
    return result;
}
