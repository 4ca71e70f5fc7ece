/*
 * Tests the block allocator through its calls and by reading the raw bytes it keeps around a
 * block. A block carries its size, a method byte and a signature in front of the user bytes and a
 * guard behind them; freeing, resizing and size queries depend on these marks. The tests use
 * separate managers, so the allocated count starts at zero. The last test covers the overlapping
 * move helper, which needs no manager.
 */
#include "db/storage/OAKMemoryManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "db/storage/OAKException.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/os/SystemInfo.h"

namespace {

// Copies the bytes because fields such as the size at p - 9 are not aligned for a direct 32-bit
// read.
uint32_t ReadU32(const void* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

}  // namespace

TEST(OAKMemoryManager, BlockCarriesSizeSignatureAndGuard) {
    TOAKMemoryManager mm;
    void* p = mm.AllocBlock(1);
    auto* bytes = static_cast<uint8_t*>(p);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(mm.GetBlockSize(p), 1);
    EXPECT_EQ(ReadU32(bytes - 9), 1u);
    EXPECT_EQ(bytes[-5], 2) << "every size falls in the last method row";
    EXPECT_EQ(ReadU32(bytes - 4), TOAKMemoryManager::BlockSignature);
    EXPECT_EQ(ReadU32(bytes + 1), TOAKMemoryManager::BlockGuard);
    EXPECT_EQ(mm.GetAllocated(), 1);
    mm.FreeBlock(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mm.GetAllocated(), 0);
    EXPECT_EQ(mm.GetBlockSize(nullptr), 0);
}

TEST(OAKMemoryManager, OverrunIsReportedAfterTheBlockIsReleased) {
    TOAKMemoryManager mm;
    void* p = mm.AllocBlock(8);
    // Index 8 is the first guard byte of an 8-byte block.
    static_cast<uint8_t*>(p)[8] = 0;
    EXPECT_EQ(NativeErrorOf([&] { mm.FreeBlock(p); }), 30137);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mm.GetAllocated(), 0);
}

TEST(OAKMemoryManager, ForeignPointersAreRefused) {
    TOAKMemoryManager mm;
    std::vector<uint8_t> foreign(64, 0);
    // Starting 16 bytes in keeps reads of the header in front of the pointer inside the vector,
    // where they find zeros instead of a signature.
    void* p = foreign.data() + 16;
    EXPECT_EQ(NativeErrorOf([&] { mm.FreeBlock(p); }), 30001);
    EXPECT_EQ(p, foreign.data() + 16);
    EXPECT_EQ(NativeErrorOf([&] { mm.ReallocBlock(p, 4, false); }), 30002);
    EXPECT_EQ(NativeErrorOf([&] { mm.GetBlockSize(p); }), 30005);
    EXPECT_EQ(NativeErrorOf([&] { mm.AllocBlock(0); }), 30286);
    EXPECT_EQ(NativeErrorOf([&] { mm.AllocBlock(-5); }), 30286);
}

TEST(OAKMemoryManager, LimitCountsUserBytes) {
    TOAKMemoryManager mm;
    mm.SetLimit(1000);
    void* held = mm.AllocBlock(900);
    try {
        // 900 + 101 exceeds 1000, while the later 900 + 100 just fits, so neither header nor guard
        // bytes count.
        mm.AllocBlock(101);
        FAIL() << "limit not enforced";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 30004);
        EXPECT_NE(e.GetMessage().find("Limit = 1000 bytes"), std::string::npos);
    }
    void* last = mm.AllocBlock(100);
    mm.FreeBlock(last);
    mm.FreeBlock(held);
}

TEST(OAKMemoryManager, ReallocKeepsContentAndZeroesTheTail) {
    TOAKMemoryManager mm;
    auto* p = static_cast<uint8_t*>(mm.AllocBlock(10));
    std::memset(p, 0xAB, 10);
    mm.ReallocZeroed(p, 20);
    ASSERT_EQ(mm.GetBlockSize(p), 20);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(p[i], i < 10 ? 0xAB : 0) << i;
    mm.ReallocBlock(p, 10, false);
    EXPECT_EQ(mm.GetBlockSize(p), 10);
    EXPECT_EQ(p[9], 0xAB);
    mm.FreeBlock(p);
    EXPECT_EQ(mm.GetAllocated(), 0);
}

TEST(OAKMemoryManager, AvailableMemoryIsCappedByTheLimit) {
    TOAKMemoryManager mm;
    int32_t physical = mm.GetAvailableMemory();
    TMemoryStatus status;
    ASSERT_TRUE(GlobalMemoryStatusEx(status));
    int64_t expected = std::min<uint64_t>(status.AvailPhys, INT32_MAX);
    EXPECT_GT(physical, 0);
    // The two readings are taken at different moments, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(physical), static_cast<double>(expected), 256.0 * 1024 * 1024);
    mm.SetLimit(4096);
    EXPECT_EQ(mm.GetAvailableMemory(), 4096);
}

TEST(OAKMemoryManager, MoveOverlappedShiftsBothWays) {
    // With five bytes moved, shifts 1 to 3 overlap and 6 does not.
    for (int shift : {1, 2, 3, 6}) {
        char up[] = "abcdefghij";
        MoveOverlapped(up, up + shift, 5);
        EXPECT_EQ(std::string(up + shift, 5), "abcde") << shift;
        char down[] = "abcdefghij";
        MoveOverlapped(down + shift, down, 5);
        // At shift 6 the move includes the terminator, giving "ghij" and a zero byte, so the
        // expected string has explicit length 11.
        EXPECT_EQ(std::string(down, 5), std::string("abcdefghij\0", 11).substr(shift, 5)) << shift;
    }
}
