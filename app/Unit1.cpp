/*
 * Builds the planner's main form and takes it through a start that copes with missing or damaged
 * data files. The constructor makes and configures the components, then opens two databases: one
 * holds a table for each topic, the other the Topic List. Damage noted while they open leads to a
 * rebuild or a replacement, and what was lost stays in fields and in a record on disk until the
 * user has been told. The steps build on each other, so their order matters. The last topic and
 * the plan dates travel in a header record inside the Topic List, read at start and written at
 * close.
 */
#include "app/Unit1.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "app/DataFileRepair.h"
#include "app/sample/DataFolderLayout.h"
#include "app/sample/SampleTopics.h"
#include "app/TopicList.h"

#include "db/components/OAKDatabase.h"
#include "db/components/OAKSession.h"
#include "db/components/OAKTable.h"
#include "db/storage/OAKException.h"
#include "db/storage/OAKRollbackJournal.h"
#include "platform/data/DataSource.h"
#include "platform/data/Fields.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/gui/FileListBox.h"
#include "platform/gui/MessageDialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/os/Collation.h"
#include "platform/os/FileUtils.h"
#include "platform/os/OSError.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrDataSetConnection.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/output/VpFiler.h"
#include "report/output/VpRenderPreview.h"
#include "report/output/VpRenderPrinter.h"
#include "report/output/VpSystem.h"
#include "app/sample/SampleDataWriter.h"
#include "ui/controls/ELMAboutDlg.h"
#include "ui/controls/ELMButtonPanel.h"
#include "ui/controls/ELMCaptionPanel.h"
#include "ui/controls/ELMCustomComboBox.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMListComboBox.h"
#include "ui/controls/ELMMsg.h"
#include "ui/controls/ELMOneInstance.h"
#include "ui/controls/ELMPageControl.h"
#include "ui/controls/ELMPanelCaptionObject.h"
#include "ui/controls/ELMSBtn.h"
#include "ui/controls/ELMScrollBox.h"
#include "ui/controls/ELMSimplePanel.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/foundation/ELMBevel.h"

// Cleared by the destructor, but only when it still points at the form being destroyed.
TForm1* Form1 = nullptr;
AnsiString CurrentTopic;
// The topic that SaveHeaderRecord writes into the header. RestoreHeaderRecord gives it and
// CurrentTopic the same value at start.
AnsiString TopicListTopic;

namespace {

// The order is binding: the position of a caption is the index of its button, used by the two
// button constants below and by the handler table in SetStoredProperties. A caption moved here
// must move in all of them.
const char* const kAreaCaptions[8] = {"Communication",
                                      "Creative Development",
                                      "Mathematical Development",
                                      "Personal, Social and Emotional",
                                      "Physical Development",
                                      "Knowledge and Understanding",
                                      "Show All",
                                      "Send to Short term Plans"};
const int kShowAllButton = 6;
// Marks the one record of the Topic List that is not a plan. The filters below spell the same
// value out, so all three must change together.
const char* const kHeaderActivity = "ZZZ";
// Hides the header record: the Topic List shows, prints and plans only plans.
const char* const kPlansOnly = "Activity <> 'ZZZ'";
const char* const kHeaderOnly = "Activity = 'ZZZ'";
const int kSendToShortTermPlansButton = 7;
// The engine's error for a password that does not open the file.
const int32_t kWrongPassword = 30445;
const TColor kSendColor = clLime;
// Sizes of the client area, without the window frame. SetStoredProperties adds the frame: with a
// window 817 wide around a client area of 801, the frame is 16 and the minimum width becomes 16 +
// 801 = 817.
const int32_t kMinClientWidth = 801, kMinClientHeight = 420;

// Creates a component owned by the form, marked as loading until the form's LoadedInOrder.
template <class T>
T* Make(TComponent* owner, const char* name) {
    // The owner frees the component, so the pointer returned must not be deleted by the caller.
    T* component = new T(owner);
    component->SetLoading(true);
    component->SetName(name);
    return component;
}

// The width matters for panels aligned left; a panel aligned alClient takes the space that the
// others leave, whatever width is passed.
void CaptionPanelAt(TELMCaptionPanel* panel, TWinControl* parent, const char* caption, int32_t width, TAlign align) {
    panel->SetParent(parent);
    panel->SetCaption(caption);
    panel->GetCaptionSettings()->SetButtons(TELMPanelCaptionButtons{});
    panel->GetCaptionSettings()->SetPosition(fsLeft);
    // Placed after the panels already there, so the row keeps the stored order.
    panel->SetBounds(2000, 0, width, parent->GetClientHeight());
    panel->SetAlign(align);
}

void TopPanelAt(TELMSimplePanel* panel, TWinControl* parent) {
    panel->SetParent(parent);
    panel->SetHeight(177);
    panel->SetAlign(alTop);
}

// Fills a panel with one button for each caption, in the order given, so that a button's index
// equals its caption's index. The array must hold at least `count` captions. The buttons are added
// between BeginUpdate and EndUpdate, which makes the panel take them as one change.
void ButtonPanelAt(TELMButtonPanel* panel, TWinControl* parent, int32_t width, int32_t buttonWidth,
                   int32_t buttonHeight, const char* const* captions, int count) {
    panel->SetParent(parent);
    panel->OwnBevel()->SetStyleOuter(bvNone);
    panel->OwnBevel()->SetStyleInner(bvNone);
    panel->GetButtons()->BeginUpdate();
    panel->SetButtonWidth(buttonWidth);
    panel->SetButtonHeight(buttonHeight);
    for (int i = 0; i < count; ++i) panel->GetButtons()->Add()->SetCaption(captions[i]);
    panel->SetBounds(4, 4, width, 170);
    panel->GetButtons()->EndUpdate();
}

AnsiString DataFile(const char* name) { return GetDataFolder() + "/" + name; }

// The start of the message about a data file that was not in the data folder: `holds`, what the file keeps.
AnsiString MissingDataFile(const AnsiString& name, const char* holds) {
    // Ends with a blank line, because the callers append the sentence that says what was made
    // instead.
    return Format("The data file \"%s\" (%s) was not in the data folder \"%s\".\n\n", {name, holds, GetDataFolder()});
}

// The sentence that names the damaged file kept as it was before a rebuild; empty when none was kept.
AnsiString KeptSentence(const TDataFileRepair& repair) {
    // Brings its own line breaks, so that a caller can append it to the losses without testing
    // whether a file was kept.
    return repair.KeptAs.empty() ? AnsiString()
                                 : Format("\nThe damaged file is kept, as it was, as \"%s\".\n", {repair.KeptAs});
}

// Joins names as "A", "B" and "C".
AnsiString QuotedList(const std::vector<AnsiString>& names) {
    AnsiString text;
    for (size_t i = 0; i < names.size(); ++i) {
        // The separator goes before each name but the first. With three names, i = 1 gives 2
        // against 3 and a comma, i = 2 gives 3 against 3 and "and"; with two names the only
        // separator is "and".
        if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
        text += "\"" + names[i] + "\"";
    }
    return text;
}

// What a rebuild of the Topic List's file could not keep, in the practitioner's words; empty when it kept everything.
AnsiString TopicListLosses(const TOAKRepairResult& result) {
    // The total is not stored but added up from both counts: 7 rows kept and 3 lost read as "lost
    // 3 of its 10 plans".
    AnsiString text;
    for (const TOAKRepairedTable& table : result.Tables) {
        if (table.RowsLost > 0)
            text +=
                Format("The Topic List lost %d of its %d plans.\n", {table.RowsLost, table.RowsKept + table.RowsLost});
    }
    return text;
}

// What a rebuild of the topics' file could not keep: the topics lost whole (those `present` again were imported anew
// from the Loaded folder) and the activities lost from kept topics; empty when it kept everything.
AnsiString TopicLosses(const TOAKRepairResult& result, const std::function<bool(const AnsiString&)>& present) {
    // Tables lost whole are split by whether the topic exists again, while tables that only lost
    // rows go straight into `rows`. The text then runs from the worst to the mildest: topics gone,
    // topics imported again, activities missing.
    std::vector<AnsiString> lost, imported;
    AnsiString rows;
    for (const TOAKRepairedTable& table : result.Tables) {
        // A table lost whole never reaches the row counts below, so no topic is reported twice.
        if (table.Lost())
            (present(table.TableName) ? imported : lost).push_back(table.TableName);
        else if (table.RowsLost > 0)
            rows += table.RowsKept == 0
                        ? Format("The topic \"%s\" lost all of its %d activities.\n", {table.TableName, table.RowsLost})
                        : Format("The topic \"%s\" lost %d of its %d activities.\n",
                                 {table.TableName, table.RowsLost, table.RowsKept + table.RowsLost});
    }
    AnsiString text;
    if (!lost.empty())
        text += Format(lost.size() == 1 ? "The topic %s could not be read and is lost. "
                                        : "The topics %s could not be read and are lost. ",
                       {QuotedList(lost)}) +
                "To have a topic back, put its topic file in the \"Loaded\" folder and start Kelbor again.\n";
    if (!imported.empty())
        text += Format("The topic%s %s could not be read, and %s imported again from the \"Loaded\" folder.\n",
                       {imported.size() == 1 ? "" : "s", QuotedList(imported), imported.size() == 1 ? "was" : "were"});
    return text + rows;
}

}  // namespace

