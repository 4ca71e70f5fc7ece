/*
 * Stores one table's fixed-size records in slots on database pages and finds, walks and numbers
 * them through an index of record pages. Adding or removing a record changes the page first, then
 * the record count and change stamp, then the index. A read goes from a record id to its page,
 * checks the page and turns the stored bytes into the caller's form. Steps inside a page need only
 * that page, while crossing to another asks the index for the neighbour. SetRecordSize must run
 * before any record work, because slot layout, conversion and scratch space all come from it.
 */
#include "db/storage/OAKDiskRecordManager.h"

#include <cstring>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDiskPageManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKFreeSpace.h"
#include "db/storage/OAKRecordPage.h"
#include "platform/rtl/ByteOrder.h"

namespace {

// The highest change stamp of a page in use.
constexpr uint32_t kHighestValidStamp = 0x7ffffffdu;
// Files older than this carry no table ids on their record pages.
constexpr double kRecordPageCheckVersion = 2.99;

}  // namespace

// The field manager may be null: records are then copied byte for byte, and scans and full reads
// take the ordinary steps.
TOAKDiskRecordManager::TOAKDiskRecordManager(TOAKDiskPageManager* pageManager, int32_t tableID,
                                             const TOAKBaseFieldManager* fieldManager)
    : FIndex(std::make_unique<TOAKBTreeRecordPageIndex>(pageManager)),
      FPageManager(pageManager),
      FTableID(tableID),
      FFieldManager(fieldManager) {
    // The index keeps its position between calls, so CheckIndexPosition has to drop it once the
    // table has changed in some other way.
    FIndex->SetKeepPosition(true);
}

TOAKDiskRecordManager::~TOAKDiskRecordManager() = default;

// Besides the sizes this resets the record count and change stamp, so LoadState has to come after
// it or the loaded values are lost.
void TOAKDiskRecordManager::SetRecordSize(int32_t recordBufferSize, int32_t storedRecordSize, int32_t) {
    const int32_t perPage = TOAKSmallRecordPage::RecordsPerPageFor(FPageManager->GetDataSize(), storedRecordSize);
    // Tested before any field is assigned, so a refused size leaves the earlier layout in force.
    if (perPage == 0)
        throw EOAKException(20174,
                            "Cannot create table. Record is too large to fit in current database page. Please "
                            "increase page size of database file or decrease record size");
    FStoredRecordSize = storedRecordSize;
    FRecordsPerPage = perPage;
    FIndex->SetMaxRecordsPerPage(perPage);
    FRecordBufferSize = recordBufferSize;
    // Conversion is skipped only when both sizes agree and the stored form is a prefix of the
    // buffer. With a field manager, a 41-byte buffer for a 40-byte stored record is converted,
    // even if the prefix condition holds.
    FConvert = FFieldManager != nullptr &&
               !(recordBufferSize == storedRecordSize && FFieldManager->StoredFormIsBufferPrefix());
    FScratch.assign(static_cast<size_t>(storedRecordSize), 0);
    FRecordCount = 0;
    FChangeStamp = 0;
    FNoRoomFound = false;
}

// The index position is good only for the generation it was noted in. Operations call this before
// they use the index.
void TOAKDiskRecordManager::CheckIndexPosition() {
    if (FPositionGeneration == GetGeneration()) return;
    FIndex->ForgetPosition();
    FPositionGeneration = GetGeneration();
}

// Carries the index position over a change made here, but only if it was current before. If
// NoteChange moves the generation from 5 to 6, a position noted at 5 becomes 6, while one noted at
// 4 stays behind and is dropped by the next check.
void TOAKDiskRecordManager::NoteOwnChange() {
    const bool known = FPositionGeneration == GetGeneration();
    NoteChange();
    if (known) FPositionGeneration = GetGeneration();
}

