/*
 * Checks the stored form and the lookup rules of column, index and constraint definitions, without
 * opening a database. A typical test fills a definition list, saves it to a memory stream,
 * rewinds, loads a second list and compares field by field. Errors are checked by number through
 * NativeErrorOf, so the numbers are part of what these tests fix. One test also pins the exact
 * bytes of a small column, and another feeds hand-made damaged bytes to the constraint loader.
 */
#include "db/storage/OAKDefinitions.h"

#include <gtest/gtest.h>

#include <cstring>

#include "db/storage/OAKStreams.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/rtl/Strings.h"

namespace {

// The returned pointer stays owned by the list, so callers use it only to set further properties
// while that list exists.
TOAKFieldDef* AddDef(TOAKFieldDefs& defs, const AnsiString& name, uint8_t advancedType, int32_t size = 0) {
    TOAKFieldDef* field = defs.Add();
    field->SetName(name);
    field->SetFieldType(advancedType, size);
    return field;
}

// Callers often dereference the returned list inside a call's arguments. Such a temporary lives
// until the full expression ends, which covers the call but nothing after it.
std::unique_ptr<TStringList> NameList(std::initializer_list<const char*> items) {
    auto list = std::make_unique<TStringList>();
    for (const char* item : items) list->Add(item);
    return list;
}

// Saving leaves the stream at its end, so it is rewound before loading. The final comparison
// catches a loader that reads fewer fields than the saver wrote, even when all the values the test
// looks at are right.
template <class Defs>
void RoundTrip(const Defs& source, Defs& target) {
    TOAKMemoryStream stream;
    source.SaveToStream(stream);
    stream.SetPosition(0);
    target.LoadFromStream(stream);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize()) << "every stored byte is read back";
}

}  // namespace

// Value size is what a column takes in the record buffer, stored size what it takes on disk. They
// differ here only for the memo and the graphic, 10 against 6 bytes. A string of 20 takes 21
// bytes, and three wide characters take 8, that is (3 + 1) * 2.
TEST(OAKFieldDefs, SizesAndOffsets) {
    TOAKFieldDefs defs;
    EXPECT_EQ(defs.GetRecordBufferSize(), 0);
    AddDef(defs, "Name", aftString, 20);
    AddDef(defs, "Notes", aftMemo);
    AddDef(defs, "Count", aftInteger);
    AddDef(defs, "Picture", aftGraphic);
    AddDef(defs, "Wide", aftWideChar, 3);
    AddDef(defs, "Id", aftGuid, 38);
    AddDef(defs, "When", aftTimeStamp);
    AddDef(defs, "Flag", aftLogical);
    EXPECT_EQ(defs.GetNullFlagsSize(), 1);
    // Offsets are worked out in this separate step, so it has to follow the last added column
    // whose offset is read.
    defs.CalculateOffsets();
    const int32_t valueSizes[] = {21, 10, 4, 10, 8, 39, 8, 2};
    const int32_t storedSizes[] = {21, 6, 4, 6, 8, 39, 8, 2};
    // Both running offsets start at 1 because the null flags come first, one byte for eight
    // columns. Adding the sizes gives a record buffer of 1 + 102 = 103 bytes and a stored record
    // of 1 + 94 = 95.
    int32_t buffer = 1, stored = 1;
    for (int32_t i = 0; i < defs.Count(); ++i) {
        EXPECT_EQ(defs.GetItem(i)->GetValueSize(), valueSizes[i]) << i;
        EXPECT_EQ(defs.GetItem(i)->GetStoredSize(), storedSizes[i]) << i;
        EXPECT_EQ(defs.GetItem(i)->GetBufferOffset(), buffer) << i;
        EXPECT_EQ(defs.GetItem(i)->GetStoredOffset(), stored) << i;
        buffer += valueSizes[i];
        stored += storedSizes[i];
    }
    EXPECT_EQ(defs.GetRecordBufferSize(), buffer);
    EXPECT_EQ(defs.GetStoredRecordSize(), stored);
    // Null flags take one bit per column: eight columns fill one byte and the ninth opens a
    // second.
    AddDef(defs, "Ninth", aftByte);
    EXPECT_EQ(defs.GetNullFlagsSize(), 2);
    EXPECT_EQ(defs.GetItem(5)->GetBaseType(), bftChar) << "a GUID is stored as CHAR";
    EXPECT_EQ(NativeErrorOf([&] { defs.Add()->SetFieldType(99, 0); }), 30007);
}

