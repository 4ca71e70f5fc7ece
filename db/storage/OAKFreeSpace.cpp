/*
 * Hands out and takes back the pages of the database file, and separately remembers per session
 * which tables are locked and under which stamp their pages were seen. The free space map lives in
 * the file: PFS pages hold one bit for each page, EAM pages two bits for each extent, and both are
 * loaded into FLoaded on demand. A change runs inside a THeaderChange, which holds the header lock
 * and keeps or drops the loaded map at the end. Allocation searches the map and grows the file
 * when nothing is found; freeing clears bits and may cut off the tail. With a single user and a
 * writable file, allocations stay in memory until WritePending stores them.
 */
#include "db/storage/OAKFreeSpace.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "db/storage/OAKDatabaseFile.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKPage.h"
#include "platform/rtl/Clock.h"

namespace {

// Step for a file without pages, where a tenth of the count would be nothing.
constexpr int32_t kFirstGrowth = 6;

// Runs a clean-up on every path.
template <class F>
class TScopeExit {
public:
    explicit TScopeExit(F f) : FAction(f) {}
    // Runs during exception unwinding too. A destructor must not let an exception out, so an
    // action that throws would end the program.
    ~TScopeExit() { FAction(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FAction;
};

}  // namespace

TOAKDatabaseFreeSpaceManager::TOAKDatabaseFreeSpaceManager(TOAKDiskPageManager* pageManager)
    : FPageManager(pageManager) {
    const int32_t dataSize = pageManager->GetDataSize();
    FExtentSize = pageManager->GetExtentSize();
    // A byte of PFS data covers 8 pages and a byte of EAM data 4 extents. With 1000 data bytes and
    // extents of 8 pages, a PFS page comes every 8000 pages and an EAM page every 4000 extents, or
    // 32000 pages.
    FPFSInterval = 8 * dataSize;
    FExtentsPerEAM = 4 * dataSize;
    FEAMInterval = FExtentsPerEAM * FExtentSize;
    FLastUsedPage = pageManager->GetLastUsedPage();
    FPageCount = pageManager->GetHeaderPageCount();
}

TOAKDatabaseFreeSpaceManager::~TOAKDatabaseFreeSpaceManager() = default;

bool TOAKDatabaseFreeSpaceManager::IsSystemPage(int32_t pageNo) const {
    return IsSystemPageOf(pageNo, FPFSInterval, FEAMInterval);
}

bool TOAKDatabaseFreeSpaceManager::IsSystemPageOf(int32_t pageNo, int32_t pfsInterval, int32_t eamInterval) {
    if (pageNo < 0) return false;
    if (pageNo % pfsInterval == 0 || pageNo % eamInterval == 0) return true;
    // Where both intervals meet, the PFS page takes the number itself and the EAM page the one
    // after it. With intervals of 8000 and 32000 the system pages are 0, 1, 8000, 16000, 24000,
    // 32000, 32001 and so on.
    return pageNo >= 1 && (pageNo - 1) % pfsInterval == 0 && (pageNo - 1) % eamInterval == 0;
}

void TOAKDatabaseFreeSpaceManager::CheckNotSystemPage(int32_t pageNo) const {
    if (IsSystemPage(pageNo)) throw EOAKException(30434, "Cannot delete PFS or EAM page. PageNo=%d", {pageNo});
}

// Integer division rounds down to the start of the interval: page 8013 belongs to PFS page 8000
// when the interval is 8000.
int32_t TOAKDatabaseFreeSpaceManager::PFSPageOf(int32_t pageNo) const { return pageNo / FPFSInterval * FPFSInterval; }

int32_t TOAKDatabaseFreeSpaceManager::EAMPageOfExtent(int32_t extent) const {
    // Computed in 64 bits, as the product may pass the 32-bit range before it is compared. With
    // 4000 extents per EAM page, extent 5000 gives 32000, which is a PFS page too, so its EAM page
    // is 32001.
    const int64_t page = static_cast<int64_t>(extent / FExtentsPerEAM) * FEAMInterval;
    return static_cast<int32_t>(page % FPFSInterval == 0 ? page + 1 : page);
}

int32_t TOAKDatabaseFreeSpaceManager::GrowthStep() const {
    // A tenth of the file, but at least one extent: 1000 pages give 100, and 50 pages with extents
    // of 8 give 8. The same step decides how much is cut off when shrinking.
    return FPageCount == 0 ? kFirstGrowth : std::max(FPageCount / 10, FExtentSize);
}

TOAKDatabaseFreeSpaceManager::TLoaded& TOAKDatabaseFreeSpaceManager::Load(int32_t pageNo, uint16_t pageType,
                                                                          int32_t errorCode) {
    auto found = FLoaded.find(pageNo);
    if (found != FLoaded.end()) return found->second;
    // A page found in memory needs no lock; a lazily begun change takes it here, before the first
    // read.
    HoldHeaderLock();
    auto newPage = [this](int32_t number) {
        auto page = std::make_unique<TOAKPage>(FPageManager);
        page->SetPageNo(number);
        page->AllocBuffer();
        return page;
    };
    auto page = newPage(pageNo);
    // Where every change reads the map anew, a PFS page and the EAM page right behind it come in one request.
    const bool pfsFirst = pageType == ptPFS;
    const int32_t partnerNo = pfsFirst ? pageNo + 1 : pageNo - 1;
    const int32_t pairStart = pfsFirst ? pageNo : pageNo - 1;
    // The partner must lie inside the file and not be loaded yet, since a second copy would
    // replace one that may hold changes.
    if (!KeepsMap() && pairStart >= 0 && pairStart % FPFSInterval == 0 && pairStart % FEAMInterval == 0 &&
        pairStart + 1 < FPageCount && !FLoaded.count(partnerNo)) {
        auto partner = newPage(partnerNo);
        TOAKPage* pair[2] = {pfsFirst ? page.get() : partner.get(), pfsFirst ? partner.get() : page.get()};
        bool read[2] = {false, false};
        FPageManager->InternalReadPages(pair, 2, read);
        const uint16_t partnerType = pfsFirst ? ptEAM : ptPFS;
        // The partner was not asked for, so a failed read or a wrong type is passed over here;
        // Load reads it again and reports the error when it is really needed.
        if (read[pfsFirst ? 1 : 0] && partner->GetPageType() == partnerType)
            FLoaded[partnerNo] = TLoaded{std::move(partner), false};
    } else {
        FPageManager->InternalReadPage(page.get());
    }
    // Checked before the page enters FLoaded, so a page of the wrong type is not found there by a
    // later call.
    if (page->GetPageType() != pageType)
        throw EOAKException(errorCode, "Wrong page type. Found '%s', but wanted: '%s'",
                            {PageTypeName(page->GetPageType()), PageTypeName(pageType)});
    return FLoaded[pageNo] = TLoaded{std::move(page), false};
}

void TOAKDatabaseFreeSpaceManager::CreateMapPage(int32_t pageNo, uint16_t pageType) {
    auto page = std::make_unique<TOAKPage>(FPageManager);
    page->SetPageNo(pageNo);
    page->AllocBuffer();
    page->SetPageType(pageType);
    page->SetStamp(static_cast<uint32_t>(Random(0x3fffffff)));
    // For a PFS page this is its own bit, set because the page itself is in use. For an EAM page
    // it gives the first extent state 1, partly used, which UpdateExtentState works out properly
    // later.
    page->GetData()[0] = 1;
    // Entered as changed: the page exists in memory alone until Flush writes it.
    FLoaded[pageNo] = TLoaded{std::move(page), true};
    if (FRecording) FUndoCreated.push_back(pageNo);
}

void TOAKDatabaseFreeSpaceManager::SetMapByte(TLoaded& map, int32_t index, uint8_t value) {
    uint8_t& byte = map.Page->GetData()[index];
    // The old byte is noted before it is overwritten, so UndoChange can put it back. Changes to a
    // loaded map page must go through here, or they would be neither undone nor flushed.
    if (FRecording) FUndoBytes.push_back({map.Page->GetPageNo(), index, byte});
    byte = value;
    map.Changed = true;
}

void TOAKDatabaseFreeSpaceManager::Flush() {
    // Changed pages of adjacent numbers (a PFS page and its EAM page) go out in one write, in file order.
    for (auto at = FLoaded.begin(); at != FLoaded.end();) {
        if (!at->second.Changed) {
            ++at;
            continue;
        }
        TOAKPage* run[2] = {at->second.Page.get(), nullptr};
        auto next = std::next(at);
        // Relies on FLoaded being ordered by page number, so the only possible neighbour is the
        // next entry.
        const bool pair = next != FLoaded.end() && next->second.Changed && next->first == at->first + 1;
        if (pair) run[1] = next->second.Page.get();
        FPageManager->InternalWritePages(run, pair ? 2 : 1);
        // Cleared after the write, so pages whose write throws are still marked and go out with
        // the next Flush.
        at->second.Changed = false;
        if (pair) next->second.Changed = false;
        at = pair ? std::next(next) : next;
    }
}

void TOAKDatabaseFreeSpaceManager::Discard() {
    // Drops changed pages along with the rest, so whatever must survive has to be flushed first. A
    // pending header is left pending.
    FLoaded.clear();
    FPendingMap = false;
}

// With several users, others may change the map between two changes, so it is dropped and read
// again each time.
bool TOAKDatabaseFreeSpaceManager::KeepsMap() const { return !FPageManager->GetMultiUser(); }

bool TOAKDatabaseFreeSpaceManager::DefersWrites() const {
    return !FPageManager->GetMultiUser() && !FPageManager->GetReadOnly();
}

bool TOAKDatabaseFreeSpaceManager::HasPending() const { return FPendingMap || FPendingHeader; }

void TOAKDatabaseFreeSpaceManager::WritePending() {
    if (!HasPending()) return;
    // Takes the lock for itself, even when called from a change that already holds it; each
    // successful lock here is matched by one unlock.
    if (!FPageManager->LockHeader()) throw EOAKException(20231, "Database is locked");
    TScopeExit unlock([this] { FPageManager->UnlockHeader(); });
    // The map goes out before the header, and each flag is cleared only after its write, so a
    // failed write stays pending.
    Flush();
    FPendingMap = false;
    if (FPendingHeader) {
        FPageManager->SaveFileHeader();
        FPendingHeader = false;
    }
}

void TOAKDatabaseFreeSpaceManager::ReloadHeader() {
    if (!KeepsMap() || FReadHeader) {
        HoldHeaderLock();
        // Must come before the two calls below: dropping the pages and loading the header would
        // lose allocations not yet stored.
        WritePending();
        Discard();
        FPageManager->LoadFileHeader();
        FReadHeader = false;
    }
    FLastUsedPage = FPageManager->GetLastUsedPage();
    FPageCount = FPageManager->GetHeaderPageCount();
    // Map pages cut off the end of the file are gone.
    FLoaded.erase(FLoaded.lower_bound(FPageCount), FLoaded.end());
}

// A recorded change that fails is undone in memory and the map stays loaded, together with earlier
// allocations that are not stored yet. Any other failure drops the map, unless something is still
// pending, and asks for the header to be read again.
void TOAKDatabaseFreeSpaceManager::EndChange(bool succeeded) {
    if (FRecording) {
        FRecording = false;
        if (!succeeded) UndoChange();
        FUndoBytes.clear();
        FUndoCreated.clear();
        return;
    }
    // Loaded pages ahead of the stored ones are kept: a change that failed without recording changed nothing.
    if (!succeeded && HasPending()) return;
    if (!succeeded || !KeepsMap()) Discard();
    // The header in memory may be ahead of the one stored.
    if (!succeeded) FReadHeader = true;
}

bool TOAKDatabaseFreeSpaceManager::PFSBit(int32_t pageNo) {
    const int32_t pfs = PFSPageOf(pageNo);
    // Pages past the end of the file count as not used, and no map page is loaded for them.
    if (pageNo >= FPageCount || pfs >= FPageCount) return false;
    // Page 8013 under PFS page 8000 is number 13, which is bit 5 of byte 1.
    const int32_t k = pageNo - pfs;
    return (Load(pfs, ptPFS, 30430).Page->GetData()[k / 8] >> (k % 8) & 1) != 0;
}

void TOAKDatabaseFreeSpaceManager::UpdateExtentState(int32_t extent) {
    const int32_t eamPage = EAMPageOfExtent(extent);
    // The EAM page may lie past the end while the file is small; Extend calls again once it has
    // been created.
    if (eamPage >= FPageCount) return;
    const int64_t first = static_cast<int64_t>(extent) * FExtentSize;
    bool used = false, free = false;
    // Ends as soon as both a used and a free page are seen, as the rest cannot change the state.
    for (int64_t q = first; q < first + FExtentSize && !(used && free); ++q) {
        if (q < FPageCount && PFSBit(static_cast<int32_t>(q)))
            used = true;
        else
            free = true;
    }
    // 0 is wholly free, 1 partly used, 3 full. An extent that the end of the file cuts through has
    // state 1 when its pages are used, because the lacking ones count as free.
    const uint8_t state = used ? (free ? 1 : 3) : 0;
    TLoaded& eam = Load(eamPage, ptEAM, 30428);
    const int32_t n = extent % FExtentsPerEAM;
    uint8_t& byte = eam.Page->GetData()[n / 4];
    // Extent number 5 is in byte 1 at shift 2, that is bits 2 and 3.
    const int shift = 2 * (n % 4);
    const uint8_t updated = static_cast<uint8_t>((byte & ~(3 << shift)) | (state << shift));
    // An unchanged byte is not set, which keeps the EAM page from being written for nothing.
    if (updated != byte) SetMapByte(eam, n / 4, updated);
    // Searches start at SearchFrom, so it has to move back whenever an extent before it may have
    // free pages again.
    if (state != 3) eam.SearchFrom = std::min(eam.SearchFrom, n);
}

void TOAKDatabaseFreeSpaceManager::SetPageState(int32_t pageNo, bool used) {
    if (pageNo < 0 || pageNo >= FPageCount)
        throw EOAKException(30430, "Page: %d cannot be addressed. TotalPageCount=%d", {pageNo, FPageCount});
    const int32_t pfs = PFSPageOf(pageNo);
    TLoaded& map = Load(pfs, ptPFS, 30424);
    const int32_t k = pageNo - pfs;
    const uint8_t byte = map.Page->GetData()[k / 8];
    const uint8_t mask = static_cast<uint8_t>(1 << (k % 8));
    // Marking a page twice the same way is an error, so a page cannot be handed out twice or freed
    // twice without notice.
    if (used && (byte & mask) != 0) throw EOAKException(30425, "Page: %d already used", {pageNo});
    if (!used && (byte & mask) == 0) throw EOAKException(30427, "Page: %d already free", {pageNo});
    SetMapByte(map, k / 8, static_cast<uint8_t>(used ? byte | mask : byte & ~mask));
    if (!used) map.SearchFrom = std::min(map.SearchFrom, k / 8);
    // Comes after the bit is set, because the extent's state is worked out from the PFS bits.
    UpdateExtentState(pageNo / FExtentSize);
}

int32_t TOAKDatabaseFreeSpaceManager::FirstFreePageOf(int32_t pfs) {
    TLoaded& map = Load(pfs, ptPFS, 30423);
    const uint8_t* data = map.Page->GetData();
    const int32_t dataSize = FPageManager->GetDataSize();
    // For a PFS page SearchFrom counts bytes, for an EAM page extents. The bytes before it have no
    // free page, so they need not be read again.
    int32_t b = map.SearchFrom;
    // Runs of used pages are passed over a word at a time.
    for (uint64_t word; b + 8 <= dataSize; b += 8) {
        std::memcpy(&word, data + b, 8);
        if (word != ~uint64_t{0}) break;
    }
    while (b < dataSize && data[b] == 255) ++b;
    map.SearchFrom = b;
    if (b == dataSize) return -1;
    // The first clear bit follows the run of ones at the low end: a byte of 0b00000111 has three,
    // so its fourth page is free.
    const int64_t found = static_cast<int64_t>(pfs) + b * 8 + std::countr_one(data[b]);
    // Clear bits past the end of the file stand for pages that do not exist yet; only Extend can
    // provide those.
    return found < FPageCount ? static_cast<int32_t>(found) : -1;
}

bool TOAKDatabaseFreeSpaceManager::FindFreePage(int32_t& pageNo) {
    // Without a used page there may be no map at all yet; Extend then creates it.
    if (FLastUsedPage == -1) return false;
    int32_t eamCount = 0;
    while (EAMPageOfExtent(eamCount * FExtentsPerEAM) < FPageCount) ++eamCount;
    if (eamCount == 0) return false;
    // The last EAM page is tried first, then the others from the start of the file.
    std::vector<int32_t> order{eamCount - 1};
    for (int32_t j = 0; j < eamCount - 1; ++j) order.push_back(j);
    // Nothing changes the map during the search, so each PFS page is scanned once however many of its extents
    // are tried.
    int32_t scannedPFS = -1, scannedFree = -1;
    for (int32_t j : order) {
        TLoaded& eam = Load(EAMPageOfExtent(j * FExtentsPerEAM), ptEAM, 30423);
        const uint8_t* states = eam.Page->GetData();
        for (int32_t n = eam.SearchFrom; n < FExtentsPerEAM; ++n) {
            const int64_t extent = static_cast<int64_t>(j) * FExtentsPerEAM + n;
            const int64_t first = extent * FExtentSize;
            if (first >= FPageCount) break;
            // 32 full extents inside the file (8 bytes of 0xFF) are passed over at once.
            if (n % 32 == 0 && n + 32 <= FExtentsPerEAM && first + 31LL * FExtentSize < FPageCount) {
                uint64_t word;
                std::memcpy(&word, states + n / 4, 8);
                if (word == ~uint64_t{0}) {
                    // The start of later searches moves only when this run begins right at it;
                    // otherwise it would jump over an extent with free pages.
                    if (n == eam.SearchFrom) eam.SearchFrom += 32;
                    // Together with the loop's own increment this advances by 32.
                    n += 31;
                    continue;
                }
            }
            const uint8_t state = states[n / 4] >> (2 * (n % 4)) & 3;
            if (state != 0 && state != 1) {
                // Extents without a free page ahead of every other are not looked at again.
                if (n == eam.SearchFrom) ++eam.SearchFrom;
                continue;
            }
            const int64_t last = std::min<int64_t>(first + FExtentSize - 1, FPageCount - 1);
            int32_t candidate = -1;
            // An extent may lie across two PFS pages when the PFS interval is no multiple of the
            // extent size, so the PFS pages of both its ends are asked.
            for (int32_t pfs : {PFSPageOf(static_cast<int32_t>(first)), PFSPageOf(static_cast<int32_t>(last))}) {
                if (pfs >= FPageCount) continue;
                if (pfs != scannedPFS) {
                    scannedPFS = pfs;
                    scannedFree = FirstFreePageOf(pfs);
                }
                // This is the first free page of the whole PFS page, which may lie in another
                // extent than the one being looked at; the extent states only tell where a look is
                // worthwhile.
                if (scannedFree >= 0) candidate = scannedFree;
            }
            if (candidate >= 0 && !IsSystemPage(candidate)) {
                // Marking the page makes the remembered scan results stale, so the search has to
                // end here.
                SetPageState(candidate, true);
                pageNo = candidate;
                return true;
            }
        }
    }
    return false;
}

// Picks the new page, grows the file past it, creates the map pages for the added length and marks
// everything in use before returning. In an empty file pages 0 and 1 become map pages, so the
// first one handed out is page 2, unless it is among the missing ones.
int32_t TOAKDatabaseFreeSpaceManager::Extend() {
    // A page marked used past the last used one (or past the page count) is left over from an allocation cut
    // short before the header was written: it stays marked, and the new page comes after it.
    auto markedUsed = [this](int32_t pageNo) {
        const int32_t pfs = PFSPageOf(pageNo);
        if (pfs >= FPageCount) return false;
        const int32_t k = pageNo - pfs;
        return (Load(pfs, ptPFS, 30430).Page->GetData()[k / 8] >> (k % 8) & 1) != 0;
    };
    // The pages a file cut short lacks are never handed out: the growth that reaches them goes past the whole gap.
    const int32_t missingFrom = FPageManager->GetMissingFrom(), missingTo = FPageManager->GetMissingTo();
    int32_t newPage = FLastUsedPage + 1;
    if (FPageCount < missingTo) newPage = std::max(newPage, missingTo);
    while (IsSystemPage(newPage) || markedUsed(newPage) || FPageManager->IsMissingPage(newPage)) ++newPage;
    int32_t growth = GrowthStep();
    // The growth must reach the new page: with 100 pages, a step of 10 and new page 120 it becomes
    // 21, for a count of 121. The loop after it lengthens the file further so that it does not end
    // on a system page.
    if (static_cast<int64_t>(FPageCount) + growth <= newPage) growth = newPage - FPageCount + 1;
    while (IsSystemPage(FPageCount + growth - 1)) ++growth;
    const int32_t oldCount = FPageCount;
    HoldHeaderLock();
    FPageManager->AddPages(growth);
    FPageCount = FPageManager->GetHeaderPageCount();
    std::vector<int32_t> newPFS, newEAM;
    // Rounds the old count up to the next PFS interval, so existing PFS pages are not created
    // again.
    for (int64_t p = (oldCount + FPFSInterval - 1) / FPFSInterval * static_cast<int64_t>(FPFSInterval); p < FPageCount;
         p += FPFSInterval)
        newPFS.push_back(static_cast<int32_t>(p));
    // Starts at the interval in which the old file ended, since its EAM page may still be lacking:
    // a file of 32001 pages has PFS page 32000 but not EAM page 32001. The check below leaves out
    // those that already exist.
    for (int64_t j = oldCount / FEAMInterval; j * FEAMInterval < FPageCount; ++j) {
        const int32_t eam = EAMPageOfExtent(static_cast<int32_t>(j * FExtentsPerEAM));
        if (eam >= oldCount && eam < FPageCount) newEAM.push_back(eam);
    }
    // All map pages are created before any bit is set, so that Load finds the new ones in memory
    // instead of reading them from the file.
    for (int32_t p : newPFS) CreateMapPage(p, ptPFS);
    for (int32_t p : newEAM) CreateMapPage(p, ptEAM);
    for (int32_t p : newEAM) {
        const int32_t pfs = PFSPageOf(p);
        const int32_t k = p - pfs;
        TLoaded& map = Load(pfs, ptPFS, 30424);
        // A new PFS page already has its own bit, but the EAM page's bit is still to be set: for
        // page 1 the byte goes from 1 to 3.
        SetMapByte(map, k / 8, static_cast<uint8_t>(map.Page->GetData()[k / 8] | 1 << (k % 8)));
        UpdateExtentState(p / FExtentSize);
    }
    for (int32_t p : newPFS) UpdateExtentState(p / FExtentSize);
    // The gap's pages the file holds now are all marked in use, whatever the map said of them, so that nothing
    // hands one out or cuts the file back into the gap.
    for (int32_t p = std::max(oldCount, missingFrom); p < std::min(missingTo, FPageCount); ++p)
        if (!IsSystemPage(p) && !PFSBit(p)) SetPageState(p, true);
    // Possible only now: SetPageState refuses pages past the count, and the PFS page covering this
    // one may have just been created.
    SetPageState(newPage, true);
    // The map pages made for the new length are written now; the header that counts them flushes the file first.
    Flush();
    return newPage;
}

// One change of the map: holds the header lock (from the start, or from the first touch of the file when begun
// lazily); on the way out ends the change and releases the lock.
class TOAKDatabaseFreeSpaceManager::THeaderChange {
public:
    THeaderChange(TOAKDatabaseFreeSpaceManager& owner, int32_t lockError, bool lazy)
        : FOwner(owner), FLockError(lockError) {
        if (!lazy) Hold();
        // Set after the lock is taken: if Hold throws in the constructor the destructor does not
        // run, and FChange would be left pointing at a dead object.
        FOwner.FChange = this;
    }
    ~THeaderChange() {
        FOwner.FChange = nullptr;
        // Ends the change while the lock is still held. FChange is already cleared, so nothing in
        // it can ask this object for the lock.
        FOwner.EndChange(Succeeded);
        if (FHeld) FOwner.FPageManager->UnlockHeader();
    }
    THeaderChange(const THeaderChange&) = delete;
    THeaderChange& operator=(const THeaderChange&) = delete;

