/*
 * Builds three report projects as component trees in memory and streams each one to a file. The
 * small helpers create, place and style a single control, and the two Build functions lay out
 * whole pages with them. The kReportProjects table pairs a file name with its builder, and
 * WriteReportProjects walks it. Each file starts from a fresh project manager, so nothing carries
 * over from one project to the next.
 */
#include "app/sample/ReportProjects.h"

#include "platform/os/FileUtils.h"
#include "platform/os/OSError.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrClass.h"
#include "report/model/VrCsData.h"
#include "report/model/VrCsDataBand.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrData.h"
#include "report/model/VrDirectDataView.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "app/sample/SampleSources.h"

// BuildTopicPlanProject uses the index here for its names: entry 0 (CD) heads "Memo1", entry 5
// (KUW) heads "Memo6". Reordering the entries moves the headings away from the memos they belong
// to.
const TAreaHeading kTopicPlanAreas[6] = {
    {"CD", "Creative Development"},     {"CLL", "Communication, Language and Literacy"},
    {"MD", "Mathematical Development"}, {"PSED", "Personal, Social and Emotional Development"},
    {"PD", "Physical Development"},     {"KUW", "Knowledge and Understanding of the World"},
};

namespace {
// A4 with three-quarter-inch margins.
constexpr double kMargin = 0.75;
// 8.27 inches of paper less a margin on each side: 8.27 - 1.5 = 6.77.
constexpr double kLineWidth = 8.27 - 2 * kMargin;

// Owner and parent are separate: a control in a band is owned by the page but has the band as its
// parent, and left and top are given for that parent. The height is left alone, so a caller that
// needs one sets it afterwards.
template <class T>
T* Place(TVeroComponent* owner, TVeroComponent* parent, const AnsiString& name, double left, double top, double width) {
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetLeft(left);
    c->SetTop(top);
    c->SetWidth(width);
    return c;
}

void Style(TVeroCustomText* t, int size, bool bold, TPrintJustify justify) {
    t->GetOwnFont()->SetSize(size);
    // Without `bold` the font keeps whatever style it was created with; nothing clears it.
    if (bold) t->GetOwnFont()->SetStyle(TFontStyles{fsBold});
    t->SetJustify(justify);
}

TVeroText* AddText(TVeroComponent* owner, TVeroComponent* parent, const AnsiString& name, const AnsiString& text,
                   double left, double top, double width, int size, bool bold, TPrintJustify justify) {
    auto* t = Place<TVeroText>(owner, parent, name, left, top, width);
    Style(t, size, bold, justify);
    t->SetText(text);
    return t;
}

// `expression` is either a plain column name or an expression. Inside one, literals stand in
// single quotes and a column name with spaces needs angle brackets, as in 'Area of Provision: ' +
// <Area of Provision>.
TVeroDataText* AddDataText(TVeroPage* page, const AnsiString& name, TVeroBaseDataView* view,
                           const AnsiString& expression, double top, int size, bool bold, TPrintJustify justify) {
    auto* t = Place<TVeroDataText>(page, page, name, kMargin, top, kLineWidth);
    Style(t, size, bold, justify);
    t->SetDataView(view);
    t->SetDataField(expression);
    return t;
}

// A memo over one column that keeps to its box, so the page prints once whatever the text's length; it
// does not follow the page's height either (that changes with the paper of the output).
TVeroDataMemo* AddDataMemo(TVeroPage* page, const AnsiString& name, TVeroBaseDataView* view, const AnsiString& field,
                           double top, double height) {
    auto* m = Place<TVeroDataMemo>(page, page, name, kMargin, top, kLineWidth);
    Style(m, 11, false, pjLeft);
    m->SetHeight(height);
    m->SetDataView(view);
    m->SetDataField(field);
    m->SetTruncate(true);
    m->SetExpandParent(false);
    return m;
}

// Starts the project afresh and returns the report that New() leaves current. The cast is
// unchecked, so that report has to be a TVeroReport.
TVeroReport* FirstReport(TVeroProjectManager& project) {
    project.New();
    return static_cast<TVeroReport*>(project.GetCurrentReport());
}

// "DataView1" with one field per topic table column: memos as memo fields, the rest as strings.
TVeroDataView* AddTopicView(TVeroProjectManager& project, const AnsiString& connection) {
    auto* view = new TVeroDataView(&project);
    view->SetName("DataView1");
    view->SetConnectionName(connection);
    project.AddDataObject(view);
    for (int column = 0; column < tcColumnCount; ++column) {
        const TTopicColumnInfo& info = TopicColumn(column);
        // A column size of 0 marks a memo column, the same rule by which CreateTopicTable chooses
        // the field type of the table.
        TVeroDataField* field = info.Size > 0 ? static_cast<TVeroDataField*>(new TVeroStringField(view))
                                              : static_cast<TVeroDataField*>(new TVeroMemoField(view));
        field->SetFieldName(info.Name);
        // The component name is derived from the view's name and the field name, so both must be
        // set before this call.
        field->SetName(VeroAutoFieldName(view->GetName(), field->GetFieldName()));
        field->SetParent(view);
    }
    return view;
}
}  // namespace