// These defaults reach the disk for columns that never set them, as the byte layout test below
// shows with its stored INT64_MAX, so changing one changes stored data.
TEST(OAKFieldDefs, NewColumnDefaults) {
    TOAKFieldDef field;
    EXPECT_EQ(field.GetObjectID(), -1);
    EXPECT_EQ(field.GetAutoincIncrement(), 1);
    EXPECT_EQ(field.GetAutoincInitialValue(), 0);
    EXPECT_EQ(field.GetAutoincMinValue(), 0);
    EXPECT_EQ(field.GetAutoincMaxValue(), INT64_MAX);
    EXPECT_FALSE(field.GetAutoincCycled());
    EXPECT_EQ(field.GetBLOBBlockSize(), 102400);
    EXPECT_TRUE(field.GetDefaultValue().IsNull());
}

TEST(OAKFieldDefs, StoredFormRoundTrip) {
    TOAKFieldDefs defs;
    // 255 characters is the most a one-byte length can describe, so this name tests the upper edge
    // of the stored name.
    TOAKFieldDef* name = AddDef(defs, AnsiString(255, 'N'), aftString, 40);
    name->SetObjectID(7);
    name->GetDefaultValue().SetAsString("none");
    // The second text lives only in memory: after loading it is expected to be empty, while the
    // default value set just above comes back.
    name->SetSecondText("not stored");
    TOAKFieldDef* memo = AddDef(defs, "Memo", aftMemo);
    memo->SetBLOBCompressionAlgorithm(2);
    memo->SetBLOBCompressionMode(9);
    memo->SetBLOBBlockSize(4096);
    // Negative and positive limits together show that the autoincrement values keep their sign
    // through the stream.
    TOAKFieldDef* counter = AddDef(defs, "Counter", aftAutoIncLargeInt);
    counter->SetAutoincIncrement(5);
    counter->SetAutoincInitialValue(-10);
    counter->SetAutoincMinValue(-100);
    counter->SetAutoincMaxValue(1000);
    counter->SetAutoincCycled(true);
    TOAKFieldDef* plain = AddDef(defs, "Plain", aftInteger);
    // An integer column accepts a compression setting in memory, but the loaded column has 0
    // again, since these settings are written for BLOB types only.
    plain->SetBLOBCompressionAlgorithm(1);

    TOAKFieldDefs loaded;
    RoundTrip(defs, loaded);
    ASSERT_EQ(loaded.Count(), 4);
    EXPECT_EQ(loaded.GetItem(0)->GetName(), AnsiString(255, 'N'));
    EXPECT_EQ(loaded.GetItem(0)->GetObjectID(), 7);
    EXPECT_EQ(loaded.GetItem(0)->GetValueSize(), 41);
    EXPECT_EQ(loaded.GetItem(0)->GetDefaultValue().GetAsString(), "none");
    EXPECT_EQ(loaded.GetItem(0)->GetSecondText(), "");
    EXPECT_EQ(loaded.GetItem(1)->GetBLOBCompressionAlgorithm(), 2);
    EXPECT_EQ(loaded.GetItem(1)->GetBLOBCompressionMode(), 9);
    EXPECT_EQ(loaded.GetItem(1)->GetBLOBBlockSize(), 4096);
    EXPECT_EQ(loaded.GetItem(1)->GetStoredSize(), 6);
    EXPECT_EQ(loaded.GetItem(2)->GetAutoincIncrement(), 5);
    EXPECT_EQ(loaded.GetItem(2)->GetAutoincInitialValue(), -10);
    EXPECT_EQ(loaded.GetItem(2)->GetAutoincMinValue(), -100);
    EXPECT_EQ(loaded.GetItem(2)->GetAutoincMaxValue(), 1000);
    EXPECT_TRUE(loaded.GetItem(2)->GetAutoincCycled());
    EXPECT_EQ(loaded.GetItem(3)->GetBLOBCompressionAlgorithm(), 0) << "BLOB settings of other types are not stored";

    // The byte layout of one small column, as stored data.
    TOAKFieldDefs one;
    AddDef(one, "A", aftSmallInt)->SetObjectID(3);
    TOAKMemoryStream stream;
    one.SaveToStream(stream);
    const uint8_t expected[] = {1, 0, 0, 0, 1, 'A', 3,    0,    0,    0,    6,    6,    0,    0,    0, 0, 1,
                                0, 0, 0, 0, 0, 0,   0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0,
                                0, 0, 0, 0, 0, 0,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0xFF};
    // The size is asserted first because the comparison reads that many bytes from the stream's
    // memory and would run past a shorter result.
    ASSERT_EQ(stream.GetSize(), static_cast<int64_t>(sizeof expected));
    EXPECT_EQ(std::memcmp(stream.GetMemory(), expected, sizeof expected), 0);
}

