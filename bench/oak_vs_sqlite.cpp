// The database engine against SQLite on the planner's work, over a 100,000-row topic table of nine text columns
// with an index on "Activity", and a table of 10,000 memo values of 1 to 8 KB.
//
// The engine is driven through the stack the planner uses, on a database file: the table component (TOAKTable
// under a TOAKDatabase) and, beside it, the local cursor (TOAKLocalCursor under a TOAKLocalSession), each once on
// a file opened single-user and once on a file opened multi-user. SQLite does the same work with prepared
// statements, the default rollback journal and synchronous=FULL (the engine flushes every commit to the disk too),
// once beside each engine column on a file of its own, so that both sides of a line ran under the same load.
// Where the engine uses one transaction SQLite does too.
//
// Each side's work is checked before its line is printed: rows found, read or walked, memo bytes read, rows
// changed by update and commit_small (counted by their new values) and left after delete. A difference prints
// "op=<name> refused: ..." instead of the figures, and the bench exits 1.
//
// Operations (seconds unless said; lookups, scans and memo reads are the fastest of up to five timings):
//   bulk_insert        100,000 rows appended in one transaction
//   point_lookup       10,000 key searches on the "Activity" index, reading the row found
//   filtered_scan      the rows of one area through a filter on "Area", reading each row
//   area_filter_count  for each of the five areas: filter, count the rows, then walk them
//   full_scan          every row read in physical order
//   locate             100 searches on "Aspect", a column without an index
//   blob_read          the 10,000 memo values read whole
//   update, delete     10,000 rows changed, then 10,000 removed, each in one transaction
//   commit_small       seconds per commit of a transaction that changes one row
//   reopen             seconds to open the database and the table from nothing and read the first row
//   file_size          bytes of the database file at the end
//
// Prints one line per operation and engine column: op=<name><suffix> engine=<figure> sqlite=<figure>
// ratio=<engine/sqlite>, where the suffix is empty for the table component on a single-user file, "_cursor" for
// the local cursor, and "_multi" / "_multi_cursor" for the same on a multi-user file. Arguments pick columns by
// name: "table", "cursor", "multi", "multi_cursor".
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/BenchCheck.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKLocalBLOBStream.h"
#include "db/components/OAKLocalCursor.h"
#include "db/components/OAKLocalSession.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKFieldManager.h"
#include "db/storage/OAKStreams.h"
#include "platform/data/Fields.h"
#include "platform/rtl/Strings.h"

