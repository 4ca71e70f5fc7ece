/*
 * Exercises the memory, file and temporary streams and the checked read and write routines that
 * work on them. The streams share one contract: a plain read or write reports a short transfer by
 * its returned count, while the checked routines turn it into an exception with a native code.
 * Whole-stream copies put both positions back afterwards. Expected failures go through
 * NativeErrorOf, which yields the raised native code.
 */
#include "db/storage/OAKStreams.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/storage/OAKMemoryManager.h"
#include "testing/TempFolder.h"
#include "testing/db/OAKTestUtil.h"

TEST(OAKMemoryStream, GrowsToTwiceTheNewSize) {
    TOAKMemoryStream stream;
    std::vector<int32_t> capacities;
    // The first write allocates exactly 1 byte; after that, a write that does not fit doubles the
    // new size: size 2 gives 4, 5 gives 10, 11 gives 22. The 23rd write is the first to pass 22
    // and so ends at 46.
    for (int i = 0; i < 23; ++i) {
        uint8_t byte = static_cast<uint8_t>(i);
        ASSERT_EQ(stream.Write(&byte, 1), 1);
        if (capacities.empty() || capacities.back() != stream.GetCapacity()) capacities.push_back(stream.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 4, 10, 22, 46}));
    EXPECT_EQ(stream.GetSize(), 23);
    EXPECT_EQ(stream.GetMemory()[22], 22);
    // The position stood at 23, so shrinking to nothing must pull it back as well as give up the
    // block.
    stream.SetSize(0);
    EXPECT_EQ(stream.GetMemory(), nullptr);
    EXPECT_EQ(stream.GetPosition(), 0);
}

TEST(OAKMemoryStream, ReadsStopAtTheEndsWithoutError) {
    TOAKMemoryStream stream;
    stream.Write("abcd", 4);
    char buffer[8] = {};
    stream.SetPosition(2);
    EXPECT_EQ(stream.Read(buffer, 8), 2);
    EXPECT_EQ(stream.Read(buffer, 8), 0);
    stream.SetPosition(10);
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    // Seek has no bounds check; a position before the start moves no bytes either way.
    EXPECT_EQ(stream.Seek(-3, soFromBeginning), -3);
    EXPECT_EQ(stream.Read(buffer, 1), 0);
    // The position is still -3, because the read before it moved nothing.
    EXPECT_EQ(stream.Write("x", 1), 0);
    EXPECT_EQ(stream.GetSize(), 4);
}

TEST(OAKMemoryStream, GapsReadAsZeros) {
    TOAKMemoryStream stream;
    stream.Write("ab", 2);
    // Index 1 held 'b' before this cut, so the zero check from index 1 on also covers a byte that
    // was once written.
    stream.SetSize(1);
    stream.SetPosition(20);
    stream.Write("z", 1);
    EXPECT_EQ(stream.GetSize(), 21);
    EXPECT_EQ(stream.GetMemory()[0], 'a');
    for (int i = 1; i < 20; ++i) EXPECT_EQ(stream.GetMemory()[i], 0) << i;
    EXPECT_EQ(stream.GetMemory()[20], 'z');
}

