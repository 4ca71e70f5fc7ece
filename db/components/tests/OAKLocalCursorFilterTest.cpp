// Filters and Locate on a database file judge records in their pages before converting them: whatever they find
// must be what evaluating the condition on every converted record finds, over texts that differ only in case,
// accents, trailing or leading blanks and length, over nulls, and over conditions that cannot be judged so.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/components/OAKLocalCursor.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "db/sql/OAKExprNode.h"
#include "db/sql/OAKExpression.h"
#include "db/storage/OAKBTreeIndex.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKSearchPlan.h"
#include "db/storage/OAKTableData.h"
#include "db/storage/OAKVariant.h"
#include "platform/rtl/Strings.h"
#include "platform/rtl/Variant.h"
#include "testing/TempFolder.h"

namespace {

// These values are used as field positions, so their order must match the order of the add calls
// in SetUp.
enum TJudgedColumn { jcName, jcCode, jcWide, jcNum, jcNotes };

// null stands for a NULL column.
const char* const kJudgedNames[] = {"Literacy", "literacy",  "LITERACY", "Literacy ", " Literacy",
                                    "Lit",      "Literacy2", "",         nullptr,     "caf\xE9",
                                    "CAF\xC9",  "cafe",      "Math's",   "a b",       "abcdefghijkl"};
// Crossed with the 15 names, these six codes give 90 rows in each block.
const char* const kJudgedCodes[] = {"A", "a", "B", nullptr, "", "A "};

// A file table whose rows repeat the tricky texts among runs of filler rows, so that whole pages hold no match,
// with holes left by deleted rows; "Num" numbers the rows.
class LocalCursorJudgedFilter : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        OpenSpecialDatabases();
        session = NewSession("Judged", folder.File("judged.oak"));
        session->CreateDatabase();
        // The test parameter chooses the mode, which is set before the session connects.
        session->SetMultiUser(GetParam());
        session->SetConnected(true);
        TOAKFieldDefs fields;
        const auto add = [&](const char* name, uint8_t type, int32_t size) {
            TOAKFieldDef* field = fields.Add();
            field->SetName(name);
            field->SetFieldType(type, size);
        };
        // "abcdefghijkl" fills these 12 characters exactly.
        add("Name", aftString, 12);
        add("Code", aftChar, 4);
        add("Wide", aftWideString, 8);
        add("Num", aftInteger, 0);
        add("Notes", aftMemo, 0);
        TOAKIndexDefs indexes;
        TOAKConstraintDefs constraints;
        cursor.SetSession(session.get());
        cursor.SetTableName("Judged");
        cursor.CreateTable(&fields, &indexes, &constraints);
        cursor.OpenTable(nullptr, nullptr, nullptr);
        // The cursor works in two buffers that the fixture keeps and frees: one for the current
        // record, one for the old.
        record = cursor.AllocRecordBuffer();
        old = cursor.AllocRecordBuffer();
        cursor.SetCurrentRecord(record);
        cursor.SetOldRecord(old);

