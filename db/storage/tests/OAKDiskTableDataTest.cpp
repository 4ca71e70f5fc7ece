#include "db/storage/OAKDiskTableData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKCompressedBLOBStream.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKDiskBlobManager.h"
#include "db/storage/OAKDiskDatabaseData.h"
#include "db/storage/OAKDiskRecordManager.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKInternalFile.h"
#include "db/storage/OAKRecordBatch.h"
#include "db/storage/OAKStreams.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "db/storage/tests/OAKTableDataEdges.h"
#include "testing/db/OAKTableFixture.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/os/FileFaults.h"
#include "platform/os/Files.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Strings.h"

namespace {

// A database file with one connected session; Reopen closes and opens the file again.
class DiskTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        database = std::make_unique<TOAKDiskDatabaseData>(folder.File("tables.okd"));
        database->SetMaxConnections(8);
        database->CreateDatabase();
        database->ConnectSession(&session);
    }
    void TearDown() override { Disconnect(); }

    void Disconnect() {
        if (database) database->DisconnectSession(&session);
        database.reset();
    }
    void Reopen() {
        Disconnect();
        database = std::make_unique<TOAKDiskDatabaseData>(folder.File("tables.okd"));
        database->ConnectSession(&session);
    }
    void ReopenMultiUser() {
        session.SetMultiUser(true);
        Reopen();
        ASSERT_TRUE(database->GetMultiUser());
    }
    TOAKDiskTableData* Table(TTableTestCursor& cursor) {
        return static_cast<TOAKDiskTableData*>(database->GetTableData(&cursor));
    }
    void Create(const char* name, TOAKFieldDefs& fields, TOAKIndexDefs& indexes, TOAKConstraintDefs& constraints) {
        TTableTestCursor creator(&session, name);
        Table(creator)->CreateTable(&creator, fields, constraints, indexes);
    }
    // A table N (ID autoincrement, V integer, NAME string(8)) with a unique index on V.
    void CreateNarrow(const char* name) {
        TOAKFieldDefs fields;
        AddField(fields, "ID", aftAutoIncInteger);
        AddField(fields, "V", aftInteger);
        AddField(fields, "NAME", aftString, 8);
        TOAKIndexDefs indexes;
        AddIndex(indexes, "BY_V", {"V"}, true);
        TOAKConstraintDefs constraints;
        Create(name, fields, indexes, constraints);
    }
    static bool InsertNarrow(TOAKDiskTableData* table, TTableTestCursor& cursor, int32_t v) {
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        uint8_t* buffer = cursor.Buffer();
        std::memset(buffer, 0, static_cast<size_t>(cursor.GetRecordBufferSize()));
        std::memset(buffer, 0xFF, static_cast<size_t>(defs.GetNullFlagsSize()));
        table->GetFieldManager()->ApplyAutoincValues(cursor.GetSession(), buffer);
        SetFieldData(1, defs, &v, buffer);
        const std::string name = "n" + std::to_string(v % 1000);
        SetFieldData(2, defs, name.c_str(), buffer);
        return table->InsertRecord(&cursor);
    }
    static int32_t IntColumn(TOAKDiskTableData* table, const uint8_t* buffer, int32_t fieldNo) {
        int32_t value = 0;
        GetFieldData(fieldNo, table->GetFieldManager()->GetFieldDefs(), &value, buffer);
        return value;
    }
    static std::vector<int32_t> Walk(TOAKDiskTableData* table, TTableTestCursor& cursor, int32_t fieldNo) {
        std::vector<int32_t> values;
        cursor.First();
        while (table->GetRecord(&cursor, grmNext) == nrFound)
            values.push_back(IntColumn(table, cursor.Buffer(), fieldNo));
        return values;
    }
    // Makes the narrow table "Topics" on a multi-user file and opens it with the cursor; gives it the values 0 to
    // count - 1 (also put in values) in one commit and keeps no page cached, so that every walk reads the record
    // pages from the file, ahead of need.
    TOAKDiskTableData* OpenUncached(TTableTestCursor& cursor, int32_t count, std::vector<int32_t>& values) {
        CreateNarrow("Topics");
        ReopenMultiUser();
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        session.SetInTransaction(true);
        values.resize(static_cast<size_t>(count));
        for (int32_t v = 0; v < count; ++v) {
            EXPECT_TRUE(InsertNarrow(table, cursor, v));
            values[static_cast<size_t>(v)] = v;
        }
        database->Commit(session.GetSessionID(), true);
        session.SetInTransaction(false);
        database->GetDiskPageManager()->SetCacheCapacity(0);
        return table;
    }
    std::vector<std::string> TableNames() {
        TStringList list;
        database->GetTableList(list);
        std::vector<std::string> names;
        for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list[i]);
        return names;
    }

    TTempFolder folder;
    TOAKStubSession session;
    std::unique_ptr<TOAKDiskDatabaseData> database;
};

using Values = std::vector<int32_t>;

TEST_F(DiskTableTest, HundredThousandRowsSurviveReopenInIndexAndPhysicalOrder) {
    constexpr int32_t kRows = 100000;
    CreateNarrow("Bulk");
    {
        TTableTestCursor cursor(&session, "Bulk");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        session.SetInTransaction(true);
        // Values in a scattered order, so that the index order differs from the physical one.
        for (int32_t i = 0; i < kRows; ++i)
            ASSERT_TRUE(InsertNarrow(table, cursor, static_cast<int32_t>((i * 7919LL) % kRows)));
        database->Commit(session.GetSessionID(), true);
        session.SetInTransaction(false);
    }
    Reopen();
    TTableTestCursor cursor(&session, "Bulk");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    EXPECT_EQ(kRows, table->GetRecordCount(&cursor));
    EXPECT_EQ(kRows, table->GetLastAutoincValue(0));

    const Values ids = Walk(table, cursor, 0);
    ASSERT_EQ(static_cast<size_t>(kRows), ids.size());
    for (int32_t i = 0; i < kRows; ++i) ASSERT_EQ(i + 1, ids[static_cast<size_t>(i)]) << "physical position " << i;

    cursor.UseIndex("BY_V");
    const Values byValue = Walk(table, cursor, 1);
    ASSERT_EQ(static_cast<size_t>(kRows), byValue.size());
    for (int32_t i = 0; i < kRows; ++i) ASSERT_EQ(i, byValue[static_cast<size_t>(i)]);
    // Record numbers follow the record page index.
    cursor.UseIndex("");
    table->SetRecNo(&cursor, 54321);
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
    EXPECT_EQ(54321, IntColumn(table, cursor.Buffer(), 0));
    EXPECT_EQ(54321, table->GetRecNo(&cursor));
}

// A table with a column of every base type, autoincrement, defaults, constraints and several indexes.
class DiskTableTypesTest : public DiskTableTest {
protected:
    static constexpr int32_t kRows = 300;
    static constexpr int32_t kBlob = 18, kMemo = 19, kWideMemo = 20;

