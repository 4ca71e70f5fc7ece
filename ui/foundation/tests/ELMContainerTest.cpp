// Containers, their stream and file format, string lists and container components.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/Filer.h"
#include "platform/rtl/Streams.h"
#include "testing/TempFolder.h"
#include "ui/foundation/ELMContainer.h"
#include "ui/foundation/ELMDefaultContainer.h"
#include "ui/foundation/ELMStringList.h"

namespace {

// Copies the whole stream whatever its position, so the result stays valid after the stream
// changes or goes.
std::vector<uint8_t> Bytes(TMemoryStream& s) {
    const auto* p = static_cast<const uint8_t*>(s.GetMemory());
    return std::vector<uint8_t>(p, p + s.GetSize());
}

int32_t IntAt(const std::vector<uint8_t>& b, size_t at) {
    // The stream is little-endian. The top byte is widened to unsigned before the shift, because
    // moving a set high bit into the sign of an int is not portable.
    return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

void Fill(TELMStringList& list, int n) {
    for (int i = 0; i < n; ++i) {
        auto* item = static_cast<TELMStringListItem*>(list.Add());
        item->GetItems()->Add("line " + std::to_string(i));
        // The ident is one more than the index, so a test that mixes up the two fails: item 1
        // carries ident 2.
        item->SetIdent(uint16_t(i + 1));
    }
}

// A container file of List's kind, as another program writes it.
void WriteContainerFile(const std::string& name, TELMCustomContainer& list, uint8_t kind) {
    TMemoryStream s;
    // A length byte and eight characters of signature come before the container, so its count
    // starts at offset 9.
    const uint8_t len = 8;
    s.WriteBuffer(&len, 1);
    s.WriteBuffer(ELMContainerSignatures[kind], 8);
    list.SaveToStream(s, true);
    s.SaveToFile(name);
}

}  // namespace

TEST(ELMContainer, StreamLayoutVectors) {
    TELMStringList list(nullptr);
    TMemoryStream empty;
    list.SaveToStream(empty, true);
    EXPECT_EQ(Bytes(empty), (std::vector<uint8_t>{0, 0, 0, 0})) << "an empty indexed container is its count only";

    Fill(list, 3);
    TMemoryStream three;
    list.SaveToStream(three, true);
    const auto b = Bytes(three);
    EXPECT_EQ(IntAt(b, 0), 3);
    // The count takes 4 bytes and three positions take 12, so the first record starts at 16.
    EXPECT_EQ(IntAt(b, 4), 16) << "first record after the count and three positions";
    // Each position points at a record that starts with the payload flag.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(b[size_t(IntAt(b, 4 + 4 * size_t(i)))] & ELMItemHasData);

    TTempFolder folder;
    WriteContainerFile(folder.File("three.sll"), list, ELMStringListKind);
    TMemoryStream file;
    file.LoadFromFile(folder.File("three.sll"));
    const auto f = Bytes(file);
    EXPECT_EQ(IntAt(f, 9), 3);
    // Positions count from the start of the whole stream, not of the container: 9 + 4 + 12 = 25.
    // SaveToStream must therefore take the current stream position into account, and a container
    // cannot be moved within a file without rewriting its table.
    EXPECT_EQ(IntAt(f, 13), 25);
    int32_t count = 0;
    std::vector<int64_t> positions;
    EXPECT_EQ(ELMReadContainerFileHeader(folder.File("three.sll"), count, &positions), ELMStringListKind);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0], 25);
}

TEST(ELMContainer, ItemHeaderBytes) {
    struct TCase {
        const char* name;
        bool compressed;
        std::string description;
        std::vector<uint8_t> expected;
    };
    const std::string long300(300, 'x');
    // The length of a description is stored in one byte, so longer text is cut to 255. The
    // expected record is the flag byte, that length and the characters.
    std::vector<uint8_t> cut{ELMItemHasDescription, 255};
    cut.insert(cut.end(), 255, 'x');
    const TCase cases[] = {
        {"empty item", false, "", {0}},
        {"empty compressed item", true, "", {1}},
        {"300-character description cut to 255", false, long300, cut},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An item made with nullptr belongs to no container and can still be saved by itself.
        TELMStringListItem item(nullptr);
        item.SetCompressed(c.compressed);
        item.SetDescription(c.description);
        TMemoryStream s;
        item.SaveToStream(s);
        // An item with nothing to store is a single flag byte, in which bit 0 stands for
        // compression. The setting survives even when there is no content to compress.
        EXPECT_EQ(Bytes(s), c.expected);
    }
}