        int32_t num = 0;
        // A block is 120 filler rows followed by 90 tricky ones, so the two blocks number their
        // rows from 0 to 419.
        for (int32_t block = 0; block < 2; ++block) {
            for (int32_t i = 0; i < 120; ++i) Insert(num++, "Filler", "Z");
            for (const char* name : kJudgedNames)
                for (const char* code : kJudgedCodes) Insert(num++, name, code);
        }
        // Holes: every seventh row goes.
        for (int32_t gone = 3; gone < num; gone += 7) {
            // Rows 3, 10 and so on up to 416 go, 60 in all, which leaves 360.
            TOAKVariant value;
            value.SetAsInteger(gone);
            ASSERT_TRUE(cursor.LocateByField("Num", eoEqual, value));
            ASSERT_EQ(cursor.GetRecord(grmCurrent), nrFound);
            cursor.DeleteRecord();
            ASSERT_EQ(cursor.GetLastResult(), crOK);
        }
    }
    void TearDown() override {
        // The table is closed and both buffers are detached from the cursor before they are freed,
        // so that it is not left with pointers to freed memory.
        cursor.CloseTable();
        cursor.SetCurrentRecord(nullptr);
        cursor.SetOldRecord(nullptr);
        cursor.FreeRecordBuffer(record);
        cursor.FreeRecordBuffer(old);
        session->SetConnected(false);
    }

    void Insert(int32_t num, const char* name, const char* code) {
        // The buffer still holds the row handled before; it is initialised so that the columns
        // skipped below are NULL and not left over from that row.
        cursor.InitRecord(record, false);
        TOAKVariant value;
        if (name != nullptr) {
            value.SetAsString(name);
            cursor.SetFieldValue(value, jcName, record, false);
            // The remainder of num by 3 gives "w", "wx" or "wxx": row 4 gets "wx", the text one of
            // the filters looks for. Wide is NULL wherever Name is.
            value.SetAsWideString(u"w" + WideString(num % 3, u'x'));
            cursor.SetFieldValue(value, jcWide, record, false);
        }
        if (code != nullptr) {
            value.SetAsString(code);
            cursor.SetFieldValue(value, jcCode, record, false);
        }
        value.SetAsInteger(num);
        cursor.SetFieldValue(value, jcNum, record, false);
        cursor.PostRecord(true);
        ASSERT_EQ(cursor.GetLastResult(), crOK);
    }

    // Every filter of kJudgedFilters, with and without the case and partial options, walked both ways and counted.
    void FindWhatEvaluationFinds();

    // Num is unique, so it stands for the whole row in the lists the tests compare. It is read
    // from the current record, so a successful GetRecord must come first.
    int32_t CurrentNum() {
        TOAKVariant value;
        cursor.GetFieldValue(value, jcNum, false);
        return value.GetAsInteger();
    }

    // The rows, in physical order, for which the expression evaluated on the converted record is true.
    std::vector<int32_t> Evaluated(TOAKExpression& expression) {
        std::vector<int32_t> rows;
        // The cursor must have no filter or range here: this walk has to see each row to serve as
        // the reference for the filtered ones.
        cursor.First();
        while (cursor.GetRecord(grmNext) == nrFound) {
            expression.SetRecordBuffer(record);
            if (expression.GetBoolResult()) rows.push_back(CurrentNum());
        }
        return rows;
    }

    // Collects the rows that the cursor's own filter lets through. A backward walk puts each row
    // in front of the list, so that rows met as 9, 5, 2 come out as 2, 5, 9 and both directions
    // can be compared with the same expected list.
    std::vector<int32_t> Walked(bool forward) {
        std::vector<int32_t> rows;
        if (forward)
            cursor.First();
        else
            cursor.Last();
        while (cursor.GetRecord(forward ? grmNext : grmPrior) == nrFound)
            rows.insert(forward ? rows.end() : rows.begin(), CurrentNum());
        return rows;
    }

    // Members are destroyed in reverse order: the cursor goes before the session it uses, and the
    // session before the folder that holds its file.
    TTempFolder folder;
    std::unique_ptr<TOAKLocalSession> session;
    TOAKLocalCursor cursor;
    uint8_t* record = nullptr;
    uint8_t* old = nullptr;
};

