/*
 * Exercises the storage engine's basic containers and helpers: the growing integer array, the
 * counted bit array, the lookup of compressed blocks by position, the scan search conditions, and
 * the bit and name routines. Small cases have expected values worked out by hand, while the bit
 * searches are held against a plain bit-by-bit walk over the same array. Errors go through
 * NativeErrorOf, which gives the code of a raised EOAKException and 0 when none is raised, so a
 * missing error fails the check as surely as a wrong one. Within a test the steps build on one
 * object, so their order matters.
 */
#include "db/storage/OAKTypes.h"

#include <gtest/gtest.h>

#include <set>

#include "db/storage/OAKStreams.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Clock.h"

TEST(OAKIntegerArray, GrowthAndShrinkSteps) {
    // Growth starts from a step of 10 that doubles at each growth and is capped at 100. The steps
    // are therefore 20, 40, 80, 100, 100 and 100, which gives the allocations 20, 60, 140, 240,
    // 340 and 440 expected below.
    TOAKIntegerArray array(0, 10, 100);
    array.Append(7);
    EXPECT_EQ(array.GetAllocated(), 20);
    std::vector<int32_t> allocations{20};
    // Element 0 already holds 7, so value i lands at index i. The loop ends with 400 elements,
    // which fit the allocation of 440, and 400 itself is not among them.
    for (int i = 1; i < 400; ++i) {
        array.Append(i);
        if (array.GetAllocated() != allocations.back()) allocations.push_back(array.GetAllocated());
    }
    EXPECT_EQ(allocations, (std::vector<int32_t>{20, 60, 140, 240, 340, 440}));
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array[399], 399);
    EXPECT_TRUE(array.Contains(250));
    EXPECT_FALSE(array.Contains(400));

    array.Delete(array.GetCount() - 1);
    EXPECT_EQ(array.GetCount(), 399);
    EXPECT_EQ(array.GetAllocated(), 440);
    // Removing the 7 at the front moves the rest down, so the value 1 becomes element 0.
    array.Delete(0);
    EXPECT_EQ(array[0], 1);
    array.SetSize(390);
    EXPECT_EQ(array.GetAllocated(), 390) << "40 spare elements exceed the shrink step of 10";
    array.SetSize(385);
    EXPECT_EQ(array.GetAllocated(), 390) << "5 spare elements do not exceed the doubled shrink step";
    array.SetSize(0);
    EXPECT_EQ(array.GetAllocated(), 0);
    EXPECT_EQ(array.GetCount(), 0);
}

TEST(OAKBitsArray, CountsStayExact) {
    TOAKBitsArray bits;
    // Nine bits need two bytes, and the second uses just its lowest bit. If SetAll filled that
    // byte, growing to 16 bits would bring in seven set bits that were never asked for and the
    // count of 9 would be wrong.
    bits.SetSize(9);
    bits.SetAll();
    EXPECT_EQ(bits.GetSetCount(), 9);
    EXPECT_EQ(bits.GetData()[1], 0x01) << "bits past the count stay clear";
    bits.SetSize(16);
    EXPECT_EQ(bits.GetSetCount(), 9);
    EXPECT_EQ(bits.CountSetBits(), 9);
    bits.SetBit(3, true);
    EXPECT_EQ(bits.GetSetCount(), 9) << "setting a set bit changes nothing";
    bits.SetBit(3, false);
    EXPECT_EQ(bits.GetSetCount(), 8);
    // Bits 0 to 8 without bit 3 are set here, eight in total. Cutting down to four bits leaves 0,
    // 1 and 2, so the kept count has to drop to 3.
    bits.SetSize(4);
    EXPECT_EQ(bits.GetSetCount(), 3);
    // Bit 4 is the first one past a size of 4. Reading and writing out of range have separate
    // codes.
    EXPECT_EQ(NativeErrorOf([&] { bits.GetBit(4); }), 10394);
    EXPECT_EQ(NativeErrorOf([&] { bits.SetBit(-1, true); }), 10395);
    bits.SetSize(0);
    EXPECT_EQ(bits.GetData(), nullptr);
    EXPECT_EQ(bits.GetSetCount(), 0);
}

