// The records of a disk table: fixed-size stored records in record pages (OAKRecordPage.h), found only through
// the table's record page index (a B-tree of page number -> number of records on the page).
//
// Stored state (8 bytes, little-endian, at the end of the table's most-updated file): u32 change counter, then
// i32 record count (sign-extended on reading). The record page index's root page number is kept by the table in
// its metadata (GetIndexRoot / SetIndexRoot).
//
// With a field manager the records handed in and out are record buffers (memory layout), converted to and from
// the stored form through a scratch record, or copied as they are where the stored form is the buffer's first
// bytes; without one (tests, tools) they are handed in stored form.
//
// Errors (EOAKException): 20174 record too large for a page; 20141-20148 from the record pages; 20292 when the
// record page index disagrees with the record count; the record page index's and the page manager's errors.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKRecordManager.h"

class TOAKBaseFieldManager;
class TOAKDiskPageManager;
class TOAKBTreeRecordPageIndex;
class TOAKPage;
struct TOAKNavigationRequest;

class TOAKDiskRecordManager : public TOAKBaseRecordManager {
public:
    // tableID goes into the header of new record pages; the field manager (not owned) may be nil.
    TOAKDiskRecordManager(TOAKDiskPageManager* pageManager, int32_t tableID,
                          const TOAKBaseFieldManager* fieldManager = nullptr);
    ~TOAKDiskRecordManager() override;

    // Fixes the sizes and the records per page; clears the counters.
    void SetRecordSize(int32_t recordBufferSize, int32_t storedRecordSize, int32_t columnCount);

    // The state's stored form: the change stamp, then the record count (4 bytes each).
    static constexpr int32_t kStateSize = 8;
    void LoadState(const uint8_t* buffer, int32_t& offset);
    void SaveState(uint8_t* buffer, int32_t& offset) const;
    int32_t GetIndexRoot() const;
    void SetIndexRoot(int32_t pageNo);
    void CreateRecordPageIndex();
    // Frees every record page and the record page index itself.
    void DeleteTableRecords(uint32_t session);

    bool InsertRecord(int32_t session, const uint8_t* record, TOAKRecordID& id) override;
    bool UpdateRecord(int32_t session, const uint8_t* record, const TOAKRecordID& id) override;
    bool DeleteRecord(int32_t session, const TOAKRecordID& id) override;
    // Navigation from the request's position; a found record is copied into its record buffer when it has one.
    void GetRecord(int32_t session, TOAKNavigationRequest& request) override;
    void ScanRecords(int32_t session, TOAKNavigationRequest& request, const TOAKStoredRecordTest& test,
                     bool convertPassed, TOAKStoredRecordTest::TVerdict& verdict) override;
    void ReadAllRecords(int32_t session, uint8_t* buffer,
                        const std::function<void(const TOAKRecordID&)>& visit) override;
    void Empty(int32_t session) override;
    int32_t CompareRecordIDs(const TOAKRecordID& a, const TOAKRecordID& b) const override;
    int64_t GetApproxRecNo(int32_t, const TOAKRecordID&) override { return FRecordCount / 2; }
    // Record numbers count from 1 in record page index order.
    void RecNoToRecordID(uint32_t session, TOAKRecordID& id, int64_t recNo);
    void RecordIDToRecNo(uint32_t session, const TOAKRecordID& id, int64_t& recNo);
    // Builds a new record page index from the record pages of this table found in the file; a page whose read the
    // system refuses (EOAKReadFailure) stops it.
    void RebuildRecordPageIndex(uint32_t session);
    void CheckRecordPageIndex(uint32_t session);

