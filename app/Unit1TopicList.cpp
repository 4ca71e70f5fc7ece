// The "Topic List" tab: sending activities to the short-term plans, clearing and printing them, the topic plan.
// The work is done by the Topic List routines (TopicList.h) on this form's components.
#include <unistd.h>

#include "app/TopicList.h"
#include "app/Unit1.h"
#include "db/components/OAKDatabase.h"
#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/SysUtils.h"
#include "ui/controls/ELMMsg.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMSpeedButton.h"
#include "ui/controls/ELMCustomComboBox.h"

// Reads the activity's name before the send, because the text for a full disk is built first; an
// empty topic has no current record to read, so the name is then empty.
void TForm1::ELMButtonPanel1Buttons7Click(TObject*) {
    const AnsiString activity = OAKTable1->IsEmpty() ? AnsiString() : OAKTable1->FieldByName("Activity")->GetAsString();
    TellingDiskFull(Format("The activity \"%s\" was not added to the Topic List.", {activity}),
                    [this] { SendToShortTermPlans(*OAKTable1, *OAKTable2); });
}

// Nothing is touched unless the user agrees. ClearTopicList closes and reopens OAKTable2, even
// when the emptying fails, so the buttons are set afterwards from the reopened table.
void TForm1::ELMDBNavigator1CustomButtons0Click(TObject*) {
    if (!AskOKCancel("This will delete current Topic List")) return;
    TellingDiskFull("The Topic List was not cleared: its plans are all still there.", [this] { ClearTopicList(); });
    UpdateTopicListButtons();
}

// The plan's name is taken while its record is still the current one, since both the question and
// the failure text quote it. The deletion itself goes through the navigator's own delete button.
void TForm1::ELMDBNavigator1DeleteClick(TObject*) {
    const AnsiString plan = OAKTable2->IsEmpty() ? AnsiString() : OAKTable2->FieldByName("Activity")->GetAsString();
    if (!AskOKCancel(Format("Delete the plan \"%s\" from the Topic List?\n\nThe activity stays in its topic, from "
                            "where it can be sent to the Topic List again.",
                            {plan})))
        return;
    TellingDiskFull(Format("The plan \"%s\" was not deleted from the Topic List.", {plan}),
                    [this] { ELMDBNavigator1->BtnClick(nbDelete); });
}

void TForm1::TellTopicListReadOnly() {
    // Only a file the user may not write is told: one that another program holds is read-only for a while, and
    // saying so at every start would stop a second planner's start on a question.
    const AnsiString file = OAKDatabase2->GetDatabaseFileName();
    // One failed check is enough: a read-only attribute, no write permission on the file, or none
    // on the folder that holds it.
    const bool unwritable = (FileGetAttr(file) & FILE_ATTRIBUTE_READONLY) != 0 || access(file.c_str(), W_OK) != 0 ||
                            access(ExtractFileDir(file).c_str(), W_OK) != 0;
    // Both conditions must hold. A writable file whose table cannot be modified leaves the flag
    // false, and the topic list box then gives its "in use by another program" message instead of
    // the one about writing.
    FTopicListUnwritable = unwritable && !OAKTable2->GetCanModify();
    if (!FTopicListUnwritable) return;
    AskOverPlanner(
        Format("Kelbor cannot write to the data file \"%s\", so the Topic List can only be read: \"Send to Short "
               "term Plans\", \"Delete\" and \"Clear Data\" are off, and another topic cannot be chosen. The "
               "plans can still be printed.\n\nTo change the Topic List, ask for the right to write to the data "
               "folder \"%s\" and its files, and start Kelbor again.",
               {ExtractFileName(OAKDatabase2->GetDatabaseFileName()), GetDataFolder()}),
        mtInformation, TMsgDlgButtons{mbOK});
}

// Sending an activity from the planner changes OAKTable2 without setting these buttons in its
// handler, so they are set again whenever the tab comes up.
void TForm1::ELMTabSheet2Show(TObject*) { UpdateTopicListButtons(); }

void TForm1::ELMDBNavigator1NavBtnClick(TObject*, TELMNavigateBtn) { UpdateTopicListButtons(); }

void TForm1::ELMSpeedButton2Click(TObject*) {
    PrintAllShortTermPlans(*OAKTable2, [this] { PrintShortTermPlan(); });
}

void TForm1::ELMSpeedButton1Click(TObject*) { PrintTopicPlan(); }

// The leading "::" reaches the free routine of the same name; without it the call would find this
// method, which takes no arguments.
void TForm1::UpdateTopicListButtons() {
    ::UpdateTopicListButtons(*DBGrid2, *ELMSpeedButton2, *ELMDBNavigator1->GetCustomButtons()->GetItem(0),
                             *ELMSpeedButton1, *DateTimePicker1, *DateTimePicker2);
}

void TForm1::PrintShortTermPlan() {
    ::PrintShortTermPlan({*VrProject3, *VrVPSWriter2, *VrRenderPrinter1}, *OAKTable2, ELMPrinterComboBox1->GetText(),
                         OAKTable1->GetTableName());
}

// The topic is TopicListTopic, not OAKTable1's table name, as the two can differ: when saved topic
// "A" cannot be read and "B" is shown instead, the list may still hold the plans of "A".
void TForm1::PrintTopicPlan() {
    ::PrintTopicPlan(*VrProject2, *OAKTable1, *OAKTable2, TopicListTopic, DateTimePicker1->GetDateTime(),
                     DateTimePicker2->GetDateTime());
}
