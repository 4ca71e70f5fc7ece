/*
 * Builds three report projects through the report engine's objects and saves them as files.
 * WriteReportProjects hands a fresh project manager to one of two builders, which starts the
 * report with FirstReport and places texts with AddText. The activity layout serves two files
 * under different titles. The topic plan leaves its topic, date range and memos empty for its user
 * to look up by name and fill, so renaming a component here breaks that lookup.
 */
#include "tools/ReportProjects.h"

#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"

// The index decides the component names: entry n gets "Heading" and "Memo" with n + 1, so "MD" at
// index 2 is "Memo3". Reordering the entries moves the areas to other memos.
const TAreaHeading kTopicPlanAreas[6] = {
    {"CD", "Creative Development"},     {"CLL", "Communication, Language and Literacy"},
    {"MD", "Mathematical Development"}, {"PSED", "Personal, Social and Emotional Development"},
    {"PD", "Physical Development"},     {"KUW", "Knowledge and Understanding of the World"},
};

namespace {
// The six pages of an activity's printout: a heading and a line of guidance each.
struct TActivityPage {
    const char* Heading;
    const char* Guidance;
};
const TActivityPage kActivityPages[6] = {
    {"The activity", "What the children will do, and the area of learning it serves."},
    {"Resources", "What to gather and set out before the session begins."},
    {"Learning intentions", "What the children should know, do or feel by the end."},
    {"The adult's role", "Questions to ask, words to model and how to support each child."},
    {"Observation and assessment", "What to look and listen for, and how to note it."},
    {"Evaluation", "How it went, what the children enjoyed and what comes next."},
};

// Positions and width are in inches. Without `bold` the font style is left as the engine made it.
// Names repeat from page to page, so a lookup by name needs the page as well.
TVeroText* AddText(TVeroPage* page, const AnsiString& name, const AnsiString& text, double left, double top,
                   double width, int size, bool bold, TPrintJustify justify) {
    auto* t = new TVeroText(page);
    t->SetName(name);
    t->SetParent(page);
    t->SetLeft(left);
    t->SetTop(top);
    t->SetWidth(width);
    t->GetOwnFont()->SetSize(size);
    if (bold) t->GetOwnFont()->SetStyle(TFontStyles{fsBold});
    t->SetJustify(justify);
    t->SetText(text);
    return t;
}

// New() has to run first, as the unchecked cast relies on the current report being the one it
// made.
TVeroReport* FirstReport(TVeroProjectManager& project) {
    project.New();
    return static_cast<TVeroReport*>(project.GetCurrentReport());
}
}  // namespace

void BuildActivityProject(TVeroProjectManager& project, const AnsiString& title) {
    TVeroReport* report = FirstReport(project);
    // The new report already has its first page, so five more are added.
    std::vector<TVeroPage*> pages{report->GetFirstPage()};
    while (pages.size() < 6) pages.push_back(report->NewPage());
    for (size_t i = 0; i < pages.size(); ++i) {
        TVeroPage* page = pages[i];
        page->SetPaperSize(9);
        AddText(page, "Text1", title, 0.75, 0.6, 6.77, 16, true, pjCenter);
        AddText(page, "Text2", kActivityPages[i].Heading, 0.75, 1.3, 6.77, 13, true, pjLeft);
        AddText(page, "Text3", kActivityPages[i].Guidance, 0.75, 1.7, 6.77, 11, false, pjLeft);
        AddText(page, "Text4", "Page " + IntToStr(int(i) + 1), 0.75, 10.6, 6.77, 9, false, pjRight);
        // Links run 1 to 2 up to 5 to 6; the last page gets none, which ends the chain.
        if (i + 1 < pages.size()) page->SetGotoPage(pages[i + 1]);
    }
}

void BuildTopicPlanProject(TVeroProjectManager& project) {
    TVeroReport* report = FirstReport(project);
    TVeroPage* page = report->GetFirstPage();
    page->SetPaperSize(9);
    AddText(page, "Text1", "Topic Plan", 0.5, 0.5, 7.27, 20, true, pjCenter);
    AddText(page, "Text7", "", 0.5, 1.0, 7.27, 14, true, pjCenter);
    AddText(page, "Text8", "", 0.5, 1.35, 7.27, 11, false, pjCenter);
    for (int n = 0; n < 6; ++n) {
        // Even n goes left, odd n right, and the integer division gives the row: n = 3 lands at
        // left 4.27, top 1.9 + 1 * 3.1 = 5.0. The right column ends at 7.77, half an inch from the
        // edge of A4.
        const double left = n % 2 == 0 ? 0.5 : 4.27;
        const double top = 1.9 + (n / 2) * 3.1;
        AddText(page, "Heading" + IntToStr(n + 1), kTopicPlanAreas[n].Heading, left, top, 3.5, 11, true, pjLeft);
        auto* memo = new TVeroMemo(page);
        memo->SetName("Memo" + IntToStr(n + 1));
        memo->SetParent(page);
        memo->SetLeft(left);
        memo->SetTop(top + 0.3);
        memo->SetWidth(3.5);
        memo->SetHeight(2.7);
    }
}

void WriteReportProjects(const AnsiString& folder) {
    const AnsiString base = IncludeTrailingPathDelimiter(folder);
    {
        TVeroProjectManager project(nullptr);
        BuildActivityProject(project, "Activity");
        project.SaveToFile(base + "Project1.vro");
    }
    {
        TVeroProjectManager project(nullptr);
        BuildActivityProject(project, "Short Term Plan");
        project.SaveToFile(base + "Project2.vro");
    }
    {
        TVeroProjectManager project(nullptr);
        BuildTopicPlanProject(project);
        project.SaveToFile(base + "Kelbo.vro");
    }
}
