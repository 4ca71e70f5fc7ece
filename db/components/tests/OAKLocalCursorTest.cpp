#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "db/components/OAKLocalBLOBStream.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKTableData.h"
#include "db/storage/OAKVariant.h"
#include "testing/TempFolder.h"
#include "testing/ChildProcess.h"
#include "testing/db/OAKTestUtil.h"
#include "platform/os/Collation.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"

namespace {

enum class TDatabaseKind { Memory, File, SharedFile };

std::string KindName(const ::testing::TestParamInfo<TDatabaseKind>& info) {
    switch (info.param) {
        case TDatabaseKind::Memory: return "Memory";
        case TDatabaseKind::File: return "File";
        case TDatabaseKind::SharedFile: return "SharedFile";
    }
    return "";
}

// A topic table with rows of three areas, in "MEMORY" or in a database file opened by one session or shared
// between processes; the table goes with the test.
class LocalCursor : public ::testing::TestWithParam<TDatabaseKind> {
protected:
    void SetUp() override {
        OpenSpecialDatabases();
        if (GetParam() == TDatabaseKind::Memory) {
            session = NewSession("MEMORY");
        } else {
            session = NewSession("Topics", folder.File("topics.oak"));
            session->CreateDatabase();
            session->SetMultiUser(GetParam() == TDatabaseKind::SharedFile);
        }
        session->SetConnected(true);
        CreateTopicTable(*session, TableName(), true);
        topics = std::make_unique<TTopicCursor>(*session, TableName());
        topics->Open();
        for (const auto& [activity, area] : Rows) ASSERT_EQ(topics->Insert(activity, area), crOK);
    }
    void TearDown() override {
        topics.reset();
        if (GetParam() == TDatabaseKind::Memory) {
            TOAKLocalCursor cursor;
            cursor.SetSession(session.get());
            for (const AnsiString& name : {TableName(), AnsiString("Other"), AnsiString("Unique")}) {
                cursor.SetTableName(name);
                if (session->TableExists(name)) cursor.DeleteTable();
            }
        }
        session->SetConnected(false);
    }
    static AnsiString TableName() { return "Topic"; }
    static std::vector<std::string> Sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    const std::vector<std::pair<std::string, std::string>> Rows = {
        {"Painting", "CD"}, {"Counting", "MD"}, {"Singing", "CD"}, {"Stories", "CLL"}, {"Collage", "CD"}};
    TTempFolder folder;
    std::unique_ptr<TOAKLocalSession> session;
    std::unique_ptr<TTopicCursor> topics;
};

TEST_P(LocalCursor, NavigatesInPhysicalAndIndexOrder) {
    EXPECT_EQ(topics->Activities(),
              (std::vector<std::string>{"Painting", "Counting", "Singing", "Stories", "Collage"}));
    EXPECT_EQ((*topics)->GetRecordCount(), 5);
    topics->UseIndex("Area");
    EXPECT_EQ((*topics)->GetIndexName(), "IndexName");
    const std::vector<std::string> byArea = topics->Activities();
    ASSERT_EQ(byArea.size(), 5u);
    EXPECT_EQ(Sorted({byArea[0], byArea[1], byArea[2]}), (std::vector<std::string>{"Collage", "Painting", "Singing"}));
    EXPECT_EQ(byArea[3], "Stories");
    EXPECT_EQ(byArea[4], "Counting");
    // Record numbers follow the index; going to one reads it.
    (*topics)->SetRecNo(4);
    ASSERT_EQ((*topics)->GetRecord(grmCurrent), nrFound);
    EXPECT_EQ(topics->Text(tcActivity), "Stories");
    EXPECT_EQ((*topics)->GetRecNo(), 4);
    // From either end back in, never round past it.
    for (const char* index : {"Area", ""}) {
        SCOPED_TRACE(index);
        topics->UseIndex(index);
        (*topics)->Last();
        EXPECT_EQ((*topics)->GetRecord(grmNext), nrEOF);
        ASSERT_EQ((*topics)->GetRecord(grmPrior), nrFound);
        EXPECT_EQ(topics->Text(tcActivity), *index ? "Counting" : "Collage");
        (*topics)->First();
        EXPECT_EQ((*topics)->GetRecord(grmPrior), nrBOF);
        ASSERT_EQ((*topics)->GetRecord(grmNext), nrFound);
        EXPECT_EQ(topics->Text(tcActivity), *index ? byArea[0] : "Painting");
    }
    // An index named on a cursor just opened is found among its table's indexes.
    TTopicCursor named(*session, TableName());
    named.Open();
    named->SetIndexName("IndexName");
    EXPECT_EQ(named.Activities(), byArea);
}

TEST_P(LocalCursor, EditPostCancelAndDeleteChangeTheStoredRows) {
    ASSERT_TRUE(topics->Find("Counting"));
    ASSERT_EQ(topics->Edit(), crOK);
    topics->SetText(tcAspect, "Shapes");
    EXPECT_EQ(topics->Post(), crOK);

    ASSERT_TRUE(topics->Find("Singing"));
    ASSERT_EQ(topics->Edit(), crOK);
    topics->SetText(tcActivity, "Dancing");
    EXPECT_EQ(topics->Cancel(), crOK);

    ASSERT_TRUE(topics->Find("Stories"));
    EXPECT_EQ(topics->Delete(), crOK);

    EXPECT_EQ(topics->Activities(), (std::vector<std::string>{"Painting", "Counting", "Singing", "Collage"}));
    ASSERT_TRUE(topics->Find("Counting"));
    EXPECT_EQ(topics->Text(tcAspect), "Shapes");
    EXPECT_EQ((*topics)->GetRecordCount(), 4);
}

// Another cursor of the process changes or deletes the row after this cursor read it: the edit (multi-user,
// where the edit rereads the row) or the post answers with the result code, the stored row is kept and this
// cursor's buffer is left as it was.
TEST_P(LocalCursor, ChangesUnderneathGiveTheirResultCodes) {
    TTopicCursor other(*session, TableName());
    other.Open();
    auto editAndPost = [&](const char* aspect) {
        int32_t result = topics->Edit();
        if (result != crOK) return result;
        topics->SetText(tcAspect, aspect);
        return topics->Post();
    };

    ASSERT_TRUE(topics->Find("Painting"));
    ASSERT_TRUE(other.Find("Painting"));
    ASSERT_EQ(other.Edit(), crOK);
    other.SetText(tcAspect, "theirs");
    ASSERT_EQ(other.Post(), crOK);
    EXPECT_EQ(editAndPost("mine"), crUpdateModified);
    EXPECT_NE(topics->Text(tcAspect), "theirs");
    EXPECT_EQ(topics->Delete(), crDeleteModified);

    ASSERT_TRUE(topics->Find("Counting"));
    ASSERT_TRUE(other.Find("Counting"));
    ASSERT_EQ(other.Delete(), crOK);
    EXPECT_EQ(editAndPost("late"), crUpdateDeleted);
    EXPECT_EQ(topics->Text(tcActivity), "Counting");
    EXPECT_EQ(topics->Delete(), crDeleteDeleted);

    ASSERT_TRUE(other.Find("Painting"));
    EXPECT_EQ(other.Text(tcAspect), "theirs");
    EXPECT_EQ(other.Activities().size(), 4u);
}

TEST_P(LocalCursor, BookmarksComeBackToTheirRecord) {
    ASSERT_TRUE(topics->Find("Singing"));
    void* bookmark = (*topics)->SavePosition();
    ASSERT_TRUE(topics->Find("Collage"));
    (*topics)->RestorePosition(bookmark);
    (*topics)->FreePosition(bookmark);
    ASSERT_EQ((*topics)->GetRecord(grmCurrent), nrFound);
    EXPECT_EQ(topics->Text(tcActivity), "Singing");
    ASSERT_TRUE(topics->Next());
    EXPECT_EQ(topics->Text(tcActivity), "Stories");
}

TEST_P(LocalCursor, AreaFilterKeepsExactlyItsRowsWithAndWithoutTheIndex) {
    for (const char* index : {"", "Area"}) {
        SCOPED_TRACE(index);
        topics->UseIndex(index);
        (*topics)->SetFilter("Area = 'CD'", false, false);
        EXPECT_EQ(Sorted(topics->Activities()), (std::vector<std::string>{"Collage", "Painting", "Singing"}));
        EXPECT_EQ((*topics)->GetRecordCount(), 3);
        // A row posted into the area while filtered shows at once; one moved out goes.
        ASSERT_EQ(topics->Insert("Modelling", "CD"), crOK);
        ASSERT_TRUE(topics->Find("Painting"));
        ASSERT_EQ(topics->Edit(), crOK);
        topics->SetText(tcArea, "PD");
        ASSERT_EQ(topics->Post(), crOK);
        EXPECT_EQ(Sorted(topics->Activities()), (std::vector<std::string>{"Collage", "Modelling", "Singing"}));
        // Back as it was for the next pass.
        ASSERT_TRUE(topics->Find("Modelling"));
        ASSERT_EQ(topics->Delete(), crOK);
        (*topics)->CancelFilter();
        ASSERT_TRUE(topics->Find("Painting"));
        ASSERT_EQ(topics->Edit(), crOK);
        topics->SetText(tcArea, "CD");
        ASSERT_EQ(topics->Post(), crOK);
        EXPECT_EQ(topics->Activities().size(), 5u);
    }
    EXPECT_EQ(NativeErrorOf([&] { (*topics)->SetFilter("Area = ", false, false); }), 30501);
    EXPECT_FALSE((*topics)->HasFilter());
}

TEST_P(LocalCursor, LocateAndKeySearchesFindOrLeaveThePosition) {
    ASSERT_TRUE(topics->Find("Counting"));
    EXPECT_TRUE((*topics)->Locate("Activity", Variant("Stories"), false, false));
    EXPECT_EQ(topics->Text(tcActivity), "Stories");
    EXPECT_TRUE((*topics)->Locate("Area;Activity", VarArrayOf({"cd", "sing"}), true, true));
    EXPECT_EQ(topics->Text(tcActivity), "Singing");
    EXPECT_FALSE((*topics)->Locate("Activity", Variant("Juggling"), false, false));
    ASSERT_EQ((*topics)->GetRecord(grmCurrent), nrFound);
    EXPECT_EQ(topics->Text(tcActivity), "Singing");

    TOAKVariant value;
    value.SetAsString("Collage");
    EXPECT_TRUE((*topics)->LocateByField("Activity", eoEqual, value));
    EXPECT_EQ(topics->Text(tcActivity), "Collage");

    // A key search on the area index.
    topics->UseIndex("Area");
    std::vector<uint8_t> key(static_cast<size_t>((*topics)->GetRecordBufferSize()));
    (*topics)->InitRecord(key.data(), false);
    TOAKVariant area;
    area.SetAsString("MD");
    (*topics)->SetFieldValue(area, tcArea, key.data(), false);
    (*topics)->SetKeyBuffer(key.data());
    ASSERT_TRUE((*topics)->FindKey(scEqual));
    ASSERT_EQ((*topics)->GetRecord(grmCurrent), nrFound);
    EXPECT_EQ(topics->Text(tcActivity), "Counting");
    area.SetAsString("PD");
    (*topics)->SetFieldValue(area, tcArea, key.data(), false);
    EXPECT_FALSE((*topics)->FindKey(scEqual));
    ASSERT_EQ((*topics)->GetRecord(grmCurrent), nrFound);
    EXPECT_EQ(topics->Text(tcActivity), "Counting");
    (*topics)->SetKeyBuffer(nullptr);
}

TEST_P(LocalCursor, BlobAndMemoColumnsKeepTheirBytes) {
    TOAKTableData* table = (*topics)->GetTableData();
    ASSERT_TRUE(topics->Find("Stories"));
    ASSERT_EQ(topics->Edit(), crOK);
    const std::string notes = "Read aloud, then retell with puppets.";
    std::vector<uint8_t> picture(5000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
    TOAKBlobDescriptor descriptor;
    descriptor.Length = static_cast<int64_t>(notes.size());
    table->SetBlobData(&**topics, (*topics)->GetCurrentRecord(), tcNotes,
                       reinterpret_cast<const uint8_t*>(notes.data()), descriptor);
    descriptor.Length = static_cast<int64_t>(picture.size());
    table->SetBlobData(&**topics, (*topics)->GetCurrentRecord(), tcPicture, picture.data(), descriptor);
    ASSERT_EQ(topics->Post(), crOK);

    TTopicCursor reader(*session, TableName());
    reader.Open();
    ASSERT_TRUE(reader.Find("Stories"));
    std::vector<uint8_t> data;
    table->GetBlobData(&*reader, reader->GetCurrentRecord(), tcNotes, data, descriptor);
    EXPECT_EQ(std::string(data.begin(), data.end()), notes);
    table->GetBlobData(&*reader, reader->GetCurrentRecord(), tcPicture, data, descriptor);
    EXPECT_EQ(data, picture);
    ASSERT_TRUE(reader.Find("Painting"));
    table->GetBlobData(&*reader, reader->GetCurrentRecord(), tcNotes, data, descriptor);
    EXPECT_TRUE(data.empty());

    EXPECT_EQ(NativeErrorOf([&] { reader->OpenBlob(false, false, true, 1, 11); }), 10110);
    EXPECT_EQ(NativeErrorOf([&] { reader->CloseBlob(-1); }), 10118);
}

// BLOB and memo columns read and written through the cursor's streams.
TEST_P(LocalCursor, BlobStreamsWriteOnPostAndReadBack) {
    std::vector<uint8_t> picture(100000);
    for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 31 + i / 256);
    const std::string notes = "Sing the song twice, then clap the rhythm.";
    auto write = [&](int32_t column, const void* data, size_t size) {
        TOAKStream* stream = (*topics)->OpenBlob(false, true, false, bomReadWrite, column);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Write(data, static_cast<int32_t>(size)), static_cast<int32_t>(size));
    };
    auto read = [&](TTopicCursor& cursor, int32_t column) {
        TOAKStream* stream = cursor->OpenBlob(false, false, true, bomRead, column);
        std::vector<uint8_t> bytes;
        if (stream == nullptr) return bytes;
        bytes.resize(static_cast<size_t>(stream->GetSize()));
        EXPECT_EQ(stream->Read(bytes.data(), static_cast<int32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
        EXPECT_EQ(NativeErrorOf([&] { stream->Write("x", 1); }), 10115);
        cursor->CloseBlob(column);
        return bytes;
    };

    ASSERT_TRUE(topics->Find("Singing"));
    ASSERT_EQ(topics->Edit(), crOK);
    write(tcNotes, notes.data(), notes.size());
    write(tcPicture, picture.data(), picture.size());
    // One writable stream per column; readers may join it.
    EXPECT_EQ(NativeErrorOf([&] { (*topics)->OpenBlob(false, true, false, bomWrite, tcNotes); }), 10115);
    EXPECT_NE((*topics)->OpenBlob(false, true, false, bomRead, tcNotes), nullptr);
    EXPECT_EQ(NativeErrorOf([&] { (*topics)->OpenBlob(false, true, false, bomRead, tcPicture + 1); }), 10110);
    ASSERT_EQ(topics->Post(), crOK);

    TTopicCursor reader(*session, TableName());
    reader.Open();
    ASSERT_TRUE(reader.Find("Singing"));
    const std::vector<uint8_t> readNotes = read(reader, tcNotes);
    EXPECT_EQ(std::string(readNotes.begin(), readNotes.end()), notes);
    EXPECT_EQ(read(reader, tcPicture), picture);

    // A cancelled edit keeps the stored value.
    ASSERT_TRUE(topics->Find("Singing"));
    ASSERT_EQ(topics->Edit(), crOK);
    write(tcNotes, "draft", 5);
    EXPECT_EQ(topics->Cancel(), crOK);
    ASSERT_TRUE(reader.Find("Singing"));
    const std::vector<uint8_t> kept = read(reader, tcNotes);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), notes);
}