// Runs the whole start, and each step relies on those before it: handlers are in place before the
// files open, damage is met before tables are read, and losses are told only after the import has
// had its chance to bring topics back. An exception from any step undoes the form and goes on to
// the caller.
TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
    // The database whose data file the step under way reads; null while the components load and connect.
    TOAKDatabase* reading = nullptr;
    try {
        SetLoading(true);
        CreateComponents();
        SetStoredProperties();
        // Comes before the components load, since a database may be opened from then on.
        AnswerRepairForEveryDatabase();
        LoadedInOrder();
        // Stands before CompleteDataFolder and ConnectDataFile, so that a folder with a data
        // file's name stops the start before these steps touch the data folder.
        RefuseFolderInPlaceOfADataFile();
        CompleteDataFolder();
        ConnectDataFile(OAKDatabase1, FTopicsUnopened);
        ConnectDataFile(OAKDatabase2, FTopicListUnopened);
        // Both files have been tried by now, so all damage found while connecting is dealt with in
        // one place, before any table is read.
        MeetDamagedDataFiles();
        reading = OAKDatabase1;
        // A connection that succeeded does not prove that the topics can be read, hence this
        // further test. Its cause is later shown to the user.
        if (AnsiString cause; !TopicsFileOpens(cause)) ReplaceTopicsFile(cause);

        // Taken once, so that both date pickers get the very same default.
        const TDateTime startTime = Now();
        reading = OAKDatabase2;
        // The Topic List opens once its data file has been met (a damaged one may have been rebuilt).
        OpenTopicList();
        MatchTopicListControls();
        reading = OAKDatabase1;
        // Must precede RestoreHeaderRecord, which falls back on the first topic of this list when
        // there is no header.
        OAKDatabase1->GetTableNames(*ELMLabeledListComboBox1->GetItems());
        reading = OAKDatabase2;
        RestoreHeaderRecord(startTime);
        reading = OAKDatabase1;
        // The hidden list box is pointed at the folder before the topic files are imported.
        FileListBox1->SetDirectory(GetDataFolder() + "/Loaded");
        ImportLoadedTopics();
        OpenSavedTopic();
        // Comes after the import, because a lost topic that is in the topics list again is
        // reported as imported, not as lost.
        TellTopicsLost();
        TellTopicListReadOnly();
        ELMButtonPanel1->GetButtons()->GetItem(kShowAllButton)->SetPressed(true);
    } catch (...) {
        // Rethrowing inside the handler finds out the exception's type. The engine's exception is
        // caught by reference, so the text that NameDataFile adds is still there when the last
        // line of this handler throws the same object on.
        try {
            throw;
        } catch (EOAKException& e) {
            NameDataFile(e, reading);
        } catch (...) {
        }
        // A constructor that throws never reaches ~TForm1, so the clean-up of the destructor is
        // done here as well.
        Sessions().GetDefaultSession()->SetOnDBNotify(nullptr);
        // The components go while the preview's stream still exists.
        Destroying();
        DestroyComponents();
        throw;
    }
}

// Adds the path of the data file to an engine error, unless the message names it already. Without
// a known database the message stays as it is.
void TForm1::NameDataFile(EOAKException& e, TOAKDatabase* reading) {
    // While the components load, the failing file is that of the first database still closed: they connect in
    // order.
    if (!reading && OAKDatabase1 && OAKDatabase2)
        reading = !OAKDatabase1->GetConnected() ? OAKDatabase1 : !OAKDatabase2->GetConnected() ? OAKDatabase2 : nullptr;
    if (reading && e.GetMessage().find(reading->GetDatabaseFileName()) == AnsiString::npos)
        e.SetMessage("Data file \"" + reading->GetDatabaseFileName() + "\": " + e.GetMessage());
}

// The engine asks here, while it opens a file, whether to repair it. The answer is no each time;
// the database is only remembered, once however often the engine asks, for MeetDamagedDataFiles to
// deal with.
void TForm1::NoteDamage(TOAKDatabase* database, bool& repair) {
    // Rebuilt, if at all, once start-up has asked; until then and ever after the file opens as it is.
    repair = false;
    // Once FDamageMet is set nothing more is collected, so opening a file again after the question
    // does not raise the question anew.
    if (!FDamageMet && std::find(FDamaged.begin(), FDamaged.end(), database) == FDamaged.end())
        FDamaged.push_back(database);
}

// Gives a refusing answer to any database that joins the default session without a handler of its
// own. The form's two databases have theirs from SetStoredProperties and keep them.
void TForm1::AnswerRepairForEveryDatabase() {
    Sessions().GetDefaultSession()->SetOnDBNotify([](TOAKDatabaseEvent event, TOAKDatabase* database) {
        if (event != dbAdd || database->GetOnNeedRepair()) return;
        // This answer captures nothing of the form, so it stays valid for a database that outlives
        // the form.
        database->SetOnNeedRepair([](TObject*, bool& repair) { repair = false; });
    });
}

namespace {

// What the data file of the planner's database holds, in the practitioner's words.
AnsiString WhatItHolds(const TForm1& form, const TOAKDatabase* database) {
    // Expects one of the form's two databases: whatever is not OAKDatabase1 is described as the
    // Topic List's.
    return database == form.OAKDatabase1 ? AnsiString("the topics and their activities")
                                         : AnsiString("the Topic List and the topic plan dates");
}

}  // namespace

// Ends the start with an explanation when a folder stands where a data file belongs. Both paths
// are tested before anything is opened by ConnectDataFile.
void TForm1::RefuseFolderInPlaceOfADataFile() {
    for (const TOAKDatabase* database : {OAKDatabase1, OAKDatabase2}) {
        const AnsiString file = database->GetDatabaseFileName();
        if (!DirectoryExists(file)) continue;
        throw Exception(
            Format("Where Kelbor keeps its data file \"%s\" (%s), the data folder holds a folder of that name:\n\n"
                   "%s\n\nKelbor cannot use a folder as a data file, so it has changed nothing and closes. Move that "
                   "folder out of the data folder, or rename it, then start Kelbor again.",
                   {ExtractFileName(file), WhatItHolds(*this, database), file}));
    }
}