namespace {

// These counts lean on one another. kRows has to be a multiple of 5 so that each area gets exactly
// kRows / 5 = 20,000 rows, and a multiple of kDeletes so that the deleted rows are evenly spaced.
// The row formulas below use multipliers that share no factor with 100,000, which keeps the chosen
// rows distinct.
constexpr int32_t kRows = 100000;
constexpr int32_t kLookups = 10000;
constexpr int32_t kLocates = 100;
constexpr int32_t kUpdates = 10000;
constexpr int32_t kDeletes = 10000;
constexpr int32_t kSmallCommits = 100;
constexpr int32_t kReopens = 50;
constexpr int32_t kNotes = 10000;

// A text column of the topic table with its declared size. Width goes to SetFieldType, so a value
// made by Value() has to fit: the longest area name is 26 characters in a column of 31, and
// "Activity 0099999" takes 16 of 63.
struct TColumn {
    const char* Name;
    int32_t Width;
};
constexpr TColumn kColumns[] = {{"Activity", 63}, {"Area", 31}, {"Area of Provision", 47},
                                {"Aspect", 47},   {"EL1", 31},  {"EL2", 31},
                                {"EL3", 31},      {"EL4", 31},  {"EL5", 31}};
// Has to equal the number of entries in kColumns, and also the number of columns and question
// marks in the SQL text of RunSqlite, which is written out by hand.
constexpr int32_t kColumnCount = 9;
// Positions in kColumns. The component run uses them to index its list of TField pointers and the
// cursor run passes them as column numbers, so reordering kColumns means changing these too.
// Position 2, "Area of Provision", has no name here and appears as a plain 2 in Value().
enum { kActivity = 0, kArea = 1, kAspect = 3, kEL1 = 4, kEL2 = 5 };
const char* const kAreas[] = {"Communication and Language", "Physical Development", "Literacy", "Mathematics",
                              "Understanding the World"};
// Index 2 in kAreas is "Literacy", which Value() gives to rows 2, 7, 12 and so on, 20,000 in
// total.
constexpr int32_t kFilteredArea = 2;

// The keys Report looks up, in printing order. It uses at(), which throws for a missing key, so a
// new name here needs a result from both engine runs and from RunSqlite; file_size of the engine
// is the one that main adds.
const char* const kOps[] = {"bulk_insert", "point_lookup", "filtered_scan", "area_filter_count",
                            "full_scan",   "locate",       "blob_read",     "update",
                            "delete",      "commit_small", "reopen",        "file_size"};

// The text of a cell depends on nothing but its row and column. That lets both sides store
// identical data and lets the searches rebuild the value they look for without keeping the rows in
// memory.
std::string Value(int32_t row, int32_t column) {
    char text[64];
    switch (column) {
        // 7919 shares no factor with 100,000, so this is a permutation: each row has its own
        // activity, and the index receives its keys out of order. Row 1 gives 7919, row 13 gives
        // 102947 % 100000 = 2947. The largest product, 99,999 * 7919, is about 792 million and
        // still fits in 32 bits.
        case kActivity: std::snprintf(text, sizeof text, "Activity %07d", (row * 7919) % kRows); break;
        case kArea:
        case 2: std::snprintf(text, sizeof text, "%s", kAreas[row % 5]); break;
        case kAspect: std::snprintf(text, sizeof text, "Aspect %06d", row); break;
        // Column 4 (EL1) becomes 1 and column 8 (EL5) becomes 5, so row 12 has "Early learning
        // 1.1" in EL1. None of these texts equals kChanged or kCommitted, which the later counts
        // depend on.
        default: std::snprintf(text, sizeof text, "Early learning %d.%d", column - 3, row % 11); break;
    }
    return text;
}

// The row whose "Aspect" the i-th locate looks for: spread over the table.
int32_t LocatedRow(int32_t i) { return (i * 9973 + 500) % kRows; }

// Steps of 37 that wrap round the table: i = 2702 gives row 99,974 and i = 2703 gives row 11. The
// 10,000 rows are distinct, so no search is repeated within a timing.
int32_t LookedUpRow(int32_t i) { return (i * 37) % kRows; }

// The rows must be distinct, because the check counts rows holding the new value and a row updated
// twice would count once. As 13 shares no factor with 100,000 they are: i = 7692 gives row 99,996
// and i = 7693 gives row 9.
int32_t UpdatedRow(int32_t i) { return (i * 13) % kRows; }

// Every tenth row: 0, 10, 20 up to 99,990. Some of these were updated before, which does no harm
// because the updated rows are counted before the delete starts.
int32_t DeletedRow(int32_t i) { return i * (kRows / kDeletes); }

// Rows 5, 15, 25 up to 995 for the 100 commits. They end in 5 while the deleted rows end in 0, so
// each row still exists when commit_small runs after the delete.
int32_t CommittedRow(int32_t i) { return (i * 10 + 5) % kRows; }

// A memo of 1 to 8 KB of words.
std::string Note(int32_t n) {
    // The multiplication is unsigned and wraps at 32 bits, which scatters the sizes while keeping
    // them repeatable. The remainder is 0 to 7167, so a memo has 1024 to 8191 bytes: n = 0 gives
    // 1024 and n = 1 gives 1024 + 3505 = 4529. The cursor run's 8192-byte read buffer depends on
    // this upper limit.
    const size_t size = 1024 + static_cast<size_t>((n * 2654435761u) % (7 * 1024));
    std::string text;
    text.reserve(size + 16);
    // A word is at most 8 characters ("note976 "), so the text overshoots size by 7 at most. The
    // 16 spare bytes reserved above cover that, and the resize below cuts the last word to reach
    // the exact size.
    for (int32_t word = n; text.size() < size; ++word) text += "note" + std::to_string(word % 977) + ' ';
    text.resize(size);
    return text;
}

// Uses the steady clock because it does not jump when the system time is adjusted. Whatever the
// work does inside the callback counts, including building values, preparing statements and
// committing; the checks are kept outside it.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Read-only work is timed up to five times (while the timings stay within two seconds) and the fastest time kept:
// on a shared machine the other timings are the same work slowed by other processes.
constexpr int32_t kTimings = 5;
constexpr double kTimingBudget = 2.0;

// The work may run several times, so it has to start by resetting its own counters and must leave
// the data and the cursor settings fit for the next run. Without the reset, five runs of
// point_lookup would report 50,000 rows found instead of 10,000.
double Fastest(const std::function<void()>& work) {
    double best = Seconds(work), spent = best;
    for (int32_t i = 1; i < kTimings && spent < kTimingBudget; ++i) {
        const double time = Seconds(work);
        best = std::min(best, time);
        spent += time;
    }
    return best;
}

using TResults = std::map<std::string, double>;

// The suffix of the engine column being run: SQLite runs beside each column, and each side's checks go to the
// column's ops. A figure for the wrong work is no figure.
std::string& ColumnSuffix() {
    // One string shared by the whole run. main assigns it before a column starts, and Expect reads
    // it for the engine's checks and for those of the SQLite run beside it.
    static std::string suffix;
    return suffix;
}

// Files a check under the same key that Report asks about, for example "update" with "_cursor" as
// "update_cursor". Engine and SQLite checks share that key, so a wrong count on either side holds
// back the line.
void Expect(const char* op, const char* what, int64_t found, int64_t wanted) {
    BenchCheck().Expect(op + ColumnSuffix(), what, found, wanted);
}

// The bytes of all memo values.
int64_t NoteBytes() {
    // Generates all 10,000 memos once, on the first call, and keeps the total. The callers ask for
    // it after the timed read has ended, so this work stays out of the blob_read figure.
    static const int64_t bytes = [] {
        int64_t total = 0;
        for (int32_t n = 0; n < kNotes; ++n) total += static_cast<int64_t>(Note(n).size());
        return total;
    }();
    return bytes;
}

// Markers written by update and commit_small and counted afterwards. RunSqlite spells the same two
// words inside its SQL text, so they have to be changed in both places. They must also fit the 31
// characters of EL1 and EL2 and differ from what Value() produces.
constexpr const char* kChanged = "Changed";
constexpr const char* kCommitted = "Committed";

// ---- the engine: creating the file (not timed) ----

void AddTopicFields(TOAKFieldDefs& fields) {
    // Adds the fields in kColumns order, which the cursor run needs because it addresses fields by
    // their position in that table.
    for (const TColumn& column : kColumns) {
        TOAKFieldDef* field = fields.Add();
        field->SetName(column.Name);
        field->SetFieldType(aftString, column.Width);
    }
}

// Returns a session that is set up but not yet connected: CreateDatabaseFile creates the file
// through it first, whereas RunCursor connects straight away. The serial gives the database of
// each engine column a name of its own, such as "bench2".
std::unique_ptr<TOAKLocalSession> NewSession(const std::string& fileName, bool multiUser, int32_t serial) {
    auto session = std::make_unique<TOAKLocalSession>();
    session->SetDatabaseName("bench" + std::to_string(serial));
    session->SetDatabaseFileName(fileName);
    session->SetPageSize(4096);
    session->SetExtentSize(8);
    session->SetMaxConnections(8);
    session->SetMultiUser(multiUser);
    return session;
}

// A new file with the empty topic table and the notes table filled.
void CreateDatabaseFile(const std::string& fileName, bool multiUser, int32_t serial) {
    // This session serves only to build the file and is disconnected at the end, so that the timed
    // run opens the file through its own objects.
    std::unique_ptr<TOAKLocalSession> session = NewSession(fileName, multiUser, serial);
    session->CreateDatabase();
    session->SetConnected(true);
    {
        TOAKFieldDefs fields;
        AddTopicFields(fields);
        TOAKIndexDefs indexes;
        // The index exists before the first topic row is added, so bulk_insert includes the upkeep
        // of the index. RunSqlite creates its index before inserting for the same reason.
        TOAKIndexDef* index = indexes.Add();
        index->SetName("ByActivity");
        TStringList names, empty;
        names.Add("Activity");
        empty.Add("");
        index->SetColumns(names, empty, empty);
        TOAKConstraintDefs constraints;
        TOAKLocalCursor cursor;
        cursor.SetSession(session.get());
        cursor.SetTableName("Topic");
        cursor.CreateTable(&fields, &indexes, &constraints);
    }
    TOAKLocalCursor notes;
    notes.SetSession(session.get());
    notes.SetTableName("Notes");
    {
        TOAKFieldDefs fields;
        TOAKFieldDef* field = fields.Add();
        field->SetName("Notes");
        field->SetFieldType(aftMemo, 0);
        TOAKIndexDefs indexes;
        TOAKConstraintDefs constraints;
        notes.CreateTable(&fields, &indexes, &constraints);
    }
    notes.OpenTable(nullptr, nullptr, nullptr);
    // The cursor works on a buffer that the caller obtains from it and hands back. It is requested
    // once the table is open, and below it is detached with SetCurrentRecord(nullptr) before it is
    // freed, so the cursor is not left pointing at released memory.
    uint8_t* record = notes.AllocRecordBuffer();
    notes.SetCurrentRecord(record);
    session->StartTransaction();
    for (int32_t n = 0; n < kNotes; ++n) {
        // The one buffer is reused for all memos, so it is initialised anew before each. The memo
        // is then written through the blob stream, and PostRecord comes last, when the row has its
        // content.
        notes.InitRecord(record, true);
        const std::string text = Note(n);
        TOAKStream* stream = notes.OpenBlob(true, false, false, bomReadWrite, 0);
        stream->Write(text.data(), static_cast<int32_t>(text.size()));
        notes.PostRecord(true);
    }
    session->Commit(true);
    notes.CloseTable();
    notes.SetCurrentRecord(nullptr);
    notes.FreeRecordBuffer(record);
    session->SetConnected(false);
}

// ---- the engine through the table component ----

class TComponentRun {
public:
    TComponentRun(const std::string& fileName, bool multiUser, int32_t serial)
        : FFileName(fileName), FMultiUser(multiUser), FSerial(serial) {}