// Some conditions have a side that cannot match: Num > 1000 lies beyond the last row, 419, row 3
// is one of the deleted ones, and 'Nothing at all' has 14 characters where Name holds 12. Others
// compare two columns, wide text or numbers, alone or joined to a text comparison, so that both
// ways of judging a record meet in one filter.
const char* const kJudgedFilters[] = {
    "Name = 'Literacy'",
    "Name <> 'Literacy'",
    "'Literacy' = Name",
    "Name = 'Lit'",
    "Name = ''",
    "Name <> ''",
    "Name = 'caf\xE9'",
    "Name = 'Literacy '",
    "Name = 'abcdefghijkl'",
    "Name = 'Math''s'",
    "Code = 'A'",
    "Code <> 'A '",
    "Name = 'Literacy' OR Code = 'B'",
    "Name <> 'Literacy' AND Code = 'A'",
    "NOT (Name = 'Literacy')",
    "NOT (Name <> 'cafe' OR Code = 'a') AND Name <> 'x'",
    "Name = 'Literacy' AND Num > 1000",
    "Name = 'Literacy' OR Num = 3",
    "Name IS NULL OR Code = 'B'",
    "Name = Code",
    "Wide = 'wx'",
    "Name = 'Nothing at all'",
    "Name >= 'L' AND Name <= 'Lz' AND Code <> 'A'",
    "Name > 'Lit' AND Code = 'A'",
    "Name = 'Literacy' AND Code = 'A'",
    "Code <> 'B' AND Name = 'caf\xE9'",
    "Name = 'Literacy' AND Name <> 'Literacy '",
    "Name = 'Literacy' AND NOT (Name = 'Literacy')",
};

// With indexes: on Name, ignoring case on Code.
TEST_P(LocalCursorJudgedFilter, FindsWhatEvaluatingEveryRecordFinds) {
    // The pass without indexes has to come first, since the indexes added for the second one stay
    // on the table.
    for (const bool indexed : {false, true}) {
        if (indexed) {
            for (const char* column : {"Name", "Code"}) {
                TOAKIndexDef def;
                def.SetName(AnsiString("By") + column);
                TStringList names, none, ignoreCase;
                names.Add(column);
                none.Add("");
                // The flag lists run parallel to the column names, so a column without the flag
                // still needs an empty entry.
                ignoreCase.Add(std::string(column) == "Code" ? "NO_CASE" : "");
                def.SetColumns(names, none, ignoreCase);
                cursor.AddIndex(&def);
            }
        }
        SCOPED_TRACE(indexed ? "indexed" : "not indexed");
        FindWhatEvaluationFinds();
    }
}

void LocalCursorJudgedFilter::FindWhatEvaluationFinds() {
    for (const char* filter : kJudgedFilters) {
        for (const bool caseInsensitive : {false, true}) {
            for (const bool partial : {false, true}) {
                SCOPED_TRACE(std::string(filter) + " ci=" + std::to_string(caseInsensitive) +
                             " partial=" + std::to_string(partial));
                TOAKExpression general;
                // ParseFilter takes partial before caseInsensitive, SetFilter the other way round.
                // Both are bool, so a swap would compile and compare two different filters.
                general.ParseFilter(&cursor, filter, partial, caseInsensitive);
                const std::vector<int32_t> expected = Evaluated(general);
                cursor.SetFilter(filter, caseInsensitive, partial);
                EXPECT_EQ(Walked(false), expected);
                // Set again, so that the forward walk starts from a newly set filter as the
                // backward one did.
                cursor.SetFilter(filter, caseInsensitive, partial);
                EXPECT_EQ(Walked(true), expected);
                // Counted while the filter is on: the count has to cover the matching rows only,
                // not all 360.
                EXPECT_EQ(cursor.GetRecordCount(), static_cast<int64_t>(expected.size()));
                // The next round's Evaluated needs the cursor unfiltered.
                cursor.CancelFilter();
            }
        }
    }
}