// The result is either the caller's own record or FScratch, which the next converting call
// overwrites, so it must be used at once.
const uint8_t* TOAKDiskRecordManager::ToStored(const uint8_t* record) {
    if (!FConvert) return record;
    FFieldManager->MemoryToStoredRecord(record, FScratch.data());
    return FScratch.data();
}

void TOAKDiskRecordManager::LoadState(const uint8_t* buffer, int32_t& offset) {
    // The old stamp is kept before it is overwritten, since only the comparison below shows
    // whether the table changed elsewhere.
    const auto known = FChangeStamp;
    FChangeStamp = LoadLE<decltype(FChangeStamp)>(buffer + offset);
    const int32_t count = LoadLE<int32_t>(buffer + offset + 4);
    // A stamp of another's making (another process, a rollback) may come with freed room and other records.
    if (FChangeStamp != known) {
        FNoRoomFound = false;
        NewGeneration();
    }
    FRecordCount = count;
    offset += 8;
}

// Writes the layout LoadState reads, the stamp first and a 32-bit count four bytes after it. The
// two methods have to change together.
void TOAKDiskRecordManager::SaveState(uint8_t* buffer, int32_t& offset) const {
    const int32_t count = static_cast<int32_t>(FRecordCount);
    StoreLE(buffer + offset, FChangeStamp);
    StoreLE(buffer + offset + 4, count);
    offset += kStateSize;
}

int32_t TOAKDiskRecordManager::GetIndexRoot() const { return FIndex->GetRoot(); }

// Another tree may list pages with room, which a flag left from the earlier tree would hide from
// InsertRecord.
void TOAKDiskRecordManager::SetIndexRoot(int32_t pageNo) {
    FNoRoomFound = false;
    FIndex->SetRoot(pageNo);
}

void TOAKDiskRecordManager::CreateRecordPageIndex() {
    FNoRoomFound = false;
    FIndex->CreateTree(OAKSystemSession);
}

// Empty finds the record pages by walking the tree, so the tree can be dropped only afterwards.
void TOAKDiskRecordManager::DeleteTableRecords(uint32_t session) {
    Empty(session);
    FIndex->DropTree(session);
}

// Tries the page of the last insert, then a page the index knows to have room, then a new page.
// With 10 slots per page and an empty table, the first insert adds a page, the next nine reuse it
// through the hint, and the eleventh finds it full and adds another without searching the index
// again.
bool TOAKDiskRecordManager::InsertRecord(int32_t session, const uint8_t* record, TOAKRecordID& id) {
    CheckIndexPosition();
    int32_t pageNo = -1;
    TOAKPage* page = TakeInsertHint(session);
    if (!page) {
        // After one failed search FNoRoomFound keeps later inserts from repeating it, until a
        // delete, an emptying, a new root or a foreign change stamp clears the flag.
        if (!FNoRoomFound && FIndex->FindPageWithRoom(session, 1, pageNo)) {
            page = FPageManager->GetPageToRead(session, pageNo, true, ptTableRecord);
        } else {
            FNoRoomFound = true;
            page = FPageManager->AddPage(session, ptTableRecord);
            // Reads and index rebuilding recognise the page by this id, so it has to be set before
            // the page is used.
            page->SetTableID(FTableID);
        }
    }
    // From here the guard holds the page, whichever branch got it, so an exception below still
    // lets it go.
    TOAKPageGuard guard(*FPageManager, page);
    TOAKSmallRecordPage(page, FStoredRecordSize, FRecordsPerPage).AddRecord(ToStored(record), id);
    ++FRecordCount;
    NoteOwnChange();
    FIndex->AddRecords(session, page->GetPageNo(), 1);
    // Set last: an insert that throws on the way leaves no hint behind.
    FInsertHint = page->GetPageNo();
    return true;
}