TEST(ELMContainer, RoundTripPlainAndCompressedIndexedOrNot) {
    for (bool compressed : {false, true}) {
        for (bool indexed : {false, true}) {
            SCOPED_TRACE(std::string(compressed ? "compressed" : "plain") + (indexed ? " indexed" : ""));
            TELMStringList source(nullptr);
            Fill(source, 3);
            // The three items differ on purpose: a plain one, one with a description and perhaps
            // compression, and one emptied of its lines.
            source.GetItem(1)->SetDescription("second");
            source.GetItem(1)->SetCompressed(compressed);
            source.GetItem(2)->GetItems()->Clear();
            TMemoryStream s;
            source.SaveToStream(s, indexed);
            s.SetPosition(0);
            TELMStringList copy(nullptr);
            int changes = 0;
            copy.SetOnChange([&](TObject*) { ++changes; });
            copy.LoadFromStream(s, indexed);
            // A load reports one change for the whole container, not one for each item added.
            EXPECT_EQ(changes, 1);
            ASSERT_EQ(copy.Count(), 3);
            EXPECT_EQ(copy.GetItem(0)->GetItems()->GetText(), source.GetItem(0)->GetItems()->GetText());
            EXPECT_EQ(copy.GetItem(1)->GetDescription(), "second");
            EXPECT_EQ(copy.GetItem(1)->GetCompressed(), compressed);
            EXPECT_EQ(copy.GetItem(1)->GetIdent(), 2);
            EXPECT_TRUE(copy.GetItem(2)->IsEmpty());
            // The load must end exactly behind the last record, with or without a position table,
            // so that whatever follows in a stream can be read next.
            EXPECT_EQ(s.GetPosition(), s.GetSize());
        }
    }
}

TEST(ELMContainer, DamagedStreamRaisesAndLeavesTheContainer) {
    TELMStringList source(nullptr);
    Fill(source, 2);
    TMemoryStream good;
    source.SaveToStream(good, true);
    const auto bytes = Bytes(good);

    struct TCase {
        const char* name;
        std::vector<uint8_t> data;
    };
    // Overwrites four bytes of a good stream with another number, so each case has one damaged
    // field and is otherwise sound.
    auto withInt = [&](size_t at, int32_t v) {
        auto b = bytes;
        std::memcpy(&b[at], &v, 4);
        return b;
    };
    // The count is at 0 and the positions are at 4 and 8, so the table of two ends at 12. A first
    // position of 5 would point into the table itself. The last case has only two of the four
    // bytes of the count.
    const TCase cases[] = {
        {"negative count", withInt(0, -1)},
        {"count beyond the stream", withInt(0, 1000000)},
        {"position before the table end", withInt(4, 5)},
        {"position beyond the stream", withInt(8, 100000)},
        {"truncated record", std::vector<uint8_t>(bytes.begin(), bytes.end() - 3)},
        {"count only", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 2)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TELMStringList list(nullptr);
        Fill(list, 1);
        // The description marks the item that was there before. It can only survive if records are
        // read aside and put in the container after the last one has proved good.
        list.GetItem(0)->SetDescription("kept");
        TMemoryStream s;
        s.WriteBuffer(c.data.data(), int32_t(c.data.size()));
        s.SetPosition(0);
        EXPECT_THROW(list.LoadFromStream(s, true), EReadError);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.GetItem(0)->GetDescription(), "kept");
    }
}

TEST(ELMContainer, LoadsOneItemOfAFile) {
    TTempFolder folder;
    TELMStringList source(nullptr);
    Fill(source, 3);
    WriteContainerFile(folder.File("a.sll"), source, ELMStringListKind);

    TELMStringListItem item(nullptr);
    // The index counts from 0, so 2 is the third item, with ident 3, and 3 is already one past the
    // end.
    EXPECT_TRUE(ELMLoadContainerItem(folder.File("a.sll"), ELMStringListKind, nullptr, 2, &item));
    EXPECT_EQ(item.GetIdent(), 3);
    EXPECT_EQ(item.GetItems()->GetText(), source.GetItem(2)->GetItems()->GetText());
    EXPECT_THROW(ELMLoadContainerItem(folder.File("a.sll"), ELMStringListKind, nullptr, 3, &item), EELMContainerError);

    try {
        // A sound file of another kind is refused as one that cannot be opened, with the file name
        // in the message, so the kind is checked before any item is read.
        ELMLoadContainerItem(folder.File("a.sll"), ELMWaveListKind, nullptr, 0, &item);
        FAIL() << "another kind's file was read";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.GetMessage(), "Cannot open file: " + folder.File("a.sll"));
    }

    // No signature: kind 6, no positions, the count after the first nine bytes still answered.
    TMemoryStream other;
    other.WriteBuffer("NOTACONTA", 9);
    const int32_t seven = 7;
    other.WriteBuffer(&seven, 4);
    other.SaveToFile(folder.File("other.bin"));
    int32_t count = 0;
    // The one entry put in beforehand shows that the list is left alone, not cleared, when the
    // signature does not match.
    std::vector<int64_t> positions{1};
    EXPECT_EQ(ELMReadContainerFileHeader(folder.File("other.bin"), count, &positions), ELMNoContainerKind);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(positions, std::vector<int64_t>{1});
}

