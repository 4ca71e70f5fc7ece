// The table copy of a database rebuild: every table of the damaged database goes into the new file that
// TOAKDatabase::RebuildDatabaseFile made (OAKDatabase.h); the component then puts the new file in the old one's
// place, or leaves the old file alone when the copy failed or was stopped.
#include "db/components/OAKTable.h"
#include "db/components/OAKTableOperations.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool CopyEveryTable(TOAKDatabase& source, TOAKDatabase& target, AnsiString& errorText, bool repairTables)
{
    TStringList names;
    source.GetTableNames(names);
    const int32_t count = names.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        TOAKTable table(nullptr);
        table.SetSessionName(source.GetSessionName());
        table.SetDatabaseName(source.GetDatabaseName());
        table.SetTableName(names[i]);
        if (repairTables) {
            // Opening a disk table checks its record page index and rebuilds it from the pages when damaged.
            table.Open();
            table.Close();
        }
        TOAKOperationEvents& events = table.GetEvents().Copy;
        events.Before = [](TObject*) {};
        events.After = [](TObject*) {};
        events.OnProgress = [&source](TObject*, int32_t percentDone, bool& goOn) {
            goOn = source.RepairProgress(percentDone);
        };
        // A record that cannot go into the new file fails the rebuild: the old file is then kept whole rather than
        // replaced by one that lacks it.
        AnsiString log;
        bool goOn = true;
        try {
            table.CopyTable(names[i], log, (i + 1) * 100 / count, i * 100 / count, true, false, false,
                            target.GetPassword(), target.GetDatabaseFileName(), goOn);
        } catch (const Exception& e) {
            errorText = Format("Cannot copy table '%s': %s", {names[i], e.GetMessage()});
            return false;
        }
        if (!goOn) {
            errorText = "The rebuild was stopped";
            return false;
        }
    }
    return true;
}

}  // namespace

void InstallDatabaseRebuilder() { SetRebuildTableCopier(CopyEveryTable); }
