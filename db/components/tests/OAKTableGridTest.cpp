// The data grid shows the records of a table component, in the table's order, and follows it.
#include <gtest/gtest.h>

#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "testing/gui/DialogFixture.h"
#include "db/components/tests/OAKLocalFixture.h"
#include "platform/data/DataSource.h"
#include "platform/gui/DBGrids.h"

TEST_F(DialogTest, GridShowsTheRowsOfATableComponent)
{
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
        const char* expected[][2] = {{"Leaf prints", "CD"}, {"Harvest song", "CL"}, {"Conker counting", "MD"}};
        for (int row = 0; row < 3; ++row) {
            EXPECT_EQ(grid->CellText(0, row), expected[row][0]);
            EXPECT_EQ(grid->CellText(1, row), expected[row][1]);
        }
        EXPECT_EQ(grid->CellText(0, 3), "");
        table.Last();
        Pump();
        EXPECT_EQ(grid->GetCurrentRow(), 2);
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