// In a database file a transaction's changes last only when committed.
TEST_P(LocalCursor, RolledBackChangesGoAndCommittedOnesStay) {
    if (GetParam() == TDatabaseKind::Memory) GTEST_SKIP() << "memory tables keep their records outside the page store";
    session->StartTransaction();
    ASSERT_EQ(topics->Insert("Puppets", "CLL"), crOK);
    ASSERT_TRUE(topics->Find("Painting"));
    ASSERT_EQ(topics->Delete(), crOK);
    session->Rollback();
    EXPECT_EQ(topics->Activities(),
              (std::vector<std::string>{"Painting", "Counting", "Singing", "Stories", "Collage"}));
    session->StartTransaction();
    ASSERT_EQ(topics->Insert("Puppets", "CLL"), crOK);
    ASSERT_TRUE(topics->Find("Counting"));
    ASSERT_EQ(topics->Edit(), crOK);
    topics->SetText(tcAspect, "Shapes");
    ASSERT_EQ(topics->Post(), crOK);
    session->Commit(true);
    TTopicCursor reader(*session, TableName());
    reader.Open();
    EXPECT_TRUE(reader.Find("Puppets"));
    ASSERT_TRUE(reader.Find("Counting"));
    EXPECT_EQ(reader.Text(tcAspect), "Shapes");
}