    // The order of the operations is part of the test. The rows go in first, the reads run on the
    // full table, update is counted before delete removes some of its rows, and commit_small
    // changes rows that survived. The reopen step needs everything closed. The result has no
    // file_size yet; main adds it when this object is gone.
    TResults Run() {
        TResults results;
        // Has to come before Bind, which takes the database name from FDatabase to attach a table.
        Connect(*FDatabase, "db");
        TOAKTable topic(nullptr);
        Bind(topic, "Topic");
        topic.Open();
        // Fields are looked up by name once, ahead of the timings. The same pointers then read or
        // write whichever row the table stands on.
        TField* activity = topic.FieldByName("Activity");
        std::vector<TField*> fields;
        for (const TColumn& column : kColumns) fields.push_back(topic.FieldByName(column.Name));

        // The time includes making the 900,000 cell texts. The cursor and SQLite runs also call
        // Value() inside their timed insert, so that cost is on both sides of the ratio.
        results["bulk_insert"] = Seconds([&] {
            FDatabase->StartTransaction();
            for (int32_t row = 0; row < kRows; ++row) {
                topic.Append();
                for (int32_t c = 0; c < kColumnCount; ++c) fields[static_cast<size_t>(c)]->SetAsString(Value(row, c));
                topic.Post();
            }
            FDatabase->Commit(true);
        });

        // Bookmarks of the rows in physical order (insertion order), as SQLite's rowids are.
        std::vector<TBookmark> bookmarks;
        bookmarks.reserve(kRows);
        // After this walk bookmarks[r] belongs to row r. Update, delete and commit_small go to
        // rows by that number, so the walk has to happen before an index or a filter changes what
        // the table shows.
        for (topic.First(); !topic.GetEof(); topic.Next()) bookmarks.push_back(topic.GetBookmark());
        Expect("bulk_insert", "table rows", static_cast<int64_t>(bookmarks.size()), kRows);

        // The index is selected and dropped outside the timing, so the figure covers the searches
        // alone. The later scans, which are meant to run in physical order, need it dropped again.
        topic.SetIndexName("ByActivity");
        int64_t found = 0;
        results["point_lookup"] = Fastest([&] {
            found = 0;
            for (int32_t i = 0; i < kLookups; ++i)
                if (topic.FindKey({Variant(Value(LookedUpRow(i), kActivity))}) && !activity->GetAsString().empty())
                    ++found;
        });
        Expect("point_lookup", "table count", found, kLookups);
        topic.SetIndexName("");

        int64_t filtered = 0;
        results["filtered_scan"] = Fastest([&] {
            filtered = 0;
            topic.SetFilter(std::string("Area = '") + kAreas[kFilteredArea] + "'");
            topic.SetFiltered(true);
            // Reading a field of each row keeps this from being mere cursor movement, and the
            // comparison adds 1 for a row with text and 0 for one without. An empty row would
            // therefore show up as a wrong count.
            for (topic.First(); !topic.GetEof(); topic.Next()) filtered += !activity->GetAsString().empty();
            topic.SetFiltered(false);
        });
        Expect("filtered_scan", "table count", filtered, kRows / 5);

        int64_t counted = 0, walked = 0;
        results["area_filter_count"] = Fastest([&] {
            counted = 0;
            walked = 0;
            topic.SetFiltered(true);
            for (const char* area : kAreas) {
                topic.SetFilter(std::string("Area = '") + area + "'");
                // The five areas share out the table, 20,000 rows each, so the counts must add up
                // to 100,000. A count that ignored the filter would add up to 500,000 and be
                // refused, as would a walk that did.
                counted += topic.GetRecordCount();
                for (topic.First(); !topic.GetEof(); topic.Next()) walked += !activity->GetAsString().empty();
            }
            // The filter is switched off and its text cleared, so that full_scan, locate and the
            // changes after them work on the whole table.
            topic.SetFiltered(false);
            topic.SetFilter("");
        });
        Expect("area_filter_count", "table count", counted, kRows);
        Expect("area_filter_count", "table walk", walked, kRows);

        int64_t scanned = 0;
        results["full_scan"] = Fastest([&] {
            scanned = 0;
            for (topic.First(); !topic.GetEof(); topic.Next()) scanned += !activity->GetAsString().empty();
        });
        Expect("full_scan", "table count", scanned, kRows);

        int64_t located = 0;
        // Timed once with Seconds, so located starts at zero outside the callback and is not reset
        // inside it. Moving this to Fastest would need a reset. The first search looks for "Aspect
        // 000500", the value of row 500.
        results["locate"] = Seconds([&] {
            for (int32_t i = 0; i < kLocates; ++i)
                if (topic.Locate("Aspect", Variant(Value(LocatedRow(i), kAspect)), TLocateOptions()) &&
                    !activity->GetAsString().empty())
                    ++located;
        });
        Expect("locate", "table count", located, kLocates);

        {
            // A second table on the same open database, kept in its own block so that it is closed
            // and destroyed before the changes to the topic table begin.
            TOAKTable notes(nullptr);
            Bind(notes, "Notes");
            notes.Open();
            TField* memo = notes.FieldByName("Notes");
            int64_t bytes = 0, values = 0;
            results["blob_read"] = Fastest([&] {
                bytes = 0;
                values = 0;
                for (notes.First(); !notes.GetEof(); notes.Next()) {
                    bytes += static_cast<int64_t>(memo->GetAsString().size());
                    ++values;
                }
            });
            Expect("blob_read", "table count", values, kNotes);
            Expect("blob_read", "table bytes", bytes, NoteBytes());
            notes.Close();
        }

        results["update"] = Seconds([&] {
            FDatabase->StartTransaction();
            for (int32_t i = 0; i < kUpdates; ++i) {
                // The bookmark sets the row, Edit opens it for change and Post stores it, in that
                // order. EL1 is not part of the "ByActivity" index, so the index keys stay as they
                // were.
                topic.GotoBookmark(bookmarks[static_cast<size_t>(UpdatedRow(i))]);
                topic.Edit();
                fields[kEL1]->SetAsString(kChanged);
                topic.Post();
            }
            FDatabase->Commit(true);
        });
        // The count walks the entire table after the timing has stopped. It looks at stored
        // values, not at how many times the loop ran, so an update that was lost is noticed.
        Expect("update", "table rows changed", CountValue(topic, fields[kEL1], kChanged), kUpdates);

        results["delete"] = Seconds([&] {
            FDatabase->StartTransaction();
            for (int32_t i = 0; i < kDeletes; ++i) {
                topic.GotoBookmark(bookmarks[static_cast<size_t>(DeletedRow(i))]);
                topic.Delete();
            }
            FDatabase->Commit(true);
        });
        Expect("delete", "table rows after delete", topic.GetRecordCount(), kRows - kDeletes);

        // The whole loop is timed and divided by 100 to give seconds per commit. Each pass has its
        // own transaction around one changed row, so the cost of the commit dominates less the
        // more rows share it, which is what update with its single commit shows in contrast.
        results["commit_small"] = Seconds([&] {
                                      for (int32_t i = 0; i < kSmallCommits; ++i) {
                                          topic.GotoBookmark(bookmarks[static_cast<size_t>(CommittedRow(i))]);
                                          FDatabase->StartTransaction();
                                          topic.Edit();
                                          fields[kEL2]->SetAsString(kCommitted);
                                          topic.Post();
                                          FDatabase->Commit(true);
                                      }
                                  }) /
                                  kSmallCommits;
        Expect("commit_small", "table rows changed", CountValue(topic, fields[kEL2], kCommitted), kSmallCommits);

        // The bookmarks are given back to the table they came from while it is still open. The
        // table and the database are closed next, so that reopen does not find the file held open
        // by this run.
        for (TBookmark bookmark : bookmarks) topic.FreeBookmark(bookmark);
        topic.Close();
        FDatabase->Close();

        int64_t reopened = 0;
        results["reopen"] = Seconds([&] {
                                for (int32_t i = 0; i < kReopens; ++i) {
                                    // A new database and table object for each pass, under a name
                                    // of its own such as "bench1reopen0". The table is attached by
                                    // hand because Bind would tie it to FDatabase, which is closed
                                    // by now. Being declared second, the table is also destroyed
                                    // before its database.
                                    TOAKDatabase database(nullptr);
                                    Connect(database, "reopen" + std::to_string(i));
                                    TOAKTable table(nullptr);
                                    table.SetDatabaseName(database.GetDatabaseName());
                                    table.SetTableName("Topic");
                                    table.Open();
                                    // The first row is read straight after Open, with no call to
                                    // First, so the figure covers opening and one field read.
                                    reopened += !table.FieldByName("Activity")->GetAsString().empty();
                                    table.Close();
                                    database.Close();
                                }
                            }) /
                            kReopens;
        Expect("reopen", "table count", reopened, kReopens);
        return results;
    }

private:
    // The rows whose field holds the value.
    static int64_t CountValue(TOAKTable& table, TField* field, const char* value) {
        int64_t count = 0;
        for (table.First(); !table.GetEof(); table.Next()) count += field->GetAsString() == value;
        return count;
    }

