#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKCompression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKStreams.h"
#include "db/storage/OAKTemporaryDatabaseData.h"
#include "db/storage/OAKTemporaryPageManager.h"
#include "db/storage/OAKTemporaryRecords.h"
#include "db/storage/OAKTemporaryTableData.h"
#include "testing/TempFolder.h"
#include "testing/db/OAKTableFixture.h"
#include "testing/db/OAKTestUtil.h"

namespace {

using Ids = std::vector<int32_t>;

constexpr int32_t kId = 0, kName = 1, kV = 2, kDoc = 3, kPacked = 4;

// Four index pages and 16,384 bytes of records (a few hundred rows) stay in memory.
constexpr int64_t kSmallMemory = 4 * 4096 * 10;

std::vector<uint8_t> PatternBytes(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + i / 251);
    return bytes;
}

// A TEMP table R (ID integer, NAME string(12), V integer, DOC memo, PACKED blob compressed in small blocks) with
// an index on V and a unique index on ID, made with small memory limits so that it spills after a few hundred
// rows.
class TemporaryTableTest : public ::testing::Test {
protected:
    void Create(bool memoryOnly, int64_t availableMemory = kSmallMemory) {
        database.ConnectSession(&session);
        cursor.SetNoTemporaryFiles(memoryOnly);
        TOAKFieldDefs fields;
        AddField(fields, "ID", aftInteger);
        AddField(fields, "NAME", aftString, 12);
        AddField(fields, "V", aftInteger);
        AddField(fields, "DOC", aftMemo);
        TOAKFieldDef* packed = AddField(fields, "PACKED", aftBlob);
        packed->SetBLOBCompressionAlgorithm(caZLIB);
        packed->SetBLOBCompressionMode(6);
        packed->SetBLOBBlockSize(1000);
        TOAKIndexDefs indexes;
        AddIndex(indexes, "BY_V", {"V"}, false);
        AddIndex(indexes, "BY_ID", {"ID"}, true);
        TOAKConstraintDefs constraints;
        auto owned = std::make_unique<TOAKTemporaryTableData>(&database, 7, 4, availableMemory);
        table = owned.get();
        database.AddTableData(std::move(owned));
        table->CreateTable(&cursor, fields, constraints, indexes);
        cursor.Attach(table);
    }

    const TOAKFieldDefs& Defs() const { return table->GetFieldManager()->GetFieldDefs(); }
    // A record with every BLOB column null.
    void Fill(int32_t id, int32_t v) {
        uint8_t* buffer = cursor.Buffer();
        std::memset(buffer, 0, static_cast<size_t>(cursor.GetRecordBufferSize()));
        std::memset(buffer, 0xFF, static_cast<size_t>(Defs().GetNullFlagsSize()));
        const std::string name = "n" + std::to_string(id);
        SetFieldData(kId, Defs(), &id, buffer);
        SetFieldData(kName, Defs(), name.c_str(), buffer);
        SetFieldData(kV, Defs(), &v, buffer);
    }
    int32_t Column(int32_t fieldNo) {
        int32_t value = 0;
        GetFieldData(fieldNo, Defs(), &value, cursor.Buffer());
        return value;
    }
    std::vector<int32_t> Walk(bool forward = true) {
        std::vector<int32_t> ids;
        cursor.SetBOF(forward);
        cursor.SetEOF(!forward);
        while (table->GetRecord(&cursor, forward ? grmNext : grmPrior) == nrFound) ids.push_back(Column(kId));
        if (!forward) std::reverse(ids.begin(), ids.end());
        return ids;
    }
    // Writes a value through a local BLOB stream into the cursor's record buffer.
    void WriteBlob(int32_t fieldNo, const std::vector<uint8_t>& value) {
        std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, fieldNo, 0));
        if (value.empty()) {
            static_cast<TOAKLocalBLOBStream*>(stream.get())->SetModified(true);
        } else {
            ASSERT_EQ(int32_t(value.size()), stream->Write(value.data(), int32_t(value.size())));
        }
        table->WriteBlobStream(&cursor, fieldNo, stream.get());
    }
    std::vector<uint8_t> ReadBlob(int32_t fieldNo) {
        std::unique_ptr<TOAKStream> stream(table->OpenBlob(&cursor, fieldNo, 1));
        std::vector<uint8_t> value(static_cast<size_t>(stream->GetSize()));
        if (!value.empty()) {
            EXPECT_EQ(int32_t(value.size()), stream->Read(value.data(), int32_t(value.size())));
        }
        return value;
    }
    // How many temporary files the table holds open now.
    int Files() {
        const auto* blobs = dynamic_cast<TOAKTemporaryStream*>(table->GetBlobStream());
        return (table->GetTemporaryRecordManager()->GetSpillFile() != nullptr) +
               (table->GetTemporaryPageManager()->GetPageFile() != nullptr) + (blobs != nullptr && !blobs->GetInMemory());
    }

    // The temporary folder of the test: the table's files never show in it.
    TTempDir folder;
    TOAKStubSession session;
    TOAKTemporaryDatabaseData database;
    TTableTestCursor cursor{&session, "R"};
    TOAKTemporaryTableData* table = nullptr;
};

