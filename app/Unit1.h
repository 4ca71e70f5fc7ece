// The planner's main form: the "Topic Planner", "Topic List" and "About" tabs over the two databases, the three
// report projects and their outputs. The form is built in code the way a stored form streams: every component is
// created, its stored properties are set in stored order, then every component's Loaded runs in the same order
// (so the one-instance guard acts while the form is created). The constructor then connects the two databases,
// meets a damaged or unreadable data file with a way out (below), restores the previous run's state from the header
// record of the Topic List, and FormClose writes it back.
//
// Data files at start: a file found damaged is asked about once, by name (Yes rebuilds it, No opens it as it is).
// Every other component that opens one of the planner's files meanwhile (a table copy's destination) takes that
// answer without asking again. A topics file ("data.OAK") that then cannot be opened, lists no topic or has no topic
// that can be read is kept aside under a plain name beside it ("data (damaged).OAK") and replaced by a new one made
// from the sample topics built into the program, to which the start imports the "Loaded" topic files; a Topic List
// whose table is lost or cannot be read is kept aside the same way and replaced by a new, empty one. Each is told in
// one message, so no state of the data folder ends every start the same way. Before a rebuild the damaged file is
// copied aside as it is; the copy stays when the rebuild lost something, and what it lost is recorded beside the
// rebuilt file until told (DataFileRepair.h). A data file the system refuses to open, or a folder in its place, is
// no damage: the start changes nothing and ends, saying which file and why.
//
// Header record of the Topic List (table "temp" of "data2.OAK", last in the order of its index "IndexName"):
//
// | field               | content                                        |
// |---------------------|------------------------------------------------|
// | "Activity"          | "ZZZ" (marks the record as the header)         |
// | "Area of Provision" | the topic whose plans the Topic List holds     |
// | "Area"              | the topic plan's start date, as date-time text |
// | "Aspect"            | the topic plan's end date, as date-time text   |
//
// The header stays in the file while the planner runs, hidden from the Topic List by its filter, and is updated in
// place at close: another planner that can only read the Topic List meanwhile finds the saved topic and dates.
//
// The handlers are split by tab: this unit holds the frame, the topic, area and preview handlers; Unit1TopicList
// the "Topic List" tab's; Unit1Import the import of topic files at start-up; Unit1DataFolder the data folder's parts
// made at start-up.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/MessageDialogs.h"

class TColumn;
class TDataSource;
class TDateTimePicker;
class TDBGrid;
class TFileListBox;
class TLabel;
class TMemoryStream;
class EOAKException;
class TOAKDatabase;
class TOAKTable;
struct TDataFileRepair;
class TELMAboutDlg;
class TELMButtonPanel;
class TELMCaptionPanel;
class TELMDBNavigator;
class TELMLabeledListComboBox;
class TELMMessageBoxDlg;
class TELMOneInstance;
class TELMPageControl;
class TELMPrinterComboBox;
class TELMScrollBox;
class TELMSimplePanel;
class TELMSpeedButton;
class TELMTabSheet;
class TVrDataSetConnection;
class TVrProject;
class TVrRenderPreview;
class TVrRenderPrinter;
class TVrSystem;
class TVrVPSWriter;
enum TELMNavigateBtn : uint8_t;

class TForm1 : public TForm {
public:
    // Builds the form and restores the previous run's state; raises what ends start-up.
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;

