// The table copy of a database rebuild: every table of the damaged database goes into the new file that
// TOAKDatabase::RebuildDatabaseFile made (OAKDatabase.h); the component then puts the new file in the old one's
// place, or leaves the old file alone when the copy failed or was stopped.
#include <algorithm>

#include "db/components/OAKTable.h"
#include "db/components/OAKTableOperations.h"
#include "db/storage/OAKException.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The number of rows of a table as its database counts them.
int64_t RowCount(TOAKDatabase& database, const AnsiString& tableName) {
    TOAKTable table(nullptr);
    table.SetSessionName(database.GetSessionName());
    table.SetDatabaseName(database.GetDatabaseName());
    table.SetTableName(tableName);
    table.Open();
    const int64_t count = table.GetRecordCount();
    table.Close();
    return count;
}

bool CopyEveryTable(TOAKDatabase& source, TOAKDatabase& target, AnsiString& errorText, bool) {
    TStringList names;
    source.GetTableNames(names);
    const int32_t count = names.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        // Opening a disk table checks its record page index and rebuilds it from the pages when damaged; the
        // count it then holds is what the copy should keep. A table that cannot even be opened (its definitions,
        // state or lock pages are damaged or missing from a short file) is lost, and the others go on.
        int64_t stored = 0;
        try {
            stored = RowCount(source, names[i]);
        } catch (const EOAKReadFailure&) {
            // A read the system refuses is no damage: the rebuild stops rather than give up the table.
            throw;
        } catch (const Exception& e) {
            source.ReportRepairedTable({names[i], 0, 0, e.GetMessage()}, AnsiString());
            if (!source.RepairProgress((i + 1) * 100 / count)) {
                errorText = "The rebuild was stopped";
                return false;
            }
            continue;
        }
        int64_t kept = 0;
        AnsiString log;
        bool goOn = true;
        try {
            TOAKTable table(nullptr);
            table.SetSessionName(source.GetSessionName());
            table.SetDatabaseName(source.GetDatabaseName());
            table.SetTableName(names[i]);
            TOAKOperationEvents& events = table.GetEvents().Copy;
            events.Before = [](TObject*) {};
            events.After = [](TObject*) {};
            events.OnProgress = [&source](TObject*, int32_t percentDone, bool& more) {
                more = source.RepairProgress(percentDone);
            };
            // Rows and values that cannot be read are left out and told; a row that cannot be written fails the
            // rebuild, and the old file is then kept whole rather than replaced by one that lacks it.
            table.CopyTable(names[i], log, (i + 1) * 100 / count, i * 100 / count, true, false,
                            TOAKCopyErrors::LogUnreadable, target.GetPassword(), target.GetDatabaseFileName(), goOn);
            if (goOn) kept = RowCount(target, names[i]);
        } catch (const Exception& e) {
            errorText = Format("Cannot copy table '%s': %s", {names[i], e.GetMessage()});
            return false;
        }
        if (!goOn) {
            errorText = "The rebuild was stopped";
            return false;
        }
        source.ReportRepairedTable({names[i], kept, std::max<int64_t>(stored - kept, 0)}, log);
    }
    return true;
}

}  // namespace

void InstallDatabaseRebuilder() { SetRebuildTableCopier(CopyEveryTable); }