// Returns the hinted page still held, for the caller to release, or null when the index has to
// choose.
TOAKPage* TOAKDiskRecordManager::TakeInsertHint(uint32_t session) {
    if (FInsertHint < 0) return nullptr;
    const int32_t pageNo = FInsertHint;
    // Forgotten before the page is fetched, so a hint that fails in any way is not tried twice.
    FInsertHint = -1;
    TOAKPage* page = nullptr;
    try {
        page = FPageManager->GetPageToRead(session, pageNo, true, ptAny);
    } catch (const Exception&) {
        // The page is gone (a rollback, another process): the record page index decides instead.
        return nullptr;
    }
    // Only a sound page of this table, whatever the file's version, and only while it has a free slot.
    if (page->GetPageType() == ptTableRecord && page->GetTableID() == FTableID &&
        page->GetStamp() <= kHighestValidStamp &&
        TOAKSmallRecordPage(page, FStoredRecordSize, FRecordsPerPage).HasFreeSlot())
        return page;
    // No guard holds the page yet, so a page turned down must be released by hand.
    FPageManager->ReleasePage(page);
    return nullptr;
}

// An update leaves the number of records on the page as it was, so neither the count nor the index
// is touched. If the page refuses the id, no change is noted either.
bool TOAKDiskRecordManager::UpdateRecord(int32_t session, const uint8_t* record, const TOAKRecordID& id) {
    CheckIndexPosition();
    TOAKPageGuard page(*FPageManager, FPageManager->GetPageToRead(session, id.PageNo, true, ptTableRecord));
    const bool updated =
        TOAKSmallRecordPage(page.Get(), FStoredRecordSize, FRecordsPerPage).UpdateRecord(ToStored(record), id);
    if (updated) NoteOwnChange();
    return updated;
}

bool TOAKDiskRecordManager::DeleteRecord(int32_t session, const TOAKRecordID& id) {
    CheckIndexPosition();
    TOAKPageGuard page(*FPageManager, FPageManager->GetPageToRead(session, id.PageNo, true, ptTableRecord));
    TOAKSmallRecordPage view(page.Get(), FStoredRecordSize, FRecordsPerPage);
    if (!view.DeleteRecord(id)) return false;
    --FRecordCount;
    NoteOwnChange();
    // A slot is free again, so the next insert without a usable hint must search the index.
    FNoRoomFound = false;
    const int32_t left = view.RecordCount();
    // A page that loses its last record is given up at once, and a hint naming it must go too.
    // With two records on the page, deleting one leaves 1 and the page stays; deleting the other
    // leaves 0 and removes it.
    if (left == 0) {
        FPageManager->RemovePage(session, id.PageNo);
        if (FInsertHint == id.PageNo) FInsertHint = -1;
    }
    // The index gets the number of records left, 0 included, taken from the page itself before its
    // removal.
    FIndex->RemoveRecords(session, id.PageNo, left);
    return true;
}

void TOAKDiskRecordManager::Empty(int32_t session) {
    CheckIndexPosition();
    // A negative root means there is no tree and so no pages to give back; the count and stamp are
    // still brought up to date.
    if (FIndex->GetRoot() >= 0) {
        int32_t pageNo = -1;
        for (bool more = FIndex->FirstPage(session, pageNo); more; more = FIndex->NextPage(session, pageNo, pageNo))
            FPageManager->RemovePage(session, pageNo);
        // Emptied only after the walk, which reads the next page numbers from this tree.
        FIndex->EmptyTree(session);
    }
    FRecordCount = 0;
    // The stamp goes on rather than back to 0, so that another process reading it sees the table changed even
    // when as many changes follow as it had seen before.
    NoteOwnChange();
    FInsertHint = -1;
    FNoRoomFound = false;
}

// Orders by page number, then by slot: page 3 slot 9 comes before page 4 slot 0.
int32_t TOAKDiskRecordManager::CompareRecordIDs(const TOAKRecordID& a, const TOAKRecordID& b) const {
    if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
    if (a.RecordNo != b.RecordNo) return a.RecordNo < b.RecordNo ? -1 : 1;
    return 0;
}

