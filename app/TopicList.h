// The Topic List: the short-term plans collected from the topics, their printing one report per plan, and the
// topic plan that lists the collected activities under their areas for a date range. Each routine takes the
// components it acts on, so the main form and the tests call the same code.
#pragma once

#include <exception>
#include <functional>

#include "platform/data/DB.h"
#include "platform/os/SysTypes.h"

class TControl;
class TCustomDBGrid;
class TDataSet;
class TDateTimePicker;
class TOAKTable;
class TVeroProjectManager;
class TVrProject;
class TVrRenderPrinter;
class TVrSystem;
class TVrVPSWriter;
namespace ELMDBBtn {
class TELMSpecialButton;
}

// The planner's question: a warning with OK and Cancel through the library's message box; true unless Cancel.
bool AskOKCancel(const AnsiString& text);

// Holds the grids of a dataset still while a routine walks it, and brings the dataset back to the record it
// stood on when the walk ends, however it ends, so the user's choice of row survives a print or a fill. A record
// gone meanwhile leaves the dataset where the walk left it.
class TKeptPlace {
public:
    explicit TKeptPlace(TDataSet& dataSet);
    ~TKeptPlace();
    TKeptPlace(const TKeptPlace&) = delete;
    TKeptPlace& operator=(const TKeptPlace&) = delete;

    // Goes back to the record now (also done at the end).
    void Restore();

private:
    TDataSet& FDataSet;
    TBookmark FBookmark = nullptr;
};

// Whether an error of the database engine says that the disk was full.
bool DiskFull(const std::exception& error);
// What the practitioner is told when the disk holding the data folder is full: that disk, and `notSaved`, what
// was not saved.
AnsiString DiskFullMessage(const AnsiString& notSaved);
// Runs `action`; a full disk is told as DiskFullMessage(notSaved), any other error passes on as it is.
void TellingDiskFull(const AnsiString& notSaved, const std::function<void()>& action);

// The filter text that keeps the activities named exactly `activity` (quotes inside the name doubled).
AnsiString ActivityFilter(const AnsiString& activity);

// Copies the current activity of `topic` into `topicList`, updating the plan with the same "IndexName" key or
// adding one. `topic` keeps its filter text and current record, also when the copy fails.
void SendToShortTermPlans(TOAKTable& topic, TOAKTable& topicList);

// Enables the print-all, "Clear Data" and topic-plan buttons when the field in the grid's first column holds a
// value for the current record ("Clear Data" only when the Topic List can be changed); otherwise disables them and
// sets both dates to now.
void UpdateTopicListButtons(TCustomDBGrid& grid, TControl& printAll, ELMDBBtn::TELMSpecialButton& clearData,
                            TControl& topicPlan, TDateTimePicker& start, TDateTimePicker& end);

// The components that print one short-term plan: the project of "Project2.vro" whose engine is the writer, and
// the renderer that prints the recorded pages on the current printer.
struct TShortTermPlanPrint {
    TVrProject& Project;
    TVrVPSWriter& Writer;
    TVrRenderPrinter& Printer;
};

// The titles of the print jobs, and so the names of the PDF printer's files: "Short Term Plan - <activity>" and
// "Topic Plan - <topic>".
AnsiString ShortTermPlanTitle(const AnsiString& activity);
AnsiString TopicPlanTitle(const AnsiString& topic);

// Prints the current plan of `topicList` on the printer named `printerName` (exact name first, then part of
// one; the current printer when none matches), with the report parameter "Title" set to `title`.
void PrintShortTermPlan(const TShortTermPlanPrint& print, TDataSet& topicList, const AnsiString& printerName,
                        const AnsiString& title);

// Asks, then runs `printPlan` on every plan of `topicList` in order. Answers false when the user cancels. A
// failure stops the run and passes to the caller. However it ends, the list stands on the plan it stood on.
bool PrintAllShortTermPlans(TDataSet& topicList, const std::function<void()>& printPlan);

// Asks about a plan whose start and end fall on one day or whose start is after its end; false on Cancel.
bool TopicPlanDatesAccepted(TDateTime start, TDateTime end);

// Fills the opened topic plan project: "Text7" the topic, "Text8" "<start> to <end>" in the long date format, and
// "Memo1" to "Memo6" the activities of `topicList` of the areas "CD", "CLL", "MD", "PSED", "PD" and "KUW", one a
// line in list order. A component the project lacks is an error.
void FillTopicPlan(TVeroProjectManager& project, const AnsiString& topic, TDateTime start, TDateTime end,
                   TDataSet& topicList);

// Sets up the output system the topic plan runs on: its window titles, the choices "Output Options" offers,
// printing from a modal preview shown at zoom 50, and the status text.
void SetUpTopicPlanSystem(TVrSystem& system);

// Checks the dates, fills the topic plan of `project` ("Kelbo.vro") from `topicList` and runs its report
// "Report1" on the project's engine. Answers false when the user cancels. A fill that fails passes its error on
// and runs nothing. The project is closed afterwards, `topicList` stands on the plan it stood on and `topicTable`
// on the activity it stood on.
bool PrintTopicPlan(TVrProject& project, TDataSet& topicTable, TDataSet& topicList, const AnsiString& topic,
                    TDateTime start, TDateTime end);
