// Table operations over MEMORY, TEMP and disk tables through the session, database and table components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "db/components/OAKSession.h"
#include "testing/db/OAKTableOperationsFixture.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKException.h"
#include "platform/data/Fields.h"
#include "testing/data/MemDataSet.h"
#include "platform/os/FileUtils.h"
#include "platform/os/Files.h"
#include "platform/rtl/Strings.h"

namespace {

// Exercises creating, renaming, indexing, copying, importing, batch moving, restructuring and
// rebuilding tables, on success, on refusal, when stopped from a progress handler and when writes
// fail. Tests of structure run once for each kind of table, with the parameter choosing the
// database and the temporary flag; the others name their databases directly. A typical test fills
// a table, closes it, runs the operation and then compares the rows, the index names or the file
// bytes with what they were before. Refusals are told by their native error code, and a refused
// operation is followed where it matters by a check that source and destination kept their
// records.
enum TKind { kMemory, kTemp, kDisk };

// A temporary table shares the database name "MEMORY" with the in-memory kind and differs from it
// only by the flag that Temp() passes on.
class TableStructureTest : public TableOperationsTest, public ::testing::WithParamInterface<TKind> {
protected:
    // The database the tables of the kind live in.
    AnsiString DatabaseName() {
        if (GetParam() == kDisk) {
            // The disk database is made on first use and kept for the rest of the test, so
            // MakeTopic and Named can be called repeatedly and reach the same file.
            if (Disk == nullptr) Disk = DiskDatabase("Planner");
            return "Planner";
        }
        return "MEMORY";
    }
    std::unique_ptr<TOAKTable> MakeTopic(const AnsiString& name) { return TopicTable(DatabaseName(), name, Temp()); }
    std::unique_ptr<TOAKTable> Named(const AnsiString& name) { return Table(DatabaseName(), name, Temp()); }
    bool Temp() const { return GetParam() == kTemp; }