// An insert tries the record page it used last first. A rolled-back insert that added that page gave its number
// back: the next insert reads what is stored under it, finds no page of its table, and adds a page of its own,
// which takes the same number.
TEST_P(LocalCursor, AnInsertAfterARollbackAddsItsPageUnderTheNumberGivenBack) {
    if (GetParam() == TDatabaseKind::Memory) GTEST_SKIP() << "memory tables keep their records outside the page store";
    CreateTopicTable(*session, "Other");
    TTopicCursor other(*session, "Other");
    other.Open();
    session->StartTransaction();
    ASSERT_EQ(other.Insert("Puppets", "CLL"), crOK);
    session->Rollback();
    ASSERT_EQ(other.Insert("Kites", "UW"), crOK);
    ASSERT_EQ(other.Insert("Boats", "UW"), crOK);
    EXPECT_EQ(Sorted(other.Activities()), (std::vector<std::string>{"Boats", "Kites"}));
}

TEST_P(LocalCursor, TableOperationsCheckNames) {
    topics->Close();
    CreateTopicTable(*session, "Other");
    TOAKLocalCursor cursor;
    cursor.SetSession(session.get());
    cursor.SetTableName(TableName());
    EXPECT_EQ(NativeErrorOf([&] { cursor.RenameTable(TableName()); }), 30452);
    EXPECT_EQ(NativeErrorOf([&] { cursor.RenameTable("OTHER"); }), 30451);
    // A change of letter case renames the table.
    cursor.RenameTable(AnsiUpperCase(TableName()));
    EXPECT_TRUE(session->TableExists(AnsiUpperCase(TableName())));
    cursor.RenameTable(TableName());

    cursor.EmptyTable();
    topics->Open();
    EXPECT_EQ(topics->Activities().size(), 0u);
    topics->Close();

    // Tables of shared files are not deleted here: the disk table still unlocks its locks file after deleting it.
    if (GetParam() == TDatabaseKind::SharedFile) return;
    cursor.SetTableName("Other");
    cursor.DeleteTable();
    EXPECT_FALSE(session->TableExists("Other"));
    EXPECT_EQ(NativeErrorOf([&] { cursor.DeleteTable(); }), 20132);
    EXPECT_EQ(NativeErrorOf([&] { cursor.EmptyTable(); }), 20133);
    EXPECT_EQ(NativeErrorOf([&] { cursor.RenameTable("x"); }), 20134);
    if (GetParam() != TDatabaseKind::Memory) {
        EXPECT_NE(NativeErrorOf([&] { cursor.OpenTable(nullptr, nullptr, nullptr); }), 0);
        return;
    }
    EXPECT_EQ(NativeErrorOf([&] { cursor.OpenTable(nullptr, nullptr, nullptr); }), 10028);
    // A design cursor on a memory table makes it from the definitions and drops it again when it closes.
    TOAKFieldDefs fields;
    TOAKFieldDef* field = fields.Add();
    field->SetName("A");
    field->SetFieldType(aftInteger, 0);
    cursor.SetDesign(true);
    cursor.SetInMemory(true);
    cursor.OpenTable(&fields, nullptr, nullptr);
    EXPECT_TRUE(session->TableExists("Other"));
    cursor.CloseTable();
    EXPECT_FALSE(session->TableExists("Other"));
}

