// Tables whose stored bytes are damaged in ways the storage cannot see: the table component reports them with the
// engine's error and frees what it holds.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKMemoryManager.h"
#include "db/storage/OAKTableData.h"
#include "testing/TempFolder.h"
#include "platform/data/Fields.h"

namespace {

// Answers the native error code, a space and the message, so a test can match the code by its
// first six characters, as in "10603 ". An action that ends normally gives "none". Exceptions of
// other types pass through and fail the test.
std::string EngineFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const EOAKException& e) {
        return std::to_string(e.GetNativeError()) + " " + e.GetMessage();
    }
    return "none";
}

// Each test gets its own folder with a fresh database file holding an empty "Topic" and an empty
// "Dates" table. The engine is initialised before the first session and finalised after the last
// component is gone.
class OAKDamagedTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        OAKMainInitialization();
        FileName = Folder.File("damaged.oak");
        NewSession("Topics", FileName)->CreateDatabase();
        auto session = NewSession("Topics", FileName);
        session->SetConnected(true);
        CreateTopicTable(*session, "Topic", true);
        // The order of these fields matters: the cases of the date test address them by position,
        // 0 for Planned, 1 for Starts and 2 for Stamp.
        TOAKFieldDefs fields;
        TOAKFieldDef* field = fields.Add();
        field->SetName("Planned");
        field->SetFieldType(aftDate, 0);
        field = fields.Add();
        field->SetName("Starts");
        field->SetFieldType(aftTime, 0);
        field = fields.Add();
        field->SetName("Stamp");
        field->SetFieldType(aftDateTime, 0);
        TOAKIndexDefs indexes;
        TOAKConstraintDefs constraints;
        TOAKLocalCursor cursor;
        cursor.SetSession(session.get());
        cursor.SetTableName("Dates");
        cursor.CreateTable(&fields, &indexes, &constraints);
    }
    void TearDown() override {
        // The components have to go while the engine is still initialised.
        Form.reset();
        OAKMainFinalization();
    }
    // The first call also builds the form and an open database component; later calls reuse them
    // until Form is reset. The form owns the returned table, so callers must not delete it or use
    // it after the reset.
    TOAKTable* OpenTable(const char* name) {
        if (!Form) {
            Form = std::make_unique<TComponent>(nullptr);
            auto* database = new TOAKDatabase(Form.get());
            database->SetDatabaseName("Topics");
            database->SetDatabaseFileName(FileName);
            database->Open();
        }
        auto* table = new TOAKTable(Form.get());
        table->SetDatabaseName("Topics");
        table->SetTableName(name);
        table->Open();
        return table;
    }

    TTempFolder Folder;
    std::string FileName;
    std::unique_ptr<TComponent> Form;
};

}  // namespace

// The time limits follow from the day's length: 24 * 60 * 60 * 1000 = 86400000, so -1 and 86400000
// lie just outside the range 0 to 86399999. In the last case only the time half of the stamp is a
// whole day too long.
TEST_F(OAKDamagedTableTest, StoredDatesAndTimesOutOfRangeRaiseTheEngineErrorNamingFieldAndTable) {
    struct Case {
        int32_t Column;
        int32_t Day;
        int32_t Milliseconds;
        const char* Field;
    };
    const Case cases[] = {{0, 0, 0, "Planned"},       {0, 3652060, 0, "Planned"}, {1, 0, -1, "Starts"},
                          {1, 0, 86400000, "Starts"}, {2, -4, 0, "Stamp"},        {2, 700000, 86400000, "Stamp"}};
    for (const Case& c : cases) {
        {
            // Session and cursor live only in this inner block, so the file is released before the
            // table component opens it.
            auto session = NewSession("Topics", FileName);
            session->SetConnected(true);
            TOAKLocalCursor cursor;
            cursor.SetSession(session.get());
            cursor.SetTableName("Dates");
            // Removes the row of the case before, so the record the component stands on after
            // opening is the one written here.
            cursor.EmptyTable();
            cursor.OpenTable(nullptr, nullptr, nullptr);
            uint8_t* record = cursor.AllocRecordBuffer();
            cursor.SetCurrentRecord(record);
            cursor.InitRecord(record, true);
            uint8_t value[8];
            if (c.Column == 0)
                std::memcpy(value, &c.Day, 4);
            else if (c.Column == 1)
                std::memcpy(value, &c.Milliseconds, 4);
            else {
                // A stamp is eight bytes, the day in the first four and the milliseconds in the
                // last four.
                std::memcpy(value, &c.Day, 4);
                std::memcpy(value + 4, &c.Milliseconds, 4);
            }
            SetFieldData(c.Column, cursor.GetFieldDefs(), value, record);
            cursor.PostRecord(true);
            // The cursor must let go of the buffer before it is freed, or it would keep a pointer
            // to released memory.
            cursor.SetCurrentRecord(nullptr);
            cursor.FreeRecordBuffer(record);
            cursor.CloseTable();
        }
        TOAKTable* table = OpenTable("Dates");
        // Opening happens outside the guarded action: the table must open normally, and only
        // reading the field as text may raise the error.
        const std::string failure = EngineFailure([&] { table->FieldByName(c.Field)->GetAsString(); });
        EXPECT_EQ(failure.substr(0, 6), "10603 ") << failure;
        EXPECT_NE(failure.find(std::string("field '") + c.Field + "' in table 'Dates'"), std::string::npos) << failure;
        table->Close();
        // Closes the database component too, so the next case can write through a session of its
        // own.
        Form.reset();
    }
}

TEST_F(OAKDamagedTableTest, ACloseThatFailsPartWayStillFreesEveryBuffer) {
    // Taken after SetUp, so what the fixture itself still holds does not count in the comparison
    // at the end.
    const int64_t before = OAKMemoryManager().GetAllocated();
    TOAKTable* table = OpenTable("Topic");
    table->AppendRecord({Variant("Painting"), Variant("CD")});
    table->AppendRecord({Variant("Counting"), Variant("MD")});
    table->First();
    auto* cursor = dynamic_cast<TOAKLocalCursor*>(table->GetCursor());
    ASSERT_NE(cursor, nullptr);
    TOAKBaseFieldManager* fields = cursor->GetTableData()->GetFieldManager();
    // Releasing the BLOBs of each record buffer now fails; the table data goes with the last cursor.
    fields->GetFieldDefs().GetItem(tcNotes)->SetBLOBBlockSize(0);
    fields->RenewDefinitionsStamp();
    const std::string failure = EngineFailure([&] { table->Close(); });
    EXPECT_EQ(failure.substr(0, 6), "10421 ") << failure;
    // Although Close raised, the table must end up inactive and without a cursor, so that
    // destroying the form does not try to close it again.
    EXPECT_FALSE(table->GetActive());
    EXPECT_EQ(table->GetCursor(), nullptr);
    Form.reset();
    // The totals can be compared only now, since the form's database and table hold engine memory
    // until they are destroyed.
    EXPECT_EQ(OAKMemoryManager().GetAllocated(), before);
}