// Sorts a failure to open into two kinds. Missing rights, a file in use and a wrong password end
// the start, since the file itself may be whole; anything else is left in `cause`, and the start
// goes on to replace the file.
void TForm1::ConnectDataFile(TOAKDatabase* database, AnsiString& cause) {
    try {
        database->Open();
    } catch (const EOAKAccessDenied& e) {
        // Not damage: the file may be whole, so nothing is moved or made.
        const AnsiString file = database->GetDatabaseFileName();
        throw Exception(Format("Kelbor may not %s the data file \"%s\" (%s): the file's permissions do not give "
                               "you that right. Kelbor has changed nothing and closes.\n\nAsk whoever looks after "
                               "this computer for the right to read and write the file \"%s\", then start Kelbor "
                               "again.\n\n(%s)",
                               {e.ReadRefused() ? "read" : "read and write", ExtractFileName(file),
                                WhatItHolds(*this, database), file, e.GetMessage()}));
    } catch (const std::exception& e) {
        // The handler catches by the general type, so the engine's error number is reached through
        // a cast, which gives null for any other exception.
        const auto* engine = dynamic_cast<const EOAKException*>(&e);
        if (InUseByAnotherProgram(e) || (engine && engine->GetNativeError() == kWrongPassword)) throw;
        cause = e.what();
    }
}

// Returns the pointer itself by reference, so that callers can store a repair, or look at it, for
// either database with the same code.
std::unique_ptr<TDataFileRepair>& TForm1::RepairOf(TOAKDatabase* database) {
    return database == OAKDatabase1 ? FTopicsRepair : FTopicListRepair;
}

// Picks up losses that an earlier run recorded but did not get to tell. It reads FDamaged, so it
// must run before MeetDamagedDataFiles empties that list.
void TForm1::TakeUpUntoldRepairs() {
    for (TOAKDatabase* database : {OAKDatabase1, OAKDatabase2}) {
        const AnsiString file = database->GetDatabaseFileName();
        if (std::find(FDamaged.begin(), FDamaged.end(), database) != FDamaged.end()) {
            // The file was not replaced by its rebuild: what is told of it now is this start's answer.
            RemoveRepairRecord(file);
            continue;
        }
        // The record is read into a fresh object and stored only when the read succeeds; otherwise
        // the database counts as not repaired.
        auto untold = std::make_unique<TDataFileRepair>();
        if (ReadRepairRecord(file, *untold)) RepairOf(database) = std::move(untold);
    }
}

// Rebuilds the file and decides what stays on disk. After a rebuild with losses, the damaged copy
// and the record both stay; after one without losses the copy goes; after a failure copy and
// record go and `outcome` says why. The repair is handed to RepairOf only on success.
bool TForm1::RebuildKeepingTheDamagedFile(TOAKDatabase* database, AnsiString& outcome) {
    const AnsiString file = database->GetDatabaseFileName();
    auto repair = std::make_unique<TDataFileRepair>();
    bool rebuilt = false;
    try {
        // The copy is made first: if that throws, the rebuild is not begun, and the function
        // reports failure with the file untouched.
        repair->KeptAs = KeepDamagedCopy(file);
        // The record is in place before the rebuilt file is: a planner ended at any moment after still tells it.
        rebuilt = database->RebuildDatabaseFile(outcome, [&] {
            repair->Result = database->GetRepairResult();
            if (RepairLostAnything(repair->Result)) WriteRepairRecord(file, *repair);
        });
    } catch (const std::exception& e) {
        outcome = e.what();
    }
    if (!rebuilt) RemoveRepairRecord(file);
    // A copy is worth keeping only when it holds something that the rebuilt file lacks. Clearing
    // the name as well keeps KeptSentence and PutInPlace from referring to a file that has gone.
    if (!rebuilt || !RepairLostAnything(repair->Result)) {
        RemoveDamagedCopy(repair->KeptAs);
        repair->KeptAs.clear();
    }
    if (rebuilt) RepairOf(database) = std::move(repair);
    return rebuilt;
}

// Asks about each damaged file in turn and rebuilds those the user agrees to. It must run after
// both files have been tried and before any table is read. A file that still does not open leaves
// its cause in FTopicsUnopened or FTopicListUnopened, and the steps that follow make a new file.
void TForm1::MeetDamagedDataFiles() {
    TakeUpUntoldRepairs();
    // The list is taken over before the loop, because opening a file again runs NoteDamage, which
    // works on the same field.
    const std::vector<TOAKDatabase*> damaged = std::move(FDamaged);
    FDamaged.clear();
    // Set before any file is opened again, so that those openings are not noted as new damage.
    FDamageMet = true;
    for (TOAKDatabase* database : damaged) {
        const AnsiString file = ExtractFileName(database->GetDatabaseFileName());
        const AnsiString holds = WhatItHolds(*this, database);
        // A reference, so that a cause found on opening again lands in the field that later steps
        // look at.
        AnsiString& unopened = database == OAKDatabase1 ? FTopicsUnopened : FTopicListUnopened;
        const TModalResult answer = AskOverPlanner(
            Format("The data file \"%s\" (%s) is damaged: some of what it holds cannot be found.\n\nRepair it now? "
                   "Yes rebuilds it from what can still be read. No opens it as it is.",
                   {file, holds}),
            mtWarning, TMsgDlgButtons{mbYes, mbNo});
        // Whatever is not a Yes leaves the file open as it is.
        if (answer != mrYes) continue;
        // The file is about to be replaced by its rebuild, so the connection has to let go of it
        // first.
        database->Close();
        AnsiString outcome;
        if (RebuildKeepingTheDamagedFile(database, outcome)) {
            // The losses are told once the start has opened the file's tables: by then the "Loaded" folder may have
            // brought some topics back, and the Topic List may have been made anew.
            ConnectDataFile(database, unopened);
            continue;
        }
        // The rebuild failed, but the database was closed for it and has to be opened again.
        ConnectDataFile(database, unopened);
        // A file that cannot be opened either takes the way out, which tells all of it at once.
        if (!unopened.empty()) {
            unopened = Format("it could not be repaired (%s): %s", {outcome, unopened});
            continue;
        }
        AskOverPlanner(Format("The data file \"%s\" could not be repaired. It was left as it was, and Kelbor opens it "
                              "as it is: what cannot be read stays out of reach.\n\nKeep a copy of the folder \"%s\" "
                              "before you go on, and put back the file from a backup if you have one.\n\n(%s)",
                              {file, ExtractFileDir(database->GetDatabaseFileName()), outcome}),
                       mtError, TMsgDlgButtons{mbOK});
    }
    // Also reached when no file was damaged this time, since the repair may come from the record
    // of an earlier start.
    if (FTopicsRepair && OAKDatabase1->GetConnected()) DropEmptiedTopics();
}