TEST_P(LocalCursorJudgedFilter, LocateFindsTheFirstRecordEvaluationFinds) {
    for (const char* name : {"Literacy", "literacy", "Lit", "caf\xE9", "", "Literacy ", "Nothing"}) {
        for (const bool caseInsensitive : {false, true}) {
            for (const bool partial : {false, true}) {
                SCOPED_TRACE(std::string(name) + " ci=" + std::to_string(caseInsensitive) +
                             " partial=" + std::to_string(partial));
                TOAKExpression general;
                // The reference is the condition built for the same column, value and options,
                // evaluated on each converted record; here too partial comes before
                // caseInsensitive, unlike in Locate.
                general.BuildLocateCondition(&cursor, "Name", partial, caseInsensitive, Variant(name));
                const std::vector<int32_t> expected = Evaluated(general);
                // Evaluated has walked the cursor to the end of the table, so it is put back to
                // the top before the search.
                cursor.First();
                const bool found = cursor.Locate("Name", Variant(name), caseInsensitive, partial);
                // This has to stop the test on a mismatch: with a row found but none expected,
                // front() below would read from an empty list.
                ASSERT_EQ(found, !expected.empty());
                if (found) {
                    ASSERT_EQ(cursor.GetRecord(grmCurrent), nrFound);
                    EXPECT_EQ(CurrentNum(), expected.front());
                }
            }
        }
    }
}