    // Null until DatabaseName() has run for the disk kind, and null throughout for the other two.
    TOAKDatabase* Disk = nullptr;
};

std::string IndexNames(TOAKTable& table) {
    std::vector<AnsiString> names;
    // Marks the definitions as out of date first, so the names reflect an index added or removed
    // since the last reading.
    table.GetIndexDefs()->SetUpdated(false);
    table.GetIndexNames(names);
    std::string s;
    for (const AnsiString& name : names) s += (s.empty() ? "" : ",") + name;
    return s;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, TableStructureTest, ::testing::Values(kMemory, kTemp, kDisk));

TEST_P(TableStructureTest, CreateEmptyRenameAndDelete) {
    auto topic = MakeTopic("Autumn");
    EXPECT_TRUE(topic->GetExists());
    AddRows(*topic, {"Leaf prints:CD", "Conker count:MD"});
    // AddRows leaves the table open, which is what makes this call fail; the same call succeeds
    // once the table is closed.
    EXPECT_THROW(topic->EmptyTable(), EDatabaseError) << "refused on an open table";
    topic->Close();
    topic->EmptyTable();
    EXPECT_EQ(Rows(*topic), "");
    EXPECT_EQ(IndexNames(*topic), "IndexName") << "emptying keeps the structure and indexes";
    AddRows(*topic, {"Leaf prints:CD"});
    topic->Close();

    // Renaming is tried for the in-memory and disk kinds only; a temporary table goes straight on
    // to the deletion.
    if (!Temp()) {
        EXPECT_THROW(topic->RenameTable(" \t"), EDatabaseError) << "a blank name is refused";
        EXPECT_TRUE(Named("Autumn")->GetExists());
        topic->RenameTable("Harvest");
        EXPECT_EQ(topic->GetTableName(), "Harvest");
        EXPECT_FALSE(Named("Autumn")->GetExists());
        EXPECT_EQ(Rows(*topic), "Leaf prints:CD");
    }
    if (!Temp()) {
        topic->RenameField("Area", "Code");
        topic->Open();
        EXPECT_EQ(topic->FieldByName("Code")->GetAsString(), "CD");
        EXPECT_FALSE(topic->GetExclusive()) << "exclusive only for the rename";
    }
    // For a temporary table this is the opening that the deletion needs to find; the other kinds
    // are already open from the field rename.
    topic->Open();
    topic->DeleteTable();
    EXPECT_FALSE(topic->GetActive()) << "deleting closes the table first";
    EXPECT_FALSE(topic->GetExists());
}

TEST_P(TableStructureTest, IndexesAreAddedAndDeleted) {
    auto topic = MakeTopic("Autumn");
    AddRows(*topic, {"Leaf prints:CD", "Conker count:MD", "Acorn story:CLL"});
    // The two missing parts have codes of their own: an index without a name gives 20046, one
    // without fields gives 20047.
    EXPECT_EQ(NativeErrorOf([&] { topic->AddIndex("", "Area", TIndexOptions()); }), 20046);
    EXPECT_EQ(NativeErrorOf([&] { topic->AddIndex("ByArea", "", TIndexOptions()); }), 20047);
    // The last argument names the fields sorted downwards, so the areas come as MD, CLL, CD and
    // the rows as Conker, Acorn, Leaf.
    topic->AddIndex("ByArea", "Area", TIndexOptions(), "", "Area");
    EXPECT_EQ(IndexNames(*topic), "IndexName,ByArea");
    topic->SetIndexName("ByArea");
    EXPECT_EQ(Rows(*topic), "Conker count:MD,Acorn story:CLL,Leaf prints:CD") << "descending by area";
    // The index is deselected and the table closed before the index is deleted, so it is not in
    // use when it goes.
    topic->SetIndexName("");
    topic->Close();
    topic->DeleteIndex("ByArea");
    EXPECT_EQ(IndexNames(*topic), "IndexName");
}

TEST_F(TableOperationsTest, CreateTableRefusesBadColumnsAndTransactions) {
    struct TCase {
        uint8_t Type;
        int32_t Size;
        uint8_t Compression;
        uint8_t Level;
        int32_t Code;
    };
    // A code of 0 means the table must be created. Strings and byte fields need a size while a
    // GUID does not, and with compression algorithm 1 the levels 0 and 10 are refused while 9 is
    // accepted.
    const TCase cases[] = {
        {aftString, 0, 0, 0, 30453}, {aftGuid, 0, 0, 0, 0},      {aftBytes, 0, 0, 0, 30453},
        {aftBlob, 0, 1, 0, 20257},   {aftBlob, 0, 1, 10, 20257}, {aftMemo, 0, 1, 9, 0},
    };
    for (const TCase& c : cases) {
        auto table = Table("MEMORY", "Odd");
        TOAKAdvFieldDef& field = *table->GetAdvFieldDefs().AddFieldDef();
        field.Name = "Value";
        field.AdvancedType = c.Type;
        field.Size = c.Size;
        field.BLOBCompressionAlgorithm = c.Compression;
        field.BLOBCompressionMode = c.Level;
        EXPECT_EQ(NativeErrorOf([&] { table->CreateTable(); }), c.Code) << int(c.Type) << " " << int(c.Level);
        EXPECT_EQ(table->GetExists(), c.Code == 0);
        // The cases share the name "Odd", so a table that was created has to go before the next
        // case runs.
        if (c.Code == 0) table->DeleteTable();
    }

    TOAKDatabase* planner = DiskDatabase("Planner");
    auto topic = TopicTable("Planner", "Autumn");
    // The topic table is created before the transaction starts, because creation is itself refused
    // inside one. Each structural operation then answers with its own code, so a caller can tell
    // which one was turned down.
    planner->StartTransaction();
    auto other = Table("Planner", "Spring");
    other->GetFieldDefs()->Add("Activity", ftString, 60, false);
    EXPECT_EQ(NativeErrorOf([&] { other->CreateTable(); }), 20182);
    EXPECT_EQ(NativeErrorOf([&] { topic->RenameTable("Winter"); }), 20181);
    EXPECT_EQ(NativeErrorOf([&] { topic->DeleteIndex("IndexName"); }), 20177);
    EXPECT_EQ(NativeErrorOf([&] { topic->DeleteTable(); }), 20183);
    EXPECT_EQ(NativeErrorOf([&] { topic->AddIndex("ByArea", "Area", TIndexOptions()); }), 20175);
    EXPECT_EQ(NativeErrorOf([&] { topic->RenameField("Area", "Code"); }), 20179);
    AnsiString log;
    EXPECT_EQ(NativeErrorOf([&] { topic->RestructureTable(log); }), 20180);
    planner->Rollback();
    // None of the refused calls took effect: the table is still there under its old name after the
    // rollback.
    EXPECT_TRUE(topic->GetExists());
}

// ---------------------------------------------------------------------------------------------------------------
// Copy

TEST_P(TableStructureTest, CopyTableRefusesItselfAndExistingTablesAndStopsOnRequest) {
    auto topic = MakeTopic("Autumn");
    AddRows(*topic, {"Leaf prints:CD", "Conker count:MD", "Acorn story:CLL", "Hedgehog hunt:KUW"});
    topic->Close();
    AnsiString log;
    // Passed by reference to each copy, which sets it to false when the progress handler asks to
    // stop; that separates a stop from other reasons for a false answer.
    bool goOn = true;
    // Onto itself, even with Overwrite: refused, and the source keeps its rows.
    EXPECT_EQ(NativeErrorOf([&] { topic->CopyTable("AUTUMN", log, 100, 0, true, true, false, "", "", goOn); }), 30447);
    EXPECT_EQ(Rows(*topic), "Leaf prints:CD,Conker count:MD,Acorn story:CLL,Hedgehog hunt:KUW");

    // "MEMORY" names the source's own database only for a table that lives there.
    const int32_t intoMemory =
        NativeErrorOf([&] { topic->CopyTable("Autumn", log, 100, 0, true, false, false, "", "MEMORY", goOn); });
    // Only the in-memory kind is refused here. A temporary table counts as living elsewhere
    // although it is opened under the same database name, so its copy succeeds, as does the disk
    // table's.
    EXPECT_EQ(intoMemory, GetParam() == kMemory ? 30447 : 0);
    if (intoMemory == 0) Table("MEMORY", "Autumn")->DeleteTable();

    ASSERT_TRUE(topic->CopyTable("Harvest", log, 100, 0, true, false, false, "", "", goOn));
    auto harvest = Named("Harvest");
    EXPECT_EQ(Rows(*harvest), Rows(*topic));
    EXPECT_EQ(IndexNames(*harvest), "IndexName");
    // The fifth row makes the destination differ from the source, so a refused copy that replaced
    // it after all would show in the comparison below.
    AddRows(*harvest, {"Apple tasting:PD"});
    harvest->Close();

    // Onto an existing table: refused (or logged), both tables unchanged.
    EXPECT_EQ(NativeErrorOf([&] { topic->CopyTable("Harvest", log, 100, 0, true, false, false, "", "", goOn); }),
              30448);
    // With the seventh argument true the same refusal is written to the log and answered with
    // false instead of being thrown.
    EXPECT_FALSE(topic->CopyTable("Harvest", log, 100, 0, true, false, true, "", "", goOn));
    EXPECT_NE(log.find("already exists"), std::string::npos) << log;
    EXPECT_EQ(Rows(*harvest), "Leaf prints:CD,Conker count:MD,Acorn story:CLL,Hedgehog hunt:KUW,Apple tasting:PD");

    // A stop after the second record keeps the records copied so far and answers false.
    int reports = 0;
    std::vector<int32_t> percents;
    topic->GetEvents().Copy.OnProgress = [&](TObject*, int32_t percent, bool& more) {
        percents.push_back(percent);
        // Four records make each report a step of 25 percent. The first report leaves `more` true,
        // the second sets it to false, so the copy ends at 50 with two records written.
        more = ++reports < 2;
    };
    EXPECT_FALSE(topic->CopyTable("Harvest", log, 100, 0, true, true, false, "", "", goOn));
    EXPECT_FALSE(goOn);
    EXPECT_EQ(percents, (std::vector<int32_t>{25, 50}));
    // Overwrite was on, so the five earlier rows are gone and only the two copied before the stop
    // remain.
    EXPECT_EQ(Rows(*harvest), "Leaf prints:CD,Conker count:MD");
    EXPECT_EQ(Rows(*topic), "Leaf prints:CD,Conker count:MD,Acorn story:CLL,Hedgehog hunt:KUW");
}

TEST_F(TableOperationsTest, CopyTableToFileWithAPasswordAndTheSelfCopyThroughAnotherPath) {
    DiskDatabase("Loaded");
    // This database carries a password, so a copy into its file has to supply the same one even
    // though the file is already open here.
    TOAKDatabase* main = DiskDatabase("data", "mossgate");
    auto topic = TopicTable("Loaded", "Minibeasts");
    AddRows(*topic, {"Bug hotel:KUW", "Snail trails:CD", "Ladybird spots:MD"});
    topic->Close();
    std::vector<std::string> steps;
    topic->GetEvents().Copy.Before = [&](TObject*) { steps.push_back("before"); };
    topic->GetEvents().Copy.After = [&](TObject*) { steps.push_back("after"); };

    EXPECT_TRUE(topic->CopyTableToFile("Minibeasts", main->GetDatabaseFileName(), "mossgate"));
    // Each handler runs once for a whole copy, not once for each record.
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "after"}));
    auto copied = Table("data", "Minibeasts");
    EXPECT_EQ(Rows(*copied), "Bug hotel:KUW,Snail trails:CD,Ladybird spots:MD");

    // Again: the table exists, and both sides stay as they are.
    EXPECT_EQ(NativeErrorOf([&] { topic->CopyTableToFile("Minibeasts", main->GetDatabaseFileName(), "mossgate"); }),
              30448);
    EXPECT_EQ(Rows(*copied), "Bug hotel:KUW,Snail trails:CD,Ladybird spots:MD");
    EXPECT_EQ(Rows(*topic), "Bug hotel:KUW,Snail trails:CD,Ladybird spots:MD");

    // The destination is protected: a wrong password copies nothing, even while the file is open.
    EXPECT_EQ(NativeErrorOf([&] { topic->CopyTableToFile("Other", main->GetDatabaseFileName(), "guess"); }), 30445);
    EXPECT_FALSE(main->TableExists("Other"));

    // The source's own file named another way is still the source's database.
    AnsiString log;
    bool goOn = true;
    // The extra "./" makes the text differ from the name the database was opened with while it
    // leads to the same file, so comparing the names as strings would miss it. Overwrite is on in
    // the call below, which would put the source's own rows at risk if the match were not found.
    const AnsiString sameFile = FFolder + "./Loaded.OAK";
    EXPECT_EQ(
        NativeErrorOf([&] { topic->CopyTable("Minibeasts", log, 100, 0, true, true, false, "", sameFile, goOn); }),
        30447);
    EXPECT_EQ(Rows(*topic), "Bug hotel:KUW,Snail trails:CD,Ladybird spots:MD");
}