// Removes topics that the rebuild left without a single row, so that the import can bring them
// back from their files. A topic that cannot be deleted is skipped and stays as an empty one.
void TForm1::DropEmptiedTopics() {
    TStringList present;
    OAKDatabase1->GetTableNames(present);
    bool dropped = false;
    for (TOAKRepairedTable& table : FTopicsRepair->Result.Tables) {
        // Picks the tables with rows lost and none kept. With 0 kept and 12 lost a table is
        // dropped; with 0 kept and 0 lost it was empty before the damage and stays.
        if (table.Lost() || table.RowsKept > 0 || table.RowsLost == 0) continue;
        // Gone already when a start that ended before telling the losses dropped it.
        if (present.IndexOf(table.TableName) >= 0) {
            try {
                // A temporary table object without an owner, tied to the open database by the
                // session and database names. It is used only to delete the table and ends with
                // this block.
                TOAKTable emptied(nullptr);
                emptied.SetSessionName(OAKDatabase1->GetSessionName());
                emptied.SetDatabaseName(OAKDatabase1->GetDatabaseName());
                emptied.SetTableName(table.TableName);
                emptied.DeleteTable();
            } catch (const std::exception&) {
                // Kept as an empty topic, and told as one.
                continue;
            }
        }
        // From here on the topic is told as lost whole, or as imported again, instead of as one
        // that lost all its activities.
        table.Damage = "none of its activities could be read";
        dropped = true;
    }
    // The record follows, so that a later start never drops the topic again once the "Loaded" folder brought it back.
    const AnsiString file = OAKDatabase1->GetDatabaseFileName();
    // With nothing dropped the record is still right, and where there is no record none is made.
    if (!dropped || !FileExists(RepairRecordFileName(file))) return;
    try {
        WriteRepairRecord(file, *FTopicsRepair);
    } catch (const std::exception&) {
        // The record as it was: the topic counts as emptied, not lost.
    }
}

// Swaps a finished new file in for the database's file and returns the name under which the old
// one is kept, or an empty string when there was none. The callers close the database first and
// open it afterwards. Each exception thrown here has deleted the new file or left the old one
// where it was.
AnsiString TForm1::PutInPlace(TOAKDatabase* database, const AnsiString& fresh) {
    const AnsiString file = database->GetDatabaseFileName();
    const std::unique_ptr<TDataFileRepair>& repair = RepairOf(database);
    // Not empty when this start, or an earlier one whose losses are still untold, rebuilt the file
    // and kept the damaged original.
    const AnsiString kept = repair ? repair->KeptAs : AnsiString();
    AnsiString aside;
    if (!kept.empty() && FileExists(kept)) {
        // The rebuilt file goes; the damaged file it was made from is the one kept. Its journal goes with it.
        aside = kept;
        if (!RemoveJournalFile(OAKJournalFileName(file))) {
            DeleteFile(fresh);
            throw Exception(Format("A new data file \"%s\" could not be put in place: %s",
                                   {file, OSErrorMessage(GetLastError())}));
        }
    } else if (FileExists(file)) {
        // Without a kept original, the file in place is the only copy of the data, so it is moved
        // aside and not deleted.
        aside = DamagedFileName(file);
        if (!RenameFile(file, aside))
            throw Exception(
                Format("The data file \"%s\" cannot be opened, and it could not be moved aside to make "
                       "a new one: %s",
                       {file, OSErrorMessage(GetLastError())}));
        // A journal left beside the old file belongs to it, never to the new one.
        const AnsiString journal = OAKJournalFileName(file);
        if (FileExists(journal)) RenameFile(journal, OAKJournalFileName(aside));
    }
    if (!RenameFile(fresh, file)) {
        // The error text is fetched before the clean-up, whose own file calls could replace the
        // last error.
        const AnsiString why = OSErrorMessage(GetLastError());
        // Only a file moved aside in this call goes back. When `aside` is the copy kept by a
        // rebuild, the rebuilt file has not been renamed, and moving the copy over it would be
        // wrong.
        if (!aside.empty() && aside != kept) RenameFile(aside, file);
        DeleteFile(fresh);
        throw Exception(Format("A new data file \"%s\" could not be put in place: %s", {file, why}));
    }
    // What a rebuild lost is told with the file's replacement, which the record no longer describes.
    RemoveRepairRecord(file);
    return aside;
}

// Makes the topics' file anew from the sample topics. The new file is written completely under a
// ".new" name and only then swapped in, so a failure while writing leaves the old file in place.
// The message is only prepared here; TellTopicsLost shows it after the import.
void TForm1::ReplaceTopicsFile(const AnsiString& cause) {
    OAKDatabase1->Close();
    const AnsiString file = OAKDatabase1->GetDatabaseFileName();
    const AnsiString fresh = file + ".new";
    // Clears what an interrupted earlier attempt may have left under this name, with its journal.
    DeleteFile(fresh);
    RemoveJournalFile(OAKJournalFileName(fresh));
    WriteSampleTopicsFile(fresh);
    const AnsiString aside = PutInPlace(OAKDatabase1, fresh);
    // Opened again because the steps after this one read the topic names and import into it.
    OAKDatabase1->Open();
    // What a rebuild kept or lost is in the file kept aside now.
    FTopicsRepair.reset();
    const AnsiString name = ExtractFileName(file);
    // No file was there to keep aside: the engine's words for a missing file add nothing.
    FTopicsReplaced =
        (aside.empty() ? MissingDataFile(name, "the topics and their activities")
                       : Format("The data file \"%s\" (the topics and their activities) could not be opened.\n\nKelbor "
                                "has kept it, as it was, as \"%s\", and ",
                                {name, aside})) +
        Format("%s a new \"%s\" from the sample topics and the topic files in the \"Loaded\" folder.",
               {aside.empty() ? "Kelbor has made" : "made", name});
    // With no old file there is no damage to explain, so the cause is dropped.
    FTopicsReplacedCause = aside.empty() ? AnsiString() : cause;
}

// Opens the Topic List and proves it readable, or replaces its file by one with an empty list.
// Either way the table is open when this returns. A file in use by another program is not
// replaced: that error ends the start.
void TForm1::OpenTopicList() {
    // A connection that already failed skips the attempt below and goes straight to the new file.
    AnsiString cause = FTopicListUnopened;
    if (cause.empty()) {
        try {
            OAKTable2->Open();
            // Opening alone does not touch every record, so each field of the plans is read once.
            // Damage then shows up here, where the file can still be replaced, and not later in
            // the grid or a report.
            for (OAKTable2->First(); !OAKTable2->GetEof(); OAKTable2->Next())
                for (int32_t f = 0; f < OAKTable2->GetFieldCount(); ++f) OAKTable2->GetFields()[f]->GetAsString();
            OAKTable2->First();
        } catch (const std::exception& e) {
            if (InUseByAnotherProgram(e)) throw;
            cause = e.what();
        }
    }
    const AnsiString file = OAKDatabase2->GetDatabaseFileName();
    const AnsiString name = ExtractFileName(file);
    if (cause.empty()) {
        // Taken out of the field, so it is told once. If the message box ends in an Abort, the
        // record on disk has not been removed yet, and the next start tells the losses again.
        const std::unique_ptr<TDataFileRepair> repair = std::move(FTopicListRepair);
        const AnsiString lost = repair ? TopicListLosses(repair->Result) : AnsiString();
        if (!lost.empty())
            AskOverPlanner(Format("The data file \"%s\" was repaired, but not all of it could be kept.\n\n%s%s",
                                  {name, lost, KeptSentence(*repair)}),
                           mtWarning, TMsgDlgButtons{mbOK});
        // Told: a later start has nothing more to say of it.
        if (repair) RemoveRepairRecord(file);
        return;
    }

    // The table closes before its database, and both before the file is moved.
    OAKTable2->Close();
    OAKDatabase2->Close();
    const AnsiString fresh = OAKDatabase2->GetDatabaseFileName() + ".new";
    DeleteFile(fresh);
    RemoveJournalFile(OAKJournalFileName(fresh));
    try {
        // A topic with a name and no activities, which gives the new file an empty table of the
        // name that OAKTable2 opens.
        TSampleTopic list;
        list.Name = OAKTable2->GetTableName();
        WriteTopicsFile(fresh, {list});
    } catch (...) {
        // A partly written file must not remain under the ".new" name.
        DeleteFile(fresh);
        throw;
    }
    const AnsiString aside = PutInPlace(OAKDatabase2, fresh);
    FTopicListRepair.reset();
    // Read by TellTopicsLost, which otherwise would say that the Topic List was kept.
    FTopicListReplaced = true;
    OAKDatabase2->Open();
    OAKTable2->Open();
    // The reassurance is given only when the topics' file was neither rebuilt with something to
    // tell nor replaced. TellTopicsLost clears both fields, so this has to be asked before it
    // runs.
    const bool topicsWhole = !FTopicsRepair && FTopicsReplaced.empty();
    const AnsiString whole = topicsWhole ? " The topics and their activities are whole." : "";
    if (aside.empty()) {
        AskOverPlanner(MissingDataFile(name, "the Topic List and the topic plan dates") +
                           "Kelbor has made a new, empty Topic List." + whole,
                       mtWarning, TMsgDlgButtons{mbOK});
        return;
    }
    AskOverPlanner(
        Format("The Topic List in the data file \"%s\" could not be read: all of its plans and the topic plan's "
               "start and end dates are lost. Kelbor has made a new, empty Topic List.%s\n\n",
               {name, whole}) +
            Format("The damaged file is kept as \"%s\".\n\n", {aside}) + "(" + cause + ")",
        mtWarning, TMsgDlgButtons{mbOK});
}