    // Name, file and mode are all set before Open. The serial and the given name together keep the
    // main database ("bench1db") apart from the reopened ones.
    void Connect(TOAKDatabase& database, const std::string& name) {
        database.SetDatabaseName("bench" + std::to_string(FSerial) + name);
        database.SetDatabaseFileName(FFileName);
        database.SetMultiUser(FMultiUser);
        database.SetSilentMode(true);
        database.Open();
    }

    void Bind(TOAKTable& table, const char* name) {
        table.SetDatabaseName(FDatabase->GetDatabaseName());
        table.SetTableName(name);
    }

    std::string FFileName;
    bool FMultiUser;
    int32_t FSerial;
    std::unique_ptr<TOAKDatabase> FDatabase = std::make_unique<TOAKDatabase>(nullptr);
};

// ---- the engine through the local cursor ----

// A cursor that owns its record buffers as the dataset component does.
class TBenchCursor {
public:
    // The buffers are allocated when the table is open and then handed to the cursor: one for the
    // current row and one for the row as it was before an edit. This object owns both, and the
    // session has to outlive it.
    TBenchCursor(TOAKLocalSession& session, const char* table) {
        FCursor.SetSession(&session);
        FCursor.SetTableName(table);
        FCursor.OpenTable(nullptr, nullptr, nullptr);
        FRecord = FCursor.AllocRecordBuffer();
        FOld = FCursor.AllocRecordBuffer();
        FCursor.SetCurrentRecord(FRecord);
        FCursor.SetOldRecord(FOld);
    }
    // Undoes the constructor in a fixed order: close the table, take the buffers away from the
    // cursor, then free them. Freeing needs the cursor itself, which is destroyed after this body.
    ~TBenchCursor() {
        FCursor.CloseTable();
        FCursor.SetCurrentRecord(nullptr);
        FCursor.SetOldRecord(nullptr);
        FCursor.FreeRecordBuffer(FRecord);
        FCursor.FreeRecordBuffer(FOld);
    }