    void Hold() {
        if (FHeld) return;
        if (!FOwner.FPageManager->LockHeader()) throw EOAKException(FLockError, "Database is locked");
        // Set only on success, so the destructor does not release a lock that was not obtained.
        FHeld = true;
    }

    // Set as the last step of a change; leaving early by an exception therefore counts as a
    // failure.
    bool Succeeded = false;

private:
    TOAKDatabaseFreeSpaceManager& FOwner;
    int32_t FLockError;
    bool FHeld = false;
};

void TOAKDatabaseFreeSpaceManager::HoldHeaderLock() {
    // Outside a change, as in IsPageUsed, pages are loaded without taking the header lock here.
    if (FChange) FChange->Hold();
}

void TOAKDatabaseFreeSpaceManager::UndoChange() {
    // Goes backwards because one byte may have been changed several times; the oldest value must
    // be the last one put back.
    for (auto undo = FUndoBytes.rbegin(); undo != FUndoBytes.rend(); ++undo) {
        auto found = FLoaded.find(undo->PageNo);
        if (found == FLoaded.end()) continue;
        found->second.Page->GetData()[undo->Index] = undo->Old;
        // Free space may have come back below where the searches start.
        found->second.SearchFrom = 0;
    }
    // Created pages go after the bytes are restored; they had no content before the change.
    for (int32_t pageNo : FUndoCreated) FLoaded.erase(pageNo);
    FPageCount = FUndoPageCount;
    FLastUsedPage = FUndoLastUsed;
    FPageManager->SetHeaderPages(FPageCount, FLastUsedPage);
}

int32_t TOAKDatabaseFreeSpaceManager::Allocate() {
    // A deferred allocation reads or writes nothing of the file unless it must load a map page or grow the file,
    // and takes the header lock only then.
    const bool deferred = DefersWrites();
    THeaderChange change(*this, 20231, deferred);
    ReloadHeader();
    const int32_t oldLast = FLastUsedPage, oldCount = FPageCount;
    if (deferred) {
        // Recording starts after ReloadHeader, so the state that an undo returns to is the one
        // this allocation began with.
        FRecording = true;
        FUndoPageCount = oldCount;
        FUndoLastUsed = oldLast;
    }
    int32_t pageNo = -1;
    if (!FindFreePage(pageNo)) pageNo = Extend();
    // A page found in a gap may be lower than the last used one, which then stays.
    FLastUsedPage = std::max(FLastUsedPage, pageNo);
    const bool headerChanged = FLastUsedPage != oldLast || FPageCount != oldCount;
    if (deferred) {
        // The counts go into the header in memory at once, while storing them is left to
        // WritePending.
        FPageManager->SetHeaderPages(FPageCount, FLastUsedPage);
        FPendingMap = true;
        FPendingHeader = FPendingHeader || headerChanged;
    } else {
        // The map is written before the header. If the process stops in between, a page is marked
        // used but not counted, a case Extend steps over.
        Flush();
        if (headerChanged) {
            FPageManager->SetHeaderPages(FPageCount, FLastUsedPage);
            FPageManager->SaveFileHeader();
        }
    }
    change.Succeeded = true;
    return pageNo;
}

int32_t TOAKDatabaseFreeSpaceManager::FindLastUsedPage() {
    for (int32_t q = std::min(FLastUsedPage, FPageCount - 1); q >= 0; --q) {
        const int32_t pfs = PFSPageOf(q);
        const int32_t k = q - pfs;
        const uint8_t byte = Load(pfs, ptPFS, 30432).Page->GetData()[k / 8];
        // An empty byte is skipped whole only when entered at its top bit: from page 8015 the 7
        // here and the loop's decrement lead to 8007. Starting in the middle of a byte goes page
        // by page.
        if (byte == 0 && k % 8 == 7) {
            q -= 7;
            continue;
        }
        // Map pages do not count as used, so a tail holding nothing else can be cut off.
        if ((byte >> (k % 8) & 1) != 0 && !IsSystemPage(q)) return q;
    }
    return -1;
}

void TOAKDatabaseFreeSpaceManager::Free(int32_t pageNo) { FreePages(&pageNo, 1); }

void TOAKDatabaseFreeSpaceManager::FreePages(const int32_t* pageNos, size_t count) {
    if (count == 0) return;
    // What allocations left in memory goes first, so that a failure below may drop the loaded pages.
    WritePending();
    THeaderChange change(*this, 20232, false);
    ReloadHeader();
    const int32_t oldLast = FLastUsedPage, oldCount = FPageCount;
    // A page listed twice or already free throws. Nothing of the list has been written by then,
    // and the changed map pages are dropped, so none of the pages is freed.
    for (size_t i = 0; i < count; ++i) SetPageState(pageNos[i], false);
    FLastUsedPage = FindLastUsedPage();
    Flush();
    const int32_t step = GrowthStep();
    const int32_t unused = FPageCount - 1 - FLastUsedPage;
    if (unused >= step && !FDeferShrink) {
        FPageManager->SetHeaderPages(FPageCount, FLastUsedPage);
        // Cuts whole steps only, so that a few allocations do not make the file grow again at
        // once: with 1000 pages and last used page 749, 250 are unused, the step is 100 and 200
        // go.
        RemoveTail(unused / step * step);
    } else if (FLastUsedPage != oldLast || FPageCount != oldCount) {
        FPageManager->SetHeaderPages(FPageCount, FLastUsedPage);
        FPageManager->SaveFileHeader();
    }
    change.Succeeded = true;
}

// Makes up for the cutting that FreePages leaves out while FDeferShrink is set. It takes the last
// used page from the header and does not search the map.
void TOAKDatabaseFreeSpaceManager::ShrinkTail() {
    WritePending();
    THeaderChange change(*this, 20232, false);
    ReloadHeader();
    const int32_t step = GrowthStep();
    const int32_t unused = FPageCount - 1 - FLastUsedPage;
    if (unused >= step) RemoveTail(unused / step * step);
    change.Succeeded = true;
}

void TOAKDatabaseFreeSpaceManager::RemoveTail(int32_t count) {
    FPageManager->RemovePages(count);
    FPageCount = FPageManager->GetHeaderPageCount();
    // Map pages beyond the new end must go, or a later Flush would write past it.
    FLoaded.erase(FLoaded.lower_bound(FPageCount), FLoaded.end());
}

void TOAKDatabaseFreeSpaceManager::Forget() {
    // Gives up allocations that are not stored yet, header included; the next change starts from
    // what the file holds.
    Discard();
    FPendingHeader = false;
    FReadHeader = true;
}

bool TOAKDatabaseFreeSpaceManager::IsPageUsed(int32_t pageNo) {
    bool succeeded = false;
    TScopeExit done([this, &succeeded] { EndChange(succeeded); });
    // With several users a page loaded earlier may be out of date, so the answer comes from a
    // fresh read.
    if (!KeepsMap()) Discard();
    const bool used = pageNo >= 0 && PFSBit(pageNo);
    succeeded = true;
    return used;
}

// ---------------------------------------------------------------------------------------------------------------
// Table pages cache

void TOAKDTPCTableInfo::CheckLocks() {
    if (!HoldsLock()) {
        // A stamp is good only while the table is locked, since others may change the table once
        // the lock is gone.
        StampValid = false;
        Stamp = 0xFFFFFFFFu;
    }
}

TOAKDTPCTableInfo& TOAKDTPCSessionInfo::Table(uint32_t tableID) {
    for (auto& table : Tables) {
        if (table.TableID == tableID) return table;
    }
    // A table unknown so far gets an entry on first use, even when it is merely asked about.
    Tables.emplace_back();
    Tables.back().TableID = tableID;
    return Tables.back();
}

TOAKDTPCSessionInfo& TOAKDiskTablePagesCacheManager::Session(uint32_t session) {
    // Session ids -2 and -1 come first; the array grows on demand.
    const size_t index = static_cast<uint32_t>(session + 2u);
    if (index >= FSessions.size()) FSessions.resize(index + 1);
    return FSessions[index];
}

void TOAKDiskTablePagesCacheManager::CountTableLock(uint32_t session, uint32_t tableID, uint8_t type, bool taken) {
    // Only these lock types are counted; others neither keep a stamp nor end it.
    if (type != 1 && type != 3 && type != 4) return;
    TOAKDTPCTableInfo& table = Session(session).Table(tableID);
    int32_t& count = table.LockCounts[type];
    if (taken)
        ++count;
    else if (count > 0)
        --count;
    table.CheckLocks();
}

void TOAKDiskTablePagesCacheManager::DropCommitLocks(uint32_t session) {
    for (TOAKDTPCTableInfo& table : Session(session).Tables) {
        // Types 3 and 4 go to zero however often they were taken, while type 1 keeps its count and
        // may go on holding the stamp.
        table.LockCounts[3] = 0;
        table.LockCounts[4] = 0;
        table.CheckLocks();
    }
}

bool TOAKDiskTablePagesCacheManager::HoldsTableLock(uint32_t session, uint32_t tableID) {
    return Session(session).Table(tableID).HoldsLock();
}

bool TOAKDiskTablePagesCacheManager::IsStampValid(uint32_t session, uint32_t tableID) {
    return Session(session).Table(tableID).StampValid;
}

void TOAKDiskTablePagesCacheManager::SetStamp(uint32_t session, uint32_t tableID, uint32_t stamp) {
    TOAKDTPCTableInfo& table = Session(session).Table(tableID);
    // The first stamp under a lock stays; later ones are ignored until CheckLocks has dropped it.
    if (!table.StampValid) {
        table.Stamp = stamp;
        table.StampValid = true;
    }
}

void TOAKDiskTablePagesCacheManager::EnterTable(uint32_t session, uint32_t tableID) {
    Session(session).CurrentTables.push_back(tableID);
}

void TOAKDiskTablePagesCacheManager::LeaveTable(uint32_t session, uint32_t tableID) {
    auto& tables = Session(session).CurrentTables;
    // Looks from the end, so the innermost entry goes when a table was entered more than once:
    // from 5, 7, 5, leaving 5 keeps 5, 7. The base of the next reverse position is the forward
    // position of the found entry. A table that was not entered changes nothing.
    auto found = std::find(tables.rbegin(), tables.rend(), tableID);
    if (found != tables.rend()) tables.erase(std::next(found).base());
}

bool TOAKDiskTablePagesCacheManager::GetCurrentStamp(uint32_t session, uint32_t& tableID, uint32_t& stamp) {
    TOAKDTPCSessionInfo& info = Session(session);
    if (info.CurrentTables.empty()) return false;
    // Set even when the call then returns false for lack of a held stamp; with no current table it
    // is left alone.
    tableID = info.CurrentTables.back();
    return GetHeldStamp(session, tableID, stamp);
}

bool TOAKDiskTablePagesCacheManager::GetHeldStamp(uint32_t session, uint32_t tableID, uint32_t& stamp) {
    const TOAKDTPCTableInfo& table = Session(session).Table(tableID);
    // Both are needed, because SetStamp records a stamp without asking for a lock.
    if (!table.HoldsLock() || !table.StampValid) return false;
    stamp = table.Stamp;
    return true;
}