// A walk plans its search at its first step and keeps the plan: whatever changes between two steps, the steps
// after it find what a search planned anew finds.
TEST_P(LocalCursorJudgedFilter, AChangeBetweenStepsLeavesNoStalePlan) {
    // Takes the cursor as an argument because one case adds the index through another cursor.
    const auto addNumIndex = [](TOAKLocalCursor& on) {
        TOAKIndexDef def;
        def.SetName("ByNum");
        TStringList names, flags;
        names.Add("Num");
        flags.Add("");
        def.SetColumns(names, flags, flags);
        on.AddIndex(&def);
    };
    // An empty name passes empty lists, which takes the cursor off its index.
    const auto orderBy = [&](const char* field) {
        TStringList names, flags;
        if (*field != '\0') {
            names.Add(field);
            flags.Add("");
        }
        cursor.SetIndex(names, flags, flags);
    };
    const size_t size = static_cast<size_t>(cursor.GetRecordBufferSize());
    // The range keys are whole record buffers with only Num set. They live as long as the test,
    // and each call of numRange writes new values into the same two buffers, so the addresses
    // given to SetRange stay the same while the bounds change.
    std::vector<uint8_t> low(size), high(size);
    const auto bound = [&](std::vector<uint8_t>& key, int32_t num) {
        cursor.InitRecord(key.data(), false);
        TOAKVariant value;
        value.SetAsInteger(num);
        cursor.SetFieldValue(value, jcNum, key.data(), false);
    };
    const auto numRange = [&](int32_t from, int32_t to) {
        bound(low, from);
        bound(high, to);
        cursor.SetRange(low.data(), high.data(), false, false, 1, 1);
    };
    // Opens a second cursor on the same table and session, so that the index changes without any
    // call on the cursor that is walking.
    const auto byOtherCursor = [&](const std::function<void(TOAKLocalCursor&)>& work) {
        TOAKLocalCursor other;
        other.SetSession(session.get());
        other.SetTableName("Judged");
        other.OpenTable(nullptr, nullptr, nullptr);
        work(other);
        other.CloseTable();
    };
    // Each case starts with this index in place; the end of the loop adds it again if a case has
    // left without it.
    addNumIndex(cursor);

    // walksIndex: the search after the change must walk the index the change made.
    struct TChange {
        const char* name;
        // Sets the filter, order or range under which the walk begins. It must let through at
        // least four rows, the steps taken before the change.
        std::function<void()> start;
        // Runs in the middle of the walk, with the cursor standing on the fourth row found.
        std::function<void()> change;
        bool walksIndex = false;
    };
    // The change must leave rows to find after the current one. With the range keys rewritten, for
    // instance, the walk stands a few rows past 100 when the lower bound moves to 250, and has to
    // go on inside the new range.
    const TChange changes[] = {
        {"filter text", [&] { cursor.SetFilter("Name = 'Literacy'", false, false); },
         [&] { cursor.SetFilter("Code = 'A'", false, false); }},
        {"filter options", [&] { cursor.SetFilter("Name = 'Literacy'", false, false); },
         [&] { cursor.SetFilter("Name = 'Literacy'", true, false); }},
        {"index switch",
         [&] {
             // The range is one of Num values, so the order by Num is set before it.
             orderBy("Num");
             numRange(100, 400);
             cursor.SetFilter("Code = 'A'", false, false);
         },
         [&] { orderBy(""); }},
        {"range keys rewritten", [&] { orderBy("Num"), numRange(100, 400); }, [&] { numRange(250, 380); }},
        {"range cancelled", [&] { orderBy("Num"), numRange(100, 400); }, [&] { cursor.CancelRange(); }},
        {"index dropped by another cursor", [&] { cursor.SetFilter("Num > 200 AND Code = 'A'", false, false); },
         [&] { byOtherCursor([](TOAKLocalCursor& other) { other.DeleteIndex("ByNum"); }); }},
        {"index added by another cursor",
         [&] {
             // The walk has to begin without an index on Num. Rows 300 to 329 less the deleted
             // 304, 311, 318 and 325 make 26 matches; four steps use up 300 to 303, so 22 are left
             // for the search that should walk the new index.
             cursor.DeleteIndex("ByNum");
             cursor.SetFilter("Num >= 300 AND Num < 330", false, false);
         },
         [&] { byOtherCursor(addNumIndex); }, true},
        {"cursor reopened", [&] { cursor.SetFilter("Name = 'Literacy'", false, false); },
         [&] {
             cursor.CloseTable();
             cursor.OpenTable(nullptr, nullptr, nullptr);
             cursor.SetFilter("Code = 'B'", false, false);
         }},
    };
    // Unlike Walked, this goes on from where the cursor stands.
    const auto walkOn = [&] {
        std::vector<int32_t> rows;
        while (cursor.GetRecord(grmNext) == nrFound) rows.push_back(CurrentNum());
        return rows;
    };
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.name);
        c.start();
        cursor.First();
        TOAKTableData* table = cursor.GetTableData();
        ASSERT_EQ(cursor.GetRecord(grmNext), nrFound);
        // Taken after the first step, which makes the plan, so that the three steps below must
        // leave the number unchanged.
        const int64_t plans = table->GetSearchPlanCount();
        for (int32_t step = 0; step < 3; ++step) ASSERT_EQ(cursor.GetRecord(grmNext), nrFound);
        EXPECT_EQ(table->GetSearchPlanCount(), plans);

        c.change();
        // Two walks have to start from the same state. The position alone is not enough, since
        // each step overwrites the record buffer, so its bytes are copied as well.
        void* at = cursor.SavePosition();
        const std::vector<uint8_t> current(record, record + size);
        // A reopened cursor may stand on another table data.
        table = cursor.GetTableData();
        const int64_t walks = table->GetIndexWalkCount();
        // This walk runs with whatever plan the cursor holds after the change.
        const std::vector<int32_t> walked = walkOn();
        if (c.walksIndex) {
            EXPECT_GT(table->GetIndexWalkCount(), walks);
        }
        // Without a plan the cursor must make a new one at its next step, so the second walk gives
        // the rows the first is compared with.
        cursor.SetSearchPlan(nullptr);
        cursor.RestorePosition(at);
        cursor.FreePosition(at);
        // The buffer still holds the last record of the first walk; it gets back the one that was
        // current when the position was saved.
        std::memcpy(record, current.data(), size);
        EXPECT_EQ(walked, walkOn());
        // Two empty walks would agree even under a stale plan, so a case must leave something to
        // find.
        EXPECT_FALSE(walked.empty());

        // Returns the cursor to the state the next case expects: no filter, no range, no index
        // order, and ByNum present.
        cursor.CancelFilter();
        cursor.CancelRange();
        orderBy("");
        if (cursor.GetIndexDefs()->IndexOf("ByNum") < 0) addNumIndex(cursor);
    }
}

