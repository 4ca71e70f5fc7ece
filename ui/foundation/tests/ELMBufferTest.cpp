// The last-in-first-out buffer and its stream form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "ui/foundation/ELMBuffer.h"

namespace {

// Blocks are zero-terminated texts allocated with malloc, sized by their text.
void* Block(const std::string& text) {
    // The extra byte holds the closing zero. An accepted block passes to the buffer; the tests
    // free only blocks that were refused or popped, with free to match this malloc.
    void* p = std::malloc(text.size() + 1);
    std::memcpy(p, text.c_str(), text.size() + 1);
    return p;
}

void SizeByText(TELMBuffer& buffer) {
    // The buffer holds bare pointers and asks this handler how many bytes to write for a block.
    // Counting the closing zero keeps a block read back usable as a C string, which Texts relies
    // on.
    buffer.SetOnGetDataSize(
        [](TObject*, void* data, int32_t& size) { size = int32_t(std::strlen(static_cast<char*>(data)) + 1); });
}

// Oldest to newest.
std::vector<std::string> Texts(const TELMBuffer& buffer) {
    // The cursor starts at the oldest block, so the last text in the result is the one that Pop
    // would return.
    std::vector<std::string> texts;
    TELMBufferCursor c = nullptr;
    for (buffer.First(c); !buffer.Eof(c); buffer.Next(c)) texts.emplace_back(static_cast<char*>(buffer.GetData(c)));
    return texts;
}

}  // namespace

TEST(ELMBuffer, EmptyBufferWritesOnlyTheHeader) {
    TELMDynLIFOBuffer buffer;
    TMemoryStream s;
    buffer.WriteToStream(s);
    // Four bytes of length plus 23 bytes of text make 27. The text has 22 characters and its
    // closing zero is stored and counted too. No block count follows.
    ASSERT_EQ(s.GetSize(), 27);
    const auto* b = static_cast<const char*>(s.GetMemory());
    EXPECT_EQ(b[0], 23);
    EXPECT_EQ(std::string(b + 4), "@ELMBufferStream-V0.1@");
}

TEST(ELMBuffer, FullBufferDiscardsOrRefuses) {
    TELMDynLIFOBuffer one;
    // With room for one block, the discarded oldest block is also the newest, so both ends of the
    // buffer change in one push.
    one.SetMaxCount(1);
    one.Push(Block("a"));
    EXPECT_TRUE(one.Push(Block("b")));
    EXPECT_EQ(Texts(one), std::vector<std::string>{"b"});

    TELMDynLIFOBuffer three;
    three.SetMaxCount(3);
    for (const char* t : {"a", "b", "c", "d"}) three.Push(Block(t));
    EXPECT_EQ(Texts(three), (std::vector<std::string>{"b", "c", "d"})) << "the oldest block goes";

    TELMDynLIFOBuffer strict;
    strict.SetMaxCount(2);
    strict.SetDiscardOldest(false);
    strict.Push(Block("a"));
    strict.Push(Block("b"));
    // A refused block stays with the caller, so the pointer is kept in a variable and freed after
    // the push.
    void* refused = Block("c");
    EXPECT_FALSE(strict.Push(refused));
    std::free(refused);
    EXPECT_EQ(Texts(strict), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(strict.GetCount(), 2);

    void* top = strict.Pop();
    EXPECT_STREQ(static_cast<char*>(top), "b");
    std::free(top);
    EXPECT_EQ(strict.GetCount(), 1);
}

TEST(ELMBuffer, RoundTripKeepsTheOrder) {
    TELMDynLIFOBuffer buffer;
    SizeByText(buffer);
    for (const char* t : {"first", "second", "third"}) buffer.Push(Block(t));
    TMemoryStream s;
    buffer.WriteToStream(s);
    // Writing leaves the position at the end, so the stream must be rewound before it is read.
    s.SetPosition(0);
    TELMDynLIFOBuffer back;
    // Reading replaces what the buffer held. If it appended instead, "old" would show up as the
    // first text.
    back.Push(Block("old"));
    back.ReadFromStream(s);
    EXPECT_EQ(Texts(back), (std::vector<std::string>{"first", "second", "third"}));
    void* top = back.Pop();
    EXPECT_STREQ(static_cast<char*>(top), "third");
    std::free(top);
}

TEST(ELMBuffer, BadStreamLeavesTheBuffer) {
    TELMDynLIFOBuffer source;
    SizeByText(source);
    source.Push(Block("abc"));
    TMemoryStream good;
    source.WriteToStream(good);
    const auto* g = static_cast<const uint8_t*>(good.GetMemory());
    const std::vector<uint8_t> bytes(g, g + good.GetSize());

    struct TCase {
        const char* name;
        std::vector<uint8_t> data;
        bool raises;
    };
    auto changed = [&](size_t at, uint8_t v) {
        auto b = bytes;
        b[at] = v;
        return b;
    };
    // Bytes 0 to 3 are the header length, 4 to 26 its text, 27 to 30 the block size and 31 to 34
    // "abc" with its zero. Setting byte 28 to 0x7F makes the size 0x7F04, or 32516, and 0xFF in
    // byte 30 sets the sign bit. The first 29 bytes hold just two bytes of the size.
    const TCase cases[] = {
        {"other header text", changed(5, 'X'), false},
        {"header length not 23", changed(0, 200), false},
        {"block size beyond the stream", changed(28, 0x7F), true},
        {"negative block size", changed(30, 0xFF), true},
        {"block cut off", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), true},
        {"size cut off", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 29), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TELMDynLIFOBuffer buffer;
        buffer.Push(Block("kept"));
        TMemoryStream s;
        s.WriteBuffer(c.data.data(), int32_t(c.data.size()));
        s.SetPosition(0);
        // A header that does not match makes the read return quietly, while a damaged block after
        // a good header raises EReadError.
        if (c.raises) {
            EXPECT_THROW(buffer.ReadFromStream(s), EReadError);
        } else {
            buffer.ReadFromStream(s);
        }
        // Both outcomes must leave the old block, so the buffer may be changed only once the whole
        // stream has been read.
        EXPECT_EQ(Texts(buffer), std::vector<std::string>{"kept"});
    }
}