TEST_P(LocalCursor, DefinitionsReadAgainFollowARenameAndTheProjection) {
    // The cursor copies its table's columns again only when they changed; its own rename changes them, and a
    // projection shows its columns until it is dropped.
    TOAKLocalCursor& cursor = **topics;
    const auto shown = [&] {
        const TOAKFieldDefs& visible = cursor.GetVisibleFieldDefs();
        std::string names = std::to_string(visible.Count());
        for (int32_t i = 0; i < std::min(visible.Count(), 2); ++i) names += " " + visible.GetItem(i)->GetName();
        return names;
    };
    cursor.ReadTableDefs();
    ASSERT_EQ(shown(), "11 Activity Area");
    cursor.RenameField("Area", "Zone");
    EXPECT_EQ(shown(), "11 Activity Zone");
    EXPECT_EQ(cursor.GetFieldDefs().GetItem(1)->GetName(), "Zone");
    TStringList fields, aliases;
    fields.Add("Zone");
    aliases.Add("Z");
    cursor.SetProjection(fields, aliases);
    cursor.SetProjectionFlag(true);
    cursor.ReadTableDefs();
    EXPECT_EQ(shown(), "1 Z");
    cursor.SetProjectionFlag(false);
    cursor.ReadTableDefs();
    EXPECT_EQ(shown(), "11 Activity Zone");
}