TEST(OAKBitsArray, OrdinalsAndSearch) {
    TOAKBitsArray bits;
    bits.SetSize(4);
    bits.SetBit(2, true);
    bits.SetBit(3, true);
    // SetBitOrdinal turns the position among the set bits into a bit number and OrdinalOfBit goes
    // the other way, both counting from 0. A clear bit inside the array has no ordinal and gives
    // -1, while an ordinal or bit number out of range raises an error.
    EXPECT_EQ(bits.SetBitOrdinal(0), 2);
    EXPECT_EQ(bits.SetBitOrdinal(1), 3);
    EXPECT_EQ(bits.OrdinalOfBit(3), 1);
    EXPECT_EQ(bits.OrdinalOfBit(0), -1);
    EXPECT_EQ(NativeErrorOf([&] { bits.SetBitOrdinal(2); }), 10428);
    EXPECT_EQ(NativeErrorOf([&] { bits.OrdinalOfBit(4); }), 10429);
    int32_t i = -1;
    EXPECT_TRUE(bits.FindFirst(false, i));
    EXPECT_EQ(i, 0);
    // With the first argument true the search starts at the end of the array that suits its
    // direction and the start position is ignored: going back with start 0 still finds bit 3. With
    // it false the start bit itself is left out, so going back from 3 finds 2.
    EXPECT_TRUE(bits.FindNext(true, true, i, 0));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(bits.FindNext(true, false, i, 0));
    EXPECT_EQ(i, 3);
    EXPECT_FALSE(bits.FindNext(false, true, i, 3)) << "forward from the last bit leaves the array";
    EXPECT_TRUE(bits.FindNext(false, false, i, 3));
    EXPECT_EQ(i, 2);

    // Ordinals across many bytes agree with a plain count.
    TOAKBitsArray large;
    large.SetSize(1000);
    std::vector<int32_t> set;
    // Sets 143 bits, so ordinal k belongs to bit 7k; ordinal 100 is bit 700, for example.
    for (int32_t b = 0; b < 1000; b += 7) {
        large.SetBit(b, true);
        set.push_back(b);
    }
    for (size_t k = 0; k < set.size(); ++k) {
        EXPECT_EQ(large.SetBitOrdinal(static_cast<int32_t>(k)), set[k]);
        EXPECT_EQ(large.OrdinalOfBit(set[k]), static_cast<int32_t>(k));
    }
    large.SetAll();
    EXPECT_EQ(large.SetBitOrdinal(500), 500);
    EXPECT_EQ(large.OrdinalOfBit(999), 999);

    // Searches over long runs of clear bits, from every start, agree with a bit-by-bit walk.
    TOAKBitsArray sparse;
    sparse.SetSize(1003);
    // The positions cover both ends, a 64-bit boundary at 64, neighbours on either side of a byte
    // boundary at 71 and 72, and a gap from 72 to 500 that holds many whole clear bytes.
    for (int32_t b : {0, 9, 64, 71, 72, 500, 990, 1002}) sparse.SetBit(b, true);
    // The reference search. It leaves out the start bit, as FindNext does, and does not touch
    // found when there is no match. The return assigns found and then yields true through the
    // comma operator.
    const auto walk = [&](bool forward, int32_t start, int32_t& found) {
        for (int32_t b = start + (forward ? 1 : -1); b >= 0 && b < sparse.GetBitCount(); b += forward ? 1 : -1)
            if (sparse.GetBit(b)) return found = b, true;
        return false;
    };
    const auto check = [&](const char* what) {
        const int32_t count = sparse.GetBitCount();
        // The starts include one position before the array and one past it. From there a search
        // heading away from the array must report nothing, and one heading into it has to see the
        // end bit too.
        for (int32_t start = -1; start <= count; ++start)
            for (bool forward : {true, false}) {
                int32_t expected = -1, found = -1;
                const bool any = walk(forward, start, expected);
                // A start outside the array on the side where the search begins is passed as a
                // search from the edge.
                const bool edge = forward ? start < 0 : start >= count;
                ASSERT_EQ(sparse.FindNext(edge, forward, found, start), any)
                    << what << " " << start << (forward ? " forward" : " back");
                if (any) {
                    ASSERT_EQ(found, expected) << what << " " << start << (forward ? " forward" : " back");
                }
            }
    };
    check("both ends set");
    // Set bits away from both ends: after the end bits are cleared, after a shrink cuts off the last set bit, and
    // with one bit set again near the new end.
    for (int32_t b : {0, 9, 1002}) sparse.SetBit(b, false);
    check("ends cleared");
    // Bit 990 falls away, which leaves 500 as the highest set bit with clear bits behind it.
    sparse.SetSize(600);
    check("shrunk");
    sparse.SetBit(598, true);
    check("set again");
    for (int32_t b : {64, 71, 72, 500, 598}) sparse.SetBit(b, false);
    check("all cleared");
    sparse.SetBit(3, true);
    check("one low bit");
}

