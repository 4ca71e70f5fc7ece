// The chaining of an activity's pages by its "EL" fields.
#include <gtest/gtest.h>

#include <memory>

#include "app/ActivityPages.h"
#include "platform/data/Fields.h"
#include "platform/rtl/SysUtils.h"
#include "report/model/VrCsStd.h"
#include "report/model/VrPage.h"
#include "report/model/VrProj.h"
#include "report/model/VrReport.h"
#include "testing/data/MemDataSet.h"

namespace {

// A report "Report1" of six pages "Page1" to "Page6" whose own links run page to page.
void BuildSixPages(TVeroProjectManager& project) {
    project.New();
    auto* report = static_cast<TVeroReport*>(project.GetCurrentReport());
    // A new project's report already has its first page, so the loop adds five more.
    std::vector<TVeroPage*> pages{report->GetFirstPage()};
    while (pages.size() < 6) pages.push_back(report->NewPage());
    // Stopping one short leaves Page6 without a link. The other five start linked, so a 0 expected
    // later for one of them shows that its link was cleared, not merely never set.
    for (size_t i = 0; i + 1 < pages.size(); ++i) pages[i]->SetGotoPage(pages[i + 1]);
}

// Where each page goes next: the number of its GotoPage, 0 for none, -1 for a page the project lacks.
std::vector<int> Links(TVeroProjectManager& project) {
    std::vector<int> links;
    for (int n = 1; n <= 6; ++n) {
        auto* page = dynamic_cast<TVeroPage*>(project.FindVeroComponent("Report1.Page" + IntToStr(n)));
        // Stays -1 when the lookup or the cast gives null, which keeps a deleted page distinct
        // from one that has no link.
        int next = -1;
        if (page != nullptr) {
            next = 0;
            for (int m = 1; m <= 6; ++m)
                if (page->GetGotoPage() != nullptr &&
                    page->GetGotoPage() == project.FindVeroComponent("Report1.Page" + IntToStr(m)))
                    next = m;
        }
        links.push_back(next);
    }
    return links;
}

// A filled "ELn" links page n to page n+1, and a blank one clears that link. With EL1 and EL3
// filled, the links are 2, 0, 4, 0, 0, 0 and the result is 4, though Page2 leads nowhere. With
// Page3 missing, Page2 loses its link despite EL2, EL3 has no effect, and the result is 2.
TEST(ActivityPages, FieldsLinkPagesAndAMissingPageEndsTheReportBeforeIt) {
    struct TCase {
        std::vector<const char*> Fields;  // "EL1" to "EL5"
        int MissingPage;                  // 0: none
        bool NoRecord;                    // the dataset is empty
        std::vector<int> Links;
        // The return value expected: the highest page linked to, or 0 when no link is made.
        int LastPage;
    };
    const TCase cases[] = {
        {{"", "", "", "", ""}, 0, false, {0, 0, 0, 0, 0, 0}, 0},
        {{"x", "x", "", "", ""}, 0, false, {2, 3, 0, 0, 0, 0}, 3},
        {{"x", "x", "x", "x", "x"}, 0, false, {2, 3, 4, 5, 6, 0}, 6},
        {{"x", "", "x", "", ""}, 0, false, {2, 0, 4, 0, 0, 0}, 4},
        {{"x", "x", "x", "", ""}, 3, false, {2, 0, -1, 0, 0, 0}, 2},
        {{"", "", "", "", "x"}, 6, false, {0, 0, 0, 0, 0, -1}, 0},
        {{"x", "x", "x", "x", "x"}, 0, true, {0, 0, 0, 0, 0, 0}, 0},
    };
    RegisterVeroStdClasses();
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Links));
        TVeroProjectManager project(nullptr);
        BuildSixPages(project);
        // Deleted after the linking, so the page before it had pointed at the page now gone.
        if (c.MissingPage != 0) delete project.FindVeroComponent("Report1.Page" + IntToStr(c.MissingPage));
        TMemDataSet activity(nullptr);
        for (int n = 1; n <= 5; ++n) activity.DefineField("EL" + IntToStr(n), ftString, 20);
        activity.Open();
        if (!c.NoRecord) {
            activity.Append();
            for (int n = 1; n <= 5; ++n) activity.FieldByName("EL" + IntToStr(n))->SetAsString(c.Fields[n - 1]);
            activity.Post();
        }

        // Must run before Links, which reads the changes it makes to the pages.
        EXPECT_EQ(LinkActivityPages(project, activity), c.LastPage);
        EXPECT_EQ(Links(project), c.Links);
    }
}

}  // namespace