TEST_P(LocalCursor, AProjectionOfTheOpeningsColumnsShowsEachAsOftenAsNamed) {
    // The projection takes its columns from the plain copy the opening made: a column named twice, a projection
    // that fails and one made on top of another each still show the table's definitions.
    TOAKLocalCursor& cursor = **topics;
    const auto shown = [&] {
        const TOAKFieldDefs& visible = cursor.GetVisibleFieldDefs();
        std::string text;
        for (int32_t i = 0; i < visible.Count(); ++i) {
            const TOAKFieldDef& def = *visible.GetItem(i);
            text += (i > 0 ? "," : "") + def.GetName() + ":" + std::to_string(def.GetRecordColumnNo()) + ":" +
                    std::to_string(def.GetSize()) + ":" + std::to_string(def.GetBufferOffset());
        }
        return text;
    };
    const TOAKFieldDef& area = *cursor.GetFieldDefs().GetItem(1);
    const std::string areaDef = std::to_string(area.GetSize()) + ":" + std::to_string(area.GetBufferOffset());
    const auto project = [&](std::initializer_list<const char*> names, std::initializer_list<const char*> aliases) {
        TStringList fields, newNames;
        for (const char* name : names) fields.Add(name);
        for (const char* alias : aliases) newNames.Add(alias);
        cursor.SetProjection(fields, newNames);
    };
    EXPECT_EQ(NativeErrorOf([&] { project({"Area", "Nope"}, {"", ""}); }), 10323);
    ASSERT_EQ(cursor.GetVisibleFieldDefs().Count(), 11) << "a failed projection keeps the opening's columns";
    project({"Area", "area"}, {"", "B"});
    EXPECT_EQ(shown(), "Area:1:" + areaDef + ",B:1:" + areaDef);
    project({"Area"}, {"C"});
    EXPECT_EQ(shown(), "C:1:" + areaDef);
}