    // ---- components, in stored order ----
    TELMPageControl* ELMPageControl1 = nullptr;
    TELMTabSheet* ELMTabSheet1 = nullptr;          // "Topic Planner"
    TELMSimplePanel* ELMSimplePanel1 = nullptr;    // the top panel of "Topic Planner"
    TELMCaptionPanel* ELMCaptionPanel1 = nullptr;  // "Topics"
    TELMLabeledListComboBox* ELMLabeledListComboBox1 = nullptr;
    TELMCaptionPanel* ELMCaptionPanel2 = nullptr;  // "Resources"
    TELMButtonPanel* ELMButtonPanel2 = nullptr;    // "Back", "Home", "Next"
    TELMCaptionPanel* ELMCaptionPanel3 = nullptr;  // "Areas"
    TELMButtonPanel* ELMButtonPanel1 = nullptr;    // the six areas, "Show All", "Send to Short term Plans"
    TELMCaptionPanel* ELMCaptionPanel4 = nullptr;  // "Activity"
    TDBGrid* DBGrid1 = nullptr;
    TELMScrollBox* ELMScrollBox1 = nullptr;        // the activity preview
    TFileListBox* FileListBox1 = nullptr;          // the "Loaded" folder, hidden
    TELMTabSheet* ELMTabSheet2 = nullptr;          // "Topic List"
    TELMSimplePanel* ELMSimplePanel2 = nullptr;    // the top panel of "Topic List"
    TELMCaptionPanel* ELMCaptionPanel5 = nullptr;  // "Data"
    TELMDBNavigator* ELMDBNavigator1 = nullptr;
    TELMCaptionPanel* ELMCaptionPanel6 = nullptr;  // "Short Term Plans"
    TELMSpeedButton* ELMSpeedButton2 = nullptr;    // "Print" / "Short Term Plans"
    TLabel* Label1 = nullptr;                      // "Printer"
    TELMPrinterComboBox* ELMPrinterComboBox1 = nullptr;
    TELMCaptionPanel* ELMCaptionPanel7 = nullptr;  // "Topic Plan"
    TELMSpeedButton* ELMSpeedButton1 = nullptr;    // "Topic Plan" / "Preview and Print"
    TLabel* Label2 = nullptr;                      // "Start Date"
    TLabel* Label3 = nullptr;                      // "End Date"
    TDateTimePicker* DateTimePicker1 = nullptr;    // start date
    TDateTimePicker* DateTimePicker2 = nullptr;    // end date
    TDBGrid* DBGrid2 = nullptr;
    TELMTabSheet* ELMTabSheet3 = nullptr;  // "About"

    TOAKDatabase* OAKDatabase1 = nullptr;
    TOAKTable* OAKTable1 = nullptr;
    TVrRenderPreview* VrRenderPreview1 = nullptr;
    TVrVPSWriter* VrVPSWriter1 = nullptr;
    TVrDataSetConnection* VrDataSetConnection1 = nullptr;
    TVrProject* VrProject1 = nullptr;
    TDataSource* DataSource1 = nullptr;
    TOAKTable* OAKTable2 = nullptr;
    TOAKDatabase* OAKDatabase2 = nullptr;
    TDataSource* DataSource2 = nullptr;
    TVrProject* VrProject2 = nullptr;
    TVrDataSetConnection* VrDataSetConnection2 = nullptr;
    TELMMessageBoxDlg* ELMMessageBoxDlg1 = nullptr;
    TVrSystem* VrSystem1 = nullptr;
    TVrProject* VrProject3 = nullptr;
    TVrDataSetConnection* VrDataSetConnection3 = nullptr;
    TVrVPSWriter* VrVPSWriter2 = nullptr;
    TVrRenderPrinter* VrRenderPrinter1 = nullptr;
    TELMOneInstance* ELMOneInstance1 = nullptr;
    TELMAboutDlg* ELMAboutDlg1 = nullptr;

    // ---- frame ----
    void FormClose(TObject* Sender, TCloseAction& Action);
    void ELMPageControl1Change(TObject* Sender);

