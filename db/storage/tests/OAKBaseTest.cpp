/*
 * Exercises the storage engine's base cursor and session through stub-derived classes, with no
 * real engine behind them. A helper cursor builds its column layout in memory from a short list,
 * and the tests drive the inherited operations on it, checking raw record bytes, values read back
 * and native error codes. Record buffers come from the cursor's allocators and return to the
 * memory manager when their wrapper leaves scope. Each test builds its own cursor or session, but
 * the steps inside a test build on one another, so their order matters.
 */
#include "db/storage/OAKBase.h"
#include "testing/db/OAKStubs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKTypes.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Strings.h"

namespace {

// A cursor over column definitions only: the record operations belong to the local engine.
class TTestCursor : public TOAKStubCursor {
public:
    explicit TTestCursor(std::initializer_list<std::pair<const char*, std::pair<uint8_t, int32_t>>> columns) {
        for (const auto& [name, type] : columns) {
            TOAKFieldDef* field = FFieldDefs.Add();
            field->SetName(name);
            field->SetFieldType(type.first, type.second);
        }
        // Runs once all columns are added, because the sizes depend on the complete list.
        UpdateBufferSizes();
        FVisibleFieldDefs.Assign(FFieldDefs);
        // Maps visible column i to record column i, the identity mapping that holds until a
        // projection reorders the columns.
        for (int32_t i = 0; i < FVisibleFieldDefs.Count(); ++i) FVisibleFieldDefs.GetItem(i)->SetRecordColumnNo(i);
    }

    // Counts bitmap resets from construction on, so a test can see that range changes trigger
    // them.
    int resets = 0;
    void ResetRecordBitmap() override { ++resets; }

    // Marks every column null by setting all flag bits, unused ones included, and leaves the
    // column data untouched.
    void InitRecord(uint8_t* buffer, bool) override {
        std::memset(buffer, 0xFF, static_cast<size_t>(FFieldDefs.GetNullFlagsSize()));
    }
    uint8_t GetRecord(uint8_t) override { return nrEOF; }
};

// Callers dereference the returned temporary, so the list lives only until the end of the calling
// statement.
std::unique_ptr<TStringList> List(std::initializer_list<const char*> items) {
    auto list = std::make_unique<TStringList>();
    for (const char* item : items) list->Add(item);
    return list;
}

// Owns a block from the cursor's allocators and frees it at scope end, even when a failed ASSERT
// leaves the test early.
struct TBuffer {
    uint8_t* p;
    explicit TBuffer(uint8_t* buffer) : p(buffer) {}
    ~TBuffer() { OAKMemoryManager().FreeBlock(p); }
};

}  // namespace

TEST(OAKCursor, BufferLayoutAndNullFlags) {
    TTestCursor cursor({{"A", {aftInteger, 0}},
                        {"B", {aftInteger, 0}},
                        {"C", {aftInteger, 0}},
                        {"D", {aftInteger, 0}},
                        {"E", {aftInteger, 0}},
                        {"F", {aftInteger, 0}},
                        {"G", {aftInteger, 0}},
                        {"H", {aftInteger, 0}},
                        {"I", {aftInteger, 0}},
                        {"J", {aftString, 5}}});
    // Ten columns need ten null bits, hence 2 flag bytes. Nine 4-byte integers and a 5-character
    // string with its terminator follow, so column data ends at 2 + 36 + 6 = 44. The record buffer
    // is then 51 bytes and the data set buffer 50.
    EXPECT_EQ(cursor.GetFirstColumnOffset(), 2);
    EXPECT_EQ(cursor.GetColumnDataEnd(), 2 + 9 * 4 + 6);
    EXPECT_EQ(cursor.GetRecordBufferSize(), cursor.GetColumnDataEnd() + 7);
    EXPECT_EQ(cursor.GetComparisonSize(), cursor.GetRecordBufferSize());
    EXPECT_EQ(cursor.GetDataSetBufferSize(), cursor.GetColumnDataEnd() + 6);

    TBuffer record(cursor.AllocRecordBuffer());
    TOAKVariant null(bftInteger), value;
    value.SetAsInteger(42);
    for (int32_t i = 0; i < 10; ++i) cursor.SetFieldValue(i == 1 ? null : value, i, record.p, true);
    // Null bits count up from the lowest bit, so column 1 gives 1 << 1 = 0x02. Columns 8 and 9 use
    // the second byte, which stays clear.
    EXPECT_EQ(record.p[0], 0x02) << "the second column's null bit";
    EXPECT_EQ(record.p[1], 0x00);

    // Reads take no buffer argument and use the current record. Later writes to the same buffer
    // are therefore visible without setting it again.
    cursor.SetCurrentRecord(record.p);
    TOAKVariant read;
    cursor.GetFieldValue(read, 1, true);
    EXPECT_TRUE(read.IsNull());
    // With false the value points into the record, here at 2 + 8 * 4 = 34, so it is usable only as
    // long as that buffer lives.
    cursor.GetFieldValue(read, 8, false);
    EXPECT_EQ(read.GetAsInteger(), 42);
    EXPECT_FALSE(read.GetOwned()) << "the value shares the record's bytes";
    EXPECT_EQ(read.GetDataPointer(), record.p + cursor.GetFieldDefs().GetItem(8)->GetBufferOffset());

    TOAKVariant text;
    text.SetAsString("toolongtext");
    cursor.SetFieldValue(text, 9, record.p, true);
    cursor.GetFieldValue(read, 9, true);
    EXPECT_EQ(read.GetAsString(), "toolo") << "a longer text is cut and stays terminated";
    TOAKVariant number;
    // Text written to an integer column is converted, so "17" reads back as the number 17.
    number.SetAsString("17");
    cursor.SetFieldValue(number, 0, record.p, true);
    cursor.GetFieldValue(read, 0, true);
    EXPECT_EQ(read.GetAsInteger(), 17);

    // Valid indexes are 0 to 9. For writes, the last argument decides which error the same bad
    // index 10 raises.
    EXPECT_EQ(NativeErrorOf([&] { cursor.GetFieldValue(read, 10, true); }), 20191);
    EXPECT_EQ(NativeErrorOf([&] { cursor.GetFieldValue(read, -1, false); }), 10317);
    EXPECT_EQ(NativeErrorOf([&] { cursor.SetFieldValue(value, 10, record.p, true); }), 20192);
    EXPECT_EQ(NativeErrorOf([&] { cursor.SetFieldValue(value, 10, record.p, false); }), 20193);
}

