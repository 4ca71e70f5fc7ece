/*
 * Drives the dialogs a database component raises while it opens or rebuilds a file, with no real
 * screen. Each test sets the fake engine's fields or a table copier to provoke a situation, then
 * runs the open through `OpenWith`, whose steps act as the user while a dialog is up. Captions and
 * texts are captured inside the steps, and the error text, connection state and number of connects
 * or rebuilds are checked afterwards.
 */
#include <fstream>
#include <unistd.h>

#include "db/components/OAKDlgWait.h"
#include "testing/gui/DialogFixture.h"
#include "db/components/tests/OAKSessionFakes.h"
#include "testing/TempFolder.h"

namespace {

// A database component whose questions are answered in the headless window system.
class DatabaseDialogTest : public DialogTest, protected FakeEngineScope {
protected:
    DatabaseDialogTest() {
        std::ofstream(File.c_str()) << "old";
        Database = new TOAKDatabase(Main);
        Database->SetName("dbTopics");
        Database->SetDatabaseName("Topics");
        Database->SetDatabaseFileName(File);
    }
    // Opens the database while the steps answer its dialogs; answers Open's error ("" for none).
    std::string OpenWith(std::vector<std::function<void()>> steps) {
        // `ErrorOf` sits inside `WithSteps`, so a failing open comes back as text. The open has
        // finished on return, so steps may capture the caller's locals by reference.
        return WithSteps([&] { return ErrorOf([&] { Database->Open(); }); }, std::move(steps));
    }
    // Empty both when no form is active and when the active form has no caption.
    static AnsiString ActiveCaption() {
        TCustomForm* form = Screen->GetActiveForm();
        return form ? form->GetCaption() : AnsiString();
    }