// Tells whether a page may be read as one of this table's. While salvaging, or for a file version
// below 2.99, every page passes, so callers cannot take true as proof of its type or owner.
bool TOAKDiskRecordManager::IsValidRecordPage(TOAKPage* page) const {
    if (FPageManager->GetSettingsByte() != 0 || FPageManager->GetVersion() < kRecordPageCheckVersion) return true;
    return page->GetStamp() <= kHighestValidStamp && page->GetPageType() == ptTableRecord &&
           page->GetTableID() == FTableID;
}

// Hands the stored bytes to read, or null when the page is not valid or the slot gives no record.
// The pointer leads into the page, so read must not keep it after returning.
template <class TRead>
void TOAKDiskRecordManager::ReadAtPosition(uint32_t session, const TOAKRecordID& id, TRead read) {
    const auto stored = [&](TOAKPage* page) -> const uint8_t* {
        return IsValidRecordPage(page) ? TOAKSmallRecordPage(page, FStoredRecordSize, FRecordsPerPage).RecordBytes(id)
                                       : nullptr;
    };
    // The entry is chosen by page number modulo kReadPages, so pages sharing a remainder displace
    // each other. The unsigned cast keeps a negative page number from giving a negative index.
    TReadPage& kept = FReadPages[static_cast<uint32_t>(id.PageNo) % kReadPages];
    if (session == kept.Session) {
        TOAKPage* page = FPageManager->PeekPageToRead(session, kept.Page, kept.Moves);
        // The kept page object may by now hold another page, so its number is compared before its
        // bytes are used.
        if (page != nullptr && page->GetPageNo() == id.PageNo) {
            read(stored(page));
            return;
        }
    }
    TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, id.PageNo, true, ptAny));
    // Taken while the page is held: letting it go may move it (out of the cache), which a later peek then sees.
    kept = {page.Get(), OAKPageMoves(), session};
    read(stored(page.Get()));
}

// With no buffer the slot is not looked at, so a missing record is reported only to callers that
// want its bytes. The error code tells which kind of step failed.
void TOAKDiskRecordManager::ReadSlot(TOAKPage* page, const TOAKRecordID& id, uint8_t* buffer, int32_t errorCode) {
    if (!buffer) return;
    const uint8_t* stored = TOAKSmallRecordPage(page, FStoredRecordSize, FRecordsPerPage).RecordBytes(id);
    if (!stored) throw EOAKException(errorCode, "Record not found");
    CopyOut(stored, buffer);
}

// Without conversion exactly FStoredRecordSize bytes are written, so the buffer must hold at least
// that many.
void TOAKDiskRecordManager::CopyOut(const uint8_t* stored, uint8_t* buffer) const {
    if (!buffer) return;
    // The memory record is made straight from the bytes in the page, with no stored copy between.
    if (FConvert)
        FFieldManager->StoredToMemoryRecord(stored, buffer);
    else
        std::memcpy(buffer, stored, static_cast<size_t>(FStoredRecordSize));
}

// A nonzero settings byte makes navigation pass over unreadable records and pages instead of
// throwing.
bool TOAKDiskRecordManager::Salvaging() const { return FPageManager->GetSettingsByte() != 0; }

// Reads the record at id into the request. While salvaging, an unreadable slot is passed over in
// the walk's direction: going forward, a failure in slot 2 leads to the next record on the page.
// False means the page ran out; the request's position changes only on success.
bool TOAKDiskRecordManager::TakeSlot(TOAKPage* page, TOAKRecordID id, bool forward, TOAKNavigationRequest& request,
                                     int32_t errorCode) {
    for (;;) {
        try {
            ReadSlot(page, id, request.RecordBuffer, errorCode);
            break;
        } catch (const Exception&) {
            if (!Salvaging()) throw;
        }
        const TOAKSmallRecordPage view(page, FStoredRecordSize, FRecordsPerPage);
        if (!(forward ? view.NextRecord(id) : view.PriorRecord(id))) return false;
    }
    request.RecordID = id;
    request.Result = nrFound;
    request.AtBOF = 0;
    request.AtEOF = 0;
    return true;
}