// A filter set on the cursor from outside (as a query sets its table's WHERE) is planned once for a walk when it
// reads nothing but the cursor's record; one that reads a value from beside the record is planned at every step,
// since that value changes without the cursor.
TEST_P(LocalCursorJudgedFilter, AnOutsideFilterKeepsItsPlanOnlyWhileItReadsTheRecordAlone) {
    for (const char* filter : {"Name = 'Literacy' OR Code = 'B'", "Name <> 'Literacy' AND Num > 200", "Num = 250"}) {
        SCOPED_TRACE(filter);
        TOAKExpression general;
        general.ParseFilter(&cursor, filter, false, false);
        const std::vector<int32_t> expected = Evaluated(general);
        // Parsed a second time, so that the cursor gets an expression of its own and not the one
        // Evaluated has already run.
        TOAKExpression outside;
        outside.ParseFilter(&cursor, filter, false, false);
        cursor.SetFilterExpression(&outside, false, false);
        const int64_t plans = cursor.GetTableData()->GetSearchPlanCount();
        EXPECT_EQ(Walked(true), expected);
        // One plan for the whole walk, however many rows it visits.
        EXPECT_EQ(cursor.GetTableData()->GetSearchPlanCount(), plans + 1);
        // The expression is a local passed by address, so the cursor is made to let go of it
        // before it is destroyed.
        cursor.SetFilterExpression(nullptr, false, false);
    }

    // "Num > Num" with the second Num read from the cursor's current record, which each step moves.
    auto beside = std::make_unique<TOAKExprNodeField>(nullptr, AnsiString(), "Num");
    beside->SetSide(1);
    TOAKExpression outside(std::make_unique<TOAKExprNodeComparison>(
        eoGreater, false, false, true, std::make_unique<TOAKExprNodeField>(nullptr, AnsiString(), "Num"),
        std::move(beside)));
    TOAKVariant start;
    start.SetAsInteger(100);
    ASSERT_TRUE(cursor.LocateByField("Num", eoEqual, start));
    ASSERT_EQ(cursor.GetRecord(grmCurrent), nrFound);
    void* at = cursor.SavePosition();
    std::vector<int32_t> expected;
    // Num grows from row to row, so the condition holds at each step and the plain walk gives the
    // expected rows: from 100 these are 102, 103 and 104, as 101 was deleted. The step count is
    // tested first, so no fourth row is read.
    for (int32_t step = 0; step < 3 && cursor.GetRecord(grmNext) == nrFound; ++step) expected.push_back(CurrentNum());
    cursor.RestorePosition(at);
    cursor.FreePosition(at);
    // The walk left 104 in the record buffer. Row 100 is read again because the condition compares
    // each candidate with the current record.
    ASSERT_EQ(cursor.GetRecord(grmCurrent), nrFound);
    cursor.SetFilterExpression(&outside, false, false);
    const int64_t plans = cursor.GetTableData()->GetSearchPlanCount();
    std::vector<int32_t> walked;
    for (int32_t step = 0; step < 3 && cursor.GetRecord(grmNext) == nrFound; ++step) walked.push_back(CurrentNum());
    EXPECT_EQ(walked, expected);
    // A multi-user step reads records ahead, each with a search of its own.
    EXPECT_GE(cursor.GetTableData()->GetSearchPlanCount(), plans + 3);
    // Detached before the local expression ends, as above.
    cursor.SetFilterExpression(nullptr, false, false);
}

// Runs each test twice, first single-user, then multi-user.
INSTANTIATE_TEST_SUITE_P(Files, LocalCursorJudgedFilter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The name becomes part of the test's name, where gtest takes only
                             // letters, digits and underscores.
                             return info.param ? std::string("MultiUser") : std::string("SingleUser");
                         });

}  // namespace