// The first set and the first clear bit agree with a bit-by-bit walk for arrays ending inside and on byte and word
// boundaries, full, empty, and with the one odd bit anywhere.
TEST(OAKBitsArray, FindFirstAgreesWithAWalk) {
    for (const int32_t count : {1, 7, 8, 9, 63, 64, 65, 130}) {
        TOAKBitsArray bits;
        bits.SetSize(count);
        const auto check = [&](const std::string& what) {
            for (const bool value : {false, true}) {
                int32_t expected = -1;
                // Expected stays -1 if no bit has the wanted value, as when a full array is
                // searched for a clear bit. FindFirst must then return false, and found is not
                // looked at.
                for (int32_t b = 0; b < count && expected < 0; ++b)
                    if (bits.GetBit(b) == value) expected = b;
                int32_t found = -1;
                ASSERT_EQ(bits.FindFirst(value, found), expected >= 0) << count << " " << what << " " << value;
                if (expected >= 0) {
                    ASSERT_EQ(found, expected) << count << " " << what << " " << value;
                }
            }
        };
        check("clear");
        for (int32_t odd = 0; odd < count; ++odd) {
            bits.SetBit(odd, true);
            check("one set at " + std::to_string(odd));
            // Puts the bit back so that the next round again has exactly one odd bit.
            bits.SetBit(odd, false);
        }
        bits.SetAll();
        check("full");
        for (int32_t odd = 0; odd < count; ++odd) {
            bits.SetBit(odd, false);
            check("one clear at " + std::to_string(odd));
            bits.SetBit(odd, true);
        }
    }
}

TEST(OAKBitsArray, ClearAllLeavesEveryBitClearAtAnySize) {
    TOAKBitsArray bits;
    const auto allClear = [&](int32_t n) {
        ASSERT_EQ(bits.GetBitCount(), n);
        EXPECT_EQ(bits.GetSetCount(), 0);
        // Looks at whole bytes, 126 of them for 1003 bits, so stray bits behind the last valid one
        // are caught as well.
        for (int32_t i = 0; i < (n + 7) / 8; ++i) ASSERT_EQ(bits.GetData()[i], 0) << "byte " << i;
        int32_t found = -1;
        EXPECT_FALSE(bits.FindNext(true, true, found, 0));
    };
    bits.SetSize(1003);
    for (int32_t b : {5, 64, 700, 1002}) bits.SetBit(b, true);
    // ClearAll takes the new bit count, so one call both resizes and clears. The calls here keep
    // the size, shrink it, grow it and cut it down to two bytes.
    bits.ClearAll(1003);
    allClear(1003);
    // A bit set after the clear must be found again, which shows that the array stays usable and
    // does not merely look empty.
    bits.SetBit(800, true);
    int32_t found = -1;
    EXPECT_TRUE(bits.FindNext(true, true, found, 0));
    EXPECT_EQ(found, 800);
    bits.SetAll();
    bits.ClearAll(1001);
    allClear(1001);
    // Bit 1000 is the last one of 1001. It has to be gone after the array grows to 2000, along
    // with whatever lay in the added bytes.
    bits.SetBit(1000, true);
    bits.ClearAll(2000);
    allClear(2000);
    bits.SetBit(1999, true);
    bits.ClearAll(10);
    allClear(10);
}

