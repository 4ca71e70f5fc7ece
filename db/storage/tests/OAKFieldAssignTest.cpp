/*
 * Checks AssignFieldData, which copies one field's value into another field, possibly of another
 * type or size. The fixture opens two in-memory datasets with a record being inserted in each; a
 * test fills source fields, assigns them and reads the destination back. BLOB contents go through
 * the two stream helpers, other values through the field accessors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldAssign.h"
#include "platform/data/Fields.h"
#include "testing/data/MemDataSet.h"
#include "platform/rtl/Streams.h"

namespace {

// Reads the whole BLOB as raw bytes, so zero bytes inside it survive in the answer. An empty BLOB
// skips the read and gives an empty string.
AnsiString BlobText(TField* field) {
    std::unique_ptr<TStream> stream = field->GetDataSet()->CreateBlobStream(field, bmRead);
    AnsiString text(static_cast<size_t>(stream->GetSize()), '\0');
    stream->SetPosition(0);
    if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

void SetBlob(TField* field, const AnsiString& bytes) {
    std::unique_ptr<TStream> stream = field->GetDataSet()->CreateBlobStream(field, bmWrite);
    stream->WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// A source and a destination dataset, each on one appended record in insert state.
class FieldAssignTest : public ::testing::Test {
protected:
    // Some pairs differ on purpose: VB shrinks from 10 bytes to 4, and G goes from a graphic field
    // to a plain BLOB. BW and WB have no namesake in the source; the tests pair them with W and B
    // by hand.
    void SetUp() override {
        source.DefineField("L", ftLargeint);
        source.DefineField("VB", ftVarBytes, 10);
        source.DefineField("W", ftWideString, 20);
        source.DefineField("B", ftBlob);
        source.DefineField("G", ftGraphic);
        source.DefineField("I", ftInteger);
        source.DefineField("S", ftString, 20);
        dest.DefineField("L", ftLargeint);
        dest.DefineField("VB", ftVarBytes, 4);
        dest.DefineField("BW", ftBlob);
        dest.DefineField("WB", ftWideString, 20);
        dest.DefineField("B", ftBlob);
        dest.DefineField("G", ftBlob);
        dest.DefineField("S", ftString, 20);
        dest.DefineField("I", ftInteger);
        source.Open();
        dest.Open();
        source.Append();
        dest.Append();
    }
    TField* Src(const char* name) { return source.FieldByName(name); }
    TField* Dst(const char* name) { return dest.FieldByName(name); }

    TMemDataSet source{nullptr};
    TMemDataSet dest{nullptr};
};

}  // namespace

TEST_F(FieldAssignTest, CopiesEachKindOfValue) {
    Src("L")->SetAsLargeInt(int64_t{1} << 40);
    // A VarBytes buffer starts with a two-byte length, low byte first: here 6, then the bytes a to
    // f. The array has room for the declared 10 bytes plus that length.
    uint8_t raw[12] = {6, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
    Src("VB")->SetData(raw);
    Src("W")->SetAsWideString(u"d\u00e9j\u00e0");
    // Eight bytes that are not a graphic header stay; a real header is left out.
    SetBlob(Src("B"), AnsiString("\x01\x00\x00\x01\x09\x00\x00\x00", 8));
    // The header is the first eight bytes; its last four hold 3, low byte first, the length of the
    // PNG text behind it.
    SetBlob(Src("G"), AnsiString("\x01\x00\x00\x01\x03\x00\x00\x00PNG", 11));
    Src("I")->SetAsInteger(42);
    Src("S")->SetAsString("17");

    for (const char* name : {"L", "VB", "B", "G"}) AssignFieldData(Src(name), Dst(name));
    AssignFieldData(Src("I"), Dst("S"));
    AssignFieldData(Src("S"), Dst("I"));
    AssignFieldData(Src("W"), Dst("BW"));
    dest.Post();

    EXPECT_EQ(Dst("L")->GetAsLargeInt(), int64_t{1} << 40);
    // The raw bytes, cut to what the destination holds.
    uint8_t copied[6] = {};
    // The buffer is the two length bytes plus the destination's 4, so a copy that kept all 6
    // source bytes would not fit.
    ASSERT_TRUE(Dst("VB")->GetData(copied));
    EXPECT_EQ(copied[0], 4);
    EXPECT_EQ(std::memcmp(copied + 2, "abcd", 4), 0);
    EXPECT_EQ(BlobText(Dst("B")), AnsiString("\x01\x00\x00\x01\x09\x00\x00\x00", 8));
    EXPECT_EQ(BlobText(Dst("G")), "PNG");
    EXPECT_EQ(Dst("S")->GetAsString(), "42");
    EXPECT_EQ(Dst("I")->GetAsInteger(), 17);
    // A wide string goes into a BLOB as its UTF-16 units, and comes back out of one.
    const WideString units = u"d\u00e9j\u00e0";
    EXPECT_EQ(BlobText(Dst("BW")), AnsiString(reinterpret_cast<const char*>(units.data()), units.size() * 2));
    // The post ended the first destination record, so the next assignment needs a new one. The
    // source is still on its own record with W set.
    dest.Append();
    AssignFieldData(Src("W"), Dst("WB"));
    EXPECT_EQ(Dst("WB")->GetAsWideString(), units);
}

TEST_F(FieldAssignTest, BlobIntoWideStringAndNullSources) {
    const WideString units = u"Area CD";
    // Seven UTF-16 units make a BLOB of 14 bytes, so the length is doubled here and halved again
    // by the assignment.
    SetBlob(Src("B"), AnsiString(reinterpret_cast<const char*>(units.data()), units.size() * 2));
    AssignFieldData(Src("B"), Dst("WB"));
    EXPECT_EQ(Dst("WB")->GetAsWideString(), units);

    // Null sources leave null destinations, whatever the path.
    Dst("L")->SetAsLargeInt(5);
    Dst("I")->SetAsInteger(5);
    Dst("VB")->SetData(std::vector<uint8_t>{1, 0, 'x', 0, 0, 0}.data());
    for (const char* name : {"L", "I", "VB"}) AssignFieldData(Src(name), Dst(name));
    for (const char* name : {"L", "I", "VB"}) EXPECT_TRUE(Dst(name)->GetIsNull()) << name;
    // A missing source field is an error, unlike a field whose value is null.
    EXPECT_THROW(AssignFieldData(nullptr, Dst("L")), EOAKException);
}
