/*
 * Supports the Topic List with full-disk messages, the copying of one activity and the state of
 * the buttons. The copy narrows the topic table with a filter, moves the matching records, and
 * then puts filter and current record back through two small keeper classes, whether or not the
 * move succeeded.
 */
#include "app/TopicList.h"

#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/os/FileUtils.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMMsg.h"

bool AskOKCancel(const AnsiString& text) { return ELMMessageDlg(text, mtWarning, mbOKCancel, 0) != mrCancel; }

bool DiskFull(const std::exception& error) {
    const AnsiString message = error.what();
    // Recognition rests on the message text alone, so it works for any exception type, and
    // rewording the text on the way here would defeat it.
    return message.find("ErrorCode:112") != AnsiString::npos ||
           message.find("There is not enough space on the disk") != AnsiString::npos;
}

AnsiString DiskFullMessage(const AnsiString& notSaved) {
    return Format("The disk that holds the data folder \"%s\" is full. %s\n\nMake room on that disk and try again.",
                  {GetDataFolder(), notSaved});
}

void TellingDiskFull(const AnsiString& notSaved, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        if (!DiskFull(e)) throw;
        // The new exception carries only the message; the original type and text end here.
        throw Exception(DiskFullMessage(notSaved));
    }
}

// For example, Cat's cradle becomes Activity = 'Cat''s cradle'.
AnsiString ActivityFilter(const AnsiString& activity) { return "Activity = " + QuotedStr(activity); }

TKeptPlace::TKeptPlace(TDataSet& dataSet) : FDataSet(dataSet) {
    FDataSet.DisableControls();
    try {
        FBookmark = FDataSet.GetBookmark();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the controls must be enabled
        // again here.
        FDataSet.EnableControls();
        throw;
    }
}

TKeptPlace::~TKeptPlace() {
    // This may run while another exception unwinds, so nothing may escape. The bookmark is freed
    // only after its last use, and the controls come back last.
    try {
        Restore();
    } catch (...) {
    }
    if (FBookmark != nullptr) FDataSet.FreeBookmark(FBookmark);
    FDataSet.EnableControls();
}

void TKeptPlace::Restore() {
    if (FBookmark != nullptr && FDataSet.GetActive() && FDataSet.BookmarkValid(FBookmark))
        FDataSet.GotoBookmark(FBookmark);
}

namespace {

// Gives a table back its filter text as well as its current record.
class TFilterAndPlace {
public:
    explicit TFilterAndPlace(TDataSet& table) : FTable(table), FFilter(table.GetFilter()), FPlace(table) {}

    void Restore() {
        // The filter goes first because changing it can move the current record. Destruction
        // restores only the place, so the filter depends on this call.
        FTable.SetFilterText(FFilter);
        FPlace.Restore();
    }

private:
    TDataSet& FTable;
    const AnsiString FFilter;
    TKeptPlace FPlace;
};

}  // namespace

void SendToShortTermPlans(TOAKTable& topic, TOAKTable& topicList) {
    if (topic.IsEmpty()) return;
    const AnsiString activity = topic.FieldByName("Activity")->GetAsString();
    TFilterAndPlace saved(topic);
    try {
        topic.SetFilterText(ActivityFilter(activity));
        topicList.BatchMove(&topic, 1, "IndexName");
    } catch (...) {
        try {
            // A second failure here is swallowed so that the caller gets the error of the copy
            // itself.
            saved.Restore();
        } catch (...) {
        }
        throw;
    }
    saved.Restore();
}

void UpdateTopicListButtons(TCustomDBGrid& grid, TControl& printAll, ELMDBBtn::TELMSpecialButton& clearData,
                            TControl& topicPlan, TDateTimePicker& start, TDateTimePicker& end) {
    TField* shown = grid.GetFields(0);
    const bool plans = shown != nullptr && !shown->GetIsNull();
    // A Topic List that can only be read is printed but never cleared.
    const bool canChange = shown != nullptr && shown->GetDataSet() != nullptr && shown->GetDataSet()->GetCanModify();
    printAll.SetEnabled(plans);
    clearData.SetEnabled(plans && canChange);
    topicPlan.SetEnabled(plans);
    if (!plans) {
        // One clock reading serves both pickers, so start and end are equal.
        const TDateTime now = Now();
        start.SetDateTime(now);
        end.SetDateTime(now);
    }
}
