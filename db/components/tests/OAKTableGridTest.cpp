// The data grid shows the records of a table component, in the table's order, and follows it; the grid's editing
// cases run over a table of a database file.
#include <gtest/gtest.h>

#include <memory>

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "testing/TempFolder.h"
#include "testing/gui/DialogFixture.h"
#include "testing/gui/GridEditingCases.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "platform/data/DataSource.h"
#include "platform/gui/DBGrids.h"

// Shows tables of the database engine through a data-aware grid, first with a grid built by hand
// over an in-memory table, then with a shared set of editing cases over a table in a database
// file. Records go in through a table component, reach the grid through a data source, and are
// compared with the cell text or with what a second table component reads. The engine is
// initialised before a session or database is used and finalised last, so grids and tables have to
// go before the session or database they work on.
TEST_F(DialogTest, GridShowsTheRowsOfATableComponent) {
    OAKMainInitialization();
    std::unique_ptr<TOAKLocalSession> session = NewSession("MEMORY");
    session->SetConnected(true);
    CreateTopicTable(*session, "Autumn");
    {
        TOAKTable table(nullptr);
        table.SetDatabaseName("MEMORY");
        table.SetTableName("Autumn");
        table.SetIndexName("IndexName");
        table.Open();
        table.AppendRecord({Variant("Leaf prints"), Variant("CD")});
        table.AppendRecord({Variant("Conker counting"), Variant("MD")});
        table.AppendRecord({Variant("Harvest song"), Variant("CL")});
        table.First();

        TDataSource source(nullptr);
        source.SetDataSet(&table);
        auto* grid = new TDBGrid(Main);
        grid->SetParent(Main);
        grid->SetBounds(8, 8, 380, 200);
        grid->SetDataSource(&source);
        Pump();

        EXPECT_EQ(grid->GetColumns()->GetItem(0)->GetTitle()->GetCaption(), "Activity");
        // The records were appended as Leaf, Conker, Harvest but are expected as Leaf, Harvest,
        // Conker, so a match means the grid follows the chosen index and not the order of entry.
        const char* expected[][2] = {{"Leaf prints", "CD"}, {"Harvest song", "CL"}, {"Conker counting", "MD"}};
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(grid->CellText(0, row), expected[row][0]);
            EXPECT_EQ(grid->CellText(1, row), expected[row][1]);
        }
        // The table has three records, so row 3 lies past the last one and shows empty text.
        EXPECT_EQ(grid->CellText(0, 3), "");
        table.Last();
        Pump();
        EXPECT_EQ(grid->GetCurrentRow(), 2);
        // The grid belongs to Main and would outlive this block, while the source and the table
        // are locals; it is detached and deleted before they go out of scope.
        grid->SetDataSource(nullptr);
        delete grid;
        table.Close();
    }
    TOAKLocalCursor cursor;
    cursor.SetSession(session.get());
    cursor.SetTableName("Autumn");
    cursor.DeleteTable();
    session->SetConnected(false);
    session.reset();
    OAKMainFinalization();
}

namespace {

// The shared editing cases over a table of a database file in a temporary folder. What was posted is read back
// through a second table component, a cursor of its own on the file.
class TOAKGridMaker : public TGridDataSetMaker {
public:
    TDataSet* Make(TComponent* owner, int rows) override {
        auto* table = NewTable(owner);
        table->GetFieldDefs()->Add("ID", ftInteger, 0, true);
        table->GetFieldDefs()->Add("Name", ftString, 20, false);
        table->GetFieldDefs()->Add("Area", ftString, 5, false);
        table->GetIndexDefs()->Add("ById", "ID", TIndexOptions{ixPrimary});
        table->CreateTable();
        table->Open();
        // Controls are held off during the fill, so an attached grid does not follow each append;
        // the cursor then goes to the first record, where the cases start.
        table->DisableControls();
        for (int i = 1; i <= rows; ++i)
            table->AppendRecord({Variant(i), Variant("Row " + std::to_string(i)), Variant(i % 2 ? "A" : "B")});
        table->EnableControls();
        table->First();
        return table;
    }
    // Answers "-" when no record has the id, which tells a missing record from one whose name is
    // empty.
    AnsiString StoredName(TDataSet&, int id) override {
        std::unique_ptr<TOAKTable> reader(NewTable(nullptr));
        reader->Open();
        return reader->Locate("ID", Variant(id), TLocateOptions{}) ? reader->FieldByName("Name")->GetAsString()
                                                                   : AnsiString("-");
    }

private:
    // With an owner the component is freed by it; with a null owner, as in StoredName, the caller
    // has to delete it.
    static TOAKTable* NewTable(TComponent* owner) {
        auto* table = new TOAKTable(owner);
        table->SetDatabaseName("GridData");
        table->SetTableName("Rows");
        return table;
    }
};

class OAKGridEditingTest : public GridEditingTest {
protected:
    OAKGridEditingTest() { Maker = &FMaker; }
    void SetUp() override {
        OAKMainInitialization();
        FDatabase = std::make_unique<TOAKDatabase>(nullptr);
        FDatabase->SetDatabaseName("GridData");
        FDatabase->SetDatabaseFileName(FFolder.File("Grid.OAK"));
        FDatabase->SetSilentMode(true);
        FDatabase->CreateDatabase();
        FDatabase->Open();
    }
    // The grid and its table go before the database and the engine.
    void TearDown() override {
        delete Form;
        Form = nullptr;
        FDatabase->Close();
        FDatabase.reset();
        OAKMainFinalization();
    }

    // Declared before the database, so the folder is destroyed after it.
    TTempFolder FFolder;
    std::unique_ptr<TOAKDatabase> FDatabase;
    TOAKGridMaker FMaker;
};

TEST_P(OAKGridEditingTest, Case) { RunCase(); }
INSTANTIATE_TEST_SUITE_P(OAKTable, OAKGridEditingTest, ::testing::ValuesIn(GridEditingCases()), GridCaseName);

}  // namespace