// Takes the first or last record of a single page. False means the page is not valid, is empty or,
// while salvaging, has no readable record.
bool TOAKDiskRecordManager::TakeEdge(uint32_t session, int32_t pageNo, bool first, uint16_t expectedType,
                                     TOAKNavigationRequest& request, int32_t errorCode) {
    TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, pageNo, true, expectedType));
    if (!IsValidRecordPage(page.Get())) return false;
    TOAKSmallRecordPage view(page.Get(), FStoredRecordSize, FRecordsPerPage);
    if (view.RecordCount() == 0) return false;
    TOAKRecordID id;
    if (first)
        view.FirstRecord(id);
    else
        view.LastRecord(id);
    return TakeSlot(page.Get(), id, first, request, errorCode);
}

// Ordinarily only the given page is tried, so an invalid or empty one ends the walk. While
// salvaging, pages are tried in index order until one gives a record, and the expected type is set
// aside so that a wrong type alone stops nothing.
bool TOAKDiskRecordManager::TakeEdgeFrom(uint32_t session, int32_t pageNo, bool first, uint16_t expectedType,
                                         TOAKNavigationRequest& request, int32_t errorCode) {
    if (!Salvaging()) return TakeEdge(session, pageNo, first, expectedType, request, errorCode);
    for (;;) {
        try {
            if (TakeEdge(session, pageNo, first, ptAny, request, errorCode)) return true;
        } catch (const EOAKReadFailure&) {
            // A read the system refuses says nothing about the page: it is not passed over as damaged.
            throw;
        } catch (const Exception&) {
            // An unreadable page gives none of its records; the pages after it still do.
        }
        if (!(first ? FIndex->NextPage(session, pageNo, pageNo) : FIndex->PriorPage(session, pageNo, pageNo)))
            return false;
    }
}

void TOAKDiskRecordManager::NavigateNext(uint32_t session, TOAKNavigationRequest& request) {
    // Preset, so that every path below that finds nothing further reports the end of the table.
    request.Result = nrEOF;
    int32_t nextPage = -1;
    {
        TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, request.RecordID.PageNo, true, ptAny));
        if (!IsValidRecordPage(page.Get())) {
            request.Result = nrNotFound;
            return;
        }
        TOAKRecordID id = request.RecordID;
        // Works on a copy of the id; if no record is taken here, the request still names the
        // starting page for the index lookup below.
        if (TOAKSmallRecordPage(page.Get(), FStoredRecordSize, FRecordsPerPage).NextRecord(id) &&
            TakeSlot(page.Get(), id, true, request, 20145))
            return;
    }
    if (FIndex->NextPage(session, request.RecordID.PageNo, nextPage))
        TakeEdgeFrom(session, nextPage, true, ptTableRecord, request, 20146);
}

// Steps back within the page, then to the last record of the page before it in the index. The
// result doubles as state: nrBOF allows the step to the prior page, nrNotFound marks a starting
// page that is no longer valid.
void TOAKDiskRecordManager::NavigatePrior(uint32_t session, TOAKNavigationRequest& request) {
    int32_t priorPage = -1;
    bool onPage = false;
    {
        TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, request.RecordID.PageNo, true, ptAny));
        if (IsValidRecordPage(page.Get())) {
            request.Result = nrBOF;
            TOAKRecordID id = request.RecordID;
            onPage = TOAKSmallRecordPage(page.Get(), FStoredRecordSize, FRecordsPerPage).PriorRecord(id) &&
                     TakeSlot(page.Get(), id, false, request, 20147);
        } else {
            request.Result = nrNotFound;
        }
    }
    if (!onPage && request.Result == nrBOF && FIndex->PriorPage(session, request.RecordID.PageNo, priorPage))
        TakeEdgeFrom(session, priorPage, false, ptTableRecord, request, 20148);
    // A page that is gone (freed by another process) leaves the prior step at the table's last record.
    if (request.Result == nrNotFound) {
        int32_t last = -1;
        // If the index has no last page either, the result stays nrNotFound.
        if (FIndex->LastPage(session, last)) TakeEdgeFrom(session, last, false, ptAny, request, 20148);
    }
}

