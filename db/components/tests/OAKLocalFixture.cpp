/*
 * Builds sessions and tables for the local database tests and drives one table through a cursor
 * with dataset-style buffers. A session is set up first, then a table is created through a
 * short-lived cursor, and a TTopicCursor is opened on it by name. Reads fill the current record
 * buffer, SetText changes that buffer, and a post hands it to the engine. Changes answer with the
 * cursor's last result code, so a refused change comes back as a number to compare.
 */
#include "db/components/tests/OAKLocalFixture.h"

#include <cstring>

#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKVariant.h"
#include "platform/rtl/Strings.h"

// The session comes back configured but not connected, so the caller can still choose multi-user
// mode, create the database or connect.
std::unique_ptr<TOAKLocalSession> NewSession(const AnsiString& databaseName, const AnsiString& fileName) {
    auto session = std::make_unique<TOAKLocalSession>();
    session->SetDatabaseName(databaseName);
    session->SetDatabaseFileName(fileName);
    session->SetPageSize(4096);
    session->SetExtentSize(8);
    session->SetMaxConnections(8);
    return session;
}

// The order of the calls must match TTopicColumn, whose values are used as column numbers:
// Activity is 0, Aspect 3, EL1 to EL5 are 4 to 8. Without BLOBs the table ends at 8, so tcNotes
// and tcPicture name no column.
void AddTopicFields(TOAKFieldDefs& fields, bool withBlobs) {
    auto add = [&](const char* name, uint8_t type, int32_t size) {
        TOAKFieldDef* field = fields.Add();
        field->SetName(name);
        field->SetFieldType(type, size);
    };
    add("Activity", aftString, 60);
    add("Area", aftString, 10);
    add("Area of Provision", aftString, 40);
    add("Aspect", aftString, 40);
    for (const char* name : {"EL1", "EL2", "EL3", "EL4", "EL5"}) add(name, aftString, 40);
    if (withBlobs) {
        add("Notes", aftMemo, 0);
        add("Picture", aftBlob, 0);
    }
}

void CreateTopicTable(TOAKLocalSession& session, const AnsiString& tableName, bool withBlobs) {
    TOAKFieldDefs fields;
    AddTopicFields(fields, withBlobs);
    TOAKIndexDefs indexes;
    TOAKIndexDef* index = indexes.Add();
    index->SetName("IndexName");
    TStringList names, empty;
    names.Add("Area");
    // One blank entry, to pair with the single name in the other list.
    empty.Add("");
    index->SetColumns(names, empty, empty);
    TOAKConstraintDefs constraints;
    TOAKLocalCursor cursor;
    cursor.SetSession(&session);
    cursor.SetTableName(tableName);
    cursor.CreateTable(&fields, &indexes, &constraints);
}

void CreateCodeTable(TOAKLocalSession& session, const AnsiString& tableName, bool numbered) {
    TOAKFieldDefs fields;
    TOAKFieldDef* field = fields.Add();
    field->SetName("Code");
    field->SetFieldType(aftString, 10);
    // The extra columns go behind "Code", which so stays column 0 in both layouts; "Area" becomes
    // 1 and "ID" 2.
    if (numbered) {
        TOAKFieldDef* area = fields.Add();
        area->SetName("Area");
        area->SetFieldType(aftString, 10);
        TOAKFieldDef* id = fields.Add();
        id->SetName("ID");
        id->SetFieldType(aftAutoInc, 0);
    }
    TOAKIndexDefs indexes;
    TOAKIndexDef* index = indexes.Add();
    index->SetName("ByCode");
    TStringList names, empty;
    names.Add("Code");
    empty.Add("");
    index->SetColumns(names, empty, empty);
    index->SetUnique(true);
    TOAKConstraintDefs constraints;
    TOAKConstraintDefUnique* unique = constraints.AddUnique();
    unique->SetName("UQ");
    // Ties the constraint to the index above by name, so both strings must change together.
    unique->SetIndexName("ByCode");
    unique->GetColumns().push_back({"Code", 0});
    TOAKLocalCursor cursor;
    cursor.SetSession(&session);
    cursor.SetTableName(tableName);
    cursor.CreateTable(&fields, &indexes, &constraints);
}