// Rows inserted past both memory limits come back in insertion order, by index in key order, and by record
// number; with the no-temporary-files flag the same table never makes a file.
TEST_F(TemporaryTableTest, RowsPastTheMemoryLimitsReadBackInOrder) {
    for (bool memoryOnly : {false, true}) {
        SCOPED_TRACE(memoryOnly ? "memory only" : "spilling");
        Create(memoryOnly);
        EXPECT_EQ(memoryOnly, table->GetMemoryOnly());
        const int32_t limit = table->GetTemporaryRecordManager()->GetMemoryLimit();
        ASSERT_GT(limit, 100);
        const int32_t rows = limit + 300;
        Ids ids;
        for (int32_t i = 0; i < rows; ++i) {
            // IDs out of order so that the ID index differs from the physical order.
            const int32_t id = (i * 7919) % rows;
            Fill(id, id % 37);
            if (i % 50 == 0) WriteBlob(kDoc, PatternBytes(100 + i, static_cast<uint8_t>(i)));
            ASSERT_TRUE(table->InsertRecord(&cursor)) << i;
            EXPECT_EQ(i + 1, table->InternalGetRecNo(&cursor));
            // The record just appended reads back at once, spilled or not.
            ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
            ASSERT_EQ(id, Column(kId));
            ids.push_back(id);
        }
        EXPECT_EQ(rows, table->GetRecordCount(&cursor));
        if (memoryOnly) {
            EXPECT_EQ(0, Files());
            EXPECT_NE(nullptr, dynamic_cast<TOAKMemoryStream*>(table->GetBlobStream()));
        } else {
            EXPECT_NE(nullptr, table->GetTemporaryRecordManager()->GetSpillFile());
            EXPECT_NE(nullptr, table->GetTemporaryPageManager()->GetPageFile());
        }
        EXPECT_EQ(folder.Names(), std::vector<std::string>());

        EXPECT_EQ(ids, Walk());
        EXPECT_EQ(ids, Walk(false));
        cursor.UseIndex("BY_ID");
        Ids sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, Walk());
        cursor.UseIndex("BY_V");
        const Ids byV = Walk();
        ASSERT_EQ(size_t(rows), byV.size());
        EXPECT_TRUE(std::is_sorted(byV.begin(), byV.end(), [](int32_t a, int32_t b) { return a % 37 < b % 37; }));

        // A filter scans the spilled rows too.
        cursor.UseIndex("");
        TOAKExpression filter;
        filter.ParseFilter(&cursor, "V = 5", false, false);
        cursor.SetFilterExpression(&filter, false, false);
        Ids filtered;
        std::copy_if(ids.begin(), ids.end(), std::back_inserter(filtered), [](int32_t id) { return id % 37 == 5; });
        EXPECT_EQ(filtered, Walk());
        EXPECT_EQ(int64_t(filtered.size()), table->GetCursorRecordCount(&cursor));
        cursor.SetFilterExpression(nullptr, false, false);

        // Record numbers reach the spilled rows; number 0 stands for the first row.
        for (int64_t recNo : {int64_t(1), int64_t(limit), int64_t(limit) + 1, int64_t(rows)}) {
            table->SetRecNo(&cursor, recNo);
            ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
            EXPECT_EQ(ids[size_t(recNo - 1)], Column(kId));
            EXPECT_EQ(recNo, table->GetRecNo(&cursor));
        }
        table->InternalSetRecNo(&cursor, 0);
        table->GetRecord(&cursor, grmCurrent);
        EXPECT_EQ(ids[0], Column(kId));

        // A key search finds a spilled row; its BLOB reads back.
        const int32_t spilled = (rows - 50) / 50 * 50;
        cursor.UseIndex("BY_ID", 1);
        std::vector<uint8_t> key(static_cast<size_t>(cursor.GetRecordBufferSize()));
        const int32_t wanted = ids[size_t(spilled)];
        SetFieldData(kId, Defs(), &wanted, key.data());
        cursor.SetKeyBuffer(key.data());
        ASSERT_TRUE(table->FindKey(&cursor, scEqual));
        cursor.SetKeyBuffer(nullptr);
        cursor.UseIndex("");
        ASSERT_EQ(nrFound, table->GetRecord(&cursor, grmCurrent));
        EXPECT_EQ(wanted, Column(kId));
        EXPECT_EQ(PatternBytes(100 + size_t(spilled), static_cast<uint8_t>(spilled)), ReadBlob(kDoc));

        cursor.Detach();
        table->DeleteTable(nullptr, false);
        delete table;
        EXPECT_EQ(0, database.GetTableDataCount());
        database.DisconnectSession(&session);
    }
}