void BuildActivityProject(TVeroProjectManager& project, const AnsiString& connection, const AnsiString& caption) {
    TVeroReport* report = FirstReport(project);
    TVeroDataView* view = AddTopicView(project, connection);
    // A new project already has its first page; the loop below adds five more to reach six.
    std::vector<TVeroPage*> pages{report->GetFirstPage()};
    while (pages.size() < 6) pages.push_back(report->NewPage());
    for (size_t i = 0; i < pages.size(); ++i) {
        TVeroPage* page = pages[i];
        page->SetPaperSize(9);
        // Control names repeat from page to page, which works because each page owns its own
        // controls.
        AddText(page, page, "Text5", caption, kMargin, 0.35, kLineWidth, 9, false, pjLeft);
        AddDataText(page, "Text1", view, "PARAM.Title", 0.6, 16, true, pjCenter);
        AddDataText(page, "Text2", view, "Activity", 1.15, 14, true, pjLeft);
        AddDataText(page, "Text3", view, "'Area: ' + Area", 1.5, 11, false, pjLeft);
        // A fixed text from the page's index, not a running count: it holds only while each page
        // prints as exactly one sheet.
        AddText(page, page, "Text4", "Page " + IntToStr(int(i) + 1), kMargin, 10.8, kLineWidth, 9, false, pjRight);
        // The first page stacks three memos, each ending 0.1 inch above what follows: 2.7 + 0.75 =
        // 3.45 before the heading at 3.55, 3.8 + 2.1 = 5.9 before 6.0. The last ends at 6.25 + 4.4
        // = 10.65, clear of the page number at 10.8. Changing one height means moving everything
        // below it.
        if (i == 0) {
            AddDataText(page, "Text6", view, "'Area of Provision: ' + <Area of Provision>", 1.75, 11, false, pjLeft);
            AddDataText(page, "Text7", view, "'Aspect: ' + Aspect", 2.0, 11, false, pjLeft);
            AddText(page, page, "Heading1", "Learning intention", kMargin, 2.45, kLineWidth, 12, true, pjLeft);
            AddDataMemo(page, "Memo1", view, "<Learning Intention>", 2.7, 0.75);
            AddText(page, page, "Heading2", "Resources", kMargin, 3.55, kLineWidth, 12, true, pjLeft);
            AddDataMemo(page, "Memo2", view, "Resources", 3.8, 2.1);
            AddText(page, page, "Heading3", "What to do", kMargin, 6.0, kLineWidth, 12, true, pjLeft);
            AddDataMemo(page, "Memo3", view, "<What To Do>", 6.25, 4.4);
        } else {
            // Index 1, the second page, reads "EL1", and index 5 reads "EL5". The memo ends at
            // 1.95 + 8.7 = 10.65, the same foot as on the first page.
            AddDataMemo(page, "Memo1", view, "EL" + IntToStr(int(i)), 1.95, 8.7);
        }
        // The last page gets no link, so the chain ends there.
        if (i + 1 < pages.size()) page->SetGotoPage(pages[i + 1]);
    }
}