TEST_F(TableOperationsTest, ImportTableTakesStructureIndexesAndRecords) {
    auto topic = TopicTable("MEMORY", "Autumn");
    AddRows(*topic, {"Leaf prints:CD", "Conker count:MD"});
    auto imported = Table("MEMORY", "Imported");
    AnsiString log;
    EXPECT_TRUE(imported->ImportTable(topic.get(), log));
    EXPECT_EQ(log, "");
    EXPECT_EQ(IndexNames(*imported), "IndexName");
    EXPECT_EQ(Rows(*imported), "Leaf prints:CD,Conker count:MD");
    EXPECT_TRUE(topic->GetActive()) << "the source stays as it was";

    auto stopped = Table("MEMORY", "Stopped");
    // The first report already asks to stop. It comes after its record was written, so one row
    // remains and the import answers false.
    stopped->GetEvents().Import.OnProgress = [](TObject*, int32_t, bool& more) { more = false; };
    EXPECT_FALSE(stopped->ImportTable(topic.get(), log));
    EXPECT_EQ(Rows(*stopped), "Leaf prints:CD") << "the first record stays";
}

TEST_F(TableOperationsTest, ImportTableFromAFrameworkDataset) {
    TMemDataSet source(nullptr);
    source.DefineField("Activity", ftString, 60);
    source.DefineField("Minutes", ftInteger);
    source.Open();
    for (auto [activity, minutes] : {std::pair{"Leaf prints", 20}, std::pair{"Conker count", 10}}) {
        source.Append();
        source.FieldByName("Activity")->SetAsString(activity);
        source.FieldByName("Minutes")->SetAsInteger(minutes);
        source.Post();
    }
    // Closed on purpose: the import has to open the source itself and leave it closed again, which
    // the last check confirms.
    source.Close();
    TIndexDefs sourceIndexes(nullptr);
    TIndexOptions primary;
    primary.Include(ixPrimary);
    sourceIndexes.Add("", "Activity", primary);
    TIndexOptions expression;
    expression.Include(ixExpression);
    // An expression index cannot be carried over. It is skipped with a line in the log, and the
    // import as a whole still answers true.
    sourceIndexes.Add("ByLength", "Activity", expression);

    auto imported = Table("MEMORY", "Imported");
    AnsiString log;
    EXPECT_TRUE(imported->ImportTable(&source, log, &sourceIndexes));
    EXPECT_EQ(log, "Cannot import index 'ByLength'. Index type is not supported, index skipped\r\n");
    // The primary index was given no name in the source definitions, so it arrives under this
    // generated one.
    EXPECT_EQ(IndexNames(*imported), "idxPrimaryKey");
    imported->SetIndexName("idxPrimaryKey");
    imported->Open();
    std::string rows;
    for (; !imported->GetEof(); imported->Next())
        rows += imported->FieldByName("Activity")->GetAsString() + "=" +
                imported->FieldByName("Minutes")->GetAsString() + ";";
    // The source held Leaf before Conker; the reversed order here shows that the imported primary
    // index really sorts by Activity.
    EXPECT_EQ(rows, "Conker count=10;Leaf prints=20;");
    EXPECT_FALSE(source.GetActive()) << "a source that was closed is closed again";
}