// Answers from fields that TellTopicsLost empties, so it is of use only before that call. After a
// replacement every topic counts as lost.
bool TForm1::TopicLostInRepair(const AnsiString& topic) const {
    if (!FTopicsReplaced.empty()) return true;
    if (!FTopicsRepair) return false;
    const std::vector<AnsiString> lost = FTopicsRepair->Result.LostTables();
    // Names are compared without regard to case: a topic saved as "Water" matches a lost table
    // "WATER".
    return std::any_of(lost.begin(), lost.end(), [&](const AnsiString& name) { return AnsiSameText(name, topic); });
}

// Tells in one box what happened to the topics' file and which topic was opened in place of a lost
// one, then clears the traces. The fields are emptied first, so nothing is told twice in a run.
void TForm1::TellTopicsLost() {
    const std::unique_ptr<TDataFileRepair> repair = std::move(FTopicsRepair);
    const AnsiString openedInstead = std::move(FOpenedInstead);
    // A string that has been moved from has no guaranteed content, so it is emptied expressly.
    FOpenedInstead.clear();
    const AnsiString replaced = std::move(FTopicsReplaced);
    FTopicsReplaced.clear();
    const AnsiString instead = openedInstead.empty() ? AnsiString() : "\n" + openedInstead;
    // At most one of the two branches has something to say, because ReplaceTopicsFile discards the
    // repair when it makes a new file.
    if (!replaced.empty()) {
        AskOverPlanner(replaced + (FTopicListReplaced ? "" : " The Topic List is kept.") + "\n" +
                           (FTopicsReplacedCause.empty() ? AnsiString() : "\n(" + FTopicsReplacedCause + ")\n") +
                           instead,
                       mtWarning, TMsgDlgButtons{mbOK});
    } else if (repair) {
        // The list as it stands after the import: a lost topic found here has been brought back.
        TStrings* topics = ELMLabeledListComboBox1->GetItems();
        const AnsiString lost =
            TopicLosses(repair->Result, [topics](const AnsiString& topic) { return topics->IndexOf(topic) >= 0; });
        if (!lost.empty())
            AskOverPlanner(Format("The data file \"%s\" was repaired, but not all of it could be kept.\n\n%s%s%s",
                                  {ExtractFileName(OAKDatabase1->GetDatabaseFileName()), lost, KeptSentence(*repair),
                                   instead}),
                           mtWarning, TMsgDlgButtons{mbOK});
    }
    try {
        // The saved topic that was lost is told: from now on the topic shown is the saved one, even when this run
        // ends without closing.
        if (!openedInstead.empty() && OAKTable2->GetCanModify()) SaveHeaderRecord();
        if (repair) RemoveRepairRecord(OAKDatabase1->GetDatabaseFileName());
    } catch (const std::exception&) {
        // Kept for the next start to tell again; closing saves the header or says why it could not.
    }
}

// Shows the question over the form and returns the answer. It may not return at all: when the
// application is ending, Abort throws its silent exception, so callers must leave the files and
// records consistent before they ask.
TModalResult TForm1::AskOverPlanner(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    // Over the planner's window, not before any window shows.
    if (!GetVisible()) Show();
    const TModalResult answer = ELMMessageDlg(text, type, buttons, 0);
    // An end asked while the box was up (the box then ends unanswered) goes no further: nothing after the
    // question is done.
    if (Application->GetTerminated()) Abort();
    return answer;
}

// Adapts the grid and the send button to whether the Topic List can be written. It needs the table
// open, so it follows OpenTopicList.
void TForm1::MatchTopicListControls() {
    const bool canChange = OAKTable2->GetCanModify();
    DBGrid2->SetReadOnly(!canChange);
    ELMSBtn::TELMSpecialButton* send = ELMButtonPanel1->GetButtons()->GetItem(kSendToShortTermPlansButton);
    send->SetEnabled(canChange);
    // Greyed, the button's face is grey too, not only its caption.
    send->GetButton()->SetColor(canChange ? kSendColor : clBtnFace);
}

TForm1::~TForm1() {
    // The session can outlive the form, so the notification is taken off before the components go.
    Sessions().GetDefaultSession()->SetOnDBNotify(nullptr);
    Destroying();
    // Tables close before their databases disconnect.
    try {
        // The pointers are tested because a table may not have been made; an error on closing is
        // swallowed, since an exception must not leave a destructor.
        if (OAKTable1) OAKTable1->Close();
        if (OAKTable2) OAKTable2->Close();
    } catch (...) {
    }
    DestroyComponents();
    if (Form1 == this) Form1 = nullptr;
}