TEST_F(TemporaryTableTest, BlobValuesRoundTripThroughStreamsAndData) {
    Create(false, -1);
    // Plain and compressed columns, empty, small and past the BLOB stream's memory threshold.
    const std::vector<uint8_t> big = PatternBytes(TOAKTemporaryStream::Threshold + 5000, 3);
    Fill(1, 1);
    WriteBlob(kDoc, big);
    WriteBlob(kPacked, PatternBytes(10, 1));
    ASSERT_TRUE(table->InsertRecord(&cursor));
    Fill(2, 2);
    WriteBlob(kDoc, {});
    WriteBlob(kPacked, PatternBytes(2500, 9));
    ASSERT_TRUE(table->InsertRecord(&cursor));
    EXPECT_GT(Files(), 0);

    EXPECT_EQ(Ids({1, 2}), Walk());
    table->SetRecNo(&cursor, 1);
    table->GetRecord(&cursor, grmCurrent);
    EXPECT_EQ(big, ReadBlob(kDoc));
    EXPECT_EQ(PatternBytes(10, 1), ReadBlob(kPacked));
    table->SetRecNo(&cursor, 2);
    table->GetRecord(&cursor, grmCurrent);
    EXPECT_TRUE(GetFieldData(kDoc, Defs(), nullptr, cursor.Buffer()) == false);
    EXPECT_TRUE(ReadBlob(kDoc).empty());
    EXPECT_EQ(PatternBytes(2500, 9), ReadBlob(kPacked));

    // The stored bytes of the compressed value, with the header words that open them again.
    std::vector<uint8_t> data;
    TOAKBlobDescriptor descriptor;
    table->GetBlobData(&cursor, cursor.Buffer(), kPacked, data, descriptor);
    EXPECT_EQ(1000u, descriptor.Header[0]);
    EXPECT_EQ(3u, descriptor.Header[1]);
    EXPECT_EQ(int64_t(data.size()), descriptor.Length);
    // Set back as data on a new record, the value is the same.
    Fill(3, 3);
    table->SetBlobData(&cursor, cursor.Buffer(), kPacked, data.data(), descriptor);
    ASSERT_TRUE(table->InsertRecord(&cursor));
    table->GetRecord(&cursor, grmCurrent);
    EXPECT_EQ(PatternBytes(2500, 9), ReadBlob(kPacked));

    // A replaced value is appended; the first entry stays readable until the table is emptied.
    const int64_t before = table->GetBlobStream()->GetSize();
    std::vector<uint8_t> kept(cursor.Buffer(), cursor.Buffer() + cursor.GetRecordBufferSize());
    WriteBlob(kPacked, PatternBytes(50, 4));
    EXPECT_GT(table->GetBlobStream()->GetSize(), before);
    std::memcpy(cursor.Buffer(), kept.data(), kept.size());
    EXPECT_EQ(PatternBytes(2500, 9), ReadBlob(kPacked));

    // An unmodified stream writes nothing; an empty descriptor makes the column null.
    std::unique_ptr<TOAKStream> untouched(table->OpenBlob(&cursor, kPacked, 2));
    table->WriteBlobStream(&cursor, kPacked, untouched.get());
    EXPECT_EQ(PatternBytes(2500, 9), ReadBlob(kPacked));
    table->SetBlobData(&cursor, cursor.Buffer(), kPacked, nullptr, TOAKBlobDescriptor{});
    table->GetBlobData(&cursor, cursor.Buffer(), kPacked, data, descriptor);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(0, descriptor.Length);

    // Not a BLOB column, or an entry position that points nowhere: clear errors.
    EXPECT_EQ(10138, NativeErrorOf([&] { delete table->OpenBlob(&cursor, kV, 1); }));
    EXPECT_EQ(10138, NativeErrorOf([&] { table->GetBlobData(&cursor, cursor.Buffer(), 9, data, descriptor); }));
    std::memcpy(cursor.Buffer(), kept.data(), kept.size());
    const int64_t nowhere = table->GetBlobStream()->GetSize() - 4;
    std::memcpy(cursor.Buffer() + Defs().GetItem(kPacked)->GetBufferOffset(), &nowhere, 8);
    EXPECT_EQ(10142, NativeErrorOf([&] { delete table->OpenBlob(&cursor, kPacked, 1); }));
    EXPECT_EQ(10142, NativeErrorOf([&] { table->GetBlobData(&cursor, cursor.Buffer(), kPacked, data, descriptor); }));

    // Emptying the table starts a new, empty BLOB stream; the old one's file goes.
    ASSERT_EQ(1, Files());
    table->EmptyTable(&cursor);
    EXPECT_EQ(0, Files());
    EXPECT_EQ(0, table->GetBlobStream()->GetSize());
    EXPECT_EQ(0, table->GetRecordCount(&cursor));
    Fill(4, 4);
    WriteBlob(kDoc, PatternBytes(5, 5));
    ASSERT_TRUE(table->InsertRecord(&cursor));
    EXPECT_EQ(Ids({4}), Walk());
    EXPECT_EQ(PatternBytes(5, 5), ReadBlob(kDoc));
}