TEST_P(LocalCursor, ConstraintViolationRaisesAndLeavesTheCursorUsable) {
    CreateCodeTable(*session, "Unique");
    TTopicCursor codes(*session, "Unique");
    codes.Open();
    codes->InitRecord(codes->GetCurrentRecord(), true);
    codes.SetText(0, "A");
    codes->PostRecord(true);
    ASSERT_EQ(codes->GetLastResult(), crOK);
    EXPECT_EQ(NativeErrorOf([&] { codes->PostRecord(true); }), 30320);
    codes.SetText(0, "B");
    codes->PostRecord(true);
    EXPECT_EQ(codes->GetLastResult(), crOK);
    EXPECT_EQ(codes->GetRecordCount(), 2);
}

// Sixty rows "r10".."r69" of the areas CD, MD and CLL in turn, after the five of the fixture.
class LocalCursorWalk : public LocalCursor {
protected:
    void SetUp() override {
        LocalCursor::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 10; i < 70; ++i) ASSERT_EQ(topics->Insert("r" + std::to_string(i), kAreas[i % 3]), crOK);
    }
    // The "CD" rows after the one named (all with no name), as a fresh cursor of the session reads them in the
    // order of the index on the column named (physical order with none).
    std::vector<std::string> FreshAfter(const std::string& activity, const std::string& index = "") {
        TTopicCursor fresh(*session, TableName());
        fresh.Open();
        fresh.UseIndex(index);
        std::vector<std::string> rows;
        bool after = activity.empty();
        for (bool more = fresh.First(); more; more = fresh.Next()) {
            if (after && fresh.Text(tcArea) == "CD") rows.push_back(fresh.Text(tcActivity));
            after = after || fresh.Text(tcActivity) == activity;
        }
        return rows;
    }
    static int64_t Walks(TTopicCursor& cursor) { return cursor->GetTableData()->GetIndexWalkCount(); }

    static constexpr const char* kAreas[] = {"CD", "MD", "CLL"};
};

