/*
 * Exercises CloseBlobStreams, which takes the streams chosen by a predicate out of a list,
 * releases their wrappers and runs a write-back callback on them. The fixture swaps the release
 * function for one that records the pointers, so no real wrapper is needed. The code passed last
 * is raised for a null entry, while an error from the callback comes out after the other streams
 * are closed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/components/OAKLocalCursorBlobs.h"
#include "db/storage/OAKException.h"
#include "testing/db/OAKTestUtil.h"

namespace {

TOAKLocalBLOBStream* NewStream(int32_t fieldNo, uint8_t mode) {
    return new TOAKLocalBLOBStream(std::make_unique<TOAKMemoryStream>(), fieldNo, mode, nullptr);
}

// The address of an int stands in for a wrapper: it may be compared but not dereferenced.
TOAKBLOBStream* FakeWrapper(int& slot) { return reinterpret_cast<TOAKBLOBStream*>(&slot); }

struct BlobListTest : ::testing::Test {
    void SetUp() override {
        SetBlobWrapperRelease([this](TOAKBLOBStream* wrapper) { released.push_back(wrapper); });
    }
    void TearDown() override {
        // The release function captures this fixture, so it is taken out before the fixture ends.
        SetBlobWrapperRelease(nullptr);
        // Closed streams have left the list; what remains is deleted here, and a null entry does
        // no harm.
        for (TOAKStream* stream : streams) delete stream;
    }
    std::vector<TOAKStream*> streams;
    std::vector<TOAKBLOBStream*> released;
};

TEST_F(BlobListTest, ClosesSelectedStreamsOnceWithOrWithoutWrapper) {
    int wrapperSlot = 0;
    streams = {NewStream(1, bomRead), NewStream(2, bomWrite), NewStream(3, bomReadWrite)};
    // The first writable stream has a wrapper; the second has none, which must not stall the walk.
    static_cast<TOAKLocalBLOBStream*>(streams[1])->SetBLOBStream(FakeWrapper(wrapperSlot));
    std::vector<int32_t> written;
    CloseBlobStreams(
        streams, [](TOAKLocalBLOBStream& s) { return !s.GetReadOnly(); },
        [&](TOAKLocalBLOBStream& s) {
            EXPECT_EQ(s.GetBLOBStream(), nullptr);  // unlinked before the write-back
            written.push_back(s.GetFieldNo());
        },
        10121);
    EXPECT_EQ(written, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(released, (std::vector<TOAKBLOBStream*>{FakeWrapper(wrapperSlot)}));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(static_cast<TOAKLocalBLOBStream*>(streams[0])->GetFieldNo(), 1);
}

TEST_F(BlobListTest, AFailedWriteBackStillClosesTheRestAndPassesTheFirstError) {
    streams = {NewStream(1, bomWrite), NewStream(2, bomWrite)};
    std::vector<int32_t> written;
    EXPECT_EQ(NativeErrorOf([&] {
                  CloseBlobStreams(
                      streams, [](TOAKLocalBLOBStream&) { return true; },
                      [&](TOAKLocalBLOBStream& s) {
                          written.push_back(s.GetFieldNo());
                          throw EOAKException(777, "write failed");
                      },
                      10121);
              }),
              777);
    EXPECT_EQ(written, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(streams.empty());
}

TEST_F(BlobListTest, NilEntryRaisesBeforeClosingAnything) {
    // The null comes second: a walk that checked entries as it went would have written stream 1
    // back before raising.
    streams = {NewStream(1, bomWrite), nullptr};
    int calls = 0;
    EXPECT_EQ(NativeErrorOf([&] {
                  CloseBlobStreams(
                      streams, [](TOAKLocalBLOBStream&) { return true; }, [&](TOAKLocalBLOBStream&) { ++calls; },
                      10121);
              }),
              10121);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(streams.size(), 2u);
}

}  // namespace