TEST(OAKBitsArray, StoredForm) {
    TOAKBitsArray bits;
    bits.SetSize(12);
    bits.SetBit(1, true);
    bits.SetBit(11, true);
    TOAKMemoryStream stream;
    bits.SaveToStream(stream);
    // Four bytes of bit count, four bytes of set count and two bytes for 12 bits make 10.
    EXPECT_EQ(stream.GetSize(), 10);
    stream.SetPosition(0);
    TOAKBitsArray loaded;
    loaded.LoadFromStream(stream);
    EXPECT_EQ(loaded.GetBitCount(), 12);
    EXPECT_EQ(loaded.GetSetCount(), 2);
    EXPECT_TRUE(loaded.GetBit(11));

    // A stored set count that disagrees with the bits, and stray high bits, are not trusted.
    const uint8_t lying[] = {3, 0, 0, 0, 99, 0, 0, 0, 0xFF};
    TOAKMemoryStream bad;
    bad.Write(lying, sizeof lying);
    bad.SetPosition(0);
    // The header claims 3 bits with 99 of them set. Loading masks the 0xFF byte down to three
    // bits, 0x07, and counts them anew, which gives 3.
    loaded.LoadFromStream(bad);
    EXPECT_EQ(loaded.GetSetCount(), 3);
    EXPECT_EQ(loaded.GetData()[0], 0x07);

    // A count of 2147483647 bits would take 268435456 bytes, but a single byte follows the header,
    // so the load has to refuse it.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0};
    TOAKMemoryStream damaged;
    damaged.Write(huge, sizeof huge);
    damaged.SetPosition(0);
    EXPECT_EQ(NativeErrorOf([&] { loaded.LoadFromStream(damaged); }), 10605);
    TOAKMemoryStream shortStream;
    // Six bytes end in the middle of the set count, which is reported as a failed read and not as
    // a bad count.
    shortStream.Write(huge, 6);
    shortStream.SetPosition(0);
    EXPECT_EQ(NativeErrorOf([&] { loaded.LoadFromStream(shortStream); }), 10426);
}

TEST(OAKCompressedStreamBlockHeadersArray, FindBlock) {
    TOAKCompressedStreamBlockHeadersArray blocks;
    // FindBlock gives the index of the last block that starts at or before the position. An empty
    // array also gives 0, so the result alone does not show that a block exists, and a position
    // far past the last start still gives the last block.
    EXPECT_EQ(blocks.FindBlock(5), 0);
    TOAKCompressedStreamBlockHeader header{};
    for (int64_t start : {0, 100, 200, 300}) {
        // Marks each header with its own index, so GetHeader(2) can be told from its neighbours.
        header[0] = static_cast<uint8_t>(start / 100);
        blocks.Append(header, start);
    }
    EXPECT_EQ(blocks.GetAllocated(), 20);
    EXPECT_EQ(blocks.FindBlock(0), 0);
    EXPECT_EQ(blocks.FindBlock(99), 0);
    EXPECT_EQ(blocks.FindBlock(100), 1);
    EXPECT_EQ(blocks.FindBlock(350), 3);
    EXPECT_EQ(blocks.FindBlock(1000000), 3);
    EXPECT_EQ(blocks.GetHeader(2)[0], 2);
}