TEST(OAKMemoryStream, TakesOverAnExistingBlock) {
    void* block = OAKMemoryManager().AllocBlock(5);
    std::memcpy(block, "hello", 5);
    // No length is handed over: the stream learns the 5 from the block itself, so the block has to
    // come from the memory manager. The test does not free it.
    TOAKMemoryStream stream(block, 0);
    EXPECT_EQ(stream.GetSize(), 5);
    EXPECT_EQ(stream.GetPosition(), 0);
    char buffer[5];
    EXPECT_EQ(stream.Read(buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST(OAKStream, SaveAndLoadCopyInBlocksWithProgress) {
    TOAKMemoryStream source;
    std::string data(250, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
    source.Write(data.data(), static_cast<int32_t>(data.size()));
    source.SetPosition(7);
    source.SetBlockSize(100);
    std::vector<double> progress;
    source.SetOnProgress([&](TOAKStream*, double percent) { progress.push_back(percent); });

    TOAKMemoryStream dest;
    dest.Write("xy", 2);
    source.SaveToStream(dest);
    // 250 bytes in blocks of 100 report 0, then 100/250 = 40, 200/250 = 80 and 250/250 = 100; the
    // last 100 is the closing report.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 40.0, 80.0, 100.0, 100.0}));
    EXPECT_EQ(source.GetPosition(), 7);
    EXPECT_EQ(dest.GetPosition(), 2);
    EXPECT_EQ(dest.GetSize(), 252);
    EXPECT_EQ(std::memcmp(dest.GetMemory() + 2, data.data(), data.size()), 0);

    TOAKMemoryStream range;
    range.Write("zzzz", 4);
    // Copies 10 bytes from offset 5 of dest. The "xy" in front shifts the data by 2, so they match
    // data from index 3 on, and the four old bytes are replaced.
    range.LoadFromStreamRange(dest, 10, 5);
    EXPECT_EQ(range.GetSize(), 10);
    EXPECT_EQ(range.GetPosition(), 4) << "the own stream returns to its old position";
    EXPECT_EQ(std::memcmp(range.GetMemory(), data.data() + 3, 10), 0);

    TOAKMemoryStream empty;
    progress.clear();
    empty.SetOnProgress([&](TOAKStream*, double percent) { progress.push_back(percent); });
    empty.SaveToStream(dest);
    // With no bytes to copy there is no block report, only the opening and closing ones.
    EXPECT_EQ(progress, (std::vector<double>{0.0, 100.0}));

    source.SetBlockSize(0);
    EXPECT_EQ(NativeErrorOf([&] { source.SaveToStream(dest); }), 10418);
    EXPECT_EQ(NativeErrorOf([&] { source.LoadFromStream(dest); }), 10419);
    // dest holds 252 bytes, so a range of 300 is refused before block sizes matter.
    EXPECT_EQ(NativeErrorOf([&] { range.LoadFromStreamRange(dest, 300, 0); }), 10148);
}

TEST(OAKStream, CheckedRoutinesRaiseTheCallersCode) {
    TOAKMemoryStream stream;
    stream.Write("abcdef", 6);
    SetStreamPosition(stream, 1, 1000);
    EXPECT_EQ(stream.GetPosition(), 1000);
    stream.SetPosition(4);
    char buffer[4];
    try {
        // Only 2 of the 4 bytes lie behind position 4. The message names the position before the
        // read, not the one after it.
        ReadBufferFromStream(buffer, 4, stream, 12345);
        FAIL() << "short read not reported";
    } catch (const EOAKException& e) {
        EXPECT_EQ(e.GetNativeError(), 12345);
        EXPECT_EQ(e.GetMessage(),
                  "Cannot read from stream. Position = 4, Stream size = 6, Block size = 4, "
                  "Bytes Read = 2 - Native error: 12345");
    }
    EXPECT_EQ(WriteBufferToStream("ab", 2, stream, 1), 2);
    EXPECT_EQ(NativeErrorOf([&] { WriteBufferToStream("ab", -1, stream, 777); }), 777);
}

TEST(OAKFileStream, CreatesOpensAndTruncates) {
    TTempFolder folder;
    const AnsiString name = folder.File("a.dat");
    {
        TOAKFileStream file(name, fmCreate);
        EXPECT_EQ(file.Write("0123456789", 10), 10);
        file.SetPosition(8);
        file.SetSize(5);
        EXPECT_EQ(file.GetPosition(), 5);
        EXPECT_EQ(file.GetSize(), 5);
        // The first handle is still open here, so sharing is enforced even between two handles of
        // one process.
        EXPECT_EQ(NativeErrorOf([&] { TOAKFileStream again(name, fmOpenRead | fmShareExclusive); }), 10105);
    }
    {
        TOAKFileStream file(name, fmOpenRead | fmShareDenyNone);
        // Zero filling ends the 5 bytes read with a terminator, which the string comparison needs.
        char buffer[8] = {};
        EXPECT_EQ(file.Read(buffer, 8), 5);
        EXPECT_STREQ(buffer, "01234");
        EXPECT_EQ(file.Write("x", 1), 0) << "a read-only handle writes nothing";
    }
    ::unlink(name.c_str());
    EXPECT_EQ(NativeErrorOf([&] { TOAKFileStream missing(name, fmOpenRead); }), 10105);
    EXPECT_EQ(NativeErrorOf([&] { TOAKFileStream bad("/nonexistent-folder/x", fmCreate); }), 10104);
}

// The file it moves to leaves no name in the temporary folder, even while it is open.
TEST(OAKTemporaryStream, MovesToAFilePastTheThreshold) {
    TTempDir folder;
    std::vector<uint8_t> block(TOAKTemporaryStream::Threshold);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
    TOAKTemporaryStream stream(false);
    ASSERT_EQ(stream.Write(block.data(), static_cast<int32_t>(block.size())), TOAKTemporaryStream::Threshold);
    EXPECT_TRUE(stream.GetInMemory());
    // This byte overwrites position 100, so the size stays at Threshold, yet the write still moves
    // the stream: the bytes held plus the new ones count, not where they land.
    stream.SetPosition(100);
    uint8_t extra = 0xEE;
    ASSERT_EQ(stream.Write(&extra, 1), 1);
    ASSERT_FALSE(stream.GetInMemory());
    EXPECT_EQ(folder.Names(), std::vector<std::string>());
    EXPECT_EQ(stream.GetPosition(), 101) << "the position survives the move";
    EXPECT_EQ(stream.GetSize(), TOAKTemporaryStream::Threshold);
    std::vector<uint8_t> back(block.size());
    stream.SetPosition(0);
    ASSERT_EQ(stream.Read(back.data(), static_cast<int32_t>(back.size())), TOAKTemporaryStream::Threshold);
    // The pattern had 700 mod 256 = 0xBC here, so the comparison fails if the overwrite got lost
    // in the move.
    block[100] = 0xEE;
    EXPECT_EQ(back, block);
    {
        // The file is made in the temporary folder: without one, the move fails plainly.
        setenv("TMPDIR", folder.File("missing").c_str(), 1);
        TOAKTemporaryStream lost(false);
        // Filling up to exactly Threshold needs no file, so the bad folder shows only at the next
        // byte.
        lost.Write(block.data(), static_cast<int32_t>(block.size()));
        EXPECT_EQ(NativeErrorOf([&] { lost.Write(block.data(), 1); }), 10104);
    }

    TOAKTemporaryStream memoryOnly(true);
    memoryOnly.Write(block.data(), static_cast<int32_t>(block.size()));
    memoryOnly.Write(block.data(), static_cast<int32_t>(block.size()));
    EXPECT_TRUE(memoryOnly.GetInMemory());
    EXPECT_EQ(memoryOnly.GetSize(), 2 * TOAKTemporaryStream::Threshold);
}