void TOAKDiskRecordManager::GetRecord(int32_t session, TOAKNavigationRequest& request) {
    CheckIndexPosition();
    // An empty table answers nrEOF in either direction, without touching a page.
    if (FRecordCount == 0) {
        request.Result = nrEOF;
        return;
    }
    int32_t pageNo = -1;
    // From an edge, a table whose every record was read past while salvaging ends there: no record is missing
    // that could be read.
    if (request.AtBOF) {
        // The result is preset to what holds if no record is taken. A prior step from before the
        // first record stays there, and only a next step goes to the first page.
        request.Result = request.Direction == grmPrior ? nrBOF : Salvaging() ? nrEOF : nrNotFound;
        if (request.Direction == grmNext && FIndex->FirstPage(session, pageNo))
            TakeEdgeFrom(session, pageNo, true, ptAny, request, 20146);
        return;
    }
    if (request.AtEOF) {
        // The mirror of the case above: a next step stays at the end, and only a prior step goes
        // to the last page.
        request.Result = request.Direction == grmNext ? nrEOF : Salvaging() ? nrBOF : nrNotFound;
        if (request.Direction == grmPrior && FIndex->LastPage(session, pageNo))
            TakeEdgeFrom(session, pageNo, false, ptAny, request, 20148);
        return;
    }
    switch (request.Direction) {
        case grmNext: NavigateNext(session, request); break;
        case grmPrior: NavigatePrior(session, request); break;
        default:
            // Reading in place never moves to a neighbour: a missing record leaves this result and
            // the request's position as they are.
            request.Result = nrNotFound;
            ReadAtPosition(session, request.RecordID, [&](const uint8_t* stored) {
                if (stored == nullptr) return;
                CopyOut(stored, request.RecordBuffer);
                request.Result = nrFound;
                request.AtBOF = request.AtEOF = 0;
            });
            break;
    }
}

