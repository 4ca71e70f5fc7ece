/*
 * Copies a damaged data file aside and stores what a rebuild lost in an INI file that a later run
 * reads back into the same structure. Writer and reader share the section names and the table
 * numbering, so a change to one must be made in the other. Both the copy and the record are
 * cleaned up when writing them fails, and the error goes on to the caller.
 */
#include "app/DataFileRepair.h"

#include "app/sample/DataFolderLayout.h"

#include <algorithm>

#include "db/storage/OAKRollbackJournal.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

const char* const kRepairSection = "Repair";
// More tables than a data file of the planner holds; a record claiming more is read no further.
const size_t kMaxTables = 1000;

AnsiString TableSection(size_t n) { return "Table " + IntToStr(static_cast<int32_t>(n + 1)); }

// A count as stored; anything but a number that is not negative reads as 0.
int64_t StoredCount(TIniFile& ini, const AnsiString& section, const char* key) {
    int64_t value = 0;
    return TryStrToInt64(ini.ReadString(section, key, AnsiString()), value) ? std::max<int64_t>(value, 0) : 0;
}

void CopyBytes(const AnsiString& from, const AnsiString& to) {
    TFileStream source(from, fmOpenRead);
    TFileStream target(to, fmCreate);
    // As in Delphi's streams, a count of 0 copies the whole source from its start.
    target.CopyFrom(source, 0);
}

bool ReadRecord(const AnsiString& record, const AnsiString& dataFile, TDataFileRepair& repair) {
    TIniFile ini(record);
    if (!ini.SectionExists(kRepairSection)) return false;
    // Only a name beside the data file is taken: the record never leads outside the data folder.
    const AnsiString kept = ExtractFileName(ini.ReadString(kRepairSection, "KeptAs", AnsiString()));
    // "." and ".." survive ExtractFileName but name folders. An empty name leaves KeptAs empty
    // instead of turning it into the bare folder path.
    if (!kept.empty() && kept != "." && kept != "..") repair.KeptAs = ExtractFilePath(dataFile) + kept;
    // Reading stops at the first missing number, so tables must be written without gaps.
    for (size_t i = 0; i < kMaxTables && ini.SectionExists(TableSection(i)); ++i) {
        const AnsiString section = TableSection(i);
        repair.Result.Tables.emplace_back(ini.ReadString(section, "Name", AnsiString()),
                                          StoredCount(ini, section, "RowsKept"), StoredCount(ini, section, "RowsLost"),
                                          ini.ReadString(section, "Damage", AnsiString()));
    }
    // Succeeded is not stored; a record that can be read stands for a finished rebuild.
    repair.Result.Succeeded = true;
    return true;
}

}  // namespace

bool RepairLostAnything(const TOAKRepairResult& result) {
    return std::any_of(result.Tables.begin(), result.Tables.end(),
                       [](const TOAKRepairedTable& table) { return table.Lost() || table.RowsLost > 0; });
}

AnsiString KeepDamagedCopy(const AnsiString& file) {
    const AnsiString kept = DamagedFileName(file);
    try {
        CopyBytes(file, kept);
        // The journal is named after the copy, not the original, so that the two still belong
        // together.
        if (FileExists(OAKJournalFileName(file))) CopyBytes(OAKJournalFileName(file), OAKJournalFileName(kept));
    } catch (...) {
        // The data file may already be copied when its journal fails, and the caller never
        // receives the path to remove it.
        RemoveDamagedCopy(kept);
        throw;
    }
    return kept;
}

void RemoveDamagedCopy(const AnsiString& kept) {
    if (kept.empty()) return;
    DeleteFile(kept);
    DeleteFile(OAKJournalFileName(kept));
}

AnsiString RepairRecordFileName(const AnsiString& dataFile) { return dataFile + ".repair"; }

void WriteRepairRecord(const AnsiString& dataFile, const TDataFileRepair& repair) {
    const AnsiString record = RepairRecordFileName(dataFile), whole = record + ".new";
    // Sections left by an interrupted write would mix with the new ones: a leftover of five tables
    // under a record of three would still show tables 4 and 5.
    DeleteFile(whole);
    try {
        // The INI object ends with the try block, so it is gone before the file is renamed.
        TIniFile ini(whole);
        ini.WriteString(kRepairSection, "KeptAs", ExtractFileName(repair.KeptAs));
        for (size_t i = 0; i < repair.Result.Tables.size(); ++i) {
            const TOAKRepairedTable& table = repair.Result.Tables[i];
            ini.WriteString(TableSection(i), "Name", table.TableName);
            ini.WriteString(TableSection(i), "RowsKept", IntToStr(table.RowsKept));
            ini.WriteString(TableSection(i), "RowsLost", IntToStr(table.RowsLost));
            ini.WriteString(TableSection(i), "Damage", table.Damage);
        }
    } catch (...) {
        DeleteFile(whole);
        throw;
    }
    if (!RenameFile(whole, record)) {
        DeleteFile(whole);
        throw Exception("The record of what the repair of \"" + dataFile + "\" lost could not be written");
    }
}

bool ReadRepairRecord(const AnsiString& dataFile, TDataFileRepair& repair) {
    repair = TDataFileRepair();
    const AnsiString record = RepairRecordFileName(dataFile);
    if (!FileExists(record)) return false;
    try {
        // ReadRecord fills `repair` as it goes, so a failure midway leaves tables in it that the
        // handler must clear.
        return ReadRecord(record, dataFile, repair);
    } catch (const std::exception&) {
        // A record that cannot be read tells nothing; the data file itself is whole.
        repair = TDataFileRepair();
        return false;
    }
}

void RemoveRepairRecord(const AnsiString& dataFile) { DeleteFile(RepairRecordFileName(dataFile)); }
