// Repairing damaged database files through the database component, on the real engine: a torn page is read
// past, the rows that can be read are kept and the loss is told; a repair that cannot finish fails the open.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "testing/db/OAKTableOperationsFixture.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "platform/os/FileFaults.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Strings.h"

namespace {

constexpr int kRows = 400;
constexpr int kPageSize = 4096;
constexpr int kPagesStart = 380;

AnsiString NameOf(int id) { return "Row " + std::to_string(id); }

// Deterministic BLOB content of a row: empty for every seventh row, up to about 9 KB otherwise.
AnsiString BlobOf(int id) {
    if (id % 7 == 0) return AnsiString();
    AnsiString s(static_cast<size_t>(id * 23 % 9000 + 1), ' ');
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (id + i) % 26);
    return s;
}

class DatabaseRepairTest : public TableOperationsTest {
protected:
    // The file "data.OAK" with the table "Samples" (Id primary key, Name indexed, Data BLOB) of kRows rows; closed.
    AnsiString MakeDamagedCandidate(const AnsiString& password = AnsiString()) {
        TOAKDatabase* data = DiskDatabase("data", password);
        auto table = Table("data", "Samples");
        table->GetFieldDefs()->Add("Id", ftInteger, 0, true);
        table->GetFieldDefs()->Add("Name", ftString, 40, false);
        table->GetFieldDefs()->Add("Data", ftBlob, 0, false);
        table->GetIndexDefs()->Add("ById", "Id", TIndexOptions{ixPrimary});
        table->GetIndexDefs()->Add("ByName", "Name", TIndexOptions());
        table->CreateTable();
        table->Open();
        for (int id = 1; id <= kRows; ++id) {
            table->Append();
            table->FieldByName("Id")->SetAsInteger(id);
            table->FieldByName("Name")->SetAsString(NameOf(id));
            table->FieldByName("Data")->SetAsString(BlobOf(id));
            table->Post();
        }
        table->Close();
        data->Close();
        delete data;
        return FileOf("data.OAK");
    }

    // Page numbers of the pages of the given type, in file order.
    static std::vector<int> PagesOfType(const AnsiString& bytes, uint16_t type) {
        std::vector<int> pages;
        for (size_t at = kPagesStart, n = 0; at + kPageSize <= bytes.size(); at += kPageSize, ++n) {
            uint16_t t = 0;
            std::memcpy(&t, bytes.data() + at + 8, 2);
            if (std::memcmp(bytes.data() + at, "OAKP", 4) == 0 && t == type) pages.push_back(static_cast<int>(n));
        }
        return pages;
    }

    static void Overwrite(const AnsiString& file, int64_t position, size_t count, char fill) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(position);
        const std::string bytes(count, fill);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static void MarkCommitting(const AnsiString& file) { Overwrite(file, 42, 1, 1); }

    // A component for the damaged file that answers the repair question with yes and keeps what AfterRepair saw.
    std::unique_ptr<TOAKDatabase> Repairer(const AnsiString& file, const AnsiString& password) {
        auto database = std::make_unique<TOAKDatabase>(nullptr);
        database->SetDatabaseName("data");
        database->SetDatabaseFileName(file);
        database->SetPassword(password);
        database->SetOnNeedRepair([this](TObject*, bool& repair) {
            ++Asked;
            repair = true;
        });
        TOAKDatabase* self = database.get();
        database->SetAfterRepair([this, self](TObject*) { After.push_back(self->GetRepairResult()); });
        return database;
    }

    struct TRows {
        std::set<int> Ids;
        int DamagedBlobs = 0;  // rows whose BLOB came back empty
    };
    // The rows of "Samples" read through the given index, checking each row's name and BLOB.
    TRows ReadRows(const AnsiString& databaseName, const AnsiString& indexName = AnsiString()) {
        auto table = Table(databaseName, "Samples");
        table->SetIndexName(indexName);
        table->Open();
        TRows rows;
        for (table->First(); !table->GetEof(); table->Next()) {
            const int id = table->FieldByName("Id")->GetAsInteger();
            EXPECT_EQ(table->FieldByName("Name")->GetAsString(), NameOf(id));
            const AnsiString blob = table->FieldByName("Data")->GetAsString();
            if (blob.empty() && !BlobOf(id).empty())
                ++rows.DamagedBlobs;
            else
                EXPECT_TRUE(blob == BlobOf(id)) << "row " << id;
            rows.Ids.insert(id);
        }
        table->Close();
        return rows;
    }

