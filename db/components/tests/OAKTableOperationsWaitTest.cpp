// The wait window of the table operations in the headless window system: shown for a long copy, its Abort stops
// the copy after the current record; silent databases and handled events show none.
#include <memory>
#include <string>
#include <unistd.h>

#include "db/components/OAKDlgWait.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "testing/TempFolder.h"
#include "testing/gui/DialogFixture.h"
#include "platform/data/Fields.h"
#include "platform/gui/Controls.h"
#include "platform/os/FileUtils.h"

namespace {

class TableWaitTest : public DialogTest {
protected:
    TableWaitTest() {
        OAKMainInitialization();
        // A database the application opened itself, so not silent (those made on demand are).
        Database->SetDatabaseName("Planner");
        Database->SetDatabaseFileName(File);
        Database->CreateDatabase();
        Database->Open();
        Topic->SetDatabaseName("Planner");
        Topic->SetTableName("Autumn");
        Topic->GetFieldDefs()->Add("Activity", ftString, 60, false);
        Topic->CreateTable();
        Topic->Open();
        for (int i = 0; i < 10; ++i) Topic->AppendRecord({Variant("Activity " + std::to_string(i))});
        Topic->Close();
    }
    ~TableWaitTest() override {
        Topic.reset();
        Database.reset();
        OAKMainFinalization();
    }

    int Count(const AnsiString& tableName) {
        TOAKTable table(nullptr);
        table.SetDatabaseName("Planner");
        table.SetTableName(tableName);
        table.Open();
        return table.GetRecordCount();
    }
    // The wait window the application holds while it is shown.
    static TfrmWait* ShownWait() {
        for (int i = 0; i < Application->GetComponentCount(); ++i)
            if (auto* wait = dynamic_cast<TfrmWait*>(Application->GetComponent(i)); wait && wait->GetShown())
                return wait;
        return nullptr;
    }

    // Holds the database and its journal; declared first so it outlives both components.
    TTempFolder Folder;
    AnsiString File = Folder.File("wait.OAK");
    std::unique_ptr<TOAKDatabase> Database = std::make_unique<TOAKDatabase>(nullptr);
    std::unique_ptr<TOAKTable> Topic = std::make_unique<TOAKTable>(nullptr);
};

}  // namespace

TEST_F(TableWaitTest, AbortInTheWaitWindowStopsTheCopyAfterTheCurrentRecord) {
    // The source's scrolls drive the clock past the window's delay, then press Abort once it shows.
    int scrolls = 0;
    bool shown = false;
    Topic->SetAfterScroll([&](TDataSet*) {
        ++scrolls;
        if (shown) return;
        if (TfrmWait* wait = ShownWait()) {
            shown = true;
            EXPECT_EQ(wait->lMessage->GetCaption(), "Copy Table...");
            InjectClick(Center(wait->btnCancel));
        } else {
            Advance(600);
        }
    });
    AnsiString log;
    bool goOn = true;
    EXPECT_FALSE(Topic->CopyTable("Harvest", log, 100, 0, true, false, false, "", "", goOn));
    EXPECT_TRUE(shown) << scrolls << " scrolls";
    EXPECT_FALSE(goOn);
    const int copied = Count("Harvest");
    EXPECT_GT(copied, 0);
    EXPECT_LT(copied, 10);
    Pump();
    EXPECT_EQ(ShownWait(), nullptr) << "the window goes with the copy";
}

TEST_F(TableWaitTest, HandledEventsShowNoWindow) {
    int reports = 0;
    Topic->GetEvents().Copy.OnProgress = [&](TObject*, int32_t, bool&) {
        ++reports;
        Advance(600);
        Pump();
        EXPECT_EQ(ShownWait(), nullptr);
    };
    AnsiString log;
    bool goOn = true;
    EXPECT_TRUE(Topic->CopyTable("Harvest", log, 100, 0, true, false, false, "", "", goOn));
    EXPECT_EQ(reports, 10);
    EXPECT_EQ(Count("Harvest"), 10);
}