// Only makes and names the components; links and values follow in SetStoredProperties. The order
// counts: the databases connect in the order they are made, and NameDataFile works out the failing
// file from that.
void TForm1::CreateComponents() {
    ELMPageControl1 = Make<TELMPageControl>(this, "ELMPageControl1");
    ELMTabSheet1 = Make<TELMTabSheet>(this, "ELMTabSheet1");
    ELMSimplePanel1 = Make<TELMSimplePanel>(this, "ELMSimplePanel1");
    ELMCaptionPanel1 = Make<TELMCaptionPanel>(this, "ELMCaptionPanel1");
    ELMLabeledListComboBox1 = Make<TELMLabeledListComboBox>(this, "ELMLabeledListComboBox1");
    ELMCaptionPanel2 = Make<TELMCaptionPanel>(this, "ELMCaptionPanel2");
    ELMButtonPanel2 = Make<TELMButtonPanel>(this, "ELMButtonPanel2");
    ELMCaptionPanel3 = Make<TELMCaptionPanel>(this, "ELMCaptionPanel3");
    ELMButtonPanel1 = Make<TELMButtonPanel>(this, "ELMButtonPanel1");
    ELMCaptionPanel4 = Make<TELMCaptionPanel>(this, "ELMCaptionPanel4");
    DBGrid1 = Make<TDBGrid>(this, "DBGrid1");
    ELMScrollBox1 = Make<TELMScrollBox>(this, "ELMScrollBox1");
    FileListBox1 = Make<TFileListBox>(this, "FileListBox1");
    ELMTabSheet2 = Make<TELMTabSheet>(this, "ELMTabSheet2");
    ELMSimplePanel2 = Make<TELMSimplePanel>(this, "ELMSimplePanel2");
    ELMCaptionPanel5 = Make<TELMCaptionPanel>(this, "ELMCaptionPanel5");
    ELMDBNavigator1 = Make<TELMDBNavigator>(this, "ELMDBNavigator1");
    ELMCaptionPanel6 = Make<TELMCaptionPanel>(this, "ELMCaptionPanel6");
    ELMSpeedButton2 = Make<TELMSpeedButton>(this, "ELMSpeedButton2");
    Label1 = Make<TLabel>(this, "Label1");
    ELMPrinterComboBox1 = Make<TELMPrinterComboBox>(this, "ELMPrinterComboBox1");
    ELMCaptionPanel7 = Make<TELMCaptionPanel>(this, "ELMCaptionPanel7");
    ELMSpeedButton1 = Make<TELMSpeedButton>(this, "ELMSpeedButton1");
    Label2 = Make<TLabel>(this, "Label2");
    Label3 = Make<TLabel>(this, "Label3");
    DateTimePicker1 = Make<TDateTimePicker>(this, "DateTimePicker1");
    DateTimePicker2 = Make<TDateTimePicker>(this, "DateTimePicker2");
    DBGrid2 = Make<TDBGrid>(this, "DBGrid2");
    ELMTabSheet3 = Make<TELMTabSheet>(this, "ELMTabSheet3");

    // The components without a window of their own start here: data access, reports and dialogs.
    OAKDatabase1 = Make<TOAKDatabase>(this, "OAKDatabase1");
    OAKTable1 = Make<TOAKTable>(this, "OAKTable1");
    VrRenderPreview1 = Make<TVrRenderPreview>(this, "VrRenderPreview1");
    VrVPSWriter1 = Make<TVrVPSWriter>(this, "VrVPSWriter1");
    VrDataSetConnection1 = Make<TVrDataSetConnection>(this, "VrDataSetConnection1");
    VrProject1 = Make<TVrProject>(this, "VrProject1");
    DataSource1 = Make<TDataSource>(this, "DataSource1");
    OAKTable2 = Make<TOAKTable>(this, "OAKTable2");
    OAKDatabase2 = Make<TOAKDatabase>(this, "OAKDatabase2");
    DataSource2 = Make<TDataSource>(this, "DataSource2");
    VrProject2 = Make<TVrProject>(this, "VrProject2");
    VrDataSetConnection2 = Make<TVrDataSetConnection>(this, "VrDataSetConnection2");
    ELMMessageBoxDlg1 = Make<TELMMessageBoxDlg>(this, "ELMMessageBoxDlg1");
    VrSystem1 = Make<TVrSystem>(this, "VrSystem1");
    VrProject3 = Make<TVrProject>(this, "VrProject3");
    VrDataSetConnection3 = Make<TVrDataSetConnection>(this, "VrDataSetConnection3");
    VrVPSWriter2 = Make<TVrVPSWriter>(this, "VrVPSWriter2");
    VrRenderPrinter1 = Make<TVrRenderPrinter>(this, "VrRenderPrinter1");
    ELMOneInstance1 = Make<TELMOneInstance>(this, "ELMOneInstance1");
    ELMAboutDlg1 = Make<TELMAboutDlg>(this, "ELMAboutDlg1");
}