    void SetUp() override {
        DiskTableTest::SetUp();
        const uint8_t types[] = {aftChar,    aftString,   aftWideChar, aftWideString, aftShortInt, aftSmallInt,
                                 aftInteger, aftLargeInt, aftByte,     aftWord,       aftCardinal, aftSingle,
                                 aftFloat,   aftExtended, aftDate,     aftTime,       aftDateTime, aftBlob,
                                 aftMemo,    aftWideMemo, aftLogical,  aftCurrency,   aftBytes,    aftVarBytes};
        TOAKFieldDefs fields;
        AddField(fields, "ID", aftAutoIncInteger);
        int n = 1;
        for (uint8_t type : types) {
            const bool sized = type <= aftWideString || type == aftBytes || type == aftVarBytes;
            AddField(fields, "C" + std::to_string(n++), type, sized ? 8 : 0);
        }
        TOAKFieldDef* defaulted = fields.Add();
        defaulted->SetName("D");
        defaulted->SetFieldType(aftInteger, 0);
        defaulted->GetDefaultValue().SetAsInteger(42);
        fields.GetItem(kMemo)->SetBLOBCompressionAlgorithm(caZLIB);
        fields.GetItem(kMemo)->SetBLOBCompressionMode(6);

        TOAKIndexDefs indexes;
        AddIndex(indexes, "PK", {"ID"}, true, true);
        AddIndex(indexes, "BY_INT", {"C7"}, false);
        AddIndex(indexes, "BY_TEXT_DATE", {"C2", "C15"}, false);
        TOAKConstraintDefs constraints;
        TOAKConstraintDefPrimary* pk = constraints.AddPrimaryKey();
        pk->SetName("PK_TYPES");
        pk->SetIndexName("PK");
        pk->GetColumns().push_back({"ID", 0});
        TOAKConstraintDefCheck* check = constraints.AddCheck();
        check->SetColumnName("C6");
        check->GetMinValue().SetAsInteger(0);
        Create("Types", fields, indexes, constraints);
    }

    // Deterministic bytes for every non-BLOB column of row r; null flags clear.
    void FillRow(TOAKDiskTableData* table, uint8_t* buffer, int32_t r) {
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        std::memset(buffer, 0, static_cast<size_t>(defs.GetRecordBufferSize()));
        std::memset(buffer, 0xFF, static_cast<size_t>(defs.GetNullFlagsSize()));
        table->GetFieldManager()->ApplyDefaultValues(&session, buffer);
        table->GetFieldManager()->ApplyAutoincValues(&session, buffer);
        for (int32_t f = 1; f < defs.Count() - 1; ++f) {
            if (f >= kBlob && f <= kWideMemo) continue;
            const TOAKFieldDef* field = defs.GetItem(f);
            uint8_t* at = buffer + field->GetBufferOffset();
            for (int32_t b = 0; b < field->GetValueSize(); ++b) at[b] = static_cast<uint8_t>(r * 31 + f * 7 + b);
        }
        // The indexed text is a proper string.
        const std::string text = "s" + std::to_string(r % 37);
        SetFieldData(2, defs, text.c_str(), buffer);
        const int16_t positive = static_cast<int16_t>(r);
        std::memcpy(buffer + defs.GetItem(6)->GetBufferOffset(), &positive, 2);
        // Every column has a value now; the BLOB columns stay null until SetBlobs.
        std::memset(buffer, 0, static_cast<size_t>(defs.GetNullFlagsSize()));
        for (int32_t f = kBlob; f <= kWideMemo; ++f) buffer[f / 8] |= static_cast<uint8_t>(1u << (f % 8));
    }
    // Small, page-filling (large) and compressed values, varying by row; every fifth row leaves them null.
    static std::vector<uint8_t> BlobValue(int32_t r, int32_t f) {
        if (r % 5 == 0) return {};
        const size_t size = f == kBlob ? (r % 3 == 0 ? 9000 + r : 10 + r) : f == kMemo ? 3000 + r : 2 * (r + 1);
        std::vector<uint8_t> value(size);
        for (size_t i = 0; i < size; ++i)
            value[i] = static_cast<uint8_t>(f == kMemo ? 'a' + (i / 40) % 3 : r + f + i * 13);
        return value;
    }
    // Writes the memo through a compressed BLOB stream, the other BLOB columns directly.
    void SetBlobs(TOAKDiskTableData* table, TTableTestCursor& cursor, int32_t r) {
        for (int32_t f = kBlob; f <= kWideMemo; ++f) {
            const std::vector<uint8_t> value = BlobValue(r, f);
            if (f == kMemo && !value.empty()) {
                std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, f, 0));
                stream->Write(value.data(), static_cast<int32_t>(value.size()));
                table->WriteBlobStream(&cursor, f, stream.get());
                continue;
            }
            TOAKBlobDescriptor descriptor;
            descriptor.Header[0] = static_cast<uint32_t>(f);
            descriptor.Length = static_cast<int64_t>(value.size());
            table->SetBlobData(&cursor, cursor.Buffer(), f, value.data(), descriptor);
        }
    }
    std::vector<uint8_t> ReadBlob(TOAKDiskTableData* table, TTableTestCursor& cursor, int32_t f) {
        if (f == kMemo) {
            std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, f, 1));
            std::vector<uint8_t> value(static_cast<size_t>(stream->GetSize()));
            if (!value.empty()) stream->Read(value.data(), static_cast<int32_t>(value.size()));
            return value;
        }
        std::vector<uint8_t> data;
        TOAKBlobDescriptor descriptor;
        table->GetBlobData(&cursor, cursor.Buffer(), f, data, descriptor);
        EXPECT_EQ(data.empty() ? 0u : static_cast<uint32_t>(f), descriptor.Header[0]);
        return data;
    }
    // The record buffer without the BLOB columns' 10 bytes, which hold references that change on writing.
    std::vector<uint8_t> WithoutBlobs(TOAKDiskTableData* table, const uint8_t* buffer) {
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        std::vector<uint8_t> copy(buffer, buffer + defs.GetRecordBufferSize());
        for (int32_t f = kBlob; f <= kWideMemo; ++f)
            std::memset(copy.data() + defs.GetItem(f)->GetBufferOffset(), 0, 10);
        std::memset(copy.data(), 0, static_cast<size_t>(defs.GetNullFlagsSize()));
        return copy;
    }
};

TEST_F(DiskTableTypesTest, EveryValueSurvivesCloseAndReopen) {
    std::vector<std::vector<uint8_t>> expected;
    {
        TTableTestCursor cursor(&session, "Types");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        for (int32_t r = 0; r < kRows; ++r) {
            FillRow(table, cursor.Buffer(), r);
            SetBlobs(table, cursor, r);
            ASSERT_TRUE(table->GetConstraintManager()->CheckConstraints(&session, cursor.Buffer(), true,
                                                                        cursor.GetPosition(), true, nullptr));
            ASSERT_TRUE(table->InsertRecord(&cursor));
            expected.push_back(WithoutBlobs(table, cursor.Buffer()));
        }
    }
    Reopen();
    TTableTestCursor cursor(&session, "Types");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    ASSERT_EQ(kRows, table->GetRecordCount(&cursor));
    EXPECT_EQ(kRows, table->GetLastAutoincValue(0));
    // The constraints came back with the table: a negative value and a duplicate key are refused.
    FillRow(table, cursor.Buffer(), 0);
    const int16_t negative = -1;
    std::memcpy(cursor.Buffer() + table->GetFieldManager()->GetFieldDefs().GetItem(6)->GetBufferOffset(), &negative, 2);
    EXPECT_FALSE(table->GetConstraintManager()->CheckConstraints(&session, cursor.Buffer(), false, cursor.GetPosition(),
                                                                 true, nullptr));
    FillRow(table, cursor.Buffer(), 0);
    const int32_t taken = 1;
    SetFieldData(0, table->GetFieldManager()->GetFieldDefs(), &taken, cursor.Buffer());
    EXPECT_FALSE(table->GetConstraintManager()->CheckConstraints(&session, cursor.Buffer(), false, cursor.GetPosition(),
                                                                 true, nullptr));
    cursor.First();
    for (int32_t r = 0; r < kRows; ++r) {
        ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
        EXPECT_EQ(r + 1, IntColumn(table, cursor.Buffer(), 0));
        EXPECT_EQ(42, IntColumn(table, cursor.Buffer(), 25));
        ASSERT_EQ(expected[static_cast<size_t>(r)], WithoutBlobs(table, cursor.Buffer())) << "row " << r;
        for (int32_t f = kBlob; f <= kWideMemo; ++f)
            ASSERT_EQ(BlobValue(r, f), ReadBlob(table, cursor, f)) << "row " << r << " column " << f;
    }
    // Every index walks all rows; the primary key in row order.
    for (const char* index : {"PK", "BY_INT", "BY_TEXT_DATE"}) {
        cursor.UseIndex(index);
        EXPECT_EQ(static_cast<size_t>(kRows), Walk(table, cursor, 0).size()) << index;
    }
    cursor.UseIndex("PK");
    const Values ids = Walk(table, cursor, 0);
    EXPECT_EQ(1, ids.front());
    EXPECT_EQ(kRows, ids.back());
    EXPECT_EQ(0, table->GetBlobManager()->GetCache().GetCount());
}

