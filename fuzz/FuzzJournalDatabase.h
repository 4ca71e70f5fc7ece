// The small database the journal target rolls journals back over, shared with the seed generator so that its
// seeds belong to it: 1,024-byte pages, extent size 8, pages 2..7 committed full of 'A' (commit counter 1), a
// fixed identity and commit stamp in place of the random ones a database and its commit draw (file header bytes
// 45..52 and 53..60).
#pragma once

#include <cstring>
#include <fstream>
#include <string>

#include "db/storage/OAKDiskPageManager.h"

inline constexpr uint16_t kFuzzJournalPageSize = 1024;
inline constexpr char kFuzzJournalIdentity[8] = {'F', 'u', 'z', 'z', '-', 'O', 'A', 'K'};
inline constexpr char kFuzzJournalStamp[8] = {'F', 'u', 'z', 'z', '-', 'S', 'T', 'P'};

inline void MakeFuzzJournalDatabase(const std::string& fileName) {
    {
        TOAKDiskPageManager pm;
        pm.CreateDatabase(fileName, {}, 8, kFuzzJournalPageSize);
        for (int i = 0; i < 6; ++i) {
            TOAKPage* page = pm.AddPage(0, ptTableRecord);
            std::memset(page->GetData(), 'A', static_cast<size_t>(page->GetDataSize()));
            pm.ReleasePage(page);
        }
        pm.ApplyChanges(0);
    }
    std::fstream file(fileName, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(45);
    file.write(kFuzzJournalIdentity, sizeof kFuzzJournalIdentity);
    file.write(kFuzzJournalStamp, sizeof kFuzzJournalStamp);
}