// Records are only appended: updates and deletes are refused, and a record whose index keys cannot be stored is
// taken back whole.
TEST_F(TemporaryTableTest, RecordsAreAppendOnly) {
    Create(false);
    for (int32_t id : {5, 3, 9}) {
        Fill(id, id);
        ASSERT_TRUE(table->InsertRecord(&cursor));
    }
    table->SetRecNo(&cursor, 2);
    table->GetRecord(&cursor, grmCurrent);
    Fill(3, 100);
    EXPECT_FALSE(table->UpdateRecord(&cursor));
    EXPECT_FALSE(table->DeleteRecord(&cursor));
    EXPECT_EQ(Ids({5, 3, 9}), Walk());
    table->SetRecNo(&cursor, 2);
    table->GetRecord(&cursor, grmCurrent);
    EXPECT_EQ(3, Column(kV));

    // A third index whose root page does not exist: the first two indexes take the keys before it fails.
    const TOAKRecordID position = cursor.GetPosition();
    TOAKIndexDefs& defs = table->GetIndexManager()->GetIndexDefs();
    TOAKIndexDef* broken = defs.Add();
    broken->Assign(*defs.GetItem(0));
    broken->SetName("BROKEN");
    broken->SetObjectID(9999);
    broken->SetRootPage(999);
    Fill(1, 1);
    EXPECT_FALSE(table->InsertRecord(&cursor));
    defs.Delete(defs.Count() - 1);
    EXPECT_EQ(position, cursor.GetPosition());
    EXPECT_EQ(3, table->GetRecordCount(&cursor));
    EXPECT_EQ(Ids({5, 3, 9}), Walk());
    cursor.UseIndex("BY_V");
    EXPECT_EQ(Ids({3, 5, 9}), Walk());
    cursor.UseIndex("BY_ID");
    EXPECT_EQ(Ids({3, 5, 9}), Walk());
    cursor.UseIndex("");
    // The next record takes the freed place.
    Fill(1, 1);
    ASSERT_TRUE(table->InsertRecord(&cursor));
    EXPECT_EQ(4, table->InternalGetRecNo(&cursor));
    EXPECT_EQ(Ids({5, 3, 9, 1}), Walk());
    cursor.UseIndex("BY_ID");
    EXPECT_EQ(Ids({1, 3, 5, 9}), Walk());
}

