// Filters of MEMORY tables through the SQL engine's expressions, with and without an index on the filtered
// column: the rows a filter keeps are the rows a plain model of the table keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "db/sql/OAKExpression.h"
#include "db/storage/OAKDataTypes.h"
#include "db/storage/OAKMemoryEngine.h"
#include "testing/db/OAKTableFixture.h"

namespace {

// An empty Area is a null in the table. Comparing it with a text gives false for == and true for
// !=, so the model keeps the null row under "Area <> 'CD'".
struct TRow {
    int32_t ID;
    std::optional<AnsiString> Area;
};

// The rows stand in ID order. Row 9 differs from the "CD" rows only by case, and CLL, KUW and PD
// sit on the bounds of the range filters, which tells < from <=.
const std::vector<TRow> Rows = {
    {1, "CD"}, {2, "PD"},  {3, "CD"}, {4, "EAD"}, {5, std::nullopt}, {6, "KUW"},
    {7, "CD"}, {8, "PSR"}, {9, "cd"}, {10, "PD"}, {11, "CLL"},       {12, "CD"},
};

// How AREA is indexed: not at all, ascending, descending, or ignoring case.
enum TAreaIndex { aiNone, aiAscending, aiDescending, aiNoCase };

// A topic table (ID integer, AREA string(3)), with an index on AREA as the parameter says.
class MemoryFilterTest : public ::testing::TestWithParam<TAreaIndex> {
protected:
    void SetUp() override {
        database.ConnectSession(&session);
        TOAKFieldDefs fields;
        fields.Add()->SetName("ID");
        fields.GetItem(0)->SetFieldType(aftInteger, 0);
        fields.Add()->SetName("AREA");
        fields.GetItem(1)->SetFieldType(aftString, 3);
        TOAKIndexDefs indexes;
        if (GetParam() != aiNone) {
            // The three lists run in parallel with one entry for each column, here just AREA.
            TOAKIndexDef* index = indexes.Add();
            index->SetName("BY_AREA");
            TStringList names, descending, caseInsensitive;
            names.Add("AREA");
            descending.Add(GetParam() == aiDescending ? "DESC" : "");
            caseInsensitive.Add(GetParam() == aiNoCase ? "NO_CASE" : "");
            index->SetColumns(names, descending, caseInsensitive);
        }
        TOAKConstraintDefs constraints;
        table = static_cast<TOAKMemoryTableData*>(database.GetTableData(&cursor));
        table->CreateTable(&cursor, fields, constraints, indexes);
        // The cursor is attached only after CreateTable, since the rows below are built in its
        // buffer from the table's field definitions.
        cursor.Attach(table);
        const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
        for (const TRow& row : Rows) {
            // The buffer is reused for each row, so it is cleared to keep nothing of the row
            // before.
            cursor.ClearBuffer();
            SetFieldData(0, defs, &row.ID, cursor.Buffer());
            SetFieldData(1, defs, row.Area ? row.Area->c_str() : nullptr, cursor.Buffer());
            ASSERT_TRUE(table->InsertRecord(&cursor));
        }
    }

    // The IDs the cursor visits under the filter, and the count it reports.
    std::vector<int32_t> Filtered(const AnsiString& text, bool caseInsensitive, int64_t& count) {
        // The cursor is given the address of this local, so the filter has to be taken off before
        // returning. The count is read before that, while it still covers only the filtered rows.
        TOAKExpression filter;
        filter.ParseFilter(&cursor, text, false, caseInsensitive);
        cursor.SetFilterExpression(&filter, caseInsensitive, false);
        std::vector<int32_t> ids;
        // Leaves the cursor ahead of the first row: the grmNext read that follows has to deliver
        // ID 1 for "Area = 'CD'".
        cursor.First();
        while (table->GetRecord(&cursor, grmNext) == nrFound) {
            int32_t id = 0;
            GetFieldData(0, table->GetFieldManager()->GetFieldDefs(), &id, cursor.Buffer());
            ids.push_back(id);
        }
        count = table->GetCursorRecordCount(&cursor);
        cursor.SetFilterExpression(nullptr, false, false);
        return ids;
    }