void BuildTopicPlanProject(TVeroProjectManager& project) {
    TVeroReport* report = FirstReport(project);
    TVeroPage* page = report->GetFirstPage();
    page->SetPaperSize(9);
    constexpr double left = 0.5, width = 8.27 - 2 * left;
    AddText(page, page, "Text1", "Topic Plan", left, 0.5, width, 20, true, pjCenter);
    AddText(page, page, "Text7", "", left, 1.0, width, 14, true, pjCenter);
    AddText(page, page, "Text8", "", left, 1.35, width, 11, false, pjCenter);
    auto* number = Place<TVeroDataText>(page, page, "Text9", left, 11.05, width);
    Style(number, 9, false, pjRight);
    // Needs no data view, as it reads only the report's own page count. It is evaluated while
    // printing because the number of sheets depends on how far the bands grow.
    number->SetDataField("'Page ' + REPORT.CurrentPage");

    auto* region = Place<TVeroRegion>(page, page, "Region1", left, 1.8, width);
    // The region ends at 1.8 + 9.1 = 10.9, just above the page number at 11.05.
    region->SetHeight(9.1);
    for (int n = 0; n < 6; ++n) {
        // The band is as tall as its heading and one line of the memo, so a heading never stands alone
        // at the foot of a page; the memo grows the band and carries on on the next page.
        auto* band = Place<TVeroBand>(page, region, "Band" + IntToStr(n + 1), 0, 0, width);
        band->SetHeight(0.65);
        band->SetAllowSplit(true);
        // The page owns the controls of all six bands, so their names need the band number to stay
        // distinct.
        AddText(page, band, "Heading" + IntToStr(n + 1), kTopicPlanAreas[n].Heading, 0, 0.1, width, 11, true, pjLeft);
        auto* memo = Place<TVeroMemo>(page, band, "Memo" + IntToStr(n + 1), 0.2, 0.35, width - 0.2);
        Style(memo, 10, false, pjLeft);
        memo->SetHeight(0.2);
        // The opposite of AddDataMemo: here a growing memo must push its band taller.
        memo->SetExpandParent(true);
    }
}

// The lambdas capture nothing, so they convert to the plain function pointer of
// TReportProjectFile; connection and caption are fixed inside them.
const TReportProjectFile kReportProjects[3] = {
    {"Project1.vro",
     [](TVeroProjectManager& project) { BuildActivityProject(project, "VrDataSetConnection1", "Activity"); }},
    {"Project2.vro",
     [](TVeroProjectManager& project) { BuildActivityProject(project, "VrDataSetConnection3", "Short Term Plan"); }},
    {"Kelbo.vro", BuildTopicPlanProject},
};

// WriteReportProject calls this for each file, so it runs three times in one WriteReportProjects
// and has to stay repeatable.
void RegisterReportProjectClasses() {
    RegisterVeroModelClasses();
    RegisterVeroReportClasses();
    RegisterVeroStdClasses();
    RegisterVeroCsDataClasses();
    RegisterVeroDataClasses();
    RegisterVeroDataViewClasses();
}

void WriteReportProject(const TReportProjectFile& project, const AnsiString& fileName) {
    RegisterReportProjectClasses();
    TVeroProjectManager manager(nullptr);
    project.Build(manager);
    // "Project1.vro" is first written as "Project1.vro.new" in the same folder, so putting it in
    // place is a plain rename.
    const AnsiString fresh = fileName + ".new";
    try {
        manager.SaveToFile(fresh);
        if (!RenameFile(fresh, fileName))
            throw Exception(Format("\"%s\" could not be put in place: %s", {fileName, OSErrorMessage(GetLastError())}));
    } catch (...) {
        // Reached when saving fails as well as when the rename fails. The rename's error text was
        // already built at the throw, so this call cannot change it, and the first exception goes
        // on to the caller.
        DeleteFile(fresh);
        throw;
    }
}

// Files are written in table order and the first failure stops the loop; those already renamed
// into place stay.
void WriteReportProjects(const AnsiString& folder) {
    const AnsiString base = IncludeTrailingPathDelimiter(folder);
    for (const TReportProjectFile& project : kReportProjects) WriteReportProject(project, base + project.Name);
}