    // Gives access to the engine's cursor. Since RunCursor holds this class in a unique_ptr,
    // (*topic)->X calls the engine's cursor while topic->X calls a method of this class.
    TOAKLocalCursor* operator->() { return &FCursor; }
    uint8_t* Record() const { return FRecord; }

    // Changes the record buffer only. The value reaches the table when the caller posts the
    // record.
    void Set(int32_t column, const std::string& value) {
        SetFieldData(column, FCursor.GetFieldDefs(), value.c_str(), FRecord);
    }
    // Whether the column has a non-empty value.
    bool Has(int32_t column) {
        // The widest topic column has 63 characters, so 128 bytes hold any of them with the
        // closing zero. The text is looked at only if GetFieldData returned true, as it is not
        // initialised otherwise.
        char text[128];
        return GetFieldData(column, FCursor.GetFieldDefs(), text, FRecord) && text[0] != 0;
    }
    bool Next() { return FCursor.GetRecord(grmNext) == nrFound; }
    // The rows whose column holds the value.
    int64_t CountValue(int32_t column, const char* value) {
        int64_t count = 0;
        char text[128];
        for (bool more = First(); more; more = Next())
            count += GetFieldData(column, FCursor.GetFieldDefs(), text, FRecord) && std::strcmp(text, value) == 0;
        return count;
    }
    // The cursor's First only takes a position before the data; the following Next reads the first
    // row into the buffer. A loop can therefore test First() and then Next() alike, and an empty
    // table ends it at once.
    bool First() {
        FCursor.First();
        return Next();
    }
    // The row must have been read into FRecord already, and the copy has to be taken before a
    // field is set. Called later, FOld would hold the new values instead of those the row had.
    void Edit() {
        std::memcpy(FOld, FRecord, static_cast<size_t>(FCursor.GetRecordBufferSize()));
        FCursor.EditRecord();
    }
    // Restoring a position does not by itself fill the buffer, so the row is read with grmCurrent
    // afterwards. The searches with FindKey and Locate in RunCursor are followed by the same read.
    bool GoTo(const void* position) {
        FCursor.RestorePosition(position);
        return FCursor.GetRecord(grmCurrent) == nrFound;
    }

private:
    TOAKLocalCursor FCursor;
    uint8_t* FRecord = nullptr;
    uint8_t* FOld = nullptr;
};

// Does the same operations as TComponentRun::Run, in the same order and with the same expected
// counts, one layer lower. The caller handles record buffers, key buffer and saved positions here.
TResults RunCursor(const std::string& fileName, bool multiUser, int32_t serial) {
    TResults results;
    std::unique_ptr<TOAKLocalSession> session = NewSession(fileName, multiUser, serial);
    session->SetConnected(true);
    // Held by pointer so that it can be destroyed explicitly before the session is disconnected.
    auto topic = std::make_unique<TBenchCursor>(*session, "Topic");

    results["bulk_insert"] = Seconds([&] {
        session->StartTransaction();
        for (int32_t row = 0; row < kRows; ++row) {
            (*topic)->InitRecord(topic->Record(), true);
            for (int32_t c = 0; c < kColumnCount; ++c) topic->Set(c, Value(row, c));
            (*topic)->PostRecord(true);
        }
        session->Commit(true);
    });

    std::vector<void*> positions;
    positions.reserve(kRows);
    // positions[r] belongs to row r, as the bookmarks do in the component run. The entries are
    // owned by this function and are released through the cursor further down.
    for (bool more = topic->First(); more; more = topic->Next()) positions.push_back((*topic)->SavePosition());
    Expect("bulk_insert", "cursor rows", static_cast<int64_t>(positions.size()), kRows);

    {
        TStringList names, flags;
        names.Add("Activity");
        flags.Add("");
        (*topic)->SetIndex(names, flags, flags);
        // The search value gets a buffer of its own, as large as a record, so that filling in a
        // key does not overwrite the current row. Only its Activity field changes from search to
        // search.
        std::vector<uint8_t> key(static_cast<size_t>((*topic)->GetRecordBufferSize()));
        (*topic)->InitRecord(key.data(), false);
        (*topic)->SetKeyBuffer(key.data());
        int64_t found = 0;
        results["point_lookup"] = Fastest([&] {
            found = 0;
            for (int32_t i = 0; i < kLookups; ++i) {
                SetFieldData(kActivity, (*topic)->GetFieldDefs(), Value(LookedUpRow(i), kActivity).c_str(), key.data());
                if ((*topic)->FindKey(scEqual) && (*topic)->GetRecord(grmCurrent) == nrFound && topic->Has(kActivity))
                    ++found;
            }
        });
        Expect("point_lookup", "cursor count", found, kLookups);
        (*topic)->SetKeyBuffer(nullptr);
        // The key buffer has just been detached, because the vector behind it ends with this
        // block. Setting empty column lists then leaves the index before the scans start.
        TStringList none;
        (*topic)->SetIndex(none, none, none);
    }

    int64_t filtered = 0;
    results["filtered_scan"] = Fastest([&] {
        filtered = 0;
        (*topic)->SetFilter(std::string("Area = '") + kAreas[kFilteredArea] + "'", false, false);
        for (bool more = topic->First(); more; more = topic->Next()) filtered += topic->Has(kActivity);
        (*topic)->CancelFilter();
    });
    Expect("filtered_scan", "cursor count", filtered, kRows / 5);

    int64_t counted = 0, walked = 0;
    results["area_filter_count"] = Fastest([&] {
        counted = 0;
        walked = 0;
        // Each area's filter replaces the one before, and a single CancelFilter after the loop
        // restores the full table for the next timing or operation.
        for (const char* area : kAreas) {
            (*topic)->SetFilter(std::string("Area = '") + area + "'", false, false);
            counted += (*topic)->GetRecordCount();
            for (bool more = topic->First(); more; more = topic->Next()) walked += topic->Has(kActivity);
        }
        (*topic)->CancelFilter();
    });
    Expect("area_filter_count", "cursor count", counted, kRows);
    Expect("area_filter_count", "cursor walk", walked, kRows);

    int64_t scanned = 0;
    results["full_scan"] = Fastest([&] {
        scanned = 0;
        for (bool more = topic->First(); more; more = topic->Next()) scanned += topic->Has(kActivity);
    });
    Expect("full_scan", "cursor count", scanned, kRows);

    int64_t located = 0;
    results["locate"] = Seconds([&] {
        for (int32_t i = 0; i < kLocates; ++i)
            if ((*topic)->Locate("Aspect", Variant(Value(LocatedRow(i), kAspect)), false, false) &&
                (*topic)->GetRecord(grmCurrent) == nrFound && topic->Has(kActivity))
                ++located;
    });
    Expect("locate", "cursor count", located, kLocates);

    {
        TBenchCursor notes(*session, "Notes");
        // Large enough for the longest memo that Note() makes, 8191 bytes. One buffer serves all
        // rows, so the timing does not include an allocation per memo.
        std::vector<char> bytes(8192);
        int64_t values = 0, read = 0;
        results["blob_read"] = Fastest([&] {
            values = 0;
            read = 0;
            for (bool more = notes.First(); more; more = notes.Next()) {
                TOAKStream* stream = notes->OpenBlob(false, false, true, bomRead, 0);
                const int64_t size = stream->GetSize();
                // The size is tested before reading so that a value larger than the buffer is not
                // read into it. A memo that is empty, too large or read short is left out of both
                // totals, and the checks then refuse the figure.
                if (size > 0 && size <= static_cast<int64_t>(bytes.size()) &&
                    stream->Read(bytes.data(), static_cast<int32_t>(size)) == size) {
                    ++values;
                    read += size;
                }
                // Each blob opened for a row is closed before the cursor moves to the next one.
                notes->CloseBlob(0);
            }
        });
        Expect("blob_read", "cursor count", values, kNotes);
        Expect("blob_read", "cursor bytes", read, NoteBytes());
    }

    results["update"] = Seconds([&] {
        session->StartTransaction();
        for (int32_t i = 0; i < kUpdates; ++i) {
            // A row that cannot be reached is skipped and the loop goes on. The miss appears as a
            // count below 10,000 in the check after the timing.
            if (!topic->GoTo(positions[static_cast<size_t>(UpdatedRow(i))])) continue;
            topic->Edit();
            // Set comes after Edit, which has saved the old values. The record is then posted with
            // false, while the rows built with InitRecord in the insert are posted with true.
            topic->Set(kEL1, kChanged);
            (*topic)->PostRecord(false);
        }
        session->Commit(true);
    });
    Expect("update", "cursor rows changed", topic->CountValue(kEL1, kChanged), kUpdates);

    results["delete"] = Seconds([&] {
        session->StartTransaction();
        for (int32_t i = 0; i < kDeletes; ++i) {
            if (topic->GoTo(positions[static_cast<size_t>(DeletedRow(i))])) (*topic)->DeleteRecord();
        }
        session->Commit(true);
    });
    Expect("delete", "cursor rows after delete", (*topic)->GetRecordCount(), kRows - kDeletes);

    results["commit_small"] = Seconds([&] {
                                  for (int32_t i = 0; i < kSmallCommits; ++i) {
                                      session->StartTransaction();
                                      if (topic->GoTo(positions[static_cast<size_t>(CommittedRow(i))])) {
                                          topic->Edit();
                                          topic->Set(kEL2, kCommitted);
                                          (*topic)->PostRecord(false);
                                      }
                                      session->Commit(true);
                                  }
                              }) /
                              kSmallCommits;
    Expect("commit_small", "cursor rows changed", topic->CountValue(kEL2, kCommitted), kSmallCommits);

    // Positions are released while the cursor that issued them exists. Only then is the cursor
    // destroyed, followed by the disconnect, so the reopen loop starts with this session gone.
    for (void*& position : positions) (*topic)->FreePosition(position);
    topic.reset();
    session->SetConnected(false);
    session.reset();

    int64_t reopened = 0;
    results["reopen"] = Seconds([&] {
                            for (int32_t i = 0; i < kReopens; ++i) {
                                std::unique_ptr<TOAKLocalSession> cold = NewSession(fileName, multiUser, serial);
                                cold->SetConnected(true);
                                {
                                    // The inner block destroys the cursor, and with it closes the
                                    // table, before the session is disconnected.
                                    TBenchCursor table(*cold, "Topic");
                                    reopened += table.First() && table.Has(kActivity);
                                }
                                cold->SetConnected(false);
                            }
                        }) /
                        kReopens;
    Expect("reopen", "cursor count", reopened, kReopens);
    return results;
}

// ---- SQLite ----

void Exec(sqlite3* db, const char* sql) {
    // SQLite allocates the message, so it has to be released with sqlite3_free. A failed statement
    // is reported on stderr and the run continues; the work checks decide whether the figures
    // count.
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        sqlite3_free(error);
    }
}

