// The printing routines of the Topic List: one short-term plan, all of them, and the topic plan.
#include <memory>

#include "app/ActivityPages.h"
#include "app/TopicList.h"
#include "platform/data/DataSet.h"
#include "platform/data/Fields.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VpVero.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/output/VpFiler.h"
#include "report/output/VpRenderPrinter.h"
#include "report/output/VpSystem.h"

namespace {

// Closes a report project when the routine that opened it ends, however it ends.
class TProjectOpen {
public:
    explicit TProjectOpen(TVrProject& project) : FProject(project) { FProject.Open(); }
    ~TProjectOpen() {
        try {
            FProject.Close();
        } catch (...) {
        }
    }
    TProjectOpen(const TProjectOpen&) = delete;
    TProjectOpen& operator=(const TProjectOpen&) = delete;

private:
    TVrProject& FProject;
};

// The topic plan's memos in order, with the area code whose activities each lists.
const char* const kPlanAreas[6] = {"CD", "CLL", "MD", "PSED", "PD", "KUW"};

template <class T>
T* FindPlanComponent(TVeroProjectManager& project, const AnsiString& name, TComponent* owner) {
    auto* found = dynamic_cast<T*>(project.FindVeroComponent(name, owner));
    if (found == nullptr) throw Exception("The topic plan has no component \"" + name + "\"");
    return found;
}

}  // namespace

void PrintShortTermPlan(const TShortTermPlanPrint& print, TDataSet& topicList, const AnsiString& printerName,
                        const AnsiString& title) {
    TProjectOpen open(print.Project);
    LinkActivityPages(*print.Project.GetProjectManager(), topicList);
    print.Writer.SelectPrinter(printerName);
    TMemoryStream pages;
    print.Writer.SetStream(&pages);
    struct TStreamRelease {
        TVrVPSWriter& Writer;
        ~TStreamRelease() { Writer.SetStream(nullptr); }
    } release{print.Writer};
    print.Project.SetParam("Title", title);
    // The print job (and the PDF printer's file) is named after the plan it holds.
    print.Writer.SetTitle(ShortTermPlanTitle(topicList.FieldByName("Activity")->GetAsString()));
    print.Project.Execute();
    pages.SetPosition(0);
    print.Printer.Render(&pages);
}

bool PrintAllShortTermPlans(TDataSet& topicList, const std::function<void()>& printPlan) {
    if (!AskOKCancel("This will print all the Short Term Plans, Do you wish to continue")) return false;
    TKeptPlace place(topicList);
    for (topicList.First(); !topicList.GetEof(); topicList.Next()) printPlan();
    return true;
}

bool TopicPlanDatesAccepted(TDateTime start, TDateTime end) {
    const int order = CompareDate(start, end);
    if (order == 0) return AskOKCancel("Start and Finish dates are the same");
    if (order > 0) return AskOKCancel("Start date is after Finish date");
    return true;
}

void FillTopicPlan(TVeroProjectManager& project, const AnsiString& topic, TDateTime start, TDateTime end,
                   TDataSet& topicList) {
    auto* page = FindPlanComponent<TVeroPage>(project, "Report1.Page1", nullptr);
    auto* text7 = FindPlanComponent<TVeroText>(project, "Text7", page);
    auto* text8 = FindPlanComponent<TVeroText>(project, "Text8", page);
    TVeroMemo* memos[6];
    for (int n = 0; n < 6; ++n) {
        memos[n] = FindPlanComponent<TVeroMemo>(project, "Memo" + IntToStr(n + 1), page);
        memos[n]->SetMemoText("");
    }
    text7->SetText(topic);
    text8->SetText(FormatDateTime("dddddd", start) + " to " + FormatDateTime("dddddd", end));

    AnsiString lines[6];
    {
        TKeptPlace place(topicList);
        for (topicList.First(); !topicList.GetEof(); topicList.Next()) {
            const AnsiString area = topicList.FieldByName("Area")->GetAsString();
            for (int n = 0; n < 6; ++n) {
                if (area == kPlanAreas[n]) lines[n] += topicList.FieldByName("Activity")->GetAsString() + "\n";
            }
        }
    }
    for (int n = 0; n < 6; ++n) memos[n]->SetMemoText(lines[n]);
}

void SetUpTopicPlanSystem(TVrSystem& system) {
    system.SetTitleSetup("Output Options");
    system.SetTitleStatus("Report Status");
    system.SetTitlePreview("Report Preview");
    system.SetSystemSetups(TSystemSetups{ssAllowCopies, ssAllowCollate, ssAllowDuplex, ssAllowDestPreview,
                                         ssAllowDestPrinter, ssAllowPrinterSetup, ssAllowPreviewSetup});
    system.SetSystemOptions(TSystemOptions{soShowStatus, soAllowPrintFromPreview, soPreviewModal});
    system.GetSystemFiler()->SetStatusFormat("Generating page %p");
    system.GetSystemPreview()->SetZoomFactor(50);
}

AnsiString ShortTermPlanTitle(const AnsiString& activity) { return "Short Term Plan - " + activity; }

AnsiString TopicPlanTitle(const AnsiString& topic) { return "Topic Plan - " + topic; }

bool PrintTopicPlan(TVrProject& project, TDataSet& topicTable, TDataSet& topicList, const AnsiString& topic,
                    TDateTime start, TDateTime end) {
    if (!TopicPlanDatesAccepted(start, end)) return false;
    TProjectOpen open(project);
    // The print job (and the PDF printer's file) is named after the plan and its topic.
    if (auto* system = dynamic_cast<TVrSystem*>(project.GetEngine()))
        system->GetSystemPrinter()->SetTitle(TopicPlanTitle(topic));
    FillTopicPlan(*project.GetProjectManager(), topic, start, end, topicList);
    // The report starts on the topic's first activity; the user's activity is current again afterwards, so that
    // the preview and "Send to Short term Plans" still act on the one shown.
    TKeptPlace place(topicTable);
    topicTable.First();
    project.ExecuteReport("Report1");
    return true;
}