// Gives each component its parent, links and values, while they are still marked as loading. The
// database file names and the repair handlers are set here, so this must come before the
// constructor opens the files.
void TForm1::SetStoredProperties() {
    SetName("Form1");
    SetCaption("Kelbor 2");
    SetClientWidth(801);
    SetClientHeight(566);
    // Both tabs show their panels whole down to this size: the Activity list, the area and page buttons, the Topic
    // List's buttons and dates.
    SetMinimumSize(GetWidth() - GetClientWidth() + kMinClientWidth, GetHeight() - GetClientHeight() + kMinClientHeight);
    SetPosition(poDesktopCenter);
    GetFont()->SetName("Tahoma");
    SetOnClose([this](TObject* sender, TCloseAction& action) { FormClose(sender, action); });

    ELMPageControl1->SetParent(this);
    ELMPageControl1->SetAlign(alClient);
    ELMPageControl1->SetTabWidth(200);
    ELMPageControl1->SetHotTrack(true);
    ELMPageControl1->SetOnChange([this](TObject* sender) { ELMPageControl1Change(sender); });

    // "Topic Planner"
    ELMTabSheet1->SetCaption("Topic Planner");
    ELMTabSheet1->SetPageControl(ELMPageControl1);
    TopPanelAt(ELMSimplePanel1, ELMTabSheet1);
    CaptionPanelAt(ELMCaptionPanel1, ELMSimplePanel1, "Topics", 190, alLeft);
    ELMLabeledListComboBox1->SetParent(ELMCaptionPanel1->GetClient());
    ELMLabeledListComboBox1->GetFont()->SetName("Comic Sans MS");
    // A negative font height is the height of the characters in pixels, without the extra space
    // above them.
    ELMLabeledListComboBox1->GetFont()->SetHeight(-19);
    ELMLabeledListComboBox1->GetFont()->SetStyle(TFontStyles{fsBold});
    // Wider than the box itself, which is 160, so that long topic names can be read in the open
    // list.
    ELMLabeledListComboBox1->SetDropDownWidth(250);
    ELMLabeledListComboBox1->SetBounds(4, 40, 160, 30);
    ELMLabeledListComboBox1->SetOnDropDownAccept(
        [this](TObject* sender) { ELMLabeledListComboBox1DropDownAccept(sender); });

    CaptionPanelAt(ELMCaptionPanel2, ELMSimplePanel1, "Resources", 100, alLeft);
    static const char* const resourceCaptions[3] = {"Back", "Home", "Next"};
    // Three buttons 80 wide fill one column of the panel, and 3 x 35 = 105 stays within the height
    // of 170 set by ButtonPanelAt.
    ButtonPanelAt(ELMButtonPanel2, ELMCaptionPanel2->GetClient(), 80, 80, 35, resourceCaptions, 3);
    ELMButtonPanel2->GetButtons()->GetItem(0)->SetOnClick(
        [this](TObject* s, int32_t) { ELMButtonPanel2Buttons0Click(s); });
    ELMButtonPanel2->GetButtons()->GetItem(1)->SetOnClick(
        [this](TObject* s, int32_t) { ELMButtonPanel2Buttons1Click(s); });
    ELMButtonPanel2->GetButtons()->GetItem(2)->SetOnClick(
        [this](TObject* s, int32_t) { ELMButtonPanel2Buttons2Click(s); });

    CaptionPanelAt(ELMCaptionPanel3, ELMSimplePanel1, "Areas", 345, alLeft);
    // The numbers leave room for two columns, 2 x 155 = 310 of 315, and four rows, 4 x 35 = 140 of
    // 170. A ninth and tenth button would just fit with 175 only if the height grew.
    ButtonPanelAt(ELMButtonPanel1, ELMCaptionPanel3->GetClient(), 315, 155, 35, kAreaCaptions, 8);
    {
        ELMSBtn::TELMSpecialButtons* items = ELMButtonPanel1->GetButtons();
        // The six areas and "Show All" form one group, in which the constructor presses "Show
        // All". The send button is an action and stays outside.
        for (int i = 0; i <= kShowAllButton; ++i) items->GetItem(i)->SetGroupIndex(1);
        items->GetItem(kSendToShortTermPlansButton)->GetButton()->SetColor(kSendColor);
        // In the order of kAreaCaptions, one handler for each button.
        void (TForm1::*handlers[8])(TObject*) = {
            &TForm1::ELMButtonPanel1Buttons0Click, &TForm1::ELMButtonPanel1Buttons1Click,
            &TForm1::ELMButtonPanel1Buttons2Click, &TForm1::ELMButtonPanel1Buttons3Click,
            &TForm1::ELMButtonPanel1Buttons4Click, &TForm1::ELMButtonPanel1Buttons5Click,
            &TForm1::ELMButtonPanel1Buttons6Click, &TForm1::ELMButtonPanel1Buttons7Click};
        for (int i = 0; i < 8; ++i) {
            // Copied into the lambda by value, because the table of handlers is gone when this
            // method returns.
            auto handler = handlers[i];
            items->GetItem(i)->SetOnClick([this, handler](TObject* s, int32_t) { (this->*handler)(s); });
        }
    }

    // The one panel of this row that is not aligned left, so it takes the rest of the width and
    // grows with the window.
    CaptionPanelAt(ELMCaptionPanel4, ELMSimplePanel1, "Activity", 100, alClient);
    DBGrid1->SetParent(ELMCaptionPanel4->GetClient());
    DBGrid1->SetAlign(alClient);
    DBGrid1->SetDataSource(DataSource1);
    DBGrid1->SetReadOnly(true);
    {
        TColumn* column = DBGrid1->GetColumns()->Add();
        column->SetFieldName("Activity");
        // Matches the button pressed at start, "Show All".
        column->GetTitle()->SetCaption("All Areas");
        column->SetWidth(400);
    }
    DBGrid1->SetOnCellClick([this](TColumn* column) { DBGrid1CellClick(column); });

    ELMScrollBox1->SetParent(ELMTabSheet1);
    ELMScrollBox1->SetAlign(alClient);
    ELMScrollBox1->SetColor(clWhite);
    FileListBox1->SetParent(ELMScrollBox1);
    // Never meant to be seen: it serves as a directory listing for the import of topic files.
    FileListBox1->SetVisible(false);

    // "Topic List"
    ELMTabSheet2->SetCaption("Topic List");
    ELMTabSheet2->SetPageControl(ELMPageControl1);
    ELMTabSheet2->SetOnShow([this](TObject* sender) { ELMTabSheet2Show(sender); });
    TopPanelAt(ELMSimplePanel2, ELMTabSheet2);
    CaptionPanelAt(ELMCaptionPanel5, ELMSimplePanel2, "Data", 340, alLeft);
    ELMDBNavigator1->SetParent(ELMCaptionPanel5->GetClient());
    ELMDBNavigator1->SetDataSource(DataSource2);
    // The navigator offers deleting only. Clearing the whole list is the custom button added
    // below, with a handler of its own.
    ELMDBNavigator1->SetButtons(TELMNavButtons{nbDelete});
    ELMDBNavigator1->GetButtonCaptions()->Add("Delete");
    ELMDBNavigator1->GetButtonCaptions()->Add("Clear");
    ELMDBNavigator1->SetGlyphSet(ngColored);
    ELMDBNavigator1->GetCustomButtons()->Add()->SetCaption("Clear Data");
    ELMDBNavigator1->GetCustomButtons()->GetItem(0)->SetOnClick(
        [this](TObject* s, int32_t) { ELMDBNavigator1CustomButtons0Click(s); });
    ELMDBNavigator1->SetMinBtnWidth(150);
    ELMDBNavigator1->SetMinBtnHeight(50);
    ELMDBNavigator1->SetBounds(8, 40, 304, 54);
    // The Delete button's handler asks, naming the plan, before the navigator deletes.
    ELMDBNavigator1->SetConfirmDelete(false);
    ELMDBNavigator1->GetKindButton(nbDelete)->SetOnClick([this](TObject* s) { ELMDBNavigator1DeleteClick(s); });
    ELMDBNavigator1->SetOnNavBtnClick(
        [this](TObject* sender, TELMNavigateBtn button) { ELMDBNavigator1NavBtnClick(sender, button); });

    CaptionPanelAt(ELMCaptionPanel6, ELMSimplePanel2, "Short Term Plans", 200, alLeft);
    ELMSpeedButton2->SetParent(ELMCaptionPanel6->GetClient());
    ELMSpeedButton2->SetCaption("Print\rShort Term Plans");
    ELMSpeedButton2->SetBounds(8, 8, 150, 50);
    ELMSpeedButton2->SetOnClick([this](TObject* sender) { ELMSpeedButton2Click(sender); });
    Label1->SetParent(ELMCaptionPanel6->GetClient());
    Label1->SetCaption("Printer");
    Label1->SetBounds(8, 72, 60, 16);
    ELMPrinterComboBox1->SetParent(ELMCaptionPanel6->GetClient());
    ELMPrinterComboBox1->SetOptions(TELMPrinterCBOptions{poDisplaySymbol, poActivatePrinter, poStartWithActive});
    ELMPrinterComboBox1->SetBounds(8, 90, 160, 22);

    // Takes the width left over by the panels to its left.
    CaptionPanelAt(ELMCaptionPanel7, ELMSimplePanel2, "Topic Plan", 200, alClient);
    ELMSpeedButton1->SetParent(ELMCaptionPanel7->GetClient());
    ELMSpeedButton1->SetCaption("Topic Plan\rPreview and Print");
    ELMSpeedButton1->SetBounds(8, 8, 150, 50);
    ELMSpeedButton1->SetOnClick([this](TObject* sender) { ELMSpeedButton1Click(sender); });
    Label2->SetParent(ELMCaptionPanel7->GetClient());
    Label2->SetCaption("Start Date");
    Label2->SetBounds(8, 72, 80, 16);
    Label3->SetParent(ELMCaptionPanel7->GetClient());
    Label3->SetCaption("End Date");
    Label3->SetBounds(8, 118, 80, 16);
    DateTimePicker1->SetParent(ELMCaptionPanel7->GetClient());
    DateTimePicker1->SetDateFormat(dfLong);
    DateTimePicker1->SetBounds(8, 90, 186, 22);
    DateTimePicker2->SetParent(ELMCaptionPanel7->GetClient());
    DateTimePicker2->SetDateFormat(dfLong);
    DateTimePicker2->SetBounds(8, 136, 186, 22);

    DBGrid2->SetParent(ELMTabSheet2);
    DBGrid2->SetAlign(alClient);
    DBGrid2->SetDataSource(DataSource2);

    // "About"
    ELMTabSheet3->SetCaption("About");
    ELMTabSheet3->SetPageControl(ELMPageControl1);
    // The planner page is the one shown first, whatever page was added last.
    ELMPageControl1->SetActivePage(ELMTabSheet1);

    // Non-visual components.
    OAKDatabase1->SetDatabaseFileName(DataFile("data.OAK"));
    // The name by which tables find this database; it is separate from the path of the file, set
    // just before.
    OAKDatabase1->SetDatabaseName("data.oak");
    OAKDatabase1->SetExclusive(false);
    OAKDatabase1->SetPassword("plumtreebox");
    OAKDatabase1->SetMaxConnections(500);
    OAKDatabase1->SetMultiUser(false);
    OAKDatabase1->SetSessionName("Default");
    OAKDatabase1->SetOnNeedRepair([this](TObject*, bool& repair) { NoteDamage(OAKDatabase1, repair); });

    OAKTable1->SetDatabaseName("Data.oak");
    // Only a first value: each topic is a table of this file, and the table shown changes with the
    // topic.
    OAKTable1->SetTableName("test");
    OAKTable1->SetIndexName("IndexName");
    OAKTable1->SetFiltered(true);

    VrRenderPreview1->SetActive(true);
    // The preview draws its pages into the lower part of the planner page.
    VrRenderPreview1->SetScrollBox(ELMScrollBox1);
    VrRenderPreview1->SetZoomFactor(68);
    VrRenderPreview1->SetShadowDepth(0);

    VrVPSWriter1->SetLastPage(6);
    VrVPSWriter1->SetStreamMode(smUser);
    VrVPSWriter1->SetUnitsFactor(1);
    VrVPSWriter1->SetOrientation(poPortrait);

    // The planner page's report and its Activity grid share OAKTable1, so both work on the same
    // records and the same position.
    VrDataSetConnection1->SetDataSet(OAKTable1);
    VrDataSetConnection1->SetRuntimeVisibility(TRuntimeVisibility::rtDeveloper);

    VrProject1->SetEngine(VrVPSWriter1);
    VrProject1->SetProjectFile(DataFile("Project1.vro"));

    DataSource1->SetDataSet(OAKTable1);

    OAKTable2->SetDatabaseName("data2.oak");
    OAKTable2->SetTableName("temp");
    OAKTable2->SetIndexName("IndexName");
    OAKTable2->SetFiltered(true);
    // RestoreHeaderRecord and SaveHeaderRecord change this filter for a moment and put it back
    // before they return.
    OAKTable2->SetFilterText(kPlansOnly);

    OAKDatabase2->SetDatabaseFileName(DataFile("data2.OAK"));
    OAKDatabase2->SetDatabaseName("data2.oak");
    OAKDatabase2->SetExclusive(false);
    OAKDatabase2->SetPassword("plumtreebox");
    OAKDatabase2->SetMaxConnections(500);
    OAKDatabase2->SetMultiUser(false);
    OAKDatabase2->SetSessionName("Default");
    OAKDatabase2->SetOnNeedRepair([this](TObject*, bool& repair) { NoteDamage(OAKDatabase2, repair); });

    DataSource2->SetDataSet(OAKTable2);

    VrProject2->SetEngine(VrSystem1);
    VrProject2->SetProjectFile(DataFile("Kelbo.vro"));

    // This connection and VrDataSetConnection3 both read OAKTable2, the table behind the Topic
    // List's grid, and so they see it through its filter.
    VrDataSetConnection2->SetDataSet(OAKTable2);
    VrDataSetConnection2->SetRuntimeVisibility(TRuntimeVisibility::rtDeveloper);

    for (int i = 0; i < 3; ++i) {
        ELMMessageBoxDlg1->GetFont(i)->SetName("Tahoma");
        ELMMessageBoxDlg1->GetFont(i)->SetHeight(-11);
    }

    SetUpTopicPlanSystem(*VrSystem1);

    VrProject3->SetEngine(VrVPSWriter2);
    VrProject3->SetProjectFile(DataFile("Project2.vro"));

    VrDataSetConnection3->SetDataSet(OAKTable2);
    VrDataSetConnection3->SetRuntimeVisibility(TRuntimeVisibility::rtDeveloper);

    VrVPSWriter2->SetStreamMode(smUser);

    VrRenderPrinter1->SetActive(true);

    ELMAboutDlg1->SetUseResInfo(true);
}