    // ---- topics, areas and the activity preview ----
    void ELMLabeledListComboBox1DropDownAccept(TObject* Sender);
    void ELMButtonPanel1Buttons0Click(TObject* Sender);
    void ELMButtonPanel1Buttons1Click(TObject* Sender);
    void ELMButtonPanel1Buttons2Click(TObject* Sender);
    void ELMButtonPanel1Buttons3Click(TObject* Sender);
    void ELMButtonPanel1Buttons4Click(TObject* Sender);
    void ELMButtonPanel1Buttons5Click(TObject* Sender);
    void ELMButtonPanel1Buttons6Click(TObject* Sender);
    void DBGrid1CellClick(TColumn* Column);
    void ELMButtonPanel2Buttons0Click(TObject* Sender);
    void ELMButtonPanel2Buttons1Click(TObject* Sender);
    void ELMButtonPanel2Buttons2Click(TObject* Sender);
    void ClearTopicList();
    // Opens the saved topic at start; one that cannot be read is told (with the rebuild's losses when a rebuild at
    // this start lost it) and the first topic that can be read is opened instead, the Topic List and its topic kept.
    void OpenSavedTopic();
    void SetAreaFilter(const AnsiString& code);
    void RefreshActivityPreview();

    // ---- the "Topic List" tab (Unit1TopicList.cpp) ----
    void ELMButtonPanel1Buttons7Click(TObject* Sender);
    void ELMDBNavigator1CustomButtons0Click(TObject* Sender);
    // The navigator's Delete button: asks, naming the plan; on OK the navigator deletes, and a full disk is told in
    // the planner's words.
    void ELMDBNavigator1DeleteClick(TObject* Sender);
    void ELMTabSheet2Show(TObject* Sender);
    void ELMDBNavigator1NavBtnClick(TObject* Sender, TELMNavigateBtn Button);
    void ELMSpeedButton2Click(TObject* Sender);
    void ELMSpeedButton1Click(TObject* Sender);
    void UpdateTopicListButtons();
    void PrintShortTermPlan();
    void PrintTopicPlan();
    // Says once, over the planner's window, why the Topic List's changing buttons are off when its data file cannot
    // be written.
    void TellTopicListReadOnly();
    // A message box shown over the planner's window, which shows first when start-up has not shown it yet. An end
    // of the planner asked while the box is up ends the box unanswered and raises EAbort.
    TModalResult AskOverPlanner(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons);

    // ---- the data folder's parts (Unit1DataFolder.cpp) ----
    // Makes what the data folder lacks (a data file, "Loaded", a report project missing or that cannot be read) from
    // the program's own copy and says once what it made; a data file that could not be made ends the start.
    void CompleteDataFolder();

