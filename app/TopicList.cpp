#include "app/TopicList.h"

#include "db/components/OAKTable.h"
#include "platform/data/Fields.h"
#include "platform/gui/DBGrids.h"
#include "platform/gui/DateTimePicker.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/SysUtils.h"
#include "ui/controls/ELMDBBtn.h"
#include "ui/controls/ELMMsg.h"

bool AskOKCancel(const AnsiString& text) { return ELMMessageDlg(text, mtWarning, mbOKCancel, 0) != mrCancel; }

AnsiString ActivityFilter(const AnsiString& activity) { return "Activity = " + QuotedStr(activity); }

namespace {

// Holds a table's grid still and gives the table back its filter text and current record.
class TFilterAndPlace {
public:
    explicit TFilterAndPlace(TDataSet& table) : FTable(table), FFilter(table.GetFilter()) {
        FTable.DisableControls();
        FBookmark = FTable.GetBookmark();
    }
    ~TFilterAndPlace() {
        if (FBookmark != nullptr) FTable.FreeBookmark(FBookmark);
        FTable.EnableControls();
    }
    TFilterAndPlace(const TFilterAndPlace&) = delete;
    TFilterAndPlace& operator=(const TFilterAndPlace&) = delete;

    void Restore() {
        FTable.SetFilterText(FFilter);
        if (FBookmark != nullptr && FTable.BookmarkValid(FBookmark)) FTable.GotoBookmark(FBookmark);
    }

private:
    TDataSet& FTable;
    const AnsiString FFilter;
    TBookmark FBookmark = nullptr;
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
        const TDateTime now = Now();
        start.SetDateTime(now);
        end.SetDateTime(now);
    }
}