// Copying a list must copy the default values too. The differing data pointers prove that the two
// columns do not share one buffer, so changing or freeing one leaves the other intact.
TEST(OAKFieldDefs, AssignRefusesDuplicateNames) {
    TOAKFieldDefs source;
    AddDef(source, "Area", aftString, 4)->GetDefaultValue().SetAsString("CD");
    TOAKFieldDefs copy;
    copy.Assign(source);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.GetItem(0)->GetDefaultValue().GetAsString(), "CD");
    EXPECT_NE(copy.GetItem(0)->GetDefaultValue().GetDataPointer(),
              source.GetItem(0)->GetDefaultValue().GetDataPointer());
    // The source list takes a second name differing only in case; it is Assign that refuses it.
    // Afterwards the copy still finds the first column at position 0, whatever the case asked for,
    // and gives -1 for a name it lacks.
    AddDef(source, "AREA", aftInteger);
    EXPECT_EQ(NativeErrorOf([&] { copy.Assign(source); }), 10424);
    EXPECT_EQ(copy.IndexOf("area"), 0);
    EXPECT_EQ(copy.IndexOf("missing"), -1);
}

TEST(OAKIndexDefs, SetColumnsAndStoredForm) {
    TOAKIndexDefs defs;
    TOAKIndexDef* index = defs.Add();
    index->SetName("IndexName");
    index->SetUnique(true);
    index->SetRootPage(12);
    // Only the exact words count: "desc" leaves the first column ascending and "no_case" leaves
    // the second case-sensitive. The three lists run in parallel, and one that is too short is
    // refused with its own error, 10278 for directions and 10279 for case settings.
    index->SetColumns(*NameList({"Activity", "Area"}), *NameList({"desc", "DESC"}), *NameList({"NO_CASE", "no_case"}));
    EXPECT_FALSE(index->GetColumn(0).GetDescending()) << "the comparison is exact";
    EXPECT_TRUE(index->GetColumn(1).GetDescending());
    EXPECT_TRUE(index->GetColumn(0).GetCaseInsensitive());
    EXPECT_FALSE(index->GetColumn(1).GetCaseInsensitive());
    EXPECT_EQ(NativeErrorOf([&] { index->SetColumns(*NameList({"a"}), *NameList({}), *NameList({""})); }), 10278);
    EXPECT_EQ(NativeErrorOf([&] { index->SetColumns(*NameList({"a"}), *NameList({""}), *NameList({})); }), 10279);

    // The temporary index sits between two permanent ones, so the loaded list must close the gap:
    // "Third" moves from position 2 to position 1.
    TOAKIndexDef* temporary = defs.Add();
    temporary->SetName("TEMPORARY_INDEX_1");
    temporary->SetTemporary(true);
    TOAKIndexDef* third = defs.Add();
    third->SetName("Third");
    third->SetPrimary(true);

    TOAKMemoryStream stream;
    defs.SaveToStream(stream);
    int32_t count;
    // The count is the first four bytes of the stream and must already leave out the temporary
    // index, or the loader would look for an item that was not written.
    std::memcpy(&count, stream.GetMemory(), 4);
    EXPECT_EQ(count, 2) << "temporary indexes are not stored";
    stream.SetPosition(0);
    TOAKIndexDefs loaded;
    loaded.LoadFromStream(stream);
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetItem(0)->GetRootPage(), 12);
    EXPECT_TRUE(loaded.GetItem(0)->GetUnique());
    EXPECT_EQ(loaded.GetItem(0)->GetColumnCount(), 2);
    EXPECT_EQ(loaded.GetItem(0)->GetColumn(1).GetName(), "Area");
    EXPECT_TRUE(loaded.GetItem(0)->GetColumn(1).GetDescending());
    // Nothing here sets an indexed length, so 20 is a default that has to come through the stored
    // form.
    EXPECT_EQ(loaded.GetItem(0)->GetColumn(1).GetIndexedLength(), 20);
    EXPECT_TRUE(loaded.GetItem(1)->GetPrimary());
    EXPECT_EQ(loaded.GetIndexDefByName("third"), loaded.GetItem(1));
}

