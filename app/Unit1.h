// The planner's main form: the "Topic Planner", "Topic List" and "About" tabs over the two databases, the three
// report projects and their outputs. The form is built in code the way a stored form streams: every component is
// created, its stored properties are set in stored order, then every component's Loaded runs in the same order
// (so the databases connect and the one-instance guard acts while the form is created). The constructor then
// restores the previous run's state from the header record of the Topic List, and FormClose writes it back.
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
// the "Topic List" tab's; Unit1Import the import of topic files at start-up.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "platform/gui/Forms.h"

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
struct TOAKRepairResult;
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

    // ---- import of topic files (Unit1Import.cpp) ----
    void ImportLoadedTopics();
    void ImportTopicFile(const AnsiString& fileName);

private:
    void CreateComponents();
    void SetStoredProperties();
    void RestoreHeaderRecord(TDateTime startTime);
    // Asks once about each data file found damaged as the databases connected, naming it: Yes rebuilds it, No
    // opens it as it is; a rebuild that fails leaves the file as it was, says so and opens it as it is.
    void MeetDamagedDataFiles();
    // The OnNeedRepair of both databases: notes a damaged file for MeetDamagedDataFiles and opens it as it is.
    void NoteDamage(TOAKDatabase* database, bool& repair);
    // Whether the rebuild of the topics' file at this start lost `topic` whole.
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
    // What the rebuild of the topics' file at this start could not keep, until TellTopicsLost has told it.
    std::unique_ptr<TOAKRepairResult> FTopicsRepair;
    // Which topic the start opened in place of a saved topic the rebuild lost, told with the losses.
    AnsiString FOpenedInstead;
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
