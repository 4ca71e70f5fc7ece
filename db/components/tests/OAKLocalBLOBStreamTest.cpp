/*
 * Checks that a BLOB stream guards the stream it wraps: in read mode changes raise error codes and
 * leave the value alone, in read-write mode they reach the inner stream.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "db/components/OAKLocalBLOBStream.h"
#include "testing/db/OAKTestUtil.h"

namespace {

std::unique_ptr<TOAKStream> StreamWith(const char* text) {
    auto inner = std::make_unique<TOAKMemoryStream>();
    inner->Write(text, static_cast<int32_t>(std::strlen(text)));
    // Writing leaves the position at the end, where a read would find nothing.
    inner->Seek(0, soFromBeginning);
    return inner;
}

TEST(OAKLocalBLOBStream, ReadOnlyRefusesChangesAndKeepsValue) {
    TOAKLocalBLOBStream stream(StreamWith("hello"), 3, bomRead, nullptr);
    EXPECT_EQ(NativeErrorOf([&] { stream.Write("x", 1); }), 10115);
    EXPECT_EQ(NativeErrorOf([&] { stream.SetSize(0); }), 10116);
    // The zeros behind the five bytes read end the string for EXPECT_STREQ.
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 8), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_FALSE(stream.GetModified());
    EXPECT_EQ(stream.GetFieldNo(), 3);
}

TEST(OAKLocalBLOBStream, WritablePassesToInnerAndFreesCompanionAfterIt) {
    auto companion = std::make_shared<int>(1);
    // The shared pointer is moved into the stream, so only this weak one can tell when the
    // companion is gone.
    std::weak_ptr<int> watch = companion;
    {
        TOAKLocalBLOBStream stream(StreamWith("abc"), 0, bomReadWrite, nullptr, std::move(companion));
        stream.Seek(0, soFromEnd);
        EXPECT_EQ(stream.Write("de", 2), 2);
        EXPECT_TRUE(stream.GetModified());
        EXPECT_EQ(stream.GetSize(), 5);
        stream.SetSize(2);
        EXPECT_EQ(stream.GetInnerStream()->GetSize(), 2);
        EXPECT_FALSE(watch.expired());
    }
    EXPECT_TRUE(watch.expired());
}

}  // namespace