TEST_F(DiskTableTypesTest, UpdatedAndDeletedRecordsReplaceAndFreeTheirBlobs) {
    TTableTestCursor cursor(&session, "Types");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    for (int32_t r = 1; r <= 3; ++r) {
        FillRow(table, cursor.Buffer(), r);
        SetBlobs(table, cursor, r);
        ASSERT_TRUE(table->InsertRecord(&cursor));
    }
    TOAKDiskPageManager* pm = database->GetDiskPageManager();
    const int32_t pagesWithThree = pm->GetPageCount();

    // The large value of row 3 becomes small; an unposted edit leaves the stored value readable.
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
    const std::vector<uint8_t> small = {7, 8, 9};
    TOAKBlobDescriptor descriptor;
    descriptor.Header[0] = kBlob;
    descriptor.Length = 3;
    table->SetBlobData(&cursor, cursor.Buffer(), kBlob, small.data(), descriptor);
    table->FreeRecordBlobs(cursor.Buffer());
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
    EXPECT_EQ(BlobValue(3, kBlob), ReadBlob(table, cursor, kBlob));
    table->SetBlobData(&cursor, cursor.Buffer(), kBlob, small.data(), descriptor);
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
    EXPECT_EQ(small, ReadBlob(table, cursor, kBlob));

    // An empty value makes the column null.
    descriptor.Length = 0;
    table->SetBlobData(&cursor, cursor.Buffer(), kWideMemo, nullptr, descriptor);
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
    EXPECT_TRUE(ReadBlob(table, cursor, kWideMemo).empty());

    // Deleting every record gives every BLOB page back; the file does not grow for the same rows again.
    while (table->GetRecordCount(&cursor) > 0) {
        cursor.First();
        ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
        ASSERT_TRUE(table->DeleteRecord(&cursor));
    }
    for (int32_t r = 1; r <= 3; ++r) {
        FillRow(table, cursor.Buffer(), r);
        SetBlobs(table, cursor, r);
        ASSERT_TRUE(table->InsertRecord(&cursor));
    }
    EXPECT_EQ(pagesWithThree, pm->GetPageCount());
    EXPECT_EQ(0, table->GetBlobManager()->GetCache().GetCount());
}

