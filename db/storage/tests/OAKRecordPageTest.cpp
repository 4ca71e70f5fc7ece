/*
 * Checks a record page that keeps equal-sized records in numbered slots behind a bitmap of used
 * slots. The tests add, delete and step through records on a page taken from an in-memory page
 * manager, then compare the returned record ids, counts and error codes with the bitmap. Several
 * of them read or write the bitmap bytes directly, because the page object works on that same
 * memory. That lets them check the byte layout and plant bit patterns that adding and deleting
 * records would not produce.
 */
#include "db/storage/OAKRecordPage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/storage/OAKMemoryPageManager.h"
#include "testing/db/OAKTestUtil.h"

namespace {

class RecordPageTest : public ::testing::Test {
protected:
    void SetUp() override { FPage = FPM.AddPage(0, ptTableRecord); }
    // The page goes back while its manager still exists, since the fixture's members are destroyed
    // only after TearDown.
    void TearDown() override { FPM.ReleasePage(FPage); }

    TOAKMemoryPageManager FPM;
    TOAKPage* FPage = nullptr;
};

TEST_F(RecordPageTest, SlotsFollowTheBitmapAndFreedSlotsAreReused) {
    // Nine slots take a two-byte bitmap, so slot 0 starts at data offset 2.
    TOAKSmallRecordPage page(FPage, 3, 9);
    EXPECT_EQ(2, page.GetBitmapSize());
    TOAKRecordID id;
    for (uint8_t i = 0; i < 9; ++i) {
        const uint8_t rec[3] = {i, i, i};
        page.AddRecord(rec, id);
        EXPECT_EQ(i, id.RecordNo);
        EXPECT_EQ(FPage->GetPageNo(), id.PageNo);
    }
    EXPECT_EQ(0, FPage->GetData()[2]);
    // Slot n starts at bitmap size plus n times the record size, so slot 8 is at 2 + 24 = 26.
    EXPECT_EQ(8, FPage->GetData()[2 + 8 * 3]);
    // Slot n is bit n % 8 of byte n / 8, lowest bit first: slots 0 to 7 fill byte 0, and slot 8 is
    // the lowest bit of byte 1.
    EXPECT_EQ(0xFF, FPage->GetData()[0]);
    EXPECT_EQ(0x01, FPage->GetData()[1]);
    EXPECT_FALSE(page.HasFreeSlot());
    const uint8_t extra[3] = {9, 9, 9};
    EXPECT_EQ(20141, NativeErrorOf([&] { page.AddRecord(extra, id); }));

    EXPECT_TRUE(page.DeleteRecord({id.PageNo, 4}));
    EXPECT_FALSE(page.DeleteRecord({id.PageNo, 4}));
    EXPECT_EQ(8, page.RecordCount());
    page.AddRecord(extra, id);
    // Slot 4 is the only free one, so the new record has to land there.
    EXPECT_EQ(4, id.RecordNo);
    uint8_t out[3] = {};
    ASSERT_TRUE(page.ReadRecord(id, out));
    EXPECT_EQ(0, std::memcmp(out, extra, 3));
}

TEST_F(RecordPageTest, NavigationSkipsFreeSlots) {
    TOAKSmallRecordPage page(FPage, 4, 20);
    TOAKRecordID id;
    const uint8_t rec[4] = {1, 2, 3, 4};
    for (int i = 0; i < 20; ++i) page.AddRecord(rec, id);
    // Slots 2-4, 6-8 and 10-18 stay used, 15 in all; the expected values below follow from this
    // set.
    for (uint16_t slot : {0, 1, 5, 9, 19}) page.DeleteRecord({id.PageNo, slot});

    page.FirstRecord(id);
    EXPECT_EQ(2, id.RecordNo);
    page.LastRecord(id);
    EXPECT_EQ(18, id.RecordNo);
    EXPECT_FALSE(page.NextRecord(id));
    // A step that finds nothing returns false and leaves the id where it was.
    EXPECT_EQ(18, id.RecordNo);
    id.RecordNo = 4;
    ASSERT_TRUE(page.NextRecord(id));
    EXPECT_EQ(6, id.RecordNo);
    ASSERT_TRUE(page.PriorRecord(id));
    EXPECT_EQ(4, id.RecordNo);
    id.RecordNo = 2;
    EXPECT_FALSE(page.PriorRecord(id));
    // The index counts used slots from zero: 2, 3, 4, 6, so index 3 is slot 6. With 15 records, 14
    // is the last valid index.
    page.NthRecord(3, id);
    EXPECT_EQ(6, id.RecordNo);
    EXPECT_EQ(3, page.RecordsBefore({id.PageNo, 6}));
    EXPECT_EQ(6, page.RecordsBefore({id.PageNo, 10}));
    EXPECT_EQ(15, page.RecordCount());
    EXPECT_EQ(20146, NativeErrorOf([&] { page.NthRecord(15, id); }));
    EXPECT_EQ(20146, NativeErrorOf([&] { page.NthRecord(-1, id); }));
}

TEST_F(RecordPageTest, SlotsOutsideThePageHoldNoRecord) {
    // Ten slots need two bitmap bytes, and byte 1 holds slots 8 and 9 in its low two bits. 0xFC
    // sets the other six, bits 10 to 15, which belong to no slot.
    TOAKSmallRecordPage page(FPage, 8, 10);
    // Bits past the last slot, as a damaged page might carry, are not records.
    FPage->GetData()[1] = 0xFC;
    uint8_t buffer[8] = {};
    EXPECT_FALSE(page.ReadRecord({FPage->GetPageNo(), 10}, buffer));
    EXPECT_FALSE(page.UpdateRecord(buffer, {FPage->GetPageNo(), 60000}));
    EXPECT_FALSE(page.DeleteRecord({FPage->GetPageNo(), 15}));
    EXPECT_EQ(0, page.RecordCount());
    TOAKRecordID id;
    EXPECT_EQ(20143, NativeErrorOf([&] { page.FirstRecord(id); }));
    EXPECT_EQ(20144, NativeErrorOf([&] { page.LastRecord(id); }));
}

// Counts and the free-slot answer read the bitmap up to the last slot only, however many bytes it takes, and
// ignore bits past it that a damaged page may carry.
TEST_F(RecordPageTest, CountsAndFreeSlotsReadTheBitmapUpToTheLastSlot) {
    // 8 and 64 end exactly on a byte and leave no spare bits; 9 leaves seven and 70 leaves two.
    for (const int32_t slots : {8, 9, 64, 70, 200}) {
        SCOPED_TRACE(slots);
        // The passes share one page, so the bits set by the previous count must be cleared first.
        std::memset(FPage->GetData(), 0, static_cast<size_t>(FPage->GetDataSize()));
        TOAKSmallRecordPage page(FPage, 2, slots);
        uint8_t* bitmap = FPage->GetData();
        // Bits past the last slot up to the bitmap's end.
        for (int32_t bit = slots; bit < page.GetBitmapSize() * 8; ++bit) bitmap[bit / 8] |= uint8_t(1u << (bit % 8));
        const uint8_t record[2] = {1, 2};
        TOAKRecordID id;
        for (int32_t i = 0; i < slots; ++i) {
            EXPECT_TRUE(page.HasFreeSlot());
            page.AddRecord(record, id);
        }
        EXPECT_FALSE(page.HasFreeSlot());
        EXPECT_EQ(slots, page.RecordCount());
        for (const int32_t freed : {slots - 1, 0}) {
            ASSERT_TRUE(page.DeleteRecord({id.PageNo, static_cast<uint16_t>(freed)}));
            EXPECT_TRUE(page.HasFreeSlot());
            page.AddRecord(record, id);
        }
        for (int32_t slot = 0; slot < slots; slot += 3) page.DeleteRecord({id.PageNo, static_cast<uint16_t>(slot)});
        int32_t before = 0;
        // The slot just past the end is asked for too; there the answer is the full record count.
        for (int32_t slot = 0; slot <= slots; ++slot) {
            EXPECT_EQ(before, page.RecordsBefore({id.PageNo, static_cast<uint16_t>(slot)})) << slot;
            if (slot % 3 != 0) ++before;
        }
        // Every third slot from 0 was freed, which is slots / 3 rounded up: of 8 slots, 0, 3 and 6
        // go and 5 remain.
        EXPECT_EQ(slots - (slots + 2) / 3, page.RecordCount());
    }
}

// Each step lands on the nearest used slot in its direction, however many bitmap bytes lie between, and never on
// the bits past the last slot that a damaged page may carry.
TEST_F(RecordPageTest, StepsFindTheNearestUsedSlotAcrossBitmapBytes) {
    constexpr int32_t kSlots = 70;
    TOAKSmallRecordPage page(FPage, 2, kSlots);
    uint8_t* bitmap = FPage->GetData();
    // Reads the bit straight from the bitmap, so the expected neighbours don't depend on the
    // page's own search.
    const auto used = [&](int32_t slot) { return (bitmap[slot / 8] >> (slot % 8) & 1) != 0; };
    for (const uint32_t seed : {1u, 7u, 12345u}) {
        SCOPED_TRACE(seed);
        uint32_t random = seed;
        for (int32_t b = 0; b < page.GetBitmapSize(); ++b) {
            random = random * 1103515245u + 12345u;
            // Runs of empty bytes as well as single bits.
            bitmap[b] = (random >> 16) % 3 == 0 ? 0 : static_cast<uint8_t>(random >> 20);
        }
        // For 70 slots this sets bits 6 and 7 of byte 8, the places of slots 70 and 71, which
        // don't exist.
        bitmap[kSlots / 8] |= uint8_t(0xFF << (kSlots % 8));
        // Starting slots may be free themselves; a step needs only a position, not a record there.
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            int32_t next = slot + 1, prior = slot - 1;
            while (next < kSlots && !used(next)) ++next;
            while (prior >= 0 && !used(prior)) --prior;
            TOAKRecordID id{FPage->GetPageNo(), static_cast<uint16_t>(slot)};
            EXPECT_EQ(next < kSlots, page.NextRecord(id)) << slot;
            EXPECT_EQ(next < kSlots ? next : slot, id.RecordNo) << slot;
            // NextRecord may have moved the id, so it is put back before stepping the other way.
            id.RecordNo = static_cast<uint16_t>(slot);
            EXPECT_EQ(prior >= 0, page.PriorRecord(id)) << slot;
            EXPECT_EQ(prior >= 0 ? prior : slot, id.RecordNo) << slot;
        }
    }
}

