// The record of what a rebuild of a data file lost: the input is the record beside a data file, read as the next
// start reads it. A record that cannot be read tells nothing; one that is read names no kept file outside the data
// folder, counts no negative rows, and reads back the same once written again.
#include <string>

#include "app/DataFileRepair.h"
#include "fuzz/FuzzContract.h"

namespace {

const std::string& DataFileName() {
    static const std::string file = FuzzWorkFolder("repairrecord") + "/data.OAK";
    return file;
}

bool SameTables(const TOAKRepairResult& a, const TOAKRepairResult& b) {
    if (a.Tables.size() != b.Tables.size()) return false;
    for (size_t i = 0; i < a.Tables.size(); ++i) {
        const TOAKRepairedTable &x = a.Tables[i], &y = b.Tables[i];
        if (x.TableName != y.TableName || x.RowsKept != y.RowsKept || x.RowsLost != y.RowsLost ||
            x.Damage != y.Damage)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dataFile = DataFileName();
    FuzzWriteFile("repairrecord", RepairRecordFileName(dataFile), data, size);
    FuzzStep<>("repairrecord: read", [&] {
        TDataFileRepair repair;
        if (!ReadRepairRecord(dataFile, repair)) return;
        const std::string folder = FuzzWorkFolder("repairrecord") + "/";
        FuzzCheck(repair.KeptAs.empty() || (repair.KeptAs.compare(0, folder.size(), folder) == 0 &&
                                            repair.KeptAs.find('/', folder.size()) == std::string::npos),
                  "repairrecord: read", "the kept file is not beside the data file");
        for (const TOAKRepairedTable& table : repair.Result.Tables)
            FuzzCheck(table.RowsKept >= 0 && table.RowsLost >= 0, "repairrecord: read", "a negative count");
        WriteRepairRecord(dataFile, repair);
        TDataFileRepair again;
        FuzzCheck(ReadRepairRecord(dataFile, again) && again.KeptAs == repair.KeptAs &&
                      SameTables(again.Result, repair.Result),
                  "repairrecord: write", "the record reads back differently");
    });
    RemoveRepairRecord(dataFile);
    return 0;
}