// Looks for the next record that the test does not reject, judging stored bytes so that rejected
// records are never converted. svUndecided together with nrFound means that the record is in the
// buffer but still has to be tested by the caller.
void TOAKDiskRecordManager::ScanRecords(int32_t session, TOAKNavigationRequest& request,
                                        const TOAKStoredRecordTest& test, bool convertPassed,
                                        TOAKStoredRecordTest::TVerdict& verdict) {
    CheckIndexPosition();
    verdict = TOAKStoredRecordTest::svUndecided;
    if (request.Direction == grmCurrent && FFieldManager && !Salvaging() && FRecordCount > 0 && !request.AtBOF &&
        !request.AtEOF) {
        request.Result = nrNotFound;
        ReadAtPosition(session, request.RecordID, [&](const uint8_t* stored) {
            if (stored == nullptr) return;
            verdict = test.Judge(stored);
            // The current record counts as found whatever the verdict. The buffer is filled only
            // for an undecided record, or a passing one if convertPassed is set; otherwise it
            // keeps its old content.
            if (verdict == TOAKStoredRecordTest::svUndecided ||
                (verdict == TOAKStoredRecordTest::svPasses && convertPassed))
                CopyOut(stored, request.RecordBuffer);
            request.Result = nrFound;
            request.AtBOF = request.AtEOF = 0;
        });
        return;
    }
    const bool forward = request.Direction == grmNext;
    // Steps from an edge, other steps and salvaging take the ordinary step, which converts what it finds.
    if (!FFieldManager || Salvaging() || FRecordCount == 0 || request.AtBOF || request.AtEOF ||
        (!forward && request.Direction != grmPrior)) {
        GetRecord(session, request);
        return;
    }
    // psEnd finishes the walk at an invalid or empty page reached through the index, while psGone
    // is given only for the starting page.
    enum TPageScan { psFound, psPassedOver, psEnd, psGone };
    const int32_t errorCode = forward ? 20145 : 20147;
    // The scan moves this copy; the request keeps its starting position until a record is taken.
    TOAKRecordID id = request.RecordID;
    // Each page is fetched once for all of its records the scan passes over.
    const auto scanPage = [&](int32_t pageNo, bool atEdge) {
        // The starting page is accepted as any type, so that IsValidRecordPage can report it gone;
        // pages reached through the index must be record pages.
        TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, pageNo, true,
                                                                atEdge ? static_cast<uint16_t>(ptTableRecord) : ptAny));
        if (!IsValidRecordPage(page.Get())) return atEdge ? psEnd : psGone;
        const TOAKSmallRecordPage view(page.Get(), FStoredRecordSize, FRecordsPerPage);
        bool more = true;
        if (!atEdge) {
            more = forward ? view.NextRecord(id) : view.PriorRecord(id);
        } else if (view.RecordCount() == 0) {
            return psEnd;  // as in the ordinary step, an empty page in the index ends the walk
        } else if (forward) {
            view.FirstRecord(id);
        } else {
            view.LastRecord(id);
        }
        for (; more; more = forward ? view.NextRecord(id) : view.PriorRecord(id)) {
            const uint8_t* stored = view.RecordBytes(id);
            if (!stored) throw EOAKException(errorCode, "Record not found");
            const TOAKStoredRecordTest::TVerdict judged = test.Judge(stored);
            // The loop header still steps to the next slot here, so a rejected record costs no
            // conversion and no page fetch.
            if (judged == TOAKStoredRecordTest::svFails) continue;
            if (judged == TOAKStoredRecordTest::svUndecided || convertPassed) CopyOut(stored, request.RecordBuffer);
            request.RecordID = id;
            request.Result = nrFound;
            request.AtBOF = request.AtEOF = 0;
            verdict = judged;
            return psFound;
        }
        return psPassedOver;
    };
    int32_t pageNo = request.RecordID.PageNo;
    // Only the first round continues from the request's slot; later pages are entered at their
    // edge. Going forward from slot 3 of page 7, if the rest of that page fails and page 8 follows
    // in the index, the second round starts at the first record of page 8.
    for (bool atEdge = false;; atEdge = true) {
        switch (scanPage(pageNo, atEdge)) {
            case psFound: return;
            // Nothing has been written to the request yet, so the ordinary step starts from the
            // original position.
            case psGone: GetRecord(session, request); return;  // the ordinary step knows where a gone page leads
            case psEnd: request.Result = forward ? nrEOF : nrBOF; return;
            case psPassedOver: break;
        }
        if (!(forward ? FIndex->NextPage(session, pageNo, pageNo) : FIndex->PriorPage(session, pageNo, pageNo))) {
            request.Result = forward ? nrEOF : nrBOF;
            return;
        }
    }
}

// Visits every record in index order. The one buffer is refilled before each visit, so visit must
// copy what it wants to keep; with a null buffer it gets the ids alone.
void TOAKDiskRecordManager::ReadAllRecords(int32_t session, uint8_t* buffer,
                                           const std::function<void(const TOAKRecordID&)>& visit) {
    if (!FFieldManager || Salvaging()) return TOAKBaseRecordManager::ReadAllRecords(session, buffer, visit);
    CheckIndexPosition();
    if (FRecordCount == 0) return;
    const uint32_t at = static_cast<uint32_t>(session);
    int32_t pageNo = -1;
    // Each page is fetched once for all of its records; as in the steps, a page that is no record page of this
    // table, or holds no record, ends the walk.
    for (bool more = FIndex->FirstPage(at, pageNo), first = true; more;
         more = FIndex->NextPage(at, pageNo, pageNo), first = false) {
        TOAKPageGuard page(*FPageManager,
                           FPageManager->GetPage(at, pageNo, true, first ? ptAny : uint16_t{ptTableRecord}));
        if (!IsValidRecordPage(page.Get())) return;
        const TOAKSmallRecordPage view(page.Get(), FStoredRecordSize, FRecordsPerPage);
        if (view.RecordCount() == 0) return;
        TOAKRecordID id;
        view.FirstRecord(id);
        do {
            ReadSlot(page.Get(), id, buffer, 20145);
            // Called while the page is still held.
            visit(id);
        } while (view.NextRecord(id));
    }
}