TEST(TemporaryDatabaseTest, TablesAreMadeNumberedAndFreed) {
    TOAKTemporaryDatabaseData database;
    EXPECT_EQ("TEMP", database.GetDatabaseName());
    EXPECT_EQ(1, database.GetNextObjectID());
    EXPECT_EQ(2, database.GetNextObjectID());
    TOAKStubSession session;
    database.ConnectSession(&session);
    TTableTestCursor cursor(&session, "Result");
    auto* table = dynamic_cast<TOAKTemporaryTableData*>(database.GetTableData(&cursor));
    ASSERT_NE(nullptr, table);
    EXPECT_EQ("Result", table->GetTableName());
    EXPECT_TRUE(database.TableExists("RESULT"));

    TOAKFieldDefs none;
    TOAKIndexDefs indexes;
    TOAKConstraintDefs constraints;
    EXPECT_EQ(10132, NativeErrorOf([&] { table->CreateTable(&cursor, none, constraints, indexes); }));
    EXPECT_EQ(10133, NativeErrorOf([&] { table->GetRecordCount(&cursor); }));
    TOAKFieldDefs fields;
    TOAKFieldDef* field = fields.Add();
    field->SetName("N");
    field->SetFieldType(aftInteger, 0);
    table->CreateTable(&cursor, fields, constraints, indexes);
    // Object ids continue from the database's counter.
    EXPECT_EQ(3, table->GetFieldManager()->GetFieldDefs().GetItem(0)->GetObjectID());
    EXPECT_EQ(nullptr, table->GetBlobStream());

    cursor.Attach(table);
    EXPECT_EQ(20017, NativeErrorOf([&] { table->DeleteTable(&cursor, false); }));
    EXPECT_EQ(0, NativeErrorOf([&] { table->DeleteTable(&cursor, true); }));
    cursor.Detach();
    table->DeleteTable(nullptr, false);
    delete table;
    EXPECT_EQ(0, database.GetTableDataCount());
    EXPECT_FALSE(database.TableExists("Result"));
    database.DisconnectSession(&session);
}

TEST(TemporaryDatabaseTest, TheFilesOfItsTablesLeaveNoName) {
    TTempDir folder;
    {
        TOAKTemporaryDatabaseData database;
        TOAKStubSession session;
        database.ConnectSession(&session);
        TTableTestCursor cursor(&session, "T");
        auto owned = std::make_unique<TOAKTemporaryTableData>(&database, 10, 10, 100 * 8 * 10);
        TOAKTemporaryTableData* table = owned.get();
        database.AddTableData(std::move(owned));
        TOAKFieldDefs fields;
        TOAKFieldDef* field = fields.Add();
        field->SetName("N");
        field->SetFieldType(aftLargeInt, 0);
        TOAKIndexDefs indexes;
        TOAKConstraintDefs constraints;
        table->CreateTable(&cursor, fields, constraints, indexes);
        cursor.Attach(table);
        for (int64_t i = 0; i < 300; ++i) {
            std::memset(cursor.Buffer(), 0, static_cast<size_t>(cursor.GetRecordBufferSize()));
            SetFieldData(0, table->GetFieldManager()->GetFieldDefs(), &i, cursor.Buffer());
            ASSERT_TRUE(table->InsertRecord(&cursor));
        }
        ASSERT_NE(nullptr, table->GetTemporaryRecordManager()->GetSpillFile());
        EXPECT_EQ(folder.Names(), std::vector<std::string>());
        cursor.Detach();
        database.DisconnectSession(&session);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>());
}

}  // namespace