    // Must stay declared before `File`, whose initializer uses it; members are initialized in
    // declaration order.
    TTempFolder Folder;
    AnsiString File = Folder.File("dialog.OAK");
    TOAKDatabase* Database = nullptr;
};

TEST_F(DatabaseDialogTest, TheTypedPasswordOpensTheFileAndCancelGivesUp) {
    Engine.Password = "Secret7";
    Database->SetPassword("old");
    AnsiString caption;
    std::string error = OpenWith({[&] { caption = ActiveCaption(); }, [] { ClickActive("cbCancel"); }});
    EXPECT_EQ(caption, "Database authentication");
    EXPECT_EQ(error, "Cannot open database because incorrect password - Native error: 30445");
    // Cancelling leaves the stored password alone, so the next open starts by trying "old" again.
    EXPECT_EQ(Database->GetPassword(), "old");
    EXPECT_FALSE(Database->GetConnected());

    // A wrong answer asks again; the right one opens.
    error = OpenWith({[] {}, [] { Type("guess"); }, [] { InjectKeyPress(VK_RETURN, '\r'); }, [] {},
                      [] { Type("Secret7"); }, [] { InjectKeyPress(VK_RETURN, '\r'); }});
    EXPECT_EQ(error, "");
    EXPECT_TRUE(Database->GetConnected());
    EXPECT_EQ(Database->GetPassword(), "Secret7");
    // One connect with "old" before the cancel, then "old", "guess" and "Secret7" in the second
    // open: 1 + 3 = 4.
    EXPECT_EQ(Engine.Connects, 4);
    EXPECT_EQ(Screen->GetFormCount(), 1) << "no dialog is left behind";
}

TEST_F(DatabaseDialogTest, SilentModeNeverShowsTheDialog) {
    Engine.Password = "Secret7";
    Database->SetSilentMode(true);
    bool modalLoopRan = false;
    // The step can run only from a modal loop, so the flag staying false shows that no dialog
    // waited for an answer.
    std::string error = OpenWith({[&] { modalLoopRan = true; }});
    EXPECT_EQ(error, "Cannot open database because incorrect password - Native error: 30445");
    EXPECT_FALSE(modalLoopRan);
    EXPECT_EQ(Engine.Connects, 1);
}

TEST_F(DatabaseDialogTest, TheRepairQuestionAndTheOldFormatNotice) {
    const char* kRepair = "Database file was not correctly closed last time. Do you want to repair it?";
    const char* kDamaged = "Database file is damaged: 12 of the pages it uses are missing. Do you want to repair it?";
    // The rows also fix which question wins. Version 2.5 left committing gives only the old format
    // notice, while version 2.5 with 12 missing pages gives the damage question, and "No" there
    // skips the rebuild altogether. Declining still opens the file.
    const struct {
        const char* name;
        double version;
        int32_t missingPages;
        const char* button;
        AnsiString caption;
        AnsiString text;  // its beginning
        bool rebuilt;
    } cases[] = {
        {"repair: No", 5.02, 0, "No", "Confirm", kRepair, false},
        {"repair: Yes", 5.02, 0, "Yes", "Confirm", kRepair, true},
        {"old format", 2.5, 0, "OK", "Information", "Database file you are opening is of old format. It will be", true},
        {"pages missing", 5.02, 12, "Yes", "Confirm", kDamaged, true},
        {"pages missing from an old format", 2.5, 12, "No", "Confirm", kDamaged, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The component is shared by all rows, and an open one would not go through the questions
        // again.
        Database->Close();
        Engine.LeftCommitting = c.missingPages == 0;
        Engine.MissingPages = c.missingPages;
        Engine.FileVersion = c.version;
        int rebuilds = 0;
        // Stands in for the table copying and clears the engine's damage marks, so the rebuilt
        // file no longer counts as damaged. It is set anew in each pass because it captures that
        // pass's `rebuilds`.
        SetRebuildTableCopier([&](TOAKDatabase&, TOAKDatabase&, AnsiString&, bool) {
            ++rebuilds;
            Engine.LeftCommitting = false;
            Engine.MissingPages = 0;
            return true;
        });
        AnsiString caption, text;
        std::string error = OpenWith({[&] {
                                          caption = ActiveCaption();
                                          if (TControl* label = Active("Message")) text = label->GetText();
                                      },
                                      [&] { ClickActive(c.button); }});
        EXPECT_EQ(error, "");
        EXPECT_TRUE(Database->GetConnected());
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(text.substr(0, c.text.size()), c.text);
        EXPECT_EQ(rebuilds, c.rebuilt ? 1 : 0);
    }
}

TEST_F(DatabaseDialogTest, LostRowsAreReportedInAWarningAndAFailedRebuildFailsTheOpen) {
    Engine.LeftCommitting = true;
    SetRebuildTableCopier([](TOAKDatabase& source, TOAKDatabase&, AnsiString&, bool) {
        source.ReportRepairedTable({"Animals", 5, 2}, "");
        return true;
    });
    // Answers the repair question in code, so the first dialog the steps meet is the warning about
    // lost rows.
    Database->SetOnNeedRepair([](TObject*, bool& repair) { repair = true; });
    AnsiString caption, text;
    std::string error = OpenWith({[&] {
                                      caption = ActiveCaption();
                                      if (TControl* label = Active("Message")) text = label->GetText();
                                  },
                                  [] { ClickActive("OK"); }});
    EXPECT_EQ(error, "");
    EXPECT_EQ(caption, "Warning");
    EXPECT_EQ(text.substr(0, 41), "Table 'Animals': 5 rows kept, 2 rows lost");
    EXPECT_TRUE(Database->GetConnected());

    Database->Close();
    // `LeftCommitting` is still true, so this open repairs again; the text set here becomes the
    // middle of the open's error.
    SetRebuildTableCopier([](TOAKDatabase&, TOAKDatabase&, AnsiString& text, bool) {
        text = "Table 'Animals' is damaged";
        return false;
    });
    // Still holds "Warning" from the first open, which would spoil the check that no box appeared.
    caption.clear();
    error = OpenWith({[&] { caption = ActiveCaption(); }});
    EXPECT_EQ(error, "Cannot repair database file '" + File + "': Table 'Animals' is damaged - Native error: 20239");
    EXPECT_TRUE(caption.empty()) << "no message box: the error says it";
    EXPECT_FALSE(Database->GetConnected()) << "the damaged file is not opened";
}

TEST_F(DatabaseDialogTest, ARebuildShowsTheWaitWindowAndAbortStopsIt) {
    bool shown = false;
    SetRebuildTableCopier([&](TOAKDatabase& database, TOAKDatabase&, AnsiString&, bool) {
        for (int32_t percent = 0; percent <= 100; percent += 10) {
            Advance(100);
            if (!database.RepairProgress(percent)) return false;
            auto* wait = dynamic_cast<TfrmWait*>(Screen->GetActiveForm());
            // `shown` limits this to one click. The abort is noticed by a later `RepairProgress`
            // call, which returns false; if it never were, the copier would reach 100 percent and
            // return true.
            if (wait && wait->GetVisible() && !shown) {
                shown = true;
                EXPECT_EQ(wait->lMessage->GetCaption(), "Repairing Database...");
                InjectClick(Center(wait->btnCancel));
            }
        }
        return true;
    });
    AnsiString text;
    EXPECT_FALSE(Database->RebuildDatabaseFile(text));
    EXPECT_TRUE(shown);
    Pump();
    EXPECT_EQ(Screen->GetFormCount(), 1) << "the wait window is gone";
    EXPECT_EQ(Screen->GetActiveForm(), Main);
}

}  // namespace