namespace {

// Every field of every record, null or its text (floating values to the last digit), in the table's order.
std::string Values(TOAKTable& table) {
    // Opens and closes the table itself, so it is called on a closed one, and the rows follow
    // whatever index is selected at the time.
    table.Open();
    std::string s;
    for (table.First(); !table.GetEof(); table.Next()) {
        for (int i = 0; i < table.GetFieldCount(); ++i) {
            TField* field = table.GetFields().GetField(i);
            // Seventeen significant digits are enough to tell any two different doubles apart, so
            // a value changed slightly by a copy shows up in the text.
            char number[40] = "";
            if (field->GetDataType() == ftFloat && !field->GetIsNull())
                std::snprintf(number, sizeof number, "%.17g", field->GetAsFloat());
            // Null is tested first, so a null field and an empty string give different text.
            s += field->GetIsNull()                  ? "null"
                 : field->GetDataType() == ftFloat   ? std::string(number)
                 : field->GetDataType() == ftBoolean ? std::string(field->GetAsBoolean() ? "T" : "F")
                                                     : field->GetAsString();
            s += '|';
        }
        s += '\n';
    }
    table.Close();
    return s;
}

}  // namespace

TEST_F(TableOperationsTest, ATemporaryImportHoldsWhatTheFieldByFieldCopyWrites) {
    // Records reach a temporary table straight from the source's record where nothing would change on the way; a
    // MEMORY table takes every value through the fields. Both must end with the same values.
    DiskDatabase("Planner");
    auto source = Table("Planner", "Mixed");
    // Column i is named C followed by its position and takes the value at the same position in
    // each row below, so columns and row values have to be changed together.
    const std::pair<uint8_t, int32_t> columns[] = {
        {aftString, 12},  {aftString, 30}, {aftChar, 6},       {aftShortInt, 0}, {aftSmallInt, 0}, {aftInteger, 0},
        {aftLargeInt, 0}, {aftByte, 0},    {aftWord, 0},       {aftCardinal, 0}, {aftAutoInc, 0},  {aftFloat, 0},
        {aftSingle, 0},   {aftLogical, 0}, {aftCurrency, 0},   {aftDate, 0},     {aftTime, 0},     {aftDateTime, 0},
        {aftMemo, 0},     {aftBlob, 0},    {aftWideString, 8},
    };
    for (size_t i = 0; i < std::size(columns); ++i) {
        TOAKAdvFieldDef& field = *source->GetAdvFieldDefs().AddFieldDef();
        field.Name = "C" + std::to_string(i);
        field.AdvancedType = columns[i].first;
        field.Size = columns[i].second;
        // Only C0 is required, and it is the one column for which every row below has a value.
        field.Required = i == 0;
    }
    source->GetIndexDefs()->Add("ByC1", "C1", TIndexOptions());
    source->CreateTable();
    // "-" leaves the value null.
    const std::vector<std::vector<std::string>> rows = {
        {"Leaf prints", "A long walk to the pond",
         "ab",          "-5",
         "-300",        "70000",
         "5000000000",  "200",
         "60000",       "4000000000",
         "-",           "2.5",
         "1.25",        "True",
         "3.5",         "45000",
         "0.25",        "45000.5",
         "memo text",   "blob bytes",
         "wide"},
        {"Conkers", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-", "-"},
        {"123456789012",
         "123456789012345678901234567890",
         "abcdef",
         "127",
         "32767",
         "-2147483648",
         "-9223372036854775807",
         "255",
         "65535",
         "4294967295",
         "77",
         "1e300",
         "-0.5",
         "False",
         "-922337203685477",
         "1",
         "0.999",
         "2958465.5",
         "-",
         "-",
         "-"},
        {"Acorns",
         "x",
         "-",
         "-128",
         "-32768",
         "0",
         "0",
         "0",
         "0",
         "0",
         "-",
         "-0.0",
         "0",
         "-",
         "0",
         "-",
         "-",
         "-",
         "line one; line two",
         "-",
         "-"},
        {"Hedgehog hunt", "Log pile", "-", "1", "2",       "3", "4", "5", "6", "7", "-",
         "0.1",           "-",        "-", "-", "-693593", "-", "-", "-", "-", "-"},
    };
    source->Open();
    for (const auto& row : rows) {
        source->Append();
        for (size_t i = 0; i < row.size(); ++i) {
            TField* field = source->GetFields().GetField(static_cast<int>(i));
            // Skipped before anything is assigned, so the field keeps the state that Append gave
            // it.
            if (row[i] == "-") continue;
            const TFieldType type = field->GetDataType();
            // Dates and times are written as day numbers, the fraction being the part of the day:
            // 45000.5 is noon of day 45000. They go through a double, as floating values do, while
            // the other types are set from their text.
            if (type == ftDate || type == ftTime || type == ftDateTime)
                field->SetAsDateTime(std::stod(row[i]));
            else if (type == ftFloat)
                field->SetAsFloat(std::stod(row[i]));
            else
                field->SetAsString(row[i]);
        }
        source->Post();
    }
    source->Close();
    const std::string expected = Values(*source);
    // Values ends each record with a line break and no sample value contains one, so the number of
    // line breaks equals the number of records.
    ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 5);

    // The second pass reads the source through an index, which gives the records in another order.
    // Both copies must still agree with each other, but only the first pass can be compared with
    // the text taken before an index was chosen.
    for (const bool viaIndex : {false, true}) {
        source->SetIndexName(viaIndex ? "ByC1" : "");
        auto temporary = Table("", viaIndex ? "MixedByC1" : "Mixed", true);
        auto memory = Table("MEMORY", viaIndex ? "MixedByC1" : "Mixed");
        AnsiString temporaryLog, memoryLog;
        EXPECT_TRUE(temporary->ImportTable(source.get(), temporaryLog));
        EXPECT_TRUE(memory->ImportTable(source.get(), memoryLog));
        // The two ways of copying must also report the same, not just store the same.
        EXPECT_EQ(temporaryLog, memoryLog);
        const std::string copied = Values(*memory);
        EXPECT_EQ(Values(*temporary), copied) << viaIndex;
        if (!viaIndex) {
            EXPECT_EQ(copied, expected);
        }
        temporary->DeleteTable();
        memory->DeleteTable();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Batch move

TEST_F(TableOperationsTest, BatchMoveModesMergeBySourceKey) {
    // The position in the array is the mode number. Each list starts with Bug hotel and Snail
    // trails:CD, and the source brings Snail trails:PD and Pond dip, so one key is only in the
    // list, one is in both and one is only in the source.
    const char* expected[] = {
        "Bug hotel:KUW,Snail trails:CD,Pond dip:KUW",  // 0: only new keys go in
        "Bug hotel:KUW,Snail trails:PD,Pond dip:KUW",  // 1: update or insert
        "Snail trails:PD,Pond dip:KUW",                // 2: the destination made anew
        "Bug hotel:KUW",                               // 3: matching keys go
        "Bug hotel:KUW,Snail trails:PD",               // 4: update only
        "Snail trails:PD,Pond dip:KUW",                // 5: the destination becomes the source
    };
    auto source = TopicTable("MEMORY", "Sent");
    AddRows(*source, {"Snail trails:PD", "Pond dip:KUW"});
    for (int32_t mode = 0; mode <= 5; ++mode) {
        // Every mode changes the destination, so it is built afresh for each round and deleted at
        // the end.
        auto list = TopicTable("MEMORY", "List");
        AddRows(*list, {"Bug hotel:KUW", "Snail trails:CD"});
        // A field order is chosen before the move and the move is told to match by another index,
        // so the check after it shows that the caller's choice is restored.
        list->SetIndexFieldNames("Activity");
        list->Close();
        list->BatchMove(source.get(), mode, "IndexName");
        EXPECT_EQ(list->GetIndexFieldNames(), "Activity") << "the index choice comes back";
        // Cleared so that the rows are read without a sort order; the expected lists have Pond dip
        // after Snail trails, as it was added.
        list->SetIndexFieldNames("");
        EXPECT_EQ(Rows(*list), expected[mode]) << "mode " << mode;
        list->DeleteTable();
    }
}

TEST_F(TableOperationsTest, BatchMoveFromAFilteredSourceSendsAnActivityOnce) {
    DiskDatabase("data");
    auto topic = TopicTable("data", "Autumn");
    AddRows(*topic, {"Leaf prints:CD", "Conker count:MD", "Acorn story:CLL"});
    topic->SetFilter("Activity = 'Conker count'");
    topic->SetFiltered(true);
    auto list = Table("data", "temp");
    ASSERT_FALSE(list->GetExists());
    // The destination does not exist yet, so there is no index to name for matching; the second
    // move names the one that came with the source's structure.
    list->BatchMove(topic.get(), 1, "");
    EXPECT_EQ(Rows(*list), "Conker count:MD") << "made with the source's structure";

    // The filter leaves one record, so that is the one edited. Changing the area does not touch
    // the filtered field, and the record still passes the filter for the second move.
    topic->Edit();
    topic->FieldByName("Area")->SetAsString("PD");
    topic->Post();
    list->BatchMove(topic.get(), 1, "IndexName");
    // The activity matches a key already in the list, so mode 1 updates that row from MD to PD and
    // adds no second one.
    EXPECT_EQ(Rows(*list), "Conker count:PD") << "sent again: one row, updated";
}

// ---------------------------------------------------------------------------------------------------------------
// Restructure

namespace {

// A table with a text column of minutes, restructured to an integer column and a renamed activity column.
class RestructureTest : public TableStructureTest {
protected:
    // Returns a closed table that still has its old structure on disk or in memory, with the new
    // one waiting in the saved definitions until RestructureTable applies it.
    std::unique_ptr<TOAKTable> MakeTimed() {
        auto table = Named("Timed");
        table->GetFieldDefs()->Add("Activity", ftString, 60, false);
        table->GetFieldDefs()->Add("Minutes", ftString, 5, false);
        table->CreateTable();
        table->Open();
        const char* rows[][2] = {{"Story time", "15"}, {"Sand play", "30"}, {"Puppet show", "20"}};
        for (const auto& row : rows) table->AppendRecord({Variant(row[0]), Variant(row[1])});
        table->Close();
        // The definitions are read from the finished table first, so the edits below change the
        // existing columns, whose data follows them, and only Notes is new.
        table->GetFieldDefs()->Update();
        TOAKAdvFieldDefs& next = table->GetSavedAdvFieldDefs();
        next.GetItem(0)->Name = "Title";
        next.GetItem(1)->AdvancedType = aftInteger;
        // The text column had a size of 5; an integer column takes none.
        next.GetItem(1)->Size = 0;
        TOAKAdvFieldDef& added = *next.AddFieldDef();
        added.Name = "Notes";
        added.AdvancedType = aftString;
        added.Size = 20;
        return table;
    }
    // The name of the first column is passed in because it tells the outcome: "Title" after a
    // restructure that went through, "Activity" after one that did not. A null number of minutes
    // gives nothing after the equals sign.
    std::string Timed(TOAKTable& table, const char* title) {
        std::string s;
        table.Open();
        for (table.First(); !table.GetEof(); table.Next())
            s += (s.empty() ? "" : ",") + table.FieldByName(title)->GetAsString() + "=" +
                 table.FieldByName("Minutes")->GetAsString();
        table.Close();
        return s;
    }
    // Only the disk kind lists its tables, so comparing the count before and after has meaning for
    // that kind alone; the in-memory kind gets -1 both times. It needs the disk database to exist,
    // so it is called after MakeTimed.
    int TableCount() {
        TStringList names;
        if (GetParam() == kDisk)
            Disk->GetTableNames(names);
        else
            return -1;
        return names.GetCount();
    }
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Kinds, RestructureTest, ::testing::Values(kMemory, kDisk));

TEST_P(RestructureTest, KeepsTheDataThroughRenamesAndTypeChanges) {
    auto table = MakeTimed();
    const int tables = TableCount();
    AnsiString log;
    ASSERT_TRUE(table->RestructureTable(log)) << log;
    EXPECT_EQ(table->GetTableName(), "Timed");
    EXPECT_EQ(Timed(*table, "Title"), "Story time=15,Sand play=30,Puppet show=20");
    table->Open();
    EXPECT_EQ(table->FieldByName("Minutes")->GetDataType(), ftInteger);
    // The added column has no source in the old table, so it is null in the records carried over.
    EXPECT_TRUE(table->FieldByName("Notes")->GetIsNull());
    table->Close();
    EXPECT_EQ(TableCount(), tables) << "no table is left over";
}

TEST_P(RestructureTest, AStoppedRestructureLeavesTheOldTable) {
    auto table = MakeTimed();
    const int tables = TableCount();
    // Stopping at the first report leaves the restructure unfinished; the table must then keep its
    // old name, its old column names and all three rows.
    table->GetEvents().Restructure.OnProgress = [](TObject*, int32_t, bool& more) { more = false; };
    AnsiString log;
    EXPECT_FALSE(table->RestructureTable(log));
    EXPECT_EQ(table->GetTableName(), "Timed");
    EXPECT_EQ(Timed(*table, "Activity"), "Story time=15,Sand play=30,Puppet show=20");
    EXPECT_EQ(TableCount(), tables);
}

// ---------------------------------------------------------------------------------------------------------------
// Failing writes and the database rebuild

namespace {

std::vector<std::string> Activities(int count) {
    std::vector<std::string> rows;
    // Starting at 1000 gives every number four digits, so the order of the texts is the same as
    // the order of the numbers.
    for (int i = 0; i < count; ++i) rows.push_back("Activity " + std::to_string(1000 + i) + ":CD");
    return rows;
}

// Builds the same comma-separated form that Rows returns, so the two can be compared directly.
std::string Joined(const std::vector<std::string>& rows) {
    std::string s;
    for (const std::string& row : rows) s += (s.empty() ? "" : ",") + row;
    return s;
}

}  // namespace

TEST_F(TableOperationsTest, AFailingDiskStopsACopyAndARestructureWithoutHarmToTheSource) {
    TOAKDatabase* loaded = DiskDatabase("Loaded");
    DiskDatabase("data");
    auto topic = TopicTable("Loaded", "Minibeasts");
    const std::vector<std::string> rows = Activities(300);
    AddRows(*topic, rows);
    topic->Close();

    // The fault is set only after the source is filled and closed, and is lifted before the source
    // is read, so it touches nothing but the operation between.
    FailWritesAfter("data.OAK", 20);
    EXPECT_THROW(topic->CopyTableToFile("Minibeasts", FileOf("data.OAK"), ""), Exception);
    SetWriteFaultHook({});
    EXPECT_EQ(Rows(*topic), Joined(rows));

    topic->GetFieldDefs()->Update();
    // A changed size for the second column is enough to give the restructure something to do.
    topic->GetSavedAdvFieldDefs().GetItem(1)->Size = 20;
    FailWritesAfter("Loaded.OAK", 20);
    AnsiString log;
    // Unlike the copy above, which throws, a restructure that fails on a write answers false and
    // puts the reason in the log.
    EXPECT_FALSE(topic->RestructureTable(log));
    EXPECT_FALSE(log.empty());
    SetWriteFaultHook({});
    // Its commit's writing back was refused too: this process no longer knows the file until it opens it again,
    // and then the table is as it was.
    topic->Close();
    EXPECT_THROW(topic->Open(), EOAKFileUnusable);
    // Closing the database gives up the unusable state; Rows then opens the file anew and finds
    // the table with its old name and rows.
    loaded->Close();
    EXPECT_EQ(topic->GetTableName(), "Minibeasts");
    EXPECT_EQ(Rows(*topic), Joined(rows));
}

TEST_F(TableOperationsTest, ARebuildCopiesEveryTableAndKeepsTheOldFileWhenItFailsOrStops) {
    TOAKDatabase* data = DiskDatabase("data");
    auto autumn = TopicTable("data", "Autumn");
    const std::vector<std::string> rows = Activities(120);
    AddRows(*autumn, rows);
    autumn->Close();
    auto spring = TopicTable("data", "Spring");
    AddRows(*spring, {"Seed planting:KUW", "Frogspawn watch:KUW"});
    spring->Close();
    // Closed before its bytes are taken, so the copy in `before` is the settled file that a failed
    // rebuild must leave unchanged.
    data->Close();
    const AnsiString file = data->GetDatabaseFileName();
    const AnsiString before = FileBytes(file);
    AnsiString errorText;

    // Stopped at the first report.
    data->SetOnRepairProgress([](TObject*, int32_t, bool& more) { more = false; });
    EXPECT_FALSE(data->RebuildDatabaseFile(errorText));
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_FALSE(FileExists(file + ".tmp"));

    // The new file cannot be written.
    std::vector<int32_t> percents;
    // Replaces the handler that stopped the rebuild. It leaves the third argument alone, so the
    // rebuild goes on and only the write fault can end it.
    data->SetOnRepairProgress([&](TObject*, int32_t percent, bool&) { percents.push_back(percent); });
    FailWritesAfter(".OAK.tmp", 30);
    EXPECT_FALSE(data->RebuildDatabaseFile(errorText));
    EXPECT_FALSE(errorText.empty());
    SetWriteFaultHook({});
    EXPECT_EQ(FileBytes(file), before);
    EXPECT_FALSE(FileExists(file + ".tmp"));

    // The failed attempt may have reported progress too; without clearing, its figures would stand
    // before those of the next run and could break the sorted check.
    percents.clear();
    ASSERT_TRUE(data->RebuildDatabaseFile(errorText)) << errorText;
    EXPECT_FALSE(FileExists(file + ".tmp"));
    ASSERT_FALSE(percents.empty());
    // The reports never go backwards over the whole rebuild, although it covers two tables, and
    // the last one is 100.
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(Rows(*autumn), Joined(rows));
    EXPECT_EQ(Rows(*spring), "Seed planting:KUW,Frogspawn watch:KUW");
}

TEST_P(RestructureTest, ACopyThatFailsLeavesTheTableWithAllItsRecords) {
    auto table = MakeTimed();
    table->Open();
    // No index is selected, so the last record is Puppet show, the last one appended. Its minutes
    // are made null here.
    table->Last();
    table->Edit();
    table->FieldByName("Minutes")->Clear();
    table->Post();
    table->Close();
    // The new structure now requires the column that holds the null, so the copy into it cannot
    // take the third record.
    table->GetSavedAdvFieldDefs().GetItem(1)->Required = true;
    const int tables = TableCount();
    AnsiString log;
    EXPECT_FALSE(table->RestructureTable(log));
    EXPECT_NE(log.find("Cannot copy data"), std::string::npos) << log;
    EXPECT_EQ(table->GetTableName(), "Timed");
    // The old table keeps its three records, the null included, even though two of them could have
    // been copied.
    EXPECT_EQ(Timed(*table, "Activity"), "Story time=15,Sand play=30,Puppet show=");
    EXPECT_EQ(TableCount(), tables);
}

TEST_F(TableOperationsTest, ALoadedTopicArrivesWholeInTheMainDatabase) {
    // The folder has to exist before the database file can be created in it.
    ForceDirectories(FileOf("Loaded"));
    auto* loaded = new TOAKDatabase(Form.get());
    loaded->SetDatabaseName("Topic file");
    loaded->SetDatabaseFileName(FileOf("Loaded/Minibeasts.OAK"));
    loaded->CreateDatabase();
    loaded->Open();
    TOAKDatabase* main = DiskDatabase("data", "mossgate");

    auto topic = Table("Topic file", "Minibeasts");
    for (const char* name : {"Activity", "Area", "Area of Provision", "Aspect"})
        topic->GetFieldDefs()->Add(name, ftString, 60, false);
    for (const char* name : {"EL1", "EL2", "EL3", "EL4", "EL5"}) topic->GetFieldDefs()->Add(name, ftMemo, 0, false);
    topic->GetIndexDefs()->Add("IndexName", "Activity", TIndexOptions());
    topic->CreateTable();
    topic->Open();
    // Each long text ends with its row number, so a text attached to the wrong record would not
    // compare equal.
    const std::string page(9000, 'x');
    for (int i = 0; i < 40; ++i) {
        topic->Append();
        topic->FieldByName("Activity")->SetAsString("Bug hunt " + std::to_string(i));
        topic->FieldByName("Area")->SetAsString("KUW");
        topic->FieldByName("Area of Provision")->SetAsString("Outdoors");
        // The long text moves through the five memo columns, row 0 using EL1 and row 7 using EL3,
        // and the other four stay unset, so the copy has to keep both filled and null memos in
        // place.
        topic->FieldByName("EL" + std::to_string(1 + i % 5))->SetAsString(page + std::to_string(i));
        topic->Post();
    }
    topic->Close();

    ASSERT_TRUE(topic->CopyTableToFile("Minibeasts", main->GetDatabaseFileName(), "mossgate"));
    auto copied = Table("data", "Minibeasts");
    // Both tables are read by the same index, so that record n of one is record n of the other in
    // the loop below.
    copied->SetIndexName("IndexName");
    copied->Open();
    EXPECT_EQ(copied->GetRecordCount(), 40);
    topic->SetIndexName("IndexName");
    topic->Open();
    // The two cursors advance together and the loop ends with the source; the final check then
    // shows that the copy has no records beyond it.
    for (; !topic->GetEof(); topic->Next(), copied->Next())
        for (int f = 0; f < topic->GetFieldCount(); ++f)
            ASSERT_EQ(copied->GetFields().GetField(f)->GetAsString(), topic->GetFields().GetField(f)->GetAsString())
                << topic->GetFields().GetField(f)->GetFieldName();
    EXPECT_TRUE(copied->GetEof());
}