TEST(OAKScanSearchConditions, AddCopyAndDelete) {
    TOAKScanSearchConditionArray array;
    // A condition with nothing set is refused. Setting an index ID is enough to have it accepted,
    // as the next test does.
    TOAKScanSearchCondition none;
    EXPECT_EQ(NativeErrorOf([&] { array.AddCondition(none); }), 10388);

    uint8_t external[4] = {1, 2, 3, 4};
    TOAKScanSearchCondition key(true);
    key.SetIndexID(5);
    key.SetOperator(scGreaterOrEqual);
    key.SetValueBuffer(external, 4);
    key.SetRemovable(true);
    TOAKScanSearchCondition* copy = array.AddCondition(key);
    EXPECT_NE(copy->GetValueBuffer(), external) << "the copy owns its own value buffer";
    EXPECT_EQ(copy->GetValueBuffer()[3], 4);
    EXPECT_FALSE(copy->GetValueNotOwned());
    EXPECT_EQ(copy->GetOperator(), scGreaterOrEqual);
    EXPECT_EQ(copy->GetIndexID(), 5);

    // An expression condition is stored with index ID -1. It is the second item, so index 2 is the
    // first one out of range for Delete.
    array.AddExpressionCondition(nullptr);
    EXPECT_EQ(array.GetItem(1)->GetIndexID(), -1);
    EXPECT_EQ(NativeErrorOf([&] { array.Delete(2); }), 10413);
    array.Delete(0);
    EXPECT_EQ(array.GetCount(), 1);
}

TEST(OAKScanSearchConditions, RemoveFlaggedKeepsTheLastAndTheKept) {
    TOAKScanSearchConditionArray array;
    for (int32_t id = 0; id < 6; ++id) {
        TOAKScanSearchCondition condition;
        condition.SetIndexID(id);
        condition.SetRemovable(id != 2);
        array.AddCondition(condition);
    }
    // The two positions are passed by reference because removal moves the items. Items 0 and 1 go,
    // 2 stays as not removable, 3 and 4 stay as the named positions, and 5 stays as the last. The
    // positions must then be 1 and 2 to reach the same items.
    int32_t keepA = 3, keepB = 4;
    array.RemoveFlagged(keepA, keepB);
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < array.GetCount(); ++i) ids.push_back(array.GetItem(i)->GetIndexID());
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(array.GetItem(keepA)->GetIndexID(), 3);
    EXPECT_EQ(array.GetItem(keepB)->GetIndexID(), 4);
}

TEST(OAKTypes, BitRoutinesAndUniqueNames) {
    uint8_t buffer[2] = {0, 0};
    // Bits are numbered from the lowest bit of each byte, so bit 9 is bit 1 of byte 1, which is
    // 0x02.
    SetBit(true, 9, buffer);
    EXPECT_EQ(buffer[1], 0x02);
    EXPECT_TRUE(GetBit(9, buffer));
    SetBit(false, 9, buffer);
    EXPECT_EQ(buffer[1], 0);

    for (int i = 0; i < 50; ++i) {
        AnsiString name = MakeUniqueName("TempDb");
        ASSERT_EQ(name.rfind("TempDb", 0), 0u);
        // Skips the six characters of the prefix. What remains is one to six digits, a number from
        // 0 to 999999.
        AnsiString digits = name.substr(6);
        EXPECT_GE(digits.size(), 1u);
        EXPECT_LE(digits.size(), 6u);
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        EXPECT_TRUE(digits == "0" || digits[0] != '0') << "no leading zeros";
    }
    // The callback returns true for a name that is still free, and a refused name leads to another
    // attempt. A callback that refuses every name must end in error 10606 and not in an endless
    // loop.
    std::set<AnsiString> taken;
    for (int i = 0; i < 20; ++i)
        taken.insert(MakeUniqueName("T", [&](const AnsiString& name) { return taken.count(name) == 0; }));
    EXPECT_EQ(taken.size(), 20u);
    EXPECT_EQ(NativeErrorOf([] { MakeUniqueName("X", [](const AnsiString&) { return false; }); }), 10606);
}