TEST(ELMContainer, AddInsertClearAssignNotify) {
    TELMStringList list(nullptr);
    int changes = 0;
    list.SetOnChange([&](TObject*) { ++changes; });
    TELMListItem* a = list.Add();
    // Inserting at 0 moves the item added before to index 1. Each of the two calls reports one
    // change.
    TELMListItem* b = list.Insert(0);
    EXPECT_EQ(list.GetItem(0), b);
    EXPECT_EQ(list.GetItem(1), a);
    EXPECT_EQ(changes, 2);
    // An item knows its container and takes itself out when deleted, so no dead pointer is left in
    // the list.
    delete a;
    EXPECT_EQ(list.Count(), 1) << "a freed item leaves its container";

    TELMStringList copy(nullptr);
    list.SetDefaultCompressed(true);
    static_cast<TELMStringListItem*>(b)->GetItems()->Add("x");
    // Assign makes new items with the same content instead of sharing the old ones, and it takes
    // over the container's own settings too.
    copy.Assign(&list);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_NE(copy.GetItem(0), b);
    EXPECT_EQ(copy.GetItem(0)->GetItems()->GetText(), static_cast<TELMStringListItem*>(b)->GetItems()->GetText());
    EXPECT_TRUE(copy.GetDefaultCompressed());
    // The item b goes with the container's contents here, so the pointer is not used again.
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_THROW(list.GetItem(0), EListError);
    EXPECT_EQ(ELMContainerFileExt(ELMWaveListKind, true), ".wav");
    EXPECT_EQ(ELMContainerFileExt(ELMGeneralListKind, false), "*");
}

TEST(ELMContainer, ContainerComponentFollowsItsContainer) {
    TComponent owner(nullptr);
    auto* list = new TELMStringList(&owner);
    TELMContainerComponent component(&owner);
    component.SetContainer(list);
    // A negative list index is stored as 0 instead of being refused.
    component.SetListIndex(-3);
    component.SetItemIndex(2);
    EXPECT_EQ(component.GetListIndex(), 0);
    EXPECT_EQ(component.GetItemIndex(), 2);
    // Setting the container registers the component with it. The list uses that link to clear the
    // reference when it is deleted below.
    EXPECT_EQ(list->GetLinkCount(), 1);
    delete list;
    EXPECT_EQ(component.GetContainer(), nullptr);
}

TEST(ELMContainer, GlobalListReferenceRoundTrip) {
    TELMContainer* defaults = ELMDefaultContainer();
    EXPECT_TRUE(ELMIsGlobalList(defaults->GetBitmapList()));
    EXPECT_TRUE(ELMIsGlobalList(defaults->GetImageList()));
    EXPECT_FALSE(ELMIsGlobalList(defaults->GetWaveList()));
    int changes = 0;
    defaults->SetOnChange([&](TObject*) { ++changes; });
    defaults->GetWaveList()->Add();
    EXPECT_EQ(changes, 1) << "a list's change is the container's";
    // The handler refers to a local variable of this test, while the default container is shared,
    // so the handler is taken off before more work is done with it.
    defaults->SetOnChange(nullptr);

    TELMContainerComponent component(nullptr);
    component.SetContainer(defaults->GetImageList());
    TMemoryStream s;
    {
        // The inner block ends the writer's life before the bytes are looked at, so anything it
        // still holds has reached the stream.
        TWriter writer(s);
        writer.WriteProperties(&component);
    }
    const auto b = Bytes(s);
    const std::string text(b.begin(), b.end());
    // A list of the default container is stored by an internal name, not as a reference to a
    // component. Reading looks that name up again and gives the very same list object.
    EXPECT_NE(text.find("Internal"), std::string::npos);
    EXPECT_NE(text.find("ELMIML30"), std::string::npos);
    EXPECT_EQ(text.find("Container"), std::string::npos) << "the published reference is not stored";
    s.SetPosition(0);
    TELMContainerComponent back(nullptr);
    TReader reader(s);
    reader.ReadProperties(&back);
    EXPECT_EQ(back.GetContainer(), defaults->GetImageList());
    // Both components outlive the shared container, so freeing it has to clear the reference in
    // each of them.
    ELMFreeDefaultContainer();
    EXPECT_EQ(back.GetContainer(), nullptr);
    EXPECT_EQ(component.GetContainer(), nullptr);
}

TEST(ELMStringList, ItemAssignFromStringsAndItems) {
    TStringList strings;
    strings.Add("a");
    strings.Add("b");
    TELMStringListItem item(nullptr);
    // An item takes its lines from a plain string list or from another item; only the latter
    // brings a description along.
    item.Assign(&strings);
    EXPECT_EQ(item.GetItems()->GetCount(), 2);
    item.SetDescription("d");
    TELMStringListItem copy(nullptr);
    copy.Assign(&item);
    EXPECT_EQ(copy.GetDescription(), "d");
    EXPECT_EQ(copy.GetItems()->GetCount(), 2);
    // Clear must remove the description as well as the lines, as either one would keep the item
    // from being empty.
    copy.Clear();
    EXPECT_TRUE(copy.IsEmpty());
}