// The search answers the object ID of the first index in list order that fits, or -1. The columns
// asked for must be the leading ones of the index, so Name alone finds an index on Name and Count,
// while Count alone does not. An empty direction or case setting accepts either kind.
TEST(OAKIndexDefs, FindIndexForColumns) {
    TOAKFieldDefs fields;
    AddDef(fields, "Name", aftString, 10);
    AddDef(fields, "Count", aftInteger);
    TOAKIndexDefs defs;
    // Gives every column of the new index the same direction and case setting, which keeps the
    // parallel lists equally long as SetColumns demands.
    auto addIndex = [&](const char* name, int32_t id, std::initializer_list<const char*> columns, const char* desc,
                        const char* noCase) {
        TOAKIndexDef* index = defs.Add();
        index->SetName(name);
        index->SetObjectID(id);
        auto names = NameList(columns);
        auto descending = std::make_unique<TStringList>();
        auto cases = std::make_unique<TStringList>();
        for (size_t i = 0; i < columns.size(); ++i) {
            descending->Add(desc);
            cases->Add(noCase);
        }
        index->SetColumns(*names, *descending, *cases);
        return index;
    };
    addIndex("ByNameDesc", 1, {"Name"}, "DESC", "");
    addIndex("ByNameCount", 2, {"Name", "Count"}, "", "NO_CASE");
    addIndex("Temp", 3, {"Count"}, "", "")->SetTemporary(true);
    // Position 2 is the index just added. Being temporary and tied to session 5, it is found for
    // that session and not for session 0.
    defs.GetItem(2)->SetSessionID(5);

    // The rows are plain aggregates, which keeps the arrays behind their initializer lists alive
    // as long as the table. Giving this type a constructor would leave those lists dangling.
    struct Case {
        std::initializer_list<const char*> names, desc, cases;
        int32_t session;
        int32_t expected;
    };
    // In the second row ASC rules out index 1, so index 2 answers. In the third, index 1 has the
    // direction but not the case setting and index 2 the reverse, giving -1. The sixth asks CASE
    // for Count and still gets index 2, made with NO_CASE, Count being an integer column.
    const Case cases[] = {
        {{"NAME"}, {""}, {""}, 0, 1},
        {{"name"}, {"ASC"}, {""}, 0, 2},
        {{"Name"}, {"DESC"}, {"NO_CASE"}, 0, -1},
        {{"Name"}, {""}, {"NO_CASE"}, 0, 2},
        {{"Name"}, {""}, {"CASE"}, 0, 1},
        {{"Name", "Count"}, {"", ""}, {"", "CASE"}, 0, 2},
        {{"Count"}, {""}, {""}, 0, -1},
        {{"Count"}, {""}, {""}, 5, 3},
        {{"Name", "Count", "X"}, {"", "", ""}, {"", "", ""}, 0, -1},
    };
    for (const Case& c : cases) {
        auto names = NameList(c.names), desc = NameList(c.desc), caseList = NameList(c.cases);
        EXPECT_EQ(defs.FindIndexForColumns(&fields, names.get(), desc.get(), caseList.get(), c.session), c.expected)
            << *c.names.begin() << " " << c.names.size();
    }
    auto one = NameList({"Name"}), none = NameList({});
    EXPECT_EQ(NativeErrorOf([&] { defs.FindIndexForColumns(nullptr, one.get(), one.get(), one.get(), 0); }), 10389);
    // One column name needs one direction and one case setting; an empty list for either is an
    // error of its own, not a silent "any".
    EXPECT_EQ(NativeErrorOf([&] { defs.FindIndexForColumns(&fields, one.get(), none.get(), one.get(), 0); }), 10276);
    EXPECT_EQ(NativeErrorOf([&] { defs.FindIndexForColumns(&fields, one.get(), one.get(), none.get(), 0); }), 10277);
    EXPECT_TRUE(defs.IndexExistsForColumns(&fields, one.get(), NameList({""}).get(), NameList({""}).get(), 0));
}