    // ---- import of topic files (Unit1Import.cpp) ----
    void ImportLoadedTopics();
    void ImportTopicFile(const AnsiString& fileName);

private:
    void CreateComponents();
    void SetStoredProperties();
    void RestoreHeaderRecord(TDateTime startTime);
    // Every database component of the session without an answer of its own to a damaged file opens it as it is:
    // the start has asked about the planner's files once.
    void AnswerRepairForEveryDatabase();
    // Connects a data file's database; a failure other than the file being in use, a refused password or a file the
    // user may not read is kept in `cause` (the file then takes the way out). A file the user may not read ends the
    // start, saying so.
    void ConnectDataFile(TOAKDatabase* database, AnsiString& cause);
    // Ends the start, changing nothing, when a folder stands where a data file belongs.
    void RefuseFolderInPlaceOfADataFile();
    // A repair record left by an earlier start that ended before telling it is taken up for a data file found whole;
    // one left beside a file found damaged again is dropped.
    void TakeUpUntoldRepairs();
    // Rebuilds the damaged file of `database` (closed), first copying it aside as it is; the copy and a record of
    // the losses stay when the rebuild lost something. Answers whether it rebuilt, else why not in `outcome`.
    bool RebuildKeepingTheDamagedFile(TOAKDatabase* database, AnsiString& outcome);
    // The repair at this start (or an earlier one not yet told) of the database's file.
    std::unique_ptr<TDataFileRepair>& RepairOf(TOAKDatabase* database);
    // Asks once about each data file found damaged as the databases connected, naming it: Yes rebuilds it, No
    // opens it as it is; a rebuild that fails leaves the file as it was, says so and opens it as it is (or leaves it
    // closed with the cause noted, when it cannot be opened).
    void MeetDamagedDataFiles();
    // Deletes the topics the rebuild emptied of every activity, counting them as lost: a topic file in the
    // "Loaded" folder then brings such a topic back.
    void DropEmptiedTopics();
    // Whether the topics file is connected, lists its topics and reads one of them whole; else why not.
    bool TopicsFileOpens(AnsiString& cause);
    // The way out for a topics file that cannot be opened: it is kept aside and a new one made from the sample
    // topics (the "Loaded" topic files follow at import); told with the other losses by TellTopicsLost.
    void ReplaceTopicsFile(const AnsiString& cause);
    // Opens the Topic List; one whose table is lost or cannot be read is kept aside and replaced by a new, empty
    // one, told once. A rebuild's losses of plans are told here too.
    void OpenTopicList();
    // Puts `fresh` in place of the closed database's file, keeping the old one (and its journal) aside under a
    // plain name beside it: answers that name, empty when there was no old file. A file rebuilt at this start is not
    // kept: the damaged file copied aside before the rebuild is, and its name answered.
    AnsiString PutInPlace(TOAKDatabase* database, const AnsiString& fresh);
    // Writes the topic and the plan dates into the header record, updating the one there.
    void SaveHeaderRecord();
    // The OnNeedRepair of both databases: notes a damaged file for MeetDamagedDataFiles and opens it as it is.
    void NoteDamage(TOAKDatabase* database, bool& repair);
    // Whether the rebuild or the replacement of the topics' file at this start lost `topic` whole.
    bool TopicLostInRepair(const AnsiString& topic) const;
    // Says once, after the saved topic or another has opened, which topics the rebuild of the topics' file lost
    // (but for those imported again from the "Loaded" folder) and how many activities the kept ones lost.
    void TellTopicsLost();
    // Disables what would change a Topic List that can only be read ("Clear Data" follows with the Topic List's
    // buttons).
    void MatchTopicListControls();
    // The engine says what is wrong but not where: a start-up failure names the data file of `reading` (the
    // database the failing step read), or of the database that failed to connect.
    void NameDataFile(EOAKException& e, TOAKDatabase* reading);

    // The stream the activity preview was last recorded into; the preview renders from it while it is shown.
    std::unique_ptr<TMemoryStream> FPreviewStream;
    // The databases found damaged while start-up connected them, not yet asked about; once they have been met, a
    // later reopening of a damaged file opens it as it is without asking again.
    std::vector<TOAKDatabase*> FDamaged;
    bool FDamageMet = false;
    // What the rebuild of the topics' file could not keep, until TellTopicsLost has told it.
    std::unique_ptr<TDataFileRepair> FTopicsRepair;
    // Which topic the start opened in place of a saved topic the rebuild lost, told with the losses.
    AnsiString FOpenedInstead;
    // What the rebuild of the Topic List's file could not keep, until OpenTopicList has told it.
    std::unique_ptr<TDataFileRepair> FTopicListRepair;
    // Whether the Topic List was made anew at this start (its plans lost).
    bool FTopicListReplaced = false;
    // Whether the Topic List can only be read because the user may not write its file (else another program holds
    // it), as found at start.
    bool FTopicListUnwritable = false;
    // Why each data file could not be opened at this start; empty when it opened.
    AnsiString FTopicsUnopened, FTopicListUnopened;
    // What the replacement of the topics file at this start did and why, until TellTopicsLost has told it.
    AnsiString FTopicsReplaced, FTopicsReplacedCause;
};

extern TForm1* Form1;
// The topic open in OAKTable1.
extern AnsiString CurrentTopic;
// The topic whose plans the Topic List holds, written into the header record at close and printed above the topic
// plan: the current topic, unless the saved topic could not be read at start and another was opened instead.
extern AnsiString TopicListTopic;

// What the practitioner is told when `topic` could not be read, from the engine's error: the topic is in use by
// another program, the disk could not be read, or the data file may be damaged.
AnsiString TopicReadFailure(const AnsiString& topic, const std::exception& error);
// Whether the engine's error says that another program holds the file or table.
bool InUseByAnotherProgram(const std::exception& error);