// The index on "Area" serves the filter while the rows come in physical order or in the order of another index:
// the walk reads the index on "Area" once or twice, not once for every step, whichever way it goes.
TEST_P(LocalCursorWalk, FilterServedByAnotherIndexWalksItOnce) {
    for (const char* order : {"", "Activity"}) {
        SCOPED_TRACE(order);
        topics->UseIndex(order);
        (*topics)->SetFilter("Area = 'CD'", false, false);
        const int64_t before = Walks(*topics);
        const std::vector<std::string> forward = topics->Activities();
        EXPECT_EQ(forward.size(), 23u);
        EXPECT_EQ(forward, FreshAfter("", order));
        std::vector<std::string> backward;
        (*topics)->Last();
        while ((*topics)->GetRecord(grmPrior) == nrFound) backward.push_back(topics->Text(tcActivity));
        EXPECT_EQ(backward, std::vector<std::string>(forward.rbegin(), forward.rend()));
        // A walk at every step would make dozens.
        EXPECT_LE(Walks(*topics) - before, 2);
    }
}

// Changes made between two steps of a filtered walk (in physical order or by another index), by another cursor or
// another session, leave the walk going on exactly as a fresh one would: rows added or moved into the area ahead
// show, rows moved out or deleted go.
TEST_P(LocalCursorWalk, FilteredWalkSeesChangesMadeBetweenItsSteps) {
    TTopicCursor other(*session, TableName());
    other.Open();
    std::unique_ptr<TOAKLocalSession> second;
    std::unique_ptr<TTopicCursor> theirs;
    if (GetParam() != TDatabaseKind::Memory) {
        second = NewSession("Topics", folder.File("topics.oak"));
        second->SetMultiUser(GetParam() == TDatabaseKind::SharedFile);
        second->SetConnected(true);
        theirs = std::make_unique<TTopicCursor>(*second, TableName());
        theirs->Open();
    }
    const auto setArea = [](TTopicCursor& cursor, const std::string& activity, const std::string& area) {
        ASSERT_TRUE(cursor.Find(activity));
        ASSERT_EQ(cursor.Edit(), crOK);
        cursor.SetText(tcArea, area);
        ASSERT_EQ(cursor.Post(), crOK);
    };
    const auto remove = [](TTopicCursor& cursor, const std::string& activity) {
        ASSERT_TRUE(cursor.Find(activity));
        ASSERT_EQ(cursor.Delete(), crOK);
    };
    struct TCase {
        const char* Name;
        bool SecondSession;
        std::function<void()> Change;
    };
    int added = 0;
    // The rows each case changes, one set for the walk in physical order and one for the walk by "Activity".
    const char* const rows[2][6] = {{"r44", "r48", "r51", "r60", "r54", "r57"},
                                    {"r41", "r45", "r66", "r63", "r69", "r39"}};
    const char* const* row = rows[0];
    const std::vector<TCase> cases = {
        {"insert", false, [&] { ASSERT_EQ(other.Insert("n" + std::to_string(added++), "CD"), crOK); }},
        {"move in", false, [&] { setArea(other, row[0], "CD"); }},
        {"move out", false, [&] { setArea(other, row[1], "MD"); }},
        {"delete", false, [&] { remove(other, row[2]); }},
        {"move out in an open transaction", false,
         [&] {
             session->StartTransaction();
             setArea(other, row[3], "MD");
         }},
        {"delete in a rolled back transaction", false,
         [&] {
             session->StartTransaction();
             remove(other, row[4]);
             ASSERT_TRUE(topics->Next());
             session->Rollback();
         }},
        {"other session's commit", true,
         [&] {
             second->StartTransaction();
             setArea(*theirs, row[5], "CLL");
             ASSERT_EQ(theirs->Insert("n" + std::to_string(added++), "CD"), crOK);
             ASSERT_TRUE(topics->Next());
             second->Commit(true);
         }},
    };
    for (const char* order : {"", "Activity"}) {
        row = rows[*order ? 1 : 0];
        topics->UseIndex(order);
        (*topics)->SetFilter("Area = 'CD'", false, false);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(order) + " " + c.Name);
            if (c.SecondSession && !second) continue;
            if (GetParam() == TDatabaseKind::Memory && std::string(c.Name).find("transaction") != std::string::npos)
                continue;
            ASSERT_TRUE(topics->First());
            for (int i = 0; i < 10; ++i) ASSERT_TRUE(topics->Next());
            c.Change();
            if (HasFatalFailure()) return;
            const std::string at = topics->Text(tcActivity);
            std::vector<std::string> rest;
            while (topics->Next()) rest.push_back(topics->Text(tcActivity));
            EXPECT_EQ(rest, FreshAfter(at, order));
            if (session->GetInTransaction()) session->Commit(true);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, LocalCursorWalk,
                         ::testing::Values(TDatabaseKind::Memory, TDatabaseKind::File, TDatabaseKind::SharedFile),
                         KindName);