    // The cursor takes the session's address, so the session is declared first and outlives it.
    // The table pointer is borrowed from the database.
    TOAKStubSession session;
    TOAKMemoryDatabaseData database;
    TTableTestCursor cursor{&session, "TOPICS"};
    TOAKMemoryTableData* table = nullptr;
};

TEST_P(MemoryFilterTest, FiltersKeepExactlyTheMatchingRows) {
    using Keep = std::function<bool(const TRow&)>;
    // Builds a row test for one text. The pointer is captured as it is, which works because the
    // callers pass string literals.
    const auto is = [](const char* a) { return [a](const TRow& r) { return r.Area == a; }; };
    struct TCase {
        const char* Text;
        bool CaseInsensitive;
        Keep Passes;
    };
    const TCase cases[] = {
        {"Area = 'CD'", false, is("CD")},
        {"AREA = 'CD'", true, [](const TRow& r) { return r.Area == "CD" || r.Area == "cd"; }},
        {"Area = 'XX'", false, [](const TRow&) { return false; }},
        // A null text compares as an empty one.
        {"Area <> 'CD'", false, [](const TRow& r) { return r.Area != "CD"; }},
        {"Area = 'CD' OR Area = 'PD'", false, [](const TRow& r) { return r.Area == "CD" || r.Area == "PD"; }},
        {"Area > 'CLL' AND Area < 'KUW'", false, is("EAD")},
        {"Area >= 'EAD' AND Area <= 'PD'", false,
         [](const TRow& r) { return r.Area == "EAD" || r.Area == "KUW" || r.Area == "PD"; }},
        {"Area IS NULL", false, [](const TRow& r) { return !r.Area; }},
        {"Area IS NOT NULL AND ID > 6", false, [](const TRow& r) { return r.Area && r.ID > 6; }},
        {"'PD' = Area", false, is("PD")},
    };
    for (const bool byIndex : {false, true}) {
        // Without BY_AREA there is only the pass without an index, so aiNone makes one pass and
        // the other kinds two.
        if (byIndex && GetParam() == aiNone) continue;
        cursor.UseIndex(byIndex ? "BY_AREA" : "");
        for (const TCase& c : cases) {
            std::vector<int32_t> expected;
            for (const TRow& row : Rows)
                if (c.Passes(row)) expected.push_back(row.ID);
            int64_t count = 0;
            std::vector<int32_t> ids = Filtered(c.Text, c.CaseInsensitive, count);
            // An index delivers rows by AREA, while expected is in ID order: descending, "CD or
            // PD" starts with rows 2 and 10 and sorts to 1, 2, 3, 7, 10, 12. Without an index
            // nothing is sorted, so the order of insertion is checked as well.
            if (byIndex) std::sort(ids.begin(), ids.end());
            // For 'CD' the index's case rule must not leak into the filter: the plain filter gives
            // 1, 3, 7, 12 even on the NO_CASE index, and the case-insensitive one adds row 9 even
            // on an index that minds case.
            EXPECT_EQ(ids, expected) << c.Text << (byIndex ? " (index order)" : "");
            EXPECT_EQ(count, static_cast<int64_t>(expected.size())) << c.Text;
        }
    }
}

// Thousands of rows, the matches few and far apart or many: every refill of the filter's record set keeps
// exactly the matching rows, whether it follows a wider or a narrower one.
TEST_P(MemoryFilterTest, RefilledFiltersOverManyRowsKeepExactlyTheMatchingRows) {
    // Starts from the rows SetUp inserted, so the model holds all 3012 rows of the table.
    std::vector<TRow> rows = Rows;
    const TOAKFieldDefs& defs = table->GetFieldManager()->GetFieldDefs();
    for (int32_t id = 13; id <= 3012; ++id) {
        // The three QQ rows are tested first, as 1500 and 3012 are multiples of 3 and would become
        // ZZ. That leaves 998 ZZ and 1999 YY rows; 3012 is the last row, so a scan that ends too
        // early loses it.
        const TRow row{id, id == 1500 || id == 2999 || id == 3012 ? "QQ" : (id % 3 == 0 ? "ZZ" : "YY")};
        cursor.ClearBuffer();
        SetFieldData(0, defs, &row.ID, cursor.Buffer());
        SetFieldData(1, defs, row.Area->c_str(), cursor.Buffer());
        ASSERT_TRUE(table->InsertRecord(&cursor));
        rows.push_back(row);
    }
    for (const bool byIndex : {false, true}) {
        if (byIndex && GetParam() == aiNone) continue;
        cursor.UseIndex(byIndex ? "BY_AREA" : "");
        // The matches go 3, 998, 4, 3, 1999, 0, 998, so a record set is refilled after a narrower,
        // a wider and an empty one. Rows left from the previous filter would show up in both the
        // IDs and the count.
        for (const char* area : {"QQ", "ZZ", "CD", "QQ", "YY", "XX", "ZZ"}) {
            std::vector<int32_t> expected;
            for (const TRow& row : rows)
                if (row.Area == area) expected.push_back(row.ID);
            int64_t count = 0;
            std::vector<int32_t> ids = Filtered(AnsiString("Area = '") + area + "'", false, count);
            if (byIndex) std::sort(ids.begin(), ids.end());
            EXPECT_EQ(ids, expected) << area << (byIndex ? " (index order)" : "");
            EXPECT_EQ(count, static_cast<int64_t>(expected.size())) << area;
        }
    }
}

// Runs both tests for each kind of index. The indexed kinds also make the pass without an index,
// so the same filters are checked with the index there but not chosen.
INSTANTIATE_TEST_SUITE_P(AreaIndexes, MemoryFilterTest, ::testing::Values(aiNone, aiAscending, aiDescending, aiNoCase));

}  // namespace
