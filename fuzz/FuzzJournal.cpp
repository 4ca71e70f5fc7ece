// Rollback journals: an input is the journal found beside a sound database when it is opened. A journal that is
// not valid, not of the database's current commit or not of its geometry, identity and commit stamp is refused and
// leaves every byte of the database as it was;
// one that is valid and belongs is written back, and the database then opens or is refused with the engine's
// errors only, and every page it counts reads.
//
// Input: one control byte, then the journal file. Control bit 0 puts right the journal's two CRCs, bit 1 its page
// size, database start and commit counter, so that inputs reach the checks behind them.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "db/components/OAKSession.h"
#include "db/storage/OAKCRC32.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKRollbackJournal.h"
#include "fuzz/FuzzContract.h"
#include "fuzz/FuzzJournalDatabase.h"
#include "platform/rtl/ByteOrder.h"

namespace {

const std::string& WorkFile() {
    static const std::string file = FuzzWorkFolder("journal") + "/fuzz.OAK";
    return file;
}

std::vector<uint8_t> ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    FuzzWriteFile("journal", name, bytes.data(), bytes.size());
}

// The sound database's bytes, made once (with the engine's start-up).
const std::vector<uint8_t>& Database() {
    static const std::vector<uint8_t> bytes = [] {
        OAKMainInitialization();
        MakeFuzzJournalDatabase(WorkFile());
        std::remove(OAKJournalFileName(WorkFile()).c_str());
        return ReadBytes(WorkFile());
    }();
    return bytes;
}

// Puts right the fields the control byte names (layout in OAKRollbackJournal.h).
void Adjust(uint8_t control, std::vector<uint8_t>& journal) {
    if (journal.size() < static_cast<size_t>(OAKJournalHeaderSize)) return;
    if (control & 2) {
        StoreLE<uint16_t>(journal.data() + 20, kFuzzJournalPageSize);
        StoreLE<int64_t>(journal.data() + 24, 0);
        StoreLE<uint32_t>(journal.data() + 40, LoadLE<uint32_t>(Database().data() + 38));
    }
    if (control & 1) {
        const uint64_t length =
            std::min<uint64_t>(LoadLE<uint64_t>(journal.data() + 48), journal.size() - OAKJournalHeaderSize);
        StoreLE<uint32_t>(journal.data() + 56, UpdateCRC32(0xFFFFFFFFu, journal.data() + OAKJournalHeaderSize,
                                                           static_cast<int64_t>(length)));
        StoreLE<uint32_t>(journal.data() + 60, UpdateCRC32(0xFFFFFFFFu, journal.data(), 60));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> journal(data + 1, data + size);
    Adjust(data[0], journal);
    const std::vector<uint8_t>& database = Database();
    WriteBytes(WorkFile(), database);
    WriteBytes(OAKJournalFileName(WorkFile()), journal);
    // A journal belongs when it is valid, of this database's commit, and starts with a header of its geometry,
    // identity and commit stamp.
    TOAKJournal decoded;
    const bool valid = DecodeJournal(journal.data(), journal.size(), decoded) && !decoded.Images.empty() &&
                       decoded.Images.front().PageNo == OAKJournalHeaderImage;
    const auto same = [&](size_t from, size_t to) {
        return std::equal(database.begin() + from, database.begin() + to, decoded.Images.front().Bytes.begin() + from);
    };
    const bool belongs = valid && decoded.DatabaseStart == 0 && decoded.PageSize == kFuzzJournalPageSize &&
                         decoded.CommitCounter == LoadLE<uint32_t>(database.data() + 38) && same(0, 30) &&
                         same(38, 42) && same(43, 44) && same(45, 61);
    FuzzStep<EOAKException>("journal: open", [] {
        auto pm = std::make_unique<TOAKDiskPageManager>();
        bool multiUser = false, needsRepair = false, readOnly = false;
        pm->OpenDatabaseFile(WorkFile(), {}, multiUser, true, needsRepair, readOnly);
        for (int32_t pageNo = 0; pageNo < pm->GetHeaderPageCount(); ++pageNo) {
            if (pm->IsFreeSpacePage(pageNo)) continue;
            FuzzStep<EOAKException>("journal: read page", [&] {
                TOAKPage* page = pm->GetPage(0, pageNo, false, ptAny);
                pm->ReleasePage(page);
            });
        }
    });
    if (!belongs) FuzzCheck(ReadBytes(WorkFile()) == database, "journal", "a refused journal changed the database");
    return 0;
}