TTopicCursor::TTopicCursor(TOAKLocalSession& session, const AnsiString& tableName) {
    FCursor.SetSession(&session);
    FCursor.SetTableName(tableName);
}

TTopicCursor::~TTopicCursor() { Close(); }

// Must run before any read or change, as both record buffers are null until here.
void TTopicCursor::Open() {
    FCursor.OpenTable(nullptr, nullptr, nullptr);
    FRecord = FCursor.AllocRecordBuffer();
    FOld = FCursor.AllocRecordBuffer();
    FCursor.SetCurrentRecord(FRecord);
    FCursor.SetOldRecord(FOld);
}

void TTopicCursor::Close() {
    FCursor.CloseTable();
    // The cursor lets go of both buffers before they are freed, so it never points at released
    // memory.
    FCursor.SetCurrentRecord(nullptr);
    FCursor.SetOldRecord(nullptr);
    FCursor.FreeRecordBuffer(FRecord);
    FCursor.FreeRecordBuffer(FOld);
}

int32_t TTopicCursor::Insert(const std::string& activity, const std::string& area) {
    FCursor.InitRecord(FRecord, true);
    SetText(tcActivity, activity);
    SetText(tcArea, area);
    FCursor.PostRecord(true);
    return FCursor.GetLastResult();
}

// A null column reads as an empty string, so callers cannot tell the two apart.
std::string TTopicCursor::Text(int32_t column) {
    TOAKVariant value;
    FCursor.GetFieldValue(value, column, false);
    return value.IsNull() ? std::string() : value.GetAsString();
}

void TTopicCursor::SetText(int32_t column, const std::string& value) {
    TOAKVariant text;
    text.SetAsString(value);
    FCursor.SetFieldValue(text, column, FRecord, false);
}

// Rewinding alone loads no row; the read in Next then fetches the first one, and an empty table
// gives false.
bool TTopicCursor::First() {
    FCursor.First();
    return Next();
}

bool TTopicCursor::Next() { return FCursor.GetRecord(grmNext) == nrFound; }

std::vector<std::string> TTopicCursor::Activities() {
    std::vector<std::string> result;
    for (bool more = First(); more; more = Next()) result.push_back(Text(tcActivity));
    return result;
}

// Scans from the start in the cursor's current order and filter, stopping on the first match with
// that row in the buffer. A miss leaves the cursor run to the end.
bool TTopicCursor::Find(const std::string& activity) {
    for (bool more = First(); more; more = Next())
        if (Text(tcActivity) == activity) return true;
    return false;
}

int32_t TTopicCursor::Edit() {
    // Copied before the engine is asked, so even a refused edit replaces the copy that Cancel
    // restores.
    std::memcpy(FOld, FRecord, static_cast<size_t>(FCursor.GetRecordBufferSize()));
    FCursor.EditRecord();
    return FCursor.GetLastResult();
}

int32_t TTopicCursor::Post() {
    FCursor.PostRecord(false);
    return FCursor.GetLastResult();
}

// Call it only after Edit, since the current record is overwritten with whatever Edit last kept.
int32_t TTopicCursor::Cancel() {
    FCursor.CancelRecord(false);
    // The dataset puts the record as it was back into its buffer.
    std::memcpy(FRecord, FOld, static_cast<size_t>(FCursor.GetRecordBufferSize()));
    return FCursor.GetLastResult();
}

int32_t TTopicCursor::Delete() {
    FCursor.DeleteRecord();
    return FCursor.GetLastResult();
}

void TTopicCursor::UseIndex(const std::string& fields) {
    TStringList names, flags;
    // An empty string leaves both lists empty, naming no index column.
    if (!fields.empty()) {
        names.Add(fields);
        flags.Add("");
    }
    FCursor.SetIndex(names, flags, flags);
}