    static int Lines(const AnsiString& text, const AnsiString& what) {
        int count = 0;
        for (size_t at = text.find(what); at != AnsiString::npos; at = text.find(what, at + 1)) ++count;
        return count;
    }

    int Asked = 0;
    std::vector<TOAKRepairResult> After;
};

// What a torn page costs a rebuild.
enum TLoss { kRowsLost, kBlobsLost, kNothingLost };

TEST_F(DatabaseRepairTest, ATornPageIsReadPastAndTheRebuildTellsWhatItLost) {
    const struct {
        const char* name;
        const char* password;
        uint16_t pageType;
        int offset;  // of the torn bytes in the page
        TLoss lost;
    } cases[] = {
        {"record page, header torn", "", 10, 0, kRowsLost},
        {"encrypted record page, data torn", "Secret7", 10, 100, kRowsLost},
        {"BLOB page, header torn", "", 11, 0, kBlobsLost},
        {"index page, header torn", "", 12, 0, kNothingLost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        After.clear();
        Asked = 0;
        const AnsiString file = MakeDamagedCandidate(c.password);
        const std::vector<int> pages = PagesOfType(FileBytes(file), c.pageType);
        ASSERT_GT(pages.size(), 2u);
        Overwrite(file, kPagesStart + int64_t(pages[pages.size() / 2]) * kPageSize + c.offset, 64, '\x5a');
        MarkCommitting(file);

        std::unique_ptr<TOAKDatabase> database = Repairer(file, c.password);
        int32_t lastPercent = -1;
        database->SetOnRepairProgress([&](TObject*, int32_t percent, bool&) { lastPercent = percent; });
        database->Open();
        ASSERT_TRUE(database->GetConnected());
        EXPECT_EQ(Asked, 1);
        EXPECT_EQ(lastPercent, 100);
        ASSERT_EQ(After.size(), 1u);
        const TOAKRepairResult& result = After[0];
        EXPECT_TRUE(result.Succeeded);
        ASSERT_EQ(result.Tables.size(), 1u);
        const TOAKRepairedTable& samples = result.Tables[0];
        EXPECT_EQ(samples.TableName, "Samples");
        EXPECT_EQ(samples.RowsKept + samples.RowsLost, kRows);

        const TRows rows = ReadRows("data");
        EXPECT_EQ(int64_t(rows.Ids.size()), samples.RowsKept);
        if (c.lost == kRowsLost) {
            // One page's rows, and only those: the rows after it are all there.
            EXPECT_GT(samples.RowsLost, 0);
            EXPECT_LT(samples.RowsLost, kRows / 4);
            EXPECT_TRUE(rows.Ids.count(kRows)) << "the last row is kept";
            EXPECT_EQ(rows.DamagedBlobs, 0);
            EXPECT_NE(database->GetRepairResult().LossText().find("Table 'Samples': "), AnsiString::npos);
        } else if (c.lost == kBlobsLost) {
            EXPECT_EQ(samples.RowsLost, 0);
            EXPECT_GT(rows.DamagedBlobs, 0);
            EXPECT_EQ(Lines(result.Log, "field 'Data' was copied with Null value"), rows.DamagedBlobs);
        } else {
            EXPECT_EQ(samples.RowsLost, 0);
            EXPECT_EQ(rows.DamagedBlobs, 0);
        }
        // The indexes of the new file agree with its rows.
        EXPECT_EQ(ReadRows("data", "ByName").Ids, rows.Ids);
        EXPECT_EQ(ReadRows("data", "ById").Ids, rows.Ids);

        // The rebuilt file is sound: no question on the next open.
        database->Close();
        database->Open();
        EXPECT_EQ(Asked, 1);
        database.reset();
        DeleteFile(file);
    }
}

// A file left committing whose header counts pages past its end (a power cut kept the header and lost the growth
// it counts) is rebuilt from the pages it holds; the old file's journal goes with it.
TEST_F(DatabaseRepairTest, AHeaderCountingMissingPagesIsRebuiltFromWhatTheFileHolds) {
    const AnsiString file = MakeDamagedCandidate();
    ASSERT_TRUE(FileExists(file + ".journal"));
    const AnsiString bytes = FileBytes(file);
    int32_t pageCount = 0;
    std::memcpy(&pageCount, bytes.data() + 30, 4);
    ASSERT_EQ(int64_t(kPagesStart) + int64_t(pageCount) * kPageSize, int64_t(bytes.size()));
    pageCount += 40;
    const int32_t lastUsed = pageCount - 1;
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(30);
    f.write(reinterpret_cast<const char*>(&pageCount), 4);
    f.write(reinterpret_cast<const char*>(&lastUsed), 4);
    f.close();
    MarkCommitting(file);

    std::unique_ptr<TOAKDatabase> database = Repairer(file, "");
    database->Open();
    ASSERT_TRUE(database->GetConnected());
    EXPECT_EQ(Asked, 1);
    ASSERT_EQ(After.size(), 1u);
    EXPECT_TRUE(After[0].Succeeded);
    const TRows rows = ReadRows("data");
    EXPECT_EQ(rows.Ids.size(), size_t(kRows));
    EXPECT_EQ(ReadRows("data", "ByName").Ids, rows.Ids);
    EXPECT_FALSE(FileExists(file + ".journal"));
    EXPECT_FALSE(FileExists(file + ".tmp.journal"));
}

// A file cut short lacks the pages past the cut. The open tells how many of them its tables use and offers the
// rebuild, which keeps the rows of the pages left; pages nothing uses are dropped without a word. The damaged file
// is not written by the open, so that every open tells again until it is repaired. A file cut inside its header is
// refused; one that lost its table's definitions is rebuilt without the table, which is named lost.
TEST_F(DatabaseRepairTest, AFileCutShortIsToldAndRebuiltFromThePagesItHolds) {
    const AnsiString file = MakeDamagedCandidate();
    const AnsiString whole = FileBytes(file);
    int32_t pageCount = 0, lastUsed = 0;
    std::memcpy(&pageCount, whole.data() + 30, 4);
    std::memcpy(&lastUsed, whole.data() + 34, 4);
    const std::vector<int> records = PagesOfType(whole, 10);
    const std::vector<int> definitions = PagesOfType(whole, 8);
    ASSERT_GT(records.size(), 4u);
    ASSERT_FALSE(definitions.empty());
    ASSERT_LT(lastUsed, pageCount - 1) << "the file ends with free pages";
    const auto pageAt = [](int page) { return kPagesStart + int64_t(page) * kPageSize; };
    // The pages in use from the one the cut falls in on: in this file every page ever written is in use.
    const auto usedFrom = [&](int64_t length) {
        int used = 0;
        for (int page = int((length - kPagesStart) / kPageSize); page < pageCount; ++page)
            if (std::memcmp(whole.data() + pageAt(page), "OAKP", 4) == 0) ++used;
        return used;
    };
    const auto openError = [](TOAKDatabase& database, std::string& error) {
        error.clear();
        return NativeErrorOf([&] {
            try {
                database.Open();
            } catch (const Exception& e) {
                error = e.GetMessage();
                throw;
            }
        });
    };
    enum TVerdict { kRefused, kTold, kRebuilt, kAccepted };
    const struct {
        const char* name;
        int64_t length;
        TVerdict verdict;
    } cases[] = {
        {"inside the header", 50, kRefused},
        {"inside the definitions", pageAt(definitions[0]) + 100, kTold},
        {"inside a table's pages", pageAt(records[records.size() / 2]) + 1000, kRebuilt},
        {"only free pages", pageAt(lastUsed + 1) + 10, kAccepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(whole.data(), static_cast<std::streamsize>(c.length));
        }
        DeleteFile(file + ".journal");
        const AnsiString cut = FileBytes(file);
        auto silent = std::make_unique<TOAKDatabase>(nullptr);
        silent->SetDatabaseName("data");
        silent->SetDatabaseFileName(file);
        silent->SetSilentMode(true);
        std::string error;
        const int32_t code = openError(*silent, error);
        if (c.verdict == kAccepted) {
            EXPECT_EQ(code, 0) << error;
            EXPECT_EQ(ReadRows("data").Ids.size(), size_t(kRows));
            continue;
        }
        silent.reset();
        EXPECT_TRUE(FileBytes(file) == cut) << "the damaged file is left as it was";
        if (c.verdict == kRefused) {
            EXPECT_NE(code, 0);
            EXPECT_NE(code, 10498);
            continue;
        }
        const std::string told = "Database file '" + file +
                                 "' needs repair: it is damaged: " + std::to_string(usedFrom(c.length)) +
                                 " of the pages it uses are missing - Native error: 10498";
        EXPECT_EQ(error, told);

        // Declined, in multi-user mode: the open goes on over the damage and leaves it for the next open to tell.
        {
            auto declined = std::make_unique<TOAKDatabase>(nullptr);
            declined->SetDatabaseName("data");
            declined->SetDatabaseFileName(file);
            declined->SetMultiUser(true);
            declined->SetOnNeedRepair([](TObject*, bool& repair) { repair = false; });
            EXPECT_EQ(openError(*declined, error), 0) << error;
            TStringList names;
            declined->GetTableNames(names);
            EXPECT_EQ(names.GetCount(), 1);
        }
        silent = std::make_unique<TOAKDatabase>(nullptr);
        silent->SetDatabaseName("data");
        silent->SetDatabaseFileName(file);
        silent->SetSilentMode(true);
        EXPECT_EQ(openError(*silent, error), 10498);
        EXPECT_EQ(error, told);
        silent.reset();

        After.clear();
        Asked = 0;
        const AnsiString beforeRepair = FileBytes(file);
        std::unique_ptr<TOAKDatabase> database = Repairer(file, "");
        const int32_t repairCode = openError(*database, error);
        EXPECT_EQ(Asked, 1);
        ASSERT_EQ(After.size(), 1u);
        if (c.verdict == kTold) {
            // Without its definitions the table cannot be made again: it is named lost, and the file opens.
            EXPECT_EQ(repairCode, 0) << error;
            ASSERT_TRUE(After[0].Succeeded) << After[0].ErrorText;
            EXPECT_EQ(After[0].LostTables(), std::vector<AnsiString>{"Samples"});
            EXPECT_EQ(After[0].LossText().find("Table 'Samples' could not be read and is lost: "), 0u)
                << After[0].LossText();
            TStringList names;
            database->GetTableNames(names);
            EXPECT_EQ(names.GetCount(), 0);
            database->Close();
            database->Open();
            EXPECT_EQ(Asked, 1) << "the rebuilt file is sound";
            continue;
        }
        EXPECT_EQ(repairCode, 0) << error;
        ASSERT_TRUE(After[0].Succeeded) << After[0].ErrorText;
        ASSERT_EQ(After[0].Tables.size(), 1u);
        const TOAKRepairedTable& samples = After[0].Tables[0];
        EXPECT_GT(samples.RowsKept, 0);
        EXPECT_GT(samples.RowsLost, 0);
        EXPECT_EQ(samples.RowsKept + samples.RowsLost, kRows);
        const TRows rows = ReadRows("data");
        EXPECT_EQ(int64_t(rows.Ids.size()), samples.RowsKept);
        EXPECT_EQ(ReadRows("data", "ByName").Ids, rows.Ids);
        database->Close();
        database->Open();
        EXPECT_EQ(Asked, 1) << "the rebuilt file is sound";
    }
}

// A multi-user file copied right after its writer was killed inside a commit, without its journal: pages of the
// cut commit stand beside committed ones, and some records of the table "Rows" cannot be read. The rebuild keeps
// every record it can read, counts the others, and leaves a file that opens without a question.
TEST_F(DatabaseRepairTest, ACommitCutWithoutItsJournalRebuildsToTheRecordsThatCanBeRead) {
    const AnsiString file = FileOf("cut.OAK");
    {
        std::ifstream in(AnsiString(KELBOR_SOURCE_DIR) + "/db/components/tests/data/cut-mid-commit-no-journal.oak",
                         std::ios::binary);
        ASSERT_TRUE(in.good());
        std::ofstream out(file, std::ios::binary);
        out << in.rdbuf();
    }
    std::unique_ptr<TOAKDatabase> database = Repairer(file, "");
    database->Open();
    ASSERT_TRUE(database->GetConnected());
    EXPECT_EQ(Asked, 1);
    ASSERT_EQ(After.size(), 1u);
    const TOAKRepairResult& result = After[0];
    ASSERT_TRUE(result.Succeeded) << result.ErrorText;
    ASSERT_EQ(result.Tables.size(), 1u);
    // Every record page of the table is blank: none of its records can be read, and all are counted lost.
    const TOAKRepairedTable& rows = result.Tables[0];
    EXPECT_EQ(rows.TableName, "Rows");
    EXPECT_EQ(rows.RowsKept, 0);
    EXPECT_GT(rows.RowsLost, 0);
    EXPECT_NE(result.LossText().find("Table 'Rows': 0 rows kept"), AnsiString::npos);

    // The kept records are there whole, the same through either index and in physical order.
    auto idsThrough = [&](const AnsiString& indexName) {
        auto table = Table("data", "Rows");
        table->SetIndexName(indexName);
        table->Open();
        std::set<int> ids;
        for (table->First(); !table->GetEof(); table->Next()) ids.insert(table->FieldByName("ID")->GetAsInteger());
        table->Close();
        return ids;
    };
    const std::set<int> ids = idsThrough("");
    EXPECT_EQ(int64_t(ids.size()), rows.RowsKept);
    EXPECT_EQ(idsThrough("ByTag"), ids);

    // The rebuilt table takes new rows, found through its indexes.
    {
        auto table = Table("data", "Rows");
        table->Open();
        table->Append();
        table->FieldByName("Tag")->SetAsString("after");
        table->Post();
        table->Close();
    }
    database->Close();
    database->Open();
    EXPECT_EQ(Asked, 1);
    EXPECT_EQ(idsThrough("").size(), ids.size() + 1);
    EXPECT_EQ(idsThrough("ByTag"), idsThrough(""));
}

// Two tables cut short at every page of theirs: "Early", then "Late", made last, whose pages lie at the end of the
// file. Whatever the cut takes, the rebuild goes through: a table it can read keeps every row of each of its record
// pages the file still holds, and a table whose own structure is gone is named lost without stopping the other. A
// cut that takes only pages of "Late" leaves "Early" whole.
TEST_F(DatabaseRepairTest, ATableCutAwayIsNamedLostAndTheOthersKeepEveryRowOfTheirPages) {
    constexpr int kEarlyRows = 300, kLateRows = 120;
    const auto nameOf = [](const char* table, int id) { return Format("%s%05d", {table, id}); };
    const auto blobOf = [](int id) {
        if (id % 5 == 0) return AnsiString();
        AnsiString s(static_cast<size_t>(id * 37 % 700 + 1), ' ');
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>('a' + (id + i) % 26);
        return s;
    };
    // The file of the two tables; lastEarlyPage is the last page used once "Early" is filled.
    const auto make = [&](const AnsiString& name, const AnsiString& password, bool multiUser, int32_t& lastEarlyPage) {
        auto database = std::make_unique<TOAKDatabase>(nullptr);
        database->SetDatabaseName(name);
        database->SetDatabaseFileName(FileOf(name + ".OAK"));
        database->SetPassword(password);
        database->SetSilentMode(true);
        database->SetMultiUser(multiUser);
        database->CreateDatabase();
        database->Open();
        for (const char* tableName : {"Early", "Late"}) {
            auto table = Table(name, tableName);
            table->GetFieldDefs()->Add("Id", ftInteger, 0, true);
            table->GetFieldDefs()->Add("Name", ftString, 40, false);
            table->GetFieldDefs()->Add("Data", ftBlob, 0, false);
            table->GetIndexDefs()->Add("ById", "Id", TIndexOptions{ixPrimary});
            table->GetIndexDefs()->Add("ByName", "Name", TIndexOptions());
            table->CreateTable();
            table->Open();
            const int rows = tableName[0] == 'E' ? kEarlyRows : kLateRows;
            for (int id = 1; id <= rows; ++id) {
                table->Append();
                table->FieldByName("Id")->SetAsInteger(id);
                table->FieldByName("Name")->SetAsString(nameOf(tableName, id));
                table->FieldByName("Data")->SetAsString(blobOf(id));
                table->Post();
            }
            table->Close();
            if (tableName[0] == 'E') std::memcpy(&lastEarlyPage, FileBytes(FileOf(name + ".OAK")).data() + 34, 4);
        }
        database->Close();
        DeleteFile(FileOf(name + ".OAK.journal"));
        return FileBytes(FileOf(name + ".OAK"));
    };
    const auto pageAt = [](int page) { return kPagesStart + int64_t(page) * kPageSize; };

    // Which rows each record page holds, read from the plain file: the names are stored as they are.
    int32_t lastEarlyPage = 0;
    const AnsiString plain = make("plain", "", false, lastEarlyPage);
    std::map<int, std::pair<std::string, std::set<int>>> rowsOnPage;
    size_t found = 0;
    for (int page : PagesOfType(plain, 10)) {
        const std::string bytes = plain.substr(size_t(pageAt(page)), kPageSize);
        for (const char* table : {"Early", "Late"})
            for (int id = 1; id <= kLateRows || (table[0] == 'E' && id <= kEarlyRows); ++id)
                if (bytes.find(nameOf(table, id) + std::string(1, '\0')) != std::string::npos) {
                    rowsOnPage[page].first = table;
                    rowsOnPage[page].second.insert(id);
                    ++found;
                }
    }
    ASSERT_EQ(found, size_t(kEarlyRows + kLateRows));
    // Cuts inside every page of the tables' own structure (locks, definitions, state), inside the first page of
    // "Late" and inside a record page of each table; the other kinds take the last three.
    std::vector<int> recordPages[2];
    for (const auto& [page, held] : rowsOnPage) recordPages[held.first == "Late"].push_back(page);
    const std::set<int> someCuts = {lastEarlyPage + 1, recordPages[0][recordPages[0].size() / 2],
                                    recordPages[1][recordPages[1].size() / 2]};
    std::set<int> everyCut = someCuts;
    for (uint16_t type : {7, 8, 9})
        for (int page : PagesOfType(plain, type)) everyCut.insert(page);

    const struct {
        const char* name;
        const char* password;
        bool multiUser;
        const std::set<int>& cuts;
    } kinds[] = {{"single-user", "", false, everyCut},
                 {"multi-user", "", true, someCuts},
                 {"encrypted", "Secret7", false, someCuts}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        int32_t lastEarly = 0;
        const AnsiString whole = make("data", kind.password, kind.multiUser, lastEarly);
        // The same steps lay the pages out alike, so the plain file tells where the rows are.
        ASSERT_EQ(whole.size(), plain.size());
        ASSERT_EQ(lastEarly, lastEarlyPage);
        for (uint16_t type = 2; type <= 12; ++type) ASSERT_EQ(PagesOfType(whole, type), PagesOfType(plain, type));
        const AnsiString file = FileOf("data.OAK");
        for (int cutPage : kind.cuts) {
            const int64_t length = pageAt(cutPage) + 1000;
            SCOPED_TRACE("cut inside page " + std::to_string(cutPage));
            {
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out.write(whole.data(), static_cast<std::streamsize>(length));
            }
            After.clear();
            std::unique_ptr<TOAKDatabase> database = Repairer(file, kind.password);
            database->SetMultiUser(kind.multiUser);
            std::string error;
            try {
                database->Open();
            } catch (const Exception& e) {
                error = e.GetMessage();
            }
            if (After.empty()) {
                // Nothing the tables use is missing: the file opens as it is.
                EXPECT_TRUE(error.empty()) << error;
                continue;
            }
            ASSERT_EQ(After.size(), 1u);
            ASSERT_TRUE(error.empty()) << error;
            const TOAKRepairResult& result = After[0];
            ASSERT_TRUE(result.Succeeded) << result.ErrorText;
            EXPECT_FALSE(FileExists(file + ".tmp.journal"));
            std::set<std::string> lost;
            for (const AnsiString& name : result.LostTables()) lost.insert(name);
            TStringList names;
            database->GetTableNames(names);
            for (const char* tableName : {"Early", "Late"}) {
                SCOPED_TRACE(tableName);
                const int rows = tableName[0] == 'E' ? kEarlyRows : kLateRows;
                const bool onlyLateCut = cutPage > lastEarlyPage;
                if (lost.count(tableName)) {
                    EXPECT_FALSE(tableName[0] == 'E' && onlyLateCut) << "a cut of the other table's pages only";
                    EXPECT_NE(result.LossText().find(Format("Table '%s' could not be read", {tableName})),
                              AnsiString::npos)
                        << result.LossText();
                    // A page the file lacks is no page: nothing reads past the end of the file.
                    EXPECT_EQ(result.LossText().find("Cannot Read from file"), AnsiString::npos) << result.LossText();
                    continue;
                }
                ASSERT_GE(names.IndexOf(tableName), 0);
                auto table = Table("data", tableName);
                table->Open();
                std::set<int> ids;
                for (table->First(); !table->GetEof(); table->Next()) {
                    const int id = table->FieldByName("Id")->GetAsInteger();
                    EXPECT_EQ(table->FieldByName("Name")->GetAsString(), nameOf(tableName, id));
                    const AnsiString blob = table->FieldByName("Data")->GetAsString();
                    EXPECT_TRUE(blob.empty() || blob == blobOf(id)) << id;
                    ids.insert(id);
                }
                table->Close();
                for (const auto& [page, held] : rowsOnPage) {
                    if (held.first != tableName || pageAt(page + 1) > length) continue;
                    for (int id : held.second) EXPECT_TRUE(ids.count(id)) << "row " << id << " of page " << page;
                }
                if (tableName[0] == 'E' && onlyLateCut) {
                    EXPECT_EQ(ids.size(), size_t(rows));
                }
            }
            // The cut inside the first page "Late" takes of its own loses it.
            if (cutPage == lastEarlyPage + 1) {
                EXPECT_TRUE(lost.count("Late")) << result.LossText();
            }
            database.reset();
            DeleteFile(file);
        }
    }
}

// A read of the damaged file that the system keeps refusing is no damage: the rebuild stops on it, wherever it
// falls, rather than pass over pages, values or a whole table it could not read, and the file stays as it was.
TEST_F(DatabaseRepairTest, ARebuildStopsOnAReadTheSystemRefusesInsteadOfLosingWhatItCouldNotRead) {
    const AnsiString file = MakeDamagedCandidate();
    const std::vector<int> pages = PagesOfType(FileBytes(file), 10);
    Overwrite(file, kPagesStart + int64_t(pages[pages.size() / 2]) * kPageSize, 64, '\x5a');
    MarkCommitting(file);
    const AnsiString before = FileBytes(file);
    const auto restore = [&] {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(before.data(), static_cast<std::streamsize>(before.size()));
    };
    // The reads of the damaged file up to the end of a rebuild that meets no refusal.
    int64_t reads = 0;
    {
        TFileFaultPlan plan("data.OAK");
        std::unique_ptr<TOAKDatabase> database = Repairer(file, "");
        database->SetAfterRepair([&](TObject*) { reads = plan.Count(TFileOperation::Read); });
        database->Open();
    }
    ASSERT_GT(reads, 20);
    int rebuildsMet = 0;
    for (int64_t n = 1; n <= reads; n += 1 + reads / 12) {
        SCOPED_TRACE("reads refused from read " + std::to_string(n) + " of " + std::to_string(reads));
        restore();
        After.clear();
        std::unique_ptr<TOAKDatabase> database = Repairer(file, "");
        std::string error;
        {
            TFileFaultPlan plan("data.OAK");
            plan.FailAt(TFileOperation::Read, n, 1000000);
            try {
                database->Open();
            } catch (const Exception& e) {
                error = e.GetMessage();
            }
        }
        EXPECT_NE(error.find("Cannot Read from file"), std::string::npos) << error;
        // Before the rebuild the open itself fails on the read.
        if (!After.empty()) {
            ++rebuildsMet;
            EXPECT_FALSE(After[0].Succeeded);
            EXPECT_TRUE(After[0].LostTables().empty());
        }
        database.reset();
        EXPECT_TRUE(FileBytes(file) == before) << "the original is untouched";
        EXPECT_FALSE(FileExists(file + ".tmp"));
        EXPECT_FALSE(FileExists(file + ".tmp.journal"));
    }
    EXPECT_GT(rebuildsMet, 4);
}

// A bad sector under one page of the damaged file, its reads refused for good while every other read succeeds: the
// rebuild stops on that page (the refused read is that page's, not a read ahead of pages around it) rather than
// replace the file without its rows or its values, and the file stays as it was. Once the sector reads again, the
// rebuild keeps every row and value.
TEST_F(DatabaseRepairTest, ARebuildStopsOnOneBadSectorInsteadOfLosingThePageBehindIt) {
    const struct {
        const char* name;
        uint16_t pageType;
    } cases[] = {
        {"record page", 10},
        {"BLOB page", 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnsiString file = MakeDamagedCandidate();
        MarkCommitting(file);
        const AnsiString before = FileBytes(file);
        const std::vector<int> pages = PagesOfType(before, c.pageType);
        ASSERT_GT(pages.size(), 2u);
        const int64_t page = kPagesStart + int64_t(pages[pages.size() / 2]) * kPageSize;
        const int64_t sector = page + kPageSize / 2;

        After.clear();
        Asked = 0;
        std::unique_ptr<TOAKDatabase> database = Repairer(file, "");
        std::string error;
        {
            TFileFaultPlan plan("data.OAK");
            plan.FailBytes(TFileOperation::Read, sector, 512);
            try {
                database->Open();
            } catch (const Exception& e) {
                error = e.GetMessage();
            }
            EXPECT_GT(plan.Failed(TFileOperation::Read), 0);
        }
        const std::string start = "Cannot repair database file '" + file + "': ";
        EXPECT_EQ(error.substr(0, start.size()), start) << error;
        const std::string refused = "Cannot Read from file: '" + file + "' Position = " + std::to_string(page) +
                                    ", Count = " + std::to_string(kPageSize) + ",";
        EXPECT_NE(error.find(refused), std::string::npos) << error;
        EXPECT_FALSE(database->GetConnected());
        EXPECT_EQ(Asked, 1);
        ASSERT_EQ(After.size(), 1u);
        EXPECT_FALSE(After[0].Succeeded);
        EXPECT_TRUE(After[0].LostTables().empty());
        database.reset();
        EXPECT_TRUE(FileBytes(file) == before) << "the original is untouched";
        EXPECT_FALSE(FileExists(file + ".tmp"));
        EXPECT_FALSE(FileExists(file + ".tmp.journal"));

        After.clear();
        database = Repairer(file, "");
        database->Open();
        ASSERT_EQ(After.size(), 1u);
        EXPECT_TRUE(After[0].Succeeded);
        ASSERT_EQ(After[0].Tables.size(), 1u);
        EXPECT_EQ(After[0].Tables[0].RowsKept, kRows);
        const TRows rows = ReadRows("data");
        EXPECT_EQ(rows.Ids.size(), size_t(kRows));
        EXPECT_EQ(rows.DamagedBlobs, 0);
        database.reset();
        DeleteFile(file);
    }
}

TEST_F(DatabaseRepairTest, ARepairThatCannotFinishFailsTheOpenAndLeavesTheFileAsItWas) {
    const AnsiString file = MakeDamagedCandidate();
    const std::vector<int> pages = PagesOfType(FileBytes(file), 10);
    Overwrite(file, kPagesStart + int64_t(pages[pages.size() / 2]) * kPageSize, 64, '\x5a');
    MarkCommitting(file);
    const AnsiString before = FileBytes(file);

    const struct {
        const char* name;
        std::function<void(TOAKDatabase&)> hinder;
        const char* cause;  // the beginning of it
    } cases[] = {
        {"the new file cannot be written", [this](TOAKDatabase&) { FailWritesAfter(".OAK.tmp", 40); },
         "Cannot copy table 'Samples': "},
        {"stopped",
         [](TOAKDatabase& database) {
             database.SetOnRepairProgress([](TObject*, int32_t percent, bool& more) { more = percent < 50; });
         },
         "The rebuild was stopped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        After.clear();
        std::unique_ptr<TOAKDatabase> database = Repairer(file, "");
        c.hinder(*database);
        std::string error;
        int32_t code = NativeErrorOf([&] {
            try {
                database->Open();
            } catch (const Exception& e) {
                error = e.GetMessage();
                throw;
            }
        });
        SetWriteFaultHook({});
        EXPECT_EQ(code, 20239);
        const std::string start = "Cannot repair database file '" + file + "': " + c.cause;
        EXPECT_EQ(error.substr(0, start.size()), start);
        EXPECT_FALSE(database->GetConnected());
        ASSERT_EQ(After.size(), 1u);
        EXPECT_FALSE(After[0].Succeeded);
        EXPECT_FALSE(After[0].ErrorText.empty());
        EXPECT_TRUE(FileBytes(file) == before) << "the original is untouched";
        EXPECT_FALSE(FileExists(file + ".tmp"));
        EXPECT_FALSE(FileExists(file + ".tmp.journal"));
    }

    // A later silent open does not pass over the damage either.
    auto silent = std::make_unique<TOAKDatabase>(nullptr);
    silent->SetDatabaseName("data");
    silent->SetDatabaseFileName(file);
    silent->SetSilentMode(true);
    EXPECT_EQ(NativeErrorOf([&] { silent->Open(); }), 10498);
    EXPECT_FALSE(silent->GetConnected());
    EXPECT_TRUE(FileBytes(file) == before);
}

// A caller told before the rebuilt file takes the old one's place finds the new file's outcome there and the old
// file as it was; what it raises fails the rebuild and leaves the old file as it was.
TEST_F(DatabaseRepairTest, TheCallBeforeReplacingSeesTheOutcomeAndCanStopTheReplacing) {
    const AnsiString file = MakeDamagedCandidate();
    const std::vector<int> pages = PagesOfType(FileBytes(file), 10);
    Overwrite(file, kPagesStart + int64_t(pages[pages.size() / 2]) * kPageSize, 64, '\x5a');
    const AnsiString before = FileBytes(file);
    for (const bool raise : {true, false}) {
        SCOPED_TRACE(raise ? "raising" : "passing");
        TOAKDatabase database(nullptr);
        database.SetDatabaseName("data");
        database.SetDatabaseFileName(file);
        int64_t lostSeen = -1;
        AnsiString outcome;
        const bool rebuilt = database.RebuildDatabaseFile(outcome, [&] {
            EXPECT_TRUE(FileBytes(file) == before) << "the old file is still in place";
            lostSeen = 0;
            for (const TOAKRepairedTable& table : database.GetRepairResult().Tables) lostSeen += table.RowsLost;
            if (raise) throw Exception("kept nowhere");
        });
        EXPECT_GT(lostSeen, 0);
        EXPECT_EQ(rebuilt, !raise) << outcome;
        if (raise) {
            EXPECT_NE(outcome.find("kept nowhere"), AnsiString::npos) << outcome;
            EXPECT_TRUE(FileBytes(file) == before);
            EXPECT_FALSE(FileExists(file + ".tmp"));
        } else {
            EXPECT_FALSE(FileBytes(file) == before);
        }
    }
}

}  // namespace
