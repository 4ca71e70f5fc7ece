/*
 * Checks the memory, string and file streams against one contract for position, size and short
 * reads, then the points where they differ. A shared routine drives the three kinds through their
 * base class, and later tests cover gaps, copying between streams and file opening. The file tests
 * depend on scope: a stream holds its share mode until it is destroyed, so blocks close one handle
 * before the next test step opens the file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "testing/TempFolder.h"

namespace {

// The same checks over each writable stream kind.
void ExerciseStream(TStream& s) {
    // The stream must arrive empty at position 0, since the sizes and positions below are
    // absolute.
    s.WriteBuffer("hello world", 11);
    EXPECT_EQ(s.GetSize(), 11);
    EXPECT_EQ(s.GetPosition(), 11);
    s.SetPosition(6);
    s.WriteBuffer("W", 1);
    s.SetPosition(0);
    char buf[16] = {};
    EXPECT_EQ(s.Read(buf, 16), 11);  // a plain Read stops short at the end without complaint
    EXPECT_STREQ(buf, "hello World");
    EXPECT_EQ(s.Seek(-5, soEnd), 6);
    // From position 6 just 5 of the 11 bytes remain, so an exact read of 6 must raise.
    EXPECT_THROW(s.ReadBuffer(buf, 6), EReadError);
    s.SetSize(5);
    EXPECT_EQ(s.GetSize(), 5);
    EXPECT_LE(s.GetPosition(), 5);
}

TEST(Streams, MemoryStringAndFileStreamsReadWriteSeekAndRaiseOnShortReads) {
    TMemoryStream memory;
    ExerciseStream(memory);
    TStringStream text;
    ExerciseStream(text);
    EXPECT_EQ(text.GetDataString(), "hello");
    TTempFolder dir;
    TFileStream file(dir.File("a.bin"), fmCreate);
    ExerciseStream(file);
}

TEST(Streams, WritingPastTheEndFillsTheGapWithZeros) {
    TMemoryStream memory;
    memory.WriteBuffer("ab", 2);
    // Shrinking leaves the old b beyond the end, so the write at 4 must zero offsets 1 to 3 or
    // that byte would show again.
    memory.SetSize(1);
    memory.SetPosition(4);
    memory.WriteBuffer("z", 1);
    ASSERT_EQ(memory.GetSize(), 5);
    EXPECT_EQ(std::memcmp(memory.GetMemory(), "a\0\0\0z", 5), 0);
    // A string stream keeps what lies after a write in the middle.
    TStringStream text("abcdef");
    text.SetPosition(1);
    text.WriteString("XY");
    EXPECT_EQ(text.GetDataString(), "aXYdef");
    EXPECT_EQ(text.ReadString(10), "def");
}

TEST(Streams, CopyFromCopiesCountOrWholeSourceAndRaisesWhenSourceIsShort) {
    TStringStream source("0123456789");
    TMemoryStream dest;
    source.SetPosition(2);
    EXPECT_EQ(dest.CopyFrom(source, 3), 3);
    EXPECT_EQ(dest.CopyFrom(source, 0), 10);  // 0: the whole source from its start
    ASSERT_EQ(dest.GetSize(), 13);
    EXPECT_EQ(std::memcmp(dest.GetMemory(), "2340123456789", 13), 0);
    // Two bytes remain from position 8, fewer than the 5 requested.
    source.SetPosition(8);
    EXPECT_THROW(dest.CopyFrom(source, 5), EReadError);
}

TEST(Streams, FileStreamModesAndShareModes) {
    TTempFolder dir;
    std::string name = dir.File("data.bin");
    try {
        TFileStream missing(name, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        // Searching backwards from 0 can match only at the start, so this tests the prefix and
        // leaves the rest of the message open.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + name + "\". ", 0), 0u) << e.what();
    }
    EXPECT_THROW(TFileStream(dir.File("no/such/dir.bin"), fmCreate), EFCreateError);
    {
        TFileStream created(name, fmCreate);
        created.WriteBuffer("12345", 5);
        // fmCreate holds the file exclusively.
        EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone), EFOpenError);
    }
    {
        TFileStream reader(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_NO_THROW(TFileStream(name, fmOpenRead | fmShareDenyWrite));
        // This request denies nothing itself; it fails because the open reader denies writers.
        EXPECT_THROW(TFileStream(name, fmOpenReadWrite | fmShareDenyNone), EFOpenError);
        // A read-only stream cannot write.
        EXPECT_THROW(reader.WriteBuffer("x", 1), EWriteError);
    }
    {
        TFileStream writer(name, fmOpenReadWrite | fmShareDenyNone);
        EXPECT_NO_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone));
        // Exclusive access is refused while the writer still has the file open.
        EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareExclusive), EFOpenError);
        writer.Seek(0, soEnd);
        writer.WriteBuffer("6", 1);
    }
    TMemoryStream loaded;
    loaded.LoadFromFile(name);
    ASSERT_EQ(loaded.GetSize(), 6);
    EXPECT_EQ(std::memcmp(loaded.GetMemory(), "123456", 6), 0);
    EXPECT_EQ(loaded.GetPosition(), 0);
}

}  // namespace