// Record numbers start at 1, the index counts from 0. If the first page holds 10 records, number
// 12 is looked up as 11 and lands at index 1 of the second page.
void TOAKDiskRecordManager::RecNoToRecordID(uint32_t session, TOAKRecordID& id, int64_t recNo) {
    CheckIndexPosition();
    int32_t pageNo = -1, index = 0;
    FIndex->FindByRecNo(session, recNo - 1, pageNo, index);
    TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, pageNo, true, ptTableRecord));
    TOAKSmallRecordPage(page.Get(), FStoredRecordSize, FRecordsPerPage).NthRecord(index, id);
}

// The reverse of RecNoToRecordID: a record with one other before it on the second page, after a
// first page of 10, has 11 records ahead of it and gets number 12.
void TOAKDiskRecordManager::RecordIDToRecNo(uint32_t session, const TOAKRecordID& id, int64_t& recNo) {
    CheckIndexPosition();
    TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, id.PageNo, true, ptTableRecord));
    const int32_t before = TOAKSmallRecordPage(page.Get(), FStoredRecordSize, FRecordsPerPage).RecordsBefore(id);
    int64_t first = 0;
    FIndex->GetRecNoBase(session, id.PageNo, first, before);
    recNo = first + 1;
}

// Makes the index anew from the pages themselves, without consulting the old one, and counts the
// records again on the way.
void TOAKDiskRecordManager::RebuildRecordPageIndex(uint32_t session) {
    FInsertHint = -1;
    FNoRoomFound = false;
    FIndex->CreateTree(session);
    FRecordCount = 0;
    const int32_t pageCount = FPageManager->GetPageCount();
    // Page 0 is never considered as a record page.
    for (int32_t pageNo = 1; pageNo < pageCount; ++pageNo) {
        try {
            if (FPageManager->IsFreeSpacePage(pageNo) || !FPageManager->GetFreeSpaceManager()->IsPageUsed(pageNo))
                continue;
            TOAKPageGuard page(*FPageManager, FPageManager->GetPage(session, pageNo, true, ptAny));
            // Unlike IsValidRecordPage this makes no exception for old files or salvaging: type,
            // table id and stamp are all that ties a page to this table here.
            if (page->GetPageType() != ptTableRecord || page->GetTableID() != FTableID ||
                page->GetStamp() > kHighestValidStamp)
                continue;
            const int32_t count = TOAKSmallRecordPage(page.Get(), FStoredRecordSize, FRecordsPerPage).RecordCount();
            // Empty pages are left out, because ordinary walks end at an empty page and would miss
            // the records after it.
            if (count > 0) {
                FIndex->AddRecords(session, pageNo, count);
                FRecordCount += count;
            }
        } catch (const EOAKReadFailure&) {
            // A read the system refuses says nothing about the page: the index is not made without it.
            throw;
        } catch (const Exception&) {
            // A page that cannot be read as one of this table's record pages is not one.
        }
    }
}

void TOAKDiskRecordManager::CheckRecordPageIndex(uint32_t session) {
    CheckIndexPosition();
    // The index is checked against the count kept beside it, the same number that SaveState
    // writes.
    FIndex->CheckRecordCount(session, FRecordCount);
}