TEST_F(DiskTableTest, TablesAreCreatedEmptiedRenamedAndDeleted) {
    TOAKFieldDefs none;
    TOAKIndexDefs noIndexes;
    TOAKConstraintDefs noConstraints;
    EXPECT_EQ(20128, NativeErrorOf([&] { Create("Empty", none, noIndexes, noConstraints); }));
    TOAKFieldDefs wide;
    AddField(wide, "TEXT", aftString, 5000);
    EXPECT_EQ(20174, NativeErrorOf([&] { Create("Wide", wide, noIndexes, noConstraints); }));
    CreateNarrow("Topics");
    CreateNarrow("Areas");
    EXPECT_EQ((std::vector<std::string>{"Topics", "Areas"}), TableNames());
    {
        TTableTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        for (int32_t v = 0; v < 500; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
        // Another cursor has the table open: no renaming, deleting or emptying.
        TTableTestCursor other(&session, "Topics");
        EXPECT_EQ(20242, NativeErrorOf([&] { table->RenameTable("Themes", &other); }));
        EXPECT_EQ(20017, NativeErrorOf([&] { table->DeleteTable(&other, false); }));
        EXPECT_EQ(20242, NativeErrorOf([&] { table->EmptyTable(&other); }));
    }
    const int32_t pagesInUse = database->GetDiskPageManager()->GetPageCount();
    {
        TTableTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        table->EmptyTable(&cursor);
        cursor.Open(table);
        EXPECT_EQ(0, table->GetRecordCount(&cursor));
        EXPECT_EQ(nrEOF, table->GetRecord(&cursor, grmNext));
        // The counters start again and the index takes the old values anew.
        ASSERT_TRUE(InsertNarrow(table, cursor, 7));
        EXPECT_EQ(1, table->GetLastAutoincValue(0));
        cursor.Close();
        table->RenameTable("Themes", &cursor);
    }
    Reopen();
    EXPECT_EQ((std::vector<std::string>{"Themes", "Areas"}), TableNames());
    {
        TTableTestCursor cursor(&session, "Themes");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        EXPECT_EQ(Values{7}, Walk(table, cursor, 1));
        cursor.Close();
        table->DeleteTable(&cursor, false);
    }
    EXPECT_EQ((std::vector<std::string>{"Areas"}), TableNames());
    TTableTestCursor gone(&session, "Themes");
    EXPECT_EQ(20132, NativeErrorOf([&] { gone.Open(Table(gone)); }));
    // The deleted table's pages are reused by a new one.
    CreateNarrow("Topics");
    {
        TTableTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        for (int32_t v = 0; v < 500; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
    }
    EXPECT_LE(database->GetDiskPageManager()->GetPageCount(), pagesInUse);
}

TEST_F(DiskTableTest, NavigationStopsAtEitherEndInEveryOrder) {
    CreateNarrow("Topics");
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    for (const int32_t v : {40, 10, 50, 20, 30}) ASSERT_TRUE(InsertNarrow(table, cursor, v));
    ExpectNavigationStopsAtEdgesInEveryOrder(
        table, cursor, [&](const char* index) { cursor.UseIndex(index); },
        [&] { return IntColumn(table, cursor.Buffer(), 0); });
}

TEST_F(DiskTableTest, ADamagedRecordPageIndexIsRebuiltOnOpening) {
    CreateNarrow("Topics");
    {
        TTableTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        for (int32_t v = 0; v < 2000; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
        // The index loses its entries while the stored record count stays.
        table->GetDiskRecordManager()->GetRecordPageIndex()->EmptyTree(OAKSystemSession);
        table->ApplyChanges(-2, false);
    }
    Reopen();
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    table->SetCheckOnOpen(true);
    cursor.Open(table);
    EXPECT_EQ(2000, table->GetRecordCount(&cursor));
    const Values ids = Walk(table, cursor, 0);
    ASSERT_EQ(2000u, ids.size());
    cursor.UseIndex("BY_V");
    EXPECT_EQ(2000u, Walk(table, cursor, 1).size());
    // The repair is stored: a plain opening later finds the index whole.
    cursor.Close();
    Reopen();
    TTableTestCursor later(&session, "Topics");
    TOAKDiskTableData* again = Table(later);
    later.Open(again);
    EXPECT_NO_THROW(again->GetDiskRecordManager()->CheckRecordPageIndex(0));
    EXPECT_EQ(2000u, Walk(again, later, 0).size());
}

// A read the system refuses while the opening checks the table is no damage: the opening stops with the read's
// error and repairs nothing, so that a bad sector under the index is never taken for an index to rebuild from what
// could be read. Once the sector reads again the table opens whole.
TEST_F(DiskTableTest, ARefusedReadOnOpeningIsNoDamageToRepair) {
    CreateNarrow("Topics");
    int64_t root = 0;
    {
        TTableTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        for (int32_t v = 0; v < 2000; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
        root = database->GetDiskPageManager()->GetPagePosition(table->GetDiskRecordManager()->GetIndexRoot());
    }
    {
        TFakeClock clock;
        TClockGuard guard(clock);
        TFileFaultPlan faults("tables.okd");
        faults.FailBytes(TFileOperation::Read, root + 512, 512);
        Reopen();
        const int64_t writes = faults.Count(TFileOperation::Write);
        TTableTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        table->SetCheckOnOpen(true);
        EXPECT_THROW(cursor.Open(table), EOAKReadFailure);
        EXPECT_GT(faults.Failed(TFileOperation::Read), 0);
        EXPECT_EQ(faults.Count(TFileOperation::Write), writes) << "nothing repaired";
    }
    Reopen();
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    EXPECT_EQ(2000u, Walk(table, cursor, 0).size());
}

// The repair of a damaged record page index is a commit of its own. A session holding uncommitted changes has the
// opening refused with the check's error instead, so that its changes stay its to commit or give up; an opening
// after them repairs the table.
TEST_F(DiskTableTest, ARepairOnOpeningNeverCommitsTheSessionsPendingChanges) {
    CreateNarrow("Topics");
    CreateNarrow("Other");
    {
        TTableTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        for (int32_t v = 0; v < 300; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
        table->GetDiskRecordManager()->GetRecordPageIndex()->EmptyTree(OAKSystemSession);
        table->ApplyChanges(-2, false);
    }
    Reopen();
    {
        TTableTestCursor other(&session, "Other");
        TOAKDiskTableData* otherTable = Table(other);
        other.Open(otherTable);
        session.SetInTransaction(true);
        for (int32_t v = 0; v < 5; ++v) ASSERT_TRUE(InsertNarrow(otherTable, other, v));
        TTableTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        table->SetCheckOnOpen(true);
        EXPECT_EQ(NativeErrorOf([&] { cursor.Open(table); }), 20292);
        database->Rollback(session.GetSessionID());
        session.SetInTransaction(false);
        EXPECT_EQ(0, otherTable->GetRecordCount(&other));
    }
    Reopen();
    TTableTestCursor other(&session, "Other");
    TOAKDiskTableData* otherTable = Table(other);
    other.Open(otherTable);
    EXPECT_EQ(0, otherTable->GetRecordCount(&other));
    EXPECT_TRUE(Walk(otherTable, other, 1).empty());
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    table->SetCheckOnOpen(true);
    cursor.Open(table);
    EXPECT_EQ(300u, Walk(table, cursor, 1).size());
}

TEST_F(DiskTableTest, DamagedTableHeadersRaiseTheEngineErrorNamingTheTable) {
    {
        TOAKFieldDefs fields;
        AddField(fields, "Picture", aftBlob);
        AddField(fields, "V", aftInteger);
        TOAKIndexDefs indexes;
        TOAKConstraintDefs constraints;
        Create("Pictures", fields, indexes, constraints);
    }
    uint32_t tableID = 0;
    int32_t locksStart = -1, mostUpdatedStart = -1, metadataStart = -1;
    ASSERT_TRUE(database->FindTableInList("Pictures", tableID, locksStart, mostUpdatedStart, metadataStart));
    std::vector<uint8_t> original;
    {
        TOAKInternalDBTransactedAccessFile file(database->GetDiskPageManager(), ptTableMetaData);
        file.Open(metadataStart);
        original.resize(file.GetDataSize(OAKSystemSession, true));
        file.ReadFile(OAKSystemSession, original.data(), true, static_cast<int32_t>(original.size()));
    }
    // Layout: field count, then the first field's name (length byte first), object id, types, size, BLOB settings.
    ASSERT_EQ(original[4], 7);
    const size_t blockSizeAt = 4 + 1 + 7 + 4 + 1 + 1 + 4 + 1 + 1;
    auto openWith = [&](const std::vector<uint8_t>& bytes) -> std::string {
        {
            TOAKInternalDBTransactedAccessFile file(database->GetDiskPageManager(), ptTableMetaData);
            file.Open(metadataStart);
            file.WriteFile(OAKSystemSession, bytes.data(), 0, 0, static_cast<int32_t>(bytes.size()));
            database->GetDiskPageManager()->ApplyChanges(OAKSystemSession);
        }
        Reopen();
        TTableTestCursor cursor(&session, "Pictures");
        try {
            cursor.Open(Table(cursor));
        } catch (const EOAKException& e) {
            return std::to_string(e.GetNativeError()) + " " + e.GetMessage();
        }
        return "opened";
    };
    std::vector<uint8_t> truncated(original.begin(), original.end() - 4);
    std::vector<uint8_t> unnamed = original;
    unnamed.erase(unnamed.begin() + 5, unnamed.begin() + 12);
    unnamed[4] = 0;
    std::vector<uint8_t> noBlockSize = original;
    std::memset(noBlockSize.data() + blockSizeAt, 0, 4);
    for (const auto& damaged : {truncated, unnamed, noBlockSize}) {
        const std::string failure = openWith(damaged);
        EXPECT_EQ(failure.substr(0, 6), "20164 ") << failure;
        EXPECT_NE(failure.find("table 'Pictures'"), std::string::npos) << failure;
    }
    EXPECT_EQ(openWith(original), "opened");
}

TEST_F(DiskTableTest, ARolledBackTransactionLeavesNoRecordsAndPagesBehind) {
    CreateNarrow("Topics");
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    ASSERT_TRUE(InsertNarrow(table, cursor, 1));
    const int32_t pages = database->GetDiskPageManager()->GetPageCount();
    session.SetInTransaction(true);
    // Enough rows for new record pages, which the rollback takes back.
    for (int32_t v = 100; v < 400; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
    database->Rollback(session.GetSessionID());
    session.SetInTransaction(false);
    EXPECT_EQ(1, table->GetRecordCount(&cursor));
    for (int32_t v = 2; v < 6; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
    EXPECT_EQ((Values{1, 2, 3, 4, 5}), Walk(table, cursor, 1));
    EXPECT_EQ(pages, database->GetDiskPageManager()->GetPageCount());
}

// A walk in table order over some 800 record pages with no page cached, deleting rows and rolling back now and
// then: the record page index goes from leaf to leaf while every page it lets go of is freed at once, so a leaf it
// remembers may only be taken again while no page has moved since.
TEST_F(DiskTableTest, AWalkThatDeletesAndRollsBackWithoutACacheKeepsEveryRowItDidNotDelete) {
    TOAKFieldDefs fields;
    AddField(fields, "V", aftInteger);
    AddField(fields, "TEXT", aftString, 900);
    TOAKIndexDefs indexes;
    TOAKConstraintDefs constraints;
    Create("Wide", fields, indexes, constraints);
    TTableTestCursor cursor(&session, "Wide");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
    constexpr int32_t kRows = 3600;
    session.SetInTransaction(true);
    for (int32_t v = 0; v < kRows; ++v) {
        uint8_t* buffer = cursor.Buffer();
        std::memset(buffer, 0, static_cast<size_t>(cursor.GetRecordBufferSize()));
        std::memset(buffer, 0xFF, static_cast<size_t>(defs.GetNullFlagsSize()));
        SetFieldData(0, defs, &v, buffer);
        SetFieldData(1, defs, "text", buffer);
        ASSERT_TRUE(table->InsertRecord(&cursor));
    }
    database->Commit(session.GetSessionID(), true);
    session.SetInTransaction(false);
    ASSERT_GT(database->GetDiskPageManager()->GetPageCount(), 800);
    database->GetDiskPageManager()->SetCacheCapacity(0);

    // Every third row is deleted; the deletes of every other stretch of 500 rows are rolled back.
    std::vector<bool> deleted(kRows, false);
    std::vector<int32_t> pending;
    session.SetInTransaction(true);
    cursor.First();
    for (int32_t step = 0; table->GetRecord(&cursor, grmNext) == nrFound; ++step) {
        const int32_t v = IntColumn(table, cursor.Buffer(), 0);
        if (step % 500 == 499) {
            if ((step / 500) % 2 == 0) {
                database->Rollback(session.GetSessionID());
            } else {
                database->Commit(session.GetSessionID(), true);
                for (int32_t gone : pending) deleted[static_cast<size_t>(gone)] = true;
            }
            pending.clear();
        }
        if (v % 3 == 0) {
            ASSERT_TRUE(table->DeleteRecord(&cursor));
            pending.push_back(v);
        }
    }
    database->Commit(session.GetSessionID(), true);
    session.SetInTransaction(false);
    for (int32_t gone : pending) deleted[static_cast<size_t>(gone)] = true;
    Values expected;
    for (int32_t v = 0; v < kRows; ++v)
        if (!deleted[static_cast<size_t>(v)]) expected.push_back(v);
    Values walked = Walk(table, cursor, 0);
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(expected, walked);
}

// ---- a cursor's batch ---------------------------------------------------------------------------------------

// A cursor whose changes a batch holds, as a data-changing statement's cursor: the table writes its state once
// for the batch. The batch ends as the cursor's ends it: applied with the table's commit, or given up with its
// rollback and the state read again.
class TBatchTestCursor : public TTableTestCursor {
public:
    using TTableTestCursor::TTableTestCursor;
    void Begin() { FBatchUpdate = true; }
    void Apply(TOAKDiskTableData* table) {
        FBatchUpdate = false;
        table->ApplyChanges(GetSession()->GetSessionID(), false);
    }
    void GiveUp(TOAKDiskTableData* table) {
        FBatchUpdate = false;
        table->CancelChanges(GetSession()->GetSessionID(), false);
        table->AfterRollback(GetSession()->GetSessionID());
    }
};

// Opens "Topics" with the cursor and walks it: each record's ID and V, in physical order.
std::vector<std::pair<int32_t, int32_t>> IdsAndValues(TOAKDiskTableData* table, TTableTestCursor& cursor) {
    std::vector<std::pair<int32_t, int32_t>> rows;
    const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
    cursor.First();
    while (table->GetRecord(&cursor, grmNext) == nrFound) {
        int32_t id = 0, v = 0;
        GetFieldData(0, defs, &id, cursor.Buffer());
        GetFieldData(1, defs, &v, cursor.Buffer());
        rows.emplace_back(id, v);
    }
    return rows;
}

// The count and the autoincrement counter the batch's inserts, edits and deletes left are in the file after its
// commit; a row failing part-way inside the batch leaves those of the rows before it.
TEST_F(DiskTableTest, ABatchCommitsTheStateItsRowsLeft) {
    CreateNarrow("Topics");
    std::vector<std::pair<int32_t, int32_t>> expected;
    {
        TBatchTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        session.SetInTransaction(true);
        for (int32_t v = 1; v <= 300; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
        database->Commit(session.GetSessionID(), true);
        session.SetInTransaction(false);
        cursor.Begin();
        for (int32_t v = 301; v <= 400; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
        // The first row deleted, then once more from its values: its index key goes before its record is found
        // gone, and comes back.
        cursor.First();
        ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
        std::vector<uint8_t> stored(cursor.Buffer(), cursor.Buffer() + cursor.GetRecordBufferSize());
        const TOAKRecordID id = cursor.GetPosition();
        ASSERT_TRUE(table->DeleteRecord(&cursor));
        cursor.SetPosition(id);
        EXPECT_EQ(20027, NativeErrorOf([&] { table->DeleteRecord(&cursor, stored.data()); }));
        EXPECT_EQ(399, table->GetRecordCount(&cursor));
        // Every tenth row goes, every other one of the rest gets V + 1000.
        cursor.First();
        while (table->GetRecord(&cursor, grmNext) == nrFound) {
            const int32_t v = IntColumn(table, cursor.Buffer(), 1);
            if (v % 10 == 0) {
                ASSERT_TRUE(table->DeleteRecord(&cursor));
            } else if (v % 2 == 1) {
                const int32_t changed = v + 1000;
                SetFieldData(1, table->GetFieldManager()->GetFieldDefs(), &changed, cursor.Buffer());
                ASSERT_TRUE(table->UpdateRecord(&cursor));
            }
        }
        ASSERT_TRUE(InsertNarrow(table, cursor, 401));
        cursor.Apply(table);
        expected = IdsAndValues(table, cursor);
        ASSERT_EQ(360u, expected.size());
    }
    Reopen();
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    EXPECT_EQ(360, table->GetRecordCount(&cursor));
    EXPECT_EQ(expected, IdsAndValues(table, cursor));
    EXPECT_EQ(401, table->GetLastAutoincValue(0));
}

// A batch given up leaves the state it found: in memory, and in the file after the next commit.
TEST_F(DiskTableTest, ABatchGivenUpLeavesTheStateItFound) {
    CreateNarrow("Topics");
    {
        TBatchTestCursor cursor(&session, "Topics");
        TOAKDiskTableData* table = Table(cursor);
        cursor.Open(table);
        ASSERT_TRUE(InsertNarrow(table, cursor, 1));
        cursor.Begin();
        for (int32_t v = 2; v <= 50; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
        cursor.GiveUp(table);
        EXPECT_EQ(1, table->GetRecordCount(&cursor));
        EXPECT_EQ(1, table->GetLastAutoincValue(0));
        ASSERT_TRUE(InsertNarrow(table, cursor, 2));
    }
    Reopen();
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    EXPECT_EQ(2, table->GetRecordCount(&cursor));
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {2, 2}}), IdsAndValues(table, cursor));
}

// ---- multi-user --------------------------------------------------------------------------------------------

std::unique_ptr<TOAKDiskDatabaseData> childDatabase;
std::unique_ptr<TOAKStubSession> childSession;
std::unique_ptr<TTableTestCursor> childCursor;

const bool kOAKDiskTableDataSteps = [] {
    RegisterOAKChildStep("tconnect", [](const std::vector<std::string>& a) {
        // Lock retries in the other process wait on a clock that never sleeps.
        static TFakeClock clock;
        static TClockGuard guard(clock);
        childDatabase = std::make_unique<TOAKDiskDatabaseData>(a.at(0));
        childSession = std::make_unique<TOAKStubSession>();
        childSession->SetMultiUser(true);
        childDatabase->ConnectSession(childSession.get());
        return std::string("ok");
    });
    RegisterOAKChildStep("topen", [](const std::vector<std::string>& a) {
        childCursor = std::make_unique<TTableTestCursor>(childSession.get(), a.at(0));
        try {
            childCursor->Open(childDatabase->GetTableData(childCursor.get()), a.at(1) == "exclusive");
        } catch (const EOAKException& error) {
            childCursor.reset();
            return std::to_string(error.GetNativeError());
        }
        return std::string("ok");
    });
    RegisterOAKChildStep("tinsert", [](const std::vector<std::string>& a) {
        auto* table = static_cast<TOAKDiskTableData*>(childDatabase->GetTableData(childCursor.get()));
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        uint8_t* buffer = childCursor->Buffer();
        std::memset(buffer, 0, static_cast<size_t>(childCursor->GetRecordBufferSize()));
        std::memset(buffer, 0xFF, static_cast<size_t>(defs.GetNullFlagsSize()));
        table->GetFieldManager()->ApplyAutoincValues(childSession.get(), buffer);
        const int32_t v = std::stoi(a.at(0));
        SetFieldData(1, defs, &v, buffer);
        return std::string(table->InsertRecord(childCursor.get()) ? "ok" : "failed");
    });
    // "treshape FROM TO N": deletes the records whose V lies in [FROM, TO], then appends N records from V 5000 on.
    RegisterOAKChildStep("treshape", [](const std::vector<std::string>& a) {
        auto* table = static_cast<TOAKDiskTableData*>(childDatabase->GetTableData(childCursor.get()));
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        const int32_t from = std::stoi(a.at(0)), to = std::stoi(a.at(1)), added = std::stoi(a.at(2));
        std::vector<TOAKRecordID> doomed;
        childCursor->First();
        while (table->GetRecord(childCursor.get(), grmNext) == nrFound) {
            int32_t v = 0;
            GetFieldData(1, defs, &v, childCursor->Buffer());
            if (v >= from && v <= to) doomed.push_back(childCursor->GetPosition());
        }
        childSession->SetInTransaction(true);
        for (const TOAKRecordID& id : doomed) {
            childCursor->SetPosition(id);
            if (!table->DeleteRecord(childCursor.get())) return std::string("delete failed");
        }
        for (int32_t v = 5000; v < 5000 + added; ++v) {
            uint8_t* buffer = childCursor->Buffer();
            std::memset(buffer, 0, static_cast<size_t>(childCursor->GetRecordBufferSize()));
            std::memset(buffer, 0xFF, static_cast<size_t>(defs.GetNullFlagsSize()));
            table->GetFieldManager()->ApplyAutoincValues(childSession.get(), buffer);
            SetFieldData(1, defs, &v, buffer);
            if (!table->InsertRecord(childCursor.get())) return std::string("insert failed");
        }
        childDatabase->Commit(childSession->GetSessionID(), true);
        childSession->SetInTransaction(false);
        return std::string("ok");
    });
    // "tchange FROM TO": gives the record whose V is FROM the value TO, or deletes it when TO is "-".
    RegisterOAKChildStep("tchange", [](const std::vector<std::string>& a) {
        auto* table = static_cast<TOAKDiskTableData*>(childDatabase->GetTableData(childCursor.get()));
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        const int32_t from = std::stoi(a.at(0));
        childCursor->First();
        while (table->GetRecord(childCursor.get(), grmNext) == nrFound) {
            int32_t v = 0;
            GetFieldData(1, defs, &v, childCursor->Buffer());
            if (v != from) continue;
            if (a.at(1) == "-") return std::string(table->DeleteRecord(childCursor.get()) ? "ok" : "failed");
            v = std::stoi(a.at(1));
            SetFieldData(1, defs, &v, childCursor->Buffer());
            return std::string(table->UpdateRecord(childCursor.get()) ? "ok" : "failed");
        }
        return std::string("absent");
    });
    // "tpairs A B N": N commits, each giving the A-th and the B-th record (in physical order, from 0) the same new
    // value, 100000 + the commit's number.
    RegisterOAKChildStep("tpairs", [](const std::vector<std::string>& a) {
        auto* table = static_cast<TOAKDiskTableData*>(childDatabase->GetTableData(childCursor.get()));
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        const size_t first = std::stoul(a.at(0)), second = std::stoul(a.at(1));
        std::vector<TOAKRecordID> ids;
        childCursor->First();
        while (table->GetRecord(childCursor.get(), grmNext) == nrFound) ids.push_back(childCursor->GetPosition());
        if (ids.size() <= std::max(first, second)) return std::string("absent");
        for (int32_t n = 0; n < std::stoi(a.at(2)); ++n) {
            childSession->SetInTransaction(true);
            for (const size_t at : {first, second}) {
                childCursor->SetPosition(ids[at]);
                childCursor->SetBOF(false);
                childCursor->SetEOF(false);
                if (table->GetRecord(childCursor.get(), grmCurrent) != nrFound) return std::string("lost");
                const int32_t v = 100000 + n;
                SetFieldData(1, defs, &v, childCursor->Buffer());
                if (!table->UpdateRecord(childCursor.get())) return std::string("failed");
            }
            childDatabase->Commit(childSession->GetSessionID(), true);
            childSession->SetInTransaction(false);
        }
        return std::string("ok");
    });
    RegisterOAKChildStep("tclose", [](const std::vector<std::string>&) {
        childCursor.reset();
        childDatabase->DisconnectSession(childSession.get());
        childDatabase.reset();
        return std::string("ok");
    });
    return true;
}();

TEST_F(DiskTableTest, ExclusiveOpeningConflictsAndChangesOfAnotherProcess) {
    CreateNarrow("Topics");
    Disconnect();
    database = std::make_unique<TOAKDiskDatabaseData>(folder.File("tables.okd"));
    session.SetMultiUser(true);
    database->ConnectSession(&session);
    ASSERT_TRUE(database->GetMultiUser());

    TTableTestCursor first(&session, "Topics"), second(&session, "Topics");
    TOAKDiskTableData* table = Table(first);
    first.Open(table);
    // Within the process another cursor cannot have the table to itself.
    EXPECT_EQ(20242, NativeErrorOf([&] { second.Open(table, true); }));

    TChildProcess child;
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    EXPECT_EQ("20208", child.Run("topen Topics exclusive"));
    ASSERT_EQ("ok", child.Run("topen Topics shared"));
    ASSERT_EQ("ok", child.Run("tinsert 5"));
    ASSERT_EQ("ok", child.Run("tinsert 6"));
    // The other process's records are seen, and the autoincrement goes on from its values.
    EXPECT_EQ(2, table->GetRecordCount(&first));
    EXPECT_EQ((Values{5, 6}), Walk(table, first, 1));
    ASSERT_TRUE(InsertNarrow(table, first, 7));
    EXPECT_EQ(3, IntColumn(table, first.Buffer(), 0));
    ASSERT_EQ("ok", child.Run("tclose"));
    EXPECT_EQ(0, child.Finish());

    // Once the other cursor is gone, the table can be had exclusively.
    first.Close();
    second.Open(table, true);
    EXPECT_EQ(3, table->GetRecordCount(&second));
}

// A walk goes on from its record after another process emptied pages before and after it and filled freed and new
// pages between two of its steps: it meets what a walk of the table now meets beyond that record, each record once.
TEST_F(DiskTableTest, AWalkGoesOnExactlyAfterAnotherProcessChangedTheTable) {
    CreateNarrow("Topics");
    {
        TTableTestCursor filler(&session, "Topics");
        TOAKDiskTableData* table = Table(filler);
        filler.Open(table);
        session.SetInTransaction(true);
        for (int32_t v = 0; v < 1500; ++v) ASSERT_TRUE(InsertNarrow(table, filler, v));
        database->Commit(session.GetSessionID(), true);
        session.SetInTransaction(false);
    }
    ReopenMultiUser();
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    cursor.First();
    int32_t at = -1;
    while (at != 400) {
        ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
        at = IntColumn(table, cursor.Buffer(), 1);
    }

    TChildProcess child;
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    ASSERT_EQ("ok", child.Run("topen Topics shared"));
    // Pages before the walk's page are freed too, so that its page number moves within the index's leaf.
    ASSERT_EQ("ok", child.Run("treshape 0 250 0"));
    ASSERT_EQ("ok", child.Run("treshape 420 1100 900"));
    ASSERT_EQ("ok", child.Run("tclose"));
    EXPECT_EQ(0, child.Finish());

    // The changes are seen from the walk's next batch on.
    cursor.DropRecordBatch();
    Values after;
    while (table->GetRecord(&cursor, grmNext) == nrFound) after.push_back(IntColumn(table, cursor.Buffer(), 1));
    Values expected = Walk(table, cursor, 1);
    const auto from = std::find(expected.begin(), expected.end(), 400);
    ASSERT_NE(expected.end(), from);
    expected.erase(expected.begin(), from + 1);
    EXPECT_EQ(expected, after);
    EXPECT_EQ(size_t(1500 - 251 - 681 + 900), Walk(table, cursor, 1).size());
}

// An insert looks at its last page, finds it full and asks the record page index for a page with room; meanwhile
// another process deletes a row of that page and commits, so the index names the same page, which the insert gets
// again as the other process left it and fills.
TEST_F(DiskTableTest, AnInsertFillsAPageAnotherProcessChangedWhileTheInsertRan) {
    CreateNarrow("Topics");
    ReopenMultiUser();
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    // Rows until a second record page is as full as the first: that page is where the next insert looks first.
    std::vector<TOAKRecordID> ids;
    int32_t perPage = 0;
    for (int32_t v = 0; perPage == 0 || static_cast<int32_t>(ids.size()) < 2 * perPage; ++v) {
        ASSERT_TRUE(InsertNarrow(table, cursor, v));
        ids.push_back(cursor.GetPosition());
        if (perPage == 0 && ids.back().PageNo != ids.front().PageNo) perPage = v;
    }
    const int32_t last = ids.back().PageNo;
    ASSERT_EQ(ids[static_cast<size_t>(perPage)].PageNo, last);
    // A row deleted from the first page makes the insert ask the index.
    cursor.SetPosition(ids[0]);
    ASSERT_TRUE(table->DeleteRecord(&cursor));

    TChildProcess child;
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    ASSERT_EQ("ok", child.Run("topen Topics shared"));
    // The other process deletes the last page's first row right after the insert's first read of that page's stamp.
    const int64_t stamp = database->GetDiskPageManager()->GetPagePosition(last) + 4;
    int32_t stampReads = 0;
    std::string deleted;
    SetFileFaultHook([&](TFileOperation operation, const AnsiString& path, int64_t position, uint64_t count,
                         const void*, uint32_t&) -> uint64_t {
        if (operation != TFileOperation::Read || path != folder.File("tables.okd")) return count;
        if (position == stamp && count == 4) {
            ++stampReads;
        } else if (stampReads == 1 && deleted.empty()) {
            deleted = child.Run("tchange " + std::to_string(perPage) + " -");
        }
        return count;
    });
    const bool inserted = InsertNarrow(table, cursor, 1000);
    SetFileFaultHook({});
    ASSERT_TRUE(inserted);
    EXPECT_EQ("ok", deleted);
    EXPECT_EQ(last, cursor.GetPosition().PageNo);
    ASSERT_EQ("ok", child.Run("tclose"));
    EXPECT_EQ(0, child.Finish());
    Values values = Walk(table, cursor, 1);
    std::sort(values.begin(), values.end());
    Values expected;
    for (int32_t v = 1; v < 2 * perPage; ++v)
        if (v != perPage) expected.push_back(v);
    expected.push_back(1000);
    EXPECT_EQ(expected, values);
}

// Each read of a multi-user table sees what another process committed since the read before, whatever kind of
// read it is.
TEST_F(DiskTableTest, EveryReadSeesTheChangesAnotherProcessCommittedBeforeIt) {
    CreateNarrow("Topics");
    ReopenMultiUser();
    TTableTestCursor cursor(&session, "Topics");
    TOAKDiskTableData* table = Table(cursor);
    cursor.Open(table);
    for (int32_t v = 1; v <= 5; ++v) ASSERT_TRUE(InsertNarrow(table, cursor, v));
    const auto sorted = [&] {
        Values values = Walk(table, cursor, 1);
        std::sort(values.begin(), values.end());
        return values;
    };
    ASSERT_EQ((Values{1, 2, 3, 4, 5}), sorted());
    cursor.First();
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
    ASSERT_EQ(2, IntColumn(table, cursor.Buffer(), 1));

    TChildProcess child;
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    ASSERT_EQ("ok", child.Run("topen Topics shared"));
    ASSERT_EQ("ok", child.Run("tchange 2 20"));
    EXPECT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
    EXPECT_EQ(20, IntColumn(table, cursor.Buffer(), 1));
    ASSERT_EQ("ok", child.Run("tchange 3 -"));
    EXPECT_EQ(4, table->GetRecordCount(&cursor));
    EXPECT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
    EXPECT_EQ(4, IntColumn(table, cursor.Buffer(), 1));
    ASSERT_EQ("ok", child.Run("tinsert 6"));
    EXPECT_EQ(5, table->GetRecordCount(&cursor));
    ASSERT_EQ("ok", child.Run("tchange 20 21"));
    EXPECT_EQ((Values{1, 4, 5, 6, 21}), sorted());
    ASSERT_EQ("ok", child.Run("tclose"));
    EXPECT_EQ(0, child.Finish());
}

// Pages read ahead under one read lock serve the next reads only while the table is unchanged.
TEST_F(DiskTableTest, PagesReadAheadAreNotServedOnceAnotherProcessChangedTheTable) {
    TTableTestCursor cursor(&session, "Topics");
    Values expected;
    TOAKDiskTableData* table = OpenUncached(cursor, 3000, expected);
    ASSERT_EQ(expected, Walk(table, cursor, 1));

    TChildProcess child;
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    ASSERT_EQ("ok", child.Run("topen Topics shared"));
    // A walk back from the end meets first the pages the walk before read ahead last.
    const auto walkBack = [&] {
        Values values;
        cursor.Last();
        while (table->GetRecord(&cursor, grmPrior) == nrFound)
            values.insert(values.begin(), IntColumn(table, cursor.Buffer(), 1));
        return values;
    };
    for (const int32_t v : {2999, 1500, 1}) {
        ASSERT_EQ("ok", child.Run("tchange " + std::to_string(v) + " " + std::to_string(v + 10000)));
        expected[v] = v + 10000;
        EXPECT_EQ(expected, walkBack());
        EXPECT_EQ(expected, Walk(table, cursor, 1));
    }
    ASSERT_EQ("ok", child.Run("tclose"));
    EXPECT_EQ(0, child.Finish());
}

// Under a transaction lock, which keeps other processes from committing the table, pages read ahead go on serving
// reads after the session's own changes, which win over them; once the lock is gone, a change of another process
// is seen.
TEST_F(DiskTableTest, PagesReadAheadUnderATransactionLockEndWithIt) {
    TTableTestCursor cursor(&session, "Topics");
    Values expected;
    TOAKDiskTableData* table = OpenUncached(cursor, 3000, expected);

    session.SetInTransaction(true);
    ASSERT_TRUE(table->LockTable(&session, 3, true, 0, 1));
    ASSERT_EQ(expected, Walk(table, cursor, 1));
    cursor.First();
    for (int32_t v = 0; v <= 1500; ++v) ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
    const int32_t changed = 11500;
    SetFieldData(1, table->GetFieldManager()->GetFieldDefs(), &changed, cursor.Buffer());
    ASSERT_TRUE(table->UpdateRecord(&cursor));
    expected[1500] = changed;
    EXPECT_EQ(expected, Walk(table, cursor, 1));
    // The rollback gives the transaction lock back.
    database->Rollback(session.GetSessionID());
    session.SetInTransaction(false);
    expected[1500] = 1500;
    EXPECT_EQ(expected, Walk(table, cursor, 1));

    TChildProcess child;
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    ASSERT_EQ("ok", child.Run("topen Topics shared"));
    ASSERT_EQ("ok", child.Run("tchange 1501 11501"));
    expected[1501] = 11501;
    EXPECT_EQ(expected, Walk(table, cursor, 1));
    ASSERT_EQ("ok", child.Run("tclose"));
    EXPECT_EQ(0, child.Finish());
}

// A multi-user walk reads its records in batches, each under one read lock: what another process commits is seen
// from the walk's next batch on, whole. The records are chosen so that the check holds for any batch size of at
// least two records that is smaller than the table: the record after the first a walk finds is read with it, the
// last record of the table never is.
TEST_F(DiskTableTest, AWalkSeesAnotherProcessesCommitFromItsNextBatchOn) {
    TTableTestCursor cursor(&session, "Topics");
    Values expected;
    TOAKDiskTableData* table = OpenUncached(cursor, 600, expected);
    const int32_t last = static_cast<int32_t>(expected.size()) - 1;
    cursor.First();
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));

    TChildProcess child;
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    ASSERT_EQ("ok", child.Run("topen Topics shared"));
    // One commit changes the record read with the one the walk stands on and the last record.
    ASSERT_EQ("ok", child.Run("tpairs 1 " + std::to_string(last) + " 1"));
    Values walked{IntColumn(table, cursor.Buffer(), 1)};
    while (table->GetRecord(&cursor, grmNext) == nrFound) walked.push_back(IntColumn(table, cursor.Buffer(), 1));
    expected[static_cast<size_t>(last)] = 100000;
    EXPECT_EQ(expected, walked);
    expected[1] = 100000;
    EXPECT_EQ(expected, Walk(table, cursor, 1));

    // While the other process commits pair after pair, the first two records a walk finds are read together, so
    // they are always alike.
    ASSERT_EQ("ok", child.Run("tpairs 0 1 1"));
    ASSERT_TRUE(child.Send("tpairs 0 1 300"));
    int32_t walks = 0;
    std::string answer = "<timeout>";
    while (answer == "<timeout>") {
        cursor.First();
        ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
        const int32_t first = IntColumn(table, cursor.Buffer(), 1);
        ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
        ASSERT_EQ(first, IntColumn(table, cursor.Buffer(), 1)) << "walk " << walks;
        ++walks;
        answer = child.ReadLine(0);
    }
    EXPECT_EQ("ok", answer);
    EXPECT_GT(walks, 1);
    ASSERT_EQ("ok", child.Run("tclose"));
    EXPECT_EQ(0, child.Finish());
}

// Records an index walk read ahead from its leaves hold only the columns the walk read: once the cursor reads
// other columns, its next step reads its record anew.
TEST_F(DiskTableTest, ACursorThatReadsOtherColumnsReadsItsNextRecordAnew) {
    TTableTestCursor cursor(&session, "Topics");
    Values expected;
    TOAKDiskTableData* table = OpenUncached(cursor, 50, expected);
    cursor.UseIndex("BY_V");
    const auto project = [&](std::initializer_list<const char*> names) {
        TStringList columns, newNames;
        for (const char* name : names) {
            columns.Add(name);
            newNames.Add("");
        }
        cursor.SetProjection(columns, newNames);
    };
    const auto name = [&] {
        char text[9] = {};
        GetFieldData(2, table->GetFieldManager()->GetFieldDefs(), text, cursor.Buffer());
        return std::string(text);
    };
    project({"V"});
    cursor.ReadVisibleColumnsOnly();
    cursor.First();
    for (int32_t v = 0; v <= 2; ++v) ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
    ASSERT_EQ(2, IntColumn(table, cursor.Buffer(), 1));
    project({"V", "NAME"});
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
    EXPECT_EQ(3, IntColumn(table, cursor.Buffer(), 1));
    EXPECT_EQ("n3", name());
}

// The session's own changes, through any of its cursors, are seen at a walk's next step.
TEST_F(DiskTableTest, AWalksBatchGivesWayToChangesOfItsOwnProcess) {
    TTableTestCursor cursor(&session, "Topics"), other(&session, "Topics");
    Values expected;
    TOAKDiskTableData* table = OpenUncached(cursor, 100, expected);
    other.Open(table);
    cursor.First();
    for (int32_t v = 0; v <= 2; ++v) ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
    ASSERT_EQ(2, IntColumn(table, cursor.Buffer(), 1));
    other.First();
    for (int32_t v = 0; v <= 3; ++v) ASSERT_EQ(nrFound, table->GetRecord(&other, grmNext));
    const int32_t changed = 1003;
    SetFieldData(1, table->GetFieldManager()->GetFieldDefs(), &changed, other.Buffer());
    ASSERT_TRUE(table->UpdateRecord(&other));
    ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmNext));
    EXPECT_EQ(changed, IntColumn(table, cursor.Buffer(), 1));
    ASSERT_TRUE(InsertNarrow(table, other, -1));
    Values rest;
    while (table->GetRecord(&cursor, grmNext) == nrFound) rest.push_back(IntColumn(table, cursor.Buffer(), 1));
    ASSERT_EQ(97u, rest.size());
    EXPECT_EQ(-1, rest.back());
}

TEST_F(DiskTableTest, DeletingATableOfAMultiUserFileReleasesItsLockBeforeRemovingItsFiles) {
    CreateNarrow("Topics");
    CreateNarrow("Areas");
    ReopenMultiUser();
    TFakeClock clock;
    TClockGuard guard(clock);
    {
        TTableTestCursor cursor(&session, "Topics");
        cursor.Open(Table(cursor));
        for (int32_t v = 0; v < 20; ++v) ASSERT_TRUE(InsertNarrow(Table(cursor), cursor, v));
    }
    TChildProcess child;
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    ASSERT_EQ("ok", child.Run("topen Topics shared"));
    {
        // Another process has the table open: it stays, and nothing of the attempt is left held.
        TTableTestCursor cursor(&session, "Topics");
        EXPECT_EQ(20208, NativeErrorOf([&] { Table(cursor)->DeleteTable(&cursor, false); }));
        EXPECT_EQ((std::vector<std::string>{"Topics", "Areas"}), TableNames());
    }
    ASSERT_EQ("ok", child.Run("tclose"));
    {
        TTableTestCursor cursor(&session, "Topics");
        Table(cursor)->DeleteTable(&cursor, false);
    }
    EXPECT_EQ((std::vector<std::string>{"Areas"}), TableNames());
    // A table of the same name takes the freed pages; the session holds no lock left from the old one.
    CreateNarrow("Topics");
    {
        TTableTestCursor cursor(&session, "Topics");
        cursor.Open(Table(cursor), true);
        ASSERT_TRUE(InsertNarrow(Table(cursor), cursor, 1));
        cursor.Close();
        Table(cursor)->DeleteTable(&cursor, false);
    }
    ASSERT_EQ("ok", child.Run("tconnect " + folder.File("tables.okd")));
    EXPECT_EQ("20132", child.Run("topen Topics shared"));
    EXPECT_EQ("ok", child.Run("topen Areas exclusive"));
    ASSERT_EQ("ok", child.Run("tclose"));
    EXPECT_EQ(0, child.Finish());
    EXPECT_NO_THROW(Disconnect());
}

}  // namespace