TEST(OAKConstraintDefs, StoredFormRoundTrip) {
    TOAKConstraintDefs defs;
    TOAKConstraintDefCheck* check = defs.AddCheck();
    check->SetName("AgeRange");
    check->SetColumnName("Age");
    check->SetColumnID(4);
    check->SetPairName(0, "first");
    check->SetPairID(1, 77);
    check->GetMinValue().SetAsInteger(3);
    TOAKConstraintDefPrimary* primary = defs.AddPrimaryKey();
    primary->SetName("PK");
    primary->SetIndexName("IndexName");
    primary->SetIndexID(9);
    primary->GetColumns().push_back({"Activity", 2});
    primary->GetColumns().push_back({AnsiString(255, 'c'), 3});
    TOAKConstraintDefNotNull* notNull = defs.AddNotNull();
    // 254 characters is the longest column name this constraint takes; the next test shows 255
    // refused.
    notNull->SetColumnName(AnsiString(254, 'n'));
    defs.AddUnique()->SetName("U");

    TOAKMemoryStream stream;
    defs.SaveToStream(stream);
    // The item count fills bytes 0 to 3, so byte 4 is the first item's type code, from which the
    // loader picks the class to create.
    EXPECT_EQ(stream.GetMemory()[4], ctCheck) << "each item is preceded by its type code";
    TOAKConstraintDefs loaded;
    stream.SetPosition(0);
    loaded.LoadFromStream(stream);
    EXPECT_EQ(stream.GetPosition(), stream.GetSize());
    ASSERT_EQ(loaded.Count(), 4);
    auto* c = dynamic_cast<TOAKConstraintDefCheck*>(loaded.GetConstraintDef(0));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), "AgeRange");
    EXPECT_EQ(c->GetColumnName(), "Age");
    EXPECT_EQ(c->GetColumnID(), 4);
    EXPECT_EQ(c->GetPairName(0), "first");
    EXPECT_EQ(c->GetPairID(1), 77);
    EXPECT_EQ(c->GetMinValue().GetAsInteger(), 3);
    EXPECT_TRUE(c->GetMaxValue().IsNull());
    auto* p = dynamic_cast<TOAKConstraintDefPrimary*>(loaded.GetConstraintDef(1));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetConstraintType(), ctPrimaryKey);
    EXPECT_EQ(p->GetIndexName(), "IndexName");
    ASSERT_EQ(p->GetColumns().size(), 2u);
    EXPECT_EQ(p->GetColumns()[1].Name, AnsiString(255, 'c'));
    EXPECT_EQ(p->GetColumns()[1].ObjectID, 3);
    EXPECT_EQ(dynamic_cast<TOAKConstraintDefNotNull*>(loaded.GetConstraintDef(2))->GetColumnName(),
              AnsiString(254, 'n'));
    EXPECT_EQ(loaded.GetConstraintDef(3)->GetConstraintType(), ctUnique);

    // Copies from the loaded list, so the check constraint must keep both its class and its
    // minimum value through Assign.
    TOAKConstraintDefs copy;
    copy.Assign(loaded);
    EXPECT_EQ(dynamic_cast<TOAKConstraintDefCheck*>(copy.GetConstraintDef(0))->GetMinValue().GetAsInteger(), 3);
}

// The setters refuse overlong names at once, before anything is saved. Limits differ by field: a
// not-null column name stops below 255, while a constraint's own name may have 255.
TEST(OAKConstraintDefs, NamesThatCannotBeStoredAreRefused) {
    TOAKConstraintDefNotNull notNull;
    EXPECT_EQ(NativeErrorOf([&] { notNull.SetColumnName(AnsiString(255, 'x')); }), 10602);
    TOAKConstraintDefUnique unique;
    EXPECT_EQ(NativeErrorOf([&] { unique.SetIndexName(AnsiString(256, 'x')); }), 10602);
    TOAKConstraintDefCheck check;
    check.SetName(AnsiString(255, 'x'));
    EXPECT_EQ(check.GetName().size(), 255u) << "the constraint's own name has a full length byte";
}

TEST(OAKConstraintDefs, DamagedStoredFormsFailCleanly) {
    // The list is declared outside the guarded call, so its count can still be read after a failed
    // load.
    auto load = [](const std::vector<uint8_t>& bytes) {
        TOAKMemoryStream stream;
        stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
        stream.SetPosition(0);
        TOAKConstraintDefs defs;
        int32_t code = NativeErrorOf([&] { defs.LoadFromStream(stream); });
        return std::make_pair(code, defs.Count());
    };
    // count 1, type 1
    EXPECT_EQ(load({1, 0, 0, 0, 1, 0, 0, 0, 0, 0}).first, 30316);
    // count 1, not null with an empty name and ids, then a name length byte of 0 (L+1 must be at least 1)
    EXPECT_EQ(load({1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).first, 10601);
    // the same with L+1 = 3 but a length byte of 5
    EXPECT_EQ(load({1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 5, 'a', 'b'}).first, 10601);
    // unique with a name prefix of 1000
    EXPECT_EQ(load({1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE8, 3, 0, 0}).first, 10601);
    // a count far beyond the data
    EXPECT_EQ(load({0xFF, 0xFF, 0xFF, 0x7F}).first, 10605);
    // As a signed 32-bit number this count is -1, while the one before is 2147483647. Both are
    // refused with the same error.
    EXPECT_EQ(load({0xFF, 0xFF, 0xFF, 0xFF}).first, 10605);
    // two items where the second is damaged: the first stays loaded
    std::vector<uint8_t> two = {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 9};
    auto [code, count] = load(two);
    EXPECT_EQ(code, 30316);
    EXPECT_EQ(count, 1);
}