TEST_F(RecordPageTest, SlotsMustFitTheDataArea) {
    const int32_t dataSize = FPage->GetDataSize();
    EXPECT_EQ(20140, NativeErrorOf([&] { TOAKSmallRecordPage(FPage, dataSize, 1); }));
    EXPECT_EQ(20140, NativeErrorOf([&] { TOAKSmallRecordPage(FPage, 8, dataSize / 8); }));
    // One bitmap byte plus a record of dataSize - 1 bytes fills the area exactly, the largest
    // single record accepted.
    EXPECT_EQ(0, NativeErrorOf([&] { TOAKSmallRecordPage(FPage, dataSize - 1, 1); }));

    struct {
        // The count can stay below the tightest fit: 4055 bytes plus one bitmap byte would fill
        // 4056, yet 0 is expected, and 4054 gives 1.
        int32_t dataSize, recordSize, expected;
    } cases[] = {
        {4056, 4055, 0}, {4056, 4054, 1}, {4056, 1, 3604}, {4056, 100, 40}, {1, 1, 0}, {4056, 0, 0},
    };
    for (const auto& c : cases) {
        const int32_t r = TOAKSmallRecordPage::RecordsPerPageFor(c.dataSize, c.recordSize);
        EXPECT_EQ(c.expected, r) << c.dataSize << "/" << c.recordSize;
        if (r > 0) {
            // Bitmap and slots together must fit: 40 records of 100 bytes take 5 + 4000 = 4005 of
            // 4056.
            EXPECT_LE((r + 7) / 8 + r * c.recordSize, c.dataSize);
        }
    }
}

}  // namespace