TEST(OAKCursor, StringTailsAreCleared) {
    TTestCursor cursor({{"S", {aftString, 6}}, {"W", {aftWideString, 3}}});
    TBuffer record(cursor.AllocRecordBuffer());
    const TOAKFieldDef* s = cursor.GetFieldDefs().GetItem(0);
    const TOAKFieldDef* w = cursor.GetFieldDefs().GetItem(1);
    // Seven bytes fill all 6 characters plus the terminator slot, leaving junk after the early
    // zero. The wide column likewise takes 4 two-byte units. Both columns must be non-null here,
    // or their leading text would be wiped too.
    std::memcpy(record.p + s->GetBufferOffset(), "ab\0xyzq", 7);
    std::memcpy(record.p + w->GetBufferOffset(), u"a\0zz", 8);
    cursor.ClearStringFieldTails(record.p);
    EXPECT_EQ(std::memcmp(record.p + s->GetBufferOffset(), "ab\0\0\0\0\0", 7), 0);
    EXPECT_EQ(std::memcmp(record.p + w->GetBufferOffset(), u"a\0\0\0", 8), 0);
    // This text fills the column and has no tail to clear, so only the null bit set next can cause
    // the zeroing.
    std::memcpy(record.p + s->GetBufferOffset(), "abcdef", 7);
    SetBit(true, 0, record.p);
    cursor.ClearStringFieldTails(record.p);
    EXPECT_EQ(std::memcmp(record.p + s->GetBufferOffset(), "\0\0\0\0\0\0\0", 7), 0) << "a null string is zeroed whole";
}

TEST(OAKCursor, PositionsRangesAndIndexName) {
    TTestCursor cursor({{"A", {aftInteger, 0}}});
    cursor.SetPosition({1234, 56});
    cursor.SetBOF(true);
    void* saved = cursor.SavePosition();
    EXPECT_EQ(OAKMemoryManager().GetBlockSize(saved), 8);
    // Changes the record ID and both flags, so the checks below prove that restoring brings back
    // all three.
    cursor.SetPosition({1, 2});
    cursor.SetBOF(false);
    cursor.SetEOF(true);
    cursor.RestorePosition(saved);
    EXPECT_EQ(cursor.GetPosition(), (TOAKRecordID{1234, 56}));
    EXPECT_TRUE(cursor.GetBOF());
    EXPECT_FALSE(cursor.GetEOF());
    // Takes the pointer by reference and nulls it after use.
    cursor.FreePosition(saved);
    EXPECT_EQ(saved, nullptr);

    EXPECT_FALSE(cursor.IsRestricted());
    uint8_t key[8] = {};
    cursor.SetRange(key, nullptr, false, true, 1, 0);
    EXPECT_TRUE(cursor.HasRange());
    EXPECT_TRUE(cursor.IsRestricted());
    cursor.CancelRange();
    EXPECT_FALSE(cursor.HasRange());
    // The count covers the cursor's whole life, so an extra reset in any earlier step of this test
    // would also fail here.
    EXPECT_EQ(cursor.resets, 2);

    TOAKIndexDef* index = cursor.GetIndexDefs()->Add();
    index->SetName("IndexName");
    index->SetObjectID(12);
    // The lookup ignores case and selects the index by its object ID.
    cursor.SetIndexName("indexname");
    EXPECT_EQ(cursor.GetCurrentIndexID(), 12);
    EXPECT_TRUE(cursor.HasIndex());
    cursor.SetIndexName("");
    EXPECT_FALSE(cursor.HasIndex());

    TBuffer dataset(cursor.AllocDataSetBuffer());
    cursor.InitRecordBuffer(dataset.p);
    // One column needs one flag byte, which InitRecord fills with ones; the byte after it must
    // remain zero.
    EXPECT_EQ(dataset.p[0], 0xFF);
    EXPECT_EQ(dataset.p[1], 0x00);
}