// The caller owns the statement and has to finalize it. If the SQL does not compile the message
// goes to stderr and the result is null, which sqlite3_finalize accepts.
sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    return statement;
}

// SQLITE_TRANSIENT makes SQLite take its own copy. That is needed because callers pass temporaries
// such as Value(row, c), which are gone by the time the statement is stepped. Parameters count
// from 1, whereas the result columns in HasText count from 0.
void Bind(sqlite3_stmt* statement, int32_t parameter, const std::string& text) {
    sqlite3_bind_text(statement, parameter, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

bool HasText(sqlite3_stmt* statement, int32_t column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text != nullptr && text[0] != 0;
}

sqlite3* OpenSqlite(const std::string& fileName) {
    sqlite3* db = nullptr;
    sqlite3_open(fileName.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=DELETE");
    Exec(db, "PRAGMA synchronous=FULL");
    return db;
}

// The topic rows that meet the condition.
int64_t Count(sqlite3* db, const std::string& condition) {
    sqlite3_stmt* count = Prepare(db, ("SELECT COUNT(*) FROM topic WHERE " + condition).c_str());
    // Returns -1 if the query gives no row, a value that cannot match an expected count, so a
    // failed query is refused too. The condition "1" is true for each row and counts the whole
    // table.
    const int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_finalize(count);
    return rows;
}

// Runs on a new file and repeats the engine's operations in their order. The notes are loaded
// before the first timing, just as CreateDatabaseFile does for the engine.
TResults RunSqlite(const std::string& fileName) {
    TResults results;
    sqlite3* db = OpenSqlite(fileName);
    Exec(db,
         "CREATE TABLE topic (\"Activity\" TEXT, \"Area\" TEXT, \"Area of Provision\" TEXT, \"Aspect\" TEXT, "
         "\"EL1\" TEXT, \"EL2\" TEXT, \"EL3\" TEXT, \"EL4\" TEXT, \"EL5\" TEXT)");
    Exec(db, "CREATE INDEX topic_activity ON topic (\"Activity\")");
    Exec(db, "CREATE TABLE notes (\"Notes\" TEXT)");
    {
        Exec(db, "BEGIN");
        sqlite3_stmt* insert = Prepare(db, "INSERT INTO notes VALUES (?)");
        for (int32_t n = 0; n < kNotes; ++n) {
            Bind(insert, 1, Note(n));
            sqlite3_step(insert);
            // A stepped statement has to be reset before new values can be bound to it. The loops
            // below that reuse a prepared statement follow the same bind, step, reset pattern.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec(db, "COMMIT");
    }

    results["bulk_insert"] = Seconds([&] {
        Exec(db, "BEGIN");
        sqlite3_stmt* insert = Prepare(db, "INSERT INTO topic VALUES (?,?,?,?,?,?,?,?,?)");
        for (int32_t row = 0; row < kRows; ++row) {
            for (int32_t c = 0; c < kColumnCount; ++c) Bind(insert, c + 1, Value(row, c));
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Exec(db, "COMMIT");
    });
    Expect("bulk_insert", "sqlite rows", Count(db, "1"), kRows);

    int64_t found = 0;
    results["point_lookup"] = Fastest([&] {
        found = 0;
        // Selecting all columns makes SQLite go from the index to the row itself, matching the
        // engine's search that also reads the row. The statement is prepared once per timing and
        // used for 10,000 searches.
        sqlite3_stmt* select = Prepare(db, "SELECT * FROM topic WHERE \"Activity\" = ? LIMIT 1");
        for (int32_t i = 0; i < kLookups; ++i) {
            Bind(select, 1, Value(LookedUpRow(i), kActivity));
            if (sqlite3_step(select) == SQLITE_ROW && HasText(select, 0)) ++found;
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
    });
    Expect("point_lookup", "sqlite count", found, kLookups);

    const auto walkArea = [&](sqlite3_stmt* select, const char* area) {
        int64_t rows = 0;
        // SQLITE_STATIC leaves the text uncopied, which is fine here because the area names are
        // constants that outlive the statement. The reset below makes the statement ready for the
        // next area.
        sqlite3_bind_text(select, 1, area, -1, SQLITE_STATIC);
        while (sqlite3_step(select) == SQLITE_ROW) rows += HasText(select, 0);
        sqlite3_reset(select);
        return rows;
    };
    int64_t filtered = 0;
    results["filtered_scan"] = Fastest([&] {
        sqlite3_stmt* select = Prepare(db, "SELECT * FROM topic WHERE \"Area\" = ?");
        filtered = walkArea(select, kAreas[kFilteredArea]);
        sqlite3_finalize(select);
    });
    Expect("filtered_scan", "sqlite count", filtered, kRows / 5);

    int64_t counted = 0, walked = 0;
    results["area_filter_count"] = Fastest([&] {
        counted = 0;
        walked = 0;
        sqlite3_stmt* count = Prepare(db, "SELECT COUNT(*) FROM topic WHERE \"Area\" = ?");
        sqlite3_stmt* select = Prepare(db, "SELECT * FROM topic WHERE \"Area\" = ?");
        for (const char* area : kAreas) {
            sqlite3_bind_text(count, 1, area, -1, SQLITE_STATIC);
            if (sqlite3_step(count) == SQLITE_ROW) counted += sqlite3_column_int64(count, 0);
            sqlite3_reset(count);
            walked += walkArea(select, area);
        }
        sqlite3_finalize(count);
        sqlite3_finalize(select);
    });
    Expect("area_filter_count", "sqlite count", counted, kRows);
    Expect("area_filter_count", "sqlite walk", walked, kRows);

    int64_t scanned = 0;
    results["full_scan"] = Fastest([&] {
        scanned = 0;
        sqlite3_stmt* select = Prepare(db, "SELECT * FROM topic");
        while (sqlite3_step(select) == SQLITE_ROW) scanned += HasText(select, 0);
        sqlite3_finalize(select);
    });
    Expect("full_scan", "sqlite count", scanned, kRows);

    int64_t located = 0;
    results["locate"] = Seconds([&] {
        // There is no index on this column, so SQLite reads rows until one matches, and LIMIT 1
        // lets it stop there, as Locate does with its first match.
        sqlite3_stmt* select = Prepare(db, "SELECT * FROM topic WHERE \"Aspect\" = ? LIMIT 1");
        for (int32_t i = 0; i < kLocates; ++i) {
            Bind(select, 1, Value(LocatedRow(i), kAspect));
            if (sqlite3_step(select) == SQLITE_ROW && HasText(select, 0)) ++located;
            sqlite3_reset(select);
        }
        sqlite3_finalize(select);
    });
    Expect("locate", "sqlite count", located, kLocates);

    int64_t values = 0, read = 0;
    results["blob_read"] = Fastest([&] {
        values = 0;
        read = 0;
        sqlite3_stmt* select = Prepare(db, "SELECT \"Notes\" FROM notes");
        while (sqlite3_step(select) == SQLITE_ROW) {
            // The result is not used, but the call has to come first: it settles the value as
            // UTF-8 text, and sqlite3_column_bytes then gives the length of that text.
            sqlite3_column_text(select, 0);
            const int size = sqlite3_column_bytes(select, 0);
            values += size > 0;
            read += size;
        }
        sqlite3_finalize(select);
    });
    Expect("blob_read", "sqlite count", values, kNotes);
    Expect("blob_read", "sqlite bytes", read, NoteBytes());

    results["update"] = Seconds([&] {
        Exec(db, "BEGIN");
        sqlite3_stmt* update = Prepare(db, "UPDATE topic SET \"EL1\" = 'Changed' WHERE rowid = ?");
        for (int32_t i = 0; i < kUpdates; ++i) {
            // SQLite numbered the rows from 1 in the order they were inserted into the empty
            // table, so row r has rowid r + 1. Addressing rows by rowid is the counterpart of the
            // engine's bookmarks and saved positions.
            sqlite3_bind_int(update, 1, UpdatedRow(i) + 1);
            sqlite3_step(update);
            sqlite3_reset(update);
        }
        sqlite3_finalize(update);
        Exec(db, "COMMIT");
    });
    Expect("update", "sqlite rows changed", Count(db, "\"EL1\" = 'Changed'"), kUpdates);

    results["delete"] = Seconds([&] {
        Exec(db, "BEGIN");
        sqlite3_stmt* remove = Prepare(db, "DELETE FROM topic WHERE rowid = ?");
        for (int32_t i = 0; i < kDeletes; ++i) {
            sqlite3_bind_int(remove, 1, DeletedRow(i) + 1);
            sqlite3_step(remove);
            sqlite3_reset(remove);
        }
        sqlite3_finalize(remove);
        Exec(db, "COMMIT");
    });
    Expect("delete", "sqlite rows after delete", Count(db, "1"), kRows - kDeletes);

    results["commit_small"] = Seconds([&] {
                                  // The statement is prepared once and reused, so a pass consists
                                  // of one BEGIN, one update by rowid and one COMMIT.
                                  sqlite3_stmt* update =
                                      Prepare(db, "UPDATE topic SET \"EL2\" = 'Committed' WHERE rowid = ?");
                                  for (int32_t i = 0; i < kSmallCommits; ++i) {
                                      Exec(db, "BEGIN");
                                      sqlite3_bind_int(update, 1, CommittedRow(i) + 1);
                                      sqlite3_step(update);
                                      sqlite3_reset(update);
                                      Exec(db, "COMMIT");
                                  }
                                  sqlite3_finalize(update);
                              }) /
                              kSmallCommits;
    Expect("commit_small", "sqlite rows changed", Count(db, "\"EL2\" = 'Committed'"), kSmallCommits);
    // By now each statement has been finalized. With one left open sqlite3_close would refuse and
    // the connection would stay open during the reopen timing.
    sqlite3_close(db);

    int64_t reopened = 0;
    results["reopen"] = Seconds([&] {
                            for (int32_t i = 0; i < kReopens; ++i) {
                                sqlite3* cold = OpenSqlite(fileName);
                                sqlite3_stmt* select = Prepare(cold, "SELECT * FROM topic LIMIT 1");
                                if (sqlite3_step(select) == SQLITE_ROW && HasText(select, 0)) ++reopened;
                                sqlite3_finalize(select);
                                sqlite3_close(cold);
                            }
                        }) /
                        kReopens;
    Expect("reopen", "sqlite count", reopened, kReopens);
    // Read when the last connection is closed. It covers the topic table after the deletes, its
    // index and the notes, the same content as in the engine's file.
    results["file_size"] = double(std::filesystem::file_size(fileName));
    return results;
}

void Report(const TResults& engine, const TResults& sqlite, const std::string& suffix) {
    for (const char* op : kOps) {
        // A ratio below 1 means the engine took less time, or less space for file_size. If the
        // SQLite figure is zero the ratio is printed as 0.000 to avoid dividing by it.
        const double e = engine.at(op), s = sqlite.at(op);
        if (!BenchCheck().Passed(op + suffix)) continue;
        std::printf("op=%s%s engine=%.6g sqlite=%.6g ratio=%.3f\n", op, suffix.c_str(), e, s, s > 0 ? e / s : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The process id keeps two benches running at once apart. Leftovers of an earlier process with
    // the same id are removed first, so each database file starts out new.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("oak_vs_sqlite-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Comes before the first engine object is made. The matching finalization follows the loop,
    // when the sessions, tables and databases of each column have been destroyed.
    OAKMainInitialization();
    struct TColumnRun {
        const char* Suffix;
        bool MultiUser;
        bool Cursor;
    };
    const TColumnRun runs[] = {
        {"", false, false}, {"_cursor", false, true}, {"_multi", true, false}, {"_multi_cursor", true, true}};
    // Arguments name the engine columns to run ("table", "cursor", "multi", "multi_cursor"); none runs all.
    const auto chosen = [&](const TColumnRun& run) {
        if (argc < 2) return true;
        // The name is the suffix without its leading underscore: "_multi_cursor" is chosen by
        // "multi_cursor", and the empty suffix by "table". A name that matches no column selects
        // nothing.
        const std::string name = *run.Suffix ? run.Suffix + 1 : "table";
        for (int i = 1; i < argc; ++i)
            if (name == argv[i]) return true;
        return false;
    };
    int32_t serial = 0;
    for (const TColumnRun& run : runs) {
        // Counted before the test below, so a column keeps its number whichever others are chosen:
        // "_multi" works on topics3.OAK even when it runs alone.
        ++serial;
        if (!chosen(run)) continue;
        // Must be set before either side runs, since the checks of both are filed under this
        // suffix.
        ColumnSuffix() = run.Suffix;
        const std::string fileName = (folder / ("topics" + std::to_string(serial) + ".OAK")).string();
        CreateDatabaseFile(fileName, run.MultiUser, serial);
        TResults engine = run.Cursor ? RunCursor(fileName, run.MultiUser, serial)
                                     : TComponentRun(fileName, run.MultiUser, serial).Run();
        // Measured after the run has closed the database and its objects are gone, and before
        // Report, which needs this entry.
        engine["file_size"] = double(std::filesystem::file_size(fileName));
        // SQLite does the same work beside each column, on a file of its own.
        const TResults sqlite = RunSqlite((folder / ("topics" + std::to_string(serial) + ".sqlite")).string());
        Report(engine, sqlite, run.Suffix);
        // Makes a finished column's lines appear before the next long run starts, even when the
        // output goes to a pipe or a file.
        std::fflush(stdout);
    }
    OAKMainFinalization();
    std::filesystem::remove_all(folder);
    return BenchCheck().ExitCode();
}
