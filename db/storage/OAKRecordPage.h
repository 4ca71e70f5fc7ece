// A view over one record page of a disk table: a slot bitmap followed by fixed-size record slots.
//
// Record page data area (page type 10; the page header's table id names the owning table):
//
// | offset in data area | size             | content                                                          |
// |---------------------|------------------|------------------------------------------------------------------|
// | 0                   | ceil(R / 8)      | slot bitmap: slot i is bit (i mod 8) of byte (i div 8); 1 = used  |
// | ceil(R / 8) + i x S | S                | record slot i (0 <= i < R), the record in its stored form          |
//
// R = records per page, S = stored record size; the rest of the data area is zero. A record id names the page
// and the slot. A slot number at or beyond R names no record.
//
// Errors (EOAKException): 20140 "Invalid number of records on page" (the slots do not fit the data area),
// 20141 "Cannot add record to page. Page is full", 20143/20144 no first/last record, 20146 no n-th record.
#pragma once

#include <cstdint>

#include "db/storage/OAKBase.h"
#include "db/storage/OAKPage.h"

class TOAKPageManager;

// A borrowed page given back to its manager on every path.
class TOAKPageGuard {
public:
    TOAKPageGuard(TOAKPageManager& pm, TOAKPage* page) : FPM(pm), FPage(page) {}
    ~TOAKPageGuard();
    TOAKPageGuard(const TOAKPageGuard&) = delete;
    TOAKPageGuard& operator=(const TOAKPageGuard&) = delete;
    TOAKPage* operator->() const { return FPage; }
    TOAKPage* Get() const { return FPage; }

private:
    TOAKPageManager& FPM;
    TOAKPage* FPage;
};

// Every change of the page goes through BeforeChange of its page manager, so the page may be got for reading.
class TOAKSmallRecordPage {
public:
    // The view does not own the page. Made for every record read and change: the check of the sizes is inline.
    TOAKSmallRecordPage(TOAKPage* page, int32_t recordSize, int32_t recordsPerPage)
        : FPage(page), FRecordSize(recordSize), FRecordsPerPage(recordsPerPage), FBitmapSize((recordsPerPage + 7) / 8) {
        if (recordSize <= 0 || recordsPerPage <= 0 ||
            FBitmapSize + int64_t(recordsPerPage) * recordSize > page->GetDataSize())
            ThrowInvalidSizes();
    }

    void AddRecord(const void* source, TOAKRecordID& id);
    // Each answers whether the slot held a record.
    bool UpdateRecord(const void* source, const TOAKRecordID& id);
    bool DeleteRecord(const TOAKRecordID& id);
    // A nil destination only asks whether the slot holds a record.
    bool ReadRecord(const TOAKRecordID& id, void* dest) const;
    // The stored bytes of the id's slot in the page, or nil when the slot holds no record. Inline: every record
    // read takes it.
    const uint8_t* RecordBytes(const TOAKRecordID& id) const {
        if (id.RecordNo >= FRecordsPerPage || !IsUsed(id.RecordNo)) return nullptr;
        return Slot(id.RecordNo);
    }

    void FirstRecord(TOAKRecordID& id) const;
    void LastRecord(TOAKRecordID& id) const;
    // Move id to the next / prior used slot of this page; false (id unchanged) when there is none.
    bool NextRecord(TOAKRecordID& id) const;
    bool PriorRecord(TOAKRecordID& id) const;
    // The n-th used slot, counting from 0.
    void NthRecord(int32_t n, TOAKRecordID& id) const;
    // The number of used slots below the id's slot.
    int32_t RecordsBefore(const TOAKRecordID& id) const;
    int32_t RecordCount() const;
    bool HasFreeSlot() const;

    int32_t GetBitmapSize() const { return FBitmapSize; }

    // The most records of the stored size that fit a data area: Trunc((dataSize - 1) / (recordSize + 0.125)).
    static int32_t RecordsPerPageFor(int32_t dataSize, int32_t recordSize);

private:
    [[noreturn]] static void ThrowInvalidSizes();
    // Keeps the bytes [from, from + length) of the page for the running operation before they change.
    void Changing(const uint8_t* from, int32_t length) const;
    bool IsUsed(int32_t slot) const { return (FPage->GetData()[slot >> 3] >> (slot & 7)) & 1; }
    uint8_t* Slot(int32_t slot) const { return FPage->GetData() + FBitmapSize + int64_t(slot) * FRecordSize; }
    // The first / last used slot in [from, to], or -1.
    int32_t FindUsed(int32_t from, int32_t to, bool upwards) const;

    TOAKPage* FPage;
    int32_t FRecordSize;
    int32_t FRecordsPerPage;
    int32_t FBitmapSize;
};