TEST(OAKCursor, RenameFieldAndProjection) {
    TTestCursor cursor({{"Activity", {aftString, 40}}, {"Area", {aftString, 4}}, {"Aspect", {aftInteger, 0}}});
    EXPECT_EQ(NativeErrorOf([&] { cursor.RenameField("Missing", "X"); }), 30345);
    // Name comparison ignores case, so "ACTIVITY" collides with the existing "Activity".
    EXPECT_EQ(NativeErrorOf([&] { cursor.RenameField("Area", "ACTIVITY"); }), 30346);
    cursor.RenameField("area", "Zone");
    EXPECT_EQ(cursor.GetFieldDefs().GetItem(1)->GetName(), "Zone");

    // The second list supplies aliases by position. "X" and "x" clash when case is ignored, so the
    // later one becomes "x_1". Record column numbers still refer to the full definitions: Aspect
    // is 2 and Zone is 1.
    cursor.SetProjection(*List({"Aspect", "Activity", "Zone"}), *List({"", "X", "x"}));
    TOAKFieldDefs& visible = cursor.GetVisibleFieldDefs();
    ASSERT_EQ(visible.Count(), 3);
    EXPECT_EQ(visible.GetItem(0)->GetName(), "Aspect");
    EXPECT_EQ(visible.GetItem(0)->GetRecordColumnNo(), 2);
    EXPECT_EQ(visible.GetItem(1)->GetName(), "X");
    EXPECT_EQ(visible.GetItem(2)->GetName(), "x_1") << "a taken name gets a number";
    EXPECT_EQ(visible.GetItem(2)->GetRecordColumnNo(), 1);

    // "A" is not a column either, yet the error is the one for unequal list lengths, so that check
    // comes before the name lookup.
    EXPECT_EQ(NativeErrorOf([&] { cursor.SetProjection(*List({"A"}), *List({})); }), 10321);
    EXPECT_EQ(NativeErrorOf([&] { cursor.SetProjection(*List({}), *List({})); }), 10322);
    EXPECT_EQ(NativeErrorOf([&] { cursor.SetProjection(*List({"Nope"}), *List({""})); }), 10323);
    EXPECT_EQ(visible.Count(), 3) << "a failed projection keeps the visible columns";
}

TEST(OAKBaseSession, NamedObjectsAreReplacedByIdOrName) {
    TOAKStubSession session;
    EXPECT_EQ(session.GetSessionID(), -1);
    auto sequence = [](int32_t id, int64_t value) {
        auto object = std::make_unique<TOAKSessionNamedObjectSequenceValue>();
        object->SetObjectID(id);
        object->SetValue(value);
        return object;
    };
    session.AddNamedObject(sequence(7, 1));
    session.AddNamedObject(sequence(8, 5));
    // Reusing ID 7 replaces the first object, leaving two entries with value 2 under that ID.
    // Objects 7 and 8 coexist although neither is given a name, so unset names must not count as a
    // match.
    session.AddNamedObject(sequence(7, 2));
    EXPECT_EQ(session.GetNamedObjectCount(), 2);
    auto* found = dynamic_cast<TOAKSessionNamedObjectSequenceValue*>(session.FindNamedObjectByID(7));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetValue(), 2);
    EXPECT_EQ(session.FindNamedObjectByID(9), nullptr);

    auto named = std::make_unique<TOAKSessionNamedObject>();
    named->SetName("Temp");
    session.AddNamedObject(std::move(named));
    auto again = std::make_unique<TOAKSessionNamedObject>();
    again->SetName("TEMP");
    // Taken before the move, because the session then owns the object; the pointer identifies
    // which of the two survived.
    TOAKSessionNamedObject* kept = again.get();
    session.AddNamedObject(std::move(again));
    // IDs 7 and 8 plus one named object make three, since "TEMP" replaced "Temp" regardless of
    // case.
    EXPECT_EQ(session.GetNamedObjectCount(), 3);
    EXPECT_EQ(session.FindNamedObjectByName("temp"), kept);
}
