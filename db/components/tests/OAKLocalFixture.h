// Helpers of the local session and cursor tests: the topic table layout (with two optional BLOB columns) and a
// cursor that owns its record buffers the way the dataset component does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalSession.h"

// Column numbers of the topic table.
enum TTopicColumn {
    tcActivity,
    tcArea,
    tcAreaOfProvision,
    tcAspect,
    tcEL1,
    tcEL2,
    tcEL3,
    tcEL4,
    tcEL5,
    tcNotes,
    tcPicture
};

std::unique_ptr<TOAKLocalSession> NewSession(const AnsiString& databaseName, const AnsiString& fileName = "");
// Adds the topic columns, with a memo "Notes" and a BLOB "Picture" when asked.
void AddTopicFields(TOAKFieldDefs& fields, bool withBlobs);
// Creates the table: the topic columns, with a memo "Notes" and a BLOB "Picture" when asked, and the index
// "IndexName" on "Area".
void CreateTopicTable(TOAKLocalSession& session, const AnsiString& tableName, bool withBlobs = false);

// Creates a table of one string column "Code" with a unique index and constraint on it; numbered adds a string
// column "Area" and an autoincrement column "ID" behind it.
void CreateCodeTable(TOAKLocalSession& session, const AnsiString& tableName, bool numbered = false);

class TTopicCursor {
public:
    TTopicCursor(TOAKLocalSession& session, const AnsiString& tableName);
    ~TTopicCursor();

    TOAKLocalCursor& operator*() { return FCursor; }
    TOAKLocalCursor* operator->() { return &FCursor; }

    void Open();
    void Close();
    // Inserts a row with the two texts; answers the result code.
    int32_t Insert(const std::string& activity, const std::string& area);
    std::string Text(int32_t column);
    void SetText(int32_t column, const std::string& value);
    // From the first record; false at the end.
    bool First();
    bool Next();
    // The activities in the cursor's order.
    std::vector<std::string> Activities();
    // Moves to the row with the activity; false when there is none.
    bool Find(const std::string& activity);
    // Edit as the dataset starts it: the record as it was is kept aside first.
    int32_t Edit();
    int32_t Post();
    int32_t Cancel();
    int32_t Delete();
    void UseIndex(const std::string& fields);

private:
    TOAKLocalCursor FCursor;
    uint8_t* FRecord = nullptr;
    uint8_t* FOld = nullptr;
    bool FInserting = false;
};