    uint32_t GetChangeCounter() const { return static_cast<uint32_t>(FChangeStamp); }
    int32_t GetRecordsPerPage() const { return FRecordsPerPage; }
    int32_t GetStoredRecordSize() const { return FStoredRecordSize; }
    int32_t GetRecordBufferSize() const { return FRecordBufferSize; }
    int32_t GetTableID() const { return FTableID; }
    TOAKBTreeRecordPageIndex* GetRecordPageIndex() const { return FIndex.get(); }

private:
    // Whether a page read for navigation is a record page of this table.
    bool IsValidRecordPage(TOAKPage* page) const;
    // While a rebuild reads the file (its settings byte set), navigation reads past what cannot be read: a record
    // that cannot be read, and a record page that cannot be read, are passed over; a read the system refuses
    // (EOAKReadFailure) is not.
    bool Salvaging() const;
    // Reads the record of the used slot `id` into the request; while salvaging, the first readable one from there
    // on in the direction. False when none was read.
    bool TakeSlot(TOAKPage* page, TOAKRecordID id, bool forward, TOAKNavigationRequest& request, int32_t errorCode);
    // Reads the first or last record of the page into the request; false when the page holds none.
    bool TakeEdge(uint32_t session, int32_t pageNo, bool first, uint16_t expectedType, TOAKNavigationRequest& request,
                  int32_t errorCode);
    // TakeEdge; while salvaging, on the first page from pageNo on (forward when `first`) that gives a record.
    bool TakeEdgeFrom(uint32_t session, int32_t pageNo, bool first, uint16_t expectedType,
                      TOAKNavigationRequest& request, int32_t errorCode);
    void ReadSlot(TOAKPage* page, const TOAKRecordID& id, uint8_t* buffer, int32_t errorCode);
    // Calls read with the stored bytes of the record at id, or nil when its page is not a record page of this
    // table or its slot holds no record; read gets and lets go of no page. A page such a read got is taken again
    // without a get while TOAKPageManager::PeekPageToRead allows it and the session is the one that got it
    // (another session's get may find another page under the number: its own changed copy, or none).
    template <class TRead>
    void ReadAtPosition(uint32_t session, const TOAKRecordID& id, TRead read);
    // Makes the record buffer (when there is one) from a record's stored bytes.
    void CopyOut(const uint8_t* stored, uint8_t* buffer) const;
    // The record in stored form: the caller's bytes, or the record buffer converted into the scratch record.
    const uint8_t* ToStored(const uint8_t* record);
    void NavigateNext(uint32_t session, TOAKNavigationRequest& request);
    void NavigatePrior(uint32_t session, TOAKNavigationRequest& request);
    // The page the last record went to, taken (and kept in use) when it can hold another record; else nil.
    TOAKPage* TakeInsertHint(uint32_t session);
    // The record page index remembers where it last stood (OAKBTreeIndex.h): that position is forgotten before
    // the index is used again whenever the generation moved on for anything but this manager's own changes
    // (a commit, a rollback, a state read again that differs).
    void CheckIndexPosition();
    // NoteChange for a change this manager makes itself, through the record page index where it touches it.
    void NoteOwnChange();

    std::unique_ptr<TOAKBTreeRecordPageIndex> FIndex;
    TOAKDiskPageManager* FPageManager;
    int32_t FRecordsPerPage = 0;
    int32_t FStoredRecordSize = 0;
    int32_t FTableID;
    const TOAKBaseFieldManager* FFieldManager;
    // The records handed in and out go through the field manager's conversion; else they are in stored form
    // already, or their stored form is the first bytes of the record buffer.
    bool FConvert = false;
    int32_t FRecordBufferSize = 0;
    std::vector<uint8_t> FScratch;
    // The page the last insertion used; -1 when none is known. Spares the record page index search while
    // records are appended one page after another.
    int32_t FInsertHint = -1;
    // The record page index's last search for a page with room found none, and no record has left a page since:
    // until then a full page is followed by a new one without searching again.
    bool FNoRoomFound = false;
    // The generation under which the record page index's remembered position was last known to hold.
    uint64_t FPositionGeneration = 0;
    // Pages reads by position got (not held), each with OAKPageMoves() while it was held and its session, kept by
    // page number modulo their count: rows read in an index's order go from page to page and back.
    struct TReadPage {
        TOAKPage* Page = nullptr;
        uint64_t Moves = 0;
        uint32_t Session = OAKInvalidSession;
    };
    static constexpr uint32_t kReadPages = 32;
    std::array<TReadPage, kReadPages> FReadPages;
};
