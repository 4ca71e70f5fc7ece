/*
 * Stores fixed-size records in the slots of one page and finds them again through a bitmap of used
 * slots. The bitmap alone decides whether a slot holds a record: adding sets a bit, deleting
 * clears it, and no record moves to another slot, so the ids of the other records stay good. Steps
 * and searches go through FindUsed, counts through RecordsBefore. A change is announced to the
 * page manager first, then made in the page buffer, and then the page is marked dirty.
 */
#include "db/storage/OAKRecordPage.h"

#include <array>
#include <bit>
#include <cstring>

#include "db/storage/OAKException.h"
#include "db/storage/OAKPage.h"

namespace {

// The set bits of a word. std::popcount becomes a library call per word where the build targets processors
// without a population count instruction; a delete counts the bits of its page's bitmap every time.
int32_t BitCount(uint64_t v) {
    // Adds neighbouring bits in ever wider groups: pairs, fours, then bytes; the multiplication
    // sums the eight byte counts into the top byte. With v = 0xFF the steps give 0xAA, 0x44, 0x08
    // and the answer 8. The largest sum, 64, fits in that byte.
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int32_t>((v * 0x0101010101010101u) >> 56);
}

// The set bits of each byte value, for the bytes of a bitmap too few to make a word.
constexpr std::array<uint8_t, 256> kByteBits = [] {
    std::array<uint8_t, 256> bits{};
    // Half of i is smaller than i, so its count is already in the table: 13 takes 1 + bits[6] = 1
    // + 2 = 3.
    for (size_t i = 1; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>((i & 1) + bits[i / 2]);
    return bits;
}();

}  // namespace

TOAKPageGuard::~TOAKPageGuard() { FPM.ReleasePage(FPage); }

void TOAKSmallRecordPage::ThrowInvalidSizes() { throw EOAKException(20140, "Invalid number of records on page"); }

int32_t TOAKSmallRecordPage::RecordsPerPageFor(int32_t dataSize, int32_t recordSize) {
    // Integer form of Trunc((dataSize - 1) / (recordSize + 1/8)).
    if (dataSize <= 1 || recordSize <= 0) return 0;
    // The byte taken off pays for rounding the bitmap up to whole bytes. A data area of 4000 and
    // records of 100 give 3999 * 8 / 801 = 39 slots, which take 5 + 3900 bytes. The 64-bit
    // arithmetic keeps the factor 8 from overflowing.
    return static_cast<int32_t>((int64_t(dataSize) - 1) * 8 / (int64_t(recordSize) * 8 + 1));
}

void TOAKSmallRecordPage::Changing(const uint8_t* from, int32_t length) const {
    // The offset counts from the start of the page buffer, not from the data area. The call must
    // come before the bytes are written, while the old ones are still there to keep.
    FPage->GetOwner()->BeforeChange(FPage, static_cast<int32_t>(from - FPage->GetBuffer()), length);
}

int32_t TOAKSmallRecordPage::FindUsed(int32_t from, int32_t to, bool upwards) const {
    // The limits may lie outside the page: a step back from slot 0 asks for to = -1, and one on
    // from the last slot for from = R; both end as an empty range and answer -1.
    if (from < 0) from = 0;
    if (to >= FRecordsPerPage) to = FRecordsPerPage - 1;
    if (from > to) return -1;
    // A byte of the bitmap at a time: the bits of the slots before `from` (upwards) or after `to` (downwards)
    // are masked off in the first byte looked at.
    const uint8_t* bitmap = FPage->GetData();
    if (upwards) {
        for (int32_t b = from >> 3; b <= to >> 3; ++b) {
            // For from = 13 the mask 0xFF << 5, cut to a byte, keeps bits 5 to 7 of byte 1, which
            // are slots 13 to 15.
            const uint8_t bits = b == from >> 3 ? uint8_t(bitmap[b] & (0xFFu << (from & 7))) : bitmap[b];
            if (bits == 0) continue;
            const int32_t slot = b * 8 + std::countr_zero(bits);
            // The last byte is not masked, so the bit found may lie past the range; it is the
            // lowest one left, so no other can lie inside.
            return slot <= to ? slot : -1;
        }
    } else {
        for (int32_t b = to >> 3; b >= from >> 3; --b) {
            // For to = 10 the mask 0xFF >> 5 keeps bits 0 to 2 of byte 1, slots 8 to 10.
            const uint8_t bits = b == to >> 3 ? uint8_t(bitmap[b] & (0xFFu >> (7 - (to & 7)))) : bitmap[b];
            if (bits == 0) continue;
            const int32_t slot = b * 8 + 7 - std::countl_zero(bits);
            return slot >= from ? slot : -1;
        }
    }
    return -1;
}

// Takes the lowest free slot, so the id of a deleted record is given out again. A full page raises
// before anything is changed.
void TOAKSmallRecordPage::AddRecord(const void* source, TOAKRecordID& id) {
    const uint8_t* bitmap = FPage->GetData();
    int32_t slot = -1;
    for (int32_t b = 0; b < FBitmapSize && slot < 0; ++b)
        if (bitmap[b] != 0xFF) {
            // The run of ones at the low end gives the first free bit: 0x07 in byte 0 gives slot
            // 3.
            const int32_t i = b * 8 + std::countr_one(bitmap[b]);
            // The bits past the last slot stay clear, so the last byte can differ from 0xFF on a
            // full page.
            if (i < FRecordsPerPage) slot = i;
        }
    if (slot < 0) throw EOAKException(20141, "Cannot add record to page. Page is full");
    Changing(FPage->GetData() + (slot >> 3), 1);
    Changing(Slot(slot), FRecordSize);
    FPage->GetData()[slot >> 3] |= uint8_t(1u << (slot & 7));
    std::memcpy(Slot(slot), source, static_cast<size_t>(FRecordSize));
    FPage->SetDirty(true);
    id.PageNo = FPage->GetPageNo();
    id.RecordNo = static_cast<uint16_t>(slot);
}

bool TOAKSmallRecordPage::UpdateRecord(const void* source, const TOAKRecordID& id) {
    // The range is checked first, since a slot number past the last one would read its bit from
    // beyond the bitmap.
    if (id.RecordNo >= FRecordsPerPage || !IsUsed(id.RecordNo)) return false;
    Changing(Slot(id.RecordNo), FRecordSize);
    std::memcpy(Slot(id.RecordNo), source, static_cast<size_t>(FRecordSize));
    FPage->SetDirty(true);
    return true;
}

// Clears the slot's bit and leaves the record's bytes in place until AddRecord takes the slot
// again.
bool TOAKSmallRecordPage::DeleteRecord(const TOAKRecordID& id) {
    if (id.RecordNo >= FRecordsPerPage || !IsUsed(id.RecordNo)) return false;
    Changing(FPage->GetData() + (id.RecordNo >> 3), 1);
    FPage->GetData()[id.RecordNo >> 3] &= uint8_t(~(1u << (id.RecordNo & 7)));
    FPage->SetDirty(true);
    return true;
}

bool TOAKSmallRecordPage::ReadRecord(const TOAKRecordID& id, void* dest) const {
    const uint8_t* stored = RecordBytes(id);
    if (!stored) return false;
    if (dest) std::memcpy(dest, stored, static_cast<size_t>(FRecordSize));
    return true;
}

// An empty page raises here and in LastRecord, while NextRecord and PriorRecord answer false when
// they run out of slots.
void TOAKSmallRecordPage::FirstRecord(TOAKRecordID& id) const {
    const int32_t slot = FindUsed(0, FRecordsPerPage - 1, true);
    if (slot < 0)
        throw EOAKException(20143, "Record not found. PageNo=%d, PageRecordCount=%d",
                            {FPage->GetPageNo(), RecordCount()});
    id.PageNo = FPage->GetPageNo();
    id.RecordNo = static_cast<uint16_t>(slot);
}

void TOAKSmallRecordPage::LastRecord(TOAKRecordID& id) const {
    const int32_t slot = FindUsed(0, FRecordsPerPage - 1, false);
    if (slot < 0) throw EOAKException(20144, "Record not found");
    id.PageNo = FPage->GetPageNo();
    id.RecordNo = static_cast<uint16_t>(slot);
}

bool TOAKSmallRecordPage::NextRecord(TOAKRecordID& id) const {
    const int32_t slot = FindUsed(int32_t(id.RecordNo) + 1, FRecordsPerPage - 1, true);
    if (slot < 0) return false;
    id.PageNo = FPage->GetPageNo();
    id.RecordNo = static_cast<uint16_t>(slot);
    return true;
}

bool TOAKSmallRecordPage::PriorRecord(TOAKRecordID& id) const {
    const int32_t slot = FindUsed(0, int32_t(id.RecordNo) - 1, false);
    if (slot < 0) return false;
    id.PageNo = FPage->GetPageNo();
    id.RecordNo = static_cast<uint16_t>(slot);
    return true;
}

void TOAKSmallRecordPage::NthRecord(int32_t n, TOAKRecordID& id) const {
    if (n >= 0)
        for (int32_t i = 0; i < FRecordsPerPage; ++i)
            if (IsUsed(i) && n-- == 0) {
                id.PageNo = FPage->GetPageNo();
                id.RecordNo = static_cast<uint16_t>(i);
                return;
            }
    throw EOAKException(20146, "Record not found");
}

int32_t TOAKSmallRecordPage::RecordsBefore(const TOAKRecordID& id) const {
    const int32_t end = id.RecordNo < FRecordsPerPage ? id.RecordNo : FRecordsPerPage;
    const uint8_t* bitmap = FPage->GetData();
    const int32_t full = end / 8;
    int32_t count = 0;
    int32_t b = 0;
    // With the end at slot 77 one word covers slots 0 to 63, the table covers byte 8, and the mask
    // 0x1F takes the 5 slots left in byte 9. The copy allows for any alignment, and byte order
    // does not matter to a count.
    for (; b + 8 <= full; b += 8) {
        uint64_t word;
        std::memcpy(&word, bitmap + b, sizeof word);
        count += BitCount(word);
    }
    // The last whole bytes, then the bits of the byte the end falls in.
    for (; b < full; ++b) count += kByteBits[bitmap[b]];
    if (end % 8) count += kByteBits[bitmap[full] & ((1u << (end % 8)) - 1)];
    return count;
}

int32_t TOAKSmallRecordPage::RecordCount() const {
    // A slot number equal to the records per page lies just past the last slot, so all used slots
    // are below it.
    return RecordsBefore(TOAKRecordID{FPage->GetPageNo(), static_cast<uint16_t>(FRecordsPerPage)});
}

bool TOAKSmallRecordPage::HasFreeSlot() const {
    const uint8_t* bitmap = FPage->GetData();
    for (int32_t b = 0; b < FRecordsPerPage / 8; ++b)
        if (bitmap[b] != 0xFF) return true;
    // For 39 slots the last byte has 7 in use and the mask is 0x7F. For a multiple of 8 the mask
    // is 0, and the test below stops before it reads the byte after the bitmap, which belongs to
    // the first record.
    const uint8_t rest = static_cast<uint8_t>((1u << (FRecordsPerPage % 8)) - 1);
    return rest != 0 && (bitmap[FRecordsPerPage / 8] & rest) != rest;
}