INSTANTIATE_TEST_SUITE_P(Databases, LocalCursor,
                         ::testing::Values(TDatabaseKind::Memory, TDatabaseKind::File, TDatabaseKind::SharedFile),
                         KindName);

}  // namespace

namespace {

// A post refused by a constraint after it drew the next autoincrement value leaves no gap in the numbers, also in
// a transaction, where a post finds the table's state as the post before it left it.
TEST(LocalCursorFile, ARefusedPostLeavesNoGapInTheAutoincrementNumbers) {
    OpenSpecialDatabases();
    TTempFolder folder;
    auto session = NewSession("Numbers", folder.File("numbers.oak"));
    session->CreateDatabase();
    session->SetConnected(true);
    CreateCodeTable(*session, "Numbered", true);
    TTopicCursor numbered(*session, "Numbered");
    numbered.Open();
    for (bool inTransaction : {false, true}) {
        if (inTransaction) session->StartTransaction();
        const std::string first = inTransaction ? "C" : "A";
        ASSERT_EQ(numbered.Insert(first, ""), crOK);
        EXPECT_EQ(NativeErrorOf([&] { numbered.Insert(first, ""); }), 30320);
        ASSERT_EQ(numbered.Insert(inTransaction ? "D" : "B", ""), crOK);
        if (inTransaction) session->Commit(true);
    }
    std::vector<std::string> numbers;
    for (bool more = numbered.First(); more; more = numbered.Next())
        numbers.push_back(numbered.Text(0) + numbered.Text(2));
    EXPECT_EQ(numbers, (std::vector<std::string>{"A1", "B2", "C3", "D4"}));
    numbered.Close();
    session->SetConnected(false);
}

// "TEMP" tables are appended to and read, never changed row by row.
TEST(LocalCursorTemporary, RowsAreAppendedAndReadButNeverEdited) {
    OpenSpecialDatabases();
    auto session = NewSession("TEMP");
    session->SetConnected(true);
    CreateTopicTable(*session, "Plans");
    {
        TTopicCursor plans(*session, "Plans");
        plans.Open();
        for (const char* activity : {"Painting", "Counting", "Singing"})
            ASSERT_EQ(plans.Insert(activity, activity[0] == 'C' ? "MD" : "CD"), crOK);
        plans->SetFilter("Area = 'CD'", false, false);
        EXPECT_EQ(plans.Activities(), (std::vector<std::string>{"Painting", "Singing"}));
        ASSERT_TRUE(plans.Find("Singing"));
        EXPECT_EQ(plans.Edit(), crUpdateTemporary);
        EXPECT_EQ(plans.Delete(), crDeleteTemporary);
        EXPECT_EQ(plans->GetLastAutoincValue(0), 0);
        plans->CancelFilter();
        EXPECT_EQ(plans->GetRecordCount(), 3);
    }
    session->SetConnected(false);
    // The database and its table outlive the session.
    auto later = NewSession("TEMP");
    later->SetConnected(true);
    EXPECT_TRUE(later->TableExists("Plans"));
    TOAKLocalCursor cursor;
    cursor.SetSession(later.get());
    cursor.SetTableName("Plans");
    cursor.DeleteTable();
    EXPECT_FALSE(later->TableExists("Plans"));
}

}  // namespace