// Reads the header record (the Topic List's last record) into the current topic and the plan dates. Only a record
// marked "ZZZ" is a header: after a run that did not close, the last record may be a plan, and the planner starts
// on the first topic and today. The header stays in the file (the filter hides it) until FormClose updates it.
void TForm1::RestoreHeaderRecord(TDateTime startTime) {
    // Today is set first and stays unless a header with two readable dates is found.
    DateTimePicker1->SetDateTime(startTime);
    DateTimePicker2->SetDateTime(startTime);
    // Lifts the filter, which would hide the very record that is looked for.
    OAKTable2->SetFilterText(AnsiString());
    bool haveHeader = false;
    AnsiString topic, start, end;
    if (!OAKTable2->IsEmpty()) {
        OAKTable2->Last();
        haveHeader = OAKTable2->FieldByName("Activity")->GetAsString() == kHeaderActivity;
        if (haveHeader) {
            // The header borrows plan fields for its own values: the topic, then the start date,
            // then the end date. SaveHeaderRecord writes the same three, so the two methods must
            // agree.
            topic = OAKTable2->FieldByName("Area of Provision")->GetAsString();
            start = OAKTable2->FieldByName("Area")->GetAsString();
            end = OAKTable2->FieldByName("Aspect")->GetAsString();
        }
    }
    // Back to plans only before anything else looks at the table.
    OAKTable2->SetFilterText(kPlansOnly);
    OAKTable2->First();
    if (!haveHeader) {
        TStrings* topics = ELMLabeledListComboBox1->GetItems();
        // With no topics at all the current topic is empty.
        topic = topics->GetCount() > 0 ? topics->Get(0) : AnsiString();
    }
    CurrentTopic = topic;
    TopicListTopic = topic;
    ELMLabeledListComboBox1->SetText(CurrentTopic);
    if (!haveHeader) return;
    try {
        // Both texts are converted before either picker changes. If one cannot be read, the
        // handler sets both to the start time, so that a stored date never stands beside a default
        // one.
        const TDateTime startDate = StrToDateTime(start);
        const TDateTime endDate = StrToDateTime(end);
        DateTimePicker1->SetDateTime(startDate);
        DateTimePicker2->SetDateTime(endDate);
    } catch (const std::exception&) {
        DateTimePicker1->SetDateTime(startTime);
        DateTimePicker2->SetDateTime(startTime);
    }
}

// Writes the topic and the plan dates into the header record, creating it if there is none. The
// table must be open and writable; both callers test that first. On failure the list is put back
// to showing plans and the error goes on to the caller.
void TForm1::SaveHeaderRecord() {
    // The header found at start is updated, so that the list never holds two; after "Clear Data" there is none.
    OAKTable2->SetFilterText(kHeaderOnly);
    try {
        OAKTable2->First();
        if (OAKTable2->IsEmpty())
            OAKTable2->Insert();
        else
            OAKTable2->Edit();
        // Written on an update too, which keeps a new and an existing record on the same path and
        // within the filter set above.
        OAKTable2->FieldByName("Activity")->SetAsString(kHeaderActivity);
        OAKTable2->FieldByName("Area of Provision")->SetAsString(TopicListTopic);
        OAKTable2->FieldByName("Area")->SetAsString(DateTimeToStr(DateTimePicker1->GetDate()));
        OAKTable2->FieldByName("Aspect")->SetAsString(DateTimeToStr(DateTimePicker2->GetDate()));
        OAKTable2->Post();
    } catch (...) {
        // The Topic List shows its plans again, as they were.
        OAKTable2->Cancel();
        OAKTable2->SetFilterText(kPlansOnly);
        throw;
    }
    // Hides the header again, then goes to the first plan, since the position was on the header.
    OAKTable2->SetFilterText(kPlansOnly);
    OAKTable2->First();
}

// Saves the session's header at close. No error leaves this method, so the form closes even when
// the header could not be written.
void TForm1::FormClose(TObject*, TCloseAction&) {
    // A Topic List that can only be read keeps the header it had: closing then has nothing to write, and no error
    // to show at a close or at the end of the session.
    if (!OAKTable2->GetCanModify()) return;
    try {
        SaveHeaderRecord();
    } catch (const std::exception& e) {
        // Shown like any other failure; the form still closes.
        if (!DiskFull(e)) {
            Application->HandleException(this);
            return;
        }
        // HandleException shows the exception being handled at that moment, so the clearer text is
        // thrown and caught on the spot to take the place of the engine's.
        try {
            throw Exception(
                DiskFullMessage("The topic and the topic plan dates of this session were not saved: the next start "
                                "shows those saved before."));
        } catch (...) {
            Application->HandleException(this);
        }
    } catch (...) {
        Application->HandleException(this);
    }
}

// Makes the "About" tab act as a button: it shows the dialog, then returns to the planner page.
// Changes to the other pages need nothing here.
void TForm1::ELMPageControl1Change(TObject*) {
    if (ELMPageControl1->GetActivePage() != ELMTabSheet3) return;
    ELMAboutDlg1->Execute(this);
    // Two steps back from the third tab, over "Topic List" to "Topic Planner". If a step reports a
    // page change itself, the test at the top ends that call at once.
    ELMPageControl1->SelectNextPage(false, true);
    ELMPageControl1->SelectNextPage(false, true);
}
